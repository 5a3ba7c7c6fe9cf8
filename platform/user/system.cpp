// System metrics, DPI, monitors, cursors, message boxes, mouse tracking, rectangles and the
// failure reporting of the automation API.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "pl/capture.h"
#include "pl/icon.h"
#include "pl/kernel.h"
#include "pl/resource.h"
#include "pl/internal/live_dialogs.h"
#include "user_internal.h"

namespace pl::user {

namespace {

// Values of a current desktop system at 96 DPI. Entries marked scale follow the DPI.
struct MetricEntry {
  int index;
  int value;
  // False for counts, flags and distances that must stay the same at any DPI; scaling the 3 mouse
  // buttons at 144 DPI would report more than exist.
  bool scale;
};
// Searched from the front by MetricAt. Metrics that depend on the screen or work area are left
// out, as the switch there answers them first.
constexpr MetricEntry kMetrics[] = {
    {SM_CXVSCROLL, 17, true},       {SM_CYHSCROLL, 17, true},      {SM_CYCAPTION, 23, true},
    {SM_CXBORDER, 1, false},        {SM_CYBORDER, 1, false},       {SM_CXDLGFRAME, 3, true},
    {SM_CYDLGFRAME, 3, true},       {SM_CYVTHUMB, 17, true},       {SM_CXHTHUMB, 17, true},
    {SM_CXICON, 32, true},          {SM_CYICON, 32, true},         {SM_CXCURSOR, 32, true},
    {SM_CYCURSOR, 32, true},        {SM_CYMENU, 20, true},         {SM_CYKANJIWINDOW, 0, false},
    {SM_MOUSEPRESENT, 1, false},    {SM_CYVSCROLL, 17, true},      {SM_CXHSCROLL, 17, true},
    {SM_DEBUG, 0, false},           {SM_SWAPBUTTON, 0, false},     {SM_CXMIN, 136, true},
    {SM_CYMIN, 39, true},           {SM_CXSIZE, 36, true},         {SM_CYSIZE, 22, true},
    {SM_CXFRAME, 4, true},          {SM_CYFRAME, 4, true},         {SM_CXMINTRACK, 136, true},
    {SM_CYMINTRACK, 39, true},      {SM_CXDOUBLECLK, 4, false},    {SM_CYDOUBLECLK, 4, false},
    {SM_CXICONSPACING, 75, true},   {SM_CYICONSPACING, 75, true},  {SM_MENUDROPALIGNMENT, 0, false},
    {SM_CMOUSEBUTTONS, 3, false},   {SM_CXEDGE, 2, true},          {SM_CYEDGE, 2, true},
    {SM_CXMINSPACING, 160, true},   {SM_CYMINSPACING, 28, true},   {SM_CXSMICON, 16, true},
    {SM_CYSMICON, 16, true},        {SM_CYSMCAPTION, 23, true},    {SM_CXSMSIZE, 22, true},
    {SM_CYSMSIZE, 22, true},        {SM_CXMENUSIZE, 19, true},     {SM_CYMENUSIZE, 19, true},
    {SM_ARRANGE, 8, false},         {SM_CXMINIMIZED, 160, true},   {SM_CYMINIMIZED, 28, true},
    {SM_NETWORK, 3, false},         {SM_CLEANBOOT, 0, false},      {SM_CXDRAG, 4, false},
    {SM_CYDRAG, 4, false},          {SM_SHOWSOUNDS, 0, false},     {SM_CXMENUCHECK, 15, true},
    {SM_CYMENUCHECK, 15, true},     {SM_SLOWMACHINE, 0, false},    {SM_MIDEASTENABLED, 0, false},
    {SM_MOUSEWHEELPRESENT, 1, false}, {SM_XVIRTUALSCREEN, 0, false}, {SM_YVIRTUALSCREEN, 0, false},
    {SM_CMONITORS, 1, false},       {SM_SAMEDISPLAYFORMAT, 1, false}, {SM_CXFOCUSBORDER, 1, true},
    {SM_CYFOCUSBORDER, 1, true},    {SM_CXPADDEDBORDER, 4, true},  {SM_REMOTESESSION, 0, false},
};

// Screen and work area sizes are taken as they are, and only frame, padding and caption parts go
// through the DPI, by calling this function again for the table entry.
int MetricAt(int index, UINT dpi) {
  RECT screen = ScreenRect();
  int sw = screen.right - screen.left, sh = screen.bottom - screen.top;
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
      return sw;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return sh;
    case SM_CXFULLSCREEN: {
      RECT w = WorkRect();
      return w.right - w.left;
    }
    case SM_CYFULLSCREEN: {
      RECT w = WorkRect();
      return w.bottom - w.top - MetricAt(SM_CYCAPTION, dpi);
    }
    case SM_CXMAXIMIZED: {
      RECT w = WorkRect();
      // A maximized window hangs over the work area by its frame and padding on both sides: at 96
      // DPI that is 2 * (4 + 4) = 16 pixels more than the work area's width.
      return w.right - w.left + 2 * (MetricAt(SM_CXFRAME, dpi) + MetricAt(SM_CXPADDEDBORDER, dpi));
    }
    case SM_CYMAXIMIZED: {
      RECT w = WorkRect();
      // The height uses SM_CXPADDEDBORDER too, because the padding has a single metric for both
      // directions.
      return w.bottom - w.top + 2 * (MetricAt(SM_CYFRAME, dpi) + MetricAt(SM_CXPADDEDBORDER, dpi));
    }
    case SM_CXMAXTRACK:
      return sw + 2 * (MetricAt(SM_CXFRAME, dpi) + MetricAt(SM_CXPADDEDBORDER, dpi)) + 4;
    case SM_CYMAXTRACK:
      return sh + 2 * (MetricAt(SM_CYFRAME, dpi) + MetricAt(SM_CXPADDEDBORDER, dpi)) + 4;
    default:
      break;
  }
  // At 144 DPI a scaled entry of 32 becomes 32 * 144 / 96 = 48, while an unscaled one such as
  // SM_CXDRAG stays 4.
  for (const MetricEntry& e : kMetrics)
    if (e.index == index) return e.scale ? MulDivInt(e.value, static_cast<int>(dpi), 96) : e.value;
  // An unknown index gives 0 without an error, so callers can't tell it from a metric whose value
  // is 0.
  return 0;
}

// The handle of the only monitor. It is a fixed number to compare with, not the address of an
// object.
HMONITOR const kMonitor = reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(0x10001));

// Cursors: one shared handle per (instance, id or name).
struct CursorRecord {
  HINSTANCE instance;
  // 0 when the cursor was asked for by name; in that case the name field holds the key, and
  // otherwise the name is empty.
  UINT_PTR id;
  std::wstring name;
};
// The list is allocated once and never destroyed, so it stays usable while other statics are torn
// down. Records are only appended, because a handle encodes its record's index and removing one
// would shift the handles after it.
std::vector<CursorRecord>& Cursors() {
  static auto* v = new std::vector<CursorRecord>();
  return *v;
}
// Handles count up from a fixed base in steps of four: index 2 gives 0x7C000008.
HCURSOR CursorHandle(size_t index) { return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7C000000u + index * 4)); }
// Reverses CursorHandle and returns null for values below the base, off the step of four or past
// the last record. The pointer goes into a vector, so it must not be kept across a
// LoadSharedCursor call that may add a record.
const CursorRecord* CursorOf(HCURSOR h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v < 0x7C000000u || (v & 3)) return nullptr;
  size_t i = (v - 0x7C000000u) / 4;
  return i < Cursors().size() ? &Cursors()[i] : nullptr;
}

// Looks for an existing record first, so repeated loads return the same handle and the resource
// check runs only before a new record is added. A failed load adds nothing.
HCURSOR LoadSharedCursor(HINSTANCE instance, LPCWSTR name) {
  if (!name) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The name argument is either a small integer or a string pointer. It must be classified before
  // the string is built, since an integer id is not readable memory.
  bool isId = IS_INTRESOURCE(name);
  UINT_PTR id = isId ? reinterpret_cast<UINT_PTR>(name) : 0;
  std::wstring text = isId ? std::wstring() : std::wstring(name);
  auto& v = Cursors();
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].instance == instance && v[i].id == id && v[i].name == text) return CursorHandle(i);
  // Without an instance only the ids in these two ranges are accepted. A string name has id 0 here
  // and therefore fails.
  if (!instance) {
    bool known = (id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651);
    if (!known) {
      SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
  } else {
    // Only the presence of the resource is tested; no image is kept, and the record holds just the
    // key.
    if (!FindResourceW(instance, name, RT_GROUP_CURSOR)) {
      SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
  }
  v.push_back(CursorRecord{instance, id, text});
  return CursorHandle(v.size() - 1);
}

// Message boxes
struct Answer {
  int id;
  std::wstring expected;
  // False when no expected text was given, in which case MessageBoxExW does not check the box's
  // text.
  bool hasExpected;
};
struct BoxRecord {
  HWND owner;
  std::wstring caption;
  std::wstring text;
  UINT type;
  // Kept for the record only; it has no influence on the answer.
  WORD language;
  // Stays 0 when the box ended in an automation failure.
  int answer;
};
// The lock guards both queues. It is held just for the queue accesses, not while a live box is up
// or a failure is reported, so code run from there can use the message box functions without
// deadlocking.
struct Boxes {
  std::mutex lock;
  // Used in the order pushed, one for each box.
  std::deque<Answer> answers;
  std::deque<BoxRecord> shown;  // deque: records keep their addresses
};
Boxes& B() {
  static auto* b = new Boxes();
  return *b;
}

// The mask drops icon and default button bits, so only the button set counts: MB_YESNO with an
// icon accepts IDYES and IDNO but not IDCANCEL. An unknown button set accepts no answer at all.
bool AnswerFits(UINT type, int id) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return id == IDOK;
    case MB_OKCANCEL: return id == IDOK || id == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return id == IDABORT || id == IDRETRY || id == IDIGNORE;
    case MB_YESNOCANCEL: return id == IDYES || id == IDNO || id == IDCANCEL;
    case MB_YESNO: return id == IDYES || id == IDNO;
    case MB_RETRYCANCEL: return id == IDRETRY || id == IDCANCEL;
    case MB_CANCELTRYCONTINUE: return id == IDCANCEL || id == IDTRYAGAIN || id == IDCONTINUE;
    default: return false;
  }
}

// While this is null, a failure ends the process; see FailText.
pl::automation::FailureHandler g_failure = nullptr;

// Encodes by hand, so the result does not depend on the locale. Each wchar_t is taken as one whole
// code point.
void WriteUtf8(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    auto u = static_cast<uint32_t>(c);
    // Surrogates and values above 0x10FFFF have no valid UTF-8 form and become the replacement
    // character U+FFFD.
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // Two bytes: U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      // Three bytes: U+20AC gives 0xE2, 0x82, 0xAC.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  out += '\n';
  // A mode of 0 only asks for the stream's orientation. Once stderr is wide, byte output must not
  // be mixed in, so the original wide text is written instead.
  if (fwide(stderr, 0) > 0) {
    fputws((text + L"\n").c_str(), stderr);
  } else {
    fwrite(out.data(), 1, out.size(), stderr);
  }
  // FailText aborts right after this, and abort need not flush streams.
  fflush(stderr);
}

}  // namespace

int Metric(int index) { return MetricAt(index, GetDpiForSystem()); }

// With a handler installed this returns when the handler does, so callers must still have a
// sensible result to give back. Without one it does not return.
void FailText(const std::wstring& text) {
  if (g_failure) {
    g_failure(text.c_str());
    return;
  }
  WriteUtf8(L"platform automation failure: " + text);
  std::abort();
}

}  // namespace pl::user

using namespace pl::user;

// ---- Metrics, DPI, monitors ---------------------------------------------------------------------

int GetSystemMetrics(int index) { return Metric(index); }
// A DPI of 0 is treated as 96, which leaves the table values unscaled.
int GetSystemMetricsForDpi(int index, UINT dpi) { return MetricAt(index, dpi ? dpi : 96); }

// The vertical DPI stands for both directions; a display that reports none, or a negative one,
// gets the default.
UINT GetDpiForSystem() {
  int dpi = pl::GetDisplayInfo().dpiY;
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

namespace pl {

namespace {
// A window's descendants, each after its parent.
std::vector<HWND> Descendants(HWND top) {
  // The handles are collected first so that callers can send messages, which may create or destroy
  // windows, without disturbing a running enumeration.
  std::vector<HWND> found;
  EnumChildWindows(
      top,
      [](HWND child, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}
}  // namespace

// The display info must already hold the new DPI, because the metrics read it through
// GetDpiForSystem and not from these arguments. The arguments serve to scale the suggested
// rectangles, with the old DPI as divisor, and to fill the message.
void DisplayDpiChanged(int oldDpiX, int oldDpiY, int dpiX, int dpiY) {
  // Every window's frame (caption, sizing frame, menu bar, edges, scroll bars) follows the
  // system's metrics at the new DPI at once; then each top-level window is offered its rectangle
  // scaled to the new DPI about its top left corner, which it takes or leaves (DefWindowProc
  // leaves it), and its descendants are told after it (WM_DPICHANGED_AFTERPARENT). Everything
  // is drawn again.
  std::vector<HWND> tops = Raw(S().desktop)->children;
  // All handles are gathered before the first change, since the messages caused by one window may
  // destroy others. That is also why each handle is checked again before use.
  std::vector<HWND> all;
  for (HWND top : tops) {
    all.push_back(top);
    for (HWND child : Descendants(top)) all.push_back(child);
  }
  for (HWND hwnd : all)
    if (IsWindow(hwnd))
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND top : tops) {
    Window* w = Raw(top);
    if (!w) continue;
    RECT suggested = w->rect;
    // A window with left 100 and width 800 going from 96 to 144 DPI is offered a width of 1200, so
    // its right edge becomes 1300.
    suggested.right = suggested.left + MulDivInt(w->rect.right - w->rect.left, dpiX, oldDpiX);
    suggested.bottom = suggested.top + MulDivInt(w->rect.bottom - w->rect.top, dpiY, oldDpiY);
    // The rectangle lives on this stack frame, so the receiver may use it only during the call.
    // The window may be gone afterwards, so the code below goes on with the handle and lists the
    // descendants afresh.
    Send(top, WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dpiX), static_cast<WORD>(dpiY)),
         reinterpret_cast<LPARAM>(&suggested));
    // Then its descendants, each after its parent, so that child windows can lay themselves out
    // again at the new DPI.
    for (HWND child : Descendants(top))
      if (IsWindow(child)) Send(child, WM_DPICHANGED_AFTERPARENT, 0, 0);
  }
  InvalidateRect(nullptr, nullptr, TRUE);
}

}  // namespace pl

// The window is only checked for existence; every window shares the system DPI.
UINT GetDpiForWindow(HWND hwnd) {
  if (!Get(hwnd)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return GetDpiForSystem();
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  switch (action) {
    case SPI_GETWORKAREA:
      if (!pvParam) return FALSE;
      *static_cast<RECT*>(pvParam) = WorkRect();
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      if (!pvParam) return FALSE;
      *static_cast<UINT*>(pvParam) = 3;
      return TRUE;
    case SPI_GETMOUSEHOVERTIME:
      if (!pvParam) return FALSE;
      *static_cast<UINT*>(pvParam) = kHoverTime;
      return TRUE;
    default:
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) return nullptr;
  RECT screen = ScreenRect(), i;
  if (IntersectRect(&i, rect, &screen)) return kMonitor;
  // With a single monitor the nearest and the primary one are the same, so only
  // MONITOR_DEFAULTTONULL needs its own case.
  return flags == MONITOR_DEFAULTTONULL ? nullptr : kMonitor;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
  RECT screen = ScreenRect();
  if (PtInRect(&screen, point)) return kMonitor;
  return flags == MONITOR_DEFAULTTONULL ? nullptr : kMonitor;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  WindowPtr w = Get(hwnd, false);
  if (!w) return flags == MONITOR_DEFAULTTONULL ? nullptr : kMonitor;
  // A minimized window is placed by the normal rectangle stored on its root window, not by its
  // present position. If none is stored, the present rectangle is used.
  if (w->style & WS_MINIMIZE) {
    Window* r = RootOf(w.get());
    if (r && r->hasNormalRect) return MonitorFromRect(&r->normalRect, flags);
  }
  RECT r = ScreenWindowRect(*w);
  // An empty rectangle intersects nothing, so a window of zero size inside the screen would count
  // as off the monitor. Its top left corner is tested instead.
  if (IsRectEmpty(&r)) {
    POINT p{r.left, r.top};
    return MonitorFromPoint(p, flags);
  }
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  // The caller must set cbSize beforehand. Larger structures are accepted, but only the
  // MONITORINFO fields are filled.
  if (monitor != kMonitor || !info || info->cbSize < sizeof(MONITORINFO)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->rcMonitor = ScreenRect();
  info->rcWork = WorkRect();
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
  if (!proc) return FALSE;
  RECT r = ScreenRect();
  // A clip rectangle that misses the screen is a success without a callback; otherwise the
  // callback gets the screen rectangle already cut to the clip.
  if (clip && !IntersectRect(&r, &r, clip)) return TRUE;
  return proc(kMonitor, hdc, &r, data) ? TRUE : FALSE;
}

// ---- Cursor ------------------------------------------------------------------------------------------

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  *point = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  RECT screen = ScreenRect();
  // The right and bottom edges are exclusive, so on a screen from 0 to 1920 the largest x is 1919.
  POINT p{std::clamp<LONG>(x, screen.left, screen.right - 1), std::clamp<LONG>(y, screen.top, screen.bottom - 1)};
  pl::automation::MouseMove(p);
  return TRUE;
}

// A null cursor is stored like any other, and CurrentCursor reports it differently from a handle
// it doesn't know.
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = S().cursorHandle;
  S().cursorHandle = cursor;
  return old;
}

HCURSOR GetCursor() { return S().cursorHandle; }
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) { return LoadSharedCursor(instance, name); }
// Icons are the icon layer's: shared icons of the system size, drawable with DrawIconEx.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

// Calls nest by counting: two hides need two shows to get back to the same count, which may go
// below zero.
int ShowCursor(BOOL show) {
  S().cursorCount += show ? 1 : -1;
  return S().cursorCount;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  // Leave and hover tracking are separate slots in the shared state, each holding one window, so a
  // new request replaces the one before it in that slot.
  State& s = S();
  if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
    SetError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A query comes before the window check because hwndTrack is an output here and may hold
  // anything on entry.
  if (track->dwFlags & TME_QUERY) {
    // The window with leave tracking is preferred. Hover is reported along with it only if it
    // belongs to the same window, since the structure has room for one.
    HWND hwnd = s.tracked ? s.tracked : s.hover.hwnd;
    DWORD flags = 0;
    if (s.tracked) flags |= TME_LEAVE | (s.trackFlags & TME_NONCLIENT);
    if (s.hover.hwnd && s.hover.hwnd == hwnd) flags |= TME_HOVER | (s.hover.nc ? TME_NONCLIENT : 0);
    track->dwFlags = flags;
    track->hwndTrack = hwnd;
    track->dwHoverTime = s.hover.hwnd && s.hover.hwnd == hwnd ? s.hover.time : 0;
    return TRUE;
  }
  if (!Get(track->hwndTrack)) return FALSE;
  if (track->dwFlags & TME_CANCEL) {
    // A window can cancel only its own tracking; a request for another window's slot changes
    // nothing and still succeeds.
    if ((track->dwFlags & TME_LEAVE) && s.tracked == track->hwndTrack) s.tracked = nullptr;
    if ((track->dwFlags & TME_HOVER) && s.hover.hwnd == track->hwndTrack) s.hover.hwnd = nullptr;
    return TRUE;
  }
  bool nc = track->dwFlags & TME_NONCLIENT;
  LRESULT hit;
  HWND under = HitTestScreen(s.cursor, &hit, false);
  // Under capture the pointer counts as being in the capturing window's client area, wherever it
  // really is. A non-client request is therefore never met during capture.
  if (s.capture) under = s.capture, hit = HTCLIENT;
  // The area must match the request: HTCLIENT fits only a client request, and a hit such as
  // HTCAPTION fits only one with TME_NONCLIENT.
  bool over = under == track->hwndTrack && ((hit == HTCLIENT) != nc);
  if (track->dwFlags & TME_LEAVE) {
    if (!over) {
      // The pointer is already outside, so the leave message is due at once. It is posted, so the
      // window gets it from its queue and not inside this call.
      PostMessageW(track->hwndTrack, nc ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
      if (s.tracked == track->hwndTrack) s.tracked = nullptr;
    } else {
      s.tracked = track->hwndTrack;
      s.trackFlags = track->dwFlags & TME_NONCLIENT;
    }
  }
  // A hover request while the pointer is elsewhere is dropped without an error.
  if ((track->dwFlags & TME_HOVER) && over) {
    // One WM_MOUSEHOVER once the pointer has rested in the hover rectangle for the hover time.
    UINT time = track->dwHoverTime == HOVER_DEFAULT ? kHoverTime : track->dwHoverTime;
    s.hover.hwnd = track->hwndTrack;
    s.hover.nc = nc;
    s.hover.time = time;
    s.hover.thread = ThreadId();
    // The wait starts from the current pointer position, once window, area, time and thread are
    // set.
    RestartHover(s.cursor);
  }
  return TRUE;
}

// ---- Message boxes ------------------------------------------------------------------------------------

int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD languageId) {
  // A scripted answer comes first, even on a live screen; then the live user is asked; with
  // neither, the box is a failure.
  Boxes& b = B();
  BoxRecord rec{owner, caption ? caption : L"Error", text ? text : L"", type, languageId, 0};
  Answer ans{};
  bool have = false;
  {
    std::lock_guard<std::mutex> lock(b.lock);
    // The answer is used up even if a check below rejects it, so the next box gets the next
    // answer.
    if (!b.answers.empty()) {
      ans = b.answers.front();
      b.answers.pop_front();
      have = true;
    }
  }
  if (!have && Live()) {
    // On a real screen the user answers.
    rec.answer = pl::dialog::LiveMessageBox(owner, rec.text, rec.caption, type);
    std::lock_guard<std::mutex> lock(b.lock);
    b.shown.push_back(rec);
    return rec.answer;
  }
  // The checks run in order and only the first problem is reported. The expected text need only
  // occur somewhere in the box's text.
  std::wstring problem;
  if (!have)
    problem = L"unanswered message box";
  else if (ans.hasExpected && rec.text.find(ans.expected) == std::wstring::npos)
    problem = L"message box does not show the expected text \"" + ans.expected + L"\"";
  else if (!AnswerFits(type, ans.id))
    problem = L"the scripted answer " + std::to_wstring(ans.id) + L" is not a button of this message box";
  if (problem.empty()) rec.answer = ans.id;
  {
    // The box is recorded before the failure is raised, so a handler can already find it through
    // MessageBoxAt.
    std::lock_guard<std::mutex> lock(b.lock);
    b.shown.push_back(rec);
  }
  if (!problem.empty()) {
    FailText(problem + L" (caption \"" + rec.caption + L"\"): " + rec.text);
    // Reached only if a handler returned; 0 is not the id of any button.
    return 0;
  }
  return rec.answer;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  return MessageBoxExW(owner, text, caption, type, 0);
}

BOOL MessageBeep(UINT) { return TRUE; }

namespace pl::automation {

// Returns the previous handler so that a caller can put it back; passing null restores the abort.
FailureHandler SetFailureHandler(FailureHandler handler) {
  FailureHandler old = g_failure;
  g_failure = handler;
  return old;
}

void Fail(const wchar_t* message) { FailText(message ? message : L"(no message)"); }

// Only handles from LoadSharedCursor can be traced to an instance and id. A cursor loaded by name
// yields id 0.
CursorInfo CurrentCursor() {
  HCURSOR h = S().cursorHandle;
  if (!h) return CursorInfo{nullptr, 0, true};
  const CursorRecord* r = CursorOf(h);
  if (!r) return CursorInfo{nullptr, 0, false};
  return CursorInfo{r->instance, r->id, false};
}

// The id is not checked here, because whether it fits depends on the button set of the box it will
// meet.
void PushMessageBoxAnswer(int id, const wchar_t* expectedText) {
  Boxes& b = B();
  std::lock_guard<std::mutex> lock(b.lock);
  b.answers.push_back(Answer{id, expectedText ? expectedText : L"", expectedText != nullptr});
}

// A count above zero at the end of a script means that fewer boxes appeared than were expected.
int PendingMessageBoxAnswers() {
  Boxes& b = B();
  std::lock_guard<std::mutex> lock(b.lock);
  return static_cast<int>(b.answers.size());
}

int MessageBoxCount() {
  Boxes& b = B();
  std::lock_guard<std::mutex> lock(b.lock);
  return static_cast<int>(b.shown.size());
}

// The strings in the result point into the stored record. They stay valid while more boxes are
// added, but not after ClearMessageBoxes. An index out of range gives an empty record.
MessageBoxRecord MessageBoxAt(int index) {
  Boxes& b = B();
  std::lock_guard<std::mutex> lock(b.lock);
  if (index < 0 || static_cast<size_t>(index) >= b.shown.size()) return MessageBoxRecord{};
  const BoxRecord& r = b.shown[static_cast<size_t>(index)];
  return MessageBoxRecord{r.owner, r.caption.c_str(), r.text.c_str(), r.type, r.language, r.answer};
}

// Only the history goes; answers still waiting remain queued.
void ClearMessageBoxes() {
  Boxes& b = B();
  std::lock_guard<std::mutex> lock(b.lock);
  b.shown.clear();
}

}  // namespace pl::automation

// ---- Rectangles ----------------------------------------------------------------------------------------

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (!rect) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

// A null or inverted rectangle counts as empty too.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }

// Compares the edges only, so two empty rectangles at different places are not equal.
BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Left and top are inside, right and bottom are not: {0, 0, 10, 10} holds (9, 9) but not (10, 10).
// Adjacent rectangles thus never share a point.
BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Each side moves, so the width changes by 2 * dx: 10..20 with dx 3 becomes 7..23. A negative
// amount shrinks and may invert the rectangle, as dx -6 gives 16..14, which IsRectEmpty treats as
// empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (!rect) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local first, so dst may be one of the inputs, as several callers here rely on.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that merely touch don't intersect: 0..10 and 10..20 leave 10..10, which is returned
  // as all zeros with FALSE.
  if (r.right <= r.left || r.bottom <= r.top) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty input is left out, so its coordinates cannot stretch the result.
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (ea) {
    *dst = *b;
    return TRUE;
  }
  if (eb) {
    *dst = *a;
    return TRUE;
  }
  *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

// Cuts only when what remains is a single rectangle, meaning the overlap spans a full side of a
// and reaches its edge. From {0, 0, 10, 10}, {0, 0, 10, 4} leaves {0, 4, 10, 10}, while {0, 3, 10,
// 6} would leave two pieces and so changes nothing.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a, i;
  if (IntersectRect(&i, a, b)) {
    if (i.left == r.left && i.right == r.right) {
      // If b covers a completely, this branch moves the top down to the bottom, and the empty
      // result is caught below.
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    } else if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    }
  }
  *dst = r;
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  return TRUE;
}
