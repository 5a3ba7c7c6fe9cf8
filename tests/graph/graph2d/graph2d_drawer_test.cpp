// The graph engine over the host's windowless axes: defaults, plot rectangles for a table of
// sizes, the layout's transforms, the cache redrawn only when needed, Render, the order of a
// window change, SetMinXSpan, the drawer lists, clicks, a cursor released outside the plot and
// the typed debugging sequence, the axes' unit conversions and style bit.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/capture.h>

#include "graph/axis/axis_service.h"
#include "graph/graph2d/graph2d_drawer.h"
#include "graph/graph_support.h"
#include "host.h"

namespace {

using namespace MGraph1;
using graphtest::Canvas;

constexpr COLORREF kWhite = 0xFFFFFF;

// Counts its drawings and paints a red pixel at the plot's top-left corner.
class CountingPlotter : public Plotter {
 public:
  // The log is borrowed, so the string must outlive the plotter. With the default of nullptr,
  // window changes go unrecorded.
  explicit CountingPlotter(std::string* log = nullptr) : log_(log) {}
  void OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) override {
    ++draws;
    // One pixel in from the corner, because the plot's left column carries the frame line. A
    // COLORREF keeps red in its low byte, so 0x0000FF is red.
    SetPixel(dc, plot.left + 1, plot.top + 1, 0x0000FF);
    // Marks the drawing as up to date. Left dirty, the plotter would ask for a redraw at the next
    // paint and the draw counts in the cache test would be too high.
    Dirty = false;
  }
  void OnXWindowChanged() override {
    if (log_) *log_ += "drawer(" + std::to_string(static_cast<int>(XWindow.Lower)) + ") ";
  }
  bool NeedsFullRedraw() override { return full; }
  int draws = 0;
  bool full = false;

 private:
  std::string* log_;
};

class ClickOverlay : public BasicAnnotation {
 public:
  bool OnClick(const RECT&, UINT, POINT, POINT) override {
    ++clicks;
    return true;
  }
  int clicks = 0;
};

class Recorder : public MessSys::MessageReceiver {
 public:
  // The engine is needed just for domain messages. Without one, such a message is logged as
  // domain(0).
  explicit Recorder(std::string* log, Graph2DDrawer* engine = nullptr) : log_(log), engine_(engine) {}
  bool Receive(MessSys::Message* m) override {
    if (auto* b = dynamic_cast<MsgGraph2DDrawerNotifyBeginRedraw*>(m)) {
      // Copied by value, so a test can still read the details after Paint has returned.
      info = *b->Info;
      *log_ += "begin ";
    } else if (dynamic_cast<MsgGraph2DDrawerNotifyEndRedraw*>(m)) {
      *log_ += "end ";
    } else if (dynamic_cast<MsgGraph2DDrawerOnDomainChanged*>(m)) {
      double lo = 0, hi = 0;
      // Reads the window back from the engine while the message is being handled, so the log shows
      // what was already stored by then, not what the caller asked for.
      if (engine_) engine_->GetDomain(&lo, &hi);
      *log_ += "domain(" + std::to_string(static_cast<int>(lo)) + ") ";
    }
    return false;
  }
  RedrawInfo info;

 private:
  std::string* log_;
  Graph2DDrawer* engine_;
};

// An engine whose domain hook keeps the lower end at 0 or above.
class HookedEngine : public Graph2DDrawer {
 public:
  // The ends come by reference, so a change made here is what the engine goes on to store: a
  // request for -3 to 7 becomes 0 to 7.
  void OnDomainChanging(double& lower, double&) override {
    log += "hook ";
    if (lower < 0) lower = 0;
  }
  std::string log;
};

// Runs a fresh host around each test. Engines are locals of the test body, so they are destroyed
// before TearDown shuts the host down, and each finding that Shutdown returns becomes a test
// failure even when the test's own expectations held.
class Engine : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, but TearDown still runs, so Shutdown is
  // also called after a failed Start.
  void SetUp() override { ASSERT_EQ(host_.Start(), S_OK) << host_.error(); }
  void TearDown() override {
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  quellmar::Host host_;
};

TEST_F(Engine, DefaultsOfANewEngine) {
  Graph2DDrawer e;
  double lo, hi;
  e.GetDomain(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  e.GetRange(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  e.GetXExtent(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  e.GetYExtent(&lo, &hi);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 1);
  // Both getters need the same signature, otherwise the type of the braced list could not be
  // deduced.
  for (auto get : {&Graph2DDrawer::GetXLimits, &Graph2DDrawer::GetYLimits}) {
    (e.*get)(&lo, &hi);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 1);
  }
  EXPECT_EQ(e.LeftMargin, 60);
  EXPECT_EQ(e.BottomMargin, 60);
  EXPECT_EQ(e.GetXUnits(), L"Units");
  EXPECT_TRUE(e.GetXTitle().empty());
  ASSERT_NE(e.XAxis, nullptr);
  ASSERT_NE(e.YAxis, nullptr);
  DWORD style = 0;
  e.XAxis->GetStyle(&style);
  EXPECT_EQ(style, kXAxisKind);
  // Starting dirty makes the first paint fill the cache.
  EXPECT_TRUE(e.CacheDirty);
  // The controller points at the engine's own cell with the ownership flag off, so it must not
  // delete that cell.
  EXPECT_EQ(e.Controller->XTransform, e.XTransform);
  EXPECT_FALSE(e.Controller->XTransformOwned);
}

TEST_F(Engine, PlotRectanglesForASetOfSizes) {
  struct Case {
    RECT whole, plot;
  };
  // The margins of 60 are taken from the left and the bottom: for {5, 5, 305, 205} the left edge
  // is 5 + 60 = 65 and the bottom 205 - 60 = 145. When nothing remains, the right edge becomes
  // left + 1 (60 gives 61) or the top becomes bottom - 1 (-10 gives -11). In the last case left +
  // 60 would overflow an int, so both x edges stop at INT_MAX and the width is 0.
  const Case cases[] = {
      {{0, 0, 300, 200}, {60, 0, 300, 140}},
      {{5, 5, 305, 205}, {65, 5, 305, 145}},
      {{0, 0, 40, 200}, {60, 0, 61, 140}},    // narrower than the margin: one pixel wide
      {{0, 0, 300, 50}, {60, -11, 300, -10}}, // lower than the margin: one pixel high
      {{0, 0, 61, 61}, {60, 0, 61, 1}},
      {{INT_MAX - 10, 0, INT_MAX, 100}, {INT_MAX, 0, INT_MAX, 40}},  // kept in range
  };
  Graph2DDrawer e;
  for (const Case& c : cases) {
    RECT p;
    e.GetPlotRect(&p, c.whole);
    // The right edge of the whole rectangle is printed to tell which case failed.
    EXPECT_EQ(p.left, c.plot.left) << c.whole.right;
    EXPECT_EQ(p.top, c.plot.top) << c.whole.right;
    EXPECT_EQ(p.right, c.plot.right) << c.whole.right;
    EXPECT_EQ(p.bottom, c.plot.bottom) << c.whole.right;
  }
}

TEST_F(Engine, LayoutTakesTheAxesTransformsAndSizesTheDrawers) {
  Graph2DDrawer e;
  auto* plotter = new CountingPlotter;
  e.AddPlotter(plotter, true);
  e.SetXLimits(-100, 100);  // the axes keep their windows inside the limits
  e.SetYLimits(-100, 100);
  e.SetDomain(0, 10);
  e.SetRange(-5, 5);
  e.WholeRect = {0, 0, 300, 200};
  e.SetRect(e.WholeRect);
  // Plot (60, 0, 300, 140): x 0 at the left edge and 10 at the right, y 5 at the top.
  EXPECT_NEAR(e.XTransform->ToPixel(0, 60), 60, 1e-9);
  // The plot is 240 pixels wide for 10 units, so the scale is 24: 60 + 10 x 24 = 300.
  EXPECT_NEAR(e.XTransform->ToPixel(10, 60), 300, 1e-9);
  EXPECT_NEAR(e.YTransform->ToPixel(5, 0), 0, 1e-9);
  // The y scale is -140 / 10 = -14 and the offset -5, which gives 0 + (-5 - 5) x -14 = 140.
  EXPECT_NEAR(e.YTransform->ToPixel(-5, 0), 140, 1e-9);
  EXPECT_EQ(plotter->PlotWidth, 240);
  EXPECT_EQ(plotter->PlotHeight, 140);
  EXPECT_EQ(plotter->XTransform, e.XTransform);  // shared, not copied
  // A rectangle less than a pixel wide changes nothing.
  e.CacheDirty = false;
  // CacheDirty was cleared just before, so a layout that ran in spite of the zero width would show
  // up in the flag.
  e.SetRect({0, 0, 0, 200});
  EXPECT_FALSE(e.CacheDirty);
  EXPECT_EQ(plotter->PlotWidth, 240);
}

TEST_F(Engine, TheCacheIsRedrawnOnlyWhenNeeded) {
  Graph2DDrawer e;
  std::string log;
  Recorder redraws(&log);
  e.AttachRedrawReceiver(&redraws);
  auto* plotter = new CountingPlotter;
  e.AddPlotter(plotter, true);
  Canvas canvas(320, 220);
  const RECT r{0, 0, 300, 200};
  e.WholeRect = r;
  e.SetRect(r);
  // The steps share one engine and build on each other, so their order matters. A change runs
  // before its paint, and nullptr means that nothing is changed. The lambdas capture nothing,
  // which lets them convert to plain function pointers.
  struct Step {
    const char* what;
    void (*change)(Graph2DDrawer&, CountingPlotter&);
    RECT rect;
    // A running total, not a count for the step: the unchanged second paint still expects 1.
    int draws;  // the plotter's draws after the paint
  };
  const Step steps[] = {
      {"first paint", nullptr, r, 1},
      {"same size, nothing changed", nullptr, r, 1},
      {"again", nullptr, r, 1},
      {"a window change marks the plotter dirty", [](Graph2DDrawer& g, CountingPlotter&) { g.ApplyDomain(0, 5); }, r, 2},
      {"unchanged", nullptr, r, 2},
      {"a new size makes a new cache", nullptr, {0, 0, 310, 210}, 3},
      {"unchanged at the new size", nullptr, {0, 0, 310, 210}, 3},
      {"a full-redraw plotter", [](Graph2DDrawer&, CountingPlotter& p) { p.full = true; }, {0, 0, 310, 210}, 4},
      {"redraws every time", nullptr, {0, 0, 310, 210}, 5},
      {"an invisible plotter is not asked", [](Graph2DDrawer&, CountingPlotter& p) { p.Visible = false; }, {0, 0, 310, 210}, 5},
      {"adding a plotter", [](Graph2DDrawer& g, CountingPlotter&) { g.AddPlotter(new CountingPlotter, true); }, {0, 0, 310, 210}, 5},
  };
  size_t objects = 0;  // with the cache bitmap
  for (const Step& s : steps) {
    if (s.change) s.change(e, *plotter);
    // Wiping the canvas proves that the pixels found below come from this paint, even when the
    // plotter was not drawn again.
    canvas.Clear();
    e.Paint(canvas.dc(), true, s.rect);
    EXPECT_EQ(plotter->draws, s.draws) << s.what;
    // Zero means that no baseline has been taken. It is read after the first paint, because before
    // it the cache bitmap would be missing from the count.
    if (objects == 0) objects = pl::GetLiveGdiObjectCount();
    EXPECT_EQ(pl::GetLiveGdiObjectCount(), objects) << s.what;  // the cache is replaced, not leaked
    // The cached picture is copied every time.
    RECT p;
    e.GetPlotRect(&p, s.rect);
    // Once the plotter is hidden its red pixel is no longer promised, so the later steps check
    // just the frame line.
    if (plotter->Visible) {
      EXPECT_EQ(canvas.At(p.left + 1, p.top + 1), 0x0000FFu) << s.what;
    }
    EXPECT_EQ(canvas.At(p.left, p.top + 5), 0u) << s.what;  // the frame line
  }
  // "begin " and "end " make 10 characters, so this looks at the first redraw alone and ignores
  // how many followed.
  EXPECT_EQ(log.substr(0, 10), "begin end ");
  // The recorder keeps the details of the latest redraw: the 310 pixel size, and the upper end 5
  // set by ApplyDomain several steps earlier.
  EXPECT_EQ(redraws.info.Width, 310);
  EXPECT_EQ(redraws.info.Plot.left, 60);
  EXPECT_EQ(redraws.info.XUpper, 5);
  // An empty rectangle paints nothing and sends nothing.
  log.clear();
  e.Paint(canvas.dc(), true, {0, 0, 0, 10});
  EXPECT_TRUE(log.empty());
  // The recorder is declared after the engine and is destroyed before it, so it has to be detached
  // while both exist.
  e.DetachRedrawReceiver(&redraws);
}

TEST_F(Engine, RenderDrawsAxesGridAndPlottersWithoutTheCache) {
  Graph2DDrawer e;
  auto* plotter = new CountingPlotter;
  e.AddPlotter(plotter, true);
  e.SetXAxisUnits(L"s");
  e.SetDomain(0, 10);
  Canvas canvas(320, 220);
  const RECT r{10, 10, 310, 210};
  e.WholeRect = r;
  e.Render(canvas.dc(), canvas.dc(), r);
  ASSERT_TRUE(canvas.Save("engine_render"));
  EXPECT_EQ(plotter->draws, 1);
  // Render draws straight into the given device context and must not create a cache bitmap on the
  // way.
  EXPECT_EQ(e.Cache, nullptr);
  // Plot (70, 10, 310, 150); the x band below it and the y band left of it hold labels.
  EXPECT_GT(canvas.CountNot(kWhite, {70, 152, 310, 210}), 20);
  EXPECT_GT(canvas.CountNot(kWhite, {10, 10, 68, 150}), 20);
  EXPECT_EQ(canvas.At(71, 11), 0x0000FFu);
}

TEST_F(Engine, AWindowChangeRunsStoreHookFanOutDirtyBroadcast) {
  HookedEngine e;
  auto* plotter = new CountingPlotter(&e.log);
  e.AddPlotter(plotter, true);
  // Hook, plotter and receiver append to the same string, so its text shows the order in which
  // they were called.
  Recorder scale(&e.log, &e);
  e.AttachScaleReceiver(&scale);
  // Cleared after the wiring, so that the flag found true below must come from the window change.
  plotter->Dirty = false;
  e.log.clear();
  e.SetDomain(-3, 7);  // the axes do not notify: applied at once, the hook lifts the lower end
  // The hook lifts -3 to 0 before the plotter is told, and the receiver comes last and reads the
  // stored 0 back from the engine.
  EXPECT_EQ(e.log, "hook drawer(0) domain(0) ");
  EXPECT_TRUE(plotter->Dirty);
  double lo, hi;
  e.GetDomain(&lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 7);
  EXPECT_EQ(e.Controller->XWindow, (DataWindow{0, 7}));
  // While an x drag is in progress a change is ignored.
  e.XDragDepth = 1;
  e.log.clear();
  e.SetDomain(2, 4);
  EXPECT_TRUE(e.log.empty());
  e.GetDomain(&lo, &hi);
  EXPECT_EQ(lo, 0);
  e.XDragDepth = 0;
  e.DetachScaleReceiver(&scale);
}

TEST_F(Engine, SetMinXSpan) {
  struct Case {
    double span;
    ValuePair limits, domain;
    ValuePair expectLimits, expectDomain;
  };
  // Limits narrower than the span grow upwards from their lower end, and then the domain does the
  // same. If that takes the domain past the upper limit, it is moved down. In the second case the
  // limits become -1 to 9; the domain 0 to 1 would need 0 to 10, which passes 9, so it ends as -1
  // to 9.
  const Case cases[] = {
      {10, {-1, 20}, {0, 1}, {-1, 20}, {0, 10}},
      {10, {-1, 1}, {0, 1}, {-1, 9}, {-1, 9}},
      {0.5, {-1, 1}, {0, 1}, {-1, 1}, {0, 1}},     // nothing to widen
      {10, {-1, 20}, {0, 15}, {-1, 20}, {0, 15}},  // the domain is wide enough
  };
  for (const Case& c : cases) {
    Graph2DDrawer e;
    e.SetXLimits(c.limits.Lower, c.limits.Upper);
    e.ApplyDomain(c.domain.Lower, c.domain.Upper);
    e.SetMinXSpan(c.span);
    EXPECT_EQ(e.XLimits, c.expectLimits) << c.span << " " << c.limits.Upper;
    EXPECT_EQ(e.Domain, c.expectDomain) << c.span << " " << c.limits.Upper;
    // The span is stored even when neither the limits nor the domain had to move.
    EXPECT_EQ(e.XMinimumSpan, c.span);
    EXPECT_FALSE(e.XMinSpanSet);  // not set up yet: the axis setting waits
  }
  Graph2DDrawer e;
  // With set-up done, the minimum span is recorded as set at once instead of waiting. The limits
  // -1 to 1 grow to -1 to 3; the range 0 to 1 would become 0 to 4, so it is moved down to -1 to 3.
  e.SetUpDone = true;
  e.SetMinYSpan(4);
  EXPECT_TRUE(e.YMinSpanSet);
  EXPECT_EQ(e.YMinSpan, (ValuePair{4, 0}));
  EXPECT_EQ(e.YLimits, (ValuePair{-1, 3}));
  EXPECT_EQ(e.Range, (ValuePair{-1, 3}));
}

TEST_F(Engine, DrawerLists) {
  Graph2DDrawer e;
  EXPECT_FALSE(e.AddPlotter(nullptr, false));
  EXPECT_FALSE(e.AddCursor(nullptr, false));
  EXPECT_EQ(e.PlotterCount(), 0);
  // These plotters live on the stack and are added without ownership, so the engine must not
  // delete them. They are destroyed before the engine, which is why the list is cleared further
  // down.
  CountingPlotter a, b;
  e.AddPlotter(&a, false);
  e.AddPlotter(&b, false);
  // The same plotter may be listed twice. The list is now a, b, a, so index 3 is one past the end.
  e.AddPlotter(&a, false);
  EXPECT_EQ(e.PlotterAt(3), nullptr);
  EXPECT_EQ(e.PlotterAt(-1), nullptr);
  e.CacheDirty = false;
  // The search runs from the back, so a, b, a becomes a, b and the drawing order of the first two
  // is kept.
  EXPECT_TRUE(e.RemovePlotter(&a));  // the later entry goes first
  EXPECT_TRUE(e.CacheDirty);
  ASSERT_EQ(e.PlotterCount(), 2);
  EXPECT_EQ(e.PlotterAt(0), &a);
  EXPECT_EQ(e.PlotterAt(1), &b);
  CountingPlotter c;
  EXPECT_FALSE(e.RemovePlotter(&c));
  e.ClearPlotters();
  EXPECT_EQ(e.PlotterCount(), 0);

  auto* cursor = new QueenLineV;
  ASSERT_TRUE(e.AddCursor(cursor, true));
  EXPECT_EQ(cursor->XTransform, e.XTransform);
  EXPECT_FALSE(cursor->XTransformOwned);
  EXPECT_EQ(cursor->FontSize, 8);
  ASSERT_EQ(e.Controller->Order.size(), 1u);
  // The false result does not mean that nothing happened: the cursor has left the drawing order,
  // while the controller goes on holding it because it is owned.
  EXPECT_FALSE(e.RemoveCursor(cursor));
  EXPECT_TRUE(e.Controller->Order.empty());
  EXPECT_EQ(e.Controller->Held.size(), 1u);  // still deleted with the controller
  // Empties the held list as well, so the cursor pointer must not be used from here on.
  EXPECT_TRUE(e.ResetCursors());
  EXPECT_TRUE(e.Controller->Held.empty());
  // After a reset the controller must still be tied to the engine's transforms, or cursors added
  // later would have no y secondary to work with.
  EXPECT_EQ(e.Controller->YSecondary, e.YSecondary);
}

TEST_F(Engine, AClickIsAPressAndReleaseWithinOnePixel) {
  struct Case {
    POINT release;
    bool click;
  };
  // The press is at (100, 50), and each axis is compared by itself: (101, 51) is off by one on
  // both and still counts, while 98 is off by two on x alone and does not.
  const Case cases[] = {{{100, 50}, true}, {{101, 51}, true}, {{98, 50}, false}, {{103, 50}, false}, {{100, 52}, false}};
  for (const Case& c : cases) {
    Graph2DDrawer e;
    auto* overlay = new ClickOverlay;
    e.AddOverlay(overlay, true);
    // The press is set up by hand, so just the release logic is under test.
    e.PressPoint = {100, 50};
    e.ClickPending = true;
    e.OnButtonUp(0, c.release);
    EXPECT_EQ(overlay->clicks, c.click ? 1 : 0) << c.release.x << "," << c.release.y;
    // The pending press is used up even when the release was too far away, so a later release
    // cannot complete it.
    EXPECT_FALSE(e.ClickPending);
  }
}

TEST_F(Engine, ReleasingACursorOutsideThePlotMovesItToTheEdge) {
  Graph2DDrawer e;
  e.WholeRect = {0, 0, 300, 200};
  // Limits wide enough for a domain of 240 units, which the default limits of -1 to 1 would not
  // admit.
  e.SetXLimits(-1000, 1000);
  e.SetDomain(0, 240);  // one unit a pixel
  e.SetRect(e.WholeRect);
  auto* cursor = new QueenLineV;
  cursor->SetPosition(120, 0);
  e.AddCursor(cursor, true);
  RECT p;
  e.GetPlotRect(&p, e.WholeRect);
  // The cursor at 120 is drawn at pixel 60 + 120 = 180, and the press has to land there to pick it
  // up.
  ASSERT_TRUE(e.Controller->StartDrag(60 + 120, 70, p));
  // The release at x = 1000 is pulled back to the last plot column, 299, which is 299 - 60 = 239
  // in data units.
  e.OnButtonUp(0, {1000, 70});
  EXPECT_EQ(e.Controller->Dragged, nullptr);
  EXPECT_NEAR(cursor->Committed.x, 239, 1e-9);  // the pixel p.right - 1
  // Picks the cursor up where the first release left it. The second release, at -50, is then
  // pulled to the left edge, pixel 60, which is 0 in data units.
  e.Controller->StartDrag(60 + 239, 70, p);
  e.OnButtonUp(0, {-50, 70});
  EXPECT_NEAR(cursor->Committed.x, 0, 1e-9);
}

TEST_F(Engine, TheTypedSequenceShowsTheMessageOnce) {
  Graph2DDrawer e;
  pl::automation::ClearMessageBoxes();
  // The answer has to be queued before the typing starts, because the box opens during the last
  // OnChar.
  pl::automation::PushMessageBoxAnswer(IDOK, L"Secret Message caught");
  // The leading x shows that keys typed before the sequence do not spoil the match.
  for (char ch : std::string("x") + Graph2DDrawer::kTriggerSequence) e.OnChar(static_cast<UINT>(ch));
  EXPECT_EQ(pl::automation::MessageBoxCount(), 1);
  // The x has dropped out: the engine keeps just the latest keys, as many as the sequence has.
  EXPECT_EQ(e.TypedKeys, Graph2DDrawer::kTriggerSequence);
  e.OnChar('0');  // not the sequence any more
  EXPECT_EQ(pl::automation::MessageBoxCount(), 1);
  // Guards the lookup of box 0, which would have nothing to read if no box had been shown.
  if (pl::automation::MessageBoxCount() == 1) {
    const auto box = pl::automation::MessageBoxAt(0);
    EXPECT_EQ(std::wstring(box.caption), L"You typed the secret message for debugging");
    // The type also carries button flags, so the icon bits are masked out before comparing.
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
  }
}

TEST_F(Engine, MouseLeaveAndHintsGoToTheMouseReceivers) {
  Graph2DDrawer e;
  struct Mouse : MessSys::MessageReceiver {
    bool Receive(MessSys::Message* m) override {
      if (dynamic_cast<MouseLeaveMsg*>(m)) ++leaves;
      return false;
    }
    int leaves = 0;
  } mouse;
  HitList hits;
  e.BuildHitList(10, 10, &hits);  // no receiver, not asked to collect
  EXPECT_TRUE(hits.empty());
  e.AttachMouseReceiver(&mouse);
  e.OnMouseLeave();
  EXPECT_EQ(mouse.leaves, 1);
  e.DetachMouseReceiver(&mouse);
}

std::wstring UnitsOf(IGraphAxis* axis, ZELTransformPair* conversion) {
  *conversion = ZELTransformPair{0, 0};
  IORVString* text = nullptr;
  // The caller's pair was zeroed first, so a scale of 1 seen by a test must have been written by
  // the axis.
  axis->GetUnits(conversion, &text);
  ORV::String s;
  if (text) s.Attach(text);
  // The characters are copied into the returned wstring before s is destroyed. Without a text the
  // result is empty.
  return s.c_str();
}

// The conversion goes to the axis with the units text it already had; the other axis keeps its own.
TEST_F(Engine, AUnitConversionKeepsTheAxisUnitsText) {
  struct Case {
    bool x;
    TransformPair pair;
  };
  for (const Case& c : {Case{true, {1000.0, 0}}, Case{true, {0.5, -2}}, Case{false, {7.5, 1}}}) {
    Graph2DDrawer e;
    e.SetXAxisUnits(L"s");
    e.SetYAxisUnits(L"mmHg");
    if (c.x)
      e.SetXUnitConversion(c.pair);
    else
      e.SetYUnitConversion(c.pair);
    ZELTransformPair changed, other;
    IGraphAxis* axis = c.x ? e.XAxis : e.YAxis;
    IGraphAxis* untouched = c.x ? e.YAxis : e.XAxis;
    // An axis takes conversion and text together in SetUnits, so changing the conversion alone
    // means handing the old text back. This catches a text lost on the way.
    EXPECT_EQ(UnitsOf(axis, &changed), c.x ? L"s" : L"mmHg");
    EXPECT_EQ(changed.Scale, c.pair.Scale);
    EXPECT_EQ(changed.Offset, c.pair.Offset);
    EXPECT_EQ(UnitsOf(untouched, &other), c.x ? L"mmHg" : L"s");
    // The untouched axis still has the identity conversion, scale 1 and offset 0.
    EXPECT_EQ(other.Scale, 1.0);
    EXPECT_EQ(other.Offset, 0.0);
  }
}

TEST_F(Engine, TheAxisStyleBitIsAddedToTheAxisOwnStyle) {
  Graph2DDrawer e;
  DWORD x = 0, y = 0;
  e.SetXAxisStyleBit();
  e.XAxis->GetStyle(&x);
  e.YAxis->GetStyle(&y);
  EXPECT_EQ(x, kXAxisKind | 0x200u);
  EXPECT_EQ(y, static_cast<DWORD>(kYAxisKind));
  e.SetYAxisStyleBit();
  // The bit is combined by OR, so setting it again leaves the style as it was; adding 0x200 a
  // second time would carry into another bit.
  e.SetXAxisStyleBit();  // twice: no other bit changes
  e.XAxis->GetStyle(&x);
  e.YAxis->GetStyle(&y);
  EXPECT_EQ(x, kXAxisKind | 0x200u);
  EXPECT_EQ(y, kYAxisKind | 0x200u);
  // Without axes nothing happens.
  e.SetAxes(nullptr, nullptr, false, false);
  e.SetXAxisStyleBit();
  e.SetXUnitConversion({2.0, 0});
}

}  // namespace
