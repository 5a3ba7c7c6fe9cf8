// Invalidation, update regions, WM_PAINT/WM_ERASEBKGND, and the pixels of the backing surface.
#include <cstring>

#include "pl/capture.h"
#include "pl/internal/surface.h"
#include "user_test_util.h"

using namespace usertest;
using pl::automation::RunUntilIdle;

namespace {
class WinPainting : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(RegisterRec(), 0); }
};

HBRUSH SysBrush(int index) { return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1)); }

// The RGB of a pixel of the top-level surface holding hwnd, in hwnd's client coordinates.
COLORREF PixelAt(HWND hwnd, int x, int y) {
  pl::Surface* s = pl::automation::WindowSurface(hwnd);
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  HWND root = GetAncestor(hwnd, GA_ROOT);
  RECT r;
  GetWindowRect(root, &r);
  int sx = p.x - r.left, sy = p.y - r.top;
  const uint8_t* px = s->pixels.data() + (static_cast<size_t>(sy) * s->width + sx) * 3;
  return RGB(px[0], px[1], px[2]);
}
}  // namespace

TEST_F(WinPainting, InvalidRectanglesAccumulateUntilBeginPaint) {
  HWND h = MakeTop(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
  RunUntilIdle();
  RECT r;
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  RECT a{10, 10, 20, 20}, b{50, 60, 70, 80};
  InvalidateRect(h, &a, FALSE);
  InvalidateRect(h, &b, FALSE);
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 80);
  PAINTSTRUCT ps;
  std::vector<PAINTSTRUCT> paints;
  CurrentHook() = [&](HWND hw, UINT m, WPARAM, LPARAM, LRESULT* res) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT p;
    BeginPaint(hw, &p);
    paints.push_back(p);
    EndPaint(hw, &p);
    *res = 0;
    return true;
  };
  Log().clear();
  RunUntilIdle();
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].rcPaint.left, 10);
  EXPECT_EQ(paints[0].rcPaint.top, 10);
  EXPECT_EQ(paints[0].rcPaint.right, 70);
  EXPECT_EQ(paints[0].rcPaint.bottom, 80);
  EXPECT_FALSE(paints[0].fErase);
  EXPECT_TRUE(Of(WM_ERASEBKGND).empty());
  EXPECT_FALSE(GetUpdateRect(h, &r, FALSE));
  (void)ps;
}

TEST_F(WinPainting, EraseIsAskedOnlyWhenRequestedAndValidateRemovesParts) {
  HWND h = MakeTop(0, 0, 300, 300, WS_POPUP | WS_VISIBLE);
  RunUntilIdle();
  RECT all{0, 0, 300, 300}, left{0, 0, 150, 300};
  InvalidateRect(h, &all, TRUE);
  ValidateRect(h, &left);
  RECT r;
  ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
  EXPECT_EQ(r.left, 150);
  Log().clear();
  RunUntilIdle();
  EXPECT_EQ(Names(Messages({WM_PAINT, WM_ERASEBKGND}, h)), "PAINT ERASEBKGND");
  Log().clear();
  UpdateWindow(h);  // nothing to paint
  EXPECT_TRUE(Of(WM_PAINT).empty());
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);  // paints at once, without the loop
  EXPECT_EQ(Of(WM_PAINT).size(), 1u);
}

TEST_F(WinPainting, HiddenWindowsAreNotPainted) {
  HWND h = MakeTop(0, 0, 300, 300, WS_POPUP);
  InvalidateRect(h, nullptr, TRUE);
  Log().clear();
  RunUntilIdle();
  EXPECT_TRUE(Of(WM_PAINT).empty());
  ShowWindow(h, SW_SHOWNA);
  RunUntilIdle();
  EXPECT_EQ(Of(WM_PAINT, h).size(), 1u);
}

TEST_F(WinPainting, ClipChildrenDecidesWhetherChildrenAreInvalidatedWithTheParent) {
  for (DWORD clip : {0u, static_cast<unsigned>(WS_CLIPCHILDREN)}) {
    HWND top = MakeTop(0, 0, 300, 300, WS_POPUP | WS_VISIBLE | clip);
    HWND child = MakeChild(top, 1, 10, 10, 50, 50);
    RunUntilIdle();
    Log().clear();
    InvalidateRect(top, nullptr, TRUE);
    RunUntilIdle();
    EXPECT_EQ(Of(WM_PAINT, top).size(), 1u);
    EXPECT_EQ(Of(WM_PAINT, child).size(), clip ? 0u : 1u) << clip;
    if (!clip) {
      // The parent is painted before its child.
      EXPECT_EQ(Names(Messages({WM_PAINT})), "PAINT PAINT");
      EXPECT_EQ(Of(WM_PAINT)[0].hwnd, top);
    }
    DestroyWindow(top);
  }
}

TEST_F(WinPainting, BackgroundsFillTheSurfaceAndClipChildrenKeepsChildPixels) {
  ASSERT_NE(RegisterRec(CS_HREDRAW | CS_VREDRAW, SysBrush(COLOR_BTNFACE), nullptr, L"Face"), 0);
  ASSERT_NE(RegisterRec(0, SysBrush(COLOR_HIGHLIGHT), nullptr, L"Blue"), 0);
  HWND top = CreateWindowExW(0, L"Face", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 100, 200, 150, nullptr,
                             nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, L"Blue", L"", WS_CHILD | WS_VISIBLE, 20, 20, 40, 30, top, nullptr, nullptr, nullptr);
  ASSERT_TRUE(top && child);
  pl::automation::PaintNow(top);
  const COLORREF face = GetSysColor(COLOR_BTNFACE), blue = GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(PixelAt(top, 5, 5), face);
  EXPECT_EQ(PixelAt(child, 0, 0), blue);
  EXPECT_EQ(PixelAt(child, 39, 29), blue);
  EXPECT_EQ(PixelAt(top, 60, 20), face);
  // Repainting the parent alone leaves the child's pixels alone.
  InvalidateRect(top, nullptr, TRUE);
  RunUntilIdle();
  EXPECT_EQ(PixelAt(child, 10, 10), blue);
  RECT inSurface = pl::automation::WindowRectInSurface(child);
  EXPECT_EQ(inSurface.left, 20);
  EXPECT_EQ(inSurface.right, 60);
  EXPECT_EQ(pl::automation::WindowSurface(child), pl::automation::WindowSurface(top));
  EXPECT_EQ(pl::automation::WindowSurface(top)->width, 200);
}

// A top-level window's pixels are made by the first drawing on it or reading of it; made,
// moved, sized and measured through a DC it has none, and reads as white at its size.
TEST_F(WinPainting, AWindowNothingDrawsOnHasNoPixelsAndReadsWhite) {
  HWND top = MakeTop(10, 10, 200, 150, WS_POPUP | WS_CLIPCHILDREN);
  MakeChild(top, 1, 10, 10, 50, 40);
  SetWindowPos(top, nullptr, 20, 30, 240, 160, SWP_NOZORDER | SWP_NOACTIVATE);
  HDC dc = GetDC(top);
  SIZE extent{};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, L"Measure", 7, &extent));
  ReleaseDC(top, dc);
  RunUntilIdle();
  EXPECT_FALSE(pl::automation::WindowPixelsMade(top));
  pl::Surface* s = pl::automation::WindowSurface(top);
  ASSERT_NE(s, nullptr);
  EXPECT_TRUE(pl::automation::WindowPixelsMade(top));
  EXPECT_EQ(s->width, 240);
  EXPECT_EQ(s->height, 160);
  EXPECT_EQ(s->pixels, std::vector<uint8_t>(size_t{240} * 160 * 3, 0xFF));
  DestroyWindow(top);
}

// Drawing through a DC taken before the pixels were made, with a child kept out of the parent's
// drawing (WS_CLIPCHILDREN), gives the bytes of the same drawing over pixels made beforehand.
TEST_F(WinPainting, DrawingOnAWindowWithoutPixelsGivesTheBytesOfAWindowWithThem) {
  std::vector<uint8_t> result[2];
  for (int made = 0; made < 2; ++made) {
    // Shown but not painted yet: nothing has drawn on it.
    HWND top = MakeTop(10, 10, 200, 150, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND child = MakeChild(top, 1, 10, 10, 50, 40);
    if (made) {
      ASSERT_NE(pl::automation::WindowSurface(top), nullptr);
    }
    EXPECT_EQ(pl::automation::WindowPixelsMade(top), made == 1);
    HDC dc = GetDC(top);
    RECT all{0, 0, 200, 150};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(top, dc);
    EXPECT_TRUE(pl::automation::WindowPixelsMade(top));
    EXPECT_EQ(PixelAt(top, 5, 5), RGB(0, 0, 0));
    EXPECT_EQ(PixelAt(child, 3, 3), RGB(255, 255, 255));
    result[made] = pl::automation::WindowSurface(top)->pixels;
    DestroyWindow(top);
  }
  EXPECT_EQ(result[0], result[1]);
}

// Repainting a window's frame draws the frame again and leaves every pixel of the client area
// as it was, children and a child reaching past the client area included; the frame's pixels
// are those of the first paint. With a client area that covers part of where the frame is
// drawn (a window's own WM_NCCALCSIZE), the frame is drawn only outside it.
TEST_F(WinPainting, RepaintingTheFrameLeavesTheClientAreaAsItWas) {
  const COLORREF clientColour = RGB(30, 160, 90), childColour = RGB(200, 40, 120);
  for (bool ownClient : {false, true}) {
    SCOPED_TRACE(ownClient ? "client area set by the window" : "client area of the frame");
    // One pixel in from the window's edges: over the borders and the caption.
    auto ownClientArea = [&](UINT m, WPARAM wp, LPARAM lp, LRESULT* res) {
      if (m != WM_NCCALCSIZE || !ownClient || !wp) return false;
      InflateRect(&reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0], -1, -1);
      *res = 0;
      return true;
    };
    CurrentHook() = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT* res) { return ownClientArea(m, wp, lp, res); };
    HWND top = MakeTop(30, 20, 260, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL,
                       WS_EX_CLIENTEDGE);
    RECT client;
    GetClientRect(top, &client);
    HWND inner = MakeChild(top, 1, 10, 10, 60, 40);
    // Reaches past the client area's right edge, over the frame.
    HWND past = MakeChild(top, 2, client.right - 20, 50, 60, 30);
    RunUntilIdle();
    const std::vector<uint8_t> first = pl::automation::WindowSurface(top)->pixels;
    // Paint the frame black, then the client area and the children in colours of their own.
    HDC whole = GetWindowDC(top);
    RECT all{0, 0, 260, 200};
    FillRect(whole, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(top, whole);
    auto fill = [](HWND h, COLORREF c) {
      HDC dc = GetDC(h);
      RECT r;
      GetClientRect(h, &r);
      HBRUSH b = CreateSolidBrush(c);
      FillRect(dc, &r, b);
      DeleteObject(b);
      ReleaseDC(h, dc);
    };
    fill(top, clientColour);
    fill(inner, childColour);
    fill(past, childColour);
    const std::vector<uint8_t> before = pl::automation::WindowSurface(top)->pixels;
    // Only the frame is drawn: the client area's paint draws nothing.
    CurrentHook() = [&](HWND h, UINT m, WPARAM wp, LPARAM lp, LRESULT* res) {
      if (ownClientArea(m, wp, lp, res)) return true;
      if (m == WM_ERASEBKGND) {
        *res = 1;
        return true;
      }
      if (m != WM_PAINT) return false;
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      *res = 0;
      return true;
    };
    SetWindowPos(top, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    RunUntilIdle();
    const pl::Surface* s = pl::automation::WindowSurface(top);
    // Inside the client area (surface coordinates) the pixels of `before`, outside those of `first`.
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    RECT window;
    GetWindowRect(top, &window);
    const RECT inside{origin.x - window.left, origin.y - window.top, origin.x - window.left + client.right,
                      origin.y - window.top + client.bottom};
    size_t wrong = 0, firstWrong = s->pixels.size();
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) {
        const POINT p{x, y};
        const size_t i = (static_cast<size_t>(y) * s->width + x) * 3;
        const std::vector<uint8_t>& expect = PtInRect(&inside, p) ? before : first;
        if (std::memcmp(&s->pixels[i], &expect[i], 3) != 0) {
          if (!wrong) firstWrong = i / 3;
          ++wrong;
        }
      }
    EXPECT_EQ(wrong, 0u) << "first at pixel " << firstWrong % s->width << "," << firstWrong / s->width;
    EXPECT_EQ(PixelAt(top, 100, 100), clientColour);
    EXPECT_EQ(PixelAt(inner, 5, 5), childColour);
    EXPECT_EQ(PixelAt(past, 5, 5), childColour);
    CurrentHook() = nullptr;
    DestroyWindow(top);
  }
}

TEST_F(WinPainting, GrowingAWindowRepaintsWhatItsClassAsks) {
  struct Case {
    UINT style;
    RECT expect;
  } cases[] = {{0, {200, 0, 300, 150}}, {CS_HREDRAW | CS_VREDRAW, {0, 0, 300, 150}}};
  int n = 0;
  for (const Case& c : cases) {
    std::wstring name = L"Grow" + std::to_wstring(n++);
    ASSERT_NE(RegisterRec(c.style, nullptr, nullptr, name.c_str()), 0);
    HWND h = CreateWindowExW(0, name.c_str(), L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr, nullptr,
                             nullptr);
    RunUntilIdle();
    MoveWindow(h, 0, 0, 300, 150, TRUE);
    RECT r;
    ASSERT_TRUE(GetUpdateRect(h, &r, FALSE));
    EXPECT_TRUE(EqualRect(&r, &c.expect)) << c.style << ": " << r.left << "," << r.top << "," << r.right << ","
                                          << r.bottom;
    DestroyWindow(h);
  }
}

TEST_F(WinPainting, AClientEdgeFillsItsWholeInsetAtEachDpiAndLeavesNothingBehindWhenItMoves) {
  ASSERT_NE(RegisterRec(0, SysBrush(COLOR_WINDOW), nullptr, L"White"), 0);
  const COLORREF white = GetSysColor(COLOR_WINDOW);
  for (int dpi : {96, 144, 192}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(96, 96);
    HWND top = CreateWindowExW(0, L"White", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(WS_EX_CLIENTEDGE, L"White", L"", WS_CHILD | WS_VISIBLE, 40, 40, 120, 90, top, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(top && child);
    pl::automation::PaintNow(top);
    // At the new DPI the edge is wider; the pane then moves a pixel up and left and shrinks, so
    // that its new inset lies over where the old edge was drawn.
    pl::SetDisplayDpi(dpi, dpi);
    SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    MoveWindow(child, 39, 39, 100, 80, TRUE);
    RunUntilIdle();
    const int edge = GetSystemMetrics(SM_CXEDGE);
    POINT origin{0, 0};
    ClientToScreen(child, &origin);
    RECT window{};
    GetWindowRect(child, &window);
    ASSERT_EQ(origin.x - window.left, edge);
    ASSERT_EQ(origin.y - window.top, edge);
    // Each line of the inset, across the middle of each side: one line of shadow (top, left)
    // or highlight (bottom, right) outside, the rest dark shadow or light.
    for (int d = 0; d < edge; ++d) {
      SCOPED_TRACE(d);
      const COLORREF topLeft = GetSysColor(d == 0 ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW);
      const COLORREF bottomRight = GetSysColor(d == 0 ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT);
      EXPECT_EQ(PixelAt(top, 89, 39 + d), topLeft);
      EXPECT_EQ(PixelAt(top, 39 + d, 79), topLeft);
      EXPECT_EQ(PixelAt(top, 89, 118 - d), bottomRight);
      EXPECT_EQ(PixelAt(top, 138 - d, 79), bottomRight);
    }
    // Its client is white, and so is the parent around it, where the old edge was.
    int wrong = 0;
    for (int y = 20; y < 160; ++y)
      for (int x = 20; x < 180; ++x) {
        const bool inWindow = x >= 39 && x < 139 && y >= 39 && y < 119;
        const bool inClient = x >= 39 + edge && x < 139 - edge && y >= 39 + edge && y < 119 - edge;
        if ((inClient || !inWindow) && PixelAt(top, x, y) != white) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    DestroyWindow(top);
  }
  pl::SetDisplayDpi(96, 96);
}
