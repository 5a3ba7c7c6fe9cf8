// Keyboard navigation of the event grid.
#include <algorithm>

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

namespace {

// GetKeyState sets the high bit of its SHORT result while a key is held, so a negative value means
// Shift is down.
bool Shifted() { return ::GetKeyState(VK_SHIFT) < 0; }

}  // namespace

// Returns true when the key was used up; on false, GridPane::EvKeyDown passes it to default
// processing. Row and column numbers here include the grid's origin, and the end of a range is
// exclusive: with origin 1 and 10 rows the numbers run from 1 to 10 and rowEnd can reach 11.
bool EventGridControl::OnKeyDown(owl::uint key, owl::uint, owl::uint) {
  GridPane* pane = Pane();
  GridSelection* selection = Selection();
  if (!pane || !selection) return false;
  const int32_t rows = pane->RowCount();
  const int32_t columns = pane->ColumnCount();
  const int32_t ro = RowOrigin();
  const int32_t co = ColumnOrigin();
  const int32_t top = pane->TopRow();
  const int32_t shownEnd = std::min(rows, top + pane->VisibleRows());
  // The min and max keep the pair ordered even when the top row lies past the data: top 12 with 10
  // rows gives ro + 10 and ro + 12, so the page size taken from them is never negative.
  const int32_t firstVisible = ro + std::min(top, shownEnd);
  const int32_t visibleEnd = ro + std::max(top, shownEnd);

  if (columns == 0 && (key == VK_LEFT || key == VK_RIGHT)) return true;
  // Without rows lastRow would be ro - 1, and the clamps below would yield a row before the first
  // one, so these keys end here.
  if (rows == 0) {
    switch (key) {
      case VK_TAB: case VK_RETURN: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT:
      case VK_END: case VK_HOME: case VK_UP: case VK_DOWN:
        return true;
      default: break;
    }
  }
  if (pane->IsEditing()) {
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
    // Tab and Return transfer the control first, because CommitInPlace takes its text from the
    // cell data. Escape skips the transfer and closes with the text that the data already holds.
    if (key != VK_ESCAPE) pane->InPlaceControl()->Transfer(true);
    pane->CommitInPlace();
    return true;
  }

  GridRange range = selection->Range();
  const bool valid = range.IsValid();
  // The key is rewritten before the switch, so Tab on such a cell runs the whole VK_DOWN case, its
  // Shift branch included.
  if (key == VK_TAB && range.IsSingleCell() && (GetCellKind({range.rowStart, range.columnStart}) & 0x800)) key = VK_DOWN;
  const bool shift = Shifted();
  const GridCell current = selection->Anchor();
  const int32_t lastRow = ro + rows - 1;
  const int32_t lastColumn = co + columns - 1;

  switch (key) {
    case VK_RIGHT:
    case VK_TAB:
      if (!valid || rowSelection) {
        ScrollColumns(1);
        return true;
      }
      if (shift) {
        // columnEnd is exclusive, so it may grow to lastColumn + 1. With columns 1 to 5, an end of
        // 5 becomes 6 and takes in column 5, whose index is the new end's index less one.
        if (range.columnEnd.number <= lastColumn) {
          ++range.columnEnd.number;
          selection->SetRange(range);
          ScrollColumnIntoView(range.columnEnd.Index() - 1);
        }
      } else {
        const GridIndex column{std::min(current.column.number + 1, lastColumn), co};
        selection->SetRange(GridRange::Single({current.row, column}));
        if (!IsColumnVisible(column)) SetFirstColumn(column);
      }
      return true;
    case VK_LEFT:
      if (!valid || rowSelection) {
        ScrollColumns(-1);
        return true;
      }
      if (shift) {
        if (range.columnStart.number > co) {
          --range.columnStart.number;
          selection->SetRange(range);
        }
      } else {
        const GridIndex column{std::max(current.column.number - 1, co), co};
        selection->SetRange(GridRange::Single({current.row, column}));
        if (!IsColumnVisible(column)) SetFirstColumn(column);
      }
      return true;
    case VK_DOWN:
    case VK_RETURN: {
      if (!valid) {
        ScrollRows(1);
        return true;
      }
      GridIndex shown;
      if (shift) {
        if (range.rowEnd.number <= lastRow) {
          ++range.rowEnd.number;
          selection->SetRange(range);
        }
        shown = range.rowEnd;
      } else if (rowSelection) {
        // Row selection moves a one-row range from its start row, not from the anchor, and keeps
        // the column bounds.
        const GridIndex row{std::min(range.rowStart.number + 1, lastRow), ro};
        selection->SetRange({row, {row.number + 1, ro}, range.columnStart, range.columnEnd});
        shown = row;
      } else {
        const GridIndex row{std::min(current.row.number + 1, lastRow), ro};
        selection->SetRange(GridRange::Single({row, current.column}));
        shown = row;
      }
      if (!IsRowVisible(shown)) ScrollRowIntoView(shown);
      return true;
    }
    case VK_UP: {
      if (!valid) {
        ScrollRows(-1);
        return true;
      }
      if (shift) {
        if (range.rowStart.number > ro) {
          --range.rowStart.number;
          selection->SetRange(range);
        }
      } else if (rowSelection) {
        const GridIndex row{std::max(range.rowStart.number - 1, ro), ro};
        selection->SetRange({row, {row.number + 1, ro}, range.columnStart, range.columnEnd});
      } else {
        const GridIndex row{std::max(current.row.number - 1, ro), ro};
        selection->SetRange(GridRange::Single({row, current.column}));
      }
      // The range is read again after SetRange, so that the start row is the new one whichever
      // branch ran.
      const GridIndex start = selection->Range().rowStart;
      if (!IsRowVisible(start)) ScrollToRow(start);
      return true;
    }
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END: {
      // With ro 1, top row 20 and 10 visible rows, the view is 21 up to 31: Page Up goes to 11 and
      // Page Down to 31, the first row below the view.
      int32_t target = 0;
      if (key == VK_PRIOR) target = std::max(firstVisible - (visibleEnd - firstVisible), ro);
      if (key == VK_NEXT) target = std::min(visibleEnd, lastRow);
      if (key == VK_HOME) target = ro;
      if (key == VK_END) target = ro + rows;
      // Without Shift these four keys only scroll and leave the selection as it is.
      if (valid && shift) {
        if (key == VK_HOME) {
          range.rowStart = {ro, ro};
        } else if (key == VK_END) {
          range.rowEnd = {ro + rows, ro};
        } else {
          range.Extend({{target, ro}, range.columnStart});
        }
        selection->SetRange(range);
      }
      ScrollToRow({target, ro});
      return true;
    }
    case VK_ESCAPE:
      selection->Clear();
      return true;
    case VK_DELETE:
    case VK_BACK:
      if (valid) ClearSelectedCells();
      return true;
    default:
      // A key that opens the in-place control is passed along as its possible first character. The
      // result is still false, so default processing follows.
      if (range.IsSingleCell() && (GetCellKind({range.rowStart, range.columnStart}) & (0x2 | 0x4 | 0x8)))
        pane->OpenInPlaceControl(range.rowStart.Index(), range.columnStart.Index(), key);
      return false;
  }
}

// Needs a selection object, which OnKeyDown has checked. The range is copied, so a selection
// change made while cells are cleared can't alter the loop bounds.
void EventGridControl::ClearSelectedCells() {
  const GridRange range = Selection()->Range();
  const bool single = range.IsSingleCell();
  for (int32_t r = range.rowStart.number; r < range.rowEnd.number; ++r) {
    for (int32_t c = range.columnStart.number; c < range.columnEnd.number; ++c) {
      // A lone cell gets 1. In a block each cell gets 8, the first 2 more and the last 4 more, so
      // a 2 by 2 block sends 10, 8, 8, 12 and the receiver can tell where the run starts and ends.
      int32_t flags = 1;
      if (!single) {
        flags = 8;
        if (r == range.rowStart.number && c == range.columnStart.number) flags += 2;
        if (r == range.rowEnd.number - 1 && c == range.columnEnd.number - 1) flags += 4;
      }
      ClearCell(flags, {{r, range.rowStart.origin}, {c, range.columnStart.origin}});
    }
  }
}

}  // namespace TVF_Grid
