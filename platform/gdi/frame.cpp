// DrawFrameControl: the size grip and the check box, in the system colours.
//
// Size grip: the rectangle is filled with COLOR_BTNFACE; in the square of side
// min(width, height) at its bottom-right corner, diagonals d = (right-1-x) + (bottom-1-y) for
// d = 1..11 form three grooves of four: two COLOR_BTNSHADOW lines, one COLOR_BTNHIGHLIGHT line,
// one face-coloured line (d is also kept below side - 2, so that small grips stay inside).
//
// Check box: a square of side min(width, height) centred in the rectangle with a sunken
// two-pixel edge (COLOR_BTNSHADOW / COLOR_BTNHIGHLIGHT outside, COLOR_3DDKSHADOW / COLOR_3DLIGHT
// inside; DFCS_FLAT: one COLOR_BTNSHADOW pixel), a COLOR_WINDOW interior (COLOR_BTNFACE when
// pushed or inactive) and, when checked, a 7 x 7 check mark scaled by whole pixels to the
// interior and centred in it, in COLOR_WINDOWTEXT (COLOR_GRAYTEXT when inactive).
#include <algorithm>
#include <cstdint>

#include "gdi_internal.h"

namespace pl::gdi {
namespace {

void SizeGrip(Canvas& cv, const RECT& r) {
  FillDeviceRect(cv, r, SysColor(COLOR_BTNFACE), R2_COPYPEN);
  const int64_t side = std::min(int64_t{r.right} - r.left, int64_t{r.bottom} - r.top);
  if (side <= 0) return;
  COLORREF shadow = SysColor(COLOR_BTNSHADOW), light = SysColor(COLOR_BTNHIGHLIGHT);
  const int64_t limit = std::min<int64_t>(11, side - 3);
  // Only pixels within `limit` of the bottom-right corner lie on a groove: a grip of a
  // billion pixels walks the same few as a small one.
  const int64_t y0 = std::max(r.bottom - side, int64_t{r.bottom} - 1 - limit);
  const int64_t x0 = std::max(r.right - side, int64_t{r.right} - 1 - limit);
  for (int64_t y = y0; y < r.bottom; ++y)
    for (int64_t x = x0; x < r.right; ++x) {
      int64_t d = (r.right - 1 - x) + (r.bottom - 1 - y);
      if (d < 1 || d > limit) continue;
      int64_t phase = (d - 1) % 4;
      if (phase < 2)
        cv.Put(static_cast<int>(x), static_cast<int>(y), shadow);
      else if (phase == 2)
        cv.Put(static_cast<int>(x), static_cast<int>(y), light);
    }
}

void CheckBox(Canvas& cv, const RECT& r, UINT state) {
  // In 64 bits: a rectangle may span the whole coordinate range.
  const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
  const int64_t side = std::min(w, h);
  if (side <= 0) return;
  const int64_t left = r.left + (w - side) / 2, top = r.top + (h - side) / 2;
  const int64_t right = left + side, bottom = top + side;
  auto fill = [&](int64_t l, int64_t t, int64_t rr, int64_t b, int colour) {
    FillDeviceRect(cv, SaturatedRect(l, t, rr, b), SysColor(colour), R2_COPYPEN);
  };
  int inset;
  if (state & DFCS_FLAT) {
    fill(left, top, right, top + 1, COLOR_BTNSHADOW);
    fill(left, bottom - 1, right, bottom, COLOR_BTNSHADOW);
    fill(left, top, left + 1, bottom, COLOR_BTNSHADOW);
    fill(right - 1, top, right, bottom, COLOR_BTNSHADOW);
    inset = 1;
  } else {
    // Outer edge: shadow on top and left, highlight on bottom and right.
    fill(left, top, right - 1, top + 1, COLOR_BTNSHADOW);
    fill(left, top, left + 1, bottom - 1, COLOR_BTNSHADOW);
    fill(left, bottom - 1, right, bottom, COLOR_BTNHIGHLIGHT);
    fill(right - 1, top, right, bottom, COLOR_BTNHIGHLIGHT);
    // Inner edge.
    fill(left + 1, top + 1, right - 2, top + 2, COLOR_3DDKSHADOW);
    fill(left + 1, top + 1, left + 2, bottom - 2, COLOR_3DDKSHADOW);
    fill(left + 1, bottom - 2, right - 1, bottom - 1, COLOR_3DLIGHT);
    fill(right - 2, top + 1, right - 1, bottom - 1, COLOR_3DLIGHT);
    inset = 2;
  }
  const int64_t il = left + inset, it = top + inset, ir = right - inset, ib = bottom - inset;
  if (ir <= il || ib <= it) return;
  fill(il, it, ir, ib, (state & (DFCS_PUSHED | DFCS_INACTIVE)) ? COLOR_BTNFACE : COLOR_WINDOW);
  if (!(state & DFCS_CHECKED)) return;
  // Columns of the mark: first row and row count, top down.
  static constexpr int kFirst[7] = {2, 3, 4, 3, 2, 1, 0};
  const int64_t interior = ir - il;
  const int64_t scale = std::max<int64_t>(1, (interior - 2) / 7);
  const int64_t size = 7 * scale;
  const int64_t mx = il + (interior - size) / 2, my = it + (interior - size) / 2;
  COLORREF ink = SysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
  RECT keep = cv.clip();
  cv.set_clip(Intersect(keep, SaturatedRect(il, it, ir, ib)));
  for (int col = 0; col < 7; ++col)
    FillDeviceRect(cv,
                   SaturatedRect(mx + col * scale, my + kFirst[col] * scale, mx + (col + 1) * scale,
                                 my + (kFirst[col] + 3) * scale),
                   ink, R2_COPYPEN);
  cv.set_clip(keep);
}

}  // namespace
}  // namespace pl::gdi

using namespace pl::gdi;

BOOL DrawFrameControl(HDC handle, LPRECT rect, UINT type, UINT state) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !rect) return FALSE;
  bool grip = type == DFC_SCROLL && (state & 0xFF) == DFCS_SCROLLSIZEGRIP;
  bool check = type == DFC_BUTTON && (state & 0x1F) == DFCS_BUTTONCHECK;
  if (!grip && !check) return FALSE;
  if (dc->recorder)
    Record(dc, MetaOp::FrameControl, {rect->left, rect->top, rect->right, rect->bottom, static_cast<int32_t>(type),
                                      static_cast<int32_t>(state)});
  RECT r = Normalized(ToDevice(dc, *rect));
  Canvas cv(dc);
  if (!cv.valid()) return TRUE;
  if (grip)
    SizeGrip(cv, r);
  else
    CheckBox(cv, r, state);
  return TRUE;
}
