// The module document and its channel calculations on prime_lv in a started host:
// - a saved document opens again with its calculated channels showing the analysis of the
//   stored region, without a new Analyze;
// - with EDP from ECG, calculations set up right after an analysis take the ECG as their second
//   input and show the EDP and tau that the document's own measurement gives.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/measure/analysis_result.h"
#include "analysis/settings/bpsettings.h"
#include "chancalc/table.h"
#include "docfile/docfile.h"
#include "document/chancalc/chancalc.h"
#include "report.h"
#include "support/module_host.h"

namespace {

using quellmar::Ref;

class Faults : public testsupport::ModuleHost {
 protected:
  // prime_lv with the chosen signals, opened with its module document; null when that fails.
  Pressora::Doc* OpenPrimeLv(const std::vector<std::wstring>& signals) {
    auto recording = Import("ventricular/prime_lv", signals);
    if (!recording.records.empty()) interval_ = recording.records[0].sample_interval_s;
    return Open(Document(std::move(recording), L"prime_lv"));
  }

  // A module calculation of `type` on a new channel with the output range [minimum, maximum];
  // the channel, or -1.
  LONG PutCalculation(int32_t type, double minimum, double maximum) {
    const LONG channel = recording_->AddChannel({L"", L""});
    auto* s = new Pressora::ChanCalcSettings;
    s->measurementType = type;
    s->outputMinimum = minimum;
    s->outputMaximum = maximum;
    s->autoScale = false;
    s->AddRef();
    auto settings = Ref<IPersistObject>::Adopt(s);
    const HRESULT hr = recording_->calculations().Set(channel, Pressora::ChanCalcClassId(), settings.get());
    EXPECT_EQ(hr, S_OK) << quellmar::Narrow(recording_->calculations().last_error());
    return SUCCEEDED(hr) ? channel : -1;
  }

  static size_t FiniteCount(const std::vector<float>& v) {
    size_t n = 0;
    for (float x : v) n += std::isfinite(x) ? 1 : 0;
    return n;
  }

  // The measurement `type` of every group of record 0 as the document itself evaluates it:
  // {event position, value}.
  static std::vector<std::pair<LONG, double>> DocumentValues(Pressora::Doc* doc, LONG type) {
    std::vector<std::pair<LONG, double>> out;
    double interval = 0;
    LONG length = 0;
    ORV::COMPtr<IEnumEventEx> stream;
    doc->EvaluateAnalysis(0, type, &interval, &length, stream.Out());
    if (!stream) return out;
    LONG size = 0;
    stream->GetRecordSize(&size);
    if (size != static_cast<LONG>(sizeof(BPEnums::BPAnalysisResult))) return out;
    for (;;) {
      BPEnums::BPAnalysisResult r{};
      ULONG copied = 0;
      LONG reached = 0;
      stream->Next(size, length, &r, &copied, &reached);
      if (copied == 0) break;
      out.emplace_back(r.position, r.value);
    }
    return out;
  }

  double interval_ = 0.0;
};

// The host sets a saved document's calculations up when it loads them, before the module
// document analyses the stored region again at the first update: that analysis sets them up
// again, so the reopened channels show the same values as before saving.
TEST_F(Faults, ReopenedDocumentsCalculationsShowTheStoredAnalysis) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv({L"LVP"});
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(doc->OnAnalyzeMsg(), S_OK);
  ASSERT_TRUE(doc->Settings().regionValid);
  const LONG rate = PutCalculation(4, 0.0, 500.0);
  const LONG peak = PutCalculation(0, -50.0, 150.0);
  ASSERT_GE(rate, 0);
  ASSERT_GE(peak, 0);
  const std::vector<float> liveRate = recording_->Samples(0, rate);
  const std::vector<float> livePeak = recording_->Samples(0, peak);
  ASSERT_GT(FiniteCount(liveRate), liveRate.size() / 2);

  const std::filesystem::path file = std::filesystem::path(testenv::TempDir()) / "faults_reopen.qmd";
  std::filesystem::remove(file);
  quellmar::docfile::Error error;
  ASSERT_TRUE(quellmar::docfile::Save(*recording_, file.string(), &error)) << error.message;

  ASSERT_TRUE(quellmar::RunOpen(host_, file.string(), {})) << AllPrinted();
  auto documents = host_.workspace().Documents();
  ASSERT_GE(documents.size(), 2u);
  auto reopened = documents.back().host_object;
  ASSERT_NE(reopened.get(), recording_.get());
  ASSERT_GT(reopened->channel_count(), peak);
  const auto& rateAgain = reopened->Samples(0, rate);
  const auto& peakAgain = reopened->Samples(0, peak);
  ASSERT_EQ(rateAgain.size(), liveRate.size());
  EXPECT_EQ(FiniteCount(rateAgain), FiniteCount(liveRate));
  EXPECT_EQ(FiniteCount(peakAgain), FiniteCount(livePeak));
  auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  size_t differ = 0;
  for (size_t i = 0; i < liveRate.size(); ++i)
    differ += same(rateAgain[i], liveRate[i]) && same(peakAgain[i], livePeak[i]) ? 0 : 1;
  EXPECT_EQ(differ, 0u);
  // Setting the calculations up again does not mark the opened document changed.
  Pressora::IDocInterface* face = nullptr;
  ASSERT_EQ(documents.back().document->QueryInterface(iid_of<Pressora::IDocInterface>::value,
                                                      reinterpret_cast<void**>(&face)),
            S_OK);
  face->Release();
  EXPECT_FALSE(static_cast<Pressora::Doc*>(face)->persist.dirty);
  reopened = nullptr;
  std::filesystem::remove(file);
}

// With EDP from ECG on, calculations set up right after Analyze (before the document has
// measured anything itself) show the EDP and tau of the document's own measurement.
TEST_F(Faults, EdpFromEcgCalculationsTakeTheEcgRightAfterAnalyze) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv({L"LVP", L"ECG II"});
  ASSERT_NE(doc, nullptr);
  doc->Settings().edpFromEcg = true;
  doc->Settings().ecgChannel = 1;
  ASSERT_EQ(doc->OnAnalyzeMsg(), S_OK);
  ASSERT_GT(doc->detector->CycleCount(), 50u);
  const LONG edp = PutCalculation(7, -100.0, 100.0);
  const LONG tau = PutCalculation(11, 0.0, 1.0);
  ASSERT_GE(edp, 0);
  ASSERT_GE(tau, 0);
  const std::vector<float> edpSamples = recording_->Samples(0, edp);
  const std::vector<float> tauSamples = recording_->Samples(0, tau);
  EXPECT_GT(FiniteCount(edpSamples), edpSamples.size() / 2);
  EXPECT_GT(FiniteCount(tauSamples), 0u);

  // Each group's EDP shows from its event on, to the channel's resolution.
  const auto expected = DocumentValues(doc, 7);
  ASSERT_GT(expected.size(), 50u);
  const double step = 200.0 / 64000.0;
  size_t checked = 0;
  for (const auto& [position, value] : expected) {
    if (!std::isfinite(value)) continue;
    const size_t at = static_cast<size_t>(position) + 2;
    ASSERT_LT(at, edpSamples.size());
    EXPECT_NEAR(edpSamples[at], value, step) << "EDP event at " << position;
    ++checked;
  }
  EXPECT_GT(checked, 50u);
}

// Whether a calculation takes the ECG: EDP from ECG on, a ventricular analysis, and an ECG
// channel with data.
TEST_F(Faults, CalculationsTakeTheEcgOnlyWhenItCanBeRead) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = OpenPrimeLv({L"LVP", L"ECG II"});
  ASSERT_NE(doc, nullptr);
  ORV::COMPtr<IKymarRecordData> records;
  doc->GetDataDocument()->QueryInterface(iid_of<IKymarRecordData>::value, records.OutVoid());
  ASSERT_TRUE(records);
  struct Case {
    const char* what;
    bool edpFromEcg;
    int32_t pressureType;
    int32_t ecgChannel;
    bool uses;
  };
  const Case cases[] = {
      {"ECG channel with data", true, 0, 1, true},
      {"EDP from ECG off", false, 0, 1, false},
      {"arterial analysis", true, 1, 1, false},
      {"ECG channel past the last", true, 0, 7, false},
      {"negative ECG channel", true, 0, -1, false},
  };
  for (const Case& c : cases) {
    BPSettings s;
    s.SetDefaults();
    s.edpFromEcg = c.edpFromEcg;
    s.pressureType = c.pressureType;
    s.ecgChannel = c.ecgChannel;
    s.ecgValid = !c.uses;  // the run-time flag does not decide
    EXPECT_EQ(Pressora::CalcUsesEcg(s, records.Get()), c.uses) << c.what;
  }
  EXPECT_FALSE(Pressora::CalcUsesEcg(BPSettings{}, nullptr));
}

}  // namespace
