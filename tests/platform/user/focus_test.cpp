// Focus, activation, capture and owned pop-ups.
#include "user_test_util.h"

using namespace usertest;
using pl::automation::RunUntilIdle;

namespace {
// Each test builds its windows, clears the shared message log, acts, then reads the log back
// through Of. The fatal assertion in SetUp keeps a test body from running when the window class
// could not be registered.
class WinFocus : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(RegisterRec(), 0); }
};
}  // namespace

TEST_F(WinFocus, SetFocusOnAChildOfAnInactiveWindowActivatesItFirst) {
  HWND a = MakeTop(0, 0, 300, 300);
  HWND b = MakeTop(400, 0, 300, 300);
  HWND bChild = MakeChild(b, 1, 10, 10, 50, 50);
  HWND aChild = MakeChild(a, 2, 10, 10, 50, 50);
  ASSERT_EQ(GetActiveWindow(), b);
  // Drops the messages from creating the windows, so the recorded order below comes from SetFocus
  // alone.
  Log().clear();
  EXPECT_EQ(SetFocus(aChild), b);
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), aChild);
  std::vector<std::pair<HWND, UINT>> seen;
  for (const Logged& l : Log())
    if (l.msg == WM_ACTIVATE || l.msg == WM_SETFOCUS || l.msg == WM_KILLFOCUS || l.msg == WM_NCACTIVATE)
      seen.emplace_back(l.hwnd, l.msg);
  // The switch is complete before the child is served: b loses activation, a gains it, and a
  // itself briefly takes the focus from b. Only then does the focus move from a to aChild, hence
  // the two WM_KILLFOCUS entries.
  std::vector<std::pair<HWND, UINT>> want = {{b, WM_NCACTIVATE}, {b, WM_ACTIVATE}, {a, WM_NCACTIVATE},
                                             {a, WM_ACTIVATE},   {b, WM_KILLFOCUS}, {a, WM_SETFOCUS},
                                             {a, WM_KILLFOCUS},  {aChild, WM_SETFOCUS}};
  EXPECT_EQ(seen, want);
  auto deact = Of(WM_ACTIVATE, b).at(0);
  EXPECT_EQ(LOWORD(deact.wParam), WA_INACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(deact.lParam), a);
  auto act = Of(WM_ACTIVATE, a).at(0);
  EXPECT_EQ(LOWORD(act.wParam), WA_ACTIVE);
  EXPECT_EQ(reinterpret_cast<HWND>(act.lParam), b);
  EXPECT_TRUE(Of(WM_ACTIVATEAPP).empty());  // the application stayed active
  (void)bChild;
}

TEST_F(WinFocus, FocusLeavesWindowsThatAreDisabledHiddenOrDestroyed) {
  HWND top = MakeTop(0, 0, 300, 300);
  HWND child = MakeChild(top, 1, 10, 10, 50, 50);
  HWND other = MakeChild(top, 2, 100, 10, 50, 50);
  struct Case {
    const char* what;
    std::function<void()> act;
    HWND focusAfter;
  };
  // Destroying comes last because the child handle is dead afterwards. Disabling leaves no focus
  // at all, while hiding or destroying hands it to the parent.
  std::vector<Case> cases = {
      {"disable", [&] { EnableWindow(child, FALSE); }, nullptr},
      {"hide", [&] { ShowWindow(child, SW_HIDE); }, top},
      {"destroy", [&] { DestroyWindow(child); }, top},
  };
  for (auto& c : cases) {
    // Undoes the previous case, since a disabled or hidden child would spoil the next one.
    EnableWindow(child, TRUE);
    ShowWindow(child, SW_SHOW);
    // SetFocus returns the previous holder, so null can also mean success: after the disable case
    // nobody has the focus. The second half accepts that.
    ASSERT_EQ(SetFocus(child) != nullptr || GetFocus() == child, true) << c.what;
    ASSERT_EQ(GetFocus(), child) << c.what;
    Log().clear();
    c.act();
    EXPECT_EQ(GetFocus(), c.focusAfter) << c.what;
    EXPECT_EQ(Of(WM_KILLFOCUS, child).size(), 1u) << c.what;
  }
  // A disabled window cannot take the focus.
  EnableWindow(other, FALSE);
  SetFocus(top);
  EXPECT_EQ(SetFocus(other), nullptr);
  EXPECT_EQ(GetFocus(), top);
}

TEST_F(WinFocus, TheFirstActivationActivatesTheApplication) {
  // Created without WS_VISIBLE, so that activation is left to the explicit call below.
  HWND a = MakeTop(0, 0, 100, 100, WS_POPUP);
  Log().clear();
  SetActiveWindow(a);
  auto app = Of(WM_ACTIVATEAPP, a);
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0].wParam, static_cast<WPARAM>(TRUE));
  SetActiveWindow(nullptr);
  // The log still holds the earlier TRUE message, so the last entry is the one to check.
  EXPECT_EQ(Of(WM_ACTIVATEAPP, a).back().wParam, static_cast<WPARAM>(FALSE));
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WinFocus, CaptureRedirectsTheMouseAndIsTakenBackByRelease) {
  HWND top = MakeTop(0, 0, 400, 400, WS_POPUP | WS_VISIBLE);
  HWND a = MakeChild(top, 1, 0, 0, 100, 100);
  HWND b = MakeChild(top, 2, 200, 200, 100, 100);
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  Log().clear();
  pl::automation::MouseMove(POINT{250, 250});  // over b
  RunUntilIdle();
  auto moves = Of(WM_MOUSEMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].hwnd, a);
  // Coordinates are relative to the capturing window and are not clipped to it: a starts at 0 and
  // is 100 wide, yet x is 250.
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 250);
  EXPECT_TRUE(Of(WM_SETCURSOR).empty());  // no cursor question while captured
  EXPECT_EQ(SetCapture(b), a);
  auto changed = Of(WM_CAPTURECHANGED, a);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(changed[0].lParam), b);
  pl::automation::MouseMove(POINT{10, 10});  // over a, captured by b
  RunUntilIdle();
  EXPECT_EQ(Of(WM_MOUSEMOVE).back().hwnd, b);
  // b starts at x 200, so 10 - 200 = -190. GET_X_LPARAM keeps the sign, where LOWORD would give
  // 65346.
  EXPECT_EQ(GET_X_LPARAM(Of(WM_MOUSEMOVE).back().lParam), -190);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // lParam names the window gaining the capture, and a plain release has none.
  EXPECT_EQ(Of(WM_CAPTURECHANGED, b).back().lParam, 0);
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WinFocus, ClickActivatesAnInactiveWindowUnlessItRefuses) {
  HWND a = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  HWND b = MakeTop(500, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  ASSERT_EQ(GetActiveWindow(), b);
  Log().clear();
  pl::automation::Click(a, POINT{50, 50});
  RunUntilIdle();
  EXPECT_EQ(GetActiveWindow(), a);
  auto act = Of(WM_ACTIVATE, a);
  ASSERT_EQ(act.size(), 1u);
  EXPECT_EQ(LOWORD(act[0].wParam), WA_CLICKACTIVE);
  EXPECT_EQ(Names(Messages({WM_MOUSEACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN}, a)), "MOUSEACTIVATE ACTIVATE LBUTTONDOWN");

  // Returning true makes *r the answer to the message. Everything else returns false and is
  // handled as usual.
  CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (h != b || m != WM_MOUSEACTIVATE) return false;
    *r = MA_NOACTIVATEANDEAT;
    return true;
  };
  Log().clear();
  pl::automation::Click(b, POINT{50, 50});
  RunUntilIdle();
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_TRUE(Of(WM_LBUTTONDOWN, b).empty());
  // MA_NOACTIVATEANDEAT discards only the button press, so the release still arrives.
  EXPECT_EQ(Of(WM_LBUTTONUP, b).size(), 1u);
}

TEST_F(WinFocus, LastActivePopupOfAnOwner) {
  HWND owner = MakeTop(0, 0, 300, 300);
  EXPECT_EQ(GetLastActivePopup(owner), owner);
  HWND popup = MakeTop(20, 20, 100, 100, WS_POPUP | WS_VISIBLE, 0, owner);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
  EXPECT_EQ(GetParent(popup), owner);  // a pop-up's GetParent is its owner
  EXPECT_EQ(GetLastActivePopup(owner), popup);
  // Activating the owner does not erase the record of its pop-up; only destroying the pop-up does.
  SetActiveWindow(owner);
  EXPECT_EQ(GetLastActivePopup(owner), popup);
  DestroyWindow(popup);
  EXPECT_EQ(GetLastActivePopup(owner), owner);
  EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(WinFocus, WhileTheOldWindowLosesTheFocusGetFocusAnswersTheNewOne) {
  HWND top = MakeTop(0, 0, 300, 300);
  HWND a = MakeChild(top, 1, 10, 10, 50, 50);
  HWND b = MakeChild(top, 2, 100, 10, 50, 50);
  HWND c = MakeChild(top, 3, 200, 10, 50, 50);
  ASSERT_EQ(SetFocus(a), top);
  HWND duringKill = nullptr, duringSet = nullptr;
  // Only samples the focus in the middle of the change; returning false leaves the messages to
  // their normal handling.
  CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (h == a && m == WM_KILLFOCUS) duringKill = GetFocus();
    if (h == b && m == WM_SETFOCUS) duringSet = GetFocus();
    return false;
  };
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(duringKill, b);
  EXPECT_EQ(duringSet, b);
  EXPECT_EQ(GetFocus(), b);
  // A window that sends the focus on while losing it wins: the first target gets no WM_SETFOCUS.
  CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    // By now GetFocus already answers a, so the test on it limits the redirect to the move from b
    // to a.
    if (h == b && m == WM_KILLFOCUS && GetFocus() == a) SetFocus(c);
    return false;
  };
  Log().clear();
  // The return value is still the holder before the call, even though the nested SetFocus leaves
  // the focus on c.
  EXPECT_EQ(SetFocus(a), b);
  EXPECT_EQ(GetFocus(), c);
  EXPECT_TRUE(Of(WM_SETFOCUS, a).empty());
  EXPECT_EQ(Of(WM_SETFOCUS, c).size(), 1u);
  // The hook refers to this test's local variables, so it must not outlive them.
  CurrentHook() = nullptr;
}
