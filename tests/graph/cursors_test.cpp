// Cursors: the constraint table for limits and relations, hit testing, the drag protocol with
// its messages, the Classifier plot's pair of limited lines, value labels, drawing, and the
// segment clipper.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph/cursors/clip_segment.h"
#include "graph/cursors/queen.h"
#include "graph/cursors/queen_controller.h"
#include "graph_support.h"

namespace {

using namespace MGraph1;

// Collects the cursor messages it receives.
class Listener : public MessSys::MessageReceiver {
 public:
  bool Receive(MessSys::Message* m) override {
    if (auto* t = dynamic_cast<MessageQueenTrackEnd*>(m)) {
      log.push_back("end " + std::to_string(t->SourceId));
      last = t->Committed2;
    } else if (auto* c = dynamic_cast<MessageQueenChanged*>(m)) {
      log.push_back("changed " + std::to_string(c->SourceId));
      last = c->Current;
    } else if (dynamic_cast<MessageQueenControllerTrackBegin*>(m)) {
      log.push_back("begin");
    } else if (dynamic_cast<MessageQueenControllerTrackEnd*>(m)) {
      log.push_back("finish");
    } else {
      return false;
    }
    return true;
  }
  std::vector<std::string> log;
  DataPoint last;
};

TEST(Constraints, LimitTable) {
  struct Case {
    uint32_t flags;
    double value;
    DataPoint start;   // the cursor's current position
    DataPoint other;   // the entry cursor's current position
    bool withOther;
    DataPoint result;
    bool changed;
  };
  const Case cases[] = {
      {0x1, 5, {3, 3}, {}, false, {5, 3}, true},        // x >= value
      {0x1, 5, {7, 3}, {}, false, {7, 3}, false},
      {0x4, 5, {7, 3}, {}, false, {5, 3}, true},        // x <= value
      {0x2, 5, {3, 3}, {}, false, {3, 5}, true},        // y >= value
      {0x8, 2, {3, 3}, {}, false, {3, 2}, true},        // y <= value
      {0x5, 5, {9, 3}, {}, false, {5, 3}, true},        // both bounds on one value
      {0x10 | 0x40 | 0x100 | 0x200 | 0x400 | 0x800, 0, {3, 4}, {}, false, {3, 4}, false},  // no effect
      {0x1000, 0, {3, 4}, {6, 1}, true, {6, 4}, true},  // x >= other's x
      {0x1000, 0, {8, 4}, {6, 1}, true, {8, 4}, false},
      {0x2000, 0, {8, 4}, {6, 1}, true, {6, 4}, true},  // x <= other's x
      {0x4000, 0, {8, 0}, {6, 1}, true, {8, 1}, true},  // y >= other's y
      {0x8000, 0, {8, 4}, {6, 1}, true, {8, 1}, true},  // y <= other's y
      {0x1000, 0, {3, 4}, {}, false, {3, 4}, false},    // no entry cursor: skipped
  };
  for (const Case& c : cases) {
    QueenBlob q, other;
    other.Current = c.other;
    q.AddLimit(c.withOther ? &other : nullptr, c.value, c.flags);
    q.Current = c.start;
    EXPECT_EQ(q.ApplyLimits(), c.changed) << std::hex << c.flags;
    EXPECT_EQ(q.Current, c.result) << std::hex << c.flags;
  }
}

TEST(Constraints, RelationTable) {
  struct Case {
    uint32_t flags;
    double value;
    bool leaderEntry;  // the entry's cursor is the leader
    DataPoint leader;  // the leader's current position
    DataPoint start;   // the follower's current position
    DataPoint result;
    bool changed;
  };
  const Case cases[] = {
      // Bounds on the copy of the leader's position: reported, but the follower stays.
      {0x1, 5, false, {3, 3}, {0, 0}, {0, 0}, true},
      {0x1, 5, false, {6, 3}, {0, 0}, {0, 0}, false},
      // The bounded copy is what the rules from 0x10 on see.
      {0x4 | 0x400, 5, true, {9, 3}, {0, 0}, {5, 0}, true},
      {0x2 | 0x800, 5, true, {0, 1}, {0, 0}, {0, 5}, true},
      // Follow the leader when it is smaller / larger.
      {0x10, 0, true, {2, 0}, {4, 0}, {2, 0}, true},
      {0x10, 0, true, {6, 0}, {4, 0}, {4, 0}, false},
      {0x40, 0, true, {6, 0}, {4, 0}, {6, 0}, true},
      {0x20, 0, true, {0, 1}, {0, 4}, {0, 1}, true},
      {0x80, 0, true, {0, 9}, {0, 4}, {0, 9}, true},
      // Swapped axes: 0x200 only when 0x100 changed nothing.
      {0x100, 0, true, {1, 7}, {0, 0}, {7, 0}, true},
      {0x200, 0, true, {1, 7}, {0, 0}, {0, 1}, true},
      {0x100 | 0x200, 0, true, {1, 7}, {0, 0}, {7, 0}, true},
      {0x100 | 0x200, 0, true, {1, 7}, {7, 0}, {7, 1}, true},
      {0x400 | 0x800, 0, true, {1, 7}, {0, 0}, {1, 7}, true},
      {0x400, 0, true, {1, 7}, {1, 0}, {1, 0}, false},
      // Bounded by the leader's position.
      {0x1000, 0, true, {5, 5}, {3, 3}, {5, 3}, true},
      {0x2000, 0, true, {5, 5}, {8, 3}, {5, 3}, true},
      {0x4000, 0, true, {5, 5}, {3, 3}, {3, 5}, true},
      {0x8000, 0, true, {5, 5}, {3, 8}, {3, 5}, true},
      // Rules from 0x10 on ignore entries of other cursors.
      {0x400 | 0x1000, 0, false, {5, 5}, {3, 3}, {3, 3}, false},
  };
  for (const Case& c : cases) {
    QueenBlob leader, follower, stranger;
    leader.Current = c.leader;
    follower.Current = c.start;
    follower.AddRelation(c.leaderEntry ? &leader : &stranger, c.value, c.flags);
    EXPECT_EQ(follower.ApplyRelations(&leader), c.changed) << std::hex << c.flags;
    EXPECT_EQ(follower.Current, c.result) << std::hex << c.flags;
    EXPECT_EQ(leader.Current, c.leader);  // the leader itself never moves
  }
}

// A controller over a 200 x 100 plot at (20, 10) showing x in [0, 100] and y in [0, 50].
struct Scene {
  graphtest::Transforms t{200, 100, 0, 100, 0, 50};
  QueenController controller;
  RECT plot{20, 10, 220, 110};
  Scene() { t.Give(controller); }
  template <class Q>
  Q* Add(double x, double y, int id) {
    auto* q = new Q;
    t.Give(*q);
    q->SetPosition(x, y);
    q->Id = id;
    controller.Hold(q, true);
    return q;
  }
  // Client pixels of a data position.
  int Px(double x) const { return plot.left + static_cast<int>(t.x.Apply(x)); }
  int Py(double y) const { return plot.top + static_cast<int>(t.y.Apply(y)); }
};

TEST(QueenController, HitTestPicksTheNearestBelowTheLimit) {
  Scene s;
  QueenLineV* a = s.Add<QueenLineV>(10, 0, 1);   // pixel x 20 in the plot
  QueenLineV* b = s.Add<QueenLineV>(30, 0, 2);   // pixel x 60
  QueenLineH* h = s.Add<QueenLineH>(0, 25, 3);   // pixel y 50
  // The last held comes first: h, b, a.
  ASSERT_EQ(s.controller.Order.front(), h);
  int32_t index = -1;
  EXPECT_EQ(s.controller.HitTest(22, 0, &index), a);   // dx 2 (squared 4); h is 50 away in y
  EXPECT_EQ(index, 2);
  EXPECT_EQ(s.controller.HitTest(58, 49, &index), h);  // dy 1 beats b's dx 2
  EXPECT_EQ(s.controller.HitTest(40, 0), b);           // a tie (dx 20 each): the first in Order
}

TEST(QueenController, HitLimitAndDraggableDecideWhatCanBeHit) {
  Scene s;
  QueenLineV* a = s.Add<QueenLineV>(10, 0, 1);  // pixel x 20
  s.controller.HitLimit = 9;                     // squared: 3 pixels
  EXPECT_EQ(s.controller.HitTest(23, 0), nullptr);  // exactly the limit is not a hit
  EXPECT_EQ(s.controller.HitTest(22.5, 0), a);
  a->Draggable = false;
  EXPECT_EQ(s.controller.HitTest(20, 0), nullptr);
  a->Draggable = true;
  a->Visible = false;
  EXPECT_EQ(s.controller.HitTest(20, 0), nullptr);
}

TEST(QueenController, PressingBesideEveryCursorStillAnnouncesTheTrack) {
  Scene s;
  s.Add<QueenLineV>(10, 0, 1);
  s.controller.HitLimit = 25;
  Listener listener;
  s.controller.Attach(&listener);
  EXPECT_FALSE(s.controller.StartDrag(s.Px(50), s.Py(10), s.plot));
  EXPECT_EQ(listener.log, (std::vector<std::string>{"begin"}));
  EXPECT_EQ(s.controller.Dragged, nullptr);
}

TEST(QueenController, DragMovesTheHitCursorFirstAndReportsEachStep) {
  Scene s;
  QueenBlob* a = s.Add<QueenBlob>(10, 10, 1);
  QueenBlob* b = s.Add<QueenBlob>(60, 40, 2);
  ASSERT_EQ(s.controller.Order.front(), b);
  Listener cursorA, controllerListener;
  a->Attach(&cursorA);
  s.controller.Attach(&controllerListener);

  // Press 2 pixels right of a: a becomes Order[0] and keeps its grab offset.
  ASSERT_TRUE(s.controller.StartDrag(s.Px(10) + 2, s.Py(10), s.plot));
  EXPECT_EQ(s.controller.Dragged, a);
  EXPECT_EQ(s.controller.Order.front(), a);
  EXPECT_TRUE(a->InDrag && b->InDrag);
  EXPECT_DOUBLE_EQ(a->DragOffset.x, -1.0);  // 2 pixels at 2 pixels per unit

  EXPECT_TRUE(s.controller.DragTo(s.Px(30) + 2, s.Py(20), s.plot));
  EXPECT_DOUBLE_EQ(a->Current.x, 30.0);
  EXPECT_DOUBLE_EQ(a->Current.y, 20.0);
  EXPECT_EQ(a->Committed, (DataPoint{10, 10}));  // nothing committed during the drag
  EXPECT_EQ(cursorA.log, (std::vector<std::string>{"changed 1"}));
  EXPECT_FALSE(s.controller.DragTo(s.Px(30) + 2, s.Py(20), s.plot));  // no change, no message
  EXPECT_EQ(cursorA.log.size(), 1u);

  s.controller.FinishDrag(31.0, 22.0);  // the release in data units
  EXPECT_EQ(a->Committed, (DataPoint{30, 22}));
  EXPECT_FALSE(a->InDrag);
  EXPECT_EQ(b->Committed, (DataPoint{60, 40}));  // no rule: b stays
  EXPECT_EQ(cursorA.log.back(), "end 1");
  EXPECT_EQ(cursorA.last, (DataPoint{30, 22}));
  EXPECT_EQ(controllerListener.log, (std::vector<std::string>{"begin", "finish"}));
  EXPECT_EQ(s.controller.Dragged, nullptr);
}

TEST(QueenController, TheClassifierLinesStopAtEachOther) {
  Scene s;
  QueenLineV* left = s.Add<QueenLineV>(20, 0, 1);
  QueenLineV* right = s.Add<QueenLineV>(60, 0, 2);
  left->AddLimit(right, 0, 0x2000);
  right->AddLimit(left, 0, 0x1000);
  ASSERT_TRUE(s.controller.StartDrag(s.Px(60), 50, s.plot));
  ASSERT_EQ(s.controller.Dragged, right);
  s.controller.DragTo(s.Px(5), 50, s.plot);  // far left of the left line
  EXPECT_DOUBLE_EQ(right->Current.x, 20.0);
  s.controller.FinishDrag(5.0, 0.0);
  EXPECT_DOUBLE_EQ(right->Committed.x, 20.0);
  EXPECT_DOUBLE_EQ(left->Committed.x, 20.0);

}

TEST(QueenController, TheClassifierLeftLineStopsAtTheRightOne) {
  Scene s;
  QueenLineV* left = s.Add<QueenLineV>(20, 0, 1);
  QueenLineV* right = s.Add<QueenLineV>(60, 0, 2);
  left->AddLimit(right, 0, 0x2000);
  right->AddLimit(left, 0, 0x1000);
  ASSERT_TRUE(s.controller.StartDrag(s.Px(20) - 1, 50, s.plot));
  ASSERT_EQ(s.controller.Dragged, left);
  s.controller.DragTo(s.Px(95), 50, s.plot);
  EXPECT_DOUBLE_EQ(left->Current.x, 60.0);
  s.controller.FinishDrag(95.0, 0.0);
  EXPECT_DOUBLE_EQ(left->Committed.x, 60.0);
  EXPECT_DOUBLE_EQ(right->Committed.x, 60.0);
}

TEST(QueenController, AFollowerMovesDuringTheDragAndCommitsAtTheEnd) {
  Scene s;
  QueenBlob* follower = s.Add<QueenBlob>(50, 25, 2);
  QueenBlob* leader = s.Add<QueenBlob>(40, 25, 1);
  follower->AddRelation(leader, 0, 0x1000);  // never left of the leader
  follower->AddLimit(nullptr, 70, 0x4);      // and never right of 70
  Listener heard;
  follower->Attach(&heard);
  ASSERT_TRUE(s.controller.StartDrag(s.Px(40), s.Py(25), s.plot));
  ASSERT_EQ(s.controller.Dragged, leader);
  s.controller.DragTo(s.Px(80), s.Py(25), s.plot);
  EXPECT_DOUBLE_EQ(leader->Current.x, 80.0);
  EXPECT_DOUBLE_EQ(follower->Current.x, 70.0);  // pushed, then limited
  EXPECT_TRUE(follower->Pending);
  EXPECT_EQ(follower->DragOffset, (DataPoint{0, 0}));
  EXPECT_EQ(heard.log, (std::vector<std::string>{"changed 2"}));
  s.controller.FinishDrag(80.0, 25.0);
  EXPECT_DOUBLE_EQ(follower->Committed.x, 70.0);
  EXPECT_FALSE(follower->Pending);
  EXPECT_EQ(heard.log.back(), "end 2");
}

TEST(QueenController, APendingFollowerIsCommittedEvenWhenTheLastRuleChangesNothing) {
  Scene s;
  QueenBlob* follower = s.Add<QueenBlob>(50, 25, 2);
  QueenBlob* leader = s.Add<QueenBlob>(40, 25, 1);
  follower->AddRelation(leader, 0, 0x1000);
  ASSERT_TRUE(s.controller.StartDrag(s.Px(40), s.Py(25), s.plot));
  s.controller.DragTo(s.Px(60), s.Py(25), s.plot);  // pushes the follower to 60
  EXPECT_DOUBLE_EQ(follower->Current.x, 60.0);
  s.controller.FinishDrag(45.0, 25.0);              // released back at 45: the rule is quiet
  EXPECT_DOUBLE_EQ(leader->Committed.x, 45.0);
  EXPECT_DOUBLE_EQ(follower->Committed.x, 60.0);    // where the drag left it
}

TEST(QueenLabels, ValueTextHasFourSignificantDigitsInDisplayUnits) {
  struct Case {
    double value;
    TransformPair units;
    int precision;
    const wchar_t* text;
  };
  const Case cases[] = {
      {1.23456, {1.0, 0.0}, 4, L"1.235"},
      {1.23456, {1000.0, 0.0}, 4, L"1235"},
      {2.0, {1.0, 0.5}, 4, L"2.5"},
      {123456.0, {1.0, 0.0}, 4, L"1.235e+05"},
      {0.000123456, {1.0, 0.0}, 4, L"0.0001235"},
      {1.23456, {1.0, 0.0}, 2, L"1.2"},
      {-7.0, {1.0, 0.0}, 4, L"-7"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatCursorLabel(c.value, &c.units, c.precision), c.text) << c.value;
  EXPECT_EQ(FormatCursorLabel(1.23456, nullptr, 4), L"1.235");
}

TEST(QueenDrawing, LinesAndBlobsAtTheirPositions) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  QueenLineV* v = s.Add<QueenLineV>(30, 0, 1);
  QueenLineH* h = s.Add<QueenLineH>(0, 10, 2);
  QueenBlob* blob = s.Add<QueenBlob>(80, 40, 3);
  v->Colour = 0x0000FF;
  h->Colour = 0x00FF00;
  blob->Current = {70, 40};  // committed at 80, being dragged at 70
  v->Committed = {10, 0};    // its committed line at 10
  RECT plot = s.plot, update = plot;
  s.controller.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  const int vx = s.Px(30), hy = s.Py(10);
  // Drawn from the last of Order to the first: v, then h over it, then the blob.
  EXPECT_EQ(canvas.CountColour(0x0000FF, {vx, 0, vx + 1, 130}), 99);  // plot top to bottom but h's row
  EXPECT_EQ(canvas.At(vx, hy), 0x00FF00u);
  EXPECT_EQ(canvas.At(s.Px(10), 60), 0xDCDCDCu);                      // committed line
  EXPECT_EQ(canvas.CountColour(0x00FF00, {0, hy, 240, hy + 1}), 200);  // across the plot
  // The blob: an 11 x 11 square from p - 5 to p + 5 at both positions.
  const int bx = s.Px(70), by = s.Py(40);
  EXPECT_EQ(canvas.CountColour(0x0000FF, {bx - 6, by - 6, bx + 7, by + 7}), 121);
  EXPECT_EQ(canvas.CountColour(0xDCDCDC, {s.Px(80) - 6, by - 6, s.Px(80) + 7, by + 7}), 121);
  EXPECT_TRUE(canvas.Save("cursors"));
}

TEST(QueenDrawing, NothingIsDrawnForAPositionOutsideThePlot) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  s.Add<QueenLineV>(150, 0, 1);
  s.Add<QueenLineH>(0, -3, 2);
  s.Add<QueenBlob>(-1, 25, 3);
  s.Add<QueenLineVLabelled>(100, 0, 4);  // x = 100 is the plot's right edge, outside
  RECT plot = s.plot, update = plot;
  s.controller.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  EXPECT_EQ(canvas.CountNot(), 0);
}

TEST(QueenDrawing, LabelledLineShowsItsValueAboveThePlot) {
  graphtest::Canvas canvas(240, 140);
  graphtest::Transforms t{200, 100, 0, 2, 0, 50};
  QueenLineVLabelled line;
  t.Give(line);
  line.SetPosition(1.23456, 0);
  line.Colour = 0x000000;
  RECT plot{20, 30, 220, 130}, update = plot;
  line.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  const int px = 20 + static_cast<int>(t.x.Apply(1.23456));
  // Label ink above the plot, centred on the line (within the width of a digit).
  RECT above{0, 0, 240, 30};
  int left = canvas.CountNot(0xFFFFFF, {0, 0, px, 30});
  int right = canvas.CountNot(0xFFFFFF, {px, 0, 240, 30});
  EXPECT_GT(left + right, 20);
  EXPECT_NEAR(left, right, (left + right) / 4);
  // Digits stand on the baseline at top - 2: (nearly) all ink above row 28, and the row just
  // above the baseline is inked.
  EXPECT_GT(canvas.CountNot(0xFFFFFF, {0, 27, 240, 28}), 0);
  EXPECT_LT(canvas.CountNot(0xFFFFFF, {0, 28, 240, 30}) * 10, canvas.CountNot(0xFFFFFF, above));
  EXPECT_TRUE(canvas.Save("labelled_line"));
}

TEST(QueenBoxSides, SidesSpanTheirPartnersAndDistanceGrowsBeyondThem) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  auto* left = s.Add<QueenLineVBoxSide>(20, 0, 1);
  auto* right = s.Add<QueenLineVBoxSide>(60, 0, 2);
  auto* bottom = s.Add<QueenLineHBoxSide>(0, 10, 3);
  auto* top = s.Add<QueenLineHBoxSide>(0, 30, 4);
  left->Partners[0] = right->Partners[0] = bottom;
  left->Partners[1] = right->Partners[1] = top;
  bottom->Partners[0] = top->Partners[0] = left;
  bottom->Partners[1] = top->Partners[1] = right;
  for (Queen* q : s.controller.Order) static_cast<QueenBlob*>(q)->Colour = 0xFF0000;

  // Distance (plot pixels): inside the span only dx counts, beyond it the overshoot too.
  const double lx = s.t.x.Apply(20), topY = s.t.y.Apply(30), bottomY = s.t.y.Apply(10);
  EXPECT_DOUBLE_EQ(left->Distance(lx + 3, (topY + bottomY) / 2), 9.0);
  EXPECT_DOUBLE_EQ(left->Distance(lx + 3, topY - 4), 9.0 + 16.0);
  EXPECT_DOUBLE_EQ(left->Distance(lx, bottomY + 5), 25.0);
  EXPECT_DOUBLE_EQ(top->Distance(s.t.x.Apply(60) + 2, topY + 1), 1.0 + 4.0);

  RECT plot = s.plot, update = plot;
  s.controller.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  const int x = s.Px(20), y1 = s.Py(30), y2 = s.Py(10);
  // The side covers the span from the top partner to one pixel past the bottom one...
  EXPECT_EQ(canvas.CountColour(0xFF0000, {x, y1, x + 1, y2 + 1}), y2 - y1 + 1);
  // ...and below and above it runs the leader towards the label at the top, not the line.
  EXPECT_EQ(canvas.CountColour(0xFF0000, {x, y2 + 1, x + 1, 110}), 0);
  EXPECT_GT(canvas.CountColour(0xDCDCFF, {x, 10, x + 1, y1}), 0);
  EXPECT_TRUE(canvas.Save("box_sides"));
}

TEST(ClipSegment, Table) {
  const RECT r{10, 20, 110, 70};  // right edge x = 109, bottom y = 69 inside
  struct Case {
    float in[4];
    bool kept;
    float out[4];
  };
  const Case cases[] = {
      {{20, 30, 50, 40}, true, {20, 30, 50, 40}},          // inside: unchanged
      {{0, 30, 5, 40}, false, {}},                         // both left
      {{20, 0, 60, 10}, false, {}},                        // both above
      {{50, 30, 150, 30}, true, {50, 30, 109, 30}},        // crosses the right edge: ends at right - 1
      {{0, 40, 50, 40}, true, {10, 40, 50, 40}},           // crosses the left edge
      {{30, 0, 30, 100}, true, {30, 20, 30, 69}},          // crosses top and bottom
      {{0, 20, 120, 80}, true, {10, 25, 98, 69}},          // diagonal through left and bottom
      {{109, 69, 109, 69}, true, {109, 69, 109, 69}},      // the last pixel itself
      {{110, 30, 120, 40}, false, {}},                     // x = right is outside
      {{0, 30, 120, 30}, true, {10, 30, 109, 30}},         // both ends outside: both move
      {{0, 0, 20, 200}, false, {}},                        // left of the box at every height inside it
  };
  for (const Case& c : cases) {
    float seg[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
    const bool kept = ClipSegment(seg, r);
    EXPECT_EQ(kept, c.kept) << c.in[0] << "," << c.in[1] << " " << c.in[2] << "," << c.in[3];
    if (kept && c.kept) {
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(seg[i], c.out[i], 0.51f) << i << " of " << c.in[0] << "," << c.in[1];
    }
  }
}

}  // namespace

namespace {

// The height of the label's ink for a labelled horizontal line drawn at `dpi`.
int LabelInkHeight(int dpi, const char* capture) {
  pl::SetDisplayDpi(dpi, dpi);
  graphtest::Canvas canvas(300, 140);
  graphtest::Transforms t{200, 100, 0, 100, 0, 50};
  QueenLineHLabelled line;
  t.Give(line);
  line.SetPosition(0, 25.0);
  line.Colour = 0;
  RECT plot{20, 20, 220, 120}, update = plot;
  line.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  EXPECT_TRUE(canvas.Save(capture));
  int top = -1, bottom = -1;
  for (int y = 0; y < 140; ++y) {
    if (canvas.CountNot(0xFFFFFF, {222, y, 300, y + 1}) == 0) continue;
    if (top < 0) top = y;
    bottom = y;
  }
  pl::SetDisplayDpi(96, 96);
  return top < 0 ? 0 : bottom - top + 1;
}

TEST(QueenDrawing, LabelFontsFollowTheDevicesDpi) {
  const int at96 = LabelInkHeight(96, "hline_label_96");
  const int at144 = LabelInkHeight(144, "hline_label_144");
  EXPECT_GT(at96, 4);
  EXPECT_NEAR(at144, at96 * 3 / 2, 2);
}

}  // namespace

namespace {

TEST(QueenBoxSides, AFullLengthSideSpansThePlotAndHasNoCommittedPiece) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  auto* side = s.Add<QueenLineVBoxSide>(50, 0, 1);
  side->FullLength = true;
  side->Colour = 0x0000FF;
  side->Committed = {30, 0};  // a committed piece would be drawn at 30
  RECT plot = s.plot, update = plot;
  s.controller.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  const int x = s.Px(50);
  EXPECT_EQ(canvas.CountColour(0x0000FF, {x, s.plot.top, x + 1, s.plot.bottom}), 100);
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {s.Px(30), 0, s.Px(30) + 1, 130}), 0);
  // Its grab span is the drawn height, 10 pixels more above the top.
  EXPECT_DOUBLE_EQ(side->SpanTop, 0.0);
  EXPECT_DOUBLE_EQ(side->SpanBottom, 99.0);
  side->Committed = side->Current;
  const double lx = s.t.x.Apply(50);
  EXPECT_DOUBLE_EQ(side->Distance(lx, -10), 0.0);
  EXPECT_DOUBLE_EQ(side->Distance(lx, -12), 4.0);
  EXPECT_DOUBLE_EQ(side->Distance(lx + 1, 102), 1.0 + 9.0);
}

TEST(QueenController, WindowsReachEveryCursorAndInvisibleOnesAreNotDrawn) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  QueenLineV* a = s.Add<QueenLineV>(30, 0, 1);
  QueenLineV* b = s.Add<QueenLineV>(60, 0, 2);
  s.controller.SetXWindow(5, 9);
  s.controller.SetYWindow(-2, 2);
  for (QueenLineV* q : {a, b}) {
    EXPECT_EQ(q->XWindow, (DataWindow{5, 9}));
    EXPECT_EQ(q->YWindow, (DataWindow{-2, 2}));
  }
  b->Visible = false;
  RECT plot = s.plot, update = plot;
  s.controller.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  EXPECT_GT(canvas.CountNot(0xFFFFFF, {s.Px(30), 0, s.Px(30) + 1, 130}), 0);
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {s.Px(60), 0, s.Px(60) + 1, 130}), 0);
}

}  // namespace

namespace {

TEST(QueenDrawing, ANamedVerticalLineWritesItsNameUpwardsBesideItsFoot) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  QueenLineV* line = s.Add<QueenLineV>(50, 0, 1);
  line->Name = L"Limit";
  line->Colour = 0x000000;
  RECT plot = s.plot, update = plot;
  s.controller.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  EXPECT_TRUE(canvas.Save("named_line"));
  const int x = s.Px(50);
  // Upward text at (x - 2, bottom - 5) with TA_BOTTOM: its ink lies left of the line, taller
  // than wide, and ends above bottom - 5.
  int top = 1000, bottom = -1, left = 1000, right = -1;
  for (int py = 0; py < 130; ++py)
    for (int px = 0; px < 240; ++px) {
      if (px == x || canvas.At(px, py) == 0xFFFFFFu) continue;
      top = std::min(top, py);
      bottom = std::max(bottom, py);
      left = std::min(left, px);
      right = std::max(right, px);
    }
  ASSERT_GE(right, 0);
  EXPECT_LT(right, x);
  EXPECT_GT(bottom - top, 2 * (right - left));
  EXPECT_LE(bottom, s.plot.bottom - 5);
}

}  // namespace
