#pragma once
// The measurements of one averaged cardiac cycle, as plain functions over the averaged samples
// and the group's alignment records: everything that goes into a BPAnalysisResult, and the
// selection of one measurement for the output event ("OutParamNum").
//
// Notation: s[0..n-1] the averaged samples, a the index of the alignment point in s (the number
// of samples before it), o = -a: waveform index i is relative position i + o. dt the sample
// interval. Arithmetic on samples is in double; stored values are float.
#include <cstdint>
#include <vector>

#include "analysis/average/align_entry.h"
#include "analysis/measure/analysis_result.h"

namespace BPEnums {

// The parameter block of a BPAnalysis enumerator (32 bytes), the part of it the measurement
// cache compares (Matches) and the part that acts on output only.
struct BPAnalysisParams {
  std::uint8_t arterial = 0;    // arterial measurements ("BPAnalysisA") instead of ventricular
  std::uint8_t useB = 0;        // tau model with the free constant B
  std::uint8_t padding0[2] = {0, 0};
  float tauFitEnd = 5.0f;       // tau fit range end above EDP
  std::int32_t outParamNum = 4;  // the measurement the events carry
  std::uint8_t forceAtStart = 1;  // events at the start of the averaged cycle
  std::uint8_t padding1[3] = {0, 0, 0};
  std::int32_t ecgMode = 0;     // 0 EDP from pressure, 1 from the ECG maximum, 2 from its minimum
  std::uint8_t useEorNan = 0;   // an end-of-record event with a NaN value
  std::uint8_t padding2[3] = {0, 0, 0};
  double dicroticNotch = 0.05;  // minimum notch depth relative to the peak-to-minimum range

  // Whether results computed with `other` are the results of these parameters: arterial,
  // useB and ecgMode equal and tauFitEnd within a relative 1e-5 (or both of magnitude below
  // 1e-10). OutParamNum, ForceEventsAtAvgStart and UseEORNan act on output only.
  bool Matches(const BPAnalysisParams& other) const;
};
static_assert(sizeof(BPAnalysisParams) == 32);

// The parts of an averaged waveform the measurements read.
struct AveragedCycle {
  const float* samples = nullptr;  // the averaged waveform
  int count = 0;                   // its samples
  int pre = 0;                     // index of the alignment point
  const AlignEntry* records = nullptr;  // the group's alignment records
  int recordCount = 0;
  const std::uint8_t* accepted = nullptr;  // one flag per record
  int firstIndexPlusOne = -1;      // index of the group's first record plus one
  float averagePeriod = 0.0f;      // seconds
  int used = 0;                    // accepted cycles
};

// Reads the ECG of the recording record for the EDP from the ECG. An absent ECG input is no
// reader at all (a null pointer).
class EcgReader {
 public:
  // Samples [from, to) into out (to - from values); false when they cannot all be had.
  virtual bool Read(std::int32_t from, std::int32_t to, std::vector<float>& out) = 0;

 protected:
  ~EcgReader() = default;
};

// Refined extremum: the three-point parabola through s[i-1], s[i], s[i+1].
struct Refined {
  double index;
  double value;
};
Refined RefinePeak(const float* s, int n, int i);

// A refined index as a stored (position, fraction) pair: position = index + o rounded half
// away from zero, fraction = (index + o) - position.
void StoreTriple(double index, int o, std::int32_t& pos, float& frac);

// The measurement steps, in the order AnalyzeCycle runs them.
void MeasureExtremes(const float* s, int n, int a, double dt, BPAnalysisResult& r);
void MeasureMeanPressure(const float* s, int n, int a, double dt, BPAnalysisResult& r);
void FindDicroticNotch(const float* s, int n, int a, double dicroticNotch, BPAnalysisResult& r);
void FindEdpFromPressure(const float* s, int n, int a, BPAnalysisResult& r);
// ecgMode 1 takes the ECG maximum, 2 its minimum. Without a reader, without an accepted cycle
// or when the ECG cannot be read, the EDP lies at the foot and its value is the no-value code.
void FindEdpFromEcg(const float* s, int n, int a, const AveragedCycle& cycle, int ecgMode, EcgReader* ecg,
                    BPAnalysisResult& r);

// The two knee lines of the pressure-based EDP, through A = (xa, s[xa]) and B = (xb, s[xb]):
// true when they were accepted (an angle above 30 degrees in the scaled plane), with their
// slopes and offsets.
struct KneeLines {
  double m1 = 0, b1 = 0, m2 = 0, b2 = 0;
};
bool FitKneeLines(const float* s, int xa, int xb, double scale, KneeLines& lines);

// One averaged waveform into one result record (all zero, then the measurements).
BPAnalysisResult AnalyzeCycle(const AveragedCycle& cycle, const BPAnalysisParams& params, double dt, EcgReader* ecg);

// Writes value, position and fraction of `r` for measurement `outParamNum`, then, with
// `forceAtStart`, moves the position to the start point (foot or EDP).
void SelectOutput(BPAnalysisResult& r, const BPAnalysisParams& params, double dt);

// The end-of-record record that follows the last result of a record.
BPAnalysisResult EndOfRecordResult(const BPAnalysisResult& last);

}  // namespace BPEnums
