// Surface DCs (what window DCs draw through) and PNG files of surfaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <vector>

#include "pl/automation_gdi.h"
#include "pl/user.h"

#include "support/test_env.h"
#include "tests/platform/gdi/gdi_test_util.h"

using gditest::Canvas;
using gditest::kBlue;
using gditest::kRed;

namespace {

COLORREF SurfacePixel(const pl::Surface& s, int x, int y) { return Canvas::Pixel(s, x, y); }

// Each byte of the path becomes one wide character with no decoding, and ReadBytes narrows it back
// the same way. The file is left in the temp directory, so a test that reuses a name overwrites
// the earlier file.
std::wstring TempPath(const char* name) {
  std::string p = testenv::TempDir() + "/" + name;
  return std::wstring(p.begin(), p.end());
}

// A file that can't be opened gives an empty vector rather than an error, so a caller has to check
// the size before indexing.
std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  std::string p(path.begin(), path.end());
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SurfaceDC, DrawsAtItsOriginInsideItsClip) {
  pl::Surface s;
  s.Resize(10, 6);  // white
  // The value is only compared with what WindowFromDC returns; the test creates no window for it.
  HWND window = reinterpret_cast<HWND>(0x1234);
  // The origin and the clip are both in surface coordinates. DC point (0, 0) lands on surface (3,
  // 2), and the half-open clip leaves columns 2 to 7 and rows 1 to 4 drawable.
  HDC dc = pl::CreateSurfaceDC(&s, POINT{3, 2}, RECT{2, 1, 8, 5}, window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), OBJ_DC);
  EXPECT_EQ(WindowFromDC(dc), window);
  SetPixel(dc, 0, 0, kRed);  // surface (3, 2)
  // Larger than the surface on every side even after the origin is added, so the shape of the blue
  // area comes from the clip alone.
  RECT all{-50, -50, 50, 50};
  HBRUSH blue = CreateSolidBrush(kBlue);
  HGDIOBJ keep = SelectObject(dc, blue);
  FillRect(dc, &all, blue);
  // The fill has just covered the first red pixel, so it is set again to mark the origin for the
  // checks below.
  SetPixel(dc, 0, 0, kRed);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      bool inClip = x >= 2 && x < 8 && y >= 1 && y < 5;
      // (3, 2) also lies inside the clip, so it has to be tested before the blue case.
      COLORREF want = (x == 3 && y == 2) ? kRed : inClip ? kBlue : gditest::kWhite;
      EXPECT_EQ(SurfacePixel(s, x, y), want) << x << "," << y;
    }
  // The clip box is the system clip in the DC's coordinates.
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  // Clip minus origin: 2-3, 1-2, 8-3, 5-2. The parentheses keep the commas in the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(box, (RECT{-1, -1, 5, 3}));
  // Its pixels are the ones it can draw on.
  pl::Surface copy;
  ASSERT_TRUE(pl::CopyDCPixels(dc, &copy));
  // The copy is as large as the clip, 8-2 by 5-1, and not as the whole 10 by 6 surface.
  EXPECT_EQ(copy.width, 6);
  EXPECT_EQ(copy.height, 4);
  // The copy starts at the clip's corner (2, 1), so surface (3, 2) becomes (1, 1).
  EXPECT_EQ(SurfacePixel(copy, 1, 1), kRed);
  // The brush must be out of the DC before it is deleted.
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
  // The requested clip is cut down to the 4 by 4 surface.
  EXPECT_EQ(box, (RECT{0, 0, 4, 4}));
  // Column 4 is one past the last column, so nothing is drawn and the call reports it.
  EXPECT_EQ(SetPixel(dc, 4, 0, kRed), CLR_INVALID);
  DeleteDC(dc);
  EXPECT_EQ(pl::CreateSurfaceDC(nullptr, POINT{0, 0}, RECT{0, 0, 1, 1}, nullptr), nullptr);
}

// A surface whose pixels are made on first use behaves as one that had them from the start: an
// operation that only keeps state or measures makes nothing; one that draws or reads makes the
// pixels and gives the same answer and the same pixels.
TEST(SurfaceDC, DeferredPixelsAreMadeByTheFirstDrawOrRead) {
  // One operation to run on a deferred and on an eager surface. touchesPixels says whether the
  // deferred one must have its pixels afterwards; run folds its result into one long so that the
  // two can be compared.
  struct Op {
    const char* name;
    bool touchesPixels;
    std::function<long(HDC)> run;
  };
  const Op ops[] = {
      {"taken and released", false, [](HDC) { return 0L; }},
      {"measures text", false,
       [](HDC dc) {
         SIZE size{};
         GetTextExtentPoint32W(dc, L"Abc", 3, &size);
         // Packs both extents into one number: 20 by 16 would give 20016.
         return static_cast<long>(size.cx * 1000 + size.cy);
       }},
      {"asks for capabilities", false, [](HDC dc) { return static_cast<long>(GetDeviceCaps(dc, BITSPIXEL)); }},
      {"keeps state", false,
       [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 1, kRed);
         HGDIOBJ old = SelectObject(dc, pen);
         SetTextColor(dc, kBlue);
         // Saved before the clip is narrowed, so RestoreDC undoes the clip but leaves the pen
         // selected; the pen is then swapped out before it is deleted.
         int saved = SaveDC(dc);
         IntersectClipRect(dc, 1, 1, 3, 3);
         RECT box{};
         int kind = GetClipBox(dc, &box);
         RestoreDC(dc, saved);
         SelectObject(dc, old);
         DeleteObject(pen);
         // A simple region (2) with the box ending at (3, 3) gives 2033.
         return static_cast<long>(kind * 1000 + box.right * 10 + box.bottom);
       }},
      {"sets a pixel", true, [](HDC dc) { return static_cast<long>(SetPixel(dc, 2, 1, kRed)); }},
      {"reads a pixel", true, [](HDC dc) { return static_cast<long>(GetPixel(dc, 4, 3)); }},
      {"fills", true,
       [](HDC dc) {
         HBRUSH blue = CreateSolidBrush(kBlue);
         RECT r{1, 1, 6, 4};
         int n = FillRect(dc, &r, blue);
         DeleteObject(blue);
         return static_cast<long>(n);
       }},
      {"draws a line", true,
       [](HDC dc) {
         MoveToEx(dc, 0, 0, nullptr);
         return static_cast<long>(LineTo(dc, 9, 5));
       }},
      {"writes text", true, [](HDC dc) { return static_cast<long>(TextOutW(dc, 0, 0, L"Ab", 2)); }},
      {"is blitted onto", true,
       [](HDC dc) {
         Canvas src(4, 3, kRed);
         return static_cast<long>(BitBlt(dc, 3, 2, 4, 3, src.dc(), 0, 0, SRCCOPY));
       }},
      {"is blitted from", true,
       [](HDC dc) {
         // Starts out blue, so a blit that copied nothing from the deferred surface would not
         // match the white of the eager one.
         Canvas dst(6, 4, kBlue);
         BitBlt(dst.dc(), 0, 0, 6, 4, dc, 1, 1, SRCCOPY);
         // The blit starts at source (1, 1), so this pixel comes from (3, 3).
         return static_cast<long>(dst.At(2, 2));
       }},
      {"is copied out", true,
       [](HDC dc) {
         pl::Surface copy;
         pl::CopyDCPixels(dc, &copy);
         return static_cast<long>(SurfacePixel(copy, 5, 5));
       }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    // New surfaces for every operation; otherwise pixels made by an earlier one would hide a
    // missing or needless allocation.
    pl::Surface deferred, eager;
    deferred.ResizeDeferred(12, 8);
    eager.Resize(12, 8);
    EXPECT_FALSE(deferred.PixelsMade());
    HDC a = pl::CreateSurfaceDC(&deferred, POINT{0, 0}, RECT{0, 0, 12, 8}, nullptr);
    HDC b = pl::CreateSurfaceDC(&eager, POINT{0, 0}, RECT{0, 0, 12, 8}, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(op.run(a), op.run(b));
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
    // Checked after the DCs are gone, so creating and deleting a DC is covered too.
    EXPECT_EQ(deferred.PixelsMade(), op.touchesPixels);
    if (op.touchesPixels) {
      // Compares the whole buffer, so the untouched background has to match as well as the drawn
      // part.
      EXPECT_EQ(deferred.pixels, eager.pixels);
    } else {
      EXPECT_TRUE(deferred.pixels.empty());
      // Zero capacity shows that no memory was even reserved, which empty() alone would not.
      EXPECT_EQ(deferred.pixels.capacity(), 0u);
    }
    // The size is known whether or not the pixels exist.
    EXPECT_EQ(deferred.width, 12);
    EXPECT_EQ(deferred.height, 8);
  }
}

// The screen: display DCs taken to measure and ask for capabilities make no pixels; the first
// read gives the white of a fresh screen, and drawing then works as on any surface.
TEST(DisplayDC, MakesItsPixelsOnlyWhenSomethingDrawsOrReads) {
  // The screen's pixels are shared by the whole process and, once made, would fail the check for
  // their absence below.
  if (pl::automation::DisplayPixelsMade()) GTEST_SKIP() << "an earlier test in this process drew on the screen";
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_GT(GetDeviceCaps(screen, BITSPIXEL), 0);
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32W(screen, L"Abc", 3, &size));
  EXPECT_GT(size.cx, 0);
  ReleaseDC(nullptr, screen);
  HDC display = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(display, nullptr);
  HGDIOBJ old = SelectObject(display, GetStockObject(DEFAULT_GUI_FONT));
  SelectObject(display, old);
  EXPECT_TRUE(DeleteDC(display));
  EXPECT_FALSE(pl::automation::DisplayPixelsMade());

  screen = GetDC(nullptr);
  // This read is what makes the pixels. It also needs a screen of at least 1920 by 1080, since a
  // point outside would give CLR_INVALID.
  EXPECT_EQ(GetPixel(screen, 1919, 1079), gditest::kWhite);
  EXPECT_TRUE(pl::automation::DisplayPixelsMade());
  EXPECT_EQ(SetPixel(screen, 7, 3, kRed), kRed);
  EXPECT_EQ(GetPixel(screen, 7, 3), kRed);
  EXPECT_EQ(GetPixel(screen, 8, 3), gditest::kWhite);
  // Puts the shared screen back to white for later tests in the process.
  SetPixel(screen, 7, 3, gditest::kWhite);
  ReleaseDC(nullptr, screen);
}

TEST(Png, RoundTripKeepsEveryPixel) {
  Canvas c(7, 5);
  // Red reaches 6*37 = 222 and green 4*51 = 204, so both fit a byte; blue can reach 312 and is
  // masked. Neighbouring pixels differ, so swapped rows, columns or channels would show.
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
    // Gives the value of channel c (0 to 2) at (x, y); the caller keeps only the low byte.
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
         // Takes the top byte of the 32-bit product, which gives repeatable noise that compresses
         // badly. 800 by 600 at 3 bytes is 1,440,000 bytes, more than one 1 MiB chunk.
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
    // Every case writes the same file, so each must be read back before the next one starts.
    std::wstring path = TempPath("sizes.png");
    std::wstring error;
    ASSERT_TRUE(pl::WriteSurfacePng(s, path.c_str(), &error)) << k.name;
    pl::Surface back;
    ASSERT_TRUE(pl::ReadPngFile(path.c_str(), &back, &error)) << k.name << ": " << std::string(error.begin(), error.end());
    EXPECT_EQ(back.width, k.w) << k.name;
    EXPECT_EQ(back.height, k.h) << k.name;
    // Compared as a bool, so a mismatch reports the case name and not the buffers' contents.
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
  // Cleared so that the text found below can only come from the second call.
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
  // Guards the fixed offsets used below, and stops here if the file could not be read back.
  ASSERT_GT(good.size(), 40u);

  // Copies the good file with another width and height, stored big-endian at bytes 16 and 20 of a
  // PNG: 30000 becomes 00 00 75 30. The header's checksum is not recomputed, so the cases expect
  // the size to be reported even though the checksum no longer matches.
  auto withSize = [&](uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = good;
    for (int i = 0; i < 4; ++i) {
      b[16 + i] = static_cast<uint8_t>(w >> (24 - 8 * i));
      b[20 + i] = static_cast<uint8_t>(h >> (24 - 8 * i));
    }
    return b;
  };
  // message is a fragment that the error must contain, so each case has to fail for its own
  // reason. 30000 by 30000 is refused for its total of 900 million pixels, while 40000 by 1 is
  // small in total and refused for one side.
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
  // The unedited bytes still decode, so the refusals above come from the changes made to them.
  EXPECT_TRUE(pl::DecodePng(good.data(), good.size(), &out, &error));
}

}  // namespace
