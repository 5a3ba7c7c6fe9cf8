// WFDB signal-file decoding cut into chunks and spread over threads: every storage format, odd
// lengths, multiplexed and multi-frequency frames, skew and byte offsets, decoded with chunks
// down to two frames and up to seven threads, must give exactly the samples a reading of the
// raw values one by one gives, and the finite extremes a scan of those samples in order gives;
// a file shortened while it is read fails at its first missing byte whatever the split.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "import/import.h"
#include "import/source.h"
#include "import/wfdb_samples.h"
#include "parts.h"
#include "tests/host/import/import_support.h"

using namespace quellmar::import;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Random raw values of a format, the extremes and the invalid mark among them.
std::vector<std::int32_t> RawValues(const StorageFormat& f, std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  const std::int64_t lo = f.differences ? -128 : f.invalid, hi = f.differences ? 127 : -static_cast<std::int64_t>(f.invalid) - 1;
  std::uniform_int_distribution<std::int64_t> any(lo, hi);
  std::vector<std::int32_t> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned pick = rng() % 16;
    // Mostly a slowly moving level (as a waveform), now and then the extremes or the mark.
    v[i] = pick == 0   ? static_cast<std::int32_t>(lo)
           : pick == 1 ? static_cast<std::int32_t>(hi)
           : pick < 4  ? static_cast<std::int32_t>(any(rng))
                       : static_cast<std::int32_t>(std::clamp<std::int64_t>((i % 97) * 3 - 140, lo + 1, hi));
  }
  return v;
}

// What a signal's samples are, read from the interleaved raw stream one value at a time.
std::vector<float> Expected(const StorageFormat& f, const std::vector<std::int32_t>& stream,
                            const std::vector<GroupSignal>& sigs, std::size_t s, std::uint64_t frames) {
  std::uint64_t per_frame = 0, slot = 0;
  for (std::size_t i = 0; i < sigs.size(); ++i) {
    if (i == s) slot = per_frame;
    per_frame += sigs[i].samples_per_frame;
  }
  const GroupSignal& g = sigs[s];
  const std::uint64_t stored = stream.size() / per_frame;
  std::vector<float> out(frames * g.samples_per_frame, kNaN);
  std::int64_t sum = g.initial_value;
  for (std::uint64_t fr = 0; fr < std::min<std::uint64_t>(stored, frames + g.skew); ++fr) {
    for (std::uint32_t j = 0; j < g.samples_per_frame; ++j) {
      std::int64_t raw = stream[fr * per_frame + slot + j];
      if (f.differences) raw = sum += raw;
      if (fr < g.skew) continue;
      out[(fr - g.skew) * g.samples_per_frame + j] =
          !f.differences && raw == f.invalid
              ? kNaN
              : static_cast<float>((static_cast<double>(raw) - static_cast<double>(g.baseline)) / g.gain);
    }
  }
  return out;
}

// Bit for bit (NaN equals NaN).
::testing::AssertionResult SameSamples(const std::vector<float>& got, const std::vector<float>& want) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure() << got.size() << " samples, want " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    const bool same = std::isnan(want[i]) ? std::isnan(got[i]) : got[i] == want[i] && std::signbit(got[i]) == std::signbit(want[i]);
    if (!same) return ::testing::AssertionFailure() << "sample " << i << ": " << got[i] << ", want " << want[i];
  }
  return ::testing::AssertionSuccess();
}

// The finite range a scan of the samples from the first gives, keeping the first of equal
// candidates (so a zero extreme has the first zero's sign).
FiniteRange ScannedRange(const std::vector<float>& v) {
  FiniteRange r;
  r.known = true;
  float a = std::numeric_limits<float>::infinity(), b = -a;
  for (float x : v)
    if (std::isfinite(x)) a = std::min(a, x), b = std::max(b, x);
  r.any = a <= b;
  if (r.any) r.lo = a, r.hi = b;
  return r;
}

::testing::AssertionResult SameRange(const FiniteRange& got, const FiniteRange& want) {
  auto bits = [](float x) {
    std::uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
  };
  if (got.known != want.known || got.any != want.any || (want.any && (bits(got.lo) != bits(want.lo) || bits(got.hi) != bits(want.hi))))
    return ::testing::AssertionFailure() << "range " << got.known << got.any << " " << got.lo << ".." << got.hi << ", want "
                                         << want.known << want.any << " " << want.lo << ".." << want.hi;
  return ::testing::AssertionSuccess();
}

// A signal file whose bytes end before its size says, as one shortened while it is read.
class ShortenedFile final : public DataFile {
 public:
  ShortenedFile(std::string bytes, std::uint64_t size) : bytes_(std::move(bytes)), size_(size) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
    std::memcpy(buffer, bytes_.data() + offset, k);
    return k;
  }

 private:
  std::string bytes_;
  std::uint64_t size_;
};

const int kFormats[] = {8, 16, 24, 32, 61, 80, 160, 212};
const DecodeSplit kSplits[] = {{2, 1}, {2, 3}, {7, 2}, {64, 4}, {1000, 7}, {kChunkSamples, 1}, {kChunkSamples, 3}};

TEST(WfdbSamples, EverySplitDecodesEveryFormatAsTheRawValuesSay) {
  struct Layout {
    const char* name;
    std::vector<GroupSignal> signals;
    std::uint64_t frames;  // asked for
    std::uint64_t offset;
  };
  auto sig = [](std::uint32_t spf, std::uint64_t skew, double gain, std::int64_t baseline, bool wanted) {
    GroupSignal g;
    g.samples_per_frame = spf;
    g.skew = skew;
    g.gain = gain;
    g.baseline = baseline;
    g.initial_value = -7;
    g.wanted = wanted;
    return g;
  };
  const Layout layouts[] = {
      {"one signal, odd length", {sig(1, 0, 200, 0, true)}, 1001, 0},
      {"one frame", {sig(1, 0, 12.84, -1605, true)}, 1, 3},
      {"three signals, one not wanted",
       {sig(1, 0, 200, 3, true), sig(1, 0, 50, 10, false), sig(1, 0, -2.5, -3, true)}, 777, 5},
      {"multi-frequency, odd frame", {sig(4, 0, 10, -1600, true), sig(1, 0, 200, 0, true)}, 333, 0},
      {"skewed signals read past the frames", {sig(1, 3, 200, 0, true), sig(2, 1, 7.5, 2, true)}, 500, 1},
  };
  for (int format : kFormats) {
    const StorageFormat* f = FindStorageFormat(format);
    ASSERT_NE(f, nullptr);
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::to_string(format) + ", " + l.name);
      std::uint64_t per_frame = 0, skew = 0;
      for (const auto& s : l.signals) per_frame += s.samples_per_frame, skew = std::max(skew, s.skew);
      // The file holds the frames asked for and part of the skew's reach.
      const std::uint64_t stored = l.frames + skew / 2;
      const auto stream = RawValues(*f, stored * per_frame, static_cast<std::uint32_t>(format * 31 + per_frame));
      MemorySource src;
      src.Add("s.dat", std::string(l.offset, '\x5A') + importtest::Encode(format, stream));
      auto file = src.Open("s.dat");
      for (const DecodeSplit& split : kSplits) {
        SCOPED_TRACE("chunk " + std::to_string(split.chunk_samples) + ", threads " + std::to_string(split.threads));
        std::vector<FiniteRange> ranges;
        auto out = DecodeSignalFile(*file, "s.dat", 2, *f, l.offset, l.frames, l.signals, split, &ranges);
        ASSERT_EQ(out.size(), l.signals.size());
        ASSERT_EQ(ranges.size(), l.signals.size());
        for (std::size_t s = 0; s < l.signals.size(); ++s) {
          if (!l.signals[s].wanted) {
            EXPECT_TRUE(out[s].empty());
            EXPECT_FALSE(ranges[s].known);
            continue;
          }
          const auto want = Expected(*f, stream, l.signals, s, l.frames);
          EXPECT_TRUE(SameSamples(out[s], want)) << "signal " << s;
          EXPECT_TRUE(SameRange(ranges[s], ScannedRange(want))) << "signal " << s;
        }
      }
    }
  }
}

// Long 16-bit signals convert through a table of every raw value: the same values as the
// division, the invalid mark NaN, for each 16-bit format, negative gains and any split.
TEST(WfdbSamples, LongSixteenBitSignalsGiveTheDividedValues) {
  for (int format : {16, 61, 160}) {
    const StorageFormat* f = FindStorageFormat(format);
    SCOPED_TRACE(format);
    std::vector<GroupSignal> sigs(2);
    sigs[0].gain = 12.84;
    sigs[0].baseline = -1605;
    sigs[1].gain = -0.3;
    sigs[1].baseline = 32767;
    sigs[0].wanted = sigs[1].wanted = true;
    const std::uint64_t frames = 70001;
    // Every raw value once in each signal, then a waveform.
    std::vector<std::int32_t> stream = RawValues(*f, frames * 2, 5);
    for (std::int32_t v = -32768; v <= 32767; ++v) stream[2 * static_cast<std::size_t>(v + 32768)] = v;
    MemorySource src;
    src.Add("w.dat", importtest::Encode(format, stream));
    auto file = src.Open("w.dat");
    for (const DecodeSplit& split : {DecodeSplit{kChunkSamples, 1}, DecodeSplit{999, 4}, DecodeSplit{}}) {
      auto out = DecodeSignalFile(*file, "w.dat", 2, *f, 0, frames, sigs, split);
      for (std::size_t s = 0; s < 2; ++s) EXPECT_TRUE(SameSamples(out[s], Expected(*f, stream, sigs, s, frames)));
    }
  }
}

// The extremes where a scan's order matters or nothing is finite: a zero extreme (plus zero
// for a positive gain, minus zero for a negative one), every sample missing, the extremes in
// the last few samples, in a skewed signal's missing tail or beside infinities of format 32's
// far values. Each in one chunk and cut into many over several threads.
TEST(WfdbSamples, TheFiniteRangeIsTheOneAScanInOrderGives) {
  struct Case {
    const char* what;
    int format;
    double gain;
    std::int64_t baseline;
    std::uint64_t skew;
    std::vector<std::int32_t> raw;
  };
  std::vector<std::int32_t> tail(4003, 50);
  tail[4001] = -90;  // past the last eight
  tail[4002] = 91;
  std::vector<std::int32_t> zeros_low(999, 7), zeros_high(999, 7);
  // Raw values from the baseline up: every thirteenth a zero.
  for (std::size_t i = 0; i < zeros_low.size(); ++i) zeros_low[i] = zeros_high[i] = 7 + static_cast<std::int32_t>(i % 13);
  // Values that overflow a float (infinities) between finite ones, long enough for whole
  // groups of lanes.
  std::vector<std::int32_t> far;
  for (int k = 0; k < 9; ++k) far.insert(far.end(), {INT32_MIN, INT32_MAX, -2147483647, k, 1});
  const Case cases[] = {
      {"smallest is plus zero", 16, 200, 7, 0, zeros_low},
      {"largest is minus zero (negative gain)", 16, -200, 7, 0, zeros_high},
      {"every sample missing", 16, 200, 0, 0, std::vector<std::int32_t>(101, -32768)},
      {"missing samples around the extremes", 212, 12.84, -1605, 0, {-2048, 3, -2048, -2047, 2047, -2048, 0}},
      {"extremes in the last samples", 16, 1, 0, 0, tail},
      {"skewed: the tail is missing", 24, 3, 0, 2, {-8388607, 5, 6, 7, 8388607, 1, 2}},
      {"far values of format 32", 32, 1e-30, 0, 0, far},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StorageFormat* f = FindStorageFormat(c.format);
    std::vector<GroupSignal> sigs(1);
    sigs[0].gain = c.gain;
    sigs[0].baseline = c.baseline;
    sigs[0].skew = c.skew;
    sigs[0].wanted = true;
    MemorySource src;
    src.Add("r.dat", importtest::Encode(c.format, c.raw));
    auto file = src.Open("r.dat");
    const std::uint64_t frames = c.raw.size() - c.skew / 2;
    for (const DecodeSplit& split : {DecodeSplit{kChunkSamples, 1}, DecodeSplit{2, 3}, DecodeSplit{10, 7}}) {
      std::vector<FiniteRange> ranges;
      auto out = DecodeSignalFile(*file, "r.dat", 2, *f, 0, frames, sigs, split, &ranges);
      EXPECT_TRUE(SameRange(ranges.at(0), ScannedRange(out[0])));
    }
  }
}

TEST(WfdbSamples, AFileShortenedWhileReadFailsAtItsFirstMissingByteWhateverTheSplit) {
  const StorageFormat* f = FindStorageFormat(16);
  std::vector<GroupSignal> sigs(1);
  sigs[0].wanted = true;
  const std::uint64_t frames = 10000;
  const std::string bytes = importtest::Encode(16, RawValues(*f, frames, 9));
  // Half the bytes are there; the size still says all.
  const std::size_t kept = 9001;
  for (const DecodeSplit& split : kSplits) {
    SCOPED_TRACE(std::to_string(split.chunk_samples) + "/" + std::to_string(split.threads));
    ShortenedFile file(bytes.substr(0, kept), bytes.size());
    try {
      DecodeSignalFile(file, "s.dat", 2, *f, 0, frames, sigs, split);
      ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
      EXPECT_EQ(e.file(), "s.dat");
      EXPECT_EQ(e.byte_offset(), static_cast<std::int64_t>(kept));
      EXPECT_NE(e.detail().find("shortened"), std::string::npos) << e.detail();
    }
  }
}

TEST(WfdbSamples, SmallFilesAreDecodedByOneThreadAndLargeOnesByNoMoreThanTheMachineHas) {
  EXPECT_EQ(DecodeThreads(0), 1u);
  EXPECT_EQ(DecodeThreads(kParallelSamples - 1), 1u);
  const unsigned cores = quellmar::UsableProcessors();
  for (std::uint64_t n : {kParallelSamples, 3 * kParallelSamples, std::uint64_t{1} << 40}) {
    EXPECT_GE(DecodeThreads(n), 1u);
    EXPECT_LE(DecodeThreads(n), std::min(cores, kMaxDecodeThreads));
    EXPECT_LE(DecodeThreads(n), n / kParallelSamples);
  }
  // A process held to one processor (taskset, a container's processor set) decodes on one thread.
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(quellmar::UsableProcessors(), 1u);
  EXPECT_EQ(DecodeThreads(std::uint64_t{1} << 40), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(quellmar::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
}

}  // namespace
