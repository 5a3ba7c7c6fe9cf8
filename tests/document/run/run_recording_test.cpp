// The offline analysis run over prime_lv (LVP first): cycles, groups, the stored region, the
// cycle comments in the recording and the progress box; the measurements, markers and
// waveforms evaluated on demand; the region checks before a run.
#include <cmath>
#include <cstring>
#include <utility>

#include "analysis/measure/analysis_result.h"
#include "chancalc/table.h"
#include "document/chancalc/chancalc.h"
#include "run_support.h"

namespace runtest {
namespace {

class PrimeLvRun : public WithDocument {
 protected:
  void SetUp() override {
    WithDocument::SetUp();
    if (testenv::DataDir().empty()) return;
    doc_ = Open(PrimeLv());
    ASSERT_NE(doc_, nullptr);
    length_ = recording_->RecordLength(0);
  }
  LONG length_ = 0;
};

TEST_F(PrimeLvRun, TheWholeChannelGivesItsCyclesGroupsCommentsAndRegion) {
  REQUIRE_RECORDINGS();
  ASSERT_TRUE(doc_->Settings().wholeChannel);
  doc_->RunAnalysis(false);

  Pressora::CycleDetector& d = *doc_->detector;
  // 57 peaks: 56 cycles; each group holds one cycle, the record's first and last have none.
  EXPECT_EQ(d.CycleCount(), 56u);
  EXPECT_EQ(d.groups.size(), 54u);
  for (size_t g = 0; g < d.groups.size(); ++g) {
    EXPECT_EQ(d.groups[g].record, 0);
    EXPECT_EQ(d.groups[g].groupInRecord, static_cast<int32_t>(g));
    EXPECT_EQ(d.groups[g].firstCycle, static_cast<int64_t>(g) + 1);
  }
  const BPSettings& s = doc_->Settings();
  EXPECT_TRUE(s.regionValid);
  EXPECT_EQ(s.regionStartRecord, 0);
  EXPECT_EQ(s.regionStartSample, 0);
  EXPECT_EQ(s.regionEndRecord, 0);
  EXPECT_EQ(s.regionEndSample, length_);
  EXPECT_EQ(doc_->currentGroup, 0u);
  EXPECT_FALSE(doc_->runGuard);

  // One module comment per cycle, at the cycle's start.
  auto comments = CycleComments();
  ASSERT_EQ(comments.size(), 56u);
  for (size_t i = 0; i < comments.size(); ++i)
    EXPECT_EQ(comments[i].text.rfind(L"BP: Cycle " + std::to_wstring(i + 1) + L"; Cycle Height = ", 0), 0u);

  // One progress box: one block, moved once to 100 %, then the view update.
  auto boxes = host_.progress().Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, L"Processing");
  EXPECT_EQ(boxes[0].texts, (std::vector<std::wstring>{L"Block 1", L"Updating Views"}));
  EXPECT_EQ(boxes[0].positions, std::vector<LONG>{100});

  // Classify all Cycles Good is on: the limits are 120 % of the observed ranges.
  const double cH = (d.minHeight + d.maxHeight) / 2, wH = 0.6 * (d.maxHeight - d.minHeight);
  const double cD = (d.minDuration + d.maxDuration) / 2, wD = 0.6 * (d.maxDuration - d.minDuration);
  EXPECT_DOUBLE_EQ(s.maxHeight, cH + wH);
  EXPECT_DOUBLE_EQ(s.minHeight, cH - wH);
  EXPECT_DOUBLE_EQ(s.maxPeriod, cD + wD);
  EXPECT_DOUBLE_EQ(s.minPeriod, cD - wD);
  EXPECT_TRUE(doc_->persist.dirty);

  // A second run starts from nothing: the same cycles, the comments not doubled.
  doc_->RunAnalysis(true);
  EXPECT_EQ(d.CycleCount(), 56u);
  EXPECT_EQ(CycleComments().size(), 56u);
}

TEST_F(PrimeLvRun, WithClassifyAllGoodOffTheLimitsStay) {
  REQUIRE_RECORDINGS();
  BPSettings& s = doc_->Settings();
  s.classifyAllGood = false;
  s.minHeight = 10;
  s.maxHeight = 70;
  s.minPeriod = 0.5;
  s.maxPeriod = 1.5;
  doc_->RunAnalysis(false);
  EXPECT_EQ(doc_->detector->CycleCount(), 56u);
  EXPECT_EQ(s.minHeight, 10);
  EXPECT_EQ(s.maxHeight, 70);
  EXPECT_EQ(s.minPeriod, 0.5);
  EXPECT_EQ(s.maxPeriod, 1.5);
}

TEST_F(PrimeLvRun, TheSelectionIsAnalysedWhenTheWholeChannelIsOff) {
  REQUIRE_RECORDINGS();
  doc_->Settings().wholeChannel = false;
  ASSERT_EQ(doc_->GetSelection()->SetSelection(0, {10000, 0}, {30000, 0}), S_OK);
  doc_->RunAnalysis(false);
  const BPSettings& s = doc_->Settings();
  EXPECT_TRUE(s.regionValid);
  EXPECT_EQ(s.regionStartSample, 10000);
  EXPECT_EQ(s.regionEndSample, 30000);
  // About 20 s of beats 0.66 to 1.25 s long.
  EXPECT_GT(doc_->detector->CycleCount(), 15u);
  EXPECT_LT(doc_->detector->CycleCount(), 31u);
  for (uint64_t p : doc_->detector->positions) {
    LONG sample = 0, record = 0;
    KymarRecordPosition rp{};
    ASSERT_EQ(doc_->GetDataDocument()->ToRecordPosition(static_cast<KymarDataPos>(p), &rp), S_OK);
    sample = rp.sample;
    record = rp.record;
    EXPECT_EQ(record, 0);
    EXPECT_GE(sample, 10000);
    EXPECT_LT(sample, 30000);
  }
}

TEST_F(PrimeLvRun, RegionChecksBeforeARun) {
  REQUIRE_RECORDINGS();
  struct Case {
    const char* what;
    KymarRecordPosition start, end;
    bool analysed;
  } cases[] = {
      {"start equals end", {100, 0}, {100, 0}, false},
      {"end sample equals the record length", {0, 0}, {length_, 0}, true},
      {"start sample equals the record length", {length_, 0}, {length_, 0}, false},
      {"start sample equals the record length, end in the record", {length_, 0}, {length_ - 1, 0}, false},
      {"end sample beyond the record length", {0, 0}, {length_ + 1, 0}, false},
      {"negative start sample", {-1, 0}, {1000, 0}, false},
      {"start record beyond the records", {0, 1}, {10, 1}, false},
      {"negative end record", {0, 0}, {10, -1}, false},
      {"start after end in the record", {50000, 0}, {20000, 0}, false},
      {"a part of the record", {20000, 0}, {50000, 0}, true},
  };
  size_t boxes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BPSettings& s = doc_->Settings();
    s.regionStartSample = c.start.sample;
    s.regionStartRecord = c.start.record;
    s.regionEndSample = c.end.sample;
    s.regionEndRecord = c.end.record;
    s.regionValid = true;
    doc_->RunAnalysis(true);
    EXPECT_EQ(s.regionValid, c.analysed);
    if (c.analysed) {
      EXPECT_EQ(s.regionStartSample, c.start.sample);
      EXPECT_EQ(s.regionEndSample, c.end.sample);
      EXPECT_GT(doc_->detector->CycleCount(), 0u);
      ++boxes;
    } else {
      // Nothing is stored and nothing analysed; no progress box is shown.
      EXPECT_EQ(s.regionStartSample, 0);
      EXPECT_EQ(s.regionStartRecord, 0);
      EXPECT_EQ(s.regionEndSample, 0);
      EXPECT_EQ(s.regionEndRecord, 0);
      EXPECT_EQ(doc_->detector->CycleCount(), 0u);
      EXPECT_TRUE(CycleComments().empty());
    }
    EXPECT_EQ(host_.progress().Records().size(), boxes);
  }
}

TEST_F(PrimeLvRun, ANestedRunReturnsAtOnce) {
  REQUIRE_RECORDINGS();
  doc_->runGuard = true;
  doc_->RunAnalysis(false);
  EXPECT_EQ(doc_->detector->CycleCount(), 0u);
  EXPECT_TRUE(host_.progress().Records().empty());
  EXPECT_TRUE(doc_->runGuard);
  doc_->runGuard = false;
}

// Every measurement record of the record, read from the stream EvaluateAnalysis hands out.
std::vector<BPEnums::BPAnalysisResult> ReadAll(IEnumEventEx* stream, LONG length) {
  std::vector<BPEnums::BPAnalysisResult> out;
  LONG size = 0;
  stream->GetRecordSize(&size);
  EXPECT_EQ(size, static_cast<LONG>(sizeof(BPEnums::BPAnalysisResult)));
  std::vector<unsigned char> buffer(static_cast<size_t>(size) * 16);
  for (;;) {
    ULONG count = 0;
    LONG reached = 0;
    HRESULT hr = stream->Next(static_cast<LONG>(buffer.size()), length, buffer.data(), &count, &reached);
    for (ULONG i = 0; i < count; ++i) {
      BPEnums::BPAnalysisResult r;
      std::memcpy(static_cast<void*>(&r), buffer.data() + i * sizeof r, sizeof r);
      out.push_back(r);
    }
    if (count == 0 || hr != S_OK) break;
  }
  return out;
}

TEST_F(PrimeLvRun, EvaluateAnalysisMeasuresEachGroupOfTheRecord) {
  REQUIRE_RECORDINGS();
  doc_->RunAnalysis(false);
  double interval = 0;
  LONG length = 0;
  IEnumEventEx* stream = nullptr;
  doc_->EvaluateAnalysis(0, 0, &interval, &length, &stream);
  ASSERT_NE(stream, nullptr);
  EXPECT_DOUBLE_EQ(interval, 0.001);
  EXPECT_EQ(length, length_);
  auto results = ReadAll(stream, length);
  stream->Release();
  ASSERT_GE(results.size(), doc_->detector->groups.size());
  for (size_t g = 0; g < doc_->detector->groups.size(); ++g) {
    SCOPED_TRACE(g);
    const auto& r = results[g];
    EXPECT_EQ(r.arterial, 0);
    EXPECT_EQ(r.used, 1);
    // LVP of this recording: peaks falling from 61 to 36 mmHg during the preload reduction and
    // rising again, diastole a few mmHg below zero.
    EXPECT_TRUE(std::isfinite(r.maxDpDt));
    EXPECT_GT(r.maxDpDt, 100.0f);
    EXPECT_LT(r.minDpDt, -100.0f);
    EXPECT_TRUE(std::isfinite(r.pointValue));  // EDP
    EXPECT_GT(r.pointValue, -15.0f);
    EXPECT_LT(r.pointValue, 20.0f);
    EXPECT_GT(r.maxValue, 33.0f);
    EXPECT_LT(r.maxValue, 64.0f);
    EXPECT_GT(r.maxValue, r.pointValue + 25.0f);
  }
}

TEST_F(PrimeLvRun, EvaluateAnalysisWithoutDataHandsOutNoStream) {
  REQUIRE_RECORDINGS();
  doc_->Settings().sourceChannel = 5;  // the recording has two channels
  double interval = 0;
  LONG length = 0;
  IEnumEventEx* stream = reinterpret_cast<IEnumEventEx*>(this);
  doc_->EvaluateAnalysis(0, 0, &interval, &length, &stream);
  EXPECT_EQ(stream, nullptr);
}

TEST_F(PrimeLvRun, MarkersOfTheCurrentVentricularGroup) {
  REQUIRE_RECORDINGS();
  doc_->RunAnalysis(false);
  doc_->currentGroup = 3;
  std::vector<Pressora::Doc::Marker> markers;
  LONG count = -1;
  doc_->GetAnalysisMarkers(&count, markers);
  ASSERT_EQ(count, 5);
  ASSERT_EQ(markers.size(), 5u);
  for (const auto& m : markers) {
    EXPECT_EQ(m.colour, 0x808080u);
    EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.y));
  }
  // EDP, Max dP/dt, Min dP/dt, Max pressure, Min pressure: on the averaged waveform as the
  // plot draws it (its alignment point at time 0).
  Pressora::Doc::Series average;
  doc_->GetAverageWaveform(0, &average);
  ASSERT_GT(average.count, 0);
  const double first = average.xOrigin, last = average.xOrigin + average.count * average.xStep;
  for (const auto& m : markers) EXPECT_TRUE(m.x >= first && m.x <= last) << m.x << " " << first << " " << last;
  EXPECT_LT(markers[1].x, markers[2].x);  // max dP/dt before min dP/dt
  EXPECT_GT(markers[1].y, 100.0);  // max dP/dt
  EXPECT_LT(markers[2].y, -100.0);
  EXPECT_GT(markers[3].y, markers[4].y);
  // The tau curve from the minimum dP/dt on, when the fit succeeded.
  if (!doc_->tauX.empty()) {
    EXPECT_EQ(doc_->tauX.size(), doc_->tauY.size());
    EXPECT_NEAR(doc_->tauX.front(), markers[2].x, 1e-6);
    for (size_t i = 1; i < doc_->tauX.size(); ++i) EXPECT_GT(doc_->tauX[i], doc_->tauX[i - 1]);
  }

  // A group that does not exist: no markers, the tau curve emptied.
  doc_->currentGroup = doc_->detector->groups.size();
  doc_->GetAnalysisMarkers(&count, markers);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(markers.empty());
  EXPECT_TRUE(doc_->tauX.empty());
  EXPECT_TRUE(doc_->tauY.empty());
}

TEST_F(PrimeLvRun, TheAverageWaveformAndEachCycleOfAGroup) {
  REQUIRE_RECORDINGS();
  doc_->Settings().numToAvg = 3;
  doc_->RunAnalysis(false);
  ASSERT_GT(doc_->detector->groups.size(), 2u);
  doc_->currentGroup = 1;

  Pressora::Doc::Series average;
  doc_->GetAverageWaveform(0, &average);
  ASSERT_GT(average.count, 100);
  EXPECT_EQ(average.samples, doc_->waveform.data());
  EXPECT_EQ(average.colour, 0u);
  EXPECT_DOUBLE_EQ(average.xStep, 0.001);
  EXPECT_LT(average.xOrigin, 0.0);  // the alignment point lies inside the waveform
  const double origin = average.xOrigin;

  // A group of three cycles has four alignment entries: cycles 1 to 3 give their samples, cycle
  // 4 (the number of entries) an empty series.
  int cycles = 0;
  for (LONG k = 1; k < 100; ++k) {
    Pressora::Doc::Series one;
    doc_->GetAverageWaveform(k, &one);
    if (one.count == 0) {
      EXPECT_EQ(one.samples, nullptr);
      break;
    }
    ++cycles;
    EXPECT_EQ(one.samples, doc_->waveform.data());
    EXPECT_TRUE(one.colour == 0xA0FFA0u || one.colour == 0xA0A0FFu) << std::hex << one.colour;
    EXPECT_DOUBLE_EQ(one.xStep, 0.001);
    EXPECT_LT(one.xOrigin, 0.0);
    // Two cycles' worth of LVP samples from the recording.
    EXPECT_GT(one.count, 600);
    EXPECT_LT(one.count, 3000);
  }
  EXPECT_EQ(cycles, 3);
  Pressora::Doc::Series beyond;
  doc_->GetAverageWaveform(4, &beyond);
  EXPECT_EQ(beyond.count, 0);
  // The average again: the series points at the new waveform.
  doc_->GetAverageWaveform(0, &average);
  EXPECT_DOUBLE_EQ(average.xOrigin, origin);

  // No current group with data: an empty series.
  doc_->currentGroup = 1000;
  doc_->GetAverageWaveform(0, &average);
  EXPECT_EQ(average.count, 0);
  EXPECT_EQ(average.samples, nullptr);
  Pressora::Doc::Series negative;
  doc_->currentGroup = 1;
  doc_->GetAverageWaveform(-1, &negative);
  EXPECT_EQ(negative.count, 0);
}

TEST_F(PrimeLvRun, DetectionValuesReachTheDetectorWithSixSignificantDigits) {
  REQUIRE_RECORDINGS();
  struct Case {
    double height, period;
    double expectedHeight, expectedPeriod;
  } cases[] = {
      {20.123456, 0.0, 20.1235, 0.0},
      {5.0, 0.4, 5.0, 0.4},
      {1234567.0, 0.123456789, 1.23457e6, 0.123457},
  };
  for (const Case& c : cases) {
    doc_->Settings().sourceChannel = 1;
    doc_->Settings().minPeakHeight = c.height;
    doc_->Settings().minPeakPeriod = c.period;
    doc_->StartDetectorBlock(0, nullptr, 0.0);
    EXPECT_EQ(doc_->detector->channel, 1);
    EXPECT_DOUBLE_EQ(doc_->detector->minPeakHeight, c.expectedHeight);
    EXPECT_DOUBLE_EQ(doc_->detector->minPeakPeriod, c.expectedPeriod);
  }
}

TEST_F(PrimeLvRun, ClassifierLimitsFollowTheObservedCycles) {
  REQUIRE_RECORDINGS();
  Pressora::CycleDetector& d = *doc_->detector;
  BPSettings& s = doc_->Settings();
  // All cycles of height 80 and duration 0.8 s: +-6 % of the maximum.
  d.minHeight = d.maxHeight = 80.0;
  d.minDuration = d.maxDuration = 0.8;
  d.extremesValid = true;
  s.classifyAllGood = true;
  doc_->persist.dirty = false;
  doc_->UpdateClassifierLimits();
  EXPECT_NEAR(s.minHeight, 75.2, 1e-12);
  EXPECT_NEAR(s.maxHeight, 84.8, 1e-12);
  EXPECT_NEAR(s.minPeriod, 0.752, 1e-12);
  EXPECT_NEAR(s.maxPeriod, 0.848, 1e-12);
  EXPECT_TRUE(doc_->persist.dirty);

  // The same limits again: nothing changes and nothing is reported.
  doc_->persist.dirty = false;
  doc_->UpdateClassifierLimits();
  EXPECT_FALSE(doc_->persist.dirty);

  // A NaN limit counts as changed.
  s.minHeight = std::nan("");
  doc_->UpdateClassifierLimits();
  EXPECT_NEAR(s.minHeight, 75.2, 1e-12);
  EXPECT_TRUE(doc_->persist.dirty);

  // A range: 120 % of it around its centre.
  d.minHeight = 40;
  d.maxHeight = 60;
  d.minDuration = 0.6;
  d.maxDuration = 1.0;
  doc_->UpdateClassifierLimits();
  EXPECT_NEAR(s.minHeight, 38.0, 1e-12);
  EXPECT_NEAR(s.maxHeight, 62.0, 1e-12);
  EXPECT_NEAR(s.minPeriod, 0.56, 1e-12);
  EXPECT_NEAR(s.maxPeriod, 1.04, 1e-12);

  // Off, or no cycle measured: the limits stay.
  for (auto [classifyAllGood, measured] : {std::pair{false, true}, std::pair{true, false}}) {
    s.classifyAllGood = classifyAllGood;
    d.extremesValid = measured;
    s.minHeight = 1;
    doc_->UpdateClassifierLimits();
    EXPECT_EQ(s.minHeight, 1);
  }
}

TEST_F(PrimeLvRun, AnalyzeAndClearAnalysisByName) {
  REQUIRE_RECORDINGS();
  std::wstring error;
  ASSERT_EQ(host_.SendNamedMessage(L"BP_Analyze", nullptr, &error), S_OK) << quellmar::Narrow(error);
  EXPECT_EQ(doc_->detector->CycleCount(), 56u);
  EXPECT_EQ(doc_->detector->groups.size(), 54u);
  EXPECT_EQ(CycleComments().size(), 56u);
  EXPECT_TRUE(doc_->Settings().regionValid);

  ASSERT_EQ(host_.SendNamedMessage(L"BP_ClearAnalysis", nullptr, &error), S_OK) << quellmar::Narrow(error);
  EXPECT_EQ(doc_->detector->CycleCount(), 0u);
  EXPECT_TRUE(CycleComments().empty());
  EXPECT_FALSE(doc_->Settings().regionValid);
}

// A "Pressora" channel calculation of measurement `type` on a new channel; its index.
LONG AddCalculation(RecordingDocument& recording, const wchar_t* title, int32_t type) {
  quellmar::ChannelSpec spec;
  spec.title = title;
  const LONG channel = recording.AddChannel(spec);
  auto* settings = new Pressora::ChanCalcSettings();
  settings->AddRef();
  settings->measurementType = type;
  settings->autoScale = false;
  EXPECT_EQ(recording.calculations().Set(channel, Pressora::ChanCalcClassId(),
                                         static_cast<IPersistObject*>(settings)),
            S_OK)
      << quellmar::Narrow(recording.calculations().last_error());
  settings->Release();
  return channel;
}

// The measurement type of the calculation on `channel`, or -1 when it has none of the module's.
int32_t CalculationType(RecordingDocument& recording, LONG channel) {
  if (recording.calculations().ClassOf(channel) != Pressora::ChanCalcClassId()) return -1;
  auto settings = recording.calculations().SettingsOf(channel);
  const Pressora::ChanCalcSettings* s = Pressora::ChanCalcSettings::FromUnknown(settings.get());
  return s ? s->measurementType : -1;
}

TEST_F(PrimeLvRun, SwitchingToArterialTurnsOffCalculationsWithoutCounterpartOnce) {
  REQUIRE_RECORDINGS();
  doc_->RunAnalysis(false);
  const LONG heartRate = AddCalculation(*recording_, L"HR", 4);
  const LONG edp = AddCalculation(*recording_, L"EDP", 7);
  const LONG maxDpDt = AddCalculation(*recording_, L"dP/dt", 5);
  const LONG systolic = AddCalculation(*recording_, L"Systolic duration", 8);
  ASSERT_EQ(CalculationType(*recording_, edp), 7);

  // Re-set without remapping: every calculation stays, nothing is shown.
  doc_->UpdateChannelCalcs(false);
  EXPECT_EQ(CalculationType(*recording_, heartRate), 4);
  EXPECT_EQ(CalculationType(*recording_, edp), 7);
  EXPECT_TRUE(host_.app().MessageBoxes().empty());

  doc_->Settings().pressureType = 1;
  host_.app().QueueAnswer(IDOK);
  doc_->UpdateChannelCalcs(true);
  EXPECT_EQ(CalculationType(*recording_, heartRate), 4);
  EXPECT_EQ(CalculationType(*recording_, systolic), 5);  // systolic duration -> ejection duration
  EXPECT_EQ(recording_->calculations().ClassOf(edp), 0u);
  EXPECT_EQ(recording_->calculations().ClassOf(maxDpDt), 0u);
  auto boxes = host_.app().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            L"One or more Pressora channel calculations are not available in this mode and have been turned off.");
  EXPECT_EQ(boxes[0].caption, L"Pressora");
  EXPECT_EQ(boxes[0].style, 0x2030u);
}

}  // namespace
}  // namespace runtest
