/*
 * Runs a two-dimensional graph with an x and a y axis, from layout through painting to mouse
 * input. SetRect cuts off the margins, gives the axes their bands and copies their transforms into
 * shared cells that the attached drawers point to. SetDomain and SetRange go to the axis and,
 * unless it is flagged as notifying, on through ApplyDomain and ApplyRange to the drawers and
 * message receivers. Paint keeps grid, axes and plotters in a cached bitmap and draws cursors and
 * overlays over it on the window, while Render draws straight into the given device context.
 */
#include "graph/graph2d/graph2d_drawer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "graph/axis/axis_service.h"
#include "graph/cursors/draw_tools.h"

namespace MGraph1 {

namespace {

// Brings a 64-bit sum or difference of coordinates into the int range, so callers can compute in
// int64_t and clamp at the end instead of overflowing.
int Clamp32(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

// Drops the held reference and clears the pointer, so a second call does nothing.
void Release(IGraphAxis*& axis) {
  if (axis) axis->Release();
  axis = nullptr;
}

// Asks the axis for an optional interface and gives null when the axis is null or refuses it. A
// returned pointer carries its own reference, which the caller must release.
template <class Face>
Face* QueryFace(IGraphAxis* axis) {
  Face* face = nullptr;
  if (!axis || FAILED(axis->QueryInterface(iid_of<Face>::value, reinterpret_cast<void**>(&face)))) return nullptr;
  return face;
}

// The null first argument means that this call carries only the text; the conversion pair is sent
// separately in SetAxes.
void SetAxisUnitsText(IGraphAxis* axis, const std::wstring& text) {
  if (!axis) return;
  ORV::String s(text.c_str());
  axis->SetUnits(nullptr, s.Rep());
}

void SetAxisTitleText(IGraphAxis* axis, const std::wstring& text) {
  if (!axis) return;
  ORV::String s(text.c_str());
  axis->SetTitle(s.Rep());
}

// ZELAxisWindow takes the upper end first, the reverse of ValuePair: an extent of {0, 1} is sent
// as {1, 0}.
void SetAxisExtent(IGraphAxis* axis, const ValuePair& extent) {
  if (!axis) return;
  const ZELAxisWindow window{extent.Upper, extent.Lower};
  axis->SetExtent(&window);
}

void CopyPair(TransformPair* cell, const TransformPair& pair) {
  if (cell) *cell = pair;
}

}  // namespace

Graph2DDrawer::Graph2DDrawer() { Initialise(0, 0); }

Graph2DDrawer::Graph2DDrawer(LONG xAxisId, LONG yAxisId) { Initialise(xAxisId, yAxisId); }

// Drawers and controller go before the transform cells they point to. Drawers that are not owned
// are left alone and still hold those pointers afterwards, so they must get other transforms
// before they draw again.
Graph2DDrawer::~Graph2DDrawer() {
  for (auto& entry : Overlays)
    if (entry.owned) delete entry.overlay;
  Overlays.clear();
  ClearPlotters();
  Release(XAxis);
  Release(YAxis);
  if (Cache) DeleteObject(Cache);
  Cache = nullptr;
  Release(XAxisDuringDrag);
  Release(YAxisDuringDrag);
  delete Graticule;
  delete Controller;
  delete XTransform;
  delete YTransform;
  delete XSecondary;
  delete YSecondary;
}

// Puts the settings to their defaults and creates a pair of axes; both constructors run through
// it. The pointers deleted here must be null or valid on entry, and no plotter or overlay may be
// attached, since it would keep pointers to the deleted cells.
void Graph2DDrawer::Initialise(LONG xAxisId, LONG yAxisId) {
  delete Graticule;
  Graticule = new GraphGraticule();
  // The cells are allocated once here and later changes are written into them, which is what lets
  // the drawers share them by pointer.
  for (TransformPair** cell : {&XTransform, &YTransform, &XSecondary, &YSecondary}) {
    delete *cell;
    *cell = new TransformPair{1.0, 0.0};
  }
  LeftMargin = BottomMargin = 60;
  Domain = {0, 1};
  Range = {0, 1};
  XExtent = {0, 1};
  YExtent = {-1, 1};
  XLimits = YLimits = {-1, 1};
  // In these pairs Lower holds the span and Upper the origin, so the default is a span of 1 at
  // origin 0.
  XMinSpan = YMinSpan = {1, 0};
  XMinSpanSet = YMinSpanSet = false;
  CollectHintsAlways = XScaleFace = YScaleFace = false;
  XUnits = YUnits = L"Units";
  XTitle.clear();
  YTitle.clear();
  XAxisShown = YAxisShown = false;
  XMinimumSpan = YMinimumSpan = 0;
  XUnitScale = YUnitScale = 1.0;
  AutoScaleBoth = false;
  if (Cache) DeleteObject(Cache);
  Cache = nullptr;
  CacheSize = {0, 0};
  CacheDirty = true;
  CursorFontSize = 8;
  CursorShapesEnabled = false;
  delete Controller;
  Controller = new QueenController();
  // Needs the cells, Domain and Range set above, which it hands to the new controller.
  ConfigureController();
  OverlaysVisible = CursorsVisible = GridShown = AxesShown = PlottersShown = true;
  IGraphAxis* x = nullptr;
  IGraphAxis* y = nullptr;
  CreateAxisObject(&x, 0, xAxisId, kXAxisKind);
  CreateAxisObject(&y, 0, yAxisId, kYAxisKind);
  // SetAxes takes its own references, so the ones from creation are released right after it.
  SetAxes(x, y, false, false);
  if (x) x->Release();
  if (y) y->Release();
}

// Brings a new controller in line with the engine. The cells are passed without the owned flag, so
// the controller borrows them and deleting it leaves them in place.
void Graph2DDrawer::ConfigureController() {
  Controller->FontSize = CursorFontSize;
  for (auto& held : Controller->Held) held.cursor->FontSize = CursorFontSize;
  Controller->SetXWindow(Domain.Lower, Domain.Upper);
  Controller->SetYWindow(Range.Lower, Range.Upper);
  Controller->SetXTransform(XTransform);
  Controller->SetYTransform(YTransform);
  Controller->SetXSecondary(XSecondary);
  Controller->SetYSecondary(YSecondary);
}

// Replaces both axes and sends them the stored settings. The two flags decide whether SetDomain
// and SetRange apply a new window themselves or only pass it to the axis.
void Graph2DDrawer::SetAxes(IGraphAxis* xAxis, IGraphAxis* yAxis, bool xNotifies, bool yNotifies) {
  XAxisNotifies = xNotifies;
  YAxisNotifies = yNotifies;
  // New references are taken before the old ones are dropped, so an axis that is passed in again
  // is not destroyed in between.
  if (xAxis) xAxis->AddRef();
  if (yAxis) yAxis->AddRef();
  Release(XAxis);
  Release(YAxis);
  XAxis = xAxis;
  YAxis = yAxis;
  // The same scale goes into the secondary cell for the drawers and to the axis, so both show the
  // same units: with XUnitScale 1000 a value of 0.002 becomes 2.
  const TransformPair xs{XUnitScale, 0};
  *XSecondary = xs;
  if (XAxis) {
    const ZELTransformPair pair{xs.Scale, xs.Offset};
    XAxis->SetUnits(&pair, nullptr);
  }
  const TransformPair ys{YUnitScale, 0};
  *YSecondary = ys;
  if (YAxis) {
    const ZELTransformPair pair{ys.Scale, ys.Offset};
    YAxis->SetUnits(&pair, nullptr);
  }
  ApplyAxisSettings();
}

// Sends the stored settings to the axes, which makes it the step that brings a newly set axis up
// to date. The block needs both axes; with one missing, only the domain and range are set.
void Graph2DDrawer::ApplyAxisSettings() {
  if (XAxis && YAxis) {
    SetAxisUnitsText(XAxis, XUnits);
    SetAxisUnitsText(YAxis, YUnits);
    SetAxisTitleText(XAxis, XTitle);
    SetAxisTitleText(YAxis, YTitle);
    XAxis->SetLimits(XLimits.Upper, XLimits.Lower);
    YAxis->SetLimits(YLimits.Upper, YLimits.Lower);
    SetAxisExtent(XAxis, XExtent);
    SetAxisExtent(YAxis, YExtent);
    if (XMinSpanSet) XAxis->SetMinSpan(XMinSpan.Lower, XMinSpan.Upper);
    if (YMinSpanSet) YAxis->SetMinSpan(YMinSpan.Lower, YMinSpan.Upper);
    if (XScaleFace)
      if (auto* scale = QueryFace<IGraphAxisScale>(XAxis)) {
        // The scale interface takes the span and the lower end: an extent of {-1, 1} would be sent
        // as (2, -1).
        scale->SetScale(XExtent.Upper - XExtent.Lower, XExtent.Lower);
        scale->Release();
      }
    if (YScaleFace)
      if (auto* scale = QueryFace<IGraphAxisScale>(YAxis)) {
        scale->SetScale(YExtent.Upper - YExtent.Lower, YExtent.Lower);
        scale->Release();
      }
    // These calls may widen limits and windows, so they run before the final SetDomain and
    // SetRange, which then send what is left in Domain and Range.
    SetMinXSpan(XMinimumSpan);
    SetMinYSpan(YMinimumSpan);
  }
  SetDomain(Domain.Lower, Domain.Upper);
  SetRange(Range.Lower, Range.Upper);
}

// ---- setters of the axis settings --------------------------------------------------------------

void Graph2DDrawer::SetXAxisUnits(const wchar_t* text) {
  // A null text is stored as an empty one. The stored copy lets ApplyAxisSettings send the text
  // again when the axis is replaced.
  XUnits = text ? text : L"";
  SetAxisUnitsText(XAxis, XUnits);
}
void Graph2DDrawer::SetYAxisUnits(const wchar_t* text) {
  YUnits = text ? text : L"";
  SetAxisUnitsText(YAxis, YUnits);
}
void Graph2DDrawer::SetXAxisTitle(const wchar_t* text) {
  XTitle = text ? text : L"";
  SetAxisTitleText(XAxis, XTitle);
}
void Graph2DDrawer::SetYAxisTitle(const wchar_t* text) {
  YTitle = text ? text : L"";
  SetAxisTitleText(YAxis, YTitle);
}
void Graph2DDrawer::SetXExtent(double lower, double upper) {
  XExtent = {lower, upper};
  SetAxisExtent(XAxis, XExtent);
}
void Graph2DDrawer::SetYExtent(double lower, double upper) {
  YExtent = {lower, upper};
  SetAxisExtent(YAxis, YExtent);
}
void Graph2DDrawer::SetXLimits(double lower, double upper) {
  XLimits = {lower, upper};
  // The axis takes the upper limit first, unlike this setter.
  if (XAxis) XAxis->SetLimits(upper, lower);
}
void Graph2DDrawer::SetYLimits(double lower, double upper) {
  YLimits = {lower, upper};
  if (YAxis) YAxis->SetLimits(upper, lower);
}
// The pair is stored even when on is false, but nothing is sent to the axis then, so switching the
// setting off takes effect only by not sending it to the next axis.
void Graph2DDrawer::SetXMinSpanSetting(double span, double origin, bool on) {
  XMinSpanSet = on;
  XMinSpan = {span, origin};
  if (on && XAxis) XAxis->SetMinSpan(span, origin);
}
void Graph2DDrawer::SetYMinSpanSetting(double span, double origin, bool on) {
  YMinSpanSet = on;
  YMinSpan = {span, origin};
  if (on && YAxis) YAxis->SetMinSpan(span, origin);
}
void Graph2DDrawer::SetXAxisStyleBit() {
  DWORD style = 0;
  // The bit is added to the style just read, so the other bits are kept; if the style cannot be
  // read, nothing is written.
  if (XAxis && SUCCEEDED(XAxis->GetStyle(&style))) XAxis->SetStyle(style | 0x200);
}
void Graph2DDrawer::SetYAxisStyleBit() {
  DWORD style = 0;
  if (YAxis && SUCCEEDED(YAxis->GetStyle(&style))) YAxis->SetStyle(style | 0x200);
}

// Lets the axes measure the room they need: the x axis gives the bottom margin, the y axis the
// left one. A failed measurement keeps the former margin. The closing SetRect is needed to move
// the bands and transforms to the new margins.
void Graph2DDrawer::AutoFitMargins(HDC dc, LONG yGap, LONG xGap) {
  LONG pixels = 0;
  if (XAxis && SUCCEEDED(XAxis->MeasureMargin(xGap, dc, 0, &pixels))) BottomMargin = pixels;
  pixels = 0;
  if (YAxis && SUCCEEDED(YAxis->MeasureMargin(yGap, dc, 0, &pixels))) LeftMargin = pixels;
  SetRect(WholeRect);
}

void Graph2DDrawer::SetXAxisVisible(bool on) {
  if (!XAxis) return;
  XAxis->SetVisible(on ? VARIANT_TRUE : VARIANT_FALSE);
  XAxisShown = on;
}
void Graph2DDrawer::SetYAxisVisible(bool on) {
  if (!YAxis) return;
  YAxis->SetVisible(on ? VARIANT_TRUE : VARIANT_FALSE);
  YAxisShown = on;
}

// Reads the units text and hands it back with the new pair, so changing the conversion keeps the
// text. GetUnits gives a reference to the text, which is released here; the pair it reads is not
// used.
void Graph2DDrawer::SetXUnitConversion(const TransformPair& pair) {
  if (!XAxis) return;
  ZELTransformPair conversion{1.0, 0};
  IORVString* text = nullptr;
  XAxis->GetUnits(&conversion, &text);
  const ZELTransformPair next{pair.Scale, pair.Offset};
  XAxis->SetUnits(&next, text);
  if (text) text->Release();
}
void Graph2DDrawer::SetYUnitConversion(const TransformPair& pair) {
  if (!YAxis) return;
  ZELTransformPair conversion{1.0, 0};
  IORVString* text = nullptr;
  YAxis->GetUnits(&conversion, &text);
  const ZELTransformPair next{pair.Scale, pair.Offset};
  YAxis->SetUnits(&next, text);
  if (text) text->Release();
}

// ---- simple queries ------------------------------------------------------------------------

void Graph2DDrawer::SetDisplayInfo(const GraphDisplayInfo& info) {
  DisplayInfo = info;
  if (Graticule) Graticule->DisplayInfo = info;
}
GraphDisplayInfo Graph2DDrawer::GetDisplayInfo() { return DisplayInfo; }

// Asks Windows for a repaint only. The cached bitmap is drawn anew just when CacheDirty is set or
// a plotter calls for it.
void Graph2DDrawer::Invalidate() {
  if (OwnerWindow && OwnerWindow->GetHandle()) ::InvalidateRect(OwnerWindow->GetHandle(), nullptr, TRUE);
}

int32_t Graph2DDrawer::WindowId() const {
  // Before its window exists the owner answers the id it will be created with.
  return OwnerWindow ? OwnerWindow->GetId() : 0;
}

void Graph2DDrawer::GetDomain(double* lower, double* upper) {
  if (lower) *lower = Domain.Lower;
  if (upper) *upper = Domain.Upper;
}
void Graph2DDrawer::GetRange(double* lower, double* upper) {
  if (lower) *lower = Range.Lower;
  if (upper) *upper = Range.Upper;
}
void Graph2DDrawer::GetXExtent(double* lower, double* upper) {
  if (lower) *lower = XExtent.Lower;
  if (upper) *upper = XExtent.Upper;
}
void Graph2DDrawer::GetYExtent(double* lower, double* upper) {
  if (lower) *lower = YExtent.Lower;
  if (upper) *upper = YExtent.Upper;
}
void Graph2DDrawer::GetXLimits(double* lower, double* upper) {
  if (lower) *lower = XLimits.Lower;
  if (upper) *upper = XLimits.Upper;
}
void Graph2DDrawer::GetYLimits(double* lower, double* upper) {
  if (lower) *lower = YLimits.Lower;
  if (upper) *upper = YLimits.Upper;
}
std::wstring Graph2DDrawer::GetXUnits() { return XUnits; }
std::wstring Graph2DDrawer::GetYUnits() { return YUnits; }
std::wstring Graph2DDrawer::GetXTitle() { return XTitle; }
std::wstring Graph2DDrawer::GetYTitle() { return YTitle; }

// Cuts the left and bottom margins off r. With both margins 60, {0, 0, 400, 300} gives {60, 0,
// 400, 240}. If r is too small one pixel is kept: a width of 40 gives left 60 and right 61, while
// a height of 50 gives bottom -10 and pushes the top up to -11.
void Graph2DDrawer::GetPlotRect(RECT* out, const RECT& r) {
  if (!out) return;
  const int left = Clamp32(static_cast<int64_t>(r.left) + LeftMargin);
  const int right = Clamp32(std::max<int64_t>(r.right, static_cast<int64_t>(left) + 1));
  const int bottom = Clamp32(static_cast<int64_t>(r.bottom) - BottomMargin);
  const int top = static_cast<int>(std::min<int64_t>(r.top, static_cast<int64_t>(bottom) - 1));
  *out = {left, top, right, bottom};
}

void Graph2DDrawer::GetOuterRect(RECT* out, const RECT& whole) {
  if (out) *out = whole;
}

// ---- layout ------------------------------------------------------------------------------------

void Graph2DDrawer::SetRect(const RECT& r) {
  if (static_cast<int64_t>(r.right) - r.left < 1 || static_cast<int64_t>(r.bottom) - r.top < 1) return;
  CacheDirty = true;
  layout_ = r;
  RECT p;
  GetPlotRect(&p, r);
  if (XAxis) {
    const RECT band{p.left, p.bottom, p.right, r.bottom};
    XAxis->SetAxisRect(&band);
    ZELTransformPair pair{1.0, 0};
    // Read after SetAxisRect so that the transform belongs to the new band. Writing it into the
    // shared cell brings it to the drawers without a call to them.
    XAxis->GetTransform(nullptr, &pair);
    SetXTransform(TransformPair{pair.Scale, pair.Offset});
  }
  if (YAxis) {
    const RECT band{r.left, p.top, p.left, p.bottom};
    YAxis->SetAxisRect(&band);
    ZELTransformPair pair{1.0, 0};
    YAxis->GetTransform(nullptr, &pair);
    SetYTransform(TransformPair{pair.Scale, pair.Offset});
  }
  ForEachDrawer(DrawerOperation::SetPlotSize, static_cast<double>(p.right) - p.left,
                static_cast<double>(p.bottom) - p.top);
}

void Graph2DDrawer::OnFirstSetUp() {}

// Applies one operation to plotters, overlays, the controller and the cursors in its Order. The
// meaning of a and b depends on the operation: width and height, or lower and upper end.
void Graph2DDrawer::ForEachDrawer(DrawerOperation operation, double a, double b) {
  auto apply = [&](GraphDrawer* d) {
    if (!d) return;
    switch (operation) {
      case DrawerOperation::SetPlotSize:
        d->SetPlotSize(static_cast<int32_t>(a), static_cast<int32_t>(b));
        break;
      case DrawerOperation::SetXWindow:
        d->SetXWindow(a, b);
        break;
      case DrawerOperation::SetYWindow:
        d->SetYWindow(a, b);
        break;
    }
  };
  for (int32_t i = 0; i < PlotterCount(); ++i) apply(PlotterAt(i));
  for (auto& entry : Overlays) apply(entry.overlay);
  if (Controller) {
    apply(Controller);
    for (Queen* cursor : Controller->Order) apply(cursor);
  }
}

// ---- painting ----------------------------------------------------------------------------------

bool Graph2DDrawer::AxesRepaintable() {
  if (!XAxis || !YAxis) return false;
  DWORD xs = 0, ys = 0;
  if (FAILED(XAxis->GetStyle(&xs)) || FAILED(YAxis->GetStyle(&ys))) return false;
  return (xs & ZEL_AXIS_REPAINTABLE) && (ys & ZEL_AXIS_REPAINTABLE);
}

// The argument which is a bit mask: 1 for the x axis, 2 for the y axis, 3 for both. With the
// layout at (10, 20) and a bitmap starting at (0, 0), the origin moves by (-10, -20), so the bands
// land in their place inside the bitmap. Fill whitens a band first, for drawing over an old
// picture.
void Graph2DDrawer::DrawAxisBands(HDC dc, const RECT& rect, bool fill, int which) {
  // The bands lie where the last layout put them; the dc shows `rect` at its place.
  const int dx = Clamp32(static_cast<int64_t>(rect.left) - layout_.left);
  const int dy = Clamp32(static_cast<int64_t>(rect.top) - layout_.top);
  POINT previous{0, 0};
  OffsetViewportOrgEx(dc, dx, dy, &previous);
  IGraphAxis* axes[2] = {XAxis, YAxis};
  for (int i = 0; i < 2; ++i) {
    if (!(which & (1 << i)) || !axes[i]) continue;
    if (fill) {
      if (auto* ticks = QueryFace<IGraphAxisTicks>(axes[i])) {
        RECT band{};
        if (SUCCEEDED(ticks->GetRect(&band))) FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ticks->Release();
      }
    }
    axes[i]->Draw(dc, nullptr, 0xFFFF);
  }
  // Later drawing on this context expects the unshifted origin.
  SetViewportOrgEx(dc, previous.x, previous.y, nullptr);
}

// Refreshes the cached bitmap if needed, copies it to the window and draws the moving parts on
// top. The begin and end messages enclose the work for the redraw receivers; an empty rectangle
// returns before either is sent.
void Graph2DDrawer::Paint(owl::TDC& tdc, bool erase, const RECT& r) {
  const int width = Clamp32(static_cast<int64_t>(r.right) - r.left);
  const int height = Clamp32(static_cast<int64_t>(r.bottom) - r.top);
  if (width <= 0 || height <= 0) return;
  HDC dc = tdc.GetHDC();
  const bool repaintable = AxesRepaintable();
  HDC memory = CreateCompatibleDC(dc);
  RECT p;
  GetPlotRect(&p, r);
  RedrawInfo info{width, height, p, Domain.Lower, Domain.Upper, Range.Lower, Range.Upper};
  // The message points to a local variable, so receivers may use info only during the broadcast.
  MsgGraph2DDrawerNotifyBeginRedraw begin(WindowId(), &info);
  RedrawSender.Broadcast(&begin);
  for (auto& entry : Overlays)
    if (entry.overlay) entry.overlay->OnPaintBegin();
  if (Cache && (CacheSize.cx != width || CacheSize.cy != height)) {
    DeleteObject(Cache);
    Cache = nullptr;
  }
  if (!Cache) {
    // Planes and colour depth are taken from dc so that the bitmap can be selected into the
    // compatible memory context. A new bitmap holds no picture yet, hence the dirty flag.
    Cache = CreateBitmap(width, height, GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, BITSPIXEL), nullptr);
    CacheSize = {width, height};
    CacheDirty = true;
  }
  bool force = false;
  // The two answers differ in how long they last: NeedsRedraw marks the cache, which stays marked
  // until it has been drawn, while NeedsFullRedraw forces this paint only. Hidden plotters are not
  // asked.
  if (!CacheDirty) {
    for (auto& entry : Plotters) {
      if (!entry.plotter || !entry.plotter->Visible) continue;
      if (entry.plotter->NeedsRedraw()) CacheDirty = true;
      if (entry.plotter->NeedsFullRedraw()) force = true;
    }
  }
  HGDIOBJ previousBitmap = memory && Cache ? SelectObject(memory, Cache) : nullptr;
  if (memory && Cache) {
    owl::TDC memoryDC(memory);
    const RECT whole{0, 0, width, height};
    if (CacheDirty || force) {
      DrawGraph(memoryDC, memoryDC, erase, whole);
      CacheDirty = false;
    } else if (repaintable && AxesShown && (XDragDepth > 0 || YDragDepth > 0)) {
      // During a drag the cached graph is kept and only the band of the dragged axis is drawn
      // again, whitened first because its old picture is still in the bitmap.
      DrawAxisBands(memory, whole, true, (XDragDepth > 0 ? 1 : 0) | (YDragDepth > 0 ? 2 : 0));
    }
    BitBlt(dc, r.left, r.top, width, height, memory, 0, 0, SRCCOPY);
    // The bitmap must leave the context before the context is deleted and before a later paint
    // deletes the bitmap, since GDI does not delete a bitmap that is still selected.
    SelectObject(memory, previousBitmap);
  }
  if (memory) DeleteDC(memory);
  // Cursors and overlays are drawn on the window after the copy and do not enter the cache, so
  // moving them leaves the cached picture usable.
  if (CursorsVisible && Controller) Controller->ChainDraw(tdc, tdc, p, p);
  if (OverlaysVisible) DrawOverlays(tdc, tdc, p, p);
  MsgGraph2DDrawerNotifyEndRedraw end(WindowId());
  RedrawSender.Broadcast(&end);
}

// Draws from the bottom up, later steps covering earlier ones: white fill, axis bands, grid, axis
// lines, plotters. Paint calls it for the cache, Render for the target itself.
void Graph2DDrawer::DrawGraph(owl::TDC& tdc, owl::TDC& reference, bool erase, const RECT& r) {
  // Done once, before the first drawing. From then on SetMinXSpan and SetMinYSpan also send their
  // span to the axis.
  if (!SetUpDone) {
    OnFirstSetUp();
    SetUpDone = true;
  }
  HDC dc = tdc.GetHDC();
  if (erase) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (AxesShown && AxesRepaintable()) DrawAxisBands(dc, r, false, 3);
  RECT p;
  GetPlotRect(&p, r);
  if (DisplayInfo.Visible && GridShown && Graticule) {
    Graticule->DisplayInfo = DisplayInfo;
    // While an axis is being dragged, the grid follows the axis object held for the drag, if there
    // is one.
    Graticule->SetAxes(XDragDepth >= 1 && XAxisDuringDrag ? XAxisDuringDrag : XAxis,
                       YDragDepth >= 1 && YAxisDuringDrag ? YAxisDuringDrag : YAxis);
    Graticule->Plot = p;
    Graticule->Draw(dc, reference.GetHDC(), &r);
  }
  if (AxesShown) {
    MoveToEx(dc, p.left, p.top, nullptr);
    // The bottom of a RECT is exclusive, so bottom - 1 puts the line on the last pixel row inside
    // the plot.
    LineTo(dc, p.left, p.bottom - 1);
    LineTo(dc, p.right, p.bottom - 1);
  }
  if (PlottersShown) DrawPlotters(tdc, reference, p, p);
}

// Visible is checked here because ChainDraw does not look at it. It counts for the head of a
// chain: a hidden head also hides the drawers behind it.
void Graph2DDrawer::DrawPlotters(owl::TDC& dc, owl::TDC& reference, const RECT& plot, const RECT& update) {
  for (size_t i = 0; i < Plotters.size(); ++i) {
    Plotter* plotter = Plotters[i].plotter;
    if (plotter && plotter->Visible) plotter->ChainDraw(dc, reference, plot, update);
  }
}

void Graph2DDrawer::DrawOverlays(owl::TDC& dc, owl::TDC& reference, const RECT& plot, const RECT& update) {
  for (size_t i = 0; i < Overlays.size(); ++i)
    if (Overlays[i].overlay) Overlays[i].overlay->ChainDraw(dc, reference, plot, update);
}

// Draws the whole graph into tdc without the cache. The layout stays on r afterwards, so SetRect
// must be called with the window's rectangle before the window is painted again.
void Graph2DDrawer::Render(owl::TDC& tdc, owl::TDC& reference, const RECT& r) {
  SetRect(r);
  HDC dc = tdc.GetHDC();
  const bool axes = AxesShown && XAxis && YAxis;
  if (axes) {
    XAxis->Draw(dc, reference.GetHDC(), 0);
    YAxis->Draw(dc, reference.GetHDC(), 0);
  }
  DrawGraph(tdc, reference, true, r);
  RECT p;
  GetPlotRect(&p, r);
  if (CursorsVisible && Controller) Controller->ChainDraw(tdc, reference, p, p);
  if (OverlaysVisible) DrawOverlays(tdc, reference, p, p);
  // DrawGraph has filled r white since the first pass, so the axes are drawn once more on top.
  if (axes) {
    XAxis->Draw(dc, reference.GetHDC(), 0);
    YAxis->Draw(dc, reference.GetHDC(), 0);
  }
}

// ---- visible windows -------------------------------------------------------------------------

void Graph2DDrawer::SetDomain(double lower, double upper) {
  if (XDragDepth >= 1) return;
  if (XAxis) {
    const ZELAxisWindow window{upper, lower};
    XAxis->SetWindow(&window);
    if (XScaleFace)
      if (auto* scale = QueryFace<IGraphAxisScale>(XAxis)) {
        scale->SetScale(upper - lower, lower);
        scale->Release();
      }
  }
  if (!XAxis || !XAxisNotifies) ApplyDomain(lower, upper);
}

void Graph2DDrawer::SetRange(double lower, double upper) {
  if (YDragDepth > 0) return;
  if (YAxis) {
    const ZELAxisWindow window{upper, lower};
    YAxis->SetWindow(&window);
  }
  if (!YAxis || !YAxisNotifies) ApplyRange(lower, upper);
}

void Graph2DDrawer::OnDomainChanging(double&, double&) {}
void Graph2DDrawer::OnRangeChanging(double&, double&) {}

// The hook gets Domain by reference and may change it, so the steps below pass on the members
// rather than the arguments.
void Graph2DDrawer::ApplyDomain(double lower, double upper) {
  Domain = {lower, upper};
  OnDomainChanging(Domain.Lower, Domain.Upper);
  ForEachDrawer(DrawerOperation::SetXWindow, Domain.Lower, Domain.Upper);
  // Dirty makes the base NeedsRedraw answer true, so the next Paint draws the cached bitmap anew
  // instead of copying the old picture.
  for (auto& entry : Plotters)
    if (entry.plotter) entry.plotter->Dirty = true;
  Invalidate();
  // Sent last, so a receiver that calls GetDomain in reply gets the new values.
  MsgGraph2DDrawerOnDomainChanged message(WindowId());
  ScaleSender.Broadcast(&message);
}

void Graph2DDrawer::ApplyRange(double lower, double upper) {
  Range = {lower, upper};
  OnRangeChanging(Range.Lower, Range.Upper);
  ForEachDrawer(DrawerOperation::SetYWindow, Range.Lower, Range.Upper);
  for (auto& entry : Plotters)
    if (entry.plotter) entry.plotter->Dirty = true;
  Invalidate();
  MsgGraph2DDrawerOnRangeChanged message(WindowId());
  ScaleSender.Broadcast(&message);
}

// Writes into the cell in place instead of replacing it: drawers sharing the pointer see the new
// mapping at once, but their OnXTransformChanged hooks do not run.
void Graph2DDrawer::SetXTransform(const TransformPair& pair) {
  if (!XTransform) return;
  CopyPair(XTransform, pair);
  Invalidate();
}
void Graph2DDrawer::SetYTransform(const TransformPair& pair) {
  if (!YTransform) return;
  CopyPair(YTransform, pair);
  Invalidate();
}
void Graph2DDrawer::SetXSecondary(const TransformPair& pair) {
  if (!XSecondary) return;
  CopyPair(XSecondary, pair);
  Invalidate();
}
void Graph2DDrawer::SetYSecondary(const TransformPair& pair) {
  if (!YSecondary) return;
  CopyPair(YSecondary, pair);
  Invalidate();
}

// Widens limits and domain that are narrower than span. With limits {-1, 1}, domain {0, 1} and
// span 1.5 the limits stay, but 0 + 1.5 would pass the upper limit, so the domain starts at the
// lower limit and becomes {-1, 0.5}. With limits {0, 10} and domain {2, 3}, a span of 4 gives {2,
// 6}.
void Graph2DDrawer::SetMinXSpan(double span) {
  XMinimumSpan = span;
  if (SetUpDone) {
    XMinSpanSet = true;
    XMinSpan = {span, 0};
    if (XAxis) XAxis->SetMinSpan(span, 0);
  }
  const ValuePair limits = XLimits;
  if (span > std::fabs(limits.Upper - limits.Lower)) SetXLimits(limits.Lower, limits.Lower + span);
  const ValuePair domain = Domain;
  if (span > std::fabs(domain.Upper - domain.Lower)) {
    if (limits.Upper < domain.Lower + span)
      SetDomain(limits.Lower, limits.Lower + span);
    else
      SetDomain(domain.Lower, domain.Lower + span);
  }
}

void Graph2DDrawer::SetMinYSpan(double span) {
  YMinimumSpan = span;
  if (SetUpDone) {
    YMinSpanSet = true;
    YMinSpan = {span, 0};
    if (YAxis) YAxis->SetMinSpan(span, 0);
  }
  const ValuePair limits = YLimits;
  if (span > std::fabs(limits.Upper - limits.Lower)) SetYLimits(limits.Lower, limits.Lower + span);
  const ValuePair range = Range;
  if (span > std::fabs(range.Upper - range.Lower)) {
    if (limits.Upper < range.Lower + span)
      SetRange(limits.Lower, limits.Lower + span);
    else
      SetRange(range.Lower, range.Lower + span);
  }
}

// ---- drawer lists ------------------------------------------------------------------------------

bool Graph2DDrawer::AddPlotter(Plotter* plotter, bool owned) {
  if (!plotter) return false;
  plotter->SetXWindow(Domain.Lower, Domain.Upper);
  plotter->SetYWindow(Range.Lower, Range.Upper);
  plotter->SetXTransform(XTransform);
  plotter->SetYTransform(YTransform);
  plotter->SetXSecondary(XSecondary);
  plotter->SetYSecondary(YSecondary);
  RECT p;
  GetPlotRect(&p, WholeRect);
  plotter->SetPlotSize(std::abs(p.right - p.left), std::abs(p.bottom - p.top));
  Plotters.push_back({plotter, owned});
  CacheDirty = true;
  return true;
}

// Searches from the end and removes a single entry, so of duplicates the one added last goes.
// After removal of an owned plotter the caller's pointer is no longer valid.
bool Graph2DDrawer::RemovePlotter(Plotter* plotter) {
  for (size_t i = Plotters.size(); i-- > 0;) {
    if (Plotters[i].plotter != plotter) continue;
    if (Plotters[i].owned) delete Plotters[i].plotter;
    Plotters.erase(Plotters.begin() + static_cast<std::ptrdiff_t>(i));
    CacheDirty = true;
    return true;
  }
  return false;
}

bool Graph2DDrawer::ClearPlotters() {
  for (auto& entry : Plotters)
    if (entry.owned) delete entry.plotter;
  Plotters.clear();
  CacheDirty = true;
  return true;
}

int32_t Graph2DDrawer::PlotterCount() { return static_cast<int32_t>(Plotters.size()); }

Plotter* Graph2DDrawer::PlotterAt(int32_t index) {
  if (index < 0 || index >= PlotterCount()) return nullptr;
  return Plotters[static_cast<size_t>(index)].plotter;
}

// Unlike AddPlotter this leaves CacheDirty alone, because overlays are drawn over the cached
// bitmap and not into it.
bool Graph2DDrawer::AddOverlay(Annotation* overlay, bool owned) {
  if (!overlay) return false;
  overlay->SetXWindow(Domain.Lower, Domain.Upper);
  overlay->SetYWindow(Range.Lower, Range.Upper);
  overlay->SetXTransform(XTransform);
  overlay->SetYTransform(YTransform);
  overlay->SetXSecondary(XSecondary);
  overlay->SetYSecondary(YSecondary);
  RECT p;
  GetPlotRect(&p, WholeRect);
  overlay->SetPlotSize(std::abs(p.right - p.left), std::abs(p.bottom - p.top));
  Overlays.push_back({overlay, owned});
  return true;
}

bool Graph2DDrawer::RemoveOverlay(Annotation* overlay) {
  for (size_t i = Overlays.size(); i-- > 0;) {
    if (Overlays[i].overlay != overlay) continue;
    if (Overlays[i].owned) delete Overlays[i].overlay;
    Overlays.erase(Overlays.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
  }
  return false;
}

bool Graph2DDrawer::ClearOverlays() {
  for (auto& entry : Overlays)
    if (entry.owned) delete entry.overlay;
  Overlays.clear();
  return true;
}

int32_t Graph2DDrawer::OverlayCount() { return static_cast<int32_t>(Overlays.size()); }

Annotation* Graph2DDrawer::OverlayAt(int32_t index) {
  if (index < 0 || index >= OverlayCount()) return nullptr;
  return Overlays[static_cast<size_t>(index)].overlay;
}

// Copies the controller's windows, transforms and size into the cursor, then lets the controller
// hold it.
bool Graph2DDrawer::AddCursor(Queen* cursor, bool owned) {
  if (!cursor || !Controller) return false;
  const QueenController& c = *Controller;
  cursor->Next = c.Next;
  cursor->XWindow = c.XWindow;
  cursor->AuxWindow = c.AuxWindow;
  cursor->YWindow = c.YWindow;
  // The cells stay the engine's: the cursor never owns them.
  cursor->SetXTransform(c.XTransform);
  cursor->SetMiddleTransform(c.MiddleTransform);
  cursor->SetYTransform(c.YTransform);
  cursor->SetXSecondary(c.XSecondary);
  cursor->SetMiddleSecondary(c.MiddleSecondary);
  cursor->SetYSecondary(c.YSecondary);
  cursor->PlotWidth = c.PlotWidth;
  cursor->PlotHeight = c.PlotHeight;
  cursor->Visible = c.Visible;
  // The windows were already assigned above; going through the setters also lets the cursor react
  // to them.
  cursor->SetXWindow(c.XWindow.Lower, c.XWindow.Upper);
  cursor->SetYWindow(c.YWindow.Lower, c.YWindow.Upper);
  cursor->Visible = true;
  cursor->FontSize = c.FontSize;
  Controller->Hold(cursor, owned);
  return true;
}

bool Graph2DDrawer::RemoveCursor(Queen* cursor) {
  if (Controller) Controller->RemoveFromOrder(cursor);
  return false;
}

// Starts over with a new controller. Nothing is carried over from the old one here, so receivers
// attached through AttachCursorReceiver have to be attached again.
bool Graph2DDrawer::ResetCursors() {
  delete Controller;
  Controller = new QueenController();
  ConfigureController();
  return true;
}

void Graph2DDrawer::UpdateCursorFonts(HDC dc) {
  if (!Controller) return;
  for (auto& held : Controller->Held)
    if (held.cursor) held.cursor->UpdateFonts(dc);
}

// ---- receivers ---------------------------------------------------------------------------------

void Graph2DDrawer::AttachMouseReceiver(MessSys::MessageReceiver* r) { MouseSender.Attach(r); }
void Graph2DDrawer::DetachMouseReceiver(MessSys::MessageReceiver* r) { MouseSender.Detach(r); }
void Graph2DDrawer::AttachCursorReceiver(MessSys::MessageReceiver* r) {
  if (Controller) Controller->Attach(r);
}
void Graph2DDrawer::DetachCursorReceiver(MessSys::MessageReceiver* r) {
  if (Controller) Controller->Detach(r);
}
void Graph2DDrawer::AttachRedrawReceiver(MessSys::MessageReceiver* r) { RedrawSender.Attach(r); }
void Graph2DDrawer::DetachRedrawReceiver(MessSys::MessageReceiver* r) { RedrawSender.Detach(r); }
void Graph2DDrawer::AttachScaleReceiver(MessSys::MessageReceiver* r) { ScaleSender.Attach(r); }
void Graph2DDrawer::DetachScaleReceiver(MessSys::MessageReceiver* r) { ScaleSender.Detach(r); }

// ---- mouse -------------------------------------------------------------------------------------

bool Graph2DDrawer::OnMouseMove(int32_t x, int32_t y) {
  RECT p, o;
  GetPlotRect(&p, WholeRect);
  GetOuterRect(&o, WholeRect);
  bool changed = false;
  bool reversible = true;
  for (auto& entry : Overlays) {
    if (!entry.overlay) continue;
    if (entry.overlay->OnMouseMove(x, y, p, o)) changed = true;
    // Checked for overlays that did not change too, since the direct redraw below draws the whole
    // list.
    if (!entry.overlay->DrawsReversibly()) reversible = false;
  }
  if (changed) {
    if (!reversible) {
      Invalidate();
    } else if (OverlaysVisible && OwnerWindow && OwnerWindow->GetHandle()) {
      HDC window = GetDC(OwnerWindow->GetHandle());
      if (window) {
        owl::TDC dc(window);
        // Reversible overlays can be drawn over the existing picture, which spares a full repaint.
        DrawOverlays(dc, dc, p, p);
        ReleaseDC(OwnerWindow->GetHandle(), window);
      }
    }
    HitList hits;
    BuildHitList(x, y, &hits);
    MouseTrackHintMsg message(WindowId(), &hits, -1);
    MouseSender.Broadcast(&message);
  }
  if (CursorShapesEnabled && CursorsVisible && XTransform && YTransform && Controller) {
    LPCWSTR shape = IDC_ARROW;
    if (x >= p.left && x < p.right && y >= p.top && y < p.bottom) {
      // HitTest takes coordinates relative to the plot's corner: with the plot at (60, 0), the
      // pointer at (100, 30) is tested as (40, 30).
      if (Queen* hit = Controller->HitTest(static_cast<double>(x) - p.left, static_cast<double>(y) - p.top)) {
        if (dynamic_cast<QueenLineV*>(hit))
          shape = IDC_SIZEWE;
        else if (dynamic_cast<QueenLineH*>(hit))
          shape = IDC_SIZENS;
      }
    }
    ::SetCursor(LoadCursorW(nullptr, shape));
  }
  return changed;
}

void Graph2DDrawer::CollectHits(int32_t x, int32_t y, HitList* list) { BuildHitList(x, y, list); }

void Graph2DDrawer::BuildHitList(int32_t x, int32_t y, HitList* list) {
  if (!list) return;
  // Without mouse receivers the hints would go unused, so they are gathered then only if
  // CollectHintsAlways is set. Hits are appended; the list is not cleared first.
  if (!MouseSender.HasReceivers() && !CollectHintsAlways) return;
  RECT p, o;
  GetPlotRect(&p, WholeRect);
  GetOuterRect(&o, WholeRect);
  for (auto& entry : Overlays) {
    if (!entry.overlay) continue;
    HitInfo info;
    info.X = x;
    info.Y = y;
    info.Plot = p;
    info.Whole = o;
    info.Value = 0;
    if (entry.overlay->GetHint(&info.Hint)) list->push_back(info);
  }
}

void Graph2DDrawer::OnMouseLeave() {
  MouseLeaveMsg message(WindowId());
  MouseSender.Broadcast(&message);
}

// Ends a cursor drag and reports a click, in that order. The pending flag is cleared even if the
// pointer moved too far, so one press gives at most one click.
void Graph2DDrawer::OnButtonUp(UINT keys, POINT point) {
  bool click = false;
  if (ClickPending) {
    ClickPending = false;
    // ClickSlop is compared with the squared distance: 3 pixels across and 4 down count as 25. The
    // 64-bit differences keep the subtraction from overflowing.
    const int64_t dx = static_cast<int64_t>(point.x) - PressPoint.x;
    const int64_t dy = static_cast<int64_t>(point.y) - PressPoint.y;
    click = dx * dx + dy * dy < ClickSlop;
  }
  if (CursorsVisible && XTransform && YTransform && Controller && Controller->Dragged) {
    if (OwnerWindow && OwnerWindow->GetHandle()) ::ReleaseCapture();
    RECT p;
    GetPlotRect(&p, WholeRect);
    // A release outside the plot ends the drag at the nearest pixel inside it. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp does not allow.
    const int x = std::clamp<int>(point.x, p.left, std::max(p.left, p.right - 1));
    const int y = std::clamp<int>(point.y, p.top, std::max(p.top, p.bottom - 1));
    const DataPoint data = Controller->PointerToData(x, y, p);
    Controller->FinishDrag(data.x, data.y);
    if (OwnerWindow && OwnerWindow->GetHandle()) ::InvalidateRect(OwnerWindow->GetHandle(), nullptr, TRUE);
  }
  if (click) OnClick(keys, PressPoint, point);
}

void Graph2DDrawer::OnClick(UINT keys, POINT press, POINT point) {
  RECT p;
  GetPlotRect(&p, WholeRect);
  // Goes backwards because later overlays are drawn on top; the first one that accepts the click
  // ends the search.
  for (size_t i = Overlays.size(); i-- > 0;)
    if (Overlays[i].overlay && Overlays[i].overlay->OnClick(p, keys, press, point)) return;
}

// ---- keys --------------------------------------------------------------------------------------

void Graph2DDrawer::OnChar(UINT character) {
  TypedKeys.push_back(static_cast<char>(character & 0xFF));
  // Keeps the last seven characters: after "abcdefg", typing h leaves "bcdefgh". The whole buffer
  // is compared with the trigger.
  if (TypedKeys.size() > 7) TypedKeys.erase(0, 1);
  if (TypedKeys == kTriggerSequence)
    ::MessageBoxW(OwnerWindow ? OwnerWindow->GetHandle() : nullptr, L"Secret Message caught",
                  L"You typed the secret message for debugging", MB_ICONEXCLAMATION);
}

}  // namespace MGraph1
