// The data pane following data sampled into the recording it shows: the recording document is
// driven as the acquisition device drives it, and the pane hears it as one of the document's
// online sinks. The position, the ring offset, the columns drawn again, the draw flags of the
// sampled record, following and scrolling back, the pane's faces and its registration.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/capture.h>

#include "data_pane_support.h"
#include "interactive_support.h"
#include "pane_window.h"
#include "device/control.h"
#include "device/sampler.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/data_pane.h"
#include "tracedraw/graticule.h"
#include "tracedraw/scroll_bar_window.h"
#include "tracedraw/zoom_control.h"
#include "tracedraw/trace_drawer.h"
#include "tracedraw_support.h"

using namespace KymarDraw;
using tracetest::ScrollingPane;
namespace device = quellmar::device;

namespace {

// A recording document sampled into by hand, as the device does it: one channel, 1 ms a sample.
class Sampled {
 public:
  explicit Sampled(quellmar::Framework* framework) : doc_(quellmar::RecordingDocument::Create(framework, L"Live")) {}
  ~Sampled() { doc_->Close(); }
  quellmar::RecordingDocument* doc() const { return doc_.get(); }
  IUnknown* record() const { return static_cast<IKymarDataDocument*>(doc_.get()); }
  device::SamplingTarget& target() { return *doc_; }

  void Start() {
    device::SamplingRun run;
    run.sampleRate = 1000;
    run.sampleInterval = 0.001;
    run.channels = {device::Channel::Arterial};
    target().OnSamplingStart(run);
  }
  void BeginRecord(int32_t index) {
    device::RecordInfo info;
    info.index = index;
    info.deviceSample = sample_;
    ASSERT_TRUE(target().OnRecordStart(info));
    recordSamples_ = 0;
  }
  // `count` samples of a slow ramp.
  void Data(int32_t count) {
    std::vector<float> values(static_cast<size_t>(count));
    for (auto& v : values) v = static_cast<float>(40 + (sample_++ % 500) / 10);
    const float* channels[] = {values.data()};
    target().OnData(channels, count);
    recordSamples_ += count;
  }
  void EndRecord(int32_t index) {
    device::RecordInfo info;
    info.index = index;
    target().OnRecordEnd(info, recordSamples_);
  }
  void Stop() { target().OnSamplingStop(device::StopReason::Requested); }

 private:
  quellmar::Ref<quellmar::RecordingDocument> doc_;
  int64_t sample_ = 0;
  int64_t recordSamples_ = 0;
};

class Listener final : public SamplingListener {
 public:
  void SamplingChanged(int on) override { heard.push_back(on); }
  std::vector<int> heard;
};

// A pane 402 columns wide (a plot of W = 400) over a sampled recording, at 10 samples a column.
class DataPaneOnline : public testsupport::HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    live_ = std::make_unique<Sampled>(&host_.framework());
    pane_ = std::make_unique<ScrollingPane>(live_->record());
    pane_->SetLaneCount(1);
    pane_->InstallControls();
    pane_->Scale()->EnsureLabelDrawer();
    drawer_ = ComRef<tracetest::PaintDrawer>::Share(new tracetest::PaintDrawer(0, RGB(0, 0, 200)));
    ASSERT_EQ(pane_->AddDrawer(drawer_.get()), S_OK);
    pane_->Resize(owl::TSize(402, 80));
    pane_->InvalidateLayers(kPendingAllLayers);
  }
  void TearDown() override {
    pane_.reset();
    drawer_.Reset();
    live_.reset();
    HostTest::TearDown();
  }
  // Paints the pane (which draws what is dirty) and forgets the drawer's calls.
  void Paint() {
    tracetest::Canvas canvas(402, 80);
    pane_->Paint(canvas.dc(), owl::TRect(0, 0, 402, 80), nullptr);
    drawer_->calls.clear();
  }
  // The columns of the lane that are to be drawn again.
  int DirtyColumns() const { return pane_->Lane(0)->Layer(0).DirtyRect.Width(); }

  std::unique_ptr<Sampled> live_;
  std::unique_ptr<ScrollingPane> pane_;
  ComRef<tracetest::PaintDrawer> drawer_;
};

}  // namespace

TEST_F(DataPaneOnline, TheTraceGrowsUntilItFillsThePlotThenFollowsTheNewestData) {
  ScrollingPane& pane = *pane_;
  ASSERT_EQ(pane.PlotWidth(), 400);
  live_->Start();
  EXPECT_TRUE(pane.IsSampling());
  EXPECT_TRUE(pane.IsFollowingLatest());
  live_->BeginRecord(0);
  EXPECT_TRUE(pane.InRecord());
  Paint();

  struct Step {
    int32_t samples;     // new samples (10 a column)
    LONGLONG position;   // P, the coordinate at the right edge
    int ring;            // the column of the newest data in the lanes' bitmaps
    int dirty;           // columns of the lane to be drawn again: the new ones and as many before
  } steps[] = {
      {1000, 100, 100, 202},
      {1500, 250, 250, 302},
      {1490, 399, 399, 300},
      {6010, 1000, 400, 400},  // a shift of 601 > W: the whole lane is drawn again
  };
  for (const Step& s : steps) {
    live_->Data(s.samples);
    EXPECT_EQ(pane.Position(), s.position) << s.samples;
    EXPECT_EQ(pane.RingOffset(), s.ring) << s.samples;
    EXPECT_EQ(DirtyColumns(), s.dirty) << s.samples;
    Paint();
  }
  EXPECT_EQ(DirtyColumns(), 0) << "the paint drew every dirty column";
  EXPECT_TRUE(pane.Bar().enabled) << "more data than the plot shows";
  EXPECT_EQ(pane.Bar().info.nMax, 1000);
  EXPECT_EQ(pane.Bar().info.nPos, 600) << "the thumb at the end";
  live_->Data(10);
  EXPECT_EQ(pane.Position(), 1001);
  EXPECT_EQ(pane.RingOffset(), 1);
  EXPECT_EQ(DirtyColumns(), 4) << "one new column, the one before and the columns at the edge";
  tracetest::Canvas canvas(402, 80);
  pane.Paint(canvas.dc(), owl::TRect(0, 0, 402, 80), nullptr);
  ASSERT_FALSE(drawer_->calls.empty());
  for (const auto& call : drawer_->calls) {
    EXPECT_EQ(call.flags & 0x8A000000, static_cast<LONG>(0x82000000u)) << "the sampled record's flags";
    EXPECT_TRUE(call.flags & kPaintCaching);
  }

  // Scrolling back stops following: new data leave the view where it is.
  pane.OnScroll(SB_PAGELEFT, 0);
  EXPECT_FALSE(pane.IsFollowingLatest());
  const LONGLONG held = pane.Position();
  EXPECT_LT(held, 1001);
  live_->Data(500);
  EXPECT_EQ(pane.Position(), held);
  pane.OnScroll(SB_BOTTOM, 0);
  EXPECT_TRUE(pane.IsFollowingLatest()) << "the end of the data follows again";
  EXPECT_EQ(pane.Position(), 1051);
  live_->Data(100);
  EXPECT_EQ(pane.Position(), 1061);

  live_->EndRecord(0);
  EXPECT_FALSE(pane.InRecord());
  live_->Stop();
  EXPECT_FALSE(pane.IsSampling());
  EXPECT_EQ(pane.RingOffset(), 400);
  drawer_->calls.clear();
  pane.MarkAllLayersDirty();
  pane.Paint(canvas.dc(), owl::TRect(0, 0, 402, 80), nullptr);
  ASSERT_FALSE(drawer_->calls.empty());
  for (const auto& call : drawer_->calls)
    EXPECT_EQ(call.flags & 0x8A000000, 0x0A000000) << "a stored record once sampling stopped";
}

TEST_F(DataPaneOnline, SamplingStartsFollowingAgainAndTellsTheListener) {
  ScrollingPane& pane = *pane_;
  Listener listener;
  pane.SetSamplingListener(&listener);
  pane.SetFollowLatest(false, false);
  live_->Start();
  EXPECT_TRUE(pane.IsFollowingLatest());
  live_->BeginRecord(0);
  live_->Data(100);
  live_->EndRecord(0);
  live_->Stop();
  EXPECT_EQ(listener.heard, (std::vector<int>{1, 0}));
  EXPECT_FALSE(pane.IsFollowingLatest()) << "following needs sampling";
}

TEST_F(DataPaneOnline, ADrawerAddedDuringARecordHearsItsStart) {
  live_->Start();
  live_->BeginRecord(0);
  live_->Data(100);
  auto late = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
  ASSERT_EQ(pane_->AddDrawer(late.get()), S_OK);
  EXPECT_TRUE(late->IsLive);
  EXPECT_EQ(late->LiveRecord, 0);
  EXPECT_TRUE(late->LiveFlag) << "the device's records may be analysed";
  live_->EndRecord(0);
  EXPECT_FALSE(late->IsLive);
  live_->Stop();

  auto after = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
  ASSERT_EQ(pane_->AddDrawer(after.get()), S_OK);
  EXPECT_FALSE(after->IsLive) << "no record is being sampled";
}

TEST_F(DataPaneOnline, TheSinkFacesAndTheirAnswers) {
  ScrollingPane& pane = *pane_;
  struct Face {
    GUID iid;
    bool answered;
  } faces[] = {
      {IID_IUnknown, true},
      {pl::guid("{C4AEA2A0-0F3D-11D4-80F2-00A0C9E26433}"), true},  // the online sink
      {pl::guid("{23DF2022-2D41-4B34-821B-5A53D11F1E08}"), true},  // comment changes
      {pl::guid("{F7D6C0D1-331F-11D1-8CEC-00C0D1570D74}"), true},  // the subject
      {iid_of<IDrawerDataPane>::value, true},
      {pl::guid("{01959D7F-060B-4884-A857-24FF350948BB}"), true},  // the drawer face's published id
      {iid_of<IKymarOnlineSource>::value, false},
  };
  for (const Face& f : faces) {
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(pane.QueryInterface(f.iid, &out), f.answered ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(out != nullptr, f.answered);
  }
  void* sink = nullptr;
  pane.QueryInterface(iid_of<IOnlineDataSink>::value, &sink);
  EXPECT_EQ(sink, static_cast<IOnlineDataSink*>(&pane));
  void* subject = nullptr;
  pane.QueryInterface(iid_of<ISubject>::value, &subject);
  EXPECT_EQ(subject, static_cast<ISubject*>(&pane));

  IORVString* message = reinterpret_cast<IORVString*>(1);
  VARIANT_BOOL mayAppend = VARIANT_FALSE;
  EXPECT_EQ(pane.CheckOnlineContinuity(&message, &mayAppend), S_OK);
  EXPECT_EQ(message, nullptr);
  EXPECT_EQ(mayAppend, VARIANT_TRUE);
  LONG value = 0;
  EXPECT_EQ(pane.GetOnlineValue(&value), S_OK);
  EXPECT_EQ(value, 100);
  value = 0;
  EXPECT_EQ(pane.GetOnlineValue2(0, 0, 0, &value), S_OK);
  EXPECT_EQ(value, 100);
  EXPECT_EQ(pane.Reserved_10(), E_NOTIMPL);
}

TEST_F(DataPaneOnline, APaneThatGoesOrTakesAnotherRecordHearsNoMore) {
  // Under the sanitizer a notification to a pane that is gone is a use after free.
  auto other = std::make_unique<ScrollingPane>(live_->record());
  other.reset();
  auto moved = std::make_unique<ScrollingPane>(live_->record());
  moved->SetLaneCount(1);
  Sampled second(&host_.framework());
  ASSERT_EQ(moved->SetRecord(0, second.record(), nullptr), S_OK);
  live_->Start();
  live_->BeginRecord(0);
  live_->Data(100);
  EXPECT_FALSE(moved->IsSampling()) << "the pane left the first recording";
  EXPECT_TRUE(pane_->IsSampling());
  second.Start();
  EXPECT_TRUE(moved->IsSampling());
  second.Stop();
  moved.reset();
  live_->EndRecord(0);
  live_->Stop();
}

namespace {

class DataPaneSamplingPicture : public testsupport::HostTest {
 protected:
  void TearDown() override {
    pl::SetDisplayDpi(96, 96);
    HostTest::TearDown();
  }
};

}  // namespace

// The host's simulated device samples arterial pressure into a recording that a pane shows;
// the pane is painted after every block the device delivers, as the window would be. Pictures:
// the trace growing from the right edge, then following the newest data with two comments.
TEST_F(DataPaneSamplingPicture, ThePaneFollowsTheSimulatedDevice) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    const int w = 420 * dpi / 96, h = 160 * dpi / 96;
    auto doc = quellmar::RecordingDocument::Create(&host_.framework(), L"Sampled");
    quellmar::SamplingControl& control = host_.sampling();
    device::SamplingMode mode;
    mode.pacing = device::Pacing::Virtual;
    mode.blockSize = 100;  // 10 columns a block at 10 samples a column
    mode.timerPeriodMs = 0;
    ASSERT_TRUE(control.sampler().SetMode(mode));
    ASSERT_TRUE(control.sampler().SetChannels({device::Channel::Arterial}));
    ASSERT_EQ(control.Target(static_cast<IKymarSamplingTarget*>(doc.get())), S_OK);

    ScrollingPane pane(static_cast<IKymarDataDocument*>(doc.get()));
    pane.SetLaneCount(1);
    pane.InstallControls();
    auto grid = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0,
                                                                    RGB(255, 255, 255)));
    auto trace = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
    auto comments = ComRef<EventCommentDrawer>::Share(new EventCommentDrawer(0, 0));
    ASSERT_EQ(pane.AddDrawer(grid.get()), S_OK);
    ASSERT_EQ(pane.AddDrawer(trace.get()), S_OK);
    ASSERT_EQ(pane.AddDrawer(comments.get()), S_OK);
    pane.Scale()->EnsureLabelDrawer();
    pane.Resize(owl::TSize(w, h));
    // 0 to 200 mmHg over the lane, values upward.
    const double laneHeight = pane.Lane(0)->Rect.Height();
    const ZELTransformPair scaling{-laneHeight / 200.0, -200.0};
    pane.Lane(0)->OnScalingChanged(1, 0, &scaling);
    grid->SetScaling(1, 0, &scaling, nullptr);
    grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);

    VARIANT_BOOL goOn = VARIANT_FALSE;
    IORVString* error = nullptr;
    ASSERT_EQ(control.PrepareSampling(0, &goOn, &error), S_OK);
    ASSERT_EQ(control.BeginSampling(0, 0, &error), S_OK);
    ASSERT_TRUE(pane.IsSampling());
    auto list = quellmar::QueryAs<IKymarCommentList>(static_cast<IKymarDataDocument*>(doc.get()));
    ASSERT_TRUE(list);

    tracetest::Canvas screen(w, h);
    const owl::TRect all(0, 0, w, h);
    const owl::TRect lane = pane.Lane(0)->Rect;
    const RECT laneArea{lane.left, lane.top, lane.right, lane.bottom};
    auto pump = [&](int blocks) {
      for (int i = 0; i < blocks; ++i) {
        ASSERT_EQ(control.sampler().Pump(), 100);
        pane.Paint(screen.dc(), all, nullptr);
      }
    };
    // Comments placed at data already shown; the owner has their marks drawn (InvalidateComment).
    auto comment = [&](LONG sample, COLORREF colour, const wchar_t* text) {
      ASSERT_EQ(list->AddComment(0, 0, {sample, 0}, 7, 0, colour, ORV::String(text).Rep()), S_OK);
      quellmar::Ref<IKymarCommentArray> found;
      ASSERT_EQ(list->FindAt(0, 0, {sample, 0}, 0, 7, found.Out()), S_OK);
      quellmar::Ref<IKymarComment> item;
      ASSERT_EQ(found->GetItem(0, item.Out()), S_OK);
      pane.InvalidateComment(nullptr, item.get());
      pane.Paint(screen.dc(), all, nullptr);
    };
    // The window column of a sample (10 samples a column).
    auto column = [&](LONG sample) { return static_cast<int>(sample / 10 - pane.Position() + w - 1); };

    // 2 s: 200 columns, the trace grows in from the right edge.
    pump(20);
    EXPECT_EQ(pane.Position(), 200);
    comment(1500, RGB(200, 0, 120), L"Bolus");
    screen.Save("data_pane_sampling_growing_" + std::to_string(dpi));
    const int left = lane.left + pane.PlotWidth() - 200;
    EXPECT_EQ(screen.CountColour(trace->Colour(), {lane.left, lane.top, left - 2, lane.bottom}), 0)
        << "nothing left of the data's start";
    EXPECT_GT(screen.CountColour(trace->Colour(), {left, lane.top, lane.right, lane.bottom}), 150) << dpi;
    const int bolus = column(1500);
    EXPECT_GT(screen.CountColour(RGB(200, 0, 120), {bolus - 3, lane.top, bolus + 4, lane.bottom}), 0) << dpi;

    // Past the plot width the view follows the newest data.
    pump(40);
    comment(5500, RGB(0, 120, 200), L"Flush");
    pump(10);
    comment(6900, RGB(0, 150, 0), L"Zero");
    pump(10);
    EXPECT_EQ(pane.Position(), 800);
    EXPECT_TRUE(pane.IsFollowingLatest());
    screen.Save("data_pane_sampling_following_" + std::to_string(dpi));
    EXPECT_GT(screen.CountColour(trace->Colour(), laneArea), w / 2) << "the trace fills the plot";
    const int flush = column(5500), zero = column(6900);
    EXPECT_GT(screen.CountColour(RGB(0, 120, 200), {flush - 3, lane.top, flush + 4, lane.bottom}), 0) << dpi;
    EXPECT_GT(screen.CountColour(RGB(0, 150, 0), {zero - 3, lane.top, zero + 4, lane.bottom}), 0) << dpi;

    // The same picture as one paint of the stored data after sampling stopped.
    ASSERT_EQ(control.StopSampling(0, 0, 0), S_OK);
    EXPECT_FALSE(pane.IsSampling());
    tracetest::Canvas stored(w, h);
    pane.MarkAllLayersDirty();
    pane.Paint(stored.dc(), all, nullptr);
    stored.Save("data_pane_sampling_stored_" + std::to_string(dpi));
    int differing = 0;
    for (int y = lane.top; y < lane.bottom; ++y)
      for (int x = lane.left; x < lane.right; ++x)
        if (screen.At(x, y) != stored.At(x, y)) ++differing;
    EXPECT_LT(differing, lane.Width() * lane.Height() / 100) << "drawn piece by piece as in one go, " << dpi;
    control.Untarget(static_cast<IKymarSamplingTarget*>(doc.get()));
    doc->Close();
  }
}

// While the simulated device delivers small blocks, the time scale painted after each block is
// the one a pane painted in one go shows: no text cut where the data ended before or left
// beside its new place, the record's box once the record is long enough, the first text clear
// of the data's start. Checked while the data grow in from the right and while the view
// follows them, at 96 and 144 DPI.
TEST_F(DataPaneSamplingPicture, TheTimeScaleGrowingWithTheDataIsTheOneDrawnInOneGo) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    const int w = 420 * dpi / 96, h = 120 * dpi / 96;
    auto doc = quellmar::RecordingDocument::Create(&host_.framework(), L"Sampled");
    quellmar::SamplingControl& control = host_.sampling();
    device::SamplingMode mode;
    mode.pacing = device::Pacing::Virtual;
    mode.blockSize = 30;  // 3 columns a block at 10 samples a column
    mode.timerPeriodMs = 0;
    ASSERT_TRUE(control.sampler().SetMode(mode));
    ASSERT_TRUE(control.sampler().SetChannels({device::Channel::Arterial}));
    ASSERT_EQ(control.Target(static_cast<IKymarSamplingTarget*>(doc.get())), S_OK);

    // The pane painted block by block, and one painted only when compared.
    ScrollingPane live(static_cast<IKymarDataDocument*>(doc.get()));
    ScrollingPane whole(static_cast<IKymarDataDocument*>(doc.get()));
    for (ScrollingPane* pane : {&live, &whole}) {
      pane->SetLaneCount(1);
      pane->InstallControls();
      pane->Scale()->EnsureLabelDrawer();
      pane->Resize(owl::TSize(w, h));
    }
    VARIANT_BOOL goOn = VARIANT_FALSE;
    IORVString* error = nullptr;
    ASSERT_EQ(control.PrepareSampling(0, &goOn, &error), S_OK);
    ASSERT_EQ(control.BeginSampling(0, 0, &error), S_OK);

    tracetest::Canvas screen(w, h);
    const owl::TRect all(0, 0, w, h);
    const owl::TRect strip = live.Scale()->Rect;
    ASSERT_GT(strip.Height(), 0);
    int pumped = 0;
    // Blocks delivered before each comparison: a few columns (no box yet), the box shown, the
    // first texts reaching the right end, past the plot width (following).
    for (int upTo : {5, 20, 34, 47, 60, 200, 215}) {
      SCOPED_TRACE(upTo);
      for (; pumped < upTo; ++pumped) {
        ASSERT_EQ(control.sampler().Pump(), 30);
        live.Paint(screen.dc(), all, nullptr);
      }
      ASSERT_EQ(live.Position(), whole.Position());
      tracetest::Canvas reference(w, h);
      whole.MarkAllLayersDirty();
      whole.Paint(reference.dc(), all, nullptr);
      int differing = 0;
      for (int y = strip.top; y < strip.bottom; ++y)
        for (int x = strip.left; x < strip.right; ++x)
          if (screen.At(x, y) != reference.At(x, y)) ++differing;
      EXPECT_EQ(differing, 0);
      if (differing) {
        screen.Save("time_scale_growing_" + std::to_string(dpi) + "_" + std::to_string(upTo));
        reference.Save("time_scale_whole_" + std::to_string(dpi) + "_" + std::to_string(upTo));
      }
    }
    ASSERT_EQ(control.StopSampling(0, 0, 0), S_OK);
    control.Untarget(static_cast<IKymarSamplingTarget*>(doc.get()));
    doc->Close();
  }
}

TEST_F(DataPaneOnline, InteractiveObjectsAreRefreshedAtMostEvery300Milliseconds) {
  ScrollingPane& pane = *pane_;
  std::vector<std::string> events;
  tracetest::AddRecordingObject(pane, 1, "o", &events);
  live_->Start();
  // The sampling start has its own call, told apart from the pane's attach.
  EXPECT_EQ(tracetest::Only(events, {"o:samp", "o:attach"}), (std::vector<std::string>{"o:samplingstart()"}));
  pane.tick = 0xFFFFFF00u;  // the tick counter wraps during the run
  live_->BeginRecord(0);
  live_->Data(5000);  // past the plot width: following
  struct Step {
    DWORD after;  // milliseconds since the record start
    bool refreshed;
  } steps[] = {{100, false}, {300, false}, {301, true}, {500, false}, {602, true}, {1000, true}};
  for (const Step& s : steps) {
    events.clear();
    pane.tick = 0xFFFFFF00u + s.after;
    live_->Data(10);
    EXPECT_EQ(tracetest::Only(events, {"o:samplingrefresh"}).size(), s.refreshed ? 1u : 0u) << s.after << " ms";
  }
  live_->EndRecord(0);
  events.clear();
  live_->Stop();
  EXPECT_EQ(tracetest::Only(events, {"o:samp", "o:attach"}), (std::vector<std::string>{"o:samplingstop()"}));
}

TEST_F(DataPaneOnline, ZoomingWhileFollowingKeepsTheNewestDataAtTheRightEdge) {
  ScrollingPane& pane = *pane_;
  live_->Start();
  live_->BeginRecord(0);
  live_->Data(20000);
  ASSERT_EQ(pane.Position(), 2000);
  pane.SetRatio({20, 1}, nullptr, true);
  EXPECT_EQ(pane.Position(), 1000) << "the data's end at 20 samples a column";
  live_->Data(200);
  EXPECT_EQ(pane.Position(), 1010);

  // Scrolled back, the time at the centre stays at the centre.
  pane.OnScroll(SB_PAGELEFT, 0);
  ASSERT_FALSE(pane.IsFollowingLatest());
  const LONGLONG centre = pane.Position() - 200;  // the coordinate at the centre column
  ASSERT_EQ(centre, 560);
  pane.SetRatio({10, 1}, nullptr, true);
  EXPECT_EQ(pane.Position() - 200, 2 * centre);
  live_->Data(200);
  EXPECT_EQ(pane.Position() - 200, 2 * centre) << "not following: the view stays";
  pane.ShowLatest();
  EXPECT_TRUE(pane.IsFollowingLatest());
  EXPECT_EQ(pane.Position(), 2040);
  live_->EndRecord(0);
  live_->Stop();
}

// The same in a window with the pane's scroll bar and zoom control below the lanes: the window
// is painted as messages come while the device delivers its blocks.
TEST_F(DataPaneSamplingPicture, ThePaneInItsWindowFollowsTheSimulatedDevice) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    const int w = 460 * dpi / 96, h = 200 * dpi / 96;
    auto doc = quellmar::RecordingDocument::Create(&host_.framework(), L"Sampled");
    quellmar::SamplingControl& control = host_.sampling();
    device::SamplingMode mode;
    mode.pacing = device::Pacing::Virtual;
    mode.blockSize = 100;
    mode.timerPeriodMs = 0;
    ASSERT_TRUE(control.sampler().SetMode(mode));
    ASSERT_TRUE(control.sampler().SetChannels({device::Channel::Arterial}));
    ASSERT_EQ(control.Target(static_cast<IKymarSamplingTarget*>(doc.get())), S_OK);

    auto host = std::make_unique<tracetest::HostWindow>(w + 40, h + 80);
    ASSERT_TRUE(host->Create());
    auto* pane = new tracetest::PaneWindow(host.get(), static_cast<IKymarDataDocument*>(doc.get()));
    pane->SetLaneCount(1);
    auto grid = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0,
                                                                    RGB(255, 255, 255)));
    auto trace = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
    ASSERT_EQ(pane->AddDrawer(grid.get()), S_OK);
    ASSERT_EQ(pane->AddDrawer(trace.get()), S_OK);
    ASSERT_TRUE(pane->Create());
    pane->Place(owl::TRect(8, 8, 8 + w, 8 + h));
    // 0 to 200 mmHg on the lane's axis, values upward.
    ComRef<IUnknown> axisObject;
    ASSERT_EQ(pane->GetLaneAxisByIndex(0, 1, axisObject.Out()), S_OK);
    auto axis = QueryFace<IGraphAxis>(axisObject.get());
    ASSERT_TRUE(axis);
    const ZELAxisWindow window{200.0, 0.0};
    axis->SetWindow(&window);
    const double laneHeight = pane->Lane(0)->Rect.Height();
    const ZELTransformPair scaling{-laneHeight / 200.0, -200.0};
    pane->Lane(0)->OnScalingChanged(1, 0, &scaling);
    grid->SetScaling(1, 0, &scaling, axis.get());
    grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);
    pane->InvalidateLayers(kPendingAllLayers);
    pl::automation::RunUntilIdle();

    VARIANT_BOOL goOn = VARIANT_FALSE;
    IORVString* error = nullptr;
    ASSERT_EQ(control.PrepareSampling(0, &goOn, &error), S_OK);
    ASSERT_EQ(control.BeginSampling(0, 0, &error), S_OK);
    auto* scroll = dynamic_cast<ScrollBarWin*>(pane->ScrollBarControl());
    ASSERT_TRUE(scroll);
    for (int i = 0; i < 90; ++i) {
      ASSERT_EQ(control.sampler().Pump(), 100);
      pl::automation::RunUntilIdle();
    }
    pl::automation::PaintNow(host->GetHandle(), false);
    EXPECT_TRUE(pane->IsFollowingLatest());
    EXPECT_EQ(pane->Position(), 900);
    EXPECT_TRUE(scroll->IsWindowEnabled()) << "more data than the plot shows";
    EXPECT_TRUE(pane->Lane(0)->HasUnits()) << "the first data gave the lane its units";
    if (const char* dir = std::getenv("PRESSORA_TRACE_CAPTURES")) {
      const std::string path = std::string(dir) + "/data_pane_sampling_window_" + std::to_string(dpi) + ".png";
      EXPECT_TRUE(pl::CaptureWindowPng(host->GetHandle(), std::wstring(path.begin(), path.end()).c_str()));
    }
    pl::Surface picture;
    ASSERT_TRUE(pl::CaptureWindow(host->GetHandle(), &picture));
    // The lane's units widened the axis column after the first placement: the scroll bar moved
    // right with the window, and where it was shows one colour again.
    {
      RECT bar{};
      ::GetWindowRect(scroll->GetHandle(), &bar);
      const RECT surface = pl::automation::WindowRectInSurface(host->GetHandle());
      RECT client{};
      ::GetWindowRect(host->GetHandle(), &client);
      POINT origin{8, 8};
      ::ClientToScreen(host->GetHandle(), &origin);
      const int dx = surface.left - client.left, dy = surface.top - client.top;
      auto at = [&](int x, int y) {
        const uint8_t* p = &picture.pixels[(static_cast<size_t>(y + dy) * picture.width + (x + dx)) * 3];
        return RGB(p[0], p[1], p[2]);
      };
      ASSERT_GT(bar.left, origin.x + 4);
      const COLORREF ground = at(origin.x, bar.top);
      int other = 0;
      for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = origin.x; x < bar.left - 1; ++x)
          if (at(x, y) != ground) ++other;
      EXPECT_EQ(other, 0) << "nothing of the scroll bar left where it was";
    }
    int traced = 0;
    const COLORREF colour = trace->Colour();
    for (size_t i = 0; i + 2 < picture.pixels.size(); i += 3)
      if (RGB(picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]) == colour) ++traced;
    EXPECT_GT(traced, pane->PlotWidth()) << "the trace across the plot, " << dpi;
    ASSERT_EQ(control.StopSampling(0, 0, 0), S_OK);
    host.reset();
    control.Untarget(static_cast<IKymarSamplingTarget*>(doc.get()));
    doc->Close();
  }
}

TEST_F(DataPaneOnline, AnotherRecordWithoutKeepingDrawersEmptiesEveryLane) {
  // Drawers of a channel key (not key 0) must go too: kept, they would draw the old record
  // through its old position map and keep it alive.
  auto grid = ComRef<GraticuleDrawer>::Share(
      new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0, RGB(255, 255, 255)));
  ASSERT_EQ(pane_->AddDrawer(grid.get()), S_OK);
  ASSERT_EQ(pane_->Lane(0)->DrawerCount(), 2u);
  Sampled second(&host_.framework());
  ASSERT_EQ(pane_->SetRecord(0, second.record(), nullptr), S_OK);
  EXPECT_EQ(pane_->Lane(0)->DrawerCount(), 0u);
  EXPECT_EQ(pane_->Scale()->DrawerCount(), 1u) << "only a fresh time-label drawer";
  // With the keep flag the drawers stay, moved to the new record's map.
  ASSERT_EQ(pane_->AddDrawer(grid.get()), S_OK);
  Sampled third(&host_.framework());
  ASSERT_EQ(pane_->SetRecord(0x80000000, third.record(), nullptr), S_OK);
  EXPECT_EQ(pane_->Lane(0)->DrawerCount(), 1u);
  // Without a record the drawer lists stay as they are.
  ASSERT_EQ(pane_->SetRecord(0, nullptr, nullptr), S_OK);
  EXPECT_EQ(pane_->Lane(0)->DrawerCount(), 1u);
  EXPECT_EQ(pane_->Scale()->DrawerCount(), 1u);
}
