#pragma once
// BPEnums::BPRegion, the calculation function "BPRegion" ("BPRgn"): passes on, record by record,
// the events of its event source that lie inside a region given as a start and an end, each a
// record number and a sample number:
//
//   BPRegion(source channel, event source, start record, start sample, end record, end sample)
//
// The source channel is not read; the output depends on the events and the region alone. The
// end sample is exclusive. A negative number means "none": a negative end record or end sample
// is no end limit, a negative start sample lets nothing of the start record pass (later records
// pass from sample 0), a negative start record lets nothing pass at all. A number the text does
// not hold (or one that does not read as a number) counts as negative.
//
// It also keeps the document's result caches honest: when its region differs from the region
// the document's coordinator saw last, it erases the cached alignment, averaging and measurement
// results of the records whose part of the region changed.
#include "analysis/blocks/blockreaders.h"
#include "analysis/coord/bpcoordinator.h"
#include "analysis/coord/bpenum_common.h"
#include "framework/calc/calc_class.h"
#include "framework/entry/registration_nodes.h"

namespace BPEnums {

class BPRegion : public BPEventEnum<BPRegion> {
  using Base = BPEventEnum<BPRegion>;

 public:
  // States.
  static constexpr LONG kCreated = 0, kParamsSet = 1, kRecordBegun = 2, kReading = 3;

  BPRegion(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept;
  BPRegion(const BPRegion& other);
  ~BPRegion() override;

  // ICalcEnum
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
  // "start-record start-sample end-record end-sample" (a number of no limit as 2147483647).
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override;
  using Base::Clone;
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override;
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override;
  // IEnumEventEx
  HRESULT STDMETHODCALLTYPE Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count,
                                 LONG* reached) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override;
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override;
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override;

  LONG state() const noexcept { return state_; }
  LONG startSample() const noexcept { return startSample_; }
  LONG startRecord() const noexcept { return startRecord_; }
  LONG endSample() const noexcept { return endSample_; }
  LONG endRecord() const noexcept { return endRecord_; }
  LONG lo() const noexcept { return lo_; }
  LONG hi() const noexcept { return hi_; }
  const EventBlockBuffer& reader() const noexcept { return reader_; }

  // A parameter value as the region holds it: trunc(v + 0.5) for v >= 0 (at most 2147483647),
  // 2147483647 for a negative value and for one that is not a number.
  static LONG RegionValue(double v) noexcept;

 private:
  // Erases the cached results of the records whose part of the region changed, then stores
  // this region in the coordinator.
  void CheckRegionChange() noexcept;

  LONG state_ = kCreated;
  LONG startSample_ = 0;
  LONG startRecord_ = 0;
  LONG endSample_ = CALC_NO_LIMIT;
  LONG endRecord_ = -1;
  LONG lo_ = 0;
  LONG hi_ = CALC_NO_LIMIT;
  EventBlockBuffer reader_;
  LONG current_ = 0;
};

// BPRegion's static class object, by its registration node.
ZELClassObject& BPRegionClassObject() noexcept;
ICalcEnumClass2* BPRegionClass() noexcept;

}  // namespace BPEnums
