#pragma once
// BPEnums::BPAverage, the calculation function "BPAverage" / "BPAvg": the averaged cardiac
// cycles of a pressure channel, one event object (a BPAverageEvent) per group of NumToAvg
// cycles, placed at the cycle start of the group's first alignment record.
//
//   BPAverage(channel, alignment events, NumToAvg, Min Height, Max Height,
//             Min Period (seconds), Max Period (seconds))
//
// The numeric text starts with the name number (above -0.5 for "BPAvg"), which changes
// nothing; GetNumericParams writes all six numbers back, separated by blanks.
//
// Groups and the current average of each recording record live in the averaging cache of the
// document's coordinator and are shared by every BPAverage of the document (average_state.h);
// a change of the parameters seen by BeginRecord erases the record's averages and
// measurements.
#include "analysis/average/average_state.h"
#include "analysis/blocks/blockreaders.h"
#include "analysis/coord/bpenum_common.h"
#include "framework/calc/calc_class.h"
#include "framework/entry/registration_nodes.h"

namespace BPEnums {

class BPAverage : public BPEventObjectEnum<BPAverage> {
  using Base = BPEventObjectEnum<BPAverage>;

 public:
  BPAverage(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept;
  BPAverage(const BPAverage& other);
  ~BPAverage() override;

  // ICalcEnum
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override;
  using Base::Clone;
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override;
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override;
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override;
  // IEnumEventObjectEx
  HRESULT STDMETHODCALLTYPE Next(LONG maxObjects, LONG end, CalcEventObjectRecord* records, ULONG* count,
                                 LONG* reached) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override;

  const AverageParams& params() const noexcept { return params_; }
  BPCoordinator* coordinator() const noexcept { return coordinator_; }
  // What work averaging this enumerator's groups on other threads starts from: the alignment
  // input, the channel reader, the record and its sample interval, and the record's averaging
  // entry (only while a record is begun with a coordinator).
  IEnumEventEx* alignInput() const noexcept { return align_; }
  const ChannelBlockReader& channelReader() const noexcept { return reader_; }
  LONG record() const noexcept { return record_; }
  double sampleInterval() const noexcept { return dt_; }
  BPAverageCacheEntry& CacheEntry() { return Entry(); }

 private:
  class AlignAdapter;
  class ChannelAdapter;

  BPAverageCacheEntry& Entry();
  // Record, coordinator and Min Period are set up (else the groups count as none).
  bool SetUp() const noexcept { return record_ >= 0 && coordinator_ && params_.minPeriod >= 0.0; }
  // The group's position (forming groups as needed), or none.
  bool GroupPosition(LONG i, LONG* position);

  BPCoordinator* coordinator_ = nullptr;  // not counted, unless owned_
  bool owned_ = false;                    // a private coordinator (no document store)
  ChannelBlockReader reader_;
  std::int32_t cursor_ = 0;  // index of the sample at the reader's position
  IEnumEventEx* align_ = nullptr;
  LONG record_ = -1;
  double dt_ = 0.0;
  AverageParams params_;
  bool alternativeName_ = false;
  LONG index_ = 0;
  LONG reached_ = 0;
};

// BPAverage's static class object, by its registration node.
ZELClassObject& BPAverageClassObject() noexcept;
ICalcEnumClass2* BPAverageClass() noexcept;

}  // namespace BPEnums
