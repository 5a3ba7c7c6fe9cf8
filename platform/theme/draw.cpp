// The theme's look: part backgrounds drawn with plain GDI calls (fills and single pixels), part
// sizes, and the parent background of a child window. Every size is given at 96 DPI and scaled
// by the DC's LOGPIXELSY. The colours and shapes are listed in platform/theme/README.md.
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "pl/capture.h"
#include "pl/gdiprint.h"
#include "pl/kernel.h"
#include "pl/user.h"
#include "theme_internal.h"

namespace pl::theme {
namespace {

// ---- Looks -----------------------------------------------------------------------------------

struct PushLook {
  COLORREF border;
  COLORREF face;
  int borderWidth;  // at 96 DPI
};

// Unlisted states get the normal look. The default button differs from it by a blue border 2 units
// wide, which becomes 3 pixels at 144 DPI.
PushLook PushButtonLook(int state) {
  switch (state) {
    case PBS_HOT: return {RGB(0, 120, 215), RGB(229, 241, 251), 1};
    case PBS_PRESSED: return {RGB(0, 84, 153), RGB(204, 228, 247), 1};
    case PBS_DISABLED: return {RGB(191, 191, 191), RGB(204, 204, 204), 1};
    case PBS_DEFAULTED:
    case PBS_DEFAULTED_ANIMATING: return {RGB(0, 120, 215), RGB(225, 225, 225), 2};
    default: return {RGB(173, 173, 173), RGB(225, 225, 225), 1};
  }
}

// Radio buttons and check boxes: the look of the normal, hot, pressed and disabled variants.
struct GlyphLook {
  COLORREF ink;       // outline and mark
  COLORREF interior;
};

// The variant is (state - 1) % 4, because radio and check box states come in groups of four in the
// order normal, hot, pressed, disabled. State 6, a checked hot radio button, gives 5 % 4 = 1, the
// hot look.
GlyphLook GlyphVariant(int variant) {
  switch (variant) {
    case 1: return {RGB(0, 120, 215), RGB(255, 255, 255)};
    case 2: return {RGB(0, 84, 153), RGB(204, 228, 247)};
    case 3: return {RGB(204, 204, 204), RGB(255, 255, 255)};
    default: return {RGB(51, 51, 51), RGB(255, 255, 255)};
  }
}

constexpr COLORREF kTipBorder = RGB(118, 118, 118);
constexpr COLORREF kTipFill = RGB(255, 255, 255);
// This and the lengths below are in 96 DPI units and go through Scaled before use.
constexpr int kGlyph = 13;         // radio button and check box side
constexpr int kBalloonRadius = 3;  // corner radius of the balloon
constexpr int kStemWidth = 16;
constexpr int kStemHeight = 12;

// ---- Painting with GDI calls -------------------------------------------------------------------

class Painter {
 public:
  explicit Painter(HDC dc) : dc_(dc) {}
  ~Painter() {
    // Brushes live as long as the Painter. They are passed to FillRect and not selected into the
    // DC, so they can be deleted while the DC lives on.
    for (auto& [colour, brush] : brushes_) DeleteObject(brush);
  }
  // A copy would hold the same brush handles and delete them a second time.
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  void Fill(LONG l, LONG t, LONG r, LONG b, COLORREF c) {
    // Callers subtract border widths without checking, so a small part can give an empty or
    // inverted rectangle here: a box 3 high with a border of 2 has its inside from 2 to 1.
    if (l >= r || t >= b) return;
    RECT rect{l, t, r, b};
    FillRect(dc_, &rect, Brush(c));
  }
  // A frame of `width` just inside the rectangle.
  void Frame(const RECT& r, int width, COLORREF c) {
    Fill(r.left, r.top, r.right, r.top + width, c);
    Fill(r.left, r.bottom - width, r.right, r.bottom, c);
    // The side bars begin below the top bar and stop above the bottom one, so the corners are not
    // filled twice.
    Fill(r.left, r.top + width, r.left + width, r.bottom - width, c);
    Fill(r.right - width, r.top + width, r.right, r.bottom - width, c);
  }
  void Pixel(int x, int y, COLORREF c) { SetPixel(dc_, x, y, c); }

 private:
  HBRUSH Brush(COLORREF c) {
    auto it = brushes_.find(c);
    if (it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(c);
    brushes_[c] = b;
    return b;
  }

  HDC dc_;
  std::map<COLORREF, HBRUSH> brushes_;
};

// The glyph square of side g centred in the rectangle.
RECT GlyphSquare(const RECT& r, int g) {
  // An odd remainder goes to the right and bottom: 13 in a width of 20 leaves 3 on the left and 4
  // on the right. A glyph larger than the rectangle sticks out on both sides, and
  // DrawThemeBackground's clip cuts it.
  LONG x = r.left + (r.right - r.left - g) / 2, y = r.top + (r.bottom - r.top - g) / 2;
  return RECT{x, y, x + g, y + g};
}

void PaintPushButton(Painter& p, const RECT& r, int state, int dpi) {
  PushLook look = PushButtonLook(state);
  int bw = Scaled(look.borderWidth, dpi, 1);
  p.Frame(r, bw, look.border);
  p.Fill(r.left + bw, r.top + bw, r.right - bw, r.bottom - bw, look.face);
}

void PaintRadio(Painter& p, const RECT& r, int state, int dpi) {
  int g = Scaled(kGlyph, dpi, 1), bw = Scaled(1, dpi, 1);
  bool checked = state >= RBS_CHECKEDNORMAL;
  GlyphLook look = GlyphVariant((state - 1) % 4);
  RECT sq = GlyphSquare(r, g);
  // At 96 DPI g is 13, so the radius is 6.5 and the dot radius 3.25. Along the middle row the
  // pixel centres lie 0 to 6 from the centre: 6 is outline, 0 to 3 are the dot, 7 pixels across.
  double cx = sq.left + g / 2.0, cy = sq.top + g / 2.0, radius = g / 2.0, dot = g / 4.0;
  for (LONG y = sq.top; y < sq.bottom; ++y)
    for (LONG x = sq.left; x < sq.right; ++x) {
      double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // Pixels outside the circle are skipped, so the background shows around the button and
      // GetThemeBackgroundRegion leaves them out.
      if (d > radius) continue;
      COLORREF c = d > radius - bw ? look.ink : look.interior;
      if (checked && d <= dot) c = look.ink;
      p.Pixel(x, y, c);
    }
}

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  // t is the place of the nearest point along the line, 0 at a and 1 at b. A segment of no length
  // is treated as the point a, which avoids dividing by zero.
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  // Beyond the ends the distance is measured to the end point, which gives strokes drawn with this
  // function round ends.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

void PaintCheckBox(Painter& p, const RECT& r, int state, int dpi) {
  int g = Scaled(kGlyph, dpi, 1), bw = Scaled(1, dpi, 1);
  // State 9 is the first mixed one: (9 - 1) / 4 = 2. The state must be 1 to 12, which CheckedState
  // ensures for DrawThemeBackground and GetThemeBackgroundRegion.
  int kind = (state - 1) / 4;  // 0 unchecked, 1 checked, 2 mixed
  GlyphLook look = GlyphVariant((state - 1) % 4);
  RECT sq = GlyphSquare(r, g);
  p.Frame(sq, bw, look.ink);
  p.Fill(sq.left + bw, sq.top + bw, sq.right - bw, sq.bottom - bw, look.interior);
  if (kind == 2) {
    // At 96 DPI this leaves a filled square of 13 - 2 * 3 = 7 pixels.
    int inset = Scaled(3, dpi, 1);
    p.Fill(sq.left + inset, sq.top + inset, sq.right - inset, sq.bottom - inset, look.ink);
  } else if (kind == 1) {
    // A tick through (3, 6.5), (5.5, 9) and (10, 4.5) of the 13-unit glyph.
    double u = g / 13.0, half = 0.75 * u;
    double ax = sq.left + 3.0 * u, ay = sq.top + 6.5 * u, bx = sq.left + 5.5 * u, by = sq.top + 9.0 * u,
           cx = sq.left + 10.0 * u, cy = sq.top + 4.5 * u;
    // Only pixels inside the frame are visited, so the tick cannot change the outline.
    for (LONG y = sq.top + bw; y < sq.bottom - bw; ++y)
      for (LONG x = sq.left + bw; x < sq.right - bw; ++x) {
        double px = x + 0.5, py = y + 0.5;
        // A pixel belongs to the tick when its centre is within half a stroke of either segment.
        // Both segments share the point b, so the joint closes without a gap.
        if (SegmentDistance(px, py, ax, ay, bx, by) <= half || SegmentDistance(px, py, bx, by, cx, cy) <= half)
          p.Pixel(x, y, look.ink);
      }
  }
}

// Only the frame is painted; the inside keeps what is there, and the part's region is a ring.
void PaintGroupBox(Painter& p, const RECT& r, int state, int dpi) {
  p.Frame(r, Scaled(1, dpi, 1), state == GBS_DISABLED ? RGB(204, 204, 204) : RGB(220, 220, 220));
}

// A box with rounded corners: a frame of width bw in `border`, the inside in `fill`; pixels of
// the corner squares outside the rounding are left alone.
void PaintRoundBox(Painter& p, const RECT& r, int radius, int bw, COLORREF border, COLORREF fill) {
  LONG w = r.right - r.left, h = r.bottom - r.top;
  // Half the shorter side is the limit, so that the four corner squares cannot overlap: a 10 by 4
  // box asked for radius 3 gets 2.
  radius = std::max(0, std::min({radius, static_cast<int>(w / 2), static_cast<int>(h / 2)}));
  // With a radius no larger than the border there is no rounding to work out, so a plain frame is
  // drawn. The standard tooltip comes this way with radius 0.
  if (radius <= bw) {
    p.Frame(r, bw, border);
    p.Fill(r.left + bw, r.top + bw, r.right - bw, r.bottom - bw, fill);
    return;
  }
  // Straight edges and the inside, between the corner squares.
  p.Fill(r.left + radius, r.top, r.right - radius, r.top + bw, border);
  p.Fill(r.left + radius, r.bottom - bw, r.right - radius, r.bottom, border);
  p.Fill(r.left, r.top + radius, r.left + bw, r.bottom - radius, border);
  p.Fill(r.right - bw, r.top + radius, r.right, r.bottom - radius, border);
  // The inside is filled as a middle column and two side strips, because one rectangle would also
  // cover the corner squares.
  p.Fill(r.left + radius, r.top + bw, r.right - radius, r.bottom - bw, fill);
  p.Fill(r.left + bw, r.top + radius, r.left + radius, r.bottom - radius, fill);
  p.Fill(r.right - radius, r.top + radius, r.right - bw, r.bottom - radius, fill);
  // The corners, each around the centre of its rounding.
  const LONG xs[2] = {r.left, r.right - radius}, ys[2] = {r.top, r.bottom - radius};
  // Each centre is the inner corner of its square. In a box from 0 to 20 with radius 3 they lie at
  // 3 and 17, and the squares span 0 to 3 and 17 to 20.
  const double cxs[2] = {static_cast<double>(r.left + radius), static_cast<double>(r.right - radius)};
  const double cys[2] = {static_cast<double>(r.top + radius), static_cast<double>(r.bottom - radius)};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (LONG y = ys[j]; y < ys[j] + radius; ++y)
        for (LONG x = xs[i]; x < xs[i] + radius; ++x) {
          double d = std::hypot(x + 0.5 - cxs[i], y + 0.5 - cys[j]);
          // With radius 3 and border 1, pixel (0, 0) is 3.54 from the centre and is left alone,
          // (1, 1) is 2.12 away and gets the border, and (2, 2) is 0.71 away and gets the fill.
          if (d <= radius) p.Pixel(x, y, d > radius - bw ? border : fill);
        }
}

// The stem: a triangle whose tip is a corner (or the middle of an edge) of the rectangle and
// whose base lies on the opposite edge, where it meets the balloon. Its two sides from the tip
// carry the border.
void PaintStem(Painter& p, const RECT& r, int state, int dpi) {
  double l = r.left, t = r.top, rr = r.right, b = r.bottom, mid = (l + rr) / 2;
  double tip[2], b1[2], b2[2];
  auto set = [](double* v, double x, double y) {
    v[0] = x;
    v[1] = y;
  };
  switch (state) {
    case TTBSS_POINTINGUPLEFTWALL: set(tip, l, t), set(b1, l, b), set(b2, rr, b); break;
    case TTBSS_POINTINGUPCENTERED: set(tip, mid, t), set(b1, l, b), set(b2, rr, b); break;
    case TTBSS_POINTINGUPRIGHTWALL: set(tip, rr, t), set(b1, l, b), set(b2, rr, b); break;
    case TTBSS_POINTINGDOWNRIGHTWALL: set(tip, rr, b), set(b1, l, t), set(b2, rr, t); break;
    case TTBSS_POINTINGDOWNCENTERED: set(tip, mid, b), set(b1, l, t), set(b2, rr, t); break;
    default: set(tip, l, b), set(b1, l, t), set(b2, rr, t); break;
  }
  double bw = Scaled(1, dpi, 1);
  // The sign tells on which side of the line from a to c the point lies; zero means on the line.
  auto cross = [](const double* a, const double* c, double x, double y) {
    return (c[0] - a[0]) * (y - a[1]) - (c[1] - a[1]) * (x - a[0]);
  };
  // The turning direction of the corners depends on the state, so the inside test needs its sign.
  // In a 16 by 12 rectangle the stem pointing up at the left wall gives -192, the one pointing
  // down there +192.
  double area = cross(tip, b1, b2[0], b2[1]);
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) {
      double px = x + 0.5, py = y + 0.5;
      // Inside when on the same side of every edge as the opposite corner.
      double e1 = cross(tip, b1, px, py), e2 = cross(b1, b2, px, py), e3 = cross(b2, tip, px, py);
      bool inside = area >= 0 ? (e1 >= 0 && e2 >= 0 && e3 >= 0) : (e1 <= 0 && e2 <= 0 && e3 <= 0);
      if (!inside) continue;
      bool edge = SegmentDistance(px, py, tip[0], tip[1], b1[0], b1[1]) < bw ||
                  SegmentDistance(px, py, tip[0], tip[1], b2[0], b2[1]) < bw;
      p.Pixel(x, y, edge ? kTipBorder : kTipFill);
    }
}

}  // namespace

// MulDiv rounds to the nearest whole number: 13 becomes 16 at 120 DPI (16.25) and 20 at 144 DPI
// (19.5). The lower limit keeps thin borders from vanishing at low resolutions.
int Scaled(int v, int dpi, int least) { return std::max(least, MulDiv(v, dpi, 96)); }

int DpiOf(HDC dc) {
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : pl::GetDisplayInfo().dpiY;
  // A DC that reports no usable resolution is treated as 96 DPI, so sizes stay unscaled instead of
  // collapsing to their minimum.
  return dpi > 0 ? dpi : 96;
}

bool IsDrawableDC(HDC dc) {
  DWORD type = dc ? GetObjectType(dc) : 0;
  return type == OBJ_DC || type == OBJ_MEMDC || type == OBJ_METADC;
}

// Returns the state to paint with, or 0 when the part is unknown or the state is out of range.
// State 0 counts as the first state: for a push button 0 gives 1, 6 gives 6 and 7 gives 0. The
// painters compute with state - 1 and depend on a result of at least 1.
int CheckedState(ThemeClass cls, int part, int state) {
  int states = 0;  // how many states the part has
  switch (cls) {
    case ThemeClass::Button:
      switch (part) {
        case BP_PUSHBUTTON: states = 6; break;
        case BP_RADIOBUTTON: states = 8; break;
        case BP_CHECKBOX: states = 12; break;
        case BP_GROUPBOX: states = 2; break;
      }
      break;
    case ThemeClass::Tooltip:
      switch (part) {
        case TTP_STANDARD:
        case TTP_STANDARDTITLE:
        case TTP_BALLOON: states = 2; break;
        case TTP_BALLOONTITLE: states = 1; break;
        case TTP_BALLOONSTEM: states = 6; break;
      }
      break;
    case ThemeClass::TextStyle:
      if (part == TEXT_HYPERLINKTEXT) states = 4;
      else if (part == TEXT_CONTROLLABEL) states = 2;
      else if (part >= TEXT_MAININSTRUCTION && part <= TEXT_LABEL) states = 1;
      break;
  }
  if (states == 0 || state < 0 || state > states) return 0;
  return state == 0 ? 1 : state;
}

// For these parts PaintPart does nothing, so DrawThemeBackground succeeds without drawing, while
// GetThemePartSize and GetThemeBackgroundRegion answer E_INVALIDARG.
bool IsTextOnlyPart(ThemeClass cls, int part) {
  return cls == ThemeClass::TextStyle ||
         (cls == ThemeClass::Tooltip && (part == TTP_STANDARDTITLE || part == TTP_BALLOONTITLE));
}

// Expects a state that has passed CheckedState, and does not clip; glyphs may reach outside a
// small rectangle.
void PaintPart(HDC dc, ThemeClass cls, int part, int state, const RECT& rect, int dpi) {
  if (IsTextOnlyPart(cls, part)) return;
  Painter p(dc);
  if (cls == ThemeClass::Button) {
    switch (part) {
      case BP_PUSHBUTTON: PaintPushButton(p, rect, state, dpi); break;
      case BP_RADIOBUTTON: PaintRadio(p, rect, state, dpi); break;
      case BP_CHECKBOX: PaintCheckBox(p, rect, state, dpi); break;
      case BP_GROUPBOX: PaintGroupBox(p, rect, state, dpi); break;
    }
  } else if (cls == ThemeClass::Tooltip) {
    int bw = Scaled(1, dpi, 1);
    switch (part) {
      case TTP_STANDARD: PaintRoundBox(p, rect, 0, bw, kTipBorder, kTipFill); break;
      case TTP_BALLOON: PaintRoundBox(p, rect, Scaled(kBalloonRadius, dpi, 1), bw, kTipBorder, kTipFill); break;
      case TTP_BALLOONSTEM: PaintStem(p, rect, state, dpi); break;
    }
  }
}

bool PartSize(ThemeClass cls, int part, const RECT* rect, THEMESIZE kind, int dpi, SIZE* size) {
  if (IsTextOnlyPart(cls, part)) return false;
  auto fixed = [&](int cx, int cy) { *size = SIZE{Scaled(cx, dpi, 1), Scaled(cy, dpi, 1)}; };
  // Parts that stretch over the rectangle they are drawn in.
  auto stretching = [&](int least) {
    // Only a draw-size request with a rectangle gets that rectangle's size, which is already in
    // pixels and so is not scaled. Other requests get the minimum.
    if (kind == TS_DRAW && rect)
      *size = SIZE{rect->right - rect->left, rect->bottom - rect->top};
    else
      fixed(least, least);
  };
  if (cls == ThemeClass::Button) {
    switch (part) {
      case BP_PUSHBUTTON: stretching(6); break;
      case BP_RADIOBUTTON:
      case BP_CHECKBOX: fixed(kGlyph, kGlyph); break;
      case BP_GROUPBOX: stretching(4); break;
      default: return false;
    }
  } else {
    switch (part) {
      case TTP_STANDARD: stretching(6); break;
      // Room for two corner radii and 2 units between them: 8 pixels at 96 DPI, 12 at 144.
      case TTP_BALLOON: stretching(2 * kBalloonRadius + 2); break;
      case TTP_BALLOONSTEM: fixed(kStemWidth, kStemHeight); break;
      default: return false;
    }
  }
  return true;
}

}  // namespace pl::theme

using namespace pl::theme;

HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, LPCRECT rect, LPCRECT clip) {
  ThemeClass cls;
  HRESULT hr;
  if (!ResolveTheme(theme, &cls, &hr)) return hr;
  if (!rect) return E_POINTER;
  if (!IsDrawableDC(dc)) return E_HANDLE;
  int s = CheckedState(cls, part, state);
  if (!s) return E_INVALIDARG;
  // The clip is narrowed for this call only; RestoreDC gives the caller's clip back. The rectangle
  // and the optional clip are intersected, so painting stays within both.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  if (clip) IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
  PaintPart(dc, cls, part, s, *rect, DpiOf(dc));
  RestoreDC(dc, saved);
  return S_OK;
}

HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, LPCRECT rect, THEMESIZE kind, SIZE* size) {
  ThemeClass cls;
  HRESULT hr;
  if (!ResolveTheme(theme, &cls, &hr)) return hr;
  if (!size) return E_POINTER;
  if (dc && !IsDrawableDC(dc)) return E_HANDLE;
  if (kind != TS_MIN && kind != TS_TRUE && kind != TS_DRAW) return E_INVALIDARG;
  // The state does not affect the size but must still be valid for the part.
  if (!CheckedState(cls, part, state) || !PartSize(cls, part, rect, kind, DpiOf(dc), size)) return E_INVALIDARG;
  return S_OK;
}

HRESULT GetThemeBackgroundRegion(HTHEME theme, HDC dc, int part, int state, LPCRECT rect, HRGN* region) {
  // Cleared before the checks, so a failing call leaves no stale handle behind.
  if (region) *region = nullptr;
  ThemeClass cls;
  HRESULT hr;
  if (!ResolveTheme(theme, &cls, &hr)) return hr;
  if (!rect || !region) return E_POINTER;
  if (dc && !IsDrawableDC(dc)) return E_HANDLE;
  const int s = CheckedState(cls, part, state);
  if (!s || IsTextOnlyPart(cls, part)) return E_INVALIDARG;
  const LONG w = rect->right - rect->left, h = rect->bottom - rect->top;
  if (w <= 0 || h <= 0) {
    *region = CreateRectRgn(0, 0, 0, 0);
    return *region ? S_OK : E_OUTOFMEMORY;
  }
  // Two bitmaps of this size are needed, so the area is limited to 2^26 pixels; 8192 by 8192 just
  // passes. The product is taken in 64 bits because it can exceed a LONG.
  if (static_cast<int64_t>(w) * h > (int64_t{1} << 26)) return E_OUTOFMEMORY;
  // The pixels the part paints: drawn over two backgrounds, a pixel the part sets comes out the
  // same on both, one it leaves keeps its background.
  HDC screen = GetDC(nullptr);
  std::vector<uint8_t> shots[2];
  // The two colours differ in each of the three channels, so an untouched pixel cannot compare
  // equal.
  const COLORREF backs[2] = {RGB(255, 0, 255), RGB(0, 255, 0)};
  bool drawn = true;
  for (int i = 0; i < 2 && drawn; ++i) {
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    drawn = memory && bitmap;
    if (drawn) {
      HGDIOBJ old = SelectObject(memory, bitmap);
      const RECT all{0, 0, w, h};
      HBRUSH back = CreateSolidBrush(backs[i]);
      FillRect(memory, &all, back);
      DeleteObject(back);
      // Drawn at the origin of the bitmap but with the caller's DPI, so that borders and corners
      // match what DrawThemeBackground paints.
      PaintPart(memory, cls, part, s, all, DpiOf(dc));
      pl::Surface shot;
      // The size must match because painted() computes its index from w and h, at three bytes a
      // pixel.
      drawn = pl::CopyDCPixels(memory, &shot) && shot.width == w && shot.height == h;
      shots[i] = std::move(shot.pixels);
      // The old bitmap goes back first, because GDI does not delete a bitmap that is still
      // selected into a DC.
      SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
  }
  ReleaseDC(nullptr, screen);
  if (!drawn) return E_OUTOFMEMORY;
  auto painted = [&](LONG x, LONG y) {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3;
    return shots[0][at] == shots[1][at] && shots[0][at + 1] == shots[1][at + 1] && shots[0][at + 2] == shots[1][at + 2];
  };
  // Runs of painted pixels row by row; equal runs of consecutive rows make one rectangle.
  HRGN result = CreateRectRgn(0, 0, 0, 0);
  if (!result) return E_OUTOFMEMORY;
  auto add = [&](LONG l, LONG t, LONG r, LONG b) {
    // Run coordinates count from the part's corner; adding rect's corner puts the region where the
    // caller's rectangle is. CombineRgn copies the shape, so the piece can be deleted at once.
    HRGN piece = CreateRectRgn(rect->left + l, rect->top + t, rect->left + r, rect->top + b);
    CombineRgn(result, result, piece, RGN_OR);
    DeleteObject(piece);
  };
  std::vector<std::pair<LONG, LONG>> runs, open;
  LONG openTop = 0;
  // The loop goes one row past the end. That row has no runs, so it differs from any open ones and
  // writes out the last rectangles.
  for (LONG y = 0; y <= h; ++y) {
    runs.clear();
    for (LONG x = 0; y < h && x < w;) {
      if (!painted(x, y)) {
        ++x;
        continue;
      }
      const LONG start = x;
      while (x < w && painted(x, y)) ++x;
      runs.emplace_back(start, x);
    }
    // For a group box of 5 by 4 with a border of 1, row 0 has the run 0-5, rows 1 and 2 have 0-1
    // and 4-5, and row 3 has 0-5 again. Rectangles are added at y = 1, 3 and 4, four in total.
    if (runs != open) {
      for (const auto& [l, r] : open) add(l, openTop, r, y);
      open = runs;
      openTop = y;
    }
  }
  *region = result;
  return S_OK;
}

HRESULT DrawThemeParentBackground(HWND window, HDC dc, const RECT* rect) {
  if (!IsWindow(window)) return E_HANDLE;
  if (!IsDrawableDC(dc)) return E_HANDLE;
  // A window that is not a child has no parent background to show, which counts as success with
  // nothing drawn.
  if (!(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_CHILD)) return S_OK;
  HWND parent = GetParent(window);
  if (!parent) return S_OK;
  POINT origin{0, 0};
  MapWindowPoints(window, parent, &origin, 1);
  int saved = SaveDC(dc);
  // Clipped before the origin moves, because rect is in the child's coordinates.
  if (rect) IntersectClipRect(dc, rect->left, rect->top, rect->right, rect->bottom);
  POINT viewport{0, 0};
  GetViewportOrgEx(dc, &viewport);
  // Moves the origin so that the parent draws in its own coordinates: for a child at (30, 40) the
  // viewport moves by (-30, -40), and the parent's point (30, 40) lands on the child's corner.
  SetViewportOrgEx(dc, viewport.x - origin.x, viewport.y - origin.y, nullptr);
  // The parent erases first and then prints its client area on top. SendMessageW returns only when
  // the parent is done, so the shifted origin and the clip hold for both messages.
  SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  constexpr LPARAM kPrintClient = 0x00000004;  // PRF_CLIENT
  SendMessageW(parent, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), kPrintClient);
  RestoreDC(dc, saved);
  return S_OK;
}
