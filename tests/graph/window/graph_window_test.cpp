// A Graph2DWindow in a frame over a started host: its strips bound to the engine, layout on
// WM_SIZE, painting and captures at 96 and 144 DPI, a strip dragged by the mouse (one final
// rescale at the end), the drag-scale messages one by one, a cursor dragged and released
// outside the plot, the right button without a menu, the pointer shapes over line cursors, the
// overlays drawn over the window, the window id before the window exists and a strip's teardown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <owl/window.h>
#include <pl/automation.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/regional.h>

#include "graph/annotations/annotation.h"
#include "graph/cursors/queen.h"
#include "graph/plotters/xyc_plotter.h"
#include "graph/strips/drag_scale.h"
#include "graph/window/graph_window.h"
#include "host.h"

namespace {

using namespace MGraph1;
namespace automation = pl::automation;

// A pixel of a capture as a COLORREF.
COLORREF Pixel(const pl::Surface& s, int x, int y) {
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return CLR_INVALID;
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
  return RGB(p[0], p[1], p[2]);
}

class Frame final : public owl::TWindow {
 public:
  Frame() : owl::TWindow(static_cast<owl::TWindow*>(nullptr), L"graph frame") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.W = 500;
    Attr.H = 360;
  }
};

class Points : public XYCPlotData {
 public:
  bool GetSeries(int32_t, int32_t* count, const float** x, const float** y, const COLORREF**, bool* colourArray,
                 COLORREF* colour, uint32_t* flags) override {
    *count = static_cast<int32_t>(xs.size());
    *x = xs.data();
    *y = ys.data();
    *colourArray = false;
    *colour = 0x0000FF;
    *flags = kXYCMarkers | kXYCLines | kXYCFilledSquare;
    return true;
  }
  std::vector<float> xs{0, 2, 4, 6, 8, 10}, ys{1, 3, 2, 5, 4, 6};
};

// Logs the messages it hears (the scale messages of the engine and the strips' messages).
class Log : public MessSys::MessageReceiver {
 public:
  explicit Log(Graph2DDrawer& engine) : engine_(engine) {}
  bool Receive(MessSys::Message* m) override {
    if (dynamic_cast<MsgBeginDrag*>(m)) text += "begin ";
    if (dynamic_cast<MsgEndDrag*>(m)) text += "end ";
    if (dynamic_cast<MsgScalingChanged*>(m)) {
      text += "scaling ";
      depthDuringScaling = engine_.XDragDepth;
    }
    if (dynamic_cast<MsgGraph2DDrawerOnDomainChanged*>(m)) text += "domain ";
    return false;
  }
  std::string text;
  int depthDuringScaling = -1;

 private:
  Graph2DDrawer& engine_;
};

class GraphWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pl::SetVirtualClock(true);
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
  }
  void TearDown() override {
    delete frame_;  // the graph window goes with it
    automation::RunUntilIdle();
    pl::SetDisplayDpi(96, 96);
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  Graph2DWindow* Build(int w = 400, int h = 300) {
    frame_ = new Frame;
    frame_->Attr.W = w + 100;
    frame_->Attr.H = h + 60;
    auto* graph = new Graph2DWindow(frame_);
    graph->Attr.W = w;
    graph->Attr.H = h;
    EXPECT_TRUE(frame_->Create());
    automation::RunUntilIdle();
    return graph;
  }
  void Resize(Graph2DWindow* g, int w, int h) {
    g->MoveWindow(0, 0, w, h, true);
    automation::RunUntilIdle();
  }

  quellmar::Host host_;
  Frame* frame_ = nullptr;
};

TEST_F(GraphWindowTest, TheStripsAreTheEnginesAxes) {
  Graph2DWindow* g = Build();
  ASSERT_NE(g->XStrip, nullptr);
  ASSERT_NE(g->YStrip, nullptr);
  ASSERT_NE(g->XStrip->GetHandle(), nullptr);
  EXPECT_EQ(::GetDlgCtrlID(g->XStrip->GetHandle()), 100);
  EXPECT_EQ(::GetDlgCtrlID(g->YStrip->GetHandle()), 101);
  EXPECT_EQ(::GetParent(g->XStrip->GetHandle()), g->GetHandle());
  EXPECT_TRUE(g->XStrip->Advised);
  EXPECT_EQ(g->XAxis, g->XStrip->GetAxisObject());
  EXPECT_EQ(g->YAxis, g->YStrip->GetAxisObject());
  EXPECT_TRUE(g->XAxisNotifies && g->YAxisNotifies);
  EXPECT_TRUE(g->SetUpDone);
  EXPECT_EQ(g->OwnerWindow, static_cast<owl::TWindow*>(g));
  EXPECT_TRUE(g->GetStyle() & WS_CLIPCHILDREN);
  DWORD style = 0;
  g->XAxis->GetStyle(&style);
  EXPECT_EQ(style, kXStripKind);
}

TEST_F(GraphWindowTest, ObserverFaceAnswersOnlyItsInterfaces) {
  Graph2DWindow* g = Build();
  IDragScaleObserver* face = g->XStrip->ObserverFace();
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(face->QueryInterface(iid_of<IGraphAxis>::value, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(face->QueryInterface(iid_of<IDragScaleObserver>::value, &out), S_OK);
  EXPECT_EQ(out, face);
  EXPECT_EQ(face->QueryInterface(iid_of<IUnknown>::value, &out), S_OK);
  EXPECT_EQ(face->AddRef(), face->AddRef());  // not counted
  // A strip that was never created has nothing to unadvise.
  auto* loose = new GraphDragScaleWindow(nullptr, kXStripKind, 100, 0, -1);
  EXPECT_FALSE(loose->Advised);
  EXPECT_EQ(loose->GetAxisObject(), nullptr);
  double lo = 0, hi = 0;
  EXPECT_EQ(loose->GetRange(&lo, &hi), E_FAIL);
  delete loose;
}

TEST_F(GraphWindowTest, SizeChangesLayTheEngineOut) {
  Graph2DWindow* g = Build();
  struct Case {
    int w, h;
    RECT whole;  // expected afterwards
  };
  const Case cases[] = {
      {300, 200, {5, 5, 295, 195}},
      {420, 310, {5, 5, 415, 305}},
      {0, 200, {5, 5, 415, 305}},  // a zero size is ignored
      {9, 200, {5, 5, 415, 305}},  // narrower than the two insets: unchanged
      {10, 10, {5, 5, 5, 5}},
      {320, 240, {5, 5, 315, 235}},
  };
  for (const Case& c : cases) {
    Resize(g, c.w, c.h);
    EXPECT_EQ(g->WholeRect.left, c.whole.left) << c.w;
    EXPECT_EQ(g->WholeRect.right, c.whole.right) << c.w;
    EXPECT_EQ(g->WholeRect.bottom, c.whole.bottom) << c.w;
  }
  // The strips sit in the bands of the last layout.
  RECT p;
  g->GetPlotRect(&p, g->WholeRect);
  RECT band{};
  ::GetWindowRect(g->XStrip->GetHandle(), &band);
  ::MapWindowPoints(nullptr, g->GetHandle(), reinterpret_cast<POINT*>(&band), 2);
  EXPECT_EQ(band.left, p.left);
  EXPECT_EQ(band.top, p.bottom);
  EXPECT_EQ(band.bottom, g->WholeRect.bottom);
}

TEST_F(GraphWindowTest, PaintedAndCapturedAtTwoDpis) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    Graph2DWindow* g = Build(400 * dpi / 96, 300 * dpi / 96);
    auto* data = new Points;
    auto* plotter = new XYCPlotter;
    plotter->SetPlotData(data, 0, true);
    g->AddPlotter(plotter, true);
    g->SetXAxisUnits(L"s");
    g->SetYAxisUnits(L"mmHg");
    g->SetXLimits(-100, 100);
    g->SetYLimits(-100, 100);
    g->SetDomain(0, 10);
    g->SetRange(0, 7);
    // The bands as wide as the axes need at this DPI.
    HDC screen = ::GetDC(g->GetHandle());
    g->AutoFitMargins(screen, 6, 6);
    ::ReleaseDC(g->GetHandle(), screen);
    Resize(g, 400 * dpi / 96, 300 * dpi / 96);
    pl::Surface surface;
    ASSERT_TRUE(pl::CaptureWindow(g->GetHandle(), &surface));
    const std::wstring name = L"graph_window_" + std::to_wstring(dpi) + L".png";
    if (const char* dir = std::getenv("PRESSORA_GRAPH_CAPTURES"))
      pl::WriteSurfacePng(surface, (std::wstring(dir, dir + std::strlen(dir)) + L"/" + name).c_str());
    RECT p;
    g->GetPlotRect(&p, g->WholeRect);
    // The point (4, 2) carries a red square marker.
    const int px = static_cast<int>(g->XTransform->ToPixel(4, p.left));
    const int py = static_cast<int>(g->YTransform->ToPixel(2, p.top));
    EXPECT_EQ(Pixel(surface, px, py), 0x0000FFu) << dpi;
    // The insets stay white (the back buffer is filled white first).
    EXPECT_EQ(Pixel(surface, 2, 2), 0xFFFFFFu) << dpi;
    // Each strip draws labels: dark pixels in its band.
    int dark = 0;
    for (int y = p.bottom; y < g->WholeRect.bottom; ++y)
      for (int x = p.left; x < p.right; ++x)
        if (Pixel(surface, x, y) == 0) ++dark;
    EXPECT_GT(dark, 50) << dpi;
    // The y band's width fits its widest label at this DPI.
    EXPECT_GE(g->LeftMargin, 30 * dpi / 96) << dpi;
    delete frame_;
    frame_ = nullptr;
  }
}

// On screen the bands beside the plot are as wide (y) and as tall (x) as the axes measure
// themselves at the display's DPI with the titles, units and labels they show, and follow them
// when they change. Before, both stayed 60 pixels at every DPI: at 144 DPI the y band was too
// narrow for "-10" and "LVP (mmHg)" side by side, and "Time (s)" was cut at the x band's bottom.
TEST_F(GraphWindowTest, TheBandsAreTheAxesMeasuredMarginsAtEachDpi) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    Graph2DWindow* g = Build(400 * dpi / 96, 300 * dpi / 96);
    g->SetXLimits(-100, 100000);
    g->SetYLimits(-100, 100000);
    g->SetDomain(-1.5, 1);
    g->SetRange(-10, 60);
    g->SetXAxisTitle(L"Time");
    g->SetXAxisUnits(L"s");
    g->SetYAxisTitle(L"LVP");
    g->SetYAxisUnits(L"mmHg");
    ::InvalidateRect(g->GetHandle(), nullptr, TRUE);
    automation::RunUntilIdle();
    pl::Surface surface;
    ASSERT_TRUE(pl::CaptureWindow(g->GetHandle(), &surface));
    if (const char* dir = std::getenv("PRESSORA_GRAPH_CAPTURES"))
      pl::WriteSurfacePng(surface, (std::wstring(dir, dir + std::strlen(dir)) + L"/graph_bands_" +
                                    std::to_wstring(dpi) + L".png").c_str());
    HDC screen = ::GetDC(nullptr);
    LONG left = 0, bottom = 0;
    ASSERT_EQ(g->YAxis->MeasureMargin(6, screen, 0, &left), S_OK);
    ASSERT_EQ(g->XAxis->MeasureMargin(6, screen, 0, &bottom), S_OK);
    EXPECT_EQ(g->LeftMargin, left);
    EXPECT_EQ(g->BottomMargin, bottom);
    // The plot and the strips lie where those margins put them.
    RECT p;
    g->GetPlotRect(&p, g->WholeRect);
    EXPECT_EQ(p.left, g->WholeRect.left + left);
    RECT band{};
    ::GetWindowRect(g->YStrip->GetHandle(), &band);
    ::MapWindowPoints(nullptr, g->GetHandle(), reinterpret_cast<POINT*>(&band), 2);
    EXPECT_EQ(band.right, p.left);
    ::GetWindowRect(g->XStrip->GetHandle(), &band);
    ::MapWindowPoints(nullptr, g->GetHandle(), reinterpret_cast<POINT*>(&band), 2);
    EXPECT_EQ(band.bottom - band.top, bottom);
    // The x band holds its ticks, a line of labels and the caption's line: the caption's
    // lowest ink ends inside the band, above its bottom row.
    int lowest = -1;
    for (int y = band.top; y < band.bottom; ++y)
      for (int x = band.left; x < band.right; ++x)
        if ((Pixel(surface, x, y) & 0xFFu) < 0x60) lowest = y;
    EXPECT_GT(lowest, band.top + bottom / 2) << "the caption below the labels";
    EXPECT_LT(lowest, band.bottom - 1) << "the caption's last row inside the band";
    // Wider labels widen the y band at the next paint.
    g->SetRange(-100, 600);
    ::InvalidateRect(g->GetHandle(), nullptr, TRUE);
    automation::RunUntilIdle();
    LONG wider = 0;
    g->YAxis->MeasureMargin(6, screen, 0, &wider);
    ::ReleaseDC(nullptr, screen);
    EXPECT_GT(wider, left);
    EXPECT_EQ(g->LeftMargin, wider);
    delete frame_;
    frame_ = nullptr;
  }
}

TEST_F(GraphWindowTest, AStripDragRescalesOnceAtTheEnd) {
  Graph2DWindow* g = Build();
  g->SetXLimits(-1000, 1000);
  g->SetDomain(0, 10);
  automation::RunUntilIdle();
  Log log(*g);
  g->XStrip->Attach(&log);
  g->AttachScaleReceiver(&log);
  RECT p;
  g->GetPlotRect(&p, g->WholeRect);
  const POINT start = automation::ClientToScreenPoint(g->XStrip->GetHandle(), {100, 10});
  automation::MouseMove(start);
  automation::MouseDown(automation::Button::Left, start);
  automation::RunUntilIdle();
  for (int dx : {10, 20, 48}) {
    automation::MouseMove({start.x - dx, start.y});
    automation::RunUntilIdle();
  }
  automation::MouseUp(automation::Button::Left, {start.x - 48, start.y});
  automation::RunUntilIdle();
  g->XStrip->Detach(&log);
  g->DetachScaleReceiver(&log);
  // Every scaling step applies the strip's window; the end applies it once more, then no more.
  ASSERT_GE(log.text.size(), 6u);
  EXPECT_EQ(log.text.substr(0, 6), "begin ");
  const std::string tail = "scaling domain end ";
  EXPECT_EQ(log.text.substr(log.text.size() - tail.size()), tail) << log.text;
  EXPECT_EQ(log.depthDuringScaling, 1);
  EXPECT_EQ(g->XDragDepth, 0);
  EXPECT_TRUE(g->XDrags.empty());
  // Dragged 48 pixels to the left over a band of p width showing 10 units: the window moved right.
  const double shift = 48.0 * 10 / (p.right - p.left);
  EXPECT_NEAR(g->Domain.Lower, shift, 1e-6);
  EXPECT_NEAR(g->Domain.Upper, 10 + shift, 1e-6);
  EXPECT_NEAR(g->XTransform->ToPixel(shift, p.left), p.left, 1e-6);
}

TEST_F(GraphWindowTest, DragScaleMessagesOneByOne) {
  Graph2DWindow* g = Build();
  g->SetXLimits(-1000, 1000);
  g->SetYLimits(-1000, 1000);
  g->SetDomain(0, 10);
  // A begin takes a snapshot of the axis and one count of the depth.
  g->XStrip->OnBeginDrag(100);
  EXPECT_EQ(g->XDragDepth, 1);
  EXPECT_NE(g->XAxisDuringDrag, nullptr);
  g->SetDomain(3, 4);  // ignored during the drag
  EXPECT_EQ(g->Domain, (ValuePair{0, 10}));
  g->XStrip->OnEndDrag(100);
  EXPECT_EQ(g->XDragDepth, 0);
  // An end without a begin removes nothing but still applies the strip's window.
  g->ApplyDomain(1, 2);
  g->XStrip->OnEndDrag(100);
  EXPECT_EQ(g->XDragDepth, 0);
  EXPECT_EQ(g->Domain, (ValuePair{0, 10}));
  // A scaling message copies the transform and the unit conversion into the engine's cells.
  const ZELTransformPair pair{7.5, -2};
  g->XStrip->ObserverFace()->OnScalingChanged(100, 0, &pair);
  EXPECT_EQ(g->XTransform->Scale, 7.5);
  EXPECT_EQ(g->XTransform->Offset, -2);
  EXPECT_EQ(g->XSecondary->Scale, 1.0);
  // Autoscale: the extent of the strip's axis.
  g->SetXExtent(-5, 5);
  g->SetYExtent(-2, 2);
  g->XStrip->ObserverFace()->OnAutoScale(100);
  EXPECT_EQ(g->Domain, (ValuePair{-5, 5}));
  EXPECT_EQ(g->Range, (ValuePair{0, 1}));
  g->AutoScaleBoth = true;
  g->YStrip->ObserverFace()->OnAutoScale(101);
  EXPECT_EQ(g->Range, (ValuePair{-2, 2}));
  // Other strip ids are not the window's.
  for (int id : {0, 99, 102}) {
    MsgBeginDrag begin(id);
    MsgEndDrag end(id);
    MsgAutoScale autoScale(id);
    TransformPair t{1, 0};
    MsgScalingChanged scaling(&t, &t, id);
    for (MessSys::Message* m : std::initializer_list<MessSys::Message*>{&begin, &end, &autoScale, &scaling})
      EXPECT_FALSE(g->Receive(m)) << id;
  }
  EXPECT_EQ(g->XDragDepth, 0);
  EXPECT_EQ(g->YDragDepth, 0);
}

TEST_F(GraphWindowTest, ACursorDraggedAndReleasedOutsideThePlot) {
  Graph2DWindow* g = Build();
  g->SetXLimits(-1000, 1000);
  g->SetDomain(0, 100);
  auto* cursor = new QueenLineV;
  cursor->SetPosition(50, 0);
  g->AddCursor(cursor, true);
  automation::RunUntilIdle();
  RECT p;
  g->GetPlotRect(&p, g->WholeRect);
  const int x = static_cast<int>(std::lround(g->XTransform->ToPixel(50, p.left)));
  const int y = (p.top + p.bottom) / 2;
  const POINT press = automation::ClientToScreenPoint(g->GetHandle(), {x, y});
  automation::MouseMove(press);
  automation::MouseDown(automation::Button::Left, press);
  automation::RunUntilIdle();
  EXPECT_EQ(g->Controller->Dragged, cursor);
  EXPECT_EQ(::GetCapture(), g->GetHandle());
  const POINT far = automation::ClientToScreenPoint(g->GetHandle(), {p.right + 40, y});
  automation::MouseMove(far);
  automation::MouseUp(automation::Button::Left, far);
  automation::RunUntilIdle();
  EXPECT_EQ(g->Controller->Dragged, nullptr);
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_NEAR(cursor->Committed.x, g->XTransform->ToData(p.right - 1, p.left), 1e-9);
}

TEST_F(GraphWindowTest, TheRightButtonShowsNoMenuUnlessEnabled) {
  Graph2DWindow* g = Build();
  automation::ClearShownMenus();
  automation::Click(g->GetHandle(), {200, 100}, automation::Button::Right);
  automation::RunUntilIdle();
  EXPECT_TRUE(automation::ShownMenus().empty());
  struct Item : MessSys::MessageReceiver {
    bool Receive(MessSys::Message* m) override {
      if (dynamic_cast<OnMenuItemMessage*>(m)) ++chosen;
      return true;
    }
    int chosen = 0;
  } item;
  g->Menu.AddItem(1, &item, nullptr, L"Autoscale");
  g->MenuEnabled = true;
  automation::PushMenuAnswer(GraphMenu::kFirstCommand);
  automation::AdvanceClock(1000);  // not a double click
  automation::Click(g->GetHandle(), {200, 100}, automation::Button::Right);
  automation::RunUntilIdle();
  EXPECT_EQ(automation::ShownMenus().size(), 1u);
  EXPECT_EQ(item.chosen, 1);
}

// The system cursor SetCursor last set (its resource id).
UINT_PTR ShownCursor() { return automation::CurrentCursor().id; }
UINT_PTR IdOf(LPCWSTR cursor) { return reinterpret_cast<UINT_PTR>(cursor); }

TEST_F(GraphWindowTest, ThePointerShowsWhichWayALineCursorMoves) {
  Graph2DWindow* g = Build();
  g->SetXLimits(-1000, 1000);
  g->SetYLimits(-1000, 1000);
  g->SetDomain(0, 100);
  g->SetRange(0, 10);
  auto* vertical = new QueenLineVLabelled;
  vertical->SetPosition(30, 0);
  auto* horizontal = new QueenLineH;
  horizontal->SetPosition(0, 5);
  auto* blob = new QueenBlob;
  blob->SetPosition(80, 2);
  g->AddCursor(vertical, true);
  g->AddCursor(horizontal, true);
  g->AddCursor(blob, true);
  automation::RunUntilIdle();
  RECT p;
  g->GetPlotRect(&p, g->WholeRect);
  auto px = [&](double x) { return static_cast<int>(std::lround(g->XTransform->ToPixel(x, p.left))); };
  auto py = [&](double y) { return static_cast<int>(std::lround(g->YTransform->ToPixel(y, p.top))); };
  struct Case {
    const char* what;
    POINT at;
    LPCWSTR shape;
  };
  const Case cases[] = {
      {"on the vertical line", {px(30), py(8)}, IDC_SIZEWE},
      {"on the horizontal line", {px(60), py(5)}, IDC_SIZENS},
      {"on a cursor that is no line", {px(80), py(2)}, IDC_ARROW},
      {"away from every cursor", {px(60), py(8)}, IDC_ARROW},
      {"level with the horizontal line, left of the plot", {p.left - 5, py(5)}, IDC_ARROW},
  };
  g->CursorShapesEnabled = true;
  g->Controller->HitLimit = 25;  // within 5 pixels (the controller's own limit takes any distance)
  for (const Case& c : cases) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    g->OnMouseMove(c.at.x, c.at.y);
    EXPECT_EQ(ShownCursor(), IdOf(c.shape)) << c.what;
  }
  // Shapes not enabled, or the cursors hidden: the pointer is left as it is.
  struct Off {
    bool shapes, cursors;
  };
  for (const Off& off : {Off{false, true}, Off{true, false}}) {
    g->CursorShapesEnabled = off.shapes;
    g->CursorsVisible = off.cursors;
    ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    g->OnMouseMove(px(30), py(8));
    EXPECT_EQ(ShownCursor(), IdOf(IDC_WAIT)) << off.shapes << off.cursors;
  }
}

// An overlay that reports a change on every move when told to and draws one pixel.
class PixelOverlay : public BasicAnnotation {
 public:
  bool OnMouseMove(int32_t, int32_t, const RECT&, const RECT&) override { return changes; }
  bool DrawsReversibly() override { return reversible; }
  void OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) override {
    ++draws;
    ::SetPixel(dc.GetHDC(), plot.left + 3, plot.top + 3, 0x00FF00);
  }
  bool changes = true;
  bool reversible = true;
  int draws = 0;
};

TEST_F(GraphWindowTest, OverlaysAreDrawnOverTheGraphOrTheWindowRepainted) {
  struct Case {
    const char* what;
    bool changes, reversible, visible;
    int drawnAtOnce;  // draws made by the move itself
    bool invalidated;
  };
  const Case cases[] = {
      {"a reversible change is drawn on the window at once", true, true, true, 1, false},
      {"a change that cannot be undone repaints the window", true, false, true, 0, true},
      {"no change, nothing", false, true, true, 0, false},
      {"hidden overlays are not drawn", true, true, false, 0, false},
  };
  for (const Case& c : cases) {
    Graph2DWindow* g = Build();
    auto* overlay = new PixelOverlay;
    overlay->changes = c.changes;
    overlay->reversible = c.reversible;
    g->AddOverlay(overlay, true);
    g->OverlaysVisible = c.visible;
    ::InvalidateRect(g->GetHandle(), nullptr, FALSE);
    automation::RunUntilIdle();
    const int painted = overlay->draws;
    EXPECT_EQ(painted > 0, c.visible) << c.what;  // the paints drew the overlays
    ASSERT_FALSE(::GetUpdateRect(g->GetHandle(), nullptr, FALSE)) << c.what;
    RECT p;
    g->GetPlotRect(&p, g->WholeRect);
    EXPECT_EQ(g->OnMouseMove(p.left + 20, p.top + 20), c.changes) << c.what;
    EXPECT_EQ(overlay->draws - painted, c.drawnAtOnce) << c.what;
    EXPECT_EQ(::GetUpdateRect(g->GetHandle(), nullptr, FALSE) != FALSE, c.invalidated) << c.what;
    if (c.drawnAtOnce) {
      pl::Surface shot;
      ASSERT_TRUE(pl::CaptureWindow(g->GetHandle(), &shot));
      EXPECT_EQ(Pixel(shot, p.left + 3, p.top + 3), 0x00FF00u) << c.what;
    }
    // A paint draws them over the cached graph again.
    ::InvalidateRect(g->GetHandle(), nullptr, FALSE);
    automation::RunUntilIdle();
    EXPECT_EQ(overlay->draws - painted - c.drawnAtOnce, c.visible ? 1 : 0) << c.what;
    delete frame_;
    frame_ = nullptr;
    automation::RunUntilIdle();
  }
}

TEST_F(GraphWindowTest, MessagesCarryTheWindowIdBeforeAndAfterTheWindowExists) {
  frame_ = new Frame;
  auto* g = new Graph2DWindow(frame_);
  g->Attr.Id = 321;
  struct Leaves : MessSys::MessageReceiver {
    bool Receive(MessSys::Message* m) override {
      if (dynamic_cast<MouseLeaveMsg*>(m)) ids.push_back(m->SourceId);
      return false;
    }
    std::vector<int32_t> ids;
  } leaves;
  g->AttachMouseReceiver(&leaves);
  g->Graph2DDrawer::OnMouseLeave();
  ASSERT_TRUE(frame_->Create());
  automation::RunUntilIdle();
  g->Graph2DDrawer::OnMouseLeave();
  g->DetachMouseReceiver(&leaves);
  EXPECT_EQ(leaves.ids, (std::vector<int32_t>{321, 321}));
  Graph2DDrawer alone;
  EXPECT_EQ(alone.WindowId(), 0);
}

TEST_F(GraphWindowTest, ADeletedStripTakesItsWindowEvenWhileItsAxisIsHeld) {
  Graph2DWindow* g = Build();
  GraphDragScaleWindow* strip = g->XStrip;
  const HWND window = strip->GetHandle();
  ASSERT_TRUE(::IsWindow(window));
  IGraphAxis* axis = strip->GetAxisObject();
  ASSERT_NE(axis, nullptr);
  axis->AddRef();  // as the engine holds it
  g->XStrip->Detach(static_cast<StripReceiver*>(g));
  g->XStrip = nullptr;
  delete strip;
  EXPECT_FALSE(::IsWindow(window));
  // The axis outlives the strip's window and goes with its last reference.
  DWORD style = 0;
  EXPECT_EQ(axis->GetStyle(&style), S_OK);
  axis->Release();
  // A strip whose window was never created goes without one.
  GraphDragScaleWindow* unmade = nullptr;
  CreateDragScaleWindow(&unmade, g, kXStripKind, 100, 0, -1);
  ASSERT_NE(unmade, nullptr);
  EXPECT_FALSE(unmade->Advised);
  delete unmade;
}

}  // namespace
