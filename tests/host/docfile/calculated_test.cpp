// A saved document keeps a calculated channel as its calculation, not sample by sample, and the
// reopened document computes the same values again. A file written with the samples of its
// calculated channels as well (as documents were saved before) opens with the same values,
// whether its calculations can be built again or not.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include "chancalc/chancalc.h"
#include "chancalc/table.h"
#include "docfile/docfile.h"
#include "host.h"
#include "recording/recording_document.h"
#include "support/test_env.h"

namespace {

using quellmar::Ref;
using quellmar::RecordingDocument;

// Checks that calculated channels are stored in a document file as formulas and give the same
// samples after reopening. SetUp builds a recording with one sampled and two calculated channels,
// keeps the calculated samples in values_ and saves the file. The tests then query that file
// directly with SQLite and reopen it, one of them after adding the calculated samples as rows.
// values_ is filled, written and compared in the same order, channel first and then record, so the
// three loops must stay alike.
class CalculatedChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host_.Start(false), S_OK) << host_.error();
    doc_ = RecordingDocument::Create(&host_.framework(), L"calculated");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    // The records differ in length and interval, 5000 samples over 5 s and 1200 over 4.8 s, so a
    // calculation that mixed up the two would not match.
    for (auto [length, interval] : {std::pair<LONG, double>{5000, 0.001}, {1200, 0.004}}) {
      quellmar::RecordSpec r;
      r.sample_interval_s = interval;
      std::vector<float> p(static_cast<size_t>(length));
      for (LONG i = 0; i < length; ++i) p[static_cast<size_t>(i)] = static_cast<float>(90 + 30 * std::sin(i / 40.0));
      r.channels = {std::move(p)};
      doc_->AppendRecord(std::move(r));
    }
    ASSERT_EQ(quellmar::chancalc::AddFormulaChannel(*doc_, L"Double", L"mmHg", L"Ch1 * 2", &twice_), S_OK);
    // This formula reads Ch2, the calculated channel added just before, so reopening also has to
    // cope with one calculation that depends on another.
    ASSERT_EQ(quellmar::chancalc::AddFormulaChannel(*doc_, L"Rest", L"mmHg", L"Ch2 - Ch1 + t", &rest_), S_OK);
    // Taken before saving. The order is twice_ in records 0 and 1, then rest_ in records 0 and 1.
    for (LONG c : {twice_, rest_})
      for (LONG r = 0; r < 2; ++r) values_.push_back(doc_->Samples(r, c));
    path_ = testenv::TempDir() + "/calculated.qmd";
    quellmar::docfile::Error err;
    ASSERT_TRUE(quellmar::docfile::Save(*doc_, path_, &err)) << err.message;
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then doc_ may still be null.
    if (doc_) doc_->Close();
    doc_.Reset();
  }

  long long Count(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // Stays -1 when the query fails or gives no row, which no count(*) can return, so a broken
    // query is not mistaken for an empty table.
    long long n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  }
  // Adds the calculated channels' samples to the file, as documents were saved before.
  void AddCalculatedSamples() {
    sqlite3* db = nullptr;
    // Without the create flag a missing file is an error here instead of becoming a new, empty
    // database.
    ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    size_t k = 0;
    for (LONG c : {twice_, rest_})
      for (LONG r = 0; r < 2; ++r) {
        const std::vector<float>& v = values_[k++];
        sqlite3_stmt* s = nullptr;
        // A failed ASSERT leaves only this helper, not the test that called it; the test counts
        // the rows afterwards.
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO record_channel(record, channel, samples) VALUES (?1, ?2, ?3)", -1,
                                     &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(s, 1, r);
        sqlite3_bind_int64(s, 2, c);
        sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(v.size()));
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
        // Each record fits into a single block numbered 0: the longer one has 5000 floats, 20000
        // bytes.
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO sample_block(record, channel, block, data) VALUES (?1, ?2, 0, ?3)",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(s, 1, r);
        sqlite3_bind_int64(s, 2, c);
        sqlite3_bind_blob(s, 3, v.data(), static_cast<int>(v.size() * sizeof(float)), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
      }
    sqlite3_close(db);
  }
  void ExpectSameValues(RecordingDocument& doc) {
    size_t k = 0;
    // The comparison is exact, without a tolerance, so a recomputed sample must equal the earlier
    // one as a float.
    for (LONG c : {twice_, rest_})
      for (LONG r = 0; r < 2; ++r) EXPECT_EQ(doc.Samples(r, c), values_[k++]) << "channel " << c << ", record " << r;
  }

  quellmar::Host host_;
  Ref<RecordingDocument> doc_;
  LONG twice_ = -1, rest_ = -1;
  std::vector<std::vector<float>> values_;
  std::string path_;
};

TEST_F(CalculatedChannels, AreSavedAsTheirCalculationAndComputedAgainWhenOpened) {
  // One sampled channel in two records makes two rows; the calculated channels, with indexes above
  // 0, must have none.
  EXPECT_EQ(Count("SELECT count(*) FROM record_channel WHERE channel = 0"), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM record_channel WHERE channel > 0"), 0);
  EXPECT_EQ(Count("SELECT count(*) FROM sample_block WHERE channel > 0"), 0);
  doc_->Close();
  quellmar::docfile::Error err;
  doc_ = quellmar::docfile::Open(&host_.framework(), path_, &err);
  ASSERT_TRUE(doc_) << err.message;
  // Shows that the calculations themselves came back, and not merely matching samples.
  EXPECT_EQ(doc_->calculations().Channels(), (std::vector<LONG>{twice_, rest_}));
  ExpectSameValues(*doc_);
}

TEST_F(CalculatedChannels, AFileHoldingTheirSamplesAsWellOpensWithTheSameValues) {
  AddCalculatedSamples();
  // Two calculated channels in two records make four rows.
  ASSERT_EQ(Count("SELECT count(*) FROM record_channel WHERE channel > 0"), 4);
  doc_->Close();
  quellmar::docfile::Error err;
  // With the calculations built again, and without (no framework: the saved samples stay).
  for (quellmar::Framework* fw : {&host_.framework(), static_cast<quellmar::Framework*>(nullptr)}) {
    auto doc = quellmar::docfile::Open(fw, path_, &err);
    ASSERT_TRUE(doc) << err.message;
    // With no framework the list is empty, so the values compared next can only come from the
    // stored rows.
    EXPECT_EQ(doc->calculations().Channels().empty(), fw == nullptr);
    ExpectSameValues(*doc);
    doc->Close();
  }
  // The document was closed above, so the reference is dropped to keep TearDown from closing it
  // again.
  doc_.Reset();
}

}  // namespace
