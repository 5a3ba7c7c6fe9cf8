/*
 * Answers the host's calls on a static message class: its texts, its id, new messages and script
 * text. CreateMessageWith turns an optional automation argument into a target id through
 * VariantToMessageId, then has the message service build the message. WriteScript describes the
 * sending object with SenderPropertyText and passes that list on to WriteMessageCall. The methods
 * are noexcept, so a caught exception becomes an HRESULT through CodeOfException.
 */
#include "framework/messages/message_class.h"

#include <new>

#include "foundation/orvstring.h"
#include "foundation/xorv.h"
#include "framework/com/handout.h"
#include "framework/services/host_services.h"
#include "framework/services/xhresult.h"

namespace ORV {

namespace {

// US English: automation arguments are converted to text with fixed rules, whatever the
// user's settings.
constexpr LCID kUsEnglish = 0x0409;

// The answer of an interface method whose work raised.
HRESULT CodeOfException() noexcept {
  try {
    // Rethrows the exception being handled to sort it by type, so this may be called only from
    // inside a catch block; with no active exception, throw ends the process.
    throw;
  } catch (const XORV& x) {
    // An exception may carry a success code; E_FAIL replaces it so that the caller never takes a
    // raised error for success.
    return FAILED(x.Code()) ? x.Code() : E_FAIL;
  } catch (const XHResult& x) {
    return FAILED(x.Code()) ? x.Code() : E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// A VARIANT that is cleared when it goes away.
struct ScopedVariant {
  VARIANT v;
  // VariantInit makes the value VT_EMPTY, so the destructor may clear it even when nothing was
  // stored.
  ScopedVariant() noexcept { VariantInit(&v); }
  ~ScopedVariant() { VariantClear(&v); }
  // A copy would hold the same BSTR or interface pointer, and both destructors would free it.
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
};

String TextOfBstr(BSTR text) { return text ? String::StringN(text, SysStringLen(text)) : String(); }

}  // namespace

DWORD VariantToMessageId(const VARIANT& argument) {
  String text;
  if (argument.vt == VT_BSTR) {
    text = TextOfBstr(argument.bstrVal);
  } else {
    ScopedVariant converted;
    // Converts into a separate VARIANT, leaving the caller's argument unchanged. A VT_I4 of 5
    // becomes the text "5", which is then looked up as a name.
    const HRESULT hr = VariantChangeTypeEx(&converted.v, &argument, kUsEnglish, 0, VT_BSTR);
    if (FAILED(hr)) throw XORV(hr);
    text = TextOfBstr(converted.v.bstrVal);
  }
  IZELIdRegistry* registry = GetIdRegistry();
  if (!registry) return 0;
  DWORD id = 0;
  if (FAILED(registry->NameToId(0, text.Rep(), &id))) return 0;
  return id;
}

std::wstring MessageIdQuotedName(DWORD id) {
  String name;
  if (IZELIdRegistry* registry = GetIdRegistry()) registry->IdToName(0, id, StringOutParam(name));
  std::wstring quoted = L"\"";
  quoted.append(name.c_str(), name.Length());
  quoted += L'"';
  return quoted;
}

std::wstring SenderPropertyText(IZELScriptSource* source) {
  if (!source) return {};
  DWORD flags = 0;
  if (FAILED(source->GetFlags(&flags)) || !(flags & ZEL_SOURCE_HAS_VIEW_TYPE)) return {};
  IViewTypeIdSource* viewType = nullptr;
  if (FAILED(source->QueryInterface(iid_of<IViewTypeIdSource>::value, reinterpret_cast<void**>(&viewType))) ||
      !viewType)
    return {};
  const COMPtr<IViewTypeIdSource> held(viewType);
  DWORD id = 0;
  // An object that cannot tell its view type is described by nothing.
  if (FAILED(viewType->GetViewTypeId(&id))) return {};
  // TypeCode does not know the word "ZELId", so the writer passes the value as plain text, quotes
  // included.
  return L"ZELId,ViewType," + MessageIdQuotedName(id);
}

// --- MsgIdMessageClassObjectRoot<0> ---

HRESULT MsgIdMessageClassObjectRoot<0>::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == iid_of<IMsgIdMessageClassObject>::value) {
    *out = static_cast<IMsgIdMessageClassObject*>(this);
    // This reference belongs to the caller, who gives it back with Release.
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG MsgIdMessageClassObjectRoot<0>::AddRef() noexcept { return InternalAddRef(); }

// The object is static: its count only moves.
ULONG MsgIdMessageClassObjectRoot<0>::Release() noexcept { return InternalRelease(); }

LONG MsgIdMessageClassObjectRoot<0>::RefCount() const noexcept {
  // atomic_ref needs a non-const object, hence the cast; the count is only read.
  return std::atomic_ref<LONG>(const_cast<LONG&>(m_dwRef)).load(std::memory_order_acquire);
}

HRESULT MsgIdMessageClassObjectRoot<0>::GetMessageId(LONG, LONG* id) noexcept {
  if (!id) return E_POINTER;
  try {
    *id = static_cast<LONG>(MessageId());
    return S_OK;
  } catch (...) {
    *id = 0;
    return CodeOfException();
  }
}

HRESULT MsgIdMessageClassObjectRoot<0>::GetNameBstr(LONG, BSTR* name) noexcept {
  return HandOutBstr(Name(), name);
}

HRESULT MsgIdMessageClassObjectRoot<0>::GetGroupBstr(LONG, BSTR* group) noexcept {
  return HandOutBstr(Group(), group);
}

HRESULT MsgIdMessageClassObjectRoot<0>::GetDescription(LONG, IORVString** description) noexcept {
  return HandOutString(Description(), description);
}

HRESULT MsgIdMessageClassObjectRoot<0>::GetBoolean1(LONG, VARIANT_BOOL* value) noexcept {
  if (!value) return E_POINTER;
  *value = VARIANT_TRUE;
  return S_OK;
}

HRESULT MsgIdMessageClassObjectRoot<0>::GetBoolean2(LONG, VARIANT_BOOL* value) noexcept {
  if (!value) return E_POINTER;
  *value = VARIANT_FALSE;
  return S_OK;
}

HRESULT MsgIdMessageClassObjectRoot<0>::CreateMessageWith(DISPPARAMS* args, IMessage** out,
                                                          const void* payload) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Named arguments and a second positional one are refused; *out is already null by then.
  if (!args || args->cNamedArgs != 0 || args->cArgs > 1) return DISP_E_BADPARAMCOUNT;
  if (args->cArgs == 1 && !args->rgvarg) return E_POINTER;
  try {
    ULONGLONG target = 0;
    if (args->cArgs == 1) {
      ScopedVariant argument;
      const HRESULT hr = VariantCopy(&argument.v, &args->rgvarg[0]);
      if (FAILED(hr)) return hr;
      // Bit 32 records that an argument was given: id 0x00050002 gives 0x100050002, and an unknown
      // name gives 0x100000000, distinct from the 0 of no argument. The shift needs the 64-bit
      // type.
      target = (ULONGLONG{1} << 32) | VariantToMessageId(argument.v);
    }
    IZELMessageService* service = GetMessageFactoryService();
    if (!service) return E_FAIL;
    // The service hands the new message out with one reference, which becomes the caller's.
    const HRESULT hr =
        service->CreateMessage(MessageId(), static_cast<DWORD>(FlagsWord()), target, 0, payload, out);
    if (FAILED(hr)) {
      // A failing service may still have stored an object; its reference is dropped here because
      // the caller gets null.
      if (*out) (*out)->Release();
      *out = nullptr;
      return hr;
    }
    // Success without an object becomes E_FAIL, so a success code guarantees a usable pointer.
    return *out ? hr : E_FAIL;
  } catch (...) {
    return CodeOfException();
  }
}

HRESULT MsgIdMessageClassObjectRoot<0>::WriteScript(LONG, IZELScriptSource* source, IScriptSink* sink,
                                                    LONG flags) noexcept {
  if (!sink) return E_FAIL;
  try {
    return WriteMessageCall(Texts(), SenderPropertyText(source), sink, flags);
  } catch (...) {
    return CodeOfException();
  }
}

HRESULT MsgIdMessageClassObjectRoot<0>::WriteScriptText(LONG reserved, IScriptSink* sink, LONG flags) noexcept {
  const WCHAR* parameters = ParameterText();
  // Without parameter text the whole call is written, with no source and so no arguments;
  // otherwise only the parameter text is appended.
  if (!parameters || !*parameters) return WriteScript(reserved, nullptr, sink, flags);
  if (!sink) return E_FAIL;
  return sink->AppendScript(parameters, flags);
}

HRESULT MsgIdMessageClassObjectRoot<0>::WriteHelp(LONG, IScriptSink* sink, LONG flags) noexcept {
  try {
    // The empty list leaves out the "Parameters:" lines. A null sink gives S_OK here, but E_FAIL
    // in WriteScript.
    return WriteHelpText(Texts(), std::wstring(), sink, flags);
  } catch (...) {
    return CodeOfException();
  }
}

}  // namespace ORV
