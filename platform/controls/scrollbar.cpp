// Scroll bars: the state and geometry of window scroll bars (SB_HORZ, SB_VERT) and of the
// SCROLLBAR control (SB_CTL), SetScrollInfo/GetScrollInfo and friends, painting, and the
// mouse tracking that sends WM_HSCROLL/WM_VSCROLL.
#include <algorithm>
#include <unordered_map>

#include "controls_internal.h"
#include "pl/kernel.h"

namespace pl::controls {
namespace {

// Values of one bar. Once Clamp has run, max is not below min, page is no larger than the range,
// and pos leaves a full page before max.
struct Bar {
  int min = 0, max = 100;
  // Zero means no page size: the thumb is then as long as the bar is thick.
  UINT page = 0;
  int pos = 0;
  // Position under the mouse during a thumb drag. pos keeps the old value until the program sets a
  // new one.
  int trackPos = 0;
  bool tracking = false;
  UINT arrows = ESB_ENABLE_BOTH;  // disabled arrows
  bool initialized = false;
};

// The three bars a handle can have: two on the window's frame, and ctl for a window that is itself
// a scroll bar.
struct Bars {
  Bar h, v, ctl;
};

std::unordered_map<HWND, Bars>& All() {
  static auto* m = new std::unordered_map<HWND, Bars>();
  return *m;
}

bool IsControl(HWND hwnd) {
  wchar_t name[32];
  int n = GetClassNameW(hwnd, name, 32);
  // The length is tested first, so the buffer is not read when GetClassNameW fails and returns 0.
  // The comparison is case-sensitive.
  return n == 9 && std::wstring(name, 9) == L"ScrollBar";
}

// Returns null for a window without an entry unless create is set, and for a bar value that names
// no single bar, such as SB_BOTH.
Bar* Find(HWND hwnd, int bar, bool create) {
  auto it = All().find(hwnd);
  if (it == All().end()) {
    if (!create) return nullptr;
    it = All().emplace(hwnd, Bars{}).first;
    it->second.h.initialized = it->second.v.initialized = false;
  }
  switch (bar) {
    case SB_HORZ: return &it->second.h;
    case SB_VERT: return &it->second.v;
    case SB_CTL: return &it->second.ctl;
    default: return nullptr;
  }
}

// How far pos can travel from min. For 0 to 19 with a page of 6 it is 19 - 5 = 14; a page of 0
// counts like a page of 1.
int Span(const Bar& b) { return b.max - b.min - (b.page ? static_cast<int>(b.page) - 1 : 0); }

// The order matters: page is limited by the corrected range, and pos by the corrected page. With 0
// to 19 and a page of 50, page becomes 20 and pos can be nothing but 0.
void Clamp(Bar& b) {
  if (b.max < b.min) b.max = b.min;
  UINT full = static_cast<UINT>(b.max - b.min + 1);
  if (b.page > full) b.page = full;
  int hi = b.max - std::max(static_cast<int>(b.page) - 1, 0);
  b.pos = std::clamp(b.pos, b.min, std::max(b.min, hi));
}

// False when one page covers the whole range. For 0 to 19 a page of 19 still needs the bar and a
// page of 20 does not.
bool Needed(const Bar& b) { return b.max > b.min && b.page <= static_cast<UINT>(b.max - b.min); }

// The bar's rectangle: window coordinates for window bars, client coordinates for a control.
bool BarRect(HWND hwnd, int bar, RECT* out, bool* vertical) {
  if (bar == SB_CTL) {
    GetClientRect(hwnd, out);
    *vertical = (Style(hwnd) & SBS_VERT) != 0;
    return true;
  }
  DWORD style = Style(hwnd);
  if (!(style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return false;
  RECT wr, cr;
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  POINT org{0, 0};
  ClientToScreen(hwnd, &org);
  int cx = org.x - wr.left, cy = org.y - wr.top;  // client origin in window coordinates
  // Window bars lie just outside the client area. With the client origin at x = 3, a client width
  // of 200 and a bar 17 wide, the vertical bar runs from 203 to 220.
  if (bar == SB_VERT) *out = RECT{cx + cr.right, cy, cx + cr.right + GetSystemMetrics(SM_CXVSCROLL), cy + cr.bottom};
  else *out = RECT{cx, cy + cr.bottom, cx + cr.right, cy + cr.bottom + GetSystemMetrics(SM_CYHSCROLL)};
  *vertical = bar == SB_VERT;
  return true;
}

// A bar's layout along its own axis, so painting and hit testing share one set of numbers for both
// directions.
struct Geometry {
  RECT rect;
  bool vertical;
  int arrow;       // length of each arrow button
  int trackStart;  // along the bar, relative to its start
  int trackLen;
  int thumbStart;
  int thumbLen;
};

// Works out arrows, track and thumb. A bar 200 long and 16 thick has a track of 168. With range 0
// to 19 and page 6 the thumb is 50 long, and at pos 7 it starts at 16 + 118 * 7 / 14 = 75.
Geometry Measure(const RECT& r, bool vertical, const Bar& b, int pos) {
  Geometry g{r, vertical, 0, 0, 0, 0, 0};
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  int thick = vertical ? r.right - r.left : r.bottom - r.top;
  // On a bar too short for two square arrows they share its length equally and no track remains.
  g.arrow = std::min(thick, len / 2);
  g.trackStart = g.arrow;
  g.trackLen = std::max(0, len - 2 * g.arrow);
  int minThumb = std::max(GetSystemMetrics(SM_CYVTHUMB) / 2, 6);
  int range = b.max - b.min + 1;
  g.thumbLen = b.page ? MulDiv(g.trackLen, static_cast<int>(b.page), std::max(range, 1)) : thick;
  // Keeps the thumb large enough to grab, without making it longer than the track.
  g.thumbLen = std::max(g.thumbLen, std::min(minThumb, g.trackLen));
  // A thumb that does not fit, as can happen with page 0 on a short track, is left out.
  if (g.thumbLen > g.trackLen) g.thumbLen = 0;
  int span = Span(b);
  g.thumbStart = g.trackStart;
  // The free part of the track is spread over the span. A span of 0 would divide by zero, so the
  // thumb then stays at the start.
  if (span > 0 && g.thumbLen > 0) g.thumbStart += MulDiv(g.trackLen - g.thumbLen, pos - b.min, span);
  return g;
}

// Turns a stretch along the bar into a rectangle across its full thickness.
RECT Part(const Geometry& g, int from, int to) {
  RECT r = g.rect;
  if (g.vertical) {
    r.top = g.rect.top + from;
    r.bottom = g.rect.top + to;
  } else {
    r.left = g.rect.left + from;
    r.right = g.rect.left + to;
  }
  return r;
}

void PaintBar(HDC dc, const Geometry& g, const Bar& b, bool enabled) {
  int len = g.vertical ? g.rect.bottom - g.rect.top : g.rect.right - g.rect.left;
  FillSolid(dc, g.rect, GetSysColor(COLOR_SCROLLBAR));
  RECT a1 = Part(g, 0, g.arrow), a2 = Part(g, len - g.arrow, len);
  // With nothing to scroll, or when disabled, both arrows are grey and the thumb is not drawn.
  bool usable = enabled && Needed(b);
  for (int i = 0; i < 2; ++i) {
    RECT a = i ? a2 : a1;
    FillSolid(dc, a, GetSysColor(COLOR_3DFACE));
    DrawRaisedEdge(dc, a, false);
    // The up and down flags also serve horizontal bars, as ESB_DISABLE_LEFT and ESB_DISABLE_RIGHT
    // have the same values.
    bool off = !usable || (b.arrows & (i ? ESB_DISABLE_DOWN : ESB_DISABLE_UP));
    DrawArrow(dc, a, g.vertical ? (i ? 1 : 0) : (i ? 3 : 2), GetSysColor(off ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  }
  if (usable && g.thumbLen > 0) {
    RECT t = Part(g, g.thumbStart, g.thumbStart + g.thumbLen);
    FillSolid(dc, t, GetSysColor(COLOR_3DFACE));
    DrawRaisedEdge(dc, t, false);
  }
}

void Repaint(HWND hwnd, int bar) {
  if (bar == SB_CTL) {
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  // Window bars belong to the frame, which InvalidateRect does not reach, so the frame itself is
  // asked to redraw.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}

void Show(HWND hwnd, int bar, bool show) {
  DWORD style = Style(hwnd);
  DWORD bits = (bar == SB_VERT ? WS_VSCROLL : 0) | (bar == SB_HORZ ? WS_HSCROLL : 0) |
               (bar == SB_BOTH ? WS_VSCROLL | WS_HSCROLL : 0);
  DWORD next = show ? style | bits : style & ~bits;
  // Stops here when the style already fits. This also ends the recursion when the frame change
  // below makes the window set its scroll info again.
  if (next == style) return;
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(next));
  // A changed style alone does not resize the client area; SWP_FRAMECHANGED makes the window
  // recalculate its frame.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Where a point (same coordinates as the bar's rectangle) falls: SB_LINEUP, SB_PAGEUP,
// SB_THUMBTRACK, SB_PAGEDOWN, SB_LINEDOWN, or -1 outside.
int HitPart(const Geometry& g, POINT p) {
  if (!PtInRect(&g.rect, p)) return -1;
  int along = g.vertical ? p.y - g.rect.top : p.x - g.rect.left;
  int len = g.vertical ? g.rect.bottom - g.rect.top : g.rect.right - g.rect.left;
  if (along < g.arrow) return SB_LINEUP;
  if (along >= len - g.arrow) return SB_LINEDOWN;
  // The arrows are tested before the thumb, and what remains is track. With the thumb from 75 to
  // 125, 80 hits the thumb, 40 pages up and 150 pages down.
  if (g.thumbLen > 0 && along >= g.thumbStart && along < g.thumbStart + g.thumbLen) return SB_THUMBTRACK;
  return along < g.thumbStart ? SB_PAGEUP : SB_PAGEDOWN;
}

// A control reports to its parent with its own handle in lParam; a window bar reports to its own
// window with 0. The message has room for 16 bits of the position; during a drag GetScrollInfo
// gives the full value through SIF_TRACKPOS.
void SendScroll(HWND hwnd, int bar, WORD code, int pos) {
  WPARAM w = MAKEWPARAM(code, static_cast<WORD>(pos));
  if (bar == SB_CTL) {
    DWORD style = Style(hwnd);
    SendMessageW(GetParent(hwnd), (style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL, w, reinterpret_cast<LPARAM>(hwnd));
  } else {
    SendMessageW(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, w, 0);
  }
}

// Tracks the left button from a press at `p` (bar coordinates) until it is released, taking the
// input that is already queued; when the queue runs dry before the release, the press ends
// there (nothing waits for input that will not come).
void Track(HWND hwnd, int bar, POINT p) {
  Bar* b = Find(hwnd, bar, true);
  RECT r;
  bool vertical;
  if (!BarRect(hwnd, bar, &r, &vertical)) return;
  if (!Needed(*b) || !IsWindowEnabled(hwnd)) return;
  Geometry g = Measure(r, vertical, *b, b->pos);
  int part = HitPart(g, p);
  if (part < 0) return;
  if ((part == SB_LINEUP && (b->arrows & ESB_DISABLE_UP)) || (part == SB_LINEDOWN && (b->arrows & ESB_DISABLE_DOWN)))
    return;
  SetCapture(hwnd);
  // Distance from the start of the thumb to the mouse, kept so the thumb does not jump under the
  // pointer when the drag begins.
  int grab = (vertical ? p.y - r.top : p.x - r.left) - g.thumbStart;
  if (part == SB_THUMBTRACK) {
    b->tracking = true;
    b->trackPos = b->pos;
  } else {
    // A press on an arrow or the track sends its code once, at the press.
    SendScroll(hwnd, bar, static_cast<WORD>(part), 0);
  }
  // Window bars: mouse messages come in client coordinates of the captured window.
  auto toBar = [&](LPARAM lp) {
    POINT q{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
    if (bar != SB_CTL) {
      ClientToScreen(hwnd, &q);
      RECT wr;
      GetWindowRect(hwnd, &wr);
      q.x -= wr.left;
      q.y -= wr.top;
    }
    return q;
  };
  for (;;) {
    MSG m;
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) break;
    if (m.message == WM_QUIT) {
      // The message has already been taken from the queue, so it is posted again for the program's
      // main loop to see.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (m.message == WM_MOUSEMOVE && m.hwnd == hwnd) {
      // Looked up again because messages dispatched in this loop can run code that changes the
      // bar.
      b = Find(hwnd, bar, true);
      if (b->tracking) {
        POINT q = toBar(m.lParam);
        // Measured afresh since a scroll handler may have changed the range or page; the bar's
        // rectangle stays the one from the press.
        Geometry now = Measure(r, vertical, *b, b->pos);
        int along = (vertical ? q.y - r.top : q.x - r.left) - grab;
        int span = Span(*b);
        int room = now.trackLen - now.thumbLen;
        int pos = b->min;
        // Turns pixels back into a position. With the thumb grabbed 5 pixels in and the mouse at
        // 110, the offset in the track is 110 - 5 - 16 = 89, and 89 * 14 / 118 rounds to 11.
        if (room > 0) pos = b->min + MulDiv(std::clamp(along - now.trackStart, 0, room), span, room);
        pos = std::clamp(pos, b->min, b->min + std::max(span, 0));
        if (pos != b->trackPos) {
          // Set before the message goes out, so a handler that asks for SIF_TRACKPOS gets this
          // position.
          b->trackPos = pos;
          Repaint(hwnd, bar);
          SendScroll(hwnd, bar, SB_THUMBTRACK, pos);
        }
      }
      continue;
    }
    // The release ends the loop without being dispatched, so the window does not get this
    // WM_LBUTTONUP.
    if (m.message == WM_LBUTTONUP) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
    // A dispatched message may have destroyed the window; its state must not be touched or created
    // again.
    if (!IsWindow(hwnd)) return;
  }
  b = Find(hwnd, bar, true);
  if (b->tracking) {
    int pos = b->trackPos;
    // Sent while tracking is still set, so SIF_TRACKPOS still reports the dragged position. Track
    // does not write pos: unless the handler sets it, the thumb returns to the old place at the
    // final repaint.
    SendScroll(hwnd, bar, SB_THUMBPOSITION, pos);
    b = Find(hwnd, bar, true);
    b->tracking = false;
  }
  if (GetCapture() == hwnd) ReleaseCapture();
  SendScroll(hwnd, bar, SB_ENDSCROLL, 0);
  Repaint(hwnd, bar);
}

// Window procedure of the SCROLLBAR control. The SBM_ messages go through the public functions
// with SB_CTL, so both ways in follow the same rules.
LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      Bar* b = Find(hwnd, SB_CTL, true);
      *b = Bar{};
      b->max = 100;
      b->initialized = true;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_NCDESTROY:
      All().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_ERASEBKGND:
      // PaintBar covers the whole control, so erasing first would just add flicker.
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      DWORD style = Style(hwnd);
      if (style & (SBS_SIZEGRIP | SBS_SIZEBOX)) {
        FillSolid(dc, rc, GetSysColor(COLOR_3DFACE));
        if (style & SBS_SIZEGRIP) DrawFrameControl(dc, &rc, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
      } else {
        Bar* b = Find(hwnd, SB_CTL, true);
        PaintBar(dc, Measure(rc, (style & SBS_VERT) != 0, *b, b->tracking ? b->trackPos : b->pos), *b,
                 IsWindowEnabled(hwnd) != FALSE);
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (Style(hwnd) & (SBS_SIZEGRIP | SBS_SIZEBOX)) return 0;
      Track(hwnd, SB_CTL, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_KEYDOWN: {
      WORD code;
      bool vert = (Style(hwnd) & SBS_VERT) != 0;
      switch (static_cast<int>(wParam)) {
        // Arrow keys work along the bar's own axis and are ignored across it; the paging, home and
        // end keys work for both.
        case VK_UP: if (!vert) return 0; code = SB_LINEUP; break;
        case VK_DOWN: if (!vert) return 0; code = SB_LINEDOWN; break;
        case VK_LEFT: if (vert) return 0; code = SB_LINELEFT; break;
        case VK_RIGHT: if (vert) return 0; code = SB_LINERIGHT; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return 0;
      }
      // The key is reported and pos is left alone; moving the thumb is up to the parent.
      SendScroll(hwnd, SB_CTL, code, 0);
      SendScroll(hwnd, SB_CTL, SB_ENDSCROLL, 0);
      return 0;
    }
    case SBM_SETPOS: return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<BOOL>(lParam));
    case SBM_GETPOS: return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
      SetScrollRange(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<int>(lParam), msg == SBM_SETRANGEREDRAW);
      return GetScrollPos(hwnd, SB_CTL);
    case SBM_GETRANGE:
      return GetScrollRange(hwnd, SB_CTL, reinterpret_cast<int*>(wParam), reinterpret_cast<int*>(lParam));
    case SBM_ENABLE_ARROWS:
      return EnableScrollBar(hwnd, SB_CTL, static_cast<UINT>(wParam));
    case SBM_SETSCROLLINFO:
      return SetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lParam), static_cast<BOOL>(wParam));
    case SBM_GETSCROLLINFO:
      return GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

// Checked way to a bar for the public functions: it rejects dead windows and SB_CTL on a window of
// another class, and sets the last error for both.
Bar* Target(HWND hwnd, int bar, bool create) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (bar == SB_CTL && !IsControl(hwnd)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Bar* b = Find(hwnd, bar, create);
  // Find creates the three bars together, so each window bar gets its default range of 0 to 100 on
  // its own first use. The control's bar is set up in WM_NCCREATE.
  if (b && !b->initialized && bar != SB_CTL) {
    *b = Bar{};
    b->max = 100;
    b->initialized = true;
  }
  return b;
}

}  // namespace

// The layout depends on the length of the bar, so a change of size has to repaint all of it.
void RegisterScrollBar() { RegisterClass(WC_SCROLLBARW, ScrollBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

// The dc must cover the whole window, since BarRect gives window coordinates for these bars.
// During a drag the thumb is drawn at trackPos.
void PaintWindowScrollBars(HWND hwnd, HDC dc) {
  bool enabled = IsWindowEnabled(hwnd) != FALSE;
  for (int bar : {SB_HORZ, SB_VERT}) {
    RECT r;
    bool vertical;
    if (!BarRect(hwnd, bar, &r, &vertical)) continue;
    Bar* b = Target(hwnd, bar, true);
    if (!b) continue;
    PaintBar(dc, Measure(r, vertical, *b, b->tracking ? b->trackPos : b->pos), *b, enabled);
  }
}

bool ScrollBarMouse(HWND hwnd, UINT, LRESULT hit, POINT screen) {
  int bar = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
  RECT wr;
  GetWindowRect(hwnd, &wr);
  // Returns when the press is over, since Track runs its own message loop.
  Track(hwnd, bar, POINT{screen.x - wr.left, screen.y - wr.top});
  return true;
}

}  // namespace pl::controls

using namespace pl::controls;

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  // Also accepts the shorter structure without nTrackPos, which is not read here.
  if (!info || (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) return 0;
  Bar* b = Target(hwnd, bar, true);
  if (!b) return 0;
  UINT mask = info->fMask;
  bool wasNeeded = Needed(*b);
  if (mask & SIF_RANGE) {
    b->min = info->nMin;
    b->max = info->nMax;
  }
  if (mask & SIF_PAGE) b->page = info->nPage;
  if (mask & SIF_POS) b->pos = info->nPos;
  Clamp(*b);
  // Taken before Show, whose frame change can run window code that sets the bar again.
  int pos = b->pos;
  // Visibility depends on range and page, so setting just a position leaves the style alone.
  if (bar != SB_CTL && (mask & (SIF_RANGE | SIF_PAGE))) {
    bool need = Needed(*b);
    // With SIF_DISABLENOSCROLL the bar stays visible, and PaintBar greys it when there is nothing
    // to scroll. Otherwise it is shown or hidden as needed.
    if (mask & SIF_DISABLENOSCROLL) {
      if (need != wasNeeded || !(Style(hwnd) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) Show(hwnd, bar, true);
    } else {
      Show(hwnd, bar, need);
    }
  }
  if (redraw) Repaint(hwnd, bar);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info || !(info->fMask & SIF_ALL)) return FALSE;
  Bar* b = Target(hwnd, bar, false);
  if (!b) {
    // A window bar that has the style but has not been set yet reports the defaults; without the
    // style the call fails.
    if (bar == SB_CTL || !IsWindow(hwnd)) return FALSE;
    if (!(Style(hwnd) & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return FALSE;
    b = Target(hwnd, bar, true);
    if (!b) return FALSE;
  }
  if (info->fMask & SIF_RANGE) {
    info->nMin = b->min;
    info->nMax = b->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = b->page;
  if (info->fMask & SIF_POS) info->nPos = b->pos;
  // Outside a drag the track position is simply the current one.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = b->tracking ? b->trackPos : b->pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  Bar* b = Target(hwnd, bar, true);
  if (!b) return 0;
  // Read before the update, since the function returns the previous position. The new one is
  // limited by SetScrollInfo.
  int old = b->pos;
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  // Zero is returned both for a failure and for a real position of 0.
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  // Subtracted in 64 bits, because a minimum far below zero and a large maximum would overflow an
  // int before the test.
  if (maxPos - static_cast<long long>(minPos) > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SCROLLINFO si{sizeof si, SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // The result of SetScrollInfo is a position and can be 0 on success, so Target decides whether
  // the call worked.
  return Target(hwnd, bar, true) ? (SetScrollInfo(hwnd, bar, &si, redraw), TRUE) : FALSE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  BOOL ok = GetScrollInfo(hwnd, bar, &si);
  // Either pointer may be null, and on failure the outputs given are set to 0.
  if (minPos) *minPos = ok ? si.nMin : 0;
  if (maxPos) *maxPos = ok ? si.nMax : 0;
  return ok;
}

// A control is shown or hidden as a window; for window bars the style bits change, while range and
// position are kept.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  Show(hwnd, bar, show != FALSE);
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar == SB_BOTH) return EnableScrollBar(hwnd, SB_HORZ, arrows) && EnableScrollBar(hwnd, SB_VERT, arrows);
  Bar* b = Target(hwnd, static_cast<int>(bar), true);
  if (!b) return FALSE;
  // FALSE here also means that the arrows already had this state.
  if (b->arrows == arrows) return FALSE;
  // Replaces the whole mask, so ESB_ENABLE_BOTH turns both arrows on again.
  b->arrows = arrows;
  Repaint(hwnd, static_cast<int>(bar));
  return TRUE;
}
