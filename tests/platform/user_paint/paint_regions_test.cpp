// Exact update regions, painting clipped to them, ScrollWindowEx's uncovered region, window
// regions and thread keyboard hooks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pl/automation.h"
#include "pl/capture.h"
#include "pl/gdi.h"
#include "pl/internal/surface.h"
#include "pl/kernel.h"
#include "pl/user.h"

using pl::automation::RunUntilIdle;

namespace {

// The colour WM_PAINT fills with. Tests change it before a repaint, so that fresh pixels differ
// from the white that SetUp painted.
COLORREF g_paint = RGB(255, 255, 255);
std::vector<UINT> g_keys;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      // Fills the whole client area: only the update region may change.
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT all;
      GetClientRect(hwnd, &all);
      HBRUSH b = CreateSolidBrush(g_paint);
      FillRect(dc, &all, b);
      DeleteObject(b);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // Claims the background as erased, so pixels change only through the fill in WM_PAINT or a
    // test's own drawing.
    case WM_ERASEBKGND: return 1;
    case WM_KEYDOWN: g_keys.push_back(static_cast<UINT>(wp)); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

class Painting : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = L"PaintRegions";
    RegisterClassW(&wc);
    // A popup without border or caption has a client area equal to the window, 40 by 20, so client
    // coordinates also serve as surface coordinates in At.
    hwnd_ = CreateWindowExW(0, L"PaintRegions", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 20, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(hwnd_, nullptr);
    g_paint = RGB(255, 255, 255);
    // Lets the first paint happen now: each test starts with a white window and no pending update
    // region.
    RunUntilIdle();
  }
  void TearDown() override { DestroyWindow(hwnd_); }

  // Reads three bytes per pixel, row by row: in a surface 40 wide, (20, 10) starts at byte (10 *
  // 40 + 20) * 3 = 1260. There is no bounds check, so the point must lie inside the surface.
  COLORREF At(int x, int y) const {
    pl::Surface* s = pl::automation::WindowSurface(hwnd_);
    const uint8_t* p = s->pixels.data() + (static_cast<size_t>(y) * s->width + x) * 3;
    return RGB(p[0], p[1], p[2]);
  }
  // Paints columns of distinct colours (x * 6 in red) so that moved pixels can be traced.
  void Stripes() {
    // Drawing through GetDC leaves the update region alone, so no WM_PAINT follows to cover the
    // stripes. The largest x, 39, gives red 234 and blue 21, so both stay within a byte.
    HDC dc = GetDC(hwnd_);
    for (int x = 0; x < 40; ++x) {
      HBRUSH b = CreateSolidBrush(RGB(x * 6, 0, 255 - x * 6));
      RECT r{x, 0, x + 1, 20};
      FillRect(dc, &r, b);
      DeleteObject(b);
    }
    ReleaseDC(hwnd_, dc);
  }
  HWND hwnd_ = nullptr;
};

// Builds the union of the rectangles, starting from an empty region. The caller owns the result
// and must delete it.
HRGN Rgn(std::initializer_list<RECT> rects) {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& e : rects) {
    HRGN one = CreateRectRgnIndirect(&e);
    CombineRgn(r, r, one, RGN_OR);
    DeleteObject(one);
  }
  return r;
}

TEST_F(Painting, UpdateRegionIsExactlyWhatWasInvalidatedLessWhatWasValidated) {
  RECT a{2, 2, 12, 8}, b{20, 10, 30, 18}, cut{4, 4, 6, 6};
  InvalidateRect(hwnd_, &a, FALSE);
  InvalidateRect(hwnd_, &b, FALSE);
  ValidateRect(hwnd_, &cut);
  // GetUpdateRgn copies into an existing region, so one has to be created first.
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(hwnd_, got, FALSE), COMPLEXREGION);
  HRGN want = Rgn({a, b});
  HRGN hole = CreateRectRgnIndirect(&cut);
  CombineRgn(want, want, hole, RGN_DIFF);
  EXPECT_TRUE(EqualRgn(got, want));
  // ValidateRgn and InvalidateRgn take regions.
  ValidateRgn(hwnd_, want);
  // `want` equals the whole update region at this point, so validating it leaves nothing.
  EXPECT_EQ(GetUpdateRgn(hwnd_, got, FALSE), NULLREGION);
  InvalidateRgn(hwnd_, hole, FALSE);
  EXPECT_EQ(GetUpdateRgn(hwnd_, got, FALSE), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(got, hole));
  for (HRGN r : {got, want, hole}) DeleteObject(r);
  // Drops the pending update, so no paint is left over.
  ValidateRect(hwnd_, nullptr);
}

TEST_F(Painting, PaintReachesOnlyTheUpdateRegion) {
  // Counted before the paint, so that a brush or region left behind by painting shows up in the
  // comparison at the end.
  size_t objects = pl::GetLiveGdiObjectCount();
  RECT a{1, 1, 5, 5}, b{30, 10, 35, 15};
  InvalidateRect(hwnd_, &a, FALSE);
  InvalidateRect(hwnd_, &b, FALSE);
  g_paint = RGB(255, 0, 0);
  RunUntilIdle();
  EXPECT_EQ(At(1, 1), RGB(255, 0, 0));
  // Right and bottom edges are exclusive: (34, 14) is the last pixel of b, while (5, 5) below is
  // just outside a.
  EXPECT_EQ(At(34, 14), RGB(255, 0, 0));
  EXPECT_EQ(At(20, 8), RGB(255, 255, 255)) << "inside the bounding box, outside the region";
  EXPECT_EQ(At(5, 5), RGB(255, 255, 255));
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), objects);
}

// One scroll of the 40 by 20 client area with the expected region kind and bounding box. For
// "up_left" the moved pixels keep 37 by 16, and the uncovered part is an L of a right and a bottom
// strip: a complex region whose box is the whole client area.
struct ScrollCase {
  const char* name;
  int dx, dy;
  int kind;
  RECT box;  // of the uncovered region
};
class Scrolling : public Painting, public testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrolling, MovesPixelsAndInvalidatesWhatIsUncovered) {
  const ScrollCase& c = GetParam();
  Stripes();
  COLORREF before = At(20, 10);
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  RECT box{};
  // Without a scroll or clip rectangle the whole client area scrolls.
  EXPECT_EQ(ScrollWindowEx(hwnd_, c.dx, c.dy, nullptr, nullptr, uncovered, &box, SW_INVALIDATE), c.kind);
  EXPECT_EQ(box.left, c.box.left);
  EXPECT_EQ(box.top, c.box.top);
  EXPECT_EQ(box.right, c.box.right);
  EXPECT_EQ(box.bottom, c.box.bottom);
  // For "left" the pixel from (20, 10) is expected at (10, 10).
  EXPECT_EQ(At(20 + c.dx, 10 + c.dy), before) << "the pixel moved with the scroll";
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(hwnd_, update, FALSE);
  EXPECT_TRUE(EqualRgn(update, uncovered)) << "SW_INVALIDATE invalidates the uncovered region";
  // The uncovered region and the moved area together are the client area.
  HRGN moved = CreateRectRgn(c.dx, c.dy, 40 + c.dx, 20 + c.dy), all = CreateRectRgn(0, 0, 40, 20);
  CombineRgn(moved, moved, all, RGN_AND);
  // XOR equals the union only if the two parts don't overlap. An overlap would leave a hole and a
  // gap would stay open, so either makes the comparison with `all` fail.
  CombineRgn(moved, moved, uncovered, RGN_XOR);
  EXPECT_TRUE(EqualRgn(moved, all));
  for (HRGN r : {uncovered, update, moved, all}) DeleteObject(r);
  ValidateRect(hwnd_, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Directions, Scrolling,
                         testing::Values(ScrollCase{"left", -10, 0, SIMPLEREGION, {30, 0, 40, 20}},
                                         ScrollCase{"right", 7, 0, SIMPLEREGION, {0, 0, 7, 20}},
                                         ScrollCase{"down", 0, 5, SIMPLEREGION, {0, 0, 40, 5}},
                                         ScrollCase{"up_left", -3, -4, COMPLEXREGION, {0, 0, 40, 20}},
                                         ScrollCase{"none", 0, 0, NULLREGION, {0, 0, 0, 0}}),
                         [](const testing::TestParamInfo<ScrollCase>& i) { return std::string(i.param.name); });

TEST_F(Painting, ScrollInsideARectangleLeavesTheRestAlone) {
  Stripes();
  COLORREF outside = At(35, 10), source = At(15, 10);
  RECT r{5, 0, 25, 20};
  // The same rectangle scrolls and clips, so nothing is drawn left of x = 5. Column 15 lands on
  // 11, and columns 21 to 24 are uncovered: one rectangle, hence SIMPLEREGION.
  EXPECT_EQ(ScrollWindowEx(hwnd_, -4, 0, &r, &r, nullptr, nullptr, 0), SIMPLEREGION);
  EXPECT_EQ(At(11, 10), source);
  EXPECT_EQ(At(35, 10), outside);
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetUpdateRgn(hwnd_, update, FALSE), NULLREGION) << "nothing invalidated without SW_INVALIDATE";
  DeleteObject(update);
}

TEST_F(Painting, WindowRegionShapesWhatIsDrawn) {
  // On success the system owns the region passed in, so the test must not delete it. GetWindowRgn
  // fills a copy, which the test does delete.
  ASSERT_EQ(SetWindowRgn(hwnd_, CreateEllipticRgn(0, 0, 40, 20), FALSE), 1);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(hwnd_, copy), COMPLEXREGION);
  DeleteObject(copy);
  g_paint = RGB(0, 0, 255);
  // SetWindowRgn was told not to redraw, so the repaint has to be requested.
  InvalidateRect(hwnd_, nullptr, FALSE);
  RunUntilIdle();
  EXPECT_EQ(At(20, 10), RGB(0, 0, 255));
  EXPECT_EQ(At(0, 0), RGB(255, 255, 255)) << "the corner is outside the ellipse";
  SetWindowRgn(hwnd_, nullptr, FALSE);
}

// ---- Keyboard hooks ---------------------------------------------------------------------------------

std::vector<std::pair<int, WPARAM>> g_calls;
// The handles are kept globally because the hook procedures pass them to CallNextHookEx.
HHOOK g_first = nullptr, g_second = nullptr;

LRESULT OlderHook(int code, WPARAM wp, LPARAM lp) {
  g_calls.emplace_back(1, wp);
  return CallNextHookEx(g_first, code, wp, lp);
}
LRESULT NewerHook(int code, WPARAM wp, LPARAM lp) {
  g_calls.emplace_back(2, wp);
  // Returning nonzero without calling CallNextHookEx keeps F5 from both the older hook and the
  // window.
  if (code == HC_ACTION && wp == VK_F5) return 1;  // swallowed
  return CallNextHookEx(g_second, code, wp, lp);
}

TEST_F(Painting, KeyboardHooksSeeKeysNewestFirstAndMaySwallowThem) {
  // Key messages go to the focus window; without this Proc might not receive them.
  SetFocus(hwnd_);
  g_first = SetWindowsHookExW(WH_KEYBOARD, OlderHook, nullptr, GetCurrentThreadId());
  g_second = SetWindowsHookExW(WH_KEYBOARD, NewerHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(g_first, nullptr);
  ASSERT_NE(g_second, nullptr);
  g_calls.clear();
  g_keys.clear();
  pl::automation::KeyPress('A');
  RunUntilIdle();
  ASSERT_GE(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0], (std::pair<int, WPARAM>{2, 'A'}));
  EXPECT_EQ(g_calls[1], (std::pair<int, WPARAM>{1, 'A'}));
  // Proc records only WM_KEYDOWN, so one press gives one entry.
  EXPECT_EQ(g_keys, (std::vector<UINT>{'A'}));

  g_calls.clear();
  g_keys.clear();
  pl::automation::KeyPress(VK_F5);
  RunUntilIdle();
  EXPECT_TRUE(g_keys.empty()) << "the newer hook swallowed F5";
  EXPECT_EQ(g_calls.front(), (std::pair<int, WPARAM>{2, VK_F5}));

  EXPECT_TRUE(UnhookWindowsHookEx(g_second));
  // The handle became invalid with the first removal, so a second one must fail.
  EXPECT_FALSE(UnhookWindowsHookEx(g_second));
  g_calls.clear();
  // With the newer hook gone, F5 passes through the older hook and reaches the window.
  pl::automation::KeyPress(VK_F5);
  RunUntilIdle();
  EXPECT_EQ(g_keys, (std::vector<UINT>{VK_F5}));
  ASSERT_FALSE(g_calls.empty());
  EXPECT_EQ(g_calls.front().first, 1);
  EXPECT_TRUE(UnhookWindowsHookEx(g_first));

  // Thread id 0 asks for a hook on all threads.
  EXPECT_EQ(SetWindowsHookExW(WH_KEYBOARD, OlderHook, nullptr, 0), nullptr) << "global hooks are refused";
  EXPECT_EQ(SetWindowsHookExW(13, OlderHook, nullptr, GetCurrentThreadId()), nullptr);
}

}  // namespace
