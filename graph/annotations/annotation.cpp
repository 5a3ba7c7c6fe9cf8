/*
 * Turns a pointer or data position into a source readout, keeps the point found and paints a
 * marker there. OnMouseMove and SetPosition both fill a query and pass it to Look, whose stored
 * results GetHint and OnDraw then use. OnPaintBegin must come before drawing on a freshly painted
 * surface, because OnDraw otherwise inverts the marker at LastDrawn again.
 */
#include "graph/annotations/annotation.h"

#include <cmath>

#include "graph/cursors/draw_tools.h"

namespace MGraph1 {

Annotation::~Annotation() = default;

BasicAnnotation::~BasicAnnotation() {
  if (OwnsSource) delete Source;
  Source = nullptr;
}

bool BasicAnnotation::Look(ReadoutInfo& info) {
  Found = false;
  Valid = false;
  // A NaN coordinate counts as nothing found, and Position then keeps the query point the caller
  // stored.
  if (Source && Source->GetReadout(SourceSeries, &info) && !std::isnan(info.FoundX) && !std::isnan(info.FoundY)) {
    HintText = info.Text;
    Position = {info.FoundX, info.FoundY};
    Valid = info.Valid;
    Found = true;
  }
  return Found;
}

bool BasicAnnotation::OnMouseMove(int32_t x, int32_t y, const RECT& plot, const RECT&) {
  if (!HasTransforms()) return false;
  ReadoutInfo info;
  info.X = x;
  info.Y = y;
  info.Dx = x - plot.left;
  info.Dy = y - plot.top;
  info.QueryX = XTransform->ToData(x, plot.left);
  info.QueryY = YTransform->ToData(y, plot.top);
  Position = {info.QueryX, info.QueryY};
  return Look(info);
}

bool BasicAnnotation::SetPosition(double x, double y, const RECT&) {
  ReadoutInfo info;
  info.QueryX = x;
  info.QueryY = y;
  Position = {x, y};
  Look(info);
  return true;
}

bool BasicAnnotation::GetHint(ORV::String* text) {
  if (Found && text) *text = HintText;
  return Found;
}

void BasicAnnotation::OnPaintBegin() { Drawn = false; }

bool BasicAnnotation::DrawsReversibly() { return RopMode == R2_NOT; }

bool BasicAnnotation::OnClick(const RECT&, UINT, POINT, POINT) { return false; }

bool BasicAnnotation::OnClickItem(int32_t, const RECT&, UINT, POINT, POINT) { return false; }

void BasicAnnotation::SetSource(PlotDataBase* source, int32_t series, bool owned) {
  // Passing the current source again must not delete it; only its series and ownership change.
  if (OwnsSource && source != Source) delete Source;
  Source = source;
  SourceSeries = series;
  OwnsSource = owned;
}

void BasicAnnotation::DrawMarker(HDC dc, const RECT& plot, int x, int y) const {
  const int a = ArmLength;
  if (y < plot.top) {
    MoveToEx(dc, x - a, plot.top + a, nullptr);
    LineTo(dc, x, plot.top);
    // LineTo leaves out its end pixel: with a = 3 it aims at (x + 4, top + 4) so that the arm ends
    // at (x + 3, top + 3), level with the left one.
    LineTo(dc, x + a + 1, plot.top + a + 1);
  } else if (y < plot.bottom) {
    Line(dc, x, y - a, x, y + a + 1);
    Line(dc, x - a, y, x + a + 1, y);
  } else {
    MoveToEx(dc, x - a, plot.bottom - a - 2, nullptr);
    LineTo(dc, x, plot.bottom - 2);
    LineTo(dc, x + a + 1, plot.bottom - a - 3);
  }
}

void BasicAnnotation::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!Found || !Valid || !Visible || !HasTransforms()) return;
  if (std::isnan(Position.x) || std::isnan(Position.y)) return;
  const int px = SaturatedInt(plot.left + XTransform->Apply(Position.x));
  if (px < plot.left || px >= plot.right) return;
  // Unlike px, py is not range-checked: DrawMarker shows a point above or below the plot as an
  // arrowhead at that edge.
  const int py = SaturatedInt(plot.top + YTransform->Apply(Position.y));
  const int previous = SetROP2(dc, RopMode);
  if (MarkerKind == 1) {
    if (RopMode == R2_NOT && Drawn) DrawMarker(dc, plot, LastDrawn.x, LastDrawn.y);
    DrawMarker(dc, plot, px, py);
    LastDrawn = {px, py};
    Drawn = true;
  }
  SetROP2(dc, previous);
}

}  // namespace MGraph1
