#include "analysis/align/bpalign.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/measure/sample_scan.h"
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

}  // namespace

ZELClassObject& BPAlignClassObject() noexcept { return gBPAlignClass; }
ICalcEnumClass2* BPAlignClass() noexcept { return &gBPAlignClass; }

BPAlign::BPAlign(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {
  coordinator_ = AcquireBPCoordinator(hostDocument, &owned_);
}

BPAlign::BPAlign(const BPAlign& other)
    : Base(other),
      coordinator_(other.coordinator_),
      owned_(other.owned_),
      record_(other.record_),
      troughReader_(other.troughReader_),
      crossingReader_(other.crossingReader_),
      variant_(other.variant_),
      state_(other.state_),
      eventReader_(other.eventReader_),
      index_(other.index_),
      reached_(other.reached_) {
  if (owned_ && coordinator_) coordinator_->AddRef();
}

BPAlign::~BPAlign() {
  if (owned_ && coordinator_) coordinator_->Release();
}

HRESULT BPAlign::SetNumericParams(IORVString* text, DWORD* flags) noexcept {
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
  HoldRecordUnits(inputCount, units, sampleInterval);
  state_ = kIdle;
  record_ = record;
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
    // The next sample is needed while the cycle goes on.
    if (!troughReader_.AdvanceInBlock(n) && i < end) {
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
  const LONG end = e.building.cycleEnd;
  while (e.crossingsFound < 4) {
    const float g = crossingReader_.Current();
    const LONG i = crossingReader_.CurrentIndex();
    // Crossings belong to their own cycle: past its end peak they would be another cycle's.
    if (i > end) break;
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

bool BPAlign::Step(BPAlignCacheEntry& e) {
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

  if (!TroughSearch(e)) {
    // No record with fields of another cycle: this cycle is left out and its end peak starts
    // the next one.
    Chain(e);
    return false;
  }
  if (variant_ != 0) {
    e.building.position = e.startPeak.position;
    e.building.fraction = e.startPeak.fraction;
  } else {
    if (!CrossingSearch(e)) {
      // As after a failed trough search: no record for this cycle, the chain goes on.
      Chain(e);
      return false;
    }
    const double t = ((static_cast<double>(e.crossings[0].fraction) + e.crossings[0].position) +
                      (static_cast<double>(e.crossings[1].fraction) + e.crossings[1].position) +
                      (static_cast<double>(e.crossings[2].fraction) + e.crossings[2].position) +
                      (static_cast<double>(e.crossings[3].fraction) + e.crossings[3].position)) *
                     0.25;
    e.building.position = RoundPosition(t);
    e.building.fraction = static_cast<float>(t - static_cast<double>(e.building.position));
  }
  e.records.push_back(e.building);
  Chain(e);
  return true;
}

const AlignRecord* BPAlign::GetRecord(LONG i) {
  if (i < 0 || !coordinator_) return nullptr;
  return GetRecord(Entry(), i);
}

const AlignRecord* BPAlign::GetRecord(BPAlignCacheEntry& e, LONG i) {
  if (i < 0) return nullptr;
  const LONG n = state_ == kIdle ? 0 : static_cast<LONG>(e.records.size());
  if (i < n) return &e.records[static_cast<size_t>(i)];
  if (state_ == kIdle) return nullptr;
  if (!SourceExhausted(e)) {
    if (eventReader_.PendingPosition() != e.nextEventPosition)
      eventReader_.Seek(FALSE, e.nextEventPosition, e.nextEventPosition, CALC_NO_LIMIT);
    eventReader_.SetLimit(CALC_NO_LIMIT);
    if (!eventReader_.HasRecord()) eventReader_.Refill();
    SkipInvalid(e);
  }
  while (static_cast<LONG>(e.records.size()) <= i && e.nextEventPosition != CALC_NO_LIMIT) {
    state_ = kComputing;
    if (!Step(e)) break;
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
    BPAlignCacheEntry* e = coordinator_ ? &Entry() : nullptr;
    const auto record = [&](LONG i) { return e ? GetRecord(*e, i) : nullptr; };
    while (count < most) {
      const AlignRecord* rec = record(index_);
      if (!rec || rec->position >= end) break;
      std::memcpy(out + static_cast<size_t>(count) * kAlignBytes, rec, kAlignBytes);
      ++count;
      ++index_;
    }
    const AlignRecord* next = record(index_);
    const LONG pending = e ? PendingPosition(*e) : 0;
    const LONG p = next ? next->position : pending;
    reached_ = std::min(p, end);
    if (countOut) *countOut = count;
    if (reachedOut) *reachedOut = reached_;
    const bool exhausted = e && state_ != kIdle && SourceExhausted(*e);
    return state_ != kIdle && count == 0 && !next && (exhausted || pending == CALC_NO_LIMIT) ? S_FALSE : S_OK;
  } catch (...) {
    if (countOut) *countOut = count;
    if (reachedOut) *reachedOut = reached_;
    return E_OUTOFMEMORY;
  }
}

HRESULT BPAlign::Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept {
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
