// PeakCyc computed ahead on a thread of its own (its smoothing on another above 330 Hz, its fits
// on one or two more, the record split into parts of their own threads below):
// every step gives exactly what the detector fed in place gives at that step, whatever the
// record's length against the block, with and without smoothing, with merging, missing samples,
// parts whose detectors meet or do not, and a reader that stops early.
#include "builtins/peakcyc_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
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
// Returns the parts of the record the steps came from.
std::size_t ExpectSameSteps(const std::vector<float>& x, std::size_t block, double interval,
                            const PeakCycParams& params, bool slowReader, std::size_t fitters, std::size_t parts = 1) {
  PeakDetector reference(interval, params);
  PeakCycAhead ahead(x.data(), x.size(), block, interval, params, fitters, parts);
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
    EXPECT_EQ(got.size(), expected.size()) << "step " << steps;
    if (got.size() != expected.size()) return 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(SamePeak(got[i], expected[i])) << "step " << steps << ", peak " << i;
      if (!SamePeak(got[i], expected[i])) return 0;
    }
    EXPECT_EQ(step.bound, reference.confirmed_bound()) << "step " << steps;
    EXPECT_EQ(step.finished, reference.finished()) << "step " << steps;
    if (step.bound != reference.confirmed_bound() || step.finished != reference.finished()) return 0;
    peaks += got.size();
    ++steps;
    if (step.finished) break;
  }
  EXPECT_EQ(steps, (x.size() + block - 1) / block + 1) << "one step per block, then the finish";
  EXPECT_EQ(static_cast<int64_t>(peaks), reference.peak_count());
  std::vector<PeakEvent> none;
  EXPECT_THROW(ahead.Take(none), std::logic_error) << "no step after the finish";
  return ahead.parts_read();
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
    // One fitting thread, and two handing their batches over in turn; the record in one part
    // and (where it is long enough and not smoothed) in three.
    for (std::size_t fitters : {1, 2}) {
      SCOPED_TRACE(testing::Message() << fitters << " fitting threads");
      for (std::size_t parts : {1, 3})
        for (bool slow : {false, true}) ExpectSameSteps(x, c.block, c.interval, c.params, slow, fitters, parts);
    }
  }
}

// Records of beats that make the detector's state awkward to meet (premature beats whose dip
// may be the next trough, tops near the flat limit, ties, missing samples): the record split
// into two to four parts, each detected from its first block on, gives the steps of one
// detector over the whole record wherever the parts begin (the block sizes move the part
// boundaries against the beats).
TEST(PeakCycAhead, ASplitRecordGivesTheStepsOfOneDetector) {
  struct Case {
    const char* what;
    std::vector<float> x;
    double rate;
    PeakCycParams params;
    bool always_meets;  // the parts' detectors meet wherever the parts begin
  };
  std::vector<Case> cases;
  {
    auto c = peaktest::Device(125, 120, 21);
    c.noise[0] = 0.3;
    c.dicroticWave = 0.3;
    c.artefacts.push_back({device::ArtefactKind::Flush, Channel::Arterial, 700.0, 2.0, 300});
    std::vector<float> x = peaktest::FromDevice(c, 1800.0, Channel::Arterial).samples;
    for (std::size_t i = 3001, k = 0; i < x.size(); i += 997, ++k)
      x[i] = k % 2 == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    cases.push_back({"125 Hz, a dicrotic wave, a flush, missing samples, height 8", std::move(x), 125, Height(8), true});
  }
  {
    // Quantised tops (ties of the maximum) and stretches clipped into tops wider than a beat's.
    auto c = peaktest::Device(250, 90, 23);
    c.noise[0] = 0.2;
    std::vector<float> x = peaktest::FromDevice(c, 900.0, Channel::Arterial).samples;
    for (float& v : x) v = std::round(v * 0.5f) * 2.0f;
    for (std::size_t i = 0; i < x.size(); i += 20011)
      for (std::size_t j = i; j < std::min(x.size(), i + 1500); ++j) x[j] = std::min(x[j], 95.0f);
    cases.push_back({"250 Hz, 2 mmHg steps and clipped tops", std::move(x), 250, Height(10), true});
  }
  {
    // Drawn at 125 Hz: plateaus after the top that make some beats too flat to count (so the
    // interval history starts again), and premature beats falling more than half the height to
    // a flat dip before rising above the first maximum. Two detectors can go on here without
    // ever meeting: the one whose history started again takes a wide top as a beat that the
    // other, with a longer history, takes as flat, and then the other way round.
    std::vector<float> x;
    uint32_t state = 12345;
    const auto noise = [&](float amplitude) {
      state = state * 1664525u + 1013904223u;
      return amplitude * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
    };
    for (int beat = 0; beat < 2400; ++beat) {
      for (int i = 0; i < 30 + beat % 5; ++i) x.push_back(70.0f + noise(0.3f));
      x.push_back(80.0f);
      x.push_back(90.0f);
      if (beat % 3 == 0) {
        x.push_back(100.0f);
        for (int i = 0; i < 20 + beat % 70; ++i) x.push_back(98.5f + noise(0.2f));
      } else if (beat % 3 == 1) {
        for (float d : {4.5f, 3.0f, 1.5f, 0.0f}) x.push_back(100.0f - d);
        for (int i = 1; i <= 6; ++i) x.push_back(100.0f - 0.8f * static_cast<float>(i) + noise(1.2f));
        for (int i = 0; i < 9; ++i) x.push_back(94.5f);
        x.push_back(100.0f);
        x.push_back(104.0f);
        x.push_back(103.9f);
      } else {
        x.push_back(100.0f);
        x.push_back(100.0f);
      }
      for (int i = 1; i <= 40; ++i) x.push_back(100.0f - 0.75f * static_cast<float>(i) + noise(0.3f));
    }
    cases.push_back({"drawn: flat tops and premature beats with flat dips", std::move(x), 125, Height(8.1), false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool met = false;
    for (std::size_t block : {97, 160, 256, 1000}) {
      for (std::size_t parts : {2, 3, 4}) {
        // Parts of a few hundred steps: long enough to be split wherever the reader is when the
        // later parts start.
        if ((c.x.size() + block - 1) / block < 200 * parts) continue;
        SCOPED_TRACE(testing::Message() << "blocks of " << block << ", " << parts << " parts");
        const std::size_t read = ExpectSameSteps(c.x, block, 1.0 / c.rate, c.params, block == 160, 2, parts);
        // The parts met: the steps came from each of them.
        if (c.always_meets) {
          EXPECT_EQ(read, parts);
        }
        met = met || read > 1;
      }
    }
    EXPECT_TRUE(met) << "the steps came from one part only, wherever the parts began";
  }
}

// Where a later part's detector does not come to the earlier one's state within the steps it
// is given to (a part starting on a stretch without beats), the earlier part goes on to the end
// of the record and the later parts stop.
TEST(PeakCycAhead, PartsThatDoNotMeetLeaveTheRecordToThePartBefore) {
  auto c = peaktest::Device(125, 75, 31);
  c.noise[0] = 0.2;
  std::vector<float> x = peaktest::FromDevice(c, 1800.0, Channel::Arterial).samples;
  // No beat from 40% to 60% of the record: a part starting at its middle has no trough there.
  for (std::size_t i = x.size() * 2 / 5; i < x.size() * 3 / 5; ++i) x[i] = 90.0f;
  constexpr std::size_t kBlock = 160;
  // Two parts: the second starts in the stretch; four: the second meets the first, the third
  // starts in the stretch.
  EXPECT_EQ(ExpectSameSteps(x, kBlock, 1.0 / 125, Height(20), false, 2, 2), 1u);
  EXPECT_EQ(ExpectSameSteps(x, kBlock, 1.0 / 125, Height(20), true, 1, 4), 2u);
}

TEST(PeakCycAhead, AReaderThatStopsEarlyStopsTheThread) {
  // At 1 kHz with the smoothing thread, at 125 Hz without it.
  for (double rate : {1000.0, 125.0}) {
    SCOPED_TRACE(testing::Message() << rate << " Hz");
    const peaktest::Signal s = peaktest::FromDevice(peaktest::Device(rate, 75.0), 600.0, Channel::Arterial);
    const std::size_t block = rate > 500 ? 4096 : 512;
    // 40 steps: at 125 Hz the record's second part has started on threads of its own.
    for (int taken : {0, 1, 5, 40}) {
      auto ahead = std::make_unique<PeakCycAhead>(s.samples.data(), s.samples.size(), block, 1.0 / rate, Height(20),
                                                  rate > 500 ? 1 : 2, 2);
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

// Thread starts succeed this many more times while this lives, then fail.
struct ThreadStarts {
  explicit ThreadStarts(long most) { PeakCycAhead::LimitThreadStarts(most); }
  ~ThreadStarts() { PeakCycAhead::LimitThreadStarts(-1); }
};

// Where the first part's threads cannot all start, the first step throws what the start threw,
// every later step throws it again, and the threads that did start are stopped (destroying the
// object does not wait for anything).
TEST(PeakCycAhead, AFirstPartThatCannotStartFailsItsSteps) {
  const peaktest::Signal s = peaktest::FromDevice(peaktest::Device(1000.0, 75.0), 120.0, Channel::Arterial);
  // At 1 kHz: the smoothing's thread, the fitting's, the detector's.
  for (long starts : {0L, 1L, 2L}) {
    SCOPED_TRACE(testing::Message() << starts << " threads start");
    ThreadStarts limit(starts);
    PeakCycAhead ahead(s.samples.data(), s.samples.size(), 4096, 0.001, Height(20), 1, 1);
    std::vector<PeakEvent> peaks;
    EXPECT_THROW(ahead.Take(peaks), std::system_error);
    EXPECT_THROW(ahead.Take(peaks), std::system_error);
    EXPECT_TRUE(peaks.empty());
  }
}

// Later parts whose threads cannot start leave the record to the parts before: the steps are
// still those of one detector fed in place, from the first part only.
TEST(PeakCycAhead, LaterPartsThatCannotStartLeaveTheRecordToTheFirst) {
  auto c = peaktest::Device(125, 75, 31);
  c.noise[0] = 0.2;
  const std::vector<float> x = peaktest::FromDevice(c, 1800.0, Channel::Arterial).samples;
  constexpr std::size_t kBlock = 160;
  EXPECT_EQ(ExpectSameSteps(x, kBlock, 1.0 / 125, Height(20), false, 2, 3), 3u) << "without a limit the parts meet";
  // The first part takes three threads (two fitting, the detector); the last part is started
  // first: none of its threads, one of them, all of them but none of the middle part's.
  for (long starts : {3L, 4L, 6L, 7L}) {
    SCOPED_TRACE(testing::Message() << starts << " threads start");
    ThreadStarts limit(starts);
    EXPECT_EQ(ExpectSameSteps(x, kBlock, 1.0 / 125, Height(20), false, 2, 3), 1u);
  }
}

TEST(PeakCycAhead, RefusesWhatTheDetectorRefusesBeforeStarting) {
  const std::vector<float> x(100, 1.0f);
  EXPECT_THROW(PeakCycAhead(x.data(), x.size(), 4096, 0.001, Height(0)), std::invalid_argument);
  EXPECT_THROW(PeakCycAhead(x.data(), x.size(), 4096, 0.0, Height(20)), std::invalid_argument);
}

}  // namespace
}  // namespace quellmar::builtins
