// Pictures of window trees, through the windows layer's automation calls.
#include <algorithm>

#include "gdi_internal.h"
#include "pl/automation.h"
#include "pl/capture.h"

namespace pl {

// Paints the window before reading it, then copies its rectangle out of the surface it is drawn
// on. The rectangle is cut to the surface, so `out` can be smaller than the window. When there is
// no surface the result is false and `out` keeps its old contents.
bool CaptureWindow(HWND hwnd, Surface* out) {
  if (!out) return false;
  Surface* surface = automation::WindowSurface(hwnd);
  if (!surface) return false;
  automation::PaintNow(hwnd, false);
  surface = automation::WindowSurface(hwnd);
  if (!surface) return false;  // painting may have destroyed the window
  gdi::Lock lock;
  surface->MakePixels();
  RECT r = gdi::Intersect(automation::WindowRectInSurface(hwnd), RECT{0, 0, surface->width, surface->height});
  out->Resize(r.right - r.left, r.bottom - r.top);
  for (int y = r.top; y < r.bottom; ++y) {
    // Rows hold three bytes per pixel without padding: width 100, left 10 and row 2 start at byte
    // (2 * 100 + 10) * 3 = 630.
    const uint8_t* src = surface->pixels.data() + (static_cast<size_t>(y) * surface->width + r.left) * 3;
    uint8_t* dst = out->pixels.data() + static_cast<size_t>(y - r.top) * out->width * 3;
    std::copy(src, src + static_cast<size_t>(out->width) * 3, dst);
  }
  return true;
}

bool CaptureWindowPng(HWND hwnd, const wchar_t* path, std::wstring* error) {
  Surface s;
  if (!CaptureWindow(hwnd, &s)) {
    if (error) *error = L"no such window to capture";
    return false;
  }
  return WriteSurfacePng(s, path, error);
}

}  // namespace pl
