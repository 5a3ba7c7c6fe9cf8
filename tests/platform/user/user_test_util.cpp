/*
 * Window tests get a recording window class here, and a clean-up that runs after each test.
 * RecProc appends each message to the shared log, then lets the current hook answer it or passes
 * it to DefWindowProcW; Messages and Of filter that log afterwards. RegisterRec has to succeed
 * under the name "Rec" before MakeTop or MakeChild can create a window, since both use that name
 * literally. A listener added during static initialization undoes what a test left in the log,
 * hook, windows, classes and platform settings.
 */
#include "user_test_util.h"

#include <algorithm>
#include <map>

#include "pl/capture.h"
#include "pl/gdi.h"

namespace usertest {

std::vector<Logged>& Log() {
  static std::vector<Logged> log;
  return log;
}

Hook& CurrentHook() {
  static Hook hook;
  return hook;
}

namespace {
// The message is logged before the hook is asked, so messages the hook answers itself are in the
// log too. An empty hook is tested first because calling an empty std::function throws.
LRESULT RecProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Log().push_back(Logged{hwnd, msg, wp, lp});
  LRESULT r = 0;
  if (CurrentHook() && CurrentHook()(hwnd, msg, wp, lp, &r)) return r;
  return DefWindowProcW(hwnd, msg, wp, lp);
}
}  // namespace

namespace {
// The classes RegisterRec registered, unregistered again when the test ends.
std::vector<std::wstring>& RegisteredClasses() {
  static std::vector<std::wstring> names;
  return names;
}
}  // namespace

ATOM RegisterRec(UINT style, HBRUSH background, HCURSOR cursor, const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = RecProc;
  wc.hbrBackground = background;
  wc.hCursor = cursor;
  wc.lpszClassName = name;
  const ATOM atom = RegisterClassExW(&wc);
  // Only a successful registration is noted, so a refused duplicate name doesn't lead to a second
  // unregistration.
  if (atom) RegisteredClasses().push_back(name);
  return atom;
}

HWND MakeTop(int x, int y, int w, int h, DWORD style, DWORD exStyle, HWND owner) {
  return CreateWindowExW(exStyle, L"Rec", L"top", style, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

HWND MakeChild(HWND parent, int id, int x, int y, int w, int h, DWORD style, DWORD exStyle) {
  // For a child window the menu argument carries the child id.
  return CreateWindowExW(exStyle, L"Rec", L"child", style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

// The result follows the order of the log, not of `which`: asking for {WM_SIZE, WM_MOVE} when the
// move came first gives WM_MOVE, WM_SIZE.
std::vector<UINT> Messages(const std::vector<UINT>& which, HWND hwnd) {
  std::vector<UINT> out;
  for (const Logged& l : Log()) {
    if (hwnd && l.hwnd != hwnd) continue;
    for (UINT w : which)
      if (w == l.msg) out.push_back(l.msg);
  }
  return out;
}

std::vector<Logged> Of(UINT msg, HWND hwnd) {
  std::vector<Logged> out;
  for (const Logged& l : Log())
    if (l.msg == msg && (!hwnd || l.hwnd == hwnd)) out.push_back(l);
  return out;
}

std::string Name(UINT msg) {
  static const std::map<UINT, const char*> names = {
      {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_MOVE, "MOVE"}, {WM_SIZE, "SIZE"},
      {WM_ACTIVATE, "ACTIVATE"}, {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"}, {WM_PAINT, "PAINT"},
      {WM_ERASEBKGND, "ERASEBKGND"}, {WM_SHOWWINDOW, "SHOWWINDOW"}, {WM_ACTIVATEAPP, "ACTIVATEAPP"},
      {WM_SETCURSOR, "SETCURSOR"}, {WM_MOUSEACTIVATE, "MOUSEACTIVATE"}, {WM_GETMINMAXINFO, "GETMINMAXINFO"},
      {WM_WINDOWPOSCHANGING, "WINDOWPOSCHANGING"}, {WM_WINDOWPOSCHANGED, "WINDOWPOSCHANGED"},
      {WM_NCCREATE, "NCCREATE"}, {WM_NCDESTROY, "NCDESTROY"}, {WM_NCCALCSIZE, "NCCALCSIZE"},
      {WM_NCHITTEST, "NCHITTEST"}, {WM_NCPAINT, "NCPAINT"}, {WM_NCACTIVATE, "NCACTIVATE"},
      {WM_KEYDOWN, "KEYDOWN"}, {WM_KEYUP, "KEYUP"}, {WM_CHAR, "CHAR"}, {WM_TIMER, "TIMER"},
      {WM_MOUSEMOVE, "MOUSEMOVE"}, {WM_LBUTTONDOWN, "LBUTTONDOWN"}, {WM_LBUTTONUP, "LBUTTONUP"},
      {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"}, {WM_PARENTNOTIFY, "PARENTNOTIFY"}, {WM_CAPTURECHANGED, "CAPTURECHANGED"},
      {WM_MOUSELEAVE, "MOUSELEAVE"}, {WM_ENABLE, "ENABLE"}, {WM_CANCELMODE, "CANCELMODE"}, {WM_USER, "USER"},
  };
  auto it = names.find(msg);
  // A message without an entry is shown as its decimal number, so WM_USER + 1 gives "1025".
  return it == names.end() ? std::to_string(msg) : it->second;
}

std::string Names(const std::vector<UINT>& msgs) {
  std::string s;
  for (UINT m : msgs) s += (s.empty() ? "" : " ") + Name(m);
  return s;
}

std::vector<std::wstring>& Failures() {
  static std::vector<std::wstring> f;
  return f;
}

void CollectFailures() {
  pl::automation::SetFailureHandler([](const wchar_t* m) { Failures().push_back(m); });
}

namespace {

// Every top-level window of this thread, hidden ones too.
std::vector<HWND> ThreadWindows() {
  std::vector<HWND> out;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        // TRUE keeps the enumeration going; FALSE would stop it after the first window.
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

int DisplayDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi;
}

// The tests of this program run whole in one process: each one leaves it as it found it. The
// windows it left are destroyed, its classes unregistered, its log, hook, failure handler, key
// states, regional settings and display resolution put back.
class RestoreAfterEachTest final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    windows_ = ThreadWindows();
    dpi_ = DisplayDpi();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    // The hook goes first: destroying windows below still sends messages to RecProc, and a hook
    // may refer to locals of the finished test.
    CurrentHook() = nullptr;
    if (GetCapture()) ReleaseCapture();
    // Destroying an owner also destroys the windows it owns, so a handle in this snapshot may
    // already be gone when its turn comes; IsWindow skips it.
    for (HWND h : ThreadWindows())
      if (IsWindow(h) && std::find(windows_.begin(), windows_.end(), h) == windows_.end()) DestroyWindow(h);
    pl::automation::RunUntilIdle();
    // A class can't be unregistered while a window of it exists, so this follows the destruction
    // above.
    for (const std::wstring& name : RegisteredClasses()) UnregisterClassW(name.c_str(), nullptr);
    RegisteredClasses().clear();
    for (int key : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LSHIFT, VK_LCONTROL, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON})
      pl::automation::SetKeyState(key, false);
    pl::automation::SetFailureHandler(nullptr);
    Failures().clear();
    pl::ResetRegionalSettings();
    if (DisplayDpi() != dpi_) pl::SetDisplayDpi(dpi_, dpi_);
    // Cleared last, because destroying the windows logs further messages.
    Log().clear();
  }

 private:
  std::vector<HWND> windows_;
  int dpi_ = 96;
};

// The initializer runs before main and appends the listener, which googletest then owns and
// deletes; the comma expression only supplies the value true.
[[maybe_unused]] const bool kRestoredAfterEachTest =
    (::testing::UnitTest::GetInstance()->listeners().Append(new RestoreAfterEachTest), true);

}  // namespace

}  // namespace usertest
