// The BUTTON class: push buttons, check boxes, radio buttons, group boxes and owner-drawn
// buttons.
#include <algorithm>
#include <cmath>
#include <vector>
#include <unordered_map>

#include "controls_internal.h"

namespace pl::controls {
namespace {

// pressing and pushed differ while the mouse is dragged off a held button: the press goes on, but
// the button no longer looks pushed, and letting go there is no click.
struct Button {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focus = false;
  bool pressing = false;  // a click or Space is in progress
  HFONT font = nullptr;
  HANDLE image = nullptr;
};

// Never deleted, so windows destroyed late in the process still find it. References to entries
// survive growth of an unordered_map and end only when the entry is erased in WM_NCDESTROY.
std::unordered_map<HWND, Button>& Buttons() {
  static auto* m = new std::unordered_map<HWND, Button>();
  return *m;
}

// Looking up a window without an entry creates a default one.
Button& B(HWND h) { return Buttons()[h]; }
// The type bits hold one number, not separate flags, so types are compared for equality.
DWORD Type(HWND h) { return Style(h) & BS_TYPEMASK; }

bool IsCheck(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// Unchecks the other auto radio buttons of the group that holds hwnd.
void UncheckGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  std::vector<HWND> kids;
  // The siblings are listed up front, so the messages sent below cannot disturb the walk through
  // the window chain.
  for (HWND h = GetWindow(parent, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) kids.push_back(h);
  auto at = std::find(kids.begin(), kids.end(), hwnd);
  if (at == kids.end()) return;
  size_t i = static_cast<size_t>(at - kids.begin());
  // A group runs from the nearest WS_GROUP window at or before the button up to the next one. With
  // A(group), B, C, D(group) and C clicked, i is 2, first becomes 0 and last 3, so D is left
  // alone.
  size_t first = i;
  while (first > 0 && !(Style(kids[first]) & WS_GROUP)) --first;
  size_t last = i + 1;
  while (last < kids.size() && !(Style(kids[last]) & WS_GROUP)) ++last;
  for (size_t k = first; k < last; ++k) {
    if (kids[k] == hwnd) continue;
    // The low style bits mean something else in other window classes, so the window must also say
    // it is a radio button before its type is believed.
    LRESULT code = SendMessageW(kids[k], WM_GETDLGCODE, 0, 0);
    if ((code & DLGC_RADIOBUTTON) && Type(kids[k]) == BS_AUTORADIOBUTTON)
      SendMessageW(kids[k], BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// Draws the circle row by row as up to three nested strips: ring, face, dot. For a 13 pixel box r
// is 6.5; row 0 has dy = -6, so half is 2.5 and the ring covers columns 4 to 8. The inner radius
// of 5.5 does not reach that row, which therefore stays pure ring.
void PaintRadio(HDC dc, RECT box, bool checked, bool disabled, bool pushed) {
  int d = box.right - box.left;
  COLORREF face = GetSysColor(pushed || disabled ? COLOR_3DFACE : COLOR_WINDOW);
  COLORREF ring = GetSysColor(COLOR_3DSHADOW), dot = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
  double r = d / 2.0, cx = box.left + r, cy = box.top + r;
  for (int y = 0; y < d; ++y) {
    // Measured at the middle of the pixel row, which keeps the upper and lower halves symmetric.
    double dy = y + 0.5 - r;
    double half = std::sqrt(std::max(0.0, r * r - dy * dy));
    int x0 = static_cast<int>(std::lround(cx - half)), x1 = static_cast<int>(std::lround(cx + half));
    if (x1 <= x0) continue;
    FillSolid(dc, RECT{x0, box.top + y, x1, box.top + y + 1}, ring);
    double inner = r - std::max(1.0, d / 13.0);
    double hi = std::sqrt(std::max(0.0, inner * inner - dy * dy));
    int i0 = static_cast<int>(std::lround(cx - hi)), i1 = static_cast<int>(std::lround(cx + hi));
    if (i1 > i0 && inner * inner - dy * dy > 0) FillSolid(dc, RECT{i0, box.top + y, i1, box.top + y + 1}, face);
    if (checked) {
      double dr = r * 0.4;
      double dh = std::sqrt(std::max(0.0, dr * dr - dy * dy));
      int d0 = static_cast<int>(std::lround(cx - dh)), d1 = static_cast<int>(std::lround(cx + dh));
      if (d1 > d0 && dr * dr - dy * dy > 0) FillSolid(dc, RECT{d0, box.top + y, d1, box.top + y + 1}, dot);
    }
  }
  (void)cy;
}

UINT TextFormat(DWORD style, UINT hcenterDefault) {
  UINT f = DT_SINGLELINE | DT_VCENTER;
  // BS_CENTER is the left and right bits together, so it serves as the mask too. With neither bit
  // set the caller's default applies: centred on push buttons, left beside check boxes.
  switch (style & BS_CENTER) {
    case BS_LEFT: f |= DT_LEFT; break;
    case BS_RIGHT: f |= DT_RIGHT; break;
    case BS_CENTER: f |= DT_CENTER; break;
    default: f |= hcenterDefault; break;
  }
  // DrawTextW centres vertically only for single-line text, so both flags go when lines may wrap.
  if (style & BS_MULTILINE) f = (f & ~(DT_SINGLELINE | DT_VCENTER)) | DT_WORDBREAK;
  return f;
}

// The order of the branches matters: a check box or radio button with BS_PUSHLIKE must be caught
// by the push button branch before the check box branch sees its type.
void Paint(HWND hwnd, HDC dc) {
  Button& b = B(hwnd);
  DWORD style = Style(hwnd), type = style & BS_TYPEMASK;
  bool disabled = !IsWindowEnabled(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HGDIOBJ oldFont = SelectObject(dc, FontOr(b.font));
  std::wstring text = WindowText(hwnd);
  SetBkMode(dc, TRANSPARENT);

  if (type == BS_OWNERDRAW) {
    // The parent draws the whole button and learns its looks from itemState alone. The control's
    // id goes both into the structure and into wParam.
    DRAWITEMSTRUCT dis{ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, 0, hwnd, dc, rc, 0};
    if (b.pushed) dis.itemState |= ODS_SELECTED;
    if (b.focus) dis.itemState |= ODS_FOCUS;
    if (disabled) dis.itemState |= ODS_DISABLED;
    SendMessageW(GetParent(hwnd), WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID), reinterpret_cast<LPARAM>(&dis));
  } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)) {
    HBRUSH br = ParentBrush(hwnd, dc, WM_CTLCOLORBTN);
    FillRect(dc, &rc, br);
    RECT r = rc;
    // A push-like button that is checked keeps the pressed look after the mouse is released.
    bool pushed = b.pushed || ((style & BS_PUSHLIKE) && b.check == BST_CHECKED);
    if (type == BS_DEFPUSHBUTTON) {
      FrameSolid(dc, r, GetSysColor(COLOR_WINDOWFRAME));
      InflateRect(&r, -1, -1);
    }
    FillSolid(dc, r, GetSysColor(COLOR_3DFACE));
    DrawRaisedEdge(dc, r, pushed);
    RECT t = r;
    InflateRect(&t, -2, -2);
    if (pushed) OffsetRect(&t, 1, 1);
    if (b.image && (style & BS_BITMAP)) {
      BITMAP bm{};
      if (GetObjectW(b.image, sizeof bm, &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, b.image);
        int x = t.left + (t.right - t.left - bm.bmWidth) / 2, y = t.top + (t.bottom - t.top - bm.bmHeight) / 2;
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory DC before that DC is deleted, and it can be selected
        // into only one DC at a time.
        SelectObject(mem, old);
        DeleteDC(mem);
      }
    } else {
      SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, TextFormat(style, DT_CENTER));
    }
    if (b.focus) {
      RECT f = r;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  } else if (IsCheck(type) || IsRadio(type)) {
    HBRUSH br = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, br);
    int box = Scale(13);
    bool left = (style & BS_LEFTTEXT) != 0;
    // BS_LEFTTEXT moves the box to the right edge. It is centred vertically: a box of 13 in a
    // height of 23 starts at 5.
    RECT boxRect{left ? rc.right - box : rc.left, rc.top + (rc.bottom - rc.top - box) / 2, 0, 0};
    boxRect.right = boxRect.left + box;
    boxRect.bottom = boxRect.top + box;
    if (IsCheck(type)) {
      UINT state = DFCS_BUTTONCHECK;
      if (b.check == BST_CHECKED) state |= DFCS_CHECKED;
      // The third state has no flag of its own here; it is shown as a check mark in the inactive
      // look.
      if (disabled || b.check == BST_INDETERMINATE) state |= DFCS_INACTIVE;
      if (b.check == BST_INDETERMINATE) state |= DFCS_CHECKED;
      if (b.pushed) state |= DFCS_PUSHED;
      DrawFrameControl(dc, &boxRect, DFC_BUTTON, state);
    } else {
      PaintRadio(dc, boxRect, b.check == BST_CHECKED, disabled, b.pushed);
    }
    RECT t = rc;
    int gap = Scale(4);
    if (left) t.right = boxRect.left - gap;
    else t.left = boxRect.right + gap;
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    RECT calc = t;
    UINT fmt = TextFormat(style, DT_LEFT);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, fmt);
    if (b.focus && !text.empty()) {
      // Measures the text for the focus frame. Vertical centring is left out of the measurement
      // and done by hand below: text 16 high in a height of 23 gives a frame from 2 to 20, one
      // pixel beyond the text on either side.
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc, (fmt & ~DT_VCENTER) | DT_CALCRECT);
      int h = calc.bottom - calc.top;
      RECT f{calc.left - 1, rc.top + (rc.bottom - rc.top - h) / 2 - 1, calc.right + 1, 0};
      f.bottom = f.top + h + 2;
      IntersectRect(&f, &f, &rc);
      DrawFocusRect(dc, &f);
    }
  } else if (type == BS_GROUPBOX) {
    HBRUSH br = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The frame's top edge runs through the middle of the caption: with a font height of 16 it
    // lies at 8.
    int top = rc.top + tm.tmHeight / 2;
    RECT frame{rc.left, top, rc.right, rc.bottom};
    // The interior is left alone: the controls inside the group show through.
    RECT outer = frame;
    outer.right -= 1;
    outer.bottom -= 1;
    FrameSolid(dc, outer, GetSysColor(COLOR_3DSHADOW));
    RECT inner = frame;
    OffsetRect(&inner, 1, 1);
    inner.right -= 1;
    inner.bottom -= 1;
    FrameSolid(dc, RECT{inner.left, inner.top, inner.right, inner.bottom}, GetSysColor(COLOR_3DHIGHLIGHT));
    // The highlight, shifted by one pixel, crosses the shadow frame near its corners; drawing the
    // shadow again puts those pixels back.
    FrameSolid(dc, outer, GetSysColor(COLOR_3DSHADOW));
    if (!text.empty()) {
      SIZE sz{};
      GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
      int x = rc.left + Scale(8);
      RECT tr{x - 2, rc.top, std::min<LONG>(x + sz.cx + 2, rc.right), rc.top + tm.tmHeight};
      // Wipes the stretch of frame behind the caption with the parent's brush, so the line does
      // not run through the text.
      FillRect(dc, &tr, br);
      SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
      RECT t{x, rc.top, tr.right, rc.top + tm.tmHeight};
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
    }
  }
  SelectObject(dc, oldFont);
}

// No erase is requested, because Paint fills the background where it is needed and WM_ERASEBKGND
// does nothing.
void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, FALSE); }

// Ends a press started by Press, from the mouse or the Space key. pressing is cleared first, so
// the WM_CAPTURECHANGED caused by ReleaseCapture finds nothing left to cancel.
void Release(HWND hwnd, bool inside) {
  Button& b = B(hwnd);
  if (!b.pressing) return;
  b.pressing = false;
  DWORD type = Type(hwnd);
  if (!b.pushed) {
    if (GetCapture() == hwnd) ReleaseCapture();
    return;
  }
  SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
  if (inside) {
    if (type == BS_AUTOCHECKBOX) {
      SendMessageW(hwnd, BM_SETCHECK, B(hwnd).check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
      // Cycles through unchecked (0), checked (1) and indeterminate (2), then back to 0.
      SendMessageW(hwnd, BM_SETCHECK, (B(hwnd).check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
      // The button is checked and its group cleared before BN_CLICKED, so the parent's handler
      // already sees the final state.
      SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroup(hwnd);
    }
    // The mouse is freed before the parent is told, as its handler may open a dialog or destroy
    // this button; for the same reason the notification comes last.
    if (GetCapture() == hwnd) ReleaseCapture();
    NotifyParent(hwnd, BN_CLICKED);
  } else if (GetCapture() == hwnd) {
    ReleaseCapture();
  }
}

void Press(HWND hwnd) {
  Button& b = B(hwnd);
  b.pressing = true;
  SetCapture(hwnd);
  SendMessageW(hwnd, BM_SETSTATE, TRUE, 0);
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      // Starts from fresh state even if an entry for the same handle value was left in the map.
      Buttons()[hwnd] = Button{};
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
      Buttons().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE: {
      DWORD type = Type(hwnd);
      if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      // Reported as static, so dialog navigation does not treat a group box as a button.
      if (type == BS_GROUPBOX) return DLGC_STATIC;
      return DLGC_BUTTON;
    }
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_NCHITTEST:
      // Lets mouse input pass through the frame to the windows behind it.
      if (Type(hwnd) == BS_GROUPBOX) return HTTRANSPARENT;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_LBUTTONDBLCLK:
      // For the remaining types the second click of a double-click falls through and is an
      // ordinary press, so two fast clicks give two BN_CLICKED.
      if ((Style(hwnd) & BS_NOTIFY) || IsRadio(Type(hwnd)) || Type(hwnd) == BS_OWNERDRAW) {
        NotifyParent(hwnd, BN_DOUBLECLICKED);
        return 0;
      }
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (Type(hwnd) == BS_GROUPBOX) return 0;
      if (GetFocus() != hwnd) SetFocus(hwnd);
      Press(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      if (B(hwnd).pressing && GetCapture() == hwnd) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The pushed look follows the pointer in and out of the button while the press continues.
        SendMessageW(hwnd, BM_SETSTATE, PtInRect(&rc, pt), 0);
      }
      return 0;
    case WM_LBUTTONUP: {
      RECT rc;
      GetClientRect(hwnd, &rc);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      Release(hwnd, PtInRect(&rc, pt) != FALSE);
      return 0;
    }
    case WM_KEYDOWN:
      // The pressing test ignores the repeated key-downs of a held Space key.
      if (wParam == VK_SPACE && !B(hwnd).pressing && Type(hwnd) != BS_GROUPBOX) Press(hwnd);
      return 0;
    case WM_KEYUP:
      if (wParam == VK_SPACE) Release(hwnd, true);
      return 0;
    case WM_CHAR:
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture to another window cancels the press without a click. A change whose new
      // owner is this button, as when Press captures again, is ignored.
      if (B(hwnd).pressing && reinterpret_cast<HWND>(lParam) != hwnd) {
        B(hwnd).pressing = false;
        if (B(hwnd).pushed) SendMessageW(hwnd, BM_SETSTATE, FALSE, 0);
      }
      return 0;
    case WM_SETFOCUS:
      B(hwnd).focus = true;
      Redraw(hwnd);
      if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      B(hwnd).focus = false;
      // The press is not ended directly: releasing the capture brings WM_CAPTURECHANGED, which
      // cancels it.
      if (B(hwnd).pressing && GetCapture() == hwnd) ReleaseCapture();
      Redraw(hwnd);
      if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      Redraw(hwnd);
      return r;
    }
    case WM_SETFONT:
      B(hwnd).font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) Redraw(hwnd);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(B(hwnd).font);
    case BM_GETCHECK:
      return B(hwnd).check;
    // Neither notifies the parent nor clears the rest of a radio group; Release does both for a
    // user's click.
    case BM_SETCHECK: {
      DWORD type = Type(hwnd);
      if (!IsCheck(type) && !IsRadio(type) && !(Style(hwnd) & BS_PUSHLIKE)) return 0;
      UINT c = static_cast<UINT>(wParam);
      // Indeterminate is kept only by three-state types and otherwise becomes checked, as does a
      // value above it, so check stays within 0 to 2.
      if (c == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE) c = BST_CHECKED;
      if (c > BST_INDETERMINATE) c = BST_CHECKED;
      if (IsRadio(type)) {
        DWORD style = Style(hwnd);
        // The tab stop goes with the checked radio button, so that Tab enters a group at its
        // current choice.
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(c ? style | WS_TABSTOP : style & ~WS_TABSTOP));
      }
      if (B(hwnd).check != c) {
        B(hwnd).check = c;
        Redraw(hwnd);
      }
      return 0;
    }
    case BM_GETSTATE: {
      Button& b = B(hwnd);
      return b.check | (b.pushed ? BST_PUSHED : 0) | (b.focus ? BST_FOCUS : 0);
    }
    case BM_SETSTATE: {
      Button& b = B(hwnd);
      bool p = wParam != 0;
      // Repeated calls with the same state, common while the mouse moves, cause no redraw and no
      // notification.
      if (b.pushed != p) {
        b.pushed = p;
        Redraw(hwnd);
        if (Style(hwnd) & BS_NOTIFY) NotifyParent(hwnd, p ? BN_HILITE : BN_UNHILITE);
      }
      return 0;
    }
    case BM_SETSTYLE: {
      DWORD style = (Style(hwnd) & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style));
      if (lParam) Redraw(hwnd);
      return 0;
    }
    case BM_CLICK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      // Runs the same path as a real click. Point (0,0) lies inside a client area that is not
      // empty, so Release counts it as a click.
      SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
      SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    }
    case BM_SETIMAGE: {
      // The previous handle goes back to the caller; it is not deleted here.
      HANDLE old = B(hwnd).image;
      B(hwnd).image = reinterpret_cast<HANDLE>(lParam);
      Redraw(hwnd);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(B(hwnd).image);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// CS_DBLCLKS is needed to receive WM_LBUTTONDBLCLK at all. The redraw styles repaint the whole
// button on a size change, because its contents are placed relative to its size.
void RegisterButton() { RegisterClass(WC_BUTTONW, ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace pl::controls
