#pragma once
// Shared by the GDI pixel tests under tests/platform/: a memory DC over a bitmap of the given
// format, filled, and its pixels read back whatever clip or origins the DC has.
#include <string>
#include <vector>

#include "pl/capture.h"
#include "pl/gdi.h"

namespace gdipix {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory DC holding `bitmap` (owned) until it goes.
class MemDC {
 public:
  explicit MemDC(HBITMAP bitmap) : bmp_(bitmap) {
    dc_ = CreateCompatibleDC(nullptr);
    old_ = SelectObject(dc_, bmp_);
  }
  // A 32-bpp colour bitmap filled with `fill`.
  MemDC(int w, int h, COLORREF fill) : MemDC(CreateBitmap(w, h, 1, 32, nullptr)) { Fill(fill); }
  ~MemDC() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
  }
  MemDC(const MemDC&) = delete;
  MemDC& operator=(const MemDC&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bmp_; }
  void Fill(COLORREF c) {
    BITMAP bm{};
    GetObjectW(bmp_, sizeof bm, &bm);
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, bm.bmWidth, bm.bmHeight};
    // FillRect works in logical units; read the bitmap through a fresh state.
    int saved = SaveDC(dc_);
    SetViewportOrgEx(dc_, 0, 0, nullptr);
    SetWindowOrgEx(dc_, 0, 0, nullptr);
    SelectClipRgn(dc_, nullptr);
    FillRect(dc_, &r, b);
    RestoreDC(dc_, saved);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const {
    pl::Surface s;
    pl::CopyDCPixels(dc_, &s);
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return CLR_INVALID;
    const uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * s.width + x) * 3;
    return RGB(p[0], p[1], p[2]);
  }
  // Rows of characters: '.' white, '#' black, 'r' red, 'g' green, 'b' blue, '?' other.
  std::string Picture() const {
    pl::Surface s;
    pl::CopyDCPixels(dc_, &s);
    std::string out;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * s.width + x) * 3;
        COLORREF c = RGB(p[0], p[1], p[2]);
        out += c == kWhite ? '.' : c == kBlack ? '#' : c == kRed ? 'r' : c == kGreen ? 'g' : c == kBlue ? 'b' : '?';
      }
      out += '\n';
    }
    return out;
  }

 private:
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

inline std::string Rows(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) {
    out += r;
    out += '\n';
  }
  return out;
}

}  // namespace gdipix
