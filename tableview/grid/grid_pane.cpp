// The grid pane: column geometry, painting through the renderer into the back buffer, mouse
// input to the selection.
#include "tableview/grid/grid_pane.h"

#include <algorithm>
#include <cmath>

#include "foundation/containers.h"
#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

// The grid serves as parent window and as the initial renderer.
GridPane::GridPane(GridControl* grid) : owl::TWindow(grid, L""), renderer_(grid), grid_(grid) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  TakeDpi();
}

void GridPane::TakeDpi() {
  // 16 pixels at 96 DPI, scaled with the display so that the cell font (scaled too) fits a row.
  owl::TScreenDC screen;
  const int dpi = ::GetDeviceCaps(screen.GetHDC(), LOGPIXELSY);
  // MulDiv rounds to nearest: 16 becomes 20 at 120 DPI and 24 at 144. Displays at or below 96 DPI
  // keep the default.
  rowHeight_ = dpi > 96 ? ::MulDiv(kDefaultRowHeight, dpi, 96) : kDefaultRowHeight;
}

GridPane::~GridPane() = default;

// ---------------------------------------------------------------------------------------------
// Columns

void GridPane::AppendColumn(GridColumn* column) {
  // The position comes from the last column already present, so it is worked out before Add.
  // Widths 50 and 80 give x 0 and 51, and a third column starts at 132; the extra pixel holds the
  // grid line.
  column->owner = this;
  const int32_t n = ColumnCount();
  column->x = n == 0 ? 0 : Column(n - 1)->x + Column(n - 1)->width + 1;
  columns_.Add(column);
}

void GridPane::DeleteColumns() {
  columns_.RemoveRange(0, columns_.Count(), true);
  // The first column must be reset before UpdateOffsets, which derives the horizontal offset from
  // it.
  firstColumn_ = 0;
  UpdateOffsets();
}

// Takes a client x and adds the scroll offset. Both ends of the test are inclusive, so the line
// pixel belongs to the column on its left: with widths 50 and 80, content x 50 is column 0 and 51
// is column 1. An x that no column covers yields the last column, which lets Paint pass an update
// edge beyond the columns. Only an empty pane yields -1.
int32_t GridPane::ColumnAtX(int32_t x) const noexcept {
  const int32_t n = ColumnCount();
  if (n == 0) return -1;
  const int32_t content = x + hOffset_;
  for (int32_t i = 0; i < n; ++i) {
    const GridColumn* c = Column(i);
    if (c->x <= content && content <= c->x + c->width) return i;
  }
  return n - 1;
}

// Fills rect in client coordinates, and leaves it untouched on false. The row just after the full
// ones is accepted because it may show in part. With 16-pixel rows and top row 10, row 12 spans 32
// to 47, the last pixel being left for the line.
bool GridPane::CellRect(int32_t rowIndex, int32_t columnIndex, owl::TRect& rect) const noexcept {
  if (columnIndex < 0 || columnIndex >= ColumnCount()) return false;
  if (rowIndex > topRow_ + visibleRows_) return false;
  const GridColumn* c = Column(columnIndex);
  const int32_t left = c->x - hOffset_;
  const int32_t right = left + c->width;
  if (left > width_ || right < 0) return false;
  const int32_t top = rowIndex * rowHeight_ - vOffset_;
  rect = owl::TRect(left, top, right, top + rowHeight_ - 1);
  return true;
}

// The column at first keeps its x and those after it are chained to it, so its own position must
// be right before the call.
void GridPane::PlaceColumnsFrom(int32_t first) noexcept {
  for (int32_t i = std::max(first, 0) + 1; i < ColumnCount(); ++i) {
    const GridColumn* previous = Column(i - 1);
    Column(i)->x = previous->x + previous->width + 1;
  }
}

void GridPane::ResetResizeBounds() noexcept {
  leftmostChangedX_ = 0x7FFFFFFF;
  rightmostRightEdge_ = 0;
}

// Starts the bounds that ResizeColumn widens on each call. Seeding the right edge with the present
// one keeps the old extent covered when the columns get narrower.
void GridPane::BeginResizeBounds() noexcept {
  leftmostChangedX_ = 0x7FFFFFFF;
  rightmostRightEdge_ = ColumnCount() > 0 ? Column(ColumnCount() - 1)->Right() : 0;
}

// The new right border is in content coordinates, like GridColumn::x. Widening only pushes later
// columns right; narrowing can squeeze the columns to the left as well.
void GridPane::ResizeColumn(int32_t columnIndex, int32_t right) {
  if (columnIndex < 0 || columnIndex >= ColumnCount()) return;
  int32_t b = right;
  GridColumn* column = Column(columnIndex);
  int32_t changed = columnIndex;  // the leftmost column whose geometry changed
  if (b > column->x + column->width) {
    column->width = b - column->x;
  } else {
    // Walks left until a column can absorb the border. With A at 0, width 50, and B at 51, width
    // 80, both with minimum 20, a border of 60 is below 51 + 20: B shrinks to 20 and b becomes 40,
    // which A takes as its width. PlaceColumnsFrom then puts B at 41.
    for (int32_t k = columnIndex;; --k) {
      GridColumn* c = Column(k);
      if (c->x + c->minimumWidth < b) {
        c->width = b - c->x;
        changed = k;
        break;
      }
      c->width = c->minimumWidth;
      c->x = std::max(b - c->minimumWidth, 0);
      if (b - c->minimumWidth <= 0 || k == 0) {
        // The border cannot go further left: every column keeps at least its minimum width
        // and the columns are laid out again from the first one, so none overlaps another.
        changed = 0;
        // PlaceColumnsFrom doesn't move the column it starts from, so the first one has to be set
        // to 0 here.
        Column(0)->x = 0;
        break;
      }
      b = c->x;
    }
  }
  leftmostChangedX_ = std::min(leftmostChangedX_, Column(changed)->x);
  // Every column after the changed one follows it, with its one-pixel line between.
  PlaceColumnsFrom(changed);
  const GridColumn* last = Column(ColumnCount() - 1);
  // Read after the columns are placed, when the last one has its final x. UpdateOffsets follows
  // because the first visible column may have moved too.
  rightmostRightEdge_ = std::max(rightmostRightEdge_, last->x + last->width);
  UpdateOffsets();
}

int32_t GridPane::TotalColumnsWidth() const noexcept {
  int32_t total = 0;
  for (int32_t i = 0; i < ColumnCount(); ++i) total += Column(i)->width + 1;
  return total;
}

// Adds widths from the right to find the first column at which the rest still fits. Four columns
// of 79 in a 200-pixel pane sum to 80, 160 and 240, so the answer is 2. A last column too wide by
// itself is still returned, and 0 means that all fit.
int32_t GridPane::MaxFirstColumn() const noexcept {
  const int32_t n = ColumnCount();
  int32_t sum = 0;
  for (int32_t i = n - 1; i >= 0; --i) {
    sum += Column(i)->width + 1;
    if (sum > width_) return i == n - 1 ? i : i + 1;
  }
  return 0;
}

// Counts columns that fit completely, line included; one cut off at the right edge doesn't count.
int32_t GridPane::VisibleColumnCount() const noexcept {
  const int32_t n = ColumnCount();
  int32_t sum = 0;
  int32_t count = 0;
  for (int32_t i = firstColumn_; i < n; ++i) {
    sum += Column(i)->width + 1;
    if (sum > width_) break;
    ++count;
  }
  if (count == 0 && firstColumn_ == 0 && n > 0) return 1;
  return count;
}

// Gives the smallest first column that keeps columnIndex fully in view, or columnIndex itself if
// nothing more fits. The index must be valid, as it isn't checked.
int32_t GridPane::FirstColumnShowing(int32_t columnIndex) const noexcept {
  int32_t first = columnIndex;
  int32_t sum = Column(columnIndex)->width + 1;
  while (first > 0 && sum + Column(first - 1)->width + 1 <= width_) {
    --first;
    sum += Column(first)->width + 1;
  }
  return first;
}

// Both offsets are cached from firstColumn_, topRow_, the column positions and the row height, so
// this has to run after a change to them, or painting and hit testing use stale positions.
void GridPane::UpdateOffsets() noexcept {
  hOffset_ = (firstColumn_ >= 0 && firstColumn_ < ColumnCount()) ? Column(firstColumn_)->x : 0;
  vOffset_ = topRow_ * rowHeight_;
}

// Neither clamps nor repaints; SetFirstColumn does both around it.
void GridPane::SetFirstColumnIndex(int32_t columnIndex) noexcept {
  firstColumn_ = columnIndex;
  UpdateOffsets();
}

void GridPane::SetFirstColumn(int32_t columnIndex) {
  if (columnIndex < 0) columnIndex = 0;
  if (columnIndex == firstColumn_ || columnIndex >= ColumnCount()) return;
  const int32_t target = std::min(MaxFirstColumn(), columnIndex);
  const int32_t oldX = hOffset_;
  SetFirstColumnIndex(target);
  const int32_t newX = hOffset_;
  // A shift smaller than the pane leaves pixels that can be moved: going from offset 80 to 160
  // scrolls by -80. From a full pane width on nothing can be reused, so everything is repainted.
  if (std::abs(oldX - newX) < width_) {
    grid_->ScrollPanePixels(this, oldX - newX, 0);
  } else {
    Invalidate(true);
  }
  UpdateWindow();
}

// ---------------------------------------------------------------------------------------------
// Hit testing

bool GridPane::OnCells(const owl::TPoint& p, bool inclusive) const noexcept {
  if (ColumnCount() == 0) return false;
  const GridColumn* last = Column(ColumnCount() - 1);
  // Both edges are turned from content into client coordinates to compare with the mouse point.
  // Only the right and bottom limits are tested.
  const int32_t right = last->x + last->width - hOffset_;
  const int32_t bottom = rowCount_ * rowHeight_ - vOffset_;
  return inclusive ? (p.x <= right && p.y <= bottom) : (p.x < right && p.y < bottom);
}

// Adds the scroll offset before dividing: offset 160 and y 40 with 16-pixel rows give 12.
// Truncation goes toward zero, so a y a few pixels above the first row still gives 0. There is no
// upper limit, so callers bound the result where they need to.
int32_t GridPane::RowIndexAt(int32_t y) const noexcept {
  return static_cast<int32_t>(std::trunc((static_cast<double>(vOffset_) + y) / rowHeight_));
}

// Turns zero-based indices into the grid's origin-based numbers, without a range check.
GridCell GridPane::CellAt(int32_t rowIndex, int32_t columnIndex) const noexcept {
  return {GridIndex::FromIndex(rowIndex, grid_->RowOrigin()), GridIndex::FromIndex(columnIndex, grid_->ColumnOrigin())};
}

int32_t GridPane::RightModifierFlags() const noexcept {
  int32_t flags = GridSelection::kRight;
  if (::GetAsyncKeyState(VK_LCONTROL) < 0) flags |= GridSelection::kCtrl;
  if (::GetAsyncKeyState(VK_LSHIFT) < 0) flags |= GridSelection::kShift;
  return flags;
}

// ---------------------------------------------------------------------------------------------
// Painting

void GridPane::Paint(owl::TDC& dc, bool, owl::TRect& update) {
  const int32_t w = width_;
  const int32_t h = height_;
  if (w <= 0 || h <= 0) return;
  // The buffer is replaced only when too small in either direction, so shrinking the pane keeps
  // it. It is made from a screen DC because a bitmap compatible with a fresh memory DC would be
  // monochrome.
  if (!backBuffer_ || backBuffer_->Width() < w || backBuffer_->Height() < h) {
    owl::TScreenDC screen;
    backBuffer_ = std::make_unique<owl::TBitmap>(screen, w, h);
  }
  owl::TMemoryDC memory(*backBuffer_);
  {
    owl::TBrush white(owl::TColor(RGB(255, 255, 255)));
    memory.FillRect(owl::TRect(0, 0, w, h), white);
  }
  const int32_t n = ColumnCount();
  if (n == 0) return;
  int32_t firstColumn = ColumnAtX(update.left);
  int32_t lastColumn = ColumnAtX(update.right);
  // With offset 160, 16-pixel rows and an update from 20 to 50, the first row is 11 and cursorEnd
  // is 14 + 1 = 15. cursorEnd may pass the data, so that lines can continue there, while drawEnd
  // stops at the row count.
  const int32_t firstRow = static_cast<int32_t>(std::floor((static_cast<double>(vOffset_) + update.top) / rowHeight_));
  const int32_t cursorEnd =
      static_cast<int32_t>(std::ceil((static_cast<double>(vOffset_) + update.bottom) / rowHeight_)) + 1;
  const int32_t drawEnd = std::min(cursorEnd, rowCount_);

  GridRenderer* renderer = renderer_ ? renderer_ : grid_;
  renderer->BeginPaint();
  const owl::TRect client = GetClientRect();
  owl::TPen linePen(owl::TColor(::GetSysColor(COLOR_3DLIGHT)), 1);
  const int32_t rowOrigin = grid_->RowOrigin();
  const GridRange* range = grid_->Selection() ? &grid_->Selection()->Range() : nullptr;

  for (int32_t position = firstColumn; position <= lastColumn; ++position) {
    GridColumn* column = Column(position);
    const GridIndex number{column->index + grid_->ColumnOrigin(), grid_->ColumnOrigin()};
    grid_->OnColumnPaint(number);
    renderer->BeginColumn({{firstRow + rowOrigin, rowOrigin}, number});
    const int32_t left = column->x - hOffset_;
    const int32_t right = left + column->width;
    // The renderer draws with the same DC, so pen and font are selected again for each column.
    memory.SelectObject(linePen);
    if (gridLines_) {
      memory.MoveTo(right, 0);
      memory.LineTo(right, h);
    }
    const GridIndex from{firstRow + rowOrigin, rowOrigin};
    const GridIndex to{cursorEnd + rowOrigin, rowOrigin};
    std::unique_ptr<RowPosCursor> cursor(column->NewRowCursor(from, to));
    if (grid_->CellFont()) memory.SelectObject(*grid_->CellFont());
    int32_t widest = 0;
    int32_t spare = 0;
    const bool oneByOne = renderer->DrawColumn(memory, {column->index, left, right, client.left, client.right}, *cursor,
                                               {drawEnd + rowOrigin, rowOrigin}, &widest, &spare);
    // The first cursor was handed to DrawColumn, so the walk over the same rows gets a fresh one.
    std::unique_ptr<RowPosCursor> walk(column->NewRowCursor(from, to));
    for (; walk->HasMore(); walk->Next()) {
      if (gridLines_) {
        memory.SelectObject(linePen);
        memory.MoveTo(0, walk->bottom - 1);
        memory.LineTo(client.right, walk->bottom - 1);
      }
      const int32_t rowIndex = walk->row.Index();
      // When DrawColumn returns true, the cells are drawn here one at a time, with the colors set
      // before each. Otherwise this loop adds only the lines. Rows past the data get no cell.
      if (oneByOne && rowIndex < rowCount_ && position < n) {
        const GridCell cell{walk->row, {column->index + grid_->ColumnOrigin(), grid_->ColumnOrigin()}};
        renderer->BeginRow(walk->row);
        renderer->SetCellColors(memory, cell, grid_->GetColumnKind(cell), nullptr);
        const bool selected = range && range->Contains(cell.row.number, cell.column.number);
        renderer->DrawCell(memory, cell, owl::TRect(left, walk->top, right, walk->bottom - 1), selected);
      }
    }
  }
  renderer->EndPaint();
  // The buffer uses client coordinates, so the source point equals the target's corner and only
  // the update area is copied.
  dc.BitBlt(update, memory, update.TopLeft(), SRCCOPY);
  // linePen is destroyed before memory at the end of the scope, and a GDI pen shouldn't be deleted
  // while selected into a DC.
  memory.RestoreObjects();
}

// Paint fills the whole background itself, so reporting it as erased avoids a flash before the
// copy.
bool GridPane::EvEraseBkgnd(HDC) { return true; }

void GridPane::EvSize(owl::uint sizeType, const owl::TSize& size) {
  owl::TWindow::EvSize(sizeType, size);
  width_ = size.cx;
  height_ = size.cy;
  // Integer division counts full rows only: 100 pixels with 16-pixel rows give 6, and the partial
  // seventh is allowed for by callers that add one.
  visibleRows_ = rowHeight_ > 0 ? size.cy / rowHeight_ : 0;
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

void GridPane::EvLButtonDown(owl::uint, const owl::TPoint& point) {
  SetFocus();
  GridSelection* selection = grid_->Selection();
  if (!selection) return;
  if (!OnCells(point, false)) {
    selection->Clear();
    return;
  }
  const int32_t rowIndex = RowIndexAt(point.y);
  const int32_t column = ColumnAtX(point.x);
  const GridCell cell = CellAt(rowIndex, column);
  // The cell is selected before its control opens. Kinds with 0x2 or 0x8 open on a single click,
  // while 0x4 waits for the double-click handler.
  selection->SelectWithKeys(cell);
  if (grid_->GetCellKind(cell) & (0x2 | 0x8)) OpenInPlaceControl(rowIndex, column, 0);
}

void GridPane::EvLButtonUp(owl::uint modKeys, const owl::TPoint& point) {
  if (grid_->rowSelection) return grid_->RowNumbers()->EvLButtonUp(modKeys, point);
  GridSelection* selection = grid_->Selection();
  if (!selection) return;
  // No OnCells test here: the release reaches the selection even when the mouse has left the
  // cells.
  selection->MouseUpWithKeys(CellAt(RowIndexAt(point.y), ColumnAtX(point.x)));
}

void GridPane::EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point) {
  if (grid_->rowSelection) return grid_->RowNumbers()->EvLButtonDblClk(modKeys, point);
  DefaultProcessing();
  GridSelection* selection = grid_->Selection();
  if (!selection || !OnCells(point, true)) return;
  const int32_t position = ColumnAtX(point.x);
  const int32_t column = position < 0 ? -1 : Column(position)->index;
  const GridCell cell = CellAt(RowIndexAt(point.y), column);
  selection->SetRange(GridRange::Single(cell));
  // Windows sends the double-click message in place of the second button press, so the press is
  // passed on from here, along with a release carrying the same flags.
  const int32_t flags = GridSelection::MouseModifiers() + GridSelection::kDoubleClick;
  selection->Select(cell, flags);
  selection->MouseUp(cell, flags);
  if (grid_->editable && (grid_->GetCellKind(cell) & 0x4)) StartEditAt(cell.row.Index(), column);
}

void GridPane::EvRButtonDown(owl::uint, const owl::TPoint& point) {
  SetFocus();
  GridSelection* selection = grid_->Selection();
  if (!selection) return;
  if (OnCells(point, false))
    selection->Select(CellAt(RowIndexAt(point.y), ColumnAtX(point.x)), RightModifierFlags());
  else
    selection->Clear();
}

void GridPane::EvRButtonUp(owl::uint, const owl::TPoint& point) {
  GridSelection* selection = grid_->Selection();
  if (!selection || !OnCells(point, true)) return;
  // The selection is updated first because default processing of this message sends
  // WM_CONTEXTMENU, and EvContextMenu reads the range. Returning early above therefore also means
  // no menu.
  selection->MouseUp(CellAt(RowIndexAt(point.y), ColumnAtX(point.x)), RightModifierFlags());
  DefaultProcessing();
}

void GridPane::EvMouseMove(owl::uint modKeys, const owl::TPoint& point) {
  // In row selection every drag selects whole rows.
  if (grid_->rowSelection) return grid_->RowNumbers()->EvMouseMove(modKeys, point);
  GridSelection* selection = grid_->Selection();
  if (!selection || ColumnCount() == 0) return;
  // A drag below the last row stays on the last row.
  const int32_t rowIndex = std::min(RowIndexAt(point.y), rowCount_ - 1);
  const int32_t position = ColumnAtX(point.x);
  // GetAsyncKeyState reports physical buttons, so with swapped buttons the primary one is
  // VK_RBUTTON.
  const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if (::GetAsyncKeyState(primary) >= 0) return;
  if (::GetAsyncKeyState(VK_LCONTROL) < 0 || ::GetAsyncKeyState(VK_LSHIFT) < 0) return;
  selection->DragWithKeys(CellAt(rowIndex, position));
  // Reaching a column that isn't fully visible moves the view by one: with first column 2 and
  // three full columns, position 5 makes 3 the first.
  if (position >= firstColumn_ + VisibleColumnCount())
    grid_->SetFirstColumn(GridIndex::FromIndex(std::min(firstColumn_ + 1, ColumnCount() - 1), grid_->ColumnOrigin()));
  // With top row 10, 6 visible rows and enough data the last visible row is 15, so a drag to row
  // 16 scrolls down by one.
  const int32_t lastVisible = std::max(topRow_, std::min(rowCount_, topRow_ + visibleRows_)) - 1;
  if (rowIndex > lastVisible) grid_->ScrollRows(1);
}

void GridPane::EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags) {
  if (!grid_->OnKeyDown(key, repeatCount, flags)) DefaultProcessing();
}

void GridPane::EvContextMenu(HWND, int, int) {
  GridSelection* selection = grid_->Selection();
  if (!grid_->actionHandler || !grid_->menuSource || !selection || !selection->Range().IsSingleCell()) return;
  const GridRange& range = selection->Range();
  const GridCell cell{range.rowStart, range.columnStart};
  const UINT chosen = TrackMenuSourceItems(
      *grid_->menuSource, TableView::MakeCellAddress(cell.column.number, cell.row.number), GetParentH());
  // Zero means nothing was chosen; item numbers start at 1, so a result of 3 is reported as 2.
  if (chosen) grid_->OnMenuCommand(2, cell, static_cast<int32_t>(chosen) - 1);
}

// A handler receives its message only if it has an entry here.
DEFINE_RESPONSE_TABLE1(GridPane, owl::TWindow)
  EV_WM_SIZE,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_RBUTTONDOWN,
  EV_WM_RBUTTONUP,
  EV_WM_MOUSEMOVE,
  EV_WM_KEYDOWN,
  EV_WM_ERASEBKGND,
  EV_WM_CONTEXTMENU,
END_RESPONSE_TABLE;

}  // namespace TVF_Grid

// ---------------------------------------------------------------------------------------------
// In-place controls

namespace TVF_Grid {

// CloseInPlace resets controlClass_ first, which makes this false while the window still exists.
// The IsWindow test covers a window destroyed by other means.
bool GridPane::IsEditing() const noexcept {
  return controlClass_ && control_ && control_->Handle() && ::IsWindow(control_->Handle());
}

bool GridPane::OpenInPlaceControl(int32_t rowIndex, int32_t column, unsigned key) {
  // A double-click in the open control opens the next one from the alias's own handler: the
  // closed aliases then wait for a later opening.
  if (aliasMessages_ == 0) {
    // Deleting these while one of them is handling a message would free an object under its own
    // running method.
    retiredControls_.clear();
    retiredAliases_.clear();
  }
  if (column < 0 || column >= ColumnCount()) return false;
  if (rowIndex < topRow_ || rowIndex > topRow_ + visibleRows_) return false;
  const GridColumn* c = Column(column);
  const int32_t left = c->x - hOffset_;
  const int32_t right = left + c->width;
  if (left > width_ || right < 0) return false;
  const int32_t top = rowIndex * rowHeight_ - vOffset_;
  owl::TRect rect(left, top, right, top + rowHeight_ - 1);

  const GridCell cell = CellAt(rowIndex, column);
  cellData_.reset(grid_->CreateCellData(cell));
  const DWORD kind = grid_->GetCellKind(cell);
  // Kinds with 0x8 open even when the grid isn't editable.
  if (!grid_->editable && !(kind & 0x8)) return false;
  controlClass_ = std::make_unique<GridText>();
  if (kind & 0x80) {
    if (auto* text = dynamic_cast<CellStringData*>(cellData_.get())) text->SetText(ORV::String());
  }
  if (kind & 0x8) {
    if (GridSelection* selection = grid_->Selection()) selection->InvalidatePress();
    controlClass_ = std::make_unique<GridStringList>(grid_->ChoiceTexts());
  }
  control_.reset(controlClass_->CreateControl(this, cellData_.get()));
  if (!control_ || !control_->CreateWindowFor(GetHandle())) {
    // Drops the control, its class and the cell data, so that a failed opening doesn't count as
    // editing.
    CloseInPlace();
    return false;
  }
  const HWND window = control_->Handle();
  alias_ = std::make_unique<ControlAlias>(this, window, column, rowIndex);
  if (const owl::TFont* font = grid_->CellFont())
    ::SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font->GetHandle()), 0);
  ::SetFocus(window);
  editColumn_ = column;
  editRow_ = rowIndex;
  ::ShowWindow(window, SW_SHOW);
  if (control_->IsComboBox()) {
    // The selection field fits the cell; the list opens below it, five rows deep.
    const int32_t height = rect.Height();
    ::SendMessageW(window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - 4);
    ::SendMessageW(window, CB_SETITEMHEIGHT, 0, height);
    // For a combo box the window height includes the dropped list. A 16-pixel row gives a height
    // of 15, so the field is 11 and the window 75.
    rect.bottom = rect.top + 5 * height;
  }
  ::MoveWindow(window, rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
  // The control must hold its text before the selection is set. An edit then has everything
  // selected, so typing replaces it; a start character replaces it at once, with the caret behind
  // it.
  control_->Transfer(false);
  if (control_->IsEdit()) {
    ::SendMessageW(window, EM_SETSEL, 0, -1);
    if (const wchar_t start = InPlaceStartChar(key)) {
      const wchar_t text[2] = {start, 0};
      ::SetWindowTextW(window, text);
      ::SendMessageW(window, EM_SETSEL, 1, 1);
    }
  }
  const GridIndex next = GridIndex::FromIndex(rowIndex + 1, grid_->RowOrigin());
  if (!grid_->IsRowVisible(next)) grid_->ScrollRowIntoView(next);
  // The edited column is brought into view without leaving it at the left.
  grid_->ScrollColumnIntoView(column);
  return true;
}

void GridPane::CommitInPlace() {
  // Hiding and destroying the window moves the focus, which can lead back here. The guard lasts
  // for the whole method, so a nested call, even from OnCellEdited, returns at once.
  if (commitGuard_) return;
  ORV::ReentryGuard guard(commitGuard_);
  if (IsEditing()) {
    const int32_t column = (editColumn_ >= 0 && editColumn_ < ColumnCount()) ? Column(editColumn_)->index : -1;
    const int32_t row = editRow_;
    // Row, column and text are copied before CloseInPlace, which releases the cell data.
    // OnCellEdited runs afterwards, when IsEditing is already false.
    const ORV::String text = cellData_ ? cellData_->GetText() : ORV::String();
    ::ShowWindow(control_->Handle(), SW_HIDE);
    CloseInPlace();
    grid_->OnCellEdited({{row + grid_->RowOrigin(), grid_->RowOrigin()}, {column + grid_->ColumnOrigin(), grid_->ColumnOrigin()}},
                        text);
    SetFocus();
  }
}

void GridPane::StartEditAt(int32_t rowIndex, int32_t column) {
  if (IsEditing()) {
    control_->Transfer(true);
    CommitInPlace();
  }
  // The limits are checked after the commit, because handling the edit may change the rows or
  // columns.
  if (rowIndex >= 0 && rowIndex < rowCount_ && column >= 0 && column < ColumnCount())
    OpenInPlaceControl(rowIndex, column, 0);
}

void GridPane::CloseInPlace() noexcept {
  // The alias and the control may be handling their own message now: their windows go at
  // once, the objects at the next opening.
  // The pane stops editing before the window goes, so that the focus leaving it commits nothing.
  if (alias_) retiredAliases_.push_back(std::move(alias_));
  controlClass_.reset();
  if (control_) {
    // The control moves to the retired list before DestroyWindow, so control_ is already empty
    // when the messages of that call arrive, and the object outlives them.
    retiredControls_.push_back(std::move(control_));
    if (const HWND window = retiredControls_.back()->Handle(); window && ::IsWindow(window)) ::DestroyWindow(window);
  }
  // The control was created with a raw pointer to this data, so it is released only after the
  // window is gone.
  cellData_.reset();
}

}  // namespace TVF_Grid
