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
  std::vector<uint8_t> pixels;  // width * height * 3 (empty while deferred)
  // The pixels are not made yet (ResizeDeferred): the surface reads as a fresh, white one.
  bool deferred = false;

  void Resize(int w, int h) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    deferred = false;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0xFF);
  }
  // Sets the size and leaves the pixels to MakePixels, which GDI calls before anything draws
  // into the surface or reads from it: a surface nothing ever draws on costs no memory.
  void ResizeDeferred(int w, int h) {
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    std::vector<uint8_t>().swap(pixels);
    deferred = true;
  }
  bool PixelsMade() const { return !deferred; }
  // Makes the pixels of a deferred surface, white as Resize makes them.
  void MakePixels() {
    if (deferred) Resize(width, height);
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
