#pragma once
// The automation and test side of GDI: the display's fixed settings, live object counts for
// leak checks, and pictures of surfaces and device contexts as PNG files.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pl/gdi.h"
#include "pl/internal/surface.h"

namespace pl {

// The display every window, screen and memory DC reports: its size in pixels, its DPI and its
// colour depth. The DPI is 96 unless a test sets another before it draws.
struct DisplayInfo {
  int width;
  int height;
  int dpiX;
  int dpiY;
  int bitsPixel;
};
PLAPI DisplayInfo GetDisplayInfo();
// Changes LOGPIXELSX/LOGPIXELSY (and the size of the stock fonts that follow the DPI).
PLAPI void SetDisplayDpi(int dpiX, int dpiY);

// Live GDI objects made by the program (stock and system objects excluded): all kinds when
// type is 0, else only objects of that OBJ_* type (OBJ_DC counts window and screen DCs,
// OBJ_MEMDC memory DCs).
PLAPI size_t GetLiveGdiObjectCount(DWORD type = 0);

// Copies the pixels a DC can draw on: a memory DC's bitmap, or the part of a window's surface a
// window DC covers (its drawable area). False for an unknown DC.
PLAPI bool CopyDCPixels(HDC dc, Surface* out);

// Pictures of windows: paints what is waiting to be painted in hwnd's top-level window tree,
// then copies hwnd's window rectangle (frame and child windows included) out of the tree's
// surface. False for a window that is not there.
PLAPI bool CaptureWindow(HWND hwnd, Surface* out);
PLAPI bool CaptureWindowPng(HWND hwnd, const wchar_t* path, std::wstring* error = nullptr);

// Writes an RGB24 surface as an 8-bit RGB PNG file. False (with a message) when the file cannot
// be written or the surface is empty.
PLAPI bool WriteSurfacePng(const Surface& surface, const wchar_t* path, std::wstring* error = nullptr);
// Decodes a PNG file or PNG bytes into an RGB24 surface (transparent pixels are composed
// over white). False with a message for anything that is not a valid PNG.
PLAPI bool ReadPngFile(const wchar_t* path, Surface* out, std::wstring* error = nullptr);
PLAPI bool DecodePng(const uint8_t* data, size_t size, Surface* out, std::wstring* error = nullptr);

}  // namespace pl
