// The per-cycle measurements on synthetic averaged cycles with known answers: an arterial wave
// with set systolic, diastolic, mean and notch pressures, and a ventricular wave whose
// relaxation is 40 exp(-t/0.05) + 5 at 1 kHz; the selection of one measurement; the no-value
// codes of the cases that cannot be measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>
#include <numbers>
#include <vector>

#include "analysis/measure/measure.h"
#include "analysis/measure/no_value.h"
#include "analysis/measure/result_store.h"
#include "analysis/measure/sample_scan.h"
#include "foundation/processors.h"

namespace {

using namespace BPEnums;
constexpr double kPi = std::numbers::pi;
constexpr std::uint64_t kWidenedNoValue = 0x7FF90C0000000000ull;

// An averaged cycle over `s` with its alignment point at `pre`; two alignment records so that
// output positions count from `base`.
struct Cycle {
  std::vector<float> s;
  int pre = 0;
  float period = 0.8f;
  int used = 3;
  AlignEntry records[2]{};
  std::uint8_t accepted[2] = {0, 1};

  AveragedCycle View(int base = 1000) {
    records[0].cycleStart = base - pre;
    records[1].position = base;
    records[1].cycleEnd = base + static_cast<int>(s.size()) - pre;
    AveragedCycle c;
    c.samples = s.data();
    c.count = static_cast<int>(s.size());
    c.pre = pre;
    c.records = records;
    c.recordCount = 2;
    c.accepted = accepted;
    c.firstIndexPlusOne = 5;
    c.averagePeriod = period;
    c.used = used;
    return c;
  }
};

// Arterial: diastolic decay 88 -> 80 to the foot at 200, cosine upstroke to 120 at 300 (the
// alignment point), cosine fall to the notch of 95 at 500, dicrotic wave to 100 at 540, then a
// straight decay to 81 at 999.
Cycle ArterialWave() {
  Cycle c;
  c.s.resize(1000);
  for (int i = 0; i < 1000; ++i) {
    double v;
    if (i < 200) v = 88 - 8.0 * i / 200;
    else if (i < 300) v = 80 + 20 * (1 - std::cos(kPi * (i - 200) / 100));
    else if (i < 500) v = 120 - 12.5 * (1 - std::cos(kPi * (i - 300) / 200));
    else if (i < 540) v = 95 + 2.5 * (1 - std::cos(kPi * (i - 500) / 40));
    else v = 100 - 19.0 * (i - 540) / 459;
    c.s[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  c.pre = 300;
  return c;
}

// Ventricular: filling 7 -> 10 up to the knee at 100, cosine upstroke to 80 at 250 (the
// alignment point), a fall 80 - 35 u^4 to 45 at 425 that steepens into the relaxation, then
// exactly 40 exp(-t / 0.05) + 5 at 1 kHz.
constexpr int kJoin = 425;
Cycle VentricularWave() {
  Cycle c;
  c.s.resize(800);
  for (int i = 0; i < 800; ++i) {
    double v;
    if (i < 100) v = 7 + 3.0 * i / 100;
    else if (i < 250) v = 10 + 35 * (1 - std::cos(kPi * (i - 100) / 150));
    else if (i < kJoin) v = 80 - 35 * std::pow((i - 250) / 175.0, 4);
    else v = 40 * std::exp(-(i - kJoin) / 50.0) + 5;
    c.s[static_cast<std::size_t>(i)] = static_cast<float>(v);
  }
  c.pre = 250;
  return c;
}

double Select(BPAnalysisResult r, BPAnalysisParams p, int num, double dt = 0.001) {
  p.outParamNum = num;
  SelectOutput(r, p, dt);
  return r.value;
}

TEST(NoValue, CodesAndTheirWidening) {
  float f;
  SetNoValue(f);
  EXPECT_EQ(BitsOf(f), kNoValueBits);
  double d;
  SetNoValue(d);
  EXPECT_EQ(BitsOf(d), kNoValueDoubleBits);
  // The explicit widening is the processor's: both float codes become the same quiet NaN.
  volatile float sig = std::bit_cast<float>(kNoValueBits);
  volatile float quiet = std::bit_cast<float>(kNoNotchBits);
  const double hwSig = sig, hwQuiet = quiet;
  EXPECT_EQ(BitsOf(hwSig), kWidenedNoValue);
  EXPECT_EQ(BitsOf(hwQuiet), kWidenedNoValue);
  EXPECT_EQ(BitsOf(WidenFloat(std::bit_cast<float>(kNoValueBits))), kWidenedNoValue);
  EXPECT_EQ(BitsOf(WidenFloat(std::bit_cast<float>(kNoNotchBits))), kWidenedNoValue);
  EXPECT_EQ(WidenFloat(1.5f), 1.5);
  EXPECT_FALSE(IsFiniteBits(std::bit_cast<float>(0x7F800000u)));
  EXPECT_TRUE(IsFiniteBits(-3.0f));
}

TEST(RefinePeak, ThreePointParabola) {
  struct Case {
    const char* name;
    float y0, y1, y2;
    double index, value;
  };
  const Case cases[] = {
      {"equal neighbours below", 1, 3, 1, 5, 3},
      {"three equal samples", 2, 2, 2, 5, 2},
      {"equal to the left, above the right", 4, 4, 2, 4.5, 1.125 * 4 - 0.125 * 2},
      {"not an extremum", 1, 2, 3, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float s[7] = {0, 0, 0, 0, c.y0, c.y1, c.y2};
    const float t[8] = {0, 0, 0, 0, c.y0, c.y1, c.y2, 0};
    Refined r = RefinePeak(t, 8, 5);
    EXPECT_NEAR(r.index, c.index, 1e-9);
    EXPECT_NEAR(r.value, c.value, 1e-6);
    // At the ends nothing is refined.
    Refined end = RefinePeak(s, 7, 6);
    EXPECT_EQ(end.index, 6.0);
    EXPECT_EQ(end.value, c.y2);
  }
  // The parabola through (-1, 0), (0, 4), (1, 2): top at d = 1/6, value 4 + 1/12.
  const float p[3] = {0, 4, 2};
  Refined top = RefinePeak(p, 3, 1);
  EXPECT_NEAR(top.index, 1 + 1.0 / 6, 1e-9);
  EXPECT_NEAR(top.value, 4 + 1.0 / 12, 1e-6);
}

TEST(StoreTriple, RoundsHalfAwayFromZero) {
  std::int32_t pos;
  float frac;
  StoreTriple(10.5, -20, pos, frac);  // -9.5
  EXPECT_EQ(pos, -10);
  EXPECT_FLOAT_EQ(frac, 0.5f);
  StoreTriple(30.5, -20, pos, frac);  // 10.5
  EXPECT_EQ(pos, 11);
  EXPECT_FLOAT_EQ(frac, -0.5f);
  StoreTriple(12.25, 0, pos, frac);
  EXPECT_EQ(pos, 12);
  EXPECT_FLOAT_EQ(frac, 0.25f);
}

TEST(AnalyzeCycle, ArterialWaveWithKnownPressures) {
  Cycle c = ArterialWave();
  BPAnalysisParams p;
  p.arterial = 1;
  const double dt = 0.001;
  BPAnalysisResult r = AnalyzeCycle(c.View(), p, dt, nullptr);
  EXPECT_EQ(r.arterial, 1);
  // Systolic: the peak at the alignment point; diastolic: the foot 100 samples before it.
  EXPECT_NEAR(r.maxValue, 120.0f, 0.02f);
  EXPECT_NEAR(r.maxPos + r.maxFrac, 0.0f, 0.5f);
  EXPECT_NEAR(r.footValue, 80.0f, 0.02f);
  EXPECT_NEAR(r.footPos + r.footFrac, -100.0f, 0.5f);
  EXPECT_NEAR(r.minValue, 81.0f, 0.01f);
  EXPECT_EQ(r.minPos, 699);
  // Mean over foot to minimum: the mean levels of the upstroke (100 over 100 samples), the fall
  // (107.5 over 200), the dicrotic wave (97.5 over 40) and the decay (459 samples).
  const double mean = (100 * 100 + 107.5 * 200 + 97.5 * 40 + (100 - 19.0 * 229 / 459) * 459) / 799;
  EXPECT_NEAR(r.meanPressure, mean, 0.1);
  // The notch at 500 (relative 200), found, with its sample value.
  ASSERT_TRUE(r.notchFound());
  EXPECT_NEAR(r.pointValue, 95.0f, 0.01f);
  EXPECT_NEAR(r.pointPos + r.pointFrac, 200.0f, 1.0f);
  EXPECT_NEAR(r.ejectionDuration(), 0.300f, 0.002f);
  EXPECT_NEAR(r.nonEjectionDuration(), 0.499f, 0.002f);
  EXPECT_NEAR(r.timeToPeak(), 0.100f, 0.001f);
  const double diastolicMean = (97.5 * 40 + (100 - 19.0 * 229 / 459) * 459) / 499;
  EXPECT_NEAR(r.meanDiastolicPressure, diastolicMean, 0.1);
  EXPECT_FLOAT_EQ(r.heartRate, 75.0f);
  // Steepest rise at the middle of the upstroke: 20 pi / 100 per sample.
  EXPECT_NEAR(r.maxDpDt, 20 * kPi / 100 / dt, 1.0);
  EXPECT_NEAR(r.maxDpDtPos, -50, 1);
  EXPECT_EQ(r.positionBase, 1000);
  EXPECT_EQ(r.used, 3);
  EXPECT_EQ(r.firstCycle, 4);
  EXPECT_EQ(r.lastCycle, 5);
  EXPECT_EQ(r.groupStart, 700);
  EXPECT_EQ(r.groupEnd, 1700);

  // The arterial selection table, with the event positions of the points.
  struct Sel {
    int num;
    double value;
    double tolerance;
  };
  const Sel table[] = {
      {0, 120, 0.02}, {1, 80, 0.02}, {2, mean, 0.1},     {3, 40, 0.03},  {4, 75, 1e-4},  {5, 0.3, 0.002},
      {6, 0.499, 0.002}, {7, 0.1, 0.001}, {8, 0.8, 1e-6}, {9, 95, 0.01}, {10, diastolicMean, 0.1},
      {11, 3, 0}, {12, 0, 0},
  };
  p.forceAtStart = 0;
  for (const Sel& t : table) EXPECT_NEAR(Select(r, p, t.num), t.value, t.tolerance) << "OutParamNum " << t.num;
  BPAnalysisResult at = r;
  p.outParamNum = 9;
  SelectOutput(at, p, dt);
  EXPECT_NEAR(at.position + at.fraction, 1200.0, 1.0);
  p.forceAtStart = 1;
  SelectOutput(at, p, dt);  // the foot
  EXPECT_NEAR(at.position + at.fraction, 900.0, 0.5);
  EXPECT_LE(std::fabs(at.fraction), 0.5f);
}

TEST(AnalyzeCycle, VentricularWaveWithKnownRelaxation) {
  Cycle c = VentricularWave();
  c.period = 0.8f;
  BPAnalysisParams p;
  p.useB = 1;
  p.tauFitEnd = 5.0f;
  const double dt = 0.001;
  BPAnalysisResult r = AnalyzeCycle(c.View(), p, dt, nullptr);
  EXPECT_EQ(r.arterial, 0);
  EXPECT_NEAR(r.maxValue, 80.0f, 0.01f);
  EXPECT_NEAR(r.maxPos + r.maxFrac, 0.0f, 0.5f);
  EXPECT_NEAR(r.minValue, 5.0f + 40 * std::exp(-374 / 50.0f), 0.001f);
  // Steepest rise at 175: 35 sin(pi / 150) per sample; steepest fall where the exponential
  // starts (relative 175): its central difference there.
  EXPECT_EQ(r.maxDpDtPos, 175 - 250);
  EXPECT_NEAR(r.maxDpDt, 35 * std::sin(kPi / 150) / dt, 0.5);
  EXPECT_EQ(r.minDpDtPos, kJoin - 250);
  const double joinSlope = (c.s[kJoin + 1] - c.s[kJoin - 1]) / 2.0 / dt;
  EXPECT_NEAR(r.minDpDt, joinSlope, 0.01);
  EXPECT_NEAR(r.minDpDt, -800.0f, 10.0f);
  // EDP at the knee of the upstroke (sample 100, 10 mmHg), within 10 samples and 0.5 mmHg.
  EXPECT_NEAR(r.pointPos - (100 - 250), 0, 10);
  EXPECT_NEAR(r.pointValue, 10.0f, 0.5f);
  // The relaxation fit: A = 40, tau = 0.05, B = 5.
  ASSERT_TRUE(r.fitOk);
  EXPECT_NEAR(r.tauA, 40.0f, 0.01f);
  EXPECT_NEAR(r.tau, 0.05f, 1e-5f);
  EXPECT_NEAR(r.tauB, 5.0f, 0.01f);
  // The fit ends at the first sample below EDP + 5.
  const float level = r.pointValue + 5.0f;
  const int end = r.tauFitEndPos + 250;
  EXPECT_LT(c.s[static_cast<std::size_t>(end)], level);
  EXPECT_GE(c.s[static_cast<std::size_t>(end - 1)], level);
  // Mean pressure from the EDP to one period later; pressure-time index up to the steepest
  // fall; contractility index.
  EXPECT_EQ(r.nextEdpPos, r.pointPos + 800);
  double sum = 0, pti = 0;
  for (int i = r.pointPos + 250; i < 799; ++i) sum += c.s[static_cast<std::size_t>(i)];
  for (int i = r.pointPos + 250; i < kJoin; ++i) pti += c.s[static_cast<std::size_t>(i)];
  EXPECT_NEAR(r.meanPressure, sum / (799 - (r.pointPos + 250)), 1e-3);
  EXPECT_NEAR(r.pressureTimeIndex, pti * dt, 1e-3);
  EXPECT_NEAR(r.contractilityIndex, r.maxDpDt / c.s[175], 1e-3);
  EXPECT_NEAR(r.heartRate, 75.0f, 1e-4);
  // Systolic and diastolic durations from the EDP to the steepest fall.
  const double systolic = (r.minDpDtPos - (r.pointPos + r.pointFrac)) * dt;
  EXPECT_NEAR(Select(r, p, 8), systolic, 1e-9);
  EXPECT_NEAR(Select(r, p, 9), 0.8 - systolic, 1e-6);
  EXPECT_NEAR(Select(r, p, 11), 0.05, 1e-5);
  EXPECT_EQ(Select(r, p, 15), 0.0);
  EXPECT_EQ(Select(r, p, 16), 3.0);
  EXPECT_EQ(Select(r, p, 17), 0.0);

  // Without B: a fit of A and tau alone.
  p.useB = 0;
  BPAnalysisResult noB = AnalyzeCycle(c.View(), p, dt, nullptr);
  ASSERT_TRUE(noB.fitOk);
  EXPECT_EQ(noB.tauB, 0.0f);
  EXPECT_GT(noB.tau, 0.05f);
}

// An ECG over the recording record's sample positions.
class VectorEcg final : public EcgReader {
 public:
  explicit VectorEcg(std::vector<float> x) : x_(std::move(x)) {}
  bool Read(std::int32_t from, std::int32_t to, std::vector<float>& out) override {
    if (from < 0 || to > static_cast<std::int32_t>(x_.size())) return false;
    out.assign(x_.begin() + from, x_.begin() + to);
    return true;
  }

 private:
  std::vector<float> x_;
};

TEST(AnalyzeCycle, EdpFromTheEcg) {
  Cycle c = VentricularWave();
  // Alignment record 1 at 1000 (waveform index 250); record 0's trough at 820 and its end at
  // 950, and an R wave at 885 (index 135): the EDP lies 115 samples before the alignment point.
  AveragedCycle view = c.View();
  c.records[0].trough = 820;
  c.records[0].cycleEnd = 950;
  c.used = 1;
  view = c.View();
  std::vector<float> ecg(2000, 0.0f);
  ecg[885] = 1.0f;
  ecg[900] = -0.5f;  // the minimum, for the falling trigger
  VectorEcg reader(ecg);
  BPAnalysisParams p;
  p.ecgMode = 1;
  BPAnalysisResult r = AnalyzeCycle(view, p, 0.001, &reader);
  // E = -115; f = trunc(-115.5) = -115.
  EXPECT_EQ(r.pointPos, -115);
  EXPECT_EQ(r.pointFrac, 0.0f);
  EXPECT_EQ(r.pointValue, c.s[135]);
  p.ecgMode = 2;
  r = AnalyzeCycle(view, p, 0.001, &reader);
  EXPECT_EQ(r.pointPos, -100);
  EXPECT_EQ(r.pointValue, c.s[150]);
}

TEST(AnalyzeCycle, NoEcgInputGivesTheEdpAtTheFootWithoutAValue) {
  Cycle c = VentricularWave();
  BPAnalysisParams p;
  p.ecgMode = 1;
  BPAnalysisResult r = AnalyzeCycle(c.View(), p, 0.001, nullptr);
  EXPECT_EQ(r.pointPos, r.footPos);
  EXPECT_EQ(r.pointFrac, r.footFrac);
  EXPECT_EQ(BitsOf(r.pointValue), kNoValueBits);
  p.outParamNum = 7;
  SelectOutput(r, p, 0.001);
  EXPECT_EQ(BitsOf(r.value), kWidenedNoValue);
  // No accepted cycle: no division by zero, the same answer.
  Cycle d = VentricularWave();
  d.used = 0;
  VectorEcg reader(std::vector<float>(3000, 0.0f));
  BPAnalysisParams q;
  q.ecgMode = 2;
  BPAnalysisResult z = AnalyzeCycle(d.View(), q, 0.001, &reader);
  EXPECT_EQ(BitsOf(z.pointValue), kNoValueBits);
  EXPECT_EQ(z.pointPos, z.footPos);

  // Arterial results do not depend on an ECG mode without an ECG.
  Cycle a = ArterialWave();
  BPAnalysisParams art;
  art.arterial = 1;
  BPAnalysisResult plain = AnalyzeCycle(a.View(), art, 0.001, nullptr);
  art.ecgMode = 1;
  BPAnalysisResult withMode = AnalyzeCycle(a.View(), art, 0.001, nullptr);
  EXPECT_EQ(std::memcmp(&plain, &withMode, sizeof plain), 0);
}

TEST(AnalyzeCycle, EdgeCasesGiveNoValueCodes) {
  BPAnalysisParams vent;
  BPAnalysisParams art;
  art.arterial = 1;
  // A waveform of one sample: every measurement 0, the group fields filled.
  {
    Cycle c;
    c.s = {42.0f};
    BPAnalysisResult r = AnalyzeCycle(c.View(), vent, 0.001, nullptr);
    EXPECT_EQ(r.maxValue, 0.0f);
    EXPECT_EQ(r.meanPressure, 0.0f);
    EXPECT_EQ(r.tau, 0.0f);
    EXPECT_EQ(r.used, 3);
    EXPECT_EQ(Select(r, vent, 16), 3.0);
    EXPECT_EQ(Select(r, vent, 0), 0.0);
  }
  // Foot and peak two samples apart: no maximum dP/dt and no contractility index; no minimum
  // dP/dt either (minimum right after the peak): no systolic or diastolic duration.
  {
    Cycle c;
    c.s = {10, 10, 10, 5, 6, 8, 7, 5, 6};
    c.pre = 5;
    BPAnalysisResult r = AnalyzeCycle(c.View(), vent, 0.001, nullptr);
    EXPECT_EQ(r.footPos, -2);
    EXPECT_EQ(BitsOf(r.maxDpDt), kNoValueBits);
    EXPECT_EQ(r.maxDpDtPos, r.footPos);
    EXPECT_EQ(BitsOf(r.contractilityIndex), kNoValueBits);
    EXPECT_EQ(BitsOf(Select(r, vent, 5)), kWidenedNoValue);
    EXPECT_EQ(BitsOf(Select(r, vent, 13)), kWidenedNoValue);
    EXPECT_EQ(BitsOf(r.minDpDt), kNoValueBits);
    EXPECT_EQ(BitsOf(Select(r, vent, 8)), kNoValueDoubleBits);
    EXPECT_EQ(BitsOf(Select(r, vent, 9)), kNoValueDoubleBits);
  }
  // Heart rate from the average period.
  {
    Cycle c = VentricularWave();
    c.period = 0.0f;
    BPAnalysisResult r = AnalyzeCycle(c.View(), vent, 0.001, nullptr);
    EXPECT_EQ(BitsOf(r.heartRate), kNoValueBits);
    EXPECT_EQ(BitsOf(Select(r, vent, 4)), kWidenedNoValue);
  }
  // An arterial wave without a rebound after the peak: no notch and nothing that needs it.
  {
    Cycle c;
    for (int i = 0; i < 300; ++i) c.s.push_back(static_cast<float>(i < 100 ? 60 + i * 0.5 : 110 - (i - 100) * 0.2));
    c.pre = 100;
    BPAnalysisResult r = AnalyzeCycle(c.View(), art, 0.001, nullptr);
    EXPECT_FALSE(r.notchFound());
    EXPECT_EQ(BitsOf(r.pointValue), kNoNotchBits);
    EXPECT_EQ(BitsOf(r.ejectionDuration()), kNoValueBits);
    EXPECT_EQ(BitsOf(r.nonEjectionDuration()), kNoValueBits);
    EXPECT_EQ(BitsOf(r.meanDiastolicPressure), kNoValueBits);
    EXPECT_EQ(BitsOf(Select(r, art, 9)), kWidenedNoValue);
    EXPECT_EQ(BitsOf(Select(r, art, 10)), kWidenedNoValue);
    EXPECT_EQ(Select(r, art, 12), 0.0);
  }
  // A group without accepted cycles: every selection but "Used" gives the double code.
  {
    Cycle c = ArterialWave();
    c.used = 0;
    BPAnalysisResult r = AnalyzeCycle(c.View(), art, 0.001, nullptr);
    for (int num : {0, 1, 2, 3, 4, 9, 12}) EXPECT_EQ(BitsOf(Select(r, art, num)), kNoValueDoubleBits) << num;
    EXPECT_EQ(Select(r, art, 11), 0.0);
    BPAnalysisResult v = AnalyzeCycle(c.View(), vent, 0.001, nullptr);
    EXPECT_EQ(BitsOf(Select(v, vent, 17)), kNoValueDoubleBits);
    EXPECT_EQ(Select(v, vent, 16), 0.0);
  }
}

TEST(AnalyzeCycle, PositionBaseOfAGroupWithOneAlignmentRecord) {
  Cycle c = ArterialWave();
  AveragedCycle v = c.View(1000);
  v.recordCount = 1;  // record 0 only: its cycle start is the group start
  BPAnalysisParams p;
  p.arterial = 1;
  BPAnalysisResult r = AnalyzeCycle(v, p, 0.001, nullptr);
  EXPECT_EQ(r.groupStart, 700);
  EXPECT_EQ(r.positionBase, 700);
  EXPECT_EQ(r.lastCycle, r.firstCycle);
  v.recordCount = 0;
  r = AnalyzeCycle(v, p, 0.001, nullptr);
  EXPECT_EQ(r.positionBase, 0);
  EXPECT_EQ(r.groupEnd, 0);
}

TEST(FindDicroticNotch, AReboundOfExactlyTheThresholdDoesNotCount) {
  // Peak 100 at 1, minimum 0 at 9: R = 100; a rebound of 5 (R x 0.05) from 40 to 45.
  const float s[10] = {50, 100, 70, 40, 45, 30, 20, 10, 5, 0};
  BPAnalysisResult r = BPAnalysisResult::Zero();
  r.maxPos = 0;
  r.maxValue = 100;
  r.minPos = 8;
  r.minValue = 0;
  FindDicroticNotch(s, 10, 1, 0.05, r);
  EXPECT_FALSE(r.notchFound());
  EXPECT_EQ(r.pointPos, 2);  // the candidate, unrefined
  FindDicroticNotch(s, 10, 1, 0.0499, r);
  EXPECT_TRUE(r.notchFound());
  EXPECT_EQ(r.pointValue, 40.0f);
}

TEST(MeasureMeanPressure, AnEmptySpanHasNoMean) {
  const float s[4] = {1, 2, 3, 4};
  BPAnalysisResult r = BPAnalysisResult::Zero();
  r.arterial = 1;
  r.footPos = 1;
  r.minPos = 1;
  SetNoValue(r.minDpDt);
  MeasureMeanPressure(s, 4, 0, 0.001, r);
  EXPECT_EQ(BitsOf(r.meanPressure), kNoValueBits);
  EXPECT_EQ(BitsOf(r.pressureTimeIndex), kNoValueBits);
}

TEST(MeasureExtremes, ContractilityAtZeroPressureHasNoValue) {
  // The steepest rise crosses zero pressure exactly.
  const float s[9] = {-4, -4, -3, 0, 3, 4, 4, 3, 2};
  BPAnalysisResult r = BPAnalysisResult::Zero();
  MeasureExtremes(s, 9, 6, 0.001, r);
  EXPECT_EQ(r.maxDpDtPos, -3);
  EXPECT_TRUE(IsFiniteBits(r.maxDpDt));
  EXPECT_EQ(BitsOf(r.contractilityIndex), kNoValueBits);
}

TEST(BPAnalysisParams, MatchesOnlyWhatChangesTheResults) {
  BPAnalysisParams a;
  a.tauFitEnd = 5.0f;
  struct Case {
    const char* name;
    void (*change)(BPAnalysisParams&);
    bool matches;
  };
  const Case cases[] = {
      {"OutParamNum", [](BPAnalysisParams& p) { p.outParamNum = 11; }, true},
      {"ForceEventsAtAvgStart", [](BPAnalysisParams& p) { p.forceAtStart = 0; }, true},
      {"UseEORNan", [](BPAnalysisParams& p) { p.useEorNan = 1; }, true},
      {"TauFitEnd 5.00001", [](BPAnalysisParams& p) { p.tauFitEnd = 5.00001f; }, true},
      {"TauFitEnd 5.1", [](BPAnalysisParams& p) { p.tauFitEnd = 5.1f; }, false},
      {"UseB", [](BPAnalysisParams& p) { p.useB = 1; }, false},
      {"ECGMode", [](BPAnalysisParams& p) { p.ecgMode = 2; }, false},
      {"arterial", [](BPAnalysisParams& p) { p.arterial = 1; }, false},
  };
  for (const Case& c : cases) {
    BPAnalysisParams b = a;
    c.change(b);
    EXPECT_EQ(a.Matches(b), c.matches) << c.name;
  }
  BPAnalysisParams z1 = a, z2 = a;
  z1.tauFitEnd = 0.0f;
  z2.tauFitEnd = 1e-11f;
  EXPECT_TRUE(z1.Matches(z2));
}

TEST(SelectOutput, EventPositionsAndTheEndOfRecordRecord) {
  BPAnalysisResult r = BPAnalysisResult::Zero();
  r.positionBase = 5000;
  r.used = 2;
  r.maxPos = -3;
  r.maxFrac = 0.4f;
  r.maxValue = 99;
  r.pointPos = -80;
  r.pointFrac = -0.25f;
  r.maxDpDtPos = -40;
  r.maxDpDt = 1500;
  BPAnalysisParams p;
  p.forceAtStart = 0;
  p.outParamNum = 0;
  SelectOutput(r, p, 0.001);
  EXPECT_EQ(r.value, 99.0);
  EXPECT_EQ(r.position, 4997);
  EXPECT_NEAR(r.fraction, 0.4f, 1e-4);
  // "Mean Pressure" leaves the position as an earlier selection wrote it.
  p.outParamNum = 2;
  SelectOutput(r, p, 0.001);
  EXPECT_EQ(r.position, 4997);
  p.outParamNum = 5;
  SelectOutput(r, p, 0.001);
  EXPECT_EQ(r.position, 4960);
  EXPECT_EQ(r.fraction, 0.0f);
  // Forced to the start of the cycle: the EDP.
  p.forceAtStart = 1;
  SelectOutput(r, p, 0.001);
  EXPECT_EQ(r.position, 4920);
  EXPECT_FLOAT_EQ(r.fraction, -0.25f);

  r.groupEnd = 6100;
  BPAnalysisResult eor = EndOfRecordResult(r);
  EXPECT_EQ(eor.endOfRecord, 1);
  EXPECT_EQ(eor.position, 6100);
  EXPECT_EQ(BitsOf(eor.value), kNoValueDoubleBits);
  EXPECT_EQ(eor.used, 0);
}

// Whether the store gives back result i of `made` byte for byte (read into a result filled
// with a pattern first, so that a field left unwritten shows).
bool GivesBack(const AnalysisResultStore& store, const std::vector<BPAnalysisResult>& made, size_t i) {
  BPAnalysisResult got;
  std::memset(&got, 0xA5, sizeof got);
  store.Get(i, got);
  return std::memcmp(&got, &made[i], sizeof got) == 0;
}

// The results as the store gives them back, byte for byte: read in order, backwards and at
// random, across block boundaries, with words that repeat from one result to the next and
// words that change (and one result all zeros, one all ones); output fields set afterwards;
// one result replaced; and the store emptied.
TEST(AnalysisResultStore, GivesBackEveryResultByteForByte) {
  std::vector<BPAnalysisResult> made;
  uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  for (int i = 0; i < 53; ++i) {
    BPAnalysisResult r = BPAnalysisResult::Zero();
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
    if (i == 20) {
      std::memset(bytes, 0xFF, sizeof r);
    } else if (i != 7) {
      for (size_t w = 0; w < sizeof r / 4; ++w) {
        // Some words stay as in the result before, some are small, some anything.
        uint32_t v = next();
        if (!made.empty() && v % 3 == 0) std::memcpy(&v, reinterpret_cast<const unsigned char*>(&made.back()) + 4 * w, 4);
        else if (v % 3 == 1) v %= 7;
        std::memcpy(bytes + 4 * w, &v, 4);
      }
    }
    made.push_back(r);
  }
  AnalysisResultStore store;
  for (const auto& r : made) store.push_back(r);
  ASSERT_EQ(store.size(), made.size());
  EXPECT_EQ(std::memcmp(&store.back(), &made.back(), sizeof(BPAnalysisResult)), 0);
  const auto same = [&](size_t i) { return GivesBack(store, made, i); };
  for (size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(same(i)) << "in order, " << i;
  for (size_t i = made.size(); i-- > 0;) EXPECT_TRUE(same(i)) << "backwards, " << i;
  for (size_t k = 0; k < 200; ++k) {
    const size_t i = next() % made.size();
    EXPECT_TRUE(same(i)) << "at random, " << i;
  }
  // Output fields set later are what later reads give, the measurements unchanged.
  BPAnalysisResult out = made[17];
  out.position = -5;
  out.fraction = 0.25f;
  out.value = 1e300;
  store.SetOutput(17, out);
  made[17].position = -5;
  made[17].fraction = 0.25f;
  made[17].value = 1e300;
  for (size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(same(i)) << "after SetOutput, " << i;
  // Readers going through the results side by side, more of them than the store keeps read
  // places for, each from its own start.
  for (size_t step = 0; step < made.size(); ++step)
    for (size_t reader = 0; reader < 11; ++reader) {
      const size_t i = (reader * 5 + step) % made.size();
      EXPECT_TRUE(same(i)) << "reader " << reader << ", " << i;
    }
  // A replaced result, and the one after it still right (it was encoded against the old one).
  made[32].maxValue = 12345.0f;
  made[32].used = 99;
  store.Replace(32, made[32]);
  for (size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(same(i)) << "after Replace, " << i;
  store.clear();
  EXPECT_TRUE(store.empty());
  store.push_back(made[3]);
  BPAnalysisResult got;
  store.Get(0, got);
  EXPECT_EQ(std::memcmp(&got, &made[3], sizeof got), 0);
}

// A day of results read in order, as the calculated channels read them, has the blocks ahead
// of the reader decoded on another thread: every result comes back byte for byte, also when the
// reader goes back, jumps, reads one result twice, sets output fields ahead of itself, when a
// second reader goes through the results behind the first, and when results are appended,
// replaced, moved or emptied while the blocks ahead are being decoded.
TEST(AnalysisResultStore, ResultsDecodedAheadOfAReaderAreTheResults) {
  std::vector<BPAnalysisResult> made;
  uint32_t state = 777;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state;
  };
  const auto result = [&] {
    BPAnalysisResult r = BPAnalysisResult::Zero();
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&r);
    for (size_t w = 0; w < sizeof r / 4; ++w) {
      uint32_t v = next();
      if (!made.empty() && v % 3 == 0) std::memcpy(&v, reinterpret_cast<const unsigned char*>(&made.back()) + 4 * w, 4);
      else if (v % 3 == 1) v = static_cast<uint32_t>(made.size()) + v % 5;
      std::memcpy(bytes + 4 * w, &v, 4);
    }
    return r;
  };
  for (int i = 0; i < 5000; ++i) made.push_back(result());
  AnalysisResultStore store;
  for (const auto& r : made) store.push_back(r);
  const auto same = [&](size_t i) { return GivesBack(store, made, i); };
  const bool spare = ORV::UsableProcessors() >= 2;
  // In order, twice (the second time from the start again).
  for (int pass = 0; pass < 2; ++pass) {
    bool ahead = false;
    for (size_t i = 0; i < made.size(); ++i) {
      ASSERT_TRUE(same(i)) << "pass " << pass << ", " << i;
      ahead = ahead || store.decodingAhead();
    }
    EXPECT_EQ(ahead, spare) << "pass " << pass;
  }
  // In order with steps aside: every so often back by one, back by a few hundred, at random,
  // the same result twice, and output fields set ahead of the reader.
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_TRUE(same(i)) << "in order, " << i;
    const uint32_t aside = next() % 97;
    if (aside == 0 && i > 0) {
      ASSERT_TRUE(same(i - 1)) << "back by one from " << i;
    }
    if (aside == 1 && i > 300) {
      ASSERT_TRUE(same(i - 300)) << "back from " << i;
    }
    if (aside == 2) {
      const size_t k = next() % made.size();
      ASSERT_TRUE(same(k)) << "at random from " << i << ", " << k;
    }
    if (aside == 3) {
      ASSERT_TRUE(same(i)) << "again, " << i;
    }
    if (aside == 4 && i + 40 < made.size()) {
      BPAnalysisResult out = made[i + 40];
      out.position = static_cast<int32_t>(next());
      out.value = static_cast<double>(next());
      store.SetOutput(i + 40, out);
      made[i + 40].position = out.position;
      made[i + 40].value = out.value;
    }
  }
  // Two readers, the second a thousand results behind the first.
  for (size_t i = 0; i < made.size() + 1000; ++i) {
    if (i < made.size()) {
      ASSERT_TRUE(same(i)) << "first reader, " << i;
    }
    if (i >= 1000) {
      ASSERT_TRUE(same(i - 1000)) << "second reader, " << i - 1000;
    }
  }
  // A reader that stops part way and goes on after a while: the thread ended meanwhile, the
  // results are the same, and reading on in order decodes ahead again.
  {
    AnalysisResultStore fresh;
    for (const auto& r : made) fresh.push_back(r);
    store = std::move(fresh);
  }
  for (size_t i = 0; i < 400; ++i) ASSERT_TRUE(same(i)) << "before the pause, " << i;
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  bool stopped = false, again = false;
  for (size_t i = 400; i < made.size(); ++i) {
    ASSERT_TRUE(same(i)) << "after the pause, " << i;
    if (!store.decodingAhead()) stopped = true;
    else if (stopped) again = true;
  }
  EXPECT_EQ(stopped, spare);
  EXPECT_EQ(again, spare);
  // Changes while the reader is half way through (in a store that has not seen readers side
  // by side, which make it wait longer before it decodes ahead).
  {
    AnalysisResultStore fresh;
    for (const auto& r : made) fresh.push_back(r);
    store = std::move(fresh);
  }
  const auto halfway = [&] {
    for (size_t i = 0; i < made.size() / 2; ++i) ASSERT_TRUE(same(i)) << "half way, " << i;
    EXPECT_EQ(store.decodingAhead(), spare);
  };
  halfway();
  made.push_back(result());
  store.push_back(made.back());
  for (size_t i = made.size() / 2; i < made.size(); ++i) ASSERT_TRUE(same(i)) << "after push_back, " << i;
  halfway();
  made[1234].maxValue = -1.0f;
  store.Replace(1234, made[1234]);
  for (size_t i = 0; i < made.size(); ++i) ASSERT_TRUE(same(i)) << "after Replace, " << i;
  halfway();
  AnalysisResultStore moved(std::move(store));
  EXPECT_TRUE(store.empty());
  EXPECT_FALSE(store.decodingAhead());
  store = std::move(moved);
  for (size_t i = 0; i < made.size(); ++i) ASSERT_TRUE(same(i)) << "after moving, " << i;
  halfway();
  store.clear();
  EXPECT_TRUE(store.empty());
  EXPECT_FALSE(store.decodingAhead());
  // Not decoding ahead, the same.
  AnalysisResultStore::AllowDecodingAhead(false);
  for (const auto& r : made) store.push_back(r);
  for (size_t i = 0; i < made.size(); ++i) {
    ASSERT_TRUE(same(i)) << "without decoding ahead, " << i;
    ASSERT_FALSE(store.decodingAhead());
  }
  AnalysisResultStore::AllowDecodingAhead(true);
}

// A day of results handed out with their output fields selected, as the calculated channels of
// one analysis read them one channel after the other (each reader writing back what it
// selected): GetSelected gives what Get and SelectOutput give with the output fields as the
// readers before left them, byte for byte, for selections that set every output field (which
// the thread decoding ahead makes itself) and for ones that leave the position as it was, for
// both pressure types, with ends of the record among the results, and with a second reader,
// of another selection, going through the results side by side with the first.
TEST(AnalysisResultStore, ResultsSelectedAheadAreTheResultsAsSelected) {
  for (uint8_t arterial : {uint8_t{1}, uint8_t{0}}) {
    std::vector<BPAnalysisResult> made;
    for (int i = 0; i < 4000; ++i) {
      BPAnalysisResult r = BPAnalysisResult::Zero();
      r.arterial = arterial;
      r.positionBase = 100 * i;
      r.groupEnd = 100 * i + 80;
      r.used = i % 11 == 3 ? 0 : 1 + i % 4;
      r.maxPos = i % 9 - 4;
      r.maxFrac = 0.125f * static_cast<float>(i % 3);
      r.maxValue = 100.0f + static_cast<float>(i % 13);
      r.footPos = -(i % 7);
      r.footFrac = 0.25f * static_cast<float>(i % 4);
      r.footValue = 60.0f + static_cast<float>(i % 5);
      r.minPos = i % 5;
      r.minFrac = 0.5f;
      r.minValue = 5.0f + static_cast<float>(i % 3);
      r.pointPos = -(i % 6);
      r.pointFrac = 0.375f;
      r.pointValue = 12.0f;
      r.maxDpDtPos = 3 + i % 4;
      r.maxDpDt = 900.0f + static_cast<float>(i);
      r.minDpDtPos = 20 + i % 7;
      r.minDpDt = -700.0f - static_cast<float>(i % 9);
      r.meanPressure = 80.0f + 0.5f * static_cast<float>(i % 17);
      r.heartRate = 60.0f + static_cast<float>(i % 31);
      r.cycleDuration = 60.0f / r.heartRate;
      if (i % 1500 == 1499) r = EndOfRecordResult(made.back());
      r.position = 100 * i + 7;  // as measured, before any reader selected
      r.fraction = 0.0f;
      r.value = 1.0;
      made.push_back(r);
    }
    made.push_back(EndOfRecordResult(made.back()));
    AnalysisResultStore store;
    for (const auto& r : made) store.push_back(r);
    // The output fields as the readers so far left them.
    std::vector<BPAnalysisResult> kept = made;
    const auto read = [&](size_t i, const BPAnalysisParams& p, const char* who) {
      BPAnalysisResult want = kept[i];
      if (!want.endOfRecord) SelectOutput(want, p, 0.008);
      BPAnalysisResult got;
      std::memset(&got, 0xA5, sizeof got);
      store.GetSelected(i, got, p, 0.008);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << who << ", arterial " << int(arterial) << ", output "
                                                          << p.outParamNum << ", forced " << int(p.forceAtStart)
                                                          << ", result " << i;
      if (!got.endOfRecord) {
        store.SetOutput(i, got);
        kept[i].position = got.position;
        kept[i].fraction = got.fraction;
        kept[i].value = got.value;
      }
    };
    // One reader per measurement, one after the other; the ones that leave the position come
    // after ones that set it and after the results as measured.
    const std::pair<int32_t, uint8_t> readers[] = {{2, 0}, {4, 1}, {0, 1}, {2, 0}, {1, 1}, {3, 0}, {5, 1}, {8, 1}};
    bool ahead = false;
    for (const auto& [output, forced] : readers) {
      BPAnalysisParams p;
      p.arterial = arterial;
      p.outParamNum = output;
      p.forceAtStart = forced;
      for (size_t i = 0; i < made.size(); ++i) {
        read(i, p, "one reader");
        ahead = ahead || store.decodingAhead();
      }
    }
    EXPECT_EQ(ahead, ORV::UsableProcessors() >= 2);
    // Two readers side by side, the second 600 results behind and of another selection.
    BPAnalysisParams first, second;
    first.arterial = second.arterial = arterial;
    first.outParamNum = 0;
    second.outParamNum = 1;
    for (size_t i = 0; i < made.size() + 600; ++i) {
      if (i < made.size()) read(i, first, "first of two");
      if (i >= 600) read(i - 600, second, "second of two");
    }
    // Readers taking over from one another where the one before stopped, in order: the results
    // decoded ahead for the first one's selection are not the others' (another measurement,
    // another sample interval, and a reader of the results as kept).
    BPAnalysisParams other = first;
    other.outParamNum = 1;
    const size_t quarter = made.size() / 4;
    for (size_t i = 0; i < 2 * quarter; ++i) read(i, first, "before the others");
    for (size_t i = 2 * quarter; i < 3 * quarter; ++i) read(i, other, "taking over");
    for (size_t i = 3 * quarter; i < 3 * quarter + 300; ++i) {
      BPAnalysisResult want = kept[i];
      if (!want.endOfRecord) SelectOutput(want, first, 0.004);
      BPAnalysisResult got;
      store.GetSelected(i, got, first, 0.004);
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "another sample interval, result " << i;
    }
    for (size_t i = 3 * quarter + 300; i < made.size(); ++i)
      EXPECT_TRUE(GivesBack(store, kept, i)) << "reading the results as kept, result " << i;
    // Readers taking runs of results at once and writing back their output fields, in runs of
    // several lengths (across block ends and ends of the record), for selections that set every
    // output field and for ones that leave the position.
    for (const auto& [output, forced] : readers) {
      BPAnalysisParams p;
      p.arterial = arterial;
      p.outParamNum = output;
      p.forceAtStart = forced;
      const size_t lengths[] = {1, 5, 16, 37, 200};
      std::vector<unsigned char> run(200 * sizeof(BPAnalysisResult) + 1);  // read at an odd address
      size_t i = 0;
      for (size_t step = 0; i + 1 < made.size(); ++step) {
        const size_t n = std::min(lengths[step % 5], made.size() - 1 - i);
        store.GetSelectedRun(i, n, run.data() + 1, p, 0.008);
        for (size_t k = 0; k < n; ++k) {
          BPAnalysisResult want = kept[i + k];
          if (!want.endOfRecord) SelectOutput(want, p, 0.008);
          ASSERT_EQ(std::memcmp(run.data() + 1 + k * sizeof want, &want, sizeof want), 0)
              << "a run, output " << output << ", forced " << int(forced) << ", result " << i + k;
          kept[i + k].position = want.position;
          kept[i + k].fraction = want.fraction;
          kept[i + k].value = want.value;
        }
        store.SetOutputs(i, n, run.data() + 1);
        i += n;
      }
    }
    for (size_t i = 0; i < made.size(); ++i) ASSERT_TRUE(GivesBack(store, kept, i)) << "after the runs, result " << i;
    // A reader that takes the results as fast as it can (faster than the thread selects them:
    // it catches up again and again), looked at afterwards.
    BPAnalysisParams fast = first;
    fast.outParamNum = 3;
    std::vector<BPAnalysisResult> got(made.size());
    for (int pass = 0; pass < 3; ++pass) {
      for (size_t i = 0; i < made.size(); ++i) store.GetSelected(i, got[i], fast, 0.008);
      for (size_t i = 0; i < made.size(); ++i) {
        BPAnalysisResult want = kept[i];
        if (!want.endOfRecord) SelectOutput(want, fast, 0.008);
        ASSERT_EQ(std::memcmp(&got[i], &want, sizeof want), 0) << "a fast reader, pass " << pass << ", result " << i;
      }
    }
  }
}

// Words that step by the most a one-byte difference holds and by one more, either way, across
// the ends of the signed and unsigned ranges, every word of a result at once and each word on
// its own: every result comes back byte for byte, in order and at random.
TEST(AnalysisResultStore, GivesBackStepsAtTheLimitsOfASmallDifference) {
  const uint32_t steps[] = {0, 1, 0xFFFFFFFFu, 127, 128, 0xFFFFFF80u /* -128 */, 0xFFFFFF7Fu /* -129 */, 255, 256,
                            0x80000000u, 0x7FFFFFFFu};
  const uint32_t starts[] = {0, 0xFFFFFFFFu, 0x7FFFFFC0u, 0x80000000u, 0x42C80000u /* 100.0f */};
  std::vector<BPAnalysisResult> made;
  for (uint32_t start : starts)
    for (size_t only = 0; only <= 38; ++only) {  // 38: every word steps
      uint32_t words[42];
      for (size_t w = 0; w < 42; ++w) words[w] = start + static_cast<uint32_t>(w);
      for (uint32_t step : steps) {
        for (size_t w = 4; w < 42; ++w)
          if (only == 38 || w - 4 == only) words[w] += step;
        BPAnalysisResult r;
        std::memcpy(&r, words, sizeof r);
        made.push_back(r);
      }
    }
  AnalysisResultStore store;
  for (const auto& r : made) store.push_back(r);
  ASSERT_EQ(store.size(), made.size());
  const auto same = [&](size_t i) { return GivesBack(store, made, i); };
  for (size_t i = 0; i < made.size(); ++i) EXPECT_TRUE(same(i)) << "in order, " << i;
  uint32_t state = 99;
  for (size_t k = 0; k < 500; ++k) {
    state = state * 1664525u + 1013904223u;
    const size_t i = state % made.size();
    EXPECT_TRUE(same(i)) << "at random, " << i;
  }
}

// The first sample of the smallest value below a start, as the plain loop finds it, over every
// stretch of samples with equal values, zeros of both signs, NaNs and infinities, from several
// starts (one that is not a number).
TEST(SampleScan, FirstMinimumBelowIsWhatThePlainLoopFinds) {
  const float nan = std::nanf(""), inf = INFINITY;
  const std::vector<std::vector<float>> samples = {
      {5, 4, 4, 3, 7, 3, 2, 9, 2, 2, 8, 1, 6, 1, 0, 5, 0, -1, 3, -1, 4},
      {0.0f, -0.0f, 1, -0.0f, 0.0f, 2, -0.0f, 0.0f, 0.0f, -0.0f, 3, 0.0f, -0.0f},
      {nan, 3, nan, nan, 2, nan, 2, 1, nan, nan, nan, nan, 1, nan, -inf, 4, -inf, nan},
      {inf, inf, 7, inf, nan, inf, 6, inf, inf, inf, 5, inf, inf, 5, 6},
  };
  const float starts[] = {inf, nan, 2.0f, -inf, 0.0f};
  for (size_t w = 0; w < samples.size(); ++w) {
    const std::vector<float>& s = samples[w];
    const int n = static_cast<int>(s.size());
    for (float start : starts)
      for (int from = 0; from <= n; ++from)
        for (int to = from; to <= n; ++to) {
          float low = start;
          int want = -1;
          for (int i = from; i < to; ++i)
            if (s[static_cast<size_t>(i)] < low) {
              low = s[static_cast<size_t>(i)];
              want = i;
            }
          EXPECT_EQ(scan::FirstMinimumBelow(s.data(), from, to, start), want)
              << "samples " << w << ", start " << start << ", [" << from << ", " << to << ")";
        }
  }
}

// The extremes, the foot and the steepest rise and fall as one plain loop per measurement
// finds them: what MeasureExtremes gives, bit for bit.
void PlainExtremes(const float* s, int n, int a, double dt, BPAnalysisResult& r) {
  const int o = -a;
  float curMax = s[a], curMin = s[a];
  int bestMaxAt = a, bestMinAt = a, curMaxAt = a, curMinAt = a;
  double bestRise = static_cast<double>(s[a]) - s[a];
  for (int i = a - 1; i >= 0; --i) {
    const float v = s[i];
    if (v > curMax) {
      curMax = curMin = v;
      curMaxAt = curMinAt = i;
    } else if (v < curMin) {
      curMin = v;
      curMinAt = i;
      if (static_cast<double>(curMax) - curMin > bestRise) {
        bestRise = static_cast<double>(curMax) - curMin;
        bestMaxAt = curMaxAt;
        bestMinAt = curMinAt;
      }
    }
  }
  const Refined peak = RefinePeak(s, n, bestMaxAt), foot = RefinePeak(s, n, bestMinAt);
  StoreTriple(peak.index, o, r.maxPos, r.maxFrac);
  r.maxValue = static_cast<float>(peak.value);
  StoreTriple(foot.index, o, r.footPos, r.footFrac);
  r.footValue = static_cast<float>(foot.value);
  int minAt = a;
  float low = s[a];
  for (int i = a + 1; i < n; ++i)
    if (s[i] < low) {
      low = s[i];
      minAt = i;
    }
  const Refined lowest = RefinePeak(s, n, minAt);
  StoreTriple(lowest.index, o, r.minPos, r.minFrac);
  r.minValue = static_cast<float>(lowest.value);
  const auto clamp = [n](int i) { return std::clamp(i, 0, n - 1); };
  const int F = clamp(r.footPos - o), P = clamp(r.maxPos - o), M = clamp(r.minPos - o);
  const auto steepest = [&](int from, int to, bool rise, std::int32_t& pos, float& value, std::int32_t none) {
    if (to - from < 3) {
      pos = none;
      SetNoValue(value);
      return;
    }
    int best = from + 1;
    double bestDiff = static_cast<double>(s[best + 1]) - s[best - 1];
    for (int j = from + 2; j <= to - 1; ++j) {
      const double diff = static_cast<double>(s[j + 1]) - s[j - 1];
      if (rise ? diff > bestDiff : diff < bestDiff) {
        bestDiff = diff;
        best = j;
      }
    }
    pos = best + o;
    value = static_cast<float>(bestDiff / (2.0 * dt));
  };
  steepest(F, P, true, r.maxDpDtPos, r.maxDpDt, r.footPos);
  steepest(P, M, false, r.minDpDtPos, r.minDpDt, r.maxPos);
  const double p = s[clamp(r.maxDpDtPos - o)];
  if (IsFiniteBits(r.maxDpDt) && p != 0.0)
    r.contractilityIndex = static_cast<float>(r.maxDpDt / p);
  else
    SetNoValue(r.contractilityIndex);
}

// Waveforms where the scans that pass over samples several at a time are easily wrong: noisy
// cycles whose values repeat (coarse steps), long plateaus, zeros of both signs, a NaN here and
// there, steps so large that their differences overflow in float or round to equal floats, and
// lengths and alignment points, short and long, that leave every remainder of four and eight.
TEST(MeasureExtremes, PassingOverSamplesGivesWhatThePlainLoopsGive) {
  std::uint32_t state = 2024;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  for (int shape = 0; shape < 8; ++shape)
    for (int n = 2; n < 900; n += 1 + shape + n / 8) {
      std::vector<float> s(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const double phase = 2 * kPi * i / std::max(n / 2, 2);
        double v = 80 + 30 * std::sin(phase) + static_cast<double>(next() % 7) - 3;
        if (shape == 1) v = std::round(v / 8) * 8;                     // coarse steps: many ties
        if (shape == 2) v = (i / 9) % 2 ? 50 : 40 + (next() % 3);      // plateaus
        if (shape == 3) v = (next() % 4 == 0) ? ((next() & 1) ? -0.0 : 0.0) : v - 80;
        if (shape == 4 && next() % 11 == 0) v = std::nan("");
        if (shape == 5) v = (next() % 2 ? 3e38 : 1e-3) * std::sin(phase) + (next() % 5);  // float differences overflow
        if (shape == 6) {
          // Differences that are equal in float but not in double (1e8 - 0.001 and 1e8 - 0.002).
          const double values[] = {1e8, -1e8, 0.001, 0.002, 0.003, 0.0};
          v = values[next() % 6];
        }
        if (shape == 7) {
          // A long fall whose steepest differences, -1e8 minus a few thousandths, are one float,
          // down to a minimum at the end.
          v = i < n / 4 ? i : (i % 4 < 2 || i >= n - 4 ? -1e8 : 0.001 * (1 + next() % 3));
          if (i == n - 1) v = -1e8 - 8;
        }
        s[static_cast<size_t>(i)] = static_cast<float>(v);
      }
      for (int a = 0; a < n; a += 1 + n / 23) {
        BPAnalysisResult want = BPAnalysisResult::Zero(), got = BPAnalysisResult::Zero();
        PlainExtremes(s.data(), n, a, 0.001, want);
        MeasureExtremes(s.data(), n, a, 0.001, got);
        EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << "shape " << shape << ", n " << n << ", a " << a;
      }
    }
}

// Sums taken eight at a time are used only where no sum of the samples rounds: then they equal
// the sum taken one sample at a time, bit for bit. Samples whose sums would round (a wide range
// of magnitudes, too many of them), that are not finite, zero or subnormal are refused.
TEST(SampleScan, SumsEightAtATimeOnlyWhereNothingRounds) {
  const auto sequential = [](const std::vector<float>& s) {
    double sum = 0.0;
    for (float x : s) sum += x;
    return sum;
  };
  const auto exact = [](const std::vector<float>& s) {
    return scan::SumsAreExact(s.data(), 0, static_cast<int>(s.size()));
  };
  std::uint32_t state = 77;
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int summed = 0;
  for (int round = 0; round < 400; ++round) {
    const int n = 1 + static_cast<int>(next() % 4000);
    // Magnitudes spread over 2^-6 to 2^(spread - 6), mostly of one sign (so that the sums grow):
    // wide spreads leave too little room.
    const int spread = static_cast<int>(next() % 30);
    std::vector<float> s(static_cast<size_t>(n));
    for (float& x : s) {
      const float mantissa = 1.0f + static_cast<float>(next() % 8388608) / 8388608.0f;
      x = std::ldexp(mantissa, static_cast<int>(next() % static_cast<std::uint32_t>(spread + 1)) - 6) * (next() % 8 ? 1 : -1);
    }
    if (!exact(s)) continue;
    ++summed;
    EXPECT_EQ(BitsOf(scan::SumExact(s.data(), 0, n)), BitsOf(sequential(s))) << "round " << round;
  }
  EXPECT_GT(summed, 100);  // most rounds are summed eight at a time
  std::vector<float> many(4096, 1e6f);
  for (size_t k = 0; k < many.size(); k += 2) many[k] = 1.1f;
  const std::vector<std::vector<float>> refused = {
      {1e8f, 1e-5f},             // magnitudes so far apart that their sum rounds
      {80.0f, std::nanf("")},    // not a number
      {80.0f, INFINITY},         // not finite
      {80.0f, 0.0f},             // zero
      {80.0f, 1e-40f},           // subnormal
      many,                      // too many for the room between 1.1 and 1e6 (at most 1024)
  };
  for (size_t k = 0; k < refused.size(); ++k) EXPECT_FALSE(exact(refused[k])) << k;
  EXPECT_TRUE(exact({100.0f, 1e-5f}));  // 47 bits: no rounding
  EXPECT_TRUE(exact(std::vector<float>(1 << 22, 3.0f)));
}

}  // namespace
