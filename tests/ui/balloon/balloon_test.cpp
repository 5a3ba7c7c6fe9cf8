// WTL::CBalloonHelp: margin, tail and icon by DPI; where the balloon goes for each quadrant of
// the work area and at its edges; wrapping; closing when the cursor leaves the stay rectangle
// or the application is deactivated (and deleting itself); its pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <owl/window.h>
#include <pl/automation.h>
#include <pl/capture.h>
#include <pl/uxtheme.h>

#include "support/test_env.h"
#include "ui/balloon/balloon_help.h"
#include "ui/theme.h"
#include "support/own_process.h"

namespace {

using WTL::CBalloonHelp;

// A balloon created with this set closes on deactivation and deletes itself on close, so it must
// come from new. Tests that keep a balloon on the stack mask the delete bit off or pass other
// options.
constexpr DWORD kOptions = 0x87E00;
constexpr DWORD kLayout = 0x2111;

// Shared by the closing tests through CountedBalloon. Each test that reads it sets it to 0 first,
// or the count would carry over from the case before.
int g_deleted = 0;
// The base destructor is virtual, so a balloon deleted through a base pointer still passes here
// and is counted.
struct CountedBalloon : CBalloonHelp {
  ~CountedBalloon() override { ++g_deleted; }
};

RECT WorkArea() {
  MONITORINFO info{};
  // GetMonitorInfoW needs the structure's size filled in beforehand; without it the call fails and
  // the rectangle stays empty.
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// Pixels are three bytes each, in rows without padding: in a surface 100 wide, (5, 2) starts at
// byte (2 * 100 + 5) * 3 = 615. Nothing checks the bounds, so callers must pass a point inside the
// surface.
COLORREF At(const pl::Surface& s, int x, int y) {
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3];
  return RGB(p[0], p[1], p[2]);
}

// The picture goes to the temporary directory unless the environment variable names another one.
// The path is widened byte by byte, which holds for ASCII names.
void KeepCapture(HWND h, const std::string& name) {
  std::string dir = testenv::TempDir();
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  const std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(pl::CaptureWindowPng(h, std::wstring(path.begin(), path.end()).c_str()));
}

class BalloonSizes : public ::testing::TestWithParam<int> {};

TEST_P(BalloonSizes, MarginTailAndErrorIconFollowTheDpi) {
  RUN_IN_OWN_PROCESS();  // the DPI pair is taken at the process's first call
  const int dpi = GetParam();
  // Set before the balloon exists, because its first use fixes the DPI pair for the rest of the
  // process.
  pl::SetDisplayDpi(dpi, dpi);
  CBalloonHelp balloon;
  // The values at 96 DPI scale by dpi / 96: at 120 the margin is 8 * 120 / 96 = 10, the tail 20 *
  // 120 / 96 = 25 and the icon 16 * 120 / 96 = 20.
  struct Expected {
    int dpi, margin, tail, icon;
  } table[] = {{96, 8, 20, 16}, {120, 10, 25, 20}, {144, 12, 30, 24}};
  for (const Expected& e : table) {
    if (e.dpi != dpi) continue;
    EXPECT_EQ(balloon.Margin(), e.margin);
    EXPECT_EQ(balloon.TailHeight(), e.tail);
    balloon.SetStockIcon(SIID_ERROR);
    ASSERT_NE(balloon.Icon(), nullptr);
    int w = 0, h = 0;
    ImageList_GetIconSize(balloon.Icon(), &w, &h);
    EXPECT_EQ(w, e.icon);
    EXPECT_EQ(h, e.icon);
  }
  // Runs after a successful icon, so it also shows that a failed request drops the previous image
  // list instead of keeping it.
  balloon.SetStockIcon(static_cast<SHSTOCKICONID>(9999));
  EXPECT_EQ(balloon.Icon(), nullptr) << "an icon the shell lacks leaves none";
}

INSTANTIATE_TEST_SUITE_P(Dpi, BalloonSizes, ::testing::Values(96, 120, 144));

TEST(BalloonPlacement, TheTipLandsOnTheAnchorAndTheBodyReachesTowardTheCentre) {
  const RECT work = WorkArea();
  // The centre splits the work area into quadrants; each anchor below lies 400 pixels sideways and
  // 300 up or down from it, well clear of the dividing lines.
  const int cx = (work.left + work.right) / 2, cy = (work.top + work.bottom) / 2;
  struct Case {
    const char* what;
    POINT anchor;
    int quadrant;
    bool below;  // the balloon below the anchor, its tail on top
    bool right;  // the body mostly right of the anchor
  } cases[] = {
      {"upper left", {cx - 400, cy - 300}, 1, true, true},
      {"upper right", {cx + 400, cy - 300}, 0, true, false},
      {"lower left", {cx - 400, cy + 300}, 2, false, true},
      {"lower right", {cx + 400, cy + 300}, 3, false, false},
  };
  for (const Case& c : cases) {
    auto* balloon = new CBalloonHelp;
    balloon->SetAnchor(c.anchor);
    balloon->SetStockIcon(SIID_ERROR);
    ASSERT_TRUE(balloon->Create(nullptr, L"Minimum height", L"The value must lie between 0 and 100.", kOptions, kLayout));
    const RECT r = WindowRect(balloon->m_hWnd);
    // The tail point is relative to the window's top left corner, so adding the window's origin
    // must give back the anchor in screen coordinates.
    const POINT tip = balloon->TailPoint(1);
    EXPECT_EQ(balloon->Quadrant(), c.quadrant) << c.what;
    EXPECT_EQ(r.left + tip.x, c.anchor.x) << c.what;
    EXPECT_EQ(r.top + tip.y, c.anchor.y) << c.what;
    if (c.below) {
      EXPECT_EQ(tip.y, 1) << c.what;
      EXPECT_GT(r.bottom, c.anchor.y + balloon->TailHeight()) << c.what;
    } else {
      // The tip sits one pixel in from the edge, as it does at the top: in a window 100 high the
      // last row is 99 and the tip is on row 98.
      EXPECT_EQ(tip.y, r.bottom - r.top - 2) << c.what;
      EXPECT_LT(r.top, c.anchor.y - balloon->TailHeight()) << c.what;
    }
    // The tail is not centred on the body, so the window's middle shows to which side of the
    // anchor the body extends: left anchors need it to the right, right anchors to the left.
    const int middle = (r.left + r.right) / 2;
    EXPECT_EQ(middle > c.anchor.x, c.right) << c.what;
    EXPECT_TRUE(IsWindowVisible(balloon->m_hWnd)) << c.what;
    // With the capture the balloon gets mouse messages even while the cursor is outside its
    // window.
    EXPECT_EQ(GetCapture(), balloon->m_hWnd) << c.what;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(balloon->m_hWnd, GWL_EXSTYLE)) & WS_EX_TOOLWINDOW, WS_EX_TOOLWINDOW);
    // Hiding starts the close and the message loop finishes it. The pointer must not be used after
    // the loop has run.
    balloon->Hide();
    pl::automation::RunUntilIdle();  // the balloon deletes itself
  }
}

TEST(BalloonPlacement, AtTheWorkAreasSideEdgesTheBodyShiftsAndTheTipStays) {
  // Each anchor is so close to a side that an unshifted body would stick out. The right edge is
  // exclusive, so work.right - 1 is the last column inside.
  const RECT work = WorkArea();
  struct Case {
    const char* what;
    POINT anchor;
  } cases[] = {
      {"right edge, upper half", {work.right - 3, 200}},
      {"right edge, lower half", {work.right - 1, work.bottom - 100}},
      {"left edge, upper half", {work.left + 2, 200}},
      {"left edge, lower half", {work.left, work.bottom - 100}},
  };
  for (const Case& c : cases) {
    auto* balloon = new CBalloonHelp;
    balloon->SetAnchor(c.anchor);
    ASSERT_TRUE(balloon->Create(nullptr, L"Title", L"A text that is long enough to make a wide balloon body.",
                                kOptions, kLayout));
    const RECT r = WindowRect(balloon->m_hWnd);
    EXPECT_GE(r.left, work.left) << c.what;
    EXPECT_LE(r.right, work.right) << c.what;
    // Touching one of the edges shows that the body moved just as far as it had to, not further
    // into the work area.
    EXPECT_TRUE(r.left == work.left || r.right == work.right) << c.what;
    EXPECT_EQ(r.left + balloon->TailPoint(1).x, c.anchor.x) << c.what << ": the tip stays on the anchor";
    balloon->Hide();
    pl::automation::RunUntilIdle();
  }
}

TEST(BalloonPlacement, ALongTextWrapsAtHalfTheWorkAreaAndATitleNeverWraps) {
  const RECT work = WorkArea();
  // Subtracting the halved width rounds an odd width up: 1025 - 512 gives 513, so the bound below
  // is never a pixel too tight.
  const int half = (work.right - work.left) - (work.right - work.left) / 2;
  std::wstring longText;
  for (int i = 0; i < 60; ++i) longText += L"pressure ";
  const std::wstring longTitle(150, L'T');
  // These three live on the stack, which is allowed because they are created with options 0 and so
  // without deletion on close.
  CBalloonHelp shortOne, longOne, titled;
  shortOne.SetAnchor(POINT{400, 300});
  longOne.SetAnchor(POINT{400, 300});
  titled.SetAnchor(POINT{400, 300});
  // The short balloon has one title line and one text line and serves as the measure for the other
  // two.
  ASSERT_TRUE(shortOne.Create(nullptr, L"T", L"pressure", 0, kLayout));
  ASSERT_TRUE(longOne.Create(nullptr, L"T", longText.c_str(), 0, kLayout));
  ASSERT_TRUE(titled.Create(nullptr, longTitle.c_str(), L"pressure", 0, kLayout));
  const SIZE s = shortOne.GetSize(), l = longOne.GetSize(), t = titled.GetSize();
  EXPECT_LE(l.cx, half + 2 * longOne.Margin());
  // A lower bound as well, so that text wrapped far too early would not pass.
  EXPECT_GT(l.cx, half / 2);
  // Taking three margins and the tail off the short balloon's height leaves its title and text
  // lines. The factor 2 and the division cancel out, so the long one must be taller by at least
  // both lines: with margin 8, tail 20 and height 76 that is 76 - 24 - 20 = 32, hence 108 or more.
  EXPECT_GE(l.cy, s.cy + 2 * (s.cy - 3 * shortOne.Margin() - shortOne.TailHeight()) / 2) << "several lines";
  EXPECT_EQ(t.cy, s.cy) << "the title stays on one line";
  EXPECT_GT(t.cx, half + 2 * titled.Margin()) << "and is not cut at the text's width";
}

TEST(BalloonClosing, LeavingTheStayRectangleClosesAndDeletesTheBalloon) {
  g_deleted = 0;
  auto* balloon = new CountedBalloon;
  const POINT anchor{600, 400};
  balloon->SetAnchor(anchor);
  ASSERT_TRUE(balloon->Create(nullptr, L"Error", L"Out of range.", kOptions, kLayout));
  // The rectangle reaches 10 pixels around the anchor, so x from 590 to 609 and y from 390 to 409
  // count as inside.
  balloon->SetStayRect(RECT{590, 390, 610, 410});
  // Kept apart because the balloon object is gone by the time the handle is tested with IsWindow.
  HWND h = balloon->m_hWnd;
  pl::automation::MouseMove(POINT{600, 400});
  pl::automation::MouseMove(POINT{609, 409});  // the right and bottom edges lie outside
  pl::automation::RunUntilIdle();
  EXPECT_TRUE(IsWindowVisible(h)) << "inside the stay rectangle";
  EXPECT_EQ(g_deleted, 0);
  // One pixel too far in x while y is still inside: leaving along a single axis is enough to
  // close.
  pl::automation::MouseMove(POINT{610, 405});
  pl::automation::RunUntilIdle();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(GetCapture(), nullptr) << "the capture went with the window";
}

TEST(BalloonClosing, DeactivatingTheApplicationClosesItAndOtherOptionsKeepIt) {
  struct Case {
    const char* what;
    DWORD options;
    bool closes;
  } cases[] = {
      {"the error provider's options", kOptions, true},
      {"without closing on deactivation", kOptions & ~WTL::kBalloonCloseOnDeactivate, false},
  };
  for (const Case& c : cases) {
    g_deleted = 0;
    auto* balloon = new CountedBalloon;
    balloon->SetAnchor(POINT{300, 300});
    ASSERT_TRUE(balloon->Create(nullptr, L"Error", L"Text", c.options, kLayout));
    HWND h = balloon->m_hWnd;
    // A wParam of FALSE says the application is losing activation. Sending the message directly
    // makes the case independent of which window really is in front.
    SendMessageW(h, WM_ACTIVATEAPP, FALSE, 0);
    pl::automation::RunUntilIdle();
    EXPECT_EQ(IsWindow(h) == FALSE, c.closes) << c.what;
    EXPECT_EQ(g_deleted, c.closes ? 1 : 0) << c.what;
    // The balloon that stayed open still carries the delete option, so hiding it frees it and
    // shows that the two options work separately.
    if (!c.closes) {
      balloon->Hide();
      pl::automation::RunUntilIdle();
      EXPECT_EQ(g_deleted, 1) << c.what;
    }
  }
}

TEST(BalloonClosing, WithoutTheMouseLeaveOptionTheCursorMayGoAnywhere) {
  CBalloonHelp balloon;  // no self-deletion either
  balloon.SetAnchor(POINT{300, 300});
  // The options leave out closing on mouse leave, so the stay rectangle set next has no effect
  // although the cursor goes far beyond it.
  ASSERT_TRUE(balloon.Create(nullptr, L"Note", L"Text", 0x2000 | 0x4000, kLayout));
  balloon.SetStayRect(RECT{290, 290, 310, 310});
  pl::automation::MouseMove(POINT{900, 900});
  pl::automation::RunUntilIdle();
  EXPECT_TRUE(IsWindowVisible(balloon.m_hWnd));
}

// The classic balloon: the tooltip background inside a one-pixel frame of the tooltip text
// colour, the bold title and the text in that colour, and the tail's tip on the anchor.
void CheckClassicPixels(CBalloonHelp& balloon, const char* name) {
  pl::Surface s;
  ASSERT_TRUE(pl::CaptureWindow(balloon.m_hWnd, &s));
  KeepCapture(balloon.m_hWnd, name);
  const COLORREF back = GetSysColor(COLOR_INFOBK), frame = GetSysColor(COLOR_INFOTEXT);
  const int m = balloon.Margin(), t = balloon.TailHeight();
  // Upper-left quadrant: the body starts at the tail's height.
  EXPECT_EQ(At(s, s.width / 2, t + m / 2), back) << name;
  // Row t is the body's first row, below the tail. The middle column is clear of the tail, which
  // for this anchor sits near the left.
  EXPECT_EQ(At(s, s.width / 2, t), frame) << name << ": the frame along the body's top";
  // (t + height) / 2 is halfway down the body rather than the window: with a tail of 20 and a
  // height of 120 it is row 70, away from the rounded corners.
  EXPECT_EQ(At(s, 0, (t + s.height) / 2), frame) << name << ": the frame along the left side";
  EXPECT_EQ(At(s, s.width - 1, (t + s.height) / 2), frame) << name;
  const POINT tip = balloon.TailPoint(1);
  // Tested two pixels below the tip, where the tail has some width; at the very tip the region may
  // be too narrow to hit.
  EXPECT_TRUE(PtInRegion(balloon.Region(), tip.x, tip.y + 2)) << name << ": the tail belongs to the shape";
  EXPECT_FALSE(PtInRegion(balloon.Region(), 0, t)) << name << ": the body's corner is rounded";
  // Counts pixels in the frame's colour. Starting a margin inside the body keeps the frame itself
  // out of the count, and the low threshold leaves room for different fonts.
  int text = 0;
  for (int y = t + m; y < s.height - m; ++y)
    for (int x = m; x < s.width - m; ++x) text += At(s, x, y) == frame;
  EXPECT_GT(text, 40) << name << ": title and text drawn";
}

TEST(BalloonLook, ClassicWithoutVisualStylesAt96And144Dpi) {
  pl::SetThemeActive(false);
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    owl::TWindow probe(nullptr, L"probe");
    probe.Attr.Style = WS_POPUP;
    ASSERT_TRUE(probe.Create());
    GetMonitorDpi(probe.GetHandle());  // the toolkit's DPI pair follows the display
    auto* balloon = new CBalloonHelp;
    // Must stay in the upper left quadrant, since CheckClassicPixels expects the tail on top.
    balloon->SetAnchor(POINT{300, 200});
    balloon->SetStockIcon(SIID_ERROR);
    ASSERT_TRUE(balloon->Create(probe.GetHandle(), L"Minimum peak height",
                                L"Enter a number from 0 to 100. The analysis uses it to accept cycles.", kOptions,
                                kLayout));
    EXPECT_EQ(GetWindow(balloon->m_hWnd, GW_OWNER), probe.GetHandle());
    // Has to run before Hide, while the window can still be captured. A failed ASSERT in the
    // helper leaves just the helper, so the balloon is still hidden and freed.
    CheckClassicPixels(*balloon, ("balloon_classic" + std::to_string(dpi)).c_str());
    balloon->Hide();
    pl::automation::RunUntilIdle();
  }
  // Display DPI and theme state outlive the test, so both are put back for the tests that follow.
  pl::SetDisplayDpi(96, 96);
  pl::SetThemeActive(true);
}

// With visual styles the theme shapes and draws the balloon: per quadrant of the anchor the
// stem's state (0 -> 3, 1 -> 1, 2 -> 6, 3 -> 4), its rectangle at the tip (raised by the tail
// for the lower quadrants) and moved left by its width for quadrants 0 and 3, the body the
// window less the stem's height at the tail's side; the region is the theme's body and stem.
TEST(BalloonLook, WithVisualStylesTheThemeShapesEachQuadrant) {
  const RECT work = WorkArea();
  struct Case {
    POINT anchor;
    int quadrant;
    int stemState;
  };
  const Case cases[] = {
      {{work.right - 200, work.top + 150}, 0, TTBSS_POINTINGUPRIGHTWALL},
      {{work.left + 200, work.top + 150}, 1, TTBSS_POINTINGUPLEFTWALL},
      {{work.left + 200, work.bottom - 150}, 2, TTBSS_POINTINGDOWNLEFTWALL},
      {{work.right - 200, work.bottom - 150}, 3, TTBSS_POINTINGDOWNRIGHTWALL},
  };
  // The test's own handle, used to ask the theme for the stem size independently of the balloon;
  // it is closed after the loop.
  HTHEME tooltip = OpenThemeData(nullptr, L"TOOLTIP");
  ASSERT_NE(tooltip, nullptr);
  for (const Case& c : cases) {
    const std::string name = "balloon_themed_q" + std::to_string(c.quadrant);
    CBalloonHelp balloon;
    balloon.SetAnchor(c.anchor);
    balloon.SetStockIcon(SIID_ERROR);
    // With the delete bit masked off, the stack object is destroyed once, at the end of the
    // iteration.
    ASSERT_TRUE(balloon.Create(nullptr, L"Minimum peak height", L"Enter a number from 0 to 100.",
                               kOptions & ~WTL::kBalloonDeleteThisOnClose, kLayout));
    ASSERT_EQ(balloon.Quadrant(), c.quadrant) << name;
    RECT stem{}, body{};
    int state = 0;
    ASSERT_TRUE(balloon.ThemedShapeOf(&stem, &body, &state)) << name;
    EXPECT_EQ(state, c.stemState) << name;
    SIZE size{};
    ASSERT_EQ(GetThemePartSize(tooltip, nullptr, TTP_BALLOONSTEM, state, nullptr, TS_DRAW, &size), S_OK);
    const RECT window = WindowRect(balloon.m_hWnd);
    const int W = window.right - window.left, H = window.bottom - window.top;
    POINT tip = balloon.TailPoint(1);
    // For the lower quadrants the tip is the stem's bottom end, so its top lies a tail height
    // higher: a tip at row 98 with a tail of 20 puts it at 78.
    if (c.quadrant >= 2) tip.y -= balloon.TailHeight();
    const int left = c.quadrant == 0 || c.quadrant == 3 ? tip.x - size.cx : tip.x;
    EXPECT_EQ(stem.left, left) << name;
    EXPECT_EQ(stem.top, tip.y) << name;
    EXPECT_EQ(stem.right - stem.left, size.cx) << name;
    EXPECT_EQ(stem.bottom - stem.top, size.cy) << name;
    // The body takes what the stem leaves: in a window 120 high with a stem of 20 it covers rows
    // 20 to 119 for the upper quadrants and 0 to 99 for the lower.
    const RECT expected = c.quadrant <= 1 ? RECT{0, size.cy, W, H} : RECT{0, 0, W, H - size.cy};
    EXPECT_TRUE(EqualRect(&body, &expected)) << name << ": body " << body.left << "," << body.top << ","
                                             << body.right << "," << body.bottom;
    // The region: the body without its rounded corners, and the stem.
    HRGN region = balloon.Region();
    ASSERT_NE(region, nullptr) << name;
    EXPECT_TRUE(PtInRegion(region, W / 2, (body.top + body.bottom) / 2)) << name;
    EXPECT_TRUE(PtInRegion(region, 0, (body.top + body.bottom) / 2)) << name;
    EXPECT_FALSE(PtInRegion(region, 0, body.top)) << name << ": the body's corner is rounded";
    // Picked near the end that joins the body, where the stem is widest: just above its bottom
    // when it points up, just below its top when it points down.
    const POINT inStem{(stem.left + stem.right) / 2, c.quadrant <= 1 ? stem.bottom - 2 : stem.top + 1};
    EXPECT_TRUE(PtInRegion(region, inStem.x, inStem.y)) << name;
    // The theme's look: its border at the body's left edge, its fill inside the margin.
    pl::Surface s;
    ASSERT_TRUE(pl::CaptureWindow(balloon.m_hWnd, &s));
    KeepCapture(balloon.m_hWnd, name);
    EXPECT_EQ(At(s, 0, (body.top + body.bottom) / 2), RGB(118, 118, 118)) << name;
    // Half a margin in lies past the border and before the icon and text, so nothing but the fill
    // can be there.
    EXPECT_EQ(At(s, balloon.Margin() / 2, (body.top + body.bottom) / 2), RGB(255, 255, 255)) << name;
  }
  CloseThemeData(tooltip);
}

// A theme change closes the balloon's two themes ("TOOLTIP" and "TEXTSTYLE") and, with styles
// on, opens them again; with styles off it keeps none.
TEST(BalloonLook, AThemeChangeReopensBothThemesOrClosesThem) {
  pl::SetThemeActive(true);
  // Later counts are compared with this one, since other windows in the process may hold theme
  // handles of their own.
  const int before = pl::LiveThemeHandleCount();
  {
    CBalloonHelp balloon;
    balloon.SetAnchor(POINT{300, 200});
    ASSERT_TRUE(balloon.Create(nullptr, L"Title", L"Text.", kOptions & ~WTL::kBalloonDeleteThisOnClose, kLayout));
    pl::automation::RunUntilIdle();
    // Just a lower bound: at this point the text theme need not be open yet. After the theme
    // change both are, and the count is exact.
    EXPECT_GE(pl::LiveThemeHandleCount(), before + 1) << "the shape opened the tooltip theme";
    SendMessageW(balloon.m_hWnd, WM_THEMECHANGED, 0, 0);
    // Exactly two more than before: a higher count would mean that the old handles were not closed
    // before reopening.
    EXPECT_EQ(pl::LiveThemeHandleCount(), before + 2) << "both closed and opened again";
    pl::SetThemeActive(false);  // sends WM_THEMECHANGED to every window
    pl::automation::RunUntilIdle();
    EXPECT_EQ(pl::LiveThemeHandleCount(), before);
    pl::SetThemeActive(true);
    pl::automation::RunUntilIdle();
    EXPECT_EQ(pl::LiveThemeHandleCount(), before + 2);
    balloon.DestroyWindow();
    pl::automation::RunUntilIdle();
  }
  // Checked outside the inner scope, so that the balloon's destructor has run too and both handles
  // must be back.
  EXPECT_EQ(pl::LiveThemeHandleCount(), before);
}

}  // namespace
