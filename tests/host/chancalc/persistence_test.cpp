// Calculated channels and their settings survive saving and reopening the document, also
// where their classes are missing for a while.
#include <cstdlib>

#include "chancalc/chancalc.h"
#include "chancalc/formula.h"
#include "docfile/docfile.h"
#include "engine/calc_service.h"
#include "fixture.h"
#include "framework_object.h"

namespace cctest {
namespace {

using quellmar::chancalc::AddFormulaChannel;

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/" + name;
}

class Persistence : public ChanCalcTest {
 protected:
  // Channel 2: the test calculation; channel 3: a formula over channel 2 and Ch2.
  void Build() {
    ASSERT_EQ(PutTestCalc(2, values_), S_OK);
    ASSERT_EQ(AddFormulaChannel(*doc_, L"Sum", L"mixed", L"Ch3 / 2 + Ch2", &formula_), S_OK);
  }
  void SaveAs(RecordingDocument& doc, const std::string& path) {
    quellmar::docfile::Error error;
    ASSERT_TRUE(quellmar::docfile::Save(doc, path, &error)) << error.message;
  }
  Ref<RecordingDocument> OpenWith(quellmar::Framework* framework, const std::string& path) {
    quellmar::docfile::Error error;
    auto doc = quellmar::docfile::Open(framework, path, &error);
    EXPECT_TRUE(doc) << error.message;
    return doc;
  }
  std::wstring FormulaOf(RecordingDocument& doc, LONG channel) {
    auto settings = doc.calculations().SettingsOf(channel);
    auto* f = quellmar::chancalc::FormulaSettings::From(settings.get());
    return f ? f->formula() + L" [" + f->units() + L"]" : L"";
  }

  TestValues values_{3, -100, 1000, 0};
  LONG formula_ = -1;
};

TEST_F(Persistence, ReopenedCalculatedChannelsAreTheSameAndComputeAgain) {
  Build();
  const std::string path = TempPath("calculated.qmd");
  SaveAs(*doc_, path);
  std::vector<std::vector<float>> saved;
  for (LONG c : {LONG{2}, formula_})
    for (LONG r = 0; r < 2; ++r) saved.push_back(doc_->Samples(r, c));
  doc_->Close();
  doc_ = OpenWith(&fw(), path);
  ASSERT_TRUE(doc_);

  EXPECT_EQ(calcs().Channels(), (std::vector<LONG>{2, formula_}));
  EXPECT_EQ(calcs().ClassOf(2), TestClassId());
  EXPECT_EQ(calcs().ClassOf(formula_), quellmar::chancalc::FormulaCalculationClassId(fw()));
  EXPECT_EQ(calcs().unrestored_count(), 0u);
  TestValues v = ValuesOf(calcs().SettingsOf(2).get());
  EXPECT_EQ(v.gain, values_.gain);
  EXPECT_EQ(v.minimum, values_.minimum);
  EXPECT_EQ(v.maximum, values_.maximum);
  EXPECT_EQ(FormulaOf(*doc_, formula_), L"Ch3 / 2 + Ch2 [mixed]");
  size_t k = 0;
  for (LONG c : {LONG{2}, formula_})
    for (LONG r = 0; r < 2; ++r) EXPECT_EQ(doc_->Samples(r, c), saved[k++]) << "channel " << c << " record " << r;
  EXPECT_EQ(doc_->SourcesOf(formula_), (std::vector<LONG>{0, 1, 2}));

  // They are live calculations again, not just saved samples.
  std::vector<float> flat(1000, 10.0f);
  doc_->SetSamples(0, 0, flat);
  EXPECT_FLOAT_EQ(doc_->Samples(0, 2)[500], Stored(values_, 30.0));
  EXPECT_FLOAT_EQ(doc_->Samples(0, formula_)[500], doc_->Samples(0, 2)[500] / 2 + Flow(500));
}

// A calculated channel is saved as its calculation, not its samples: without its classes it has
// no samples, keeps its definition, and is computed again once they are back.
TEST_F(Persistence, WithoutTheirClassesTheChannelsKeepTheirDefinitionsAndComputeAgainLater) {
  Build();
  const std::string first = TempPath("first.qmd"), second = TempPath("second.qmd");
  SaveAs(*doc_, first);
  const auto samples = doc_->Samples(1, 2);
  doc_->Close();
  doc_ = nullptr;

  {
    // A host without the module's classes: only the formula comes back.
    auto bare = Ref<quellmar::Framework>::Adopt(new quellmar::Framework);
    quellmar::engine::InstallCalcService(*bare);
    auto doc = OpenWith(bare.get(), first);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->calculations().ClassOf(2), 0u);
    EXPECT_EQ(doc->calculations().unrestored_count(), 1u);
    EXPECT_EQ(doc->calculations().ClassOf(formula_), quellmar::chancalc::FormulaCalculationClassId(*bare));
    EXPECT_TRUE(doc->Samples(1, 2).empty());
    SaveAs(*doc, second);
    doc->Close();
    doc = nullptr;
    bare->ReleaseRegistrations();
  }

  // Saved again there, the calculation is whole once its classes are back.
  doc_ = OpenWith(&fw(), second);
  ASSERT_TRUE(doc_);
  EXPECT_EQ(calcs().ClassOf(2), TestClassId());
  EXPECT_EQ(calcs().unrestored_count(), 0u);
  EXPECT_EQ(ValuesOf(calcs().SettingsOf(2).get()).gain, values_.gain);
  EXPECT_EQ(FormulaOf(*doc_, formula_), L"Ch3 / 2 + Ch2 [mixed]");
  EXPECT_EQ(doc_->Samples(1, 2), samples);
}

TEST_F(Persistence, ADocumentWithoutCalculatedChannelsSavesNoStreamForThem) {
  const std::string path = TempPath("plain.qmd");
  SaveAs(*doc_, path);
  std::vector<quellmar::SavedStream> streams;
  doc_->SaveStreams(&streams);
  EXPECT_TRUE(streams.empty());
  // A calculation taken off before saving is not saved either.
  ASSERT_EQ(PutTestCalc(2, values_), S_OK);
  ASSERT_EQ(calcs().Remove(2), S_OK);
  SaveAs(*doc_, path);
  doc_->Close();
  doc_ = OpenWith(&fw(), path);
  ASSERT_TRUE(doc_);
  EXPECT_TRUE(calcs().Channels().empty());
}

}  // namespace
}  // namespace cctest
