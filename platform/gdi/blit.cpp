// Block transfers: BitBlt, StretchBlt and TransparentBlt.
//
// Every blit first samples the source for each destination pixel inside the destination's clip
// (so a DC may be blitted onto itself), then writes. A destination pixel is sampled at the
// source pixel under its centre; when StretchBlt shrinks in BLACKONWHITE or WHITEONBLACK mode
// the source pixels that fold into one are combined with AND or OR, and in HALFTONE mode
// averaged. A source pixel outside the source's drawable area leaves its destination pixel
// alone. Monochrome sources take the destination's text colour for black and background
// colour for white; a colour source blitted into a monochrome bitmap gives white where it
// matches the source DC's background colour.
#include <algorithm>
#include <cstdlib>

#include "gdi_internal.h"

namespace pl::gdi {
namespace {

bool RopUsesSource(DWORD rop) { return ((((rop >> 2) ^ rop) & 0x00330000) != 0); }

struct Sampled {
  COLORREF color;
  bool valid;
};

// The range [lo, hi) of source offsets that fold into destination offset i (of n), sources m.
void FoldRange(int i, int n, int m, int* lo, int* hi) {
  *lo = static_cast<int>(static_cast<int64_t>(i) * m / n);
  *hi = static_cast<int>(static_cast<int64_t>(i + 1) * m / n);
  if (*hi <= *lo) *hi = *lo + 1;
}
int CentreSample(int i, int n, int m) { return static_cast<int>((2 * static_cast<int64_t>(i) + 1) * m / (2 * static_cast<int64_t>(n))); }

struct BlitArgs {
  DC* dst;
  int x, y, w, h;  // logical, signed
  DC* src;
  int sx, sy, sw, sh;
  DWORD rop;
  bool transparent;
  COLORREF key;
};

BOOL DoBlit(const BlitArgs& a) {
  DC* dst = a.dst;
  Canvas out(dst);
  if (!out.valid()) return TRUE;
  POINT d0 = ToDevice(dst, a.x, a.y);
  int dw = std::abs(a.w), dh = std::abs(a.h);
  int dx0 = a.w < 0 ? d0.x + a.w : d0.x;
  int dy0 = a.h < 0 ? d0.y + a.h : d0.y;
  if (dw == 0 || dh == 0) return TRUE;
  RECT target = Intersect(RECT{dx0, dy0, dx0 + dw, dy0 + dh}, out.clip());
  if (RectEmpty(target)) return TRUE;

  const DCState& ds = dst->state;
  COLORREF pattern = ds.brush->style == BS_NULL ? RGB(0, 0, 0) : ds.brush->color;
  if (out.monochrome()) pattern = ToMonochrome(pattern);

  int tw = target.right - target.left, th = target.bottom - target.top;
  std::vector<Sampled> samples(static_cast<size_t>(tw) * th, Sampled{0, true});

  if (a.src) {
    DC* src = a.src;
    Canvas in(src);
    RECT sbounds = DeviceBounds(src);
    POINT s0 = ToDevice(src, a.sx, a.sy);
    int swa = std::abs(a.sw), sha = std::abs(a.sh);
    int sx0 = a.sw < 0 ? s0.x + a.sw : s0.x;
    int sy0 = a.sh < 0 ? s0.y + a.sh : s0.y;
    bool mirrorX = (a.w < 0) != (a.sw < 0);
    bool mirrorY = (a.h < 0) != (a.sh < 0);
    bool srcMono = in.monochrome(), dstMono = out.monochrome();
    int mode = ds.stretchMode;

    auto convert = [&](COLORREF c) -> COLORREF {
      if (srcMono && !dstMono) return c == RGB(0, 0, 0) ? ds.textColor : ds.bkColor;
      if (!srcMono && dstMono) return c == src->state.bkColor ? RGB(255, 255, 255) : RGB(0, 0, 0);
      return c;
    };
    auto fetch = [&](int u, int v, COLORREF* c) -> bool {
      int px = sx0 + (mirrorX ? swa - 1 - u : u);
      int py = sy0 + (mirrorY ? sha - 1 - v : v);
      if (px < sbounds.left || px >= sbounds.right || py < sbounds.top || py >= sbounds.bottom) return false;
      *c = in.Get(px, py);
      return *c != CLR_INVALID;
    };

    for (int ty = 0; ty < th; ++ty) {
      int j = target.top + ty - dy0;
      for (int tx = 0; tx < tw; ++tx) {
        int i = target.left + tx - dx0;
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
        int u0, u1, v0, v1;
        if (swa > dw) FoldRange(i, dw, swa, &u0, &u1);
        else u0 = CentreSample(i, dw, swa), u1 = u0 + 1;
        if (sha > dh) FoldRange(j, dh, sha, &v0, &v1);
        else v0 = CentreSample(j, dh, sha), v1 = v0 + 1;
        uint32_t acc = mode == WHITEONBLACK ? 0 : 0xFFFFFF;
        uint64_t sr = 0, sg = 0, sb = 0, n = 0;
        for (int v = v0; v < v1; ++v)
          for (int u = u0; u < u1; ++u) {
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
        out.Put(px, py, Rop3(a.rop, pattern, smp.color, out.Get(px, py)));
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
  return DoBlit(BlitArgs{d, x, y, width, height, s, sx, sy, swidth, sheight, SRCCOPY, true, transparent});
}
