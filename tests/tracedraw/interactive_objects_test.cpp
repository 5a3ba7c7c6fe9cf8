// The data pane's interactive objects: the container's maps, the group rule for each kind of
// event, the cursor and notification searches, and every call the pane makes to its objects
// (in order, with their arguments), told by an object of the test's own that writes them down.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "foundation/binstream/binstream.h"
#include "foundation/xorv.h"
#include "interactive_support.h"
#include "recording_fixture.h"
#include "tracedraw/data_pane.h"
#include "tracedraw_support.h"
#include "data_pane_support.h"

using namespace KymarDraw;
using tracetest::AddRecordingObject;
using tracetest::Only;
using tracetest::RecordingObject;
using Log = std::vector<std::string>;

namespace {

struct Container : InteractiveObjectContainer {};

TEST(InteractiveObjects, AddTakesAReferenceAndKeepsTheLaneGeometryObjectsApart) {
  Log log;
  Container c;
  EXPECT_EQ(c.Add(nullptr, 1), E_POINTER);
  RecordingObject* a = AddRecordingObject(c, 2, "a", &log);
  RecordingObject* b = AddRecordingObject(c, 1, "b", &log, true);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(c.ObjectCount(), 2u);
  EXPECT_EQ(c.LaneGeometryObjectCount(), 1u);
  auto* late = new RecordingObject("late", &log);
  late->AddRef();
  EXPECT_EQ(c.Add(late, 2), E_INVALIDARG) << "a key already taken";
  late->Release();
  EXPECT_EQ(c.ObjectCount(), 2u);
  // Key order; only the lane-geometry object hears of a lane's rectangle.
  c.ForEachObject([](IInteractiveObject* o) { o->OnAttach(); });
  c.TellLaneRect(3, RECT{0, 10, 50, 40});
  EXPECT_EQ(log, (Log{"b:attach()", "a:attach()", "b:rect(3:10-40)"}));
}

TEST(InteractiveObjects, TheFirstObjectThatKeepsAKindOfEventToItsGroupLimitsItToThatGroup) {
  // Objects by key: 1 (group 1), 2 (group 2), 3 (group 1), 4 (group 2). `keeper` is the key of
  // the object that keeps the kind to its group (0: none), `second` another one after it.
  struct Case {
    LONG kind;
    LONG keeper, second;
    const char* receivers;
  } cases[] = {
      {kPassButton, 0, 0, "1234"}, {kPassButton, 2, 0, "24"},  {kPassMove, 3, 0, "13"},
      {kPassMove, 3, 4, "13"},     {kPassDraw, 4, 1, "13"},    {kPassDraw, 0, 0, "1234"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE("kind " + std::to_string(t.kind) + ", keeper " + std::to_string(t.keeper));
    Log log;
    Container c;
    for (LONG key = 1; key <= 4; ++key) {
      RecordingObject* o = AddRecordingObject(c, key, std::to_string(key), &log);
      o->group = key % 2 ? 1 : 2;
      const bool keeps = key == t.keeper || key == t.second;
      (t.kind == kPassButton ? o->keepsButtons : t.kind == kPassMove ? o->keepsMoves : o->keepsDrawing) = keeps;
    }
    std::string receivers;
    if (t.kind == kPassDraw) {
      tracetest::Canvas canvas(2, 2);
      c.DrawObjects(canvas.hdc(), RECT{1, 2, 3, 4});
      for (const std::string& e : log) {
        EXPECT_EQ(e.substr(1), ":draw(1,2,3,4)");
        receivers += e[0];
      }
    } else {
      c.ForEachObjectOfGroup(t.kind, [&](IInteractiveObject* o) { o->OnLButtonDown(POINT{5, 6}, 0); });
      for (const std::string& e : log) receivers += e[0];
    }
    EXPECT_EQ(receivers, t.receivers);
  }
}

TEST(InteractiveObjects, TheCursorSearchEndsAtAnObjectThatSetsItWithoutAskingForMore) {
  struct Answer {
    bool sets, more;
  };
  struct Case {
    std::vector<Answer> answers;
    bool result;
    size_t asked;
  } cases[] = {
      {{{false, false}, {false, false}}, false, 2},
      {{{true, false}, {true, false}}, true, 1},
      {{{false, false}, {true, false}, {true, false}}, true, 2},
      {{{true, true}, {false, false}}, true, 2},  // set, more asked: the rest are asked, one set it
      {{{true, true}, {true, true}, {false, true}}, true, 3},
      {{}, false, 0},
  };
  for (const Case& t : cases) {
    Log log;
    Container c;
    for (size_t i = 0; i < t.answers.size(); ++i) {
      RecordingObject* o = AddRecordingObject(c, static_cast<LONG>(i), std::to_string(i), &log);
      o->setsCursor = t.answers[i].sets;
      o->wantsMore = t.answers[i].more;
    }
    EXPECT_EQ(c.ObjectsSetCursor(nullptr, HTCLIENT, WM_MOUSEMOVE), t.result) << t.answers.size();
    EXPECT_EQ(log.size(), t.asked);
  }
  // Notifications go to every object; handled when any handled it.
  Log log;
  Container c;
  AddRecordingObject(c, 1, "a", &log);
  AddRecordingObject(c, 2, "b", &log)->handlesNotify = true;
  AddRecordingObject(c, 3, "c", &log);
  NMHDR info{nullptr, 7, 42};
  EXPECT_TRUE(c.ObjectsNotify(7, &info));
  EXPECT_EQ(log, (Log{"a:notify(7,42)", "b:notify(7,42)", "c:notify(7,42)"}));
}

// A pane over the test recording with stand-ins for its controls.
class PaneObjects : public tracetest::RecordingTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RecordingTest::SetUp());
    pane_ = std::make_unique<tracetest::ScrollingPane>(static_cast<IKymarDataDocument*>(doc_.get()));
    a_ = AddRecordingObject(*pane_, 5, "a", &log_, true);
    b_ = AddRecordingObject(*pane_, 1, "b", &log_);
  }
  void TearDown() override {
    pane_.reset();
    RecordingTest::TearDown();
  }
  // What `f` makes the pane tell its objects.
  template <class F>
  Log Calls(F&& f) {
    log_.clear();
    f();
    return log_;
  }
  Log log_;
  std::unique_ptr<tracetest::ScrollingPane> pane_;
  RecordingObject* a_ = nullptr;
  RecordingObject* b_ = nullptr;
};

TEST_F(PaneObjects, AttachingTellsTheMapThenAttachesAndEachLaneComesAndGoes) {
  tracetest::ScrollingPane& pane = *pane_;
  // Attach makes lane 0 (the objects hear of it), then the map, then the attach call.
  EXPECT_EQ(Only(Calls([&] { pane.Attach(nullptr, nullptr); }), {"b:lane", "b:map", "b:attach", "b:samp"}),
            (Log{"b:lane+(0)", "b:map()", "b:attach()"}));
  EXPECT_EQ(b_->Map(), pane.PositionMap());
  EXPECT_EQ(Only(Calls([&] { pane.SetLaneCount(3); }), {"b:lane"}), (Log{"b:lanes(3)"}))
      << "new lanes of a pane without windows are not attached";
  EXPECT_EQ(Only(Calls([&] { pane.SetLaneCount(1); }), {"b:lane"}), (Log{"b:lane-(2)", "b:lane-(1)", "b:lanes(1)"}));
  EXPECT_EQ(Calls([&] { pane.SetLaneCount(1); }), Log{}) << "the same count changes nothing";
  // A new record: its map; without a record the map stays the one there was.
  EXPECT_EQ(Only(Calls([&] { pane.SetRecord(0, static_cast<IKymarDataDocument*>(doc_.get()), nullptr); }),
                 {"b:map", "b:refresh"}),
            (Log{"b:map()", "b:refresh(FF000003)"}));
  EXPECT_EQ(b_->Map(), pane.PositionMap());
}

TEST_F(PaneObjects, SizeSettingsScrollingAndTheOwnersCallsReachEveryObjectInKeyOrder) {
  tracetest::ScrollingPane& pane = *pane_;
  pane.SetLaneCount(1);
  pane.InstallControls();
  pane.Scale()->EnsureLabelDrawer();
  EXPECT_EQ(Only(Calls([&] { pane.Resize(owl::TSize(102, 80)); }), {"b:size", "a:size"}),
            (Log{"b:size(102,80)", "a:size(102,80)"}));
  EXPECT_EQ(Only(Calls([&] { pane.SetSource(nullptr, nullptr, 7); }), {"b:settings", "a:settings"}),
            (Log{"b:settings(null,7)", "a:settings(null,7)"}));
  EXPECT_EQ(Only(Calls([&] { pane.InvalidateLayers(0xFF000000u); }), {"b:refresh", "b:position"}),
            (Log{"b:position()", "b:refresh(FF000000)"}))
      << "the scroll bar's update tells of the position";
  // A shift within the plot width scrolls the cached layers; one beyond redraws.
  EXPECT_EQ(Only(Calls([&] { pane.ScrollBy(-3); }), {"b:"}), (Log{"b:prescroll()", "b:scroll(-3,40000000)"}));
  EXPECT_EQ(Only(Calls([&] { pane.ScrollBy(101); }), {"b:"}), (Log{"b:prescroll()", "b:scroll(101,80000000)"}));
  EXPECT_EQ(Calls([&] { pane.OnLButtonDblClk(MK_SHIFT, POINT{4, 9}); }), (Log{"b:ldbl(4,9,4)", "a:ldbl(4,9,4)"}));
  EXPECT_EQ(Calls([&] { pane.NotifyMouseLeave(); }), (Log{"b:leave()", "a:leave()"}));
  EXPECT_EQ(Calls([&] { pane.NotifyObjects(1, 2, 3); }), (Log{"b:values(1,2,3)", "a:values(1,2,3)"}));
  EXPECT_EQ(Calls([&] { pane.SetTimeFormatFlags(0x20000002u); }), (Log{"b:format(0,20000002)", "a:format(0,20000002)"}));
  EXPECT_EQ(pane.TimeFormatFlags(), 0x20000002u);
  const ZELTransformPair scaling{-1.0, 0.0};
  EXPECT_EQ(Only(Calls([&] { pane.Lane(0)->OnScalingChanged(1, 0, &scaling); }), {"b:scaling", "a:scaling"}),
            (Log{"b:scaling(0)", "a:scaling(0)"}));
  // A pane without a window has no timers.
  EXPECT_FALSE(pane.StartTimer(7, 100));
  EXPECT_FALSE(pane.StopTimer(7));
}

TEST_F(PaneObjects, TheLanesAreLaidOutAgainAfterTheSizeUnlessAnObjectDidIt) {
  tracetest::ScrollingPane& pane = *pane_;
  pane.SetLaneCount(2);
  pane.Resize(owl::TSize(102, 80));
  // Given tops and heights: the lane-geometry object hears of each lane's rectangle at every
  // layout.
  // The last lane reaches down to the time scale.
  const std::string last = "a:rect(1:30-" + std::to_string(80 - 2 - pane.Scale()->Height - 1) + ")";
  EXPECT_EQ(Only(Calls([&] { pane.SetLaneRects({1, 30}, {20, 20}); }), {"a:rect"}), (Log{"a:rect(0:1-21)", last}));
  const Log twice{"a:rect(0:1-21)", last, "a:size(102,80)", "a:rect(0:1-21)", last};
  EXPECT_EQ(Only(Calls([&] { pane.Resize(owl::TSize(102, 80)); }), {"a:rect", "a:size"}), twice);
  b_->laysOutLanes = true;
  EXPECT_EQ(Only(Calls([&] { pane.Resize(owl::TSize(102, 80)); }), {"a:rect", "a:size"}),
            (Log{"a:rect(0:1-21)", last, "a:size(102,80)"}));
}

TEST_F(PaneObjects, APaintBeginsAndEndsWithTheObjectsWhichDrawByTheirGroup) {
  tracetest::ScrollingPane& pane = *pane_;
  pane.SetLaneCount(1);
  pane.Scale()->EnsureLabelDrawer();
  pane.Resize(owl::TSize(102, 80));
  tracetest::Canvas canvas(102, 80);
  Log calls = Calls([&] { pane.Paint(canvas.dc(), owl::TRect(0, 0, 60, 80), nullptr); });
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(Log(calls.begin(), calls.begin() + 2), (Log{"b:prepaint()", "a:prepaint()"}));
  EXPECT_EQ(Log(calls.end() - 2, calls.end()), (Log{"b:draw(0,0,60,80)", "a:draw(0,0,60,80)"}));
  // An object of group 3 that keeps drawing to its group: the other is not drawn.
  a_->group = 3;
  a_->keepsDrawing = true;
  calls = Calls([&] { pane.Paint(canvas.dc(), owl::TRect(0, 0, 102, 80), nullptr); });
  EXPECT_EQ(Only(calls, {"b:draw", "a:draw"}), (Log{"a:draw(0,0,102,80)"}));
  EXPECT_EQ(Calls([&] { pane.Paint(canvas.dc(), owl::TRect(), nullptr); }), Log{}) << "an empty paint";
}

TEST_F(PaneObjects, TheViewStateHoldsTheObjectsStatesBetweenThePanesAndTheLanes) {
  std::stringbuf buffer;
  pane_->SetLaneCount(1);
  a_->state = 9;
  b_->state = 4;
  {
    ORV::BinOStream out(&buffer);
    pane_->SaveState(out);
  }
  // 2, 2, the objects in key order (b, then a), then the lane's version 3 and its state.
  EXPECT_EQ(buffer.str().substr(0, 20), std::string("\x02\0\0\0\x02\0\0\0\x04\0\0\0\x09\0\0\0\x03\0\0\0", 20));
  a_->state = b_->state = 0;
  ORV::BinIStream in(&buffer);
  EXPECT_NO_THROW(pane_->LoadState(in));
  EXPECT_EQ(b_->state, 4);
  EXPECT_EQ(a_->state, 9);
  int32_t rest = 0;
  EXPECT_TRUE(FAILED(in.ReadLong(&rest))) << "every value was read";
  // An object's state cut short fails the load.
  std::stringbuf cut(std::string("\x02\0\0\0\x02\0\0\0\x04\0\0\0", 12));
  ORV::BinIStream shortIn(&cut);
  EXPECT_THROW(pane_->LoadState(shortIn), XORV);
}

}  // namespace
