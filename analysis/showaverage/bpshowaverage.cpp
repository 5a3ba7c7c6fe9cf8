/*
 * Turns a stream of average events into a stream of float samples, one per position. BeginRecord
 * takes the event source from the first input; Next then moves position_ forward, giving waveform
 * samples where the current event covers the position and the not-computed code in the gaps.
 * Refill fetches a small block of events, StepCursor walks through it and TakeCurrent makes the
 * cursor's record the current event. lastResult_ ties them together: S_OK means the source may
 * have more, anything else that the block in hand was the last.
 */
#include "analysis/showaverage/bpshowaverage.h"

#include <climits>
#include <cstring>

#include "analysis/measure/no_value.h"
#include "framework/calc/function_tables.h"

namespace BPEnums {

namespace {

constinit CalcEnums::CalcEnumNumericParamsClass<BPShowAverage> gBPShowAverageClass{
    &CalcEnums::Functions::BPShowAverageDescriptor, &CalcEnums::Functions::BPShowAverageParams};

constexpr size_t kBlockRecords = 2;

}  // namespace

ZELClassObject& BPShowAverageClassObject() noexcept { return gBPShowAverageClass; }
ICalcEnumClass2* BPShowAverageClass() noexcept { return &gBPShowAverageClass; }

float BPShowAverage::NotComputed() noexcept {
  float f;
  const uint32_t bits = kNoValueBits;
  // The pattern is a NaN, so it is copied bit by bit, and readers have to test its bits because a
  // NaN equals nothing.
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

BPShowAverage::BPShowAverage(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {}

BPShowAverage::BPShowAverage(const BPShowAverage& other)
    : Base(other),
      block_(other.block_),
      cursor_(other.cursor_),
      lastResult_(other.lastResult_),
      current_(other.current_),
      haveCurrent_(other.haveCurrent_),
      position_(other.position_),
      started_(other.started_) {
  // Copying the vector copied bare pointers; each needs its own reference because both objects
  // release their blocks.
  for (auto& r : block_)
    if (r.object) r.object->AddRef();
  // The source is cloned, not shared, so that reading from one object does not move the other's
  // place in the stream. If cloning fails, source_ stays null and Refill returns false.
  if (other.source_) {
    IEnumEventObjectEx* copy = nullptr;
    if (SUCCEEDED(other.source_->Clone(&copy)) && copy) source_ = copy;
  }
}

BPShowAverage::~BPShowAverage() {
  ReleaseBlock();
  if (source_) source_->Release();
}

void BPShowAverage::ReleaseBlock() noexcept {
  for (auto& r : block_)
    if (r.object) r.object->Release();
  block_.clear();
  cursor_ = 0;
}

bool BPShowAverage::Refill() noexcept {
  ReleaseBlock();
  if (!source_) return false;
  try {
    block_.resize(kBlockRecords);
  } catch (...) {
    return false;
  }
  ULONG count = 0;
  LONG reached = 0;
  lastResult_ = source_->Next(static_cast<LONG>(kBlockRecords), INT_MAX, block_.data(), &count, &reached);
  // The count is limited to the slots that exist before it is used to index and resize the block.
  if (count > kBlockRecords) count = kBlockRecords;
  for (size_t i = count; i < block_.size(); ++i) block_[i].object = nullptr;
  block_.resize(count);
  return count > 0;
}

bool BPShowAverage::StepCursor() noexcept {
  // The cursor stops at the block's size. In a block of two it goes 0, 1, 2, and the step that
  // reaches 2 refills and starts again at 0.
  if (cursor_ < block_.size()) ++cursor_;
  if (BlockHasRecord()) return true;
  if (lastResult_ != S_OK) return false;
  return Refill();
}

void BPShowAverage::TakeCurrent() noexcept {
  if (!BlockHasRecord()) {
    haveCurrent_ = false;
    return;
  }
  current_.Reset(BPAverageEvent::From(block_[cursor_].object));
  // Set even when From yields null: the record counts as taken, and Next passes over it because
  // current_ tests false.
  haveCurrent_ = true;
}

int32_t BPShowAverage::StartOf(const BPAverageEvent& e) noexcept {
  // WaveformEnd() is exclusive: an end of 500 with 200 samples gives start 300, covering positions
  // 300 to 499.
  return e.WaveformEnd() - static_cast<int32_t>(e.waveform.size());
}

void BPShowAverage::SeekStart() noexcept {
  haveCurrent_ = false;
  if (!source_) return;
  ReleaseBlock();
  lastResult_ = S_OK;
  // The record before the position first: its waveform may still run at the position.
  if (source_->Seek(TRUE, position_, INT_MIN, INT_MAX) != S_OK) source_->Seek(FALSE, position_, position_, INT_MAX);
  Refill();
  if (BlockHasRecord()) {
    BPAverageEvent* e = BPAverageEvent::From(block_[cursor_].object);
    // A record ending at or before the position has nothing left to give: with end 500 and
    // position 500 its last sample was 499. If no further record follows, haveCurrent_ stays
    // false.
    if ((!e || e->WaveformEnd() <= position_) && !StepCursor()) return;
  }
  TakeCurrent();
}

HRESULT BPShowAverage::SetNumericParams(IORVString*, DWORD*) noexcept { return S_OK; }

HRESULT BPShowAverage::GetNumericParams(IORVString**) noexcept { return S_OK; }

HRESULT BPShowAverage::BeginRecord(LONG, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                   double sampleInterval, LONG) noexcept {
  // source_ owns the reference gained from QueryInterface, so the one from an earlier record is
  // released before a new one is taken.
  if (source_) source_->Release();
  source_ = nullptr;
  if (inputCount > 0 && inputs && inputs[0]) {
    void* face = nullptr;
    if (SUCCEEDED(inputs[0]->QueryInterface(iid_of<IEnumEventObjectEx>::value, &face)) && face)
      source_ = static_cast<IEnumEventObjectEx*>(face);
  }
  ReleaseBlock();
  lastResult_ = S_OK;
  HoldRecordUnits(inputCount, units, sampleInterval);
  haveCurrent_ = false;
  current_.Reset(nullptr);
  // Each record's stream starts at sample 0 of the record in the host's positions.
  position_ = 0;
  started_ = false;
  return source_ ? S_OK : E_FAIL;
}

HRESULT BPShowAverage::Restart(LONG position) noexcept {
  position_ = position;
  return S_OK;
}

HRESULT BPShowAverage::EndRecord() noexcept {
  ReleaseBlock();
  if (source_) source_->Release();
  source_ = nullptr;
  haveCurrent_ = false;
  return S_OK;
}

HRESULT BPShowAverage::GetOutputUnits(double* sampleInterval, IZELUnit** unit) noexcept {
  if (sampleInterval) *sampleInterval = this->sampleInterval();
  // The caller receives its own reference on the unit and must release it.
  if (unit) {
    *unit = firstUnit();
    if (*unit) (*unit)->AddRef();
  }
  return S_OK;
}

HRESULT BPShowAverage::GetTypeId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = kShowAverageTypeId;
  return S_OK;
}

HRESULT BPShowAverage::Skip(LONG n, LONG* skipped) noexcept {
  if (skipped) *skipped = 0;
  started_ = false;
  if (n == 0) return S_OK;
  position_ += n;
  // On success this leaves haveCurrent_ true, so the following Next starts from this event without
  // seeking again.
  SeekStart();
  if (!haveCurrent_) return E_FAIL;
  if (skipped) *skipped = n;
  return S_OK;
}

HRESULT BPShowAverage::GetPosition(LONG* position) noexcept {
  if (!position) return E_POINTER;
  *position = position_;
  return S_OK;
}

HRESULT BPShowAverage::HasMore(VARIANT_BOOL* more) noexcept {
  // The cursor stays on the current event while its samples are handed out, so a half-read
  // waveform also counts as more.
  if (BlockHasRecord()) {
    if (more) *more = VARIANT_TRUE;
    return S_OK;
  }
  if (more) *more = lastResult_ == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
  return lastResult_;
}

HRESULT BPShowAverage::Next(ULONG maxValues, float* values, ULONG* count) noexcept {
  ULONG n = 0;
  if (count) *count = 0;
  if (maxValues == 0) return S_OK;
  if (!values) return E_POINTER;
  const float nc = NotComputed();
  auto fillRest = [&] {
    while (n < maxValues) {
      values[n++] = nc;
      ++position_;
    }
  };
  if (!BlockHasRecord() && lastResult_ == S_OK) Refill();
  if (!started_) {
    if (!haveCurrent_) SeekStart();
    started_ = true;
  }
  if (!haveCurrent_) {
    TakeCurrent();
    if (!haveCurrent_) {
      // Once the source has ended, the whole request is filled with the not-computed code, so the
      // caller still gets full blocks after the last event.
      if (Exhausted()) fillRest();
      if (count) *count = n;
      return S_OK;
    }
  }
  for (;;) {
    if (current_) {
      const BPAverageEvent& e = *current_;
      const int32_t start = StartOf(e), end = e.WaveformEnd();
      // With position 0, room for 400 values and a waveform over 300 to 499, this writes 300 codes
      // and the next loop 100 samples; the following call resumes at position 400.
      while (n < maxValues && position_ < start) {
        values[n++] = nc;
        ++position_;
      }
      // When the previous waveform ended at 500 and this one starts at 450, the first index is 50,
      // so the overlapped samples are dropped.
      while (n < maxValues && position_ < end) {
        values[n++] = e.waveform[static_cast<size_t>(position_ - start)];
        ++position_;
      }
    }
    // Tested before stepping, so a waveform cut off by a full buffer stays current for the next
    // call.
    if (n == maxValues) break;
    if (!StepCursor()) {
      haveCurrent_ = false;
      if (Exhausted()) fillRest();
      break;
    }
    TakeCurrent();
  }
  if (count) *count = n;
  return S_OK;
}

}  // namespace BPEnums
