// Injected mouse and keyboard input, key state, cursors and mouse tracking.
#include "user_test_util.h"

using namespace usertest;
using pl::automation::RunUntilIdle;

namespace {
class WinInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(RegisterRec(CS_DBLCLKS, nullptr, LoadCursorW(nullptr, IDC_ARROW)), 0);
    pl::SetVirtualClock(true);
  }
};
}  // namespace

TEST_F(WinInput, AClickReachesTheWindowUnderThePointInClientCoordinates) {
  HWND top = MakeTop(100, 100, 400, 300, WS_POPUP | WS_VISIBLE);
  HWND child = MakeChild(top, 1, 50, 60, 100, 100);
  Log().clear();
  pl::automation::Click(child, POINT{5, 7});
  RunUntilIdle();
  EXPECT_EQ(Names(Messages({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}, child)),
            "NCHITTEST SETCURSOR MOUSEMOVE NCHITTEST SETCURSOR LBUTTONDOWN NCHITTEST SETCURSOR LBUTTONUP");
  auto down = Of(WM_LBUTTONDOWN, child).at(0);
  EXPECT_EQ(GET_X_LPARAM(down.lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(down.lParam), 7);
  EXPECT_EQ(down.wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(Of(WM_LBUTTONUP, child).at(0).wParam & MK_LBUTTON, 0u);
  // The parent's DefWindowProc was asked first for the cursor; then the class cursor was set.
  EXPECT_EQ(Of(WM_SETCURSOR, top).size(), 3u);
  pl::automation::CursorInfo ci = pl::automation::CurrentCursor();
  EXPECT_EQ(ci.instance, nullptr);
  EXPECT_EQ(ci.id, 32512u);
  POINT p;
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 155);
  EXPECT_EQ(p.y, 167);
}

TEST_F(WinInput, DisabledChildrenGiveTheirClicksToTheParent) {
  HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
  HWND child = MakeChild(top, 1, 50, 50, 100, 100, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  Log().clear();
  pl::automation::Click(top, POINT{60, 60});
  RunUntilIdle();
  EXPECT_TRUE(Of(WM_LBUTTONDOWN, child).empty());
  ASSERT_EQ(Of(WM_LBUTTONDOWN, top).size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(Of(WM_LBUTTONDOWN, top)[0].lParam), 60);
}

TEST_F(WinInput, DoubleClicksNeedTheClassStyleAndTheTimeLimit) {
  HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
  Log().clear();
  pl::automation::Click(top, POINT{10, 10});
  pl::automation::Click(top, POINT{11, 10});
  RunUntilIdle();
  EXPECT_EQ(Names(Messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, top)), "LBUTTONDOWN LBUTTONDBLCLK");
  Log().clear();
  pl::automation::Click(top, POINT{10, 10});
  pl::automation::AdvanceClock(GetDoubleClickTime() + 1);
  pl::automation::Click(top, POINT{10, 10});
  RunUntilIdle();
  EXPECT_EQ(Names(Messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, top)), "LBUTTONDOWN LBUTTONDOWN");
}

TEST_F(WinInput, KeyStateFollowsTheMessagesAndAsyncStateTheInjection) {
  HWND top = MakeTop(0, 0, 100, 100);
  SHORT during = 0;
  CurrentHook() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN && wp == VK_CONTROL) during = GetKeyState(VK_CONTROL);
    return false;
  };
  pl::automation::KeyDown(VK_CONTROL);
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
  RunUntilIdle();
  EXPECT_NE(during & 0x8000, 0);
  EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
  pl::automation::KeyUp(VK_CONTROL);
  RunUntilIdle();
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 1, 1);  // toggled once
  pl::automation::SetKeyState(VK_SHIFT, true);
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  auto ups = Of(WM_KEYUP, top);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_NE(static_cast<uint32_t>(ups[0].lParam) & 0xC0000000u, 0u);
}

TEST_F(WinInput, SetCursorInWmSetCursorRecordsTheCursorId) {
  HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_SETCURSOR) return false;
    SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
    *r = TRUE;
    return true;
  };
  pl::automation::MouseMove(pl::automation::ClientToScreenPoint(top, POINT{5, 5}));
  RunUntilIdle();
  EXPECT_EQ(pl::automation::CurrentCursor().id, 32644u);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_SIZEWE), GetCursor());
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
}

TEST_F(WinInput, TrackMouseEventPostsMouseLeaveWhenThePointerLeaves) {
  HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
  HWND a = MakeChild(top, 1, 0, 0, 100, 100);
  MakeChild(top, 2, 200, 0, 100, 100);
  pl::automation::MouseMove(POINT{10, 10});
  RunUntilIdle();
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&t));
  Log().clear();
  pl::automation::MouseMove(POINT{20, 20});
  RunUntilIdle();
  EXPECT_TRUE(Of(WM_MOUSELEAVE).empty());
  pl::automation::MouseMove(POINT{250, 20});
  RunUntilIdle();
  EXPECT_EQ(Of(WM_MOUSELEAVE, a).size(), 1u);
  // Asking again while the pointer is already outside answers at once.
  ASSERT_TRUE(TrackMouseEvent(&t));
  RunUntilIdle();
  EXPECT_EQ(Of(WM_MOUSELEAVE, a).size(), 2u);
}

TEST_F(WinInput, WheelGoesToTheFocusAndClimbsToTheParent) {
  HWND top = MakeTop(0, 0, 400, 300);
  HWND child = MakeChild(top, 1, 0, 0, 100, 100);
  SetFocus(child);
  Log().clear();
  pl::automation::MouseWheel(-WHEEL_DELTA, POINT{300, 200});
  RunUntilIdle();
  auto w = Of(WM_MOUSEWHEEL);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].hwnd, child);
  EXPECT_EQ(w[1].hwnd, top);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(w[0].wParam), -WHEEL_DELTA);
}
