// The data pane following data sampled into the recording it shows: the recording document is
// driven as the acquisition device drives it, and the pane hears it as one of the document's
// online sinks. The position, the ring offset, the columns drawn again, the draw flags of the
// sampled record, following and scrolling back, the pane's faces and its registration.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data_pane_support.h"
#include "device/sampler.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "tracedraw/data_pane.h"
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
    int dirty;           // columns of the lane to be drawn again
  } steps[] = {
      {1000, 100, 100, 100},
      {1500, 250, 250, 150},
      {1490, 399, 399, 149},
      {6010, 1000, 400, 400},  // a shift of 601 > W: the whole lane is drawn again
  };
  for (const Step& s : steps) {
    live_->Data(s.samples);
    EXPECT_EQ(pane.Position(), s.position) << s.samples;
    EXPECT_EQ(pane.RingOffset(), s.ring) << s.samples;
    EXPECT_EQ(DirtyColumns(), s.dirty) << "only the new columns, " << s.samples;
    Paint();
  }
  EXPECT_EQ(DirtyColumns(), 0) << "the paint drew every dirty column";
  live_->Data(10);
  EXPECT_EQ(pane.Position(), 1001);
  EXPECT_EQ(pane.RingOffset(), 1);
  EXPECT_EQ(DirtyColumns(), 1) << "one new column";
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
