// Surface DCs (what window DCs draw through) and PNG files of surfaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "support/test_env.h"
#include "tests/platform/gdi/gdi_test_util.h"

using gditest::Canvas;
using gditest::kBlue;
using gditest::kRed;

namespace {

COLORREF SurfacePixel(const pl::Surface& s, int x, int y) { return Canvas::Pixel(s, x, y); }

std::wstring TempPath(const char* name) {
  std::string p = testenv::TempDir() + "/" + name;
  return std::wstring(p.begin(), p.end());
}

std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  std::string p(path.begin(), path.end());
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SurfaceDC, DrawsAtItsOriginInsideItsClip) {
  pl::Surface s;
  s.Resize(10, 6);  // white
  HWND window = reinterpret_cast<HWND>(0x1234);
  HDC dc = pl::CreateSurfaceDC(&s, POINT{3, 2}, RECT{2, 1, 8, 5}, window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), OBJ_DC);
  EXPECT_EQ(WindowFromDC(dc), window);
  SetPixel(dc, 0, 0, kRed);  // surface (3, 2)
  RECT all{-50, -50, 50, 50};
  HBRUSH blue = CreateSolidBrush(kBlue);
  HGDIOBJ keep = SelectObject(dc, blue);
  FillRect(dc, &all, blue);
  SetPixel(dc, 0, 0, kRed);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      bool inClip = x >= 2 && x < 8 && y >= 1 && y < 5;
      COLORREF want = (x == 3 && y == 2) ? kRed : inClip ? kBlue : gditest::kWhite;
      EXPECT_EQ(SurfacePixel(s, x, y), want) << x << "," << y;
    }
  // The clip box is the system clip in the DC's coordinates.
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{-1, -1, 5, 3}));
  // Its pixels are the ones it can draw on.
  pl::Surface copy;
  ASSERT_TRUE(pl::CopyDCPixels(dc, &copy));
  EXPECT_EQ(copy.width, 6);
  EXPECT_EQ(copy.height, 4);
  EXPECT_EQ(SurfacePixel(copy, 1, 1), kRed);
  SelectObject(dc, keep);
  DeleteObject(blue);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(SurfaceDC, ClipNeverReachesOutsideTheSurface) {
  pl::Surface s;
  s.Resize(4, 4);
  HDC dc = pl::CreateSurfaceDC(&s, POINT{0, 0}, RECT{-10, -10, 100, 100}, nullptr);
  RECT box;
  GetClipBox(dc, &box);
  EXPECT_EQ(box, (RECT{0, 0, 4, 4}));
  EXPECT_EQ(SetPixel(dc, 4, 0, kRed), CLR_INVALID);
  DeleteDC(dc);
  EXPECT_EQ(pl::CreateSurfaceDC(nullptr, POINT{0, 0}, RECT{0, 0, 1, 1}, nullptr), nullptr);
}

TEST(Png, RoundTripKeepsEveryPixel) {
  Canvas c(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) SetPixel(c.dc(), x, y, RGB(x * 37, y * 51, (x * y * 13) & 0xFF));
  pl::Surface s = c.Snapshot();
  std::wstring path = TempPath("round.png");
  std::wstring error;
  ASSERT_TRUE(pl::WriteSurfacePng(s, path.c_str(), &error)) << std::string(error.begin(), error.end());
  pl::Surface back;
  ASSERT_TRUE(pl::ReadPngFile(path.c_str(), &back, &error));
  EXPECT_EQ(back.width, 7);
  EXPECT_EQ(back.height, 5);
  EXPECT_EQ(back.pixels, s.pixels);
}

TEST(Png, RoundTripKeepsEveryByteOfPicturesOfEverySize) {
  // One pixel; a tall column; flat colour with a line; noise whose compressed pixels need more
  // than one data chunk (the file holds them in chunks of 1 MiB).
  struct Case {
    const char* name;
    int w, h;
    uint32_t (*byte)(int x, int y, int c);
  } cases[] = {
      {"one pixel", 1, 1, [](int, int, int c) -> uint32_t { return 200u + c; }},
      {"column", 1, 300, [](int, int y, int c) -> uint32_t { return static_cast<uint32_t>(y * 7 + c * 90); }},
      {"flat with a line", 640, 480,
       [](int x, int y, int c) -> uint32_t { return x == y / 2 ? (c == 1 ? 160u : 0u) : 255u; }},
      {"noise", 800, 600,
       [](int x, int y, int c) -> uint32_t {
         uint32_t v = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^
                      static_cast<uint32_t>(c) * 83492791u;
         return (v * 2654435761u) >> 24;
       }},
  };
  for (const Case& k : cases) {
    pl::Surface s;
    s.Resize(k.w, k.h);
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x)
        for (int c = 0; c < 3; ++c)
          s.pixels[(static_cast<size_t>(y) * k.w + x) * 3 + c] = static_cast<uint8_t>(k.byte(x, y, c));
    std::wstring path = TempPath("sizes.png");
    std::wstring error;
    ASSERT_TRUE(pl::WriteSurfacePng(s, path.c_str(), &error)) << k.name;
    pl::Surface back;
    ASSERT_TRUE(pl::ReadPngFile(path.c_str(), &back, &error)) << k.name << ": " << std::string(error.begin(), error.end());
    EXPECT_EQ(back.width, k.w) << k.name;
    EXPECT_EQ(back.height, k.h) << k.name;
    EXPECT_TRUE(back.pixels == s.pixels) << k.name;
  }
}

TEST(Png, WritingFailsClearly) {
  std::wstring error;
  pl::Surface empty;
  EXPECT_FALSE(pl::WriteSurfacePng(empty, TempPath("e.png").c_str(), &error));
  EXPECT_FALSE(error.empty());
  pl::Surface s;
  s.Resize(2, 2);
  error.clear();
  EXPECT_FALSE(pl::WriteSurfacePng(s, TempPath("no/such/folder/x.png").c_str(), &error));
  EXPECT_NE(error.find(L"cannot write"), std::wstring::npos);
}

TEST(Png, DecodingRefusesBadInput) {
  pl::Surface s;
  s.Resize(3, 2);
  std::wstring path = TempPath("good.png");
  ASSERT_TRUE(pl::WriteSurfacePng(s, path.c_str()));
  std::vector<uint8_t> good = ReadBytes(path);
  ASSERT_GT(good.size(), 40u);

  auto withSize = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) {
      b[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
      b[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return b;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const wchar_t* message;
  } cases[] = {
      {"empty", {}, L"signature"},
      {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}, L"signature"},
      {"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), L"header"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), L"damaged"},
      {"zero width", withSize(0, 2), L"size"},
      {"huge", withSize(30000, 30000), L"too large"},
      {"over the dimension limit", withSize(40000, 1), L"size"},
  };
  for (const Case& k : cases) {
    pl::Surface out;
    std::wstring error;
    EXPECT_FALSE(pl::DecodePng(k.bytes.data(), k.bytes.size(), &out, &error)) << k.name;
    EXPECT_NE(error.find(k.message), std::wstring::npos) << k.name << ": " << std::string(error.begin(), error.end());
  }
  std::wstring error;
  pl::Surface out;
  EXPECT_FALSE(pl::ReadPngFile(TempPath("missing.png").c_str(), &out, &error));
  EXPECT_NE(error.find(L"cannot open"), std::wstring::npos);
  EXPECT_TRUE(pl::DecodePng(good.data(), good.size(), &out, &error));
}

}  // namespace
