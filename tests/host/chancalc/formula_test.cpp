// Formula channels: the host's arithmetic calculation over t and the recording's channels.
#include <cmath>
#include <limits>

#include "chancalc/chancalc.h"
#include "chancalc/formula.h"
#include "engine/calc_service.h"
#include "fixture.h"

namespace cctest {
namespace {

using quellmar::chancalc::AddFormulaChannel;
using quellmar::chancalc::SetFormula;

TEST_F(ChanCalcTest, AFormulaChannelHoldsWhatItsFormulaComputesInEveryRecord) {
  const wchar_t* formulas[] = {L"5*sin(10*t)", L"Ch1 - Ch2", L"2 * Ch2 + t", L"max(Ch1, 120)", L"Ch1", L" cH2 "};
  for (const wchar_t* formula : formulas) {
    SCOPED_TRACE(quellmar::Narrow(formula));
    LONG c = -1;
    std::wstring error;
    ASSERT_EQ(AddFormulaChannel(*doc_, L"F", L"u", formula, &c, &error), S_OK) << quellmar::Narrow(error);
    for (LONG r = 0; r < doc_->record_count(); ++r) {
      double interval = 0;
      doc_->GetSampleInterval(r, &interval);
      auto expected = quellmar::engine::RenderFormula(formula, interval, r == 0 ? 1000 : 600,
                                                      [&](int ch) { return &doc_->Samples(r, ch); });
      EXPECT_EQ(doc_->Samples(r, c), expected) << "record " << r;
    }
    EXPECT_EQ(doc_->channel(c).title, L"F");
    EXPECT_EQ(doc_->channel(c).unit, L"u");
    EXPECT_EQ(calcs().ClassOf(c), quellmar::chancalc::FormulaCalculationClassId(fw()));
  }
}

TEST_F(ChanCalcTest, AFormulaThatIsOneChannelSharesThatChannelsSamplesAndFollowsThem) {
  LONG copy = -1, sum = -1;
  ASSERT_EQ(AddFormulaChannel(*doc_, L"Copy", L"", L"Ch2", &copy), S_OK);
  ASSERT_EQ(AddFormulaChannel(*doc_, L"Sum", L"", L"Ch2 + 0", &sum), S_OK);
  for (LONG r = 0; r < doc_->record_count(); ++r) {
    // The very samples of the channel, not a copy of them.
    EXPECT_EQ(&doc_->Samples(r, copy), &doc_->Samples(r, 1)) << "record " << r;
    EXPECT_NE(&doc_->Samples(r, sum), &doc_->Samples(r, 1)) << "record " << r;
    EXPECT_EQ(doc_->Samples(r, sum), doc_->Samples(r, 1)) << "record " << r;
  }
  // New samples of the source: the copy has them, and a copy of a shorter channel is its
  // samples and then no values, as the formula gives them.
  std::vector<float> shorter(700, 3.5f);
  doc_->SetSamples(0, 1, shorter);
  shorter.resize(1000, std::numeric_limits<float>::quiet_NaN());
  ASSERT_EQ(doc_->Samples(0, copy).size(), shorter.size());
  for (size_t i = 0; i < shorter.size(); ++i)
    ASSERT_TRUE(doc_->Samples(0, copy)[i] == shorter[i] || (std::isnan(doc_->Samples(0, copy)[i]) && std::isnan(shorter[i])))
        << i;
  EXPECT_EQ(&doc_->Samples(1, copy), &doc_->Samples(1, 1));
  std::vector<float> same(1000, -1.25f);
  doc_->SetSamples(0, 1, same);
  EXPECT_EQ(&doc_->Samples(0, copy), &doc_->Samples(0, 1));
  EXPECT_EQ(doc_->Samples(0, copy), same);
}

TEST_F(ChanCalcTest, ALongRecordWhoseValuesStopHoldingOverRunsKeepsEveryValue) {
  // 90 000 samples that hold over long runs, then 110 000 that change at every sample: the
  // channel is kept as runs first and one by one from the point that shows.
  constexpr LONG kLength = 200000;
  quellmar::RecordSpec r;
  r.sample_interval_s = 0.004;
  std::vector<float> p(kLength), f(kLength);
  for (LONG i = 0; i < kLength; ++i) {
    p[static_cast<size_t>(i)] = i < 90000 ? static_cast<float>(i / 5000) : Pressure(i);
    f[static_cast<size_t>(i)] = i < 90000 ? 1.0f : Flow(i);
  }
  r.channels = {std::move(p), std::move(f)};
  doc_->AppendRecord(std::move(r));
  const LONG record = doc_->record_count() - 1;
  for (const wchar_t* formula : {L"Ch1 * Ch2", L"Ch1 - 1"}) {
    SCOPED_TRACE(quellmar::Narrow(formula));
    LONG c = -1;
    ASSERT_EQ(AddFormulaChannel(*doc_, L"F", L"", formula, &c), S_OK);
    auto expected = quellmar::engine::RenderFormula(formula, 0.004, kLength,
                                                    [&](int ch) { return &doc_->Samples(record, ch); });
    EXPECT_EQ(doc_->Samples(record, c), expected);
  }
}

TEST_F(ChanCalcTest, AFormulaChannelIsScaledToTheRangeOfItsSamples) {
  LONG c = -1;
  ASSERT_EQ(AddFormulaChannel(*doc_, L"Sine", L"V", L"5*sin(10*t)", &c), S_OK);
  KymarScaling s{};
  ASSERT_EQ(doc_->GetChannelScaling(KYMAR_KIND_SCALING, 0, c, &s), S_OK);
  float lo = 1e9f, hi = -1e9f;
  for (LONG r = 0; r < 2; ++r)
    for (float v : doc_->Samples(r, c)) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  // Raw -32000 and +32000 are the smallest and the largest sample.
  EXPECT_NEAR((-32000 + s.offset) * s.factor, lo, 1e-9);
  EXPECT_NEAR((32000 + s.offset) * s.factor, hi, 1e-9);
  EXPECT_GT(hi, 4.99f);
}

TEST_F(ChanCalcTest, AFormulaTheEngineRefusesOrThatReadsItsOwnChannelLeavesTheChannelAlone) {
  struct Case {
    const wchar_t* formula;
    const wchar_t* error_part;
  } cases[] = {
      {L"Ch3 + 1", L""},              // channel 2 reading itself
      {L"Ch9 * 2", L""},              // a channel the recording lacks
      {L"1 +", L"column"},            // does not parse
      {L"NoSuchFunction(Ch1)", L""},  // no such function
  };
  ASSERT_EQ(SetFormula(*doc_, 2, L"Ch1 * 3", L"mmHg"), S_OK);
  const auto before = doc_->Samples(0, 2);
  for (auto& k : cases) {
    SCOPED_TRACE(quellmar::Narrow(k.formula));
    std::wstring error;
    EXPECT_EQ(SetFormula(*doc_, 2, k.formula, L"x", &error), E_INVALIDARG);
    EXPECT_FALSE(error.empty());
    EXPECT_NE(error.find(k.error_part), std::wstring::npos) << quellmar::Narrow(error);
    // The channel keeps its formula, its samples and its sources.
    EXPECT_EQ(calcs().ClassOf(2), quellmar::chancalc::FormulaCalculationClassId(fw()));
    EXPECT_EQ(doc_->Samples(0, 2), before);
    EXPECT_EQ(doc_->SourcesOf(2), std::vector<LONG>{0});
  }
  // Adding a channel whose formula names the channel it would become adds nothing.
  LONG c = 7;
  EXPECT_EQ(AddFormulaChannel(*doc_, L"Self", L"", L"Ch4 + 1", &c), E_INVALIDARG);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(doc_->channel_count(), 3);
}

TEST_F(ChanCalcTest, ChannelsThatWouldReadEachOtherAreRefused) {
  // Channel 3 reads channel 2; channel 2 may then not read channel 3.
  LONG c = -1;
  ASSERT_EQ(SetFormula(*doc_, 2, L"Ch1 + 1", L""), S_OK);
  ASSERT_EQ(AddFormulaChannel(*doc_, L"Twice", L"", L"Ch3 * 2", &c), S_OK);
  EXPECT_EQ(SetFormula(*doc_, 2, L"Ch4 - 1", L""), E_INVALIDARG);
  EXPECT_EQ(doc_->SourcesOf(2), std::vector<LONG>{0});
  EXPECT_EQ(doc_->SourcesOf(c), (std::vector<LONG>{0, 2}));
}

}  // namespace
}  // namespace cctest
