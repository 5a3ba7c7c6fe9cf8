// The message loop on a real screen, with a stand-in for the display back end: waits block
// until the next timer or a posting from another thread, and the modal states that headless
// runs answer by script (message boxes, pop-up menus) are answered by the user's input.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "pl/internal/live_display.h"
#include "pl/menu.h"
#include "user_test_util.h"

namespace {

using namespace usertest;

struct FakeDisplay {
  std::mutex lock;
  std::condition_variable woken;
  bool wake = false;
  int wakes = 0;
  std::vector<int64_t> waits;
  // Called on the loop's thread at each wait (its index): what the user does then. True when it
  // gave input, which ends the wait at once.
  std::function<bool(size_t)> user;
};
FakeDisplay* g_fake = nullptr;

void Wait(int64_t timeoutMs) {
  size_t index;
  {
    std::lock_guard<std::mutex> l(g_fake->lock);
    g_fake->waits.push_back(timeoutMs);
    index = g_fake->waits.size() - 1;
  }
  if (g_fake->user && g_fake->user(index)) return;
  std::unique_lock<std::mutex> l(g_fake->lock);
  const auto limit = std::chrono::milliseconds(timeoutMs < 0 ? 5000 : timeoutMs);
  g_fake->woken.wait_for(l, limit, [] { return g_fake->wake; });
  g_fake->wake = false;
}
void Pump() {}
void Wake() {
  std::lock_guard<std::mutex> l(g_fake->lock);
  g_fake->wake = true;
  ++g_fake->wakes;
  g_fake->woken.notify_all();
}

class LiveLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(RegisterRec(), 0);
    g_fake = &fake_;
    live_ = pl::user::LiveDisplay{&Wait, &Pump, &Wake, GetCurrentThreadId()};
    pl::user::SetLiveDisplay(&live_);
    window_ = MakeTop(100, 100, 400, 300);
    pl::automation::RunUntilIdle();
  }
  void TearDown() override {
    pl::user::SetLiveDisplay(nullptr);
    if (IsWindow(window_)) DestroyWindow(window_);
    g_fake = nullptr;
  }
  // GetMessage until `message` (dispatching the others), at most 100 messages.
  bool GetUntil(UINT message, MSG* out) {
    for (int i = 0; i < 100; ++i) {
      if (!GetMessageW(out, nullptr, 0, 0)) return false;
      if (out->message == message) return true;
      DispatchMessageW(out);
    }
    return false;
  }
  FakeDisplay fake_;
  pl::user::LiveDisplay live_{};
  HWND window_ = nullptr;
};

TEST_F(LiveLoop, GetMessageBlocksUntilTheNextTimerIsDue) {
  ASSERT_FALSE(pl::IsVirtualClock());
  const auto start = std::chrono::steady_clock::now();
  SetTimer(window_, 7, 200, nullptr);
  MSG m;
  ASSERT_TRUE(GetUntil(WM_TIMER, &m));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_GE(elapsed.count(), 190);
  ASSERT_FALSE(fake_.waits.empty());
  // Each wait was for the time left to the timer, never an endless one and never a spin.
  for (int64_t w : fake_.waits) {
    EXPECT_GE(w, 0);
    EXPECT_LE(w, 200);
  }
  EXPECT_LT(fake_.waits.size(), 20u);
  KillTimer(window_, 7);
}

TEST_F(LiveLoop, APostingFromAnotherThreadEndsAnEndlessWait) {
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    PostMessageW(window_, WM_APP + 5, 42, 0);
  });
  MSG m;
  const bool got = GetUntil(WM_APP + 5, &m);
  poster.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(m.wParam, 42u);
  ASSERT_FALSE(fake_.waits.empty());
  EXPECT_EQ(fake_.waits.front(), -1) << "with no timer the wait has no limit";
  EXPECT_EQ(fake_.wakes, 1);
}

TEST_F(LiveLoop, TheUserAnswersAMessageBox) {
  struct Case {
    const char* what;
    UINT type;
    std::function<void()> keys;
    int answer;
  } cases[] = {
      {"Enter takes the default button", MB_YESNO | MB_DEFBUTTON2, [] { pl::automation::KeyPress(VK_RETURN); }, IDNO},
      {"a button's mnemonic", MB_YESNOCANCEL, [] { pl::automation::KeyPress('N'); }, IDNO},
      {"Escape cancels", MB_OKCANCEL, [] { pl::automation::KeyPress(VK_ESCAPE); }, IDCANCEL},
      {"Escape ends a box of one button with it", MB_OK, [] { pl::automation::KeyPress(VK_ESCAPE); }, IDOK},
  };
  for (const Case& c : cases) {
    bool typed = false;
    fake_.user = [&](size_t) {
      if (typed) return false;
      typed = true;
      c.keys();
      return true;
    };
    EXPECT_EQ(MessageBoxW(window_, L"Save the changes?", L"Question", c.type), c.answer) << c.what;
    EXPECT_TRUE(typed) << c.what;
  }
}

TEST_F(LiveLoop, ThePopupMenuFollowsTheKeys) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 101, L"&First");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, 102, L"&Second");
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 103, L"&Third");
  struct Case {
    const char* what;
    std::vector<int> keys;
    int chosen;
  } cases[] = {
      {"Down, Down (past the separator), Enter", {VK_DOWN, VK_DOWN, VK_RETURN}, 102},
      {"Up from the top wraps to the grayed item, which Enter does not choose; Escape", {VK_UP, VK_RETURN, VK_ESCAPE}, 0},
      {"a mnemonic", {'S'}, 102},
  };
  for (const Case& c : cases) {
    bool typed = false;
    fake_.user = [&](size_t) {
      if (typed) return false;
      typed = true;
      for (int k : c.keys) pl::automation::KeyPress(k);
      return true;
    };
    const BOOL chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD, 150, 150, window_, nullptr);
    EXPECT_EQ(chosen, c.chosen) << c.what;
  }
  DestroyMenu(menu);
}

}  // namespace
