// A saved document's settings reach its module document before the first update, which then
// analyses the saved region again, once.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/align/bpalign.h"
#include "analysis/region/bpregion.h"
#include "doc_fixture.h"
#include "engine/calc_service.h"
#include "support/test_env.h"

namespace {

using doctest::Ref;
using doctest::RecordingDocument;
using Pressora::Doc;

// Adds to the document host what a real analysis needs: the region and alignment classes and the
// calculation service.
class ReopenTest : public doctest::WithDocHost {
 protected:
  void SetUp() override {
    WithDocHost::SetUp();
    ASSERT_EQ(host_.framework().RegisterClassObject(BPEnums::BPRegionClass()), S_OK);
    ASSERT_EQ(host_.framework().RegisterClassObject(BPEnums::BPAlignClass()), S_OK);
    service_ = quellmar::engine::FindCalcService(host_.framework());
    // Installed only when the framework has none yet, so an existing service is reused.
    if (!service_) service_ = quellmar::engine::InstallCalcService(host_.framework());
  }
  void TearDown() override {
    // Dropped before the base class takes the host down, since a reference still held by the
    // fixture would outlast the host and its audit.
    service_ = nullptr;
    WithDocHost::TearDown();
  }
  // prime_lv with LVP as its only channel.
  Ref<RecordingDocument> PrimeLv() { return Document(Import("ventricular/prime_lv", {L"LVP"}), L"prime_lv"); }
  // Picks out the module's comments by owner. Their ids serve as a fingerprint of one analysis
  // run.
  std::vector<LONG> ModuleCommentIds(RecordingDocument* r) {
    std::vector<LONG> ids;
    for (auto& c : r->Comments())
      if (c.owner == Doc::CycleCommentOwnerId()) ids.push_back(c.id);
    return ids;
  }
  Ref<quellmar::engine::CalcService> service_;
};

TEST_F(ReopenTest, SavedRegionIsAnalysedOnceAtTheFirstUpdate) {
  REQUIRE_RECORDINGS();
  // Declared outside the block because they carry the saved streams and the expected cycle count
  // from the first document to the second.
  std::vector<quellmar::SavedStream> saved;
  size_t cycles = 0;
  {
    auto rec = PrimeLv();
    Doc* doc = Open(rec);
    ASSERT_NE(doc, nullptr);
    doc->RunAnalysis(false);
    cycles = doc->detector->durations.size();
    ASSERT_GT(cycles, 0u);
    ASSERT_TRUE(doc->Settings().regionValid);
    doc->NotifySettingsChanged();
    // The streams have to be collected while the recording is still open.
    ASSERT_EQ(rec->SaveStreams(&saved), S_OK);
    ASSERT_EQ(host_.workspace().CloseDocument(rec.get()), S_OK);
  }
  ASSERT_FALSE(saved.empty());

  // A fresh import without any earlier results, so the cycles and comments found below must come
  // from the analysis at the first update.
  auto rec = PrimeLv();
  std::wstring error;
  ASSERT_EQ(host_.workspace().OpenRecording(L"", rec, &saved, &error), S_OK);
  auto docs = host_.workspace().Documents();
  ASSERT_FALSE(docs.empty());
  Pressora::IDocInterface* face = nullptr;
  ASSERT_EQ(docs.back().document->QueryInterface(iid_of<Pressora::IDocInterface>::value,
                                                 reinterpret_cast<void**>(&face)),
            S_OK);
  // The workspace keeps the document alive, so the test can go on using it without a reference of
  // its own.
  face->Release();
  Doc* doc = static_cast<Doc*>(face);
  EXPECT_TRUE(doc->persist.loaded);
  EXPECT_FALSE(doc->firstUpdatePending);
  EXPECT_TRUE(doc->Settings().regionValid);
  // The same number of cycles as before the save, reached without a call to RunAnalysis here.
  EXPECT_EQ(doc->detector->durations.size(), cycles);
  const auto ids = ModuleCommentIds(rec.get());
  EXPECT_FALSE(ids.empty());

  // A later first update registers again but does not analyse again (the comments, whose ids
  // are never reused, stay the same).
  doc->OnInitialUpdate(0, 0);
  EXPECT_EQ(ModuleCommentIds(rec.get()), ids);
  EXPECT_EQ(doc->detector->durations.size(), cycles);
}

}  // namespace
