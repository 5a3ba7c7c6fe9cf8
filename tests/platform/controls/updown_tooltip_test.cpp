// The up-down control (UDN_DELTAPOS, buddy, range and wrap) and tooltips (delays on the virtual
// clock, text by callback, tracking tips).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl/automation_ui.h"
#include "pl/controls.h"
#include "pl/regional.h"

namespace {

using namespace pl::automation;

// The tests work an up-down control and tooltips inside a host window and compare what the host
// was told with what the controls show. HostProc records notifications and scroll codes in g, and
// reads its answers from there too: whether to refuse a step and which text to hand a tooltip.
// SetUp resets g and turns on the virtual clock, so delays pass only through AdvanceClock.
// Simulated input has to be run with RunUntilIdle before the clock is advanced or a result is
// read.
struct Seen {
  std::vector<int> deltas;     // UDN_DELTAPOS: iDelta
  std::vector<int> scrolls;    // WM_VSCROLL codes
  std::vector<UINT> tipCodes;  // tooltip notifications
  bool refuse = false;
  const wchar_t* tipText = L"from the callback";
};
Seen g;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* h = reinterpret_cast<NMHDR*>(lParam);
    if (h->code == UDN_DELTAPOS) {
      g.deltas.push_back(reinterpret_cast<NMUPDOWN*>(lParam)->iDelta);
      // A nonzero answer to UDN_DELTAPOS cancels the step before the position changes.
      return g.refuse ? 1 : 0;
    }
    g.tipCodes.push_back(h->code);
    // The tooltip uses this pointer after the handler returns, so the text must outlive the call;
    // the default is a string literal.
    if (h->code == TTN_GETDISPINFOW) reinterpret_cast<NMTTDISPINFOW*>(lParam)->lpszText = const_cast<LPWSTR>(g.tipText);
    return 0;
  }
  if (msg == WM_VSCROLL) {
    g.scrolls.push_back(LOWORD(wParam));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class CommonControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pl::SetVirtualClock(true);
    g = Seen{};
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = HostProc;
    wc.lpszClassName = L"Host";
    RegisterClassExW(&wc);
    host = CreateWindowExW(0, L"Host", L"host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 400, 300, nullptr, nullptr,
                           nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(host);
    EXPECT_EQ(LiveWindowCount(), 0);
  }
  HWND host = nullptr;
};

TEST_F(CommonControlsTest, UpDownAsksTheParentAndKeepsItsBuddyInStep) {
  // The edit has to be created first: UDS_AUTOBUDDY takes the window just before the up-down
  // control as its buddy.
  HWND edit = CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 80, 20, host, nullptr, nullptr, nullptr);
  HWND spin = CreateWindowExW(0, UPDOWN_CLASSW, L"", WS_CHILD | WS_VISIBLE | UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_SETBUDDYINT,
                              0, 0, 16, 20, host, reinterpret_cast<HMENU>(5), nullptr, nullptr);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), edit);
  RECT er, sr;
  GetWindowRect(edit, &er);
  GetWindowRect(spin, &sr);
  EXPECT_EQ(er.right - er.left, 80 - 16);  // the buddy makes room
  EXPECT_EQ(sr.left, er.right);
  EXPECT_EQ(sr.bottom - sr.top, 20);
  EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));  // the default range: 100 down to 0
  // The minimum goes in wParam and the maximum in lParam, so the up arrow now counts from 0
  // towards 3.
  SendMessageW(spin, UDM_SETRANGE32, 0, 3);
  SendMessageW(spin, UDM_SETPOS32, 0, 2);
  EXPECT_EQ(ControlText(edit), L"2");
  // The control is 20 high with the up arrow in the upper half, so y = 3 hits up and y = 17 hits
  // down.
  auto up = [&] { Click(spin, POINT{8, 3}); RunUntilIdle(); };
  auto down = [&] { Click(spin, POINT{8, 17}); RunUntilIdle(); };
  up();
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 3);
  EXPECT_EQ(ControlText(edit), L"3");
  up();  // at the top: no wrap
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 3);
  down();
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 2);
  // The second step up is still put to the parent although the position is already at the maximum
  // of 3.
  EXPECT_EQ(g.deltas, (std::vector<int>{1, 1, -1}));
  // A step that moves sends a position code and then the end code. The one blocked at the top
  // sends only the end code, which makes 2 + 1 + 2 codes.
  EXPECT_EQ(g.scrolls, (std::vector<int>{SB_THUMBPOSITION, SB_ENDSCROLL, SB_ENDSCROLL, SB_THUMBPOSITION, SB_ENDSCROLL}));
  g.refuse = true;  // the parent may refuse the change
  down();
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 2);
  g.refuse = false;
  SetWindowTextW(edit, L"1");  // the position follows what is typed
  // Starts as TRUE so that the check below proves the call cleared it.
  BOOL failed = TRUE;
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed)), 1);
  EXPECT_FALSE(failed);
  SetWindowTextW(edit, L"x");
  SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&failed));
  EXPECT_TRUE(failed);
  SetWindowLongW(spin, GWL_STYLE, GetWindowLongW(spin, GWL_STYLE) | UDS_WRAP);
  // Also writes 0 over the unreadable "x" in the buddy, so the step down starts from a valid
  // position at the bottom of the range.
  SendMessageW(spin, UDM_SETPOS32, 0, 0);
  down();
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 3);  // wrapped
  SendMessageW(spin, UDM_SETRANGE32, 0, 5000);
  SendMessageW(spin, UDM_SETPOS32, 0, 1234);
  // Without UDS_NOTHOUSANDS the number is written to the buddy with a thousands separator.
  EXPECT_EQ(ControlText(edit), L"1,234");
}

TEST_F(CommonControlsTest, TooltipShowsAfterTheInitialDelayAndPopsAfterTheAutoPopDelay) {
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, host, nullptr, nullptr, nullptr);
  ASSERT_NE(tip, nullptr);
  // The tool is a rectangle in the host's client area, known by the host and the id 7.
  // TTF_SUBCLASS lets the tooltip watch the host's mouse messages itself, and the callback value
  // makes it ask for its text.
  TTTOOLINFOW ti{sizeof ti, TTF_SUBCLASS, host, 7, RECT{10, 10, 110, 60}, nullptr, LPSTR_TEXTCALLBACKW, 0, nullptr};
  EXPECT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
  EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 1);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 400);
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 3000);
  MouseMove(ClientToScreenPoint(host, POINT{50, 30}));
  RunUntilIdle();
  // 399 and then 1 more pins the delay to exactly 400.
  AdvanceClock(399);
  EXPECT_FALSE(IsWindowVisible(tip));
  AdvanceClock(1);
  ASSERT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(g.tipCodes, (std::vector<UINT>{TTN_GETDISPINFOW, TTN_SHOW}));
  wchar_t buf[80];
  TTTOOLINFOW q{sizeof q, 0, host, 7, {}, nullptr, buf, 0, nullptr};
  SendMessageW(tip, TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&q));
  EXPECT_STREQ(buf, L"from the callback");
  AdvanceClock(3000);
  EXPECT_FALSE(IsWindowVisible(tip));
  // Only the last code is compared, so notifications caused by reading the text in between do not
  // matter.
  EXPECT_EQ(g.tipCodes.back(), TTN_POP);
  // A click hides it and it does not come back while the mouse stays on the tool.
  MouseMove(ClientToScreenPoint(host, POINT{200, 200}));
  // The mouse has to leave the tool's rectangle and come back for the delay to start afresh.
  MouseMove(ClientToScreenPoint(host, POINT{60, 30}));
  RunUntilIdle();
  AdvanceClock(400);
  EXPECT_TRUE(IsWindowVisible(tip));
  Click(host, POINT{60, 30});
  RunUntilIdle();
  EXPECT_FALSE(IsWindowVisible(tip));
  AdvanceClock(1000);
  EXPECT_FALSE(IsWindowVisible(tip));
  // Deactivated tooltips show nothing.
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  MouseMove(ClientToScreenPoint(host, POINT{200, 200}));
  MouseMove(ClientToScreenPoint(host, POINT{60, 30}));
  RunUntilIdle();
  AdvanceClock(1000);
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
  // Counted after the tooltip is destroyed: its delay timers must go with it.
  EXPECT_EQ(TimerCount(), 0);
}

TEST_F(CommonControlsTest, TrackingTooltipFollowsItsPositionWithItsText) {
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0, 0, 0, 0, 0, host, nullptr, nullptr, nullptr);
  wchar_t text[] = L"Systolic 120";
  TTTOOLINFOW ti{sizeof ti, TTF_TRACK | TTF_ABSOLUTE, host, 1, {}, nullptr, text, 0, nullptr};
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  // Set before activation, so the tip first appears at this point; TTF_ABSOLUTE makes it the exact
  // screen position of the corner.
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 200));
  SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
  ASSERT_TRUE(IsWindowVisible(tip));
  RECT r;
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  int width = r.right - r.left;
  SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(320, 210));
  GetWindowRect(tip, &r);
  EXPECT_EQ(r.left, 320);
  wchar_t longer[] = L"Systolic 120 mmHg, diastolic 80 mmHg";
  ti.lpszText = longer;
  // The host and id in ti pick the tool, so the same structure serves with only its text changed,
  // and the visible tip grows at once.
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  GetWindowRect(tip, &r);
  EXPECT_GT(r.right - r.left, width);
  AdvanceClock(60000);
  EXPECT_TRUE(IsWindowVisible(tip));  // tracking tips do not pop by themselves
  SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&ti));
  EXPECT_FALSE(IsWindowVisible(tip));
  DestroyWindow(tip);
}

}  // namespace
