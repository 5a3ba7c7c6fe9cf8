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

#include "gdi_internal.h"

namespace pl::gdi {
namespace {

void SizeGrip(Canvas& cv, const RECT& r) {
  FillDeviceRect(cv, r, SysColor(COLOR_BTNFACE), R2_COPYPEN);
  int side = std::min(r.right - r.left, r.bottom - r.top);
  if (side <= 0) return;
  COLORREF shadow = SysColor(COLOR_BTNSHADOW), light = SysColor(COLOR_BTNHIGHLIGHT);
  int limit = std::min(11, side - 3);
  for (int y = r.bottom - side; y < r.bottom; ++y)
    for (int x = r.right - side; x < r.right; ++x) {
      int d = (r.right - 1 - x) + (r.bottom - 1 - y);
      if (d < 1 || d > limit) continue;
      int phase = (d - 1) % 4;
      if (phase < 2)
        cv.Put(x, y, shadow);
      else if (phase == 2)
        cv.Put(x, y, light);
    }
}

void CheckBox(Canvas& cv, const RECT& r, UINT state) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int side = std::min(w, h);
  if (side <= 0) return;
  int left = r.left + (w - side) / 2, top = r.top + (h - side) / 2;
  RECT box{left, top, left + side, top + side};
  auto fill = [&](LONG l, LONG t, LONG rr, LONG b, int colour) {
    FillDeviceRect(cv, RECT{l, t, rr, b}, SysColor(colour), R2_COPYPEN);
  };
  int inset;
  if (state & DFCS_FLAT) {
    fill(box.left, box.top, box.right, box.top + 1, COLOR_BTNSHADOW);
    fill(box.left, box.bottom - 1, box.right, box.bottom, COLOR_BTNSHADOW);
    fill(box.left, box.top, box.left + 1, box.bottom, COLOR_BTNSHADOW);
    fill(box.right - 1, box.top, box.right, box.bottom, COLOR_BTNSHADOW);
    inset = 1;
  } else {
    // Outer edge: shadow on top and left, highlight on bottom and right.
    fill(box.left, box.top, box.right - 1, box.top + 1, COLOR_BTNSHADOW);
    fill(box.left, box.top, box.left + 1, box.bottom - 1, COLOR_BTNSHADOW);
    fill(box.left, box.bottom - 1, box.right, box.bottom, COLOR_BTNHIGHLIGHT);
    fill(box.right - 1, box.top, box.right, box.bottom, COLOR_BTNHIGHLIGHT);
    // Inner edge.
    fill(box.left + 1, box.top + 1, box.right - 2, box.top + 2, COLOR_3DDKSHADOW);
    fill(box.left + 1, box.top + 1, box.left + 2, box.bottom - 2, COLOR_3DDKSHADOW);
    fill(box.left + 1, box.bottom - 2, box.right - 1, box.bottom - 1, COLOR_3DLIGHT);
    fill(box.right - 2, box.top + 1, box.right - 1, box.bottom - 1, COLOR_3DLIGHT);
    inset = 2;
  }
  RECT inner{box.left + inset, box.top + inset, box.right - inset, box.bottom - inset};
  if (RectEmpty(inner)) return;
  fill(inner.left, inner.top, inner.right, inner.bottom,
       (state & (DFCS_PUSHED | DFCS_INACTIVE)) ? COLOR_BTNFACE : COLOR_WINDOW);
  if (!(state & DFCS_CHECKED)) return;
  // Columns of the mark: first row and row count, top down.
  static constexpr int kFirst[7] = {2, 3, 4, 3, 2, 1, 0};
  int interior = inner.right - inner.left;
  int scale = std::max(1, (interior - 2) / 7);
  int size = 7 * scale;
  int mx = inner.left + (interior - size) / 2, my = inner.top + (interior - size) / 2;
  COLORREF ink = SysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
  RECT keep = cv.clip();
  cv.set_clip(Intersect(keep, inner));
  for (int col = 0; col < 7; ++col)
    FillDeviceRect(cv, RECT{mx + col * scale, my + kFirst[col] * scale, mx + (col + 1) * scale, my + (kFirst[col] + 3) * scale},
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
