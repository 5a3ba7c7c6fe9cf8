// The analysis run over recordings of several records: record by record under the progress box,
// cancelled after a record, stopped by a record without data of the source channel, and regions
// that run backwards across records.
#include "run_support.h"

namespace runtest {
namespace {

class RecordsRun : public WithDocument {
 protected:
  // The two 8 s ABP segments of 041 as records 0 and 1 (PAP as the second channel); with
  // `gap`, a record between them without ABP data.
  Pressora::Doc* OpenSegments(bool gap) {
    auto first = Import("arterial/041s01", {L"ABP", L"PAP"});
    auto second = Import("arterial/041s02", {L"ABP", L"PAP"});
    if (gap) {
      quellmar::import::Record empty = first.records[0];
      empty.channels[0].samples.clear();
      first.records.push_back(std::move(empty));
    }
    first.records.push_back(std::move(second.records[0]));
    Pressora::Doc* doc = Open(Document(std::move(first), L"041"));
    if (doc) doc->Settings().pressureType = 1;  // arterial
    return doc;
  }
  size_t CyclesIn(LONG record) const {
    size_t n = 0;
    for (uint64_t p : doc_->detector->positions) {
      KymarRecordPosition rp{};
      if (SUCCEEDED(doc_->GetDataDocument()->ToRecordPosition(static_cast<KymarDataPos>(p), &rp)) &&
          rp.record == record)
        ++n;
    }
    return n;
  }
};

TEST_F(RecordsRun, EachRecordIsFedToTheDetectorInOneStep) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenSegments(false), nullptr);
  doc_->RunAnalysis(false);
  // 12 to 13 beats in each 8 s segment.
  EXPECT_GE(CyclesIn(0), 10u);
  EXPECT_GE(CyclesIn(1), 10u);
  bool groupIn[2] = {false, false};
  for (const auto& g : doc_->detector->groups) groupIn[g.record] = true;
  EXPECT_TRUE(groupIn[0] && groupIn[1]);
  const BPSettings& s = doc_->Settings();
  EXPECT_TRUE(s.regionValid);
  EXPECT_EQ(s.regionEndRecord, 1);
  EXPECT_EQ(s.regionEndSample, recording_->RecordLength(1));
  auto boxes = host_.progress().Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].texts, (std::vector<std::wstring>{L"Block 1", L"Block 2", L"Updating Views"}));
  EXPECT_EQ(boxes[0].positions, (std::vector<LONG>{50, 100}));
  EXPECT_EQ(CycleComments().size(), doc_->detector->CycleCount());
}

TEST_F(RecordsRun, CancelInTheProgressBoxLeavesTheAnalysisEmpty) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenSegments(false), nullptr);
  host_.progress().CancelAt(1);  // at the first position, after record 0
  doc_->RunAnalysis(false);
  EXPECT_EQ(doc_->detector->CycleCount(), 0u);
  EXPECT_TRUE(doc_->detector->groups.empty());
  EXPECT_TRUE(CycleComments().empty());
  const BPSettings& s = doc_->Settings();
  EXPECT_FALSE(s.regionValid);
  EXPECT_EQ(s.regionEndRecord, 0);
  EXPECT_EQ(s.regionEndSample, 0);
  EXPECT_EQ(doc_->currentGroup, 0u);
  EXPECT_FALSE(doc_->runGuard);
  auto boxes = host_.progress().Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].cancelled);
  // Record 1 was never started.
  EXPECT_EQ(boxes[0].texts, (std::vector<std::wstring>{L"Block 1", L"Updating Views"}));

  // The next run goes through.
  host_.progress().CancelAt(-1);
  doc_->RunAnalysis(false);
  EXPECT_GT(CyclesIn(1), 0u);
}

TEST_F(RecordsRun, ARecordWithoutSourceDataEndsTheRunAndTheStoredRegion) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenSegments(true), nullptr);
  ASSERT_EQ(recording_->record_count(), 3);
  const LONG firstLength = recording_->RecordLength(0);
  doc_->RunAnalysis(false);
  // The cycles of record 0 stay; record 2 is not reached.
  EXPECT_GE(CyclesIn(0), 10u);
  EXPECT_EQ(CyclesIn(1), 0u);
  EXPECT_EQ(CyclesIn(2), 0u);
  EXPECT_EQ(CycleComments().size(), doc_->detector->CycleCount());
  const BPSettings& s = doc_->Settings();
  EXPECT_TRUE(s.regionValid);
  EXPECT_EQ(s.regionStartRecord, 0);
  EXPECT_EQ(s.regionStartSample, 0);
  EXPECT_EQ(s.regionEndRecord, 0);
  EXPECT_EQ(s.regionEndSample, firstLength);
  auto boxes = host_.progress().Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].texts, (std::vector<std::wstring>{L"Block 1", L"Block 2", L"Updating Views"}));

  // The stored region analyses the same again.
  const size_t cycles = doc_->detector->CycleCount();
  doc_->RunAnalysis(true);
  EXPECT_EQ(doc_->detector->CycleCount(), cycles);
  EXPECT_EQ(s.regionEndSample, firstLength);

  // A region that starts in the record without data: nothing analysed, the stored region ends
  // where it starts.
  BPSettings& w = doc_->Settings();
  w.regionStartSample = 100;
  w.regionStartRecord = 1;
  w.regionEndSample = 500;
  w.regionEndRecord = 2;
  doc_->RunAnalysis(true);
  EXPECT_EQ(doc_->detector->CycleCount(), 0u);
  EXPECT_TRUE(w.regionValid);
  EXPECT_EQ(w.regionStartRecord, 1);
  EXPECT_EQ(w.regionStartSample, 100);
  EXPECT_EQ(w.regionEndRecord, 1);
  EXPECT_EQ(w.regionEndSample, 100);
}

TEST_F(RecordsRun, ARegionThatStartsInALaterRecordThanItEndsIsNotStored) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenSegments(false), nullptr);
  BPSettings& s = doc_->Settings();
  s.regionStartSample = 0;
  s.regionStartRecord = 1;
  s.regionEndSample = 500;
  s.regionEndRecord = 0;
  s.regionValid = true;
  doc_->RunAnalysis(true);
  EXPECT_EQ(doc_->detector->CycleCount(), 0u);
  EXPECT_FALSE(s.regionValid);
  EXPECT_EQ(s.regionStartRecord, 0);
  EXPECT_EQ(s.regionEndSample, 0);
  EXPECT_TRUE(host_.progress().Records().empty());

  // Across records the right way round: both parts are analysed.
  s.regionStartSample = 500;
  s.regionStartRecord = 0;
  s.regionEndSample = 500;
  s.regionEndRecord = 1;
  doc_->RunAnalysis(true);
  EXPECT_TRUE(s.regionValid);
  EXPECT_GT(CyclesIn(0), 0u);
  EXPECT_GT(CyclesIn(1), 0u);
}

}  // namespace
}  // namespace runtest
