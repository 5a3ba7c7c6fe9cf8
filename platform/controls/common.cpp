// Registration of the control classes and the helpers they share.
#include <algorithm>

#include "controls_internal.h"
#include "pl/kernel.h"
#include "../user/user_internal.h"

namespace pl::controls {

// Registers the built-in control classes and gives controls common ways to reach their parent,
// read window text, scale lengths and draw. The edit control's registration comes back through
// RegisterClass, which passes a filled class record to the window layer. The edge and arrow
// routines are built from one-pixel strips that end in FillSolid. Nothing is cached here: styles,
// DPI and system colours are asked for at each call.
void RegisterSystemClasses() {
  RegisterButton();
  RegisterStatic();
  RegisterEdit();
  RegisterListBox();
  RegisterComboBox();
  RegisterScrollBar();
  RegisterUpDown();
  RegisterTooltip();
}

void RegisterClass(LPCWSTR name, WNDPROC proc, UINT style, LPCWSTR cursor) {
  // The empty braces zero the remaining fields, so a class has no background brush and its
  // procedure must paint its own background.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.lpfnWndProc = proc;
  wc.hCursor = LoadCursorW(nullptr, cursor);
  wc.lpszClassName = name;
  pl::user::AddSystemClass(wc);
}

// SendMessageW returns only after the parent has handled the code, so a control must have its
// state up to date before calling this. Id 5 with code 3 travels as 0x00030005.
void NotifyParent(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
               reinterpret_cast<LPARAM>(hwnd));
}

HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT msg) {
  HWND parent = GetParent(hwnd);
  HBRUSH br = nullptr;
  if (parent) br = reinterpret_cast<HBRUSH>(SendMessageW(parent, msg, reinterpret_cast<WPARAM>(dc),
                                                         reinterpret_cast<LPARAM>(hwnd)));
  // With no parent, or a null answer from it, the control's own default procedure supplies the
  // brush.
  if (!br) br = reinterpret_cast<HBRUSH>(DefWindowProcW(hwnd, msg, reinterpret_cast<WPARAM>(dc),
                                                        reinterpret_cast<LPARAM>(hwnd)));
  return br;
}

std::wstring WindowText(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  // The extra element holds the terminator that GetWindowTextW writes; the final resize drops it,
  // along with any surplus if fewer characters arrived than announced.
  std::wstring t(static_cast<size_t>(std::max(n, 0)) + 1, L'\0');
  int got = GetWindowTextW(hwnd, t.data(), n + 1);
  t.resize(static_cast<size_t>(std::max(got, 0)));
  return t;
}

DWORD Style(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

int Dpi() { return static_cast<int>(GetDpiForSystem()); }
// MulDiv rounds to nearest: 1 pixel at 144 DPI is 1.5 and becomes 2.
int Scale(int px) { return MulDiv(px, Dpi(), 96); }

void FillSolid(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

namespace {
// FillRect leaves out the right and bottom edges, so x1 is exclusive and y + 1 gives one row.
void HLine(HDC dc, int x0, int x1, int y, COLORREF c) { FillSolid(dc, RECT{x0, y, x1, y + 1}, c); }
void VLine(HDC dc, int x, int y0, int y1, COLORREF c) { FillSolid(dc, RECT{x, y0, x + 1, y1}, c); }
}  // namespace

void DrawRaisedEdge(HDC dc, RECT r, bool pushed) {
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  if (pushed) {
    FrameSolid(dc, r, GetSysColor(COLOR_3DSHADOW));
    return;
  }
  COLORREF hi = GetSysColor(COLOR_3DHIGHLIGHT), dk = GetSysColor(COLOR_3DDKSHADOW);
  COLORREF lt = GetSysColor(COLOR_3DLIGHT), sh = GetSysColor(COLOR_3DSHADOW);
  // The light lines stop one pixel short, leaving the top-right and bottom-left corners to the
  // dark lines.
  HLine(dc, r.left, r.right - 1, r.top, hi);
  VLine(dc, r.left, r.top, r.bottom - 1, hi);
  HLine(dc, r.left, r.right, r.bottom - 1, dk);
  VLine(dc, r.right - 1, r.top, r.bottom, dk);
  // r is a by-value copy, so shrinking it for the inner ring leaves the caller's rectangle alone.
  InflateRect(&r, -1, -1);
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  HLine(dc, r.left, r.right - 1, r.top, lt);
  VLine(dc, r.left, r.top, r.bottom - 1, lt);
  HLine(dc, r.left, r.right, r.bottom - 1, sh);
  VLine(dc, r.right - 1, r.top, r.bottom, sh);
}

void DrawSunkenEdge(HDC dc, RECT r) {
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  COLORREF hi = GetSysColor(COLOR_3DHIGHLIGHT), dk = GetSysColor(COLOR_3DDKSHADOW);
  COLORREF lt = GetSysColor(COLOR_3DLIGHT), sh = GetSysColor(COLOR_3DSHADOW);
  HLine(dc, r.left, r.right - 1, r.top, sh);
  VLine(dc, r.left, r.top, r.bottom - 1, sh);
  HLine(dc, r.left, r.right, r.bottom - 1, hi);
  VLine(dc, r.right - 1, r.top, r.bottom, hi);
  InflateRect(&r, -1, -1);
  if (r.right - r.left < 2 || r.bottom - r.top < 2) return;
  HLine(dc, r.left, r.right - 1, r.top, dk);
  VLine(dc, r.left, r.top, r.bottom - 1, dk);
  HLine(dc, r.left, r.right, r.bottom - 1, lt);
  VLine(dc, r.right - 1, r.top, r.bottom, lt);
}

void DrawArrow(HDC dc, const RECT& r, int direction, COLORREF c) {
  int w = r.right - r.left, h = r.bottom - r.top;
  // A 16 by 16 box gives size 4, so the strips are 1, 3, 5 and 7 pixels long, starting at the tip.
  int size = std::max(2, std::min(w, h) / 4);  // half-width of the arrow's base
  int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < size; ++i) {
    switch (direction) {
      case 0: HLine(dc, cx - i, cx + i + 1, cy - size / 2 + i, c); break;
      case 1: HLine(dc, cx - i, cx + i + 1, cy + size / 2 - i, c); break;
      case 2: VLine(dc, cx - size / 2 + i, cy - i, cy + i + 1, c); break;
      default: VLine(dc, cx + size / 2 - i, cy - i, cy + i + 1, c); break;
    }
  }
}

}  // namespace pl::controls
