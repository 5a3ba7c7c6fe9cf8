#pragma once
// Shared between the windows layer and GDI: the pixel surface a top-level window paints into,
// and the call that makes a device context over part of it. Not for the module.
#include <cstdint>
#include <vector>

#include "pl/wintypes.h"

namespace pl {

// An RGB24 pixel buffer: 3 bytes per pixel in R, G, B order, rows top to bottom, no padding.
struct Surface {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 3

  void Resize(int w, int h) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0xFF);
  }
};

// Makes a DC that draws into `surface` with logical (0,0) at `origin` (surface coordinates) and
// clipped to `clip` (surface coordinates). `window` is recorded as the DC's window
// (WindowFromDC). Released with ReleaseDC/DeleteDC like any window DC. Provided by GDI.
PLAPI HDC CreateSurfaceDC(Surface* surface, POINT origin, RECT clip, HWND window);

// Restricts a surface DC to a region given in surface coordinates (a paint's update region);
// a null region lifts the restriction. Provided by GDI.
PLAPI void SetSurfaceDCRegion(HDC dc, HRGN rgn);
// The rectangles of a region, band by band (top to bottom, left to right). Provided by GDI.
PLAPI std::vector<RECT> GetRegionRects(HRGN rgn);

// Called by GDI when the display's DPI has changed (SetDisplayDpi), outside GDI's lock: the
// windows' frames follow the new metrics and every top-level window is told (WM_DPICHANGED).
// Provided by the windows layer.
void DisplayDpiChanged(int oldDpiX, int oldDpiY, int dpiX, int dpiY);

}  // namespace pl
