// The document's online sink: what it does with analyse-while-sampling off, how the region
// starts, grows and closes, the continuity check between runs and its refusal, the views that
// follow the newest group, a record the host cannot name, and the sink's constant answers.
#include <algorithm>

#include "tableview/grid/grid_pane.h"
#include "tableview/view/tvf_table_view.h"
#include "views/table/bp_table_view.h"
#include "views/analysis/analysis_view.h"
#include "online_support.h"

namespace onlinetest {
namespace {

using Region = std::array<int32_t, 4>;

Region RegionOf(const BPSettings& s) {
  return {s.regionStartSample, s.regionStartRecord, s.regionEndSample, s.regionEndRecord};
}

constexpr const wchar_t* kDiscontinuous =
    L"When in Online Mode, Pressora can only append to existing data if a contiguous region will be formed.  "
    L"Currently there is a gap between the last existing data point analyzed and what would be appended.  "
    L"Therefore online analysis cannot proceed.";

// The continuity answer of the document's sink, and its text.
std::pair<VARIANT_BOOL, std::wstring> Continuity(Pressora::Doc* doc) {
  IORVString* text = nullptr;
  VARIANT_BOOL may = VARIANT_FALSE;
  EXPECT_EQ(doc->CheckOnlineContinuity(&text, &may), S_OK);
  return {may, quellmar::TakeString(text)};
}

// With analyse-while-sampling off the sink only keeps the flags and the sample count.
TEST_F(WithOnlineDocument, WithAnalysisOffSamplingOnlyCounts) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  const BPSettings& s = doc->Settings();
  ASSERT_FALSE(s.analyseWhileSampling);
  ASSERT_EQ(Begin(RealTime(0, 0)), S_OK);
  EXPECT_TRUE(doc->sampling);
  Advance(3000);
  EXPECT_TRUE(doc->onlineRecordOpen);
  EXPECT_EQ(doc->samplesInRecord, 3000);
  EXPECT_EQ(doc->recordIndex, 0);
  EXPECT_EQ(RegionOf(s), (Region{0, 0, 0, 0}));
  host_.sampling().StopSampling(0, 0, 0);
  EXPECT_FALSE(doc->sampling);
  EXPECT_FALSE(doc->onlineRecordOpen);
  EXPECT_EQ(doc->detector->CycleCount(), 0u);
  EXPECT_TRUE(doc->detector->groups.empty());
  EXPECT_FALSE(s.regionValid);
  EXPECT_EQ(RegionOf(s), (Region{0, 0, 0, 0}));
  EXPECT_EQ(Continuity(doc).first, VARIANT_TRUE);
}

// Sampling into a recording that holds data already, with no analysis: the region starts at
// the first sampled record's first sample, stays open while sampling and closes at the end of
// the data when sampling stops.
TEST_F(WithOnlineDocument, RegionStartsAtTheFirstAnalysableRecordAndClosesAtTheStop) {
  Ref<RecordingDocument> rec = host_.workspace().MakeRecording(L"with data");
  for (device::Channel c : {device::Channel::Arterial, device::Channel::Ventricular})
    rec->AddChannel(quellmar::ChannelSpec{device::ChannelTitle(c), device::ChannelUnit(c)});
  quellmar::RecordSpec flat;
  flat.sample_interval_s = 0.001;
  flat.channels = {std::vector<float>(3000, 80.0f), std::vector<float>(3000, 10.0f)};
  rec->AppendRecord(std::move(flat));
  Pressora::Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  BPSettings& s = doc->Settings();
  s.analyseWhileSampling = true;
  s.pressureType = 1;

  ASSERT_EQ(Begin(RealTime(8, 1)), S_OK);
  Advance(4000);
  EXPECT_TRUE(s.regionValid);
  EXPECT_EQ(RegionOf(s), (Region{0, 1, -1, -1}));
  EXPECT_EQ(doc->recordIndex, 1);
  Advance(5000);
  ASSERT_FALSE(Sampler().IsSampling());
  EXPECT_EQ(RegionOf(s), (Region{0, 1, 8000, 1}));
  EXPECT_EQ(Continuity(doc).first, VARIANT_TRUE);
  // The cycles are those of the sampled record.
  ASSERT_GT(doc->detector->CycleCount(), 5u);
  for (const auto& g : doc->detector->groups) EXPECT_EQ(g.record, 1);
}

// A second run continues the analysis of the first when the region ends at the data's end;
// data sampled without analysis in between leave a gap, and the next run with analysis is
// refused with the document's reason.
TEST_F(WithOnlineDocument, StoppingAndStartingAgainChecksContinuity) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  BPSettings& s = doc->Settings();
  s.analyseWhileSampling = true;
  s.pressureType = 1;
  s.numToAvg = 2;

  ASSERT_EQ(Begin(RealTime(10, 1)), S_OK);
  Advance(11000);
  ASSERT_FALSE(Sampler().IsSampling());
  EXPECT_EQ(RegionOf(s), (Region{0, 0, 10000, 0}));
  EXPECT_EQ(Continuity(doc), std::make_pair(VARIANT_TRUE, std::wstring()));

  // The second run appends record 1 to the same region.
  ASSERT_EQ(Begin(RealTime(10, 1)), S_OK);
  Advance(4000);
  EXPECT_EQ(RegionOf(s), (Region{0, 0, -1, -1}));
  Advance(7000);
  ASSERT_FALSE(Sampler().IsSampling());
  EXPECT_EQ(RegionOf(s), (Region{0, 0, 10000, 1}));
  const AnalysisState online = State();
  ASSERT_TRUE(std::any_of(online.groups.begin(), online.groups.end(), [](auto& g) { return g[0] == 1; }));

  // Data without analysis: the region no longer ends where the data end.
  s.analyseWhileSampling = false;
  ASSERT_EQ(Begin(RealTime(2, 1)), S_OK);
  Advance(3000);
  EXPECT_EQ(RegionOf(s), (Region{0, 0, 10000, 1}));
  s.analyseWhileSampling = true;
  EXPECT_EQ(Continuity(doc), std::make_pair(static_cast<VARIANT_BOOL>(VARIANT_FALSE), std::wstring(kDiscontinuous)));
  const size_t boxes = host_.app().MessageBoxes().size();
  EXPECT_EQ(Begin(RealTime(2, 1)), KYMAR_E_SAMPLING_REFUSED);
  EXPECT_FALSE(Sampler().IsSampling());
  EXPECT_FALSE(doc->sampling);
  const auto shown = host_.app().MessageBoxes();
  ASSERT_EQ(shown.size(), boxes + 1);
  EXPECT_EQ(shown.back().text, kDiscontinuous);
  EXPECT_EQ(recording_->record_count(), 3);

  // What the two analysed runs found equals an offline analysis of their region.
  doc->RunAnalysis(true);
  const AnalysisState offline = State();
  EXPECT_EQ(online.durations, offline.durations);
  EXPECT_EQ(online.colours, offline.colours);
  EXPECT_EQ(online.positions, offline.positions);
  EXPECT_EQ(online.groups, offline.groups);
  EXPECT_EQ(online.region, offline.region);
}

// The Analysis view follows the newest group while it shows the last one; moved back, it stays
// where it is. An open Table view that follows the latest row shows each new group's row: the
// document scrolls its table to the last row through the table's manager.
TEST_F(WithOnlineDocumentAndViews, AnalysisViewFollowsTheNewestGroupUnlessMovedBack) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  BPSettings& s = doc->Settings();
  s.analyseWhileSampling = true;
  s.pressureType = 1;
  s.showCycleMarkers = false;
  s.followLatestRow = true;  // the table's follow-latest button, down
  TableView::TVF_TableView* table = OpenTable();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(doc->views[Pressora::Doc::kTableView].open);
  Pressora::AnalysisView analysis(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
  doc->views[Pressora::Doc::kAnalysisView] = {true, &analysis};
  TVF_Grid::GridPane* pane = table->MainGrid()->Pane();
  // The last row of the main table's pane (below its header row) shows.
  auto lastRowShows = [&] {
    const int32_t rows = pane->RowCount();
    return rows > pane->VisibleRows() && pane->TopRow() + pane->VisibleRows() >= rows && pane->TopRow() > 0;
  };

  ASSERT_EQ(Begin(RealTime(0, 0)), S_OK);
  Advance(30000);
  const size_t groups = doc->detector->groups.size();
  ASSERT_GT(groups, 5u);
  EXPECT_EQ(doc->currentGroup, groups - 1);
  ASSERT_NE(doc->tableViewMgr, nullptr);
  EXPECT_GE(table->RowCount(false), static_cast<int32_t>(groups));
  EXPECT_TRUE(lastRowShows()) << "top row " << pane->TopRow() << ", " << pane->VisibleRows() << " visible of "
                              << pane->RowCount();

  // The user goes back to group 1: new groups leave it there.
  doc->SetCurrentCycle(1, false);
  Advance(5000);
  EXPECT_GT(doc->detector->groups.size(), groups);
  EXPECT_EQ(doc->currentGroup, 1u);

  // Back on the last group, the view follows again; the table still shows its last row.
  doc->SetCurrentCycle(doc->detector->groups.size() - 1, false);
  Advance(5000);
  EXPECT_EQ(doc->currentGroup, doc->detector->groups.size() - 1);
  EXPECT_TRUE(lastRowShows()) << "top row " << pane->TopRow() << ", " << pane->VisibleRows() << " visible of "
                              << pane->RowCount();
  host_.sampling().StopSampling(0, 0, 0);
  doc->views[Pressora::Doc::kAnalysisView] = {};
  CloseTable();
}

// A view window that counts its refreshes.
class CountingView final : public ViewBase {
 public:
  CountingView() : ViewBase(nullptr, nullptr, nullptr, nullptr, L"Counting View", nullptr) {}
  void GetCopyCommandText(ORV::String& text) override { text = L"Copy"; }
  void GetPrintCommandText(ORV::String& text) override { text = L"Print"; }
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};

// A sink registered after the document: at each data notification it sees what the document
// has just done with it.
class Watcher final : public IOnlineDataSink {
 public:
  explicit Watcher(Pressora::Doc* doc) : doc_(doc) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IOnlineDataSink>::value) return E_NOINTERFACE;
    *out = static_cast<IOnlineDataSink*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE CheckOnlineContinuity(IORVString**, VARIANT_BOOL*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSamplingStart(LONG, LPARAM, LPARAM) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE OnOnlineRecordStart(LONG, LPARAM, double, const KymarOnlineRecordInfo*, LONGLONG, LONG,
                                                VARIANT_BOOL) noexcept override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnOnlineData(LONG) noexcept override {
    ++notifications;
    Look();
    return 0;
  }
  HRESULT STDMETHODCALLTYPE OnOnlineRecordEnd(LONG, LPARAM, LPARAM) noexcept override { return 0; }
  void Look() {
    const size_t cycles = doc_->detector->CycleCount(), groups = doc_->detector->groups.size();
    if (cycles != cycles_) ++cycleChanges;
    if (groups != groups_) ++groupChanges;
    cycles_ = cycles;
    groups_ = groups;
  }
  HRESULT STDMETHODCALLTYPE OnSamplingStop(LONG, LPARAM, LPARAM) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE OnOnlineNotify(LONG, LPARAM, LPARAM) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_11() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOnlineDataSource(IUnknown*) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE GetOnlineValue(LONG*) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE GetOnlineValue2(LPARAM, LPARAM, LPARAM, LONG*) noexcept override { return 0; }

  int notifications = 0, cycleChanges = 0, groupChanges = 0;
  ULONG refs = 1;

 private:
  Pressora::Doc* doc_;
  size_t cycles_ = 0, groups_ = 0;
};

// Views are refreshed only by notifications that bring new cycles (Classifier) or new groups
// (Analysis, Table); a notification that completes no cycle refreshes nothing.
TEST_F(WithOnlineDocument, OnlyNotificationsWithNewCyclesOrGroupsRefreshTheViews) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  BPSettings& s = doc->Settings();
  s.analyseWhileSampling = true;
  s.pressureType = 1;
  s.showCycleMarkers = false;
  CountingView classifier, analysis, table;
  doc->views[Pressora::Doc::kClassifierView] = {true, &classifier};
  doc->views[Pressora::Doc::kAnalysisView] = {true, &analysis};
  doc->views[Pressora::Doc::kTableView] = {true, &table};
  Watcher watcher(doc);
  auto source = quellmar::QueryAs<IKymarOnlineSource>(doc->GetDataDocument());
  ASSERT_TRUE(static_cast<bool>(source));
  DWORD cookie = 0;
  ASSERT_EQ(source->RegisterSink(&watcher, &cookie), S_OK);

  ASSERT_EQ(Begin(RealTime(0, 0)), S_OK);
  EXPECT_EQ(analysis.refreshes, 1);  // the start shows the last group
  Advance(12000);
  const int classifierRefreshes = classifier.refreshes, analysisRefreshes = analysis.refreshes,
            tableRefreshes = table.refreshes;
  host_.sampling().StopSampling(0, 0, 0);
  source->UnregisterSink(cookie);

  EXPECT_GT(watcher.cycleChanges, 8);
  EXPECT_GT(watcher.groupChanges, 8);
  EXPECT_GT(watcher.notifications, 2 * watcher.cycleChanges);
  EXPECT_EQ(classifierRefreshes, watcher.cycleChanges);
  EXPECT_EQ(tableRefreshes, watcher.groupChanges);
  // The first group comes while the view shows no group yet, so it is not followed to; every
  // later one is.
  EXPECT_EQ(analysisRefreshes, 1 + watcher.groupChanges - 1);
  EXPECT_EQ(doc->currentGroup, doc->detector->groups.size() - 1);
  for (auto& v : doc->views) v = {};
}

// A record start whose record the host cannot name fails, and neither its data nor its end
// reach the detector, even while the detector still holds a block of an earlier record.
TEST_F(WithOnlineDocument, RecordTheHostCannotNameIsNotAnalysed) {
  Ref<RecordingDocument> rec = host_.workspace().MakeRecording(L"recorded");
  for (device::Channel c : {device::Channel::Arterial, device::Channel::Ventricular})
    rec->AddChannel(quellmar::ChannelSpec{device::ChannelTitle(c), device::ChannelUnit(c)});
  device::WaveformGenerator generator(Device());
  auto signal = generator.Generate(10000);
  quellmar::RecordSpec spec;
  spec.sample_interval_s = 0.001;
  spec.channels = {signal[0], signal[1]};
  rec->AppendRecord(std::move(spec));
  Pressora::Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  BPSettings& s = doc->Settings();
  s.analyseWhileSampling = true;
  s.pressureType = 1;

  // A block over record 0 left open in the detector, as after an interrupted analysis.
  s.regionStartSample = s.regionStartRecord = s.regionEndRecord = 0;
  s.regionEndSample = 10000;
  IUnknown* source = nullptr;
  double interval = 0;
  doc->GetRecordData(0, Pressora::RecordPosition{0, 0}, 10000, &interval, &source);
  ASSERT_NE(source, nullptr);
  doc->StartDetectorBlock(0, source, interval);
  source->Release();

  // Nothing is being sampled, so the host has no online record to name.
  doc->OnSamplingStart(2, 0, 0);
  const Region before = RegionOf(s);
  EXPECT_EQ(doc->OnOnlineRecordStart(1, 0, 0.0, nullptr, 0, 0, VARIANT_TRUE), E_FAIL);
  EXPECT_TRUE(doc->onlineRecordOpen);
  EXPECT_EQ(doc->OnOnlineData(10000), 0);
  EXPECT_EQ(doc->samplesInRecord, 10000);
  EXPECT_EQ(doc->OnOnlineRecordEnd(1, 10000, 0), 0);
  EXPECT_FALSE(doc->onlineRecordOpen);
  EXPECT_EQ(doc->detector->CycleCount(), 0u);
  EXPECT_TRUE(doc->detector->groups.empty());
  EXPECT_FALSE(s.regionValid);
  EXPECT_EQ(RegionOf(s), before);
  doc->OnSamplingStop(0, KYMAR_STOP_REQUESTED, 10000);

  // The block was still usable: it is what the failed record would have read.
  bool notReady = false;
  doc->detector->Process(10000, notReady);
  EXPECT_GT(doc->detector->CycleCount(), 5u);
}

// The record's source is held from its start to its end; the sink's constant answers.
TEST_F(WithOnlineDocument, SourceIsHeldForTheRecordAndConstantsAnswer) {
  Pressora::Doc* doc = Open();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(Begin(RealTime(0, 0)), S_OK);
  Advance(1000);
  ASSERT_NE(doc->onlineSource, nullptr);
  EXPECT_TRUE(static_cast<bool>(quellmar::QueryAs<IKymarRecordObject>(doc->onlineSource)));
  host_.sampling().StopSampling(0, 0, 0);
  EXPECT_EQ(doc->onlineSource, nullptr);

  LONG value = 0;
  EXPECT_EQ(doc->GetOnlineValue(&value), 0);
  EXPECT_EQ(value, 200);
  EXPECT_EQ(doc->GetOnlineValue2(0, 0, 0, &value), 0);
  EXPECT_EQ(value, static_cast<LONG>(0x80000000u));
  EXPECT_EQ(doc->Reserved_10(), E_NOTIMPL);
  EXPECT_EQ(doc->Reserved_11(), E_NOTIMPL);
  EXPECT_EQ(doc->OnOnlineNotify(0, 0, 0), 0);
}

}  // namespace
}  // namespace onlinetest
