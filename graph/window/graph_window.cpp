/*
 * Paints a two-axis graph through an off-screen bitmap, lays it out inside its window and keeps
 * its scales in step with two axis strips. Window and drawing engine are one object, so a layout
 * sets the engine's rectangle and margins directly, and painting calls straight into the engine.
 * Strip messages arrive in Receive, which passes on new transforms and then applies the visible
 * window read back from the strip. The strips have no axis until they are created along with their
 * parent, so the engine is given its axes during window set-up, not at construction.
 */
#include "graph/window/graph_window.h"

#include <algorithm>

namespace MGraph1 {

// ---- GraphWindowBase -------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(GraphWindowBase, owl::TWindow)
  EV_WM_RBUTTONDOWN,
  EV_WM_PAINT,
  EV_WM_MOUSEMOVE,
  EV_WM_SIZE,
  EV_WM_ERASEBKGND,
  EV_WM_MOUSELEAVE,
END_RESPONSE_TABLE;

GraphWindowBase::GraphWindowBase(owl::TWindow* parent, LPCWSTR title, owl::TModule* module)
    : owl::TWindow(parent, title, module) {
  // The strips are child windows that paint themselves; clipping keeps the copy from the back
  // buffer from covering them.
  Attr.Style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

GraphWindowBase::~GraphWindowBase() {
  if (BackBuffer) DeleteObject(BackBuffer);
  BackBuffer = nullptr;
  Menu.Items.clear();
}

void GraphWindowBase::Layout(const RECT&, bool invalidate) {
  if (invalidate && GetHandle()) owl::TWindow::Invalidate(invalidate);
}

void GraphWindowBase::DrawContent(owl::TDC& dc, bool, const RECT& rect) {
  FillRect(dc.GetHDC(), &rect, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
}

void GraphWindowBase::OnMouseLeave() {}

void GraphWindowBase::PaintBuffered() {
  // Made before the early returns below, because its destructor ends the paint and validates the
  // window. Without that, WM_PAINT would keep coming back.
  owl::TPaintDC dc(GetHandle());
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  const int w = client.right - client.left;
  const int h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;
  // The bitmap is kept between paints: a repaint at 400 x 300 reuses it, while a change to 400 x
  // 200 deletes it and makes a new one.
  if (BackBuffer && (BackBufferWidth != w || BackBufferHeight != h)) {
    DeleteObject(BackBuffer);
    BackBuffer = nullptr;
  }
  if (!BackBuffer) {
    // Takes the planes and colour depth of the paint DC, so that it can be selected into the
    // memory DC made compatible with it.
    BackBuffer = CreateBitmap(w, h, GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, BITSPIXEL), nullptr);
    if (!BackBuffer) return;
    BackBufferWidth = w;
    BackBufferHeight = h;
  }
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ previous = SelectObject(memory, BackBuffer);
  FillRect(memory, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  {
    owl::TDC memoryDC(memory);
    DrawContent(memoryDC, true, client);
  }
  BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  // The bitmap outlives this DC and could not be deleted later while still selected, so the old
  // object goes back in first.
  SelectObject(memory, previous);
  DeleteDC(memory);
}

void GraphWindowBase::RequestLeaveTracking() {
  if (Tracking || !GetHandle()) return;
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = GetHandle();
  track.dwHoverTime = HOVER_DEFAULT;
  // Windows drops the request once it has sent the leave message, so EvMouseLeave clears the flag
  // and the next move asks again. A failed call leaves it false and is likewise retried.
  Tracking = ::TrackMouseEvent(&track) != FALSE;
}

void GraphWindowBase::EvRButtonDown(owl::uint, const owl::TPoint& point) {
  if (!MenuEnabled) return;
  POINT screen = point;
  ::ClientToScreen(GetHandle(), &screen);
  Menu.Show(GetHandle(), screen.x, screen.y);
}

void GraphWindowBase::EvPaint() { PaintBuffered(); }

void GraphWindowBase::EvMouseMove(owl::uint, const owl::TPoint&) { RequestLeaveTracking(); }

void GraphWindowBase::EvSize(owl::uint, const owl::TSize& size) {
  // A minimised window reports 0 x 0; skipping it keeps the last usable layout.
  if (size.cx != 0 && size.cy != 0) Layout(RECT{0, 0, size.cx, size.cy}, true);
}

// Reports the background as erased, so nothing clears the window before the buffer covers it,
// which would show as flicker.
bool GraphWindowBase::EvEraseBkgnd(HDC) { return true; }

void GraphWindowBase::EvMouseLeave() {
  Tracking = false;
  OnMouseLeave();
}

// ---- GraphWindow<Graph2DDrawer> ----------------------------------------------------------------------

GraphWindow<Graph2DDrawer>::GraphWindow(owl::TWindow* parent, LPCWSTR title, owl::TModule* module)
    : GraphWindowBase(parent, title, module), Graph2DDrawer(-1, -1) {
  OwnerWindow = this;
}

GraphWindow<Graph2DDrawer>::~GraphWindow() = default;

void GraphWindow<Graph2DDrawer>::SetupWindow() {
  GraphWindowBase::SetupWindow();
  Layout(GetClientRect(), false);
}

namespace {
// The gap between a band and the plot on screen, as the views pass it when they fit margins.
constexpr LONG kScreenAxisGap = 6;
}  // namespace

// Starts from the margins in force, so a missing axis or a failed measurement keeps its own; a
// result of zero or less rejects both. With margins 40 and 30, measurements of 52 and 30 are
// stored and give true. Measuring the same again gives false, which ends the callers' loops early.
bool GraphWindow<Graph2DDrawer>::FitMargins(HDC dc) {
  LONG left = LeftMargin, bottom = BottomMargin;
  if (YAxis && FAILED(YAxis->MeasureMargin(kScreenAxisGap, dc, 0, &left))) left = LeftMargin;
  if (XAxis && FAILED(XAxis->MeasureMargin(kScreenAxisGap, dc, 0, &bottom))) bottom = BottomMargin;
  if (left <= 0 || bottom <= 0 || (left == LeftMargin && bottom == BottomMargin)) return false;
  LeftMargin = left;
  BottomMargin = bottom;
  return true;
}

void GraphWindow<Graph2DDrawer>::Layout(const RECT& r, bool invalidate) {
  if (invalidate && GetHandle()) owl::TWindow::Invalidate(invalidate);
  const RECT c = Inset(r);
  // An area smaller than the insets turns negative: with insets of 5, a width of 8 gives 3 - 5 =
  // -2, and the former layout stays. A width of 10 gives 0 and passes.
  if (c.right - c.left < 0 || c.bottom - c.top < 0) return;
  // DrawContent refits the margins against this rectangle, and the mouse hit tests derive the plot
  // from it.
  WholeRect = c;
  SetRect(c);
  // The bands as the axes measure themselves (a band's length decides its labels, so once more
  // after the first change).
  HDC screen = GetDC(nullptr);
  if (screen) {
    for (int pass = 0; pass < 2 && FitMargins(screen); ++pass) SetRect(c);
    ReleaseDC(nullptr, screen);
  }
}

void GraphWindow<Graph2DDrawer>::DrawContent(owl::TDC& dc, bool erase, const RECT& r) {
  const RECT c = Inset(r);
  // Titles, units and windows change after the layout: the bands follow them, though not
  // while one is being dragged.
  if (XDragDepth == 0 && YDragDepth == 0 && c.right > c.left && c.bottom > c.top)
    for (int pass = 0; pass < 2 && FitMargins(dc.GetHDC()); ++pass) SetRect(WholeRect);
  Graph2DDrawer::Paint(dc, erase, c);
}

// Qualified to reach the engine's method; the plain name would call this one again.
void GraphWindow<Graph2DDrawer>::OnMouseLeave() { Graph2DDrawer::OnMouseLeave(); }

// ---- Graph2DWindowBase<Graph2DDrawer> ------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(Graph2DWindowBase<Graph2DDrawer>, GraphWindowBase)
  EV_WM_LBUTTONUP,
  EV_WM_LBUTTONDOWN,
  EV_WM_MOUSEMOVE,
END_RESPONSE_TABLE;

Graph2DWindowBase<Graph2DDrawer>::Graph2DWindowBase(owl::TWindow* parent, LPCWSTR title, owl::TModule* module)
    : GraphWindow<Graph2DDrawer>(parent, title, module) {
  CreateDragScaleWindow(&XStrip, this, kXStripKind, kXStripId, 0, -1);
  CreateDragScaleWindow(&YStrip, this, kYStripKind, kYStripId, 0, -1);
  // The engine brings a receiver of its own, so the cast picks the face meant for the strips. The
  // destructor must detach this same one.
  MessSys::MessageReceiver* receiver = static_cast<StripReceiver*>(this);
  XStrip->Attach(receiver);
  YStrip->Attach(receiver);
  auto* grid = new GraphGraticule();
  grid->DisplayInfo = DisplayInfo;
  // The strips are constructed but not yet created, so both axis pointers are still null here;
  // SetupWindow hands the engine the real ones.
  grid->SetAxes(XStrip->GetAxisObject(), YStrip->GetAxisObject());
  delete Graticule;
  Graticule = grid;
}

Graph2DWindowBase<Graph2DDrawer>::~Graph2DWindowBase() {
  MessSys::MessageReceiver* receiver = static_cast<StripReceiver*>(this);
  // Detached first, so that nothing the strips send while they are torn down reaches a window
  // already being destroyed.
  if (XStrip) XStrip->Detach(receiver);
  if (YStrip) YStrip->Detach(receiver);
  // Emptying a stack runs the entries' destructors, which take the drags still open off the
  // engine's depth counts.
  XDrags.clear();
  YDrags.clear();
  delete XStrip;
  delete YStrip;
  XStrip = YStrip = nullptr;
}

void Graph2DWindowBase<Graph2DDrawer>::SetupWindow() {
  // Creates the strips, which are marked for auto-creation, so the axis objects can be asked for
  // only after this call.
  GraphWindowBase::SetupWindow();
  Layout(GetClientRect(), false);
  SetAxes(XStrip ? XStrip->GetAxisObject() : nullptr, YStrip ? YStrip->GetAxisObject() : nullptr,
          XStrip && XStrip->Notifies(), YStrip && YStrip->Notifies());
  Layout(WholeRect, false);
  // A window that is destroyed and created again passes here again; the flag keeps the first-time
  // work to one run.
  if (!SetUpDone) {
    OnFirstSetUp();
    SetUpDone = true;
  }
}

RECT Graph2DWindowBase<Graph2DDrawer>::PlotOfWhole() {
  RECT p;
  GetPlotRect(&p, WholeRect);
  return p;
}

void Graph2DWindowBase<Graph2DDrawer>::OnPress(owl::uint, const owl::TPoint& point) {
  PressPoint = point;
  ClickPending = true;
  if (!CursorsVisible || !XTransform || !YTransform || !Controller) return;
  const RECT p = PlotOfWhole();
  // The right and bottom edges are exclusive: in a plot from 50 to 250, a press at x = 249 counts
  // and one at 250 does not.
  if (point.x < p.left || point.x >= p.right || point.y < p.top || point.y >= p.bottom) return;
  if (Controller->StartDrag(point.x, point.y, p)) {
    // Capture keeps the moves and the release coming here when the pointer leaves the window in
    // mid-drag.
    if (GetHandle()) ::SetCapture(GetHandle());
    owl::TWindow::Invalidate(true);
  }
}

void Graph2DWindowBase<Graph2DDrawer>::OnDragMove(owl::uint, const owl::TPoint& point) {
  // This class handles mouse moves in place of the base class, so it must ask for the leave
  // message itself.
  RequestLeaveTracking();
  if (!XTransform || !YTransform || !Controller || !Controller->Dragged) {
    Graph2DDrawer::OnMouseMove(point.x, point.y);
    return;
  }
  const RECT p = PlotOfWhole();
  // Holds the pointer to the last pixel inside, as OnPress counts it: in a plot from 50 to 250,
  // 400 becomes 249 and 10 becomes 50. The inner max keeps the upper bound from falling below the
  // lower one in an empty plot, which std::clamp does not allow.
  const int x = std::clamp<int>(point.x, p.left, std::max(p.left, p.right - 1));
  const int y = std::clamp<int>(point.y, p.top, std::max(p.top, p.bottom - 1));
  if (CursorsVisible && Controller->DragTo(x, y, p)) owl::TWindow::Invalidate(true);
}

void Graph2DWindowBase<Graph2DDrawer>::EvLButtonUp(owl::uint keys, const owl::TPoint& point) { OnButtonUp(keys, point); }
void Graph2DWindowBase<Graph2DDrawer>::EvLButtonDown(owl::uint keys, const owl::TPoint& point) { OnPress(keys, point); }
void Graph2DWindowBase<Graph2DDrawer>::EvMouseMove(owl::uint keys, const owl::TPoint& point) { OnDragMove(keys, point); }

bool Graph2DWindowBase<Graph2DDrawer>::Receive(MessSys::Message* message) {
  auto range = [](GraphDragScaleWindow* strip, double* lower, double* upper) {
    *lower = 0;
    *upper = 1;
    // A strip without an axis writes nothing, so the preset 0 to 1 is applied.
    strip->GetRange(lower, upper);
  };
  if (auto* begin = dynamic_cast<MsgBeginDrag*>(message)) {
    const bool x = begin->StripId == kXStripId;
    if (!x && begin->StripId != kYStripId) return false;
    IGraphAxis* axis = x ? XAxis : YAxis;
    IGraphAxis*& snapshot = x ? XAxisDuringDrag : YAxisDuringDrag;
    // A begin that arrives while an earlier copy is still held replaces it, so the older reference
    // goes first.
    if (snapshot) snapshot->Release();
    snapshot = nullptr;
    IGraphAxis* face = nullptr;
    if (axis && SUCCEEDED(axis->QueryInterface(iid_of<IGraphAxis>::value, reinterpret_cast<void**>(&face))) && face) {
      face->CloneAxis(0, &snapshot);
      face->Release();
    }
    // One entry goes on for each begin. Two begins raise the depth to 2, and it takes two ends to
    // bring it to 0, when DrawContent may fit the margins again.
    if (x)
      XDrags.push_back(std::make_unique<DragEntry>(XDragDepth));
    else
      YDrags.push_back(std::make_unique<DragEntry>(YDragDepth));
    return true;
  }
  if (auto* end = dynamic_cast<MsgEndDrag*>(message)) {
    const bool x = end->StripId == kXStripId;
    if (!x && end->StripId != kYStripId) return false;
    GraphDragScaleWindow* strip = x ? XStrip : YStrip;
    if (!strip) return true;
    // An end without a begin removes nothing; the strip's range is applied all the same.
    auto& drags = x ? XDrags : YDrags;
    if (!drags.empty()) drags.pop_back();
    double lower, upper;
    range(strip, &lower, &upper);
    if (x)
      ApplyDomain(lower, upper);
    else
      ApplyRange(lower, upper);
    return true;
  }
  if (auto* scaling = dynamic_cast<MsgScalingChanged*>(message)) {
    const bool x = scaling->StripId == kXStripId;
    if (!x && scaling->StripId != kYStripId) return false;
    GraphDragScaleWindow* strip = x ? XStrip : YStrip;
    if (!strip) return true;
    double lower, upper;
    if (x) {
      if (scaling->Transform) SetXTransform(*scaling->Transform);
      if (scaling->Secondary) SetXSecondary(*scaling->Secondary);
      range(strip, &lower, &upper);
      ApplyDomain(lower, upper);
    } else {
      if (scaling->Transform) SetYTransform(*scaling->Transform);
      if (scaling->Secondary) SetYSecondary(*scaling->Secondary);
      range(strip, &lower, &upper);
      ApplyRange(lower, upper);
    }
    return true;
  }
  if (auto* autoScale = dynamic_cast<MsgAutoScale*>(message)) {
    const bool x = autoScale->StripId == kXStripId;
    if (!x && autoScale->StripId != kYStripId) return false;
    // With AutoScaleBoth, a request from either strip resets both scales to the engine's extents;
    // otherwise only the sender's axis changes.
    if (AutoScaleBoth) {
      if (YStrip) SetRange(YExtent.Lower, YExtent.Upper);
      if (XStrip) SetDomain(XExtent.Lower, XExtent.Upper);
    } else if (x) {
      SetDomain(XExtent.Lower, XExtent.Upper);
    } else {
      SetRange(YExtent.Lower, YExtent.Upper);
    }
    return true;
  }
  return false;
}

// ---- Graph2DWindow ---------------------------------------------------------------------------------

Graph2DWindow::Graph2DWindow(owl::TWindow* parent, LPCWSTR title, owl::TModule* module)
    : Graph2DWindowBase<Graph2DDrawer>(parent, title, module) {}

Graph2DWindow::~Graph2DWindow() = default;

}  // namespace MGraph1
