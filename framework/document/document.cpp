/*
 * Connects documents to the host application. The constructor gathers what the host object offers,
 * and RegisterWithHost obtains the registration object, through which the host's message handler,
 * observer and document are later looked up; until it succeeds, these lookups give null. Messages
 * go to the document's own handlers before the host, while subscriptions and notifications go to
 * the host first. KymarChildDocument adds a recording document on which it holds one reference,
 * and keeps that document's objects without references, so they must be dropped before it is
 * released.
 */
#include "framework/document/document.h"

#include "framework/com/handout.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"

namespace {

// Asks `object` for `iid` and keeps the pointer without the reference (the host keeps the
// object alive while the document holds what it came from).
template <class I>
I* QueryUnheld(IUnknown* object, REFIID iid = iid_of<I>::value) noexcept {
  // Null in gives null out, so lookups can be chained without testing each step.
  if (!object) return nullptr;
  void* out = nullptr;
  if (FAILED(object->QueryInterface(iid, &out)) || !out) return nullptr;
  I* p = static_cast<I*>(out);
  // From here on the pointer is only borrowed: whoever stores it must not release it, and must
  // drop it before its source goes away.
  p->Release();
  return p;
}

// Keeps what an out-parameter call handed out without its reference.
template <class I>
I* Unheld(I* p) noexcept {
  if (p) p->Release();
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZELDocument

ZELDocument::ZELDocument(WORD, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags)
    : creationFlags_(flags) {
  hostObjectDocument_ = QueryUnheld<IZELHostDocument>(hostObject);
  if (docClass) {
    // Reset takes over a reference without adding one, so the document's own reference is added
    // first.
    docClass->AddRef();
    docClass_.Reset(docClass);
    // The result is not checked: a class without this interface just leaves docTemplate_ empty.
    docClass->QueryInterface(iid_of<IZELDocTemplate>::value, docTemplate_.OutVoid());
  }
}

ZELDocument::~ZELDocument() = default;

HRESULT ZELDocument::RegisterWithHost(IUnknown* hostObject) noexcept {
  IZELClassRegistry* registry = nullptr;
  // The registry lookup may throw, and an exception leaving this noexcept method would end the
  // process, so a throw is treated as a missing registry.
  try {
    registry = GetClassRegistry();
  } catch (...) {
    registry = nullptr;
  }
  if (!registry) return E_NOINTERFACE;
  // The extra reference keeps the document alive while the host takes its own; it is dropped
  // without destroying (the caller holds the document either way).
  InternalAddRef();
  IZELDocumentRegistration* service = nullptr;
  HRESULT hr = registry->GetService(ZEL_SERVICE_DOCUMENTS, iid_of<IZELDocumentRegistration>::value,
                                    reinterpret_cast<void**>(&service));
  if (SUCCEEDED(hr) && service) {
    // Passes bit 30 of the creation flags as 0 or 1: 0x40000000 gives 1, while 0x80000000 shifts
    // to 2 and is masked to 0.
    const LONG flag = (creationFlags_ >> 30) & 1;
    // Out releases an earlier registration before the call fills the slot.
    hr = service->RegisterDocument(docClass_.Get(), hostObject, this, flag, registration_.Out());
    service->Release();
  } else if (SUCCEEDED(hr)) {
    // A success code without a service object is turned into a failure, so the caller does not
    // take the document for registered.
    hr = E_NOINTERFACE;
  }
  InternalRelease();
  return hr;
}

HRESULT ZELDocument::GetTitle(BSTR* title) noexcept { return ORV::HandOutBstr(title_.c_str(), title); }

HRESULT ZELDocument::GetState(SHORT* state) noexcept {
  if (!state) return E_POINTER;
  *state = -1;
  return S_OK;
}

HRESULT ZELDocument::Close() noexcept {
  Disconnect();
  return S_OK;
}

HRESULT ZELDocument::GetExtra(IUnknown** object) noexcept {
  if (object) *object = nullptr;
  return E_NOTIMPL;
}

HRESULT ZELDocument::GetCreationFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = creationFlags_;
  return S_OK;
}

HRESULT ZELDocument::GetDataObject(IUnknown** object) noexcept {
  if (!object) return E_POINTER;
  // The lookup uses the host object given to the constructor, so it does not depend on
  // registration. A failed lookup leaves null and is tried again on the next call.
  if (!hostDataObject_) hostDataObject_ = QueryUnheld<IUnknown>(hostObjectDocument_, IID_ZELHostDataObject);
  *object = hostDataObject_;
  if (!hostDataObject_) return E_NOINTERFACE;
  // The member itself is borrowed, so the caller's reference has to be added here.
  hostDataObject_->AddRef();
  return S_OK;
}

HRESULT ZELDocument::GetValues(LONG* first, LONG* second) noexcept {
  if (first) *first = 0;
  if (second) *second = 0;
  return E_NOTIMPL;
}

HRESULT ZELDocument::SetName(IORVString* name) noexcept {
  try {
    // Only a representation of the expected kind can be adopted as it is; another kind, or null,
    // goes through AssignFrom. AddRef comes first because Attach takes over a reference.
    if (name && name->GetRepKind() == ORVSTRING_REP_KIND) {
      name->AddRef();
      name_.Attach(name);  // adopts the reference: the text is shared
    } else {
      name_.AssignFrom(name);
    }
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT ZELDocument::GetName(IORVString** name) noexcept { return ORV::HandOutString(name_, name); }

HRESULT ZELDocument::GetUserValue(DWORD* value) noexcept {
  if (!value) return E_POINTER;
  *value = userValue_;
  return S_OK;
}

HRESULT ZELDocument::SetUserValue(DWORD value) noexcept {
  userValue_ = value;
  return S_OK;
}

IMessageHandler* ZELDocument::HostMessageHandler() noexcept {
  // Looked up on first use and then kept. A null result is not remembered, so a call made before
  // registration does no harm to later ones.
  if (!hostHandler_) hostHandler_ = QueryUnheld<IMessageHandler>(registration_.Get());
  return hostHandler_;
}

IObserver* ZELDocument::HostObserver() noexcept {
  if (!hostObserver_) hostObserver_ = QueryUnheld<IObserver>(registration_.Get());
  return hostObserver_;
}

IZELHostDocument* ZELDocument::GetHostDocument() noexcept {
  if (!hostDocument_) hostDocument_ = QueryUnheld<IZELHostDocument>(registration_.Get());
  return hostDocument_;
}

IUnknown* ZELDocument::GetHostDocumentSite() noexcept {
  if (!hostDocumentSite_) {
    if (IZELHostDocument* document = GetHostDocument()) {
      IUnknown* site = nullptr;
      // The borrowed pointer is kept only on success; an object returned along with a failure code
      // is released and not stored.
      if (SUCCEEDED(document->GetDocumentSite(&site))) hostDocumentSite_ = Unheld(site);
      else if (site) site->Release();
    }
  }
  return hostDocumentSite_;
}

// Accept decides whether the document's own handlers and then the chain see the message; the first
// to take it ends the search with 1. A message that is not accepted, or that nobody here takes,
// goes to the host, whose result is returned unchanged. Without a host handler the result is 0.
HRESULT ZELDocument::HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept {
  if (Accept(message, a, b) &&
      (ZELEventHandlerBase::DispatchMessageEvent(message) || OfferToChain(message, a, b)))
    return 1;
  if (IMessageHandler* host = HostMessageHandler()) return host->HandleMessage(message, a, b);
  return 0;
}

HRESULT ZELDocument::Subscribe(ISubject* subject, LPARAM a, LPARAM b) noexcept {
  // The host's result is ignored, so the document subscribes its own observer face whatever the
  // host answers.
  if (IObserver* host = HostObserver()) host->Subscribe(subject, a, b);
  SubscribeTo(subject, ObserverFace());
  return S_OK;
}

HRESULT ZELDocument::Notify(ISubject* source, DWORD value, LPARAM reserved, const void* data) noexcept {
  if (IObserver* host = HostObserver()) host->Notify(source, value, reserved, data);
  // The document's own handlers receive just the value and the data; the source and the reserved
  // argument reach only the host.
  DispatchNotify(value, data);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// KymarChildDocument

KymarChildDocument::KymarChildDocument(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags)
    : ZELDocument(reserved, hostObject, docClass, flags) {
  // This reference is the one that keeps the objects collected below usable. When the host object
  // is no recording document, all of them stay null.
  if (hostObject) hostObject->QueryInterface(iid_of<IKymarDocument>::value, recording_.OutVoid());
  IKymarDocument* recording = recording_.Get();
  if (!recording) return;
  // The recording document's objects live as long as it does: they are kept without
  // references, in the order the host hands them out.
  IKymarDataDocument* data = nullptr;
  if (SUCCEEDED(recording->GetDataDocument(&data))) dataDocument_ = Unheld(data);
  else if (data) data->Release();

  IUnknown* settings = nullptr;
  if (SUCCEEDED(recording->GetSettingsStore(&settings)) && settings) {
    // The query leaves no reference behind, and the one from GetSettingsStore is released below,
    // so the store ends up borrowed like the rest.
    settingsStore_ = QueryUnheld<IKymarSettingsStore>(settings);
  }
  if (settings) settings->Release();

  IKymarChildDataStore* store = nullptr;
  if (SUCCEEDED(recording->GetChildDataStore(&store))) childDataStore_ = Unheld(store);
  else if (store) store->Release();

  IUnknown* sampling = nullptr;
  if (SUCCEEDED(recording->GetSamplingObject(&sampling))) samplingObject_ = Unheld(sampling);
  else if (sampling) sampling->Release();

  IUnknown* record = nullptr;
  if (SUCCEEDED(recording->GetRecordObject(0, &record))) recordObject_ = Unheld(record);
  else if (record) record->Release();

  IKymarSelection* selection = nullptr;
  if (SUCCEEDED(recording->GetSelection(&selection))) selectionObject_ = Unheld(selection);
  else if (selection) selection->Release();

  IKymarViewPosition* position = nullptr;
  if (SUCCEEDED(recording->GetViewPosition(0, &position))) viewPosition_ = Unheld(position);
  else if (position) position->Release();

  // These two are further interfaces of objects stored above, so they must come after them; a
  // missing object simply gives null.
  selection_ = QueryUnheld<IKymarSelection>(selectionObject_);
  recordData_ = QueryUnheld<IKymarRecordData>(dataDocument_);
}

// The body runs before the members are destroyed, so the borrowed pointers are cleared while
// recording_ still holds its reference.
KymarChildDocument::~KymarChildDocument() { ForgetSubObjects(); }

// Only clears the pointers: none of them carries a reference, so releasing them here would take
// away references held by others.
void KymarChildDocument::ForgetSubObjects() noexcept {
  recordData_ = nullptr;
  dataDocument_ = nullptr;
  selectionObject_ = nullptr;
  viewPosition_ = nullptr;
  selection_ = nullptr;
  samplingObject_ = nullptr;
  recordObject_ = nullptr;
  childDataStore_ = nullptr;
  settingsStore_ = nullptr;
}

HRESULT KymarChildDocument::Close() noexcept {
  // What the recording document handed out is not used after it has been let go.
  ForgetSubObjects();
  // Leaves recording_ null, so a second Close or the destructor finds nothing more to release.
  recording_.Reset();
  return ZELDocument::Close();
}

HRESULT KymarChildDocument::LookupInterface(LONG, LONG, void** out) noexcept {
  if (out) *out = nullptr;
  // The value 1 is S_FALSE, a success code, so FAILED does not catch it; callers have to look at
  // the null in *out.
  return 1;
}

// ---------------------------------------------------------------------------------------------

HRESULT GetAnalysisManager(IZELHostDocument* hostDocument, IAnalysisManager** out, LPARAM a, LPARAM b) noexcept {
  if (out) *out = nullptr;
  if (!hostDocument) return E_POINTER;
  ORV::COMPtr<IKymarDocument> document;
  HRESULT hr = hostDocument->GetDocumentObject(document.Out(), a, b);
  if (FAILED(hr)) return hr;
  // Success without an object counts as a failure, so the pointer can be used below without
  // another test.
  if (!document) return E_FAIL;
  DWORD classId = 0;
  // Id may throw, which must not leave this noexcept function; the request then goes on with class
  // id 0.
  try {
    classId = MsgIdClass<KYMAR_ANALYSIS_MANAGER_GUID, 0>::Id();
  } catch (...) {
    classId = 0;
  }
  ORV::COMPtr<IUnknown> object;
  hr = document->GetFrameworkObject(classId, 0, object.Out());
  if (FAILED(hr)) return hr;
  if (!object) return E_FAIL;
  ORV::COMPtr<IAnalysisManager> manager;
  object->QueryInterface(iid_of<IAnalysisManager>::value, manager.OutVoid());
  // The query is judged by the pointer alone, and its own error code is replaced by E_FAIL.
  if (!manager) return E_FAIL;
  // Detach passes the reference to the caller. With a null out the manager is released on return,
  // and S_OK still tells that one exists.
  if (out) *out = manager.Detach();
  return S_OK;
}
