// PeakCyc: what counts as a cycle peak, where it is placed, artefacts, and streaming.
#include "builtins/peakcyc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "tests/host/builtins/peak_signals.h"

namespace quellmar::builtins {
namespace {

using device::Channel;
using peaktest::Compare;
using peaktest::Describe;
using peaktest::Device;
using peaktest::FromDevice;
using peaktest::Knots;

PeakCycParams Height(double h, double period = 0.0) {
  PeakCycParams p;
  p.minPeakHeight = h;
  p.minPeakPeriod = period;
  return p;
}

std::vector<double> Times(const std::vector<PeakEvent>& peaks, double rate) {
  std::vector<double> t;
  for (const PeakEvent& p : peaks) t.push_back(p.time() / rate);
  return t;
}

TEST(PeakCyc, RefusesBadParameters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(PeakDetector(0.0, Height(20)), std::invalid_argument);
  EXPECT_THROW(PeakDetector(nan, Height(20)), std::invalid_argument);
  EXPECT_THROW(PeakDetector(0.99e-7, Height(20)), std::invalid_argument);
  EXPECT_THROW(PeakDetector(1001.0, Height(20)), std::invalid_argument);
  EXPECT_THROW(PeakDetector(0.001, Height(0)), std::invalid_argument);
  EXPECT_THROW(PeakDetector(0.001, Height(-5)), std::invalid_argument);
  EXPECT_THROW(PeakDetector(0.001, Height(nan)), std::invalid_argument);
  EXPECT_THROW(PeakDetector(0.001, Height(20, -0.1)), std::invalid_argument);
  EXPECT_THROW(PeakDetector(0.001, Height(20, std::numeric_limits<double>::infinity())), std::invalid_argument);
  EXPECT_NO_THROW(PeakDetector(0.001, Height(20, 0.25)));
}

TEST(PeakCyc, SineHasOnePeakPerPeriod) {
  // 5 sin(10 t) at 1 kHz, minimum height 0.5: peaks at (pi/2 + 2 pi k) / 10 s, value 5.
  std::vector<float> x(26123);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(5.0 * std::sin(10.0 * static_cast<double>(i) / 1000.0));
  const auto peaks = PeakDetector::Detect(x.data(), x.size(), 0.001, Height(0.5));
  ASSERT_EQ(peaks.size(), 42u);
  for (std::size_t k = 0; k < peaks.size(); ++k) {
    const double truth = (1.5707963267948966 + 6.283185307179586 * static_cast<double>(k)) * 100.0;
    EXPECT_NEAR(peaks[k].time(), truth, 0.05) << "peak " << k;
    EXPECT_EQ(peaks[k].position, std::llround(truth));
    EXPECT_LE(std::abs(peaks[k].fraction), 0.5f);
    EXPECT_NEAR(peaks[k].value, 5.0, 1e-3);
  }
}

TEST(PeakCyc, WhatCountsAsACyclePeak) {
  // Knots at 100 Hz (no detection smoothing at this rate), minimum height 20. Each case lists
  // the knots and the times of the peaks that count.
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> knots;
    std::vector<double> peaks;
  };
  const Case cases[] = {
      {"beats with a small dicrotic wave",
       {{0, 80}, {0.2, 120}, {0.4, 95}, {0.5, 100}, {0.9, 80}, {1.1, 120}, {1.3, 95}, {1.4, 100}, {1.8, 80},
        {2.0, 120}, {2.4, 80}},
       {0.2, 1.1, 2.0}},
      {"a rise of just the minimum height counts",
       {{0, 80}, {0.2, 100}, {0.5, 80}, {0.7, 99.9}, {1.0, 80}, {1.2, 100}, {1.6, 80}},
       {0.2, 1.2}},
      // A premature beat that rises a minimum height above its trough and falls at least half of
      // it before the next beat's upstroke is a beat of its own.
      {"premature beat with half a height of fall",
       {{0, 80}, {0.2, 120}, {0.5, 80}, {0.65, 105}, {0.75, 94}, {1.0, 125}, {1.4, 80}},
       {0.2, 0.65, 1.0}},
      // With less than half a height of fall it is a shoulder of the next beat.
      {"shoulder with too little fall",
       {{0, 80}, {0.2, 120}, {0.5, 80}, {0.65, 105}, {0.75, 96}, {1.0, 125}, {1.4, 80}},
       {0.2, 1.0}},
      // A maximum that fell half a height is held while a higher one follows; when its dip turns
      // out to be no trough (no full rise after it), the higher maximum is the one peak.
      {"second, higher maximum without a full rise",
       {{0, 80}, {0.2, 110}, {0.3, 99}, {0.4, 118}, {0.6, 80}, {0.8, 120}, {1.2, 80}},
       {0.4, 0.8}},
      // At the record's edges half a minimum height of the cut-off side is enough.
      {"record starts on a peak", {{0, 109}, {0.1, 120}, {0.4, 80}, {0.6, 120}, {1.0, 80}}, {0.1, 0.6}},
      {"record starts just after a peak", {{0, 119}, {0.4, 80}, {0.6, 120}, {1.0, 80}}, {0.6}},
      {"record ends after a peak", {{0, 80}, {0.2, 120}, {0.5, 80}, {0.7, 120}, {0.8, 109}}, {0.2, 0.7}},
      {"record ends on the upstroke", {{0, 80}, {0.2, 120}, {0.5, 80}, {0.8, 120}}, {0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> x = Knots(c.knots, 100.0);
    const auto peaks = PeakDetector::Detect(x.data(), x.size(), 0.01, Height(20));
    const std::vector<double> t = Times(peaks, 100.0);
    ASSERT_EQ(t.size(), c.peaks.size()) << testing::PrintToString(t);
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.peaks[i], 0.006) << "peak " << i;
  }
}

TEST(PeakCyc, MinimumPeriodMergesIntoTheHigherPeak) {
  // Peaks at 0.2 (110), 0.55 (120), 0.9 (105) and 1.6 s (115), each rising 30 from its trough.
  const std::vector<std::pair<double, double>> knots = {{0, 80},    {0.2, 110}, {0.35, 80}, {0.55, 120}, {0.7, 75},
                                                        {0.9, 105}, {1.3, 80},  {1.6, 115}, {2.0, 80}};
  const std::vector<float> x = Knots(knots, 100.0);
  struct Case {
    double period;
    std::vector<double> peaks;
  };
  const Case cases[] = {{0.0, {0.2, 0.55, 0.9, 1.6}},
                        {0.3, {0.2, 0.55, 0.9, 1.6}},
                        {0.4, {0.55, 1.6}},  // 0.2 and 0.55 merge to 0.55, which also takes 0.9
                        {1.5, {0.55}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "period " << c.period);
    const std::vector<double> t = Times(PeakDetector::Detect(x.data(), x.size(), 0.01, Height(20, c.period)), 100.0);
    ASSERT_EQ(t.size(), c.peaks.size()) << testing::PrintToString(t);
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.peaks[i], 0.006);
  }
}

struct GridCase {
  double rate, heartRate;
  Channel channel;
  double noise;
  double worst;  // samples; 0 means every peak on or next to its nearest sample
};

// Every beat found once; clean signals are placed within a sample, noisy ones within `worst`.
void ExpectBeats(const GridCase& c) {
  SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.heartRate << " per minute, "
                                  << (c.channel == Channel::Arterial ? "arterial" : "ventricular") << ", noise "
                                  << c.noise);
  auto config = Device(c.rate, c.heartRate);
  config.noise[static_cast<int>(c.channel)] = c.noise;
  const double seconds = std::max(8.0, 40.0 * 60.0 / c.heartRate);
  const peaktest::Signal s = FromDevice(config, seconds, c.channel);
  const auto peaks = PeakDetector::Detect(s.samples.data(), s.samples.size(), 1.0 / c.rate, Height(20));
  // A noisy ventricular peak lies somewhere on the plateau of its top.
  const bool plateau = c.channel == Channel::Ventricular && c.noise > 0;
  const peaktest::Match m = Compare(s, peaks, 0.0, plateau ? 0.3 : 0.1);
  EXPECT_EQ(m.missed, 0) << Describe(m);
  EXPECT_EQ(m.doubled, 0) << Describe(m);
  EXPECT_EQ(m.extra, 0) << Describe(m);
  EXPECT_EQ(static_cast<int>(peaks.size()), m.truth) << Describe(m);
  if (c.worst == 0) {
    EXPECT_EQ(m.beyond1, 0) << Describe(m);
  } else if (!plateau) {
    EXPECT_LE(m.worst, c.worst) << Describe(m);
  }
}

// Every rate a recording may have is taken, up to 10 MHz: 5 sin(2 pi 20 t) over 0.26 s has its
// five peaks at (1/4 + k) / 20 s, value 5.
TEST(PeakCyc, ASineAtTheHighestRatesHasOnePeakPerPeriod) {
  for (double rate : {1e6, 1.5e6, 1e7}) {
    SCOPED_TRACE(rate);
    std::vector<float> x(static_cast<std::size_t>(0.26 * rate));
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(5.0 * std::sin(2 * M_PI * 20.0 * static_cast<double>(i) / rate));
    const auto peaks = PeakDetector::Detect(x.data(), x.size(), 1.0 / rate, Height(0.5));
    ASSERT_EQ(peaks.size(), 5u);
    for (std::size_t k = 0; k < peaks.size(); ++k) {
      EXPECT_NEAR(peaks[k].time() / rate, (0.25 + static_cast<double>(k)) / 20.0, 1e-5) << "peak " << k;
      EXPECT_NEAR(peaks[k].value, 5.0, 1e-3);
    }
  }
}

TEST(PeakCyc, CleanDeviceBeatsAtEveryRate) {
  for (double rate : {100.0, 1000.0, 10000.0})
    for (double hr : {30.0, 75.0, 200.0, 450.0, 600.0})
      for (Channel ch : {Channel::Arterial, Channel::Ventricular}) {
        // At 10 kHz and rodent rates the ventricular corner is placed within 0.2 ms.
        const bool corner = rate == 10000.0 && hr >= 450.0 && ch == Channel::Ventricular;
        ExpectBeats({rate, hr, ch, 0.0, corner ? 2.0 : 0.0});
      }
}

TEST(PeakCyc, NoisyDeviceBeats) {
  // Noise of deviation 0.2 to 2 mmHg. Counts are exact throughout. The arterial peak stays
  // within a sample where the noise is small against the curvature of the top; elsewhere its
  // error is what the noise allows on a top this flat (a few milliseconds). The ventricular
  // top is a plateau that falls less than 1 mmHg in up to 150 ms, so with noise only the count
  // is checked there.
  const GridCase cases[] = {
      {250, 75, Channel::Arterial, 0.2, 0},     {1000, 200, Channel::Arterial, 0.2, 0},
      {250, 600, Channel::Arterial, 0.5, 0},    {100, 120, Channel::Arterial, 0.5, 0},
      {1000, 450, Channel::Arterial, 0.5, 0},   {250, 30, Channel::Arterial, 0.2, 3},
      {250, 75, Channel::Arterial, 0.5, 2},     {1000, 75, Channel::Arterial, 0.5, 3},
      {1000, 75, Channel::Arterial, 2.0, 10},   {1000, 600, Channel::Arterial, 2.0, 3},
      {10000, 120, Channel::Arterial, 0.5, 12}, {1000, 75, Channel::Ventricular, 2.0, 1},
      {250, 450, Channel::Ventricular, 1.0, 1},
  };
  for (const GridCase& c : cases) ExpectBeats(c);
}

TEST(PeakCyc, ArtefactsAreNoBeats) {
  struct Case {
    const char* what;
    device::WaveformConfig config;
    Channel channel;
  };
  std::vector<Case> cases;
  {
    auto c = Device(1000, 75, 3);
    c.noise[0] = 0.3;
    c.artefacts.push_back({device::ArtefactKind::Flush, Channel::Arterial, 10.3, 4.0, 300});
    c.artefacts.push_back({device::ArtefactKind::Flush, Channel::Arterial, 30.1, 0.6, 250});
    cases.push_back({"flushes of 4 s and 0.6 s", c, Channel::Arterial});
  }
  {
    auto c = Device(1000, 75, 4);
    c.artefacts.push_back({device::ArtefactKind::Saturation, Channel::Arterial, 20.0, 3.0, 0});
    cases.push_back({"amplifier saturated for 3 s", c, Channel::Arterial});
  }
  {
    auto c = Device(1000, 400, 6);
    c.artefacts.push_back({device::ArtefactKind::Flush, Channel::Arterial, 10.3, 0.6, 300});
    cases.push_back({"flush at a rodent rate", c, Channel::Arterial});
  }
  {
    auto c = Device(500, 75, 7);
    c.noise[1] = 1.0;
    c.artefacts.push_back({device::ArtefactKind::Saturation, Channel::Ventricular, 20.0, 2.0, 0});
    cases.push_back({"ventricular saturation", c, Channel::Ventricular});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const peaktest::Signal s = FromDevice(c.config, 45.0, c.channel);
    const auto peaks = PeakDetector::Detect(s.samples.data(), s.samples.size(), 1.0 / s.rate, Height(20));
    // No peak inside an artefact; every beat more than one interval away from one found once.
    for (const PeakEvent& p : peaks)
      for (const auto& a : c.config.artefacts)
        EXPECT_FALSE(p.time() / s.rate >= a.start && p.time() / s.rate < a.start + a.duration)
            << p.time() / s.rate << " s";
    peaktest::Signal clean = s;
    clean.times.clear();
    clean.nearest.clear();
    clean.intervals.clear();
    for (std::size_t b = 0; b < s.times.size(); ++b) {
      const double t = s.times[b] / s.rate;
      bool near = false;
      for (const auto& a : c.config.artefacts)
        near = near || (t > a.start - s.intervals[b] && t < a.start + a.duration + s.intervals[b]);
      if (!near) {
        clean.times.push_back(s.times[b]);
        clean.nearest.push_back(s.nearest[b]);
        clean.intervals.push_back(s.intervals[b]);
      }
    }
    const peaktest::Match m = Compare(clean, peaks, 0.5, c.channel == Channel::Ventricular ? 0.3 : 0.1);
    EXPECT_EQ(m.missed, 0) << Describe(m);
    EXPECT_EQ(m.doubled, 0) << Describe(m);
    // Besides them, at most the beat just before and just after each artefact.
    int inner = 0;
    for (const PeakEvent& p : peaks)
      if (p.time() >= 0.5 * s.rate && p.time() < static_cast<double>(s.samples.size()) - 0.5 * s.rate) ++inner;
    EXPECT_LE(inner, m.truth + 2 * static_cast<int>(c.config.artefacts.size()));
  }
}

// A burst of narrow spikes (an electrical artefact: four peaks 25 ms apart) is no rhythm to
// judge the beats after it by. Before, its 25 ms intervals made the flat-top limit 15 ms, every
// later beat (whose top spans more) was left out as flat, and no accepted beat ever renewed the
// intervals: the rest of the record had no cycles (as over the aortic pressure of prime_lv at a
// minimum height of 8, 39 s without a cycle). Now at most the beat right after the burst is lost.
TEST(PeakCyc, ABurstOfSpikesDoesNotHideTheBeatsAfterIt) {
  auto c = Device(1000, 75, 3);
  peaktest::Signal s = FromDevice(c, 45.0, Channel::Arterial);
  const double burst = 15.0;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 25; ++j)
      s.samples[static_cast<std::size_t>((burst + 0.025 * k) * 1000) + static_cast<std::size_t>(j)] = j < 12 ? 200.0f : 0.0f;
  const auto peaks = PeakDetector::Detect(s.samples.data(), s.samples.size(), 1.0 / s.rate, Height(20));
  peaktest::Signal after = s;
  after.times.clear();
  after.nearest.clear();
  after.intervals.clear();
  for (std::size_t b = 0; b < s.times.size(); ++b) {
    const double t = s.times[b] / s.rate;
    // Away from the burst by more than two beats.
    if (t < burst - s.intervals[b] || t > burst + 0.1 + 2 * s.intervals[b]) {
      after.times.push_back(s.times[b]);
      after.nearest.push_back(s.nearest[b]);
      after.intervals.push_back(s.intervals[b]);
    }
  }
  ASSERT_GT(after.times.size(), 40u);
  const peaktest::Match m = Compare(after, peaks, 0.5, 0.1);
  EXPECT_EQ(m.missed, 0) << Describe(m);
  EXPECT_EQ(m.doubled, 0) << Describe(m);
}

TEST(PeakCyc, DriftClippingAndDicroticWaves) {
  struct Case {
    const char* what;
    device::WaveformConfig config;
  };
  std::vector<Case> cases;
  {
    auto c = Device(1000, 75);
    c.drift[0] = 30;
    c.driftPeriod = 8;
    cases.push_back({"baseline drift of 30 mmHg", c});
  }
  {
    auto c = Device(1000, 75);
    c.range[0].high = 112;  // every systolic peak clipped
    cases.push_back({"clipped peaks", c});
  }
  {
    auto c = Device(1000, 75);
    c.dicroticWave = 0.3;
    c.notchLevel = 0.3;
    c.noise[0] = 2;
    cases.push_back({"large dicrotic wave and noise", c});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const peaktest::Signal s = FromDevice(c.config, 45.0, Channel::Arterial);
    const auto peaks = PeakDetector::Detect(s.samples.data(), s.samples.size(), 1.0 / s.rate, Height(20));
    const peaktest::Match m = Compare(s, peaks, 0.0);
    EXPECT_EQ(m.missed, 0) << Describe(m);
    EXPECT_EQ(m.doubled, 0) << Describe(m);
    EXPECT_EQ(m.extra, 0) << Describe(m);
  }
}

TEST(PeakCyc, MissingSamplesAreSkipped) {
  auto config = Device(1000, 75);
  peaktest::Signal s = FromDevice(config, 20.0, Channel::Arterial);
  const auto whole = PeakDetector::Detect(s.samples.data(), s.samples.size(), 0.001, Height(20));
  for (std::size_t i = 8000; i < 8500; ++i) s.samples[i] = std::numeric_limits<float>::quiet_NaN();
  s.samples[12345] = std::numeric_limits<float>::infinity();
  const auto gapped = PeakDetector::Detect(s.samples.data(), s.samples.size(), 0.001, Height(20));
  // The peaks away from the gap are those of the whole signal; none lies in the gap.
  std::vector<PeakEvent> away_whole, away_gapped;
  for (const auto& p : whole)
    if (p.position < 7000 || p.position >= 9500) away_whole.push_back(p);
  for (const auto& p : gapped) {
    EXPECT_FALSE(p.position >= 8000 && p.position < 8500) << p.position;
    if (p.position < 7000 || p.position >= 9500) away_gapped.push_back(p);
  }
  ASSERT_EQ(away_whole.size(), away_gapped.size());
  for (std::size_t i = 0; i < away_whole.size(); ++i) EXPECT_NEAR(away_whole[i].time(), away_gapped[i].time(), 0.3);
}

// Feeds the record in random blocks: the peaks are those of one offline pass, bit for bit, and
// the confirmed position only grows and never passes a peak still to come.
void ExpectOnlineMatchesOffline(const std::vector<float>& x, double dt, const PeakCycParams& params, unsigned seed) {
  const auto offline = PeakDetector::Detect(x.data(), x.size(), dt, params);
  PeakDetector online(dt, params);
  std::mt19937 gen(seed);
  std::uniform_int_distribution<std::size_t> size(1, 3000);
  std::vector<PeakEvent> got;
  int64_t confirmed = 0;
  for (std::size_t at = 0; at < x.size();) {
    const std::size_t n = std::min(size(gen) % 7 == 0 ? 1 : size(gen), x.size() - at);
    online.Feed(x.data() + at, n);
    at += n;
    for (const PeakEvent& p : online.TakePeaks()) {
      EXPECT_GE(p.position, confirmed);
      got.push_back(p);
    }
    const int64_t now = online.confirmed_position();
    EXPECT_GE(now, confirmed);
    EXPECT_LE(now, online.samples_fed());
    confirmed = now;
  }
  online.Finish();
  for (const PeakEvent& p : online.TakePeaks()) {
    EXPECT_GE(p.position, confirmed);
    got.push_back(p);
  }
  EXPECT_EQ(online.confirmed_position(), static_cast<int64_t>(x.size()));
  ASSERT_EQ(got.size(), offline.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].position, offline[i].position) << i;
    EXPECT_EQ(std::memcmp(&got[i].fraction, &offline[i].fraction, sizeof(float)), 0) << i;
    EXPECT_EQ(std::memcmp(&got[i].value, &offline[i].value, sizeof(double)), 0) << i;
  }
}

TEST(PeakCyc, OnlineGivesTheOfflinePeaks) {
  {
    auto c = Device(1000, 75, 9);
    c.noise[0] = 1.0;
    c.artefacts.push_back({device::ArtefactKind::Flush, Channel::Arterial, 12.0, 2.0, 300});
    ExpectOnlineMatchesOffline(FromDevice(c, 60.0, Channel::Arterial).samples, 0.001, Height(20), 1);
  }
  {
    auto c = Device(2000, 500, 10);
    c.noise[1] = 0.5;
    ExpectOnlineMatchesOffline(FromDevice(c, 20.0, Channel::Ventricular).samples, 0.0005, Height(20, 0.08), 2);
  }
  {
    auto c = Device(125, 120, 11);
    c.dicroticWave = 0.2;
    ExpectOnlineMatchesOffline(FromDevice(c, 120.0, Channel::Arterial).samples, 0.008, Height(8), 3);
  }
}

// Fed in large blocks the detector takes its runs of samples several at a time; fed one sample
// at a time it never can. Both give the same peaks, bit for bit, and the same confirmed bound
// after every block, over what ends a run or changes it inside one: flat and clipped tops (the
// top's width and its cap), saturation and flushes, steep falls and upstrokes at 125 Hz, noise,
// missing samples and infinities anywhere in a run.
TEST(PeakCyc, RunsOfSamplesGiveWhatOneSampleAtATimeGives) {
  struct Case {
    const char* what;
    double rate;
    std::vector<float> x;
    PeakCycParams params;
  };
  std::vector<Case> cases;
  {
    auto c = Device(125, 120, 21);
    c.noise[0] = 0.3;
    c.dicroticWave = 0.3;
    cases.push_back({"125 Hz with a dicrotic wave, height 8", 125, FromDevice(c, 300.0, Channel::Arterial).samples, Height(8)});
  }
  {
    auto c = Device(1000, 75, 22);
    c.noise[0] = 0.5;
    c.artefacts.push_back({device::ArtefactKind::Flush, Channel::Arterial, 10.3, 2.0, 300});
    c.artefacts.push_back({device::ArtefactKind::Saturation, Channel::Arterial, 20.0, 3.0, 0});
    std::vector<float> x = FromDevice(c, 40.0, Channel::Arterial).samples;
    // Not-finite samples at every place of a run of eight, in rises, tops and falls.
    for (std::size_t i = 3001, k = 0; i < x.size(); i += 997, ++k)
      x[i] = k % 3 == 0 ? std::numeric_limits<float>::infinity()
                        : k % 3 == 1 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    cases.push_back({"1 kHz with a flush, saturation and not-finite samples", 1000, x, Height(20)});
  }
  {
    // Quantised flat tops: ties of the maximum and tops wider than a beat's may be.
    auto c = Device(250, 90, 23);
    c.noise[0] = 0.2;
    std::vector<float> x = FromDevice(c, 120.0, Channel::Arterial).samples;
    for (float& v : x) v = std::round(v * 0.5f) * 2.0f;
    for (std::size_t i = 6000; i < 7000; ++i) x[i] = std::min(x[i], 95.0f);
    cases.push_back({"250 Hz, 2 mmHg steps and clipped tops", 250, x, Height(10)});
  }
  {
    // Drawn at 125 Hz with a height of 8.1, whose top level (a quarter height below the maximum)
    // is no float. Beats of two kinds:
    // - after the maximum a few samples in the top, then a long plateau at the largest float
    //   below the top level: the top ends there (were it taken as part of the top, the beat
    //   would be too flat to count);
    // - a premature beat: from the first maximum a noisy fall of 5.5 (more than half the height)
    //   to a flat dip, then a rise above both: the dip's first sample bounds the first peak's
    //   fit (the noise widens the fit to reach it) and begins the next cycle.
    const double h = 8.1;
    float top = 100.0f;
    while (!(static_cast<double>(static_cast<float>(static_cast<double>(top) - 0.25 * h)) <
             static_cast<double>(top) - 0.25 * h))
      top = std::nextafter(top, 200.0f);
    const float below_top = static_cast<float>(static_cast<double>(top) - 0.25 * h);
    std::vector<float> x;
    uint32_t state = 12345;
    const auto noise = [&](float amplitude) {
      state = state * 1664525u + 1013904223u;
      return amplitude * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    };
    for (int beat = 0; beat < 80; ++beat) {
      for (int i = 0; i < 30 + beat % 5; ++i) x.push_back(top - 30.0f + noise(0.3f));
      x.push_back(top - 20.0f);
      x.push_back(top - 10.0f);
      if (beat % 2 == 0) {
        x.push_back(top);
        for (int i = 0; i < beat % 8; ++i) x.push_back(top - 1.0f);
        for (int i = 0; i < 150; ++i) x.push_back(below_top);
      } else {
        // A rounded rise to the top, so that the fit reaches as far on the falling side.
        for (float d : {4.5f, 3.0f, 1.5f, 0.0f}) x.push_back(top - d);
        for (int i = 1; i <= 6; ++i) x.push_back(top - 0.8f * static_cast<float>(i) + noise(i < 3 ? 0.3f : 1.2f));
        for (int i = 0; i < 9; ++i) x.push_back(top - 5.5f);
        x.push_back(top);
        x.push_back(top + 4.0f);
        x.push_back(top + 3.9f);
      }
      for (int i = 1; i <= 40; ++i) x.push_back(top - 0.75f * static_cast<float>(i) + noise(0.3f));
    }
    cases.push_back({"drawn: a top level between floats, premature beats with flat dips", 125, x, Height(h)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PeakDetector blocks(1.0 / c.rate, c.params), single(1.0 / c.rate, c.params);
    constexpr std::size_t kBlock = 4096;
    std::vector<PeakEvent> a, b;
    for (std::size_t at = 0; at < c.x.size(); at += kBlock) {
      const std::size_t n = std::min(kBlock, c.x.size() - at);
      blocks.Feed(c.x.data() + at, n);
      for (std::size_t j = 0; j < n; ++j) single.Feed(c.x.data() + at + j, 1);
      ASSERT_EQ(blocks.confirmed_bound(), single.confirmed_bound()) << "after sample " << at + n;
      for (const PeakEvent& p : blocks.TakePeaks()) a.push_back(p);
      for (const PeakEvent& p : single.TakePeaks()) b.push_back(p);
    }
    blocks.Finish();
    single.Finish();
    for (const PeakEvent& p : blocks.TakePeaks()) a.push_back(p);
    for (const PeakEvent& p : single.TakePeaks()) b.push_back(p);
    EXPECT_GT(a.size(), 20u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].position, b[i].position) << i;
      EXPECT_EQ(std::memcmp(&a[i].fraction, &b[i].fraction, sizeof(float)), 0) << i;
      EXPECT_EQ(std::memcmp(&a[i].value, &b[i].value, sizeof(double)), 0) << i;
    }
  }
}

TEST(PeakCyc, DeferredPlacementsPlaceEveryPeakAsTheDetectorDoes) {
  struct Case {
    double rate, heartRate, noise;
    bool gaps;  // missing samples and infinities in tops, rises and falls
  };
  // 100 Hz has peaks placed by the parabola through three samples; 10 kHz fits wide windows.
  for (const Case& k : {Case{100, 75, 0.0, false}, Case{125, 120, 0.5, false}, Case{125, 90, 0.5, true},
                        Case{250, 75, 0.3, true}, Case{1000, 200, 1.0, false}, Case{10000, 75, 0.5, false}}) {
    auto c = Device(k.rate, k.heartRate, 12);
    c.noise[0] = k.noise;
    std::vector<float> x = FromDevice(c, 30.0, Channel::Arterial).samples;
    if (k.gaps)
      for (std::size_t i = 100, n = 0; i < x.size(); i += 37 + n % 5, ++n)
        x[i] = n % 3 == 0 ? std::numeric_limits<float>::infinity()
                          : n % 3 == 1 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    const auto expected = PeakDetector::Detect(x.data(), x.size(), 1.0 / k.rate, Height(20));
    // With their samples, and (without smoothing, below about 330 Hz) located from the record.
    for (bool located : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.rate << " Hz" << (k.gaps ? " with gaps" : "")
                                      << (located ? ", located from the record" : ""));
      PeakDetector detector(1.0 / k.rate, Height(20));
      if (located) {
        if (detector.smoothing_half_width() > 0) {
          EXPECT_FALSE(detector.DeferLocation(x.data())) << "the smoothed values are not in the record";
          continue;
        }
        ASSERT_TRUE(detector.DeferLocation(x.data()));
      } else {
        ASSERT_TRUE(detector.DeferPlacement());
      }
      std::vector<PeakEvent> peaks;
      std::vector<PeakDetector::Placement> placements;
      std::vector<float> samples;
      const auto take = [&] {
        std::vector<PeakEvent> step = detector.TakePeaks();
        detector.TakePlacements(placements, samples);
        for (const auto& place : placements)
          PeakDetector::Place(place, located ? x.data() : samples.data(), step.at(place.peak));
        peaks.insert(peaks.end(), step.begin(), step.end());
      };
      for (std::size_t at = 0; at < x.size(); at += 5000) {
        detector.Feed(x.data() + at, std::min<std::size_t>(5000, x.size() - at));
        take();
      }
      detector.Finish();
      take();
      EXPECT_GT(peaks.size(), 20u);
      ASSERT_EQ(peaks.size(), expected.size());
      for (std::size_t i = 0; i < peaks.size(); ++i) {
        EXPECT_EQ(peaks[i].position, expected[i].position) << i;
        EXPECT_EQ(std::memcmp(&peaks[i].fraction, &expected[i].fraction, sizeof(float)), 0) << i;
        EXPECT_EQ(std::memcmp(&peaks[i].value, &expected[i].value, sizeof(double)), 0) << i;
      }
    }
  }
  PeakDetector merging(0.001, Height(20, 0.25));
  EXPECT_FALSE(merging.DeferPlacement()) << "merging needs the places";
  const std::vector<float> some(10, 0.0f);
  PeakDetector merging_slow(0.008, Height(20, 0.25));
  EXPECT_FALSE(merging_slow.DeferLocation(some.data())) << "merging needs the places";
}

TEST(PeakCyc, ResetStartsANewRecord) {
  auto c = Device(1000, 75);
  const peaktest::Signal s = FromDevice(c, 10.0, Channel::Arterial);
  PeakDetector detector(0.001, Height(20));
  detector.Feed(s.samples.data(), s.samples.size() / 2);
  detector.Reset();
  detector.Feed(s.samples.data(), s.samples.size());
  detector.Finish();
  const auto fresh = PeakDetector::Detect(s.samples.data(), s.samples.size(), 0.001, Height(20));
  ASSERT_EQ(detector.peaks().size(), fresh.size());
  for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(detector.peaks()[i].position, fresh[i].position);
  EXPECT_THROW(detector.Feed(s.samples.data(), 1), std::logic_error);
}

}  // namespace
}  // namespace quellmar::builtins
