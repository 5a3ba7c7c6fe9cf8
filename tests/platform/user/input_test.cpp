// Injected mouse and keyboard input, key state, cursors and mouse tracking.
#include "user_test_util.h"

using namespace usertest;
using pl::automation::RunUntilIdle;

namespace {
// Each test here injects input through pl::automation, lets RunUntilIdle dispatch what was queued,
// and then reads the logged messages back with Of, Messages and Names. Log().clear() comes first
// wherever window creation or setup moves would otherwise mix into the expected sequence. Time is
// virtual, so limits such as the double-click time can be tested to the millisecond without
// sleeping.
class WinInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // CS_DBLCLKS is what lets the class receive WM_LBUTTONDBLCLK at all, and the arrow is the
    // class cursor that default WM_SETCURSOR handling falls back to.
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
  // One click is three inputs (move, down, up), and each gets its own hit test and cursor query
  // before its mouse message.
  EXPECT_EQ(Names(Messages({WM_NCHITTEST, WM_SETCURSOR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}, child)),
            "NCHITTEST SETCURSOR MOUSEMOVE NCHITTEST SETCURSOR LBUTTONDOWN NCHITTEST SETCURSOR LBUTTONUP");
  auto down = Of(WM_LBUTTONDOWN, child).at(0);
  EXPECT_EQ(GET_X_LPARAM(down.lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(down.lParam), 7);
  EXPECT_EQ(down.wParam & MK_LBUTTON, MK_LBUTTON);
  // wParam holds the button state after the event, so the bit is set on the down and already clear
  // on the up.
  EXPECT_EQ(Of(WM_LBUTTONUP, child).at(0).wParam & MK_LBUTTON, 0u);
  // The parent's DefWindowProc was asked first for the cursor; then the class cursor was set.
  EXPECT_EQ(Of(WM_SETCURSOR, top).size(), 3u);
  pl::automation::CursorInfo ci = pl::automation::CurrentCursor();
  EXPECT_EQ(ci.instance, nullptr);
  // This is the id of IDC_ARROW, the cursor registered with the class; the null instance above
  // goes with a system cursor.
  EXPECT_EQ(ci.id, 32512u);
  POINT p;
  GetCursorPos(&p);
  // The popup has no frame, so the screen point is its origin plus the child's offset plus the
  // client point: 100 + 50 + 5 = 155 and 100 + 60 + 7 = 167.
  EXPECT_EQ(p.x, 155);
  EXPECT_EQ(p.y, 167);
}

TEST_F(WinInput, DisabledChildrenGiveTheirClicksToTheParent) {
  HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
  HWND child = MakeChild(top, 1, 50, 50, 100, 100, WS_CHILD | WS_VISIBLE | WS_DISABLED);
  Log().clear();
  // The point lies inside the disabled child, which covers 50 to 150 on both axes, so the hit test
  // has to pass over it.
  pl::automation::Click(top, POINT{60, 60});
  RunUntilIdle();
  EXPECT_TRUE(Of(WM_LBUTTONDOWN, child).empty());
  ASSERT_EQ(Of(WM_LBUTTONDOWN, top).size(), 1u);
  // 60 is in the parent's client coordinates; relative to the child it would have been 10.
  EXPECT_EQ(GET_X_LPARAM(Of(WM_LBUTTONDOWN, top)[0].lParam), 60);
}

TEST_F(WinInput, DoubleClicksNeedTheClassStyleAndTheTimeLimit) {
  HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
  Log().clear();
  pl::automation::Click(top, POINT{10, 10});
  // The clock stands still between these clicks, and one pixel of movement stays within the
  // double-click distance.
  pl::automation::Click(top, POINT{11, 10});
  RunUntilIdle();
  EXPECT_EQ(Names(Messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, top)), "LBUTTONDOWN LBUTTONDBLCLK");
  Log().clear();
  // This click follows the double click with no time in between, yet it must count as a plain
  // first click: a double click uses up the click before it.
  pl::automation::Click(top, POINT{10, 10});
  // One millisecond past the limit is enough to make the next click a single one, though the point
  // is the same.
  pl::automation::AdvanceClock(GetDoubleClickTime() + 1);
  pl::automation::Click(top, POINT{10, 10});
  RunUntilIdle();
  EXPECT_EQ(Names(Messages({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}, top)), "LBUTTONDOWN LBUTTONDOWN");
}

TEST_F(WinInput, KeyStateFollowsTheMessagesAndAsyncStateTheInjection) {
  HWND top = MakeTop(0, 0, 100, 100);
  SHORT during = 0;
  // The hook samples the key state while WM_KEYDOWN is being handled, then returns false so that
  // normal handling goes on.
  CurrentHook() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN && wp == VK_CONTROL) during = GetKeyState(VK_CONTROL);
    return false;
  };
  pl::automation::KeyDown(VK_CONTROL);
  // Injection changes the asynchronous state at once, while GetKeyState stays up until the queued
  // message has been retrieved.
  EXPECT_NE(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
  RunUntilIdle();
  EXPECT_NE(during & 0x8000, 0);
  EXPECT_NE(GetKeyState(VK_CONTROL) & 0x8000, 0);
  pl::automation::KeyUp(VK_CONTROL);
  RunUntilIdle();
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL) & 1, 1);  // toggled once
  // SetKeyState changes both states directly, with no message to pump, so the checks follow
  // without RunUntilIdle.
  pl::automation::SetKeyState(VK_SHIFT, true);
  EXPECT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_NE(GetAsyncKeyState(VK_SHIFT) & 0x8000, 0);
  auto ups = Of(WM_KEYUP, top);
  ASSERT_EQ(ups.size(), 1u);
  // These are the previous-state and transition bits (30 and 31) that mark a key-up.
  EXPECT_NE(static_cast<uint32_t>(ups[0].lParam) & 0xC0000000u, 0u);
}

TEST_F(WinInput, SetCursorInWmSetCursorRecordsTheCursorId) {
  HWND top = MakeTop(0, 0, 100, 100, WS_POPUP | WS_VISIBLE);
  CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_SETCURSOR) return false;
    SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
    *r = TRUE;
    // Claiming the message keeps it from default handling, which would put the class arrow back.
    return true;
  };
  pl::automation::MouseMove(pl::automation::ClientToScreenPoint(top, POINT{5, 5}));
  RunUntilIdle();
  EXPECT_EQ(pl::automation::CurrentCursor().id, 32644u);
  // Loading the same system cursor twice gives the same handle, so handles can be compared; an id
  // that names no system cursor gives null.
  EXPECT_EQ(LoadCursorW(nullptr, IDC_SIZEWE), GetCursor());
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr);
}

TEST_F(WinInput, TrackMouseEventPostsMouseLeaveWhenThePointerLeaves) {
  HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
  HWND a = MakeChild(top, 1, 0, 0, 100, 100);
  MakeChild(top, 2, 200, 0, 100, 100);
  pl::automation::MouseMove(POINT{10, 10});
  RunUntilIdle();
  // The pointer already rests in `a` at this point, so the request waits for a real departure.
  TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, a, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&t));
  Log().clear();
  pl::automation::MouseMove(POINT{20, 20});
  RunUntilIdle();
  EXPECT_TRUE(Of(WM_MOUSELEAVE).empty());
  // This point is in the second child (x from 200 to 300): leaving `a` counts even though the
  // pointer is still over their common parent.
  pl::automation::MouseMove(POINT{250, 20});
  RunUntilIdle();
  EXPECT_EQ(Of(WM_MOUSELEAVE, a).size(), 1u);
  // Asking again while the pointer is already outside answers at once.
  ASSERT_TRUE(TrackMouseEvent(&t));
  RunUntilIdle();
  // The log was not cleared, so this is the first leave plus the immediate one.
  EXPECT_EQ(Of(WM_MOUSELEAVE, a).size(), 2u);
}

// TME_HOVER on the virtual clock: one WM_MOUSEHOVER once the pointer has rested in the hover
// rectangle for the hover time (HOVER_DEFAULT: SPI_GETMOUSEHOVERTIME); moving within the
// rectangle keeps the time, moving out of it starts it again, leaving the window ends it.
TEST_F(WinInput, TrackMouseEventHoverFollowsTheClock) {
  UINT defaultTime = 0;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &defaultTime, 0));
  EXPECT_EQ(defaultTime, 400u);
  struct Step {
    enum Kind { Move, Wait } kind;
    POINT pt;   // Move: screen point
    UINT ms;    // Wait: milliseconds
  };
  // Steps run after a hover request has been made on child `a` with the pointer at (10, 10); `at`
  // is checked only when `hovers` is above zero.
  struct Case {
    const char* name;
    DWORD hoverTime;
    std::vector<Step> steps;
    int hovers;        // WM_MOUSEHOVER messages at the end
    POINT at;          // client point of the last one
  };
  // In "moving_inside_keeps_the_time" the move to (12, 11) is small enough to keep the 60 ms
  // already rested, so 40 more reach 100. In "moving_out_restarts_it" the move to (30, 30)
  // discards them, and 60 new ones fall short. Coming back after leaving the window does not
  // revive the request.
  const Case cases[] = {
      {"default_time_is_the_system_one", HOVER_DEFAULT, {{Step::Wait, {}, 399}}, 0, {}},
      {"due_after_the_default_time", HOVER_DEFAULT, {{Step::Wait, {}, 400}}, 1, {10, 10}},
      {"own_time", 50, {{Step::Wait, {}, 60}}, 1, {10, 10}},
      {"moving_inside_keeps_the_time", 100, {{Step::Wait, {}, 60}, {Step::Move, {12, 11}, 0}, {Step::Wait, {}, 40}}, 1, {12, 11}},
      {"moving_out_restarts_it", 100, {{Step::Wait, {}, 60}, {Step::Move, {30, 30}, 0}, {Step::Wait, {}, 60}}, 0, {}},
      {"restarted_comes_later", 100, {{Step::Wait, {}, 60}, {Step::Move, {30, 30}, 0}, {Step::Wait, {}, 100}}, 1, {30, 30}},
      {"leaving_the_window_ends_it", 100, {{Step::Move, {250, 20}, 0}, {Step::Move, {10, 10}, 0}, {Step::Wait, {}, 200}}, 0, {}},
      {"once_per_request", 50, {{Step::Wait, {}, 60}, {Step::Move, {40, 40}, 0}, {Step::Wait, {}, 200}}, 1, {10, 10}},
  };
  for (const Case& c : cases) {
    // Every case gets fresh windows, destroyed at its end, so that no tracking request carries
    // over into the next.
    HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    HWND a = MakeChild(top, 1, 0, 0, 100, 100);
    MakeChild(top, 2, 200, 0, 100, 100);
    pl::automation::MouseMove(POINT{10, 10});
    RunUntilIdle();
    TRACKMOUSEEVENT t{sizeof t, TME_HOVER, a, c.hoverTime};
    ASSERT_TRUE(TrackMouseEvent(&t)) << c.name;
    TRACKMOUSEEVENT q{sizeof q, TME_QUERY, nullptr, 0};
    ASSERT_TRUE(TrackMouseEvent(&q));
    EXPECT_EQ(q.dwFlags, TME_HOVER) << c.name;
    EXPECT_EQ(q.hwndTrack, a) << c.name;
    // The query reports the time in force: HOVER_DEFAULT comes back as the 400 ms system value,
    // not as the constant.
    EXPECT_EQ(q.dwHoverTime, c.hoverTime == HOVER_DEFAULT ? defaultTime : c.hoverTime) << c.name;
    Log().clear();
    for (const Step& st : c.steps) {
      if (st.kind == Step::Move) {
        pl::automation::MouseMove(st.pt);
        RunUntilIdle();
      } else {
        // Advancing the clock is expected to deliver a due hover by itself, so no RunUntilIdle
        // follows.
        pl::automation::AdvanceClock(st.ms);
      }
    }
    auto hovers = Of(WM_MOUSEHOVER, a);
    // This has to stop the test on a mismatch, since back() below needs a non-empty list.
    ASSERT_EQ(static_cast<int>(hovers.size()), c.hovers) << c.name;
    if (c.hovers > 0) {
      EXPECT_EQ(GET_X_LPARAM(hovers.back().lParam), c.at.x) << c.name;
      EXPECT_EQ(GET_Y_LPARAM(hovers.back().lParam), c.at.y) << c.name;
    }
    EXPECT_TRUE(Of(WM_MOUSELEAVE).empty()) << c.name << ": hover alone asks for no leave";
    DestroyWindow(top);
  }
}

TEST_F(WinInput, HoverAndLeaveTogetherAndCancelled) {
  HWND top = MakeTop(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
  HWND a = MakeChild(top, 1, 0, 0, 100, 100);
  pl::automation::MouseMove(POINT{10, 10});
  RunUntilIdle();
  TRACKMOUSEEVENT t{sizeof t, TME_HOVER | TME_LEAVE, a, 100};
  ASSERT_TRUE(TrackMouseEvent(&t));
  TRACKMOUSEEVENT q{sizeof q, TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&q));
  EXPECT_EQ(q.dwFlags, TME_HOVER | TME_LEAVE);
  Log().clear();
  pl::automation::AdvanceClock(100);
  EXPECT_EQ(Of(WM_MOUSEHOVER, a).size(), 1u);
  // The query overwrites the structure, so it is filled in anew before being used again.
  q = TRACKMOUSEEVENT{sizeof q, TME_QUERY, nullptr, 0};
  ASSERT_TRUE(TrackMouseEvent(&q));
  EXPECT_EQ(q.dwFlags, TME_LEAVE) << "the hover is over, leave tracking goes on";
  // (250, 250) lies outside `a` but inside `top`, which ends the leave request that outlived the
  // hover.
  pl::automation::MouseMove(POINT{250, 250});
  RunUntilIdle();
  EXPECT_EQ(Of(WM_MOUSELEAVE, a).size(), 1u);

  // Cancelled before it is due: nothing comes.
  pl::automation::MouseMove(POINT{10, 10});
  RunUntilIdle();
  TRACKMOUSEEVENT h{sizeof h, TME_HOVER, a, 100};
  ASSERT_TRUE(TrackMouseEvent(&h));
  // TME_CANCEL withdraws the kinds of tracking named beside it, here the hover.
  TRACKMOUSEEVENT cancel{sizeof cancel, TME_HOVER | TME_CANCEL, a, 0};
  ASSERT_TRUE(TrackMouseEvent(&cancel));
  Log().clear();
  pl::automation::AdvanceClock(300);
  EXPECT_TRUE(Of(WM_MOUSEHOVER, a).empty());
  // A message loop waiting for input wakes for a pending hover.
  ASSERT_TRUE(TrackMouseEvent(&h));
  MSG m;
  // Nothing advances the clock here, so GetMessageW itself must get to the due time; otherwise it
  // would have no message to return.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_MOUSEHOVER);
  EXPECT_EQ(m.hwnd, a);
}

TEST_F(WinInput, WheelGoesToTheFocusAndClimbsToTheParent) {
  HWND top = MakeTop(0, 0, 400, 300);
  HWND child = MakeChild(top, 1, 0, 0, 100, 100);
  SetFocus(child);
  Log().clear();
  // The pointer position is over `top` and outside the child, which shows that focus, not the
  // pointer, picks the first receiver.
  pl::automation::MouseWheel(-WHEEL_DELTA, POINT{300, 200});
  RunUntilIdle();
  auto w = Of(WM_MOUSEWHEEL);
  // The child's default handling passes the wheel on, so one turn is logged twice, child first.
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].hwnd, child);
  EXPECT_EQ(w[1].hwnd, top);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(w[0].wParam), -WHEEL_DELTA);
}

TEST_F(WinInput, ARightClickAsksForTheContextMenuAndAChildPassesItToItsParent) {
  HWND top = MakeTop(100, 100, 400, 300, WS_POPUP | WS_VISIBLE);
  HWND child = MakeChild(top, 1, 50, 60, 100, 100);
  Log().clear();
  pl::automation::Click(child, POINT{5, 7}, pl::automation::Button::Right);
  RunUntilIdle();
  // Screen coordinates, after the button came up; wParam names the clicked window all the way.
  EXPECT_EQ(Messages({WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}, child),
            (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU}));
  for (HWND h : {child, top}) {
    auto menus = Of(WM_CONTEXTMENU, h);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(reinterpret_cast<HWND>(menus[0].wParam), child);
    // Both windows see the same screen point, 100 + 50 + 5 and 100 + 60 + 7, not one converted to
    // their own client area.
    EXPECT_EQ(GET_X_LPARAM(menus[0].lParam), 155);
    EXPECT_EQ(GET_Y_LPARAM(menus[0].lParam), 167);
  }
  // A window that shows its own menu keeps the request from its parent.
  CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    // Only the child's own request is claimed; returning true keeps it from the default handling
    // that would forward it to the parent.
    if (h != child || m != WM_CONTEXTMENU) return false;
    *r = 0;
    return true;
  };
  Log().clear();
  pl::automation::Click(child, POINT{5, 7}, pl::automation::Button::Right);
  RunUntilIdle();
  EXPECT_EQ(Of(WM_CONTEXTMENU, child).size(), 1u);
  EXPECT_TRUE(Of(WM_CONTEXTMENU, top).empty());
  CurrentHook() = nullptr;
}

TEST_F(WinInput, ShiftF10AndTheApplicationsKeyAskForTheContextMenuAtMinusOne) {
  HWND top = MakeTop(0, 0, 300, 200);
  HWND child = MakeChild(top, 1, 10, 10, 100, 100);
  SetFocus(child);
  struct Case {
    const char* keys;
    // A callable, because one case needs several key events and the other a single press.
    std::function<void()> press;
  };
  const Case cases[] = {
      {"Shift+F10",
       [] {
         // Shift must still be down when F10 is handled as a key press, and is released afterwards
         // so that the plain F10 below is not read as Shift+F10.
         pl::automation::KeyDown(VK_SHIFT);
         pl::automation::KeyPress(VK_F10);
         pl::automation::KeyUp(VK_SHIFT);
       }},
      {"Apps", [] { pl::automation::KeyPress(VK_APPS); }},
  };
  for (const Case& c : cases) {
    Log().clear();
    c.press();
    RunUntilIdle();
    auto menus = Of(WM_CONTEXTMENU, child);
    ASSERT_EQ(menus.size(), 1u) << c.keys;
    EXPECT_EQ(reinterpret_cast<HWND>(menus[0].wParam), child) << c.keys;
    // An lParam of -1 marks a request from the keyboard, which has no pointer position.
    EXPECT_EQ(menus[0].lParam, -1) << c.keys;
    EXPECT_EQ(Of(WM_CONTEXTMENU, top).size(), 1u) << c.keys;
    // The context-menu key does not also open the menu bar.
    EXPECT_TRUE(Of(WM_SYSCOMMAND, top).empty()) << c.keys;
  }
  // F10 alone still goes to the menu bar, with no context menu.
  Log().clear();
  pl::automation::KeyPress(VK_F10);
  RunUntilIdle();
  EXPECT_TRUE(Of(WM_CONTEXTMENU).empty());
  // The focus is still on the child, yet the command for the menu bar arrives at the top-level
  // window.
  EXPECT_EQ(Of(WM_SYSCOMMAND, top).size(), 1u);
}
