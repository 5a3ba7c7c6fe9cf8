// A recording document made from an imported WFDB record: the finite extremes the import found
// while decoding are the document's answers from the start, and they are those the document's
// own scan of the samples gives (a zero extreme's sign included); a channel the import
// resampled has its extremes found by the scan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "import/import.h"
#include "fixture.h"
#include "tests/host/import/import_support.h"

namespace rectest {
namespace {

using quellmar::DocumentFromImport;
namespace imp = quellmar::import;

class FromImportTest : public RecordingTest {};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(FromImportTest, ImportedExtremesAreTheDocumentsAndThoseOfItsScan) {
  // Two samples a frame of A (format 16 with a negative gain: its largest value minus zero), B
  // (a NaN first; its smallest value plus zero) and D (every sample missing); one of C, which
  // is resampled to the record's rate.
  std::vector<std::int32_t> stream;
  for (int f = 0; f < 3000; ++f) {
    for (int k = 0; k < 2; ++k) stream.push_back(7 + (2 * f + k) % 11);                            // A, baseline 7
    for (int k = 0; k < 2; ++k) stream.push_back(f + k == 0 ? -32768 : 300 + (2 * f + k) % 17);  // B, baseline 300
    stream.push_back(f % 5);                                                                     // C
    for (int k = 0; k < 2; ++k) stream.push_back(-32768);                                        // D
  }
  importtest::Write("x.dat", importtest::Encode(16, stream));
  importtest::Write("x.hea",
                    "x 4 500 3000\n"
                    "x.dat 16x2 -200(7)/mmHg 0 0 0 0 0 A\n"
                    "x.dat 16x2 50(300)/mmHg 0 0 0 0 0 B\n"
                    "x.dat 16 10/mmHg 0 0 0 0 0 C\n"
                    "x.dat 16x2 10/mmHg 0 0 0 0 0 D\n");
  imp::Recording imported = imp::ImportWfdb(importtest::Dir() / "x.hea");
  ASSERT_EQ(imported.records.size(), 1u);
  ASSERT_EQ(imported.records[0].channels.size(), 4u);
  imp::Recording scanned = imported;
  for (auto& ch : scanned.records[0].channels) ch.range = imp::FiniteRange{};

  doc_ = DocumentFromImport(fw(), L"imported", std::move(imported));
  auto other = DocumentFromImport(fw(), L"scanned", std::move(scanned));
  const auto* rec = doc_->RecordAt(0);
  ASSERT_NE(rec, nullptr);
  // A, B and D were decoded at the record's rate: their extremes are known before anything asks.
  ASSERT_GE(rec->extremes.size(), 4u);
  for (LONG c : {0, 1, 3}) EXPECT_EQ(rec->extremes[static_cast<size_t>(c)].samples, rec->Channel(c)) << c;
  EXPECT_EQ(rec->extremes[2].samples, nullptr);

  for (LONG c = 0; c < 4; ++c) {
    SCOPED_TRACE(c);
    double lo = 0, hi = 0, wantLo = 0, wantHi = 0;
    const bool want = other->RecordAt(0)->FiniteExtremes(c, &wantLo, &wantHi);
    ASSERT_EQ(rec->FiniteExtremes(c, &lo, &hi), want);
    if (!want) continue;
    EXPECT_TRUE(SameBits(lo, wantLo)) << lo << " against " << wantLo;
    EXPECT_TRUE(SameBits(hi, wantHi)) << hi << " against " << wantHi;
  }
  double lo = 0, hi = 0;
  ASSERT_TRUE(rec->FiniteExtremes(0, &lo, &hi));
  EXPECT_TRUE(std::signbit(hi) && hi == 0) << "A's largest value is minus zero";
  ASSERT_TRUE(rec->FiniteExtremes(1, &lo, &hi));
  EXPECT_TRUE(!std::signbit(lo) && lo == 0) << "B's smallest value is plus zero";
  EXPECT_FALSE(rec->FiniteExtremes(3, &lo, &hi)) << "D has no finite sample";
  other->Close();
}

}  // namespace
}  // namespace rectest
