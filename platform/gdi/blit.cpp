// Block transfers: BitBlt, StretchBlt and TransparentBlt.
//
// Every blit first samples the source for each destination pixel inside the destination's clip
// (so a DC may be blitted onto itself), then writes. A destination pixel is sampled at the
// source pixel under its centre; when StretchBlt shrinks in BLACKONWHITE or WHITEONBLACK mode
// the source pixels that fold into one are combined with AND or OR, and in HALFTONE mode
// averaged. A source pixel outside the source's drawable area leaves its destination pixel
// alone. Monochrome sources take the destination's text colour for black and background
// colour for white; a colour source blitted into a monochrome bitmap gives white where it
// matches the source DC's background colour. A same-size SRCCOPY between two RGB stores, and a
// stretch of a one-pixel column onto an RGB store with rows one to one, take shortcuts with the
// same result (CopyRows, StretchColumn).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gdi_internal.h"

namespace pl::gdi {
namespace {

bool RopUsesSource(DWORD rop) { return ((((rop >> 2) ^ rop) & 0x00330000) != 0); }

struct Sampled {
  COLORREF color;
  bool valid;
};

// The range [lo, hi) of source offsets that fold into destination offset i (of n), sources m.
// (Offsets and sizes below 2^31, so the products stay within 64 bits.)
void FoldRange(int64_t i, int64_t n, int64_t m, int64_t* lo, int64_t* hi) {
  *lo = i * m / n;
  *hi = (i + 1) * m / n;
  if (*hi <= *lo) *hi = *lo + 1;
}
int64_t CentreSample(int64_t i, int64_t n, int64_t m) { return (2 * i + 1) * m / (2 * n); }

struct BlitArgs {
  DC* dst;
  int x, y, w, h;  // logical, signed
  DC* src;
  int sx, sy, sw, sh;
  DWORD rop;
  bool transparent;
  COLORREF key;
};

// A blit onto a recording DC keeps the source's pixels (kind 0 BitBlt/StretchBlt, 1
// TransparentBlt, 2 AlphaBlend; arg the raster operation, colour key or blend function).
void RecordBlit(DC* dst, int kind, int x, int y, int w, int h, DC* src, int sx, int sy, int sw, int sh, DWORD arg) {
  std::vector<int32_t> ints{kind, x, y, w, h, 0, 0, sw, sh, static_cast<int32_t>(arg), 0, 0, 0, 0, 0};
  std::vector<uint8_t> blob;
  if (src) {
    POINT s0 = ToDevice(src, sx, sy);
    int ax = sw < 0 ? s0.x + sw : s0.x, ay = sh < 0 ? s0.y + sh : s0.y;
    int aw = std::abs(sw), ah = std::abs(sh);
    if (static_cast<int64_t>(aw) * ah > (int64_t{1} << 24)) return;  // not kept: too large
    bool mono = false;
    blob = CaptureSource(src, RECT{ax, ay, ax + aw, ay + ah}, &mono);
    // The source is replayed from a bitmap holding just that rectangle.
    ints[5] = sw < 0 ? aw : 0;
    ints[6] = sh < 0 ? ah : 0;
    ints[11] = aw;
    ints[12] = ah;
    ints[13] = mono ? 1 : 0;
    ints[14] = static_cast<int32_t>(src->state.bkColor);
  }
  Record(dst, MetaOp::Blt, std::move(ints), {}, std::move(blob));
}

// An RGB store (a colour bitmap that is not a DIB section, or a surface): 3 bytes per pixel,
// device (x, y) at pixels + (y + oy) * stride + (x + ox) * 3.
struct RgbStore {
  uint8_t* pixels = nullptr;
  size_t stride = 0;
  int ox = 0, oy = 0;
};

bool RgbStoreOf(DC* dc, RgbStore* out) {
  if (dc->kind == DCKind::Memory) {
    Bitmap* b = dc->state.bitmap;
    if (!b || b->dib || b->bitsPixel == 1 || b->color.pixels.empty()) return false;
    *out = RgbStore{b->color.pixels.data(), static_cast<size_t>(b->width) * 3, 0, 0};
    return true;
  }
  if (!dc->surface) return false;
  dc->surface->MakePixels();
  if (dc->surface->pixels.empty()) return false;
  *out = RgbStore{dc->surface->pixels.data(), static_cast<size_t>(dc->surface->width) * 3, dc->origin.x,
                  dc->origin.y};
  return true;
}

// The RGB stores of a blit's destination and source for the row fast paths; false when either
// has none or the destination's pixels are not made (a printer page, drawn as vector records).
// The source's pixels are made first, as for any read of them.
bool StoresOf(const BlitArgs& a, RgbStore* out, RgbStore* in) {
  if (a.dst->PixelsPending()) return false;
  a.src->MakePixels();
  return RgbStoreOf(a.dst, out) && RgbStoreOf(a.src, in);
}

// The parts of `box` inside the DC's clip region and its system region, in the regions' order.
std::vector<RECT> ClipRects(const DC* dst, const RECT& box) {
  std::vector<RECT> rects;
  const RegionData* clip = dst->state.clip.get();
  const RegionData* sys = dst->systemRgn.get();
  if (!clip && !sys) {
    rects.push_back(box);
    return rects;
  }
  RegionData both = clip && sys ? RegionData::Combine(*clip, *sys, RGN_AND) : RegionData(clip ? *clip : *sys);
  for (const RECT& r : both.Rects()) {
    RECT part = Intersect(r, box);
    if (!RectEmpty(part)) rects.push_back(part);
  }
  return rects;
}
// A same-size SRCCOPY between two RGB stores copies whole rows: the destination pixels inside
// `target` (already within the destination's clip box), inside the clip and system regions and
// under a source pixel within the source's drawable area take that pixel's bytes; nothing else
// changes. Within one store the source is read whole before anything is written, as the
// per-pixel path does. False, having done nothing, when the blit is not of that kind.
bool CopyRows(const BlitArgs& a, const RECT& target, int64_t dx0, int64_t dy0) {
  if (!a.src || a.rop != SRCCOPY || a.transparent || a.w != a.sw || a.h != a.sh) return false;
  DC* dst = a.dst;
  DC* src = a.src;
  RgbStore out, in;
  if (!StoresOf(a, &out, &in)) return false;
  POINT s0 = ToDevice(src, a.sx, a.sy);
  const int64_t sx0 = a.sw < 0 ? s0.x - std::llabs(int64_t{a.sw}) : s0.x;
  const int64_t sy0 = a.sh < 0 ? s0.y - std::llabs(int64_t{a.sh}) : s0.y;
  // Destination pixel (x, y) reads source pixel (x - shiftX, y - shiftY).
  const int64_t shiftX = dx0 - sx0, shiftY = dy0 - sy0;
  RECT sb = DeviceBounds(src);
  RECT box = Intersect(target, SaturatedRect(sb.left + shiftX, sb.top + shiftY, sb.right + shiftX, sb.bottom + shiftY));
  if (RectEmpty(box)) return true;

  const std::vector<RECT> rects = ClipRects(dst, box);
  auto srcRow = [&](const RECT& r, int y) {
    return in.pixels + static_cast<size_t>(y - shiftY + in.oy) * in.stride +
           static_cast<size_t>(r.left - shiftX + in.ox) * 3;
  };
  auto dstRow = [&](const RECT& r, int y) {
    return out.pixels + static_cast<size_t>(y + out.oy) * out.stride + static_cast<size_t>(r.left + out.ox) * 3;
  };
  if (in.pixels != out.pixels) {
    for (const RECT& r : rects)
      for (int y = r.top; y < r.bottom; ++y) std::memcpy(dstRow(r, y), srcRow(r, y), static_cast<size_t>(r.right - r.left) * 3);
    return true;
  }
  // One store: every source row first, then the writes.
  size_t total = 0;
  for (const RECT& r : rects) total += static_cast<size_t>(r.right - r.left) * 3 * static_cast<size_t>(r.bottom - r.top);
  std::vector<uint8_t> temp(total);
  uint8_t* t = temp.data();
  for (const RECT& r : rects)
    for (int y = r.top; y < r.bottom; ++y, t += static_cast<size_t>(r.right - r.left) * 3)
      std::memcpy(t, srcRow(r, y), static_cast<size_t>(r.right - r.left) * 3);
  t = temp.data();
  for (const RECT& r : rects)
    for (int y = r.top; y < r.bottom; ++y, t += static_cast<size_t>(r.right - r.left) * 3)
      std::memcpy(dstRow(r, y), t, static_cast<size_t>(r.right - r.left) * 3);
  return true;
}

// A stretch of a one-pixel-wide source column across an RGB destination store, rows one to
// one (as many as the source has, not mirrored), under SRCCOPY or any raster operation whose
// pattern is a solid (or no) brush. Within a row the source and pattern are fixed, so each bit
// of the result is a function of the destination's bit alone: the row's result is
// (D & ones) | (~D & zeros), with `ones` and `zeros` the operation's results over an all-ones
// and an all-zeros destination. A row that keeps its destination is skipped, one that ignores
// it is filled. The destination rows inside `target`, the clip and the system regions change;
// rows whose source pixel lies outside the source's drawable area stay as they are, as on the
// per-pixel path. The source may be any store (a monochrome one takes the destination's text
// and background colours); within one store every source pixel is read before anything is
// written. False, having done nothing, when the blit is not of that kind.
bool StretchColumn(const BlitArgs& a, const RECT& target, int64_t dy0) {
  if (!a.src || a.transparent) return false;
  const int64_t sha = std::llabs(int64_t{a.sh});
  if (std::llabs(int64_t{a.sw}) != 1 || sha != std::llabs(int64_t{a.h}) || (a.h < 0) != (a.sh < 0)) return false;
  DC* dst = a.dst;
  DC* src = a.src;
  const DCState& ds = dst->state;
  const bool solidPattern = ds.brush->style == BS_NULL || ds.brush->style == BS_SOLID;
  if (a.rop != SRCCOPY && !solidPattern) return false;
  if (dst->PixelsPending()) return false;
  RgbStore out;
  src->MakePixels();
  if (!RgbStoreOf(dst, &out)) return false;
  const COLORREF pattern = ds.brush->style == BS_NULL ? RGB(0, 0, 0) : ds.brush->color;
  POINT s0 = ToDevice(src, a.sx, a.sy);
  const int64_t sx = a.sw < 0 ? s0.x - 1 : s0.x;
  const int64_t sy0 = a.sh < 0 ? s0.y - sha : s0.y;
  RECT sb = DeviceBounds(src);
  if (sx < sb.left || sx >= sb.right) return true;
  // Destination row y reads source row y - shiftY.
  const int64_t shiftY = dy0 - sy0;
  RECT box = Intersect(target, SaturatedRect(target.left, sb.top + shiftY, target.right, sb.bottom + shiftY));
  if (RectEmpty(box)) return true;

  // Each row's result over an all-ones and an all-zeros destination, from the source column
  // read before any write; an unreadable source pixel leaves its row alone (ones 0xFFFFFF,
  // zeros 0).
  struct RowOp {
    uint8_t ones[3], zeros[3];
  };
  std::vector<RowOp> ops(static_cast<size_t>(box.bottom - box.top));
  {
    Canvas in(src);
    const bool srcMono = in.monochrome();
    for (int y = box.top; y < box.bottom; ++y) {
      COLORREF c = in.Get(static_cast<int>(sx), static_cast<int>(y - shiftY));
      COLORREF ones = 0xFFFFFF, zeros = 0;
      if (c != CLR_INVALID) {
        if (srcMono) c = c == RGB(0, 0, 0) ? ds.textColor : ds.bkColor;
        if (a.rop == SRCCOPY) {
          ones = zeros = c;
        } else {
          ones = Rop3(a.rop, pattern, c, 0xFFFFFF);
          zeros = Rop3(a.rop, pattern, c, 0);
        }
      }
      RowOp& op = ops[static_cast<size_t>(y - box.top)];
      op.ones[0] = GetRValue(ones), op.ones[1] = GetGValue(ones), op.ones[2] = GetBValue(ones);
      op.zeros[0] = GetRValue(zeros), op.zeros[1] = GetGValue(zeros), op.zeros[2] = GetBValue(zeros);
    }
  }
  for (const RECT& r : ClipRects(dst, box))
    for (int y = r.top; y < r.bottom; ++y) {
      const RowOp& op = ops[static_cast<size_t>(y - box.top)];
      uint8_t* d = out.pixels + static_cast<size_t>(y + out.oy) * out.stride + static_cast<size_t>(r.left + out.ox) * 3;
      const size_t n = static_cast<size_t>(r.right - r.left);
      const bool keeps = op.ones[0] == 0xFF && op.ones[1] == 0xFF && op.ones[2] == 0xFF && op.zeros[0] == 0 &&
                         op.zeros[1] == 0 && op.zeros[2] == 0;
      if (keeps) continue;
      const bool fills = op.ones[0] == op.zeros[0] && op.ones[1] == op.zeros[1] && op.ones[2] == op.zeros[2];
      if (fills && op.ones[0] == op.ones[1] && op.ones[1] == op.ones[2]) {
        std::memset(d, op.ones[0], n * 3);
      } else if (fills) {
        for (size_t x = 0; x < n; ++x, d += 3) d[0] = op.ones[0], d[1] = op.ones[1], d[2] = op.ones[2];
      } else {
        for (size_t x = 0; x < n; ++x, d += 3)
          for (int k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>((d[k] & op.ones[k]) | (~d[k] & op.zeros[k]));
      }
    }
  return true;
}

BOOL DoBlit(const BlitArgs& a) {
  DC* dst = a.dst;
  Canvas out(dst);
  if (!out.valid()) return TRUE;
  POINT d0 = ToDevice(dst, a.x, a.y);
  // In 64 bits: a destination or source may reach past the coordinate range's ends.
  const int64_t dw = std::llabs(int64_t{a.w}), dh = std::llabs(int64_t{a.h});
  const int64_t dx0 = a.w < 0 ? d0.x - dw : d0.x;
  const int64_t dy0 = a.h < 0 ? d0.y - dh : d0.y;
  if (dw == 0 || dh == 0) return TRUE;
  RECT target = Intersect(SaturatedRect(dx0, dy0, dx0 + dw, dy0 + dh), out.clip());
  if (RectEmpty(target)) return TRUE;
  if (CopyRows(a, target, dx0, dy0)) return TRUE;
  if (StretchColumn(a, target, dy0)) return TRUE;

  const DCState& ds = dst->state;
  bool solidPattern = ds.brush->style == BS_NULL || ds.brush->style == BS_SOLID;
  COLORREF pattern = ds.brush->style == BS_NULL ? RGB(0, 0, 0) : ds.brush->color;
  if (out.monochrome()) pattern = ToMonochrome(pattern);

  int tw = target.right - target.left, th = target.bottom - target.top;
  std::vector<Sampled> samples(static_cast<size_t>(tw) * th, Sampled{0, true});

  if (a.src) {
    DC* src = a.src;
    src->MakePixels();
    Canvas in(src);
    RECT sbounds = DeviceBounds(src);
    POINT s0 = ToDevice(src, a.sx, a.sy);
    const int64_t swa = std::llabs(int64_t{a.sw}), sha = std::llabs(int64_t{a.sh});
    const int64_t sx0 = a.sw < 0 ? s0.x - swa : s0.x;
    const int64_t sy0 = a.sh < 0 ? s0.y - sha : s0.y;
    bool mirrorX = (a.w < 0) != (a.sw < 0);
    bool mirrorY = (a.h < 0) != (a.sh < 0);
    bool srcMono = in.monochrome(), dstMono = out.monochrome();
    int mode = ds.stretchMode;

    auto convert = [&](COLORREF c) -> COLORREF {
      if (srcMono && !dstMono) return c == RGB(0, 0, 0) ? ds.textColor : ds.bkColor;
      if (!srcMono && dstMono) return c == src->state.bkColor ? RGB(255, 255, 255) : RGB(0, 0, 0);
      return c;
    };
    auto fetch = [&](int64_t u, int64_t v, COLORREF* c) -> bool {
      int64_t px = sx0 + (mirrorX ? swa - 1 - u : u);
      int64_t py = sy0 + (mirrorY ? sha - 1 - v : v);
      if (px < sbounds.left || px >= sbounds.right || py < sbounds.top || py >= sbounds.bottom) return false;
      *c = in.Get(static_cast<int>(px), static_cast<int>(py));
      return *c != CLR_INVALID;
    };
    // The source offsets [lo, hi) that fetch can find inside the source's drawable area: a
    // fold of a billion source pixels walks only those.
    auto within = [](int64_t origin, int64_t size, bool mirror, LONG lo, LONG hi, int64_t* from, int64_t* to) {
      int64_t a0 = lo - origin, a1 = hi - origin;  // offsets before mirroring
      if (mirror) std::swap(a0, a1), a0 = size - a0, a1 = size - a1;
      *from = std::max(*from, a0);
      *to = std::min(*to, a1);
    };

    for (int ty = 0; ty < th; ++ty) {
      const int64_t j = target.top + ty - dy0;
      for (int tx = 0; tx < tw; ++tx) {
        const int64_t i = target.left + tx - dx0;
        Sampled& smp = samples[static_cast<size_t>(ty) * tw + tx];
        bool shrinking = swa > dw || sha > dh;
        if (a.transparent || !shrinking || mode == COLORONCOLOR) {
          COLORREF c;
          if (!fetch(CentreSample(i, dw, swa), CentreSample(j, dh, sha), &c)) {
            smp.valid = false;
            continue;
          }
          if (a.transparent && (c & 0xFFFFFF) == (a.key & 0xFFFFFF)) {
            smp.valid = false;
            continue;
          }
          smp.color = convert(c);
          continue;
        }
        int64_t u0, u1, v0, v1;
        if (swa > dw) FoldRange(i, dw, swa, &u0, &u1);
        else u0 = CentreSample(i, dw, swa), u1 = u0 + 1;
        if (sha > dh) FoldRange(j, dh, sha, &v0, &v1);
        else v0 = CentreSample(j, dh, sha), v1 = v0 + 1;
        within(sx0, swa, mirrorX, sbounds.left, sbounds.right, &u0, &u1);
        within(sy0, sha, mirrorY, sbounds.top, sbounds.bottom, &v0, &v1);
        uint32_t acc = mode == WHITEONBLACK ? 0 : 0xFFFFFF;
        uint64_t sr = 0, sg = 0, sb = 0, n = 0;
        for (int64_t v = v0; v < v1; ++v)
          for (int64_t u = u0; u < u1; ++u) {
            COLORREF c;
            if (!fetch(u, v, &c)) continue;
            c = convert(c);
            if (mode == WHITEONBLACK) acc |= c;
            else acc &= c;
            sr += GetRValue(c), sg += GetGValue(c), sb += GetBValue(c);
            ++n;
          }
        if (n == 0) {
          smp.valid = false;
          continue;
        }
        if (mode == HALFTONE)
          smp.color = RGB(static_cast<BYTE>((sr + n / 2) / n), static_cast<BYTE>((sg + n / 2) / n),
                          static_cast<BYTE>((sb + n / 2) / n));
        else
          smp.color = acc;
      }
    }
  }

  for (int ty = 0; ty < th; ++ty)
    for (int tx = 0; tx < tw; ++tx) {
      const Sampled& smp = samples[static_cast<size_t>(ty) * tw + tx];
      if (!smp.valid) continue;
      int px = target.left + tx, py = target.top + ty;
      if (a.rop == SRCCOPY || a.transparent) {
        out.Put(px, py, smp.color);
      } else {
        COLORREF pat = pattern;
        if (!solidPattern) {
          if (!BrushColorAt(dst, ds.brush, px, py, &pat)) pat = ds.bkColor;
          if (out.monochrome()) pat = ToMonochrome(pat);
        }
        out.Put(px, py, Rop3(a.rop, pat, smp.color, out.Get(px, py)));
      }
    }
  return TRUE;
}

}  // namespace
}  // namespace pl::gdi

using namespace pl::gdi;

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop) {
  Lock lock;
  DC* d = FindDC(dst);
  if (!d) return FALSE;
  DC* s = nullptr;
  if (RopUsesSource(rop)) {
    s = FindDC(src);
    if (!s) return FALSE;
  }
  if (d->recorder) RecordBlit(d, 0, x, y, width, height, s, sx, sy, width, height, rop);
  return DoBlit(BlitArgs{d, x, y, width, height, s, sx, sy, width, height, rop, false, 0});
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                DWORD rop) {
  Lock lock;
  DC* d = FindDC(dst);
  if (!d) return FALSE;
  DC* s = nullptr;
  if (RopUsesSource(rop)) {
    s = FindDC(src);
    if (!s) return FALSE;
    if (swidth == 0 || sheight == 0) return FALSE;
  }
  if (d->recorder) RecordBlit(d, 0, x, y, width, height, s, sx, sy, swidth, sheight, rop);
  return DoBlit(BlitArgs{d, x, y, width, height, s, sx, sy, swidth, sheight, rop, false, 0});
}

BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                    UINT transparent) {
  Lock lock;
  DC* d = FindDC(dst);
  DC* s = FindDC(src);
  if (!d || !s) return FALSE;
  if (width < 0 || height < 0 || swidth < 0 || sheight < 0) return FALSE;
  if (width == 0 || height == 0 || swidth == 0 || sheight == 0) return FALSE;
  // The source rectangle must lie inside the source's drawable area.
  POINT s0 = ToDevice(s, sx, sy);
  RECT b = DeviceBounds(s);
  if (s0.x < b.left || s0.y < b.top || s0.x + swidth > b.right || s0.y + sheight > b.bottom) return FALSE;
  if (d->recorder) RecordBlit(d, 1, x, y, width, height, s, sx, sy, swidth, sheight, transparent);
  return DoBlit(BlitArgs{d, x, y, width, height, s, sx, sy, swidth, sheight, SRCCOPY, true, transparent});
}

// ---- AlphaBlend and MaskBlt -----------------------------------------------------------------------

namespace {

// x / 255 rounded to the nearest integer, for x in [0, 255 * 255].
inline int Div255(int x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// The alpha byte of a source pixel: 32-bpp DIB sections keep one; every other store is opaque.
int SourceAlpha(const DC* src, int x, int y) {
  if (src->kind != DCKind::Memory || !src->state.bitmap) return 255;
  const Bitmap* b = src->state.bitmap;
  if (!b->dib || b->bitsPixel != 32 || x < 0 || y < 0 || x >= b->width || y >= b->height) return 255;
  return b->DibRow(y)[x * 4 + 3];
}

bool SourceHasAlpha(const DC* src) {
  const Bitmap* b = src->kind == DCKind::Memory ? src->state.bitmap : nullptr;
  return b && b->bitsPixel == 32;
}

}  // namespace

BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth, int sheight,
                BLENDFUNCTION blend) {
  Lock lock;
  DC* d = FindDC(dst);
  DC* s = FindDC(src);
  if (!d || !s) return FALSE;
  if (blend.BlendOp != AC_SRC_OVER || blend.BlendFlags != 0) return FALSE;
  if (width < 0 || height < 0 || swidth < 0 || sheight < 0) return FALSE;
  bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  if (perPixel && !SourceHasAlpha(s)) return FALSE;
  POINT s0 = ToDevice(s, sx, sy);
  RECT sb = DeviceBounds(s);
  if (s0.x < sb.left || s0.y < sb.top || s0.x + swidth > sb.right || s0.y + sheight > sb.bottom) return FALSE;
  if (width == 0 || height == 0 || swidth == 0 || sheight == 0) return TRUE;
  if (d->recorder) {
    DWORD arg;
    std::memcpy(&arg, &blend, sizeof arg);
    RecordBlit(d, 2, x, y, width, height, s, sx, sy, swidth, sheight, arg);
  }
  if (d == s) {
    POINT d0 = ToDevice(d, x, y);
    RECT a{d0.x, d0.y, d0.x + width, d0.y + height}, b{s0.x, s0.y, s0.x + swidth, s0.y + sheight};
    if (!RectEmpty(Intersect(a, b))) return FALSE;  // overlapping source and destination
  }
  Canvas out(d);
  if (!out.valid()) return TRUE;
  s->MakePixels();
  Canvas in(s);
  if (!in.valid()) return TRUE;
  POINT d0 = ToDevice(d, x, y);
  RECT target = Intersect(SaturatedRect(d0.x, d0.y, int64_t{d0.x} + width, int64_t{d0.y} + height), out.clip());
  int sca = blend.SourceConstantAlpha;
  for (int py = target.top; py < target.bottom; ++py)
    for (int px = target.left; px < target.right; ++px) {
      if (!out.Inside(px, py)) continue;
      int u = s0.x + CentreSample(px - d0.x, width, swidth), v = s0.y + CentreSample(py - d0.y, height, sheight);
      COLORREF c = in.Get(u, v);
      if (c == CLR_INVALID) continue;
      COLORREF o = out.Get(px, py);
      // Source scaled by the constant alpha; the destination keeps (255 - alpha) of itself.
      int alpha = perPixel ? Div255(SourceAlpha(s, u, v) * sca) : sca;
      auto mix = [&](int sc, int dc) {
        int v2 = Div255(sc * sca) + Div255(dc * (255 - alpha));
        return static_cast<BYTE>(v2 > 255 ? 255 : v2);
      };
      out.Put(px, py, RGB(mix(GetRValue(c), GetRValue(o)), mix(GetGValue(c), GetGValue(o)), mix(GetBValue(c), GetBValue(o))));
    }
  return TRUE;
}

BOOL MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, HBITMAP mask, int mx, int my,
             DWORD rop) {
  Lock lock;
  DC* d = FindDC(dst);
  if (!d) return FALSE;
  DWORD fore = rop & 0x00FFFFFF, back = ((rop >> 8) & 0x00FF0000) | (rop & 0xFFFF);
  if (!mask) return BitBlt(dst, x, y, width, height, src, sx, sy, fore);
  Bitmap* m = FindAs<Bitmap>(mask, OBJ_BITMAP);
  if (!m || m->bitsPixel != 1 || m->dib) return FALSE;
  DC* s = nullptr;
  if (RopUsesSource(fore) || RopUsesSource(back)) {
    s = FindDC(src);
    if (!s) return FALSE;
  }
  if (width <= 0 || height <= 0) return TRUE;
  if (d->recorder && int64_t{width} * height <= (int64_t{1} << 24)) {
    // x, y, width, height, rop, has source, source mono, source background; the blob holds
    // the source's pixels (32-bpp top-down BGRA, width x height; none without a source), then
    // one byte per mask pixel (255 where the mask is 1).
    std::vector<int32_t> ints{x, y, width, height, static_cast<int32_t>(rop), s ? 1 : 0, 0, 0};
    std::vector<uint8_t> blob;
    if (s) {
      POINT s0 = ToDevice(s, sx, sy);
      bool mono = false;
      blob = CaptureSource(s, RECT{s0.x, s0.y, s0.x + width, s0.y + height}, &mono);
      ints[6] = mono ? 1 : 0;
      ints[7] = static_cast<int32_t>(s->state.bkColor);
    }
    Canvas bits(m);
    for (int j = 0; j < height; ++j)
      for (int i = 0; i < width; ++i) blob.push_back(bits.Get(mx + i, my + j) == RGB(255, 255, 255) ? 255 : 0);
    Record(d, MetaOp::MaskBlt, std::move(ints), {}, std::move(blob));
  }
  Canvas out(d);
  if (!out.valid()) return TRUE;
  Canvas maskCv(m);
  std::unique_ptr<Canvas> in;
  if (s) {
    s->MakePixels();
    in = std::make_unique<Canvas>(s);
  }
  POINT d0 = ToDevice(d, x, y);
  POINT s0 = s ? ToDevice(s, sx, sy) : POINT{0, 0};
  RECT target = Intersect(RECT{d0.x, d0.y, d0.x + width, d0.y + height}, out.clip());
  const DCState& ds = d->state;
  // Sample everything first so that a DC may be blitted onto itself.
  int tw = target.right - target.left, th = target.bottom - target.top;
  if (tw <= 0 || th <= 0) return TRUE;
  std::vector<COLORREF> result(static_cast<size_t>(tw) * th, CLR_INVALID);
  bool srcMono = in && in->monochrome(), dstMono = out.monochrome();
  for (int py = target.top; py < target.bottom; ++py)
    for (int px = target.left; px < target.right; ++px) {
      int i = px - d0.x, j = py - d0.y;
      COLORREF mbit = maskCv.Get(mx + i, my + j);
      DWORD code = mbit == RGB(255, 255, 255) ? fore : back;
      COLORREF sc = 0;
      if (in) {
        sc = in->Get(s0.x + i, s0.y + j);
        if (sc == CLR_INVALID) continue;
        if (srcMono && !dstMono) sc = sc == RGB(0, 0, 0) ? ds.textColor : ds.bkColor;
        if (!srcMono && dstMono) sc = sc == s->state.bkColor ? RGB(255, 255, 255) : RGB(0, 0, 0);
      }
      COLORREF pat = RGB(0, 0, 0);
      if (ds.brush->style != BS_NULL && !BrushColorAt(d, ds.brush, px, py, &pat)) pat = ds.bkColor;
      if (dstMono) pat = ToMonochrome(pat);
      result[static_cast<size_t>(j - (target.top - d0.y)) * tw + (i - (target.left - d0.x))] =
          Rop3(code, pat, sc, out.Get(px, py));
    }
  for (int py = target.top; py < target.bottom; ++py)
    for (int px = target.left; px < target.right; ++px) {
      COLORREF c = result[static_cast<size_t>(py - target.top) * tw + (px - target.left)];
      if (c != CLR_INVALID) out.Put(px, py, c);
    }
  return TRUE;
}
