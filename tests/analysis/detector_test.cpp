// The cycle detector over a stand-in evaluator that hands out prepared alignment events, and a
// stand-in document that records the comments written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/detector/cycle_detector.h"
#include "analysis/detector/float_text.h"
#include "b2_support.h"

namespace {

using BPEnums::AlignRecord;
using Pressora::CycleDetector;
using b2test::FakeDetectorHost;
using b2test::FakeEvaluator;

// An alignment event of a cycle starting at `start` (its peak) and ending at `end`.
AlignRecord Event(LONG start, LONG end, double height, float peak = 120.0f) {
  AlignRecord r{};
  r.position = start + 10;
  r.fraction = 0.0f;
  r.value = height;
  r.cycleStart = start;
  r.cycleEnd = end;
  r.trough = start + 50;
  r.peakValue = peak;
  return r;
}

// Events of one record: cycles of `period` samples from `first`, heights from the list.
std::vector<AlignRecord> Train(LONG first, LONG period, const std::vector<double>& heights) {
  std::vector<AlignRecord> out;
  for (size_t i = 0; i < heights.size(); ++i) {
    LONG s = first + static_cast<LONG>(i) * period;
    out.push_back(Event(s, s + period, heights[i]));
  }
  return out;
}

class DetectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.settings.SetDefaults();
    host_.settings.showCycleMarkers = false;
  }
  // Runs one record over `events` with one Process up to `limit`, then EndBlock.
  void RunRecord(CycleDetector& d, int32_t record, const std::vector<AlignRecord>& events, LONG limit = 1000000) {
    host_.nextEvents = events;
    d.StartBlock(record, host_.Source(), 0.001);
    bool notReady = false;
    d.Process(limit, notReady);
    EXPECT_FALSE(notReady);
    d.EndBlock();
  }
  FakeDetectorHost host_;
};

TEST_F(DetectorTest, OneEventGivesOneGreyCycleFromEndBlock) {
  CycleDetector d(&host_);
  host_.nextEvents = {Event(100, 900, 80.0)};
  d.StartBlock(0, host_.Source(), 0.002);
  bool notReady = false;
  d.Process(1000000, notReady);
  EXPECT_EQ(d.CycleCount(), 0u);
  d.EndBlock();
  ASSERT_EQ(d.CycleCount(), 1u);
  EXPECT_EQ(d.classColours[0], Pressora::kCycleUnused);
  EXPECT_FLOAT_EQ(d.durations[0], 1.6f);
  EXPECT_FLOAT_EQ(d.heights[0], 80.0f);
  EXPECT_EQ(d.positions[0], FakeDetectorHost::Pack(100, 0));
  EXPECT_TRUE(d.groups.empty());
  EXPECT_FALSE(d.extremesValid);
  EXPECT_EQ(host_.lastEvaluator->endRecords, 1);
}

// Groups for a record of 8 events (7 closed cycles plus the last from EndBlock) for numToAvg k.
TEST_F(DetectorTest, GroupsFollowNumToAvg) {
  struct Case {
    int32_t k;
    std::vector<int64_t> firstCycles;  // of the groups, in order
  };
  // numToAvg 0 and -3 stand for a damaged document: counted as 1.
  const Case cases[] = {{1, {1, 2, 3, 4, 5, 6}}, {3, {1, 4}}, {2, {1, 3, 5}}, {0, {1, 2, 3, 4, 5, 6}},
                        {-3, {1, 2, 3, 4, 5, 6}}, {7, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    host_.settings.numToAvg = c.k;
    CycleDetector d(&host_);
    RunRecord(d, 0, Train(0, 800, {90, 91, 92, 93, 94, 95, 96, 97}));
    ASSERT_EQ(d.CycleCount(), 8u);
    ASSERT_EQ(d.groups.size(), c.firstCycles.size());
    const int32_t k = c.k < 1 ? 1 : c.k;
    for (size_t g = 0; g < d.groups.size(); ++g) {
      EXPECT_EQ(d.groups[g].record, 0);
      EXPECT_EQ(d.groups[g].groupInRecord, static_cast<int32_t>(g));
      EXPECT_EQ(d.groups[g].firstCycle, c.firstCycles[g]);
      EXPECT_EQ(d.groups[g].startSample, static_cast<int32_t>(c.firstCycles[g] * 800));
      (void)k;
    }
    if (!c.firstCycles.empty()) {
      ASSERT_EQ(d.groupsPerRecord.size(), 1u);
      EXPECT_EQ(d.groupsPerRecord[0], static_cast<int32_t>(c.firstCycles.size()));
    }
    EXPECT_EQ(d.classColours.front(), Pressora::kCycleUnused);
    EXPECT_EQ(d.classColours.back(), Pressora::kCycleUnused);
  }
}

TEST_F(DetectorTest, ClassificationAgainstTheLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    bool all;
    double height;
    COLORREF colour;
  };
  const Case cases[] = {
      {false, 80.0, Pressora::kCycleGood},  {false, 50.0, Pressora::kCycleBad},  // equals minHeight
      {false, 150.0, Pressora::kCycleBad},  // equals maxHeight
      {false, 40.0, Pressora::kCycleBad},   {false, nan, Pressora::kCycleBad},
      {true, 40.0, Pressora::kCycleGood},   {true, 50.0, Pressora::kCycleGood},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    host_.settings.classifyAllGood = c.all;
    host_.settings.minHeight = 50.0;
    host_.settings.maxHeight = 150.0;
    host_.settings.minPeriod = 0.3;
    host_.settings.maxPeriod = 2.0;
    CycleDetector d(&host_);
    RunRecord(d, 0, Train(0, 800, {90, c.height, 90}));
    ASSERT_EQ(d.CycleCount(), 3u);
    EXPECT_EQ(d.classColours[0], Pressora::kCycleUnused);
    EXPECT_EQ(d.classColours[1], c.colour);
  }
  // A duration on a limit fails as well.
  host_.settings.classifyAllGood = false;
  host_.settings.minPeriod = 0.8;
  CycleDetector d(&host_);
  RunRecord(d, 0, Train(0, 800, {90, 90, 90}));
  EXPECT_EQ(d.classColours[1], Pressora::kCycleBad);
}

TEST_F(DetectorTest, LimitBeforeTheNextEventAppendsNothing) {
  CycleDetector d(&host_);
  host_.nextEvents = Train(0, 800, {90, 91, 92});
  d.StartBlock(0, host_.Source(), 0.001);
  bool notReady = false;
  EXPECT_TRUE(d.Process(900, notReady));  // the events at 10 and 810
  EXPECT_EQ(d.CycleCount(), 1u);
  EXPECT_TRUE(d.Process(1200, notReady));  // no event between 900 and 1200
  EXPECT_EQ(d.CycleCount(), 1u);
  EXPECT_TRUE(d.Process(100000, notReady));  // the last event
  EXPECT_EQ(d.CycleCount(), 2u);
  EXPECT_FALSE(d.Process(100000, notReady));  // the end of the source
  EXPECT_EQ(d.CycleCount(), 2u);
  EXPECT_FALSE(notReady);
}

TEST_F(DetectorTest, WithoutEvaluatorProcessIsNotReady) {
  host_.noService = true;
  CycleDetector d(&host_);
  d.StartBlock(0, host_.Source(), 0.001);
  bool notReady = false;
  EXPECT_FALSE(d.Process(1000, notReady));
  EXPECT_TRUE(notReady);
  d.EndBlock();
  EXPECT_EQ(d.CycleCount(), 0u);
}

TEST_F(DetectorTest, TwoRecordsExtremesRangesAndReset) {
  host_.settings.numToAvg = 2;
  CycleDetector d(&host_);
  RunRecord(d, 0, Train(0, 800, {90, 100, 110, 95}));
  // Record 2 (record 1 has no groups): periods of 500 samples.
  RunRecord(d, 2, Train(0, 500, {70, 130, 85, 80, 75, 77}));
  ASSERT_EQ(d.CycleCount(), 10u);
  ASSERT_EQ(d.groupsPerRecord.size(), 3u);
  EXPECT_EQ(d.groupsPerRecord[0], 1);
  EXPECT_EQ(d.groupsPerRecord[1], 0);
  EXPECT_EQ(d.groupsPerRecord[2], 2);
  ASSERT_EQ(d.groups.size(), 3u);
  EXPECT_EQ(d.groups[1].record, 2);
  EXPECT_EQ(d.groups[1].groupInRecord, 0);
  EXPECT_EQ(d.groups[1].firstCycle, 5);
  EXPECT_EQ(d.groups[1].startSample, 500);
  EXPECT_EQ(d.positions[4], FakeDetectorHost::Pack(0, 2));
  // Extremes over the cycles closed by a successor (the last cycle of each record is left out).
  EXPECT_DOUBLE_EQ(d.maxHeight, 130.0);
  EXPECT_DOUBLE_EQ(d.minHeight, 70.0);
  EXPECT_NEAR(d.maxDuration, 0.8, 1e-6);
  EXPECT_NEAR(d.minDuration, 0.5, 1e-6);
  EXPECT_TRUE(d.extremesValid);
  // Event positions lie 10 samples after their cycle starts.
  EXPECT_NEAR(d.earliestOffset, (0 - 810) * 0.001, 1e-9);
  EXPECT_NEAR(d.latestOffset, (1600 - 810) * 0.001, 1e-9);
  EXPECT_DOUBLE_EQ(d.maxPressure, 120.0);
  EXPECT_DOUBLE_EQ(d.minPressure, 120.0 - 130.0);
  EXPECT_TRUE(d.rangesValid);

  d.Reset();
  EXPECT_EQ(d.CycleCount(), 0u);
  EXPECT_TRUE(d.groups.empty());
  EXPECT_TRUE(d.groupsPerRecord.empty());
  EXPECT_EQ(d.record, 2147483647);
  EXPECT_FALSE(d.extremesValid);
  EXPECT_FALSE(d.rangesValid);
  EXPECT_EQ(d.maxHeight, -DBL_MAX);
  EXPECT_EQ(d.minPressure, DBL_MAX);
  EXPECT_NE(d.Evaluator(), nullptr);  // the evaluator stays
}

TEST_F(DetectorTest, EvaluatorGetsTheAlignmentExpression) {
  CycleDetector d(&host_);
  d.StartBlock(3, host_.Source(), 0.004);
  ASSERT_NE(host_.lastEvaluator, nullptr);
  EXPECT_EQ(host_.lastEvaluator->params, std::wstring(host_.settings.AlignExpr().c_str()));
  EXPECT_EQ(host_.lastEvaluator->beginRecord, 3);
  EXPECT_EQ(host_.lastEvaluator->beginInterval, 0.004);
  EXPECT_EQ(host_.lastEvaluator->restarts, 1);
  d.StartBlock(0, nullptr, 0.0);  // ends the analysis
  EXPECT_EQ(d.Evaluator(), nullptr);
}

TEST(DetectorComments, TextAsWritten) {
  EXPECT_EQ(CycleDetector::CommentText(11, 95.5f, L"mmHg", 0.8f, false),
            L"BP: Cycle 12; Cycle Height = 95.5 mmHg; Cycle Duration = 0.8 s");
  EXPECT_EQ(CycleDetector::CommentText(0, 101.234567f, L"kPa", 1.25f, true),
            L"BP: Cycle 1; Cycle Height = 101.235 kPa; Cycle Duration = 1.25 s; Unused");
}

// The text as a classic-locale wide stream at its default precision writes it: the form the
// comments have always had, whatever way the text is now put together.
std::wstring StreamText(size_t index, float height, const std::wstring& unit, float duration, bool unused) {
  std::wostringstream out;
  out.imbue(std::locale::classic());
  out << L"BP: Cycle " << (index + 1) << L"; Cycle Height = " << height << L" " << unit
      << L"; Cycle Duration = " << duration << L" s";
  if (unused) out << L"; Unused";
  return out.str();
}

TEST(DetectorComments, NumbersAsTheClassicStreamWritesThem) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float height, duration;
    size_t index;
    const wchar_t* height6;  // the height as written, to show what the stream gives
  };
  const Case cases[] = {
      {1e-05f, 0.0001f, 0, L"1e-05"},
      {1.5e+06f, 0.0605036f, 1, L"1.5e+06"},
      {inf, -inf, 2, L"inf"},
      {nan, 0.8f, 3, L"nan"},
      {171.0f, 1.0f / 3.0f, 4, L"171"},
      {123456.0f, 1234567.0f, 999999, L"123456"},
      {-0.0f, 1e-40f, 41, L"-0"},
      {99.99996f, 100000.0f, 5, L"100"},
  };
  for (const Case& c : cases) {
    for (bool unused : {false, true}) {
      const std::wstring want = StreamText(c.index, c.height, L"mmHg", c.duration, unused);
      const std::wstring got = CycleDetector::CommentText(c.index, c.height, L"mmHg", c.duration, unused);
      EXPECT_EQ(got, want);
      EXPECT_NE(want.find(std::wstring(L"Height = ") + c.height6 + L" mmHg"), std::wstring::npos) << want;
    }
  }
}

// The comments' number form against std::to_chars with six digits, which writes the exact
// value as the classic stream does: the rounding ties (123456.5 goes to even), a carry into the
// next power of ten, both ends of the range written without an exponent, the forms with one,
// subnormals, and a sweep over every 9973rd float bit pattern (all exponents, both signs).
TEST(DetectorComments, NumberFormMatchesTheExactSixDigitForm) {
  const auto exact = [](float v) {
    std::wstring out;
    Pressora::AppendGeneral6Exact(out, static_cast<double>(v));
    return out;
  };
  const auto fast = [](float v) {
    std::wstring out = L"x";  // appends
    Pressora::AppendGeneral6(out, v);
    return out.substr(1);
  };
  const struct {
    float v;
    const wchar_t* text;
  } cases[] = {
      {123456.5f, L"123456"}, {123457.5f, L"123458"},   {999999.5f, L"1e+06"},  {99999.95f, L"100000"},
      {9.9999952f, L"10"},    {0.5f, L"0.5"},           {1e-4f, L"0.0001"},     {9.99999e-05f, L"9.99999e-05"},
      {1e6f, L"1e+06"},       {-42.25f, L"-42.25"},     {1e-40f, L"9.99995e-41"},     {3.4e38f, L"3.4e+38"},
      {0.0f, L"0"},           {-0.0f, L"-0"},           {0.1f, L"0.1"},         {64.9715f, L"64.9715"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(exact(c.v), c.text);
    EXPECT_EQ(fast(c.v), c.text) << static_cast<double>(c.v);
  }
  size_t differ = 0;
  for (uint64_t u = 0; u < (uint64_t{1} << 32); u += 9973) {
    const uint32_t bits = static_cast<uint32_t>(u);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    if (fast(v) != exact(v) && ++differ <= 5) ADD_FAILURE() << "bits " << bits << ": " << static_cast<double>(v);
  }
  EXPECT_EQ(differ, 0u);
}

TEST_F(DetectorTest, CommentsPerCycleWithColours) {
  host_.settings.showCycleMarkers = true;
  host_.settings.classifyAllGood = false;
  host_.settings.minHeight = 50.0;
  host_.settings.maxHeight = 150.0;
  host_.settings.minPeriod = 0.3;
  host_.settings.maxPeriod = 2.0;
  CycleDetector d(&host_);
  d.channel = 2;
  RunRecord(d, 1, Train(0, 800, {90, 95.5, 20, 90}));
  const auto& c = host_.comments.added;
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0].text, L"BP: Cycle 1; Cycle Height = 90 mmHg; Cycle Duration = 0.8 s; Unused");
  EXPECT_EQ(c[0].colour, Pressora::kCommentUnused);
  EXPECT_EQ(c[1].text, L"BP: Cycle 2; Cycle Height = 95.5 mmHg; Cycle Duration = 0.8 s");
  EXPECT_EQ(c[1].colour, Pressora::kCommentGood);
  EXPECT_EQ(c[2].colour, Pressora::kCommentBad);
  EXPECT_EQ(c[3].colour, Pressora::kCommentUnused);  // closed by EndBlock
  for (size_t i = 0; i < c.size(); ++i) {
    EXPECT_EQ(c[i].channel, 2);
    EXPECT_EQ(c[i].owner, host_.CycleCommentId());
    EXPECT_EQ(c[i].position.record, 1);
    EXPECT_EQ(c[i].position.sample, static_cast<LONG>(i) * 800);
  }
  EXPECT_EQ(host_.comments.depth, 0);  // every update closed
  EXPECT_EQ(host_.comments.updates, 2);
  // Every position was converted while the document was held, and every hold given back.
  EXPECT_EQ(host_.unheldConversions, 0);
  EXPECT_EQ(host_.holds, 0);
}

// The comments of a long record go to the list while its events are still being read, all under
// the one update of the call, and they are the comments written for the finished tables.
TEST_F(DetectorTest, CommentsGoOutWhileTheEventsAreReadAndEqualThoseOfTheWholeTable) {
  host_.settings.showCycleMarkers = true;
  host_.settings.classifyAllGood = false;
  host_.settings.minHeight = 50.0;
  host_.settings.maxHeight = 150.0;
  std::vector<double> heights;
  for (int i = 0; i < 300; ++i) heights.push_back(i % 7 == 3 ? 20.0 : 90.0 + 0.25 * i);
  CycleDetector d(&host_);
  d.channel = 1;
  host_.nextEvents = Train(0, 700, heights);
  d.StartBlock(0, host_.Source(), 0.001);
  std::vector<size_t> seen;  // comments in the list at each Next
  host_.lastEvaluator->onNext = [&] { seen.push_back(host_.comments.added.size()); };
  bool notReady = false;
  d.Process(1000000, notReady);
  host_.lastEvaluator->onNext = nullptr;
  ASSERT_FALSE(notReady);
  ASSERT_EQ(host_.comments.added.size(), 299u);
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.back(), 0u);    // some were added before the last event was read
  EXPECT_LT(seen.back(), 299u);  // and the last ones after it
  EXPECT_EQ(host_.comments.updates, 1);
  EXPECT_EQ(host_.comments.depth, 0);
  EXPECT_EQ(host_.comments.outsideUpdate, 0);
  EXPECT_EQ(host_.holds, 0);
  EXPECT_EQ(host_.unheldConversions, 0);
  d.EndBlock();
  const std::vector<b2test::AddedComment> during = host_.comments.added;
  ASSERT_EQ(during.size(), 300u);
  // The same tables commented again in one go.
  host_.comments.added.clear();
  d.AddCycleComments(0);
  const auto& again = host_.comments.added;
  ASSERT_EQ(again.size(), during.size());
  for (size_t i = 0; i < during.size(); ++i) {
    EXPECT_EQ(during[i].text, again[i].text) << i;
    EXPECT_EQ(during[i].colour, again[i].colour) << i;
    EXPECT_EQ(during[i].position.sample, again[i].position.sample) << i;
    EXPECT_EQ(during[i].position.record, again[i].position.record) << i;
    EXPECT_EQ(during[i].channel, 1) << i;
  }
  EXPECT_EQ(during[0].colour, Pressora::kCommentUnused);
  EXPECT_EQ(during[3].colour, Pressora::kCommentBad);
  EXPECT_EQ(during[299].text.substr(0, 15), L"BP: Cycle 300; ");
}

// A run whose events fail, or whose comments the list refuses, fails: the message is shown once,
// the cycles and comments before the failure stay, and nothing is appended after it (neither by
// a later Process nor by EndBlock) until the next run. The events' normal end is no failure.
TEST_F(DetectorTest, AFailedRunShowsItOnceAndStopsWhereItFailed) {
  struct Case {
    const char* name;
    size_t refuseFrom, failAt;
    HRESULT begin;
    bool processFails, failed;
    size_t cycles, comments;
  };
  const Case cases[] = {
      {"no failure", SIZE_MAX, SIZE_MAX, S_OK, false, false, 300, 300},
      // Refused in the second batch of 64: the cycles of that batch stay, without comments.
      {"comment 100 refused", 100, SIZE_MAX, S_OK, true, true, 128, 100},
      // The record's last cycle is closed, and commented, by EndBlock.
      {"last comment refused", 299, SIZE_MAX, S_OK, false, true, 300, 299},
      // Events 0 to 149 close 149 cycles; event 150 cannot be computed.
      {"event 150 fails", SIZE_MAX, 150, S_OK, true, true, 149, 149},
      {"first event fails", SIZE_MAX, 0, S_OK, true, true, 0, 0},
      // The stand-in would hand out its events all the same.
      {"the record cannot be begun", SIZE_MAX, SIZE_MAX, E_OUTOFMEMORY, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDetectorHost host;
    host.settings.SetDefaults();
    host.settings.showCycleMarkers = true;
    host.comments.refuseFrom = c.refuseFrom;
    CycleDetector d(&host);
    host.nextEvents = Train(0, 700, std::vector<double>(300, 90.0));
    host.nextBeginResult = c.begin;
    d.StartBlock(0, host.Source(), 0.001);
    host.nextBeginResult = S_OK;
    host.lastEvaluator->failAt = c.failAt;
    bool notReady = false;
    const bool ok = d.Process(1000000, notReady);
    EXPECT_FALSE(notReady);
    EXPECT_EQ(ok, !c.processFails);
    d.EndBlock();
    EXPECT_EQ(d.Failed(), c.failed);
    EXPECT_EQ(host.oomShown, c.failed ? 1 : 0);
    EXPECT_EQ(d.CycleCount(), c.cycles);
    EXPECT_EQ(host.comments.added.size(), c.comments);
    EXPECT_EQ(host.comments.depth, 0);
    EXPECT_EQ(host.holds, 0);
    // A second record of the same run: nothing more, no second message.
    host.comments.refuseFrom = SIZE_MAX;
    host.nextEvents = Train(0, 700, {90, 90, 90});
    d.StartBlock(1, host.Source(), 0.001);
    EXPECT_EQ(d.Process(1000000, notReady), !c.failed);
    d.EndBlock();
    EXPECT_EQ(d.CycleCount(), c.failed ? c.cycles : c.cycles + 3);
    EXPECT_EQ(host.oomShown, c.failed ? 1 : 0);
    // The next run starts afresh.
    d.Reset();
    EXPECT_FALSE(d.Failed());
    host.comments.added.clear();
    host.nextEvents = Train(0, 700, {90, 90, 90});
    d.StartBlock(0, host.Source(), 0.001);
    d.Process(1000000, notReady);
    d.EndBlock();
    EXPECT_EQ(d.CycleCount(), 3u);
    EXPECT_EQ(host.comments.added.size(), 3u);
  }
}

// Comments written again for the whole tables (the markers switched on) stop at a refused one
// and fail the run the same way.
TEST_F(DetectorTest, CommentsWrittenAgainStopAtARefusedOne) {
  CycleDetector d(&host_);
  RunRecord(d, 0, Train(0, 800, {90, 95.5, 20, 90, 91}));
  ASSERT_EQ(d.CycleCount(), 5u);
  host_.comments.refuseFrom = 2;
  EXPECT_FALSE(d.AddCycleComments(0));
  EXPECT_EQ(host_.comments.added.size(), 2u);
  EXPECT_TRUE(d.Failed());
  EXPECT_EQ(host_.oomShown, 1);
  EXPECT_EQ(host_.comments.depth, 0);
  host_.comments.refuseFrom = SIZE_MAX;
  host_.comments.added.clear();
  EXPECT_TRUE(d.AddCycleComments(0));
  EXPECT_EQ(host_.comments.added.size(), 5u);
  EXPECT_EQ(host_.oomShown, 1);
}

// A list that keeps the strings it is handed keeps each comment's own text: the detector does
// not write the next comment into a string the list still has.
TEST_F(DetectorTest, CommentsKeptByTheListKeepTheirTexts) {
  host_.settings.showCycleMarkers = true;
  host_.comments.keepTexts = true;
  CycleDetector d(&host_);
  RunRecord(d, 0, Train(0, 800, {90, 95.5, 20}));
  const auto& c = host_.comments.added;
  ASSERT_EQ(c.size(), 3u);
  ASSERT_EQ(host_.comments.kept.size(), 3u);
  for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(std::wstring(ORVString::TextOf(host_.comments.kept[i])), c[i].text);
  EXPECT_NE(c[0].text, c[1].text);
}

TEST_F(DetectorTest, CycleLabels) {
  CycleDetector d(&host_);
  RunRecord(d, 0, Train(0, 800, {90, 90}));
  EXPECT_EQ(d.GetCycleLabel(1), L"T800/0");
  EXPECT_EQ(d.GetCycleLabel(5), L"T0/0");
  host_.showDates = true;
  EXPECT_EQ(d.GetCycleLabel(1), L"D800/0 T800/0");
}

// A batch of labels holds the texts GetCycleLabel makes one by one (past the last cycle and for
// a negative index: data position 0), with or without dates, asking once whether dates show.
TEST_F(DetectorTest, CycleLabelsInABatchAreTheOnesMadeOneByOne) {
  CycleDetector d(&host_);
  RunRecord(d, 0, Train(0, 800, {90, 90, 90}));
  RunRecord(d, 1, Train(0, 700, {90, 90}));
  const std::vector<int64_t> cycles = {0, 2, 1, 5, 3, 99, -1};
  for (bool dates : {false, true}) {
    host_.showDates = dates;
    std::vector<std::wstring> expected;
    for (int64_t c : cycles) expected.push_back(d.GetCycleLabel(static_cast<size_t>(c)));
    host_.showDatesAsked = 0;
    std::vector<std::wstring> got = {L"kept"};
    d.GetCycleLabels(cycles.data(), cycles.size(), got);
    EXPECT_EQ(host_.showDatesAsked, 1) << dates;
    ASSERT_EQ(got.size(), cycles.size() + 1) << dates;
    EXPECT_EQ(got[0], L"kept");  // appended after what the vector held
    EXPECT_EQ(std::vector<std::wstring>(got.begin() + 1, got.end()), expected) << dates;
  }
  EXPECT_EQ(d.GetCycleLabel(4), L"D700/1 T700/1");
}

}  // namespace
