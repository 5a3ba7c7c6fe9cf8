// ORVControls::ErrorProvider: its icon's size and place by DPI, starting hidden, the launch
// rule (more than 3 pixels from the last launch, or any click), the balloon's title, text,
// anchor and stay rectangle, closing when the cursor leaves the icon; a captured dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <owl/dialog.h>
#include <owl/edit.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>

#include "support/test_env.h"
#include "ui/errorprovider/error_provider.h"
#include "ui/theme.h"

namespace {

constexpr int kDialog = 400;
constexpr int kHeight = 1001;
constexpr int kHeightError = 1054;

// Both children are made in the constructor, before Create, and are bound by id to the controls of
// template 400. The parent owns them, so the tests never delete these pointers.
struct SettingsDialog : owl::TDialog {
  SettingsDialog() : owl::TDialog(nullptr, owl::TResId(kDialog)) {
    height = new owl::TEdit(this, kHeight, 32);
    error = new ORVControls::ErrorProvider(this, kHeightError);
  }
  owl::TEdit* height;
  ORVControls::ErrorProvider* error;
};

// The balloons on the screen, newest first.
std::vector<HWND> Balloons() {
  std::vector<HWND> found;
  // Balloons are top-level windows and are told apart by their class name alone. One left open by
  // a test would therefore be counted in the next one.
  for (HWND h : pl::automation::TopLevelWindows()) {
    WCHAR cls[64] = {};
    GetClassNameW(h, cls, 64);
    if (std::wstring(cls) == L"XPBalloonHelp") found.push_back(h);
  }
  return found;
}

void CloseBalloons() {
  // WM_CLOSE is posted, so the windows go only when RunUntilIdle handles the messages. Balloons()
  // returns a copy, which keeps the loop independent of the closing.
  for (HWND h : Balloons()) PostMessageW(h, WM_CLOSE, 0, 0);
  pl::automation::RunUntilIdle();
}

// The static's rectangle in the dialog's template, in pixels of the dialog.
RECT TemplateRect(HWND dialog) {
  // These numbers are dialog units and must follow the template. A horizontal unit is a quarter of
  // the font's average width and a vertical one an eighth of its height, so 12 x 12 units need not
  // be square in pixels.
  RECT r{144, 8, 144 + 12, 8 + 12};
  MapDialogRect(dialog, &r);
  return r;
}

RECT RectInParent(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  // A null source window means screen coordinates, and the count of 2 converts the rectangle as
  // its two corner points.
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

COLORREF At(const pl::Surface& s, int x, int y) {
  // Rows follow each other without padding, three bytes to a pixel: in a surface 12 wide, (2, 1)
  // starts at byte (1 * 12 + 2) * 3 = 42.
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3];
  return RGB(p[0], p[1], p[2]);
}

class ErrorProviderSizes : public ::testing::TestWithParam<int> {};

TEST_P(ErrorProviderSizes, TheIconIsTwelvePixelsAt96DpiScaledAndBottomAligned) {
  const int dpi = GetParam();
  // The DPI has to be set before Create, during which the icon gets its size and place.
  pl::SetDisplayDpi(dpi, dpi);
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create());
  HWND h = dlg.error->GetHandle();
  // 12 pixels at 96 DPI, 144 * 12 / 96 = 18 at 144.
  const int size = dpi * 12 / 96;
  const RECT r = RectInParent(h);
  const RECT t = TemplateRect(dlg.GetHandle());
  EXPECT_EQ(r.right - r.left, size);
  EXPECT_EQ(r.bottom - r.top, size);
  EXPECT_EQ(r.left, t.left);
  // Together with the fixed height this pins the icon to the lower edge of the template's
  // rectangle; any difference in height shows at the top.
  EXPECT_EQ(r.bottom, t.bottom);
  EXPECT_FALSE(IsWindowVisible(h)) << "hidden after its set-up";
  // Without SS_NOTIFY a static lets the mouse through to the dialog, and the icon would get
  // neither moves nor clicks.
  EXPECT_NE(GetWindowLongPtrW(h, GWL_STYLE) & SS_NOTIFY, 0);
  EXPECT_NE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TRANSPARENT, 0);
  ASSERT_NE(dlg.error->ImageList(), nullptr);
  EXPECT_EQ(ImageList_GetImageCount(dlg.error->ImageList()), 3);
  dlg.Destroy();
}

INSTANTIATE_TEST_SUITE_P(Dpi, ErrorProviderSizes, ::testing::Values(96, 144));

TEST(ErrorProvider, ShownItPaintsTheErrorIcon) {
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  dlg.error->ShowWindow(SW_SHOW);
  pl::Surface s;
  ASSERT_TRUE(pl::CaptureWindow(dlg.error->GetHandle(), &s));
  ASSERT_EQ(s.width, 12);
  int red = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const COLORREF c = At(s, x, y);
      // Ranges instead of one exact colour also count the disc's blended shades; the bar of 30 is
      // about a fifth of the 144 pixels.
      red += GetRValue(c) > 160 && GetGValue(c) < 110 && GetBValue(c) < 110;
    }
  EXPECT_GT(red, 30) << "the red disc of the error icon";
  dlg.Destroy();
}

TEST(ErrorProvider, AMoveLaunchesOnlyMoreThanThreePixelsFromTheLastLaunch) {
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  dlg.error->ShowWindow(SW_SHOW);
  HWND h = dlg.error->GetHandle();
  // Distances run from the last launch, not from the last move, and begin at (0, 0). (3, 1) is the
  // square root of 10 away and launches. (6, 1) is refused and not recorded, so (7, 1) is measured
  // from (3, 1) and launches at 4; from (6, 1) it would be only 1.
  struct Step {
    POINT at;
    bool launches;
  } steps[] = {
      {{3, 0}, false}, {{0, 3}, false}, {{2, 2}, false},  // 3, 3 and 2.83 from (0, 0)
      {{3, 1}, true},                                     // 3.16
      {{6, 1}, false},                                    // exactly 3 from (3, 1)
      {{7, 1}, true},                                     // 4
      {{7, 1}, false},
  };
  size_t expected = 0;
  for (const Step& s : steps) {
    // Sent straight to the icon, the move leaves the real cursor where it is. The balloons stay
    // open, so expected is a running total that ends at 2.
    SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(s.at.x, s.at.y));
    expected += s.launches;
    EXPECT_EQ(Balloons().size(), expected) << s.at.x << "," << s.at.y;
  }
  EXPECT_EQ(dlg.error->LastLaunchPoint().x, 7);
  CloseBalloons();
  dlg.Destroy();
}

TEST(ErrorProvider, EveryClickLaunchesABalloonEvenWithAnEmptyText) {
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  dlg.error->ShowWindow(SW_SHOW);
  HWND h = dlg.error->GetHandle();
  // All three clicks hit (0, 0), the starting point of the distance rule, which would refuse a
  // move there.
  for (UINT msg : {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN}) SendMessageW(h, msg, 0, 0);
  EXPECT_EQ(Balloons().size(), 3u);
  CloseBalloons();
  EXPECT_EQ(Balloons().size(), 0u);
  dlg.Destroy();
}

TEST(ErrorProvider, PointingAtTheIconShowsTheBalloonAndLeavingItClosesIt) {
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  // Title and text are set before the mouse moves, as the move itself launches the balloon.
  dlg.error->title = ORV::String(L"Minimum peak height");
  dlg.error->text = ORV::String(L"Enter a number from 0 to 100.");
  dlg.error->ShowWindow(SW_SHOW);
  RECT icon;
  GetWindowRect(dlg.error->GetHandle(), &icon);
  // (6, 6) lies about 8.5 pixels from the initial (0, 0), well over the 3 that a launch needs.
  pl::automation::MouseMove(POINT{icon.left + 6, icon.top + 6});
  pl::automation::RunUntilIdle();
  std::vector<HWND> shown = Balloons();
  ASSERT_EQ(shown.size(), 1u);
  WCHAR title[64] = {};
  GetWindowTextW(shown[0], title, 64);
  EXPECT_STREQ(title, L"Minimum peak height");
  // The tip points at the icon's centre.
  RECT b;
  GetWindowRect(shown[0], &b);
  EXPECT_TRUE(b.top <= (icon.top + icon.bottom) / 2 + 2);
  // Holding the capture, the balloon receives the mouse moves outside its own window too, and so
  // can notice that the cursor has left the icon.
  EXPECT_EQ(GetCapture(), shown[0]);
  // A rectangle's right and bottom edges lie outside it: bottom - 1 is the icon's last row, while
  // icon.right below is already the first column beside it.
  pl::automation::MouseMove(POINT{icon.left + 2, icon.bottom - 1});  // still on the icon
  pl::automation::RunUntilIdle();
  EXPECT_EQ(Balloons().size(), 1u);
  pl::automation::MouseMove(POINT{icon.right, icon.top + 6});  // off it
  pl::automation::RunUntilIdle();
  EXPECT_EQ(Balloons().size(), 0u) << "closed at once";
  EXPECT_FALSE(IsWindow(shown[0]));
  dlg.Destroy();
}

// The dialog with the error icon shown and the balloon over it, composed as they lie on the
// screen, kept as one picture.
void CaptureDialogWithBalloon(int dpi) {
  pl::SetDisplayDpi(dpi, dpi);
  SettingsDialog dlg;
  ASSERT_TRUE(dlg.Create());
  // The result is not needed: asking for a window's monitor overwrites the process-wide DPI pair,
  // which calls without a window then get.
  GetMonitorDpi(dlg.GetHandle());
  SetWindowPos(dlg.GetHandle(), nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  SetWindowTextW(dlg.height->GetHandle(), L"250");
  dlg.error->title = ORV::String(L"Minimum peak height");
  dlg.error->text = ORV::String(L"Enter a number from 0 to 100.");
  dlg.error->ShowWindow(SW_SHOW);
  SendMessageW(dlg.error->GetHandle(), WM_LBUTTONDOWN, 0, 0);
  std::vector<HWND> shown = Balloons();
  ASSERT_EQ(shown.size(), 1u);
  pl::Surface d, b;
  ASSERT_TRUE(pl::CaptureWindow(dlg.GetHandle(), &d));
  ASSERT_TRUE(pl::CaptureWindow(shown[0], &b));
  RECT dr, br;
  GetWindowRect(dlg.GetHandle(), &dr);
  GetWindowRect(shown[0], &br);
  // The picture starts at the upper left corner of both windows together, and subtracting left and
  // top turns screen positions into picture positions. With the dialog at y 200 and a balloon at y
  // 150, the dialog's first row would land in row 50.
  const int left = std::min(dr.left, br.left), top = std::min(dr.top, br.top);
  pl::Surface all;
  all.Resize(std::max(dr.right, br.right) - left, std::max(dr.bottom, br.bottom) - top);
  auto put = [&](const pl::Surface& s, const RECT& at, HRGN shape) {
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        // A window region counts from the window's own corner, as x and y do here. Skipping the
        // pixels outside it keeps the dialog visible around the balloon; a null shape copies
        // everything.
        if (shape && !PtInRegion(shape, x, y)) continue;
        const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3];
        uint8_t* q = &all.pixels[(static_cast<size_t>(at.top - top + y) * static_cast<size_t>(all.width) +
                                  static_cast<size_t>(at.left - left + x)) * 3];
        q[0] = p[0], q[1] = p[1], q[2] = p[2];
      }
  };
  // GetWindowRgn copies into a region that must already exist. This copy belongs to the test,
  // which deletes it after the count.
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  ASSERT_NE(GetWindowRgn(shown[0], shape), ERROR);
  // The dialog goes in first, since the balloon lies over it and has to overwrite its pixels.
  put(d, dr, nullptr);
  put(b, br, shape);
  // The icon's red lies where the error provider is, inside the dialog's part of the picture,
  // beside the balloon's stem, whose tip points at the icon's centre.
  RECT icon;
  GetWindowRect(dlg.error->GetHandle(), &icon);
  int red = 0;
  for (LONG y = icon.top; y < icon.bottom; ++y)
    for (LONG x = icon.left; x < icon.right; ++x) {
      // Pixels under the balloon are left out, so only red from the icon itself is counted. The
      // region is relative to the balloon, hence the subtraction of its corner.
      if (PtInRegion(shape, x - br.left, y - br.top)) continue;
      const uint8_t* c = &all.pixels[(static_cast<size_t>(y - top) * static_cast<size_t>(all.width) +
                                      static_cast<size_t>(x - left)) * 3];
      red += c[0] > 150 && c[1] < 100 && c[2] < 100;
    }
  DeleteObject(shape);
  EXPECT_GT(red, 10);
  std::string dir = testenv::TempDir();
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  const std::string path = dir + "/error_provider_dialog" + std::to_string(dpi) + ".png";
  EXPECT_TRUE(pl::WriteSurfacePng(all, std::wstring(path.begin(), path.end()).c_str()));
  CloseBalloons();
  dlg.Destroy();
  // The display's DPI is process-wide, and other tests count on 96, such as the one expecting an
  // icon 12 pixels wide.
  pl::SetDisplayDpi(96, 96);
}

TEST(ErrorProvider, CapturedDialogWithBalloonAt96Dpi) { CaptureDialogWithBalloon(96); }
TEST(ErrorProvider, CapturedDialogWithBalloonAt144Dpi) { CaptureDialogWithBalloon(144); }

}  // namespace
