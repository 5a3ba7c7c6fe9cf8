// The device's waveform model: rates, pressures and beat landmarks as configured and as its
// ground truth reports them; streaming and seeding; artefacts and invalid configurations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "device/waveform.h"

namespace {

using quellmar::device::Artefact;
using quellmar::device::ArtefactKind;
using quellmar::device::Beat;
using quellmar::device::Channel;
using quellmar::device::WaveformConfig;
using quellmar::device::WaveformGenerator;

constexpr int kAp = 0, kLv = 1, kEcg = 2;

// A plain peak search: every excursion above `high` (ended by a fall below `low`) gives the
// position of its largest sample. An excursion under way at the first sample or still open at
// the last is not a whole beat.
std::vector<int64_t> Peaks(const std::vector<float>& x, double high, double low) {
  std::vector<int64_t> peaks;
  bool above = !x.empty() && x[0] > low, whole = false;
  int64_t best = 0;
  for (int64_t i = 0; i < static_cast<int64_t>(x.size()); ++i) {
    if (!above && x[i] > high) {
      above = whole = true;
      best = i;
    } else if (above && x[i] < low) {
      above = false;
      if (whole) peaks.push_back(best);
    }
    if (above && x[i] > x[best]) best = i;
  }
  return peaks;
}

// The same search on the negated signal: troughs below `low`, ended by a rise above `high`.
std::vector<int64_t> Troughs(const std::vector<float>& x, double low, double high) {
  std::vector<float> neg(x.size());
  std::transform(x.begin(), x.end(), neg.begin(), [](float v) { return -v; });
  return Peaks(neg, -low, -high);
}

double MeanInterval(const std::vector<int64_t>& p) {
  return static_cast<double>(p.back() - p.front()) / static_cast<double>(p.size() - 1);
}

struct RateCase {
  const char* name;
  double rate, heartRate, variability;
  double systolic, diastolic, lvPeak, lvEdp, lvMinimum, tau;
};

void PrintTo(const RateCase& k, std::ostream* os) { *os << k.name; }

class DeviceWaveformRates : public testing::TestWithParam<RateCase> {};

TEST_P(DeviceWaveformRates, BeatsRatesAndPressuresAreAsConfigured) {
  const RateCase& k = GetParam();
  WaveformConfig c;
  c.sampleRate = k.rate;
  c.heartRate = k.heartRate;
  c.heartRateVariability = k.variability;
  c.systolic = k.systolic;
  c.diastolic = k.diastolic;
  c.lvPeak = k.lvPeak;
  c.lvEdp = k.lvEdp;
  c.lvMinimum = k.lvMinimum;
  c.tau = k.tau;
  c.seed = 7;
  WaveformGenerator g(c);
  const int beats = 60;
  const auto n = static_cast<std::size_t>(beats * 60.0 / k.heartRate * k.rate);
  const auto x = g.Generate(n);
  const int64_t end = static_cast<int64_t>(n);

  const double pulse = k.systolic - k.diastolic;
  const auto apPeaks = Peaks(x[kAp], k.diastolic + 0.8 * pulse, k.diastolic + 0.3 * pulse);
  const auto lvPeaks = Peaks(x[kLv], 0.5 * (k.lvPeak + k.lvEdp), k.lvEdp + 0.1 * (k.lvPeak - k.lvEdp));
  const auto rPeaks = Peaks(x[kEcg], 0.6, 0.2);
  const auto apTroughs = Troughs(x[kAp], k.diastolic + 0.1 * pulse, k.diastolic + 0.8 * pulse);

  // Beats inside a window clear of both ends, by the ground truth and by the search.
  const auto margin = static_cast<int64_t>(2 * k.rate * 60.0 / k.heartRate);  // two beats
  const int64_t from = margin, to = end - margin;
  auto within = [from, to](const std::vector<int64_t>& p) {
    std::vector<int64_t> r;
    std::copy_if(p.begin(), p.end(), std::back_inserter(r), [&](int64_t v) { return v >= from && v < to; });
    return r;
  };
  const auto apIn = within(apPeaks), lvIn = within(lvPeaks), rIn = within(rPeaks);
  auto truth = [&](auto landmark) {
    std::vector<Beat> r;
    for (const Beat& b : g.beats())
      if (landmark(b).sample >= from && landmark(b).sample < to) r.push_back(b);
    return r;
  };
  const auto truthAp = truth([](const Beat& b) { return b.systolic; });
  const auto truthLv = truth([](const Beat& b) { return b.lvPeak; });
  const auto truthEcg = truth([](const Beat& b) { return b.rPeak; });
  ASSERT_GE(truthAp.size(), static_cast<std::size_t>(beats - 5));
  ASSERT_EQ(apIn.size(), truthAp.size());
  ASSERT_EQ(lvIn.size(), truthLv.size());
  ASSERT_EQ(rIn.size(), truthEcg.size());

  // The beat rate the search measures.
  const double expected = k.rate * 60.0 / k.heartRate;
  const double tolerance = k.variability > 0 ? 0.03 : 0.002;
  EXPECT_NEAR(MeanInterval(apPeaks), expected, tolerance * expected);
  EXPECT_NEAR(MeanInterval(lvPeaks), expected, tolerance * expected);
  EXPECT_NEAR(MeanInterval(rPeaks), expected, tolerance * expected);

  // Every found peak sits on a true landmark, with the configured pressures.
  for (std::size_t i = 0; i < truthEcg.size(); ++i) EXPECT_EQ(rIn[i], truthEcg[i].rPeak.sample);
  for (std::size_t i = 0; i < truthAp.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(apIn[i]), static_cast<double>(truthAp[i].systolic.sample), 1.0);
    EXPECT_NEAR(x[kAp][apIn[i]], k.systolic, 0.01 * pulse);
    EXPECT_DOUBLE_EQ(truthAp[i].systolic.value, k.systolic);
    EXPECT_DOUBLE_EQ(truthAp[i].foot.value, k.diastolic);
  }
  for (std::size_t i = 0; i < truthLv.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(lvIn[i]), static_cast<double>(truthLv[i].lvPeak.sample), 1.0);
    EXPECT_NEAR(x[kLv][lvIn[i]], k.lvPeak, 0.01 * k.lvPeak);
    EXPECT_NEAR(x[kLv][truthLv[i].lvOnset.sample], k.lvEdp, 0.02 * k.lvEdp);
    EXPECT_NEAR(x[kLv][truthLv[i].lvMinimum.sample], k.lvMinimum, 0.02 * k.lvMinimum);
  }
  for (auto t : apTroughs) EXPECT_NEAR(x[kAp][t], k.diastolic, 0.005 * k.diastolic);
  const float lowest = *std::min_element(x[kAp].begin(), x[kAp].end());
  const float highest = *std::max_element(x[kAp].begin(), x[kAp].end());
  EXPECT_NEAR(lowest, k.diastolic, 0.005 * k.diastolic);
  EXPECT_NEAR(highest, k.systolic, 0.005 * k.systolic);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceWaveformRates,
    testing::Values(RateCase{"slow_100Hz", 100, 30, 0, 120, 80, 120, 10, 4, 0.04},
                    RateCase{"rest_1kHz", 1000, 75, 0, 120, 80, 125, 12, 5, 0.04},
                    RateCase{"variable_500Hz", 500, 90, 0.08, 140, 70, 140, 8, 3, 0.035},
                    RateCase{"fast_250Hz", 250, 150, 0, 100, 60, 100, 10, 4, 0.025},
                    RateCase{"mouse_10kHz", 10000, 600, 0, 110, 75, 110, 8, 2, 0.008}),
    [](const testing::TestParamInfo<RateCase>& i) { return std::string(i.param.name); });

// Relaxation: the steepest fall of each beat is where the ground truth puts it, and the samples
// from there follow tauB + tauA exp(-t / tau), so a fit recovers tau.
TEST(DeviceWaveform, RelaxationFollowsTheConfiguredTau) {
  for (double tau : {0.02, 0.05, 0.09}) {
    WaveformConfig c;
    c.sampleRate = 2000;
    c.heartRate = 60;
    c.tau = tau;
    c.tauAsymptote = -3;
    WaveformGenerator g(c);
    const auto x = g.Generate(static_cast<std::size_t>(10 * c.sampleRate));
    const auto& lv = x[kLv];
    const auto beats = g.BeatsWithin(Channel::Ventricular, 0, static_cast<int64_t>(lv.size()));
    ASSERT_GE(beats.size(), 8u);
    for (const Beat& b : beats) {
      // Smallest central difference between the peak and the minimum.
      int64_t steepest = b.lvPeak.sample + 1;
      for (int64_t j = b.lvPeak.sample + 1; j < b.lvMinimum.sample; ++j)
        if (lv[j + 1] - lv[j - 1] < lv[steepest + 1] - lv[steepest - 1]) steepest = j;
      EXPECT_LE(std::abs(steepest - b.lvMinDpDt.sample), 1) << "tau " << tau << " beat " << b.index;
      EXPECT_NEAR((lv[steepest + 1] - lv[steepest - 1]) * c.sampleRate / 2, b.minDpDt, 0.03 * -b.minDpDt);
      // Log-linear least squares of (p - B) against time over the exponential.
      double sx = 0, sy = 0, sxx = 0, sxy = 0;
      int m = 0;
      for (int64_t j = b.lvMinDpDt.sample + 1; j < b.lvRelaxEnd.sample; ++j, ++m) {
        const double t = static_cast<double>(j) / c.sampleRate;
        const double y = std::log(lv[j] - b.tauB);
        sx += t, sy += y, sxx += t * t, sxy += t * y;
      }
      ASSERT_GT(m, 10);
      const double slope = (m * sxy - sx * sy) / (m * sxx - sx * sx);
      EXPECT_NEAR(-1.0 / slope, tau, 0.002 * tau);
      EXPECT_DOUBLE_EQ(b.tau, tau);
      EXPECT_DOUBLE_EQ(b.tauB, -3);
    }
  }
}

// The ECG R peak precedes the ventricular upstroke by the configured delay, and the arterial
// foot follows the ventricle's isovolumic contraction.
TEST(DeviceWaveform, EcgLeadsThePressureUpstroke) {
  WaveformConfig c;
  c.heartRate = 70;
  c.rToOnset = 0.04;
  c.pulseDelay = 0.06;
  WaveformGenerator g(c);
  const auto x = g.Generate(10000);
  const auto beats = g.BeatsWithin(Channel::Arterial, 0, 10000);
  ASSERT_GE(beats.size(), 10u);
  for (const Beat& b : beats) {
    EXPECT_NEAR(b.lvOnset.time - b.rPeak.time, 0.04, 1e-12);
    EXPECT_GT(b.foot.time, b.lvOnset.time + 0.06);
    EXPECT_LT(b.rPeak.time, b.lvOnset.time);
    // Up to the onset the ventricle holds its end-diastolic pressure; then it rises.
    EXPECT_NEAR(x[kLv][b.rPeak.sample + 1], b.lvOnset.value, 1e-4);
    EXPECT_GT(x[kLv][b.lvOnset.sample + 40], b.lvOnset.value + 5);
  }
}

// A notch is a local minimum at its landmark; without a dicrotic wave the fall is monotonic.
TEST(DeviceWaveform, DicroticNotch) {
  for (double wave : {0.0, 0.08}) {
    WaveformConfig c;
    c.dicroticWave = wave;
    c.notchLevel = 0.45;
    WaveformGenerator g(c);
    const auto x = g.Generate(8000);
    const auto& ap = x[kAp];
    const auto beats = g.BeatsWithin(Channel::Arterial, 0, 8000);
    ASSERT_GE(beats.size(), 6u);
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
      const Beat& b = beats[i];
      int rises = 0;
      for (int64_t j = b.systolic.sample + 2; j < beats[i + 1].foot.sample; ++j) rises += ap[j] > ap[j - 1];
      if (wave == 0) {
        EXPECT_EQ(b.notch.sample, -1);
        EXPECT_EQ(rises, 0);
      } else {
        EXPECT_GT(rises, 10);
        const int64_t k = b.notch.sample;
        EXPECT_LE(ap[k], ap[k - 1]);
        EXPECT_LE(ap[k], ap[k + 1]);
        EXPECT_NEAR(ap[k], 80 + 0.45 * 40, 0.05);
      }
    }
  }
}

WaveformConfig Busy(uint64_t seed) {
  WaveformConfig c;
  c.seed = seed;
  c.sampleRate = 400;
  c.heartRate = 95;
  c.heartRateVariability = 0.1;
  c.pressureVariability = 0.03;
  c.noise = {1.5, 0.8, 0.05};
  c.drift = {4, 2, 0.2};
  c.driftPeriod = 3;
  c.artefacts = {Artefact{ArtefactKind::Flush, Channel::Arterial, 2.0, 0.5, 280},
                 Artefact{ArtefactKind::Saturation, Channel::Ecg, 4.0, 0.25, 0}};
  return c;
}

// Any split into blocks gives exactly the samples of one call; skipping a channel changes no
// other channel. The second configuration runs long enough (over a thousand beats) for the
// generator to let go of the shapes of passed beats.
TEST(DeviceWaveform, ChunksContinueSeamlessly) {
  WaveformConfig fast = Busy(3);
  fast.sampleRate = 100;
  fast.heartRate = 300;
  fast.tau = 0.01;
  for (const WaveformConfig& config : {Busy(3), fast}) {
    const std::size_t total = config.sampleRate == 100 ? 24000 : 4000;
    WaveformGenerator whole(config);
    const auto expected = whole.Generate(total);
    for (std::size_t step : {1u, 7u, 160u, 999u}) {
      WaveformGenerator g(config);
      std::vector<float> got[3];
      for (auto& v : got) v.resize(total);
      std::size_t at = 0, turn = 0;
      while (at < total) {
        // Alternate the block size with empty blocks and an ECG-less block.
        const std::size_t n = std::min(total - at, (turn % 3 == 1) ? 0 : step + turn % 5);
        std::array<float*, 3> out{got[kAp].data() + at, got[kLv].data() + at,
                                  turn % 4 == 2 ? nullptr : got[kEcg].data() + at};
        g.Generate(n, out);
        // A skipped block of the ECG is not compared.
        if (!out[kEcg]) std::copy_n(expected[kEcg].data() + at, n, got[kEcg].data() + at);
        at += n;
        ++turn;
      }
      EXPECT_EQ(g.position(), static_cast<int64_t>(total));
      for (int c = 0; c < 3; ++c)
        EXPECT_EQ(0, std::memcmp(got[c].data(), expected[c].data(), total * sizeof(float))) << "step " << step;
      ASSERT_EQ(g.beats().size(), whole.beats().size());
      EXPECT_EQ(g.beats().back().rPeak.sample, whole.beats().back().rPeak.sample);
    }
  }
}

TEST(DeviceWaveform, SeedDeterminesTheSignal) {
  auto a = WaveformGenerator(Busy(11)).Generate(3000);
  auto b = WaveformGenerator(Busy(11)).Generate(3000);
  auto d = WaveformGenerator(Busy(12)).Generate(3000);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(a[c], b[c]);
    EXPECT_NE(a[c], d[c]);
  }
  // The beats differ too, not just the noise.
  WaveformGenerator g1(Busy(11)), g2(Busy(12));
  g1.Generate(3000);
  g2.Generate(3000);
  EXPECT_NE(g1.beats()[3].interval, g2.beats()[3].interval);
}

// The device as the host presents it varies from beat to beat and carries measurement noise, both
// small and drawn from the seed: intervals spread by about 3 % of the mean (0.8 s), the beats'
// pressure level by about 2 %, the noise is what remains against the same device without noise
// (the same beats: the noise has streams of its own), and another seed gives other beats.
TEST(DeviceWaveform, TheDefaultDeviceVariesFromBeatToBeatAndIsNoisy) {
  const WaveformConfig device = quellmar::device::DefaultDevice();
  WaveformConfig quiet = device;
  quiet.noise = {0, 0, 0};
  const std::size_t n = 400000;  // 400 s: about 500 beats
  WaveformGenerator g(device), q(quiet);
  const auto a = g.Generate(n);
  const auto b = q.Generate(n);
  double sq[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) sq[c] += (a[c][i] - b[c][i]) * (a[c][i] - b[c][i]);
  EXPECT_NEAR(std::sqrt(sq[kAp] / n), 0.02, 0.001);
  EXPECT_NEAR(std::sqrt(sq[kLv] / n), 0.02, 0.001);
  EXPECT_NEAR(std::sqrt(sq[kEcg] / n), 0.01, 0.0005);
  double sum = 0, sum2 = 0, level = 0, level2 = 0;
  const std::vector<Beat>& beats = g.beats();
  ASSERT_GT(beats.size(), 450u);
  for (const Beat& beat : beats) {
    sum += beat.interval, sum2 += beat.interval * beat.interval;
    level += beat.level, level2 += beat.level * beat.level;
  }
  const double count = static_cast<double>(beats.size());
  EXPECT_NEAR(sum / count, 0.8, 0.005);
  EXPECT_NEAR(std::sqrt(sum2 / count - (sum / count) * (sum / count)), 0.024, 0.004);
  EXPECT_NEAR(level / count, 1.0, 0.015);
  EXPECT_NEAR(std::sqrt(level2 / count - (level / count) * (level / count)), 0.02, 0.008);
  WaveformConfig other = device;
  other.seed = device.seed + 1;
  WaveformGenerator h(other);
  h.Generate(8000);
  EXPECT_NE(h.beats()[2].interval, beats[2].interval);
}

// Noise and drift are added to the clean waveform with the configured size.
TEST(DeviceWaveform, NoiseAndDrift) {
  WaveformConfig clean;
  clean.sampleRate = 200;
  WaveformConfig noisy = clean;
  noisy.noise = {2.0, 0, 0};
  noisy.drift = {0, 5.0, 0};
  noisy.driftPeriod = 10;
  const std::size_t n = 20000;  // 100 s: ten drift periods
  const auto a = WaveformGenerator(clean).Generate(n);
  const auto b = WaveformGenerator(noisy).Generate(n);
  double sum = 0, sq = 0, lo = 0, hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = b[kAp][i] - a[kAp][i];
    sum += d, sq += d * d;
    const double e = b[kLv][i] - a[kLv][i];
    lo = std::min(lo, e), hi = std::max(hi, e);
  }
  EXPECT_NEAR(sum / n, 0.0, 0.05);
  EXPECT_NEAR(std::sqrt(sq / n), 2.0, 0.05);
  EXPECT_NEAR(lo, -5.0, 0.01);
  EXPECT_NEAR(hi, 5.0, 0.01);
  EXPECT_EQ(a[kEcg], b[kEcg]);
}

// A flush reads its pressure, saturation the range limit, and every sample stays in range.
TEST(DeviceWaveform, ArtefactsAndClipping) {
  WaveformConfig c;
  c.systolic = 190;
  c.range[kAp] = {-20, 180};
  c.artefacts = {Artefact{ArtefactKind::Flush, Channel::Arterial, 1.0, 0.5, 170},
                 Artefact{ArtefactKind::Saturation, Channel::Ventricular, 2.0, 0.1, 0}};
  WaveformGenerator g(c);
  const auto x = g.Generate(4000);
  for (int64_t i = 1000; i < 1500; ++i) ASSERT_EQ(x[kAp][i], 170.0f) << i;
  EXPECT_NE(x[kAp][999], 170.0f);
  EXPECT_NE(x[kAp][1500], 170.0f);
  for (int64_t i = 2000; i < 2100; ++i) ASSERT_EQ(x[kLv][i], 300.0f) << i;
  EXPECT_LT(x[kLv][2100], 300.0f);
  int clipped = 0;
  for (float v : x[kAp]) {
    ASSERT_LE(v, 180.0f);
    clipped += v == 180.0f;
  }
  EXPECT_GT(clipped, 20);  // each systole is cut flat
}

TEST(DeviceWaveform, InvalidConfigurationsAreRefused) {
  struct Bad {
    const char* what;
    void (*change)(WaveformConfig&);
  };
  const Bad cases[] = {
      {"rate 99 Hz", [](WaveformConfig& c) { c.sampleRate = 99; }},
      {"rate 10001 Hz", [](WaveformConfig& c) { c.sampleRate = 10001; }},
      {"rate NaN", [](WaveformConfig& c) { c.sampleRate = std::nan(""); }},
      {"29 per minute", [](WaveformConfig& c) { c.heartRate = 29; }},
      {"601 per minute", [](WaveformConfig& c) { c.heartRate = 601; }},
      {"systolic below diastolic", [](WaveformConfig& c) { c.systolic = 70; }},
      {"EDP above peak", [](WaveformConfig& c) { c.lvEdp = 130; }},
      {"asymptote above minimum", [](WaveformConfig& c) { c.tauAsymptote = 5; }},
      {"tau too long for 600 per minute", [](WaveformConfig& c) { c.heartRate = 600; }},
      {"negative noise", [](WaveformConfig& c) { c.noise[1] = -1; }},
      {"empty range", [](WaveformConfig& c) { c.range[2] = {1, 1}; }},
      {"artefact with negative duration",
       [](WaveformConfig& c) { c.artefacts.push_back({ArtefactKind::Flush, Channel::Arterial, 1, -1, 300}); }},
      {"artefact on no channel",
       [](WaveformConfig& c) { c.artefacts.push_back({ArtefactKind::Flush, static_cast<Channel>(3), 1, 1, 300}); }},
  };
  EXPECT_EQ(WaveformGenerator::Validate(WaveformConfig{}), "");
  for (const auto& b : cases) {
    WaveformConfig c;
    b.change(c);
    EXPECT_NE(WaveformGenerator::Validate(c), "") << b.what;
    EXPECT_THROW(WaveformGenerator g(c), std::invalid_argument) << b.what;
  }
  // The extremes of the documented ranges are accepted.
  WaveformConfig fast;
  fast.heartRate = 600;
  fast.tau = 0.008;
  fast.sampleRate = 10000;
  EXPECT_EQ(WaveformGenerator::Validate(fast), "");
  WaveformConfig slow;
  slow.heartRate = 30;
  slow.sampleRate = 100;
  slow.heartRateVariability = 0.2;
  EXPECT_EQ(WaveformGenerator::Validate(slow), "");
}

}  // namespace
