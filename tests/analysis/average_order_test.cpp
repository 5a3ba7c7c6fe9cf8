// The averaged waveform against a plain reference that adds each cycle's samples one at a time
// (own alignment point, then the next one's, sample after sample), compared bit for bit: the
// samples have widely different magnitudes, so any other order of summation shows in the bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/analysis/b1_support.h"

namespace {

using namespace BPEnums;

// Samples of magnitudes from 1e-3 to 1e4 and both signs, from a fixed hash of the index.
std::vector<float> Rough(int n) {
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
    const float mantissa = static_cast<float>((h >> 8) % 9973 + 1) / 997.0f;
    const float sign = (h >> 30) & 1 ? -1.0f : 1.0f;
    x[static_cast<std::size_t>(i)] = sign * mantissa * std::pow(10.0f, static_cast<float>((h >> 4) % 8) - 3.0f);
  }
  return x;
}

// The averaged waveform of an event, summed one sample at a time over the channel x.
std::vector<float> PerSampleReference(const std::vector<float>& x, const BPAverageEvent& e) {
  std::vector<float> w(e.waveform.size(), 0.0f);
  const std::int64_t size = static_cast<std::int64_t>(w.size());
  const int K = static_cast<int>(e.records.size()) - 1;
  for (int k = 0; k <= K; ++k) {
    const AlignEntry& r = e.records[static_cast<std::size_t>(k)];
    const bool own = e.accepted[static_cast<std::size_t>(k)] != 0;
    const bool next = k < K && e.accepted[static_cast<std::size_t>(k + 1)] != 0;
    const std::int64_t ownBase = static_cast<std::int64_t>(e.pre) - r.position;
    const std::int64_t nextBase = k < K ? static_cast<std::int64_t>(e.pre) - e.records[static_cast<std::size_t>(k + 1)].position : 0;
    const std::int32_t end = std::min<std::int32_t>(r.cycleEnd, static_cast<std::int32_t>(x.size()));
    for (std::int32_t s = std::max(r.cycleStart, 0); s < end; ++s) {
      const float v = x[static_cast<std::size_t>(s)];
      if (own && ownBase + s >= 0 && ownBase + s < size) w[static_cast<std::size_t>(ownBase + s)] += v;
      if (next && nextBase + s >= 0 && nextBase + s < size) w[static_cast<std::size_t>(nextBase + s)] += v;
    }
  }
  const int A = e.AcceptedCount();
  if (A > 1)
    for (float& v : w) v /= static_cast<float>(A);
  for (float& v : w)
    if (!std::isfinite(v)) v = 0.0f;
  return w;
}

// Records of consecutive cycles [starts[i], starts[i + 1]) with the given alignment points.
std::vector<AlignEntry> Cycles(const std::vector<std::int32_t>& starts, const std::vector<std::int32_t>& positions) {
  std::vector<AlignEntry> out;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    AlignEntry r{};
    r.cycleStart = starts[i];
    r.cycleEnd = starts[i + 1];
    r.position = positions[i];
    r.trough = (r.cycleStart + r.cycleEnd) / 2;
    r.value = 10;
    r.peakValue = 100;
    out.push_back(r);
  }
  return out;
}

std::vector<std::int32_t> Every(std::int32_t step, int count) {
  std::vector<std::int32_t> v;
  for (int i = 0; i <= count; ++i) v.push_back(step * i);
  return v;
}

TEST(BPAverageOrder, SameBitsAsOneSampleAtATime) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> starts, positions;
    int samples;  // in the channel
    int numToAvg;
    std::size_t groups;  // groups averaged (each compared)
  };
  const Case cases[] = {
      {"the next alignment point before the own one (record 3 before record 2)", Every(100, 5),
       {50, 150, 250, 220, 450}, 500, 3, 1},
      {"alignment points in order, several groups (the next one's first cycle from the cache)", Every(100, 11),
       {40, 130, 260, 310, 470, 540, 610, 790, 820, 930, 1040}, 1100, 3, 3},
      {"the channel ending in the middle of the group's last cycle", Every(100, 5), {50, 150, 250, 330, 450}, 360, 3,
       1},
      {"the channel ending in the cycle whose next alignment point lies before its own", Every(100, 5),
       {50, 150, 250, 220, 450}, 240, 3, 1},
      {"cycles longer than one run of samples, the next alignment point before the own one", Every(9000, 5),
       {4500, 13000, 22000, 19000, 40000}, 45000, 3, 1},
      {"long cycles, the channel ending inside the second run of a cycle", Every(9000, 5),
       {4500, 13000, 22000, 19000, 40000}, 18000 + 4096 + 1000, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> x = Rough(c.samples);
    AverageParams p;
    p.numToAvg = c.numToAvg;
    // A negative shortest period lets every cycle in, also one whose next alignment point lies
    // before its own (a negative period).
    p.minPeriod = -1.0;
    b1::Averaged a = b1::AverageRecord(x, Cycles(c.starts, c.positions), p, 0.001);
    ASSERT_GE(a.events.size(), c.groups);
    for (std::size_t g = 0; g < c.groups; ++g) {
      SCOPED_TRACE(g);
      const BPAverageEvent& e = *a.events[g];
      ASSERT_FALSE(e.waveform.empty());
      ASSERT_GE(e.AcceptedCount(), 2);
      const std::vector<float> want = PerSampleReference(x, e);
      ASSERT_EQ(e.waveform.size(), want.size());
      int differing = 0, firstDiffering = -1;
      for (std::size_t i = 0; i < want.size(); ++i)
        if (std::memcmp(&e.waveform[i], &want[i], sizeof(float)) != 0 && differing++ == 0)
          firstDiffering = static_cast<int>(i);
      EXPECT_EQ(differing, 0) << "first at " << firstDiffering << ": " << e.waveform[static_cast<std::size_t>(firstDiffering < 0 ? 0 : firstDiffering)]
                              << " instead of " << want[static_cast<std::size_t>(firstDiffering < 0 ? 0 : firstDiffering)];
    }
  }
}

}  // namespace
