/*
 * Answers the detector's requests by asking the host document for the COM interface each one
 * needs, calling it, and turning its strings into std::wstring. Interfaces are normally queried
 * per call and released on return through Held. Position conversions are the exception: between
 * HoldDocument and ReleaseDocument they share one cached interface, heldData_. A missing document,
 * interface or service yields a neutral result (null, 0, empty text or false) rather than an
 * error.
 */
#include "analysis/detector/detector_host.h"

#include "foundation/orvstring.h"
#include "framework/entry/module_ids.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "quellmar/docstore.h"
#include "quellmar/recording.h"
#include "quellmar/services.h"
#include "analysis/coord/bpcoordinator.h"

namespace Pressora {

namespace {

// Owns one COM reference and releases it on scope exit, so the early returns below need no
// cleanup. Copying is deleted because two owners would release the same reference twice.
template <class I>
struct Held {
  I* p = nullptr;
  Held() = default;
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  ~Held() {
    if (p) p->Release();
  }
};

// `out` must be empty on entry: its pointer is overwritten without being released. A call that
// succeeds but hands back null counts as failure.
template <class I>
bool Query(IUnknown* from, Held<I>& out) {
  return from && SUCCEEDED(from->QueryInterface(iid_of<I>::value, reinterpret_cast<void**>(&out.p))) && out.p;
}

// Attach takes over the caller's reference, so the caller must not release `s` afterwards. A null
// text becomes an empty string.
std::wstring Take(IORVString* s) {
  ORV::String text;
  text.Attach(s);
  return text.c_str() ? std::wstring(text.c_str()) : std::wstring();
}

}  // namespace

HostDetectorServices::HostDetectorServices(IUnknown* hostDocument, const BPSettings* settings,
                                           std::function<void()> outOfMemory)
    : hostDocument_(hostDocument), settings_(settings), outOfMemory_(std::move(outOfMemory)) {}

HostDetectorServices::~HostDetectorServices() {
  // Drops the reference still cached if a hold was never matched by a release.
  if (heldData_) heldData_->Release();
}

void HostDetectorServices::HoldDocument() {
  // The count rises even when nothing can be cached, which keeps the pairs balanced. Two nested
  // holds take holds_ to 1, then 2, and the query runs only on the first; the releases take it to
  // 1, then 0, and the interface goes at 0. If the query fails, conversions fall back to querying
  // per call.
  if (holds_++ > 0 || !hostDocument_) return;
  void* face = nullptr;
  if (SUCCEEDED(hostDocument_->QueryInterface(iid_of<IKymarDataDocument>::value, &face)))
    heldData_ = static_cast<IKymarDataDocument*>(face);
}

void HostDetectorServices::ReleaseDocument() noexcept {
  if (holds_ == 0 || --holds_ > 0) return;
  if (heldData_) heldData_->Release();
  heldData_ = nullptr;
}

ICalcEnum* CreateCalcEvaluator(IUnknown* hostDocument) {
  IZELClassRegistry* registry = GetClassRegistry();
  const DWORD id = BPEnums::GetCalcServiceId();
  if (!registry || !id || !hostDocument) return nullptr;
  Held<ICalcEnumClass2> service;
  if (FAILED(registry->GetService(id, iid_of<ICalcEnumClass2>::value, reinterpret_cast<void**>(&service.p))) ||
      !service.p)
    return nullptr;
  ICalcEnum* e = nullptr;
  if (FAILED(service.p->CreateEnum(hostDocument, &e))) e = nullptr;
  return e;
}

ICalcEnum* HostDetectorServices::CreateEvaluator() { return CreateCalcEvaluator(hostDocument_); }

uint64_t HostDetectorServices::ToDataPosition(LONG sample, LONG record) {
  // Stays 0 when the document cannot be queried.
  KymarDataPos p = 0;
  if (heldData_) {
    heldData_->ToDataPosition(KymarRecordPosition{sample, record}, &p);
    return static_cast<uint64_t>(p);
  }
  Held<IKymarDataDocument> data;
  if (Query(hostDocument_, data)) data.p->ToDataPosition(KymarRecordPosition{sample, record}, &p);
  return static_cast<uint64_t>(p);
}

void HostDetectorServices::FromDataPosition(uint64_t position, LONG* sample, LONG* record) {
  Held<IKymarDataDocument> queried;
  IKymarDataDocument* data = heldData_;
  if (!data && Query(hostDocument_, queried)) data = queried.p;
  // Seeded from the caller's values, so both must be initialised; they remain unchanged if the
  // conversion fails.
  KymarRecordPosition p{*sample, *record};
  if (data && SUCCEEDED(data->ToRecordPosition(static_cast<KymarDataPos>(position), &p))) {
    *sample = p.sample;
    *record = p.record;
  }
}

std::wstring HostDetectorServices::UnitText(int32_t channel) {
  Held<IKymarDataDocument> data;
  if (!Query(hostDocument_, data)) return std::wstring();
  IORVString* s = nullptr;
  if (SUCCEEDED(data.p->GetChannelText(KYMAR_TEXT_UNITS, KYMAR_RECORD_DEFAULT, channel, &s))) return Take(s);
  if (s) s->Release();
  return std::wstring();
}

IKymarCommentList* HostDetectorServices::CommentList() {
  void* list = nullptr;
  if (hostDocument_ && SUCCEEDED(hostDocument_->QueryInterface(iid_of<IKymarCommentList>::value, &list)))
    return static_cast<IKymarCommentList*>(list);
  return nullptr;
}

std::wstring HostDetectorServices::PositionText(uint64_t position, DWORD flags) {
  Held<IKymarDataDocument> data;
  if (!Query(hostDocument_, data)) return std::wstring();
  IORVString* s = nullptr;
  if (SUCCEEDED(data.p->FormatPosition(static_cast<KymarDataPos>(position), flags, &s))) return Take(s);
  if (s) s->Release();
  return std::wstring();
}

void HostDetectorServices::PositionTexts(const uint64_t* positions, size_t count, DWORD flags,
                                         std::vector<std::wstring>& out) {
  Held<IKymarDataDocument> data;
  const bool have = Query(hostDocument_, data);
  out.reserve(out.size() + count);
  for (size_t i = 0; i < count; ++i) {
    IORVString* s = nullptr;
    if (have && SUCCEEDED(data.p->FormatPosition(static_cast<KymarDataPos>(positions[i]), flags, &s))) {
      out.push_back(Take(s));
    } else {
      if (s) s->Release();
      // A failed position still adds an empty text, so the entries appended to `out` stay aligned
      // with `positions`.
      out.emplace_back();
    }
  }
}

bool HostDetectorServices::ShowDates() {
  Held<IKymarDocument> doc;
  if (!Query(hostDocument_, doc)) return false;
  Held<IUnknown> storeObject;
  if (FAILED(doc.p->GetSettingsStore(&storeObject.p)) || !storeObject.p) return false;
  Held<IKymarSettingsStore> store;
  if (!Query(storeObject.p, store)) return false;
  IZELObjectFactory* factory = GetObjectFactory();
  if (!factory) return false;
  Held<IUnknown> key;
  if (FAILED(factory->CreateKey(KYMAR_KEY_SHOW_DATES, 0, &key.p)) || !key.p) return false;
  LONG value = 0;
  // Compares with S_OK exactly, so another success code such as S_FALSE reads as dates off.
  return store.p->GetInteger(key.p, &value) == S_OK && value != 0;
}

DWORD HostDetectorServices::CycleCommentId() { return MsgIdClass<CVPDocGUID, 1>::Id(); }

void HostDetectorServices::ShowOutOfMemory() {
  // Calling an empty std::function would throw, hence the test.
  if (outOfMemory_) outOfMemory_();
}

}  // namespace Pressora
