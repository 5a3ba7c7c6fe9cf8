// The grid's selection: presses, drags, releases, ranges set by keys or the manager, and the
// notifications to the client.
#include "tableview/grid/grid_selection.h"

#include <vector>

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

// Turns presses, drags and ranges set from outside into one selected rectangle with exclusive
// ends, and reports it to the grid's action handler. Select stores the press cell and usually the
// anchor, DragTo moves the edges relative to the press cell, and MouseUp reports the result and
// ends the press. Shift extends from the anchor, while Ctrl grows the existing rectangle.
// Notifications of a new range go through Changed, which also closes the in-place control and
// repaints the grid.
int32_t GridSelection::MouseModifiers() {
  int32_t flags = 0;
  // A negative result means the high bit is set, so the key is down at this moment, whatever the
  // state was when the mouse message was queued.
  if (::GetAsyncKeyState(VK_LSHIFT) < 0) flags |= kShift;
  if (::GetAsyncKeyState(VK_LCONTROL) < 0) flags |= kCtrl;
  return flags;
}

// Ten rows with origin 1 give 1 to 11, the end being exclusive. With no rows, start equals end and
// the range is not valid.
GridRange GridSelection::AllRows(const GridIndex& column) const noexcept {
  const int32_t origin = grid_->RowOrigin();
  return {{origin, origin},
          {origin + grid_->Pane()->RowCount(), origin},
          column,
          {column.number + 1, column.origin}};
}

GridRange GridSelection::AllColumns(const GridIndex& row) const noexcept {
  const int32_t origin = grid_->ColumnOrigin();
  return {row, {row.number + 1, row.origin}, {origin, origin}, {origin + grid_->Pane()->ColumnCount(), origin}};
}

namespace {

// The span from a to b, both included.
void SpanRows(GridRange& r, const GridIndex& a, const GridIndex& b) {
  // The two cells may come in either order: anchor 5 and cell 3 give start 3 and end 6.
  const bool aFirst = a.number <= b.number;
  r.rowStart = aFirst ? a : b;
  const GridIndex& last = aFirst ? b : a;
  r.rowEnd = {last.number + 1, last.origin};
}
void SpanColumns(GridRange& r, const GridIndex& a, const GridIndex& b) {
  const bool aFirst = a.number <= b.number;
  r.columnStart = aFirst ? a : b;
  const GridIndex& last = aFirst ? b : a;
  r.columnEnd = {last.number + 1, last.origin};
}

}  // namespace

// Returns 1 when the range changed. The press cell is stored in any case, since DragTo needs it.
int32_t GridSelection::Select(const GridCell& cell, int32_t flags) {
  fromClick_ = true;
  press_ = cell;
  const GridRange old = range_;
  const bool shift = (flags & kShift) != 0;
  const bool ctrl = (flags & kCtrl) != 0;
  // Header positions have number 0 under an origin of 1, so they pass IsValid and are told apart
  // only by this comparison.
  const bool rowValid = cell.row.IsValid() && cell.row.number >= grid_->RowOrigin();
  const bool columnValid = cell.column.IsValid() && cell.column.number >= grid_->ColumnOrigin();

  if (!rowValid) {
    // A column header.
    if (!rowSelection_ && columnValid) {
      GridRange r = AllRows(cell.column);
      if (shift) {
        // A Shift press without an earlier anchor makes the pressed position the anchor. Otherwise
        // the anchor stays put, so repeated Shift presses pivot around the same corner.
        if (!anchor_.column.IsValid()) anchor_ = cell;
        SpanColumns(r, anchor_.column, cell.column);
      } else {
        anchor_ = cell;
        if (ctrl) {
          // The selection is a single rectangle, so Ctrl also takes in what lies between: columns
          // 2 and 3 plus a press on 5 selects 2 to 5.
          r = old;
          r.IncludeColumn(cell.column);
        }
      }
      range_ = r;
    }
  } else if (!columnValid || rowSelection_) {
    // A row header, or any cell in row selection.
    GridRange r = AllColumns(cell.row);
    if (shift) {
      if (!anchor_.row.IsValid()) anchor_ = cell;
      SpanRows(r, anchor_.row, cell.row);
    } else {
      anchor_ = cell;
      if (ctrl) {
        r = old;
        r.IncludeRow(cell.row);
      }
    }
    range_ = r;
  } else {
    // A data cell.
    GridRange r = GridRange::Single(cell);
    if (shift) {
      if (!anchor_.row.IsValid() || !anchor_.column.IsValid()) anchor_ = cell;
      SpanRows(r, anchor_.row, cell.row);
      SpanColumns(r, anchor_.column, cell.column);
    } else {
      anchor_ = cell;
      if (ctrl) {
        r = old;
        r.IncludeRow(cell.row);
        // IncludeRow does nothing on an empty range; Extend then turns it into the pressed cell,
        // and otherwise adds the column.
        r.Extend(cell);
      }
    }
    range_ = r;
  }

  if (range_.Equals(old)) return 0;
  // Larger ranges are not reported here; MouseUp does that when the button is released.
  if (range_.IsSingleCell()) Changed();
  return 1;
}

int32_t GridSelection::DragTo(const GridCell& cell, int32_t) {
  // No press is pending, so the pointer is just passing over.
  if (!press_.row.IsValid() && !press_.column.IsValid()) return 0;
  const GridRange old = range_;
  const bool rowValid = cell.row.IsValid() && cell.row.number >= grid_->RowOrigin();
  const bool columnValid = cell.column.IsValid() && cell.column.number >= grid_->ColumnOrigin();
  // Rows follow whenever the pointer is over a row (with or without a valid column); over the
  // column headers only the columns change.
  if (rowValid) {
    // Only the edge on the pointer's side of the press row moves. From a press on row 5, a drag to
    // 8 sets the end to 9; back on row 5 both edges close around it.
    if (cell.row.number < press_.row.number) {
      range_.rowStart = cell.row;
    } else if (cell.row.number > press_.row.number) {
      range_.rowEnd = {cell.row.number + 1, cell.row.origin};
    } else {
      range_.rowStart = cell.row;
      range_.rowEnd = {cell.row.number + 1, cell.row.origin};
    }
  }
  if (!rowSelection_ && columnValid) {
    if (cell.column.number < press_.column.number) {
      range_.columnStart = cell.column;
    } else if (cell.column.number > press_.column.number) {
      range_.columnEnd = {cell.column.number + 1, cell.column.origin};
    } else {
      range_.columnStart = cell.column;
      range_.columnEnd = {cell.column.number + 1, cell.column.origin};
    }
  }
  if (range_.Equals(old)) return 0;
  // Unlike Select, this reports each change of the range, whatever its size.
  Changed();
  return 1;
}

bool GridSelection::MouseUp(const GridCell& cell, int32_t flags) {
  // The reported bits differ from the input flags: right is 4, double-click 2 and a plain release
  // 1. Right wins over double-click.
  const int32_t bit = (flags & kRight) ? 4 : (flags & kDoubleClick) ? 2 : 1;
  ITableUserActionHandler* handler = grid_->actionHandler;
  const DWORD kind = static_cast<DWORD>(grid_->actionKind) + static_cast<DWORD>(bit);
  if (handler) {
    if (range_.IsSingleCell())
      handler->CellActivated(kind, TableView::MakeCellAddress(cell.column.number, cell.row.number));
    else if (range_.IsValid())
      Changed();
    // A release over a column header is also reported as an activation, after the range itself.
    const bool header = !cell.row.IsValid() || cell.row.number < grid_->RowOrigin();
    if (header) handler->CellActivated(kind, TableView::MakeCellAddress(cell.column.number, cell.row.number));
  }
  press_ = {};
  return false;
}

bool GridSelection::SetRange(GridRange range) {
  // In row selection the caller's columns are replaced by the full width, before the comparison,
  // so that the same rows count as unchanged.
  if (rowSelection_) {
    const int32_t origin = grid_->ColumnOrigin();
    range.columnStart = {origin, origin};
    range.columnEnd = {origin + grid_->Pane()->ColumnCount(), origin};
  }
  if (range.Equals(range_)) return false;
  range_ = range;
  Changed();
  // A single cell becomes the corner for later Shift extensions; a larger range leaves the anchor
  // as it was.
  if (range_.IsSingleCell()) anchor_ = {range_.rowStart, range_.columnStart};
  return true;
}

void GridSelection::Clear() {
  press_ = {};
  anchor_ = {};
  // Clearing an empty selection sends no notification.
  if (range_.IsValid()) {
    range_ = GridRange::Empty();
    Changed();
  }
}

void GridSelection::Changed() {
  if (GridPane* pane = grid_->Pane()) pane->CloseInPlace();
  grid_->InvalidateAll();
  if (ITableUserActionHandler* handler = grid_->actionHandler) {
    const DWORD kind = static_cast<DWORD>(grid_->actionKind);
    if (range_.IsValid()) {
      std::vector<TableView::SelectionRange> records;
      // One record for each column, all with the same rows and an exclusive row end: columns 2 and
      // 3 over rows 1 to 10 give {2, 1, 11} and {3, 1, 11}.
      for (int32_t c = range_.columnStart.number; c < range_.columnEnd.number; ++c)
        records.push_back({c, range_.rowStart.number, range_.rowEnd.number});
      handler->SelectionChanged(kind | (fromClick_ ? 1u : 0u), records.data(), static_cast<int32_t>(records.size()));
    } else {
      // An empty selection is sent as one record of zeros, not as a count of 0.
      const TableView::SelectionRange none{0, 0, 0};
      handler->SelectionChanged(kind, &none, 1);
    }
  }
  // Cleared once reported, so that a later change by key or by the manager does not carry the
  // click bit.
  fromClick_ = false;
}

}  // namespace TVF_Grid
