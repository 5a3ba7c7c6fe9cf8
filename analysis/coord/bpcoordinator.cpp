#include "analysis/coord/bpcoordinator.h"

#include <algorithm>

#include "framework/services/msgid.h"

namespace BPEnums {

namespace {

inline constexpr GUID kCoordinatorGuid = pl::guid("{96231CC2-F1DD-4B94-AD50-3E6C60377E41}");
inline constexpr GUID kCalcServiceGuid = pl::guid("{88736FEF-F85F-4B09-862A-B4E59B348DE4}");
// The module's own id of the coordinator object: what the module asks an object of the child-data
// store for before it treats it as its coordinator (another object kept under the same key is
// never taken for one).
inline constexpr GUID kCoordinatorSelfIid = pl::guid("{3F0B6A5E-8C21-4D7A-9B14-6E2D51C0A7F3}");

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

// The record-data face of a host document, not counted (the document answers it as itself).
IKymarRecordData* RecordDataOf(IUnknown* hostDocument) noexcept {
  IKymarRecordData* data = nullptr;
  if (!hostDocument ||
      FAILED(hostDocument->QueryInterface(iid_of<IKymarRecordData>::value, reinterpret_cast<void**>(&data))) || !data)
    return nullptr;
  data->Release();
  return data;
}

}  // namespace

DWORD GetCoordinatorMessageId() { return MsgIdClass<kCoordinatorGuid, 0>::Id(); }
DWORD GetCalcServiceId() { return MsgIdClass<kCalcServiceGuid, 0>::Id(); }

BPCoordinator::BPCoordinator() noexcept {
  // The record starts with its region unset and is then set to the defaults.
  settings.regionStartSample = settings.regionStartRecord = CALC_NO_LIMIT;
  settings.regionEndSample = settings.regionEndRecord = CALC_NO_LIMIT;
  settings.SetDefaults();
}

BPCoordinator::~BPCoordinator() { StopAhead(); }

void BPCoordinator::RegisterAhead(AheadWork* work) noexcept {
  StopAhead();
  ahead_.store(work, std::memory_order_relaxed);
}

void BPCoordinator::StopAhead() noexcept {
  // The work's own threads never stop it (they would wait for themselves).
  AheadWork* work = ahead_.load(std::memory_order_relaxed);
  if (!work || work->OnWorkThread()) return;
  ahead_.store(nullptr, std::memory_order_relaxed);
  work->Stop();
}

void BPCoordinator::UnregisterAhead(AheadWork* work) noexcept {
  AheadWork* expected = work;
  ahead_.compare_exchange_strong(expected, nullptr, std::memory_order_relaxed);
}

HRESULT BPCoordinator::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == iid_of<IKymarDataChildData>::value || iid == kCoordinatorSelfIid) {
    AddRef();
    *out = static_cast<IKymarDataChildData*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG BPCoordinator::AddRef() noexcept {
  return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_acq_rel) + 1);
}

ULONG BPCoordinator::Release() noexcept {
  const LONG n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) DestroyChild(TRUE);
  return static_cast<ULONG>(n);
}

HRESULT BPCoordinator::GetChildId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  try {
    *id = GetCoordinatorMessageId();
  } catch (...) {
    *id = 0;
  }
  return S_OK;
}

HRESULT BPCoordinator::CreateChild(LPARAM, LPARAM, LPARAM, IUnknown*, IKymarDataChildData** child) noexcept {
  if (!child) return E_POINTER;
  auto* c = new (std::nothrow) BPCoordinator();
  *child = c;
  if (!c) return E_OUTOFMEMORY;
  c->AddRef();
  return S_OK;
}

HRESULT BPCoordinator::OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG first, LONG end) noexcept {
  // The record being sampled, told of again: samples were appended.
  LONG online = -1, length = 0;
  if (recordData_ && end == first + 1 && recordData_->GetOnlineState(0, &online) == S_OK && online == first &&
      SUCCEEDED(recordData_->GetLength(0, first, &length))) {
    const bool appended = sampledRecord_ == first && length >= sampledLength_;
    sampledRecord_ = first;
    sampledLength_ = length;
    if (appended) {
      StopAhead();
      ++changes_;
      for (auto& c : caches_)
        if (c) c->Appended(first);
      return S_OK;
    }
  } else if (sampledRecord_ >= first && (end <= 0 || sampledRecord_ < end)) {
    sampledRecord_ = -1;
  }
  const LONG last = end > 0 ? end - 1 : end;
  // A negative last means the last entry; end 0 resets record 0 (from first 0) and nothing
  // from a later first.
  InvalidateRange(kInvalidateAll, first, last);
  return S_OK;
}

HRESULT BPCoordinator::OnRecordsShifted(LPARAM, LONG a, LONG b) noexcept {
  // The records move: what was the record being sampled may be another now.
  sampledRecord_ = -1;
  const LONG m = std::min(a, b);
  return OnRecordsChanged(0, 0, 0, m + 1, -1);
}

HRESULT BPCoordinator::OnRecordsChanged2(LPARAM, DWORD, LONG channel, LPARAM, LPARAM, LPARAM, LONG first,
                                         LONG end) noexcept {
  // A channel the analysis does not read (the host tells of every channel computed from a changed
  // one on its own): nothing the caches hold came from it.
  if (channel >= 0 && !ReadsChannel(channel)) return S_OK;
  // A channel's samples changed: never an append.
  sampledRecord_ = -1;
  return OnRecordsChanged(0, 0, 0, first, end);
}

bool BPCoordinator::ReadsChannel(LONG channel) const noexcept {
  return channel == settings.sourceChannel || (settings.edpFromEcg && channel == settings.ecgChannel);
}

void BPCoordinator::DestroyChild(LONG freeObject) noexcept {
  StopAhead();
  for (auto& c : caches_)
    if (c) c->Clear();
  if (freeObject) delete this;
}

bool BPCoordinator::InvalidateRange(DWORD flags, LONG first, LONG last) noexcept {
  static constexpr DWORD kBits[3] = {kInvalidateAlign, kInvalidateAverage, kInvalidateAnalysis};
  ++changes_;
  StopAhead();
  for (int i = 0; i < 3; ++i)
    if ((flags & kBits[i]) && caches_[i]) caches_[i]->Invalidate(first, last);
  return true;
}

BPCoordinator* GetBPCoordinator(IUnknown* hostDocument) {
  if (!hostDocument) return nullptr;
  Held<IKymarChildDataStore> store;
  {
    Held<IKymarDataDocument> data;
    if (SUCCEEDED(hostDocument->QueryInterface(iid_of<IKymarDataDocument>::value, reinterpret_cast<void**>(&data.p))) &&
        data.p) {
      if (FAILED(data.p->GetChildDataStore(&store.p))) store.p = nullptr;
    }
  }
  if (!store.p) {
    Held<IKymarDocument> doc;
    if (SUCCEEDED(hostDocument->QueryInterface(iid_of<IKymarDocument>::value, reinterpret_cast<void**>(&doc.p))) &&
        doc.p) {
      if (FAILED(doc.p->GetChildDataStore(&store.p))) store.p = nullptr;
    }
  }
  if (!store.p) return nullptr;

  const DWORD key = GetCoordinatorMessageId();
  {
    Held<IKymarDataChildData> found;
    if (SUCCEEDED(store.p->FindChild(0, key, &found.p)) && found.p) {
      IKymarDataChildData* self = nullptr;
      if (SUCCEEDED(found.p->QueryInterface(kCoordinatorSelfIid, reinterpret_cast<void**>(&self))) && self) {
        // The store keeps its own reference.
        self->Release();
        auto* kept = static_cast<BPCoordinator*>(self);
        kept->SetRecordData(RecordDataOf(hostDocument));
        return kept;
      }
    }
  }
  auto* made = new BPCoordinator();
  made->AddRef();
  HRESULT hr = store.p->AddChild(0, made);
  if (FAILED(hr)) {
    // Not kept: it cannot be shared, and nobody would release it.
    made->Release();
    return nullptr;
  }
  made->Release();
  made->SetRecordData(RecordDataOf(hostDocument));
  return made;
}

bool RecordBeingSampled(IUnknown* hostDocument, LONG record) noexcept {
  Held<IKymarRecordData> data;
  if (!hostDocument ||
      FAILED(hostDocument->QueryInterface(iid_of<IKymarRecordData>::value, reinterpret_cast<void**>(&data.p))) ||
      !data.p)
    return true;
  LONG online = -1;
  return FAILED(data.p->GetOnlineState(0, &online)) || online == record;
}

BPCoordinator* AcquireBPCoordinator(IUnknown* hostDocument, bool* owned) noexcept {
  *owned = false;
  try {
    if (BPCoordinator* shared = GetBPCoordinator(hostDocument)) return shared;
    auto* own = new BPCoordinator();
    own->AddRef();
    *owned = true;
    return own;
  } catch (...) {
    return nullptr;
  }
}

}  // namespace BPEnums
