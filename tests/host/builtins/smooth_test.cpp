// SmoothSec: the centred moving average, its edges, missing samples and streaming.
#include "builtins/smooth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace quellmar::builtins {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The definition, window by window: the mean of the finite samples of [i - j, i + j] with
// j = min(k, i, n - 1 - i); NaN where the sample itself is missing.
std::vector<double> Reference(const std::vector<float>& x, int64_t k) {
  const int64_t n = static_cast<int64_t>(x.size());
  std::vector<double> out(x.size());
  for (int64_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i])) {
      out[i] = std::nan("");
      continue;
    }
    const int64_t j = std::min({k, i, n - 1 - i});
    double sum = 0;
    int count = 0;
    for (int64_t m = i - j; m <= i + j; ++m)
      if (std::isfinite(x[m])) {
        sum += x[m];
        ++count;
      }
    out[i] = sum / count;
  }
  return out;
}

std::vector<float> Noise(std::size_t n, unsigned seed, double missing) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-50.0, 150.0), p(0.0, 1.0);
  std::vector<float> x(n);
  for (auto& v : x) v = p(gen) < missing ? kNaN : static_cast<float>(u(gen));
  return x;
}

void ExpectSame(const std::vector<float>& got, const std::vector<double>& want, double tolerance) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << "sample " << i;
    } else {
      EXPECT_NEAR(got[i], want[i], tolerance) << "sample " << i;
    }
  }
}

TEST(SmoothSec, MatchesTheWindowDefinition) {
  struct Case {
    std::size_t n;
    int64_t k;
    double missing;
  };
  // Records longer and shorter than the window, a pass-through, missing samples, and a record
  // long enough to cross the points where the running sum is recomputed.
  const Case cases[] = {{200, 5, 0.0}, {200, 5, 0.1}, {7, 5, 0.0},       {11, 5, 0.2},    {1, 3, 0.0},
                        {50, 0, 0.2},  {12, 6, 0.0},  {20000, 40, 0.01}, {300, 149, 0.05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " k " << c.k << " missing " << c.missing);
    const std::vector<float> x = Noise(c.n, static_cast<unsigned>(c.n + c.k), c.missing);
    ExpectSame(CentredMean::Apply(x.data(), x.size(), c.k), Reference(x, c.k), 1e-3);
  }
}

TEST(SmoothSec, AnyBlockSplitGivesTheSameBits) {
  const std::vector<float> x = Noise(30000, 7, 0.02);
  const std::vector<float> whole = CentredMean::Apply(x.data(), x.size(), 25);
  std::mt19937 gen(11);
  std::uniform_int_distribution<std::size_t> size(1, 700);
  CentredMean mean(25);
  std::vector<float> out, block(800);
  for (std::size_t at = 0; at < x.size();) {
    const std::size_t n = std::min(size(gen), x.size() - at);
    const std::size_t got = mean.Feed(x.data() + at, n, block.data());
    out.insert(out.end(), block.begin(), block.begin() + got);
    EXPECT_EQ(mean.output_count(), static_cast<int64_t>(out.size()));
    at += n;
  }
  const std::size_t got = mean.Finish(block.data());
  out.insert(out.end(), block.begin(), block.begin() + got);
  ASSERT_EQ(out.size(), whole.size());
  EXPECT_EQ(std::memcmp(out.data(), whole.data(), out.size() * sizeof(float)), 0);
}

// Fed one sample at a time, the filter takes every output in its general step; fed a whole
// record, it takes runs of full windows of valid samples in stripes. Both must give the same
// bits: around missing samples and infinities (alone, at stripe edges, longer than the window),
// across the points where the running sum is recomputed, and for short and long windows.
TEST(SmoothSec, RunsOfValidSamplesGiveTheBitsOfTheSampleBySampleSteps) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    int64_t k;
    double missing;                                  // share of random missing samples
    std::vector<std::pair<std::size_t, float>> set;  // samples set to a value that is not finite
    std::size_t gap_from = 0, gap_to = 0;            // a run of missing samples
  };
  const Case cases[] = {
      {3, 0.0, {}},
      {1, 0.0, {}},
      {25, 0.0, {}},
      {3, 0.001, {}},
      {3, 0.0, {{7, kNaN}, {255, kNaN}, {256, kInf}, {519, -kInf}, {4096, kNaN}, {4099, kNaN}}},
      {25, 0.0, {{51, kNaN}, {4121, kNaN}, {8192, kInf}}},
      {3, 0.0, {}, 1000, 1100},
      {25, 0.0, {}, 4090, 4200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "k " << c.k << " missing " << c.missing << " set " << c.set.size()
                                    << " gap " << c.gap_from);
    std::vector<float> x = Noise(20000, static_cast<unsigned>(c.k * 31 + c.set.size()), c.missing);
    for (const auto& [at, value] : c.set) x[at] = value;
    for (std::size_t i = c.gap_from; i < c.gap_to; ++i) x[i] = kNaN;
    const std::vector<float> whole = CentredMean::Apply(x.data(), x.size(), c.k);
    CentredMean mean(c.k);
    std::vector<float> one(x.size() + static_cast<std::size_t>(c.k));
    std::size_t got = 0;
    for (std::size_t i = 0; i < x.size(); ++i) got += mean.Feed(x.data() + i, 1, one.data() + got);
    got += mean.Finish(one.data() + got);
    ASSERT_EQ(got, whole.size());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < got; ++i)
      if (std::memcmp(&one[i], &whole[i], sizeof(float)) != 0 && differ++ == 0) ADD_FAILURE() << "sample " << i;
    EXPECT_EQ(differ, 0u);
  }
}

TEST(SmoothSec, APeakDoesNotMove) {
  // A lopsided pulse (steep rise, slow fall) is flattened, but a symmetric one keeps its
  // maximum on the same sample, whatever the window.
  std::vector<float> x(2001);
  for (int i = 0; i < 2001; ++i) x[i] = static_cast<float>(100.0 * std::exp(-0.5 * std::pow((i - 1000) / 60.0, 2)));
  for (int64_t k : {1, 10, 50, 200}) {
    const std::vector<float> y = CentredMean::Apply(x.data(), x.size(), k);
    EXPECT_EQ(std::max_element(y.begin(), y.end()) - y.begin(), 1000) << "k " << k;
    EXPECT_LT(y[1000], x[1000]);
  }
}

TEST(SmoothSec, WindowInSeconds) {
  struct Case {
    double seconds, interval;
    int64_t k;
  };
  const Case cases[] = {{0.5, 0.001, 250},  {0.1, 0.008, 6},   {0.003, 0.001, 1}, {0.002, 0.001, 1},
                        {0.0019, 0.001, 0}, {0.001, 0.001, 0}, {0.0, 0.001, 0},   {-1.0, 0.001, 0}};
  for (const Case& c : cases) EXPECT_EQ(SmoothHalfWidth(c.seconds, c.interval), c.k) << c.seconds << " s";
  EXPECT_EQ(SmoothHalfWidth(std::numeric_limits<double>::quiet_NaN(), 0.001), 0);
  EXPECT_THROW(SmoothHalfWidth(0.5, 0.0), std::invalid_argument);
  EXPECT_THROW(SmoothHalfWidth(0.5, -0.001), std::invalid_argument);
  EXPECT_THROW(CentredMean(-1), std::invalid_argument);
}

TEST(SmoothSec, ConstantStaysExact) {
  // The running sum must not drift over a long record.
  std::vector<float> x(1 << 20, 97.3f);
  const std::vector<float> y = CentredMean::Apply(x.data(), x.size(), 333);
  for (std::size_t i = 0; i < y.size(); i += 997) ASSERT_FLOAT_EQ(y[i], 97.3f) << i;
}

}  // namespace
}  // namespace quellmar::builtins
