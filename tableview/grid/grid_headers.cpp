// The row-header column (painting, row selection by mouse, auto-scroll, context menu) and the
// column-header bar (painting, column selection, border drags and header drags).
#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "tableview/grid/grid_children.h"
#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

namespace {

// Paints the row headers at the left and the column headers along the top, and turns mouse input
// on them into selection, scrolling, resizing and reordering. Both windows convert a pointer
// position into a header cell, whose other coordinate lies one below the origin, and pass it to
// the grid's GridSelection as press, drag and release. In the column bar a press may also set
// resizing_ or dragging_, and the following moves and the release act on that flag. Columns and
// rows are stored in content coordinates, so the pane's HOffset or VOffset is applied on the way
// to window coordinates.
bool PrimaryButtonDown() {
  // GetAsyncKeyState reports physical buttons, so with swapped buttons the primary one is the
  // right.
  const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  // The high bit of the returned short means the key is down now, which makes the value negative.
  return ::GetAsyncKeyState(primary) < 0;
}

// The right-hand Ctrl and Shift keys are not looked at. The mouse-move handlers use this to leave
// a selection alone while one of the left keys is held.
bool LeftCtrlOrShiftDown() { return ::GetAsyncKeyState(VK_LCONTROL) < 0 || ::GetAsyncKeyState(VK_LSHIFT) < 0; }

// The flags of a right-button release: right, with the left Ctrl and Shift.
int32_t RightButtonFlags() {
  int32_t flags = GridSelection::kRight;
  if (::GetAsyncKeyState(VK_LCONTROL) < 0) flags |= GridSelection::kCtrl;
  if (::GetAsyncKeyState(VK_LSHIFT) < 0) flags |= GridSelection::kShift;
  return flags;
}

COLORREF Sys(int index) { return ::GetSysColor(index); }

}  // namespace

// =============================================================================================
// RowNumbersPane

RowNumbersPane::RowNumbersPane(GridControl* owner) : owl::TWindow(owner, L""), grid(owner) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  SetBkgndColor(owl::TColor::SysBtnFace);
}
RowNumbersPane::~RowNumbersPane() = default;

// Adds the scroll offset and divides by the row height: with rows of 20 and an offset of 100, y 45
// gives 145 / 20 = 7.25, so index 7. The result is not limited to the existing rows; callers clamp
// it or ask BelowRows first. Truncation goes towards zero, so y -5 at offset 0 gives 0, not -1.
int32_t RowNumbersPane::RowIndexAt(int32_t y) const {
  const GridPane* pane = grid->Pane();
  const int32_t height = pane->RowHeight();
  if (height <= 0) return 0;
  return static_cast<int32_t>(std::trunc((static_cast<double>(y) + pane->VOffset()) / height));
}

bool RowNumbersPane::BelowRows(int32_t y) const {
  const GridPane* pane = grid->Pane();
  // The product is taken in 64 bits because many rows can exceed 32: 200,000,000 rows of 20 make
  // 4,000,000,000 pixels. For 10 rows of 20 and an offset of 100 the limit is 100, and y 100
  // already counts as below.
  return static_cast<int64_t>(y) >= static_cast<int64_t>(pane->RowCount()) * pane->RowHeight() - pane->VOffset();
}

// The column number is one less than the column origin, which is how a row header is told from a
// cell: with origin 1 it is column 0.
GridCell RowNumbersPane::HeaderCell(int32_t rowIndex) const {
  const int32_t columnOrigin = grid->ColumnOrigin();
  return {GridIndex::FromIndex(rowIndex, grid->RowOrigin()), {columnOrigin - 1, columnOrigin}};
}

// Claims the background as erased to avoid flicker, which obliges Paint to fill each band down to
// the end of the update area.
bool RowNumbersPane::EvEraseBkgnd(HDC) { return true; }

void RowNumbersPane::Paint(owl::TDC& dc, bool, owl::TRect& rect) {
  GridPane* pane = grid->Pane();
  paintedTopRow = pane->TopRow();
  const int32_t height = pane->RowHeight();
  if (height <= 0) return;
  if (const owl::TFont* font = grid->CellFont()) dc.SelectObject(*font);
  const owl::TRect client = GetClientRect();
  const GridRange* range = grid->Selection() ? &grid->Selection()->Range() : nullptr;
  // The range is half-open: rowEnd is the first row not selected, so equal numbers mean no
  // selected row.
  const bool rowsValid = range && range->rowStart.IsValid() && range->rowEnd.IsValid() &&
                         range->rowStart.number < range->rowEnd.number;
  // Starts at the row under the top of the update area. With top row 5, rows of 20 and an offset
  // of 100, a rect.top of 45 gives row 7, drawn at y (7 - 5) * 20 = 40.
  const int32_t first = static_cast<int32_t>(std::trunc((static_cast<double>(pane->VOffset()) + rect.top) / height));
  const int32_t origin = grid->RowOrigin();
  owl::TPen light(owl::TColor(Sys(COLOR_BTNHIGHLIGHT)), 1);
  owl::TPen shadow(owl::TColor(Sys(COLOR_BTNSHADOW)), 1);
  // The loop runs to the bottom of the update area even past the last row, since those bands get
  // no other background.
  for (int32_t row = first, y = (first - pane->TopRow()) * height; y < rect.bottom; ++row, y += height) {
    owl::TRect box(0, y, client.Width(), y + height);
    const int32_t number = row + origin;
    const bool selected = rowsValid && number >= range->rowStart.number && number < range->rowEnd.number;
    // A selected header is a flat dark band; the raised edge is drawn only for the others.
    if (selected) {
      owl::TBrush brush(owl::TColor(Sys(COLOR_BTNSHADOW)));
      dc.FillRect(box, brush);
      dc.SetBkColor(owl::TColor(Sys(COLOR_BTNSHADOW)));
      dc.SetTextColor(owl::TColor(RGB(255, 255, 255)));
    } else {
      owl::TBrush brush(owl::TColor(Sys(COLOR_BTNFACE)));
      dc.FillRect(box, brush);
      dc.SelectObject(light);
      dc.MoveTo(box.left, box.bottom - 1);
      dc.LineTo(box.left, box.top);
      dc.LineTo(box.right - 1, box.top);
      dc.SelectObject(shadow);
      dc.LineTo(box.right - 1, box.bottom - 1);
      dc.LineTo(box.left, box.bottom - 1);
      // Takes the shadow pen out again, so neither local pen is still selected when both are
      // destroyed.
      dc.RestorePen();
      dc.SetBkColor(owl::TColor(Sys(COLOR_BTNFACE)));
      dc.SetTextColor(owl::TColor(RGB(0, 0, 0)));
    }
    // Keeps the text off the one-pixel edge.
    box.Inflate(-1, -1);
    std::wostringstream out;
    const bool inTable = row < pane->RowCount();
    if (inTable) grid->WriteRowHeader(GridIndex::FromIndex(row, origin), out);
    const std::wstring text = out.str();
    SIZE extent{0, 0};
    ::GetTextExtentPoint32W(dc.GetHDC(), text.c_str(), static_cast<int>(text.size()), &extent);
    // The test cannot repeat for the same text: at width 40 a header of 52 sets the width to 52,
    // and in the repaint 52 > 52 is false. The current pass goes on with the client width it
    // started with.
    if (extent.cx > grid->RowNumberWidth()) {
      // A header wider than the column widens it.
      grid->SetRowNumberWidth(extent.cx);
      grid->Layout();
      grid->Invalidate(true);
    }
    // Bit 0x1 of the kind aligns the text left. Bands past the last row have no cell to ask about;
    // 32 has that bit clear, and their text is empty.
    const DWORD kind = inTable ? grid->GetCellKind({GridIndex::FromIndex(row, origin), {0, grid->ColumnOrigin()}}) : 32;
    RECT textBox = box;
    ::DrawTextW(dc.GetHDC(), text.c_str(), static_cast<int>(text.size()), &textBox,
                DT_SINGLELINE | DT_VCENTER | ((kind & 0x1) ? DT_LEFT : DT_CENTER));
  }
  dc.RestoreFont();
}

// Invalidates the selection's rows at full width in this column and in the cell pane, so both show
// the same state.
void RowNumbersPane::RedrawSelection() {
  GridSelection* selection = grid->Selection();
  if (selection && selection->Range().IsValid()) {
    const GridRange& range = selection->Range();
    GridPane* pane = grid->Pane();
    const int32_t s = range.rowStart.Index();
    const int32_t e = range.rowEnd.Index();
    const int32_t height = pane->RowHeight();
    // The band covers both end rows, whichever comes first. Indexes 2 and 5 with rows of 20 and an
    // offset of 20 give 20 to 100.
    const int32_t top = std::min(s, e) * height - pane->VOffset();
    const int32_t bottom = (std::max(s, e) + 1) * height - pane->VOffset();
    for (owl::TWindow* window : {static_cast<owl::TWindow*>(this), static_cast<owl::TWindow*>(pane)}) {
      if (!window->GetHandle()) continue;
      window->InvalidateRect(owl::TRect(0, top, window->GetClientRect().Width(), bottom), false);
    }
  }
  // Paints this column at once; the pane is painted with its next paint message.
  if (GetHandle()) UpdateWindow();
}

void RowNumbersPane::EvSetFocus(HWND) { RedrawSelection(); }
void RowNumbersPane::EvKillFocus(HWND) { RedrawSelection(); }

// Handles a pointer move during a press that started on a valid cell: arms a one-row scroll at the
// upper or lower edge and, if extend is set, takes the selection to the row under the pointer.
// GridTitleBar::EvMouseMove calls it too.
void RowNumbersPane::DragUpdate(const owl::TPoint& point, bool extend) {
  GridSelection* selection = grid->Selection();
  if (!selection) return;
  const GridCell& press = selection->PressCell();
  if (!press.row.IsValid() || !press.column.IsValid()) return;
  const GridPane* pane = grid->Pane();
  const int32_t rows = pane->RowCount();
  const int32_t top = pane->TopRow();
  const int32_t height = pane->RowHeight();
  // A pointer below the last row counts as being on it.
  const int32_t row = std::min(RowIndexAt(point.y), rows - 1);
  const int32_t end = std::min(rows, top + pane->VisibleRows());
  const int32_t first = std::min(top, end);
  const int32_t last = std::max(top, end) - 1;
  // At or above the top of the first visible row the target is the row before the pointer's. With
  // top row 5, rows of 20 and an offset of 100, y 0 is row 5 and the target is 4. At row 0 nothing
  // is armed.
  if (point.y <= first * height - pane->VOffset() && row > 0) {
    autoScrollTarget = row - 1;
    SetTimer(kAutoScrollTimer, kAutoScrollDelay);
  }
  // The lower zone starts with the last visible row, not below it. With top row 5, 10 visible rows
  // of 20 and an offset of 100, last is 14 and the zone begins at y 180; the target is then row 6.
  if (point.y >= last * height - pane->VOffset() && row < rows) {
    autoScrollTarget = first + 1;
    SetTimer(kAutoScrollTimer, kAutoScrollDelay);
  }
  if (extend) selection->DragWithKeys(HeaderCell(row));
}

void RowNumbersPane::EvTimer(owl::uint timerId) {
  if (timerId != kAutoScrollTimer) return;
  // One step of one row; the next move of the pointer arms the next one.
  grid->ScrollToRow(GridIndex::FromIndex(autoScrollTarget, grid->RowOrigin()));
  // A window timer repeats until it is killed, so without this the rows would go on scrolling
  // while the pointer rests.
  KillTimer(kAutoScrollTimer);
}

void RowNumbersPane::EvLButtonDown(owl::uint, const owl::TPoint& point) {
  GridSelection* selection = grid->Selection();
  if (!selection) return;
  // A press on the empty area below the rows clears the selection rather than picking the nearest
  // row.
  if (BelowRows(point.y)) {
    selection->Clear();
    return;
  }
  selection->SelectWithKeys(HeaderCell(RowIndexAt(point.y)));
  // The focus goes to the cell pane, so keys pressed next act there and not on this column.
  if (grid->Pane()->GetHandle()) grid->Pane()->SetFocus();
}

void RowNumbersPane::EvLButtonUp(owl::uint, const owl::TPoint& point) {
  GridSelection* selection = grid->Selection();
  if (!selection) return;
  // A drag can end below the last row, so the index is clamped here where the press handler clears
  // instead.
  selection->MouseUpWithKeys(HeaderCell(std::min(RowIndexAt(point.y), grid->Pane()->RowCount() - 1)));
}

void RowNumbersPane::EvLButtonDblClk(owl::uint, const owl::TPoint& point) {
  GridSelection* selection = grid->Selection();
  if (!selection) return;
  if (BelowRows(point.y)) {
    selection->Clear();
    return;
  }
  const GridCell cell = HeaderCell(RowIndexAt(point.y));
  // Windows sends the double-click in place of the second button-down, so the selection call for
  // that press is made here, with the double-click flag added.
  const int32_t flags = GridSelection::MouseModifiers() + GridSelection::kDoubleClick;
  selection->Select(cell, flags);
  selection->MouseUp(cell, flags);
}

void RowNumbersPane::EvRButtonUp(owl::uint, const owl::TPoint& point) {
  GridSelection* selection = grid->Selection();
  if (!selection) return;
  if (BelowRows(point.y)) {
    selection->Clear();
    return;
  }
  const GridCell cell = HeaderCell(RowIndexAt(point.y));
  const int32_t flags = RightButtonFlags();
  selection->Select(cell, flags);
  selection->MouseUp(cell, flags);
  // The default handling turns the button release into WM_CONTEXTMENU. It runs after the selection
  // is set because EvContextMenu takes its row from the selection.
  DefaultProcessing();
}

void RowNumbersPane::EvMouseMove(owl::uint, const owl::TPoint& point) {
  // The mouse is not captured here, so the button state is read afresh on each move.
  if (!PrimaryButtonDown() || LeftCtrlOrShiftDown()) return;
  DragUpdate(point, true);
}

void RowNumbersPane::EvContextMenu(HWND, int, int) {
  GridSelection* selection = grid->Selection();
  if (!grid->actionHandler || !grid->menuSource) return;
  // The menu is for the first selected row, not for the row under the pointer; without a valid
  // selection it is the first row.
  const int32_t row = selection && selection->Range().IsValid() ? selection->Range().rowStart.Index() : 0;
  const UINT chosen =
      TrackMenuSourceItems(*grid->menuSource, TableView::MakeCellAddress(0, row + grid->RowOrigin()), GetParentH());
  // Command ids start at 1 and item indexes at 0, so id 3 is item 2.
  if (chosen) grid->OnMenuCommand(2, HeaderCell(row), static_cast<int32_t>(chosen) - 1);
}

DEFINE_RESPONSE_TABLE1(RowNumbersPane, owl::TWindow)
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_RBUTTONUP,
  EV_WM_MOUSEMOVE,
  EV_WM_CONTEXTMENU,
  EV_WM_TIMER,
  EV_WM_SETFOCUS,
  EV_WM_KILLFOCUS,
  EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

// =============================================================================================
// GridTitleBar

GridTitleBar::GridTitleBar(GridControl* owner) : owl::TWindow(owner, L""), grid(owner) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  SetBkgndColor(owl::TColor::SysBtnFace);
}
GridTitleBar::~GridTitleBar() = default;

bool GridTitleBar::EvEraseBkgnd(HDC) { return true; }

// Counterpart of the row header's cell: the row number is one below the row origin, which marks a
// column header.
GridCell GridTitleBar::HeaderCell(int32_t position) const {
  const int32_t rowOrigin = grid->RowOrigin();
  return {{rowOrigin - 1, rowOrigin}, GridIndex::FromIndex(position, grid->ColumnOrigin())};
}

// Right edge of the last column in window coordinates. Without columns it is -1, so any press
// inside the bar counts as right of the columns.
int32_t GridTitleBar::LastRightEdge() const {
  const GridPane* pane = grid->Pane();
  const int32_t n = pane->ColumnCount();
  return n > 0 ? pane->Column(n - 1)->Right() - pane->HOffset() : -1;
}

// The last four pixels before a right edge belong to the next column, leaving them to
// BorderColumnAt. With right edges at 100 and 180, x 95 is column 0, x 97 is column 1 and x 177 is
// no column, -1. grabOffset receives the distance from x to the found column's right edge, 83 for
// x 97, and -1 when none is found.
int32_t GridTitleBar::ColumnAt(int32_t x, int32_t* grabOffset) const {
  const GridPane* pane = grid->Pane();
  for (int32_t i = 0; i < pane->ColumnCount(); ++i) {
    const int32_t right = pane->Column(i)->Right() - pane->HOffset();
    if (x < right - 4) {
      if (grabOffset) *grabOffset = right - x;
      return i;
    }
  }
  if (grabOffset) *grabOffset = -1;
  return -1;
}

int32_t GridTitleBar::BorderColumnAt(int32_t x) const {
  const GridPane* pane = grid->Pane();
  for (int32_t i = 0; i < pane->ColumnCount(); ++i) {
    const int32_t right = pane->Column(i)->Right() - pane->HOffset();
    // Accepts three pixels on either side of the edge: for an edge at 100, x 97 to 103. Where the
    // zones of narrow columns overlap, the left column wins.
    if (right - 4 < x && x < right + 4) return i;
  }
  return -1;
}

void GridTitleBar::Paint(owl::TDC& dc, bool, owl::TRect& rect) { DrawHeaders(dc, rect); }

namespace {

SIZE Extent(owl::TDC& dc, const ORV::String& text) {
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc.GetHDC(), text.c_str(), static_cast<int>(text.Length()), &size);
  return size;
}

// Fills the box with the background colour and draws the clipped text in the same call. What x
// means depends on the DC's text alignment, so that has to be set first.
void Text(owl::TDC& dc, int x, const RECT& box, const ORV::String& text) {
  ::ExtTextOutW(dc.GetHDC(), x, 0, ETO_CLIPPED | ETO_OPAQUE, &box, text.c_str(), static_cast<UINT>(text.Length()),
                nullptr);
}

}  // namespace

// Draws the headers from the first visible column on. The paint handler uses it, and the drag
// handlers call it directly on a client DC to wipe the last drag image, so it has to cover the
// whole given area by itself.
void GridTitleBar::DrawHeaders(owl::TDC& dc, const owl::TRect& rect) {
  const owl::TRect client = GetClientRect();
  const int32_t H = client.Height();
  const int32_t W = client.Width();
  {
    owl::TBrush face(owl::TColor(Sys(COLOR_BTNFACE)));
    dc.FillRect(rect, face);
  }
  dc.SetBkColor(owl::TColor(Sys(COLOR_BTNFACE)));
  if (const owl::TFont* font = grid->HeaderFont()) dc.SelectObject(*font);
  owl::TPen shadow(owl::TColor(Sys(COLOR_BTNSHADOW)), 1);
  owl::TPen light(owl::TColor(Sys(COLOR_BTNHIGHLIGHT)), 1);
  const GridPane* pane = grid->Pane();
  const GridRange* range = grid->Selection() ? &grid->Selection()->Range() : nullptr;
  const bool columnsValid = range && range->columnStart.IsValid() && range->columnEnd.IsValid() &&
                            range->columnStart.number < range->columnEnd.number;
  for (int32_t i = std::max(pane->FirstColumn(), 0); i < pane->ColumnCount(); ++i) {
    const GridColumn* column = pane->Column(i);
    const int32_t left = column->x - pane->HOffset();
    const int32_t right = left + column->width;
    dc.SelectObject(light);
    dc.MoveTo(left, 0);
    dc.LineTo(left, H);
    // Leaves out the left column of pixels for the light line and the bottom row for the shadow
    // line.
    const RECT box{left + 1, 0, right, H - 1};
    const int32_t number = column->index + grid->ColumnOrigin();
    const bool selected = columnsValid && number >= range->columnStart.number && number < range->columnEnd.number;
    dc.SetBkColor(owl::TColor(Sys(selected ? COLOR_BTNSHADOW : COLOR_BTNFACE)));
    dc.SetTextColor(owl::TColor(selected ? RGB(255, 255, 255) : RGB(0, 0, 0)));
    const int32_t boxWidth = box.right - box.left;
    const int32_t centre = (box.left + box.right) / 2;
    const ORV::String* text = &column->title;
    bool centred = true;
    // A title too wide for its box gives way to the short title, if there is one. In a box of 60,
    // a title of 80 with a short title of 50 shows the short one centred; a short title of 70
    // starts at the left and is cut off. Without a short title the full title is cut in the same
    // way.
    if (Extent(dc, column->title).cx > boxWidth) {
      centred = false;
      if (column->shortTitle.Length() > 0) {
        text = &column->shortTitle;
        centred = Extent(dc, column->shortTitle).cx <= boxWidth;
      }
    }
    // With TA_CENTER the x passed to Text is the middle of the string, otherwise its left end.
    dc.SetTextAlign(centred ? TA_CENTER : TA_LEFT);
    Text(dc, centred ? centre : box.left, box, *text);
    dc.SelectObject(shadow);
    dc.MoveTo(right, 0);
    dc.LineTo(right, H);
    dc.MoveTo(left + 1, H - 1);
    dc.LineTo(right, H - 1);
  }
  dc.SelectObject(light);
  dc.MoveTo(0, 0);
  dc.LineTo(W - 1, 0);
  // The pens are locals and must be out of the DC before they go. Font and alignment are put back
  // too, as the caller may draw on with the same DC.
  dc.RestorePen();
  dc.RestoreFont();
  dc.SetTextAlign(TA_LEFT | TA_TOP);
}

void GridTitleBar::DrawDragImage(owl::TDC& dc, int32_t x) {
  const GridPane* pane = grid->Pane();
  // The active column may be -1 or may lie past the end if the columns have changed since the
  // press.
  if (activeColumn_ < 0 || activeColumn_ >= pane->ColumnCount()) return;
  const GridColumn* column = pane->Column(activeColumn_);
  const owl::TRect client = GetClientRect();
  const int32_t H = client.Height();
  // grabOffset_ keeps the pointer at the spot of the header where it was pressed: with an offset
  // of 30 and a width of 80, x 200 puts the image at 150 to 230.
  const int32_t right = x + grabOffset_;
  const int32_t left = right - column->width;
  dc.SetBkColor(owl::TColor(Sys(COLOR_BTNHIGHLIGHT)));
  dc.SetTextColor(owl::TColor(RGB(0, 0, 0)));
  if (const owl::TFont* font = grid->HeaderFont()) dc.SelectObject(*font);
  owl::TPen shadow(owl::TColor(Sys(COLOR_BTNSHADOW)), 1);
  owl::TPen light(owl::TColor(Sys(COLOR_BTNHIGHLIGHT)), 1);
  dc.SelectObject(light);
  dc.MoveTo(left, 0);
  dc.LineTo(left, H);
  const RECT box{left + 1, 0, right, H - 1};
  dc.SetTextAlign(TA_CENTER);
  Text(dc, (box.left + box.right) / 2, box, column->title);
  dc.SelectObject(shadow);
  dc.MoveTo(right, 0);
  dc.LineTo(right, H);
  dc.MoveTo(left + 1, H - 1);
  dc.LineTo(right, H - 1);
  dc.SelectObject(light);
  dc.MoveTo(0, 0);
  dc.LineTo(client.Width() - 1, 0);
  dc.RestorePen();
  dc.RestoreFont();
  dc.SetTextAlign(TA_LEFT | TA_TOP);
}

bool GridTitleBar::EvSetCursor(HWND hWndCursor, owl::uint codeHitTest, owl::TMsgId) {
  // WM_SETCURSOR carries no position, so the pointer is asked for.
  POINT at{0, 0};
  ::GetCursorPos(&at);
  ::ScreenToClient(GetHandle(), &at);
  const owl::TRect client = GetClientRect();
  if (hWndCursor == GetHandle() && codeHitTest == HTCLIENT && client.Contains(owl::TPoint(at.x, at.y))) {
    // The sizing cursor shows only where a press would start a resize, that is with columnResize
    // set and near a right edge.
    const bool border = grid->columnResize && BorderColumnAt(at.x) >= 0;
    ::SetCursor(::LoadCursorW(nullptr, border ? IDC_SIZEWE : IDC_ARROW));
  } else {
    ::SetCursor(nullptr);
  }
  // True stops further handling, which would otherwise set another cursor.
  return true;
}

void GridTitleBar::EvLButtonDown(owl::uint, const owl::TPoint& point) {
  GridPane* pane = grid->Pane();
  if (pane->GetHandle()) pane->SetFocus();
  // ColumnAt also stores grabOffset_, which DrawDragImage needs if this press becomes a header
  // drag.
  activeColumn_ = ColumnAt(point.x, &grabOffset_);
  const int32_t border = BorderColumnAt(point.x);
  GridSelection* selection = grid->Selection();
  // Right of the last column there is still a narrow strip that grabs its border; past that strip
  // the press clears the selection.
  if (point.x >= LastRightEdge()) {
    if (border < 0) {
      if (selection) selection->Clear();
      return;
    }
    activeColumn_ = border;
  } else if (border >= 0) {
    // Near an edge the column to the left of it is meant, while ColumnAt may name the next one.
    // With right edges at 100 and 180, x 98 gives column 1 there but border 0, so column 0 becomes
    // active.
    activeColumn_ = border;
  }
  if (activeColumn_ < 0) return;
  if (selection) selection->SelectWithKeys(HeaderCell(activeColumn_));
  if (grid->columnResize && border >= 0) {
    // Sums the minimum widths of the columns to the left, the lowest value the dragged right edge
    // may take. For column 2 with two columns of minimum 5 before it, that is 10.
    minimumRight_ = 0;
    for (int32_t i = 0; i < activeColumn_; ++i) minimumRight_ += pane->Column(i)->minimumWidth;
    resizing_ = true;
    // The capture brings the moves and the release here even when the pointer leaves the bar;
    // without it resizing_ could stay set.
    SetCapture();
    // Starts a new record of changed bounds, which EvLButtonUp reads to repaint the pane.
    pane->BeginResizeBounds();
  } else if (grid->columnReorder) {
    dragging_ = true;
    owl::TClientDC dc(GetHandle());
    DrawDragImage(dc, point.x);
    SetCapture();
  }
}

void GridTitleBar::EvMouseMove(owl::uint, const owl::TPoint& point) {
  GridPane* pane = grid->Pane();
  if (grid->columnReorder || grid->columnResize) {
    if (resizing_) {
      // The pointer is turned into a content coordinate and held at the minimum: offset 50 and x
      // -60 make -10, which becomes a minimumRight_ of 10.
      pane->ResizeColumn(activeColumn_, std::max(pane->HOffset() + point.x, minimumRight_));
      owl::TClientDC dc(GetHandle());
      DrawHeaders(dc, GetClientRect());
      return;
    }
    if (dragging_) {
      owl::TClientDC dc(GetHandle());
      // Drawing all headers first removes the image of the previous move.
      DrawHeaders(dc, GetClientRect());
      DrawDragImage(dc, point.x);
      return;
    }
  }
  int32_t column = ColumnAt(point.x, nullptr);
  // ColumnAt finds nothing in the last column's final four pixels or beyond it. At or past the
  // right edge the drag counts as being on the last column; within those four pixels the move is
  // ignored.
  if (column < 0) {
    if (pane->ColumnCount() == 0 || point.x < LastRightEdge()) return;
    column = pane->ColumnCount() - 1;
  }
  if (!PrimaryButtonDown() || LeftCtrlOrShiftDown()) return;
  if (GridSelection* selection = grid->Selection()) selection->DragTo(HeaderCell(column), 0);
  // Past the visible columns the view moves on by one column per mouse move, and no further than
  // the last column.
  if (column > pane->FirstColumn() + pane->VisibleColumnCount())
    grid->SetFirstColumn(
        GridIndex::FromIndex(std::min(pane->FirstColumn() + 1, pane->ColumnCount() - 1), grid->ColumnOrigin()));
  // The y of -1 puts the pointer above the first row, so the rows can scroll back towards the top.
  // The row selection is extended only when whole rows are selected.
  grid->RowNumbers()->DragUpdate(owl::TPoint(point.x, -1), grid->rowSelection);
}

void GridTitleBar::EvLButtonUp(owl::uint, const owl::TPoint& point) {
  GridPane* pane = grid->Pane();
  GridSelection* selection = grid->Selection();
  if (resizing_) {
    ReleaseCapture();
    // The flag is dropped before anything else is done, so later moves no longer resize.
    resizing_ = false;
    if (pane->GetHandle())
      pane->InvalidateRect(owl::TRect(pane->LeftmostChangedX() - pane->HOffset(), 0,
                                      pane->RightmostRightEdge() - pane->HOffset() + 1, pane->Height()),
                           true);
    if (pane->IsEditing()) {
      owl::TRect cell;
      if (pane->EditRow() < pane->TopRow() || !pane->CellRect(pane->EditRow(), pane->EditColumn(), cell)) return;
      if (const GridItemControl* control = pane->InPlaceControl())
        ::SetWindowPos(control->Handle(), nullptr, cell.left, cell.top, cell.Width(), cell.Height(),
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    if (activeColumn_ >= 0 && activeColumn_ < pane->ColumnCount())
      grid->OnColumnResized(GridIndex::FromIndex(activeColumn_, grid->ColumnOrigin()),
                            pane->Column(activeColumn_)->width);
    return;
  }
  if (dragging_) {
    ReleaseCapture();
    dragging_ = false;
    {
      // Removes the drag image, wherever the header was dropped.
      owl::TClientDC dc(GetHandle());
      DrawHeaders(dc, GetClientRect());
    }
    const int32_t target = ColumnAt(point.x, nullptr);
    // A drop beyond the columns leaves the order as it was, and nobody is notified.
    if (target < 0) return;
    // Dropped where it was picked up, the drag counts as a plain click, so the selection begun by
    // the press gets its release.
    if (target == activeColumn_) {
      if (selection) selection->MouseUpWithKeys(HeaderCell(target));
    } else {
      // The observer reorders the columns through the manager.
      grid->OnColumnMoved(GridIndex::FromIndex(activeColumn_, grid->ColumnOrigin()),
                          GridIndex::FromIndex(target, grid->ColumnOrigin()));
    }
    return;
  }
  const int32_t column = ColumnAt(point.x, nullptr);
  if (column >= 0 && selection) selection->MouseUpWithKeys(HeaderCell(column));
}

void GridTitleBar::EvLButtonDblClk(owl::uint, const owl::TPoint& point) {
  GridSelection* selection = grid->Selection();
  if (!selection) return;
  const int32_t border = BorderColumnAt(point.x);
  if (point.x >= LastRightEdge() && border < 0) {
    selection->Clear();
    return;
  }
  // Near an edge the column left of it is taken, as in EvLButtonDown.
  const int32_t column = border >= 0 ? border : ColumnAt(point.x, nullptr);
  if (column < 0) return;
  const int32_t flags = GridSelection::MouseModifiers() + GridSelection::kDoubleClick;
  selection->Select(HeaderCell(column), flags);
  selection->MouseUp(HeaderCell(column), flags);
}

void GridTitleBar::EvRButtonUp(owl::uint, const owl::TPoint& point) {
  GridSelection* selection = grid->Selection();
  if (!selection) return;
  if (point.x >= LastRightEdge()) {
    selection->Clear();
    return;
  }
  const int32_t column = ColumnAt(point.x, nullptr);
  // In the last column's final four pixels no column is found; the selection then stays as it is,
  // but the menu still follows.
  if (column >= 0) {
    const int32_t flags = RightButtonFlags();
    selection->Select(HeaderCell(column), flags);
    selection->MouseUp(HeaderCell(column), flags);
  }
  // Leads to WM_CONTEXTMENU, so the selection is already in place when the menu opens. The early
  // return above skips it, so there is no menu from a release right of the columns.
  DefaultProcessing();
}

void GridTitleBar::EvContextMenu(HWND, int, int) {
  if (!grid->actionHandler || !grid->menuSource) return;
  const GridPane* pane = grid->Pane();
  if (pane->ColumnCount() == 0) return;
  POINT at{0, 0};
  ::GetCursorPos(&at);
  ::ScreenToClient(GetHandle(), &at);
  // In content coordinates the pointer can be compared with the columns' own x and Right().
  const int32_t x = at.x + pane->HOffset();
  // Stands if no column contains the pointer, for example to the right of them all.
  int32_t column = pane->ColumnCount() - 1;
  for (int32_t i = 0; i < pane->ColumnCount(); ++i) {
    const GridColumn* c = pane->Column(i);
    // Tests the real extent, with the line at the right included and without ColumnAt's shift of
    // four pixels: with a right edge at 100, x 98 is still column 0.
    if (x >= c->x && x <= c->Right()) {
      column = i;
      break;
    }
  }
  // Row number 0 in the address marks the column header.
  const UINT chosen = TrackMenuSourceItems(
      *grid->menuSource, TableView::MakeCellAddress(column + grid->ColumnOrigin(), 0), GetParentH());
  if (chosen) grid->OnMenuCommand(2, HeaderCell(column), static_cast<int32_t>(chosen) - 1);
}

DEFINE_RESPONSE_TABLE1(GridTitleBar, owl::TWindow)
  EV_WM_SETCURSOR,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_RBUTTONUP,
  EV_WM_CONTEXTMENU,
  EV_WM_MOUSEMOVE,
  EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

}  // namespace TVF_Grid
