// Sent and posted messages, queue order and filters, quitting, subclassing and the loop bound.
#include "user_test_util.h"

using namespace usertest;
using pl::automation::RunUntilIdle;

namespace {
// Checks how messages reach a window procedure: sent ones at once, posted ones through the queue,
// with filters, quitting, subclassing and typed text along the way. A typical test makes a window,
// clears the log, acts, and compares the logged messages with the expected ones, some with a hook
// that answers a chosen message. The queue is emptied by RunUntilIdle or read directly with
// PeekMessageW and GetMessageW. The last two tests collect failures, so that an endless loop and a
// hopeless wait can be checked by their text.
class WinMessaging : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(RegisterRec(), 0);
    pl::SetVirtualClock(true);
  }
};

WNDPROC g_old = nullptr;
// Not cleared anywhere, so the sizes checked are running totals: 2 after the two sends, 3 after
// the post.
std::vector<UINT> g_subclassSeen;
LRESULT Subclass(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  g_subclassSeen.push_back(m);
  if (m == WM_USER + 1) return 99;  // answered here, never reaches the original
  return CallWindowProcW(g_old, h, m, wp, lp);
}
}  // namespace

TEST_F(WinMessaging, SendIsSynchronousAndPostWaitsForTheLoop) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  CurrentHook() = [](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_USER) return false;
    *r = static_cast<LRESULT>(wp * 2);
    return true;
  };
  Log().clear();
  EXPECT_EQ(SendMessageW(h, WM_USER, 21, 0), 42);
  EXPECT_EQ(Of(WM_USER).size(), 1u);
  ASSERT_TRUE(PostMessageW(h, WM_USER, 1, 0));
  EXPECT_EQ(Of(WM_USER).size(), 1u);
  MSG m;
  // PM_NOREMOVE leaves the message in the queue, which is why the run below still has one to
  // handle.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(RunUntilIdle(), 1);
  EXPECT_EQ(Of(WM_USER).size(), 2u);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(WinMessaging, QueueOrderIsPostedThenInputThenPaintThenTimer) {
  HWND h = MakeTop(0, 0, 200, 200, WS_POPUP | WS_VISIBLE);
  RunUntilIdle();
  // The four causes are set up in the reverse of the expected order, so the result shows priority
  // and not arrival. The timer is already due, with 20 ms gone of a 10 ms period.
  SetTimer(h, 5, 10, nullptr);
  pl::AdvanceClock(20);
  InvalidateRect(h, nullptr, FALSE);
  pl::automation::MouseMove(POINT{50, 50});
  PostMessageW(h, WM_USER, 0, 0);
  Log().clear();
  RunUntilIdle();
  EXPECT_EQ(Names(Messages({WM_USER, WM_MOUSEMOVE, WM_PAINT, WM_TIMER}, h)), "USER MOUSEMOVE PAINT TIMER");
}

TEST_F(WinMessaging, PeekFiltersByWindowAndRange) {
  HWND a = MakeTop(0, 0, 100, 100, WS_POPUP);
  HWND b = MakeTop(0, 0, 100, 100, WS_POPUP);
  PostMessageW(a, WM_USER + 1, 0, 0);
  PostMessageW(b, WM_USER + 2, 0, 0);
  PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 2);
  // A window handle of -1 selects messages posted to the thread itself, so the older one for
  // window a is passed over.
  ASSERT_TRUE(PeekMessageW(&m, reinterpret_cast<HWND>(static_cast<intptr_t>(-1)), 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 3);
  EXPECT_EQ(m.hwnd, nullptr);
  // Finds nothing: WM_USER + 2 and + 3 have been removed by now, and the + 1 still queued lies
  // below the range.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE));
  ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
}

TEST_F(WinMessaging, QuitComesAfterThePostedMessages) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  // Asked for before the post, yet delivered after it: the quit waits until the posted messages
  // have been taken.
  PostQuitMessage(3);
  PostMessageW(h, WM_USER, 0, 0);
  MSG m;
  EXPECT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
  // GetMessageW returns zero for WM_QUIT but still fills in the message, with the exit code in
  // wParam.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WinMessaging, MessagesPostedToADestroyedWindowAreDropped) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  PostMessageW(h, WM_USER, 0, 0);
  DestroyWindow(h);
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WinMessaging, SubclassingSeesMessagesFirstAndForwards) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  g_old = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
  ASSERT_TRUE(g_old);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Subclass));
  Log().clear();
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(SendMessageW(h, WM_USER + 1, 0, 0), 99);
  EXPECT_EQ(g_subclassSeen, (std::vector<UINT>{WM_USER, WM_USER + 1}));
  EXPECT_EQ(Names(Messages({WM_USER, WM_USER + 1})), "USER");  // only the forwarded one reached the original
  PostMessageW(h, WM_USER + 1, 0, 0);
  RunUntilIdle();
  EXPECT_EQ(g_subclassSeen.size(), 3u);
  // With the first procedure back in place, the next send bypasses Subclass: its count stays at 3
  // while the log reaches its second WM_USER.
  SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_old));
  SendMessageW(h, WM_USER, 0, 0);
  EXPECT_EQ(g_subclassSeen.size(), 3u);
  EXPECT_EQ(Of(WM_USER).size(), 2u);
}

TEST_F(WinMessaging, TypedTextBecomesKeysAndCharacters) {
  HWND h = MakeTop(0, 0, 100, 100);
  // Typed keys go to the window with the focus, so the rest means nothing without it.
  ASSERT_EQ(GetFocus(), h);
  Log().clear();
  pl::automation::TypeText(L"aB1!");
  RunUntilIdle();
  std::wstring chars;
  for (const Logged& l : Of(WM_CHAR, h)) chars += static_cast<wchar_t>(l.wParam);
  EXPECT_EQ(chars, L"aB1!");
  auto downs = Of(WM_KEYDOWN, h);
  ASSERT_FALSE(downs.empty());
  // A key message carries the virtual key, which is 'A' for a small a too; the case shows up in
  // WM_CHAR.
  EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ((downs[0].lParam >> 16) & 0xFF, 0x1E);  // scan code of A
  // Shift, needed for the capital B, must be up again once the text is typed.
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(WinMessaging, ALoopThatNeverGoesIdleFailsInsteadOfHanging) {
  CollectFailures();
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  CurrentHook() = [](HWND hw, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_USER) return false;
    // Each handled message posts the next, so the queue is never empty when the loop looks.
    PostMessageW(hw, WM_USER, 0, 0);
    *r = 0;
    return true;
  };
  PostMessageW(h, WM_USER, 0, 0);
  // With a bound of 50 the run gives up on passing it, and so returns 51.
  EXPECT_EQ(RunUntilIdle(50), 51);
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_NE(Failures()[0].find(L"did not go idle"), std::wstring::npos);
}

TEST_F(WinMessaging, WaitingWithNothingPendingFails) {
  CollectFailures();
  MSG m;
  // No message is queued and no timer is set, so nothing could end the wait; it returns false and
  // reports one failure.
  EXPECT_FALSE(GetMessageW(&m, nullptr, 0, 0));
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_NE(Failures()[0].find(L"no message"), std::wstring::npos);
}
