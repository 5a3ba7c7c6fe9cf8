#pragma once
// BPEnums::BPCoordinator: the per-document object that holds the analysis settings record and
// the three per-record result caches (alignment, averaging, measurement) shared by every
// calculation enumerator of one host document, so that the host's repeated evaluations of the
// same expressions (every view refresh, every table row) compute each record's results once.
//
// It lives in the host document's child-data store under GetCoordinatorMessageId() and is told
// there of changed, inserted and removed records, which reset the caches over those records.
// One change keeps them: samples appended to the record being sampled (see OnRecordsChanged).
//
// Caches: each is a per-record cache (PerRecordCache<Entry>: a double-ended queue of entries
// indexed by recording record, grown to r + 10 entries when record r is touched; entries are
// never removed, only reset). The coordinator owns one cache per kind; the code that fills a
// kind names its cache class when it first asks for it (Cache<C>(kind)) and defines what
// resetting one of its entries means (Entry::Reset()). The coordinator only resets and frees.
//
// Used on the host's user-interface thread only; no locks. The one exception is work that reads
// ahead of an enumerator on threads of its own (AheadWork): it registers here, and the coordinator
// stops it before anyone else touches what it reads. Every access to the alignment and averaging
// caches goes through Cache(), which stops it first for any thread but the work's own. Work ahead
// never starts over a record being sampled (RecordBeingSampled): the host appends to such a
// record before it tells anyone, so nothing but the host's own thread may read it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "analysis/settings/bpsettings.h"
#include "quellmar/recording.h"

namespace BPEnums {

// The caches a coordinator holds, with their invalidation flag bits.
enum class CacheKind : int { Align = 0, Average = 1, Analysis = 2 };
constexpr DWORD kInvalidateAlign = 1;
constexpr DWORD kInvalidateAverage = 2;
constexpr DWORD kInvalidateAnalysis = 4;
constexpr DWORD kInvalidateAll = 7;

// Work that reads the alignment and averaging caches (and the streams behind them) on threads of
// its own while the thread that made it goes on.
class AheadWork {
 public:
  // Stops the work and joins its threads; called on the thread that made it.
  virtual void Stop() noexcept = 0;
  // Whether the calling thread is one of the work's threads.
  virtual bool OnWorkThread() const noexcept = 0;

 protected:
  ~AheadWork() = default;
};

// What the coordinator knows of a cache.
class RecordCacheBase {
 public:
  virtual ~RecordCacheBase() = default;
  // Resets the entries of records first to last: a negative last, or one beyond the cache,
  // means the last entry; nothing happens when first lies beyond the cache or after last.
  virtual void Invalidate(LONG first, LONG last) noexcept = 0;
  // Samples were appended to record `record`: entries that can take them keep what they hold,
  // the others are reset.
  virtual void Appended(LONG record) noexcept = 0;
  // Resets every entry and frees the cache's storage.
  virtual void Clear() noexcept = 0;
  virtual LONG Size() const noexcept = 0;
};

// A per-record cache of Entry (default-constructed empty; Reset() empties one).
template <class Entry>
class PerRecordCache : public RecordCacheBase {
 public:
  static constexpr LONG kGrowth = 10;

  // The entry of record `record` (0 or more), growing the cache to record + 10 entries when
  // the record lies at or beyond its end.
  Entry& Touch(LONG record) {
    if (record >= Size()) entries_.resize(static_cast<size_t>(record) + kGrowth);
    return entries_[static_cast<size_t>(record)];
  }
  // The entry of `record` when the cache reaches it, else null.
  Entry* Find(LONG record) noexcept {
    return record >= 0 && record < Size() ? &entries_[static_cast<size_t>(record)] : nullptr;
  }
  void Invalidate(LONG first, LONG last) noexcept override {
    const LONG n = Size();
    if (last < 0 || last >= n) last = n - 1;
    if (first < 0) first = 0;
    if (first >= n || first > last) return;
    for (LONG r = first; r <= last; ++r) entries_[static_cast<size_t>(r)].Reset();
  }
  // An entry keeps what it holds over appended samples when its KeepsAppended() says so; an
  // entry without one is reset.
  void Appended(LONG record) noexcept override {
    Entry* e = Find(record);
    if (!e) return;
    if constexpr (requires { e->KeepsAppended(); }) {
      if (e->KeepsAppended()) return;
    }
    e->Reset();
  }
  void Clear() noexcept override {
    for (auto& e : entries_) e.Reset();
    std::deque<Entry>().swap(entries_);
  }
  LONG Size() const noexcept override { return static_cast<LONG>(entries_.size()); }

 private:
  std::deque<Entry> entries_;
};

// The analysis region as last seen by a BPRegion of the document.
struct StoredRegion {
  LONG startSample = 0;
  LONG startRecord = 0;
  LONG endSample = 0;
  LONG endRecord = 0;
};

class BPCoordinator final : public IKymarDataChildData {
 public:
  // A new coordinator with empty caches and default settings; its count is 0.
  BPCoordinator() noexcept;
  BPCoordinator(const BPCoordinator&) = delete;
  BPCoordinator& operator=(const BPCoordinator&) = delete;

  // IUnknown: IUnknown and IKymarDataChildData (and the module's own id of the coordinator,
  // through which the module recognises it in the child-data store).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // IKymarDataChildData
  HRESULT STDMETHODCALLTYPE GetChildId(DWORD* id) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateChild(LPARAM a, LPARAM b, LPARAM c, IUnknown* hostObject,
                                        IKymarDataChildData** child) noexcept override;
  // Records first to end - 1 changed (end 0 or less: to `end` itself, a negative end to the
  // last entry): all three caches are reset over them. The one exception: the record being
  // sampled, told of again with no shift in between, has only had samples appended (the host
  // changes such a record in no other way). Whatever the caches hold of it was computed from
  // samples and decided peaks that appended samples do not change (a cycle is computed only once
  // its end peak is decided, and the next peaks are read on from where the last read stopped),
  // so its entries are kept and computing resumes where it stopped; only an entry that took the
  // record's end as reached is reset (RecordCacheBase::Appended).
  HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM a, LPARAM b, LPARAM c, LONG first, LONG end) noexcept override;
  // Records were inserted or removed: every record after the smaller index is reset.
  HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM reserved, LONG a, LONG b) noexcept override;
  // The samples of `channel` changed in records first to end - 1: as OnRecordsChanged when the
  // analysis reads the channel (ReadsChannel) or the channel is not named (negative); the
  // caches stay as they are for any other channel (the calculated channels of the analysis'
  // own measurements, computed from the caches, change nothing the caches read).
  HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM reserved, DWORD flags, LONG channel, LPARAM a, LPARAM b,
                                              LPARAM c, LONG first, LONG end) noexcept override;
  void STDMETHODCALLTYPE DestroyChild(LONG freeObject) noexcept override;

  // Resets the caches named by `flags` (kInvalidate...) over records first to last, alignment
  // first, then averaging, then measurement. Returns true.
  bool InvalidateRange(DWORD flags, LONG first, LONG last) noexcept;

  // The cache of `kind`, made on first use as a C (each kind has one cache class).
  template <class C>
  C& Cache(CacheKind kind) {
    // Work reading ahead owns the alignment and averaging caches while it runs.
    if (AheadWork* work = ahead_.load(std::memory_order_relaxed);
        work && kind != CacheKind::Analysis && !work->OnWorkThread())
      StopAhead();
    const int i = static_cast<int>(kind);
    auto& slot = caches_[i];
    // The class the slot was last found to hold is remembered, so that the caches asked for
    // again and again (per group, per cycle) cost no dynamic_cast.
    if (slot && cacheTags_[i] == &kCacheTag<C>) return *static_cast<C*>(slot.get());
    if (C* c = dynamic_cast<C*>(slot.get())) {
      cacheTags_[i] = &kCacheTag<C>;
      return *c;
    }
    auto made = std::make_unique<C>();
    C& ref = *made;
    slot = std::move(made);
    cacheTags_[i] = &kCacheTag<C>;
    return ref;
  }
  // The cache of `kind` when one was made, else null.
  RecordCacheBase* FindCache(CacheKind kind) noexcept { return caches_[static_cast<int>(kind)].get(); }

  LONG RefCount() const noexcept { return refs_.load(); }

  // Counts the changes the coordinator was told of or made (notifications, resets): while it
  // stays the same, the document's records and the caches' inputs are what they were.
  std::uint64_t Changes() const noexcept { return changes_; }

  // Work reading ahead over this document's caches (one at a time): registering stops the work
  // registered before; StopAhead stops the registered work (if any) and forgets it. Unregister
  // forgets `work` without stopping it when it is the one registered.
  void RegisterAhead(AheadWork* work) noexcept;
  void StopAhead() noexcept;
  void UnregisterAhead(AheadWork* work) noexcept;
  // Whether the analysis reads `channel`: the settings' source channel, and the ECG channel
  // when the EDP is found from the ECG.
  bool ReadsChannel(LONG channel) const noexcept;

  // Whether work reading ahead is registered (running).
  bool AheadRegistered() const noexcept { return ahead_.load(std::memory_order_relaxed) != nullptr; }

  StoredRegion region;
  // The document's settings record.
  BPSettings settings;

  // The document the coordinator is kept by, asked which record is being sampled when told of
  // a change (not counted: the document's child-data store holds the coordinator, so the
  // document outlives it). GetBPCoordinator sets it.
  void SetRecordData(IKymarRecordData* data) noexcept { recordData_ = data; }

 private:
  ~BPCoordinator();

  std::atomic<LONG> refs_{0};
  // One object per cache class: its address tags the class a slot holds.
  template <class C>
  static constexpr char kCacheTag = 0;

  std::unique_ptr<RecordCacheBase> caches_[3];
  const char* cacheTags_[3] = {nullptr, nullptr, nullptr};
  // Written on the thread that uses the coordinator only; read by the work's threads as well
  // (which never stop it).
  std::atomic<AheadWork*> ahead_{nullptr};
  IKymarRecordData* recordData_ = nullptr;
  // Changed on the coordinator's thread once the work ahead is stopped.
  std::uint64_t changes_ = 1;
  // The record being sampled when last told of it, and its length then (-1: none); forgotten
  // when records are inserted or removed.
  LONG sampledRecord_ = -1;
  LONG sampledLength_ = 0;
};

// Whether record `record` of the document behind `hostDocument` is being sampled (its samples
// are appended to, and may move, while it is read), or the document cannot say: work ahead
// never reads such a record on a thread of its own.
bool RecordBeingSampled(IUnknown* hostDocument, LONG record) noexcept;

// The key of the coordinator in the child-data store: the id registry's id of
// {96231CC2-F1DD-4B94-AD50-3E6C60377E41} shifted left 16 bits, worked out once.
DWORD GetCoordinatorMessageId();
// The service id of the host's calculation service: the id registry's id of
// {88736FEF-F85F-4B09-862A-B4E59B348DE4} shifted left 16 bits, worked out once.
DWORD GetCalcServiceId();

// The coordinator of the document that `hostDocument` (the recording document, its data
// document or any face that answers them) belongs to: looked up in the document's child-data
// store, or made and kept there on first use. No reference is added (the store keeps it
// alive). Null when the document has no child-data store.
BPCoordinator* GetBPCoordinator(IUnknown* hostDocument);

// The coordinator an enumerator works with: the document's (GetBPCoordinator, *owned = false),
// or, for a document without a child-data store, a private one holding one reference for the
// caller (*owned = true: release it when done). Null when neither can be had.
BPCoordinator* AcquireBPCoordinator(IUnknown* hostDocument, bool* owned) noexcept;

}  // namespace BPEnums
