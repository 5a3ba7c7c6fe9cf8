#pragma once
// The measurement record of one averaged cycle (168 bytes, little-endian): what the BPAnalysis
// stream hands out and what the measurement cache keeps.
//
// Positions are sample positions relative to the alignment point of the averaged waveform
// (relative position r is waveform index r + pre), except `position` (the output event, in the
// recording record), `groupStart`, `groupEnd` and `positionBase` (recording record). Every
// position/value/fraction triple holds the rounded position, the value and position minus the
// rounded position. Values are in the source channel's units, times in seconds, slopes in units
// per second. A measurement that cannot be formed holds a no-value code (no_value.h).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace BPEnums {

struct BPAnalysisResult {
  std::int32_t position;  // output event: sample position in the recording record
  float fraction;         // output event: sub-sample part
  double value;           // output event: the selected measurement

  std::int32_t maxPos;  // maximum pressure: top of the largest rise before the alignment point
  float maxValue;
  float maxFrac;
  std::int32_t minPos;  // minimum pressure at or after the alignment point
  float minValue;
  float minFrac;
  std::int32_t footPos;  // the foot: start of the largest rise
  float footValue;
  float footFrac;
  std::int32_t maxDpDtPos;
  float maxDpDt;
  std::int32_t minDpDtPos;
  float minDpDt;
  float meanPressure;
  float heartRate;      // beats per minute
  float cycleDuration;  // the averaged waveform's average period, seconds

  std::uint8_t arterial;
  std::uint8_t endOfRecord;  // 1 only in the end-of-record record
  std::uint8_t padding0[2];

  std::int32_t used;          // cycles that went into the average
  std::int32_t firstCycle;    // index of the group's first alignment record
  std::int32_t lastCycle;     // firstCycle + the group's alignment records - 1
  std::int32_t groupStart;    // cycle start of the group's first alignment record
  std::int32_t groupEnd;      // cycle end of the group's last alignment record (0 without any)
  std::int32_t positionBase;  // position of the group's alignment record 1: added to relative positions

  std::int32_t pointPos;  // ventricular: end-diastolic point; arterial: dicrotic notch
  float pointValue;
  float pointFrac;

  float tauA;    // ventricular: A of the tau fit; arterial: ejection duration
  float tauB;    // ventricular: B of the tau fit; arterial: non-ejection duration
  float tau;     // ventricular: tau (s); arterial: time to peak
  std::uint8_t fitOk;  // ventricular: tau fit accepted; arterial: dicrotic notch found
  std::uint8_t padding1[3];

  float irpAvgDpDt;
  std::int32_t nextEdpPos;  // ventricular: EDP one average period later
  float reserved;           // written by the ventricular path, read by nothing
  float pressureTimeIndex;
  float contractilityIndex;
  std::int32_t tauFitEndPos;
  float meanDiastolicPressure;  // arterial
  std::uint8_t padding2[4];

  // The arterial names of the shared fields.
  float& ejectionDuration() { return tauA; }
  float& nonEjectionDuration() { return tauB; }
  float& timeToPeak() { return tau; }
  std::uint8_t& notchFound() { return fitOk; }
  float ejectionDuration() const { return tauA; }
  float nonEjectionDuration() const { return tauB; }
  float timeToPeak() const { return tau; }
  std::uint8_t notchFound() const { return fitOk; }

  // A record of zero bytes, padding included.
  static BPAnalysisResult Zero() {
    BPAnalysisResult r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    return r;
  }
};

static_assert(sizeof(BPAnalysisResult) == 168);
static_assert(offsetof(BPAnalysisResult, value) == 8);
static_assert(offsetof(BPAnalysisResult, maxPos) == 16);
static_assert(offsetof(BPAnalysisResult, minPos) == 28);
static_assert(offsetof(BPAnalysisResult, footPos) == 40);
static_assert(offsetof(BPAnalysisResult, maxDpDtPos) == 52);
static_assert(offsetof(BPAnalysisResult, minDpDtPos) == 60);
static_assert(offsetof(BPAnalysisResult, meanPressure) == 68);
static_assert(offsetof(BPAnalysisResult, cycleDuration) == 76);
static_assert(offsetof(BPAnalysisResult, arterial) == 80);
static_assert(offsetof(BPAnalysisResult, endOfRecord) == 81);
static_assert(offsetof(BPAnalysisResult, used) == 84);
static_assert(offsetof(BPAnalysisResult, positionBase) == 104);
static_assert(offsetof(BPAnalysisResult, pointPos) == 108);
static_assert(offsetof(BPAnalysisResult, tauA) == 120);
static_assert(offsetof(BPAnalysisResult, fitOk) == 132);
static_assert(offsetof(BPAnalysisResult, irpAvgDpDt) == 136);
static_assert(offsetof(BPAnalysisResult, nextEdpPos) == 140);
static_assert(offsetof(BPAnalysisResult, reserved) == 144);
static_assert(offsetof(BPAnalysisResult, pressureTimeIndex) == 148);
static_assert(offsetof(BPAnalysisResult, contractilityIndex) == 152);
static_assert(offsetof(BPAnalysisResult, tauFitEndPos) == 156);
static_assert(offsetof(BPAnalysisResult, meanDiastolicPressure) == 160);

}  // namespace BPEnums
