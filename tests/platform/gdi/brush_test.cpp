// Solid fills (FillRect, PatBlt with a solid or null brush) over every kind of store, clip and
// raster operation give, pixel for pixel, what the operation means: inside the fill and its
// clips each pixel becomes op(pattern, destination), outside it stays as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pl/capture.h"
#include "pl/gdi.h"
#include "pl/internal/surface.h"

namespace {

constexpr int kW = 37, kH = 23;  // odd sizes: rows of a 1-bpp store end inside a byte

enum class StoreKind { Colour32, Mono, Dib24, Surface };

// A DC over a store of kW x kH pixels. Surface DCs see the store through an origin and a
// system clip; memory DCs see all of it at device (0, 0).
class Store {
 public:
  explicit Store(StoreKind kind) : kind_(kind) {
    if (kind == StoreKind::Surface) {
      surface_.Resize(kW, kH);
      // Device (0, 0) is store (4, 3); the DC may draw into store [2, 35) x [1, 21).
      origin_ = POINT{4, 3};
      bounds_ = RECT{2, 1, 35, 21};
      dc_ = pl::CreateSurfaceDC(&surface_, origin_, bounds_, nullptr);
      return;
    }
    dc_ = CreateCompatibleDC(nullptr);
    if (kind == StoreKind::Colour32) bitmap_ = CreateBitmap(kW, kH, 1, 32, nullptr);
    if (kind == StoreKind::Mono) bitmap_ = CreateBitmap(kW, kH, 1, 1, nullptr);
    if (kind == StoreKind::Dib24) {
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bi.bmiHeader.biWidth = kW;
      bi.bmiHeader.biHeight = kH;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = 24;
      bi.bmiHeader.biCompression = BI_RGB;
      void* bits = nullptr;
      bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    old_ = SelectObject(dc_, bitmap_);
    bounds_ = RECT{0, 0, kW, kH};
  }
  ~Store() {
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  HDC dc() const { return dc_; }
  bool mono() const { return kind_ == StoreKind::Mono; }
  POINT origin() const { return origin_; }
  // The store pixels the DC may draw into (store coordinates).
  RECT bounds() const { return bounds_; }

  // Every pixel of the store, row by row.
  std::vector<COLORREF> Pixels() const {
    pl::Surface s;
    if (kind_ == StoreKind::Surface) {
      s = surface_;
    } else {
      pl::CopyDCPixels(dc_, &s);
    }
    std::vector<COLORREF> out;
    for (size_t i = 0; i + 2 < s.pixels.size(); i += 3) out.push_back(RGB(s.pixels[i], s.pixels[i + 1], s.pixels[i + 2]));
    return out;
  }
  // A picture to draw over: stripes of several colours (black and white on a 1-bpp store).
  void Paint() {
    if (kind_ == StoreKind::Surface) {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint8_t* p = surface_.pixels.data() + (static_cast<size_t>(y) * kW + x) * 3;
          COLORREF c = Colour(x, y);
          p[0] = GetRValue(c);
          p[1] = GetGValue(c);
          p[2] = GetBValue(c);
        }
      return;
    }
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) SetPixel(dc_, x, y, Colour(x, y));
  }

 private:
  COLORREF Colour(int x, int y) const {
    if (mono()) return (x + 2 * y) % 3 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    static const COLORREF kColours[] = {RGB(255, 255, 255), RGB(12, 200, 77), RGB(0, 0, 0), RGB(250, 3, 128),
                                        RGB(90, 90, 90)};
    return kColours[(x / 3 + y) % 5];
  }

  StoreKind kind_;
  pl::Surface surface_;
  POINT origin_{0, 0};
  RECT bounds_{0, 0, 0, 0};
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// A ternary raster operation without a source, by its definition: bit (pattern * 4 + destination)
// of the operation's byte is the result for those pattern and destination bits (source 0).
COLORREF Apply(uint8_t table, COLORREF pattern, COLORREF dst) {
  uint32_t out = 0;
  for (int bit = 0; bit < 24; ++bit) {
    int p = (pattern >> bit) & 1, d = (dst >> bit) & 1;
    if ((table >> (p * 4 + d)) & 1) out |= 1u << bit;
  }
  return out;
}

// The operation's byte of a binary raster operation R2_*: R2_BLACK ... R2_WHITE are the 16
// functions of pen and destination, bit (pen * 2 + destination) of (rop2 - 1).
uint8_t TableOfRop2(int rop2) {
  int f = rop2 - 1;
  uint8_t t = 0;
  for (int p = 0; p < 2; ++p)
    for (int d = 0; d < 2; ++d)
      if ((f >> (p * 2 + d)) & 1) t = static_cast<uint8_t>(t | (1 << (p * 4 + d)) | (1 << (p * 4 + 2 + d)));
  return t;
}

COLORREF Monochrome(COLORREF c) {
  return GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114 >= 127500 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

struct Clip {
  const char* what;
  std::vector<RECT> rects;   // the DC's clip region, device coordinates; none: no clip
  std::vector<RECT> system;  // a window surface's paint region, device coordinates; none: none
};

bool InAny(const std::vector<RECT>& rects, int x, int y) {
  for (const RECT& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

HRGN RegionOf(const std::vector<RECT>& rects, POINT offset) {
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& r : rects) {
    HRGN one = CreateRectRgn(r.left + offset.x, r.top + offset.y, r.right + offset.x, r.bottom + offset.y);
    CombineRgn(rgn, rgn, one, RGN_OR);
    DeleteObject(one);
  }
  return rgn;
}

struct Fill {
  const char* what;
  RECT rect;  // device coordinates
  bool patBlt;
  uint8_t table;  // PatBlt's operation (FillRect always copies)
  bool nullBrush;
};

// What the store must hold after `f` under `clip`, from what it held before.
std::vector<COLORREF> Expected(const Store& s, const std::vector<COLORREF>& before, const Fill& f, const Clip& clip,
                               COLORREF colour) {
  std::vector<COLORREF> out = before;
  COLORREF pattern = f.nullBrush ? RGB(0, 0, 0) : colour;
  if (s.mono()) pattern = Monochrome(pattern);
  RECT b = s.bounds();
  POINT o = s.origin();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      int dx = x - o.x, dy = y - o.y;  // device coordinates
      bool inside = x >= b.left && x < b.right && y >= b.top && y < b.bottom && dx >= f.rect.left &&
                    dx < f.rect.right && dy >= f.rect.top && dy < f.rect.bottom;
      if (!clip.rects.empty()) inside = inside && InAny(clip.rects, dx, dy);
      if (!clip.system.empty()) inside = inside && InAny(clip.system, dx, dy);
      if (!inside) continue;
      COLORREF& px = out[static_cast<size_t>(y) * kW + x];
      px = f.patBlt ? Apply(f.table, pattern, px) : pattern;
    }
  return out;
}

std::string Describe(const std::vector<COLORREF>& got, const std::vector<COLORREF>& want) {
  for (size_t i = 0; i < got.size() && i < want.size(); ++i)
    if (got[i] != want[i]) {
      char text[120];
      std::snprintf(text, sizeof text, "first difference at (%d, %d): got %06lx, want %06lx", static_cast<int>(i % kW),
                    static_cast<int>(i / kW), static_cast<unsigned long>(got[i]),
                    static_cast<unsigned long>(want[i]));
      return text;
    }
  return got.size() == want.size() ? "equal" : "sizes differ";
}

TEST(SolidFills, EveryStoreClipAndOperationGivesWhatTheOperationMeans) {
  const StoreKind stores[] = {StoreKind::Colour32, StoreKind::Mono, StoreKind::Dib24, StoreKind::Surface};
  const char* storeNames[] = {"32-bpp bitmap", "1-bpp bitmap", "24-bpp DIB section", "window surface"};
  const Clip clips[] = {
      {"no clip", {}},
      {"a rectangle", {{3, 2, 30, 15}}},
      {"two rectangles (a complex region)", {{1, 1, 9, 20}, {14, 5, 33, 11}}},
      {"a paint region of three rectangles", {}, {{-2, 0, 6, 8}, {10, 2, 20, 14}, {24, 9, 40, 30}}},
      {"a clip region and a paint region", {{1, 1, 9, 20}, {14, 5, 33, 11}}, {{0, 0, 16, 6}, {4, 8, 30, 12}}},
  };
  std::vector<Fill> fills = {
      {"FillRect inside", {2, 3, 28, 17}, false, 0, false},
      {"FillRect past every edge", {-9, -7, 90, 60}, false, 0, false},
      {"FillRect one pixel", {5, 6, 6, 7}, false, 0, false},
      {"PatBlt with a null brush", {0, 0, 20, 12}, true, 0xF0, true},
  };
  for (int rop2 = R2_BLACK; rop2 <= R2_WHITE; ++rop2)
    fills.push_back({"PatBlt", {-3, 1, 31, 19}, true, TableOfRop2(rop2), false});
  const COLORREF colours[] = {RGB(30, 160, 240), RGB(100, 100, 100)};  // a grey fills bytes alike

  for (size_t si = 0; si < 4; ++si)
    for (const Clip& clip : clips)
      for (const Fill& f : fills)
        for (COLORREF colour : colours) {
          if (!clip.system.empty() && stores[si] != StoreKind::Surface) continue;  // windows' surfaces only
          Store s(stores[si]);
          ASSERT_NE(s.dc(), nullptr);
          s.Paint();
          if (!clip.rects.empty()) {
            HRGN rgn = RegionOf(clip.rects, POINT{0, 0});
            SelectClipRgn(s.dc(), rgn);
            DeleteObject(rgn);
          }
          if (!clip.system.empty()) {
            HRGN rgn = RegionOf(clip.system, s.origin());  // in surface coordinates
            pl::SetSurfaceDCRegion(s.dc(), rgn);
            DeleteObject(rgn);
          }
          std::vector<COLORREF> before = s.Pixels();
          HBRUSH brush = f.nullBrush ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(colour);
          if (f.patBlt) {
            HGDIOBJ old = SelectObject(s.dc(), brush);
            ASSERT_TRUE(PatBlt(s.dc(), f.rect.left, f.rect.top, f.rect.right - f.rect.left, f.rect.bottom - f.rect.top,
                               static_cast<DWORD>(f.table) << 16));
            SelectObject(s.dc(), old);
          } else {
            FillRect(s.dc(), &f.rect, brush);
          }
          if (!f.nullBrush) DeleteObject(brush);
          std::vector<COLORREF> got = s.Pixels();
          std::vector<COLORREF> want = Expected(s, before, f, clip, colour);
          EXPECT_EQ(got, want) << storeNames[si] << ", " << clip.what << ", " << f.what << " (operation 0x" << std::hex
                               << int{f.table} << std::dec << "), colour " << std::hex << colour << std::dec << ": "
                               << Describe(got, want);
        }
}

}  // namespace
