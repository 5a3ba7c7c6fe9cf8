// Averaging and measuring the simulated device's cycles, whose every beat's true landmarks are
// known: ventricular pressure with its EDP from the pressure and from the ECG and its tau, and
// arterial pressure with its notch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/measure/measure.h"
#include "analysis/measure/no_value.h"
#include "device/waveform.h"
#include "tests/analysis/b1_support.h"

namespace {

using namespace BPEnums;
using quellmar::device::Beat;
using quellmar::device::Channel;
using quellmar::device::WaveformConfig;
using quellmar::device::WaveformGenerator;

class VectorEcg final : public EcgReader {
 public:
  explicit VectorEcg(const std::vector<float>& x) : x_(x) {}
  bool Read(std::int32_t from, std::int32_t to, std::vector<float>& out) override {
    if (from < 0 || to > static_cast<std::int32_t>(x_.size()) || from > to) return false;
    out.assign(x_.begin() + from, x_.begin() + to);
    return true;
  }

 private:
  const std::vector<float>& x_;
};

struct Recording {
  std::vector<float> ap, lv, ecg;
  std::vector<Beat> beats;
  double dt;
};

Recording Generate(const WaveformConfig& config, double seconds) {
  WaveformGenerator gen(config);
  auto n = static_cast<std::size_t>(seconds * config.sampleRate);
  auto x = gen.Generate(n);
  Recording r{std::move(x[0]), std::move(x[1]), std::move(x[2]), {}, 1.0 / config.sampleRate};
  r.beats = gen.BeatsWithin(Channel::Ventricular, 0, static_cast<int64_t>(n));
  return r;
}

// The true beat whose R peak lies in [from, to).
const Beat* BeatBetween(const std::vector<Beat>& beats, std::int64_t from, std::int64_t to) {
  for (const Beat& b : beats)
    if (b.rPeak.sample >= from && b.rPeak.sample < to) return &b;
  return nullptr;
}

TEST(DeviceCycles, VentricularEdpDpDtAndTau) {
  WaveformConfig c;
  c.sampleRate = 1000;
  c.heartRate = 72;
  c.lvPeak = 110;
  c.lvEdp = 12;
  c.lvMinimum = 5;
  c.tau = 0.045;
  c.tauAsymptote = 2;
  Recording rec = Generate(c, 16);
  std::vector<std::int32_t> peaks;
  for (const Beat& b : rec.beats) peaks.push_back(static_cast<std::int32_t>(b.lvPeak.sample));
  std::vector<AlignEntry> align = b1::AlignRecords(rec.lv, peaks, true);
  ASSERT_GE(align.size(), 12u);
  AverageParams ap;
  ap.numToAvg = 3;
  b1::Averaged avg = b1::AverageRecord(rec.lv, align, ap, rec.dt);
  ASSERT_GE(avg.events.size(), 3u);
  VectorEcg ecg(rec.ecg);

  for (std::size_t g = 0; g < avg.events.size(); ++g) {
    SCOPED_TRACE(testing::Message() << "group " << g);
    const BPAverageEvent& e = *avg.events[g];
    ASSERT_EQ(e.AcceptedCount(), 3);
    // The beat of the group's second alignment record: its cycle runs from its peak; the EDP
    // before that peak belongs to the same beat.
    const AlignEntry& r1 = e.records[1];
    const Beat* truth = BeatBetween(rec.beats, r1.cycleStart - 600, r1.cycleStart);
    ASSERT_TRUE(truth);

    BPAnalysisParams p;
    p.useB = 1;
    BPAnalysisResult r = AnalyzeCycle(e.View(), p, rec.dt, nullptr);
    EXPECT_NEAR(r.maxValue, truth->lvPeak.value, 0.3);
    EXPECT_NEAR(r.minValue, truth->lvMinimum.value, 0.3);
    EXPECT_NEAR(r.heartRate, c.heartRate, 0.5);
    EXPECT_NEAR(r.minDpDt, truth->minDpDt, std::fabs(truth->minDpDt) * 0.03);
    // The steepest fall at the start of the exponential, within a sample.
    const double minDpDtSample = r.positionBase + r.minDpDtPos;
    EXPECT_NEAR(minDpDtSample, static_cast<double>(truth->lvMinDpDt.sample), 1.5);
    // EDP from the pressure: the knee of the upstroke.
    EXPECT_NEAR(r.pointValue, truth->lvOnset.value, 1.0);
    EXPECT_NEAR(r.positionBase + r.pointPos, static_cast<double>(truth->lvOnset.sample), 20);
    ASSERT_TRUE(r.fitOk);
    EXPECT_NEAR(r.tau, truth->tau, truth->tau * 0.02);
    EXPECT_NEAR(r.tauB, truth->tauB, 0.3);
    EXPECT_TRUE(IsFiniteBits(r.irpAvgDpDt));
    EXPECT_LT(r.irpAvgDpDt, 0.0f);

    // EDP from the ECG maximum: at the R peak, where the end-diastolic pressure is held.
    p.ecgMode = 1;
    BPAnalysisResult q = AnalyzeCycle(e.View(), p, rec.dt, &ecg);
    EXPECT_NEAR(q.positionBase + q.pointPos + q.pointFrac, static_cast<double>(truth->rPeak.sample), 2);
    EXPECT_NEAR(q.pointValue, truth->lvOnset.value, 0.3);
    ASSERT_TRUE(q.fitOk);
    EXPECT_NEAR(q.tau, truth->tau, truth->tau * 0.02);
  }
}

TEST(DeviceCycles, VentricularWithNoiseAndVariability) {
  WaveformConfig c;
  c.sampleRate = 1000;
  c.seed = 7;
  c.heartRate = 80;
  c.heartRateVariability = 0.04;
  c.pressureVariability = 0.02;
  c.tau = 0.05;
  c.tauAsymptote = 1;
  c.noise = {0.0, 0.15, 0.0};
  Recording rec = Generate(c, 30);
  std::vector<std::int32_t> peaks = b1::Peaks(rec.lv, 60, 30);
  std::vector<AlignEntry> align = b1::AlignRecords(rec.lv, peaks, true);
  AverageParams ap;
  ap.numToAvg = 4;
  b1::Averaged avg = b1::AverageRecord(rec.lv, align, ap, rec.dt);
  ASSERT_GE(avg.events.size(), 6u);
  int fitted = 0;
  for (const AverageEventRef& e : avg.events) {
    BPAnalysisParams p;
    p.useB = 1;
    BPAnalysisResult r = AnalyzeCycle(e->View(), p, rec.dt, nullptr);
    // Noise makes the knee search stop early on the upstroke: a bias of up to a few mmHg.
    EXPECT_NEAR(r.pointValue, c.lvEdp, 3.0);
    EXPECT_NEAR(r.maxValue, c.lvPeak, 0.05 * c.lvPeak);
    if (r.fitOk) {
      ++fitted;
      EXPECT_NEAR(r.tau, c.tau, c.tau * 0.1);
    }
  }
  EXPECT_GE(fitted, static_cast<int>(avg.events.size()) - 1);
}

TEST(DeviceCycles, ArterialPressuresAndNotch) {
  WaveformConfig c;
  c.sampleRate = 500;
  c.heartRate = 66;
  c.systolic = 132;
  c.diastolic = 78;
  c.notchLevel = 0.45;
  c.dicroticWave = 0.08;
  Recording rec = Generate(c, 20);
  std::vector<Beat> beats;
  {
    WaveformGenerator gen(c);
    gen.Generate(rec.ap.size());
    beats = gen.BeatsWithin(Channel::Arterial, 0, static_cast<int64_t>(rec.ap.size()));
  }
  std::vector<std::int32_t> peaks;
  for (const Beat& b : beats) peaks.push_back(static_cast<std::int32_t>(b.systolic.sample));
  std::vector<AlignEntry> align = b1::AlignRecords(rec.ap, peaks, false);
  AverageParams ap;
  ap.numToAvg = 2;
  b1::Averaged avg = b1::AverageRecord(rec.ap, align, ap, rec.dt);
  ASSERT_GE(avg.events.size(), 4u);
  BPAnalysisParams p;
  p.arterial = 1;
  for (const AverageEventRef& e : avg.events) {
    BPAnalysisResult r = AnalyzeCycle(e->View(), p, rec.dt, nullptr);
    EXPECT_NEAR(r.maxValue, c.systolic, 0.3);
    EXPECT_NEAR(r.footValue, c.diastolic, 0.3);
    ASSERT_TRUE(r.notchFound());
    EXPECT_NEAR(r.pointValue, c.diastolic + c.notchLevel * (c.systolic - c.diastolic), 0.6);
    EXPECT_NEAR(r.heartRate, c.heartRate, 0.3);
    EXPECT_GT(r.ejectionDuration(), 0.2f);
    EXPECT_LT(r.ejectionDuration(), 0.4f);
    EXPECT_GT(r.meanPressure, c.diastolic);
    EXPECT_LT(r.meanPressure, c.systolic);
  }
}

}  // namespace
