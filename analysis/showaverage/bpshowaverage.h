#pragma once
// BPEnums::BPShowAverage, the calculation function "BPShowAverage" / "BPShowAvg": turns the
// average events of BPAverage back into a channel. Each group's averaged waveform is laid onto
// the time axis with its alignment point on the group's first candidate alignment point (the
// waveform starts at WaveformEnd() minus its length); every other sample carries the
// not-computed code (bit pattern 0x7F886000).
//
// The events are read two at a time. Waveforms are entered where the position stands: one that
// began before the current position gives its remaining samples, and where two waveforms
// overlap the second starts where the first ended.
#include <cstdint>
#include <vector>

#include "analysis/average/average_event.h"
#include "analysis/coord/bpenum_common.h"
#include "framework/calc/calc_class.h"
#include "framework/entry/registration_nodes.h"

namespace BPEnums {

inline constexpr WORD kBPShowAverageSubId = 9;
inline constexpr DWORD kShowAverageTypeId = 0x801B0001;

class BPShowAverage : public BPEnumBase<BPShowAverage, CalcEnums::CalcEnumBase2, IEnumFloatEx> {
  using Base = BPEnumBase<BPShowAverage, CalcEnums::CalcEnumBase2, IEnumFloatEx>;

 public:
  BPShowAverage(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept;
  BPShowAverage(const BPShowAverage& other);
  ~BPShowAverage() override;

  // ICalcEnum
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs,
                                        IZELUnit* const* units, double sampleInterval, LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override;
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override;
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return E_NOTIMPL; }
  // The sample interval and the first input's unit object (null when none).
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double* sampleInterval, IZELUnit** unit) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override;

  // IEnumFloatEx
  using Base::Clone;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept override;
  HRESULT STDMETHODCALLTYPE Next(ULONG maxValues, float* values, ULONG* count) noexcept override;

  static float NotComputed() noexcept;

 private:
  void ReleaseBlock() noexcept;
  bool Refill() noexcept;  // reads up to two records; false when none came
  bool BlockHasRecord() const noexcept { return cursor_ < block_.size(); }
  bool Exhausted() const noexcept { return !BlockHasRecord() && lastResult_ != S_OK; }
  bool StepCursor() noexcept;   // to the next record, refilling when used up; false when none
  void TakeCurrent() noexcept;  // the cursor's record becomes the current event
  void SeekStart() noexcept;
  static int32_t StartOf(const BPAverageEvent& e) noexcept;

  IEnumEventObjectEx* source_ = nullptr;
  std::vector<CalcEventObjectRecord> block_;  // each record holds a reference on its object
  size_t cursor_ = 0;
  HRESULT lastResult_ = S_OK;
  AverageEventRef current_;
  bool haveCurrent_ = false;
  LONG position_ = 0;
  bool started_ = false;
};

ZELClassObject& BPShowAverageClassObject() noexcept;
ICalcEnumClass2* BPShowAverageClass() noexcept;

}  // namespace BPEnums
