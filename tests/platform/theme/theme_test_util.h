#pragma once
// Pixel checks for theme drawing: a memory DC over a colour bitmap filled with a background
// colour the theme never uses, and colour comparison with a small tolerance.
#include <cstdlib>
#include <ostream>

#include "pl/gdi.h"

namespace themetest {

// Never drawn by the theme or the classic look: pixels left alone keep it.
constexpr COLORREF kBackground = RGB(10, 200, 30);

class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill = kBackground) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateBitmap(w, h, 1, 32, nullptr);
    old_ = SelectObject(dc_, bmp_);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  int width() const { return w_; }
  int height() const { return h_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // Whether any pixel of the rectangle is within `tolerance` of `colour` in every channel.
  bool Contains(const RECT& r, COLORREF colour, int tolerance = 2) const;
  int Count(const RECT& r, COLORREF colour, int tolerance = 2) const;

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

inline bool Near(COLORREF a, COLORREF b, int tolerance = 2) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline int Canvas::Count(const RECT& r, COLORREF colour, int tolerance) const {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Near(At(x, y), colour, tolerance)) ++n;
  return n;
}

inline bool Canvas::Contains(const RECT& r, COLORREF colour, int tolerance) const {
  return Count(r, colour, tolerance) > 0;
}

// "(r, g, b)" for failure messages.
struct Rgb {
  COLORREF c;
};
inline std::ostream& operator<<(std::ostream& os, Rgb v) {
  return os << '(' << int(GetRValue(v.c)) << ", " << int(GetGValue(v.c)) << ", " << int(GetBValue(v.c)) << ')';
}

}  // namespace themetest
