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
    case PS_DOT: return &dot;
    case PS_DASHDOT: return &dashdot;
    case PS_DASHDOTDOT: return &dashdotdot;
    default: return nullptr;
  }
}

// Walks a cosmetic pen's pattern pixel by pixel.
class Styler {
 public:
  Styler(const Pen* pen, const DCState& st) : pattern_(StylePattern(pen->style)), st_(st), pen_(pen) {}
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

// Bresenham from a to b, b itself left out.
void CosmeticLine(Canvas& cv, Styler& styler, POINT a, POINT b) {
  int x = a.x, y = a.y;
  int dx = std::abs(b.x - a.x), sx = a.x < b.x ? 1 : -1;
  int dy = -std::abs(b.y - a.y), sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  while (x != b.x || y != b.y) {
    styler.Plot(cv, x, y);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void WideLine(Canvas& cv, POINT a, POINT b, int width, COLORREF color, int rop2) {
  double off = (width % 2) ? 0.5 : 0.0;
  double ax = a.x + off, ay = a.y + off, bx = b.x + off, by = b.y + off;
  double dx = bx - ax, dy = by - ay;
  double len2 = dx * dx + dy * dy;
  double len = std::sqrt(len2);
  double half = width / 2.0;
  int x0 = std::min(a.x, b.x) - width, x1 = std::max(a.x, b.x) + width;
  int y0 = std::min(a.y, b.y) - width, y1 = std::max(a.y, b.y) + width;
  RECT clip = cv.clip();
  x0 = std::max(x0, static_cast<int>(clip.left));
  y0 = std::max(y0, static_cast<int>(clip.top));
  x1 = std::min(x1, static_cast<int>(clip.right) - 1);
  y1 = std::min(y1, static_cast<int>(clip.bottom) - 1);
  for (int py = y0; py <= y1; ++py) {
    for (int px = x0; px <= x1; ++px) {
      double cx = px + 0.5, cy = py + 0.5;
      double ex = cx - ax, ey = cy - ay;
      bool in = false;
      if (len2 > 0) {
        double t = (ex * dx + ey * dy) / len2;
        double s = (ex * dy - ey * dx) / len;
        in = t >= 0 && t <= 1 && std::fabs(s) < half;
      }
      if (!in) in = ex * ex + ey * ey < half * half;
      if (!in) {
        double fx = cx - bx, fy = cy - by;
        in = fx * fx + fy * fy < half * half;
      }
      if (in) cv.Mix(px, py, color, rop2);
    }
  }
}

}  // namespace
}  // namespace pl::gdi

using namespace pl::gdi;

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT old) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  if (old) *old = dc->state.position;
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
  POINT a = ToDevice(dc, dc->state.position.x, dc->state.position.y);
  POINT b = ToDevice(dc, x, y);
  dc->state.position = POINT{x, y};
  const Pen* pen = dc->state.pen;
  if (pen->style == PS_NULL) return TRUE;
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  if (pen->width <= 1) {
    Styler styler(pen, dc->state);
    CosmeticLine(cv, styler, a, b);
  } else {
    WideLine(cv, a, b, pen->width, pen->color, dc->state.rop2);
  }
  return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  RECT r = Normalized(ToDevice(dc, RECT{left, top, right, bottom}));
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  const Pen* pen = dc->state.pen;
  const Brush* brush = dc->state.brush;
  int rop2 = dc->state.rop2;
  bool fill = brush->style != BS_NULL;

  if (pen->style == PS_NULL) {
    // Without an outline the filled area is one pixel smaller on the right and bottom.
    if (fill) FillDeviceRect(cv, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, brush->color, rop2);
    return TRUE;
  }
  RECT outer = r, inner;
  if (pen->width <= 1) {
    inner = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  } else if (pen->style == PS_INSIDEFRAME) {
    inner = RECT{r.left + pen->width, r.top + pen->width, r.right - pen->width, r.bottom - pen->width};
  } else {
    // The band of the pen is centred on the outline through the outermost pixels.
    int lo = pen->width / 2, hi = (pen->width + 1) / 2;
    outer = RECT{r.left - lo, r.top - lo, r.right - 1 + hi, r.bottom - 1 + hi};
    inner = RECT{r.left + hi, r.top + hi, r.right - 1 - lo, r.bottom - 1 - lo};
  }
  if (RectEmpty(inner)) inner = RECT{0, 0, 0, 0};
  if (fill && !RectEmpty(inner)) FillDeviceRect(cv, inner, brush->color, rop2);

  if (pen->width <= 1 && StylePattern(pen->style)) {
    // A styled outline: the four sides as one run of the pattern.
    if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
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
  POINT p = ToDevice(dc, x, y);
  Canvas cv(dc);
  if (!cv.valid() || !cv.Inside(p.x, p.y)) return CLR_INVALID;
  cv.Put(p.x, p.y, color & 0xFFFFFF);
  return cv.Get(p.x, p.y);
}

COLORREF GetPixel(HDC handle, int x, int y) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return CLR_INVALID;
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
  if (b->style == BS_NULL) return 1;
  Canvas cv(dc);
  if (cv.valid()) FillDeviceRect(cv, Normalized(ToDevice(dc, *rect)), b->color, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
  Lock lock;
  DC* dc = FindDC(handle);
  Brush* b = ResolveBrush(brush);
  if (!dc || !rect || !b) return 0;
  RECT r = ToDevice(dc, *rect);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  if (b->style == BS_NULL) return 1;
  Canvas cv(dc);
  if (!cv.valid()) return 1;
  COLORREF c = b->color;
  FillDeviceRect(cv, RECT{r.left, r.top, r.right, r.top + 1}, c, R2_COPYPEN);
  FillDeviceRect(cv, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c, R2_COPYPEN);
  FillDeviceRect(cv, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, c, R2_COPYPEN);
  FillDeviceRect(cv, RECT{r.right - 1, r.top + 1, r.right, r.bottom - 1}, c, R2_COPYPEN);
  return 1;
}

BOOL DrawFocusRect(HDC handle, const RECT* rect) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !rect) return FALSE;
  RECT r = Normalized(ToDevice(dc, *rect));
  if (RectEmpty(r)) return TRUE;
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  // A checkerboard in device space, inverted onto the one-pixel frame: every pixel of the
  // frame where x + y is even.
  auto invert = [&](int x, int y) {
    if (((x + y) & 1) == 0) cv.Mix(x, y, RGB(255, 255, 255), R2_XORPEN);
  };
  for (int x = r.left; x < r.right; ++x) {
    invert(x, r.top);
    if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    invert(r.left, y);
    if (r.right - 1 > r.left) invert(r.right - 1, y);
  }
  return TRUE;
}
