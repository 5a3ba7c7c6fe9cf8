// Calculations set up under a hold are computed once each when it ends, before anyone hears of
// one; the range of a calculation's values is what its channel holds, and is found without
// storing or telling.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chancalc/chancalc.h"
#include "chancalc/table.h"
#include "host.h"
#include "recording/recording_document.h"

namespace {

using quellmar::Ref;
using quellmar::RecordingDocument;
using quellmar::chancalc::AddFormulaChannel;
using quellmar::chancalc::ChannelCalculations;
using quellmar::chancalc::SetFormula;

// Child data that writes down which channels the document said had changed, and how many
// samples each had then.
class Log final : public IKymarDataChildData {
 public:
  explicit Log(RecordingDocument& doc) : doc_(doc) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IUnknown || iid == iid_of<IKymarDataChildData>::value) {
      *out = static_cast<IKymarDataChildData*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetChildId(DWORD* id) noexcept override {
    *id = 0x7E570002;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateChild(LPARAM, LPARAM, LPARAM, IUnknown*, IKymarDataChildData** child) noexcept override {
    *child = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM, LONG, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM, DWORD, LONG channel, LPARAM, LPARAM, LPARAM, LONG,
                                              LONG) noexcept override {
    heard.push_back(channel);
    // Every channel of the hold is computed before the first is heard of.
    for (LONG c : watched) computedWhenHeard.push_back(doc_.Samples(0, c).size());
    return S_OK;
  }
  void STDMETHODCALLTYPE DestroyChild(LONG) noexcept override {}

  std::vector<LONG> watched;
  std::vector<LONG> heard;
  std::vector<size_t> computedWhenHeard;

 private:
  RecordingDocument& doc_;
  std::atomic<ULONG> refs_{1};
};

class Hold : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(host_.Start(false), S_OK) << host_.error();
    doc_ = RecordingDocument::Create(&host_.framework(), L"hold");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    for (auto [length, interval] : {std::pair<LONG, double>{800, 0.001}, {300, 0.004}}) {
      quellmar::RecordSpec r;
      r.sample_interval_s = interval;
      std::vector<float> p(static_cast<size_t>(length));
      for (LONG i = 0; i < length; ++i)
        p[static_cast<size_t>(i)] = static_cast<float>(100.0 + 40.0 * std::sin(i / 25.0));
      r.channels = {std::move(p)};
      doc_->AppendRecord(std::move(r));
    }
  }
  void TearDown() override {
    doc_->Close();
    doc_.Reset();
  }
  ChannelCalculations& calcs() { return doc_->calculations(); }

  quellmar::Host host_;
  Ref<RecordingDocument> doc_;
};

TEST_F(Hold, ChannelsSetUpUnderAHoldAreComputedOnceWhenItEndsAndHeardOfAfterAll) {
  // The same channels without a hold, for their values.
  LONG a0 = -1, b0 = -1;
  ASSERT_EQ(AddFormulaChannel(*doc_, L"A", L"", L"Ch1 * 2", &a0), S_OK);
  ASSERT_EQ(AddFormulaChannel(*doc_, L"B", L"", L"Ch2 - Ch1", &b0), S_OK);

  auto* log = new Log(*doc_);
  ASSERT_EQ(doc_->AddChild(0, log), S_OK);
  LONG a = -1, b = -1;
  {
    ChannelCalculations::Hold hold(calcs());
    ASSERT_EQ(AddFormulaChannel(*doc_, L"A", L"", L"Ch1 * 3", &a), S_OK);
    // B reads A, and A is set up again before the hold ends.
    std::wstring formula = L"Ch" + std::to_wstring(a + 1) + L" - Ch1";
    ASSERT_EQ(AddFormulaChannel(*doc_, L"B", L"", formula, &b), S_OK);
    ASSERT_EQ(SetFormula(*doc_, a, L"Ch1 * 2", L""), S_OK);
    log->watched = {a, b};
    EXPECT_TRUE(doc_->Samples(0, a).empty()) << "nothing is computed under a hold";
    EXPECT_TRUE(doc_->Samples(0, b).empty());
    EXPECT_TRUE(log->heard.empty());
  }
  EXPECT_EQ(log->heard, (std::vector<LONG>{a, b})) << "each channel is heard of once, sources first";
  for (size_t n : log->computedWhenHeard) EXPECT_EQ(n, 800u);
  for (LONG r = 0; r < 2; ++r) {
    EXPECT_EQ(doc_->Samples(r, a), doc_->Samples(r, a0)) << "record " << r;
    EXPECT_EQ(doc_->Samples(r, b), doc_->Samples(r, b0)) << "record " << r;
  }
  log->Release();
}

TEST_F(Hold, TheRangeOfACalculationIsTheRangeItsChannelHolds) {
  struct Case {
    const wchar_t* formula;
    HRESULT answer;
  };
  for (const Case& c : {Case{L"Ch1 * 2 - 50", S_OK}, Case{L"Ch1 / 0 * 0", S_FALSE}, Case{L"7", S_OK},
                        Case{L"t * 1000", S_OK}}) {
    LONG ch = -1;
    ASSERT_EQ(AddFormulaChannel(*doc_, L"F", L"", c.formula, &ch), S_OK);
    double lo = 0, hi = 0;
    EXPECT_EQ(calcs().ValueRange(ch, &lo, &hi), c.answer) << quellmar::Narrow(c.formula);
    double a = std::numeric_limits<double>::infinity(), b = -a;
    for (LONG r = 0; r < doc_->record_count(); ++r)
      for (float v : doc_->Samples(r, ch))
        if (std::isfinite(v)) a = std::min<double>(a, v), b = std::max<double>(b, v);
    if (c.answer == S_OK) {
      EXPECT_EQ(lo, a) << quellmar::Narrow(c.formula);
      EXPECT_EQ(hi, b) << quellmar::Narrow(c.formula);
    }
  }
  double lo = 0, hi = 0;
  EXPECT_EQ(calcs().ValueRange(0, &lo, &hi), E_UNEXPECTED) << "a recorded channel has no calculation";
}

// The values a range request under a hold looked at are kept for the computing at the hold's
// end (values in runs, as a step function gives): the channel then holds what it holds when
// computed without a hold.
TEST_F(Hold, ValuesKeptFromARangeRequestAreTheValuesOfTheChannel) {
  for (const wchar_t* formula : {L"floor(t * 10)", L"floor(Ch1 / 20) * 20", L"7"}) {
    LONG plain = -1, held = -1;
    ASSERT_EQ(AddFormulaChannel(*doc_, L"P", L"", formula, &plain), S_OK);
    {
      ChannelCalculations::Hold hold(calcs());
      ASSERT_EQ(AddFormulaChannel(*doc_, L"H", L"", formula, &held), S_OK);
      double lo = 0, hi = 0;
      ASSERT_EQ(calcs().ValueRange(held, &lo, &hi), S_OK) << quellmar::Narrow(formula);
      EXPECT_TRUE(doc_->Samples(0, held).empty());
    }
    for (LONG r = 0; r < doc_->record_count(); ++r) {
      EXPECT_FALSE(doc_->Samples(r, held).empty()) << quellmar::Narrow(formula) << ", record " << r;
      EXPECT_EQ(doc_->Samples(r, held), doc_->Samples(r, plain)) << quellmar::Narrow(formula) << ", record " << r;
    }
  }
}

// Several range requests under one hold, each channel's values kept in runs beside the others'
// (in fewer runs than another channel kept, in many more, in as many): each channel then holds
// what it holds when computed without a hold.
TEST_F(Hold, ValuesKeptBesideOtherChannelsAreEachTheirOwn) {
  const wchar_t* formulas[] = {L"7", L"floor(t * 100)", L"floor(t * 10)", L"floor(t * 100) * 2", L"Ch1 * 0 + 3"};
  std::vector<LONG> plain, held;
  for (const wchar_t* formula : formulas) {
    LONG ch = -1;
    ASSERT_EQ(AddFormulaChannel(*doc_, L"P", L"", formula, &ch), S_OK);
    plain.push_back(ch);
  }
  {
    ChannelCalculations::Hold hold(calcs());
    for (const wchar_t* formula : formulas) {
      LONG ch = -1;
      ASSERT_EQ(AddFormulaChannel(*doc_, L"H", L"", formula, &ch), S_OK);
      double lo = 0, hi = 0;
      ASSERT_EQ(calcs().ValueRange(ch, &lo, &hi), S_OK) << quellmar::Narrow(formula);
      held.push_back(ch);
    }
  }
  for (size_t k = 0; k < held.size(); ++k)
    for (LONG r = 0; r < doc_->record_count(); ++r) {
      EXPECT_FALSE(doc_->Samples(r, held[k]).empty()) << quellmar::Narrow(formulas[k]) << ", record " << r;
      EXPECT_EQ(doc_->Samples(r, held[k]), doc_->Samples(r, plain[k])) << quellmar::Narrow(formulas[k]) << ", record " << r;
    }
}

// Values kept from a range request under a hold were computed from the channels they read as
// those were then. When one of those channels gets other values before the hold ends (a
// calculated channel set up again, or a recorded one given new samples), the kept values are
// not used: the channel that read it holds at the end what it holds when computed without a
// hold, also when the changed channel is read through another calculated channel.
TEST_F(Hold, ValuesKeptFromARangeRequestAreNotUsedOnceAChannelTheyReadChanges) {
  auto chan = [](LONG c) { return L"Ch" + std::to_wstring(c + 1); };
  double phase = 0;
  struct Case {
    const char* what;
    int kept;  // 0: X (reads Ch1), 1: Y (reads X), 2: Z (reads Y)
    bool newSamples;  // Ch1 gets new samples; else X is set up with another formula
  };
  for (const Case& c : {Case{"X set up again, Y kept", 1, false}, Case{"X set up again, Z kept", 2, false},
                        Case{"Ch1 given new samples, X kept", 0, true}, Case{"Ch1 given new samples, Z kept", 2, true}}) {
    SCOPED_TRACE(c.what);
    // Each case adds channels of its own to the recording.
    // Step functions, so that the range request keeps its values (runs of one value).
    LONG x = -1, y = -1, z = -1;
    ASSERT_EQ(AddFormulaChannel(*doc_, L"X", L"", L"floor(Ch1 / 20) * 20", &x), S_OK);
    ASSERT_EQ(AddFormulaChannel(*doc_, L"Y", L"", chan(x) + L" + 1", &y), S_OK);
    ASSERT_EQ(AddFormulaChannel(*doc_, L"Z", L"", chan(y) + L" * 2", &z), S_OK);
    const LONG chain[] = {x, y, z};
    const std::wstring formulas[] = {L"floor(Ch1 / 20) * 20", chan(x) + L" + 1", chan(y) + L" * 2"};
    const LONG kept = chain[c.kept];
    {
      ChannelCalculations::Hold hold(calcs());
      double lo = 0, hi = 0;
      ASSERT_EQ(calcs().ValueRange(kept, &lo, &hi), S_OK);
      // The kept channel is set up again (as for its output range), then what it reads changes.
      ASSERT_EQ(SetFormula(*doc_, kept, formulas[c.kept], L""), S_OK);
      if (c.newSamples) {
        std::vector<float> p(doc_->Samples(0, 0).size());
        phase += 1.0;  // other samples than any case before gave
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<float>(100.0 + 40.0 * std::cos(i / 25.0 + phase));
        doc_->SetSamples(0, 0, std::move(p));
      } else {
        ASSERT_EQ(SetFormula(*doc_, x, L"floor(Ch1 / 10) * 10", L""), S_OK);
      }
    }
    // The same chain made afresh without a hold, over the values the recording now holds.
    LONG x0 = -1, y0 = -1, z0 = -1;
    ASSERT_EQ(AddFormulaChannel(*doc_, L"X0", L"", c.newSamples ? L"floor(Ch1 / 20) * 20" : L"floor(Ch1 / 10) * 10", &x0),
              S_OK);
    ASSERT_EQ(AddFormulaChannel(*doc_, L"Y0", L"", chan(x0) + L" + 1", &y0), S_OK);
    ASSERT_EQ(AddFormulaChannel(*doc_, L"Z0", L"", chan(y0) + L" * 2", &z0), S_OK);
    const LONG fresh[] = {x0, y0, z0};
    for (int k = 0; k < 3; ++k)
      for (LONG r = 0; r < doc_->record_count(); ++r) {
        EXPECT_FALSE(doc_->Samples(r, chain[k]).empty()) << "channel " << k << ", record " << r;
        EXPECT_EQ(doc_->Samples(r, chain[k]), doc_->Samples(r, fresh[k])) << "channel " << k << ", record " << r;
      }
  }
}

TEST_F(Hold, TheRangeIsFoundWithoutStoringOrTellingAnything) {
  auto* log = new Log(*doc_);
  ASSERT_EQ(doc_->AddChild(0, log), S_OK);
  LONG ch = -1;
  {
    ChannelCalculations::Hold hold(calcs());
    ASSERT_EQ(AddFormulaChannel(*doc_, L"F", L"", L"Ch1 + 1", &ch), S_OK);
    double lo = 0, hi = 0;
    ASSERT_EQ(calcs().ValueRange(ch, &lo, &hi), S_OK);
    EXPECT_GT(hi, lo);
    EXPECT_TRUE(doc_->Samples(0, ch).empty());
    EXPECT_TRUE(log->heard.empty());
  }
  EXPECT_EQ(log->heard, (std::vector<LONG>{ch}));
  log->Release();
}

}  // namespace
