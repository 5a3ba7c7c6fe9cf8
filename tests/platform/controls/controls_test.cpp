// The standard controls: combo boxes (the drop-down list as a pop-up window, owner-drawn sizes,
// the order of their notifications), list boxes, and scroll bars over a table of SIF_ and SB_
// cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pl/automation_ui.h"
#include "pl/capture.h"
#include "pl/controls.h"
#include "support/test_env.h"

namespace {

using namespace pl::automation;

// These tests build real control windows under one parent, drive them with messages and simulated
// mouse and keys, and check both the controls' state and what they send their owner. ParentProc
// turns WM_COMMAND and scroll messages into Notes in Log, and Codes picks the codes of one message
// out of it in order of arrival. A test clears Log before the step it checks and, after simulated
// input, calls RunUntilIdle before reading it. Hook lets a test answer messages ahead of
// ParentProc. The last tests check captured pixels and clipboard editing instead of notifications.
struct Note {
  UINT msg;
  int id;
  int code;  // notification code, or the SB_ code of a scroll message
  // Holds the high word of wParam for scroll messages, which carries a position for the thumb
  // codes; WM_COMMAND notes store 0.
  int pos;
};
// A window procedure gets no pointer to the fixture, so the log is reached through a function;
// SetUp empties it for each test.
std::vector<Note>& Log() {
  static std::vector<Note> v;
  return v;
}
// The hook's result counts only if it sets the bool to true; otherwise ParentProc drops the result
// and handles the message as usual.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)>& Hook() {
  static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM, bool*)> h;
  return h;
}

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Calling an empty std::function throws, so the hook is tested first; it is empty in tests that
  // do not set one.
  if (Hook()) {
    bool handled = false;
    LRESULT r = Hook()(hwnd, msg, wParam, lParam, &handled);
    if (handled) return r;
  }
  switch (msg) {
    case WM_COMMAND:
      Log().push_back({msg, LOWORD(wParam), HIWORD(wParam), 0});
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A scroll bar control passes its own handle in lParam, which gives the id; a window's
      // built-in bar passes null there and is logged with id 0.
      Log().push_back({msg, lParam ? GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) : 0, LOWORD(wParam), HIWORD(wParam)});
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

std::vector<std::wstring>& Failures() {
  static std::vector<std::wstring> f;
  return f;
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Failures().clear();
    SetFailureHandler([](const wchar_t* m) { Failures().push_back(m); });
    Log().clear();
    Hook() = nullptr;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = L"CtlParent";
    wc.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
    // The result is not checked because this runs before every test: if the class is still
    // registered from an earlier one, the call fails and that registration, with the same
    // procedure, serves.
    RegisterClassExW(&wc);
    parent = CreateWindowExW(0, L"CtlParent", L"parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(parent);
    Hook() = nullptr;
    SetFailureHandler(nullptr);
    // Destroying the parent must take everything with it, including windows that are not its
    // children in style, such as a combo's drop-down list. A window left over by a test fails
    // here.
    EXPECT_EQ(LiveWindowCount(), 0);
  }
  // For a child window the menu parameter carries the control id, which later comes back in the
  // low word of WM_COMMAND's wParam; the integer is widened to pointer size before the cast.
  HWND Make(LPCWSTR cls, DWORD style, int id, int x, int y, int w, int h, LPCWSTR text = L"") {
    return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
  }
  std::vector<int> Codes(UINT msg = WM_COMMAND) {
    std::vector<int> out;
    for (const Note& n : Log())
      if (n.msg == msg) out.push_back(n.code);
    return out;
  }
  HWND parent = nullptr;
};

TEST_F(ControlsTest, DropDownListOpensAsAPopUpAndAPickNotifiesInOrder) {
  HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL, 7, 10, 10, 150, 200);
  for (const wchar_t* s : {L"one", L"two", L"three", L"four"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // The first member is the structure's size, which the call needs to be set; the rest start as
  // zero.
  COMBOBOXINFO info{sizeof info};
  ASSERT_TRUE(GetComboBoxInfo(combo, &info));
  HWND list = info.hwndList;
  // As a pop-up the list is not clipped to the parent, so it can hang below the field even in a
  // small window.
  EXPECT_FALSE(GetWindowLongW(list, GWL_STYLE) & WS_CHILD);
  EXPECT_FALSE(IsWindowVisible(list));
  RECT cr;
  GetWindowRect(combo, &cr);
  EXPECT_LT(cr.bottom - cr.top, 200);  // the window is the selection field only

  Click(combo, POINT{20, 5});
  RunUntilIdle();
  EXPECT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  ASSERT_TRUE(IsWindowVisible(list));
  RECT lr;
  GetWindowRect(list, &lr);
  EXPECT_EQ(lr.left, cr.left);
  EXPECT_EQ(lr.top, cr.bottom);  // right below the field
  int itemH = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  EXPECT_EQ(lr.bottom - lr.top, 4 * itemH + 2);  // four items and the border

  // Drops what the opening click produced, so that the next check sees only the notifications of
  // the pick.
  Log().clear();
  RECT lc;
  GetClientRect(list, &lc);
  // The list is as wide as the combo, 150, less one pixel of border on each side.
  EXPECT_EQ(lc.right, 150 - 2);  // no scroll bar: every item fits
  EXPECT_EQ(lc.bottom, 4 * itemH);
  // Client coordinates of the list: two whole items plus half of one lands in the middle of the
  // item with index 2.
  Click(list, POINT{10, itemH * 2 + itemH / 2});  // "three"
  RunUntilIdle();
  // The order is the point here: the list reports the accepted pick, then closes, and only then is
  // the change of selection announced.
  EXPECT_EQ(Codes(), (std::vector<int>{CBN_SELENDOK, CBN_CLOSEUP, CBN_SELCHANGE}));
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_FALSE(IsWindowVisible(list));
  wchar_t t[16];
  GetWindowTextW(combo, t, 16);
  EXPECT_STREQ(t, L"three");

  // Keys on the closed list move the selection; Escape on an open one cancels.
  Log().clear();
  SetFocus(combo);
  KeyPress(VK_DOWN);
  RunUntilIdle();
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(Codes(), (std::vector<int>{CBN_SELCHANGE}));  // the click gave it the focus
  Log().clear();
  // F4 opens the list and Escape closes it without taking a selection, so CBN_SELENDCANCEL stands
  // where a pick gives CBN_SELENDOK and no CBN_SELCHANGE follows.
  KeyPress(VK_F4);
  KeyPress(VK_ESCAPE);
  RunUntilIdle();
  EXPECT_EQ(Codes(), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
  Log().clear();
  SetFocus(parent);
  // Read without RunUntilIdle: focus messages are sent during SetFocus itself, not queued as input
  // is.
  EXPECT_EQ(Codes(), (std::vector<int>{CBN_KILLFOCUS}));
}

TEST_F(ControlsTest, DropDownComboWithAnEditReportsEditChanges) {
  HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWN | CBS_AUTOHSCROLL, 8, 10, 10, 150, 120);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"alpha"));
  COMBOBOXINFO info{sizeof info};
  GetComboBoxInfo(combo, &info);
  // With CBS_DROPDOWN the field is a separate edit window, and a focus given to the combo is
  // passed on to it.
  ASSERT_NE(info.hwndItem, combo);
  SetFocus(combo);
  EXPECT_EQ(GetFocus(), info.hwndItem);
  Log().clear();
  TypeText(L"ab");
  RunUntilIdle();
  // Each typed character gives one pair, the update before the change, so "ab" gives four codes.
  EXPECT_EQ(Codes(), (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  wchar_t t[16];
  GetWindowTextW(combo, t, 16);
  EXPECT_STREQ(t, L"ab");
  // Selecting an item by message replaces the typed "ab" in the edit with the item's text.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  GetWindowTextW(combo, t, 16);
  EXPECT_STREQ(t, L"alpha");
  // The focus leaving the edit for another control ends the combo's focus.
  HWND other = Make(WC_BUTTONW, BS_PUSHBUTTON, 9, 200, 10, 80, 24, L"other");
  Log().clear();
  SetFocus(other);
  EXPECT_EQ(Codes(), (std::vector<int>{CBN_KILLFOCUS}));
  Log().clear();
  SetFocus(combo);
  EXPECT_EQ(Codes(), (std::vector<int>{CBN_SETFOCUS}));
}

TEST_F(ControlsTest, OwnerDrawnSizesComeFromMeasureItem) {
  // field is the height answered for the selection field. item is the one height for a fixed
  // style, or 0 where each item's height is worked out from its data.
  struct Case {
    DWORD style;
    int field, item;
  } cases[] = {{CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 24, 20}, {CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE, 18, 0}};
  for (const Case& c : cases) {
    std::vector<int> measured;  // item ids asked for
    int drawn = 0;
    // Captures locals of this loop pass by reference, so it must be removed before the pass ends.
    Hook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
      if (msg == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        EXPECT_EQ(mis->CtlType, ODT_COMBOBOX);
        measured.push_back(static_cast<int>(mis->itemID));
        // An itemID of -1 asks about the selection field. For the variable case the data 1, 2 and
        // 3 give heights of 15, 20 and 25.
        mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? c.field : (c.item ? c.item : 10 + 5 * static_cast<int>(mis->itemData));
        *handled = true;
        return TRUE;
      }
      if (msg == WM_DRAWITEM) {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        EXPECT_EQ(dis->CtlType, ODT_COMBOBOX);
        ++drawn;
        *handled = true;
        return TRUE;
      }
      return 0;
    };
    HWND combo = Make(WC_COMBOBOXW, c.style, 9, 10, 10, 150, 300);
    // An owner-drawn combo without CBS_HASSTRINGS keeps the lParam itself as the item's data, so
    // small numbers are passed in place of string pointers.
    for (LPARAM d : {1, 2, 3}) SendMessageW(combo, CB_ADDSTRING, 0, d);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), c.field);
    RECT wr;
    GetWindowRect(combo, &wr);
    int fieldWindow = wr.bottom - wr.top;
    EXPECT_GT(fieldWindow, c.field);  // the field and its border
    if (c.item) {
      EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), c.item);
    } else {
      EXPECT_EQ(SendMessageW(combo, CB_GETITEMHEIGHT, 2, 0), 25);  // 10 + 5 x its data
      // The item with index 2 was measured exactly once; asking for its height afterwards must use
      // the stored value.
      EXPECT_EQ(std::count(measured.begin(), measured.end(), 2), 1);
    }
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    PaintNow(parent, true);
    EXPECT_GE(drawn, 1);
    // The combo goes while the hook and the locals it refers to still exist, since messages may
    // reach the parent during destruction.
    DestroyWindow(combo);
    Hook() = nullptr;
  }
}

TEST_F(ControlsTest, ListBoxSelectionByMouseAndKeysNotifies) {
  HWND list = Make(WC_LISTBOXW, LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, 11, 10, 10, 120, 60);
  // LBS_SORT reorders these as apple, banana, cherry, date, elder, fig, pear, so the indexes
  // checked below are places in that order, not the order of adding.
  for (const wchar_t* s : {L"pear", L"apple", L"fig", L"banana", L"cherry", L"date", L"elder"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  wchar_t t[16];
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(t));
  EXPECT_STREQ(t, L"apple");
  // A start of -1 searches from the first item. The match is on the beginning of the text and
  // ignores case, so "CH" finds cherry at 2, while the exact search refuses "fi" for fig.
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"CH")), 2);
  EXPECT_EQ(SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(L"fi")), LB_ERR);
  int h = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  Click(list, POINT{5, h + h / 2});
  RunUntilIdle();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
  Log().clear();
  KeyPress(VK_END);
  RunUntilIdle();
  EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 6);
  EXPECT_GT(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0);  // scrolled to show the last item
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(Codes(), (std::vector<int>{LBN_SELCHANGE}));
  SCROLLINFO si{sizeof si, SIF_ALL};
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  // The list scrolls in items: the range ends at the last index, 7 - 1 = 6, and the position is
  // the index of the top item.
  EXPECT_EQ(si.nMax, 6);
  EXPECT_EQ(si.nPos, SendMessageW(list, LB_GETTOPINDEX, 0, 0));
  // Multiple selection toggles items.
  HWND multi = Make(WC_LISTBOXW, LBS_MULTIPLESEL | LBS_NOTIFY, 12, 150, 10, 100, 100);
  for (const wchar_t* s : {L"a", L"b", L"c"}) SendMessageW(multi, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  int mh = static_cast<int>(SendMessageW(multi, LB_GETITEMHEIGHT, 0, 0));
  Click(multi, POINT{5, mh / 2});
  Click(multi, POINT{5, 2 * mh + mh / 2});
  // The third click hits the first item again and clears it, so only index 2 stays selected.
  Click(multi, POINT{5, mh / 2});
  RunUntilIdle();
  int sel[3] = {};
  EXPECT_EQ(SendMessageW(multi, LB_GETSELCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageW(multi, LB_GETSELITEMS, 3, reinterpret_cast<LPARAM>(sel)), 1);
  EXPECT_EQ(sel[0], 2);
  // LB_SETCURSEL belongs to single-selection lists and is refused by this one.
  EXPECT_EQ(SendMessageW(multi, LB_SETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ControlsTest, SetScrollInfoClampsAndReports) {
  HWND bar = Make(WC_SCROLLBARW, SBS_HORZ, 20, 10, 10, 200, 17);
  // The cases share one bar and must stay in this order: fields outside the mask are ignored and
  // keep what the case before left. Position 200 is cut to 100 - 10 + 1 = 91. Page 500 is cut to
  // the range's size, 101, which leaves 0 as the only position. Range 10 to 20 then cuts that page
  // to 11 and lifts the position to 10.
  struct Case {
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int wantPos;
    UINT wantPage;
    int wantMin, wantMax;
  } cases[] = {
      {SIF_ALL, 0, 100, 10, 50, 50, 10, 0, 100},
      {SIF_POS, 0, 0, 0, 200, 91, 10, 0, 100},          // max - page + 1
      {SIF_POS, 0, 0, 0, -5, 0, 10, 0, 100},
      {SIF_PAGE, 0, 0, 500, 0, 0, 101, 0, 100},         // page at most the range's size
      {SIF_RANGE, 10, 20, 0, 0, 10, 11, 10, 20},        // the page shrinks, the position follows
      {SIF_RANGE | SIF_PAGE | SIF_POS, 0, 9, 0, 9, 9, 0, 0, 9},
      {SIF_RANGE, 5, 2, 0, 0, 5, 0, 5, 5},              // max below min: min
  };
  for (const Case& c : cases) {
    SCROLLINFO in{sizeof in, c.mask, c.min, c.max, c.page, c.pos, 0};
    int r = SetScrollInfo(bar, SB_CTL, &in, TRUE);
    SCROLLINFO out{sizeof out, SIF_ALL};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &out));
    // SetScrollInfo returns the position after clamping, so it is compared with the same value as
    // the one read back.
    EXPECT_EQ(r, c.wantPos) << c.mask << " " << c.pos;
    EXPECT_EQ(out.nPos, c.wantPos) << c.mask << " " << c.pos;
    EXPECT_EQ(out.nPage, c.wantPage) << c.mask << " " << c.pos;
    EXPECT_EQ(out.nMin, c.wantMin);
    EXPECT_EQ(out.nMax, c.wantMax);
    // No drag is going on, so the track position equals the settled one.
    EXPECT_EQ(out.nTrackPos, out.nPos);
  }
  // With an empty mask nothing is asked for, and the call reports failure.
  SCROLLINFO none{sizeof none, 0};
  EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &none));
}

TEST_F(ControlsTest, WindowScrollBarsShowWhenTheRangeNeedsThem) {
  HWND w = Make(L"Static", 0, 30, 0, 0, 200, 100);
  RECT before;
  GetClientRect(w, &before);
  // The bar is needed while the page is smaller than the range: 0 to 99 is 100 units, so a page of
  // 20 shows it and a page of 100 hides it. SIF_DISABLENOSCROLL keeps it in view even then.
  struct Case {
    UINT mask;
    int max;
    UINT page;
    bool shown;
  } cases[] = {{SIF_RANGE | SIF_PAGE, 99, 20, true},
               {SIF_RANGE | SIF_PAGE, 99, 100, false},
               {SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 99, 100, true},
               {SIF_RANGE | SIF_PAGE, 0, 0, false}};
  for (const Case& c : cases) {
    SCROLLINFO si{sizeof si, c.mask, 0, c.max, c.page, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    bool shown = (GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL) != 0;
    EXPECT_EQ(shown, c.shown) << c.max << "/" << c.page;
    RECT rc;
    GetClientRect(w, &rc);
    // The bar lies outside the client area, so showing it narrows the client width and hiding it
    // gives the width back.
    EXPECT_EQ(rc.right, shown ? before.right - GetSystemMetrics(SM_CXVSCROLL) : before.right);
  }
}

TEST_F(ControlsTest, ClicksAndDragsOnAScrollBarSendTheirCodes) {
  HWND bar = Make(WC_SCROLLBARW, SBS_HORZ, 21, 10, 10, 217, 17);
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 20, 40, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  int arrow = 17;                      // the arrows are as long as the bar is thick
  int track = 217 - 2 * arrow;         // 183
  int thumb = track * 20 / 100;        // 36
  // The largest position is 99 - 20 + 1 = 80, so position 40 puts the thumb halfway along its free
  // length: 17 + 147 * 40 / 80 = 90. It covers about 90 to 126, which leaves x = 20 and x = 197 in
  // the track on either side.
  int thumbAt = arrow + (track - thumb) * 40 / 80;
  struct Case {
    int x;
    std::vector<int> codes;
  } cases[] = {
      {3, {SB_LINELEFT, SB_ENDSCROLL}},
      {217 - 3, {SB_LINERIGHT, SB_ENDSCROLL}},
      {arrow + 3, {SB_PAGELEFT, SB_ENDSCROLL}},
      {217 - arrow - 3, {SB_PAGERIGHT, SB_ENDSCROLL}},
  };
  // ParentProc only logs the codes and never sets a position, so the thumb is in the same place
  // for each click and for the drag.
  for (const Case& c : cases) {
    Log().clear();
    Click(bar, POINT{c.x, 8});
    RunUntilIdle();
    EXPECT_EQ(Codes(WM_HSCROLL), c.codes) << c.x;
  }
  // Dragging the thumb by a quarter of the track's free length tracks, then positions.
  Log().clear();
  // The mouse calls take screen coordinates, unlike Click, which takes a point in the window.
  POINT from = ClientToScreenPoint(bar, POINT{thumbAt + thumb / 2, 8});
  MouseMove(from);
  MouseDown(Button::Left, from);
  POINT to{from.x + (track - thumb) / 4, from.y};
  MouseMove(to);
  MouseUp(Button::Left, to);
  RunUntilIdle();
  std::vector<int> codes = Codes(WM_HSCROLL);
  // Stops the test on a mismatch, because the lines below index the first two entries of the log.
  ASSERT_EQ(codes, (std::vector<int>{SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}));
  int pos = Log()[0].pos;
  // The drag is 147 / 4 = 36 pixels, worth 36 * 80 / 147 = 19.6 positions; the tolerance of 1
  // allows for the rounding.
  EXPECT_NEAR(pos, 40 + 80 / 4, 1);
  EXPECT_EQ(Log()[1].pos, pos);
  EXPECT_EQ(Log()[0].id, 21);
  // The bar does not move itself: the position stays until the owner sets it.
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
}

TEST_F(ControlsTest, WindowScrollBarClickSendsToTheWindowItself) {
  std::vector<int> codes;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A window's built-in bar sends to the window itself, not to its parent, so this class needs a
  // procedure that logs. The lambda captures nothing, which lets it convert to a plain function
  // pointer.
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_VSCROLL) Log().push_back({m, 0, LOWORD(w), HIWORD(w)});
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = L"Scrolled";
  RegisterClassExW(&wc);
  HWND w = CreateWindowExW(0, L"Scrolled", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 200, parent, nullptr,
                           nullptr, nullptr);
  // A page of 3 in a range of 10 units keeps the bar needed, so its arrows respond.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 9, 3, 0, 0};
  SetScrollInfo(w, SB_VERT, &si, TRUE);
  RECT wr;
  GetWindowRect(w, &wr);
  POINT down{wr.right - 5, wr.bottom - 5};  // the down arrow
  Log().clear();
  MouseMove(down);
  MouseDown(Button::Left, down);
  MouseUp(Button::Left, down);
  RunUntilIdle();
  EXPECT_EQ(Codes(WM_VSCROLL), (std::vector<int>{SB_LINEDOWN, SB_ENDSCROLL}));
}

}  // namespace

namespace {

TEST_F(ControlsTest, CapturedDroppedListAndTooltipAreLegible) {
  std::string dir = testenv::TempDir();
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  for (int dpi : {96, 144}) {
    // Set before the windows are created so that they are built at this scale, and put back to 96
    // after the loop because it outlives the test.
    pl::SetDisplayDpi(dpi, dpi);
    HWND combo = Make(WC_COMBOBOXW, CBS_DROPDOWNLIST | WS_VSCROLL, 40, 10, 10, 150, 200);
    for (const wchar_t* s : {L"Systolic", L"Diastolic", L"Mean", L"Heart rate"})
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(combo, CB_SETCURSEL, 2, 0);
    SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{sizeof info};
    GetComboBoxInfo(combo, &info);
    std::string path = dir + "/combo_list" + std::to_string(dpi) + ".png";
    EXPECT_TRUE(pl::CaptureWindowPng(info.hwndList, std::wstring(path.begin(), path.end()).c_str()));
    pl::Surface s;
    ASSERT_TRUE(pl::CaptureWindow(info.hwndList, &s));
    int itemH = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    // The selected item (the third) is highlighted across the list.
    const uint8_t* p = s.pixels.data() + (static_cast<size_t>(1 + 2 * itemH + 1) * static_cast<size_t>(s.width) + 3) * 3;
    // Pixels are three bytes each, in rows from the top. The row is one of border, two whole items
    // and one more, which is just inside the third item.
    EXPECT_EQ(RGB(p[0], p[1], p[2]), GetSysColor(COLOR_HIGHLIGHT));
    SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
    path = dir + "/combo" + std::to_string(dpi) + ".png";
    EXPECT_TRUE(pl::CaptureWindowPng(combo, std::wstring(path.begin(), path.end()).c_str()));
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0, 0, 0, 0, 0, parent, nullptr, nullptr, nullptr);
    wchar_t text[] = L"Mean pressure of the cycle";
    TTTOOLINFOW ti{sizeof ti, TTF_TRACK | TTF_ABSOLUTE, parent, 1, {}, nullptr, text, 0, nullptr};
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&ti));
    path = dir + "/tooltip" + std::to_string(dpi) + ".png";
    EXPECT_TRUE(pl::CaptureWindowPng(tip, std::wstring(path.begin(), path.end()).c_str()));
    pl::Surface ts;
    ASSERT_TRUE(pl::CaptureWindow(tip, &ts));
    const uint8_t* q = ts.pixels.data() + (static_cast<size_t>(2) * static_cast<size_t>(ts.width) + 2) * 3;
    EXPECT_EQ(RGB(q[0], q[1], q[2]), GetSysColor(COLOR_INFOBK));  // a plain tip, no caption bar
    int dark = 0;
    // Counts the pixels whose red and green are both below 100; each comparison adds 0 or 1.
    for (size_t i = 0; i + 2 < ts.pixels.size(); i += 3) dark += ts.pixels[i] < 100 && ts.pixels[i + 1] < 100;
    EXPECT_GT(dark, 20);  // its text
    DestroyWindow(tip);
    DestroyWindow(combo);
  }
  pl::SetDisplayDpi(96, 96);
}

}  // namespace

namespace {

TEST_F(ControlsTest, EditCopiesCutsAndPastesThroughTheClipboard) {
  HWND edit = Make(WC_EDITW, WS_BORDER, 50, 10, 10, 200, 20, L"Left ventricle");
  HWND number = Make(WC_EDITW, WS_BORDER | ES_NUMBER, 51, 10, 40, 200, 20, L"12");
  // Characters 5 up to but not including 14 are "ventricle".
  SendMessageW(edit, EM_SETSEL, 5, 14);
  SendMessageW(edit, WM_COPY, 0, 0);
  // An empty selection at 0 makes the paste an insertion at the front instead of a replacement.
  SendMessageW(edit, EM_SETSEL, 0, 0);
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(ControlText(edit), L"ventricleLeft ventricle");
  // Selects the nine letters just pasted. Cutting them restores the text and leaves letters on the
  // clipboard for the paste into the number edit.
  SendMessageW(edit, EM_SETSEL, 0, 9);
  SetFocus(edit);
  KeyDown(VK_CONTROL);
  KeyPress('X');
  KeyUp(VK_CONTROL);
  RunUntilIdle();
  EXPECT_EQ(ControlText(edit), L"Left ventricle");
  SendMessageW(number, WM_PASTE, 0, 0);  // letters do not go into a number edit
  EXPECT_EQ(ControlText(number), L"12");
  // 0 to -1 selects the whole text, so the later paste replaces everything in the other edit.
  SendMessageW(number, EM_SETSEL, 0, -1);
  SendMessageW(number, WM_COPY, 0, 0);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageW(edit, WM_PASTE, 0, 0);
  EXPECT_EQ(ControlText(edit), L"12");
}

}  // namespace
