#include "analysis/align/bpalign.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/measure/sample_scan.h"
#include "foundation/processors.h"
#include "framework/calc/function_tables.h"

namespace BPEnums {

namespace {

constexpr LONG kAlignBytes = sizeof(AlignRecord);

constinit CalcEnums::CalcEnumNumericParamsClass<BPAlign> gBPAlignClass{&CalcEnums::Functions::BPAlignDescriptor,
                                                                       &CalcEnums::Functions::BPAlignParams};

// An event's value has all exponent bits set: not a number or an infinity.
bool InvalidValue(double v) noexcept {
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// The plain event at the reader's position (records shorter than a plain event carry no
// value and count as invalid).
bool ReadEvent(const EventBlockBuffer& r, CalcEvent& ev) noexcept {
  if (!r.HasRecord() || r.recordSize() < static_cast<LONG>(sizeof(CalcEvent))) return false;
  std::memcpy(&ev, r.Record(), sizeof ev);
  return true;
}

// trunc(t + 0.5) for a finite t inside the int32 range; the nearest bound otherwise.
LONG RoundPosition(double t) noexcept {
  const double r = std::trunc(t + 0.5);
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (!(r < 2147483647.0)) return INT32_MAX;
  return static_cast<LONG>(r);
}

// Records the work ahead hands over at a time, and the most it holds for the reader before it
// waits for the reader to take them.
constexpr size_t kAheadBatch = 128;
constexpr size_t kAheadHeld = 8 * kAheadBatch;

std::atomic<LONG> gAheadMinimum{BPAlign::kDefaultAheadMinimum};

}  // namespace

// The work ahead: a thread that computes the records of one cache entry, step after step, as
// computing in place would (the same preparation of the event reader, the same steps), and
// hands them to the reader in batches. While it runs, the thread alone uses the enumerator's
// readers, their sources and every field of the entry but its record list, which the reader
// alone fills. A step that gives no record stops computing in place until the next request;
// so the thread stops after such a step and waits, and the reader answers the request that
// would have made that step as it would have been answered then (no record), with the entry as
// that step left it. The next request lets the thread go on.
//
// It is registered with the coordinator, which stops it before the caches are reset or anyone
// else asks for the alignment or averaging caches; every operation of the enumerator but Next
// stops it too. Stopping joins the thread at a step boundary; the records it made go into the
// entry and computing goes on in place from where the thread stopped.
//
// The readers' sources are not the thread's alone: a copy of the enumerator reads clones of them,
// which share the channel's buffer and the peak detector's state. So every operation that touches
// the readers stops the document's work ahead first, whichever enumerator it belongs to: Restart
// and BeginRecord before anything else, the others by looking up the cache before they read. A
// consumer that reads the same channel on its own thread meanwhile (the averaging) keeps the
// enumerator in place (KeepInPlace).
class BPAlign::Ahead final : public AheadWork {
  BPAlign& owner_;

 public:
  Ahead(BPAlign& owner, BPAlignCacheEntry& entry) : owner_(owner), entry(entry) {
    batch.reserve(kAheadBatch);
    ready.reserve(kAheadHeld);
  }
  void Stop() noexcept override { owner_.FinishAhead(); }
  bool OnWorkThread() const noexcept override { return id.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

  BPAlignCacheEntry& entry;
  std::atomic<std::thread::id> id{};
  std::atomic<bool> stopRequested{false};
  std::thread thread;
  std::vector<AlignRecord> batch;  // the thread's own: made and not yet handed over

  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex.
  std::vector<AlignRecord> ready;  // handed over, not yet taken
  bool failed = false;             // the thread waits after a step that gave no record
  bool done = false;               // the thread has ended (the events are used up, or it failed)
  bool stopping = false;
  bool readerWaits = false;
  bool threadWaits = false;
  std::exception_ptr error;

  // The reader's side.
  bool failureAnswered = false;  // the request that made the failed step has been answered
  bool finished = false;         // joined, its records in the entry
};

void BPAlign::SetAheadMinimum(LONG samples) noexcept { gAheadMinimum.store(samples, std::memory_order_relaxed); }

bool BPAlign::computingAhead() const noexcept { return ahead_ && !ahead_->finished; }

void BPAlign::KeepInPlace() noexcept {
  EndAhead();
  inPlaceOnly_ = true;
}

const BPAlign& BPAlign::Quiet(const BPAlign& other) noexcept {
  const_cast<BPAlign&>(other).EndAhead();
  return other;
}

bool BPAlign::MayGoAhead(const BPAlignCacheEntry& e) {
  if (inPlaceOnly_ || state_ == kIdle || !coordinator_ || record_ < 0 || e.nextEventPosition == CALC_NO_LIMIT ||
      e.stepFailedAhead || SourceExhausted(e))
    return false;
  // Another work ahead owns the caches (this may be one of its threads).
  if (coordinator_->AheadRegistered()) return false;
  if (aheadAllowed_ < 0) {
    aheadAllowed_ = 0;
    const LONG minimum = gAheadMinimum.load(std::memory_order_relaxed);
    IKymarRecordData* data = nullptr;
    if (minimum >= 0 && ORV::UsableProcessors() >= 3 && hostDocument() &&
        SUCCEEDED(hostDocument()->QueryInterface(iid_of<IKymarRecordData>::value, reinterpret_cast<void**>(&data))) &&
        data) {
      // A record being sampled grows (and its samples move) while it is read: it is read in
      // place only.
      LONG length = 0;
      if (!RecordBeingSampled(hostDocument(), record_) && SUCCEEDED(data->GetLength(0, record_, &length)) &&
          length >= minimum)
        aheadAllowed_ = 1;
      data->Release();
    }
  }
  return aheadAllowed_ == 1;
}

void BPAlign::RunAhead(Ahead& a) noexcept {
  a.id.store(std::this_thread::get_id(), std::memory_order_relaxed);
  BPAlignCacheEntry& e = a.entry;
  // Hands the batch over; waits while the reader holds too many records it has not taken.
  auto handOver = [&](std::unique_lock<std::mutex>& lock) {
    while (a.ready.size() + a.batch.size() > kAheadHeld && !a.stopping) {
      a.threadWaits = true;
      a.changed.wait(lock);
      a.threadWaits = false;
    }
    a.ready.insert(a.ready.end(), a.batch.begin(), a.batch.end());
    a.batch.clear();
    if (a.readerWaits) a.changed.notify_all();
  };
  try {
    for (;;) {
      // As one request for a record beyond the entry's records: prepare the events, then steps
      // until one gives no record or the events are used up.
      PrepareEvents(e);
      bool failedStep = false;
      while (e.nextEventPosition != CALC_NO_LIMIT && !a.stopRequested.load(std::memory_order_relaxed)) {
        if (!Step(e, a.batch)) {
          failedStep = true;
          break;
        }
        if (a.batch.size() >= kAheadBatch) {
          std::unique_lock<std::mutex> lock(a.mutex);
          handOver(lock);
        }
      }
      std::unique_lock<std::mutex> lock(a.mutex);
      handOver(lock);
      if (!failedStep) {
        a.done = true;
        a.changed.notify_all();
        return;
      }
      a.failed = true;
      a.changed.notify_all();
      a.changed.wait(lock, [&] { return !a.failed || a.stopping; });
      if (a.stopping) return;
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(a.mutex);
    a.error = std::current_exception();
    a.done = true;
    a.changed.notify_all();
  }
}

const AlignRecord* BPAlign::RecordAhead(BPAlignCacheEntry& e, LONG i) {
  if (ahead_ && ahead_->finished) ahead_.reset();
  if (!ahead_) {
    if (!MayGoAhead(e)) return GetRecord(e, i);
    auto a = std::make_unique<Ahead>(*this, e);
    ahead_ = std::move(a);
    coordinator_->RegisterAhead(ahead_.get());
    try {
      ahead_->thread = std::thread([this, work = ahead_.get()] { RunAhead(*work); });
    } catch (...) {
      coordinator_->UnregisterAhead(ahead_.get());
      ahead_.reset();
      aheadAllowed_ = 0;
      return GetRecord(e, i);
    }
  }
  Ahead& a = *ahead_;
  std::unique_lock<std::mutex> lock(a.mutex);
  for (;;) {
    if (!a.ready.empty()) {
      size_t taken = 0;
      try {
        for (; taken < a.ready.size(); ++taken) e.records.push_back(a.ready[taken]);
      } catch (...) {
        a.ready.erase(a.ready.begin(), a.ready.begin() + static_cast<ptrdiff_t>(taken));
        throw;
      }
      a.ready.clear();
      if (a.threadWaits) a.changed.notify_all();
    }
    state_ = kComputing;
    if (i < static_cast<LONG>(e.records.size())) return &e.records[static_cast<size_t>(i)];
    if (a.failed) {
      // The thread's last step gave no record: the request that would have made it gets none.
      if (!a.failureAnswered) {
        a.failureAnswered = true;
        return nullptr;
      }
      // A request after it: computing goes on.
      a.failed = false;
      a.failureAnswered = false;
      a.changed.notify_all();
    } else if (a.done) {
      lock.unlock();
      std::exception_ptr error = a.error;
      EndAhead();
      if (error) std::rethrow_exception(error);
      return GetRecord(e, i);
    }
    a.readerWaits = true;
    a.changed.wait(lock);
    a.readerWaits = false;
  }
}

void BPAlign::FinishAhead() noexcept {
  if (!ahead_ || ahead_->finished) return;
  Ahead& a = *ahead_;
  if (coordinator_) coordinator_->UnregisterAhead(&a);
  a.stopRequested.store(true, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lock(a.mutex);
    a.stopping = true;
    a.changed.notify_all();
  }
  if (a.thread.joinable()) a.thread.join();
  a.finished = true;
  BPAlignCacheEntry& e = a.entry;
  try {
    for (const AlignRecord& r : a.ready) e.records.push_back(r);
    for (const AlignRecord& r : a.batch) e.records.push_back(r);
  } catch (...) {
    // The records made ahead cannot all be kept: the entry starts again from nothing, as after
    // a reset, rather than hold a list with a gap.
    e.Reset();
    return;
  }
  a.ready.clear();
  a.batch.clear();
  // Stopped after a step that gave no record, before any request was answered for it.
  if (a.failed && !a.failureAnswered) e.stepFailedAhead = true;
}

void BPAlign::EndAhead() noexcept {
  FinishAhead();
  ahead_.reset();
}

void BPAlign::QuietReaders() noexcept {
  EndAhead();
  if (coordinator_) coordinator_->StopAhead();
}

ZELClassObject& BPAlignClassObject() noexcept { return gBPAlignClass; }
ICalcEnumClass2* BPAlignClass() noexcept { return &gBPAlignClass; }

BPAlign::BPAlign(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {
  coordinator_ = AcquireBPCoordinator(hostDocument, &owned_);
}

BPAlign::BPAlign(const BPAlign& other)
    : Base(Quiet(other)),
      coordinator_(other.coordinator_),
      owned_(other.owned_),
      record_(other.record_),
      troughReader_(other.troughReader_),
      crossingReader_(other.crossingReader_),
      variant_(other.variant_),
      state_(other.state_),
      eventReader_(other.eventReader_),
      index_(other.index_),
      reached_(other.reached_),
      aheadAllowed_(other.aheadAllowed_),
      inPlaceOnly_(other.inPlaceOnly_) {
  if (owned_ && coordinator_) coordinator_->AddRef();
}

BPAlign::~BPAlign() {
  EndAhead();
  if (owned_ && coordinator_) coordinator_->Release();
}

HRESULT BPAlign::SetNumericParams(IORVString* text, DWORD* flags) noexcept {
  EndAhead();
  double v = -1.0;
  ReadNumbers(text, &v, 1);
  variant_ = IsAlternativeName(v) ? 1 : 0;
  state_ = kIdle;
  if (flags) *flags = CALC_PARAMS_NUMERIC;
  return S_OK;
}

HRESULT BPAlign::GetNumericParams(IORVString** text) noexcept {
  return HandOutNumbers({NameNumber(variant_ != 0)}, text);
}

BPAlignCacheEntry& BPAlign::Entry() {
  return coordinator_->Cache<BPAlignCache>(CacheKind::Align).Touch(std::max<LONG>(record_, 0));
}

HRESULT BPAlign::BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                             double sampleInterval, LONG) noexcept {
  QuietReaders();
  HoldRecordUnits(inputCount, units, sampleInterval);
  state_ = kIdle;
  record_ = record;
  aheadAllowed_ = -1;
  index_ = 0;
  reached_ = 0;
  troughReader_.Attach(inputCount > 0 && inputs ? inputs[0] : nullptr);
  try {
    if (variant_ == 0)
      crossingReader_.CopyFrom(troughReader_);
    else
      crossingReader_.CopyFrom(ChannelBlockReader());
  } catch (...) {
    crossingReader_.ReleaseSource();
  }
  IEnumEventEx* events = nullptr;
  if (inputCount > 1 && inputs && inputs[1] &&
      FAILED(inputs[1]->QueryInterface(iid_of<IEnumEventEx>::value, reinterpret_cast<void**>(&events))))
    events = nullptr;
  eventReader_.Attach(events);
  if (events) events->Release();

  if (!coordinator_ || record < 0) return E_FAIL;
  try {
    BPAlignCacheEntry& e = Entry();
    if (e.variant != variant_) {
      // Results of the other variant are of no use to anything built on this one.
      coordinator_->InvalidateRange(kInvalidateAll, record, record);
      e.variant = variant_;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  state_ = kRecordBegun;
  return S_OK;
}

HRESULT BPAlign::Restart(LONG position) noexcept {
  // Restarting the event reader moves the peak detector it reads, which a copy shares with the
  // enumerator it was copied from: that one's work ahead stops before.
  QuietReaders();
  troughReader_.Restart(position);
  if (crossingReader_.source()) crossingReader_.Restart(position);
  eventReader_.Restart(position);
  reached_ = position;
  try {
    index_ = IndexFor(reached_);
  } catch (...) {
    index_ = 0;
  }
  return S_OK;
}

HRESULT BPAlign::EndRecord() noexcept {
  EndAhead();
  troughReader_.ReleaseSource();
  crossingReader_.ReleaseSource();
  eventReader_.ReleaseSource();
  state_ = kIdle;
  return S_OK;
}

bool BPAlign::SourceExhausted(const BPAlignCacheEntry& e) const noexcept {
  return e.nextEventPosition == CALC_NO_LIMIT || eventReader_.Exhausted();
}

LONG BPAlign::PendingPosition() {
  EndAhead();
  if (state_ == kIdle || !coordinator_) return 0;
  return PendingPosition(Entry());
}

LONG BPAlign::PendingPosition(const BPAlignCacheEntry& e) const noexcept {
  if (state_ == kIdle) return 0;
  if (SourceExhausted(e)) return CALC_NO_LIMIT;
  return e.haveStart ? e.startPeak.position : e.nextEventPosition;
}

bool BPAlign::SkipInvalid(BPAlignCacheEntry& e) {
  CalcEvent ev{};
  while (eventReader_.HasRecord() && (!ReadEvent(eventReader_, ev) || InvalidValue(ev.value))) eventReader_.Advance();
  e.nextEventPosition = eventReader_.Exhausted() ? CALC_NO_LIMIT : eventReader_.PendingPosition();
  return eventReader_.HasRecord();
}

bool BPAlign::TakePeak(BPAlignCacheEntry& e, AlignPoint& peak) {
  CalcEvent ev{};
  if (!SkipInvalid(e) || !ReadEvent(eventReader_, ev)) return false;
  peak.position = ev.position;
  peak.fraction = ev.fraction;
  peak.value = static_cast<float>(ev.value);
  eventReader_.Advance();
  SkipInvalid(e);
  return true;
}

bool BPAlign::TroughSearch(BPAlignCacheEntry& e) {
  const LONG start = e.building.cycleStart;
  const LONG end = e.building.cycleEnd;
  // Onto the cycle start.
  if (troughReader_.CurrentIndex() != start || !troughReader_.HasSample()) {
    LONG moved = 0;
    troughReader_.MoveBy(start - troughReader_.CurrentIndex(), &moved);
    if (!troughReader_.HasSample()) troughReader_.Refill();
  }
  if (troughReader_.CurrentIndex() != start || !troughReader_.HasSample()) return false;
  // The lowest sample (the first of equal ones), a block at a time.
  float lowest = e.trough.value;
  LONG lowestAt = e.trough.position;
  bool found = false;
  auto keep = [&] {
    if (!found) return;
    e.trough.position = lowestAt;
    e.trough.fraction = 0.0f;
    e.trough.value = lowest;
  };
  for (LONG i = start; i < end;) {
    const LONG n = static_cast<LONG>(std::min<int64_t>(troughReader_.Left(), static_cast<int64_t>(end) - i));
    const float* g = troughReader_.Pending();
    if (const int j = scan::FirstMinimumBelow(g, 0, static_cast<int>(n), lowest); j >= 0) {
      lowest = g[j];
      lowestAt = i + j;
      found = true;
    }
    i += n;
    // The reader moves on after every sample, the cycle's last one included: data that end
    // before the cycle's end sample fail the search.
    if (!troughReader_.AdvanceInBlock(n)) {
      keep();
      return false;
    }
  }
  keep();
  e.building.trough = e.trough.position;
  e.building.peakValue = e.startPeak.value;
  e.building.value = static_cast<double>(static_cast<float>(e.startPeak.value - e.trough.value));
  return true;
}

bool BPAlign::CrossingSearch(BPAlignCacheEntry& e) {
  const double a = e.trough.value;
  const double b = e.startPeak.value;
  const float level[4] = {static_cast<float>(0.5 * a + 0.5 * b), static_cast<float>(0.6 * a + 0.4 * b),
                          static_cast<float>(0.75 * a + 0.25 * b), static_cast<float>(0.85 * a + 0.15 * b)};
  e.crossingsFound = 0;
  const LONG start = e.building.cycleStart;
  if (crossingReader_.CurrentIndex() != start) {
    LONG moved = 0;
    crossingReader_.MoveBy(start - crossingReader_.CurrentIndex(), &moved);
  }
  if (!crossingReader_.HasSample()) crossingReader_.Refill();
  // A reader that cannot be brought back to the cycle start would time the crossings of
  // another stretch of the signal.
  if (crossingReader_.CurrentIndex() != start || !crossingReader_.HasSample()) return false;

  // Stands for the sample before the first one.
  float prev = level[0] + crossingReader_.Current();
  // The search walks on past the cycle's end while the pressure stays above a level: only the
  // end of the channel's data bounds it.
  while (e.crossingsFound < 4) {
    const float g = crossingReader_.Current();
    const LONG i = crossingReader_.CurrentIndex();
    while (e.crossingsFound < 4 && level[e.crossingsFound] > g) {
      const LONG k = e.crossingsFound;
      float q = (level[k] - prev) / (g - prev);
      if (!std::isfinite(q)) q = 0.0f;
      const double t = static_cast<double>(i - 1) + static_cast<double>(q);
      AlignPoint& c = e.crossings[k];
      c.position = RoundPosition(t);
      c.fraction = static_cast<float>(t - static_cast<double>(c.position));
      c.value = level[k];
      ++e.crossingsFound;
    }
    if (e.crossingsFound >= 4) break;
    if (!crossingReader_.Advance() && !crossingReader_.Refill()) break;
    prev = g;
  }
  return e.crossingsFound >= 4;
}

void BPAlign::Chain(BPAlignCacheEntry& e) noexcept {
  e.startPeak = e.endPeak;
  e.building.cycleStart = e.endPeak.position;
  e.haveStart = 1;
  e.building.trough = 0;
  e.building.peakValue = 0.0f;
}

template <class Records>
bool BPAlign::Step(BPAlignCacheEntry& e, Records& into) {
  if (!e.haveStart) {
    if (!TakePeak(e, e.startPeak)) return false;
    e.building.cycleStart = e.startPeak.position;
    e.haveStart = 1;
  }
  if (!TakePeak(e, e.endPeak)) return false;
  e.building.cycleEnd = e.endPeak.position;
  e.trough.position = e.startPeak.position;
  e.trough.fraction = 0.0f;
  e.trough.value = e.startPeak.value;

  // A failed step keeps its start peak and has used its end peak: the next step pairs the
  // start peak with the following event.
  if (!TroughSearch(e)) return false;  // no record with fields of another cycle
  if (variant_ != 0) {
    e.building.position = e.startPeak.position;
    e.building.fraction = e.startPeak.fraction;
  } else {
    if (!CrossingSearch(e)) return false;
    const double t = ((static_cast<double>(e.crossings[0].fraction) + e.crossings[0].position) +
                      (static_cast<double>(e.crossings[1].fraction) + e.crossings[1].position) +
                      (static_cast<double>(e.crossings[2].fraction) + e.crossings[2].position) +
                      (static_cast<double>(e.crossings[3].fraction) + e.crossings[3].position)) *
                     0.25;
    e.building.position = RoundPosition(t);
    e.building.fraction = static_cast<float>(t - static_cast<double>(e.building.position));
  }
  into.push_back(e.building);
  Chain(e);
  return true;
}

const AlignRecord* BPAlign::GetRecord(LONG i) {
  EndAhead();
  if (i < 0 || !coordinator_) return nullptr;
  return GetRecord(Entry(), i);
}

void BPAlign::PrepareEvents(BPAlignCacheEntry& e) {
  if (SourceExhausted(e)) return;
  if (eventReader_.PendingPosition() != e.nextEventPosition)
    eventReader_.Seek(FALSE, e.nextEventPosition, e.nextEventPosition, CALC_NO_LIMIT);
  eventReader_.SetLimit(CALC_NO_LIMIT);
  if (!eventReader_.HasRecord()) eventReader_.Refill();
  SkipInvalid(e);
}

const AlignRecord* BPAlign::GetRecord(BPAlignCacheEntry& e, LONG i) {
  if (i < 0) return nullptr;
  const LONG n = state_ == kIdle ? 0 : static_cast<LONG>(e.records.size());
  if (i < n) return &e.records[static_cast<size_t>(i)];
  if (state_ == kIdle) return nullptr;
  // The events ran out and nothing has changed since: there is nothing more to read now.
  if (e.dryAt != 0 && e.dryAt == coordinator_->Changes()) return nullptr;
  PrepareEvents(e);
  while (static_cast<LONG>(e.records.size()) <= i && e.nextEventPosition != CALC_NO_LIMIT) {
    state_ = kComputing;
    if (e.stepFailedAhead) {
      e.stepFailedAhead = false;
      break;
    }
    if (!Step(e, e.records)) {
      // No event to go on with, and the events are neither used up nor failed: none is decided
      // yet beyond those read.
      if (!eventReader_.HasRecord() && !eventReader_.Failed() && !SourceExhausted(e)) e.dryAt = coordinator_->Changes();
      break;
    }
  }
  return i < static_cast<LONG>(e.records.size()) ? &e.records[static_cast<size_t>(i)] : nullptr;
}

LONG BPAlign::IndexFor(LONG r) {
  const AlignRecord* first = GetRecord(0);
  if (!first || first->position >= r) return 0;
  const BPAlignCacheEntry& e = Entry();
  const LONG n = static_cast<LONG>(e.records.size());
  if (e.records[static_cast<size_t>(n - 1)].position < r) {
    for (LONG k = n;; ++k) {
      const AlignRecord* rec = GetRecord(k);
      if (!rec) return static_cast<LONG>(Entry().records.size());
      if (rec->position >= r) return k;
    }
  }
  LONG lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const LONG mid = (lo + hi) / 2;
    if (e.records[static_cast<size_t>(mid)].position >= r)
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

HRESULT BPAlign::Next(LONG bufferBytes, LONG end, void* buffer, ULONG* countOut, LONG* reachedOut) noexcept {
  ULONG count = 0;
  try {
    const ULONG most = buffer && bufferBytes > 0 ? static_cast<ULONG>(bufferBytes / kAlignBytes) : 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // The record's cache entry, looked up once: computing on appends to it and leaves it in place.
    // While records are computed ahead, it is the work's entry (looking it up again would stop
    // the work).
    if (ahead_ && ahead_->finished) ahead_.reset();
    BPAlignCacheEntry* e = ahead_ ? &ahead_->entry : coordinator_ ? &Entry() : nullptr;
    const auto record = [&](LONG i) -> const AlignRecord* {
      if (!e || i < 0) return nullptr;
      if (state_ != kIdle && i < static_cast<LONG>(e->records.size())) return &e->records[static_cast<size_t>(i)];
      return RecordAhead(*e, i);
    };
    while (count < most) {
      const AlignRecord* rec = record(index_);
      if (!rec || rec->position >= end) break;
      std::memcpy(out + static_cast<size_t>(count) * kAlignBytes, rec, kAlignBytes);
      ++count;
      ++index_;
    }
    const AlignRecord* next = record(index_);
    // Without a next record the work ahead waits or has ended: the entry and the event reader
    // stand as computing in place would have left them.
    const LONG pending = next ? 0 : e ? PendingPosition(*e) : 0;
    const LONG p = next ? next->position : pending;
    reached_ = std::min(p, end);
    if (countOut) *countOut = count;
    if (reachedOut) *reachedOut = reached_;
    if (state_ == kIdle || count != 0 || next) return S_OK;
    // The next record needs events and the event source failed: the step fails with it.
    if (eventReader_.Failed()) return eventReader_.lastResult();
    const bool exhausted = e && SourceExhausted(*e);
    return exhausted || pending == CALC_NO_LIMIT ? S_FALSE : S_OK;
  } catch (...) {
    if (countOut) *countOut = count;
    if (reachedOut) *reachedOut = reached_;
    return E_OUTOFMEMORY;
  }
}

HRESULT BPAlign::Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept {
  EndAhead();
  try {
    reached_ = target;
    index_ = IndexFor(reached_);
    auto inside = [&](const AlignRecord* rec) { return rec && rec->position >= from && rec->position < to; };
    if (!backward) {
      if (!inside(GetRecord(index_))) return S_FALSE;
    } else {
      if (index_ <= 0 || !inside(GetRecord(index_ - 1))) return S_FALSE;
      --index_;
    }
    const AlignRecord* rec = GetRecord(index_);
    reached_ = std::min(to, rec ? rec->position : PendingPosition());
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT BPAlign::GetPosition(LONG* position) noexcept {
  if (!position) return E_POINTER;
  *position = reached_;
  return S_OK;
}

HRESULT BPAlign::Skip(LONG n, LONG* skipped) noexcept {
  EndAhead();
  const LONG old = index_;
  try {
    if (n != 0) {
      const int64_t want = std::max<int64_t>(0, static_cast<int64_t>(index_) + n);
      index_ = static_cast<LONG>(std::min<int64_t>(want, INT32_MAX));
      if (!GetRecord(index_)) index_ = coordinator_ ? static_cast<LONG>(Entry().records.size()) : 0;
      if (state_ == kIdle) index_ = 0;
    }
  } catch (...) {
    if (skipped) *skipped = index_ - old;
    return E_OUTOFMEMORY;
  }
  if (skipped) *skipped = index_ - old;
  return S_OK;
}

HRESULT BPAlign::GetRecordSize(LONG* bytes) noexcept {
  if (!bytes) return E_POINTER;
  *bytes = kAlignBytes;
  return S_OK;
}

HRESULT BPAlign::GetEventKind(DWORD* kind) noexcept {
  if (!kind) return E_POINTER;
  try {
    *kind = BPEventKind(kAlignEventSubId);
  } catch (...) {
    *kind = 0;
  }
  return S_OK;
}

HRESULT BPAlign::GetIndex(LONG* index) noexcept {
  if (!index) return E_POINTER;
  *index = index_;
  return S_OK;
}

}  // namespace BPEnums
