// Icons, image lists and stock icons: masks and alpha survive adding and drawing, strips split
// into images, background colours fill transparent pixels, icons scale to their lists, and the
// stock icons come at the system's icon sizes for the DPI; the system icons of LoadIconW and the
// module's ICON resources (the image nearest the asked size, with alpha or a mask) are drawable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pl/capture.h"
#include "pl/gdi.h"
#include "pl/icon.h"
#include "pl/imagelist.h"
#include "pl/kernel.h"
#include "pl/resource.h"
#include "pl/shellapi.h"
#include "pl/user.h"
#include "support/test_env.h"

namespace {

struct Dc {
  Dc(int w, int h, COLORREF fill) : w(w), h(h) {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bmp);
    Fill(fill);
  }
  ~Dc() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  int w, h;
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
};

// A bitmap of w x h pixels whose colours come from a function of (x, y).
template <class F>
HBITMAP MakeBitmap(int w, int h, F color) {
  std::vector<uint8_t> bits(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = color(x, y);
      size_t i = (static_cast<size_t>(y) * w + x) * 4;
      bits[i] = GetBValue(c);
      bits[i + 1] = GetGValue(c);
      bits[i + 2] = GetRValue(c);
    }
  return CreateBitmap(w, h, 1, 32, bits.data());
}

// A 1-bpp mask: set (transparent) where the function says so.
template <class F>
HBITMAP MakeMask(int w, int h, F transparent) {
  int stride = ((w + 15) / 16) * 2;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (transparent(x, y)) bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return CreateBitmap(w, h, 1, 1, bits.data());
}

HICON StockIcon(SHSTOCKICONID id, UINT flags) {
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info;
  if (SHGetStockIconInfo(id, flags, &info) != S_OK) return nullptr;
  return info.hIcon;
}

bool Reddish(COLORREF c) { return GetRValue(c) > 150 && GetGValue(c) < 100 && GetBValue(c) < 100; }

std::string CaptureDir() {
  const char* keep = std::getenv("PRESSORA_CAPTURE_DIR");
  return keep && *keep ? std::string(keep) : testenv::TempDir();
}

TEST(StockIcons, ComeAtTheSystemIconSizesOfTheDpi) {
  struct Case {
    int dpi;
    int small;
    int large;
  } cases[] = {{96, 16, 32}, {144, 24, 48}};
  for (const Case& c : cases) {
    pl::SetDisplayDpi(c.dpi, c.dpi);
    for (SHSTOCKICONID id : {SIID_ERROR, SIID_WARNING, SIID_INFO, SIID_HELP}) {
      for (bool small : {true, false}) {
        HICON icon = StockIcon(id, SHGSI_ICON | (small ? SHGSI_SMALLICON : SHGSI_LARGEICON));
        ASSERT_NE(icon, nullptr) << id;
        ICONINFO ii{};
        ASSERT_TRUE(GetIconInfo(icon, &ii));
        BITMAP bm{};
        GetObjectW(ii.hbmColor, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, small ? c.small : c.large) << c.dpi << " dpi, id " << id;
        EXPECT_EQ(bm.bmHeight, small ? c.small : c.large);
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        DestroyIcon(icon);
      }
    }
  }
  pl::SetDisplayDpi(96, 96);
}

TEST(StockIcons, PictureOfAllFourAtTheLargeSizeOf144Dpi) {
  pl::SetDisplayDpi(144, 144);
  Dc dc(4 * 48, 48, RGB(255, 255, 255));
  int x = 0;
  for (SHSTOCKICONID id : {SIID_ERROR, SIID_WARNING, SIID_INFO, SIID_HELP}) {
    HICON icon = StockIcon(id, SHGSI_ICON);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(DrawIconEx(dc.dc, x, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // Each picture fills its middle and leaves its corners clear.
    EXPECT_NE(dc.At(x + 24, 40), RGB(255, 255, 255)) << id;
    EXPECT_EQ(dc.At(x + 1, 1), RGB(255, 255, 255)) << id;
    DestroyIcon(icon);
    x += 48;
  }
  pl::SetDisplayDpi(96, 96);
  pl::Surface s;
  pl::CopyDCPixels(dc.dc, &s);
  std::string path = CaptureDir() + "/stock_icons_48.png";
  std::wstring wpath(path.begin(), path.end());
  EXPECT_TRUE(pl::WriteSurfacePng(s, wpath.c_str()));
}

TEST(StockIcons, SystemIconsLoadAsSharedImages) {
  HANDLE q = LoadImageW(nullptr, MAKEINTRESOURCEW(OIC_QUES), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(OIC_QUES), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED), q)
      << "one shared icon per picture and size";
  HICON icon = static_cast<HICON>(q);
  EXPECT_TRUE(DestroyIcon(icon));
  Dc dc(32, 32, RGB(255, 255, 255));
  EXPECT_TRUE(DrawIconEx(dc.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL)) << "a shared icon stays";
  COLORREF disc = dc.At(6, 16);
  EXPECT_GT(GetBValue(disc), GetRValue(disc)) << "the question mark's blue disc";
  HANDLE own = LoadImageW(nullptr, MAKEINTRESOURCEW(OIC_WARNING), IMAGE_ICON, 20, 20, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(DestroyIcon(static_cast<HICON>(own)));
  EXPECT_FALSE(DestroyIcon(static_cast<HICON>(own)));
  SetLastError(0);
  EXPECT_EQ(LoadImageW(reinterpret_cast<HINSTANCE>(0x10000), MAKEINTRESOURCEW(1), IMAGE_ICON, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND) << "a module without resources";
  EXPECT_EQ(LoadImageW(nullptr, MAKEINTRESOURCEW(12), IMAGE_ICON, 0, 0, 0), nullptr);
}

TEST(StockIcons, RefuseUnknownIdsAndWrongSizes) {
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof info - 4;
  EXPECT_EQ(SHGetStockIconInfo(SIID_ERROR, SHGSI_ICON, &info), E_INVALIDARG);
  info.cbSize = sizeof info;
  EXPECT_EQ(SHGetStockIconInfo(static_cast<SHSTOCKICONID>(3), SHGSI_ICON, &info), E_INVALIDARG);
  EXPECT_EQ(SHGetStockIconInfo(SIID_INFO, SHGSI_ICONLOCATION, &info), S_OK);
  EXPECT_EQ(info.hIcon, nullptr);
  EXPECT_NE(info.szPath[0], 0);
}

TEST(StockIcons, ErrorIconIsARedDiscWithTransparentCorners) {
  size_t before = pl::GetLiveIconCount();
  HICON icon = StockIcon(SIID_ERROR, SHGSI_ICON);
  ASSERT_NE(icon, nullptr);
  // As the balloon draws it: a 32 x 32 bitmap filled with the background colour first.
  Dc dc(32, 32, RGB(255, 255, 225));
  ASSERT_TRUE(DrawIconEx(dc.dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(dc.At(0, 0), RGB(255, 255, 225));
  EXPECT_EQ(dc.At(31, 31), RGB(255, 255, 225));
  EXPECT_TRUE(Reddish(dc.At(8, 16))) << std::hex << dc.At(8, 16);
  EXPECT_EQ(dc.At(16, 16), RGB(255, 255, 255)) << "the cross";
  pl::Surface s;
  pl::CopyDCPixels(dc.dc, &s);
  std::string path = CaptureDir() + "/stock_error_32.png";
  std::wstring wpath(path.begin(), path.end());
  EXPECT_TRUE(pl::WriteSurfacePng(s, wpath.c_str()));
  // The mask alone: black where the icon is opaque.
  Dc mask(32, 32, RGB(0, 255, 0));
  ASSERT_TRUE(DrawIconEx(mask.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_MASK | DI_DEFAULTSIZE));
  EXPECT_EQ(mask.At(16, 16), RGB(0, 0, 0));
  EXPECT_EQ(mask.At(0, 0), RGB(255, 255, 255));
  EXPECT_TRUE(DestroyIcon(icon));
  EXPECT_FALSE(DestroyIcon(icon));
  EXPECT_FALSE(DrawIconEx(dc.dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL)) << "a destroyed icon is gone";
  EXPECT_EQ(pl::GetLiveIconCount(), before);
}

TEST(ImageList, HoldsTheStockIconsScaledToItsSizeWithTheirTransparency) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    int s = dpi * 12 / 96;
    HIMAGELIST list = ImageList_Create(s, s, ILC_COLOR32 | ILC_MASK, 3, 1);
    ASSERT_NE(list, nullptr);
    for (SHSTOCKICONID id : {SIID_ERROR, SIID_WARNING, SIID_INFO}) {
      HICON icon = StockIcon(id, SHGSI_ICON | SHGSI_SMALLICON);
      ASSERT_NE(icon, nullptr);
      EXPECT_NE(ImageList_AddIcon(list, icon), -1);
      DestroyIcon(icon);
    }
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    Dc dc(s, s, RGB(255, 255, 255));
    ASSERT_TRUE(ImageList_DrawEx(list, 0, dc.dc, 0, 0, s, s, CLR_NONE, CLR_NONE, ILD_NORMAL));
    EXPECT_EQ(dc.At(0, 0), RGB(255, 255, 255)) << dpi;
    EXPECT_TRUE(Reddish(dc.At(s / 4, s / 2))) << dpi << " " << std::hex << dc.At(s / 4, s / 2);
    // The warning icon's yellow.
    dc.Fill(RGB(255, 255, 255));
    ASSERT_TRUE(ImageList_Draw(list, 1, dc.dc, 0, 0, ILD_TRANSPARENT));
    COLORREF y = dc.At(s * 3 / 10, s * 3 / 4);  // left of the exclamation mark's dot
    EXPECT_GT(GetRValue(y), 150);
    EXPECT_GT(GetGValue(y), 120);
    EXPECT_LT(GetBValue(y), 100);
    EXPECT_FALSE(ImageList_Draw(list, 3, dc.dc, 0, 0, ILD_NORMAL)) << "no fourth image";
    EXPECT_TRUE(ImageList_Destroy(list));
  }
  pl::SetDisplayDpi(96, 96);
}

TEST(ImageList, MasksFromBitmapsAndColoursAndTheBackgroundColour) {
  struct Case {
    const char* what;
    bool viaMask;  // a mask bitmap, else AddMasked with magenta
  } cases[] = {{"mask bitmap", true}, {"masked colour", false}};
  for (const Case& c : cases) {
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 2, 0);
    // Two 4 x 4 images side by side: the first red with a transparent left column, the second
    // blue with a transparent top row.
    auto transparent = [](int x, int y) { return x < 4 ? x == 0 : y == 0; };
    HBITMAP image = MakeBitmap(8, 4, [&](int x, int y) {
      if (!c.viaMask && transparent(x, y)) return RGB(255, 0, 255);
      return x < 4 ? RGB(255, 0, 0) : RGB(0, 0, 255);
    });
    HBITMAP mask = MakeMask(8, 4, transparent);
    int first = c.viaMask ? ImageList_Add(list, image, mask) : ImageList_AddMasked(list, image, RGB(255, 0, 255));
    EXPECT_EQ(first, 0) << c.what;
    ASSERT_EQ(ImageList_GetImageCount(list), 2) << c.what;
    Dc dc(8, 4, RGB(0, 255, 0));
    ImageList_Draw(list, 0, dc.dc, 0, 0, ILD_NORMAL);
    ImageList_Draw(list, 1, dc.dc, 4, 0, ILD_NORMAL);
    EXPECT_EQ(dc.At(0, 2), RGB(0, 255, 0)) << c.what;
    EXPECT_EQ(dc.At(1, 2), RGB(255, 0, 0)) << c.what;
    EXPECT_EQ(dc.At(5, 0), RGB(0, 255, 0)) << c.what;
    EXPECT_EQ(dc.At(5, 1), RGB(0, 0, 255)) << c.what;
    // With a background colour the transparent pixels take it, unless drawn transparently.
    ImageList_SetBkColor(list, RGB(10, 20, 30));
    ImageList_Draw(list, 0, dc.dc, 0, 0, ILD_NORMAL);
    EXPECT_EQ(dc.At(0, 2), RGB(10, 20, 30)) << c.what;
    dc.Fill(RGB(0, 255, 0));
    ImageList_Draw(list, 0, dc.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(dc.At(0, 2), RGB(0, 255, 0)) << c.what;
    // The mask: black where opaque, white where transparent.
    ImageList_Draw(list, 1, dc.dc, 4, 0, ILD_MASK);
    EXPECT_EQ(dc.At(5, 0), RGB(255, 255, 255)) << c.what;
    EXPECT_EQ(dc.At(5, 1), RGB(0, 0, 0)) << c.what;
    // An icon of an image draws the same pixels.
    HICON icon = ImageList_GetIcon(list, 1, ILD_NORMAL);
    Dc a(4, 4, RGB(0, 255, 0)), b(4, 4, RGB(0, 255, 0));
    ImageList_Draw(list, 1, a.dc, 0, 0, ILD_TRANSPARENT);
    DrawIconEx(b.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(a.At(x, y), b.At(x, y)) << c.what << " " << x << "," << y;
    DestroyIcon(icon);
    DeleteObject(image);
    DeleteObject(mask);
    ImageList_Destroy(list);
  }
}

TEST(ImageList, ListsWithoutAMaskAreOpaque) {
  HIMAGELIST list = ImageList_Create(2, 2, ILC_COLOR24, 1, 0);
  HBITMAP image = MakeBitmap(2, 2, [](int, int) { return RGB(1, 2, 3); });
  HBITMAP mask = MakeMask(2, 2, [](int x, int) { return x == 0; });
  EXPECT_EQ(ImageList_Add(list, image, mask), 0);
  Dc dc(2, 2, RGB(200, 200, 200));
  ImageList_Draw(list, 0, dc.dc, 0, 0, ILD_TRANSPARENT);
  EXPECT_EQ(dc.At(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(ImageList_Add(nullptr, image, mask), -1);
  DeleteObject(image);
  DeleteObject(mask);
  size_t live = pl::GetLiveImageListCount();
  ImageList_Destroy(list);
  EXPECT_EQ(pl::GetLiveImageListCount(), live - 1);
  EXPECT_FALSE(ImageList_Destroy(list));
}

TEST(Icons, CreateIconIndirectUsesTheMaskAndScalesWhenDrawn) {
  HBITMAP color = MakeBitmap(2, 2, [](int x, int y) { return (x + y) % 2 ? RGB(0, 0, 255) : RGB(255, 0, 0); });
  HBITMAP mask = MakeMask(2, 2, [](int x, int y) { return x == 1 && y == 1; });
  ICONINFO ii{TRUE, 0, 0, mask, color};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  Dc dc(8, 8, RGB(0, 255, 0));
  ASSERT_TRUE(DrawIconEx(dc.dc, 0, 0, icon, 8, 8, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(dc.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dc.At(7, 0), RGB(0, 0, 255));
  EXPECT_EQ(dc.At(7, 7), RGB(0, 255, 0)) << "the masked corner shows the background";
  // A flicker-free brush paints the rectangle first.
  HBRUSH grey = CreateSolidBrush(RGB(90, 90, 90));
  ASSERT_TRUE(DrawIconEx(dc.dc, 0, 0, icon, 8, 8, 0, grey, DI_NORMAL));
  EXPECT_EQ(dc.At(7, 7), RGB(90, 90, 90));
  DeleteObject(grey);
  ICONINFO none{TRUE, 0, 0, nullptr, nullptr};
  EXPECT_EQ(CreateIconIndirect(&none), nullptr);
  DestroyIcon(icon);
  DeleteObject(color);
  DeleteObject(mask);
}

// The test's icon 5 (data/test.rc): 16 x 16 with alpha, 32 x 32 with a mask.
TEST(ModuleIcons, TheImageNearestTheSizeIsDrawnWithItsAlphaOrMask) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  struct Case {
    int cx;         // asked for; 0: LoadIconW (SM_CXICON, shared)
    int size;       // of the icon made
    POINT clear;    // a transparent pixel
    POINT solid;    // an opaque one
    COLORREF colour;
  } cases[] = {
      {16, 16, {1, 1}, {8, 8}, RGB(0, 160, 0)},
      {32, 32, {4, 4}, {24, 24}, RGB(0, 0, 200)},
      {0, 32, {4, 4}, {24, 4}, RGB(0, 0, 200)},
      {20, 20, {0, 0}, {10, 10}, RGB(0, 160, 0)},  // 16 is nearer: scaled up
      {28, 28, {3, 3}, {20, 20}, RGB(0, 0, 200)},  // 32 is nearer: scaled down
  };
  for (const Case& c : cases) {
    HICON icon = c.cx ? static_cast<HICON>(LoadImageW(self, MAKEINTRESOURCEW(5), IMAGE_ICON, c.cx, c.cx, 0))
                      : LoadIconW(self, MAKEINTRESOURCEW(5));
    ASSERT_NE(icon, nullptr) << c.cx;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(bm.bmWidth, c.size) << c.cx;
    EXPECT_EQ(bm.bmHeight, c.size) << c.cx;
    Dc dc(40, 40, RGB(255, 255, 255));
    EXPECT_TRUE(DrawIconEx(dc.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(dc.At(c.clear.x, c.clear.y), RGB(255, 255, 255)) << c.cx;
    EXPECT_EQ(dc.At(c.solid.x, c.solid.y), c.colour) << c.cx;
    if (c.cx) {
      EXPECT_TRUE(DestroyIcon(icon));
    }
  }
  HICON shared = LoadIconW(self, MAKEINTRESOURCEW(5));
  EXPECT_EQ(LoadIconW(self, MAKEINTRESOURCEW(5)), shared);
  SetLastError(0);
  EXPECT_EQ(LoadIconW(self, MAKEINTRESOURCEW(6)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(ModuleIcons, SystemIconsOfLoadIconAreSharedDrawableIcons) {
  struct Case {
    LPCWSTR id;
    bool blue;  // else red or yellow
  } cases[] = {{IDI_HAND, false}, {IDI_QUESTION, true}, {IDI_EXCLAMATION, false}, {IDI_ASTERISK, true},
               {IDI_APPLICATION, true}, {IDI_WINLOGO, true}};
  for (const Case& c : cases) {
    HICON icon = LoadIconW(nullptr, c.id);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconW(nullptr, c.id), icon);
    Dc dc(32, 32, RGB(255, 255, 255));
    EXPECT_TRUE(DrawIconEx(dc.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE));
    int blueness = 0, drawn = 0;  // blue minus red over the pixels the icon covers
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        COLORREF p = dc.At(x, y);
        if (p == RGB(255, 255, 255)) continue;
        ++drawn;
        blueness += GetBValue(p) - GetRValue(p);
      }
    EXPECT_GT(drawn, 200) << reinterpret_cast<uintptr_t>(c.id);
    EXPECT_EQ(blueness > 0, c.blue) << reinterpret_cast<uintptr_t>(c.id);
  }
  SetLastError(0);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(32600)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(ModuleIcons, DamagedIconImagesAreRefused) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  HRSRC r = FindResourceW(self, MAKEINTRESOURCEW(2), RT_ICON);  // the 32 x 32 image
  ASSERT_NE(r, nullptr);
  const auto* bits = static_cast<const BYTE*>(LockResource(LoadResource(self, r)));
  std::vector<BYTE> good(bits, bits + SizeofResource(self, r));
  HICON ok = CreateIconFromResourceEx(good.data(), static_cast<DWORD>(good.size()), TRUE, 0x30000, 0, 0, 0);
  ASSERT_NE(ok, nullptr);
  DestroyIcon(ok);
  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> spoil;
  } cases[] = {
      {"too short", [](std::vector<BYTE>& b) { b.resize(30); }},
      {"odd height", [](std::vector<BYTE>& b) { b[8] = 63; }},
      {"7 bits", [](std::vector<BYTE>& b) { b[14] = 7; }},
      {"compressed", [](std::vector<BYTE>& b) { b[16] = 1; }},
      {"colour bits cut", [](std::vector<BYTE>& b) { b.resize(40 + 32 * 96 / 2); }},
      {"huge", [](std::vector<BYTE>& b) { b[5] = 0x7F; }},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> b = good;
    c.spoil(b);
    SetLastError(0);
    EXPECT_EQ(CreateIconFromResourceEx(b.data(), static_cast<DWORD>(b.size()), TRUE, 0x30000, 0, 0, 0), nullptr)
        << c.what;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << c.what;
  }
}

}  // namespace
