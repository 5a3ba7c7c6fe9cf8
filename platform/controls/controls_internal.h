#pragma once
// Helpers shared by the standard controls: their font, colours from the parent, notifications
// and text.
#include <string>

#include "pl/controls.h"
#include "pl/gdi.h"
#include "pl/user.h"

namespace pl::controls {

// Every control class registers itself here (called once, from the window layer's first class
// lookup).
void RegisterButton();
void RegisterStatic();
void RegisterEdit();
void RegisterListBox();
void RegisterComboBox();
void RegisterScrollBar();
void RegisterUpDown();
void RegisterTooltip();

void RegisterClass(LPCWSTR name, WNDPROC proc, UINT style, LPCWSTR cursor = IDC_ARROW);

// The font a control draws with: the one it was given by WM_SETFONT, else the system's GUI font.
inline HFONT FontOr(HFONT font) { return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// Sends WM_COMMAND with the control's id and `code` to its parent.
void NotifyParent(HWND hwnd, WORD code);
// The brush the parent answers for WM_CTLCOLOR<kind> (it also sets the DC's colours); the
// default colours when the parent answers none.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT ctlColorMsg);

std::wstring WindowText(HWND hwnd);
DWORD Style(HWND hwnd);
int Dpi();
int Scale(int px96);  // a 96-DPI length at the display's DPI

// Plain classic drawing.
void DrawRaisedEdge(HDC dc, RECT r, bool pushed);
void DrawSunkenEdge(HDC dc, RECT r);
void FillSolid(HDC dc, const RECT& r, COLORREF c);
void FrameSolid(HDC dc, const RECT& r, COLORREF c);
// A small arrow (0 up, 1 down, 2 left, 3 right) centred in r.
void DrawArrow(HDC dc, const RECT& r, int direction, COLORREF c);

}  // namespace pl::controls

namespace pl::controls {

// The list of a combo box is a list box of the class "ComboLBox" (LBS_COMBOBOX): a child list
// for CBS_SIMPLE, a top-level pop-up otherwise. It sends its notifications to the combo box.
inline LPCWSTR const kComboListClass = L"ComboLBox";
constexpr WORD kComboListId = 1000;  // the id a combo list notifies with
// Links a combo list to its combo box (called by the combo right after creating it).
void SetListCombo(HWND list, HWND combo);
// Height of one item of a list (the font's height, or what WM_MEASUREITEM answered).
int ListItemHeight(HWND list);
// The item at a client point of the list, or -1.
int ListItemAt(HWND list, POINT client);

// Window scroll bars of a window (SB_HORZ/SB_VERT): painting into the non-client area and the
// mouse on them; called by the window layer's default procedure.
void PaintWindowScrollBars(HWND hwnd, HDC windowDc);
bool ScrollBarMouse(HWND hwnd, UINT ncMsg, LRESULT hit, POINT screen);

}  // namespace pl::controls
