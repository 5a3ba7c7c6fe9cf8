// The averaging: groups, acceptance by height and duration, the averaged waveform and its
// period, the cycle cache, and the cache entry's parameter comparison and reset.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "analysis/measure/no_value.h"
#include "quellmar/calc.h"
#include "tests/analysis/b1_support.h"

namespace {

using namespace BPEnums;
using b1::VectorAlign;
using b1::VectorChannel;

// Records aligned on their cycle start: cycles [p_i, p_i+1), each with height h_i.
std::vector<AlignEntry> StartAligned(const std::vector<std::int32_t>& peaks, const std::vector<double>& heights) {
  std::vector<AlignEntry> out;
  for (std::size_t i = 0; i + 1 < peaks.size(); ++i) {
    AlignEntry r{};
    r.position = peaks[i];
    r.cycleStart = peaks[i];
    r.cycleEnd = peaks[i + 1];
    r.trough = (peaks[i] + peaks[i + 1]) / 2;
    r.value = heights[i];
    r.peakValue = 100;
    out.push_back(r);
  }
  return out;
}

std::vector<float> Ramp(int n) {
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(i % 100);
  return x;
}

TEST(BPAverage, ThreeCyclesOfOneHundredSamples) {
  // Five records at 0, 100, 200, 300, 400 (cycles of 100 samples): NumToAvg 3 gives group 0 of
  // records 0 to 3 with record 4 read for the last period.
  std::vector<AlignEntry> recs = StartAligned({0, 100, 200, 300, 400, 500}, {10, 10, 10, 10, 10});
  std::vector<float> x = Ramp(600);
  AverageParams p;
  p.numToAvg = 3;
  b1::Averaged a = b1::AverageRecord(x, recs, p, 0.002);
  ASSERT_EQ(a.events.size(), 1u);  // group 1 would need records 3 to 7
  const BPAverageEvent& e = *a.events[0];
  EXPECT_EQ(e.records.size(), 4u);
  EXPECT_EQ(e.accepted, (std::vector<std::uint8_t>{0, 1, 1, 1}));
  EXPECT_EQ(e.pre, 100);
  ASSERT_EQ(e.waveform.size(), 200u);
  EXPECT_FLOAT_EQ(e.averagePeriod, 100 * 0.002f);
  EXPECT_EQ(e.firstIndexPlusOne, 1);
  EXPECT_EQ(e.groupIndex, 0);
  EXPECT_EQ(e.AcceptedCount(), 3);
  // Each cycle is the same ramp: the average is the ramp before and after the alignment point.
  for (int i = 0; i < 200; ++i) EXPECT_FLOAT_EQ(e.waveform[static_cast<std::size_t>(i)], static_cast<float>(i % 100)) << i;
  double v = -1;
  EXPECT_EQ(const_cast<BPAverageEvent&>(e).GetValue(0, 0, &v), S_OK);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(a.entry.groups[0].position, 0);
  EXPECT_EQ(a.entry.nextGroupStart, kNoLimit);
}

TEST(BPAverage, NumToAvgOneAveragesOneCyclePerGroup) {
  // Cycles of different lengths and levels: each group is the cycle before alignment point
  // g + 1 and its own cycle, unchanged.
  const std::vector<std::int32_t> peaks = {0, 80, 200, 290, 400};
  std::vector<float> x(400);
  for (int i = 0; i < 400; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(i) * 0.5f;
  std::vector<AlignEntry> recs = StartAligned(peaks, {5, 5, 5, 5});
  AverageParams p;
  b1::Averaged a = b1::AverageRecord(x, recs, p, 0.001);
  ASSERT_EQ(a.events.size(), 2u);  // groups {0,1}(+2) and {1,2}(+3)
  for (std::size_t g = 0; g < a.events.size(); ++g) {
    const BPAverageEvent& e = *a.events[g];
    EXPECT_EQ(e.accepted, (std::vector<std::uint8_t>{0, 1}));
    const AlignEntry& own = recs[g + 1];
    EXPECT_EQ(e.pre, own.position - recs[g].cycleStart);
    ASSERT_EQ(static_cast<int>(e.waveform.size()), e.pre + own.cycleEnd - own.position);
    for (std::size_t i = 0; i < e.waveform.size(); ++i)
      EXPECT_FLOAT_EQ(e.waveform[i], x[static_cast<std::size_t>(recs[g].cycleStart) + i]);
    EXPECT_FLOAT_EQ(e.averagePeriod, static_cast<float>((own.cycleEnd - own.position) * 0.001));
  }
  EXPECT_EQ(a.entry.groups[1].position, 80);
}

TEST(BPAverage, AcceptanceByHeightAndPeriod) {
  // Periods 100, 100, 100, 50 (records 0..4); heights by record.
  const std::vector<std::int32_t> peaks = {0, 100, 200, 300, 350, 450};
  const std::vector<double> heights = {10, 10, 20, 30, 40};
  struct Case {
    const char* name;
    double minPeriod, maxPeriod, minHeight, maxHeight;  // periods in samples here (dt 1)
    std::vector<std::uint8_t> want;
  };
  const Case cases[] = {
      {"no limits: every cycle but the first", 0, -1, 0, -1, {0, 1, 1, 1, 0}},
      {"a period equal to the minimum is rejected", 50, -1, 0, -1, {0, 1, 1, 0, 0}},
      {"a period equal to the maximum is rejected", 0, 100, 0, -1, {0, 0, 0, 1, 0}},
      {"a height equal to the minimum is rejected", 0, -1, 20, -1, {0, 0, 0, 1, 0}},
      {"a height equal to the maximum is rejected", 0, -1, 0, 30, {0, 1, 1, 0, 0}},
      {"negative maxima mean no upper limit", 0, -0.5, 0, -2, {0, 1, 1, 1, 0}},
  };
  std::vector<AlignEntry> recs = StartAligned(peaks, heights);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AverageParams p{c.minPeriod, c.maxPeriod, c.minHeight, c.maxHeight, 4};
    std::vector<std::uint8_t> flags;
    float period = -1;
    int A = BPAverageState::Accept(recs.data(), 5, p, c.minPeriod, c.maxPeriod, 1.0, flags, period);
    EXPECT_EQ(flags, c.want);
    int want = 0;
    double sum = 0;
    for (std::size_t n = 0; n + 1 < c.want.size(); ++n)
      if (c.want[n]) {
        ++want;
        sum += peaks[n + 1] - peaks[n];
      }
    EXPECT_EQ(A, want);
    EXPECT_FLOAT_EQ(period, want ? static_cast<float>(sum / want) : 0.0f);
  }
}

TEST(BPAverage, NoAcceptedCycleGivesAnEmptyWaveform) {
  std::vector<AlignEntry> recs = StartAligned({0, 100, 200, 300}, {1, 1, 1});
  std::vector<float> x = Ramp(300);
  AverageParams p;
  p.minHeight = 5;  // every height is 1
  b1::Averaged a = b1::AverageRecord(x, recs, p, 0.001);
  ASSERT_FALSE(a.events.empty());
  BPAverageEvent& e = *a.events[0];
  EXPECT_TRUE(e.waveform.empty());
  EXPECT_EQ(e.pre, 0);
  EXPECT_EQ(e.averagePeriod, 0.0f);
  EXPECT_EQ(e.AcceptedCount(), 0);
  double v = -1;
  e.GetValue(0, 0, &v);
  EXPECT_EQ(v, 0.0);
}

TEST(BPAverage, SamplesThatAreNotANumberBecomeZero) {
  std::vector<AlignEntry> recs = StartAligned({0, 10, 20, 30, 40}, {5, 5, 5, 5});
  std::vector<float> x(40, 2.0f);
  x[15] = std::numeric_limits<float>::quiet_NaN();
  x[3] = std::numeric_limits<float>::infinity();
  AverageParams p;
  b1::Averaged a = b1::AverageRecord(x, recs, p, 0.001);
  ASSERT_EQ(a.events.size(), 2u);
  const BPAverageEvent& g0 = *a.events[0];  // samples 0..19 aligned on 10
  ASSERT_EQ(g0.waveform.size(), 20u);
  EXPECT_EQ(g0.waveform[3], 0.0f);
  EXPECT_EQ(g0.waveform[15], 0.0f);
  EXPECT_EQ(g0.waveform[4], 2.0f);
}

TEST(BPAverage, AveragesAlignedCyclesAndReadsEachSampleOnce) {
  // Three cycles of different levels, aligned on the start peaks: the waveform is their mean.
  const std::vector<std::int32_t> peaks = {0, 50, 100, 150, 200};
  std::vector<float> x(200);
  for (int i = 0; i < 200; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>((i / 50) * 10 + i % 50);
  std::vector<AlignEntry> recs = StartAligned(peaks, {9, 9, 9, 9});
  AverageParams p;
  p.numToAvg = 2;
  VectorAlign align(recs);
  VectorChannel channel(x);
  std::int32_t cursor = 0;
  AverageInputs in{&p, 0.001, &align, &channel, &cursor};
  BPAverageCacheEntry entry;
  entry.Reset();
  entry.minPeriod = 0;
  entry.maxPeriod = -1;
  BPAverageEvent* e = BPAverageState::GetAverageEvent(entry, 0, in);
  ASSERT_TRUE(e);
  // Records 0..2 (3 read for the period): cycles 1 and 2 are averaged, each with the cycle
  // before it; pre = post = 50.
  ASSERT_EQ(e->waveform.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    float want = (x[static_cast<std::size_t>(i)] + x[static_cast<std::size_t>(50 + i)]) / 2;
    EXPECT_FLOAT_EQ(e->waveform[static_cast<std::size_t>(i)], want) << i;
  }
  EXPECT_EQ(channel.samplesRead, 150);  // cycles 0, 1 and 2 once each
  EXPECT_TRUE(entry.samplesCached);
  EXPECT_EQ(entry.cachedFrom, 100);
  EXPECT_EQ(entry.cachedTo, 150);
}

TEST(BPAverage, TheNextGroupTakesItsFirstCycleFromTheCache) {
  const int n = 780;  // 13 cycles: groups 0 to 2 of three cycles each, with their period records
  std::vector<std::int32_t> peaks;
  for (int p = 0; p <= n; p += 60) peaks.push_back(p);
  std::vector<float> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(i * 0.1) * 10 + 50);
  std::vector<AlignEntry> recs = StartAligned(peaks, std::vector<double>(peaks.size(), 20.0));
  AverageParams p;
  p.numToAvg = 3;
  VectorAlign align(recs);
  VectorChannel channel(x);
  std::int32_t cursor = 0;
  AverageInputs in{&p, 0.001, &align, &channel, &cursor};
  BPAverageCacheEntry entry;
  entry.Reset();
  entry.minPeriod = 0;
  entry.maxPeriod = -1;
  std::vector<AverageEventRef> kept;
  for (int g = 0; g < 3; ++g) {
    BPAverageEvent* e = BPAverageState::GetAverageEvent(entry, g, in);
    ASSERT_TRUE(e) << g;
    kept.emplace_back(e);
  }
  // Groups share their boundary cycle; the channel never moves back and each sample of the
  // cycles averaged is read from it once.
  EXPECT_EQ(channel.backwardMoves, 0);
  EXPECT_EQ(channel.samplesRead, 60L * 10);
  // Averaging a group again (another group was averaged since) gives the same waveform.
  std::vector<float> first = kept[0]->waveform;
  VectorChannel again(x);
  AverageInputs in2{&p, 0.001, &align, &again, &cursor};
  BPAverageEvent* e0 = BPAverageState::GetAverageEvent(entry, 0, in2);
  ASSERT_TRUE(e0);
  EXPECT_NE(e0, kept[0].get());
  EXPECT_EQ(e0->waveform, first);
  // The same group asked for twice is not averaged again.
  long reads = again.samplesRead;
  EXPECT_EQ(BPAverageState::GetAverageEvent(entry, 0, in2), e0);
  EXPECT_EQ(again.samplesRead, reads);
}

TEST(BPAverage, AnAlignmentPointPastItsCycleEndGivesAnEmptyWaveform) {
  std::vector<AlignEntry> recs = StartAligned({0, 100, 200, 300, 400}, {5, 5, 5, 5});
  recs[1].position = 230;  // beyond the cycle end at 200
  recs[2].position = 330;
  std::vector<float> x = Ramp(400);
  AverageParams p;
  b1::Averaged a = b1::AverageRecord(x, recs, p, 0.001);
  ASSERT_FALSE(a.events.empty());
  EXPECT_TRUE(a.events[0]->waveform.empty());
  EXPECT_EQ(a.events[0]->pre, 0);
  EXPECT_EQ(a.events[0]->AcceptedCount(), 1);
}

TEST(BPAverage, GroupsFormLazilyAndEndWithTheSource) {
  std::vector<AlignEntry> recs = StartAligned({0, 100, 200, 300, 400, 500, 600}, std::vector<double>(6, 9));
  std::vector<float> x = Ramp(700);
  AverageParams p;
  p.numToAvg = 2;
  VectorAlign align(recs);
  VectorChannel channel(x);
  std::int32_t cursor = 0;
  AverageInputs in{&p, 0.001, &align, &channel, &cursor};
  BPAverageCacheEntry entry;
  entry.Reset();
  ASSERT_TRUE(BPAverageState::EnsureGroup(entry, 0, in));
  EXPECT_EQ(entry.groups.size(), 1u);
  EXPECT_EQ(entry.nextGroupStart, 300);  // cycle start of the last record read (record 3)
  // Index search: the first group at or after a position.
  EXPECT_EQ(BPAverageState::IndexFor(entry, 0, true, in), 0);
  EXPECT_EQ(BPAverageState::IndexFor(entry, 150, true, in), 1);  // group 1 starts at 200
  EXPECT_EQ(BPAverageState::IndexFor(entry, 200, true, in), 1);
  EXPECT_EQ(BPAverageState::IndexFor(entry, 201, true, in), 2);  // the group count: none more
  EXPECT_EQ(entry.groups.size(), 2u);  // group 2 would need records 4 to 7
  EXPECT_EQ(entry.nextGroupStart, kNoLimit);
  EXPECT_FALSE(BPAverageState::EnsureGroup(entry, 2, in));
  EXPECT_EQ(BPAverageState::IndexFor(entry, 201, false, in), 0);  // not set up: counted as none
}

// The group list keeps positions only while the groups follow one another with one span, and
// every group whole once one does not; either way it hands back the groups appended.
TEST(BPAverage, TheGroupListHandsBackTheGroupsAppended) {
  struct Case {
    const char* name;
    std::vector<AverageGroup> groups;
  };
  const Case cases[] = {
      {"one span", {{0, 2, 5}, {2, 4, 90}, {4, 6, 170}, {6, 8, 260}}},
      {"another span from the third group on", {{0, 1, 5}, {1, 2, 90}, {2, 5, 170}, {5, 8, 260}}},
      {"a gap", {{0, 3, 5}, {4, 7, 90}, {7, 10, 170}}},
      {"the first group not at record 0", {{1, 2, 40}, {2, 3, 90}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AverageGroupList list;
    for (std::size_t n = 0; n < c.groups.size(); ++n) {
      list.push_back(c.groups[n]);
      ASSERT_EQ(list.size(), n + 1);
      for (std::size_t i = 0; i <= n; ++i) {
        const AverageGroup g = list[i];
        EXPECT_EQ(g.first, c.groups[i].first) << i;
        EXPECT_EQ(g.last, c.groups[i].last) << i;
        EXPECT_EQ(g.position, c.groups[i].position) << i;
      }
      EXPECT_EQ(list.back().position, c.groups[n].position);
    }
    list.clear();
    EXPECT_TRUE(list.empty());
    list.push_back({0, 4, 7});
    list.push_back({4, 8, 9});
    EXPECT_EQ(list[1].first, 4);
    EXPECT_EQ(list[1].last, 8);
  }
}

// Appending groups that follow one another in one step gives the list that appending them one by
// one gives, whether the list kept positions only, kept every group whole, or had another span.
TEST(BPAverage, TheGroupListAppendsFollowingGroupsAsOneByOne) {
  struct Case {
    const char* name;
    std::vector<AverageGroup> before;
    std::int32_t span;
    std::vector<std::int32_t> positions;
  };
  const Case cases[] = {
      {"an empty list", {}, 1, {3, 60, 121, 185}},
      {"after groups of the same span", {{0, 2, 5}, {2, 4, 90}}, 2, {170, 260, 333}},
      {"after a gap (every group whole)", {{0, 3, 5}, {4, 7, 90}}, 3, {170, 260}},
      {"after groups of another span", {{0, 1, 5}, {1, 2, 90}}, 2, {170, 260}},
      {"nothing", {{0, 1, 5}}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AverageGroupList bulk, single;
    for (const AverageGroup& g : c.before) {
      bulk.push_back(g);
      single.push_back(g);
    }
    std::size_t asked = 0;
    bulk.AppendFollowing(c.span, c.positions.size(), [&](std::size_t k) {
      EXPECT_EQ(k, asked);
      return c.positions[asked++];
    });
    EXPECT_EQ(asked, c.positions.size());
    for (std::int32_t p : c.positions) {
      const std::int32_t first = static_cast<std::int32_t>(single.size()) * c.span;
      single.push_back({first, first + c.span, p});
    }
    ASSERT_EQ(bulk.size(), single.size());
    for (std::size_t i = 0; i < single.size(); ++i) {
      EXPECT_EQ(bulk[i].first, single[i].first) << i;
      EXPECT_EQ(bulk[i].last, single[i].last) << i;
      EXPECT_EQ(bulk[i].position, single[i].position) << i;
    }
    // And the list goes on as one appended to one by one.
    const std::int32_t next = static_cast<std::int32_t>(single.size()) * c.span;
    bulk.push_back({next, next + c.span, 999});
    single.push_back({next, next + c.span, 999});
    EXPECT_EQ(bulk.back().first, single.back().first);
    EXPECT_EQ(bulk.back().last, single.back().last);
    EXPECT_EQ(bulk.size(), single.size());
  }
}

TEST(BPAverage, ParameterSnapshotComparison) {
  const double inf = std::numeric_limits<double>::infinity();
  AverageParams base{0.2, 1.5, 5, -1, 3};
  struct Case {
    const char* name;
    AverageParams other;
    bool same;
  };
  const Case cases[] = {
      {"equal", {0.2, 1.5, 5, -1, 3}, true},
      {"within 1e-10", {0.2 + 5e-11, 1.5, 5, -1, 3}, true},
      {"Min Height changed", {0.2, 1.5, 5.001, -1, 3}, false},
      {"both unset, differently", {0.2, 1.5, 5, inf, 3}, true},
      {"NumToAvg changed", {0.2, 1.5, 5, -1, 4}, false},
      {"unset against set", {0.2, -1, 5, -1, 3}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(base.SameAs(c.other), c.same) << c.name;
}

TEST(BPAverage, ResetForgetsEverythingButTheSnapshot) {
  BPAverageCacheEntry entry;
  entry.groups.push_back({0, 1, 0});
  entry.minPeriod = 5;
  entry.nextGroupStart = 77;
  entry.samplesCached = true;
  entry.cachedSamples = {1, 2};
  entry.cachedFrom = 3;
  entry.cachedTo = 5;
  entry.currentPosition = 9;
  entry.snapshot = {1, 2, 3, 4, 5};
  entry.Reset();
  EXPECT_TRUE(entry.groups.empty());
  EXPECT_EQ(entry.minPeriod, -1.0);
  EXPECT_EQ(entry.maxPeriod, -1.0);
  EXPECT_EQ(entry.nextGroupStart, 0);
  EXPECT_FALSE(entry.samplesCached);
  EXPECT_TRUE(entry.cachedSamples.empty());
  EXPECT_EQ(entry.cachedFrom, 0);
  EXPECT_EQ(entry.cachedTo, 0);
  EXPECT_EQ(entry.currentPosition, 0);
  ASSERT_TRUE(entry.current);
  EXPECT_EQ(entry.current->firstIndexPlusOne, -1);
  EXPECT_EQ(entry.current->pre, -1);
  EXPECT_EQ(entry.snapshot.numToAvg, 5);
}

TEST(BPAverageEvent, CountsReferencesAndClones) {
  BPAverageEvent* e = new BPAverageEvent();
  e->waveform = {1, 2, 3};
  e->records.resize(2);
  e->records[1].position = 1000;
  e->pre = 1;
  e->accepted = {0, 1};
  e->firstIndexPlusOne = 7;
  EXPECT_EQ(e->RefCount(), 0);
  e->AddRef();
  IEventObject* copy = nullptr;
  ASSERT_EQ(e->Clone(&copy), S_OK);
  BPAverageEvent* c = BPAverageEvent::From(copy);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->RefCount(), 1);
  EXPECT_EQ(c->waveform, e->waveform);
  EXPECT_EQ(c->WaveformEnd(), 1000 + 3 - 1);
  double v = 0;
  c->GetValue(0, 0, &v);
  EXPECT_EQ(v, 7.0);
  IUnknown* unk = nullptr;
  EXPECT_EQ(e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  EXPECT_EQ(e->RefCount(), 2);
  unk->Release();
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(e->QueryInterface(iid_of<IEnumEventEx>::value, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  copy->Release();
  e->Release();
}

}  // namespace
