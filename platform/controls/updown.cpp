// The up-down control (msctls_updown32): two arrow buttons that move a position within a range,
// ask the parent first (UDN_DELTAPOS), keep an integer buddy's text in step and report the
// change with WM_VSCROLL/WM_HSCROLL.
#include <algorithm>
#include <cwchar>
#include <unordered_map>

#include "controls_internal.h"

namespace pl::controls {
namespace {

// State of one control. min and max are kept as given and may run either way, so limit checks go
// through Lo and Hi.
struct UpDown {
  int min = 100, max = 0;  // the platform's default range runs from 100 down to 0
  int pos = 0;
  int base = 10;
  HWND buddy = nullptr;
  int pressed = 0;  // 1 up (or right), -1 down (or left), 0 none
};

// Table of per-window state, allocated once and not deleted, so it has no destructor run at
// process exit. WM_NCCREATE adds an entry and WM_NCDESTROY removes it.
std::unordered_map<HWND, UpDown>& All() {
  static auto* m = new std::unordered_map<HWND, UpDown>();
  return *m;
}
// operator[] makes a default entry for a window that has none, so code that may run after the
// window is destroyed must test IsWindow first.
UpDown& U(HWND h) { return All()[h]; }
bool Horz(HWND h) { return (Style(h) & UDS_HORZ) != 0; }
int Lo(const UpDown& u) { return std::min(u.min, u.max); }
int Hi(const UpDown& u) { return std::max(u.min, u.max); }

// Text for the buddy. In base 16, 255 becomes 0x00FF. In base 10, 1234567 gets commas from the
// right, at index 4 and then 1, giving 1,234,567.
std::wstring Format(HWND hwnd, int v) {
  UpDown& u = U(hwnd);
  wchar_t b[32];
  if (u.base == 16) {
    std::swprintf(b, 32, L"0x%04X", static_cast<unsigned>(v));
    return b;
  }
  // Negated as long long because the lowest int has no positive int counterpart. The sign is put
  // back after grouping, so it doesn't count as a digit.
  std::wstring digits = std::to_wstring(v < 0 ? -static_cast<long long>(v) : v);
  if (!(Style(hwnd) & UDS_NOTHOUSANDS))
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), 1, L',');
  return (v < 0 ? L"-" : L"") + digits;
}

void UpdateBuddy(HWND hwnd) {
  UpDown& u = U(hwnd);
  if (u.buddy && (Style(hwnd) & UDS_SETBUDDYINT)) {
    std::wstring t = Format(hwnd, u.pos);
    SetWindowTextW(u.buddy, t.c_str());
  }
}

// Reads an integer buddy's text; false when it is not a number.
bool ReadBuddy(HWND hwnd, int* out) {
  UpDown& u = U(hwnd);
  if (!u.buddy || !(Style(hwnd) & UDS_SETBUDDYINT)) return false;
  // Commas and spaces are dropped so that grouped text written by Format reads back: "1,234"
  // becomes 1234.
  std::wstring t = WindowText(u.buddy), digits;
  for (wchar_t c : t)
    if (c != L',' && c != L' ') digits += c;
  if (digits.empty()) return false;
  wchar_t* end = nullptr;
  long v = std::wcstol(digits.c_str(), &end, u.base == 16 ? 16 : 10);
  // Anything left after the number, as in "12a", makes the whole text invalid.
  if (!end || *end) return false;
  *out = static_cast<int>(v);
  return true;
}

// Puts the control inside the buddy's old rectangle and narrows the buddy by the control's width.
// With a buddy from 100 to 200 and a width of 17, right alignment leaves the buddy 100 to 183 and
// the control 183 to 200. If both align styles are set, right wins.
void Align(HWND hwnd) {
  UpDown& u = U(hwnd);
  DWORD style = Style(hwnd);
  if (!u.buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT))) return;
  RECT br, me;
  GetWindowRect(u.buddy, &br);
  GetWindowRect(hwnd, &me);
  HWND parent = GetParent(hwnd);
  // SetWindowPos takes parent coordinates for a child, while GetWindowRect gives screen ones. The
  // control's own rectangle is not mapped because only its width is used.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&br), 2);
  int w = me.right - me.left;
  if (w <= 0) w = GetSystemMetrics(SM_CXVSCROLL);
  int h = br.bottom - br.top;
  if (style & UDS_ALIGNRIGHT) {
    SetWindowPos(u.buddy, nullptr, 0, 0, br.right - br.left - w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, br.right - w, br.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    SetWindowPos(u.buddy, nullptr, br.left + w, br.top, br.right - br.left - w, h, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(hwnd, nullptr, br.left, br.top, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// One step in the direction of an arrow (+1 the up or right arrow).
void Step(HWND hwnd, int direction) {
  UpDown& u = U(hwnd);
  int current = u.pos;
  int read;
  // A number typed into the buddy takes precedence over the stored position, limited to the range.
  if (ReadBuddy(hwnd, &read)) current = std::clamp(read, Lo(u), Hi(u));
  // The up arrow moves towards max. With the default range of 100 down to 0 its delta is therefore
  // -1.
  int delta = direction * (u.max >= u.min ? 1 : -1);
  NMUPDOWN nm{{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), UDN_DELTAPOS}, current, delta};
  if (SendMessageW(GetParent(hwnd), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm))) return;
  // The parent may destroy the control while handling the notification, so the window is checked
  // and its state looked up again.
  if (!IsWindow(hwnd)) return;
  UpDown& v = U(hwnd);
  // Uses the delta from the structure, since the parent may have changed it.
  int next = current + nm.iDelta;
  if (next < Lo(v) || next > Hi(v)) {
    // Wrapping goes to the opposite end whatever the overshoot: in 0 to 10, both 11 and 15 become
    // 0.
    if (Style(hwnd) & UDS_WRAP) next = next < Lo(v) ? Hi(v) : Lo(v);
    else next = std::clamp(next, Lo(v), Hi(v));
  }
  // Nothing is reported when a step at a limit changes nothing. Both comparisons are needed: with
  // position 5 and "4" typed, a step up gives 5 again, yet the buddy still has to be rewritten.
  if (next == v.pos && next == current) return;
  v.pos = next;
  UpdateBuddy(hwnd);
  SendMessageW(GetParent(hwnd), Horz(hwnd) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(next)),
               reinterpret_cast<LPARAM>(hwnd));
}

void Paint(HWND hwnd, HDC dc) {
  UpDown& u = U(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  bool horz = Horz(hwnd);
  RECT a = rc, b = rc;
  if (horz) {
    a.right = b.left = (rc.left + rc.right) / 2;
  } else {
    a.bottom = b.top = (rc.top + rc.bottom) / 2;
  }
  // a: up (or left), b: down (or right)
  COLORREF arrow = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  for (int i = 0; i < 2; ++i) {
    RECT r = i ? b : a;
    // pressed is 1 for up but also for right, and right is the second half while up is the first,
    // so the test flips with the orientation.
    bool down = u.pressed == (horz ? (i ? 1 : -1) : (i ? -1 : 1));
    FillSolid(dc, r, GetSysColor(COLOR_3DFACE));
    DrawRaisedEdge(dc, r, down);
    // Moves only the arrow, as the face and edge are already drawn.
    if (down) OffsetRect(&r, 1, 1);
    DrawArrow(dc, r, horz ? (i ? 3 : 2) : (i ? 1 : 0), arrow);
  }
}

LRESULT CALLBACK UpDownProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      All()[hwnd] = UpDown{};
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CREATE:
      if (Style(hwnd) & UDS_AUTOBUDDY) {
        U(hwnd).buddy = GetWindow(hwnd, GW_HWNDPREV);
        Align(hwnd);
      }
      return 0;
    case WM_NCDESTROY:
      All().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_ERASEBKGND:
      // No separate erase is needed because Paint fills both halves, which together cover the
      // client area.
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int dir = Horz(hwnd) ? (pt.x >= (rc.left + rc.right) / 2 ? 1 : -1) : (pt.y < (rc.top + rc.bottom) / 2 ? 1 : -1);
      U(hwnd).pressed = dir;
      SetCapture(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      // Step comes last because the parent's handlers may destroy the window.
      Step(hwnd, dir);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
      if (IsWindow(hwnd) && U(hwnd).pressed) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this case. The
        // nested call then finds 0 and SB_ENDSCROLL is sent once.
        U(hwnd).pressed = 0;
        if (GetCapture() == hwnd) ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        SendMessageW(GetParent(hwnd), Horz(hwnd) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(U(hwnd).pos)),
                     reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    case WM_KEYDOWN:
      if (Style(hwnd) & UDS_ARROWKEYS) {
        if (wParam == VK_UP || wParam == VK_RIGHT) Step(hwnd, 1);
        else if (wParam == VK_DOWN || wParam == VK_LEFT) Step(hwnd, -1);
      }
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case UDM_SETRANGE:
      // The 16-bit form carries max in the low word and min in the high word. The cast to short
      // keeps negative limits negative.
      U(hwnd).max = static_cast<short>(LOWORD(lParam));
      U(hwnd).min = static_cast<short>(HIWORD(lParam));
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(static_cast<WORD>(U(hwnd).max), static_cast<WORD>(U(hwnd).min));
    case UDM_SETRANGE32:
      U(hwnd).min = static_cast<int>(wParam);
      U(hwnd).max = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = U(hwnd).min;
      if (lParam) *reinterpret_cast<int*>(lParam) = U(hwnd).max;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      UpDown& u = U(hwnd);
      int old = u.pos;
      int v = msg == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
      u.pos = std::clamp(v, Lo(u), Hi(u));
      UpdateBuddy(hwnd);
      return old;
    }
    case UDM_GETPOS: {
      int v;
      if (U(hwnd).buddy && (Style(hwnd) & UDS_SETBUDDYINT)) {
        // A high word of 1 tells the caller that the buddy's text is not a number in range; the
        // low word then holds the last stored position.
        if (!ReadBuddy(hwnd, &v) || v < Lo(U(hwnd)) || v > Hi(U(hwnd))) return MAKELONG(static_cast<WORD>(U(hwnd).pos), 1);
        U(hwnd).pos = v;
      }
      return MAKELONG(static_cast<WORD>(U(hwnd).pos), 0);
    }
    case UDM_GETPOS32: {
      int v;
      BOOL failed = FALSE;
      if (U(hwnd).buddy && (Style(hwnd) & UDS_SETBUDDYINT)) {
        // An invalid text leaves the stored position alone, and the failure goes out through
        // lParam if the caller gave a pointer.
        if (!ReadBuddy(hwnd, &v) || v < Lo(U(hwnd)) || v > Hi(U(hwnd))) failed = TRUE;
        else U(hwnd).pos = v;
      }
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = failed;
      return U(hwnd).pos;
    }
    case UDM_SETBUDDY: {
      HWND old = U(hwnd).buddy;
      U(hwnd).buddy = reinterpret_cast<HWND>(wParam);
      Align(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(U(hwnd).buddy);
    case UDM_SETBASE: {
      // Other bases are refused with 0, which cannot be mistaken for an earlier base.
      if (wParam != 10 && wParam != 16) return 0;
      int old = U(hwnd).base;
      U(hwnd).base = static_cast<int>(wParam);
      UpdateBuddy(hwnd);
      return old;
    }
    case UDM_GETBASE:
      return U(hwnd).base;
    case UDM_SETACCEL:
      return TRUE;
    case UDM_GETACCEL:
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterUpDown() { RegisterClass(UPDOWN_CLASSW, UpDownProc, CS_HREDRAW | CS_VREDRAW); }

}  // namespace pl::controls

// Only the structure's presence and size are checked; no window class is registered here.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

void InitCommonControls() {}
