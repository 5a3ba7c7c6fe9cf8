#pragma once
// Signals for the peak-detector tests: the simulated device's pressures with their true beats,
// smooth signals through hand-placed knots, and matching found peaks against the truth.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "builtins/peakcyc.h"
#include "device/waveform.h"

namespace peaktest {

using quellmar::builtins::PeakEvent;

struct Signal {
  double rate = 1000.0;
  std::vector<float> samples;
  // The true peaks (sample time and nearest sample) of every beat whose peak lies in the signal.
  std::vector<double> times;
  std::vector<int64_t> nearest;
  std::vector<double> intervals;  // each true beat's interval, seconds
};

inline Signal FromDevice(const quellmar::device::WaveformConfig& config, double seconds,
                         quellmar::device::Channel channel) {
  quellmar::device::WaveformGenerator generator(config);
  Signal s;
  s.rate = config.sampleRate;
  const auto n = static_cast<std::size_t>(seconds * config.sampleRate);
  s.samples = std::move(generator.Generate(n)[static_cast<int>(channel)]);
  for (const auto& beat : generator.beats()) {
    const auto& peak = channel == quellmar::device::Channel::Ventricular ? beat.lvPeak : beat.systolic;
    if (peak.sample < 0 || peak.sample >= static_cast<int64_t>(n)) continue;
    s.times.push_back(peak.time * config.sampleRate);
    s.nearest.push_back(peak.sample);
    s.intervals.push_back(beat.interval);
  }
  return s;
}

// A device configuration with some variability, the heart rate and the relaxation the rate needs.
inline quellmar::device::WaveformConfig Device(double rate, double heartRate, uint64_t seed = 5) {
  quellmar::device::WaveformConfig c;
  c.sampleRate = rate;
  c.heartRate = heartRate;
  c.seed = seed;
  c.heartRateVariability = 0.05;
  c.pressureVariability = 0.02;
  if (heartRate > 300)
    c.tau = 0.01;
  else if (heartRate > 150)
    c.tau = 0.02;
  return c;
}

// A smooth signal through (time s, value) knots: a half cosine from each knot to the next, so
// every knot that is higher than both neighbours is a peak exactly at its time.
inline std::vector<float> Knots(const std::vector<std::pair<double, double>>& knots, double rate) {
  const auto n = static_cast<std::size_t>(knots.back().first * rate) + 1;
  std::vector<float> x(n);
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    while (k + 2 < knots.size() && t >= knots[k + 1].first) ++k;
    const auto [t0, v0] = knots[k];
    const auto [t1, v1] = knots[k + 1];
    const double u = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
    x[i] = static_cast<float>(v0 + (v1 - v0) * 0.5 * (1.0 - std::cos(3.141592653589793 * u)));
  }
  return x;
}

struct Match {
  int truth = 0;     // true peaks considered
  int missed = 0;    // without a found peak within a tenth of their interval
  int doubled = 0;   // with more than one
  int extra = 0;     // found peaks near no true peak
  double worst = 0;  // largest |found time - true time|, samples
  int beyond1 = 0;   // found peaks whose sample is more than one sample from the nearest one
};

// Matches the peaks found against the truth, leaving out `margin` seconds at each end; a found
// peak belongs to a true one when it lies within `reach` of its beat interval.
inline Match Compare(const Signal& s, const std::vector<PeakEvent>& found, double margin, double reach = 0.1) {
  Match m;
  const double lo = margin * s.rate, hi = static_cast<double>(s.samples.size()) - margin * s.rate;
  std::vector<int> used(found.size(), 0);
  for (std::size_t b = 0; b < s.times.size(); ++b) {
    if (s.times[b] < lo || s.times[b] >= hi) continue;
    ++m.truth;
    const double window = reach * s.intervals[b] * s.rate;
    int hits = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
      const double d = std::abs(found[i].time() - s.times[b]);
      if (d > window) continue;
      ++hits;
      ++used[i];
      m.worst = std::max(m.worst, d);
      if (std::llabs(found[i].position - s.nearest[b]) > 1) ++m.beyond1;
    }
    if (hits == 0) ++m.missed;
    if (hits > 1) ++m.doubled;
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    const double t = found[i].time();
    if (t >= lo + 0.2 * s.rate && t < hi - 0.2 * s.rate && used[i] == 0) ++m.extra;
  }
  return m;
}

inline std::string Describe(const Match& m) {
  return "truth " + std::to_string(m.truth) + ", missed " + std::to_string(m.missed) + ", doubled " +
         std::to_string(m.doubled) + ", extra " + std::to_string(m.extra) + ", beyond one sample " +
         std::to_string(m.beyond1) + ", worst " + std::to_string(m.worst);
}

}  // namespace peaktest
