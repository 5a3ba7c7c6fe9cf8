// ChanCalcSettings: the settings value, its text record and its recording in the host
// document's settings store.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <system_error>

#include "document/chancalc/chancalc.h"
#include "document/commands/doc_ids.h"
#include "framework/com/object_root.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "quellmar/docstore.h"
#include "quellmar/services.h"

namespace Pressora {

DWORD ChanCalcClassId() { return MsgIdClass<GUID_ChanCalcClass, kChanCalcSubId>::Id(); }

namespace {

// The shortest text that reads back to the same double ("500", "0.0078125", "1e+30"); "inf",
// "-inf" and "nan" for the values that are not finite.
void AppendNumber(std::wstring& out, double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (const char* p = buffer; p != result.ptr; ++p) out.push_back(static_cast<wchar_t>(*p));
}

void AppendNumber(std::wstring& out, int32_t value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (const char* p = buffer; p != result.ptr; ++p) out.push_back(static_cast<wchar_t>(*p));
}

bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }

// The fields of a record in order, separated by any whitespace.
class Tokens {
 public:
  explicit Tokens(const wchar_t* text) : p_(text ? text : L"") {}

  // No number the record holds is longer.
  static constexpr size_t kLongestToken = 400;

  // The next token as narrow text; false at the end, and for a token with characters outside
  // printable ASCII (shown as '?') or longer than any number.
  bool Next(std::string& token, bool& ended) {
    token.clear();
    while (*p_ && IsSpace(*p_)) ++p_;
    ended = *p_ == 0;
    if (ended) return false;
    bool ok = true;
    for (; *p_ && !IsSpace(*p_); ++p_) {
      wchar_t c = *p_;
      if (c > 0x7E || c < 0x21) ok = false;
      if (token.size() < kLongestToken) token.push_back(c > 0x7E || c < 0x21 ? '?' : static_cast<char>(c));
      else ok = false;
    }
    return ok;
  }

 private:
  const wchar_t* p_;
};

// A whole token as an integer or a double (a leading '+' allowed, as stream extraction
// allows it).
bool ParseInt(const std::string& token, int32_t& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  if (first == last || (*first == '-' && first + 1 == last)) return false;
  int32_t v = 0;
  auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last) return false;
  value = v;
  return true;
}

bool ParseDouble(const std::string& token, double& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+') ++first;
  if (first == last) return false;
  double v = 0.0;
  auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ptr != last) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the double range: what the text stands for is an infinity or zero.
    errno = 0;
    v = std::strtod(token.c_str(), nullptr);
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = v;
  return true;
}

std::wstring Quoted(const std::string& token) {
  std::wstring s = L"\"";
  for (char c : token) s.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  s += L"\"";
  return s;
}

// A host text accessor's text, or an empty text.
std::wstring TextOf(IZELTextAccessor* source) {
  IORVString* text = nullptr;
  if (FAILED(source->GetText(&text)) || !text) return {};
  ORV::String s;
  s.Attach(text);
  return std::wstring(s.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The value

ChanCalcSettings::ChanCalcSettings(const ChanCalcSettings& other) noexcept
    : IPersistObject(),
      measurementType(other.measurementType),
      autoScale(other.autoScale),
      outputMinimum(other.outputMinimum),
      outputMaximum(other.outputMaximum),
      decimalPlaces(other.decimalPlaces) {}

ChanCalcSettings& ChanCalcSettings::operator=(const ChanCalcSettings& other) noexcept {
  measurementType = other.measurementType;
  autoScale = other.autoScale;
  outputMinimum = other.outputMinimum;
  outputMaximum = other.outputMaximum;
  decimalPlaces = other.decimalPlaces;
  return *this;
}

void ChanCalcSettings::SetDefaults() noexcept {
  measurementType = kDefaultType;
  autoScale = kDefaultAutoScale;
  outputMinimum = kDefaultMinimum;
  outputMaximum = kDefaultMaximum;
  decimalPlaces = kDefaultDecimals;
}

HRESULT ChanCalcSettings::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == iid_of<IPersistObject>::value) {
    *out = static_cast<IPersistObject*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG ChanCalcSettings::AddRef() noexcept {
  return static_cast<ULONG>(std::atomic_ref<LONG>(refs_).fetch_add(1, std::memory_order_acq_rel) + 1);
}

ULONG ChanCalcSettings::Release() noexcept {
  ULONG n = static_cast<ULONG>(std::atomic_ref<LONG>(refs_).fetch_sub(1, std::memory_order_acq_rel) - 1);
  if (n == 0) Destroy(TRUE);
  return n;
}

void ChanCalcSettings::Destroy(BOOL freeMemory) noexcept {
  if (freeMemory)
    delete this;
  else
    this->~ChanCalcSettings();
}

ChanCalcSettings* ChanCalcSettings::FromUnknown(IUnknown* object) noexcept {
  if (!object) return nullptr;
  IPersistObject* persist = nullptr;
  if (FAILED(object->QueryInterface(iid_of<IPersistObject>::value, reinterpret_cast<void**>(&persist))) || !persist)
    return nullptr;
  // Another class's settings answer IPersistObject too; only this class's object is taken.
  auto* own = dynamic_cast<ChanCalcSettings*>(persist);
  persist->Release();
  return own;
}

HRESULT ChanCalcSettings::GetClassID(LONG* classId) noexcept {
  if (!classId) return E_POINTER;
  *classId = static_cast<LONG>(MsgIdClass<GUID_ChanCalcClass, kChanCalcSettingsSubId>::Id());
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The text record

ORV::String ChanCalcSettings::ToText() const {
  std::wstring s;
  AppendNumber(s, kVersion);
  s.push_back(L'\t');
  AppendNumber(s, measurementType);
  s.push_back(L'\t');
  s.push_back(autoScale ? L'1' : L'0');
  s.push_back(L'\t');
  AppendNumber(s, outputMinimum);
  s.push_back(L'\t');
  AppendNumber(s, outputMaximum);
  s.push_back(L'\t');
  AppendNumber(s, decimalPlaces);
  s.push_back(L'\t');
  AppendNumber(s, kEndMarker);
  s.push_back(L'\n');
  return ORV::String::StringFromWString(s);
}

HRESULT ChanCalcSettings::FromText(const wchar_t* text, std::wstring* error) noexcept {
  SetDefaults();
  try {
    if (error) error->clear();
    auto fail = [&](std::wstring why) {
      if (error) *error = std::move(why);
      return E_FAIL;
    };
    Tokens tokens(text);
    std::string token;
    bool ended = false;
    static constexpr const wchar_t* kNames[] = {L"version", L"measurement type", L"auto scale", L"output minimum",
                                                L"output maximum", L"decimal places", L"end marker"};
    // Field n (0-based) could not be read: the end of the text, or a token that is no number of
    // the field's kind.
    auto bad = [&](int n) {
      std::wstring why = L"field " + std::to_wstring(n + 1) + L" (" + kNames[n] + L"): ";
      why += ended ? L"missing" : Quoted(token) + L" is not a valid value";
      return fail(std::move(why));
    };

    int32_t version = 0;
    if (!tokens.Next(token, ended) || !ParseInt(token, version)) return ended ? fail(L"empty record") : bad(0);
    if (version == kVersion) {
      // Stream semantics: a field that cannot be read is 0 (false), the later ones keep their
      // defaults, and the record is refused.
      // The type is read into a temporary that starts at -1 and kept only when it is another
      // value: a stored -1 leaves the default type.
      int32_t type = -1;
      bool ok = tokens.Next(token, ended) && ParseInt(token, type);
      if (!ok)
        measurementType = 0;
      else if (type != -1)
        measurementType = type;
      if (!ok) return bad(1);
      int32_t flag = 0;
      ok = tokens.Next(token, ended) && ParseInt(token, flag) && (flag == 0 || flag == 1);
      autoScale = ok && flag == 1;
      if (!ok) return bad(2);
      double value = 0.0;
      ok = tokens.Next(token, ended) && ParseDouble(token, value);
      outputMinimum = ok ? value : 0.0;
      if (!ok) return bad(3);
      ok = tokens.Next(token, ended) && ParseDouble(token, value);
      outputMaximum = ok ? value : 0.0;
      if (!ok) return bad(4);
      int32_t places = 0;
      ok = tokens.Next(token, ended) && ParseInt(token, places);
      decimalPlaces = ok ? places : 0;
      if (!ok) return bad(5);
    }
    int32_t marker = 0;
    if (!tokens.Next(token, ended) || !ParseInt(token, marker)) {
      if (version != kVersion) return fail(L"version " + std::to_wstring(version) + L" is not read");
      return bad(6);
    }
    if (marker != kEndMarker) {
      if (version != kVersion) return fail(L"version " + std::to_wstring(version) + L" is not read");
      return fail(L"field 7 (end marker): " + Quoted(token) + L" is not 918247");
    }
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ChanCalcSettings::Load(IZELTextAccessor* source) noexcept {
  SetDefaults();
  if (!source) return E_POINTER;
  try {
    std::wstring text = TextOf(source);
    return FromText(text.c_str()) == S_OK ? S_OK : E_FAIL;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ChanCalcSettings::Save(IZELTextAccessor* target) noexcept {
  if (!target) return E_POINTER;
  try {
    ORV::String text = ToText();
    target->SetText(text.Rep());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Recording new settings in the host document

HRESULT ChanCalcSettings::ApplyToChannel(LONG channel, IUnknown* hostDocument) const noexcept {
  if (!hostDocument) return E_POINTER;
  try {
    ORV::COMPtr<IKymarDocument> doc;
    HRESULT hr = hostDocument->QueryInterface(iid_of<IKymarDocument>::value, doc.OutVoid());
    if (FAILED(hr) || !doc) return FAILED(hr) ? hr : E_NOINTERFACE;
    ORV::COMPtr<IUnknown> storeObject;
    hr = doc->GetSettingsStore(storeObject.Out());
    if (FAILED(hr) || !storeObject) return FAILED(hr) ? hr : E_FAIL;
    ORV::COMPtr<IKymarSettingsStore> store;
    hr = storeObject->QueryInterface(iid_of<IKymarSettingsStore>::value, store.OutVoid());
    if (FAILED(hr) || !store) return FAILED(hr) ? hr : E_NOINTERFACE;

    IZELClassRegistry* registry = GetClassRegistry();
    IZELObjectFactory* factory = GetObjectFactory();
    if (!registry || !factory) return E_FAIL;
    const DWORD messageClassId = GetChanCalcSwitchOffObjectId();
    const DWORD calcClassId = ChanCalcClassId();
    if (messageClassId == 0 || calcClassId == 0) return E_FAIL;

    // The copy the host keeps, with one reference of ours.
    ORV::COMPtr<ChanCalcSettings> copy(new ChanCalcSettings(*this));
    copy->AddRef();

    ORV::COMPtr<IKymarChanCalcMessage> message;
    hr = registry->CreateObject(nullptr, messageClassId, iid_of<IKymarChanCalcMessage>::value, message.OutVoid());
    if (FAILED(hr) || !message) return FAILED(hr) ? hr : E_FAIL;
    hr = message->SetContent(static_cast<LONG>(calcClassId), channel, static_cast<IPersistObject*>(copy.Get()));
    if (FAILED(hr)) return hr;

    ORV::COMPtr<IUnknown> messageKey;
    hr = factory->CreateChannelKey(messageClassId, channel, &iid_of<IZELSettingsKey>::value, messageKey.OutVoid());
    if (FAILED(hr) || !messageKey) return FAILED(hr) ? hr : E_FAIL;
    hr = store->SetItem(messageKey.Get(), message.Get());
    if (FAILED(hr)) return hr;

    ORV::COMPtr<IUnknown> settingsKey;
    hr = factory->CreateChannelKey(calcClassId, channel, &iid_of<IZELSettingsKey>::value, settingsKey.OutVoid());
    if (FAILED(hr) || !settingsKey) return FAILED(hr) ? hr : E_FAIL;
    hr = store->SetItem(settingsKey.Get(), static_cast<IPersistObject*>(copy.Get()));
    return FAILED(hr) ? hr : S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace Pressora
