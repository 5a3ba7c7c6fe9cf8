/*
 * Draws an editable grid as one frame window with five children: a header, a cells pane, a
 * row-number pane and two scroll bars. The frame holds the shared state (columns, top row,
 * offsets, selection), and the panes read it when they paint or hit-test. The cells pane passes
 * its mouse input on to the row pane, where rows are selected and dragged. Opening a cell makes a
 * real control over it, and an alias sends that control's keys and focus loss back to the pane.
 * Column changes must end in LayoutColumns, which leads on to the scroll bars and then to the pane
 * positions.
 */
#include "ui/grid/grid_window.h"

#include <algorithm>

#include <owl/dc.h>
#include <owl/menu.h>

namespace SorvelGrid {

namespace {

constexpr int kBorderZone = 4;  // a border is hit strictly within this many pixels
constexpr UINT kScrollFlags = SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN;  // 7
constexpr int kFiveRows = 5;

// The high bit of GetKeyState means the key is down; the low bit is the toggle state and is masked
// off.
bool KeyDown(int key) { return (::GetKeyState(key) & 0x8000) != 0; }

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH b = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, b);
  ::DeleteObject(b);
}

// LineTo leaves out the end point. The old pen must be selected back before the new one is
// deleted, because a pen still selected into a DC cannot be freed.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = ::SelectObject(dc, pen);
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

// A stock font belongs to the system, so callers select it without ever deleting it.
HFONT GuiFont() { return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)); }

// The comparison is case-sensitive, hence the two spellings. If GetClassNameW fails, the zeroed
// buffer reads as an empty name and the answer is false.
bool IsComboBox(HWND h) {
  WCHAR cls[32] = {};
  ::GetClassNameW(h, cls, 32);
  return std::wstring(cls) == L"ComboBox" || std::wstring(cls) == L"COMBOBOX";
}

}  // namespace

// ---- ControlAlias ---------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(ControlAlias, owl::TWindow)
  EV_WM_KEYDOWN,
  EV_WM_CHAR,
  EV_WM_KILLFOCUS,
END_RESPONSE_TABLE;

ControlAlias::ControlAlias(HWND control, CellsPane* pane) : owl::TWindow(control), pane_(pane) {}
ControlAlias::~ControlAlias() = default;

// When ControlKey returns true the control may already be destroyed and this alias retired, so
// nothing more may be done with the key here.
void ControlAlias::EvKeyDown(owl::uint key, owl::uint, owl::uint) {
  if (!pane_->ControlKey(key)) DefaultProcessing();
}

void ControlAlias::EvChar(owl::uint key, owl::uint, owl::uint) {
  // Tab moves between cells; it never reaches the control as a character.
  if (key == VK_TAB) return;
  DefaultProcessing();
}

void ControlAlias::EvKillFocus(HWND got) {
  // The control handles the message first, since ControlLostFocus may end editing and destroy it.
  DefaultProcessing();
  pane_->ControlLostFocus(got);
}

// ---- CellsPane -------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(CellsPane, owl::TWindow)
  EV_WM_SIZE,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_LBUTTONUP,
  EV_WM_MOUSEMOVE,
  EV_WM_KEYDOWN,
  EV_WM_ERASEBKGND,
  EV_MESSAGE(kDeleteRetired, EvDeleteRetired),
END_RESPONSE_TABLE;

CellsPane::CellsPane(GridWindow* grid) : owl::TWindow(grid, nullptr), grid_(grid) {
  // WS_CLIPCHILDREN keeps Paint, which fills the whole client area, from drawing over an open cell
  // control.
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
}

// Frees the live alias and face, and also the retired aliases whose posted kDeleteRetired message
// was never handled. The control class in class_ is not owned here and is left alone.
CellsPane::~CellsPane() {
  delete alias_;
  delete face_;
  DeleteRetired();
}

// Gives the cell in pane coordinates. With a row height of 20 and a vertical offset of 100, row 7
// starts at y = 40. The column must be a valid index, as it is not checked here.
owl::TRect CellsPane::CellRect(int column, int row) const {
  const GridColumn& c = grid_->columns_[static_cast<size_t>(column)];
  const int x = c.left - grid_->HorizontalOffset();
  const int y = row * grid_->RowHeight() - grid_->VerticalOffset();
  return owl::TRect(x, y, x + c.LayoutWidth(), y + grid_->RowHeight());
}

void CellsPane::Paint(owl::TDC& dc, bool, owl::TRect& rect) {
  const owl::TRect client = GetClientRect();
  FillSolid(dc, client, ::GetSysColor(COLOR_WINDOW));
  HGDIOBJ oldFont = ::SelectObject(dc, GuiFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  const int h = grid_->RowHeight();
  const int first = grid_->TopRow();
  // The division drops a partly visible row, so two more are added: a pane 105 pixels high with
  // rows of 20 paints up to 5 + 2 rows, but none past the row count.
  const int last = std::min(grid_->RowCount(), first + client.Height() / h + 2);
  const COLORREF gridLine = ::GetSysColor(COLOR_3DFACE);
  for (int row = first; row < last; ++row) {
    const bool selected = grid_->IsRowSelected(row);
    for (size_t i = 0; i < grid_->columns_.size(); ++i) {
      const GridColumn& c = grid_->columns_[i];
      if (c.hidden) continue;
      owl::TRect r = CellRect(static_cast<int>(i), row);
      // Columns wholly outside the update rectangle are skipped, which also saves asking the grid
      // for their text.
      if (r.right < rect.left || r.left > rect.right) continue;
      if (selected) FillSolid(dc, r, ::GetSysColor(COLOR_HIGHLIGHT));
      ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      const std::wstring text = grid_->GetCellText(c.id, row);
      RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
      ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
      // The line falls on r.right, the one-pixel gap LayoutColumns leaves between columns, so the
      // next cell's fill does not cover it.
      Line(dc, r.right, r.top, r.right, r.bottom, gridLine);
    }
    const int y = (row + 1) * h - grid_->VerticalOffset() - 1;
    Line(dc, 0, y, client.right, y, gridLine);
  }
  ::SelectObject(dc, oldFont);
}

void CellsPane::EvSize(owl::uint, const owl::TSize& size) {
  // Counts whole rows: 105 pixels at a row height of 20 give 5.
  grid_->SetVisibleRows(size.cy / grid_->RowHeight());
}

// Returning true says the background is done. Paint fills the whole client area itself, so erasing
// first would just flicker.
bool CellsPane::EvEraseBkgnd(HDC) { return true; }

void CellsPane::EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  // Taking the focus from an open cell control makes it lose focus, which commits the edit through
  // ControlLostFocus before the new click is worked out.
  grid_->SetFocus();
  // The row pane looks at y alone, and LayoutPanes gives both panes the same top edge, so the y
  // value carries over unchanged and x can be 0.
  if (grid_->ShowsRowNumbers()) grid_->rowPane_->EvLButtonDown(modKeys, owl::TPoint(0, point.y));
  const int column = grid_->ColumnAt(point.x);
  const int row = (grid_->VerticalOffset() + point.y) / grid_->RowHeight();
  // A click below the last row stops here; the row pane, when shown, has already cleared the
  // selection for it.
  if (column < 0 || row < 0 || row >= grid_->RowCount()) return;
  const int id = grid_->columns_[static_cast<size_t>(column)].id;
  if (grid_->HandlesCellClick(id, row)) return;
  // Catches an editor still open after the focus change, because OpenCell overwrites the editing
  // fields without closing anything.
  if (Editing()) EndEdit(true);
  if (!OpenCell(column, row)) return;
  // The control takes the rest of the click: the row pane's click ends here.
  if (grid_->ShowsRowNumbers()) grid_->rowPane_->EvLButtonUp(modKeys, owl::TPoint(0, point.y));
  // The click goes on to the control at the same screen point.
  POINT screen = point;
  ::ClientToScreen(GetHandle(), &screen);
  POINT at = screen;
  ::ScreenToClient(control_, &at);
  ::SendMessageW(control_, WM_LBUTTONDOWN, modKeys, MAKELPARAM(at.x, at.y));
}

// The row's double-click notice goes out first when row numbers are shown, then the cell's, so a
// handler of both sees one double-click twice.
void CellsPane::EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point) {
  if (grid_->ShowsRowNumbers()) grid_->rowPane_->EvLButtonDblClk(modKeys, owl::TPoint(0, point.y));
  const int column = grid_->ColumnAt(point.x);
  const int row = (grid_->VerticalOffset() + point.y) / grid_->RowHeight();
  if (column >= 0 && row >= 0 && row < grid_->RowCount())
    grid_->CellDoubleClick(grid_->columns_[static_cast<size_t>(column)].id, row);
}

void CellsPane::EvLButtonUp(owl::uint modKeys, const owl::TPoint& point) {
  if (grid_->ShowsRowNumbers()) grid_->rowPane_->EvLButtonUp(modKeys, owl::TPoint(0, point.y));
}

// This lets a row drag begin over the cells. Once the row pane has captured the mouse it receives
// the moves directly, in its own coordinates.
void CellsPane::EvMouseMove(owl::uint modKeys, const owl::TPoint& point) {
  if (grid_->ShowsRowNumbers()) grid_->rowPane_->EvMouseMove(modKeys, owl::TPoint(0, point.y));
}

void CellsPane::EvKeyDown(owl::uint key, owl::uint, owl::uint) { grid_->CellsKeyDown(key); }

// Returns true with the control shown and focused, or false with the editing fields untouched. End
// any open edit before calling it.
bool CellsPane::OpenCell(int column, int row) {
  if (column < 0 || column >= static_cast<int>(grid_->columns_.size()) || row < 0 || row >= grid_->RowCount())
    return false;
  // A row above the top row or a hidden column is refused. Rows below the visible part are not, so
  // ControlKey scrolls before it calls this.
  if (row < grid_->TopRow() || grid_->columns_[static_cast<size_t>(column)].hidden) return false;
  ORV::String value;
  GridCellControlClass* cls = grid_->GetCellControl(grid_->columns_[static_cast<size_t>(column)].id, row, &value);
  // A null control class means this cell cannot be edited.
  if (!cls) return false;
  GridItemControl* face = nullptr;
  HWND control = cls->MakeControl(GetHandle(), value, &face);
  if (!control) {
    // MakeControl may hand back a face even when it makes no control; the face is owned here, so
    // it must be freed on this path too.
    delete face;
    return false;
  }
  // The fields are filled before the control is sized and focused, because from the alias onwards
  // its messages come back into this pane and read them.
  class_ = cls;
  control_ = control;
  face_ = face;
  value_ = value;
  editColumn_ = column;
  editRow_ = row;
  alias_ = new ControlAlias(control, this);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(GuiFont()), TRUE);
  owl::TRect r = CellRect(column, row);
  if (IsComboBox(control)) {
    // The selection field fills the cell; the list reaches five cells down.
    ::SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), grid_->RowHeight() - 4);
    ::SendMessageW(control, CB_SETITEMHEIGHT, 0, grid_->RowHeight());
    ::SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // For a drop-down combo box the window height includes the list, so the height is not that of
    // the cell: at a row height of 20 it is 100.
    r.bottom = r.top + kFiveRows * grid_->RowHeight();
  }
  ::MoveWindow(control, r.left, r.top, r.Width(), r.Height(), TRUE);
  ::ShowWindow(control, SW_SHOW);
  ::SetFocus(control);
  if (face_) face_->EditNotify(true);
  return true;
}

// Closes the editor, and does nothing if none is open. Hiding and destroying a focused control
// sends a focus loss back into ControlLostFocus; ending_ and the early clearing of control_ keep
// that from running this twice.
void CellsPane::EndEdit(bool commit) {
  if (!control_ || ending_) return;
  ending_ = true;
  // The face is told of a commit while the control still exists. Cancelling with Escape skips this
  // call.
  if (commit && face_) face_->EditNotify(false);
  // Local copies are kept because the fields are cleared first: code re-entered during
  // DestroyWindow then sees that no editor is open.
  HWND control = control_;
  ControlAlias* alias = alias_;
  class_ = nullptr;
  control_ = nullptr;
  alias_ = nullptr;
  delete face_;
  face_ = nullptr;
  value_ = ORV::String();
  editColumn_ = editRow_ = -1;
  ::ShowWindow(control, SW_HIDE);
  ::DestroyWindow(control);
  // The alias may be handling the key that ended editing: it is deleted once that is over.
  if (alias) {
    // The posted message is handled after the current handler has returned, so the alias is no
    // longer on the call stack when it is deleted.
    retired_.push_back(alias);
    ::PostMessageW(GetHandle(), kDeleteRetired, 0, 0);
  }
  ending_ = false;
  Invalidate(true);
}

owl::TResult CellsPane::EvDeleteRetired(owl::TParam1, owl::TParam2) {
  DeleteRetired();
  return 0;
}

// Shared by the posted message and the destructor. Several aliases may be waiting, and clearing
// the list makes a later message for the same ones harmless.
void CellsPane::DeleteRetired() {
  for (ControlAlias* a : retired_) delete a;
  retired_.clear();
}

// Returns true when the key was used for moving or closing. Return at column 2, row 5 commits and
// opens column 2, row 6. Tab does not wrap: past the last column editing just ends.
bool CellsPane::ControlKey(owl::uint key) {
  // The position is copied now because EndEdit resets both fields to -1.
  int column = editColumn_, row = editRow_;
  switch (key) {
    case VK_ESCAPE:
      EndEdit(false);
      return true;
    case VK_TAB:
      column += KeyDown(VK_SHIFT) ? -1 : 1;
      break;
    case VK_RETURN:
    case VK_DOWN:
      ++row;
      break;
    case VK_UP:
      --row;
      break;
    default:
      return false;
  }
  EndEdit(true);
  const bool inside = column >= 0 && column < static_cast<int>(grid_->columns_.size()) && row >= 0 &&
                      row < grid_->RowCount();
  if (inside) {
    // Scrolls just far enough to show the target. With top row 10 and 5 visible rows, moving to
    // row 15 gives 15 - 5 + 1 = 11, so row 15 becomes the last visible one. The minimum of 1
    // covers a pane shorter than a row.
    if (row < grid_->TopRow() || row >= grid_->TopRow() + std::max(1, grid_->VisibleRows()))
      grid_->SetGridTopRow(row < grid_->TopRow() ? row : row - std::max(1, grid_->VisibleRows()) + 1);
    OpenCell(column, row);
  }
  // If no cell opened (outside the grid, hidden or not editable), the destroyed control leaves the
  // focus nowhere, so the grid takes it and keeps getting keys.
  if (!Editing()) grid_->SetFocus();
  return true;
}

// A null `to`, as when the focus goes to another program, counts as leaving and commits. A loss
// caused by EndEdit itself is ignored by the first test.
void CellsPane::ControlLostFocus(HWND to) {
  if (ending_ || !control_) return;
  // The focus moving into the control's own parts (a combo box's edit or list) keeps it open.
  if (to && (to == control_ || ::IsChild(control_, to) || ::GetParent(to) == control_)) return;
  EndEdit(true);
}

// ---- RowNumberPane -------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(RowNumberPane, owl::TWindow)
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_MOUSEMOVE,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_RBUTTONDOWN,
  EV_WM_SETFOCUS,
  EV_WM_KILLFOCUS,
  EV_WM_ERASEBKGND,
  EV_WM_TIMER,
END_RESPONSE_TABLE;

RowNumberPane::RowNumberPane(GridWindow* grid) : owl::TWindow(grid, nullptr), grid_(grid) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
}
RowNumberPane::~RowNumberPane() = default;

void RowNumberPane::Paint(owl::TDC& dc, bool, owl::TRect&) {
  const owl::TRect client = GetClientRect();
  FillSolid(dc, client, ::GetSysColor(COLOR_3DFACE));
  HGDIOBJ oldFont = ::SelectObject(dc, GuiFont());
  ::SetBkMode(dc, TRANSPARENT);
  const int h = grid_->RowHeight();
  const int first = grid_->TopRow();
  const int last = std::min(grid_->RowCount(), first + client.Height() / h + 2);
  for (int row = first; row < last; ++row) {
    const int y = row * h - grid_->VerticalOffset();
    RECT r{0, y, client.right, y + h};
    const bool selected = grid_->IsRowSelected(row);
    // The highlight turns grey when neither the grid nor this pane has the focus, which is why
    // both repaint on focus changes.
    if (selected) FillSolid(dc, r, ::GetSysColor(grid_->Focused() || focused_ ? COLOR_HIGHLIGHT : COLOR_3DSHADOW));
    ::SetTextColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    // Rows count from 0 inside the grid and from 1 on screen.
    const std::wstring n = std::to_wstring(row + 1);
    ::DrawTextW(dc, n.c_str(), static_cast<int>(n.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    Line(dc, 0, r.bottom - 1, client.right, r.bottom - 1, ::GetSysColor(COLOR_3DSHADOW));
  }
  Line(dc, client.right - 1, 0, client.right - 1, client.bottom, ::GetSysColor(COLOR_3DSHADOW));
  ::SelectObject(dc, oldFont);
}

int RowNumberPane::RowAt(int y) const { return (grid_->VerticalOffset() + y) / grid_->RowHeight(); }

// Finds the line between rows nearest to y; boundary b lies above row b. With rows of 20 and no
// offset, y = 9 gives 0 and y = 10 gives 1. The result runs from 0 to the row count, which means
// after the last row.
int RowNumberPane::BoundaryAt(int y) const {
  const int h = grid_->RowHeight();
  const int b = (grid_->VerticalOffset() + y + h / 2) / h;
  return std::max(0, std::min(b, grid_->RowCount()));
}

// The change notice comes last, so its receiver sees the finished selection and the new anchor.
void RowNumberPane::PlainClick(int row) {
  grid_->ClearSelection();
  grid_->SelectRow(row, true);
  grid_->SetAnchor(row);
  grid_->RowSelectionChanged();
}

void RowNumberPane::EvLButtonDown(owl::uint, const owl::TPoint& point) {
  const int row = RowAt(point.y);
  if (row >= grid_->RowCount()) {
    grid_->ClearSelection();
    grid_->RowSelectionChanged();
    return;
  }
  const bool ctrl = KeyDown(VK_LCONTROL), shift = KeyDown(VK_LSHIFT);
  if (!ctrl && !shift && grid_->IsRowSelected(row)) {
    // A press on a selected row arms a drag; without one the release makes a plain click.
    armed_ = true;
    // Selecting at once would drop the other selected rows before they could be dragged, so the
    // choice waits for the release.
    pressRow_ = row;
    pressY_ = lastY_ = point.y;
    return;
  }
  // The anchor does not move here, so further Shift+clicks measure from the same row: with the
  // anchor at 8, a click on 3 selects 3 to 8. Without an anchor, Shift alone acts as a plain
  // click.
  if (shift && grid_->Anchor() >= 0) {
    grid_->ClearSelection();
    grid_->SelectRange(std::min(grid_->Anchor(), row), std::max(grid_->Anchor(), row));
  } else if (ctrl) {
    if (!grid_->IsRowSelected(row) && grid_->MultipleSelection()) {
      // A contiguous selection takes only rows next to it.
      const bool next = grid_->IsRowSelected(row - 1) || grid_->IsRowSelected(row + 1);
      // With rows 4 and 5 selected, a contiguous grid accepts 3 or 6 and ignores 8.
      if (!grid_->Contiguous() || next) grid_->SelectRow(row, true);
    }
  } else {
    PlainClick(row);
    return;
  }
  grid_->RowSelectionChanged();
}

// Draws with XOR, so a second call at the same place removes the line. Between the two calls
// boundary_ must not change and the pane must not scroll or repaint, or traces stay behind. A
// boundary of -1 draws nothing.
void RowNumberPane::ToggleLine() {
  if (boundary_ < 0) return;
  HDC dc = ::GetDC(GetHandle());
  const int y = boundary_ * grid_->RowHeight() - grid_->VerticalOffset() - kDragLine / 2;
  const RECT client = GetClientRect();
  const int old = ::SetROP2(dc, R2_XORPEN);
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  for (int i = 0; i < kDragLine; ++i) {
    ::MoveToEx(dc, 0, y + i, nullptr);
    ::LineTo(dc, client.right, y + i);
  }
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  ::SetROP2(dc, old);
  ::ReleaseDC(GetHandle(), dc);
  lineShown_ = !lineShown_;
}

// Keeps the raw y in lastY_, so the timer knows which way to scroll, but clamps it for the
// boundary so that the line stays in view.
void RowNumberPane::MoveDrag(int y) {
  lastY_ = y;
  const int b = BoundaryAt(std::max(0, std::min(y, GetClientRect().Height())));
  if (b != boundary_) {
    // The old line has to be removed while boundary_ still holds its position.
    if (lineShown_) ToggleLine();
    boundary_ = b;
    ToggleLine();
  }
  // Outside the pane the drag carries on by one row per tick, scrolling the grid.
  const bool outside = y < 0 || y >= GetClientRect().Height();
  // timer_ records whether the timer really started, so a failed SetTimer is tried again on the
  // next move.
  if (outside && !timer_) timer_ = ::SetTimer(GetHandle(), kDragTimer, kDragTimerMs, nullptr) != 0;
  if (!outside && timer_) {
    ::KillTimer(GetHandle(), kDragTimer);
    timer_ = false;
  }
}

void RowNumberPane::EvMouseMove(owl::uint modKeys, const owl::TPoint& point) {
  if (armed_ && !(modKeys & MK_LBUTTON)) armed_ = false;  // the release went elsewhere
  // The press becomes a drag once the mouse has moved kDragStart pixels up or down. The capture
  // then brings moves outside the pane, and the release, to this window.
  if (armed_ && !dragging_ && std::abs(point.y - pressY_) >= kDragStart) {
    dragging_ = true;
    SetCapture();
  }
  if (dragging_) MoveDrag(point.y);
}

void RowNumberPane::EvTimer(owl::uint timerId) {
  if (timerId != kDragTimer || !dragging_) return;
  // The line goes before the scroll, which would otherwise move its pixels away from where XOR can
  // cancel them.
  if (lineShown_) ToggleLine();
  grid_->SetGridTopRow(grid_->TopRow() + (lastY_ < 0 ? -1 : 1));
  // The uncovered strip is painted now, before the line is drawn again; painting later would wipe
  // it out. Setting boundary_ to -1 then makes MoveDrag draw it afresh.
  UpdateWindow();
  boundary_ = -1;
  MoveDrag(lastY_);
}

void RowNumberPane::EvLButtonUp(owl::uint, const owl::TPoint& point) {
  if (dragging_) {
    if (lineShown_) ToggleLine();
    if (timer_) ::KillTimer(GetHandle(), kDragTimer);
    timer_ = false;
    ReleaseCapture();
    // The target is saved and all drag state reset before RowMove, so whatever that call triggers
    // finds no drag in progress. The target is a boundary, not a row index.
    const int to = boundary_;
    dragging_ = armed_ = false;
    boundary_ = -1;
    if (to >= 0) grid_->RowMove(to);
    return;
  }
  if (armed_) {
    armed_ = false;
    PlainClick(pressRow_);
  }
  (void)point;
}

void RowNumberPane::EvLButtonDblClk(owl::uint, const owl::TPoint& point) {
  const int row = (grid_->VerticalOffset() + point.y) / grid_->RowHeight();
  if (row < grid_->RowCount()) grid_->RowDoubleClick(row);
}

void RowNumberPane::EvRButtonDown(owl::uint, const owl::TPoint& point) {
  const int row = (grid_->VerticalOffset() + point.y) / grid_->RowHeight();
  if (row < grid_->RowCount()) grid_->RowRightClick(row);
}

void RowNumberPane::EvSetFocus(HWND) {
  focused_ = true;
  Invalidate(true);
}
void RowNumberPane::EvKillFocus(HWND) {
  focused_ = false;
  Invalidate(true);
}
bool RowNumberPane::EvEraseBkgnd(HDC) { return true; }

// ---- HeaderBar -----------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(HeaderBar, owl::TWindow)
  EV_WM_SETCURSOR,
  EV_WM_LBUTTONDOWN,
  EV_WM_MOUSEMOVE,
  EV_WM_LBUTTONUP,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_CONTEXTMENU,
  EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

HeaderBar::HeaderBar(GridWindow* grid) : owl::TWindow(grid, nullptr), grid_(grid) { Attr.Style = WS_CHILD | WS_VISIBLE; }
HeaderBar::~HeaderBar() = default;

void HeaderBar::Paint(owl::TDC& dc, bool, owl::TRect&) {
  const owl::TRect client = GetClientRect();
  FillSolid(dc, client, ::GetSysColor(COLOR_BTNFACE));
  HGDIOBJ oldFont = ::SelectObject(dc, GuiFont());
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  const COLORREF hi = ::GetSysColor(COLOR_BTNHIGHLIGHT), sh = ::GetSysColor(COLOR_BTNSHADOW);
  for (const GridColumn& c : grid_->columns_) {
    if (c.hidden) continue;
    const int x = c.left - grid_->HorizontalOffset();
    RECT r{x, 0, x + c.width, client.bottom};
    Line(dc, r.left, 0, r.left, r.bottom, hi);
    Line(dc, r.left, 0, r.right, 0, hi);
    Line(dc, r.right, 0, r.right, r.bottom, sh);
    Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, sh);
    RECT t{r.left + 2, r.top, r.right - 2, r.bottom};
    const int room = t.right - t.left;
    SIZE full{}, brief{};
    ::GetTextExtentPoint32W(dc, c.title.c_str(), static_cast<int>(c.title.size()), &full);
    std::wstring text = c.title;
    UINT align = DT_CENTER;
    // A title that fits is centred. Otherwise the short title is used, centred if it fits; text
    // that is still too wide is left-aligned, so its beginning stays readable and its end is cut.
    if (full.cx > room) {
      if (!c.shortTitle.empty()) {
        text = c.shortTitle;
        ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &brief);
        align = brief.cx <= room ? DT_CENTER : DT_LEFT;
      } else {
        align = DT_LEFT;
      }
    }
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | align);
  }
  ::SelectObject(dc, oldFont);
}

// WM_SETCURSOR carries no position, so it is fetched and converted. Returning true stops default
// processing from putting another cursor back.
bool HeaderBar::EvSetCursor(HWND, owl::uint, owl::TMsgId) {
  POINT p;
  ::GetCursorPos(&p);
  ::ScreenToClient(GetHandle(), &p);
  const bool size = grid_->AllowsColumnResizing() && grid_->BorderAt(p.x) >= 0;
  ::SetCursor(::LoadCursorW(nullptr, size ? IDC_SIZEWE : IDC_ARROW));
  return true;
}

void HeaderBar::EvLButtonDown(owl::uint, const owl::TPoint& point) {
  // Borders are tested first because their zones overlap the titles. A press on one ends here even
  // when resizing is not allowed, so it never starts a column drag.
  const int border = grid_->BorderAt(point.x);
  if (border >= 0) {
    if (grid_->AllowsColumnResizing() && grid_->columns_[static_cast<size_t>(border)].resizable) {
      resizing_ = border;
      SetCapture();
    }
    return;
  }
  // A press on a title (left of its border zone) starts a column drag.
  const int column = grid_->ColumnAt(point.x);
  if (column >= 0 && grid_->AllowsColumnDragging()) {
    dragging_ = column;
    dragX_ = point.x;
    SetCapture();
    ToggleDragImage();
  }
}

// Inverting the same pixels twice restores them, so a second call with the same dragX_ removes the
// image.
void HeaderBar::ToggleDragImage() {
  if (dragging_ < 0) return;
  const GridColumn& c = grid_->columns_[static_cast<size_t>(dragging_)];
  const RECT client = GetClientRect();
  RECT r{dragX_ - c.width / 2, 0, dragX_ - c.width / 2 + c.width, client.bottom};
  HDC dc = ::GetDC(GetHandle());
  // The second, smaller inversion undoes the first inside it, leaving a frame two pixels thick. A
  // rectangle with nothing left inside stops the loop.
  for (int i = 0; i < 2; ++i) {
    ::InvertRect(dc, &r);
    ::InflateRect(&r, -2, -2);
    if (r.right <= r.left || r.bottom <= r.top) break;
  }
  ::ReleaseDC(GetHandle(), dc);
  dragShown_ = !dragShown_;
}

void HeaderBar::EvMouseMove(owl::uint, const owl::TPoint& point) {
  if (dragging_ >= 0) {
    // The image is removed at the old dragX_ before the position changes.
    if (dragShown_) ToggleDragImage();
    dragX_ = point.x;
    ToggleDragImage();
    return;
  }
  if (resizing_ < 0) return;
  auto& cols = grid_->columns_;
  GridColumn& c = cols[static_cast<size_t>(resizing_)];
  // The right edge cannot pass the column's left edge, so the width is never negative.
  const int right = std::max(point.x + grid_->HorizontalOffset(), c.left);
  int width = right - c.left;
  if (width < c.minWidth) {
    // The preceding resizable columns give way, down to their minimum widths.
    int need = c.minWidth - width;
    // Works leftwards from the nearest column. If 20 pixels are needed and the neighbour is 40
    // wide with a minimum of 25, it gives 15 and the next one is asked for 5.
    for (int i = resizing_ - 1; i >= 0 && need > 0; --i) {
      GridColumn& p = cols[static_cast<size_t>(i)];
      if (!p.resizable || p.hidden) continue;
      const int give = std::min(need, p.width - p.minWidth);
      if (give > 0) {
        p.width -= give;
        need -= give;
      }
    }
    width = c.minWidth;
  }
  c.width = width;
  // Widths alone were changed above; this recomputes the left edges and scroll bars from them.
  grid_->LayoutColumns();
  Invalidate(true);
}

void HeaderBar::EvLButtonUp(owl::uint, const owl::TPoint& point) {
  if (dragging_ >= 0) {
    // The image must be removed while dragging_ is still set, because ToggleDragImage does nothing
    // once it is -1.
    if (dragShown_) ToggleDragImage();
    const int from = dragging_;
    dragging_ = -1;
    ReleaseCapture();
    const int to = grid_->ColumnAt(point.x);
    if (to >= 0 && to != from) grid_->ColumnMove(from, to);
    return;
  }
  if (resizing_ < 0) return;
  resizing_ = -1;
  ReleaseCapture();
  grid_->cells_->Invalidate(true);
  if (grid_->cells_->Editing()) {
    // An open cell control is a window of its own, so it has to be moved to follow its cell.
    const owl::TRect r = grid_->cells_->CellRect(grid_->cells_->EditColumn(), grid_->cells_->EditRow());
    ::MoveWindow(grid_->cells_->Control(), r.left, r.top, r.Width(), r.Height(), TRUE);
  } else {
    grid_->ColumnsResized();
  }
}

void HeaderBar::EvLButtonDblClk(owl::uint, const owl::TPoint& point) {
  const int border = grid_->BorderAt(point.x);
  if (border >= 0) {
    grid_->columns_[static_cast<size_t>(border)].sizingMode = 3;
    Invalidate(true);
    return;
  }
  const int column = grid_->ColumnAt(point.x);
  if (column >= 0) grid_->ColumnClick(grid_->columns_[static_cast<size_t>(column)].id);
}

void HeaderBar::EvContextMenu(HWND, int x, int y) {
  POINT p{x, y};
  ::ScreenToClient(GetHandle(), &p);
  const int column = grid_->ColumnAt(p.x);
  if (column < 0) {
    // Default processing passes WM_CONTEXTMENU on to the parent, so the grid's own handler can
    // offer the column chooser for this header.
    DefaultProcessing();
    return;
  }
  GridColumn& c = grid_->columns_[static_cast<size_t>(column)];
  if (!c.sortable && !c.protectable) {
    DefaultProcessing();
    return;
  }
  owl::TPopupMenu menu;
  if (c.sortable) {
    menu.AppendMenu(MF_STRING | (c.sortAscending ? MF_CHECKED : 0u), kSortAscending, L"Sort Ascending");
    menu.AppendMenu(MF_STRING | (c.sortAscending ? 0u : MF_CHECKED), kSortDescending, L"Sort Desending");
  }
  if (c.protectable) menu.AppendMenu(MF_STRING | (c.isProtected ? MF_CHECKED : 0u), kProtect, L"Protect");
  // TPM_RETURNCMD returns the chosen command, or 0 when the menu is dismissed, and TPM_NONOTIFY
  // keeps the parent from getting messages about it.
  const int chosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, 0,
                                         ::GetParent(GetHandle()));
  if (chosen == kSortAscending || chosen == kSortDescending) {
    // The new order is stored before the request, so the menu's check mark and the sort agree when
    // the handler runs.
    c.sortAscending = chosen == kSortAscending;
    grid_->SortRequest(c.id, c.sortAscending);
  } else if (chosen == kProtect) {
    c.isProtected = !c.isProtected;
  }
}

bool HeaderBar::EvEraseBkgnd(HDC) { return true; }

// ---- GridWindow ----------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(GridWindow, owl::TWindow)
  EV_WM_WINDOWPOSCHANGED,
  EV_WM_CONTEXTMENU,
  EV_WM_SETFOCUS,
  EV_WM_KILLFOCUS,
  EV_WM_LBUTTONDOWN,
  EV_WM_RBUTTONDOWN,
  EV_WM_ERASEBKGND,
  EV_WM_VSCROLL,
  EV_WM_HSCROLL,
END_RESPONSE_TABLE;

GridWindow::GridWindow(owl::TWindow* parent, int id, int x, int y, int w, int h) : owl::TWindow(parent, nullptr) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | WS_TABSTOP;
  Attr.Id = id;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = w;
  Attr.H = h;
  header_ = new HeaderBar(this);
  cells_ = new CellsPane(this);
  rowPane_ = new RowNumberPane(this);
  vbar_ = new owl::TScrollBar(this, kVScrollId, 0, 0, 0, 0, false);
  hbar_ = new owl::TScrollBar(this, kHScrollId, 0, 0, 0, 0, true);
}

// The panes and bars were created with this window as parent, and OWL parents delete their
// children.
GridWindow::~GridWindow() = default;

void GridWindow::SetupWindow() {
  // The base call comes first because it creates the child windows that LayoutColumns then
  // positions.
  owl::TWindow::SetupWindow();
  if (!rowHeightSet_) {
    HDC dc = ::GetDC(GetHandle());
    HGDIOBJ old = ::SelectObject(dc, GuiFont());
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(GetHandle(), dc);
    // A height set beforehand wins over this one. A font 13 pixels high gives rows of 19. If the
    // metrics cannot be read the old value stays, as a height of 0 would break the divisions by
    // it.
    if (tm.tmHeight > 0) rowHeight_ = tm.tmHeight + 6;
  }
  LayoutColumns();
}

void GridWindow::AddColumn(const GridColumn& column) {
  columns_.push_back(column);
  LayoutColumns();
}

void GridWindow::SetRowCount(int rows) {
  rowCount_ = std::max(0, rows);
  if (GetHandle()) {
    UpdateScrollBars();
    Invalidate(true);
  }
}

// Derives every left edge from the widths: layout widths of 50 and 30 put the columns at 0 and 51
// and a third at 82, the extra pixel being the grid line. The horizontal offset is the left edge
// of the first shown column, so scrolling goes by whole columns. It works before the window
// exists.
void GridWindow::LayoutColumns() {
  int left = 0;
  for (GridColumn& c : columns_) {
    c.left = left;
    left = c.left + c.LayoutWidth() + 1;
  }
  hOffset_ = firstColumn_ < static_cast<int>(columns_.size()) ? columns_[static_cast<size_t>(firstColumn_)].left : 0;
  if (GetHandle()) {
    UpdateScrollBars();
    header_->Invalidate(true);
    cells_->Invalidate(true);
  }
}

// Takes x in header or cells coordinates, which agree because LayoutPanes gives both the same left
// edge. Both ends count, so the grid line belongs to the column on its left. Returns -1 past the
// last column.
int GridWindow::ColumnAt(int x) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const GridColumn& c = columns_[i];
    if (c.hidden) continue;
    if (c.left - hOffset_ <= x && x <= c.left + c.width - hOffset_) return static_cast<int>(i);
  }
  return -1;
}

// With an edge at 100, x from 97 to 103 is a hit. If the zones of narrow columns overlap, the
// leftmost column wins.
int GridWindow::BorderAt(int x) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    const GridColumn& c = columns_[i];
    if (c.hidden) continue;
    const int edge = c.left + c.width - hOffset_;
    if (x > edge - kBorderZone && x < edge + kBorderZone) return static_cast<int>(i);
  }
  return -1;
}

int GridWindow::ColumnIndexOfId(int id) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].id == id) return static_cast<int>(i);
  return -1;
}

void GridWindow::SetGridTopRow(int row) {
  row = std::max(0, std::min(row, rowCount_ - 1));
  // Keeps the last page full: 100 rows with 20 visible stop at top row 80, while free scrolling
  // goes on to 99. An empty grid ends at 0.
  if (!freeScroll_) row = std::max(0, std::min(row, rowCount_ - visibleRows_));
  if (row == topRow_) return;
  const int delta = (topRow_ - row) * rowHeight_;
  // The new top row is stored before scrolling, so that any painting the scroll causes already
  // uses the new offset.
  topRow_ = row;
  for (owl::TWindow* pane : {static_cast<owl::TWindow*>(cells_), static_cast<owl::TWindow*>(rowPane_)}) {
    if (!pane->GetHandle()) continue;
    // Scrolling pays off while some old rows stay in view; a longer jump repaints the pane. Going
    // from row 10 to 12 at height 20 gives -40, which moves the picture up.
    if (std::abs(delta) < pane->GetClientRect().Height())
      ::ScrollWindowEx(pane->GetHandle(), 0, delta, nullptr, nullptr, nullptr, nullptr, kScrollFlags);
    else
      pane->Invalidate(true);
  }
  // The bar's page is the rows below the top row (at most a pane full); then its position.
  UpdateScrollBars();
  if (rowPane_->GetHandle()) rowPane_->UpdateWindow();
  TopRowChanged(topRow_);
}

// Whether the bar has the visible style (the grid itself may not be shown yet).
bool GridWindow::VerticalBarShown() const {
  return vbar_->GetHandle() && (::GetWindowLongW(vbar_->GetHandle(), GWL_STYLE) & WS_VISIBLE);
}
bool GridWindow::HorizontalBarShown() const {
  return hbar_->GetHandle() && (::GetWindowLongW(hbar_->GetHandle(), GWL_STYLE) & WS_VISIBLE);
}

// Each bar takes space that may make the other necessary, so the horizontal one is judged twice.
// LayoutPanes must come last, as it reads which bars are visible.
void GridWindow::UpdateScrollBars() {
  if (!GetHandle()) return;
  const owl::TRect client = GetClientRect();
  const int sb = ::GetSystemMetrics(SM_CXVSCROLL);
  const int rowsWidth = ShowsRowNumbers() ? rowNumberWidth_ : 0;
  int total = 0;
  for (const GridColumn& c : columns_) total += c.hidden ? 0 : c.width + 1;
  // First decide on the vertical bar with the height left beside a possible horizontal bar.
  bool hShown = total > client.Width() - rowsWidth;
  int paneH = client.Height() - rowHeight_ - (hShown ? sb : 0);
  int rowsFit = std::max(0, paneH / rowHeight_);
  // The bar also stays while the top row is not 0, even if all rows would fit, so the user can
  // scroll back up.
  const bool vShown = topRow_ != 0 || (vbarForOverflow_ && rowCount_ > rowsFit);
  // Take a 300 by 200 client, no row numbers, rows of 20, bars of 17 and columns totalling 290.
  // They fit at first, but a vertical bar leaves 283, so the horizontal bar appears too, and the
  // pane keeps 163 pixels, or 8 rows.
  if (!hShown) hShown = total > client.Width() - rowsWidth - (vShown ? sb : 0);
  paneH = client.Height() - rowHeight_ - (hShown ? sb : 0);
  visibleRows_ = std::max(0, paneH / rowHeight_);
  ::ShowWindow(vbar_->GetHandle(), vShown ? SW_SHOW : SW_HIDE);
  ::ShowWindow(hbar_->GetHandle(), hShown ? SW_SHOW : SW_HIDE);
  if (vShown) {
    vbar_->SetRange(0, std::max(0, rowCount_ - 1), false);
    vbar_->SetPageSize(std::min(rowCount_ - topRow_, visibleRows_), false);
    vbar_->SetPosition(topRow_);
  }
  if (hShown) {
    const int paneW = client.Width() - rowsWidth - (vShown ? sb : 0);
    int fit = 0;
    // The page is the whole columns that fit from the first one on. Widths of 60, 50 and 80 in a
    // pane of 150 give 61 + 51 = 112.
    for (size_t i = static_cast<size_t>(firstColumn_); i < columns_.size(); ++i) {
      const int w = columns_[i].hidden ? 0 : columns_[i].width + 1;
      if (fit + w > paneW) break;
      fit += w;
    }
    hbar_->SetRange(0, total, false);
    hbar_->SetPageSize(fit, false);
    hbar_->SetPosition(hOffset_);
  }
  LayoutPanes();
}

// The header and cells share a left edge, and the row pane and cells share a top edge. ColumnAt
// and the forwarded mouse points rely on this.
void GridWindow::LayoutPanes() {
  const owl::TRect client = GetClientRect();
  const int sb = ::GetSystemMetrics(SM_CXVSCROLL);
  const int rowsWidth = ShowsRowNumbers() ? rowNumberWidth_ : 0;
  const int right = client.right - (VerticalBarShown() ? sb : 0);
  const int bottom = client.bottom - (HorizontalBarShown() ? sb : 0);
  ::MoveWindow(header_->GetHandle(), rowsWidth, 0, std::max(0, right - rowsWidth), rowHeight_, TRUE);
  ::MoveWindow(rowPane_->GetHandle(), 0, rowHeight_, rowsWidth, std::max(0, bottom - rowHeight_), TRUE);
  ::ShowWindow(rowPane_->GetHandle(), rowsWidth > 0 ? SW_SHOW : SW_HIDE);
  ::MoveWindow(cells_->GetHandle(), rowsWidth, rowHeight_, std::max(0, right - rowsWidth), std::max(0, bottom - rowHeight_),
               TRUE);
  ::MoveWindow(vbar_->GetHandle(), right, 0, sb, bottom, TRUE);
  ::MoveWindow(hbar_->GetHandle(), 0, bottom, right, sb, TRUE);
}

// The anchor stays, for a Shift+click after the selection was cleared.
void GridWindow::ClearSelection() {
  // Takes the first set bit until none is left, so just the rows that were selected are repainted.
  for (int row = selection_.FirstSet(); row >= 0; row = selection_.FirstSet()) {
    selection_.SetBit(row, false);
    InvalidateRow(row);
  }
}

// Rows out of range are ignored. No change notice is sent; the caller sends one after its last
// change.
void GridWindow::SelectRow(int row, bool on) {
  if (row < 0 || row >= rowCount_) return;
  selection_.SetBit(row, on);
  InvalidateRow(row);
}

void GridWindow::SelectRange(int first, int last) {
  for (int r = std::max(0, first); r <= last && r < rowCount_; ++r) SelectRow(r, true);
}

void GridWindow::InvalidateRow(int row) {
  // A row scrolled out of view gives a rectangle outside the pane, so nothing visible is
  // repainted.
  const int y = row * rowHeight_ - VerticalOffset();
  for (owl::TWindow* pane : {static_cast<owl::TWindow*>(cells_), static_cast<owl::TWindow*>(rowPane_)}) {
    if (!pane->GetHandle()) continue;
    const owl::TRect c = pane->GetClientRect();
    pane->InvalidateRect(owl::TRect(0, y, c.right, y + rowHeight_), true);
  }
}

// Default processing is what turns this message into WM_SIZE, and it is not called here, so the
// layout has to be done at this point.
void GridWindow::EvWindowPosChanged(const WINDOWPOS&) { UpdateScrollBars(); }

void GridWindow::EvContextMenu(HWND childHwnd, int x, int y) {
  POINT p{x, y};
  if (columnChooser_ && childHwnd == header_->GetHandle()) {
    owl::TPopupMenu menu;
    for (const GridColumn& c : columns_)
      menu.AppendMenu(MF_STRING | (c.hidden ? 0u : MF_CHECKED), static_cast<UINT_PTR>(c.id + kColumnChooserBase),
                      c.title.c_str());
    const int chosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, x, y, 0, GetHandle());
    // The base added to the column ids is taken off again. A dismissed menu returns 0 and leads to
    // -1, which changes nothing.
    const int index = chosen > 0 ? ColumnIndexOfId(chosen - kColumnChooserBase) : -1;
    if (index >= 0) {
      columns_[static_cast<size_t>(index)].hidden = !columns_[static_cast<size_t>(index)].hidden;
      LayoutColumns();
      Invalidate(true);
    }
    return;
  }
  int columnId = -1, row = -1;
  // IsChild also catches a right-click in an open cell control, which lies inside the cells pane.
  if (childHwnd == cells_->GetHandle() || ::IsChild(cells_->GetHandle(), childHwnd)) {
    POINT c = p;
    ::ScreenToClient(cells_->GetHandle(), &c);
    const int column = ColumnAt(c.x);
    columnId = column >= 0 ? columns_[static_cast<size_t>(column)].id : -1;
    row = (VerticalOffset() + c.y) / rowHeight_;
  } else if (childHwnd == rowPane_->GetHandle()) {
    POINT c = p;
    ::ScreenToClient(rowPane_->GetHandle(), &c);
    row = (VerticalOffset() + c.y) / rowHeight_;
  }
  // A right-click on a selected row keeps the whole selection, so a menu command can apply to all
  // of it. Any other row becomes the only selected one.
  if (row >= 0 && row < rowCount_ && !IsRowSelected(row)) {
    ClearSelection();
    SelectRow(row, true);
    anchor_ = row;
    RowSelectionChanged();
  }
  // Called for every click that gets this far, with -1 for what was not hit and the point in
  // screen coordinates. The row is not clipped: below the last row it is the row count or more.
  ContextMenu(columnId, row, owl::TPoint(x, y));
}

void GridWindow::EvSetFocus(HWND) {
  focused_ = true;
  Invalidate(true);
  rowPane_->Invalidate(true);
  cells_->Invalidate(true);
}

void GridWindow::EvKillFocus(HWND) {
  focused_ = false;
  Invalidate(true);
  rowPane_->Invalidate(true);
  cells_->Invalidate(true);
}

void GridWindow::EvLButtonDown(owl::uint, const owl::TPoint&) { SetFocus(); }
void GridWindow::EvRButtonDown(owl::uint, const owl::TPoint&) {
  SetFocus();
  DefaultProcessing();
}
bool GridWindow::EvEraseBkgnd(HDC) { return false; }

void GridWindow::EvVScroll(owl::uint code, owl::uint thumb, HWND ctl) {
  if (ctl != vbar_->GetHandle()) return;
  int row = topRow_;
  switch (code) {
    case SB_LINEUP: --row; break;
    case SB_LINEDOWN: ++row; break;
    case SB_PAGEUP: row -= std::max(1, visibleRows_); break;
    case SB_PAGEDOWN: row += std::max(1, visibleRows_); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: row = static_cast<int>(thumb); break;
    case SB_TOP: row = 0; break;
    // One past the last row; SetGridTopRow brings it back into range.
    case SB_BOTTOM: row = rowCount_; break;
    default: break;
  }
  SetGridTopRow(row);
  // SetGridTopRow returns early when the row does not change, so this puts the bar's thumb back at
  // the real position.
  UpdateScrollBars();
}

void GridWindow::EvHScroll(owl::uint code, owl::uint, HWND ctl) {
  if (ctl != hbar_->GetHandle()) return;
  const int n = static_cast<int>(columns_.size());
  int first = firstColumn_;
  if (code == SB_LINELEFT || code == SB_PAGELEFT) --first;
  if (code == SB_LINERIGHT || code == SB_PAGERIGHT) ++first;
  // With no columns the upper limit is -1, and the outer maximum brings the result back to 0.
  first = std::max(0, std::min(first, n - 1));
  if (first != firstColumn_) {
    firstColumn_ = first;
    LayoutColumns();
  }
}

// ---- CheckBoxCellControl --------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(CheckBoxCellControl, owl::TWindow)
  EV_WM_LBUTTONUP,
END_RESPONSE_TABLE;

CheckBoxCellControl::CheckBoxCellControl(owl::TWindow* parent, int id, bool checked, Callback callback, void* context)
    : owl::TWindow(parent, nullptr), checked_(checked), callback_(callback), context_(context) {
  Attr.Id = id;
}
CheckBoxCellControl::~CheckBoxCellControl() = default;

void CheckBoxCellControl::Paint(owl::TDC& dc, bool, owl::TRect&) {
  RECT r = GetClientRect();
  FillSolid(dc, r, RGB(255, 255, 255));
  // The box is a centred square, four pixels smaller than the shorter side: a 60 by 20 cell gives
  // a side of 16 at x = 22, y = 2.
  const int s = std::min(r.right - r.left, r.bottom - r.top) - 4;
  RECT box{(r.right - s) / 2, (r.bottom - s) / 2, (r.right - s) / 2 + s, (r.bottom - s) / 2 + s};
  ::DrawFrameControl(dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (checked_ ? DFCS_CHECKED : 0u));
}

void CheckBoxCellControl::EvLButtonUp(owl::uint, const owl::TPoint&) {
  DefaultProcessing();
  // The state flips before the callback, so the callback reads the new value. The callback may be
  // null.
  checked_ = !checked_;
  Invalidate(true);
  if (callback_) callback_(*this, context_);
}

}  // namespace SorvelGrid
