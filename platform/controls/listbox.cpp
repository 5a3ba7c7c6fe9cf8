// The LISTBOX class (single and multiple selection, owner-drawn fixed and variable items) and
// the "ComboLBox" list of combo boxes.
#include <algorithm>
#include <cwctype>
#include <unordered_map>
#include <vector>

#include "controls_internal.h"

namespace pl::controls {
namespace {

// One row of the list. With strings the row keeps its text; without them the caller's
// pointer-sized value goes into data. The selected flag matters in multiple-selection lists, and
// height is filled in for LBS_OWNERDRAWVARIABLE lists.
struct Item {
  std::wstring text;
  ULONG_PTR data = 0;
  bool selected = false;
  int height = 0;
};

// State kept per window and reached through L(). cur is -1 when nothing is selected, otherwise an
// index below the item count, so code that inserts or deletes items must move it along.
struct List {
  std::vector<Item> items;
  int cur = -1;    // the selection (single) or the caret (multiple)
  int top = 0;     // first item shown
  // Height shared by the rows when they don't vary. Zero means not known yet, and HeightOf fills
  // it in on first use.
  int itemHeight = 0;
  bool focus = false;
  bool tracking = false;  // the left button is down in the list
  HFONT font = nullptr;
  HWND combo = nullptr;   // the combo box a combo list belongs to
  bool vscroll = false;   // created with WS_VSCROLL: the bar shows when the items need it
};

std::unordered_map<HWND, List>& Lists() {
  // Allocated once and not destroyed at exit, so a window that is torn down late still finds the
  // map.
  static auto* m = new std::unordered_map<HWND, List>();
  return *m;
}

// Creates a default entry for an unknown handle. References stay valid when other windows are
// added, because unordered_map does not move its elements, but they end when WM_NCDESTROY erases
// the entry.
List& L(HWND h) { return Lists()[h]; }
int Count(const List& l) { return static_cast<int>(l.items.size()); }

bool OwnerDraw(DWORD style) { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// An owner-drawn list holds text only if LBS_HASSTRINGS is also set. This decides whether the
// lParam of LB_ADDSTRING is read as a string or stored as a plain value.
bool HasStrings(DWORD style) { return !OwnerDraw(style) || (style & LBS_HASSTRINGS); }
bool Multi(DWORD style) { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

// The window that gets the list's notifications and owner-draw messages, and the id it uses.
HWND Owner(HWND hwnd) {
  List& l = L(hwnd);
  if (l.combo) return GetParent(l.combo);
  return GetParent(hwnd);
}
// The window whose control id goes into the owner-draw structures: the combo box for a combo list,
// so that the owner sees the id it knows.
HWND Self(HWND hwnd) { return L(hwnd).combo ? L(hwnd).combo : hwnd; }
UINT CtlType(HWND hwnd) { return L(hwnd).combo ? ODT_COMBOBOX : ODT_LISTBOX; }

void Notify(HWND hwnd, WORD code) {
  List& l = L(hwnd);
  // A combo list reports to its combo box whatever its own style says; LBS_NOTIFY matters just for
  // a standalone list.
  if (l.combo) {
    SendMessageW(l.combo, WM_COMMAND, MAKEWPARAM(kComboListId, code),
                 reinterpret_cast<LPARAM>(hwnd));
    return;
  }
  if (Style(hwnd) & LBS_NOTIFY) NotifyParent(hwnd, code);
}

int FontHeight(HWND hwnd) {
  HDC dc = GetDC(hwnd);
  // The font has to be selected before the metrics are read, and the old one put back before the
  // dc is released.
  HGDIOBJ old = SelectObject(dc, FontOr(L(hwnd).font));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return tm.tmHeight;
}

// Asks the owner for a row height through WM_MEASUREITEM. The structure starts out with the font
// height, so an owner that leaves itemHeight alone gets rows one text line high.
int Measure(HWND hwnd, int index, ULONG_PTR data) {
  HWND self = Self(hwnd);
  MEASUREITEMSTRUCT mis{CtlType(hwnd), static_cast<UINT>(GetDlgCtrlID(self)), static_cast<UINT>(index), 0,
                        static_cast<UINT>(FontHeight(hwnd)), data};
  RECT rc;
  GetClientRect(hwnd, &rc);
  mis.itemWidth = static_cast<UINT>(rc.right - rc.left);
  SendMessageW(Owner(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  return static_cast<int>(mis.itemHeight);
}

// Variable lists answer from the item itself. Other lists, and an index outside a variable list,
// use the shared itemHeight, which is worked out once and then kept until WM_SETFONT or
// LB_SETITEMHEIGHT changes it.
int HeightOf(HWND hwnd, int index) {
  List& l = L(hwnd);
  if ((Style(hwnd) & LBS_OWNERDRAWVARIABLE) && index >= 0 && index < Count(l)) return l.items[static_cast<size_t>(index)].height;
  if (l.itemHeight <= 0) l.itemHeight = (Style(hwnd) & LBS_OWNERDRAWFIXED) ? Measure(hwnd, 0, 0) : FontHeight(hwnd);
  return l.itemHeight;
}

// Adds up heights from the top row, so rows scrolled off above get negative coordinates. With top
// 2 and rows 16 high, item 4 spans 32 to 48 and item 0 spans -32 to -16.
RECT ItemRect(HWND hwnd, int index) {
  List& l = L(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int y = 0;
  if (index >= l.top) for (int i = l.top; i < index; ++i) y += HeightOf(hwnd, i);
  else for (int i = index; i < l.top; ++i) y -= HeightOf(hwnd, i);
  return RECT{0, y, rc.right, y + HeightOf(hwnd, index)};
}

// Counts the rows from top that fit completely. A client 100 high with rows of 16 gives 6, since a
// seventh would end at 112. The result is at least 1, so paging and the scroll page size don't
// become zero.
int VisibleCount(HWND hwnd) {
  List& l = L(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int y = 0, n = 0;
  for (int i = l.top; i < Count(l); ++i) {
    y += HeightOf(hwnd, i);
    if (y > rc.bottom) break;
    ++n;
  }
  return std::max(n, 1);
}

void UpdateScroll(HWND hwnd) {
  if (!L(hwnd).vscroll) return;
  List& l = L(hwnd);
  // The range runs to Count - 1 and the page is the visible count, so the last reachable position
  // equals the last useful top. With 20 items and 6 visible, that is 19 - 5 = 14.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(Count(l) - 1, 0),
                static_cast<UINT>(VisibleCount(hwnd)), l.top, 0};
  if (Style(hwnd) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// The one place that scrolls: it limits top, then updates the bar and repaints. Passing the
// current top is how other code makes it valid again after a change of size, item count or
// heights.
void SetTop(HWND hwnd, int top) {
  List& l = L(hwnd);
  int maxTop = std::max(0, Count(l) - VisibleCount(hwnd));
  // With the last items shown the count may allow one more; recompute from the end.
  RECT rc;
  GetClientRect(hwnd, &rc);
  int y = 0;
  // Walks back from the end while whole rows still fit. With 20 rows of 16 in a client 100 high it
  // stops after 6 rows, leaving 14 as the largest top.
  maxTop = Count(l);
  while (maxTop > 0 && y + HeightOf(hwnd, maxTop - 1) <= rc.bottom) y += HeightOf(hwnd, --maxTop);
  l.top = std::clamp(top, 0, std::max(maxTop, 0));
  UpdateScroll(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls no further than needed. An index of -1 is ignored, which LB_SETCURSEL relies on when it
// clears the selection.
void EnsureVisible(HWND hwnd, int index) {
  List& l = L(hwnd);
  if (index < 0 || index >= Count(l)) return;
  if (index < l.top) {
    SetTop(hwnd, index);
    return;
  }
  RECT rc;
  GetClientRect(hwnd, &rc);
  int top = l.top;
  // Drops rows from the top until top through index fits. With rows of 16 and a height of 100,
  // going from top 0 to item 8 ends at top 3. A row taller than the client stops the loop at top
  // == index.
  while (top < index) {
    int y = 0;
    for (int i = top; i <= index; ++i) y += HeightOf(hwnd, i);
    if (y <= rc.bottom) break;
    ++top;
  }
  if (top != l.top) SetTop(hwnd, top);
}

// Case-insensitive search that starts after the given index and wraps round, trying that index
// last. With 5 items and after = 3 the order is 4, 0, 1, 2, 3; an index of -1 or past the end
// starts at 0.
int FindText(HWND hwnd, int after, const wchar_t* text, bool exact) {
  List& l = L(hwnd);
  int n = Count(l);
  if (!text || n == 0) return static_cast<int>(LB_ERR);
  std::wstring want = text;
  auto lower = [](std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return s;
  };
  want = lower(want);
  int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    std::wstring t = lower(l.items[static_cast<size_t>(i)].text);
    // The inexact search is a prefix test. A row shorter than the wanted text compares unequal, so
    // it needs no length check.
    if (exact ? t == want : t.compare(0, want.size(), want) == 0) return i;
  }
  return static_cast<int>(LB_ERR);
}

// Ordering for LBS_SORT: the first differing lower-case character decides, and if there is none
// the shorter string comes first. Texts that differ only in case are equal, so neither is less.
bool LessNoCase(const std::wstring& a, const std::wstring& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    wint_t x = std::towlower(static_cast<wint_t>(a[i])), y = std::towlower(static_cast<wint_t>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// Adds a row for LB_ADDSTRING and LB_INSERTSTRING and returns its final index. A negative
// position, or one past the end, appends.
int Insert(HWND hwnd, int at, LPCWSTR text, ULONG_PTR data, bool sorted) {
  List& l = L(hwnd);
  DWORD style = Style(hwnd);
  Item it;
  if (HasStrings(style)) it.text = text ? text : L"";
  else it.data = reinterpret_cast<ULONG_PTR>(text);
  (void)data;
  int n = Count(l);
  // Takes the place before the first greater row, so equal texts keep the order in which they were
  // added. Adding "b" to "a", "B", "c" gives index 2. Rows without strings have nothing to compare
  // and are appended.
  if (sorted && HasStrings(style)) {
    at = n;
    for (int i = 0; i < n; ++i) {
      const std::wstring& t = l.items[static_cast<size_t>(i)].text;
      if (LessNoCase(it.text, t)) {
        at = i;
        break;
      }
    }
  }
  if (at < 0 || at > n) at = n;
  l.items.insert(l.items.begin() + at, it);
  // The height must be stored before UpdateScroll, because counting the visible rows reads it.
  if (style & LBS_OWNERDRAWVARIABLE) L(hwnd).items[static_cast<size_t>(at)].height = Measure(hwnd, at, L(hwnd).items[static_cast<size_t>(at)].data);
  List& l2 = L(hwnd);
  // Keeps cur on the same row when one is inserted at or before it: with cur 2, an insert at 1
  // makes it 3.
  if (l2.cur >= at && l2.cur >= 0 && Count(l2) > 1) ++l2.cur;
  UpdateScroll(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  return at;
}

// Draws from the top row until one starts below the client. It fills the whole background itself,
// which is why WM_ERASEBKGND does nothing.
void Paint(HWND hwnd, HDC dc) {
  List& l = L(hwnd);
  DWORD style = Style(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HGDIOBJ oldFont = SelectObject(dc, FontOr(l.font));
  HBRUSH br = ParentBrush(l.combo ? l.combo : hwnd, dc, WM_CTLCOLORLISTBOX);
  FillRect(dc, &rc, br);
  // Read after ParentBrush, so a text colour set on the dc there is used for enabled, unselected
  // rows. It is kept in a variable because the loop changes the dc's colour.
  COLORREF text = GetTextColor(dc);
  SetBkMode(dc, TRANSPARENT);
  bool disabled = !IsWindowEnabled(hwnd);
  for (int i = l.top; i < Count(l); ++i) {
    RECT r = ItemRect(hwnd, i);
    if (r.top >= rc.bottom) break;
    Item& it = l.items[static_cast<size_t>(i)];
    // Multiple-selection lists use the flag of each item, while single-selection lists have just
    // cur. cur still marks the caret in both.
    bool sel = Multi(style) ? it.selected : i == l.cur;
    bool caret = l.focus && i == l.cur;
    // The owner draws the complete row, including the selected, focus and disabled looks it is
    // told about, so the default drawing is skipped.
    if (OwnerDraw(style)) {
      DRAWITEMSTRUCT dis{CtlType(hwnd), static_cast<UINT>(GetDlgCtrlID(Self(hwnd))), static_cast<UINT>(i),
                         ODA_DRAWENTIRE, 0, Self(hwnd) == hwnd ? hwnd : hwnd, dc, r, it.data};
      if (sel) dis.itemState |= ODS_SELECTED;
      if (caret) dis.itemState |= ODS_FOCUS;
      if (disabled) dis.itemState |= ODS_DISABLED;
      SendMessageW(Owner(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    if (sel) {
      FillSolid(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, disabled ? GetSysColor(COLOR_GRAYTEXT) : text);
    }
    RECT t = r;
    t.left += Scale(2);
    DrawTextW(dc, it.text.c_str(), static_cast<int>(it.text.size()), &t, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // A combo list gets no focus rectangle; the highlight alone marks its current row.
    if (caret && !l.combo) DrawFocusRect(dc, &r);
  }
  SelectObject(dc, oldFont);
}

// The user moved the selection to `index`.
void UserSelect(HWND hwnd, int index, bool toggle) {
  List& l = L(hwnd);
  if (index < 0 || index >= Count(l)) return;
  DWORD style = Style(hwnd);
  // With LBS_NOSEL neither the selection nor the caret moves, and nothing is reported.
  if (style & LBS_NOSEL) return;
  bool changed;
  if (Multi(style)) {
    Item& it = l.items[static_cast<size_t>(index)];
    if (toggle) it.selected = !it.selected;
    // Has to be worked out before cur is overwritten. A toggle counts as a change even when the
    // caret stays on the same row.
    changed = toggle || l.cur != index;
    l.cur = index;
  } else {
    changed = l.cur != index;
    l.cur = index;
  }
  EnsureVisible(hwnd, index);
  InvalidateRect(hwnd, nullptr, TRUE);
  // Sent last, so an owner that asks for the selection inside its handler gets the new one.
  // LB_SETCURSEL and LB_SETSEL don't pass through here and so send no LBN_SELCHANGE.
  if (changed) Notify(hwnd, LBN_SELCHANGE);
}

// Window procedure shared by the list box and the combo list. User input ends in UserSelect or
// SetTop, while the LB_ messages change the state directly and then repaint.
LRESULT CALLBACK ListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      Lists()[hwnd] = List{};
      // Remembered from creation because the WS_VSCROLL style bit is cleared and set again as the
      // bar hides and shows, so later it no longer tells whether a bar was asked for.
      L(hwnd).vscroll = (reinterpret_cast<CREATESTRUCTW*>(lParam)->style & WS_VSCROLL) != 0;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_MOUSEACTIVATE:
      // A combo box's dropped list never takes the activation (nor the focus) from the combo.
      if (L(hwnd).combo) return MA_NOACTIVATE;
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CREATE:
      UpdateScroll(hwnd);
      return 0;
    case WM_NCDESTROY:
      Lists().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SIZE:
      SetTop(hwnd, L(hwnd).top);
      return 0;
    case WM_SETFONT:
      L(hwnd).font = reinterpret_cast<HFONT>(wParam);
      // Text rows take their height from the font, so the stored height is dropped and measured
      // again. Owner-drawn lists keep the height their owner gave.
      if (!(Style(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) L(hwnd).itemHeight = 0;
      UpdateScroll(hwnd);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(L(hwnd).font);
    case WM_SETFOCUS:
      L(hwnd).focus = true;
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      L(hwnd).focus = false;
      InvalidateRect(hwnd, nullptr, TRUE);
      Notify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Focus moves before the selection, so the owner sees LBN_SETFOCUS ahead of LBN_SELCHANGE. A
      // combo list leaves the focus where it is.
      if (!L(hwnd).combo && GetFocus() != hwnd) SetFocus(hwnd);
      int i = ListItemAt(hwnd, pt);
      if (i >= 0) UserSelect(hwnd, i, Multi(Style(hwnd)));
      if (!L(hwnd).combo) {
        L(hwnd).tracking = true;
        SetCapture(hwnd);
      }
      return 0;
    }
    case WM_LBUTTONUP:
      // tracking is cleared first; ReleaseCapture then brings WM_CAPTURECHANGED, which finds
      // nothing left to do.
      if (L(hwnd).tracking) {
        L(hwnd).tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      // Unlike a press, which reports only a changed selection, the release is sent to the combo
      // each time, so picking the row that is already current reaches it too. A release off the
      // rows sends LBN_SELCANCEL.
      if (L(hwnd).combo) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int i = ListItemAt(hwnd, pt);
        // Releasing over an item of a dropped list picks it.
        SendMessageW(L(hwnd).combo, WM_COMMAND, MAKEWPARAM(kComboListId,
                                                           i >= 0 ? LBN_SELCHANGE : LBN_SELCANCEL),
                     reinterpret_cast<LPARAM>(hwnd));
      }
      return 0;
    case WM_CAPTURECHANGED:
      L(hwnd).tracking = false;
      return 0;
    // The second press of a double click arrives here instead of as WM_LBUTTONDOWN, so it does not
    // toggle a multiple-selection row a second time.
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (ListItemAt(hwnd, pt) >= 0) Notify(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Three rows per wheel notch, negative when the wheel turns away from the user: a delta of
      // 240 gives -2 * 3 = -6, which moves top up by six.
      int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
      SetTop(hwnd, L(hwnd).top + lines);
      return 0;
    }
    case WM_VSCROLL: {
      List& l = L(hwnd);
      int page = VisibleCount(hwnd);
      switch (LOWORD(wParam)) {
        case SB_LINEUP: SetTop(hwnd, l.top - 1); break;
        case SB_LINEDOWN: SetTop(hwnd, l.top + 1); break;
        case SB_PAGEUP: SetTop(hwnd, l.top - page); break;
        case SB_PAGEDOWN: SetTop(hwnd, l.top + page); break;
        case SB_TOP: SetTop(hwnd, 0); break;
        // Count is past the last valid top; SetTop brings it down to the largest one.
        case SB_BOTTOM: SetTop(hwnd, Count(l)); break;
        case SB_THUMBTRACK: case SB_THUMBPOSITION: SetTop(hwnd, static_cast<int>(HIWORD(wParam))); break;
        default: break;
      }
      return 0;
    }
    case WM_KEYDOWN: {
      List& l = L(hwnd);
      int n = Count(l);
      if (n == 0) return 0;
      int page = VisibleCount(hwnd);
      int to = l.cur;
      switch (static_cast<int>(wParam)) {
        // With no current row, up goes to the first row; down gets there too, as -1 + 1 = 0.
        // Results outside the list are limited after the switch.
        case VK_UP: case VK_LEFT: to = l.cur < 0 ? 0 : l.cur - 1; break;
        case VK_DOWN: case VK_RIGHT: to = l.cur + 1; break;
        // Paging keeps one row in common: with 6 visible rows, cur 10 goes to 5.
        case VK_PRIOR: to = l.cur - page + 1; break;
        case VK_NEXT: to = l.cur + page - 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        case VK_SPACE:
          if (Multi(Style(hwnd)) && l.cur >= 0) UserSelect(hwnd, l.cur, true);
          return 0;
        default: return 0;
      }
      to = std::clamp(to, 0, n - 1);
      // In a multiple-selection list the keys move just the caret, without a notification; the
      // space bar does the toggling. In a single-selection list moving is selecting.
      if (Multi(Style(hwnd))) {
        l.cur = to;
        EnsureVisible(hwnd, to);
        InvalidateRect(hwnd, nullptr, TRUE);
      } else {
        UserSelect(hwnd, to, false);
      }
      return 0;
    }
    case WM_CHAR: {
      wchar_t ch[2] = {static_cast<wchar_t>(wParam), 0};
      if (ch[0] < 0x20 || !HasStrings(Style(hwnd))) return 0;
      // Searching from the row after cur lets repeated presses of a letter step through the rows
      // that start with it and wrap round.
      int i = FindText(hwnd, L(hwnd).cur, ch, false);
      if (i >= 0 && !Multi(Style(hwnd))) UserSelect(hwnd, i, false);
      return 0;
    }
    case LB_ADDSTRING:
      return Insert(hwnd, -1, reinterpret_cast<LPCWSTR>(lParam), 0, (Style(hwnd) & LBS_SORT) != 0);
    case LB_INSERTSTRING:
      return Insert(hwnd, static_cast<int>(static_cast<intptr_t>(wParam)), reinterpret_cast<LPCWSTR>(lParam), 0, false);
    case LB_DELETESTRING: {
      List& l = L(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(l)) return LB_ERR;
      l.items.erase(l.items.begin() + i);
      // Deleting the selected row of a single-selection list leaves no selection. A
      // multiple-selection caret stays at the same index or drops to the new last row, and becomes
      // -1 when the list is empty.
      if (l.cur == i) l.cur = Multi(Style(hwnd)) ? std::min(i, Count(l) - 1) : -1;
      else if (l.cur > i) --l.cur;
      SetTop(hwnd, l.top);
      return Count(l);
    }
    case LB_RESETCONTENT: {
      List& l = L(hwnd);
      l.items.clear();
      l.cur = -1;
      l.top = 0;
      UpdateScroll(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETCOUNT:
      return Count(L(hwnd));
    case LB_GETTEXT: {
      List& l = L(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(l) || !lParam) return LB_ERR;
      // Without strings the caller's buffer receives the stored value itself, so it has to be
      // large enough for a ULONG_PTR.
      if (!HasStrings(Style(hwnd))) {
        *reinterpret_cast<ULONG_PTR*>(lParam) = l.items[static_cast<size_t>(i)].data;
        return sizeof(ULONG_PTR);
      }
      const std::wstring& t = l.items[static_cast<size_t>(i)].text;
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      // copy writes no terminator, so it is added afterwards. The buffer must hold one character
      // more than LB_GETTEXTLEN reports.
      t.copy(buf, t.size());
      buf[t.size()] = 0;
      return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: {
      List& l = L(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(l)) return LB_ERR;
      if (!HasStrings(Style(hwnd))) return sizeof(ULONG_PTR);
      return static_cast<LRESULT>(l.items[static_cast<size_t>(i)].text.size());
    }
    case LB_SETCURSEL: {
      List& l = L(hwnd);
      if (Multi(Style(hwnd))) return LB_ERR;
      int i = static_cast<int>(static_cast<intptr_t>(wParam));
      // An index out of range also clears the selection before failing. Passing -1 clears it on
      // purpose, and that returns LB_ERR as well.
      if (i < -1 || i >= Count(l)) {
        l.cur = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return LB_ERR;
      }
      l.cur = i;
      EnsureVisible(hwnd, i);
      InvalidateRect(hwnd, nullptr, TRUE);
      return i < 0 ? LB_ERR : i;
    }
    case LB_GETCURSEL: {
      List& l = L(hwnd);
      // The -1 for no selection is the same value as LB_ERR. In a multiple-selection list this is
      // the caret.
      return l.cur;
    }
    case LB_SETSEL: {
      List& l = L(hwnd);
      if (!Multi(Style(hwnd))) return LB_ERR;
      int i = static_cast<int>(lParam);
      // Index -1 sets or clears every row and leaves the caret alone; a single index moves the
      // caret there too.
      if (i == -1) {
        for (auto& it : l.items) it.selected = wParam != 0;
      } else {
        if (i < 0 || i >= Count(l)) return LB_ERR;
        l.items[static_cast<size_t>(i)].selected = wParam != 0;
        l.cur = i;
      }
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case LB_GETSEL: {
      List& l = L(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(l)) return LB_ERR;
      return Multi(Style(hwnd)) ? (l.items[static_cast<size_t>(i)].selected ? 1 : 0) : (l.cur == i ? 1 : 0);
    }
    case LB_GETSELCOUNT: {
      if (!Multi(Style(hwnd))) return LB_ERR;
      List& l = L(hwnd);
      return std::count_if(l.items.begin(), l.items.end(), [](const Item& it) { return it.selected; });
    }
    case LB_GETSELITEMS: {
      if (!Multi(Style(hwnd))) return LB_ERR;
      List& l = L(hwnd);
      auto* out = reinterpret_cast<int*>(lParam);
      int n = 0;
      // Writes indices in ascending order and stops at the capacity the caller passed in wParam.
      for (int i = 0; i < Count(l) && n < static_cast<int>(wParam); ++i)
        if (l.items[static_cast<size_t>(i)].selected) out[n++] = i;
      return n;
    }
    case LB_GETITEMDATA: {
      List& l = L(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(l)) return LB_ERR;
      return static_cast<LRESULT>(l.items[static_cast<size_t>(i)].data);
    }
    case LB_SETITEMDATA: {
      List& l = L(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(l)) return LB_ERR;
      // In a list without strings this is the field LB_ADDSTRING filled, so setting it replaces
      // the item's value.
      l.items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(lParam);
      return TRUE;
    }
    case LB_FINDSTRING:
      return FindText(hwnd, static_cast<int>(static_cast<intptr_t>(wParam)), reinterpret_cast<LPCWSTR>(lParam), false);
    case LB_FINDSTRINGEXACT:
      return FindText(hwnd, static_cast<int>(static_cast<intptr_t>(wParam)), reinterpret_cast<LPCWSTR>(lParam), true);
    case LB_SELECTSTRING: {
      int i = FindText(hwnd, static_cast<int>(static_cast<intptr_t>(wParam)), reinterpret_cast<LPCWSTR>(lParam), false);
      if (i < 0 || Multi(Style(hwnd))) return LB_ERR;
      // Going through LB_SETCURSEL also scrolls the row into view and repaints.
      SendMessageW(hwnd, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return i;
    }
    case LB_SETTOPINDEX:
      if (static_cast<int>(wParam) >= Count(L(hwnd)) && Count(L(hwnd)) > 0) return LB_ERR;
      SetTop(hwnd, static_cast<int>(wParam));
      return LB_OKAY;
    case LB_GETTOPINDEX:
      return L(hwnd).top;
    case LB_GETITEMRECT: {
      int i = static_cast<int>(wParam);
      // Index 0 is accepted in an empty list, which lets a caller learn the size of a row before
      // adding one.
      if ((i < 0 || i >= Count(L(hwnd))) && !(i == 0 && Count(L(hwnd)) == 0)) return LB_ERR;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(hwnd, i);
      return 1;
    }
    case LB_SETITEMHEIGHT: {
      List& l = L(hwnd);
      int h = static_cast<int>(LOWORD(lParam));
      if (h <= 0 || h > 255) return LB_ERR;
      int i = static_cast<int>(wParam);
      // In a variable list wParam picks the row to change; otherwise it is ignored and the height
      // applies to all rows.
      if (Style(hwnd) & LBS_OWNERDRAWVARIABLE) {
        if (i < 0 || i >= Count(l)) return LB_ERR;
        l.items[static_cast<size_t>(i)].height = h;
      } else {
        l.itemHeight = h;
      }
      // Other heights change how many rows fit, so top has to be limited again.
      SetTop(hwnd, l.top);
      return LB_OKAY;
    }
    case LB_GETITEMHEIGHT: {
      int i = static_cast<int>(wParam);
      if ((Style(hwnd) & LBS_OWNERDRAWVARIABLE) && (i < 0 || i >= Count(L(hwnd)))) return LB_ERR;
      return HeightOf(hwnd, i);
    }
    case LB_ITEMFROMPOINT: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int i = ListItemAt(hwnd, pt);
      RECT rc;
      GetClientRect(hwnd, &rc);
      // The low word is the row and the high word tells whether the point was outside. A point
      // below the last of 5 rows gives 4 with the flag 1.
      bool outside = i < 0 || !PtInRect(&rc, pt);
      if (i < 0) i = std::max(0, Count(L(hwnd)) - 1);
      return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
    }
    case LB_SETCARETINDEX: {
      int i = static_cast<int>(wParam);
      if (i < 0 || i >= Count(L(hwnd))) return LB_ERR;
      // A single-selection list uses cur for its selection too, so there this moves the selection;
      // the selected flags are left alone.
      L(hwnd).cur = i;
      EnsureVisible(hwnd, i);
      InvalidateRect(hwnd, nullptr, TRUE);
      return LB_OKAY;
    }
    case LB_GETCARETINDEX:
      return L(hwnd).cur;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// From here on, notifications, the owner and the control id are taken from the combo box instead
// of the list.
void SetListCombo(HWND list, HWND combo) { L(list).combo = combo; }

int ListItemHeight(HWND list) { return HeightOf(list, 0); }

// Walks the rows from top and returns -1 for a point left, right or above the client or below the
// last row. The bottom edge of the client is not tested here, so LB_ITEMFROMPOINT checks the
// rectangle itself.
int ListItemAt(HWND hwnd, POINT pt) {
  List& l = L(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  if (pt.x < 0 || pt.x >= rc.right || pt.y < 0) return -1;
  int y = 0;
  for (int i = l.top; i < Count(l); ++i) {
    int h = HeightOf(hwnd, i);
    if (pt.y < y + h) return i;
    y += h;
  }
  return -1;
}

void RegisterListBox() {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all.
  RegisterClass(WC_LISTBOXW, ListProc, CS_DBLCLKS);
  RegisterClass(kComboListClass, ListProc, CS_DBLCLKS | CS_SAVEBITS);
}

}  // namespace pl::controls
