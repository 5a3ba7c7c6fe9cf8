/*
 * Shows an owned bitmap in a dialog's static control by taking WM_PAINT away from the predefined
 * class. The message goes through EvPaintThroughPaint to PaintThroughPaint, which opens the paint
 * DC and hands it to the framework's painting. SetupWindow has to run first, since Paint takes its
 * source size from the rectangle stored there.
 */
#include "ui/bitmaps/bitmap_window.h"

namespace ORVControls {

DEFINE_RESPONSE_TABLE1(BitmapWindow, owl::TStatic)
  EV_MESSAGE(WM_PAINT, EvPaintThroughPaint),
END_RESPONSE_TABLE;

owl::TResult BitmapWindow::EvPaintThroughPaint(owl::TParam1, owl::TParam2) {
  PaintThroughPaint(*this);
  return 0;
}

BitmapWindow::BitmapWindow(owl::TWindow* parent, int id, owl::TBitmap* bitmap)
    : owl::TWindow(), owl::TStatic(parent, id, 0, nullptr), bitmap_(bitmap) {}

BitmapWindow::~BitmapWindow() {
  delete bitmap_;
  bitmap_ = nullptr;
}

void BitmapWindow::SetupWindow() {
  owl::TWindow::SetupWindow();
  ModifyStyle(0, SS_NOTIFY);
  const owl::TRect r = ControlRectInParent(*this);
  source_ = RECT{0, 0, r.Width(), r.Height()};
}

void BitmapWindow::Paint(owl::TDC& dc, bool, owl::TRect& rect) {
  dc.FillRect(rect, owl::TBrush(owl::TColor::Sys3dFace));
  dc.RestoreBrush();
  if (!bitmap_) return;
  owl::TMemoryDC memory(dc);
  memory.SelectObject(*bitmap_);
  const owl::TColor transparent = memory.GetPixel(0, 0);
  // When the transparent copy fails, the bitmap is copied opaque and unscaled at the origin.
  if (!dc.TransparentBlt(rect.left, rect.top, rect.Width(), rect.Height(), memory, 0, 0, source_.right,
                         source_.bottom, transparent))
    dc.BitBlt(0, 0, bitmap_->Width(), bitmap_->Height(), memory, 0, 0, SRCCOPY);
}

}  // namespace ORVControls

void PaintThroughPaint(owl::TWindow& window) {
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
  HDC dc = ::BeginPaint(window.GetHandle(), &ps);
  owl::TRect rect(ps.rcPaint);
  if (dc) owl::PaintWindowWithDC(window, dc, ps.fErase != FALSE, rect);
  ::EndPaint(window.GetHandle(), &ps);
}

owl::TRect ControlRectInParent(owl::TWindow& window) {
  if ((window.Attr.W == 0 || window.Attr.H == 0) && window.GetHandle()) {
    RECT r;
    ::GetWindowRect(window.GetHandle(), &r);
    // Both corners are mapped at once: left 110 with the parent's client origin at 100 becomes 10.
    if (HWND parent = ::GetParent(window.GetHandle())) ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    window.Attr.X = r.left;
    window.Attr.Y = r.top;
    window.Attr.W = r.right - r.left;
    window.Attr.H = r.bottom - r.top;
  }
  return owl::TRect(window.Attr.X, window.Attr.Y, window.Attr.X + window.Attr.W, window.Attr.Y + window.Attr.H);
}
