/*
 * Serves averaged cycles as an event enumerator on top of a cache entry that other enumerators of
 * the document use too. BeginRecord attaches the two inputs and brings the entry in line with the
 * parameters; Next, Seek and Skip then wrap the inputs in short-lived adapters and have
 * BPAverageState form the groups they need. Between calls the enumerator keeps only its place:
 * index_ is the group to hand out next, and reached_ is the position it last reported. EndRecord
 * lets go of the inputs but leaves the cached groups alone.
 */
#include "analysis/average/bpaverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/align/bpalign.h"
#include "framework/calc/function_tables.h"

namespace BPEnums {

namespace {

constinit CalcEnums::CalcEnumNumericParamsClass<BPAverage> gBPAverageClass{&CalcEnums::Functions::BPAverageDescriptor,
                                                                           &CalcEnums::Functions::BPAverageParams};

// trunc(v + 0.5) for NumToAvg, at least 1 (and at most the int32 range).
std::int32_t GroupSize(double v) noexcept {
  // Rounds halves up: 3.4 becomes trunc(3.9) = 3, and 3.5 becomes 4.
  const double r = std::trunc(v + 0.5);
  // The negated comparison also catches NaN, for which every comparison is false, so an unusable
  // number gives groups of one cycle.
  if (!(r >= 1.0)) return 1;
  // Must come before the cast, because converting a double outside the int32 range is undefined.
  if (r >= 2147483647.0) return 2147483647;
  return static_cast<std::int32_t>(r);
}

}  // namespace

ZELClassObject& BPAverageClassObject() noexcept { return gBPAverageClass; }
ICalcEnumClass2* BPAverageClass() noexcept { return &gBPAverageClass; }

// The alignment input as the averaging reads it.
class BPAverage::AlignAdapter final : public AlignSource {
 public:
  explicit AlignAdapter(IEnumEventEx* source) : source_(source) {}
  std::int32_t Index() override {
    LONG i = 0;
    // No source and a failed call look alike to the averaging: both answer -1, which no real index
    // has.
    if (!source_ || FAILED(source_->GetIndex(&i))) return -1;
    return i;
  }
  std::int32_t Skip(std::int32_t n) override {
    LONG skipped = 0;
    // A failed skip counts as no movement, whatever the source wrote to skipped.
    if (!source_ || FAILED(source_->Skip(n, &skipped))) return 0;
    return skipped;
  }
  bool Next(AlignEntry& out) override {
    if (!source_) return false;
    AlignEntry buffer[1] = {};
    ULONG count = 0;
    LONG reached = 0;
    // The source is told the buffer's size in bytes, here exactly one record. S_FALSE is a success
    // code in COM, so the test is for S_OK itself and for a count of one; out stays untouched
    // otherwise.
    if (source_->Next(static_cast<LONG>(sizeof buffer), kNoLimit, buffer, &count, &reached) != S_OK || count != 1)
      return false;
    out = buffer[0];
    return true;
  }
  std::int32_t Position() override {
    LONG p = kNoLimit;
    if (!source_ || FAILED(source_->GetPosition(&p))) return kNoLimit;
    return p;
  }

 private:
  IEnumEventEx* source_;
};

// The channel input as the averaging reads it. The channel's buffer may be the one an alignment
// computed ahead reads on its thread (the alignment input reads the same channel, and reading it
// may have started that work): the document's work ahead stops before the reader moves, so that
// the buffer is never read from two threads at once. (Work whose own thread reads here goes on.)
class BPAverage::ChannelAdapter final : public ChannelCursor {
 public:
  // Holds the reader by reference, so everything read through the adapter moves the enumerator's
  // own reader_. The adapter is made anew in each method and must not outlive it.
  ChannelAdapter(ChannelBlockReader& reader, BPCoordinator* coordinator) : reader_(reader), coordinator_(coordinator) {}
  std::int32_t Index() override { return reader_.CurrentIndex(); }
  bool MoveBy(std::int32_t n) override {
    // A move of nothing does not touch the source, so work ahead may go on.
    if (n == 0) return true;
    Quiet();
    LONG moved = 0;
    reader_.MoveBy(n, &moved);
    // A partial move answers false although the reader may have moved; Index tells where it stands
    // then.
    return moved == n;
  }
  bool Current(float& v) override {
    // A buffered sample is read without stopping the work ahead; only a refill, which calls the
    // source, needs it stopped.
    if (!reader_.HasSample()) {
      Quiet();
      if (!reader_.source() || !reader_.Refill()) return false;
    }
    v = reader_.Current();
    return true;
  }
  void Advance() override {
    Quiet();
    reader_.Advance();
  }
  std::int32_t ReadRun(float* out, std::int32_t n) override {
    if (n <= 0) return 0;
    Quiet();
    return reader_.ReadRun(out, n);
  }

 private:
  void Quiet() noexcept {
    if (coordinator_) coordinator_->StopAhead();
  }
  ChannelBlockReader& reader_;
  BPCoordinator* coordinator_;
};

BPAverage::BPAverage(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {
  // Sets owned_ as well, which decides whether the destructor and the copy constructor count a
  // reference on the coordinator.
  coordinator_ = AcquireBPCoordinator(hostDocument, &owned_);
}

BPAverage::BPAverage(const BPAverage& other)
    : Base(other),
      coordinator_(other.coordinator_),
      owned_(other.owned_),
      reader_(other.reader_),
      cursor_(other.cursor_),
      record_(other.record_),
      dt_(other.dt_),
      params_(other.params_),
      alternativeName_(other.alternativeName_),
      index_(other.index_),
      reached_(other.reached_) {
  // Both objects will release an owned coordinator in their destructors, so the copy needs a
  // reference of its own.
  if (owned_ && coordinator_) coordinator_->AddRef();
  if (other.align_) {
    IEnumEventEx* copy = nullptr;
    // When the clone fails, align_ keeps its null default and the copy runs without an alignment
    // input.
    if (SUCCEEDED(other.align_->Clone(&copy))) align_ = copy;
  }
}

BPAverage::~BPAverage() {
  if (align_) align_->Release();
  if (owned_ && coordinator_) coordinator_->Release();
}

// Only stores the parameters. Groups already cached are not touched here; the next BeginRecord
// notices the difference and erases them.
HRESULT BPAverage::SetNumericParams(IORVString* text, DWORD* flags) noexcept {
  // Defaults first; a number missing at the end keeps its default.
  double v[6] = {-1.0, 1.0, 0.0, -1.0, 0.0, -1.0};
  ReadNumbers(text, v, 6);
  alternativeName_ = IsAlternativeName(v[0]);
  params_.numToAvg = GroupSize(v[1]);
  params_.minHeight = v[2];
  params_.maxHeight = v[3];
  params_.minPeriod = v[4];
  params_.maxPeriod = v[5];
  if (flags) *flags = CALC_PARAMS_NUMERIC;
  return S_OK;
}

HRESULT BPAverage::GetNumericParams(IORVString** text) noexcept {
  // Writes the values in the order SetNumericParams reads them. The group size is the rounded one,
  // so a NumToAvg given as 2.6 comes back as 3.
  return HandOutNumbers({NameNumber(alternativeName_), static_cast<double>(params_.numToAvg), params_.minHeight,
                         params_.maxHeight, params_.minPeriod, params_.maxPeriod},
                        text);
}

HRESULT BPAverage::GetTypeId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = CALC_TYPE_EVENTS;
  return S_OK;
}

BPAverageCacheEntry& BPAverage::Entry() {
  // Needs a coordinator. A record_ of -1 would land on the entry of record 0, so the methods here
  // check record_ before they call this.
  return coordinator_->Cache<BPAverageCache>(CacheKind::Average).Touch(std::max<LONG>(record_, 0));
}

HRESULT BPAverage::BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                               double sampleInterval, LONG) noexcept {
  HoldRecordUnits(inputCount, units, sampleInterval);
  IEnumEventEx* align = nullptr;
  // Input 0 is the channel and input 1 the alignment events. A missing second input, or one
  // without the event interface, leaves align null, and AlignAdapter then reports no records.
  if (inputCount > 1 && inputs && inputs[1] &&
      FAILED(inputs[1]->QueryInterface(iid_of<IEnumEventEx>::value, reinterpret_cast<void**>(&align))))
    align = nullptr;
  // Released only after the new input was queried, so an object passed in again keeps a reference
  // throughout.
  if (align_) align_->Release();
  align_ = align;
  // The module's alignment reads this channel too: it computes in place, on this thread (see
  // ChannelAdapter), rather than ahead on one of its own that would stop at every group.
  if (auto* own = dynamic_cast<BPAlign*>(align_)) own->KeepInPlace();
  reader_.Attach(inputCount > 0 && inputs ? inputs[0] : nullptr);
  // Starts the cursor at the index the channel source reports, which need not be 0.
  cursor_ = reader_.CurrentIndex();
  dt_ = sampleInterval;
  record_ = record;
  index_ = 0;
  reached_ = 0;
  // The inputs are already attached when this fails; they are held until EndRecord, the next
  // BeginRecord or the destructor.
  if (!coordinator_ || record < 0) return E_FAIL;
  try {
    BPAverageCacheEntry& e = Entry();
    // Compared with the parameters the shared groups were made with, not with this object's
    // earlier ones. Two enumerators with different parameters therefore erase each other's results
    // when they begin the same record in turn.
    if (!e.snapshot.SameAs(params_)) {
      // Averages and the measurements made from them belong to the old parameters.
      coordinator_->InvalidateRange(kInvalidateAverage | kInvalidateAnalysis, record, record);
      e.snapshot = params_;
    }
    // The period limits are kept in samples: 0.4 s at an interval of 0.001 s gives 400. They are
    // set even when the parameters match, since they also depend on the sample interval.
    e.minPeriod = params_.minPeriod / dt_;
    e.maxPeriod = params_.maxPeriod / dt_;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Has the cache form groups up to i, reading the inputs on as far as that takes, then looks the
// position up. When it answers false, *position is unchanged and callers must supply their own
// value.
bool BPAverage::GroupPosition(LONG i, LONG* position) {
  if (!coordinator_ || record_ < 0 || i < 0) return false;
  AlignAdapter align(align_);
  ChannelAdapter channel(reader_, coordinator_);
  AverageInputs in{&params_, dt_, &align, &channel, &cursor_};
  BPAverageCacheEntry& e = Entry();
  if (!BPAverageState::EnsureGroup(e, i, in)) return false;
  *position = e.groups[static_cast<std::size_t>(i)].position;
  return true;
}

HRESULT BPAverage::Restart(LONG position) noexcept {
  // The channel reader is restarted below: no work ahead reads the channel meanwhile.
  if (coordinator_) coordinator_->StopAhead();
  // The alignment input has to be moved along with the channel. One that is itself a calculation
  // is restarted; any other is only sought, and only if it stands elsewhere.
  if (align_) {
    ICalcEnum* calc = nullptr;
    if (SUCCEEDED(align_->QueryInterface(iid_of<ICalcEnum>::value, reinterpret_cast<void**>(&calc))) && calc) {
      calc->Restart(position);
      calc->Release();
    } else {
      LONG p = 0;
      if (SUCCEEDED(align_->GetPosition(&p)) && p != position) align_->Seek(FALSE, position, 0, position + 1);
    }
  }
  reader_.Restart(position);
  // Must follow the reader's restart, because the averaging takes cursor_ as the index of the
  // reader's current sample.
  cursor_ = position;
  reached_ = position;
  try {
    index_ = 0;
    if (coordinator_ && record_ >= 0) {
      AlignAdapter align(align_);
      ChannelAdapter channel(reader_, coordinator_);
      AverageInputs in{&params_, dt_, &align, &channel, &cursor_};
      // Groups survive a restart in the cache, so the index to go on from is looked up by position
      // instead of starting again at 0.
      index_ = BPAverageState::IndexFor(Entry(), reached_, SetUp(), in);
    }
  } catch (...) {
    index_ = 0;
  }
  return S_OK;
}

HRESULT BPAverage::EndRecord() noexcept {
  reader_.ReleaseSource();
  if (align_) align_->Release();
  align_ = nullptr;
  return S_OK;
}

// Hands out groups from index_ on until the array is full, a group starts at or after end, or no
// event is available.
HRESULT BPAverage::Next(LONG maxObjects, LONG end, CalcEventObjectRecord* records, ULONG* countOut,
                        LONG* reachedOut) noexcept {
  ULONG count = 0;
  HRESULT result = S_OK;
  try {
    if (coordinator_ && record_ >= 0) {
      AlignAdapter align(align_);
      ChannelAdapter channel(reader_, coordinator_);
      AverageInputs in{&params_, dt_, &align, &channel, &cursor_};
      BPAverageCacheEntry& e = Entry();
      // A null array or a count of zero or less gives no events, but the reached position is still
      // worked out below.
      const ULONG most = records && maxObjects > 0 ? static_cast<ULONG>(maxObjects) : 0;
      while (count < most) {
        BPAverageEvent* ev = BPAverageState::GetAverageEvent(e, index_, in);
        // The position comes from the shared entry, as GetAverageEvent has just left it. An event
        // at or past end is not counted, so index_ still names it for the next call.
        if (!ev || e.currentPosition >= end) break;
        CalcEventObjectRecord& out = records[count];
        out.object = nullptr;
        out.position = e.currentPosition;
        out.fraction = e.currentFraction;
        // This reference belongs to the caller, who receives the event in the record.
        ev->AddRef();
        out.object = static_cast<IEventObject*>(ev);
        ++index_;
        ++count;
      }
      LONG p = 0;
      // Reports how far the caller may take the events as complete. With end at 5000, a next group
      // at 4200 gives 4200 and one at 6000 gives 5000.
      if (!GroupPosition(index_, &p)) p = e.nextGroupStart;
      reached_ = std::min(end, p);
      // The end is signalled only by a call that delivers nothing; the call handing out the last
      // events still answers S_OK.
      if (e.nextGroupStart == kNoLimit && count == 0) result = S_FALSE;
    } else {
      reached_ = std::min<LONG>(end, 0);
    }
  } catch (...) {
    // Events stored before the exception stay valid: count is still reported and index_ has moved
    // past them.
    result = E_OUTOFMEMORY;
  }
  if (countOut) *countOut = count;
  if (reachedOut) *reachedOut = reached_;
  return result;
}

HRESULT BPAverage::Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept {
  try {
    reached_ = target;
    index_ = 0;
    if (!coordinator_ || record_ < 0) return S_FALSE;
    AlignAdapter align(align_);
    ChannelAdapter channel(reader_, coordinator_);
    AverageInputs in{&params_, dt_, &align, &channel, &cursor_};
    BPAverageCacheEntry& e = Entry();
    // Gives the group a forward seek takes; a backward seek takes the one before it.
    index_ = BPAverageState::IndexFor(e, reached_, SetUp(), in);
    LONG p = 0;
    if (!backward) {
      if (!GroupPosition(index_, &p) || p < from || p >= to) return S_FALSE;
    } else {
      // The group must lie in the window from <= p < to. On S_FALSE index_ is not moved back and
      // reached_ stays at target.
      if (index_ <= 0 || !GroupPosition(index_ - 1, &p) || p < from || p >= to) return S_FALSE;
      --index_;
    }
    if (!GroupPosition(index_, &p)) p = e.nextGroupStart;
    reached_ = std::min(to, p);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT BPAverage::GetPosition(LONG* position) noexcept {
  if (!position) return E_POINTER;
  *position = reached_;
  return S_OK;
}

HRESULT BPAverage::Skip(LONG n, LONG* skipped) noexcept {
  const LONG old = index_;
  try {
    if (n != 0) {
      // The sum is made in 64 bits so that it cannot overflow. From index 2, a skip of -5 stops at
      // 0 and reports -2.
      const std::int64_t want = std::max<std::int64_t>(0, static_cast<std::int64_t>(index_) + n);
      index_ = static_cast<LONG>(std::min<std::int64_t>(want, INT32_MAX));
      LONG p = 0;
      // A target past the last group stops at the group count: from index 3 with 7 groups, a skip
      // of 10 ends at 7 and reports 4.
      if (!GroupPosition(index_, &p))
        index_ = coordinator_ && record_ >= 0 ? BPAverageState::GroupCount(Entry(), SetUp()) : 0;
    }
  } catch (...) {
    // index_ may already have changed when the exception came, so the real difference is reported
    // here too.
    if (skipped) *skipped = index_ - old;
    return E_OUTOFMEMORY;
  }
  if (skipped) *skipped = index_ - old;
  return S_OK;
}

HRESULT BPAverage::GetIndex(LONG* index) noexcept {
  if (!index) return E_POINTER;
  *index = index_;
  return S_OK;
}

}  // namespace BPEnums
