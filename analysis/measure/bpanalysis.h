#pragma once
// BPEnums::BPAnalysis, the calculation function "BPAnalysisV" / "BPAnalysisA": the measurements
// of the averaged cycles, one 168-byte BPAnalysisResult per averaged waveform of the averaging
// stream.
//
//   BPAnalysisV(averages, ECG channel or 0, OutParamNum, ForceEventsAtAvgStart, UseB,
//               TauFitEnd, ECGMode, UseEORNan, DicroticNotch)
//
// The numeric text starts with the name number (above -0.5 for "BPAnalysisA": arterial
// measurements); every number has a preset and one missing at the end keeps it.
// GetNumericParams writes all eight back, separated by blanks, in the order they are read.
//
// Each record handed out carries the one measurement chosen by OutParamNum in its event fields
// (measure.h, SelectOutput). Results live per recording record in the measurement cache of the
// document's coordinator and are shared by every BPAnalysis of the document whose parameters
// give the same results (BPAnalysisParams::Matches, with DicroticNotch compared as well for
// arterial results, and, for an EDP from the ECG, whether there is an ECG input at all).

#include <memory>

#include "analysis/blocks/blockreaders.h"
#include "analysis/coord/bpcoordinator.h"
#include "analysis/coord/bpenum_common.h"
#include "analysis/measure/measure.h"
#include "analysis/measure/measure_ahead.h"
#include "analysis/measure/result_store.h"
#include "framework/calc/calc_class.h"
#include "framework/entry/registration_nodes.h"

namespace BPEnums {

constexpr LONG kAnalysisRecordBytes = sizeof(BPAnalysisResult);

// The measurement cache entry of one recording record.
struct BPAnalysisCacheEntry {
  AnalysisResultStore results;  // computed records, in order
  // Cycle start of the last alignment record of the last averaged waveform read; 2147483647
  // when the averaging source is exhausted.
  std::int32_t endPosition = 0;
  // The averaging source's index after the last read: the number of averages measured.
  std::int32_t sourceIndex = 0;
  BPAnalysisParams params;  // the parameters the results were computed with
  bool ecgInput = false;     // whether an ECG input was there (for an EDP from the ECG)

  // Whether the entry stays as it is when samples are appended to its record: each result is
  // the measurement of one averaged group; an entry that reached the averaging's end (and its
  // end-of-record result) is measured again.
  bool KeepsAppended() const noexcept {
    return endPosition != 2147483647 && (results.empty() || !results.back().endOfRecord);
  }
  // Forgets the results (and so the averages they were read from); the parameters stay.
  void Reset() noexcept {
    results.clear();
    endPosition = 0;
    sourceIndex = 0;
  }
};

using BPAnalysisCache = PerRecordCache<BPAnalysisCacheEntry>;

// Whether results computed with `cached` serve an enumerator with `wanted`.
bool ResultsMatch(const BPAnalysisParams& cached, const BPAnalysisParams& wanted) noexcept;

class BPAnalysis : public BPEventEnum<BPAnalysis> {
  using Base = BPEventEnum<BPAnalysis>;

 public:
  BPAnalysis(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept;
  BPAnalysis(const BPAnalysis& other);
  ~BPAnalysis() override;

  // ICalcEnum
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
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

  const BPAnalysisParams& params() const noexcept { return params_; }
  BPCoordinator* coordinator() const noexcept { return coordinator_; }

 private:
  class EcgAdapter;

  BPAnalysisCacheEntry& Entry();
  // Result i of the current record with its output fields selected, computing results as
  // needed; null when there is none.
  const BPAnalysisResult* EvaluateCycle(LONG i);
  // `raw`: the end-of-record record is answered as itself even when it does not count.
  const BPAnalysisResult* Lookup(LONG i, int depth, bool raw);
  // The same in the record's cache entry `e` (Entry()).
  const BPAnalysisResult* Lookup(BPAnalysisCacheEntry& e, LONG i, int depth, bool raw);
  // The first result whose output position lies at or after r.
  LONG IndexFor(LONG r);
  // Measures one averaged waveform (an event object of the averaging stream).
  BPAnalysisResult Measure(IUnknown* object);
  // Starts measuring ahead on threads of its own when that can be done here (no ECG is read,
  // the averages are the module's own over this document, the machine has the cores): the
  // groups are averaged and measured there by stretches (StretchAhead) when the record's
  // alignment records are all computed; otherwise averages of `samples` samples (the last one
  // read) are read on one thread and measured on the others one by one (MeasureAhead) when
  // they are long enough for that to pay.
  void StartAhead(BPAnalysisCacheEntry& e, std::size_t samples);
  // Stops measuring ahead (what was measured and not taken is dropped).
  void StopAhead() noexcept;

  BPCoordinator* coordinator_ = nullptr;  // not counted, unless owned_
  bool owned_ = false;
  LONG record_ = -1;
  double sampleInterval_ = 0.0;
  BPAnalysisParams params_;
  IEnumEventObjectEx* averageSource_ = nullptr;
  ChannelBlockReader ecgReader_;
  LONG index_ = 0;
  LONG reached_ = 0;
  // Measuring ahead: the work, the entry it fills and the entry's source index and result count
  // after the last item taken (anything else changing them stops the work).
  std::unique_ptr<ResultsAhead> ahead_;
  const BPAnalysisCacheEntry* aheadEntry_ = nullptr;
  std::int32_t aheadIndex_ = 0;
  std::size_t aheadSize_ = 0;
  // Averages measured here one after the other since the last start, stop or repositioning.
  int serialRun_ = 0;
  // The result the last lookup handed out (read from the cache, its output fields selected).
  BPAnalysisResult current_ = BPAnalysisResult::Zero();
};

ZELClassObject& BPAnalysisClassObject() noexcept;
ICalcEnumClass2* BPAnalysisClass() noexcept;

}  // namespace BPEnums
