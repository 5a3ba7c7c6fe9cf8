#pragma once
// Small surfaces for pixel tests: a memory DC over a colour bitmap, and its pixels as rows of
// characters so that expected pictures can be written as text.
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "pl/capture.h"
#include "pl/gdi.h"

namespace gditest {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// A memory DC holding a w x h colour bitmap filled with `fill`; frees both when it goes.
class Canvas {
 public:
  Canvas(int w, int h, COLORREF fill = kWhite) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    bmp_ = CreateBitmap(w, h, 1, 32, nullptr);
    old_ = SelectObject(dc_, bmp_);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }
  int width() const { return w_; }
  int height() const { return h_; }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, w_, h_};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  // Pixels are read from the bitmap itself, whatever clip or origins the DC has.
  COLORREF At(int x, int y) const {
    pl::Surface s;
    pl::CopyDCPixels(dc_, &s);
    return Pixel(s, x, y);
  }

  // Rows of characters: '.' white, '#' black, 'r' red, 'b' blue, 'g' green, '?' anything else,
  // plus the extra colours given.
  std::vector<std::string> Picture(const std::map<COLORREF, char>& extra = {}) const {
    pl::Surface s;
    pl::CopyDCPixels(dc_, &s);
    std::vector<std::string> rows;
    for (int y = 0; y < h_; ++y) {
      std::string row;
      for (int x = 0; x < w_; ++x) row.push_back(Char(Pixel(s, x, y), extra));
      rows.push_back(row);
    }
    return rows;
  }
  // Number of pixels whose colour is not `c`, within [x0, x1) x [y0, y1).
  int CountNot(COLORREF c, int x0, int y0, int x1, int y1) const {
    pl::Surface s;
    pl::CopyDCPixels(dc_, &s);
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Pixel(s, x, y) != c) ++n;
    return n;
  }
  // Bounding box of pixels that are not `background`; empty when there are none.
  RECT InkBox(COLORREF background) const {
    pl::Surface s;
    pl::CopyDCPixels(dc_, &s);
    RECT r{w_, h_, 0, 0};
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (Pixel(s, x, y) != background) {
          if (x < r.left) r.left = x;
          if (y < r.top) r.top = y;
          if (x + 1 > r.right) r.right = x + 1;
          if (y + 1 > r.bottom) r.bottom = y + 1;
        }
    if (r.left >= r.right) r = RECT{0, 0, 0, 0};
    return r;
  }
  // All pixels, row by row.
  pl::Surface Snapshot() const {
    pl::Surface s;
    pl::CopyDCPixels(dc_, &s);
    return s;
  }

  static COLORREF Pixel(const pl::Surface& s, int x, int y) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return CLR_INVALID;
    const uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * s.width + x) * 3;
    return RGB(p[0], p[1], p[2]);
  }

 private:
  static char Char(COLORREF c, const std::map<COLORREF, char>& extra) {
    auto it = extra.find(c);
    if (it != extra.end()) return it->second;
    switch (c) {
      case kWhite: return '.';
      case kBlack: return '#';
      case kRed: return 'r';
      case kBlue: return 'b';
      case kGreen: return 'g';
      default: return '?';
    }
  }
  int w_, h_;
  HDC dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
};

inline std::string Join(const std::vector<std::string>& rows) {
  std::string s;
  for (const auto& r : rows) s += r + "\n";
  return s;
}

}  // namespace gditest

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
  return os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
