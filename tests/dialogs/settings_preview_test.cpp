// The Settings dialog's preview over a started host with the whole module registered: its start
// and compression from the host's selection, the key that keeps rebuilding idempotent, the
// drawer list, the calculations on the preview channels, the vertical range, and the sampler
// it takes from the host.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "analysis/comments/comment_generator.h"
#include "chancalc/formula.h"
#include "framework_object.h"
#include "dialogs/settings_dialog.h"
#include "dialogs/settings_preview.h"
#include "pl/regional.h"
#include "quellmar/chancalc.h"
#include "quellmar/scratch.h"
#include "dialogs_support.h"
#include "device/control.h"
#include "device/sampler.h"
#include "device/waveform.h"
#include "graph/axis/axis_service.h"
#include "tracedraw/preview_pane.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/graticule.h"
#include "tracedraw/trace_drawer.h"

namespace dialogstest {
namespace {

using KymarDraw::MakeChannelKey;
using Pressora::SettingsPreview;
using quellmar::RecordingDocument;

template <class I>
ORV::COMPtr<I> Face(IUnknown* from) {
  ORV::COMPtr<I> out;
  if (from) from->QueryInterface(iid_of<I>::value, out.OutVoid());
  return out;
}

int64_t Packed(LONG record, LONG sample) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(record)) << 32) |
                              static_cast<uint32_t>(sample));
}

// The calculation on a channel of a preview's record now (a reference, so that a replaced one
// is not mistaken for a new one at the same address).
ORV::COMPtr<ICalculation> CalculationOn(const SettingsPreview& preview, KymarChannelRef channel) {
  auto data = Face<IKymarDataDocument>(preview.PreviewRecord());
  auto list = Face<IKymarChannelList>(data.Get());
  ORV::COMPtr<IKymarChannel> object;
  if (list) list->GetChannel(channel, object.Out());
  return Face<ICalculation>(object.Get());
}

// The module registered whole (its calculation classes and the comment generator too).
class PreviewTest : public Fixture {
 protected:
  void Prepare() override { testsupport::ModuleHost::Prepare(); }
  void SetUp() override {
    Fixture::SetUp();
    ASSERT_NE(OpenSynthetic(), nullptr);
    settings_ = doc_->Settings();
    settings_.sourceChannel = commandstest::kPressure;
    settings_.currentRecord = 0;
    settings_.ReadChannelInfo(doc_->GetDataDocument());
  }
  void TearDown() override {
    preview_.reset();
    Fixture::TearDown();
  }
  SettingsPreview& Build() {
    preview_ = std::make_unique<SettingsPreview>(doc_->GetKymarDocument(), nullptr, &settings_);
    return *preview_;
  }
  KymarDraw::ChannelPane* Lane() { return preview_->Pane()->Lane(0); }
  std::vector<KymarDraw::IKymarRecordDrawer*> Drawers() {
    std::vector<KymarDraw::IKymarRecordDrawer*> out;
    for (uint32_t i = 0; i < Lane()->DrawerCount(); ++i) out.push_back(Lane()->DrawerAt(i));
    return out;
  }
  ORV::COMPtr<ICalculation> CalculationOn(KymarChannelRef channel) { return dialogstest::CalculationOn(*preview_, channel); }
  // The first `n` samples of a preview channel in record 0.
  std::vector<float> PreviewSamples(KymarChannelRef channel, ULONG n, IUnknown* record = nullptr) {
    auto data = Face<IKymarDataDocument>(record ? record : preview_->PreviewRecord());
    std::vector<float> v(n, NAN);
    KymarDataPos start = 0;
    if (!data || FAILED(data->GetRecordStart(0, &start))) return {};
    ORV::COMPtr<IEnumFloatEx> reader;
    if (data->CreateReader(KYMAR_KIND_CHANNEL_VALUES, start, KymarLimits{-1, 0xFFFF}, KymarChannelRefIndex(channel), 0,
                           reader.Out()) != S_OK)
      return {};
    ULONG got = 0;
    reader->Next(n, v.data(), &got);
    v.resize(got);
    return v;
  }

  BPSettings settings_;
  std::unique_ptr<SettingsPreview> preview_;
};

// ---- The start and the compression

TEST_F(PreviewTest, SelectionSpansGiveTheFirstCompressionStepNotBelowTheirFourHundredth) {
  auto rec = RecordingDocument::Create(&host_.framework(), L"long");
  rec->AddChannel({L"P", L"mmHg"});
  quellmar::RecordSpec record;
  record.sample_interval_s = 0.001;
  record.channels.assign(1, std::vector<float>(400100, 1.0f));
  rec->AppendRecord(std::move(record));
  IKymarDocument* host = nullptr;
  ASSERT_EQ(rec->QueryInterface(iid_of<IKymarDocument>::value, reinterpret_cast<void**>(&host)), S_OK);
  const struct {
    LONG end;
    double compression;
  } cases[] = {{400, 1.0}, {401, 2.0}, {4000, 10.0}, {400000, 1000.0}, {400001, 2000.0}};
  for (const auto& c : cases) {
    IKymarSelection* selection = nullptr;
    ASSERT_EQ(host->GetSelection(&selection), S_OK);
    ASSERT_EQ(selection->SetSelection(0, KymarRecordPosition{0, 0}, KymarRecordPosition{c.end, 0}), S_OK);
    selection->Release();
    int32_t r = -1;
    int64_t start = -1, end = -1;
    double compression = 0;
    Pressora::GetSelectionForSettingsPreview(host, &r, &start, &end, &compression);
    EXPECT_EQ(compression, c.compression) << c.end;
    EXPECT_EQ(start, Packed(0, 0));
    EXPECT_EQ(end, Packed(0, c.end));
  }
  // An empty selection: the view's own compression, and 1 for a view that gives -1.
  IKymarSelection* selection = nullptr;
  ASSERT_EQ(host->GetSelection(&selection), S_OK);
  selection->Clear();
  selection->Release();
  for (double shown : {5.0, -1.0}) {
    rec->SetViewRange(KymarMakeDataPos(0, 100), KymarMakeDataPos(0, 900), shown);
    int32_t r = -1;
    int64_t start = -1, end = -1;
    double compression = 0;
    Pressora::GetSelectionForSettingsPreview(host, &r, &start, &end, &compression);
    EXPECT_EQ(compression, shown >= -0.5 ? shown : 1.0);
    EXPECT_EQ(start, Packed(0, 100));
    EXPECT_EQ(end, Packed(0, 900));
  }
  host->Release();
}

TEST_F(PreviewTest, TheStartRecordIsTheRecordsIndexNotItsKeyOnceRecordsAreInserted) {
  // Records appended get keys 0 and 1; a record inserted in front gets key 2 and moves them
  // to indices 1 and 2, so key and index differ for every record.
  quellmar::RecordSpec spec;
  spec.sample_interval_s = 0.001;
  spec.channels.assign(4, std::vector<float>(1000, 2.0f));
  recording_->AppendRecord(spec);
  recording_->InsertRecord(0, spec);
  IKymarDocument* host = doc_->GetKymarDocument();
  IKymarDataDocument* data = doc_->GetDataDocument();
  for (LONG index : {0, 1, 2}) {
    LONG key = -1;
    ASSERT_EQ(data->GetRecordKey(index, &key), S_OK);
    ASSERT_NE(key, index);
    IKymarSelection* selection = nullptr;
    ASSERT_EQ(host->GetSelection(&selection), S_OK);
    ASSERT_EQ(selection->SetSelection(0, KymarRecordPosition{10, index}, KymarRecordPosition{500, index}), S_OK);
    selection->Release();
    int32_t record = -1;
    int64_t start = -1, end = -1;
    double compression = 0;
    Pressora::GetSelectionForSettingsPreview(host, &record, &start, &end, &compression);
    EXPECT_EQ(record, index) << "key " << key;
    EXPECT_EQ(start, Packed(index, 10));
    EXPECT_EQ(end, Packed(index, 500));
    EXPECT_EQ(compression, 2.0);
  }
}

// ---- Drawers, key and calculations

TEST_F(PreviewTest, TheDrawersAreGridSourceTraceSmoothedTraceCommentsAndTheNullTraceOverChannelB) {
  const struct {
    double smoothing;
    bool smoothed;
  } cases[] = {{0.0, false}, {1e-4, false}, {2e-4, true}, {0.05, true}};
  const LONGLONG sourceKey = MakeChannelKey(commandstest::kPressure, KymarDraw::kChannelOfRecord);
  for (const auto& c : cases) {
    settings_.smoothingSec = c.smoothing;
    SettingsPreview& p = Build();
    ASSERT_TRUE(p.ChannelAvailable());
    EXPECT_EQ(std::wstring(p.UnitsText().c_str()), L"mmHg");
    const auto drawers = Drawers();
    ASSERT_EQ(drawers.size(), c.smoothed ? 5u : 4u) << c.smoothing;
    // The lane keeps them in z-order; each kind once.
    KymarDraw::GraticuleDrawer* grid = nullptr;
    KymarDraw::PolyLineTraceDrawer* trace = nullptr;
    KymarDraw::IgnoreUnitsPolyLineTraceDrawer* smooth = nullptr;
    KymarDraw::EventCommentDrawer* comments = nullptr;
    KymarDraw::NullTraceDrawer* keeper = nullptr;
    for (auto* d : drawers) {
      if (auto* g = dynamic_cast<KymarDraw::GraticuleDrawer*>(d)) {
        EXPECT_FALSE(grid);
        grid = g;
      } else if (auto* e = dynamic_cast<KymarDraw::EventCommentDrawer*>(d)) {
        EXPECT_FALSE(comments);
        comments = e;
      } else if (auto* n = dynamic_cast<KymarDraw::NullTraceDrawer*>(d)) {
        EXPECT_FALSE(keeper);
        keeper = n;
      } else if (auto* u = dynamic_cast<KymarDraw::IgnoreUnitsPolyLineTraceDrawer*>(d)) {
        EXPECT_FALSE(smooth);
        smooth = u;
      } else if (auto* t = dynamic_cast<KymarDraw::PolyLineTraceDrawer*>(d)) {
        EXPECT_FALSE(trace);
        trace = t;
      }
    }
    ASSERT_TRUE(grid && trace && comments && keeper);
    EXPECT_EQ(drawers.front(), grid) << "the grid lies under everything";
    EXPECT_EQ(grid->ChannelKey, sourceKey);
    EXPECT_EQ(grid->BackgroundColour(), RGB(192, 192, 192)) << "the host's grid colour (shown, colour index 7)";
    EXPECT_EQ(trace->ChannelKey, sourceKey);
    if (c.smoothed) {
      ASSERT_NE(smooth, nullptr);
      EXPECT_EQ(static_cast<KymarChannelRef>(smooth->ChannelKey), p.ChannelA());
      EXPECT_EQ(smooth->Colour(), RGB(0, 0, 0));
    } else {
      EXPECT_EQ(smooth, nullptr);
    }
    EXPECT_EQ(comments->ZOrder, 1025);
    EXPECT_EQ(comments->ChannelKey, sourceKey);
    EXPECT_EQ(comments->MessageId, Pressora::Comments::GetDynamicCommentMessageId());
    EXPECT_NE(comments->MessageId, 0u);
    EXPECT_EQ(comments->CommentKinds, 0xC0000000u);
    EXPECT_EQ(comments->CommentStyle, 0xE0000000u);
    EXPECT_EQ(static_cast<KymarChannelRef>(keeper->ChannelKey), p.ChannelB());
    EXPECT_EQ(keeper->Lag, 3);
    for (auto* d : drawers) {
      auto* base = dynamic_cast<KymarDraw::DrawerBase*>(d);
      ASSERT_NE(base, nullptr);
      EXPECT_EQ(base->DrawerKey, KymarDraw::kNoDrawerKey);
    }
    // The preview channels are channels of the preview record, after the recording's own.
    EXPECT_EQ(p.ChannelA() >> 32, KYMAR_CHANNEL_REF_RECORD);
    EXPECT_EQ(KymarChannelRefIndex(p.ChannelA()), 4);
    EXPECT_EQ(KymarChannelRefIndex(p.ChannelB()), 5);
  }
}

TEST_F(PreviewTest, ASourceWithoutUnitsInTheRecordShowsOnlyTheGrid) {
  settings_.currentRecord = 7;  // no such record: the recording's own units answer
  SettingsPreview& p = Build();
  EXPECT_TRUE(p.ChannelAvailable()) << "the recording's own setting is the fall-back";
  settings_.sourceChannel = 40;  // no such channel
  p.ReadChannelProperties();
  EXPECT_FALSE(p.ChannelAvailable());
  EXPECT_EQ(std::wstring(p.UnitsText().c_str()), L"?");
  p.Rebuild();
  const auto drawers = Drawers();
  ASSERT_EQ(drawers.size(), 1u);
  EXPECT_NE(dynamic_cast<KymarDraw::GraticuleDrawer*>(drawers[0]), nullptr);
}

TEST_F(PreviewTest, ARebuildWithUnchangedSettingsTouchesNeitherDrawersNorCalculations) {
  SettingsPreview& p = Build();
  const auto before = Drawers();
  ASSERT_EQ(before.size(), 4u);
  auto a = CalculationOn(p.ChannelA());
  auto b = CalculationOn(p.ChannelB());
  ASSERT_TRUE(a && b) << "both preview channels carry a host calculation";
  // A setting the preview does not depend on changes nothing either.
  settings_.numToAvg = 7;
  p.Rebuild();
  p.Rebuild();
  EXPECT_EQ(Drawers(), before);
  EXPECT_EQ(CalculationOn(p.ChannelA()).Get(), a.Get());
  EXPECT_EQ(CalculationOn(p.ChannelB()).Get(), b.Get());
  EXPECT_TRUE(p.CachedKey() == p.CachedKey());
}

TEST_F(PreviewTest, OnlyTheCalculationWhoseExpressionOrUnitsChangedIsReplaced) {
  SettingsPreview& p = Build();
  auto a0 = CalculationOn(p.ChannelA());
  auto b0 = CalculationOn(p.ChannelB());
  ASSERT_TRUE(a0 && b0);

  // The minimum peak height is part of the comment expression only.
  settings_.minPeakHeight = 30.0;
  p.Rebuild();
  auto a1 = CalculationOn(p.ChannelA());
  auto b1 = CalculationOn(p.ChannelB());
  EXPECT_EQ(a1.Get(), a0.Get());
  EXPECT_NE(b1.Get(), b0.Get());
  EXPECT_EQ(Drawers().size(), 4u) << "the drawers were made again, not added twice";

  // Smoothing changes the source expression: channel A's, and the comments follow the smoothed
  // source, so channel B's too.
  settings_.smoothingSec = 0.02;
  p.Rebuild();
  auto a2 = CalculationOn(p.ChannelA());
  EXPECT_NE(a2.Get(), a1.Get());
  EXPECT_EQ(Drawers().size(), 5u);

  // New units of the source channel: both.
  auto b2 = CalculationOn(p.ChannelB());
  recording_->SetChannelUnit(commandstest::kPressure, L"kPa");
  p.ReadChannelProperties();
  EXPECT_EQ(std::wstring(p.UnitsText().c_str()), L"kPa");
  p.Rebuild();
  EXPECT_NE(CalculationOn(p.ChannelA()).Get(), a2.Get());
  EXPECT_NE(CalculationOn(p.ChannelB()).Get(), b2.Get());
  EXPECT_EQ(std::wstring(p.CachedKey().units.c_str()), L"kPa");
}

TEST_F(PreviewTest, WithoutTheHostsCalculationClassAPreviewChannelKeepsItsCalculation) {
  SettingsPreview& p = Build();
  auto a0 = CalculationOn(p.ChannelA());
  ASSERT_TRUE(a0);
  // The class's service stands for an object that is no calculation class.
  quellmar::Framework& framework = host_.framework();
  const DWORD classId = quellmar::chancalc::FormulaCalculationClassId(framework);
  ORV::COMPtr<IUnknown> original;
  ASSERT_EQ(framework.GetService(classId, IID_IUnknown, original.OutVoid()), S_OK);
  struct NoClass final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
      *out = nullptr;
      if (iid != IID_IUnknown) return E_NOINTERFACE;
      *out = this;
      AddRef();
      return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() noexcept override {
      const ULONG n = --refs;
      if (n == 0) delete this;
      return n;
    }
    ULONG refs = 0;
  };
  framework.AddService(classId, new NoClass);
  EXPECT_FALSE(Pressora::CreateChannelCalc(p.PreviewRecord(), ORV::String(L"1"), ORV::String(L"mmHg"), p.ChannelA()));
  EXPECT_EQ(CalculationOn(p.ChannelA()).Get(), a0.Get()) << "the channel keeps the calculation it had";
  framework.AddService(classId, original.Get());
  EXPECT_TRUE(Pressora::CreateChannelCalc(p.PreviewRecord(), ORV::String(L"1"), ORV::String(L"mmHg"), p.ChannelA()));
  EXPECT_NE(CalculationOn(p.ChannelA()).Get(), a0.Get());
}

TEST_F(PreviewTest, ThePaneTakesTheHostDocumentsTimeFormat) {
  // 2 unless the host's document says otherwise; every form the time texts know.
  for (DWORD word : {2u, 1u, 3u, 0x40000003u, 0x20000002u, 0x80000001u}) {
    SCOPED_TRACE(word);
    if (word != 2u) recording_->SetTimeFormatFlags(word);
    SettingsPreview& p = Build();
    EXPECT_EQ(p.Pane()->TimeFormatFlags(), word);
    preview_.reset();
  }
}

TEST_F(PreviewTest, ChannelACarriesTheSourceAndItsSmoothedForm) {
  SettingsPreview& p = Build();
  const auto source = recording_->Samples(0, commandstest::kPressure);
  const auto a = PreviewSamples(p.ChannelA(), 2000);
  ASSERT_EQ(a.size(), 2000u);
  for (size_t i = 0; i < a.size(); i += 97) EXPECT_NEAR(a[i], source[i], 0.05) << i;
  settings_.smoothingSec = 0.05;
  p.Rebuild();
  const auto smoothed = PreviewSamples(p.ChannelA(), 2000);
  ASSERT_EQ(smoothed.size(), 2000u);
  // The pulse's sharp top is flattened: the smoothed peak stays below the source's.
  float top = 0, smoothTop = 0;
  for (size_t i = 0; i < 800; ++i) {
    top = std::max(top, a[i]);
    smoothTop = std::max(smoothTop, smoothed[i]);
  }
  EXPECT_LT(smoothTop, top - 1.0f);
  EXPECT_GT(smoothTop, 5.0f);
}

// The generated comments of channel B's comment expression in the preview record, in record 0
// and the source channel, by sample.
std::vector<LONG> GeneratedComments(IUnknown* record, LONG channel = commandstest::kPressure) {
  std::vector<LONG> out;
  auto source = Face<ICommentSource>(record);
  ORV::COMPtr<IKymarCommentEnum> e;
  if (!source || source->CreateEnumerator(0xC0000000u, channel, KymarRecordPosition{0, 0}, INT_MAX,
                                          0, e.Out()) != S_OK)
    return out;
  IKymarCommentMark* items[16] = {};
  for (LONG n = 0; SUCCEEDED(e->Next(16, 0, items, &n)) && n > 0;) {
    for (LONG i = 0; i < n; ++i) {
      KymarRecordPosition at{-1, -1};
      if (SUCCEEDED(items[i]->GetPosition(&at)) && at.record == 0) out.push_back(at.sample);
      items[i]->Release();
    }
  }
  return out;
}

TEST_F(PreviewTest, TheCommentExpressionMarksTheDetectedCyclesInThePreviewRecordOnly) {
  SettingsPreview& p = Build();
  // The synthetic pulse peaks every 800 samples from sample 160; the last cycle of the record
  // is not marked (its event ends the pass).
  const auto marks = GeneratedComments(p.PreviewRecord());
  ASSERT_GE(marks.size(), 5u);
  for (size_t i = 0; i < marks.size(); ++i) EXPECT_EQ(marks[i], 160 + 800 * static_cast<LONG>(i)) << i;
  EXPECT_TRUE(GeneratedComments(doc_->GetKymarDocument()).empty()) << "the recording itself gets no marks";

  // A minimum peak height above the pulse finds no cycle; back below it, the same marks again.
  settings_.minPeakHeight = 100.0;
  p.Rebuild();
  EXPECT_TRUE(GeneratedComments(p.PreviewRecord()).empty());
  settings_.minPeakHeight = 20.0;
  p.Rebuild();
  EXPECT_EQ(GeneratedComments(p.PreviewRecord()), marks);
}

TEST_F(PreviewTest, BackToTheSettingsOfTheCalculationsThroughAChannelWithoutDataComputesNothingAgain) {
  SettingsPreview& p = Build();
  auto a0 = CalculationOn(p.ChannelA());
  auto b0 = CalculationOn(p.ChannelB());
  ASSERT_TRUE(a0 && b0);
  const auto marks = GeneratedComments(p.PreviewRecord());
  ASSERT_GE(marks.size(), 5u);
  // No channel chosen, as on the way from one channel to another: the grid alone, the
  // calculations stay.
  const int32_t source = settings_.sourceChannel;
  settings_.sourceChannel = -1;
  p.ReadChannelProperties();
  p.Rebuild();
  EXPECT_EQ(Drawers().size(), 1u);
  settings_.sourceChannel = source;
  p.ReadChannelProperties();
  p.Rebuild();
  EXPECT_EQ(Drawers().size(), 4u) << "the drawers are back";
  EXPECT_EQ(CalculationOn(p.ChannelA()).Get(), a0.Get());
  EXPECT_EQ(CalculationOn(p.ChannelB()).Get(), b0.Get()) << "the comment channel was not computed again";
  EXPECT_EQ(GeneratedComments(p.PreviewRecord()), marks);
  // Other settings through the same detour: computed for them.
  settings_.sourceChannel = -1;
  p.ReadChannelProperties();
  p.Rebuild();
  settings_.sourceChannel = source;
  settings_.minPeakHeight = 100.0;
  p.ReadChannelProperties();
  p.Rebuild();
  EXPECT_EQ(CalculationOn(p.ChannelA()).Get(), a0.Get());
  EXPECT_NE(CalculationOn(p.ChannelB()).Get(), b0.Get());
  EXPECT_TRUE(GeneratedComments(p.PreviewRecord()).empty());
  EXPECT_TRUE(p.CalculationKey() == p.CachedKey());
}

// ---- The shown range

TEST_F(PreviewTest, TheViewStartsAtThePreviewStartAtTheWholeCompression) {
  const struct {
    double compression;
    LONG ratio;
    LONG sample;
  } cases[] = {{5.0, 5, 3000}, {2.7, 2, 1000}, {1.0, 1, 0}};
  for (const auto& c : cases) {
    settings_.unitFactor = c.compression;
    settings_.previewStart = Packed(0, c.sample);
    SettingsPreview& p = Build();
    p.Place(RECT{0, 0, 400, 150});
    KymarDraw::DataPane* pane = p.Pane();
    // The layout the window would give it (without a window the preview pane has no bar and
    // leaves its size alone).
    pane->KymarDraw::DataPane::Resize(owl::TSize(400, 150));
    p.UpdateView(4);
    ASSERT_GT(pane->PlotWidth(), 0);
    EXPECT_EQ(pane->Ratio().numerator, c.ratio);
    EXPECT_EQ(pane->Ratio().denominator, 1);
    // The pane's position is the coordinate at its right edge: the start lies at the left one.
    double x = -1;
    ASSERT_EQ(pane->PositionMap()->CoordinateOfSample(0, 0, c.sample, &x), S_OK);
    EXPECT_EQ(pane->Position(), static_cast<LONGLONG>(pane->PlotWidth() + x)) << c.compression;
    LONGLONG left = 0;
    ASSERT_EQ(pane->PositionMap()->PositionAt(pane->Position() - pane->PlotWidth(), &left), S_OK);
    EXPECT_EQ(static_cast<LONG>(left >> 32), 0);
    EXPECT_NEAR(static_cast<double>(static_cast<LONG>(left & 0xFFFFFFFF)), c.sample, c.ratio);
  }
}

// ---- The vertical range

class PreviewRange : public PreviewTest {
 protected:
  // The lane's axis, windowless, with a known window.
  void GiveAxis() {
    ASSERT_EQ(MGraph1::CreateAxisObject(axis_.Out(), 0, 0, 0), S_OK);
    const ZELAxisWindow start{3.0, -3.0};
    axis_->SetWindow(&start);
    Lane()->SetAxes(axis_.Get(), nullptr);
  }
  ZELAxisWindow Window() {
    ZELAxisWindow w{NAN, NAN};
    axis_->GetVisibleWindow(&w);
    return w;
  }
  void TearDown() override {
    preview_.reset();
    axis_.Reset();
    PreviewTest::TearDown();
  }
  ORV::COMPtr<IGraphAxis> axis_;
};

TEST_F(PreviewRange, TheChannelsExtremesThroughItsScaling) {
  double largest = 0, smallest = 0;
  ASSERT_TRUE(Pressora::GetChannelValueRange(doc_->GetKymarDocument(), commandstest::kPressure, 0, &largest, &smallest));
  EXPECT_NEAR(largest, 65.0, 1e-3);
  EXPECT_NEAR(smallest, 5.0, 1e-3);
  // No such record, or no such channel: no range.
  for (auto [channel, record] : {std::pair{commandstest::kPressure, 3}, std::pair{9, 0}}) {
    EXPECT_FALSE(Pressora::GetChannelValueRange(doc_->GetKymarDocument(), channel, record, &largest, &smallest))
        << channel << " in " << record;
  }
  EXPECT_FALSE(Pressora::GetChannelValueRange(nullptr, 0, 0, &largest, &smallest));
}

TEST_F(PreviewRange, TheWindowFollowsTheExtremesInTheLanesPrefixUnlessTheyAreUnusable) {
  SettingsPreview& p = Build();
  ASSERT_NO_FATAL_FAILURE(GiveAxis());
  p.UpdateView(1);
  // The extremes 5 and 65 with a margin of a twentieth of their span (3) above and below.
  EXPECT_NEAR(Window().upper, 68.0, 1e-3);
  EXPECT_NEAR(Window().lower, 2.0, 1e-3);

  // With a prefix of its own (milli, index 7) the lane shows the range in that prefix.
  settings_.unitAttribute = 7;
  p.UpdateView(1);  // the lane takes the prefix
  EXPECT_EQ(Lane()->LeftPrefix.Index, 7);
  p.UpdateView(1);
  EXPECT_NEAR(Window().upper, 68000.0, 1.0);
  EXPECT_NEAR(Window().lower, 2000.0, 1.0);

  // No extremes (a record the recording lacks), and a channel whose minimum equals its
  // maximum: the window stays as it was, finite.
  settings_.unitAttribute = 1;
  p.UpdateView(1);
  const ZELAxisWindow kept{10.0, 2.0};
  axis_->SetWindow(&kept);
  for (auto [channel, record] : {std::pair{commandstest::kPressure, 5}, std::pair{commandstest::kOther, 0}}) {
    settings_.sourceChannel = channel;
    settings_.currentRecord = record;
    p.UpdateView(1);
    EXPECT_EQ(Window().upper, 10.0) << channel << " in " << record;
    EXPECT_EQ(Window().lower, 2.0);
    EXPECT_TRUE(std::isfinite(Window().upper) && std::isfinite(Window().lower));
  }
}

TEST_F(PreviewRange, NothingChangesWhileTheChannelIsNotAvailable) {
  SettingsPreview& p = Build();
  ASSERT_NO_FATAL_FAILURE(GiveAxis());
  settings_.sourceChannel = 40;
  p.ReadChannelProperties();
  ASSERT_FALSE(p.ChannelAvailable());
  settings_.sourceChannel = commandstest::kPressure;
  p.UpdateView(7);
  EXPECT_EQ(Window().upper, 3.0);
  EXPECT_EQ(Window().lower, -3.0);
}

// ---- The sampler

// A sampling control that records what the preview does with it.
struct ScriptedSampler final : ISamplingControl {
  LONG refs = 1;
  VARIANT_BOOL sampling = 0;
  LONG devices = 1;
  ScriptedSampler* current = nullptr;  // what GetSampler gives (itself when null)
  std::vector<std::string> calls;
  IUnknown* target = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IUnknown || iid == iid_of<ISamplingControl>::value) {
      *out = static_cast<ISamplingControl*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE GetSampler(ISamplingControl** s) noexcept override {
    *s = current ? current : this;
    (*s)->AddRef();
    calls.push_back("GetSampler");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCount(LONG, LONG* count) noexcept override {
    *count = devices;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsSampling(LONG, VARIANT_BOOL* s) noexcept override {
    *s = sampling;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PrepareSampling(LONG, VARIANT_BOOL*, IORVString**) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE BeginSampling(LONG, LONG, IORVString**) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE StopSampling(LONG, LPARAM, LPARAM) noexcept override {
    calls.push_back("StopSampling");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSamplingMode(LONG, DWORD, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetTarget(LONG, IUnknown* t) noexcept override {
    calls.push_back("SetTarget");
    target = t;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReleaseTarget(LONG, IUnknown* t) noexcept override {
    calls.push_back(t == target ? "ReleaseTarget" : "ReleaseTarget(other)");
    target = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectChannels(LONG, DWORD channels) noexcept override {
    calls.push_back(channels == KYMAR_ALL_CHANNELS ? "SelectChannels(all)" : "SelectChannels");
    return S_OK;
  }
#define R(n) \
  HRESULT STDMETHODCALLTYPE Reserved_##n() noexcept override { return E_NOTIMPL; }
  R(04) R(05) R(07) R(08) R(09) R(10) R(11) R(12) R(13) R(14) R(16) R(17) R(18) R(22) R(23) R(25) R(26) R(27)
  R(30) R(31) R(32) R(33)
#undef R
};

// The preview over the host's simulated device, one block of 100 samples a pump.
class PreviewSampling : public PreviewRange {
 protected:
  void SetUp() override {
    PreviewRange::SetUp();
    // A recording whose channel 0 is the device's ventricular pressure (the device fills the
    // channel of its title and unit), with a stored pulse from 5 to 65 mmHg.
    auto rec = RecordingDocument::Create(&host_.framework(), L"device");
    rec->AddChannel({quellmar::device::ChannelTitle(quellmar::device::Channel::Ventricular),
                     quellmar::device::ChannelUnit(quellmar::device::Channel::Ventricular)});
    quellmar::RecordSpec record;
    record.sample_interval_s = 0.001;
    record.channels.assign(1, std::vector<float>(4000));
    for (size_t i = 0; i < 4000; ++i)
      record.channels[0][i] = static_cast<float>(5 + 60 * std::pow(std::sin(M_PI * std::fmod(i * 0.001, 0.8) / 0.8), 8));
    rec->AppendRecord(std::move(record));
    ASSERT_NE(Open(rec), nullptr);
    settings_ = doc_->Settings();
    settings_.sourceChannel = 0;
    settings_.currentRecord = 0;
    settings_.ReadChannelInfo(doc_->GetDataDocument());
    pl::SetVirtualClock(true);
    quellmar::device::SamplingMode mode;
    mode.pacing = quellmar::device::Pacing::Virtual;
    mode.blockSize = 100;
    mode.timerPeriodMs = 0;
    ASSERT_TRUE(host_.sampling().sampler().SetMode(mode));
    recording_->SetSamplingControl(&host_.sampling());
  }
  void TearDown() override {
    preview_.reset();
    recording_->SetSamplingControl(nullptr);
    PreviewRange::TearDown();
    pl::SetVirtualClock(false);
  }
  KymarDraw::PreviewDataPane* Pane() { return dynamic_cast<KymarDraw::PreviewDataPane*>(preview_->Pane()); }
  ORV::COMPtr<ICalculation> ScratchCalculationOn(KymarChannelRef channel) {
    auto data = Face<IKymarDataDocument>(Pane()->ScratchRecord());
    auto list = Face<IKymarChannelList>(data.Get());
    ORV::COMPtr<IKymarChannel> object;
    if (list) list->GetChannel(channel, object.Out());
    return Face<ICalculation>(object.Get());
  }
  bool DeviceSampling() {
    VARIANT_BOOL on = 0;
    return Pane()->Sampler() && SUCCEEDED(Pane()->Sampler()->IsSampling(0, &on)) && on != 0;
  }
  // The pane samples in real time: each pump brings what the (test's virtual) clock says is due.
  void Pump(int times) {
    for (int i = 0; i < times; ++i) {
      pl::AdvanceClock(uint64_t{20});
      host_.sampling().sampler().Pump();
    }
  }
};

TEST_F(PreviewSampling, ANewScratchRecordGetsBothCalculationsWhenSamplingStarts) {
  SettingsPreview& p = Build();
  ASSERT_NE(Pane(), nullptr);
  ASSERT_NE(Pane()->Sampler(), nullptr);
  Pane()->OnPreviewCommand(KymarDraw::kPreviewSampling, 0, 0);
  ASSERT_EQ(Pane()->State(), KymarDraw::kPreviewSampling);
  ASSERT_NE(Pane()->ScratchRecord(), nullptr);
  EXPECT_TRUE(ScratchCalculationOn(p.ChannelA())) << "the smoothed trace is there from the first data";
  EXPECT_TRUE(ScratchCalculationOn(p.ChannelB())) << "and the cycles";
  // Back to the stored record and sampling again: the next scratch record gets them too.
  Pane()->OnPreviewCommand(KymarDraw::kPreviewStored, 0, 0);
  EXPECT_EQ(Pane()->ScratchRecord(), nullptr);
  Pane()->OnPreviewCommand(KymarDraw::kPreviewSampling, 0, 0);
  ASSERT_NE(Pane()->ScratchRecord(), nullptr);
  EXPECT_TRUE(ScratchCalculationOn(p.ChannelA()) && ScratchCalculationOn(p.ChannelB()));
}

TEST_F(PreviewSampling, TheSampledRecordsCyclesAreMarkedWhileItFills) {
  SettingsPreview& p = Build();
  settings_.smoothingSec = 0.02;
  p.Rebuild();
  Pane()->OnPreviewCommand(KymarDraw::kPreviewSampling, 0, 0);
  ASSERT_TRUE(DeviceSampling());
  Pump(150);  // three seconds of the device's pulse
  ASSERT_TRUE(DeviceSampling());
  IUnknown* scratch = Pane()->ScratchRecord();
  const auto marks = GeneratedComments(scratch, 0);
  EXPECT_GE(marks.size(), 2u) << "the detected cycles of the record being sampled";
  for (size_t i = 1; i < marks.size(); ++i) EXPECT_GT(marks[i] - marks[i - 1], 300) << "one mark a cycle";
  // The smoothed trace (channel A) follows the record too.
  const auto smoothed = PreviewSamples(p.ChannelA(), 2000, scratch);
  EXPECT_GE(smoothed.size(), 2000u);
  EXPECT_GT(*std::max_element(smoothed.begin(), smoothed.end()), 65.0f);
}

TEST_F(PreviewSampling, ARebuildWhileSamplingReplacesTheScratchCalculationsAndSamplesOn) {
  SettingsPreview& p = Build();
  Pane()->OnPreviewCommand(KymarDraw::kPreviewSampling, 0, 0);
  ASSERT_TRUE(DeviceSampling());
  Pump(5);
  auto a0 = ScratchCalculationOn(p.ChannelA());
  auto b0 = ScratchCalculationOn(p.ChannelB());
  ASSERT_TRUE(a0 && b0);
  IUnknown* scratch = Pane()->ScratchRecord();
  // Only the comment expression changes: channel B's calculation is replaced in the scratch
  // record as in the preview record, with sampling stopped around it and started again.
  settings_.minPeakHeight = 35.0;
  p.Rebuild();
  EXPECT_EQ(Pane()->ScratchRecord(), scratch) << "the same scratch record";
  EXPECT_EQ(ScratchCalculationOn(p.ChannelA()).Get(), a0.Get());
  EXPECT_NE(ScratchCalculationOn(p.ChannelB()).Get(), b0.Get());
  EXPECT_TRUE(DeviceSampling()) << "sampling goes on";
  EXPECT_EQ(Pane()->State(), KymarDraw::kPreviewSampling);
  // Paused, a rebuild does not start the device.
  Pane()->OnPreviewCommand(KymarDraw::kPreviewPaused, 0, 0);
  ASSERT_FALSE(DeviceSampling());
  settings_.minPeakHeight = 25.0;
  p.Rebuild();
  EXPECT_FALSE(DeviceSampling());
  EXPECT_NE(ScratchCalculationOn(p.ChannelB()).Get(), b0.Get());
}

TEST_F(PreviewSampling, TheVerticalWindowFollowsTheSampledRecordAndReturnsWithTheStoredOne) {
  SettingsPreview& p = Build();
  ASSERT_NO_FATAL_FAILURE(GiveAxis());
  p.UpdateView(1);
  ASSERT_NEAR(Window().upper, 68.0, 1e-3) << "the stored record's range and its margin";
  Pane()->OnPreviewCommand(KymarDraw::kPreviewSampling, 0, 0);
  ASSERT_TRUE(DeviceSampling());
  Pump(60);
  // The device's range so far (about a second of its pulse), from the scratch record's sampled record.
  auto scratch = Face<IKymarDocument>(Pane()->ScratchRecord());
  auto records = Face<IKymarRecordData>(Pane()->ScratchRecord());
  LONG count = 0;
  ASSERT_TRUE(records && SUCCEEDED(records->GetRecordCount(0, &count)) && count > 0);
  double largest = 0, smallest = 0;
  ASSERT_TRUE(Pressora::GetChannelValueRange(scratch.Get(), 0, count - 1, &largest, &smallest));
  ASSERT_GT(largest, 65.0) << "the device's pulse is taller than the stored one";
  EXPECT_GT(Window().upper, largest) << "the sampled trace is not cut off";
  EXPECT_LT(Window().lower, smallest);
  Pane()->OnPreviewCommand(KymarDraw::kPreviewStored, 0, 0);
  EXPECT_NEAR(Window().upper, 68.0, 1e-3) << "the stored record's range again";
  EXPECT_NEAR(Window().lower, 2.0, 1e-3);
}

TEST_F(PreviewTest, TheHostsSamplerIsTakenOnlyWhenItHasADeviceAndIsNotSampling) {
  const struct {
    VARIANT_BOOL sampling;
    LONG devices;
    bool taken;
  } cases[] = {{0, 1, true}, {0, 2, true}, {VARIANT_TRUE, 1, false}, {0, 0, false}};
  for (const auto& c : cases) {
    ScriptedSampler control, device;
    control.current = &device;
    control.sampling = c.sampling;
    control.devices = c.devices;
    recording_->SetSamplingControl(&control);
    {
      SettingsPreview& p = Build();
      ISamplingControl* kept = p.PaneAccess()->Sampler();
      EXPECT_EQ(kept, c.taken ? static_cast<ISamplingControl*>(&device) : nullptr) << c.sampling << " " << c.devices;
      if (c.taken) {
        EXPECT_EQ(device.calls, std::vector<std::string>{"SelectChannels(all)"});
      } else {
        EXPECT_TRUE(device.calls.empty());
      }
      preview_.reset();
    }
    recording_->SetSamplingControl(nullptr);
    EXPECT_EQ(device.refs, 1) << "the preview let go of the device";
    EXPECT_EQ(control.refs, 1);
  }
}

}  // namespace
}  // namespace dialogstest

namespace dialogstest {
namespace {

// The Settings dialog with its preview, as the Settings command opens it, at 96 and 144 DPI:
// prime_lv's stored LVP with its detected cycles, and a recording whose pressure channel the
// simulated device fills while the preview samples.
namespace pa = pl::automation;

// Pixels of a colour inside a window of the dialog (null: the preview's group box).
int PixelsOf(HWND dialog, COLORREF colour, HWND inside) {
  pl::Surface surface;
  if (!pl::CaptureWindow(dialog, &surface)) return -1;
  RECT area{};
  GetWindowRect(inside ? inside : GetDlgItem(dialog, 1063), &area);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&area), 2);
  int n = 0;
  for (int y = std::max<int>(0, area.top); y < std::min<int>(surface.height, area.bottom); ++y)
    for (int x = std::max<int>(0, area.left); x < std::min<int>(surface.width, area.right); ++x) {
      const uint8_t* p = &surface.pixels[(static_cast<size_t>(y) * surface.width + x) * 3];
      if (RGB(p[0], p[1], p[2]) == colour) ++n;
    }
  return n;
}

// The cycle marks the comment expression `key` gives over the whole of `recording`'s records: in
// a preview record of its own computed without a length, with the same two channels.
std::vector<LONG> MarksOfTheWholeRecord(RecordingDocument& recording, const SettingsPreview::Key& key) {
  ORV::COMPtr<IUnknown> full;
  auto factory = Face<IKymarRecordFactory>(static_cast<IKymarDataDocument*>(&recording));
  if (!factory || FAILED(factory->CreateRecord(KYMAR_RECORD_PREVIEW, full.Out()))) return {};
  auto channels = Face<IKymarPreviewChannels>(Face<IKymarDataDocument>(full.Get()).Get());
  KymarChannelRef a = 0, b = 0;
  channels->AddChannel(0, 0, 0, nullptr, &a);
  channels->AddChannel(0, 0, 0, nullptr, &b);
  Pressora::CreateChannelCalc(full.Get(), key.commentExpr, key.units, b);
  std::vector<LONG> marks = GeneratedComments(full.Get(), 0);
  static_cast<RecordingDocument*>(Face<IKymarDocument>(full.Get()).Get())->Close();
  return marks;
}

std::vector<LONG> Before(const std::vector<LONG>& marks, LONG end) {
  std::vector<LONG> out;
  for (LONG m : marks)
    if (m < end) out.push_back(m);
  return out;
}

// The Settings dialog over the open document, run by `script`, at `dpi`.
class DialogPreview : public Fixture {
 protected:
  void Prepare() override { testsupport::ModuleHost::Prepare(); }
  // 400 s at 1 kHz of a pulse from 10 to 100 units peaking every 0.8 s, at samples 400 + 800 k.
  quellmar::Ref<RecordingDocument> LongPulseRecording() {
    auto rec = RecordingDocument::Create(&host_.framework(), L"long pulse");
    rec->AddChannel({L"Pressure", L"mmHg"});
    quellmar::RecordSpec record;
    record.sample_interval_s = 0.001;
    record.channels.assign(1, std::vector<float>(400000));
    for (size_t i = 0; i < record.channels[0].size(); ++i)
      record.channels[0][i] = static_cast<float>(10 + 90 * std::pow(std::sin(M_PI * std::fmod(i * 0.001, 0.8) / 0.8), 8));
    rec->AppendRecord(std::move(record));
    return rec;
  }
  void Show(int dpi, const std::function<void(Pressora::SettingsDialog&, HWND)>& script) {
    pl::SetDisplayDpi(dpi, dpi);
    BPSettings& s = doc_->Settings();
    int32_t record = 0;
    int64_t start = 0, end = 0;
    double compression = 1.0;
    Pressora::GetSelectionForSettingsPreview(doc_->GetKymarDocument(), &record, &start, &end, &compression);
    s.currentRecord = record;
    s.previewStart = start;
    s.previewEnd = end;
    s.unitFactor = compression;
    s.ReadChannelInfo(doc_->GetDataDocument());
    Pressora::SettingsDialog dialog(nullptr);
    dialog.SetDocument(doc_);
    dialog.Settings() = s;
    pa::PushDialogAnswer([&](HWND h) { script(dialog, h); }, L"Pressora Settings");
    dialog.Execute();
  }
};

TEST_F(DialogPreview, OverALongRecordThePreviewComputesWhatItShowsAndFollowsTheScrolling) {
  auto rec = LongPulseRecording();
  ASSERT_NE(Open(rec), nullptr);
  doc_->Settings().sourceChannel = 0;
  Show(96, [&](Pressora::SettingsDialog& d, HWND h) {
    pa::RunUntilIdle();
    const SettingsPreview* p = d.Preview();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->ChannelAvailable());
    const std::vector<LONG> whole = MarksOfTheWholeRecord(*rec, p->CachedKey());
    ASSERT_EQ(whole.size(), 500u) << "every cycle";
    for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(whole[i], 400 + 800 * static_cast<LONG>(i)) << i;

    // The start of the record at one sample per column: a few thousand samples computed, and
    // the marks there are the whole record's.
    const LONG first = p->CalculatedLength();
    EXPECT_GE(first, 2 * p->Pane()->PlotWidth());
    EXPECT_LE(first, 8192);
    auto* data = static_cast<RecordingDocument*>(Face<IKymarDocument>(p->PreviewRecord()).Get());
    EXPECT_EQ(data->Samples(0, KymarChannelRefIndex(p->ChannelB())).size(), static_cast<size_t>(first));
    const std::vector<LONG> marks = GeneratedComments(p->PreviewRecord(), 0);
    EXPECT_EQ(Before(marks, first), Before(whole, first));
    // The detection reads on a little beyond the length (in blocks); what it marked there is
    // right too.
    EXPECT_LT(marks.size(), 100u) << "not the whole record";
    EXPECT_EQ(marks, std::vector<LONG>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(std::min(marks.size(), whole.size()))));
    EXPECT_GT(PixelsOf(h, RGB(0, 255, 0), nullptr), 0) << "a mark is in view";

    // A page to the right stays within what is computed; the end of the record is computed
    // before it is painted, and is marked as in the whole record.
    auto* pane = p->Pane();
    pane->OnScroll(SB_PAGERIGHT, 0);
    pa::RunUntilIdle();
    EXPECT_EQ(p->CalculatedLength(), first);
    pane->OnScroll(SB_BOTTOM, 0);
    pa::RunUntilIdle();
    EXPECT_GE(p->CalculatedLength(), 400000);
    EXPECT_EQ(GeneratedComments(p->PreviewRecord(), 0), whole);
    EXPECT_GT(PixelsOf(h, RGB(0, 255, 0), nullptr), 0) << "the marks at the end are drawn";
    Keep(h, "settings_preview_long_end");
    pa::PressButton(h, IDCANCEL);
  });
}

TEST_F(DialogPreview, ZoomingOutComputesTheWiderRange) {
  auto rec = LongPulseRecording();
  ASSERT_NE(Open(rec), nullptr);
  doc_->Settings().sourceChannel = 0;
  Show(96, [&](Pressora::SettingsDialog& d, HWND h) {
    pa::RunUntilIdle();
    const SettingsPreview* p = d.Preview();
    ASSERT_NE(p, nullptr);
    const LONG first = p->CalculatedLength();
    // 50 samples per column: the shown range is tens of thousands of samples.
    p->Pane()->SetRatio(KymarRatio{50, 1}, nullptr, true);
    p->Pane()->InvalidateAll();
    pa::RunUntilIdle();
    const LONG wide = p->CalculatedLength();
    EXPECT_GE(wide, 2 * 50 * p->Pane()->PlotWidth());
    EXPECT_GT(wide, first);
    EXPECT_EQ(Before(GeneratedComments(p->PreviewRecord(), 0), wide), Before(MarksOfTheWholeRecord(*rec, p->CachedKey()), wide));
    pa::PressButton(h, IDCANCEL);
  });
}

class PreviewCapture : public DialogPreview, public ::testing::WithParamInterface<int> {
 protected:
  void Show(const std::function<void(Pressora::SettingsDialog&, HWND)>& script) { DialogPreview::Show(GetParam(), script); }
  static int Count(HWND dialog, COLORREF colour) { return PixelsOf(dialog, colour, nullptr); }
};

TEST_F(DialogPreview, ChangesMadeInARowAreComputedOnceWhenTheDialogTakesItsMessages) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  doc_->Settings().sourceChannel = commandstest::kPressure;
  Show(96, [&](Pressora::SettingsDialog& d, HWND h) {
    pa::RunUntilIdle();
    const SettingsPreview* p = d.Preview();
    ASSERT_NE(p, nullptr);
    auto b0 = CalculationOn(*p, p->ChannelB());
    ASSERT_TRUE(b0);
    const std::wstring before = p->CachedKey().commentExpr.c_str();
    // Two values typed one after the other, and a channel chosen through none, before the
    // dialog takes its messages: the preview is as it was.
    SetDlgItemTextW(h, Pressora::SettingsDialog::kPeakHeight, L"10");
    SetDlgItemTextW(h, Pressora::SettingsDialog::kPeakHeight, L"100");
    const HWND list = GetDlgItem(h, Pressora::SettingsDialog::kSourceList);
    const LRESULT chosen = SendMessageW(list, CB_GETCURSEL, 0, 0);
    for (LRESULT index : {LRESULT{-1}, chosen}) {
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      SendMessageW(h, WM_COMMAND, MAKEWPARAM(Pressora::SettingsDialog::kSourceList, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
    }
    EXPECT_EQ(CalculationOn(*p, p->ChannelB()).Get(), b0.Get()) << "nothing computed while the changes come";
    EXPECT_EQ(std::wstring(p->CachedKey().commentExpr.c_str()), before);
    // Then one computation, for the last value.
    pa::RunUntilIdle();
    auto b1 = CalculationOn(*p, p->ChannelB());
    EXPECT_NE(b1.Get(), b0.Get());
    const std::wstring after = p->CachedKey().commentExpr.c_str();
    EXPECT_NE(after.find(L"peakcyc( Ch" + std::to_wstring(commandstest::kPressure + 1) + L" , 100"), std::wstring::npos)
        << std::string(after.begin(), after.end());
    EXPECT_EQ(p->Pane()->Lane(0)->DrawerCount(), 4u) << "the channel's drawers are back";
    EXPECT_TRUE(GeneratedComments(p->PreviewRecord()).empty()) << "no cycle is 100 high";
    // Back to the first value: computed again once the dialog takes its messages.
    SetDlgItemTextW(h, Pressora::SettingsDialog::kPeakHeight, L"20");
    pa::RunUntilIdle();
    EXPECT_EQ(std::wstring(p->CachedKey().commentExpr.c_str()), before);
    EXPECT_GE(GeneratedComments(p->PreviewRecord()).size(), 5u);
    pa::PressButton(h, IDCANCEL);
  });
}

// The window of the preview lane's left axis strip.
HWND LeftStrip(const SettingsPreview& preview) {
  ORV::COMPtr<IUnknown> strip;
  preview.Pane()->Lane(0)->GetLeftStrip(strip.Out());
  auto face = Face<IOleWindow>(strip.Get());
  HWND window = nullptr;
  if (face) face->GetWindow(&window);
  return window;
}

// The detected cycles' marks (the generated comments' green) and the left axis's labels and
// units (ink in its strip, which the group box around the preview must not cover).
void ExpectMarksAndAxis(HWND dialog, const SettingsPreview& preview, int marks) {
  EXPECT_GE(PixelsOf(dialog, RGB(0, 255, 0), nullptr), marks) << "the detected cycles are marked";
  HWND strip = LeftStrip(preview);
  ASSERT_NE(strip, nullptr);
  EXPECT_GT(PixelsOf(dialog, GetSysColor(COLOR_WINDOWTEXT), strip), 20) << "the axis strip is drawn, not covered";
}

TEST_P(PreviewCapture, PrimeLvsStoredRecord) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(Open(PrimeLv()), nullptr);
  doc_->Settings().sourceChannel = 0;
  Show([&](Pressora::SettingsDialog& d, HWND h) {
    pa::RunUntilIdle();
    Keep(h, "settings_preview_prime_lv_" + std::to_string(GetParam()));
    const auto* preview = d.Preview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->ChannelAvailable());
    KymarDraw::PolyLineTraceDrawer* trace = nullptr;
    for (uint32_t i = 0; i < preview->Pane()->Lane(0)->DrawerCount() && !trace; ++i)
      trace = dynamic_cast<KymarDraw::PolyLineTraceDrawer*>(preview->Pane()->Lane(0)->DrawerAt(i));
    ASSERT_NE(trace, nullptr);
    EXPECT_GT(Count(h, trace->Colour()), 50) << "the source trace is drawn";
    ExpectMarksAndAxis(h, *preview, 50);
    pa::PressButton(h, IDCANCEL);
  });
}

TEST_P(PreviewCapture, TheTraceAtTheRecordsMinimumIsDrawnInsideTheLane) {
  // The long pulse's lowest stretch (its minimum, 10) is drawn a few rows above the lane's bottom
  // edge, as its highest (100) is below the top edge, not on the edges themselves.
  ASSERT_NE(Open(LongPulseRecording()), nullptr);
  doc_->Settings().sourceChannel = 0;
  Show([&](Pressora::SettingsDialog& d, HWND h) {
    pa::RunUntilIdle();
    Keep(h, "settings_preview_minimum_" + std::to_string(GetParam()));
    const auto* preview = d.Preview();
    ASSERT_NE(preview, nullptr);
    KymarDraw::PolyLineTraceDrawer* trace = nullptr;
    for (uint32_t i = 0; i < preview->Pane()->Lane(0)->DrawerCount() && !trace; ++i)
      trace = dynamic_cast<KymarDraw::PolyLineTraceDrawer*>(preview->Pane()->Lane(0)->DrawerAt(i));
    ASSERT_NE(trace, nullptr);
    auto* window = dynamic_cast<owl::TWindow*>(preview->Pane());
    ASSERT_NE(window, nullptr);
    const owl::TRect& rect = preview->Pane()->Lane(0)->Rect;
    RECT lane{rect.left, rect.top, rect.right, rect.bottom};
    const int height = lane.bottom - lane.top;
    ASSERT_GT(height, 40);
    // In the picture of the whole dialog window (its frame and caption included).
    MapWindowPoints(window->GetHandle(), nullptr, reinterpret_cast<POINT*>(&lane), 2);
    RECT frame{};
    GetWindowRect(h, &frame);
    OffsetRect(&lane, -frame.left, -frame.top);
    pl::Surface surface;
    ASSERT_TRUE(pl::CaptureWindow(h, &surface));
    int highest = -1, lowest = -1;
    for (int y = std::max<int>(0, lane.top); y < std::min<int>(surface.height, lane.bottom); ++y)
      for (int x = std::max<int>(0, lane.left); x < std::min<int>(surface.width, lane.right); ++x) {
        const uint8_t* px = &surface.pixels[(static_cast<size_t>(y) * surface.width + x) * 3];
        if (RGB(px[0], px[1], px[2]) != trace->Colour()) continue;
        if (highest < 0) highest = y;
        lowest = y;
      }
    ASSERT_GE(lowest, 0) << "the trace is drawn";
    const int margin = height / 40;  // a twentieth of the span is about that many rows
    EXPECT_LE(lowest, lane.bottom - 1 - margin) << "the minimum is above the bottom edge";
    EXPECT_GE(lowest, lane.bottom - 1 - 4 * margin) << "and near it";
    EXPECT_GE(highest, lane.top + margin) << "the maximum is below the top edge";
    EXPECT_LE(highest, lane.top + 4 * margin) << "and near it";
    pa::PressButton(h, IDCANCEL);
  });
}

TEST_P(PreviewCapture, WhileTheDeviceSamples) {
  auto rec = RecordingDocument::Create(&host_.framework(), L"device");
  rec->AddChannel({L"Ventricular Pressure", L"mmHg"});
  quellmar::RecordSpec record;
  record.sample_interval_s = 0.001;
  record.channels.assign(1, std::vector<float>(4000, 10.0f));
  for (size_t i = 0; i < 4000; ++i) record.channels[0][i] = static_cast<float>(10 + 90 * std::pow(std::sin(M_PI * std::fmod(i * 0.001, 0.8) / 0.8), 8));
  rec->AppendRecord(std::move(record));
  quellmar::SamplingControl& control = host_.sampling();
  quellmar::device::SamplingMode mode;
  mode.pacing = quellmar::device::Pacing::Virtual;
  mode.blockSize = 100;
  mode.timerPeriodMs = 0;
  ASSERT_TRUE(control.sampler().SetMode(mode));
  rec->SetSamplingControl(&control);
  ASSERT_NE(Open(rec), nullptr);
  doc_->Settings().sourceChannel = 0;
  Show([&](Pressora::SettingsDialog& d, HWND h) {
    pa::RunUntilIdle();
    auto* pane = dynamic_cast<KymarDraw::PreviewDataPane*>(d.Preview()->Pane());
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->Sampler(), nullptr) << "the host's device was taken";
    pane->OnPreviewCommand(KymarDraw::kPreviewSampling, 0, 0);
    EXPECT_EQ(pane->State(), KymarDraw::kPreviewSampling);
    for (int i = 0; i < 40; ++i) {
      control.sampler().Pump();
      pa::RunUntilIdle();
    }
    // The sampled record's cycles are found each second of its data, and a cycle is marked
    // once the next one has come: the newest part of the trace may show none yet. Sampling
    // goes on (a few seconds at most) until a mark is in view.
    for (int i = 0; i < 200 && PixelsOf(h, RGB(0, 255, 0), nullptr) < 20; ++i) {
      control.sampler().Pump();
      pa::RunUntilIdle();
    }
    Keep(h, "settings_preview_sampling_" + std::to_string(GetParam()));
    ExpectMarksAndAxis(h, *d.Preview(), 20);
    pane->OnPreviewCommand(KymarDraw::kPreviewStored, 0, 0);
    pa::PressButton(h, IDCANCEL);
  });
  rec->SetSamplingControl(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Dpi, PreviewCapture, ::testing::Values(96, 144));

}  // namespace
}  // namespace dialogstest
