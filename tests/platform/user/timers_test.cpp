// Window and thread timers on the virtual clock.
#include "user_test_util.h"

using namespace usertest;
using pl::automation::RunUntilIdle;

namespace {
// Checks window and thread timers on a virtual clock, so due times are exact and no test has to
// sit through them. Expected times are offsets from the clock reading the fixture takes at the
// start. pl::automation::AdvanceClock delivers the timers that fall due on the way, while
// pl::AdvanceClock moves the time and leaves the messages to be fetched. Firings are gathered by a
// hook on WM_TIMER for windows, and by a timer procedure that fills a shared list for threads.
class WinTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(RegisterRec(), 0);
    pl::SetVirtualClock(true);
    start = pl::ClockNowMs();
  }
  uint64_t start = 0;
};

struct Fired {
  uint64_t at;
  UINT_PTR id;
  HWND hwnd;
  bool operator==(const Fired& o) const { return at == o.at && id == o.id && hwnd == o.hwnd; }
};
// Outlives a single test, so the tests that use it clear it first.
std::vector<Fired> g_fired;
void CALLBACK Proc(HWND h, UINT msg, UINT_PTR id, DWORD) {
  EXPECT_EQ(msg, static_cast<UINT>(WM_TIMER));
  g_fired.push_back(Fired{pl::ClockNowMs(), id, h});
}
}  // namespace

TEST_F(WinTimers, WindowTimersFireInDueOrderAsTheClockAdvances) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  std::vector<std::pair<uint64_t, WPARAM>> fired;
  CurrentHook() = [&](HWND, UINT m, WPARAM wp, LPARAM, LRESULT* r) {
    if (m != WM_TIMER) return false;
    fired.emplace_back(pl::ClockNowMs() - start, wp);
    *r = 0;
    return true;
  };
  EXPECT_EQ(SetTimer(h, 1, 100, nullptr), 1u);
  EXPECT_EQ(SetTimer(h, 2, 250, nullptr), 2u);
  pl::automation::AdvanceClock(500);
  // Timer 1 is due at each 100 ms and timer 2 at 250 and 500; at 500 both are due and timer 1
  // comes first.
  std::vector<std::pair<uint64_t, WPARAM>> want = {{100, 1}, {200, 1}, {250, 2}, {300, 1},
                                                   {400, 1}, {500, 1}, {500, 2}};
  EXPECT_EQ(fired, want);
  EXPECT_EQ(pl::ClockNowMs() - start, 500u);
  EXPECT_TRUE(KillTimer(h, 1));
  EXPECT_FALSE(KillTimer(h, 1));
  fired.clear();
  pl::automation::AdvanceClock(250);
  // Killing timer 1 leaves the other's rhythm alone: last fired at 500, it is next due at 750.
  EXPECT_EQ(fired, (std::vector<std::pair<uint64_t, WPARAM>>{{750, 2}}));
}

TEST_F(WinTimers, SetTimerWithTheSameIdReplacesTheTimer) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  int count = 0;
  CurrentHook() = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_TIMER) return false;
    ++count;
    *r = 0;
    return true;
  };
  SetTimer(h, 7, 100, nullptr);
  pl::automation::AdvanceClock(50);
  SetTimer(h, 7, 300, nullptr);  // restarts from now with the new period
  EXPECT_EQ(pl::automation::TimerCount(), 1);
  // Replaced at 50 with a period of 300, the timer is due at 350. This step ends at 349, well past
  // the 100 at which the old one would have fired.
  pl::automation::AdvanceClock(299);
  EXPECT_EQ(count, 0);
  pl::automation::AdvanceClock(1);
  EXPECT_EQ(count, 1);
}

TEST_F(WinTimers, ThreadTimersCallTheirProcedureWithoutAWindow) {
  g_fired.clear();
  // Without a window the id passed in is not kept; the system picks one, and the returned value is
  // what later calls must use.
  UINT_PTR id = SetTimer(nullptr, 0, 100, &Proc);
  ASSERT_NE(id, 0u);
  UINT_PTR other = SetTimer(nullptr, 0, 1000, &Proc);
  EXPECT_NE(other, id);
  pl::automation::AdvanceClock(200);
  EXPECT_EQ(g_fired, (std::vector<Fired>{{start + 100, id, nullptr}, {start + 200, id, nullptr}}));
  // The same id replaces the period of the running timer.
  EXPECT_EQ(SetTimer(nullptr, id, 500, &Proc), id);
  g_fired.clear();
  pl::automation::AdvanceClock(500);
  // The period was replaced at 200, so the next firing is at 200 + 500 = 700. The other timer, due
  // at 1000, has not fired yet.
  EXPECT_EQ(g_fired, (std::vector<Fired>{{start + 700, id, nullptr}}));
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_TRUE(KillTimer(nullptr, other));
  g_fired.clear();
  // Runs well past the due times of both timers, so an empty list shows that both are gone.
  pl::automation::AdvanceClock(2000);
  EXPECT_TRUE(g_fired.empty());
}

TEST_F(WinTimers, PeriodsAreClampedToTheSystemLimits) {
  g_fired.clear();
  // A period of 0 is raised to 10 ms: nothing fires after 9 ms, and one firing comes at 10.
  UINT_PTR id = SetTimer(nullptr, 0, 0, &Proc);
  pl::automation::AdvanceClock(9);
  EXPECT_TRUE(g_fired.empty());
  pl::automation::AdvanceClock(1);
  EXPECT_EQ(g_fired.size(), 1u);
  KillTimer(nullptr, id);
}

TEST_F(WinTimers, AThreadTimerWithoutProcedurePostsToTheThread) {
  UINT_PTR id = SetTimer(nullptr, 0, 100, nullptr);
  pl::AdvanceClock(100);
  MSG m;
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, id);
  // The clock has not moved since, so the next period is not due and the queue is empty.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(WinTimers, MissedPeriodsGiveOneMessageAndATimerWaitsForOtherMessages) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  SetTimer(h, 1, 100, nullptr);
  // Ten periods go by, but they leave a single WM_TIMER, which yields to the message posted later.
  pl::AdvanceClock(1000);  // the loop does not run meanwhile
  PostMessageW(h, WM_USER, 0, 0);
  Log().clear();
  RunUntilIdle();
  EXPECT_EQ(Names(Messages({WM_USER, WM_TIMER}, h)), "USER TIMER");
}

TEST_F(WinTimers, DestroyingAWindowKillsItsTimers) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  SetTimer(h, 1, 100, nullptr);
  SetTimer(h, 2, 100, nullptr);
  EXPECT_EQ(pl::automation::TimerCount(), 2);
  DestroyWindow(h);
  EXPECT_EQ(pl::automation::TimerCount(), 0);
  // The handle no longer names a window, so no timer is made and the call returns 0.
  EXPECT_EQ(SetTimer(h, 1, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WinTimers, GetMessageWaitsForTheNextTimerByAdvancingTheClock) {
  HWND h = MakeTop(0, 0, 100, 100, WS_POPUP);
  SetTimer(h, 9, 300, nullptr);
  MSG m;
  // With nothing queued, the wait moves the virtual clock on to the timer's due time, 300 ms after
  // the start.
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(pl::ClockNowMs() - start, 300u);
}
