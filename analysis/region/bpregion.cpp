#include "analysis/region/bpregion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/calc/function_tables.h"

namespace BPEnums {

namespace {

constexpr LONG kEventBytes = sizeof(CalcEvent);

// A (record, sample) position, compared record first.
struct Pos {
  LONG record;
  LONG sample;
};
bool Before(const Pos& a, const Pos& b) {
  return a.record != b.record ? a.record < b.record : a.sample < b.sample;
}
bool Same(const Pos& a, const Pos& b) { return a.record == b.record && a.sample == b.sample; }

constinit CalcEnums::CalcEnumNumericParamsClass<BPRegion> gBPRegionClass{&CalcEnums::Functions::BPRegionDescriptor,
                                                                         &CalcEnums::Functions::BPRegionParams};

}  // namespace

ZELClassObject& BPRegionClassObject() noexcept { return gBPRegionClass; }
ICalcEnumClass2* BPRegionClass() noexcept { return &gBPRegionClass; }

LONG BPRegion::RegionValue(double v) noexcept {
  if (!(v >= 0.0)) return CALC_NO_LIMIT;  // negative, or not a number
  const double r = std::trunc(v + 0.5);
  return r >= static_cast<double>(CALC_NO_LIMIT) ? CALC_NO_LIMIT : static_cast<LONG>(r);
}

BPRegion::BPRegion(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {}

BPRegion::BPRegion(const BPRegion& other)
    : Base(other),
      state_(other.state_),
      startSample_(other.startSample_),
      startRecord_(other.startRecord_),
      endSample_(other.endSample_),
      endRecord_(other.endRecord_),
      lo_(other.lo_),
      hi_(other.hi_),
      reader_(other.reader_),
      current_(other.current_) {}

BPRegion::~BPRegion() = default;

HRESULT BPRegion::SetNumericParams(IORVString* text, DWORD* flags) noexcept {
  // start record, start sample, end record, end sample; a number that is not there counts as
  // a negative one.
  double v[4] = {-1.0, -1.0, -1.0, -1.0};
  ReadNumbers(text, v, 4);
  startRecord_ = RegionValue(v[0]);
  startSample_ = RegionValue(v[1]);
  endRecord_ = RegionValue(v[2]);
  endSample_ = RegionValue(v[3]);
  state_ = kParamsSet;
  if (flags) *flags = CALC_PARAMS_NUMERIC;
  return S_OK;
}

HRESULT BPRegion::GetNumericParams(IORVString** text) noexcept {
  return HandOutNumbers({static_cast<double>(startRecord_), static_cast<double>(startSample_),
                         static_cast<double>(endRecord_), static_cast<double>(endSample_)},
                        text);
}

HRESULT BPRegion::BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                              double sampleInterval, LONG) noexcept {
  HoldRecordUnits(inputCount, units, sampleInterval);

  // The event source; the source channel (input 0) is not read.
  IEnumEventEx* events = nullptr;
  if (inputCount > 1 && inputs && inputs[1] &&
      FAILED(inputs[1]->QueryInterface(iid_of<IEnumEventEx>::value, reinterpret_cast<void**>(&events))))
    events = nullptr;
  // Without an event source the record holds no events.
  reader_.Attach(events);
  if (events) events->Release();

  current_ = 0;
  if (record < startRecord_ || record > endRecord_) {
    lo_ = hi_ = 0;
  } else {
    lo_ = record > startRecord_ ? 0 : startSample_;
    hi_ = record < endRecord_ ? CALC_NO_LIMIT : endSample_;
  }
  CheckRegionChange();
  state_ = kRecordBegun;
  return S_OK;
}

void BPRegion::CheckRegionChange() noexcept {
  BPCoordinator* coordinator = nullptr;
  try {
    coordinator = GetBPCoordinator(hostDocument());
  } catch (...) {
    coordinator = nullptr;
  }
  if (!coordinator) return;
  StoredRegion& stored = coordinator->region;
  const Pos oldStart{stored.startRecord, stored.startSample}, newStart{startRecord_, startSample_};
  const Pos oldEnd{stored.endRecord, stored.endSample}, newEnd{endRecord_, endSample_};
  if (Same(oldStart, newStart) && Same(oldEnd, newEnd)) return;

  if (!Same(oldStart, newStart)) {
    const Pos& a = Before(oldStart, newStart) ? oldStart : newStart;
    const Pos& b = Before(oldStart, newStart) ? newStart : oldStart;
    // The later start's record keeps its results when that start lies at its first sample.
    const LONG last = b.sample == 0 && b.record > INT32_MIN ? b.record - 1 : b.record;
    if (last >= a.record) coordinator->InvalidateRange(kInvalidateAll, a.record, last);
  }
  if (!Same(oldEnd, newEnd)) {
    const Pos& c = Before(oldEnd, newEnd) ? oldEnd : newEnd;
    const Pos& d = Before(oldEnd, newEnd) ? newEnd : oldEnd;
    // The earlier end's record keeps its results when that end lies exactly at the record's
    // end. Without the record's length, erasing starts at that record.
    LONG first = c.record;
    IKymarRecordData* info = nullptr;
    if (SUCCEEDED(hostDocument()->QueryInterface(iid_of<IKymarRecordData>::value, reinterpret_cast<void**>(&info))) &&
        info) {
      LONG n = -1;
      if (first < CALC_NO_LIMIT && SUCCEEDED(info->GetRecordLength(KYMAR_END_OF_DATA, c.record, &n)) && n >= 0 &&
          c.sample == n)
        ++first;
      info->Release();
    }
    if (d.record >= first) coordinator->InvalidateRange(kInvalidateAll, first, d.record);
  }
  stored.startSample = startSample_;
  stored.startRecord = startRecord_;
  stored.endSample = endSample_;
  stored.endRecord = endRecord_;
}

HRESULT BPRegion::Restart(LONG position) noexcept {
  HRESULT hr = reader_.Restart(position);
  (void)hr;
  current_ = position;
  return S_OK;
}

HRESULT BPRegion::EndRecord() noexcept {
  reader_.ReleaseSource();
  return S_OK;
}

HRESULT BPRegion::Next(LONG bufferBytes, LONG end, void* buffer, ULONG* countOut, LONG* reachedOut) noexcept {
  ULONG count = 0;
  const ULONG most = buffer && bufferBytes > 0 ? static_cast<ULONG>(bufferBytes / kEventBytes) : 0;
  auto finish = [&](LONG reached, HRESULT hr) {
    if (countOut) *countOut = count;
    if (reachedOut) *reachedOut = reached;
    return hr;
  };

  // Nothing can lie in the region before `end`.
  if (end <= lo_) {
    current_ = end;
    return finish(end, S_OK);
  }
  // The region of this record is done.
  if (current_ >= hi_) {
    current_ = CALC_NO_LIMIT;
    return finish(end, S_FALSE);
  }
  if (state_ == kRecordBegun) {
    if (reader_.PendingPosition() < lo_) reader_.Seek(FALSE, lo_, lo_, hi_);
    state_ = kReading;
  }
  reader_.SetLimit(hi_);
  if (!reader_.HasRecord()) reader_.Refill();
  current_ = reader_.PendingPosition();

  auto* out = static_cast<uint8_t*>(buffer);
  while (reader_.HasRecord() && count < most) {
    LONG p = reader_.RecordPosition();
    if (p < lo_) {
      reader_.Seek(FALSE, lo_, lo_, hi_);
      current_ = p = reader_.PendingPosition();
      if (p < lo_ || !reader_.HasRecord()) break;
    }
    if (p >= end) break;
    if (p >= lo_ && p < hi_) {
      // The source's record passes unchanged (16 bytes: position, fraction, value).
      const LONG size = reader_.recordSize();
      uint8_t* dst = out + static_cast<size_t>(count) * kEventBytes;
      const size_t take = static_cast<size_t>(std::min<LONG>(size, kEventBytes));
      std::memcpy(dst, reader_.Record(), take);
      if (take < static_cast<size_t>(kEventBytes)) std::memset(dst + take, 0, kEventBytes - take);
      ++count;
    }
    reader_.Advance();
    current_ = reader_.PendingPosition();
  }

  // The region of this record ends here: S_FALSE, also when this call handed out events.
  if (current_ >= hi_) return finish(end, S_FALSE);
  const LONG reached = std::min(current_, end);
  // The source failed with nothing left to hand out: the failure goes on to the caller rather
  // than read as "nothing yet".
  if (count == 0 && reader_.Failed()) return finish(reached, reader_.lastResult());
  // The source ended: S_FALSE, also in the call that handed out its last events.
  const bool done = reader_.UsedUp() && reader_.lastResult() == S_FALSE;
  return finish(reached, done ? S_FALSE : S_OK);
}

HRESULT BPRegion::Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept {
  const LONG from2 = std::max(from, lo_);
  const LONG to2 = std::min(to, hi_);
  if (from2 < to2) {
    LONG t = std::min(target, to2 - 1);
    t = std::max(t, from2);
    HRESULT r = reader_.Seek(backward, t, from2, to2);
    current_ = reader_.PendingPosition();
    return reader_.HasRecord() ? r : S_FALSE;
  }
  // The caller's window misses the region of this record.
  const LONG p = from < lo_ ? lo_ : hi_;
  current_ = p;
  reader_.Seek(FALSE, p, p, hi_);
  current_ = reader_.PendingPosition();
  return S_FALSE;
}

HRESULT BPRegion::GetPosition(LONG* position) noexcept {
  if (!position) return E_POINTER;
  *position = current_;
  return S_OK;
}

HRESULT BPRegion::Skip(LONG, LONG* skipped) noexcept {
  if (skipped) *skipped = 0;
  return E_NOTIMPL;
}

HRESULT BPRegion::GetRecordSize(LONG* bytes) noexcept {
  if (!bytes) return E_POINTER;
  *bytes = kEventBytes;
  return S_OK;
}

HRESULT BPRegion::GetEventKind(DWORD* kind) noexcept {
  if (!kind) return E_POINTER;
  *kind = 0;
  return S_OK;
}

HRESULT BPRegion::GetIndex(LONG* index) noexcept {
  if (index) *index = 0;
  return E_NOTIMPL;
}

}  // namespace BPEnums
