// Lines, rectangles and pixels.
//
// Cosmetic pens (width 0 or 1) draw Bresenham lines that leave out their last pixel. Their
// styles are pixel patterns that start afresh with each call (and run on around the four sides
// of a rectangle); PS_DOT is alternate pixels. In OPAQUE background mode the gaps get the
// background colour. Wider pens are geometric: a band of the pen's width centred on the line
// (through pixel centres for odd widths, between pixel rows for even ones) with round ends.
// Pens and brushes combine with the destination by the DC's binary raster operation (ROP2).
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "gdi_internal.h"

namespace pl::gdi {
namespace {

// Lengths of the on and off runs of each cosmetic style, starting with "on".
struct Pattern {
  int runs[6];
  int count;
};
const Pattern* StylePattern(int style) {
  static constexpr Pattern dash{{18, 6}, 2};
  static constexpr Pattern dot{{1, 1}, 2};
  static constexpr Pattern dashdot{{9, 6, 3, 6}, 4};
  static constexpr Pattern dashdotdot{{9, 3, 3, 3, 3, 3}, 6};
  switch (style) {
    case PS_DASH: return &dash;
    case PS_DOT:
    case PS_ALTERNATE: return &dot;
    case PS_DASHDOT: return &dashdot;
    case PS_DASHDOTDOT: return &dashdotdot;
    default: return nullptr;
  }
}

// Walks a cosmetic pen's pattern pixel by pixel.
class Styler {
 public:
  Styler(const Pen* pen, const DCState& st) : pattern_(StylePattern(pen->style)), st_(st), pen_(pen) {}
  // Moves the pattern on by `steps` pixels without drawing them.
  void Skip(int64_t steps) {
    if (!pattern_ || steps <= 0) return;
    int cycle = 0;
    for (int i = 0; i < pattern_->count; ++i) cycle += pattern_->runs[i];
    for (int64_t n = steps % cycle; n > 0; --n)
      if (++pos_ >= pattern_->runs[run_]) {
        pos_ = 0;
        run_ = (run_ + 1) % pattern_->count;
      }
  }
  // Draws the pixels [x0, x1) of row y as Plot would one by one, when the pen has no pattern and
  // copies its colour; false (nothing drawn) otherwise.
  bool SolidRow(Canvas& cv, int x0, int x1, int y) const {
    if (pattern_ || st_.rop2 != R2_COPYPEN) return false;
    cv.MixSpan(x0, x1, y, pen_->color, R2_COPYPEN);
    return true;
  }
  void Plot(Canvas& cv, int x, int y) {
    bool on = true;
    if (pattern_) {
      on = (run_ % 2) == 0;
      if (++pos_ >= pattern_->runs[run_]) {
        pos_ = 0;
        run_ = (run_ + 1) % pattern_->count;
      }
    }
    if (on)
      cv.Mix(x, y, pen_->color, st_.rop2);
    else if (st_.bkMode == OPAQUE)
      cv.Mix(x, y, st_.bkColor, st_.rop2);
  }

 private:
  const Pattern* pattern_;
  const DCState& st_;
  const Pen* pen_;
  int run_ = 0;
  int pos_ = 0;
};

// GDI's device coordinates are 28-bit signed numbers: a line with an end outside that space is not
// drawn (it would also take billions of steps to walk).
constexpr int64_t kCoordinateLimit = int64_t{1} << 27;

// a / b rounded down (b > 0).
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The steps [first, last) of a walk of `steps` steps whose coordinate on one axis, start + sign
// * f(i), lies in [lo, hi); f(i) = floor((2 i num + den) / (2 den)) is the number of moves along
// that axis after step i (num = den on the axis the walk moves along at every step). Widened by
// a step on each side (the caller's clip test rejects what falls outside).
void StepsInside(int64_t start, int64_t sign, int64_t lo, int64_t hi, int64_t num, int64_t den, int64_t steps,
                 int64_t* first, int64_t* last) {
  // The range of f(i) that lands inside: [fLo, fHi).
  const int64_t fLo = sign > 0 ? lo - start : start - hi + 1;
  const int64_t fHi = sign > 0 ? hi - start : start - lo + 1;
  if (num == 0) {
    // The axis does not move: every step, or none.
    *first = fLo <= 0 && 0 < fHi ? 0 : steps;
    *last = *first == 0 ? steps : 0;
    return;
  }
  // f(i) >= F  <=>  i >= (2F - 1) den / (2 num).
  *first = std::max<int64_t>(0, FloorDiv((2 * fLo - 1) * den, 2 * num) - 1);
  *last = std::min<int64_t>(steps, FloorDiv((2 * fHi - 1) * den, 2 * num) + 2);
}

// Bresenham from a to b, b itself left out. Only the steps whose pixel can lie inside the
// canvas's clip are walked (a line may run millions of pixels beyond a small bitmap): the walk
// starts at the first of them in the state the whole walk has there, and the style pattern is
// moved on by the steps left out, so the same pixels are drawn as by the whole walk.
void CosmeticLine(Canvas& cv, Styler& styler, POINT a, POINT b) {
  for (int64_t c : {int64_t{a.x}, int64_t{a.y}, int64_t{b.x}, int64_t{b.y}})
    if (c < -kCoordinateLimit || c > kCoordinateLimit) return;
  const int64_t dx = std::abs(int64_t{b.x} - a.x), sx = a.x < b.x ? 1 : -1;
  const int64_t dy = std::abs(int64_t{b.y} - a.y), sy = a.y < b.y ? 1 : -1;
  const int64_t steps = std::max(dx, dy);
  if (steps == 0) return;
  // Every step moves along the longer axis (x when both are equal); after i steps the other
  // axis has moved floor((2 i minor + major) / (2 major)) pixels: the walk's error term keeps
  // the pixel nearest the line, halves going forward.
  const bool xMajor = dx >= dy;
  const int64_t major = xMajor ? dx : dy;
  const RECT clip = cv.clip();
  int64_t xFirst, xLast, yFirst, yLast;
  StepsInside(a.x, sx, clip.left, clip.right, xMajor ? major : dx, xMajor ? major : dy, steps, &xFirst, &xLast);
  StepsInside(a.y, sy, clip.top, clip.bottom, xMajor ? dy : major, xMajor ? dx : major, steps, &yFirst, &yLast);
  const int64_t first = std::min(steps, std::max(xFirst, yFirst));
  const int64_t last = std::max(first, std::min(xLast, yLast));
  auto moves = [](int64_t i, int64_t num, int64_t den) { return FloorDiv(2 * i * num + den, 2 * den); };
  const int64_t mx = xMajor ? first : moves(first, dx, dy);
  const int64_t my = xMajor ? moves(first, dy, dx) : first;
  int64_t x = a.x + sx * mx, y = a.y + sy * my;
  // The walk's error term after mx moves along x and my along y.
  int64_t err = dx - dy - mx * dy + my * dx;
  styler.Skip(first);
  // A horizontal line of a solid pen: one span.
  if (dy == 0 && first < last) {
    const int64_t x0 = sx > 0 ? x : x - (last - 1 - first), x1 = sx > 0 ? x + (last - first) : x + 1;
    if (styler.SolidRow(cv, static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y))) return;
  }
  for (int64_t i = first; i < last; ++i) {
    styler.Plot(cv, static_cast<int>(x), static_cast<int>(y));
    int64_t e2 = 2 * err;
    if (e2 >= -dy) {
      err -= dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  styler.Skip(steps - last);
}

// A geometric pen's stroke of a whole polyline, collected as a pixel mask first so that each
// pixel is mixed once whatever the ROP2 (segments overlap at their joins).
class WideStroke {
 public:
  WideStroke(Canvas& cv, const Pen* pen, int width) : cv_(cv), pen_(pen), width_(width), half_(width / 2.0) {
    off_ = (width % 2) ? 0.5 : 0.0;
    runs_ = GeometricPattern(pen->style, &count_);
  }

  void Segment(POINT a, POINT b, bool first, bool last) {
    double ax = a.x + off_, ay = a.y + off_, bx = b.x + off_, by = b.y + off_;
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double len = std::sqrt(len2);
    int cap = pen_->endCap;
    double startExt = (first && cap == PS_ENDCAP_SQUARE) ? half_ : 0;
    double endExt = (last && cap == PS_ENDCAP_SQUARE) ? half_ : 0;
    bool roundStart = first ? cap == PS_ENDCAP_ROUND : pen_->join == PS_JOIN_ROUND;
    bool roundEnd = last ? cap == PS_ENDCAP_ROUND : pen_->join == PS_JOIN_ROUND;
    // The segment's box widened by the pen, cut to the clip (in 64 bits: the ends may lie at
    // the coordinate range's ends).
    const RECT clip = cv_.clip();
    const int64_t w = width_;
    const int x0 = static_cast<int>(std::max<int64_t>(int64_t{std::min(a.x, b.x)} - w - 1, clip.left));
    const int x1 = static_cast<int>(std::min<int64_t>(int64_t{std::max(a.x, b.x)} + w + 1, int64_t{clip.right} - 1));
    const int y0 = static_cast<int>(std::max<int64_t>(int64_t{std::min(a.y, b.y)} - w - 1, clip.top));
    const int y1 = static_cast<int>(std::min<int64_t>(int64_t{std::max(a.y, b.y)} + w + 1, int64_t{clip.bottom} - 1));
    for (int py = y0; py <= y1; ++py) {
      for (int px = x0; px <= x1; ++px) {
        double cx = px + 0.5, cy = py + 0.5;
        double ex = cx - ax, ey = cy - ay;
        bool in = false;
        double along = 0;
        if (len2 > 0) {
          double t = (ex * dx + ey * dy) / len2;
          double side = (ex * dy - ey * dx) / len;
          along = t * len;
          in = along >= -startExt && along <= len + endExt && std::fabs(side) < half_;
        }
        if (!in && roundStart) in = ex * ex + ey * ey < half_ * half_, along = 0;
        if (!in && roundEnd) {
          double fx = cx - bx, fy = cy - by;
          in = fx * fx + fy * fy < half_ * half_;
          along = len;
        }
        if (in && runs_ && !DashOn(distance_ + along)) in = false;
        if (in) pixels_.push_back(POINT{px, py});
      }
    }
    // Bevel joins: the triangle between the two segments' outer corners.
    distance_ += len;
  }

  void Join(POINT a, POINT v, POINT b) {
    if (pen_->join == PS_JOIN_ROUND) return;
    // Fill the gap at the outer side of the corner with the triangle (v, v + n1, v + n2).
    double ux = static_cast<double>(v.x) - a.x, uy = static_cast<double>(v.y) - a.y;
    double wx = static_cast<double>(b.x) - v.x, wy = static_cast<double>(b.y) - v.y;
    double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
    if (lu == 0 || lw == 0) return;
    double n1x = -uy / lu * half_, n1y = ux / lu * half_, n2x = -wy / lw * half_, n2y = wx / lw * half_;
    double cross = ux * wy - uy * wx;
    if (cross > 0) n1x = -n1x, n1y = -n1y, n2x = -n2x, n2y = -n2y;
    double vx = v.x + off_, vy = v.y + off_;
    std::vector<std::pair<double, double>> tri{{vx, vy}, {vx + n1x, vy + n1y}, {vx + n2x, vy + n2y}};
    if (pen_->join == PS_JOIN_MITER) {
      // The miter point where the two outer edges meet (bounded like GDI's miter limit of 10).
      double mx = n1x + n2x, my = n1y + n2y, ml = std::hypot(mx, my);
      if (ml > 0) {
        double cosHalf = ml / (2 * half_);
        if (cosHalf > 0.1) {
          double reach = half_ / cosHalf;
          tri = {{vx, vy}, {vx + n1x, vy + n1y}, {vx + mx / ml * reach, vy + my / ml * reach}, {vx + n2x, vy + n2y}};
        }
      }
    }
    RegionData r = PolygonRegion(tri, {static_cast<int>(tri.size())}, WINDING);
    for (const Band& band : r.bands())
      for (int y = band.top; y < band.bottom; ++y)
        for (const Span& sp : band.spans)
          for (int x = sp.left; x < sp.right; ++x) pixels_.push_back(POINT{x, y});
  }

  void Apply(COLORREF color, int rop2) {
    std::sort(pixels_.begin(), pixels_.end(),
              [](const POINT& p, const POINT& q) { return p.y != q.y ? p.y < q.y : p.x < q.x; });
    for (size_t i = 0; i < pixels_.size(); ++i) {
      if (i > 0 && pixels_[i].x == pixels_[i - 1].x && pixels_[i].y == pixels_[i - 1].y) continue;
      cv_.Mix(pixels_[i].x, pixels_[i].y, color, rop2);
    }
  }

 private:
  // Runs of the geometric styles in multiples of the width: dash 3 on 1 off, dot 1 on 1 off.
  static const int* GeometricPattern(int style, int* count) {
    static constexpr int dash[2] = {3, 1}, dot[2] = {1, 1}, dashdot[4] = {3, 1, 1, 1}, dashdotdot[6] = {3, 1, 1, 1, 1, 1};
    switch (style) {
      case PS_DASH: *count = 2; return dash;
      case PS_DOT:
      case PS_ALTERNATE: *count = 2; return dot;
      case PS_DASHDOT: *count = 4; return dashdot;
      case PS_DASHDOTDOT: *count = 6; return dashdotdot;
      default: *count = 0; return nullptr;
    }
  }
  bool DashOn(double d) const {
    int total = 0;
    for (int i = 0; i < count_; ++i) total += runs_[i] * width_;
    double pos = std::fmod(d < 0 ? 0 : d, total);
    for (int i = 0; i < count_; ++i) {
      pos -= runs_[i] * width_;
      if (pos < 0) return i % 2 == 0;
    }
    return false;
  }

  Canvas& cv_;
  const Pen* pen_;
  int width_;
  double half_, off_;
  const int* runs_ = nullptr;
  int count_ = 0;
  double distance_ = 0;
  std::vector<POINT> pixels_;
};

// The pen's width in device pixels; 0 or 1 means a cosmetic line.
int PenDeviceWidth(const DC* dc, const Pen* pen) {
  // Width 0 (and ExtCreatePen's cosmetic pens) stay one pixel whatever the mapping.
  if (!pen->geometric && (pen->width == 0 || pen->cosmetic)) return 1;
  return std::max(1, DeviceLengthX(dc, pen->width));
}

// Strokes the device polyline pts[0..n) with the DC's pen (closed: back to the first point).
void StrokePolyline(Canvas& cv, DC* dc, const POINT* pts, int n, bool closed) {
  const Pen* pen = dc->state.pen;
  if (pen->style == PS_NULL || n < 2) return;
  int width = PenDeviceWidth(dc, pen);
  if (width <= 1 && !pen->geometric) {
    Styler styler(pen, dc->state);
    for (int i = 0; i + 1 < n; ++i) CosmeticLine(cv, styler, pts[i], pts[i + 1]);
    if (closed) CosmeticLine(cv, styler, pts[n - 1], pts[0]);
    return;
  }
  WideStroke stroke(cv, pen, width);
  int segments = closed ? n : n - 1;
  for (int i = 0; i < segments; ++i) {
    POINT a = pts[i], b = pts[(i + 1) % n];
    stroke.Segment(a, b, !closed && i == 0, !closed && i == segments - 1);
    if (i + 1 < segments || closed) stroke.Join(a, b, pts[(i + 2) % n]);
  }
  stroke.Apply(pen->color, dc->state.rop2);
}

}  // namespace
}  // namespace pl::gdi

using namespace pl::gdi;

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT old) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  if (old) *old = dc->state.position;
  if (dc->recorder) Record(dc, MetaOp::MoveTo, {x, y});
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC handle, LPPOINT pos) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !pos) return FALSE;
  *pos = dc->state.position;
  return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::LineTo, {x, y});
  POINT a = ToDevice(dc, dc->state.position.x, dc->state.position.y);
  POINT b = ToDevice(dc, x, y);
  dc->state.position = POINT{x, y};
  const Pen* pen = dc->state.pen;
  if (pen->style == PS_NULL) return TRUE;
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  POINT pts[2] = {a, b};
  StrokePolyline(cv, dc, pts, 2, false);
  return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::Rectangle, {left, top, right, bottom});
  RECT r = Normalized(ToDevice(dc, RECT{left, top, right, bottom}));
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  Pen scaled = *dc->state.pen;  // the outline's width in device pixels
  scaled.width = PenDeviceWidth(dc, dc->state.pen);
  if (scaled.width <= 1) scaled.width = 1;
  const Pen* pen = &scaled;
  const Brush* brush = dc->state.brush;
  int rop2 = dc->state.rop2;
  bool fill = brush->style != BS_NULL;

  // The edges in 64 bits: a rectangle may reach the coordinate range's ends.
  const int64_t rl = r.left, rt = r.top, rr = r.right, rb = r.bottom;
  if (pen->style == PS_NULL) {
    // Without an outline the filled area is one pixel smaller on the right and bottom.
    if (fill) FillBrushRect(cv, dc, SaturatedRect(rl, rt, rr - 1, rb - 1), brush, rop2);
    return TRUE;
  }
  RECT outer = r, inner;
  if (pen->width <= 1) {
    inner = SaturatedRect(rl + 1, rt + 1, rr - 1, rb - 1);
  } else if (pen->style == PS_INSIDEFRAME) {
    const int64_t w = pen->width;
    inner = SaturatedRect(rl + w, rt + w, rr - w, rb - w);
  } else {
    // The band of the pen is centred on the outline through the outermost pixels.
    const int64_t lo = pen->width / 2, hi = (pen->width + 1) / 2;
    outer = SaturatedRect(rl - lo, rt - lo, rr - 1 + hi, rb - 1 + hi);
    inner = SaturatedRect(rl + hi, rt + hi, rr - 1 - lo, rb - 1 - lo);
  }
  if (RectEmpty(inner)) inner = RECT{0, 0, 0, 0};
  if (fill && !RectEmpty(inner)) FillBrushRect(cv, dc, inner, brush, rop2);

  if (pen->width <= 1 && StylePattern(pen->style)) {
    // A styled outline: the four sides as one run of the pattern.
    if (rr - rl < 1 || rb - rt < 1) return TRUE;
    Styler styler(pen, dc->state);
    POINT p[5] = {{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1},
                  {r.left, r.top}};
    for (int i = 0; i < 4; ++i) CosmeticLine(cv, styler, p[i], p[i + 1]);
    return TRUE;
  }
  // A solid outline: the outer rectangle less the inner one.
  RECT clip = cv.clip();
  RECT o = Intersect(outer, clip);
  for (int y = o.top; y < o.bottom; ++y) {
    if (y >= inner.top && y < inner.bottom && !RectEmpty(inner)) {
      cv.MixSpan(o.left, std::min(o.right, inner.left), y, pen->color, rop2);
      cv.MixSpan(std::max(o.left, inner.right), o.right, y, pen->color, rop2);
    } else {
      cv.MixSpan(o.left, o.right, y, pen->color, rop2);
    }
  }
  return TRUE;
}

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return CLR_INVALID;
  if (dc->recorder) Record(dc, MetaOp::SetPixel, {x, y, static_cast<int32_t>(color & 0xFFFFFF)});
  POINT p = ToDevice(dc, x, y);
  if (dc->PixelsPending()) {
    // Its pixels are not made yet: the colour is what the (24-bit) pixel will hold.
    return InsideClip(dc, p) ? color & 0xFFFFFF : CLR_INVALID;
  }
  Canvas cv(dc);
  if (!cv.valid() || !cv.Inside(p.x, p.y)) return CLR_INVALID;
  cv.Put(p.x, p.y, color & 0xFFFFFF);
  return cv.Get(p.x, p.y);
}

COLORREF GetPixel(HDC handle, int x, int y) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return CLR_INVALID;
  dc->MakePixels();
  POINT p = ToDevice(dc, x, y);
  Canvas cv(dc);
  if (!cv.valid() || !cv.Inside(p.x, p.y)) return CLR_INVALID;
  return cv.Get(p.x, p.y);
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  Lock lock;
  DC* dc = FindDC(handle);
  Brush* b = ResolveBrush(brush);
  if (!dc || !rect || !b) return 0;
  if (dc->recorder) {
    std::vector<int32_t> ints{rect->left, rect->top, rect->right, rect->bottom};
    std::vector<uint8_t> blob;
    AppendBrush(ints, blob, b);
    Record(dc, MetaOp::FillRect, std::move(ints), {}, std::move(blob));
  }
  if (b->style == BS_NULL) return 1;
  Canvas cv(dc);
  if (cv.valid()) FillBrushRect(cv, dc, Normalized(ToDevice(dc, *rect)), b, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
  Lock lock;
  DC* dc = FindDC(handle);
  Brush* b = ResolveBrush(brush);
  if (!dc || !rect || !b) return 0;
  RECT r = ToDevice(dc, *rect);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  if (dc->recorder) {
    std::vector<int32_t> ints{rect->left, rect->top, rect->right, rect->bottom};
    std::vector<uint8_t> blob;
    AppendBrush(ints, blob, b);
    Record(dc, MetaOp::FrameRect, std::move(ints), {}, std::move(blob));
  }
  if (b->style == BS_NULL) return 1;
  Canvas cv(dc);
  if (!cv.valid()) return 1;
  // One logical unit wide on each side.
  int wx = std::max(1, DeviceLengthX(dc, 1)), wy = std::max(1, DeviceLengthY(dc, 1));
  r = Normalized(r);
  // The sides' inner edges in 64 bits: a frame may reach the coordinate range's ends.
  const int64_t rl = r.left, rt = r.top, rr = r.right, rb = r.bottom;
  FillBrushRect(cv, dc, SaturatedRect(rl, rt, rr, rt + wy), b, R2_COPYPEN);
  FillBrushRect(cv, dc, SaturatedRect(rl, rb - wy, rr, rb), b, R2_COPYPEN);
  FillBrushRect(cv, dc, SaturatedRect(rl, rt + wy, rl + wx, rb - wy), b, R2_COPYPEN);
  FillBrushRect(cv, dc, SaturatedRect(rr - wx, rt + wy, rr, rb - wy), b, R2_COPYPEN);
  return 1;
}

BOOL DrawFocusRect(HDC handle, const RECT* rect) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !rect) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::FocusRect, {rect->left, rect->top, rect->right, rect->bottom});
  RECT r = Normalized(ToDevice(dc, *rect));
  if (RectEmpty(r)) return TRUE;
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  // A checkerboard in device space, inverted onto the one-pixel frame: every pixel of the
  // frame where x + y is even.
  auto invert = [&](int x, int y) {
    if (((x ^ y) & 1) == 0) cv.Mix(x, y, RGB(255, 255, 255), R2_XORPEN);  // x + y even
  };
  // Only the part of each side inside the clip can change a pixel: a frame of a billion
  // pixels past a small bitmap walks just the clip's columns and rows.
  const RECT& clip = cv.clip();
  const int xFrom = std::max(r.left, clip.left), xTo = std::min(r.right, clip.right);
  for (int x = xFrom; x < xTo; ++x) {
    invert(x, r.top);
    if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
  }
  const int yFrom = std::max(r.top + 1, clip.top), yTo = std::min(r.bottom - 1, clip.bottom);
  for (int y = yFrom; y < yTo; ++y) {
    invert(r.left, y);
    if (r.right - 1 > r.left) invert(r.right - 1, y);
  }
  return TRUE;
}

// ---- Polylines, polygons, ellipses ----------------------------------------------------------------

namespace {

std::vector<POINT> DevicePoints(const DC* dc, const POINT* pts, int n) {
  std::vector<POINT> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = ToDevice(dc, pts[i].x, pts[i].y);
  return out;
}

// Fills a device region with the DC's brush and ROP2.
void FillWithBrush(Canvas& cv, DC* dc, const RegionData& r) {
  if (dc->state.brush->style == BS_NULL) return;
  FillBrushRegion(cv, dc, r, dc->state.brush, dc->state.rop2);
}

// The ring between an ellipse-like outline and the same shape inset by the pen's width, for
// Ellipse and RoundRect: outer and inner give the shape for a bounding rectangle.
template <class Shape>
BOOL OutlinedShape(HDC handle, int left, int top, int right, int bottom, Shape shape) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  RECT r = Normalized(ToDevice(dc, RECT{left, top, right, bottom}));
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  // Only the rows inside the clip can be drawn: a huge shape is built over those alone.
  const int rowFrom = cv.clip().top, rowTo = cv.clip().bottom;
  const Pen* pen = dc->state.pen;
  // The edges in 64 bits: a shape may reach the coordinate range's ends.
  const int64_t rl = r.left, rt = r.top, rr = r.right, rb = r.bottom;
  if (pen->style == PS_NULL) {
    FillWithBrush(cv, dc, shape(SaturatedRect(rl, rt, rr - 1, rb - 1), rowFrom, rowTo));
    return TRUE;
  }
  const int64_t w = PenDeviceWidth(dc, pen);
  RECT outer = r, inner;
  if (w <= 1 || pen->style == PS_INSIDEFRAME) {
    inner = SaturatedRect(rl + w, rt + w, rr - w, rb - w);
  } else {
    const int64_t lo = w / 2, hi = w - lo;
    outer = SaturatedRect(rl - lo, rt - lo, rr + lo, rb + lo);
    inner = SaturatedRect(rl + hi, rt + hi, rr - hi, rb - hi);
  }
  RegionData in = RectEmpty(inner) ? RegionData() : shape(inner, rowFrom, rowTo);
  FillWithBrush(cv, dc, in);
  RegionData ring = RegionData::Combine(shape(outer, rowFrom, rowTo), in, RGN_DIFF);
  for (const Band& b : ring.bands())
    for (int y = b.top; y < b.bottom; ++y)
      for (const Span& sp : b.spans) cv.MixSpan(sp.left, sp.right, y, pen->color, dc->state.rop2);
  return TRUE;
}

}  // namespace

BOOL Polyline(HDC handle, const POINT* pts, int count) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !pts || count < 2) return FALSE;
  if (dc->recorder) {
    std::vector<int32_t> ints;
    for (int i = 0; i < count; ++i) ints.push_back(pts[i].x), ints.push_back(pts[i].y);
    Record(dc, MetaOp::Polyline, std::move(ints));
  }
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  std::vector<POINT> d = DevicePoints(dc, pts, count);
  StrokePolyline(cv, dc, d.data(), count, false);
  return TRUE;
}

BOOL PolylineTo(HDC handle, const POINT* pts, DWORD count) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !pts || count < 1) return FALSE;
  if (dc->recorder) {
    std::vector<int32_t> ints;
    for (DWORD i = 0; i < count; ++i) ints.push_back(pts[i].x), ints.push_back(pts[i].y);
    Record(dc, MetaOp::PolylineTo, std::move(ints));
  }
  std::vector<POINT> all{dc->state.position};
  all.insert(all.end(), pts, pts + count);
  dc->state.position = pts[count - 1];
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  std::vector<POINT> d = DevicePoints(dc, all.data(), static_cast<int>(all.size()));
  StrokePolyline(cv, dc, d.data(), static_cast<int>(d.size()), false);
  return TRUE;
}

BOOL PolyPolyline(HDC handle, const POINT* pts, const DWORD* counts, DWORD lines) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !pts || !counts) return FALSE;
  for (DWORD i = 0; i < lines; ++i)
    if (counts[i] < 2) return FALSE;
  if (dc->recorder) {
    std::vector<int32_t> ints{static_cast<int32_t>(lines)};
    size_t total = 0;
    for (DWORD i = 0; i < lines; ++i) ints.push_back(static_cast<int32_t>(counts[i])), total += counts[i];
    for (size_t i = 0; i < total; ++i) ints.push_back(pts[i].x), ints.push_back(pts[i].y);
    Record(dc, MetaOp::PolyPolyline, std::move(ints));
  }
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  size_t at = 0;
  for (DWORD i = 0; i < lines; ++i) {
    std::vector<POINT> d = DevicePoints(dc, pts + at, static_cast<int>(counts[i]));
    StrokePolyline(cv, dc, d.data(), static_cast<int>(counts[i]), false);
    at += counts[i];
  }
  return TRUE;
}

BOOL PolyPolygon(HDC handle, const POINT* pts, const INT* counts, int polygons) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !pts || !counts || polygons <= 0) return FALSE;
  for (int i = 0; i < polygons; ++i)
    if (counts[i] < 2) return FALSE;
  if (dc->recorder) {
    std::vector<int32_t> ints{dc->state.polyFillMode, polygons};
    size_t total = 0;
    for (int i = 0; i < polygons; ++i) ints.push_back(counts[i]), total += static_cast<size_t>(counts[i]);
    for (size_t i = 0; i < total; ++i) ints.push_back(pts[i].x), ints.push_back(pts[i].y);
    Record(dc, MetaOp::PolyPolygon, std::move(ints));
  }
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  std::vector<std::pair<double, double>> all;
  std::vector<int> cs;
  std::vector<std::vector<POINT>> outlines;
  size_t at = 0;
  for (int i = 0; i < polygons; ++i) {
    std::vector<POINT> d = DevicePoints(dc, pts + at, counts[i]);
    for (const POINT& p : d) all.emplace_back(p.x, p.y);
    cs.push_back(counts[i]);
    outlines.push_back(std::move(d));
    at += static_cast<size_t>(counts[i]);
  }
  FillWithBrush(cv, dc, PolygonRegion(all, cs, dc->state.polyFillMode));
  for (const auto& o : outlines) StrokePolyline(cv, dc, o.data(), static_cast<int>(o.size()), true);
  return TRUE;
}

BOOL Polygon(HDC handle, const POINT* pts, int count) {
  INT c = count;
  return PolyPolygon(handle, pts, &c, 1);
}

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
  {
    Lock lock;
    if (DC* dc = FindDC(handle); dc && dc->recorder) Record(dc, MetaOp::Ellipse, {left, top, right, bottom});
  }
  return OutlinedShape(handle, left, top, right, bottom,
                       [](const RECT& r, int from, int to) { return EllipseRegion(r.left, r.top, r.right, r.bottom, from, to); });
}

BOOL RoundRect(HDC handle, int left, int top, int right, int bottom, int width, int height) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::RoundRect, {left, top, right, bottom, width, height});
  int cw = DeviceLengthX(dc, width), ch = DeviceLengthY(dc, height);
  return OutlinedShape(handle, left, top, right, bottom, [cw, ch](const RECT& r, int from, int to) {
    return RoundRectRegion(r.left, r.top, r.right, r.bottom, cw, ch, from, to);
  });
}

int SetPolyFillMode(HDC handle, int mode) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->state.polyFillMode;
  if (dc->recorder) Record(dc, MetaOp::PolyFillMode, {mode});
  dc->state.polyFillMode = mode;
  return old;
}

int GetPolyFillMode(HDC handle) {
  Lock lock;
  DC* dc = FindDC(handle);
  return dc ? dc->state.polyFillMode : 0;
}

BOOL InvertRect(HDC handle, const RECT* rect) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !rect) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::InvertRect, {rect->left, rect->top, rect->right, rect->bottom});
  Canvas cv(dc);
  if (cv.valid()) FillDeviceRect(cv, Normalized(ToDevice(dc, *rect)), RGB(255, 255, 255), R2_XORPEN);
  return TRUE;
}
