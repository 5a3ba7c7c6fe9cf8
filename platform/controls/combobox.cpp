// The COMBOBOX class: simple, drop-down and drop-down list combo boxes, owner-drawn fixed and
// variable; the drop-down list is a real pop-up window ("ComboLBox").
#include <algorithm>
#include <unordered_map>

#include "controls_internal.h"

namespace pl::controls {
namespace {

constexpr int kEditId = 1001;
constexpr int kListId = kComboListId;

// The list window holds the items and the selection; this state is only about the frame around it.
// edit stays null for a drop-down list, and the code tests that to tell whether there is editable
// text.
struct Combo {
  HWND edit = nullptr;
  HWND list = nullptr;
  HFONT font = nullptr;
  int dropHeight = 0;   // the height the combo was created with: field and list together
  // A cache in which 0 means not yet worked out. It includes the border, unlike the height that
  // CB_GETITEMHEIGHT reports.
  int fieldHeight = 0;  // the selection field
  // A lower limit for the list's width; the list is never narrower than the combo box itself.
  int droppedWidth = 0;
  bool dropped = false;
  // True while either the combo box or its edit field has the focus, so the parent hears
  // CBN_SETFOCUS once and not again when the focus moves between the two.
  bool focus = false;
  bool extendedUi = false;
  bool pressed = false;  // the drop-down button looks pressed
};

std::unordered_map<HWND, Combo>& Combos() {
  static auto* m = new std::unordered_map<HWND, Combo>();
  return *m;
}

// A missing entry is created with defaults, so after a notification the code checks IsWindow
// before it calls this again.
Combo& C(HWND h) { return Combos()[h]; }
// The two low style bits hold one of three kinds as a number, so they are compared and not tested
// bit by bit.
DWORD Kind(HWND h) { return Style(h) & 0x3; }
bool OwnerDraw(HWND h) { return (Style(h) & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }

void Notify(HWND hwnd, WORD code) { NotifyParent(hwnd, code); }

int FontHeight(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, FontOr(C(hwnd).font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return tm.tmHeight;
}

int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// The selection field's height: owner-drawn combos ask (item -1), others take the font's
// height; plus the 3-D border.
int FieldHeight(HWND hwnd) {
  Combo& c = C(hwnd);
  // The cached value stands until WM_SETFONT resets it or CB_SETITEMHEIGHT replaces it, so the
  // parent is not asked to measure on each call.
  if (c.fieldHeight > 0) return c.fieldHeight;
  int h = FontHeight(hwnd);
  if (OwnerDraw(hwnd)) {
    // The font height is filled in beforehand, so a parent that leaves the structure alone gets
    // the same field as a combo box that is not owner-drawn.
    MEASUREITEMSTRUCT mis{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(-1), 0,
                          static_cast<UINT>(h), 0};
    SendMessageW(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    h = static_cast<int>(mis.itemHeight);
  }
  // With text 16 high and an edge of 2 this gives 16 + 4 + 2 = 22. CB_GETITEMHEIGHT subtracts the
  // same border, so the two must change together.
  c.fieldHeight = h + 2 * GetSystemMetrics(SM_CYEDGE) + 2;
  return c.fieldHeight;
}

RECT ButtonRect(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int e = GetSystemMetrics(SM_CXEDGE);
  // The height comes from the field and not from the client area, which in other layouts also
  // holds the list. With a width of 100, an edge of 2 and a button 17 wide the rectangle runs from
  // 81 to 98.
  return RECT{rc.right - e - ButtonWidth(), e, rc.right - e, FieldHeight(hwnd) - e};
}

RECT ItemArea(HWND hwnd) {
  RECT rc;
  GetClientRect(hwnd, &rc);
  int e = GetSystemMetrics(SM_CXEDGE);
  RECT r{e, e, rc.right - e, FieldHeight(hwnd) - e};
  // Leaves room for the drop-down button, so this area ends exactly where ButtonRect begins. A
  // simple combo box has no button and uses the full width.
  if (Kind(hwnd) != CBS_SIMPLE) r.right -= ButtonWidth();
  return r;
}

std::wstring ItemText(HWND list, int i) {
  LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return L"";
  // One place more than the length, because LB_GETTEXT also writes a terminator; the resize below
  // drops it again. A failed length query, which is negative, gives an empty string.
  std::wstring t(static_cast<size_t>(n) + 1, L'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
  t.resize(static_cast<size_t>(n));
  return t;
}

// Shows the selected item in the edit field.
void SyncEdit(HWND hwnd) {
  Combo& c = C(hwnd);
  // Without an edit field there is nothing to copy, as Paint reads the selected item straight from
  // the list.
  if (!c.edit) return;
  int i = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
  // No selection clears the field. The range 0 to -1 below then selects all of the text, so typing
  // replaces it.
  std::wstring t = i >= 0 ? ItemText(c.list, i) : L"";
  SendMessageW(c.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
  SendMessageW(c.edit, EM_SETSEL, 0, -1);
}

void Paint(HWND hwnd, HDC dc) {
  Combo& c = C(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HGDIOBJ oldFont = SelectObject(dc, FontOr(c.font));
  HBRUSH parentBr = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
  FillRect(dc, &rc, parentBr);
  RECT field{0, 0, rc.right, FieldHeight(hwnd)};
  if (Kind(hwnd) == CBS_SIMPLE) field.right = rc.right;
  FillSolid(dc, field, GetSysColor(COLOR_WINDOW));
  DrawSunkenEdge(dc, field);
  if (Kind(hwnd) != CBS_SIMPLE) {
    RECT b = ButtonRect(hwnd);
    FillSolid(dc, b, GetSysColor(COLOR_3DFACE));
    DrawRaisedEdge(dc, b, c.pressed);
    RECT a = b;
    if (c.pressed) OffsetRect(&a, 1, 1);
    DrawArrow(dc, a, 1, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  }
  if (Kind(hwnd) == CBS_DROPDOWNLIST) {
    RECT item = ItemArea(hwnd);
    InflateRect(&item, -1, -1);
    int i = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
    // While the list is open the highlight belongs to the row in the list, so the field shows
    // none.
    bool hilite = c.focus && !c.dropped;
    if (OwnerDraw(hwnd)) {
      DRAWITEMSTRUCT dis{ODT_COMBOBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), static_cast<UINT>(i),
                         ODA_DRAWENTIRE, ODS_COMBOBOXEDIT, hwnd, dc, item, 0};
      // With no selection the parent is still asked to draw, with item id -1 and item data 0, so
      // it can paint an empty field.
      if (i >= 0) dis.itemData = static_cast<ULONG_PTR>(SendMessageW(c.list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
      if (hilite) dis.itemState |= ODS_SELECTED | ODS_FOCUS;
      if (!IsWindowEnabled(hwnd)) dis.itemState |= ODS_DISABLED;
      SendMessageW(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else {
      // The parent may set its own text colour during this call. It stays in force unless the
      // highlight or the disabled look replaces it below.
      HBRUSH br = ParentBrush(hwnd, dc, WM_CTLCOLOREDIT);
      FillRect(dc, &item, br);
      SetBkMode(dc, TRANSPARENT);
      if (hilite) {
        FillSolid(dc, item, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else if (!IsWindowEnabled(hwnd)) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      }
      if (i >= 0) {
        std::wstring t = ItemText(c.list, i);
        RECT tr = item;
        tr.left += Scale(2);
        // DT_NOPREFIX shows an "&" in an item as it is, not as an underline.
        DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      }
      if (hilite) DrawFocusRect(dc, &item);
    }
  }
  SelectObject(dc, oldFont);
}

// Places the edit field and, in a simple combo box, gives the list the rest below the field: 78 of
// a height of 100 with a field of 22, and 0 when the window is shorter than the field. DropDown
// places a pop-up list instead.
void Layout(HWND hwnd) {
  Combo& c = C(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  RECT item = ItemArea(hwnd);
  if (c.edit) MoveWindow(c.edit, item.left, item.top, item.right - item.left, item.bottom - item.top, TRUE);
  if (Kind(hwnd) == CBS_SIMPLE && c.list)
    MoveWindow(c.list, 0, FieldHeight(hwnd), rc.right, std::max<LONG>(0, rc.bottom - FieldHeight(hwnd)), TRUE);
}

// ok only picks the notification, CBN_SELENDOK or CBN_SELENDCANCEL; the selection is left as it
// is. A list that is not open returns at once, so callers may call this freely.
void CloseUp(HWND hwnd, bool ok) {
  Combo& c = C(hwnd);
  if (!c.dropped) return;
  Notify(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  // The parent's handler may have destroyed the combo box, and the lookups below would then create
  // a new entry for a dead window.
  if (!IsWindow(hwnd)) return;
  C(hwnd).dropped = false;
  C(hwnd).pressed = false;
  ShowWindow(C(hwnd).list, SW_HIDE);
  InvalidateRect(hwnd, nullptr, FALSE);
  // Sent last, when the list is hidden and the state says closed, so a handler may open the list
  // again.
  Notify(hwnd, CBN_CLOSEUP);
}

void DropDown(HWND hwnd) {
  Combo& c = C(hwnd);
  if (c.dropped || Kind(hwnd) == CBS_SIMPLE) return;
  // Comes before anything is measured, because parents often fill the list in this handler; count
  // and item height are read afterwards.
  Notify(hwnd, CBN_DROPDOWN);
  if (!IsWindow(hwnd)) return;
  Combo& d = C(hwnd);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  int width = std::max<int>(wr.right - wr.left, d.droppedWidth);
  int count = static_cast<int>(SendMessageW(d.list, LB_GETCOUNT, 0, 0));
  int itemH = ListItemHeight(d.list);
  int border = 2 * GetSystemMetrics(SM_CYBORDER);
  // The list gets what the creation height leaves beside the field. With 200, a field of 22 and
  // rows of 16 the room is 178; 20 items are cut to 178, rounded down to 11 whole rows (176), and
  // then the border is added.
  int room = std::max(itemH, d.dropHeight - FieldHeight(hwnd));
  // An empty list still opens one row high.
  int height = std::min(std::max(count, 1) * itemH, room);
  if (!(Style(hwnd) & CBS_NOINTEGRALHEIGHT)) height = std::max(itemH, height / std::max(itemH, 1) * itemH);
  height += border;
  int y = wr.top + FieldHeight(hwnd);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (y + height > work.bottom) y = wr.top - height;  // no room below: open above
  // SWP_NOACTIVATE leaves the focus where it is; taking it away would bring WM_KILLFOCUS, which
  // closes the list again.
  SetWindowPos(d.list, HWND_TOPMOST, wr.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  d.dropped = true;
  int sel = static_cast<int>(SendMessageW(d.list, LB_GETCURSEL, 0, 0));
  // Selecting the same item again changes nothing but makes the list, now at its final size,
  // scroll it into view.
  if (sel >= 0) SendMessageW(d.list, LB_SETCURSEL, static_cast<WPARAM>(sel), 0);
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT Forward(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessageW(C(hwnd).list, msg, wParam, lParam);
}

// Moves the selection for a key press and tells the parent only if it changed. With 5 items and
// item 3 selected, Page Down aims at 11 and is clamped to 4. With nothing selected both Up and
// Down lead to item 0.
void UserMove(HWND hwnd, int key) {
  Combo& c = C(hwnd);
  int before = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
  int n = static_cast<int>(SendMessageW(c.list, LB_GETCOUNT, 0, 0));
  if (n == 0) return;
  int to = before;
  switch (key) {
    case VK_UP: case VK_LEFT: to = before < 0 ? 0 : before - 1; break;
    case VK_DOWN: case VK_RIGHT: to = before + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = n - 1; break;
    case VK_PRIOR: to = before - 8; break;
    case VK_NEXT: to = before + 8; break;
    default: return;
  }
  to = std::clamp(to, 0, n - 1);
  if (to == before) return;
  SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
  // The field is updated before CBN_SELCHANGE, so a handler that reads the text finds the new
  // item.
  SyncEdit(hwnd);
  InvalidateRect(hwnd, nullptr, FALSE);
  Notify(hwnd, CBN_SELCHANGE);
}

LRESULT CALLBACK ComboProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      Combos()[hwnd] = Combo{};
      // The scroll-bar styles belong to the list, not to the combo box itself.
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(static_cast<DWORD>(cs->style) & ~(WS_VSCROLL | WS_HSCROLL)));
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      Combo& c = C(hwnd);
      // Saved now because the window is shrunk to its field further down, after which the full
      // height could not be found out.
      c.dropHeight = cs->cy;
      DWORD style = static_cast<DWORD>(cs->style);
      DWORD kind = style & 0x3;
      // LBS_NOTIFY makes the list report selections by WM_COMMAND, on which the handling below
      // depends. The CBS_ options are translated one by one, since their bits differ from the LBS_
      // ones.
      DWORD lbStyle = LBS_COMBOBOX | LBS_NOTIFY | WS_VSCROLL | WS_BORDER;
      if (style & CBS_SORT) lbStyle |= LBS_SORT;
      if (style & CBS_OWNERDRAWFIXED) lbStyle |= LBS_OWNERDRAWFIXED;
      if (style & CBS_OWNERDRAWVARIABLE) lbStyle |= LBS_OWNERDRAWVARIABLE;
      if (style & CBS_HASSTRINGS) lbStyle |= LBS_HASSTRINGS;
      if (style & CBS_NOINTEGRALHEIGHT) lbStyle |= LBS_NOINTEGRALHEIGHT;
      if (style & CBS_DISABLENOSCROLL) lbStyle |= LBS_DISABLENOSCROLL;
      HINSTANCE inst = cs->hInstance;
      // A simple combo box keeps its list inside as a visible child. In the other kinds it is a
      // hidden pop-up owned by the combo box, so the parent's edges do not clip it when it opens.
      if (kind == CBS_SIMPLE) {
        c.list = CreateWindowExW(0, kComboListClass, L"", lbStyle | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(kListId)), inst, nullptr);
      } else {
        c.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kComboListClass, L"", lbStyle | WS_POPUP, 0, 0, 0, 0,
                                 hwnd, nullptr, inst, nullptr);
      }
      // Returning -1 from WM_CREATE makes the creation of the window fail.
      if (!c.list) return -1;
      SetListCombo(C(hwnd).list, hwnd);
      if (kind != CBS_DROPDOWNLIST) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT;
        if (style & CBS_AUTOHSCROLL) es |= ES_AUTOHSCROLL;
        HWND edit = CreateWindowExW(0, WC_EDITW, L"", es, 0, 0, 0, 0, hwnd,
                                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)), inst, nullptr);
        if (!edit) return -1;
        C(hwnd).edit = edit;
      }
      if (kind != CBS_SIMPLE) {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        // The window keeps the height of the field only; the rest of the requested height lives on
        // in dropHeight.
        SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, FieldHeight(hwnd), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      Layout(hwnd);
      return 0;
    }
    case WM_DESTROY: {
      Combo& c = C(hwnd);
      // A child list goes down with its parent, so only a pop-up one is destroyed here.
      if (c.list && !(GetWindowLongW(c.list, GWL_STYLE) & WS_CHILD)) DestroyWindow(c.list);
      return 0;
    }
    case WM_NCDESTROY:
      Combos().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_SIZE:
      // A size message can come during creation, before the list exists.
      if (C(hwnd).list) Layout(hwnd);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      auto* m = reinterpret_cast<const MSG*>(lParam);
      // In a dialog Enter and Escape would otherwise press the default or Cancel button. They are
      // claimed only while the list is open, when they should close it.
      if (m && m->message == WM_KEYDOWN && C(hwnd).dropped && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
        code |= DLGC_WANTMESSAGE;
      return code;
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
    case WM_SETFONT: {
      Combo& c = C(hwnd);
      c.font = reinterpret_cast<HFONT>(wParam);
      // The cached height came from the old font, so it must be dropped before FieldHeight is
      // called below.
      c.fieldHeight = 0;
      if (c.edit) SendMessageW(c.edit, WM_SETFONT, wParam, lParam);
      if (c.list) SendMessageW(c.list, WM_SETFONT, wParam, lParam);
      if (Kind(hwnd) != CBS_SIMPLE) {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, FieldHeight(hwnd), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      Layout(hwnd);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(C(hwnd).font);
    case WM_SETFOCUS: {
      Combo& c = C(hwnd);
      // Only hands the focus on. The edit field answers with EN_SETFOCUS, and WM_COMMAND sends
      // CBN_SETFOCUS from there.
      if (c.edit) {
        SetFocus(c.edit);
        return 0;
      }
      if (!c.focus) {
        c.focus = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, CBN_SETFOCUS);
      }
      return 0;
    }
    case WM_KILLFOCUS: {
      HWND to = reinterpret_cast<HWND>(wParam);
      Combo& c = C(hwnd);
      // Moving to the combo box's own edit field does not count as leaving it.
      if (to && (to == c.edit || to == hwnd)) return 0;
      if (c.dropped) CloseUp(hwnd, false);
      if (!IsWindow(hwnd)) return 0;
      if (C(hwnd).focus) {
        C(hwnd).focus = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, CBN_KILLFOCUS);
      }
      return 0;
    }
    case WM_ENABLE:
      if (C(hwnd).edit) EnableWindow(C(hwnd).edit, static_cast<BOOL>(wParam));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN: {
      Combo& c = C(hwnd);
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT b = ButtonRect(hwnd);
      bool onButton = PtInRect(&b, pt) != FALSE;
      if (Kind(hwnd) == CBS_SIMPLE) return 0;
      // With an edit field only the arrow button opens the list; in a drop-down list a click
      // anywhere does.
      if (Kind(hwnd) == CBS_DROPDOWN && !onButton) return 0;
      if (GetFocus() != hwnd && GetFocus() != c.edit) SetFocus(c.edit ? c.edit : hwnd);
      // Changing the focus runs handlers in other windows, which may have destroyed this one.
      if (!IsWindow(hwnd)) return 0;
      if (C(hwnd).dropped) {
        CloseUp(hwnd, true);
      } else {
        // Set before opening, so the button is painted pressed with the open list; CloseUp resets
        // it.
        C(hwnd).pressed = true;
        DropDown(hwnd);
      }
      return 0;
    }
    case WM_KEYDOWN: {
      Combo& c = C(hwnd);
      int vk = static_cast<int>(wParam);
      // F4 and Alt with Up or Down toggle the list. The high bit from GetKeyState means that the
      // key is held down.
      if (vk == VK_F4 || ((vk == VK_DOWN || vk == VK_UP) && (GetKeyState(VK_MENU) & 0x8000))) {
        if (c.dropped) CloseUp(hwnd, true);
        else DropDown(hwnd);
        return 0;
      }
      if (c.dropped && vk == VK_RETURN) {
        CloseUp(hwnd, true);
        return 0;
      }
      if (c.dropped && vk == VK_ESCAPE) {
        CloseUp(hwnd, false);
        return 0;
      }
      UserMove(hwnd, vk);
      return 0;
    }
    case WM_CHAR: {
      Combo& c = C(hwnd);
      if (c.edit) return SendMessageW(c.edit, WM_CHAR, wParam, lParam);
      wchar_t ch[2] = {static_cast<wchar_t>(wParam), 0};
      if (ch[0] < 0x20) return 0;
      int before = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
      // The search starts after the current item and wraps round, so typing the same letter again
      // steps through the items that begin with it. If the only match is the current item, nothing
      // is sent.
      int i = static_cast<int>(SendMessageW(c.list, LB_FINDSTRING, static_cast<WPARAM>(before), reinterpret_cast<LPARAM>(ch)));
      if (i >= 0 && i != before) {
        SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        InvalidateRect(hwnd, nullptr, FALSE);
        Notify(hwnd, CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_COMMAND: {
      Combo& c = C(hwnd);
      HWND from = reinterpret_cast<HWND>(lParam);
      WORD code = HIWORD(wParam);
      if (from && from == c.edit) {
        switch (code) {
          case EN_UPDATE: Notify(hwnd, CBN_EDITUPDATE); break;
          case EN_CHANGE: Notify(hwnd, CBN_EDITCHANGE); break;
          case EN_SETFOCUS:
            if (!c.focus) {
              c.focus = true;
              Notify(hwnd, CBN_SETFOCUS);
            }
            break;
          case EN_KILLFOCUS: {
            // The notification does not say where the focus went, so it is looked up; a move to
            // the combo box itself is not a loss.
            HWND f = GetFocus();
            if (f != hwnd && f != c.edit) {
              if (c.dropped) CloseUp(hwnd, false);
              if (IsWindow(hwnd) && C(hwnd).focus) {
                C(hwnd).focus = false;
                Notify(hwnd, CBN_KILLFOCUS);
              }
            }
            break;
          }
          default: break;
        }
        return 0;
      }
      if (from && from == c.list) {
        // Closing comes first, then the field is updated, and only then is the parent told, so its
        // handler finds the list shut and the new text in place.
        if (code == LBN_SELCHANGE || code == LBN_SELCANCEL) {
          if (c.dropped) CloseUp(hwnd, code == LBN_SELCHANGE);
          if (!IsWindow(hwnd)) return 0;
          SyncEdit(hwnd);
          InvalidateRect(hwnd, nullptr, FALSE);
          if (code == LBN_SELCHANGE) Notify(hwnd, CBN_SELCHANGE);
        } else if (code == LBN_DBLCLK) {
          Notify(hwnd, CBN_DBLCLK);
        }
        return 0;
      }
      return 0;
    }
    case WM_MEASUREITEM:
    case WM_DRAWITEM:
      // The list has an id of its own that the parent does not know, so wParam is replaced by the
      // combo box's id.
      return SendMessageW(GetParent(hwnd), msg, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), lParam);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
      // The parts are coloured by the combo box's parent, as though they were its direct children.
      return SendMessageW(GetParent(hwnd), msg, wParam, lParam);
    case WM_SETTEXT: {
      Combo& c = C(hwnd);
      if (c.edit) return SendMessageW(c.edit, WM_SETTEXT, wParam, lParam);
      // Without an edit field the text can only be that of an item: setting it selects the item
      // that matches in full, searching from the top, and fails if there is none.
      LRESULT i = SendMessageW(c.list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
      if (i < 0) return CB_ERR;
      SendMessageW(c.list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      InvalidateRect(hwnd, nullptr, FALSE);
      return TRUE;
    }
    case WM_GETTEXT: {
      Combo& c = C(hwnd);
      if (c.edit) return SendMessageW(c.edit, WM_GETTEXT, wParam, lParam);
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!buf || wParam == 0) return 0;
      int i = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
      std::wstring t = i >= 0 ? ItemText(c.list, i) : L"";
      // wParam counts the terminator, so "Apple" with a buffer of 4 becomes "App" and returns 3.
      size_t n = std::min(t.size(), static_cast<size_t>(wParam - 1));
      t.copy(buf, n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      Combo& c = C(hwnd);
      if (c.edit) return SendMessageW(c.edit, WM_GETTEXTLENGTH, 0, 0);
      int i = static_cast<int>(SendMessageW(c.list, LB_GETCURSEL, 0, 0));
      return i >= 0 ? static_cast<LRESULT>(ItemText(c.list, i).size()) : 0;
    }
    // The list answers with the same values a combo box uses, -1 for an error among them, so its
    // result can be returned unchanged.
    case CB_ADDSTRING: return Forward(hwnd, LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING: return Forward(hwnd, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING: return Forward(hwnd, LB_DELETESTRING, wParam, lParam);
    case CB_RESETCONTENT: {
      LRESULT r = Forward(hwnd, LB_RESETCONTENT, 0, 0);
      if (C(hwnd).edit) SendMessageW(C(hwnd).edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case CB_GETCOUNT: return Forward(hwnd, LB_GETCOUNT, 0, 0);
    case CB_GETLBTEXT: return Forward(hwnd, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN: return Forward(hwnd, LB_GETTEXTLEN, wParam, lParam);
    case CB_GETITEMDATA: return Forward(hwnd, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA: return Forward(hwnd, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING: return Forward(hwnd, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT: return Forward(hwnd, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETCURSEL: return Forward(hwnd, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
      // An index of -1 removes the selection, and SyncEdit then empties the field. No
      // CBN_SELCHANGE is sent, since that is kept for changes made by the user.
      LRESULT r = Forward(hwnd, LB_SETCURSEL, wParam, 0);
      SyncEdit(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case CB_SELECTSTRING: {
      LRESULT i = Forward(hwnd, LB_FINDSTRING, wParam, lParam);
      if (i < 0) return CB_ERR;
      // Goes through CB_SETCURSEL and not directly to the list, so the edit field and the painting
      // follow.
      SendMessageW(hwnd, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return i;
    }
    case CB_SHOWDROPDOWN:
      if (wParam) DropDown(hwnd);
      else CloseUp(hwnd, false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return C(hwnd).dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT: {
      RECT wr;
      GetWindowRect(hwnd, &wr);
      // Describes the field and list together from the creation height, whether or not the list is
      // open.
      wr.bottom = wr.top + std::max(C(hwnd).dropHeight, FieldHeight(hwnd));
      wr.right = wr.left + std::max<int>(wr.right - wr.left, C(hwnd).droppedWidth);
      if (lParam) *reinterpret_cast<RECT*>(lParam) = wr;
      return TRUE;
    }
    case CB_SETITEMHEIGHT: {
      int h = static_cast<int>(lParam);
      if (h <= 0 || h > 255) return CB_ERR;
      // Index -1 stands for the selection field; other indexes are rows of the list. The border is
      // added as in FieldHeight, so 16 is stored as 22 and read back as 16.
      if (static_cast<intptr_t>(wParam) == -1) {
        C(hwnd).fieldHeight = h + 2 * GetSystemMetrics(SM_CYEDGE) + 2;
        if (Kind(hwnd) != CBS_SIMPLE) {
          RECT wr;
          GetWindowRect(hwnd, &wr);
          SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, C(hwnd).fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Layout(hwnd);
        return 0;
      }
      return Forward(hwnd, LB_SETITEMHEIGHT, wParam, lParam);
    }
    case CB_GETITEMHEIGHT:
      if (static_cast<intptr_t>(wParam) == -1) return FieldHeight(hwnd) - 2 * GetSystemMetrics(SM_CYEDGE) - 2;
      return Forward(hwnd, LB_GETITEMHEIGHT, wParam, 0);
    case CB_LIMITTEXT:
      if (!C(hwnd).edit) return CB_ERR;
      return SendMessageW(C(hwnd).edit, EM_LIMITTEXT, wParam, 0);
    case CB_GETEDITSEL:
      if (!C(hwnd).edit) return CB_ERR;
      return SendMessageW(C(hwnd).edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
      if (!C(hwnd).edit) return CB_ERR;
      // Start and end are packed into the two halves of lParam. The signed cast turns 0xFFFF back
      // into -1, which EM_SETSEL takes as the end of the text.
      SendMessageW(C(hwnd).edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lParam))),
                   static_cast<SHORT>(HIWORD(lParam)));
      return TRUE;
    case CB_SETDROPPEDWIDTH:
      C(hwnd).droppedWidth = static_cast<int>(wParam);
      return std::max<LRESULT>(static_cast<LRESULT>(wParam), 0);
    case CB_GETDROPPEDWIDTH: {
      RECT wr;
      GetWindowRect(hwnd, &wr);
      return std::max<int>(wr.right - wr.left, C(hwnd).droppedWidth);
    }
    case CB_SETEXTENDEDUI:
      C(hwnd).extendedUi = wParam != 0;
      return CB_OKAY;
    case CB_GETEXTENDEDUI:
      return C(hwnd).extendedUi;
    case CB_GETCOMBOBOXINFO:
      return GetComboBoxInfo(hwnd, reinterpret_cast<COMBOBOXINFO*>(lParam));
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

void RegisterComboBox() { RegisterClass(WC_COMBOBOXW, ComboProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace pl::controls

using namespace pl::controls;

BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info) {
  // Uses find and not C(), so asking about a window that is not a combo box fails without adding
  // an entry for it.
  auto it = Combos().find(combo);
  if (it == Combos().end() || !info) return FALSE;
  info->rcItem = ItemArea(combo);
  info->rcButton = Kind(combo) == CBS_SIMPLE ? RECT{} : ButtonRect(combo);
  info->stateButton = it->second.pressed ? 0x00000008 /* STATE_SYSTEM_PRESSED */ : 0;
  info->hwndCombo = combo;
  // A drop-down list has no edit field, so the combo box itself is reported as the item window.
  info->hwndItem = it->second.edit ? it->second.edit : combo;
  info->hwndList = it->second.list;
  return TRUE;
}
