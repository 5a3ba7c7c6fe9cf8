/*
 * Turns a uniformly sampled series or a list of timed events into GDI lines inside the plot
 * rectangle. For a series, OnDraw calls the virtual DrawSeries, which hands the plotter's windows
 * to the data, fetches the samples into a YCDrawContext and passes that to DrawSegments; the
 * derived plotter replaces just the fetching step and the choice of crosses. DrawDense takes the
 * same context but builds one long polyline under a clip region instead of clipping piece by
 * piece. The event plotter keeps a list of label boxes for the length of one pass, so later labels
 * can avoid earlier ones. GDI objects selected into the device context are swapped out again
 * before they are deleted.
 */
#include "graph/plotters/yc_plotter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graph/cursors/clip_segment.h"
#include "graph/cursors/draw_tools.h"
#include "ui/fonts.h"

namespace MGraph1 {

namespace {

// Two-point pieces of one colour, drawn with PolyPolyline when more than 128 points are
// collected and at the end.
class PieceBatch {
 public:
  explicit PieceBatch(HDC dc) : dc_(dc) {}
  void Add(POINT a, POINT b) {
    points_.push_back(a);
    points_.push_back(b);
    if (points_.size() > 128) Flush();
  }
  // PolyPolyline uses whichever pen is selected at this moment, so waiting pieces must be flushed
  // before the pen changes or is deleted. Every piece has exactly two points, hence the count
  // array filled with 2.
  void Flush() {
    if (points_.empty()) return;
    std::vector<DWORD> counts(points_.size() / 2, 2);
    PolyPolyline(dc_, points_.data(), counts.data(), static_cast<DWORD>(counts.size()));
    points_.clear();
  }

 private:
  HDC dc_;
  std::vector<POINT> points_;
};

}  // namespace

POINT YCSamplePixel(const GraphDrawer& drawer, const RECT& plot, double x, double y) {
  const double px = plot.left + drawer.XTransform->Apply(x);
  // Floor and truncation differ below zero: plot.top 20 with a transformed y of -20.5 gives -0.5,
  // which floors to -1 where truncation would give 0.
  const double py = std::floor(plot.top + drawer.YTransform->Apply(y));
  return {SaturatedInt(px), SaturatedInt(py)};
}

YCPlotter::~YCPlotter() = default;

void YCPlotter::PushWindows() {
  if (auto* data = dynamic_cast<PlotDataBase*>(Data)) data->TakeWindows(XWindow, DataWindow{0, 0}, YWindow);
}

void YCPlotter::CrossSize(HDC dc, YCDrawContext& context) {
  // At 96 DPI, 2.67 truncates to 2 and the half-size is 1; at 192 DPI, 5.33 truncates to 5 and the
  // half-size is 2. The lower limit of 2 keeps the half-size from reaching 0.
  context.CrossHalfWidth = std::max(2, static_cast<int>(GetDeviceCaps(dc, LOGPIXELSX) * 2.0 / 72)) / 2;
  context.CrossHalfHeight = std::max(2, static_cast<int>(GetDeviceCaps(dc, LOGPIXELSY) * 2.0 / 72)) / 2;
}

void YCPlotter::OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) {
  DrawSeries(dc, reference, plot, update);
  Dirty = false;
}

bool YCPlotter::NeedsRedraw() {
  if (Dirty) return true;
  auto* data = dynamic_cast<YCPlotData*>(Data);
  // DrawSeries clears NeedsRebuild after a successful read, so a failed read leaves the flag set
  // and another redraw is still requested, although OnDraw has cleared Dirty.
  return data && data->NeedsRebuild;
}

void YCPlotter::DrawSeries(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) {
  auto* data = dynamic_cast<YCPlotData*>(Data);
  if (!data) return;
  PushWindows();
  YCDrawContext context;
  COLORREF defaultColour = 0;
  const COLORREF* colours = nullptr;
  if (!data->GetUniformSeries(Series, &context.Count, &context.FirstX, &context.Step, &context.Y, &colours,
                              &defaultColour))
    return;
  data->NeedsRebuild = false;
  if (context.Count < 0 || !context.Y) context.Count = 0;
  context.Plot = plot;
  context.Update = update;
  // Without a colour array this points at the local defaultColour, so the context must not outlive
  // this call. The stride of 0 then makes every sample index read element 0.
  context.Colours = colours ? colours : &defaultColour;
  context.ColourStride = colours ? 1 : 0;
  CrossSize(dc, context);
  // In a plot 400 pixels wide, 99 samples get crosses and 100 do not.
  context.Crosses = context.Count < std::abs(plot.right - plot.left) / 4;
  DrawSegments(dc, reference, context);
}

void YCPlotter::DrawSegments(owl::TDC& tdc, owl::TDC&, YCDrawContext& context) {
  if (!HasTransforms()) return;
  HDC dc = tdc.GetHDC();
  const RECT& plot = context.Plot;
  const RECT clip{plot.left + 1, plot.top, plot.right, plot.bottom - 1};
  const int width = static_cast<int>(LineWidth);
  COLORREF penColour = 0;
  HPEN pen = CreatePen(PenStyle, width, penColour);
  HGDIOBJ previousPen = SelectObject(dc, pen);
  PieceBatch batch(dc);
  const bool single = context.ColourStride == 0;
  bool havePrevious = false;  // the previous sample belongs to the current piece
  POINT previous{0, 0};
  bool previousOutside = false;
  for (int32_t i = 0; i < context.Count; ++i) {
    const COLORREF colour = context.Colours[i * context.ColourStride];
    // The pen changes before the piece ending at this sample is drawn, so a piece takes the colour
    // of its later sample. With a single colour this branch can run just at the first sample. The
    // new pen is selected before the old one is deleted, because GDI must not lose a pen that is
    // still selected.
    if (colour != penColour) {
      batch.Flush();
      HPEN next = CreatePen(PenStyle, width, colour);
      SelectObject(dc, next);
      DeleteObject(pen);
      pen = next;
      penColour = colour;
    }
    const double y = context.Y[i];
    const double x = context.FirstX + i * context.Step;
    // The next valid sample starts a new piece: for y values 1, NaN, 3, 4 only the last two are
    // joined.
    if (std::isnan(y) || std::isnan(x)) {
      havePrevious = false;
      continue;
    }
    const POINT p = YCSamplePixel(*this, plot, x, y);
    const bool outside = p.x < plot.left || p.x >= plot.right || p.y < plot.top || p.y > plot.bottom - 1;
    if (havePrevious) {
      POINT a = previous, b = p;
      bool draw = true;
      // Two outside ends still need the clip test, since the line between them may cross the plot.
      // Pieces with both ends inside skip the conversion to float.
      if (outside || previousOutside) {
        float segment[4] = {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                            static_cast<float>(b.y)};
        draw = ClipSegment(segment, clip);
        a = {SaturatedInt(segment[0]), SaturatedInt(segment[1])};
        b = {SaturatedInt(segment[2]), SaturatedInt(segment[3])};
      }
      if (draw) {
        if (single)
          batch.Add(a, b);
        else
          Line(dc, a.x, a.y, b.x, b.y);
      }
    }
    if (context.Crosses && !outside) {
      const int w = context.CrossHalfWidth, h = context.CrossHalfHeight;
      // GDI's LineTo leaves its end point undrawn, which the extra step allows for: with
      // half-sizes of 1 around (100, 50), this stroke runs from (99, 51) towards (102, 48).
      Line(dc, p.x - w, p.y + h, p.x + w + 1, p.y - h - 1);
      Line(dc, p.x - w, p.y - h, p.x + w + 1, p.y + h + 1);
    }
    // The unclipped pixel is kept, so the next piece starts from the sample's real position and
    // keeps its slope.
    previous = p;
    previousOutside = outside;
    havePrevious = true;
  }
  batch.Flush();
  SelectObject(dc, previousPen);
  DeleteObject(pen);
}

YCPlotterEx::~YCPlotterEx() = default;

void YCPlotterEx::DrawSeries(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) {
  auto* data = dynamic_cast<YCPlotDataEx*>(Data);
  if (!data) return;
  PushWindows();
  YCDrawContext context;
  COLORREF defaultColour = 0;
  const COLORREF* colours = nullptr;
  uint32_t flags = 0;
  if (!data->GetSamples(Series, &context.Count, &context.FirstX, &context.Step, &context.Y, &colours,
                        &defaultColour, &flags))
    return;
  data->NeedsRebuild = false;
  if (context.Count < 0 || !context.Y) context.Count = 0;
  context.Plot = plot;
  context.Update = update;
  context.Colours = colours ? colours : &defaultColour;
  context.ColourStride = colours ? 1 : 0;
  CrossSize(dc, context);
  // Here the data's flags decide, however dense the samples are.
  context.Crosses = (flags & kYCCrosses) != 0;
  DrawSegments(dc, reference, context);
}

void YCPlotterEx::DrawDense(owl::TDC& tdc, owl::TDC&, YCDrawContext& context) {
  // The count test also protects the read of Colours[0] below.
  if (!HasTransforms() || context.Count <= 0) return;
  HDC dc = tdc.GetHDC();
  const RECT& plot = context.Plot;
  ScopedPen pen(dc, PenStyle, static_cast<int>(LineWidth), context.Colours[0]);
  // The clip is put back as it was afterwards.
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  // GetClipRgn returns 1 when the context has a clip region. Otherwise the null region selected at
  // the end removes the clip set here.
  const bool hadClip = saved && GetClipRgn(dc, saved) == 1;
  IntersectClipRect(dc, plot.left + 1, plot.top, plot.right, plot.bottom - 1);
  std::vector<POINT> points;
  // The last point is carried over as the first of the next polyline; without it there would be a
  // gap after every 129 points. It also lets the duplicate test below work across a flush.
  auto flush = [&] {
    if (points.size() >= 2) {
      const DWORD count = static_cast<DWORD>(points.size());
      PolyPolyline(dc, points.data(), &count, 1);
    }
    if (!points.empty()) {
      const POINT last = points.back();
      points.clear();
      points.push_back(last);
    }
  };
  for (int32_t i = 0; i < context.Count; ++i) {
    const double y = context.Y[i];
    const double x = context.FirstX + i * context.Step;
    // Skipping leaves the samples on both sides of a missing value joined, unlike in DrawSegments.
    if (std::isnan(y) || std::isnan(x)) continue;
    const POINT p = YCSamplePixel(*this, plot, x, y);
    if (!points.empty() && points.back().x == p.x && points.back().y == p.y) continue;
    points.push_back(p);
    if (points.size() > 128) flush();
  }
  // A single remaining point is either the end of a polyline already drawn or a series that fell
  // on one pixel, which draws nothing.
  if (points.size() >= 2) {
    const DWORD count = static_cast<DWORD>(points.size());
    PolyPolyline(dc, points.data(), &count, 1);
  }
  SelectClipRgn(dc, hadClip ? saved : nullptr);
  if (saved) DeleteObject(saved);
}

EventPlotter::~EventPlotter() = default;

namespace {

bool Overlap(const RECT& a, const RECT& b) {
  // The comparisons are strict, so boxes that merely share an edge do not overlap.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

int EventPlotter::LabelBaseline(HDC dc, const ORV::String& label, int x, const RECT& plot, std::vector<RECT>& placed) {
  // The text runs upwards from (x, y) with its bottom edge on x: it covers x - height .. x
  // across and y - length .. y along the line, in the font selected into dc.
  SIZE extent{0, 0};
  GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.Length()), &extent);
  const int start = plot.bottom - 5;
  const int gap = std::max<int>(2, extent.cy / 3);
  RECT box{x - extent.cy, start - extent.cx, x, start};
  // A move may run into a box already passed in the list, so the scan repeats until nothing moves.
  // It ends because the box only goes up, so each placed box can push it once. With plot.bottom
  // 300 and a text 60 long and 15 high, the first label spans 235 to 295; a second at the same x
  // gets a gap of 5 and spans 170 to 230.
  for (bool moved = true; moved;) {
    moved = false;
    for (const RECT& other : placed)
      if (Overlap(box, other)) {
        box.bottom = other.top - gap;
        box.top = box.bottom - extent.cx;
        moved = true;
      }
  }
  // A label with no room left above the others stays where it would have been.
  if (box.top < plot.top) box = RECT{x - extent.cy, start - extent.cx, x, start};
  placed.push_back(box);
  return box.bottom;
}

void EventPlotter::PushWindows() {
  if (auto* data = dynamic_cast<EventPlotData*>(Data)) data->TakeWindows(XWindow, DataWindow{0, 0}, YWindow);
}

void EventPlotter::OnXWindowChanged() { PushWindows(); }
void EventPlotter::OnYWindowChanged() { PushWindows(); }

void EventPlotter::OnDraw(owl::TDC& tdc, owl::TDC&, RECT& plot, RECT&) {
  HDC dc = tdc.GetHDC();
  const int previousRop = SetROP2(dc, RopMode);
  HPEN first = CreatePen(PS_SOLID, 1, 0xFFFF00);
  HGDIOBJ previousPen = SelectObject(dc, first);
  HPEN pen = first;
  COLORREF penColour = 0xFFFF00;
  auto* data = dynamic_cast<EventPlotData*>(Data);
  int32_t count = 0;
  const EventItem* events = nullptr;
  // The boxes of the labels written so far: a label that would cover one of them (markers at
  // the same or nearly the same time) is moved up its line, above the label it meets.
  std::vector<RECT> placed;
  if (data && HasTransforms() &&
      data->GetEvents(XWindow.Lower, XWindow.Upper, Series, &count, &events) && events) {
    for (int32_t i = 0; i < count; ++i) {
      const EventItem& event = events[i];
      const double px = XTransform->Apply(event.Time) + plot.left;
      // Written as a negated test so that a NaN position is rejected too, before the conversion to
      // int.
      if (!(px > plot.left && px < plot.right)) continue;
      const int x = static_cast<int>(px);
      if (event.Colour != penColour) {
        HPEN next = CreatePen(PenStyle, 1, event.Colour);
        SelectObject(dc, next);
        // The first pen is kept until the end of the pass, where it is deleted once; later pens
        // are deleted as they are replaced.
        if (pen != first) DeleteObject(pen);
        pen = next;
        penColour = event.Colour;
      }
      Line(dc, x, plot.top, x, plot.bottom);
      if (event.Label.Length() == 0) continue;
      HFONT font = nullptr;
      // If the font cannot be created, the event keeps its line and loses just its label.
      if (!CreateDialogFontHandle(dc, &font, 9, 900) || !font) continue;
      HGDIOBJ previousFont = SelectObject(dc, font);
      const UINT previousAlign = SetTextAlign(dc, TA_BOTTOM);
      // Without a background: a label must not wipe out the curves it runs across.
      const int previousBkMode = SetBkMode(dc, TRANSPARENT);
      // The font must already be selected, since the label is measured with it.
      const int y = LabelBaseline(dc, event.Label, x - 2, plot, placed);
      TextOutW(dc, x - 2, y, event.Label.c_str(), static_cast<int>(event.Label.Length()));
      SetBkMode(dc, previousBkMode);
      SetTextAlign(dc, previousAlign);
      SelectObject(dc, previousFont);
      DeleteObject(font);
    }
  }
  SelectObject(dc, previousPen);
  if (pen != first) DeleteObject(pen);
  DeleteObject(first);
  SetROP2(dc, previousRop);
  Dirty = false;
}

}  // namespace MGraph1
