// PeakCyc computed ahead on a thread of its own (its smoothing on another above 330 Hz, its fits
// on one or two more):
// every step gives exactly what the detector fed in place gives at that step, whatever the
// record's length against the block, with and without smoothing, with merging, missing samples
// and a reader that stops early.
#include "builtins/peakcyc_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/builtins/peak_signals.h"

namespace quellmar::builtins {
namespace {

using device::Channel;

PeakCycParams Height(double h, double period = 0.0) {
  PeakCycParams p;
  p.minPeakHeight = h;
  p.minPeakPeriod = period;
  return p;
}

bool SamePeak(const PeakEvent& a, const PeakEvent& b) {
  return a.position == b.position && std::memcmp(&a.fraction, &b.fraction, sizeof a.fraction) == 0 &&
         std::memcmp(&a.value, &b.value, sizeof a.value) == 0;
}

// Feeds the detector in place step by step as the ahead thread does and compares every step.
void ExpectSameSteps(const std::vector<float>& x, std::size_t block, double interval, const PeakCycParams& params,
                     bool slowReader, std::size_t fitters) {
  PeakDetector reference(interval, params);
  PeakCycAhead ahead(x.data(), x.size(), block, interval, params, fitters);
  std::size_t at = 0, steps = 0, peaks = 0;
  for (;;) {
    if (at < x.size()) {
      const std::size_t n = std::min(block, x.size() - at);
      reference.Feed(x.data() + at, n);
      at += n;
    } else {
      reference.Finish();
    }
    const std::vector<PeakEvent> expected = reference.TakePeaks();
    // A reader slower than the thread finds the steps made already; a fast one waits for them.
    if (slowReader && steps % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::vector<PeakEvent> got;
    const PeakCycAhead::Step step = ahead.Take(got);
    ASSERT_EQ(got.size(), expected.size()) << "step " << steps;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(SamePeak(got[i], expected[i])) << "step " << steps;
    ASSERT_EQ(step.bound, reference.confirmed_bound()) << "step " << steps;
    ASSERT_EQ(step.finished, reference.finished()) << "step " << steps;
    peaks += got.size();
    ++steps;
    if (step.finished) break;
  }
  EXPECT_EQ(steps, (x.size() + block - 1) / block + 1) << "one step per block, then the finish";
  EXPECT_EQ(static_cast<int64_t>(peaks), reference.peak_count());
  std::vector<PeakEvent> none;
  EXPECT_THROW(ahead.Take(none), std::logic_error) << "no step after the finish";
}

TEST(PeakCycAhead, EveryStepIsTheDetectorsStepInPlace) {
  const peaktest::Signal arterial = peaktest::FromDevice(peaktest::Device(1000.0, 75.0), 90.0, Channel::Arterial);
  const peaktest::Signal mouse = peaktest::FromDevice(peaktest::Device(250.0, 600.0), 60.0, Channel::Ventricular);
  const peaktest::Signal slow = peaktest::FromDevice(peaktest::Device(125.0, 75.0), 900.0, Channel::Arterial);
  std::vector<float> holes = arterial.samples;
  for (std::size_t i = 5000; i < holes.size(); i += 7919) holes[i] = std::numeric_limits<float>::quiet_NaN();
  // Without smoothing the fitting threads locate the peaks from the record: samples that are not
  // finite near the tops.
  std::vector<float> slow_holes = slow.samples;
  for (std::size_t i = 300, n = 0; i < slow_holes.size(); i += 41 + n % 7, ++n)
    slow_holes[i] = n % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    const std::vector<float>* x;
    double interval;
    std::size_t block;
    PeakCycParams params;
    std::size_t length;  // 0: all
  };
  const Case cases[] = {
      {"arterial, 1 kHz, blocks of 4096", &arterial.samples, 0.001, 4096, Height(20), 0},
      {"a length that is a whole number of blocks", &arterial.samples, 0.001, 4096, Height(20), 4096 * 17},
      {"small blocks", &arterial.samples, 0.001, 333, Height(20), 0},
      {"a smoothing half-width longer than a block (100 kHz)", &arterial.samples, 1e-5, 256, Height(20), 0},
      {"minimum period merges peaks", &arterial.samples, 0.001, 4096, Height(5, 0.9), 0},
      {"missing samples", &holes, 0.001, 1000, Height(20), 0},
      {"fast beats at 250 Hz", &mouse.samples, 0.004, 4096, Height(20), 0},
      {"shorter than one block", &arterial.samples, 0.001, 4096, Height(20), 3000},
      {"no samples", &arterial.samples, 0.001, 4096, Height(20), 1},
      // Fewer steps than the threads wait for before waking each other, and a few more.
      {"two blocks and a bit", &arterial.samples, 0.001, 4096, Height(20), 4096 * 2 + 100},
      {"three whole blocks", &arterial.samples, 0.001, 4096, Height(20), 4096 * 3},
      {"four whole blocks", &arterial.samples, 0.001, 4096, Height(20), 4096 * 4},
      {"five blocks and a sample", &arterial.samples, 0.001, 4096, Height(20), 4096 * 5 + 1},
      {"three blocks with merging (no fitting thread)", &arterial.samples, 0.001, 4096, Height(5, 0.9), 4096 * 3},
      {"three blocks at 250 Hz (no smoothing thread)", &mouse.samples, 0.004, 4096, Height(20), 4096 * 3},
      // Without smoothing, many steps of a beat or two: the fitting takes them in batches of
      // many steps, the reader a few at a time.
      {"125 Hz in blocks of a beat or two", &slow.samples, 0.008, 160, Height(20), 0},
      {"fast beats at 250 Hz in small blocks", &mouse.samples, 0.004, 100, Height(20), 0},
      {"missing samples and infinities at 125 Hz", &slow_holes, 0.008, 4096, Height(20), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> x(c.x->begin(), c.x->begin() + static_cast<std::ptrdiff_t>(c.length ? c.length : c.x->size()));
    if (std::string(c.what) == "no samples") x.clear();
    // One fitting thread, and two handing their batches over in turn.
    for (std::size_t fitters : {1, 2}) {
      SCOPED_TRACE(testing::Message() << fitters << " fitting threads");
      for (bool slow : {false, true}) ExpectSameSteps(x, c.block, c.interval, c.params, slow, fitters);
    }
  }
}

TEST(PeakCycAhead, AReaderThatStopsEarlyStopsTheThread) {
  // At 1 kHz with the smoothing thread, at 125 Hz without it.
  for (double rate : {1000.0, 125.0}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    const peaktest::Signal s = peaktest::FromDevice(peaktest::Device(rate, 75.0), 600.0, Channel::Arterial);
    const std::size_t block = rate > 500 ? 4096 : 512;
    for (int taken : {0, 1, 5}) {
      auto ahead = std::make_unique<PeakCycAhead>(s.samples.data(), s.samples.size(), block, 1.0 / rate, Height(20),
                                                  rate > 500 ? 1 : 2);
      std::vector<PeakEvent> peaks;
      for (int i = 0; i < taken; ++i) EXPECT_FALSE(ahead->Take(peaks).finished);
      // 5 blocks of 4.1 s at 75 per minute hold about 25 beats.
      if (taken == 5) {
        EXPECT_GE(peaks.size(), 20u);
      }
      ahead.reset();  // the threads stop after their step: no wait for the rest, nothing left running
    }
  }
}

TEST(PeakCycAhead, RefusesWhatTheDetectorRefusesBeforeStarting) {
  const std::vector<float> x(100, 1.0f);
  EXPECT_THROW(PeakCycAhead(x.data(), x.size(), 4096, 0.001, Height(0)), std::invalid_argument);
  EXPECT_THROW(PeakCycAhead(x.data(), x.size(), 4096, 0.0, Height(20)), std::invalid_argument);
}

}  // namespace
}  // namespace quellmar::builtins
