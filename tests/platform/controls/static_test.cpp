// Image statics: SS_BITMAP loading its bitmap from the resource its title names, SS_ICON drawing
// the icon STM_SETICON gives it (the system's stop icon here), both sizing themselves to the
// image unless SS_CENTERIMAGE or SS_REALSIZECONTROL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pl/automation.h"
#include "pl/capture.h"
#include "pl/controls.h"
#include "support/test_env.h"

namespace {

using namespace pl::automation;

class StaticImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"StaticParent";
    wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, L"StaticParent", L"parent", WS_POPUP | WS_VISIBLE, 50, 50, 200, 150, nullptr, nullptr,
                             nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent);
    EXPECT_EQ(LiveWindowCount(), 0);
  }
  HWND Make(DWORD style, LPCWSTR title, int cx = 60, int cy = 50) {
    return CreateWindowExW(0, L"STATIC", title, WS_CHILD | WS_VISIBLE | style, 10, 20, cx, cy, parent, nullptr, nullptr,
                           nullptr);
  }
  SIZE SizeOf(HWND h) {
    RECT r{};
    GetWindowRect(h, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
  }
  // The colour of a point of the control in a capture of the parent.
  COLORREF At(HWND ctl, int x, int y) {
    pl::Surface shot;
    EXPECT_TRUE(pl::CaptureWindow(parent, &shot));
    RECT pr{}, cr{};
    GetWindowRect(parent, &pr);
    GetWindowRect(ctl, &cr);
    int sx = cr.left - pr.left + x, sy = cr.top - pr.top + y;
    const uint8_t* p = &shot.pixels[static_cast<size_t>(sy * shot.width + sx) * 3];
    return RGB(p[0], p[1], p[2]);
  }
  HWND parent = nullptr;
};

TEST_F(StaticImageTest, BitmapStaticLoadsItsResourceTakesItsSizeAndDeletesItWithItself) {
  size_t before = pl::GetLiveGdiObjectCount(OBJ_BITMAP);
  HWND s = Make(SS_BITMAP, MAKEINTRESOURCEW(10));
  ASSERT_NE(s, nullptr);
  HANDLE bmp = reinterpret_cast<HANDLE>(SendMessageW(s, STM_GETIMAGE, IMAGE_BITMAP, 0));
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(SizeOf(s).cx, 16);
  EXPECT_EQ(SizeOf(s).cy, 16);
  EXPECT_EQ(At(s, 0, 0), RGB(192, 192, 192));  // the bitmap's own grey, copied as it is
  EXPECT_EQ(At(s, 8, 8), RGB(20, 60, 160));    // its blue triangle
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_BITMAP), before + 1);
  DestroyWindow(s);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_BITMAP), before);
  // A missing resource leaves an empty static of the template's size.
  HWND none = Make(SS_BITMAP, MAKEINTRESOURCEW(77));
  EXPECT_EQ(SendMessageW(none, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_EQ(SizeOf(none).cx, 60);
  DestroyWindow(none);
}

TEST_F(StaticImageTest, IconStaticDrawsTheSystemStopIconAtItsSizeCentredOrStretched) {
  HICON stop = LoadIconW(nullptr, IDI_HAND);
  ASSERT_NE(stop, nullptr);
  const int icon = GetSystemMetrics(SM_CXICON);
  struct Case {
    DWORD style;
    SIZE size;      // of the control after STM_SETICON
    POINT disc;     // a point of the icon's red disc above its white cross
    POINT outside;  // a point of the control the icon does not cover (-1: none)
  } cases[] = {
      {0, {icon, icon}, {icon / 2, icon / 5}, {-1, -1}},
      {SS_CENTERIMAGE, {60, 50}, {30, (50 - icon) / 2 + icon / 5}, {2, 2}},
      {SS_REALSIZECONTROL, {60, 50}, {30, 10}, {-1, -1}},
  };
  for (const Case& c : cases) {
    HWND s = Make(SS_ICON | c.style, L"");
    EXPECT_EQ(SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(stop), 0), 0);
    EXPECT_EQ(SendMessageW(s, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(stop));
    EXPECT_EQ(SizeOf(s).cx, c.size.cx) << c.style;
    EXPECT_EQ(SizeOf(s).cy, c.size.cy) << c.style;
    COLORREF mid = At(s, c.disc.x, c.disc.y);
    EXPECT_GT(GetRValue(mid), 150) << c.style << ": the red disc";
    EXPECT_LT(GetGValue(mid) + GetBValue(mid), 300) << c.style;
    if (c.outside.x >= 0) {
      EXPECT_EQ(At(s, c.outside.x, c.outside.y), GetSysColor(COLOR_3DFACE)) << c.style;
    }
    DestroyWindow(s);
  }
  // The system's icons are shared: the same handle again, and DestroyIcon leaves them.
  EXPECT_EQ(LoadIconW(nullptr, IDI_HAND), stop);
  DestroyIcon(stop);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(stop, &info));
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

// The warning dialog's look: the stop icon beside a bitmap, at 96 and 144 DPI.
TEST_F(StaticImageTest, CapturedIconAndBitmapStaticsAtTwoDpis) {
  const char* keep = std::getenv("PRESSORA_CAPTURE_DIR");
  std::string dir = keep && *keep ? keep : testenv::TempDir();
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    HWND icon = Make(SS_ICON, L"");
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_HAND)), 0);
    HWND bmp = CreateWindowExW(0, L"STATIC", MAKEINTRESOURCEW(10), WS_CHILD | WS_VISIBLE | SS_BITMAP, 80, 20, 0, 0, parent,
                               nullptr, nullptr, nullptr);
    EXPECT_EQ(SizeOf(icon).cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32 * dpi / 96);
    std::string path = dir + "/static_images_" + std::to_string(dpi) + ".png";
    EXPECT_TRUE(pl::CaptureWindowPng(parent, std::wstring(path.begin(), path.end()).c_str()));
    DestroyWindow(icon);
    DestroyWindow(bmp);
  }
  pl::SetDisplayDpi(96, 96);
}

}  // namespace
