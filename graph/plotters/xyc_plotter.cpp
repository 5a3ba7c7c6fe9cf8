/*
 * Draws x, y and colour series with GDI as markers, lines or single pixels, and records which
 * point ended up on which pixel. OnDraw pushes the windows to the data, decides between a rebuild
 * and an addition of new points, fetches the series into a context and opens the data's index.
 * DrawCore then makes one pass over the points through a reader chosen by the value type, so
 * arrays and iterators share the same loop. Pixels touched are collected in a local hash table and
 * copied to the index at the end, after which legend and highlight go on top.
 */
#include "graph/plotters/xyc_plotter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "graph/cursors/clip_segment.h"
#include "graph/cursors/draw_tools.h"
#include "ui/fonts.h"

namespace MGraph1 {

namespace {

// The order is a precedence: DrawMarker uses the first bit it finds here. It is also the order of
// the legend rows.
constexpr uint32_t kShapeOrder[] = {kXYCFilledUp,   kXYCFilledSquare,   kXYCFilledDiamond,   kXYCFilledDown,
                                    kXYCOutlineUp,  kXYCOutlineSquare,  kXYCOutlineDiamond,  kXYCOutlineDown};

void FillPolygon(HDC dc, const POINT* points, int count, COLORREF colour) {
  HRGN region = CreatePolygonRgn(points, count, ALTERNATE);
  HBRUSH brush = CreateSolidBrush(colour);
  if (region && brush) FillRgn(dc, region, brush);
  if (brush) DeleteObject(brush);
  if (region) DeleteObject(region);
}

void Outline(HDC dc, const POINT* points, int count) {
  MoveToEx(dc, points[0].x, points[0].y, nullptr);
  for (int i = 1; i < count; ++i) LineTo(dc, points[i].x, points[i].y);
  LineTo(dc, points[0].x, points[0].y);
}

int Truncate(double v) { return SaturatedInt(v); }

// The pixels a drawing pass has drawn points on: for each the last point drawn there and its
// colour, so that a point over one of the same colour is not drawn again. The data's index gets
// each pixel's last point once, when the pass ends, instead of a lookup and a store per point
// (a day's analysis has some hundred thousand points, most of them over earlier ones).
class PassCells {
 public:
  struct Slot {
    int64_t key = -1;  // y * width + x; -1 for an empty slot
    int32_t point = 0;
    COLORREF colour = 0;
    float x = 0, y = 0;  // the point in data units
  };

  // The slot of `key`; *fresh tells whether it was made now.
  Slot& At(int64_t key, bool* fresh) {
    // Growing before the table is more than half full leaves empty slots, without which the probe
    // in Find would not end on an absent key. The first call allocates 1024 slots; the 513th
    // distinct pixel doubles them. Find itself needs a non-empty table.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    // The reference is good only until the next call of At, which may move the slots.
    Slot& s = Find(key);
    *fresh = s.key < 0;
    if (*fresh) {
      s.key = key;
      ++used_;
    }
    return s;
  }

  const std::vector<Slot>& Slots() const noexcept { return slots_; }

 private:
  Slot& Find(int64_t key) {
    // Works as a modulo because the size is a power of two: 1024, then doubled.
    const size_t mask = slots_.size() - 1;
    // The multiplication spreads neighbouring pixels, whose keys differ by little, and the shift
    // picks up the well-mixed middle bits. Collisions move on to the next slot.
    size_t at = static_cast<size_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (slots_[at].key >= 0 && slots_[at].key != key) at = (at + 1) & mask;
    return slots_[at];
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    // Each slot's place depends on the mask, so the old entries must be inserted again. used_
    // stays as it is, since their number does not change.
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot& s : old)
      if (s.key >= 0) Find(s.key) = s;
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// The points of a pass from the arrays of an XYCPlotData series.
class ArrayPoints {
 public:
  explicit ArrayPoints(const XYCDrawContext& context) : c_(context) {}
  bool Next(int32_t i, float* x, float* y, COLORREF* colour) {
    if (i >= c_.Count) return false;
    *x = c_.X[i];
    *y = c_.Y[i];
    *colour = c_.Colours ? c_.Colours[i * c_.ColourStride] : c_.DefaultColour;
    return true;
  }

 private:
  const XYCDrawContext& c_;
};

// The points of a pass from the iterators of an XYCPlotData2 series, taken in chunks of up to
// kChunk values; the series ends where an iterator gives fewer values than were asked for.
template <int32_t kChunk>
class ChunkedPoints {
 public:
  explicit ChunkedPoints(const XYCDrawContext& context) : c_(context) {}
  // The index serves only for the count test. Values come in stream order, so the caller must pass
  // 0, 1, 2 and so on without skipping or repeating.
  bool Next(int32_t i, float* x, float* y, COLORREF* colour) {
    if (i >= c_.Count) return false;
    if (at_ == have_ && !Refill(c_.Count - i)) return false;
    *x = xs_[at_];
    *y = ys_[at_];
    *colour = c_.ColourValues ? cs_[at_] : c_.DefaultColour;
    ++at_;
    return true;
  }

 private:
  bool Refill(int32_t remaining) {
    if (ended_ || !c_.XValues || !c_.YValues) return false;
    // Never asks for more than the series has left, so an iterator is not read past Count.
    const int32_t want = std::min(remaining, kChunk);
    // Each iterator is asked for the same number, which keeps x, y and colour aligned, and the
    // clamp keeps a wrong answer from running past the buffers. If 100 are wanted and y gives 80,
    // only 80 points are used and ended_ stops further refills.
    int32_t n = std::clamp(c_.XValues->Next(xs_, want), 0, want);
    n = std::min(n, std::clamp(c_.YValues->Next(ys_, want), 0, want));
    if (c_.ColourValues) n = std::min(n, std::clamp(c_.ColourValues->Next(cs_, want), 0, want));
    ended_ = n < want;
    at_ = 0;
    have_ = n;
    return n > 0;
  }

  const XYCDrawContext& c_;
  float xs_[kChunk];
  float ys_[kChunk];
  COLORREF cs_[kChunk];
  int32_t at_ = 0, have_ = 0;
  bool ended_ = false;
};

// Maps the plotter's value type to its point reader, so that DrawCore needs no branch per point.
template <class Value>
struct PointsOf;
template <>
struct PointsOf<const float> {
  template <int32_t kChunk>
  using Type = ArrayPoints;
};
template <>
struct PointsOf<GraphFloatIterator> {
  template <int32_t kChunk>
  using Type = ChunkedPoints<kChunk>;
};

// The drawing-pass counter of one plotter class; it wraps like a 32-bit counter.
template <class Plotter>
uint32_t g_pass = 0;

}  // namespace

XYCPlotterBase::~XYCPlotterBase() = default;

XYCPlotDataBase* XYCPlotterBase::TypedData() { return dynamic_cast<XYCPlotDataBase*>(Data); }

void XYCPlotterBase::PushWindows() {
  XYCPlotDataBase* data = TypedData();
  if (!data) return;
  // Copying a changed window sets NeedsRebuild on the data, which is how a change of scale leads
  // to a full redraw.
  data->TakeWindows(XWindow, DataWindow{0, 0}, YWindow);
}

void XYCPlotterBase::OnXWindowChanged() { PushWindows(); }
void XYCPlotterBase::OnYWindowChanged() { PushWindows(); }
void XYCPlotterBase::OnDataChanged() { PushWindows(); }

bool XYCPlotterBase::NeedsFullRedraw() {
  XYCPlotDataBase* data = TypedData();
  return !data || data->NeedsRebuild;
}

bool XYCPlotterBase::NeedsRedraw() {
  if (Dirty) return true;
  XYCPlotDataBase* data = TypedData();
  return data && (data->NeedsRebuild || data->HasNewPoints);
}

void XYCPlotterBase::DrawMarker(HDC dc, int x, int y, int w, int h, COLORREF colour, uint32_t flags) const {
  // The factor is applied before truncation, so the extents grow unevenly: 2 gives 5 and 3 gives
  // 7.
  const int e = static_cast<int>(w * 2.5);
  const int f = static_cast<int>(h * 2.5);
  uint32_t shape = 0;
  for (uint32_t bit : kShapeOrder)
    if (flags & bit) {
      shape = bit;
      break;
    }
  switch (shape) {
    case kXYCFilledUp: {
      const POINT p[] = {{x, y - f}, {x - e, y + f}, {x + e, y + f}};
      FillPolygon(dc, p, 3, colour);
      break;
    }
    case kXYCFilledSquare: {
      HRGN region = CreateRectRgn(x - e, y - f, x + e, y + f);
      HBRUSH brush = CreateSolidBrush(colour);
      if (region && brush) FillRgn(dc, region, brush);
      if (brush) DeleteObject(brush);
      if (region) DeleteObject(region);
      break;
    }
    case kXYCFilledDiamond: {
      const POINT p[] = {{x - e, y}, {x, y + f}, {x + e, y}, {x, y - f}};
      FillPolygon(dc, p, 4, colour);
      break;
    }
    case kXYCFilledDown: {
      const POINT p[] = {{x, y + f}, {x - e, y - f}, {x + e, y - f}};
      FillPolygon(dc, p, 3, colour);
      break;
    }
    case kXYCOutlineUp: {
      const POINT p[] = {{x, y - 2 * h}, {x - 2 * w, y + 2 * h}, {x + 2 * w, y + 2 * h}};
      Outline(dc, p, 3);
      break;
    }
    case kXYCOutlineSquare: {
      const POINT p[] = {{x - 2 * w, y - 2 * h}, {x + 2 * w, y - 2 * h}, {x + 2 * w, y + 2 * h}, {x - 2 * w, y + 2 * h}};
      Outline(dc, p, 4);
      break;
    }
    case kXYCOutlineDiamond: {
      const POINT p[] = {{x - e, y}, {x, y + f}, {x + e, y}, {x, y - f}};
      Outline(dc, p, 4);
      break;
    }
    case kXYCOutlineDown: {
      const POINT p[] = {{x, y + 2 * h}, {x - 2 * w, y - 2 * h}, {x + 2 * w, y - 2 * h}};
      Outline(dc, p, 3);
      break;
    }
    default: {
      // Shortens the far end of both strokes of the cross as the pen gets thicker: g is 1 for
      // width 1, 0 for width 2 and -1 for width 3.
      const int g = 2 - static_cast<int>(LineWidth);
      Line(dc, x - w, y + h, x + g + w, y - g - h);
      Line(dc, x - w, y - h, x + g + w, y + h + g);
      break;
    }
  }
}

// Draws one row for each shape bit set in flags: a sample line, the series name and the marker in
// the middle of the line. Passing a single bit to DrawMarker makes it draw exactly that row's
// shape.
void XYCPlotterBase::DrawLegend(HDC dc, int left, int top, int w, int h, COLORREF colour, uint32_t flags,
                                XYCPlotDataBase& data) const {
  HFONT font = nullptr;
  if (!CreateDialogFontHandle(dc, &font, 9, 0) || !font) return;
  HGDIOBJ previousFont = SelectObject(dc, font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const double t = metrics.tmHeight;
  const double c = metrics.tmAveCharWidth;
  const double r = 1.5 * t;
  const double length = 15 * c;
  const double n = data.LegendIndex;
  const int previousMode = SetBkMode(dc, TRANSPARENT);
  int k = 0;
  double lastY = -1;
  const double textX = left + 0.5 * r + length;
  for (uint32_t bit : kShapeOrder) {
    if (!(flags & bit)) continue;
    ++k;
    // The row pitch is 1.5 text heights. With top 0, a text height of 20 and a LegendIndex of 1,
    // the first row lies at 30 * 2 = 60 and the second at 90.
    const double y = top + r * (1 + k * n);
    lastY = y;
    Line(dc, Truncate(left + r), Truncate(y), Truncate(left + length), Truncate(y));
    const wchar_t* name = data.SeriesName.c_str();
    TextOutW(dc, Truncate(textX), Truncate(y - 0.5 * t), name, static_cast<int>(data.SeriesName.Length()));
    DrawMarker(dc, Truncate(left + r + 0.5 * (length - r)), Truncate(y), w, h, colour, bit);
  }
  SetBkMode(dc, previousMode);
  SelectObject(dc, previousFont);
  // A font may only be deleted once it is no longer selected, so the previous one goes back first.
  DeleteObject(font);
  if (k == 0) return;
  data.LegendLeft = std::min(data.LegendLeft, Truncate(left + r));
  data.LegendRight = std::max(data.LegendRight, Truncate(textX + 1.3 * c * static_cast<double>(data.SeriesName.Length())));
  data.LegendTop = std::min(data.LegendTop, Truncate(r - r / 2));
  data.LegendBottom = std::max(data.LegendBottom, Truncate(lastY + r / 2));
  data.LegendRowHeight = std::max(data.LegendRowHeight, Truncate(r));
}

void XYCPlotterBase::DrawHighlight(HDC dc, const RECT& plot, int w, int h, XYCPlotDataBase& data) const {
  const double hx = data.HighlightX;
  const double hy = data.HighlightY;
  if (!std::isfinite(hx) || !std::isfinite(hy) || hx == 2147483647.0 || hy == 2147483647.0) return;
  if (!HasTransforms()) return;
  const double px = LimitedPixel(XTransform->ToPixel(hx, plot.left));
  const double py = LimitedPixel(YTransform->ToPixel(hy, plot.top));
  // Positions are judged as doubles before truncation, and the one-pixel margin keeps the box's
  // centre off the plot border.
  if (px <= plot.left + 1 || px >= plot.right - 1 || py <= plot.top + 1 || py >= plot.bottom - 1) return;
  const int x = Truncate(px);
  const int y = Truncate(py);
  double halfW = 4.0 * w * data.HighlightSize;
  double halfH = 4.0 * h * data.HighlightSize;
  // The half size is limited by the room to the right and below and then used on both sides, so
  // the box stays centred. With w 2, size 1, x 95 and plot.right 100, 8 shrinks to 4 and the box
  // spans 91 to 99.
  halfW = std::min(halfW, static_cast<double>(plot.right - 1 - x));
  halfH = std::min(halfH, static_cast<double>(plot.bottom - 1 - y));
  if (halfW <= 1 || halfH <= 1) return;
  const int hw = Truncate(halfW);
  const int hh = Truncate(halfH);
  ScopedPen pen(dc, PenStyle, static_cast<int>(LineWidth), data.HighlightColour);
  HGDIOBJ previousBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, x - hw, y - hh, x + hw, y + hh);
  SelectObject(dc, previousBrush);
}

template <class Value, class Colour, class DataClass>
XYCPlotterDrawCore<Value, Colour, DataClass>::~XYCPlotterDrawCore() = default;

template <class Value, class Colour, class DataClass>
XYCPlotDataBase* XYCPlotterDrawCore<Value, Colour, DataClass>::TypedData() {
  // Null when Data is of another kind than this plotter draws. OnDraw relies on this check for its
  // static_cast.
  return dynamic_cast<DataClass*>(Data);
}

template <class Value, class Colour, class DataClass>
int32_t XYCPlotterDrawCore<Value, Colour, DataClass>::CurrentPass() {
  return static_cast<int32_t>(g_pass<XYCPlotterDrawCore>);
}

namespace {

// The series of `data` into the context (arrays or iterators); false when it has none. A
// rebuild asks HasSeries first.
bool FetchSeries(XYCPlotData& data, int32_t series, bool rebuild, XYCDrawContext& context) {
  bool colourArray = false;
  if (rebuild && !data.HasSeries(series)) return false;
  if (!data.GetSeries(series, &context.Count, &context.X, &context.Y, &context.Colours, &colourArray,
                      &context.DefaultColour, &context.Flags))
    return false;
  // An unusable series becomes an empty one instead of a failure, so the pass still runs and draws
  // legend and highlight.
  if (context.Count < 0 || !context.X || !context.Y) context.Count = 0;
  if (!colourArray || !context.Colours) {
    context.Colours = nullptr;
    context.ColourStride = 0;
  } else {
    context.ColourStride = 1;
  }
  return true;
}

bool FetchSeries(XYCPlotData2& data, int32_t series, bool rebuild, XYCDrawContext& context) {
  if (rebuild && !data.HasSeries(series)) return false;
  if (!data.GetSeries(series, &context.Count, &context.XValues, &context.YValues, &context.ColourValues,
                      &context.DefaultColour, &context.Flags))
    return false;
  if (context.Count < 0 || !context.XValues || !context.YValues) context.Count = 0;
  return true;
}

}  // namespace

template <class Value, class Colour, class DataClass>
void XYCPlotterDrawCore<Value, Colour, DataClass>::OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot,
                                                          RECT& update) {
  auto* data = static_cast<DataClass*>(TypedData());
  if (!data) return;
  // Must come before the flags are read below, because a changed window sets NeedsRebuild.
  PushWindows();
  XYCDrawContext context;
  // Only data that reports new points and needs no rebuild is drawn as an addition, which keeps
  // the existing index cells. Every other call starts afresh.
  const bool rebuild = data->NeedsRebuild || !data->HasNewPoints;
  // On failure the data's own flags stay set, so NeedsRedraw can still ask for a later attempt
  // although Dirty is cleared.
  if (!FetchSeries(*data, Series, rebuild, context)) {
    Dirty = false;
    return;
  }
  if (!rebuild) data->HasNewPoints = false;
  data->NeedsRebuild = false;
  context.Plot = plot;
  context.Update = update;
  context.XWindow = XWindow;
  context.YWindow = YWindow;
  context.Markers = (context.Flags & kXYCMarkers) != 0;
  context.Lines = (context.Flags & kXYCLines) != 0;
  HDC caps = reference.GetHDC() ? reference.GetHDC() : dc.GetHDC();
  // Converts points (1/72 inch) to pixels, at least 2. At 96 dpi, 3 pt gives 4 pixels, while 1 pt
  // would give 1 and is raised to 2.
  context.MarkerWidth = std::max(2, static_cast<int>(GetDeviceCaps(caps, LOGPIXELSX) * MarkerWidthPt / 72));
  context.MarkerHeight = std::max(2, static_cast<int>(GetDeviceCaps(caps, LOGPIXELSY) * MarkerHeightPt / 72));
  if (rebuild) data->ClearMap();
  // Fails for an empty plot or an index that is already open. The points are then drawn without
  // being recorded, and EndMap is skipped so that the index is closed only by the pass that opened
  // it.
  const bool mapped = data->BeginMap(std::abs(plot.right - plot.left), std::abs(plot.bottom - plot.top), nullptr);
  if (mapped) context.Record = data;
  DrawCore(dc, context);
  if (mapped) data->EndMap();
  Dirty = false;
}

template <class Value, class Colour, class DataClass>
void XYCPlotterDrawCore<Value, Colour, DataClass>::DrawCore(owl::TDC& tdc, XYCDrawContext& context) {
  // One counter per instantiation, shared by all plotters of that class, so it tells passes apart
  // across objects.
  ++g_pass<XYCPlotterDrawCore>;
  const int32_t pass = static_cast<int32_t>(g_pass<XYCPlotterDrawCore>);
  if (pass < 1) return;
  if (!HasTransforms()) return;
  HDC dc = tdc.GetHDC();
  const RECT& plot = context.Plot;
  const int lineWidth = static_cast<int>(LineWidth);
  COLORREF penColour = 0;
  HPEN pen = CreatePen(PenStyle, lineWidth, penColour);
  HGDIOBJ previousPen = SelectObject(dc, pen);
  double previousX = 0, previousY = 0;
  bool previousOutside = false;
  XYCPlotDataBase* record = context.Record && !(context.Flags & kXYCNoIndex) ? context.Record : nullptr;
  const int64_t mapWidth = record ? record->MapWidth : 0;
  PassCells cells;
  typename PointsOf<Value>::template Type<kChunk> points(context);
  float pointX = 0, pointY = 0;
  COLORREF colour = 0;
  for (int32_t i = 0; points.Next(i, &pointX, &pointY, &colour); ++i) {
    if (colour != penColour) {
      HPEN next = CreatePen(PenStyle, lineWidth, colour);
      // The new pen is selected before the old one is deleted, as GDI must not lose an object
      // still in use. Runs of one colour share a pen.
      SelectObject(dc, next);
      DeleteObject(pen);
      pen = next;
      penColour = colour;
    }
    const double px = XTransform->ToPixel(pointX, plot.left);
    const double py = YTransform->ToPixel(pointY, plot.top);
    // Comparisons with NaN are false, so a NaN y does not count as outside; the tick for a missing
    // y depends on that. Infinities do count as outside.
    const bool outside = px < plot.left || px >= plot.right || py < plot.top || py >= plot.bottom - 1;
    const bool finite = std::isfinite(px) && std::isfinite(py);
    bool painted = false;
    if (record && !outside && finite) {
      const int cx = Truncate(px - plot.left);
      const int cy = Truncate(py - plot.top);
      if (cx >= 0 && cy >= 0 && cx < record->MapWidth && cy < record->MapHeight) {
        bool fresh = false;
        PassCells::Slot& slot = cells.At(cy * mapWidth + cx, &fresh);
        // A repeat in the same colour skips only the marker or pixel. The slot is still updated
        // below, so the index ends up with the last point there, and connecting lines are drawn
        // regardless.
        painted = !fresh && slot.colour == colour;
        slot.point = i;
        slot.colour = colour;
        slot.x = pointX;
        slot.y = pointY;
      }
    }
    if (context.Lines && i > 0) {
      // A point without a finite position breaks the line on both sides: with points A, NaN, B
      // neither A nor B is joined to anything across the gap.
      const bool bothFinite = finite && std::isfinite(previousX) && std::isfinite(previousY);
      if (bothFinite) {
        // If both ends are inside the rectangle, so is the whole segment, and clipping can be
        // skipped. Otherwise the ends are limited first, as far-off points may have huge
        // coordinates.
        if (outside || previousOutside) {
          float segment[4] = {static_cast<float>(LimitedPixel(previousX)), static_cast<float>(LimitedPixel(previousY)),
                              static_cast<float>(LimitedPixel(px)), static_cast<float>(LimitedPixel(py))};
          if (ClipSegment(segment, plot))
            Line(dc, Truncate(segment[0]), Truncate(segment[1]), Truncate(segment[2]), Truncate(segment[3]));
        } else {
          Line(dc, Truncate(previousX), Truncate(previousY), Truncate(px), Truncate(py));
        }
      }
    }
    // The test of px is needed because a NaN x passes as not outside.
    if (!outside && !painted && std::isfinite(px)) {
      const int x = Truncate(px);
      if (std::isnan(py)) {
        // No y: a marker becomes a tick along the plot's top edge.
        if (context.Markers)
          Line(dc, x - context.MarkerWidth, plot.top, x + context.MarkerWidth + 1, plot.top);
      } else if (std::isfinite(py)) {
        if (context.Markers)
          DrawMarker(dc, x, Truncate(py), context.MarkerWidth, context.MarkerHeight, colour, context.Flags);
        else
          SetPixel(dc, x, Truncate(py), colour);
      }
    }
    previousX = px;
    previousY = py;
    previousOutside = outside;
  }
  // Each pixel's last point into the data's index (a cell there from an earlier pass keeps
  // what else it holds).
  if (record) {
    for (const PassCells::Slot& s : cells.Slots()) {
      if (s.key < 0) continue;
      // Undoes the key: at width 800, key 1605 is column 5 of row 2. mapWidth cannot be zero here,
      // since a slot is made only for a column below MapWidth.
      const int32_t cx = static_cast<int32_t>(s.key % mapWidth), cy = static_cast<int32_t>(s.key / mapWidth);
      PointCell cell;
      if (record->GetCell(cx, cy, &cell)) {
        cell.X = s.x;
        cell.Y = s.y;
        cell.Index = s.point + context.IndexOffset;
        cell.Pass = pass;
        cell.Colour = s.colour;
        record->PutCell(cx, cy, cell);
      } else {
        record->SetCell(cx, cy, s.x, s.y, s.point + context.IndexOffset, pass, s.colour);
      }
    }
  }
  if (context.Flags & kXYCLegend) {
    if (auto* data = TypedData())
      DrawLegend(dc, plot.left, plot.top, context.MarkerWidth, context.MarkerHeight, context.DefaultColour,
                 context.Flags, *data);
  }
  if (auto* data = TypedData()) DrawHighlight(dc, plot, context.MarkerWidth, context.MarkerHeight, *data);
  // Restores the caller's pen first, so that the last pen of the loop is free to be deleted.
  SelectObject(dc, previousPen);
  DeleteObject(pen);
}

// The member templates are defined in this source file, so other files can link only against the
// two combinations instantiated here. A further data class needs its own line, a FetchSeries
// overload and, for a new value type, a PointsOf specialisation.
template class XYCPlotterDrawCore<const float, const COLORREF, XYCPlotData>;
template class XYCPlotterDrawCore<GraphFloatIterator, GraphColorrefIterator, XYCPlotData2>;

XYCPlotter::~XYCPlotter() = default;
XYCPlotter2::~XYCPlotter2() = default;

}  // namespace MGraph1
