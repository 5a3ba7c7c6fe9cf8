// ORV::Popup: its size from the wrapped text, its place at the work area's right and bottom
// edges, its look, that it never activates, the host's option that hides it; AddStockIcon.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <pl/automation.h>
#include <pl/capture.h>

#include "hostapp.h"
#include "support/test_env.h"
#include "ui/host_seam.h"
#include "ui/popup/popup.h"
#include "support/own_process.h"

namespace {

using quellmar::HostApplication;

HostApplication* g_app = nullptr;
IZELHostApplication* TestHost() { return g_app; }

RECT WorkArea() {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

RECT WindowRectOf(const owl::TWindow& w) {
  RECT r;
  GetWindowRect(w.GetHandle(), &r);
  return r;
}

// The text's size as the popup measures it: DrawText with DT_CALCRECT | DT_WORDBREAK at 300.
SIZE Measured(const wchar_t* text) {
  owl::TGadgetWindowFont2 font;
  owl::TScreenDC dc;
  dc.SelectObject(font);
  owl::TRect r(0, 0, 300, 0);
  dc.DrawText(text, -1, r, DT_CALCRECT | DT_WORDBREAK);
  dc.RestoreFont();
  return SIZE{r.Width(), r.Height()};
}

COLORREF At(const pl::Surface& s, int x, int y) {
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3];
  return RGB(p[0], p[1], p[2]);
}

void KeepCapture(HWND h, const std::string& name) {
  std::string dir = testenv::TempDir();
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  const std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(pl::CaptureWindowPng(h, std::wstring(path.begin(), path.end()).c_str()));
}

constexpr const wchar_t* kShort = L"Help topics";
constexpr const wchar_t* kLong =
    L"Opens the help topic of this dialog, which explains every setting of the analysis, the "
    L"classifier limits and the averaging of aligned cycles in detail.";

TEST(Popup, ASizeFromTheTextAndAPlaceTwoPixelsBesideThePoint) {
  struct Case {
    const wchar_t* text;
  } cases[] = {{kShort}, {kLong}};
  for (const Case& c : cases) {
    const SIZE m = Measured(c.text);
    ORV::Popup popup(nullptr, owl::TPoint(200, 300), ORV::String(c.text));
    const RECT r = WindowRectOf(popup);
    EXPECT_EQ(r.right - r.left, m.cx + 5);
    EXPECT_EQ(r.bottom - r.top, m.cy + 2);
    EXPECT_EQ(r.left, 202);
    EXPECT_EQ(r.top, 302);
    const auto style = static_cast<uint32_t>(GetWindowLongPtrW(popup.GetHandle(), GWL_STYLE));
    EXPECT_EQ(style & 0x88800000u, 0x88800000u) << "WS_POPUP | WS_DISABLED | WS_BORDER";
    EXPECT_EQ(style & (WS_CHILD | WS_DLGFRAME), 0u);
    EXPECT_TRUE(IsWindowVisible(popup.GetHandle()));
  }
  const SIZE shortSize = Measured(kShort), longSize = Measured(kLong);
  EXPECT_LE(longSize.cx, 300);
  EXPECT_GE(longSize.cy, 3 * shortSize.cy) << "the long text wraps onto several lines";
}

TEST(Popup, KeepsInsideTheWorkAreaAtTheRightAndGoesAboveThePointAtTheBottom) {
  const RECT work = WorkArea();
  const SIZE m = Measured(kShort);
  const int w = m.cx + 5, h = m.cy + 2;
  struct Case {
    const char* what;
    POINT point;
    int x, y;
  } cases[] = {
      {"inside", {400, 400}, 402, 402},
      {"near the right edge", {work.right - 20, 400}, work.right - w - 10, 402},
      {"beyond the right edge", {work.right + 50, 400}, work.right - w - 10, 402},
      {"exactly fitting above the bottom", {400, work.bottom - h - 2}, 402, work.bottom - h},
      {"one pixel too low", {400, work.bottom - h - 1}, 402, work.bottom - h + 1 - h - 3},
      {"near the bottom right corner", {work.right - 5, work.bottom - 5}, work.right - w - 10, work.bottom - 3 - h - 3},
  };
  for (const Case& c : cases) {
    ORV::Popup popup(nullptr, owl::TPoint(c.point.x, c.point.y), ORV::String(kShort));
    const RECT r = WindowRectOf(popup);
    EXPECT_EQ(r.left, c.x) << c.what;
    EXPECT_EQ(r.top, c.y) << c.what;
    EXPECT_EQ(r.right - r.left, w) << c.what;
    EXPECT_EQ(r.bottom - r.top, h) << c.what;
  }
}

TEST(Popup, PaleYellowWithBlackTextAndNeverActivated) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    owl::TWindow owner(nullptr, L"Owner");
    owner.Attr.Style = WS_OVERLAPPEDWINDOW;
    owner.Attr.W = 300;
    owner.Attr.H = 200;
    ASSERT_TRUE(owner.Create());
    ShowWindow(owner.GetHandle(), SW_SHOW);
    SetActiveWindow(owner.GetHandle());
    ORV::Popup popup(&owner, owl::TPoint(50, 60), ORV::String(kLong));
    pl::automation::RunUntilIdle();
    EXPECT_EQ(GetActiveWindow(), owner.GetHandle()) << dpi;
    EXPECT_EQ(GetWindow(popup.GetHandle(), GW_OWNER), owner.GetHandle()) << dpi;
    pl::Surface s;
    ASSERT_TRUE(pl::CaptureWindow(popup.GetHandle(), &s));
    KeepCapture(popup.GetHandle(), "popup" + std::to_string(dpi));
    int pale = 0, black = 0, frame = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const COLORREF c = At(s, x, y);
        const bool edge = x == 0 || y == 0 || x == s.width - 1 || y == s.height - 1;
        if (edge) frame += c != RGB(255, 255, 225);
        else if (c == RGB(255, 255, 225)) ++pale;
        else if (GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64) ++black;
      }
    EXPECT_EQ(frame, 2 * (s.width + s.height) - 4) << "a one-pixel border all round";
    EXPECT_GT(pale, s.width * s.height / 2) << dpi;
    EXPECT_GT(black, 20) << dpi;
  }
  pl::SetDisplayDpi(96, 96);
}

TEST(Popup, TheHostOptionHidesEveryPopup) {
  RUN_IN_OWN_PROCESS();  // the option store is looked up once
  auto app = quellmar::Ref<HostApplication>::Adopt(new HostApplication);
  g_app = app.get();
  SetHostApplicationQuery(&TestHost);
  app->options().SetBoolean(L"orv\\application\\visible", false);
  {
    ORV::Popup popup(nullptr, owl::TPoint(100, 100), ORV::String(kShort));
    EXPECT_NE(popup.GetHandle(), nullptr) << "made all the same";
    EXPECT_FALSE(IsWindowVisible(popup.GetHandle()));
    EXPECT_FALSE(ORV::PopupsVisible());
  }
  app->options().SetBoolean(L"orv\\application\\visible", true);
  EXPECT_TRUE(ORV::PopupsVisible());
  SetHostApplicationQuery(nullptr);
  g_app = nullptr;
  EXPECT_TRUE(ORV::PopupsVisible()) << "the store was looked up once and is kept";
}

TEST(Popup, WithAHostThatHoldsNoOptionPopupsShow) {
  auto app = quellmar::Ref<HostApplication>::Adopt(new HostApplication);
  g_app = app.get();
  SetHostApplicationQuery(&TestHost);
  ORV::Popup popup(nullptr, owl::TPoint(100, 100), ORV::String(kShort));
  EXPECT_TRUE(IsWindowVisible(popup.GetHandle()));
  SetHostApplicationQuery(nullptr);
  g_app = nullptr;
}

TEST(Popup, DeletingThePopupDestroysItsWindow) {
  const int windows = pl::automation::LiveWindowCount();
  auto* popup = new ORV::Popup(nullptr, owl::TPoint(10, 10), ORV::String(kShort));
  HWND h = popup->GetHandle();
  EXPECT_TRUE(IsWindow(h));
  delete popup;
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(pl::automation::LiveWindowCount(), windows);
}

TEST(AddStockIcon, AddsTheShellsSmallIconsInOrder) {
  const size_t icons = pl::GetLiveIconCount();
  HIMAGELIST list = ImageList_Create(12, 12, ILC_COLOR32 | ILC_MASK, 3, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(AddStockIcon(list, SIID_ERROR));
  EXPECT_TRUE(AddStockIcon(list, SIID_WARNING));
  EXPECT_TRUE(AddStockIcon(list, SIID_INFO));
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  EXPECT_FALSE(AddStockIcon(list, static_cast<SHSTOCKICONID>(12345))) << "an id the shell lacks";
  EXPECT_FALSE(AddStockIcon(nullptr, SIID_ERROR)) << "a list that takes nothing";
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  EXPECT_EQ(pl::GetLiveIconCount(), icons) << "the shell's icons are destroyed";
  ImageList_Destroy(list);
}

}  // namespace
