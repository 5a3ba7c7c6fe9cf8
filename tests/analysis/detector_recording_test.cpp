// The cycle detector over a started host: the host's engine evaluates the alignment expression
// on a real recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/align/bpalign.h"
#include "analysis/detector/cycle_detector.h"
#include "analysis/detector/detector_host.h"
#include "analysis/region/bpregion.h"
#include "engine/calc_service.h"
#include "host.h"
#include "import/import.h"
#include "quellmar/engine.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "support/test_env.h"

namespace {

using quellmar::Ref;

// Runs the cycle detector over an imported pressure recording, with the host's own calculation
// service behind it, and checks the tables, comments and labels that come out. The fixture starts
// the host and registers the region and alignment classes before the test body runs. The test
// turns the recording into a document, feeds the detector a channel evaluator, and drives it
// through StartBlock, repeated Process calls and EndBlock. Document and service are members so
// that TearDown can drop them while the host still exists.
class DetectorOnRecording : public testsupport::HostTest {
 protected:
  void SetUp() override {
    // A fatal failure inside the base SetUp returns only from that function; the wrapper makes
    // this one return too, before it uses the framework.
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    ASSERT_EQ(host_.framework().RegisterClassObject(BPEnums::BPRegionClass()), S_OK);
    ASSERT_EQ(host_.framework().RegisterClassObject(BPEnums::BPAlignClass()), S_OK);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion, so the document may never have been set.
    service_ = nullptr;
    if (doc_) doc_->Close();
    doc_ = nullptr;
    HostTest::TearDown();
  }
  Ref<quellmar::RecordingDocument> doc_;
  Ref<quellmar::engine::CalcService> service_;
};

TEST_F(DetectorOnRecording, PrimeLvHas56Cycles) {
  REQUIRE_RECORDINGS();
  auto recording = quellmar::import::ImportWfdb(std::filesystem::path(testenv::DataDir()) / "ventricular/prime_lv",
                                                {quellmar::import::SignalSelector::ByTitle(L"LVP")});
  ASSERT_EQ(recording.records.size(), 1u);
  // Count and interval are read here because the recording is moved into the document below.
  const auto samples = static_cast<LONG>(recording.records[0].channels[0].samples.size());
  const double interval = recording.records[0].sample_interval_s;
  doc_ = quellmar::DocumentFromImport(&host_.framework(), L"recording", std::move(recording));
  service_ = quellmar::engine::FindCalcService(host_.framework());
  if (!service_) service_ = quellmar::engine::InstallCalcService(host_.framework());
  IUnknown* doc = static_cast<IKymarDocument*>(doc_.get());

  BPSettings settings;
  settings.SetDefaults();
  settings.pressureType = 0;
  settings.minPeakHeight = 20.0;
  settings.regionEndSample = samples;
  settings.showCycleMarkers = true;
  // The 54 inner cycles give 54 / 5 = 10 groups, with four cycles left over.
  settings.numToAvg = 5;
  int oom = 0;
  Pressora::HostDetectorServices services(doc, &settings, [&] { ++oom; });
  {
    Pressora::CycleDetector d(&services);
    // The source channel's value stream, as the document hands it in.
    ICalcEnum* channel = services.CreateEvaluator();
    ASSERT_NE(channel, nullptr);
    DWORD flags = 0;
    ORV::String text = settings.SourceExpr();
    ASSERT_EQ(channel->SetNumericParams(text.Rep(), &flags), S_OK);
    ASSERT_EQ(channel->BeginRecord(0, 0, nullptr, nullptr, interval, 0), S_OK);
    d.StartBlock(0, channel, interval);
    bool notReady = false;
    // Growing limits, as the document's analysis run calls it.
    for (LONG limit = 0; limit < samples;) {
      // Clamped to the record's end: 12000 samples would give the limits 5000, 10000 and 12000.
      limit = std::min(samples, limit + 5000);
      // The result is not tested, since false can simply mean that the events have run out.
      d.Process(limit, notReady);
      ASSERT_FALSE(notReady);
    }
    // The last cycle has no successor to close it, so it is added only here.
    d.EndBlock();
    EXPECT_EQ(d.CycleCount(), 56u);
    EXPECT_EQ(d.classColours.front(), Pressora::kCycleUnused);
    EXPECT_EQ(d.classColours.back(), Pressora::kCycleUnused);
    // 54 classified cycles between the record's first and last: ten groups of five.
    EXPECT_EQ(d.groups.size(), 10u);
    // Leaves out the last cycle; i + 1 avoids the unsigned wrap that count - 1 would have on an
    // empty table.
    for (size_t i = 0; i + 1 < d.CycleCount(); ++i) {
      EXPECT_GT(d.heights[i], 30.0f);
      EXPECT_LT(d.heights[i], 76.0f);
      EXPECT_GT(d.durations[i], 0.3f);
      EXPECT_LT(d.durations[i], 2.0f);
    }
    // One comment per cycle in the recording, at the cycle's start.
    size_t comments = 0;
    for (auto& c : doc_->Comments()) {
      if (c.owner != services.CycleCommentId()) continue;
      // rfind from position 0 matches only at the start of the text. The counter doubles as cycle
      // index, so the comments must come in cycle order.
      EXPECT_EQ(c.text.rfind(L"BP: Cycle " + std::to_wstring(comments + 1) + L"; Cycle Height = ", 0), 0u) << c.text;
      LONG sample = 0, record = 0;
      services.FromDataPosition(d.positions[comments], &sample, &record);
      EXPECT_EQ(c.position.sample, sample);
      ++comments;
    }
    EXPECT_EQ(comments, 56u);
    EXPECT_NE(services.CycleCommentId(), 0u);
    EXPECT_FALSE(d.GetCycleLabel(3).empty());
    // The host's texts in batches are its texts one by one, with and without dates; a position
    // the recording does not hold has the empty text either way.
    const std::vector<int64_t> cycles = {0, 3, 55, 56, -1};
    for (bool dates : {false, true}) {
      doc_->SetShowDates(dates);
      std::vector<std::wstring> expected, got;
      for (int64_t c : cycles) expected.push_back(d.GetCycleLabel(static_cast<size_t>(c)));
      d.GetCycleLabels(cycles.data(), cycles.size(), got);
      EXPECT_EQ(got, expected) << dates;
      // A hyphen in cycle 3's label marks a date, so it must appear exactly when dates are on.
      EXPECT_EQ(expected[1].find(L'-') != std::wstring::npos, dates) << quellmar::Narrow(expected[1]);
    }
    const uint64_t positions[] = {d.positions[2], ~uint64_t{0}};
    std::vector<std::wstring> texts;
    services.PositionTexts(positions, 2, 0x200000, texts);
    EXPECT_EQ(texts, (std::vector<std::wstring>{services.PositionText(positions[0], 0x200000), L""}));
    EXPECT_EQ(services.PositionText(positions[1], 0x200000), L"");
    EXPECT_EQ(oom, 0);
    // A null channel makes the detector let go of its evaluator, before the source channel is
    // ended and released.
    d.StartBlock(0, nullptr, 0.0);
    channel->EndRecord();
    channel->Release();
  }
}

}  // namespace
