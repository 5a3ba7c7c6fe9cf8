#include "user_test_util.h"

#include <map>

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
LRESULT RecProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Log().push_back(Logged{hwnd, msg, wp, lp});
  LRESULT r = 0;
  if (CurrentHook() && CurrentHook()(hwnd, msg, wp, lp, &r)) return r;
  return DefWindowProcW(hwnd, msg, wp, lp);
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
  return RegisterClassExW(&wc);
}

HWND MakeTop(int x, int y, int w, int h, DWORD style, DWORD exStyle, HWND owner) {
  return CreateWindowExW(exStyle, L"Rec", L"top", style, x, y, w, h, owner, nullptr, nullptr, nullptr);
}

HWND MakeChild(HWND parent, int id, int x, int y, int w, int h, DWORD style, DWORD exStyle) {
  return CreateWindowExW(exStyle, L"Rec", L"child", style, x, y, w, h, parent,
                         reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
}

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

}  // namespace usertest
