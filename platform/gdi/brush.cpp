// Hatched and pattern brushes, the brush origin, brush fills and PatBlt.
//
// Patterns repeat from the DC's brush origin in device space. Hatches are 8 x 8: HS_HORIZONTAL
// is row 0 of each tile, HS_VERTICAL column 0, HS_FDIAGONAL the pixels where x == y (falling to
// the right), HS_BDIAGONAL those where x + y == 7, HS_CROSS and HS_DIAGCROSS both of a pair.
// Hatch lines take the brush colour, the gaps the background colour in OPAQUE mode (left alone
// in TRANSPARENT mode). A monochrome pattern takes the text colour for 0 bits and the
// background colour for 1 bits when drawn.
#include <algorithm>

#include "gdi_internal.h"

namespace pl::gdi {

namespace {
bool HatchOn(int hatch, int x, int y) {
  switch (hatch) {
    case HS_HORIZONTAL: return y == 0;
    case HS_VERTICAL: return x == 0;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 0 || y == 0;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
  }
}
}  // namespace

bool BrushColorAt(const DC* dc, const Brush* brush, int x, int y, COLORREF* c) {
  const DCState& s = dc->state;
  switch (brush->style) {
    case BS_SOLID: *c = brush->color; return true;
    case BS_HATCHED: {
      if (HatchOn(brush->hatch, Mod(int64_t{x} - s.brushOrg.x, 8), Mod(int64_t{y} - s.brushOrg.y, 8))) {
        *c = brush->color;
        return true;
      }
      if (s.bkMode != OPAQUE) return false;
      *c = s.bkColor;
      return true;
    }
    case BS_PATTERN: {
      if (brush->pattern.empty()) return false;
      int px = Mod(int64_t{x} - s.brushOrg.x, brush->patternWidth);
      int py = Mod(int64_t{y} - s.brushOrg.y, brush->patternHeight);
      COLORREF p = brush->pattern[static_cast<size_t>(py) * brush->patternWidth + px];
      if (brush->patternMono) p = p == RGB(0, 0, 0) ? s.textColor : s.bkColor;
      *c = p;
      return true;
    }
    default: return false;
  }
}

void FillBrushSpan(Canvas& cv, const DC* dc, int x0, int x1, int y, const Brush* brush, int rop2) {
  if (!brush || brush->style == BS_NULL) return;
  if (brush->style == BS_SOLID) {
    cv.MixSpan(x0, x1, y, brush->color, rop2);
    return;
  }
  const RECT& clip = cv.clip();
  if (y < clip.top || y >= clip.bottom) return;
  x0 = std::max(x0, static_cast<int>(clip.left));
  x1 = std::min(x1, static_cast<int>(clip.right));
  for (int x = x0; x < x1; ++x) {
    COLORREF c;
    if (BrushColorAt(dc, brush, x, y, &c)) cv.Mix(x, y, c, rop2);
  }
}

void FillBrushRect(Canvas& cv, const DC* dc, const RECT& r, const Brush* brush, int rop2) {
  RECT a = Intersect(r, cv.clip());
  for (int y = a.top; y < a.bottom; ++y) FillBrushSpan(cv, dc, a.left, a.right, y, brush, rop2);
}

void FillBrushRegion(Canvas& cv, const DC* dc, const RegionData& rgn, const Brush* brush, int rop2) {
  for (const Band& b : rgn.bands())
    for (int y = b.top; y < b.bottom; ++y)
      for (const Span& s : b.spans) FillBrushSpan(cv, dc, s.left, s.right, y, brush, rop2);
}

}  // namespace pl::gdi

using namespace pl::gdi;

namespace {
HBRUSH RegisterBrush(Brush* b) {
  b->type = OBJ_BRUSH;
  if (!Register(b)) {
    delete b;
    return nullptr;
  }
  return ToHandle<HBRUSH>(b);
}

// Copies a bitmap's pixels into a pattern brush.
Brush* PatternFrom(Bitmap* bmp) {
  auto* b = new Brush;
  b->style = BS_PATTERN;
  b->patternWidth = bmp->width;
  b->patternHeight = bmp->height;
  b->patternMono = bmp->bitsPixel == 1 && !bmp->dib;
  Canvas cv(bmp);
  b->pattern.resize(static_cast<size_t>(bmp->width) * bmp->height);
  for (int y = 0; y < bmp->height; ++y)
    for (int x = 0; x < bmp->width; ++x) b->pattern[static_cast<size_t>(y) * bmp->width + x] = cv.Get(x, y);
  return b;
}
}  // namespace

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  Lock lock;
  auto* b = new Brush;
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0xFFFFFF;
  return RegisterBrush(b);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  Lock lock;
  Bitmap* bmp = FindAs<Bitmap>(bitmap, OBJ_BITMAP);
  if (!bmp || bmp->width <= 0 || bmp->height <= 0) return nullptr;
  Brush* b = PatternFrom(bmp);
  b->color = 0;
  return RegisterBrush(b);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    case BS_NULL: {
      Lock lock;
      auto* b = new Brush;
      b->style = BS_NULL;
      return RegisterBrush(b);
    }
    default: return nullptr;
  }
}

BOOL SetBrushOrgEx(HDC handle, int x, int y, LPPOINT old) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  if (old) *old = dc->state.brushOrg;
  if (dc->recorder) Record(dc, MetaOp::BrushOrg, {x, y});
  dc->state.brushOrg = POINT{x, y};
  return TRUE;
}

BOOL GetBrushOrgEx(HDC handle, LPPOINT org) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !org) return FALSE;
  *org = dc->state.brushOrg;
  return TRUE;
}

BOOL PatBlt(HDC handle, int x, int y, int w, int h, DWORD rop) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  // Only raster operations without a source.
  if ((((rop >> 2) ^ rop) & 0x00330000) != 0) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::PatBlt, {x, y, w, h, static_cast<int32_t>(rop)});
  RECT r = Normalized(ToDevice(dc, RECT{x, y, SaturatedCoordinate(int64_t{x} + w), SaturatedCoordinate(int64_t{y} + h)}));
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  RECT a = Intersect(r, cv.clip());
  const Brush* brush = dc->state.brush;
  if ((brush->style == BS_SOLID || brush->style == BS_NULL) && !(cv.bitmap() && cv.bitmap()->dib)) {
    // One pattern colour: without a source the operation is a binary one of pattern and
    // destination, drawn span by span.
    const COLORREF pat = brush->style == BS_SOLID ? brush->color : RGB(0, 0, 0);
    const int rop2 = Rop3AsRop2(rop);
    for (int py = a.top; py < a.bottom; ++py) cv.MixSpan(a.left, a.right, py, pat, rop2);
    return TRUE;
  }
  for (int py = a.top; py < a.bottom; ++py)
    for (int px = a.left; px < a.right; ++px) {
      if (!cv.Inside(px, py)) continue;
      COLORREF pat = RGB(0, 0, 0);
      if (brush->style != BS_NULL && !BrushColorAt(dc, brush, px, py, &pat)) pat = dc->state.bkColor;
      if (cv.monochrome()) pat = ToMonochrome(pat);
      cv.Put(px, py, Rop3(rop, pat, 0, cv.Get(px, py)));
    }
  return TRUE;
}
