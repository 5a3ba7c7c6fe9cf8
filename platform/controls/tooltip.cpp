// The tooltip control (tooltips_class32): tools over windows or rectangles, the tip shown after
// the initial delay on the clock and hidden after the auto-pop delay, text by callback
// (TTN_GETDISPINFO), tracking tips, and subclassing of the tools' windows (TTF_SUBCLASS).
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "controls_internal.h"
#include "pl/resource.h"

namespace pl::controls {
namespace {

// Turns mouse messages of the tools' windows into showing and hiding one popup window per tooltip.
// Messages arrive through SubclassProc or TTM_RELAYEVENT and go to Relay, which finds the tool
// under the mouse, records it in Tip::current and starts the initial timer. When that fires, Show
// gets the text, measures and places the window and starts the pop timer; Hide undoes this.
// TTN_POP is sent for the current tool, so Hide has to run before current changes or its tool is
// erased. In tracking mode the application drives Show and Hide itself, and Relay does nothing.
constexpr UINT_PTR kInitialTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// A tool is identified by the pair hwnd and id, which FindTool compares. With TTF_IDISHWND the id
// is itself a window handle and the tool covers that whole window, so rect is not used; hwnd still
// receives the notifications.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE hinst = nullptr;
  std::wstring text;
  bool callback = false;
  LPARAM lParam = 0;
};

struct Tip {
  std::vector<Tool> tools;
  bool active = true;
  // An index into tools, or -1 for none. It has to be adjusted whenever a tool in front of it is
  // erased.
  int current = -1;  // the tool under the mouse (or tracked)
  bool shown = false;
  bool suppressed = false;  // a click hid the tip until the mouse leaves the tool
  bool tracking = false;
  POINT trackPos{};
  UINT initial = 0, autopop = 0, reshow = 0;  // 0: from the double-click time
  // Zero or less means no limit: the text is then not wrapped.
  int maxWidth = -1;
  HFONT font = nullptr;
  // Filled by Show and read by Paint, so a repaint does not ask the parent for the text again.
  std::wstring text;  // what is shown
};

std::unordered_map<HWND, Tip>& All() {
  static auto* m = new std::unordered_map<HWND, Tip>();
  return *m;
}
Tip& T(HWND h) { return All()[h]; }

// Subclassed tool windows: their previous procedures, and the tooltips relaying for them.
struct Sub {
  WNDPROC prev = nullptr;
  std::vector<HWND> tips;
};
std::unordered_map<HWND, Sub>& Subs() {
  static auto* m = new std::unordered_map<HWND, Sub>();
  return *m;
}

// With a double-click time of 500 ms and nothing set, the tip appears after 500 ms and goes away
// after 5000 ms.
UINT InitialDelay(const Tip& t) { return t.initial ? t.initial : GetDoubleClickTime(); }
UINT PopDelay(const Tip& t) { return t.autopop ? t.autopop : 10 * GetDoubleClickTime(); }

HWND ToolWindow(const Tool& tool) { return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd; }

int FindTool(const Tip& t, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < t.tools.size(); ++i)
    if (t.tools[i].hwnd == hwnd && t.tools[i].id == id) return static_cast<int>(i);
  return -1;
}

// The tool under a point of `hwnd` (client coordinates).
int ToolAt(const Tip& t, HWND hwnd, POINT pt) {
  // The first match wins, so where rectangles overlap, the tool that comes first in the list gets
  // the mouse.
  for (size_t i = 0; i < t.tools.size(); ++i) {
    const Tool& tool = t.tools[i];
    if (tool.flags & TTF_IDISHWND) {
      if (reinterpret_cast<HWND>(tool.id) == hwnd) return static_cast<int>(i);
    } else if (tool.hwnd == hwnd && PtInRect(&tool.rect, pt)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void Notify(HWND tip, const Tool& tool, UINT code) {
  NMHDR hdr{tip, tool.id, code};
  SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&hdr));
}

std::wstring TextOf(HWND tip, Tool& tool) {
  if (!tool.callback) return tool.text;
  NMTTDISPINFOW di{};
  di.hdr = NMHDR{tip, tool.id, TTN_GETDISPINFOW};
  di.uFlags = tool.flags;
  di.lParam = tool.lParam;
  // The handler may write into szText, point lpszText at a string of its own, or set it to a
  // string resource ordinal with hinst. Presetting the pointer makes the first way work without
  // further action.
  di.lpszText = di.szText;
  SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&di));
  if (!di.lpszText) return L"";
  // This test comes before the pointer is read as a string, because an ordinal is not a valid
  // address. A failed load gives an empty string, and Show then displays nothing.
  if (IS_INTRESOURCE(di.lpszText)) {
    wchar_t b[512];
    int n = LoadStringW(di.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(di.lpszText)), b, 512);
    return std::wstring(b, static_cast<size_t>(std::max(n, 0)));
  }
  return di.lpszText;
}

SIZE Measure(HWND tip, const std::wstring& text) {
  Tip& t = T(tip);
  HDC dc = GetDC(tip);
  HGDIOBJ old = SelectObject(dc, FontOr(t.font));
  // DT_CALCRECT draws nothing and writes the needed size back into r. A positive maxWidth is the
  // width to wrap at; otherwise the width is made large enough not to matter.
  RECT r{0, 0, t.maxWidth > 0 ? t.maxWidth : 0x7FFF, 0};
  UINT fmt = DT_CALCRECT | DT_NOPREFIX | (t.maxWidth > 0 ? DT_WORDBREAK : 0);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, fmt);
  SelectObject(dc, old);
  ReleaseDC(tip, dc);
  int m = Scale(3);
  // Adds the margin m on each side plus one pixel of border on each side. With m = 3, a text of
  // 100 by 16 gives a window of 108 by 24. Paint insets by the same margin, so the two must be
  // changed together.
  return SIZE{r.right - r.left + 2 * m + 2, r.bottom - r.top + 2 * m + 2};
}

void Hide(HWND tip) {
  Tip& t = T(tip);
  // The timer is stopped even if the tip is not shown, so calling Hide repeatedly does no harm;
  // TTN_POP is sent only when a visible tip goes away.
  KillTimer(tip, kPopTimer);
  if (!t.shown) return;
  t.shown = false;
  ShowWindow(tip, SW_HIDE);
  if (t.current >= 0 && t.current < static_cast<int>(t.tools.size())) Notify(tip, t.tools[static_cast<size_t>(t.current)], TTN_POP);
}

void Show(HWND tip, POINT at) {
  Tip& t = T(tip);
  if (t.current < 0 || t.current >= static_cast<int>(t.tools.size())) return;
  // Works on a copy, because TextOf may send a message to the application, whose handler can add
  // or delete tools and so move the elements of the vector.
  Tool tool = t.tools[static_cast<size_t>(t.current)];
  std::wstring text = TextOf(tip, tool);
  // The handler may also have destroyed the tooltip, so the window is checked before its record is
  // looked up again.
  if (!IsWindow(tip)) return;
  Tip& t2 = T(tip);
  if (text.empty()) return;  // an empty text shows no tip
  t2.text = text;
  SIZE sz = Measure(tip, text);
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // Moves the tip back onto the screen: on a 1920 pixel wide screen a 200 pixel wide tip asked for
  // at 1800 is put at 1720. The inner max keeps the upper bound from falling below the lower one,
  // which std::clamp forbids, so a tip wider than the screen starts at 0.
  at.x = std::clamp<LONG>(at.x, screen.left, std::max<LONG>(screen.left, screen.right - sz.cx));
  at.y = std::clamp<LONG>(at.y, screen.top, std::max<LONG>(screen.top, screen.bottom - sz.cy));
  SetWindowPos(tip, HWND_TOPMOST, at.x, at.y, sz.cx, sz.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(tip, nullptr, TRUE);
  t2.shown = true;
  Notify(tip, tool, TTN_SHOW);
  // TTN_SHOW may have destroyed the window, so IsWindow is tested before t2 is touched. A tracking
  // tip gets no pop timer and stays until it is switched off. For a tip already shown, SetTimer
  // with the same id restarts the delay.
  if (IsWindow(tip) && !t2.tracking) SetTimer(tip, kPopTimer, PopDelay(T(tip)), nullptr);
}

POINT BelowCursor() {
  POINT p{};
  GetCursorPos(&p);
  // Moves the tip down so that it does not lie directly at the cursor position.
  p.y += Scale(20);
  return p;
}

// What the tooltip makes of a mouse message of one of its tools' windows.
void Relay(HWND tip, const MSG& m) {
  Tip& t = T(tip);
  if (t.tracking) return;
  switch (m.message) {
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
      int at = ToolAt(t, m.hwnd, pt);
      // Movement within one tool changes nothing, so the initial delay counts from entering the
      // tool, and a tip that has timed out does not return until the mouse has left the tool and
      // entered one again.
      if (at != t.current) {
        // Has to come before current is overwritten, as TTN_POP goes to the tool being left.
        Hide(tip);
        KillTimer(tip, kInitialTimer);
        T(tip).current = at;
        T(tip).suppressed = false;
        if (at >= 0 && T(tip).active) SetTimer(tip, kInitialTimer, InitialDelay(T(tip)), nullptr);
      }
      break;
    }
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
      KillTimer(tip, kInitialTimer);
      Hide(tip);
      T(tip).suppressed = true;
      break;
    case WM_MOUSELEAVE:
      KillTimer(tip, kInitialTimer);
      Hide(tip);
      // With no current tool, the next move onto any tool counts as entering it, which starts the
      // delay and clears suppressed.
      T(tip).current = -1;
      break;
    default:
      break;
  }
}

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto it = Subs().find(hwnd);
  if (it == Subs().end()) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // The previous procedure is copied out first, because the relayed messages can run application
  // code that removes this entry and leaves the iterator invalid.
  WNDPROC prev = it->second.prev;
  if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE) {
    MSG m{hwnd, msg, wParam, lParam, 0, {}};
    // The loop runs over a copy for the same reason, and each tooltip is looked up again since an
    // earlier one may have caused it to be destroyed.
    std::vector<HWND> tips = it->second.tips;
    for (HWND tip : tips)
      if (All().count(tip)) Relay(tip, m);
  }
  if (msg == WM_NCDESTROY) {
    // The window is going away: its old procedure is put back and the entry dropped, then the
    // message still goes on to prev below. Mouse messages are passed on too; the tooltips only
    // observe them.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(prev));
    Subs().erase(hwnd);
  }
  return CallWindowProcW(prev, hwnd, msg, wParam, lParam);
}

void Subclass(HWND tip, HWND target) {
  if (!target || !IsWindow(target)) return;
  auto it = Subs().find(target);
  // Only the first tooltip replaces the window procedure. Doing it twice would store SubclassProc
  // as its own predecessor, and CallWindowProcW would then recurse without end.
  if (it == Subs().end()) {
    Sub s;
    s.prev = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    it = Subs().emplace(target, s).first;
  }
  // A tooltip is listed once per window, however many of its tools lie there; otherwise it would
  // get each mouse message twice.
  if (std::find(it->second.tips.begin(), it->second.tips.end(), tip) == it->second.tips.end()) it->second.tips.push_back(tip);
}

void Unsubclass(HWND tip, HWND target) {
  auto it = Subs().find(target);
  if (it == Subs().end()) return;
  auto& v = it->second.tips;
  v.erase(std::remove(v.begin(), v.end(), tip), v.end());
  // The old procedure is restored only if SubclassProc is still the one installed. If someone
  // subclassed the window later, their procedure may still call this one, so the entry stays and
  // keeps supplying prev.
  if (v.empty() && reinterpret_cast<WNDPROC>(GetWindowLongPtrW(target, GWLP_WNDPROC)) == &SubclassProc) {
    SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.prev));
    Subs().erase(it);
  }
}

void FillInfo(const Tool& tool, TTTOOLINFOW* info) {
  info->uFlags = tool.flags;
  info->hwnd = tool.hwnd;
  info->uId = tool.id;
  info->rect = tool.rect;
  info->hinst = tool.hinst;
  info->lParam = tool.lParam;
  // On entry lpszText says what the caller wants: null means no text, any other value but
  // LPSTR_TEXTCALLBACKW is the buffer to fill. A callback tool reports the marker and its parent
  // is not asked.
  if (tool.callback) info->lpszText = LPSTR_TEXTCALLBACKW;
  else if (info->lpszText && info->lpszText != LPSTR_TEXTCALLBACKW) {
    std::copy(tool.text.begin(), tool.text.end(), info->lpszText);
    info->lpszText[tool.text.size()] = 0;
  }
}

void SetText(Tool& tool, const TTTOOLINFOW& info) {
  tool.callback = info.lpszText == LPSTR_TEXTCALLBACKW;
  tool.text.clear();
  // The callback marker is not a readable address, so it is sorted out before anything treats
  // lpszText as an ordinal or a string. Ordinary text is copied, and the caller may free its own
  // afterwards.
  if (tool.callback || !info.lpszText) return;
  if (IS_INTRESOURCE(info.lpszText)) {
    wchar_t b[512];
    int n = LoadStringW(info.hinst, static_cast<UINT>(reinterpret_cast<uintptr_t>(info.lpszText)), b, 512);
    tool.text.assign(b, static_cast<size_t>(std::max(n, 0)));
  } else {
    tool.text = info.lpszText;
  }
}

void Paint(HWND hwnd, HDC dc) {
  Tip& t = T(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  FillSolid(dc, rc, GetSysColor(COLOR_INFOBK));
  HGDIOBJ old = SelectObject(dc, FontOr(t.font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  InflateRect(&rc, -Scale(3), -Scale(3));
  DrawTextW(dc, t.text.c_str(), static_cast<int>(t.text.size()), &rc, DT_NOPREFIX | (t.maxWidth > 0 ? DT_WORDBREAK : 0));
  SelectObject(dc, old);
}

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      All()[hwnd] = Tip{};
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // Set before the default handling: whatever the creator asked for, the tip is a bordered
      // popup and not a child, and it stays hidden until Show makes it visible.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((static_cast<DWORD>(cs->style) & ~(WS_CHILD | WS_VISIBLE)) | WS_POPUP | WS_BORDER));
      SetWindowLongW(hwnd, GWL_EXSTYLE, static_cast<LONG>(cs->dwExStyle | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_DESTROY: {
      // Done here while the record with its tools still exists; WM_NCDESTROY erases it afterwards.
      for (const Tool& tool : T(hwnd).tools)
        if (tool.flags & TTF_SUBCLASS) Unsubclass(hwnd, ToolWindow(tool));
      return 0;
    }
    case WM_NCDESTROY:
      All().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCHITTEST:
      // Lets the mouse through to the window beneath, so a tip under the cursor does not itself
      // take the mouse from the tool.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETFONT:
      T(hwnd).font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(T(hwnd).font);
    case WM_TIMER:
      if (wParam == kInitialTimer) {
        // SetTimer repeats until it is killed, and this delay has to fire only once.
        KillTimer(hwnd, kInitialTimer);
        Tip& t = T(hwnd);
        if (t.active && !t.suppressed && t.current >= 0) Show(hwnd, BelowCursor());
      } else if (wParam == kPopTimer) {
        Hide(hwnd);
      }
      return 0;
    case TTM_ACTIVATE:
      T(hwnd).active = wParam != 0;
      // Switching off also hides the tip. Switching on starts no timer, so a tip appears only
      // after the mouse next enters a tool.
      if (!wParam) {
        KillTimer(hwnd, kInitialTimer);
        Hide(hwnd);
      }
      return 0;
    case TTM_ADDTOOLW: {
      auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      if (!info) return FALSE;
      Tool tool;
      tool.flags = info->uFlags;
      tool.hwnd = info->hwnd;
      tool.id = info->uId;
      tool.rect = info->rect;
      tool.hinst = info->hinst;
      tool.lParam = info->lParam;
      SetText(tool, *info);
      Tip& t = T(hwnd);
      int at = FindTool(t, tool.hwnd, tool.id);
      // Adding a tool that is already present replaces it in place, so the indexes, current among
      // them, remain valid.
      if (at >= 0) t.tools[static_cast<size_t>(at)] = tool;
      else t.tools.push_back(tool);
      if (tool.flags & TTF_SUBCLASS) Subclass(hwnd, ToolWindow(tool));
      return TRUE;
    }
    case TTM_DELTOOLW: {
      auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      Tip& t = T(hwnd);
      int at = info ? FindTool(t, info->hwnd, info->uId) : -1;
      if (at < 0) return 0;
      if (at == t.current) {
        // Hide needs the tool still in the list to send TTN_POP, so it runs before the erase.
        Hide(hwnd);
        KillTimer(hwnd, kInitialTimer);
        T(hwnd).current = -1;
      } else if (at < t.current) {
        // The later tools move down by one: with current 3, deleting tool 1 makes the same tool
        // number 2.
        --t.current;
      }
      // Copied before the erase because Unsubclass still needs its flags and window.
      Tool tool = T(hwnd).tools[static_cast<size_t>(at)];
      T(hwnd).tools.erase(T(hwnd).tools.begin() + at);
      if (tool.flags & TTF_SUBCLASS) Unsubclass(hwnd, ToolWindow(tool));
      return 0;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(T(hwnd).tools.size());
    case TTM_ENUMTOOLSW: {
      Tip& t = T(hwnd);
      auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
      if (!info || wParam >= t.tools.size()) return FALSE;
      FillInfo(t.tools[wParam], info);
      return TRUE;
    }
    case TTM_GETTOOLINFOW:
    case TTM_SETTOOLINFOW:
    case TTM_NEWTOOLRECTW:
    case TTM_UPDATETIPTEXTW: {
      auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
      Tip& t = T(hwnd);
      int at = info ? FindTool(t, info->hwnd, info->uId) : -1;
      if (at < 0) return FALSE;
      Tool& tool = t.tools[static_cast<size_t>(at)];
      if (msg == TTM_GETTOOLINFOW) {
        FillInfo(tool, info);
      } else if (msg == TTM_NEWTOOLRECTW) {
        tool.rect = info->rect;
      } else {
        // TTM_SETTOOLINFOW replaces flags, rectangle and lParam as well as the text;
        // TTM_UPDATETIPTEXTW changes only the text and its resource module.
        if (msg == TTM_SETTOOLINFOW) {
          tool.flags = info->uFlags;
          tool.rect = info->rect;
          tool.lParam = info->lParam;
        }
        tool.hinst = info->hinst;
        SetText(tool, *info);
        // A visible tip is shown again at its present corner, so it gets its new text and size
        // without jumping to the cursor.
        if (t.shown && at == t.current) {
          RECT wr;
          GetWindowRect(hwnd, &wr);
          Show(hwnd, POINT{wr.left, wr.top});
        }
      }
      return TRUE;
    }
    case TTM_GETTEXTW: {
      auto* info = reinterpret_cast<TTTOOLINFOW*>(lParam);
      Tip& t = T(hwnd);
      int at = info ? FindTool(t, info->hwnd, info->uId) : -1;
      if (at < 0 || !info->lpszText || info->lpszText == LPSTR_TEXTCALLBACKW) return 0;
      Tool& tool = t.tools[static_cast<size_t>(at)];
      std::wstring text = tool.callback ? TextOf(hwnd, tool) : tool.text;
      size_t room = wParam ? static_cast<size_t>(wParam) : 80;
      // The size in wParam includes the terminating zero, and 0 counts as 80. A text of 100
      // characters with wParam 80 gives 79 characters and a zero at index 79.
      size_t n = std::min(text.size(), room - 1);
      std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), info->lpszText);
      info->lpszText[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case TTM_GETCURRENTTOOLW: {
      Tip& t = T(hwnd);
      bool has = t.shown && t.current >= 0;
      if (has && lParam) FillInfo(t.tools[static_cast<size_t>(t.current)], reinterpret_cast<TTTOOLINFOW*>(lParam));
      return has ? TRUE : FALSE;
    }
    case TTM_RELAYEVENT:
      if (lParam) Relay(hwnd, *reinterpret_cast<const MSG*>(lParam));
      return 0;
    case TTM_SETDELAYTIME: {
      Tip& t = T(hwnd);
      // The delay is the signed low word, so it is at most 32767. A negative value becomes 0,
      // which brings back the delays derived from the double-click time.
      int ms = static_cast<int>(static_cast<short>(LOWORD(lParam)));
      UINT v = ms < 0 ? 0 : static_cast<UINT>(ms);
      switch (wParam) {
        case TTDT_INITIAL: t.initial = v; break;
        case TTDT_AUTOPOP: t.autopop = v; break;
        case TTDT_RESHOW: t.reshow = v; break;
        default:
          // Any other selector sets all three from one value: 500 gives 500 initial, 5000 auto-pop
          // and 100 reshow.
          t.initial = v;
          t.autopop = v * 10;
          t.reshow = v / 5;
          break;
      }
      return 0;
    }
    case TTM_GETDELAYTIME: {
      Tip& t = T(hwnd);
      switch (wParam) {
        // Returns the delay in effect, so a stored 0 is reported as the value derived from the
        // double-click time.
        case TTDT_INITIAL: return InitialDelay(t);
        case TTDT_AUTOPOP: return PopDelay(t);
        case TTDT_RESHOW: return t.reshow ? t.reshow : InitialDelay(t) / 5;
        default: return 0;
      }
    }
    case TTM_SETMAXTIPWIDTH: {
      int old = T(hwnd).maxWidth;
      T(hwnd).maxWidth = static_cast<int>(lParam);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return T(hwnd).maxWidth;
    case TTM_POP:
      // Stops a tip still waiting to appear as well as one already shown. The current tool is
      // kept, so moving within it does not bring the tip back.
      KillTimer(hwnd, kInitialTimer);
      Hide(hwnd);
      return 0;
    case TTM_POPUP:
      if (T(hwnd).current >= 0) Show(hwnd, BelowCursor());
      return 0;
    case TTM_TRACKACTIVATE: {
      auto* info = reinterpret_cast<const TTTOOLINFOW*>(lParam);
      Tip& t = T(hwnd);
      if (!wParam) {
        // Hides the tip before tracking ends; afterwards Relay handles mouse messages again.
        Hide(hwnd);
        T(hwnd).tracking = false;
        return 0;
      }
      int at = info ? FindTool(t, info->hwnd, info->uId) : -1;
      if (at < 0) return 0;
      Hide(hwnd);
      T(hwnd).current = at;
      T(hwnd).tracking = true;
      // Uses the position last sent with TTM_TRACKPOSITION, or (0,0) if there was none, so the
      // application should send the position first.
      Show(hwnd, T(hwnd).trackPos);
      return 0;
    }
    case TTM_TRACKPOSITION: {
      Tip& t = T(hwnd);
      // The coordinates are signed 16-bit screen values, so positions left of or above the primary
      // monitor work. They are stored even when no tip is shown, for the next TTM_TRACKACTIVATE.
      t.trackPos = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (t.tracking && t.shown) SetWindowPos(hwnd, HWND_TOPMOST, t.trackPos.x, t.trackPos.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
      return 0;
    }
    case TTM_UPDATE:
      if (T(hwnd).shown) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case TTM_WINDOWFROMPOINT:
      return lParam ? reinterpret_cast<LRESULT>(WindowFromPoint(*reinterpret_cast<const POINT*>(lParam))) : 0;
    case TTM_SETTIPBKCOLOR:
    case TTM_SETTIPTEXTCOLOR:
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterTooltip() { RegisterClass(TOOLTIPS_CLASSW, TooltipProc, CS_SAVEBITS | CS_DBLCLKS); }

}  // namespace pl::controls
