// The process-wide monitor DPI pair: monitor queries at 96, 144 and 192 DPI, the cache, and the
// screen's DPI when the query fails.
#include <gtest/gtest.h>

#include <pl/capture.h>
#include <pl/regional.h>
#include <pl/user.h>

#include "ui/theme.h"
#include "support/own_process.h"

namespace {

HWND MakeWindow(int x, int y) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"DpiWindow";
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowW(L"DpiWindow", L"", WS_POPUP | WS_VISIBLE, x, y, 100, 80, nullptr, nullptr, nullptr, nullptr);
}

TEST(MonitorDpi, AWindowsMonitorIsAskedAtEveryCall) {
  HWND w = MakeWindow(10, 10);
  for (int dpi : {96, 144, 192, 120}) {
    pl::SetDisplayDpi(dpi, dpi);
    MonitorDpi d = GetMonitorDpi(w);
    EXPECT_EQ(d.x, dpi);
    EXPECT_EQ(d.y, dpi);
  }
  DestroyWindow(w);
}

TEST(MonitorDpi, WithoutAWindowThePairIsKept) {
  RUN_IN_OWN_PROCESS();  // the first call of the process
  pl::SetDisplayDpi(144, 144);
  MonitorDpi first = GetMonitorDpi(nullptr);  // the screen's DPI on a first call
  EXPECT_EQ(first.x, 144);
  EXPECT_EQ(first.y, 144);
  pl::SetDisplayDpi(192, 192);
  EXPECT_EQ(GetMonitorDpi(nullptr).x, 144);  // the cache answers
  HWND w = MakeWindow(10, 10);
  EXPECT_EQ(GetMonitorDpi(w).x, 192);  // a monitor query overwrites it
  pl::SetDisplayDpi(96, 96);
  EXPECT_EQ(GetMonitorDpi(nullptr).x, 192);
  DestroyWindow(w);
}

TEST(MonitorDpi, AFailedQueryTakesTheScreensDpiNeverZero) {
  pl::SetDisplayDpi(144, 144);
  // A window on no monitor: GetDpiForMonitor fails and writes 0.
  HWND away = MakeWindow(5000, 5000);
  ASSERT_EQ(MonitorFromWindow(away, MONITOR_DEFAULTTONULL), nullptr);
  MonitorDpi d = GetMonitorDpi(away);
  EXPECT_EQ(d.x, 144);
  EXPECT_EQ(d.y, 144);
  DestroyWindow(away);
}

TEST(MonitorDpi, AnAbsentShellScalingLibraryIsAFailedQuery) {
  RUN_IN_OWN_PROCESS();  // the library is looked for once
  pl::SetSystemLibraryAvailable(L"shcore.dll", false);
  pl::SetDisplayDpi(192, 192);
  HWND w = MakeWindow(10, 10);
  MonitorDpi d = GetMonitorDpi(w);
  EXPECT_EQ(d.x, 192);
  EXPECT_EQ(d.y, 192);
  EXPECT_THROW(ShcoreDLL::GetDpiForMonitor(nullptr, MDT_EFFECTIVE_DPI, nullptr, nullptr), owl::TXInvalidModule);
  pl::ResetSystemLibrarySwitches();
  UINT x = 0, y = 0;
  EXPECT_EQ(ShcoreDLL::GetDpiForMonitor(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), MDT_EFFECTIVE_DPI, &x, &y), S_OK);
  EXPECT_EQ(x, 192u);
  DestroyWindow(w);
}

}  // namespace
