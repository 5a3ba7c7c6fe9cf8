// Online analysis: the document analyses the source channel while the device samples into the
// recording (real-time pacing on the virtual clock), and the cycles, groups, classifier limits,
// region, comments and measurements it ends with equal those of an offline analysis of the
// recorded data afterwards.
#include "online_support.h"

namespace onlinetest {
namespace {

struct PressureCase {
  const char* what;
  int32_t channel;
  int32_t pressureType;
  double smoothing;  // seconds; 0: none
};
void PrintTo(const PressureCase& c, std::ostream* out) { *out << c.what; }
const PressureCase kPressures[] = {
    {"arterial", 0, 1, 0.0}, {"ventricular", 1, 0, 0.0}, {"smoothed_arterial", 0, 1, 0.01}};

// 60 s in three records of 20 s, analysed while sampling; measurements are asked for now and
// then during the run, as the table would, so that anything kept of a growing record would
// show. Then the same data are analysed offline.
class EachPressure : public WithOnlineDocument, public ::testing::WithParamInterface<PressureCase> {};

TEST_P(EachPressure, SixtySecondsAnalysedWhileSamplingEqualTheOfflineAnalysis) {
  {
    const PressureCase& c = GetParam();
    Pressora::Doc* doc = Open();
    ASSERT_NE(doc, nullptr);
    BPSettings& s = doc->Settings();
    s.analyseWhileSampling = true;
    s.sourceChannel = c.channel;
    s.pressureType = c.pressureType;
    s.numToAvg = 3;
    s.smoothingSec = c.smoothing;

    ASSERT_EQ(Begin(RealTime(20, 3)), S_OK);
    EXPECT_TRUE(doc->sampling);
    int second = 0;
    size_t cyclesSeen = 0;
    bool grewWhileSampling = true;
    Advance(60000, [&] {
      ++second;
      if (second % 7 == 0 && recording_->record_count() > 0) Measurements(recording_->record_count() - 1);
      // Cycles appear as the data arrive, not at the end.
      if (second % 5 == 0 && second < 60) {
        if (doc->detector->CycleCount() <= cyclesSeen) grewWhileSampling = false;
        cyclesSeen = doc->detector->CycleCount();
      }
      if (second < 60) {
        EXPECT_EQ(s.regionEndSample, -1);
        EXPECT_EQ(s.regionEndRecord, -1);
      }
    });
    EXPECT_TRUE(grewWhileSampling);
    ASSERT_FALSE(Sampler().IsSampling());
    EXPECT_EQ(Sampler().last_stop(), device::StopReason::Completed);
    EXPECT_FALSE(doc->sampling);
    EXPECT_FALSE(doc->onlineRecordOpen);
    ASSERT_EQ(recording_->record_count(), 3);

    const AnalysisState online = State();
    // About 72 beats, three records; groups of three cycles, the first cycle of each record
    // left out of the groups.
    EXPECT_GT(online.durations.size(), 65u);
    EXPECT_LT(online.durations.size(), 80u);
    EXPECT_GE(online.groups.size(), 18u);
    EXPECT_EQ(online.region, (std::array<int32_t, 4>{0, 0, 20000, 2}));
    EXPECT_TRUE(online.regionValid);

    s.wholeChannel = true;
    doc->RunAnalysis(false);
    const AnalysisState offline = State();
    ExpectSame(online, offline);
  }
}

INSTANTIATE_TEST_SUITE_P(Pressures, EachPressure, ::testing::ValuesIn(kPressures),
                         [](const ::testing::TestParamInfo<PressureCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace onlinetest
