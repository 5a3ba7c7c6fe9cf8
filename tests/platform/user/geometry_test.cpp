// Window and client rectangles, coordinate mapping, metrics and monitors.
#include <unistd.h>

#include <algorithm>

#include "pl/capture.h"
#include "user_test_util.h"

using namespace usertest;

namespace {
class WinGeometry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(RegisterRec(), 0); }
};
}  // namespace

TEST_F(WinGeometry, ClientAreaLeavesOutTheFrameOfEachStyle) {
  struct Case {
    DWORD style, exStyle;
    RECT insets;  // left, top, right, bottom
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, {8, 31, 8, 8}},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, {3, 26, 3, 3}},
      {WS_POPUP | WS_BORDER, 0, {1, 1, 1, 1}},
      {WS_POPUP, WS_EX_CLIENTEDGE, {2, 2, 2, 2}},
      {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, {0, 0, 17, 17}},
      {WS_POPUP, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    HWND h = MakeTop(100, 50, 400, 300, c.style, c.exStyle);
    ASSERT_TRUE(h);
    RECT w, cl;
    GetWindowRect(h, &w);
    GetClientRect(h, &cl);
    POINT o{0, 0};
    ClientToScreen(h, &o);
    EXPECT_EQ(o.x - w.left, c.insets.left) << std::hex << c.style;
    EXPECT_EQ(o.y - w.top, c.insets.top) << std::hex << c.style;
    EXPECT_EQ(w.right - (o.x + cl.right), c.insets.right) << std::hex << c.style;
    EXPECT_EQ(w.bottom - (o.y + cl.bottom), c.insets.bottom) << std::hex << c.style;
    if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
      RECT adj = cl;
      AdjustWindowRectEx(&adj, c.style, FALSE, c.exStyle);
      EXPECT_EQ(adj.right - adj.left, 400) << std::hex << c.style;
      EXPECT_EQ(adj.bottom - adj.top, 300) << std::hex << c.style;
    }
    DestroyWindow(h);
  }
}

TEST_F(WinGeometry, NestedChildrenMapBetweenCoordinateSystems) {
  HWND top = MakeTop(100, 100, 500, 400, WS_POPUP | WS_VISIBLE);
  HWND child = MakeChild(top, 1, 20, 30, 200, 100, WS_CHILD | WS_VISIBLE, WS_EX_CLIENTEDGE);
  HWND inner = MakeChild(child, 2, 5, 6, 50, 50);
  POINT p{1, 2};
  ClientToScreen(inner, &p);
  EXPECT_EQ(p.x, 100 + 20 + 2 + 5 + 1);
  EXPECT_EQ(p.y, 100 + 30 + 2 + 6 + 2);
  ScreenToClient(top, &p);
  EXPECT_EQ(p.x, 20 + 2 + 5 + 1);
  EXPECT_EQ(p.y, 30 + 2 + 6 + 2);
  POINT q{0, 0};
  MapWindowPoints(inner, top, &q, 1);
  EXPECT_EQ(q.x, 27);
  EXPECT_EQ(q.y, 38);
  RECT r;
  GetWindowRect(child, &r);
  EXPECT_EQ(r.left, 120);
  EXPECT_EQ(r.top, 130);
  EXPECT_EQ(WindowFromPoint(POINT{128, 139}), inner);
  EXPECT_EQ(WindowFromPoint(POINT{121, 131}), child);  // on the client edge
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{25, 35}), child);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{400, 300}), top);
  EXPECT_EQ(GetAncestor(inner, GA_ROOT), top);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), GetDesktopWindow());
  EXPECT_TRUE(IsChild(top, inner));
  EXPECT_FALSE(IsChild(child, top));
}

TEST_F(WinGeometry, SystemMetricsHaveDesktopValuesAt96Dpi) {
  struct Case {
    int index, value;
  } cases[] = {{SM_CXSCREEN, 1920}, {SM_CYSCREEN, 1080}, {SM_CXVSCROLL, 17}, {SM_CYHSCROLL, 17},
               {SM_CYVSCROLL, 17},  {SM_CXHSCROLL, 17},  {SM_CXEDGE, 2},      {SM_CYCAPTION, 23},
               {SM_CXSMICON, 16},   {SM_CXICON, 32},     {SM_CXBORDER, 1},    {SM_CXFRAME, 4},
               {SM_CYMENU, 20},     {SM_CXDOUBLECLK, 4}, {SM_CMONITORS, 1},   {SM_SWAPBUTTON, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetSystemMetrics(c.index), c.value) << c.index;
  EXPECT_EQ(GetDpiForSystem(), 96u);
  EXPECT_EQ(GetSystemMetricsForDpi(SM_CXVSCROLL, 144), 26);
}

TEST_F(WinGeometry, OneMonitorWithTheTaskBarOutOfItsWorkArea) {
  HWND on = MakeTop(100, 100, 200, 200, WS_POPUP);
  HWND off = MakeTop(5000, 5000, 200, 200, WS_POPUP);
  HMONITOR m = MonitorFromWindow(on, MONITOR_DEFAULTTONULL);
  ASSERT_TRUE(m);
  EXPECT_EQ(MonitorFromWindow(off, MONITOR_DEFAULTTONULL), nullptr);
  EXPECT_EQ(MonitorFromWindow(off, MONITOR_DEFAULTTONEAREST), m);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(m, &mi));
  EXPECT_EQ(mi.rcMonitor.right, 1920);
  EXPECT_EQ(mi.rcMonitor.bottom, 1080);
  EXPECT_EQ(mi.rcWork.bottom, 1040);
  EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
  EXPECT_EQ(GetDpiForWindow(on), 96u);
}

TEST_F(WinGeometry, EnumWindowsListsTopLevelWindowsOfThisProcess) {
  HWND a = MakeTop(0, 0, 10, 10, WS_POPUP);
  HWND b = MakeTop(0, 0, 10, 10, WS_POPUP | WS_VISIBLE);
  MakeChild(b, 1, 0, 0, 5, 5);
  std::vector<HWND> seen;
  EnumWindows(
      [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&seen));
  EXPECT_EQ(seen, (std::vector<HWND>{b, a}));  // newest on top
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
  EXPECT_EQ(GetWindowThreadProcessId(nullptr, &pid), 0u);
}

TEST_F(WinGeometry, WindowLongsAndClassData) {
  HWND h = MakeTop(0, 0, 10, 10, WS_POPUP);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0);
  SetWindowLongPtrW(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 1234);
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_POPUP);
  wchar_t name[16];
  EXPECT_EQ(GetClassNameW(h, name, 16), 3);
  EXPECT_STREQ(name, L"Rec");
  SetLastError(0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 0);  // no extra bytes
  EXPECT_EQ(GetLastError(), 1413u);
  SetWindowTextW(h, L"new text");
  EXPECT_EQ(GetWindowTextLengthW(h), 8);
  wchar_t small[4];
  EXPECT_EQ(GetWindowTextW(h, small, 4), 3);
  EXPECT_STREQ(small, L"new");
}

TEST_F(WinGeometry, TheCaptionIsHitJustInsideTheFrameOfEachStyle) {
  const int cap = GetSystemMetrics(SM_CYCAPTION);
  struct Case {
    const char* name;
    DWORD style;
    int frame;
  };
  const Case cases[] = {
      {"fixed frame", WS_POPUP | WS_CAPTION | WS_VISIBLE, GetSystemMetrics(SM_CXDLGFRAME)},
      {"thick frame", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE,
       GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER)},
  };
  for (const Case& c : cases) {
    HWND w = MakeTop(100, 100, 300, 200, c.style);
    auto hit = [&](int y) {
      return SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(250, static_cast<WORD>(100 + y)));
    };
    EXPECT_NE(hit(c.frame - 1), HTCAPTION) << c.name;
    EXPECT_EQ(hit(c.frame), HTCAPTION) << c.name;
    EXPECT_EQ(hit(c.frame + cap - 1), HTCAPTION) << c.name;
    EXPECT_EQ(hit(c.frame + cap), HTCLIENT) << c.name;
    DestroyWindow(w);
  }
}

namespace {

// The pixels of `colour` inside `r` (window coordinates) of a window's picture.
int Ink(const pl::Surface& s, const RECT& r, COLORREF colour) {
  int n = 0;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(s.height, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(s.width, r.right); ++x) {
      const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
      n += RGB(p[0], p[1], p[2]) == colour;
    }
  return n;
}

}  // namespace

// A caption with a window menu ends in its close, maximise and minimise boxes, SM_CXSIZE wide
// each, right to left, at every DPI: each is hit as its box, draws its glyph (a cross, a square,
// a line, a square's size of 10 pixels at 96 DPI) in the caption text's colour, and a click on it
// closes, maximises or restores, and minimises the window. A box the style leaves out is drawn
// grey and does nothing; without either box only the close box is there.
TEST_F(WinGeometry, CaptionBoxesAreHitDrawnAndClickedAtEachDpi) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    const int frame = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    const int box = GetSystemMetrics(SM_CXSIZE), cap = GetSystemMetrics(SM_CYCAPTION);
    const int size = MulDiv(10, dpi, 96);
    HWND w = MakeTop(100, 100, 500, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT wr{};
    GetWindowRect(w, &wr);
    // The boxes in window coordinates, close first.
    auto boxAt = [&](int i) {
      const int right = (wr.right - wr.left) - frame - i * box;
      return RECT{right - box, frame, right, frame + cap};
    };
    auto hit = [&](const RECT& r) {
      return SendMessageW(w, WM_NCHITTEST, 0,
                          MAKELPARAM(static_cast<WORD>(wr.left + (r.left + r.right) / 2),
                                     static_cast<WORD>(wr.top + (r.top + r.bottom) / 2)));
    };
    EXPECT_EQ(hit(boxAt(0)), HTCLOSE);
    EXPECT_EQ(hit(boxAt(1)), HTMAXBUTTON);
    EXPECT_EQ(hit(boxAt(2)), HTMINBUTTON);
    EXPECT_EQ(hit(boxAt(3)), HTCAPTION);

    pl::Surface s;
    ASSERT_TRUE(pl::CaptureWindow(w, &s));
    const COLORREF ink = GetSysColor(COLOR_CAPTIONTEXT);
    // The cross: both diagonals of the square, crossing at its middle.
    const int cross = Ink(s, boxAt(0), ink);
    EXPECT_GE(cross, 2 * size - 1);
    EXPECT_LE(cross, 2 * size * std::max(1, dpi / 96));
    EXPECT_EQ(Ink(s, boxAt(1), ink), 4 * size - 4) << "the square's outline";
    EXPECT_EQ(Ink(s, boxAt(2), ink), size) << "the line";
    const RECT middle = boxAt(1);
    const int cx = (middle.left + middle.right) / 2, cy = (middle.top + middle.bottom) / 2;
    EXPECT_EQ(Ink(s, RECT{cx - 2, cy - 2, cx + 2, cy + 2}, ink), 0) << "the square is hollow";
    EXPECT_EQ(Ink(s, boxAt(3), ink), 0) << "the title is short";

    // Clicks: maximise, restore (the box then shows two squares), minimise, close.
    auto click = [&](int i) {
      GetWindowRect(w, &wr);
      const RECT r = boxAt(i);
      const POINT at{wr.left + (r.left + r.right) / 2, wr.top + (r.top + r.bottom) / 2};
      pl::automation::MouseDown(pl::automation::Button::Left, at);
      pl::automation::MouseUp(pl::automation::Button::Left, at);
      pl::automation::RunUntilIdle();
    };
    click(1);
    EXPECT_TRUE(IsZoomed(w));
    ASSERT_TRUE(pl::CaptureWindow(w, &s));
    GetWindowRect(w, &wr);
    EXPECT_GT(Ink(s, boxAt(1), ink), 4 * size - 4) << "the restore glyph";
    click(1);
    EXPECT_FALSE(IsZoomed(w));
    click(2);
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_RESTORE);
    click(0);
    EXPECT_FALSE(IsWindow(w));

    // Only a minimise box: the maximise box is there, grey, and a click on it does nothing.
    HWND m = MakeTop(100, 100, 500, 300, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_VISIBLE);
    GetWindowRect(m, &wr);
    w = m;
    ASSERT_TRUE(pl::CaptureWindow(m, &s));
    EXPECT_EQ(Ink(s, boxAt(1), GetSysColor(COLOR_GRAYTEXT)), 4 * size - 4);
    click(1);
    EXPECT_FALSE(IsZoomed(m));
    DestroyWindow(m);
    // No minimise or maximise box: the close box alone.
    HWND c = MakeTop(100, 100, 500, 300, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE);
    GetWindowRect(c, &wr);
    w = c;
    EXPECT_EQ(hit(boxAt(0)), HTCLOSE);
    EXPECT_EQ(hit(boxAt(1)), HTCAPTION);
    DestroyWindow(c);
  }
  pl::SetDisplayDpi(96, 96);
}

// When the display's DPI changes, every window's frame follows the new metrics at once and each
// top-level window is offered its rectangle scaled about its top left corner (WM_DPICHANGED,
// the new DPI in both halves of wParam); one that leaves the offer keeps its size. Its child
// windows are told after it (WM_DPICHANGED_AFTERPARENT).
TEST_F(WinGeometry, ADpiChangeRescalesFramesAndOffersTopLevelWindowsAScaledRectangle) {
  HWND top = MakeTop(50, 60, 400, 300, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND child = MakeChild(top, 1, 10, 10, 200, 100, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_THICKFRAME);
  HWND grandchild = MakeChild(child, 2, 5, 5, 50, 20, WS_CHILD | WS_VISIBLE);
  std::vector<std::pair<WPARAM, RECT>> offers;
  std::vector<HWND> told;  // the windows told after the top-level one, in order
  CurrentHook() = [&](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    if (msg == WM_DPICHANGED) {
      EXPECT_EQ(h, top);
      EXPECT_TRUE(told.empty()) << "the top-level window first";
      offers.emplace_back(wp, *reinterpret_cast<const RECT*>(lp));
    }
    if (msg == WM_DPICHANGED_AFTERPARENT) told.push_back(h);
    return false;
  };
  pl::SetDisplayDpi(144, 144);
  CurrentHook() = nullptr;
  EXPECT_EQ(told, (std::vector<HWND>{child, grandchild})) << "each child after its parent";
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].first, MAKEWPARAM(144, 144));
  const RECT offered{50, 60, 50 + 600, 60 + 450};
  EXPECT_TRUE(EqualRect(&offers[0].second, &offered));
  RECT r{}, c{};
  GetWindowRect(top, &r);
  const RECT kept{50, 60, 450, 360};
  EXPECT_TRUE(EqualRect(&r, &kept)) << "DefWindowProc leaves the offer";
  // The frames' client areas follow the metrics at 144 DPI.
  GetClientRect(top, &c);
  EXPECT_EQ(c.right, 400 - 2 * (GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER)));
  EXPECT_EQ(c.bottom, 300 - 2 * (GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER)) -
                          GetSystemMetrics(SM_CYCAPTION));
  GetClientRect(child, &c);
  EXPECT_EQ(c.bottom, 100 - 2 * (GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER)) -
                          GetSystemMetrics(SM_CYCAPTION));
  pl::SetDisplayDpi(96, 96);
  GetClientRect(top, &c);
  EXPECT_EQ(c.bottom, 300 - 16 - 23);
  DestroyWindow(top);
}
