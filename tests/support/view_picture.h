#pragma once
// The picture of an empty view window, for the tests that check what a view window paints on
// its own (tests/framework/view) and that a view shows more than that (tests/e2e).
#include <algorithm>

#include <pl/capture.h>
#include <pl/gdi.h>
#include <pl/user.h>

namespace testsupport {

// The pixels of a w x h view window as the view window base paints it: the window colour with
// the size grip in the bottom right corner, drawn, or filled flat with the button face colour.
inline pl::Surface EmptyViewPicture(int w, int h, bool flatGrip) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT all{0, 0, w, h};
  FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOW));
  const int s = std::max(GetSystemMetrics(SM_CYVSCROLL), GetSystemMetrics(SM_CXHSCROLL));
  RECT grip{w - s, h - s, w, h};
  if (flatGrip)
    FillRect(mem, &grip, GetSysColorBrush(COLOR_BTNFACE));
  else
    DrawFrameControl(mem, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  pl::Surface out;
  pl::CopyDCPixels(mem, &out);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return out;
}

}  // namespace testsupport
