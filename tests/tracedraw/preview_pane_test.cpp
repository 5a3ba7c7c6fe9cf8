// The preview data pane over a started host and its simulated acquisition device: start,
// pause and return to the stored record (the scratch record made once, the stored position
// kept), starts the device refuses or fails (with the message shown and the state left where
// it was), a new stored record while sampling, and the pane without a device.
#include "tracedraw/preview_pane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "device/control.h"
#include "framework/services/msgid.h"
#include "graph/axis/axis_service.h"
#include "quellmar/online.h"
#include "recording/recording_document.h"
#include "support/host_test.h"

using namespace KymarDraw;

namespace {

// The bar as the pane sees it: the states it was told.
class FakeBar final : public PreviewControl {
 public:
  // The states go into a vector that belongs to the pane, so a test reads them from the pane
  // without going through the bar.
  explicit FakeBar(std::vector<LONG>* shown) : shown_(shown) {}
  void MoveTo(const owl::TRect& rect) override { placed = rect; }
  bool IsWindowEnabled() const override { return true; }
  void EnableWindow(bool) override {}
  // A fixed size, so that the test of the bar's placement can work out the exact rectangle.
  void GetSize(owl::TSize* size) const override { *size = owl::TSize(56, 18); }
  void ShowStoredRecord() override {}
  void ShowState(UINT state) override { shown_->push_back(static_cast<LONG>(state)); }
  owl::TRect placed;

 private:
  std::vector<LONG>* shown_;
};

// A preview pane that needs no window: the drawing and scrolling calls do nothing, and the factory
// method supplies a FakeBar in place of a real control.
class TestPreviewPane final : public PreviewDataPane {
 public:
  explicit TestPreviewPane(IUnknown* record) : PreviewDataPane(record) {}
  void InvalidateRect(const owl::TRect&, bool) override {}
  void ScrollWindow(const owl::TRect&, int) override {}
  // As the data window does, the pane's origin follows its window.
  void MoveWindow(int x, int y, int, int, bool) override { origin_ = POINT{x, y}; }
  std::unique_ptr<PreviewControl> CreatePreviewControl(DWORD) override {
    auto bar = std::make_unique<FakeBar>(&shown);
    // Ownership passes to the caller with the return, so the plain pointer is kept first. It is
    // valid only while the pane keeps that bar.
    barWindow = bar.get();
    return bar;
  }
  std::vector<LONG> shown;
  FakeBar* barWindow = nullptr;
};

// Undoes the cast made by Stored() and Other(). A static_cast checks nothing, so the pointer must
// be the IUnknown of a RecordingDocument's IKymarDocument base; one reached through another
// interface of the object would give a wrong address.
quellmar::RecordingDocument* AsDocument(IUnknown* record) {
  return static_cast<quellmar::RecordingDocument*>(static_cast<IKymarDocument*>(record));
}

class PreviewPaneTest : public testsupport::HostTest {
 protected:
  void SetUp() override {
    // Ends the set-up if the host failed to start, since MakeDocument needs its framework.
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    stored_ = MakeDocument(L"Stored");
    other_ = MakeDocument(L"Other");
  }
  void TearDown() override {
    // Sampling ends first, so that no run is still filling a scratch record while the documents
    // are let go, and the documents go before the host they were created in is torn down.
    host_.sampling().sampler().Stop();
    stored_.Reset();
    other_.Reset();
    HostTest::TearDown();
  }
  // Makes a document with one channel and one record of 30000 samples, a sine wave between 60 and
  // 100.
  quellmar::Ref<quellmar::RecordingDocument> MakeDocument(const wchar_t* title) {
    auto doc = quellmar::RecordingDocument::Create(&host_.framework(), title);
    doc->AddChannel({L"Pressure", L"mmHg"});
    std::vector<float> samples(30000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(80 + 20 * std::sin(i / 100.0));
    doc->AppendRecord({0.001, NAN, {samples}});
    return doc;
  }
  // The tests compare these pointers by address with what the pane returns, so both helpers go
  // through the same base, the one AsDocument casts back from.
  IUnknown* Stored() const { return static_cast<IKymarDocument*>(stored_.get()); }
  IUnknown* Other() const { return static_cast<IKymarDocument*>(other_.get()); }
  ISamplingControl* Sampler() { return &host_.sampling(); }
  bool Sampling() { return host_.sampling().sampler().IsSampling(); }
  // A pane over the stored record, attached (its bar made), 300 columns wide, at `position`.
  std::unique_ptr<TestPreviewPane> MakePane(LONGLONG position = 2345) {
    auto pane = std::make_unique<TestPreviewPane>(Stored());
    pane->SetSampler(Sampler());
    pane->Attach(nullptr, nullptr);
    pane->Resize(owl::TSize(300, 120));
    // The default is far from 0, the position a start moves to, so a check for 2345 can tell a
    // restored position from one that was left at the scratch record's beginning.
    pane->SetPosition(position);
    return pane;
  }
  // The boxes the module showed for a failed start (the host's own boxes have another style).
  std::vector<quellmar::HostApplication::MessageBoxRecord> StartFailureBoxes() {
    std::vector<quellmar::HostApplication::MessageBoxRecord> boxes;
    // The style must match exactly, so a box with any further flag is left out. The list is a copy
    // of the boxes shown since the host started; a test that causes several failures compares
    // counts before and after.
    for (auto& b : host_.app().MessageBoxes())
      if (b.style == static_cast<UINT>(MB_ICONHAND | MB_TASKMODAL)) boxes.push_back(b);
    return boxes;
  }

  quellmar::Ref<quellmar::RecordingDocument> stored_, other_;
};

}  // namespace

TEST_F(PreviewPaneTest, StartPauseStartAndBackToTheStoredRecord) {
  auto pane = MakePane();
  ASSERT_TRUE(pane->PreviewBar());
  EXPECT_EQ(pane->State(), kPreviewStored);

  // The first start does several things at once: it makes the scratch record, shows it from
  // position 0, saves the stored record's position and hands the scratch record to the device as
  // its target.
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewSampling);
  EXPECT_TRUE(Sampling());
  IUnknown* scratch = pane->ScratchRecord();
  ASSERT_TRUE(scratch);
  EXPECT_NE(scratch, Stored());
  EXPECT_EQ(pane->ShownRecord(), scratch) << "the scratch record is shown while it fills";
  EXPECT_EQ(pane->StoredRecord(), Stored());
  EXPECT_EQ(host_.sampling().target_object(), scratch) << "the device samples into the scratch record";
  EXPECT_TRUE(AsDocument(scratch)->storage()) << "kept with a scratch file of its own";
  EXPECT_EQ(pane->Position(), 0);
  EXPECT_EQ(pane->SavedPosition(), 2345);
  EXPECT_EQ(host_.sampling().sampler().mode().pacing, quellmar::device::Pacing::RealTime);
  EXPECT_EQ(host_.sampling().sampler().mode().recordLength, 0) << "one record until sampling stops";

  // Start again: the same state, nothing happens.
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  // An unchanged pointer shows that the repeated command did not replace the record that is being
  // filled.
  EXPECT_EQ(pane->ScratchRecord(), scratch);
  EXPECT_TRUE(Sampling());

  pane->OnPreviewCommand(kPreviewPaused, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewPaused);
  EXPECT_FALSE(Sampling());
  EXPECT_EQ(pane->ShownRecord(), scratch) << "paused: the scratch record stays on screen";

  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewSampling);
  EXPECT_EQ(pane->ScratchRecord(), scratch) << "the second start reuses the scratch record";
  // The count is kept by the stored document, so it would show a second scratch record even if the
  // pane still returned the first.
  EXPECT_EQ(stored_->scratch_record_count(), 1u);
  EXPECT_TRUE(Sampling());

  pane->OnPreviewCommand(kPreviewStored, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewStored);
  EXPECT_FALSE(Sampling());
  // Going back gives up the scratch record, unlike pausing, so a later start has to make a new
  // one.
  EXPECT_EQ(pane->ScratchRecord(), nullptr);
  EXPECT_EQ(pane->ShownRecord(), Stored());
  EXPECT_EQ(pane->Position(), 2345) << "the stored record comes back where it was";
  EXPECT_TRUE(StartFailureBoxes().empty());
  // The first entry precedes any command. Five commands follow but only four entries, because the
  // second start in a row changes nothing and the bar is not told again.
  EXPECT_EQ(pane->shown, (std::vector<LONG>{kPreviewStored, kPreviewSampling, kPreviewPaused, kPreviewSampling,
                                            kPreviewStored}));
}

TEST_F(PreviewPaneTest, RepeatRunsTheCurrentStatesCommandAgain) {
  auto pane = MakePane();
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  pane->OnPreviewCommand(kPreviewPaused, 0, 0);
  ASSERT_FALSE(Sampling());
  // Repeat stands for the command of the state the pane is in, here pause, so it must not resume
  // sampling.
  pane->OnPreviewCommand(kPreviewRepeat, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewPaused);
  EXPECT_FALSE(Sampling());
  pane->OnPreviewCommand(kPreviewStored, 0, 0);
  pane->OnPreviewCommand(kPreviewRepeat, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewStored);
  EXPECT_EQ(pane->ShownRecord(), Stored());
  // Repeating the stored record's command must not move the pane either: the position restored by
  // the command before it still holds.
  EXPECT_EQ(pane->Position(), 2345);
}

// Starts the device does not carry out: the pane says why (unless the host has), and it stays
// showing the stored record with the start button up.
TEST_F(PreviewPaneTest, AFailedStartKeepsTheStoredRecordAndSaysWhy) {
  // Each case scripts a failure and says what the user should see. In script the first code and
  // text belong to the preparation and the next pair to the start itself. Where moduleMessage is
  // false, text and error are not looked at.
  struct Case {
    const char* what;
    quellmar::device::FailureScript script;
    bool moduleMessage;
    std::wstring text;
    HRESULT error;
  } cases[] = {
      {"preparation fails with a text", {E_FAIL, L"The amplifier is not connected.", S_OK, L"", -1, L""}, true,
       L"The amplifier is not connected.", E_FAIL},
      {"start fails without a text", {S_OK, L"", E_ACCESSDENIED, L"", -1, L""}, true, L"Cannot start sampling",
       E_ACCESSDENIED},
      {"the host refused and has said why", {KYMAR_E_SAMPLING_REFUSED, L"Refused.", S_OK, L"", -1, L""}, false, L"",
       S_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.sampling().sampler().ScriptFailures(c.script);
    auto pane = MakePane();
    // The boxes add up over the loop, so each case counts from where the last one ended: the first
    // goes from 0 to 1, the second from 1 to 2, and the third stays at 2.
    const size_t before = StartFailureBoxes().size();
    pane->OnPreviewCommand(kPreviewSampling, 0, 0);
    auto boxes = StartFailureBoxes();
    if (c.moduleMessage) {
      // Fatal, because back() on an empty vector would be undefined.
      ASSERT_EQ(boxes.size(), before + 1);
      const auto& box = boxes.back();
      EXPECT_EQ(box.text, c.text);
      EXPECT_EQ(box.caption, L"Quellmar");
      EXPECT_EQ(box.context, 0xA004820Fu);
      EXPECT_EQ(box.error, c.error);
    } else {
      EXPECT_EQ(boxes.size(), before);
    }
    EXPECT_FALSE(Sampling());
    EXPECT_EQ(pane->State(), kPreviewStored) << "nothing samples, so the start button is not left pressed";
    EXPECT_EQ(pane->shown.back(), kPreviewStored);
    EXPECT_EQ(pane->ShownRecord(), Stored());
    EXPECT_EQ(pane->Position(), 2345);
    // A start that fails from the stored record undoes all it had set up: no scratch record in the
    // pane, no target in the device and none counted by the stored document.
    EXPECT_EQ(pane->ScratchRecord(), nullptr);
    EXPECT_EQ(host_.sampling().target_object(), nullptr) << "the unused scratch record is let go of";
    EXPECT_EQ(stored_->scratch_record_count(), 0u);
  }
  // With the device working again the same pane starts.
  host_.sampling().sampler().ScriptFailures({});
  // A new pane over the same stored record, which the failed starts left without any scratch
  // record.
  auto pane = MakePane();
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewSampling);
  EXPECT_TRUE(Sampling());
}

TEST_F(PreviewPaneTest, AFailedStartWhilePausedStaysPausedOverTheScratchRecord) {
  auto pane = MakePane();
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  pane->OnPreviewCommand(kPreviewPaused, 0, 0);
  IUnknown* scratch = pane->ScratchRecord();
  // The failure is scripted only now, after a start and a pause that worked, so the pane already
  // has a scratch record when the start fails. It belongs to the earlier run and is kept, unlike
  // one made just for the failed start.
  host_.sampling().sampler().ScriptFailures({E_FAIL, L"Overload.", S_OK, L"", -1, L""});
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  ASSERT_EQ(StartFailureBoxes().size(), 1u);
  EXPECT_EQ(StartFailureBoxes()[0].text, L"Overload.");
  EXPECT_EQ(pane->State(), kPreviewPaused);
  EXPECT_EQ(pane->shown.back(), kPreviewPaused);
  EXPECT_EQ(pane->ShownRecord(), scratch);
  EXPECT_FALSE(Sampling());
}

TEST_F(PreviewPaneTest, ANewStoredRecordWhileSamplingDropsTheScratchRecord) {
  auto pane = MakePane();
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  ASSERT_TRUE(Sampling());
  ASSERT_EQ(stored_->scratch_record_count(), 1u);

  // Replacing the stored record needs no command to stop the run: the scratch record was made for
  // the old document, so the pane lets go of it, which ends sampling, and returns to the stored
  // state.
  ASSERT_EQ(pane->SetRecord(0, Other(), nullptr), S_OK);
  EXPECT_FALSE(Sampling()) << "releasing the target ends the run";
  EXPECT_EQ(host_.sampling().target_object(), nullptr);
  EXPECT_EQ(pane->ScratchRecord(), nullptr);
  EXPECT_EQ(pane->StoredRecord(), Other());
  EXPECT_EQ(pane->ShownRecord(), Other());
  EXPECT_EQ(pane->State(), kPreviewStored);
  EXPECT_EQ(pane->shown.back(), kPreviewStored);

  // The next start samples into a scratch record of the new stored record.
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  EXPECT_TRUE(Sampling());
  // The new document had no scratch record before, so a count of 1 shows that the start made one
  // there and did not go on with the old document's.
  EXPECT_EQ(other_->scratch_record_count(), 1u);
  EXPECT_NE(host_.sampling().target_object(), nullptr);
}

// StartSampling is the step beneath the start command. It returns its result and leaves any
// message to the caller, and it expects the scratch record to exist already.
TEST_F(PreviewPaneTest, StartSamplingReportsWithoutAMessage) {
  auto pane = MakePane();
  EXPECT_EQ(pane->StartSampling(), E_FAIL) << "no scratch record yet";
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  // S_FALSE counts as success in SUCCEEDED, so a caller that must know whether this call began the
  // run has to compare the value.
  EXPECT_EQ(pane->StartSampling(), S_FALSE) << "sampling already";
  pane->OnPreviewCommand(kPreviewPaused, 0, 0);
  host_.sampling().sampler().ScriptFailures({S_OK, L"", E_ACCESSDENIED, L"Busy.", -1, L""});
  EXPECT_EQ(pane->StartSampling(), E_ACCESSDENIED);
  // The device supplied the text \"Busy.\", yet no box appears: only the path through
  // OnPreviewCommand shows one.
  EXPECT_TRUE(StartFailureBoxes().empty());
  host_.sampling().sampler().ScriptFailures({});
  EXPECT_EQ(pane->StartSampling(), S_OK);
  EXPECT_TRUE(Sampling());
}

TEST_F(PreviewPaneTest, WithoutADeviceTheCommandsDoNothing) {
  TestPreviewPane pane(Stored());
  pane.Attach(nullptr, nullptr);
  pane.SetPosition(500);
  // Every command that would leave the stored record or repeat a state is tried; with no sampler
  // set, not even the scratch record is made.
  for (LONG command : {kPreviewSampling, kPreviewPaused, kPreviewRepeat}) {
    pane.OnPreviewCommand(command, 0, 0);
    EXPECT_EQ(pane.State(), kPreviewStored) << command;
  }
  EXPECT_EQ(pane.ScratchRecord(), nullptr);
  EXPECT_EQ(pane.ShownRecord(), Stored());
  EXPECT_EQ(pane.StartSampling(), E_FAIL);
}

TEST_F(PreviewPaneTest, DetachStopsSamplingAndTheBarSitsUnderTheLanes) {
  auto pane = MakePane();
  // The bar's left edge is 10 + 2 = 12 and its top 180 + 1 = 181. With FakeBar's size of 56 by 18
  // the right edge is 12 + 56 = 68 and the bottom 181 + 18 = 199.
  pane->Place(owl::TRect(10, 20, 330, 180));
  pane->Resize(owl::TSize(300, 140));
  // No right axis column: two pixels into the outer rectangle; no zoom control: its top at
  // the outer bottom + 1.
  EXPECT_EQ(pane->barWindow->placed, owl::TRect(12, 181, 68, 199));
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  ASSERT_TRUE(Sampling());
  // Detaching ends the run by itself, with no pause or stored command before it.
  pane->Detach();
  EXPECT_FALSE(Sampling());
}

TEST_F(PreviewPaneTest, AutoscaleKindTwoGivesTheTwoAxesHalfTheLaneEach) {
  // Gets the axis service from the framework and has it create a Y axis. Without the service the
  // object stays null, and the ASSERT on both axes below stops the test.
  auto makeAxis = [&] {
    ComRef<IGraphAxisService> service;
    host_.framework().GetService(MsgIdClass<ZEL_AXIS_SERVICE_GUID, ZEL_AXIS_SERVICE_SUBID>::Id(),
                                 iid_of<IGraphAxisService>::value, reinterpret_cast<void**>(service.Out()));
    ComRef<IUnknown> object;
    if (service) service->CreateAxis(0, 0, MGraph1::kYAxisKind, object.Out());
    return QueryFace<IGraphAxis>(object.get());
  };
  TestPreviewPane pane(Stored());
  pane.SetLaneCount(1);
  auto left = makeAxis(), right = makeAxis();
  ASSERT_TRUE(left && right);
  pane.Lane(0)->SetAxes(left.get(), right.get());
  // The upper bound comes first: the left axis spans 0 to 100 and the right one 5 to 10. Different
  // spans show that each axis is extended by its own.
  const ZELAxisWindow l{100, 0}, r{10, 5};
  left->SetWindow(&l);
  right->SetWindow(&r);
  auto window = [](IGraphAxis* a) {
    ZELAxisWindow w{};
    a->GetVisibleWindow(&w);
    return std::pair<double, double>{w.upper, w.lower};
  };

  // Kinds 4 and 8 must leave the windows alone, which also means that kind 2 below starts from the
  // values set above.
  pane.AutoscaleCommand(4, 0, 0);
  EXPECT_EQ(window(left.get()), (std::pair<double, double>{100, 0})) << "kind 4 only scales the strips";
  pane.AutoscaleCommand(8, 0, 0);
  EXPECT_EQ(window(left.get()), (std::pair<double, double>{100, 0}));

  // Each window doubles its span, away from the half its trace should fill. The left one, 100
  // high, goes down to 0 - 100 = -100, so 0 to 100 is its upper half; the right one, 5 high, goes
  // up to 10 + 5 = 15, so 5 to 10 is its lower half.
  pane.AutoscaleCommand(2, 0, 0);
  EXPECT_EQ(window(left.get()), (std::pair<double, double>{100, -100})) << "the left trace in the upper half";
  EXPECT_EQ(window(right.get()), (std::pair<double, double>{15, 5})) << "the right trace in the lower half";

  TestPreviewPane empty(Stored());
  empty.AutoscaleCommand(2, 0, 0);  // no lanes: nothing
}

TEST_F(PreviewPaneTest, ANewSamplerTakesOverTheScratchRecord) {
  auto pane = MakePane();
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  pane->OnPreviewCommand(kPreviewPaused, 0, 0);
  IUnknown* scratch = pane->ScratchRecord();
  ASSERT_EQ(host_.sampling().target_object(), scratch);
  // Taking the sampler away clears the old control's target but not the pane's own scratch record,
  // which is what allows a new control to go on with it.
  pane->SetSampler(nullptr);
  EXPECT_EQ(host_.sampling().target_object(), nullptr) << "released from the old control";
  EXPECT_FALSE(pane->HasSampler());
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewPaused) << "no device: the command does nothing";
  pane->SetSampler(Sampler());
  // The target is set by SetSampler itself, before any command, so the start that follows finds
  // the device ready for the same record.
  EXPECT_EQ(host_.sampling().target_object(), scratch) << "the new control samples into the same record";
  pane->OnPreviewCommand(kPreviewSampling, 0, 0);
  EXPECT_EQ(pane->State(), kPreviewSampling);
  EXPECT_EQ(pane->ScratchRecord(), scratch);
}
