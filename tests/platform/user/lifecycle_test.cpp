// Creation and destruction of windows: the messages and their order, handles and live counts.
#include "user_test_util.h"

using namespace usertest;

namespace {
// Used purely as a filter: the names come out in the order logged, not in the order listed here.
// The two destruction messages are included so that an unexpected teardown during creation would
// show up in the compared text.
const std::vector<UINT> kCreateMsgs = {WM_GETMINMAXINFO, WM_NCCREATE,        WM_NCCALCSIZE,        WM_CREATE,
                                       WM_SIZE,          WM_MOVE,            WM_SHOWWINDOW,        WM_WINDOWPOSCHANGING,
                                       WM_WINDOWPOSCHANGED, WM_ACTIVATEAPP,  WM_NCACTIVATE,        WM_ACTIVATE,
                                       WM_SETFOCUS,      WM_DESTROY,         WM_NCDESTROY};

// Registration has to succeed afresh for every test, and a second one returns 0, so the class must
// not survive from the test before. The tests create windows of this class, then compare the
// logged messages and handle state with what is expected.
class WinLifecycle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(RegisterRec(), 0); }
};
}  // namespace

TEST_F(WinLifecycle, VisibleTopLevelWindowGetsTheCreationSequence) {
  HWND h = MakeTop(100, 100, 400, 300);
  ASSERT_TRUE(h);
  // The activation messages fall between WINDOWPOSCHANGING and WINDOWPOSCHANGED, because the
  // window is activated while the position change that shows it is still under way.
  EXPECT_EQ(Names(Messages(kCreateMsgs, h)),
            "GETMINMAXINFO NCCREATE NCCALCSIZE CREATE SIZE MOVE SHOWWINDOW WINDOWPOSCHANGING ACTIVATEAPP "
            "NCACTIVATE ACTIVATE SETFOCUS WINDOWPOSCHANGED");
  // WM_SIZE carries the client size, WM_MOVE the client origin.
  RECT c;
  GetClientRect(h, &c);
  auto size = Of(WM_SIZE, h).at(0);
  EXPECT_EQ(size.wParam, SIZE_RESTORED);
  EXPECT_EQ(LOWORD(size.lParam), c.right);
  EXPECT_EQ(HIWORD(size.lParam), c.bottom);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  auto move = Of(WM_MOVE, h).at(0);
  EXPECT_EQ(LOWORD(move.lParam), origin.x);
  EXPECT_EQ(HIWORD(move.lParam), origin.y);
  EXPECT_EQ(GetActiveWindow(), h);
  EXPECT_EQ(GetFocus(), h);
  wchar_t text[16];
  EXPECT_EQ(GetWindowTextW(h, text, 16), 3);
  EXPECT_STREQ(text, L"top");
}

TEST_F(WinLifecycle, HiddenChildGetsNoShowOrActivationMessages) {
  HWND top = MakeTop(0, 0, 300, 200);
  // Drops the parent's own creation messages, leaving what the child's creation causes.
  Log().clear();
  HWND child = MakeChild(top, 7, 10, 10, 50, 50, WS_CHILD);
  ASSERT_TRUE(child);
  EXPECT_EQ(Names(Messages(kCreateMsgs, child)), "NCCREATE NCCALCSIZE CREATE SIZE MOVE");
  auto notify = Of(WM_PARENTNOTIFY, top);
  ASSERT_EQ(notify.size(), 1u);
  // WM_PARENTNOTIFY packs the event into the low word of wParam and the child's id, 7 here, into
  // the high word; lParam is the child's handle.
  EXPECT_EQ(LOWORD(notify[0].wParam), WM_CREATE);
  EXPECT_EQ(HIWORD(notify[0].wParam), 7);
  EXPECT_EQ(reinterpret_cast<HWND>(notify[0].lParam), child);
  EXPECT_FALSE(IsWindowVisible(child));
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetDlgItem(top, 7), child);
}

TEST_F(WinLifecycle, CreateFailsWhenWmCreateAnswersMinusOne) {
  CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_CREATE) return false;
    *r = -1;
    return true;
  };
  EXPECT_EQ(MakeTop(0, 0, 100, 100), nullptr);
  // The window already exists when WM_CREATE is answered, so refusing there runs the full teardown
  // with both destruction messages.
  EXPECT_EQ(Names(Messages({WM_CREATE, WM_DESTROY, WM_NCDESTROY})), "CREATE DESTROY NCDESTROY");
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
}

TEST_F(WinLifecycle, CreateFailsWhenWmNcCreateRefuses) {
  CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_NCCREATE) return false;
    *r = FALSE;
    return true;
  };
  EXPECT_EQ(MakeTop(0, 0, 100, 100), nullptr);
  // Refusing at WM_NCCREATE is earlier: WM_CREATE is never sent, and neither is its counterpart
  // WM_DESTROY, but WM_NCDESTROY still comes.
  EXPECT_EQ(Names(Messages({WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY})), "NCCREATE NCDESTROY");
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
}

TEST_F(WinLifecycle, ChildStyleNeedsAParentAndClassMustExist) {
  // Clearing the error first ensures that the code checked below was set by the failing call.
  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, L"Rec", L"", WS_CHILD, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), 1406u);
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  // The fixture has already registered the class, so this second attempt must fail.
  EXPECT_EQ(RegisterRec(), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
}

TEST_F(WinLifecycle, DestroySendsDestroyTopDownAndNcDestroyBottomUp) {
  HWND top = MakeTop(0, 0, 300, 200);
  HWND a = MakeChild(top, 1, 0, 0, 10, 10);
  HWND b = MakeChild(top, 2, 20, 0, 10, 10);
  HWND aa = MakeChild(a, 3, 0, 0, 5, 5);
  // `top` is passed as owner, not as parent: the popup is a top-level window that goes away with
  // its owner.
  HWND popup = MakeTop(50, 50, 50, 50, WS_POPUP | WS_VISIBLE, 0, top);
  // The five are `top`, its children `a` and `b`, the grandchild `aa`, and the owned popup.
  EXPECT_EQ(pl::automation::LiveWindowCount(), 5);
  Log().clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, UINT>> seen;
  for (const Logged& l : Log())
    if (l.msg == WM_DESTROY || l.msg == WM_NCDESTROY) seen.emplace_back(l.hwnd, l.msg);
  // The owned popup is finished completely before its owner starts. Then WM_DESTROY runs parent
  // before child (top, a, aa, b), and WM_NCDESTROY runs child before parent (aa, a, b, top), so a
  // parent is still there while its children end.
  std::vector<std::pair<HWND, UINT>> want = {{popup, WM_DESTROY}, {popup, WM_NCDESTROY}, {top, WM_DESTROY},
                                             {a, WM_DESTROY},     {aa, WM_DESTROY},      {b, WM_DESTROY},
                                             {aa, WM_NCDESTROY},  {a, WM_NCDESTROY},     {b, WM_NCDESTROY},
                                             {top, WM_NCDESTROY}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
  for (HWND h : {top, a, b, aa, popup}) EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WinLifecycle, DestroyedHandleIsInvalidEvenWhenItsSlotIsReused) {
  HWND first = MakeTop(0, 0, 100, 100, WS_POPUP);
  ASSERT_TRUE(DestroyWindow(first));
  // Created with the same arguments straight after the destruction, which gives the old slot a
  // chance to be used again; the handle value must differ even so.
  HWND second = MakeTop(0, 0, 100, 100, WS_POPUP);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  EXPECT_FALSE(IsWindow(first));
  SetLastError(0);
  RECT r;
  EXPECT_FALSE(GetWindowRect(first, &r));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // Posting to the dead handle must fail rather than reach the second window.
  EXPECT_FALSE(PostMessageW(first, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(DestroyWindow(first));
}

TEST_F(WinLifecycle, MoveAndSizeSendMoveAndSizeThroughWindowPosChanged) {
  // The rows build on each other, each moving the child from where the row before left it. The
  // first repeats the creation rectangle, so neither MOVE nor SIZE follows; the second changes
  // only the position, the third only the width, the last both. NCCALCSIZE appears only where the
  // size changes.
  struct Case {
    int x, y, w, h;
    const char* want;
  } cases[] = {
      {10, 10, 200, 100, "WINDOWPOSCHANGING WINDOWPOSCHANGED"},
      {30, 40, 200, 100, "WINDOWPOSCHANGING WINDOWPOSCHANGED MOVE"},
      {30, 40, 250, 100, "WINDOWPOSCHANGING NCCALCSIZE WINDOWPOSCHANGED SIZE"},
      {0, 0, 100, 50, "WINDOWPOSCHANGING NCCALCSIZE WINDOWPOSCHANGED MOVE SIZE"},
  };
  HWND top = MakeTop(0, 0, 400, 400);
  HWND child = MakeChild(top, 1, 10, 10, 200, 100);
  for (const Case& c : cases) {
    Log().clear();
    MoveWindow(child, c.x, c.y, c.w, c.h, TRUE);
    EXPECT_EQ(Names(Messages({WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, child)),
              c.want)
        << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
  RECT r;
  GetClientRect(child, &r);
  // The child has no frame, so its client area is the full 100 x 50 of the last row.
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(r.bottom, 50);
}

TEST_F(WinLifecycle, WindowPosChangedWithoutDefaultHandlingSendsNoSize) {
  HWND top = MakeTop(0, 0, 400, 400);
  // WM_SIZE and WM_MOVE are produced by the default handling of WM_WINDOWPOSCHANGED. Claiming that
  // message here cuts them off, although the move below changes both position and size.
  CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    *r = 0;
    return m == WM_WINDOWPOSCHANGED;
  };
  Log().clear();
  MoveWindow(top, 5, 5, 300, 300, TRUE);
  EXPECT_TRUE(Of(WM_SIZE, top).empty());
  EXPECT_TRUE(Of(WM_MOVE, top).empty());
}

TEST_F(WinLifecycle, ShowAndHideReportThePreviousVisibility) {
  // The style lacks WS_VISIBLE, so the window starts hidden and the first ShowWindow returns FALSE
  // for the state before the call.
  HWND top = MakeTop(0, 0, 200, 200, WS_OVERLAPPEDWINDOW);
  Log().clear();
  EXPECT_FALSE(ShowWindow(top, SW_SHOW));
  EXPECT_TRUE(IsWindowVisible(top));
  EXPECT_EQ(Of(WM_SHOWWINDOW, top).at(0).wParam, static_cast<WPARAM>(TRUE));
  Log().clear();
  EXPECT_TRUE(ShowWindow(top, SW_SHOW));
  // Showing a window that is already visible changes nothing and so sends no WM_SHOWWINDOW.
  EXPECT_TRUE(Of(WM_SHOWWINDOW, top).empty());
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_EQ(Names(Messages({WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}, top)),
            "SHOWWINDOW WINDOWPOSCHANGING WINDOWPOSCHANGED");
  EXPECT_EQ(Of(WM_SHOWWINDOW, top).at(0).wParam, static_cast<WPARAM>(FALSE));
  EXPECT_FALSE(IsWindowVisible(top));
  // Hiding the active window gives up activation, and there is no other window here to take it.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_FALSE(ShowWindow(top, SW_HIDE));
}

TEST_F(WinLifecycle, MaximizeFillsTheWorkAreaAndRestoreGoesBack) {
  HWND top = MakeTop(100, 100, 400, 300);
  Log().clear();
  ShowWindow(top, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(top));
  auto sizes = Of(WM_SIZE, top);
  // Guards the back() call below, which needs at least one logged WM_SIZE.
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wParam, SIZE_MAXIMIZED);
  RECT client;
  GetClientRect(top, &client);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The side frames hang over the edges of the work area, so the client width equals the whole
  // work width.
  EXPECT_EQ(client.right, work.right - work.left);
  POINT o{0, 0};
  ClientToScreen(top, &o);
  EXPECT_EQ(o.x, 0);
  // Only the frame lies past the work area: the caption stays on screen, right at its top.
  const int frame = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  // With a frame of 8 and a caption of 23 at 96 DPI, the window starts 8 above the work area, and
  // the client area begins at -8 + 8 + 23 = 23 below the work area's top.
  EXPECT_EQ(o.y, work.top + GetSystemMetrics(SM_CYCAPTION));
  RECT maxed;
  GetWindowRect(top, &maxed);
  EXPECT_EQ(maxed.top, work.top - frame);
  EXPECT_EQ(maxed.bottom, work.bottom + frame);
  ShowWindow(top, SW_RESTORE);
  EXPECT_FALSE(IsZoomed(top));
  RECT r;
  GetWindowRect(top, &r);
  // Restoring returns to the rectangle from before maximising: left 100, and right 100 + 400 =
  // 500.
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(Of(WM_SIZE, top).back().wParam, SIZE_RESTORED);
}
