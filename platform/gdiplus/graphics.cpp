// GDI+ drawing: graphics over a device context or a bitmap, images drawn through image
// attributes (remap table, then colour matrix, on straight colour), bilinear scaling on
// premultiplied pixels, and source-over composition; solid brushes and rectangle fills.
#include <algorithm>
#include <cmath>
#include <new>

#include "../gdi/gdi_internal.h"
#include "gdiplus_internal.h"

namespace Gdiplus {
namespace {

// Floats keep the fractions while pixels are blended and filtered; rounding to bytes waits until
// Pack. Premultiplied means a colour channel should not exceed a.
struct Premul {
  float a, r, g, b;  // 0..255, premultiplied
};

Premul Unpack(uint32_t p) {
  return Premul{float(p >> 24), float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF)};
}

// Rounds to the nearest byte with clamping: 127.5 gives 128, 300 gives 255. The negated test also
// sends NaN to 0, where converting it to an integer would be undefined.
uint8_t Byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

// Each colour channel is capped at the rounded alpha, so rounding cannot produce a word that
// breaks the premultiplied rule: alpha 127.4 with red 127.6 gives 127 for both, not a red of 128.
uint32_t Pack(const Premul& p) {
  uint32_t a = Byte(p.a);
  auto c = [a](float v) { return std::min<uint32_t>(a, Byte(v)); };
  return (a << 24) | (c(p.r) << 16) | (c(p.g) << 8) | c(p.b);
}

// The settings of the category that applies to bitmaps: the bitmap category when it has any,
// else the default one.
const GpImageAttributes::Category* BitmapCategory(const GpImageAttributes* attr) {
  if (!attr) return nullptr;
  const auto& bmp = attr->categories[ColorAdjustTypeBitmap];
  // The two categories are not merged. A bitmap category with just a remap table hides a matrix
  // set in the default category.
  if (bmp.hasMatrix || bmp.hasRemap) return &bmp;
  const auto& def = attr->categories[ColorAdjustTypeDefault];
  if (def.hasMatrix || def.hasRemap) return &def;
  return nullptr;
}

// A source pixel through the attributes, as premultiplied colour.
uint32_t Adjust(uint32_t pixel, PixelFormat format, const GpImageAttributes::Category* cat) {
  uint32_t p = detail::ToPremultiplied(pixel, format);
  if (!cat) return p;
  // Remap entries and the matrix are defined on straight colour, so alpha is divided out here and
  // multiplied back in at the end.
  uint32_t straight = detail::Unpremultiply(p);
  if (cat->hasRemap) {
    for (const ColorMap& m : cat->remap)
      if (m.oldColor.GetValue() == straight) {
        // A match needs all four channels equal, alpha included, and the first matching entry
        // wins. The loop stops there, so a new colour is not itself remapped by a later entry.
        straight = m.newColor.GetValue();
        break;
      }
  }
  if (cat->hasMatrix) {
    // The pixel is a row vector of red, green, blue, alpha and a constant 1, each on a scale of 0
    // to 1. The 1 makes row 4 of the matrix an offset: with an identity matrix and m[4][0] at 0.5,
    // a red of 0 becomes 0.5, stored as 128.
    float in[5] = {float((straight >> 16) & 0xFF) / 255.0f, float((straight >> 8) & 0xFF) / 255.0f,
                   float(straight & 0xFF) / 255.0f, float(straight >> 24) / 255.0f, 1.0f};
    float out[4];
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 5; ++k) s += in[k] * cat->matrix.m[k][c];
      out[c] = s;
    }
    // Results outside 0 to 1 are clamped by Byte. The matrix gives red, green, blue, alpha,
    // whereas MakeARGB takes alpha first.
    straight = Color::MakeARGB(Byte(out[3] * 255.0f), Byte(out[0] * 255.0f), Byte(out[1] * 255.0f),
                               Byte(out[2] * 255.0f));
  }
  return detail::Premultiply(straight);
}

// Where a graphics draws: a DC (through GDI's canvas, under GDI's lock) or a bitmap.
class Target {
 public:
  // For a DC, the lock is taken before the lookup and held for the life of this object, so the DC
  // pointer and the canvas are used under it. Failures are not reported here; callers must ask
  // status() first.
  explicit Target(GpGraphics* g) : g_(g) {
    if (g_->dc) {
      lock_ = new (std::nothrow) pl::gdi::Lock;
      dc_ = pl::gdi::FindDC(g_->dc);
      if (dc_) cv_ = new (std::nothrow) pl::gdi::Canvas(dc_);
    }
  }
  ~Target() {
    // The canvas goes before the lock, so that it is torn down while GDI is still locked.
    delete cv_;
    delete lock_;
  }
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // Bounds and Put rely on an Ok from here, as they use the canvas without a null check. A
  // graphics stores just the DC handle, so a DC that has since gone shows up here as
  // InvalidParameter.
  Status status() const {
    if (g_->image) return g_->image->locked ? ObjectBusy : Ok;
    return dc_ && cv_ ? Ok : InvalidParameter;
  }
  // Pixel range (logical coordinates) that can be drawn on.
  void Bounds(int* x0, int* y0, int* x1, int* y1) const {
    if (g_->image) {
      *x0 = 0;
      *y0 = 0;
      *x1 = g_->image->width;
      *y1 = g_->image->height;
      return;
    }
    // The canvas clip is in device pixels, but callers loop over logical coordinates, so both
    // corners are converted. The right and bottom edges are exclusive, as for a bitmap.
    const RECT& c = cv_->clip();
    POINT a = pl::gdi::ToLogical(dc_, c.left, c.top), b = pl::gdi::ToLogical(dc_, c.right, c.bottom);
    *x0 = a.x;
    *y0 = a.y;
    *x1 = b.x;
    *y1 = b.y;
  }
  // Composes a premultiplied colour over the pixel (source over), or replaces it.
  void Put(int x, int y, uint32_t src, bool replace) {
    uint32_t a = src >> 24;
    // Composing a fully transparent pixel changes nothing. Replacing with one does: it is how
    // Clear empties a bitmap.
    if (a == 0 && !replace) return;
    if (g_->image) {
      GpImage* im = g_->image;
      if (x < 0 || y < 0 || x >= im->width || y >= im->height) return;
      uint32_t& px = im->pixels[static_cast<size_t>(y) * im->width + x];
      uint32_t out = src;
      // An opaque source needs no read of the old pixel. Otherwise out = src + dst * (255 - a) /
      // 255: half red 0x80800000 over opaque white has a factor of 127/255 and gives 0xFFFF7F7F.
      if (!replace && a != 255) {
        Premul d = Unpack(detail::ToPremultiplied(px, im->format)), s = Unpack(src);
        float k = (255.0f - s.a) / 255.0f;
        out = Pack(Premul{s.a + d.a * k, s.r + d.r * k, s.g + d.g * k, s.b + d.b * k});
      }
      // The sum is premultiplied and must be turned into the bitmap's own format. For a format
      // without alpha this also sets the top byte to 255.
      px = detail::ToFormat(out, im->format);
      return;
    }
    // The canvas is addressed in device pixels, and the converted point is tested again before the
    // pixel is touched.
    POINT d = pl::gdi::ToDevice(dc_, x, y);
    if (!cv_->Inside(d.x, d.y)) return;
    Premul s = Unpack(src);
    float r = s.r, g = s.g, b = s.b;
    // A DC pixel has no alpha and counts as opaque, so just the colours are blended. When
    // replacing with a translucent colour, its premultiplied value is stored, which is that colour
    // over black.
    if (!replace && a != 255) {
      COLORREF old = cv_->Get(d.x, d.y);
      float k = (255.0f - s.a) / 255.0f;
      r += float(GetRValue(old)) * k;
      g += float(GetGValue(old)) * k;
      b += float(GetBValue(old)) * k;
    }
    cv_->Put(d.x, d.y, RGB(Byte(r), Byte(g), Byte(b)));
  }

 private:
  GpGraphics* g_;
  pl::gdi::Lock* lock_ = nullptr;
  pl::gdi::DC* dc_ = nullptr;
  pl::gdi::Canvas* cv_ = nullptr;
};

// The pixels whose centres lie in [from, from + length).
void PixelSpan(double from, double length, int* first, int* end) {
  *first = static_cast<int>(std::ceil(from - 0.5));
  *end = static_cast<int>(std::ceil(from + length - 0.5));
}

// Serves both integer and real rectangles. A negative size is an error, while a zero size gives an
// empty span and returns Ok without drawing.
Status FillImpl(GpGraphics* g, GpBrush* brush, double x, double y, double w, double h) {
  if (!g || !brush) return InvalidParameter;
  auto* solid = dynamic_cast<GpSolidFill*>(brush);
  if (!solid) return InvalidParameter;
  if (w < 0 || h < 0) return InvalidParameter;
  Target t(g);
  if (Status s = t.status(); s != Ok) return s;
  int bx0, by0, bx1, by1;
  t.Bounds(&bx0, &by0, &bx1, &by1);
  int x0, x1, y0, y1;
  // A pixel is filled when its centre is inside the rectangle, so adjoining rectangles neither
  // overlap nor leave a gap. For x = 0.6 and w = 1 the span is ceil(0.1) = 1 up to ceil(1.1) = 2:
  // pixel 1 alone, whose centre is 1.5.
  PixelSpan(x, w, &x0, &x1);
  PixelSpan(y, h, &y0, &y1);
  uint32_t p = detail::Premultiply(solid->color);
  // Clipping the loop to the bounds keeps a huge rectangle from costing more than the visible
  // area.
  for (int py = std::max(y0, by0); py < std::min(y1, by1); ++py)
    for (int px = std::max(x0, bx0); px < std::min(x1, bx1); ++px) t.Put(px, py, p, false);
  return Ok;
}

Status DrawImpl(GpGraphics* g, GpImage* img, double dx, double dy, double dw, double dh, double sx, double sy,
                double sw, double sh, Unit unit, const GpImageAttributes* attr) {
  if (!g || !img) return InvalidParameter;
  // The three accepted units are all treated as pixels; no conversion by resolution follows.
  if (unit != UnitPixel && unit != UnitWorld && unit != UnitDisplay) return NotImplemented;
  // A locked image may have newer pixels in the caller's buffer, so it cannot serve as a source
  // until it is unlocked. Drawing an image onto itself is refused as well.
  if (img->locked) return WrongState;
  if (g->image == img) return InvalidParameter;
  Target t(g);
  if (Status s = t.status(); s != Ok) return s;
  // Empty or negative sizes draw nothing and count as success. Written as negated comparisons, the
  // tests catch NaN too, and they keep zero out of the divisions by dw and dh below.
  if (!(dw > 0) || !(dh > 0) || !(sw > 0) || !(sh > 0)) return Ok;
  // Source pixels that contribute, adjusted once.
  int rx0 = std::max(0, static_cast<int>(std::floor(sx)));
  // The source area is widened to whole pixels and cut to the image: sy = 1.5 with sh = 2 takes
  // rows 1 to 3, as floor(1.5) is 1 and ceil(3.5) is 4.
  int ry0 = std::max(0, static_cast<int>(std::floor(sy)));
  int rx1 = std::min(img->width, static_cast<int>(std::ceil(sx + sw)));
  int ry1 = std::min(img->height, static_cast<int>(std::ceil(sy + sh)));
  if (rx0 >= rx1 || ry0 >= ry1) return Ok;
  const auto* cat = BitmapCategory(attr);
  int rw = rx1 - rx0, rh = ry1 - ry0;
  // Attributes are applied to each source pixel once, before scaling, so remap entries compare
  // against real source colours and not against filtered mixtures.
  std::vector<uint32_t> src(static_cast<size_t>(rw) * rh);
  for (int y = 0; y < rh; ++y)
    for (int x = 0; x < rw; ++x)
      src[static_cast<size_t>(y) * rw + x] =
          Adjust(img->pixels[static_cast<size_t>(ry0 + y) * img->width + rx0 + x], img->format, cat);
  // Takes image coordinates and clamps them to the source area, so a sample at the border repeats
  // the edge pixel instead of mixing in pixels from outside the requested part.
  auto at = [&](int x, int y) {
    x = std::clamp(x, rx0, rx1 - 1) - rx0;
    y = std::clamp(y, ry0, ry1 - 1) - ry0;
    return src[static_cast<size_t>(y) * rw + x];
  };
  int bx0, by0, bx1, by1;
  t.Bounds(&bx0, &by0, &bx1, &by1);
  int x0, x1, y0, y1;
  PixelSpan(dx, dw, &x0, &x1);
  PixelSpan(dy, dh, &y0, &y1);
  double kx = sw / dw, ky = sh / dh;
  for (int py = std::max(y0, by0); py < std::min(y1, by1); ++py) {
    // Maps the centre of the destination pixel into the source. The final 0.5 moves from pixel
    // centres to indexes. Doubling 2 rows to 4 at offset 0 gives ky = 0.5, and row 1 lands on 1.5
    // * 0.5 - 0.5 = 0.25: three quarters of row 0, one quarter of row 1.
    double v = sy + (py + 0.5 - dy) * ky - 0.5;
    double fy = std::floor(v);
    double wy = v - fy;
    if (wy < 1e-9) wy = 0;
    int iy = static_cast<int>(fy);
    for (int px = std::max(x0, bx0); px < std::min(x1, bx1); ++px) {
      double u = sx + (px + 0.5 - dx) * kx - 0.5;
      double fx = std::floor(u);
      double wx = u - fx;
      // Rounding noise just above a whole number is treated as exact, so it does not force the
      // four-pixel mix.
      if (wx < 1e-9) wx = 0;
      int ix = static_cast<int>(fx);
      uint32_t out;
      // On a whole pixel the source word is used unchanged. An unscaled draw at whole coordinates
      // takes this path throughout.
      if (wx == 0 && wy == 0) {
        out = at(ix, iy);
      } else {
        Premul p00 = Unpack(at(ix, iy)), p10 = Unpack(at(ix + 1, iy));
        Premul p01 = Unpack(at(ix, iy + 1)), p11 = Unpack(at(ix + 1, iy + 1));
        // One formula serves all four channels through a pointer to member: two horizontal mixes,
        // then a vertical one. Working on premultiplied values keeps the hidden colour of
        // transparent pixels from bleeding into the edges.
        auto mix = [&](float Premul::*c) {
          double top = p00.*c * (1 - wx) + p10.*c * wx;
          double bottom = p01.*c * (1 - wx) + p11.*c * wx;
          return static_cast<float>(top * (1 - wy) + bottom * wy);
        };
        out = Pack(Premul{mix(&Premul::a), mix(&Premul::r), mix(&Premul::g), mix(&Premul::b)});
      }
      t.Put(px, py, out, false);
    }
  }
  return Ok;
}

}  // namespace

// Wraps the pixels in a temporary bitmap and a graphics on the stack, then runs the ordinary draw
// path. Start-up is not checked, which lets callers use it without GdiplusStartup. The input must
// hold w * h words without padding.
Status detail::DrawPremultiplied(HDC dc, const uint32_t* pargb, INT w, INT h, INT dx, INT dy, INT dw, INT dh) {
  if (!pargb || w <= 0 || h <= 0) return InvalidParameter;
  GpBitmap* b = NewBitmap(w, h, PixelFormat32bppPARGB);
  if (!b) return OutOfMemory;
  b->pixels.assign(pargb, pargb + static_cast<size_t>(w) * h);
  GpGraphics g;
  g.dc = dc;
  Status s = DrawImpl(&g, b, dx, dy, dw, dh, 0, 0, w, h, UnitPixel, nullptr);
  delete b;
  return s;
}

namespace DllExports {

Status GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!detail::Started()) return GdiplusNotInitialized;
  {
    // The DC is just validated here, so the lock ends with this block. Each drawing call looks the
    // handle up again under its own lock.
    pl::gdi::Lock lock;
    if (!pl::gdi::FindDC(dc)) return OutOfMemory;  // GDI+ reports a bad DC so
  }
  auto* g = new (std::nothrow) GpGraphics;
  if (!g) return OutOfMemory;
  g->dc = dc;
  *graphics = g;
  return Ok;
}

Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics) {
  if (!graphics) return InvalidParameter;
  *graphics = nullptr;
  if (!image) return InvalidParameter;
  if (!detail::Started()) return GdiplusNotInitialized;
  if (image->locked) return WrongState;
  auto* g = new (std::nothrow) GpGraphics;
  if (!g) return OutOfMemory;
  // A borrowed pointer: the image must stay alive as long as the graphics is used. Deleting the
  // graphics does not delete it.
  g->image = image;
  *graphics = g;
  return Ok;
}

Status GdipDeleteGraphics(GpGraphics* graphics) {
  delete graphics;
  return Ok;
}

Status GdipGraphicsClear(GpGraphics* g, ARGB color) {
  if (!g) return InvalidParameter;
  Target t(g);
  if (Status s = t.status(); s != Ok) return s;
  int x0, y0, x1, y1;
  t.Bounds(&x0, &y0, &x1, &y1);
  uint32_t p = detail::Premultiply(color);
  // Writes with replace set, so the old content has no influence, unlike filling the same area
  // with a translucent brush.
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) t.Put(x, y, p, true);
  return Ok;
}

Status GdipDrawImageRectRectI(GpGraphics* g, GpImage* image, INT dstx, INT dsty, INT dstwidth, INT dstheight,
                              INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                              const GpImageAttributes* attributes, DrawImageAbort, void*) {
  return DrawImpl(g, image, dstx, dsty, dstwidth, dstheight, srcx, srcy, srcwidth, srcheight, srcUnit, attributes);
}

Status GdipDrawImageRectRect(GpGraphics* g, GpImage* image, REAL dstx, REAL dsty, REAL dstwidth, REAL dstheight,
                             REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit,
                             const GpImageAttributes* attributes, DrawImageAbort, void*) {
  return DrawImpl(g, image, dstx, dsty, dstwidth, dstheight, srcx, srcy, srcwidth, srcheight, srcUnit, attributes);
}

Status GdipFillRectangleI(GpGraphics* g, GpBrush* brush, INT x, INT y, INT width, INT height) {
  return FillImpl(g, brush, x, y, width, height);
}

Status GdipFillRectangle(GpGraphics* g, GpBrush* brush, REAL x, REAL y, REAL width, REAL height) {
  return FillImpl(g, brush, x, y, width, height);
}

Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  if (!brush) return InvalidParameter;
  *brush = nullptr;
  if (!detail::Started()) return GdiplusNotInitialized;
  auto* b = new (std::nothrow) GpSolidFill;
  if (!b) return OutOfMemory;
  // Kept as straight colour; FillImpl premultiplies it for each fill, so a later colour change
  // takes effect on the next one.
  b->color = color;
  *brush = b;
  return Ok;
}

Status GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color) {
  if (!brush || !color) return InvalidParameter;
  *color = brush->color;
  return Ok;
}

Status GdipSetSolidFillColor(GpSolidFill* brush, ARGB color) {
  if (!brush) return InvalidParameter;
  brush->color = color;
  return Ok;
}

Status GdipDeleteBrush(GpBrush* brush) {
  // Deleting through the base is correct because GpBrush has a virtual destructor, and null is
  // harmless.
  delete brush;
  return Ok;
}

Status GdipCreateImageAttributes(GpImageAttributes** attributes) {
  if (!attributes) return InvalidParameter;
  *attributes = nullptr;
  if (!detail::Started()) return GdiplusNotInitialized;
  auto* a = new (std::nothrow) GpImageAttributes;
  if (!a) return OutOfMemory;
  *attributes = a;
  return Ok;
}

Status GdipDisposeImageAttributes(GpImageAttributes* attributes) {
  delete attributes;
  return Ok;
}

Status GdipSetImageAttributesColorMatrix(GpImageAttributes* attr, ColorAdjustType type, BOOL enable,
                                         const ColorMatrix* matrix, const ColorMatrix*, ColorMatrixFlags flags) {
  // The range check protects the array index below, so it must come before categories is touched.
  if (!attr || type < ColorAdjustTypeDefault || type >= ColorAdjustTypeCount) return InvalidParameter;
  if (flags != ColorMatrixFlagsDefault && flags != ColorMatrixFlagsSkipGrays) return InvalidParameter;
  auto& c = attr->categories[type];
  if (!enable) {
    c.hasMatrix = false;
    return Ok;
  }
  // Checked before anything is stored: enabling with a null matrix fails and leaves the previous
  // setting as it was.
  if (!matrix) return InvalidParameter;
  c.hasMatrix = true;
  c.matrix = *matrix;
  return Ok;
}

Status GdipSetImageAttributesRemapTable(GpImageAttributes* attr, ColorAdjustType type, BOOL enable, UINT mapSize,
                                        const ColorMap* map) {
  if (!attr || type < ColorAdjustTypeDefault || type >= ColorAdjustTypeCount) return InvalidParameter;
  auto& c = attr->categories[type];
  if (!enable) {
    c.hasRemap = false;
    c.remap.clear();
    return Ok;
  }
  // Enabling needs at least one entry. The old table survives a refused call.
  if (!map || mapSize == 0) return InvalidParameter;
  c.hasRemap = true;
  c.remap.assign(map, map + mapSize);
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus
