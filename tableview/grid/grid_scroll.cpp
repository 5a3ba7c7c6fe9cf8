// Scrolling of the grid control: rows, columns, the visibility tests and the scroll bars.
#include <algorithm>
#include <cstdlib>

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

// Moves the grid's view by whole rows and columns and keeps the pane, the row numbers, the title
// bar and both scroll bars in step. Requests are turned from origin-based numbers into zero-based
// indexes and clamped, and the pane then holds the resulting top row and first column, which the
// other methods read back. The vertical bar counts rows while the horizontal bar counts pixels.
// Its line magnitude holds the width of the columns in view, as set by UpdateHScrollRange, and
// HScrollTo and HScrollFraction rely on that.
void GridControl::SetRowCount(const GridIndex& count) {
  const int32_t newCount = count.number - count.origin;
  const int32_t oldCount = pane_->RowCount();
  if (newCount == oldCount) return;
  pane_->SetRowCountValue(newCount);
  const int32_t h = pane_->RowHeight();
  if (pane_->GetHandle()) {
    // Only the strip between the two row ends is erased. Going from 10 rows to 7 at height 20 and
    // offset 0 gives 140 to 220, one row past the old end.
    const int32_t top = std::min(newCount, oldCount) * h - pane_->VOffset();
    if (top <= pane_->Height()) {
      const int32_t bottom = h * (std::max(newCount, oldCount) + 1) - pane_->VOffset();
      if (bottom >= 0) pane_->InvalidateRect(owl::TRect(0, top, pane_->Width(), bottom), true);
    }
  }
  // The top row must move when fewer than a page of rows remains below it. With top 20, 10 visible
  // and 25 rows left, 15 is below 20 and the view goes back to index 10. ScrollToRow reads the new
  // count from the pane, so the count is stored first.
  if (newCount - pane_->VisibleRows() < pane_->TopRow())
    ScrollToRow(GridIndex::FromIndex(std::max(pane_->TopRow() - pane_->VisibleRows(), 0), rowOrigin_));
  UpdateVScrollRange();
  UpdateScrollBars(true);
}

void GridControl::ScrollToRow(const GridIndex& row) {
  if (row.origin < 0 || row.number < row.origin) return;
  const int32_t index = row.Index();
  const int32_t count = pane_->RowCount();
  const int32_t visible = pane_->VisibleRows();
  if (index != pane_->TopRow() && pane_->FirstColumn() < pane_->ColumnCount()) {
    // A target past the end is pulled back until the last page is full: index 95 of 100 rows with
    // 10 visible becomes 90. With fewer rows than fit, it becomes 0.
    int32_t target = count < index ? count - 1 : index;
    if (count - target < visible) target = std::max(0, count - visible);
    if (target != pane_->TopRow()) {
      // The old offset has to be read before UpdateOffsets replaces it. An offset going from 100
      // to 160 gives dy -60, which moves the picture up; a jump of a pane height or more repaints
      // everything instead.
      const int32_t oldOffset = pane_->VOffset();
      pane_->SetTopRow(target);
      pane_->UpdateOffsets();
      const int32_t dy = oldOffset - pane_->VOffset();
      if (std::abs(dy) < pane_->Height())
        ScrollPanePixels(pane_, 0, dy);
      else if (pane_->GetHandle())
        pane_->Invalidate(true);
    }
  }
  vScroll_->SetPosition(pane_->TopRow(), true);
  // The row numbers are compared with the top row they last painted, not with the pane's earlier
  // one, so they catch up even when the pane itself did not move in this call.
  const int32_t difference = rowNumbers_->paintedTopRow - pane_->TopRow();
  if (difference != 0) {
    if (std::abs(difference) < visible)
      ScrollPanePixels(rowNumbers_, 0, difference * pane_->RowHeight());
    else if (rowNumbers_->GetHandle())
      rowNumbers_->Invalidate(true);
    if (rowNumbers_->GetHandle()) rowNumbers_->UpdateWindow();
  }
}

void GridControl::ScrollRowIntoView(const GridIndex& row) {
  if (row.number < 0 || row.origin < 0) return;
  const int32_t top = pane_->TopRow();
  // One less than the number of rows now in view. With 100 rows, top 0 and 10 visible it is 9, so
  // row number 50 puts number 41 at the top and 50 on the last line.
  const int32_t span = std::abs(top - std::min(pane_->RowCount(), top + pane_->VisibleRows())) - 1;
  if (row.Index() < span)
    ScrollToRow({row.origin, row.origin});
  else
    ScrollToRow({row.number - span, row.origin});
}

// A step that would pass above the first row is dropped, not shortened: origin 1, top 2 and delta
// -5 give -2 and nothing moves. The lower end is clamped by ScrollToRow.
void GridControl::ScrollRows(int32_t delta) {
  const int32_t number = rowOrigin_ + pane_->TopRow() + delta;
  if (number < rowOrigin_) return;
  ScrollToRow({number, rowOrigin_});
}

void GridControl::SetFirstColumn(const GridIndex& column) {
  const int32_t count = pane_->ColumnCount();
  if (count == 0 || column.origin < 0) return;
  const int32_t number = std::clamp(column.number, column.origin, count + column.origin - 1);
  const int32_t index = number - column.origin;
  if (index == pane_->FirstColumn()) return;
  pane_->SetFirstColumn(index);
  // The bar's position is the column's x in pixels, not its index.
  hScroll_->SetPosition(pane_->Column(pane_->FirstColumn())->x, true);
  if (titleBar_->GetHandle()) titleBar_->Invalidate(true);
  OnFirstColumnChanged(GridIndex::FromIndex(pane_->FirstColumn(), columnOrigin_));
}

// Returns the current first column when nothing moves, and 0 after a move.
int32_t GridControl::ScrollColumns(int32_t delta) {
  const int32_t count = pane_->ColumnCount();
  const int32_t first = pane_->FirstColumn();
  if (count == 0) return first;
  const int32_t target = std::clamp(columnOrigin_ + first + delta, columnOrigin_, count + columnOrigin_ - 1);
  if (target == columnOrigin_ + first) return first;
  SetFirstColumn({target, columnOrigin_});
  return 0;
}

void GridControl::ScrollColumnIntoView(int32_t columnIndex) {
  const int32_t count = pane_->ColumnCount();
  if (columnIndex < 0 || columnIndex >= count) return;
  const int32_t first = pane_->FirstColumn();
  if (columnIndex < first) {
    SetFirstColumn(GridIndex::FromIndex(columnIndex, columnOrigin_));
    return;
  }
  if (columnIndex < first + pane_->VisibleColumnCount()) return;  // fully visible already
  const int32_t target = pane_->FirstColumnShowing(columnIndex);
  // Columns to the left were handled above, so only a move to the right is accepted here.
  if (target > first) SetFirstColumn(GridIndex::FromIndex(target, columnOrigin_));
}

void GridControl::HScrollTo(int32_t position, bool snap) {
  const int32_t count = pane_->ColumnCount();
  if (count == 0) return;
  // The last column stands when no column's span contains the position.
  int32_t column = count - 1;
  for (int32_t i = 0; i < count; ++i) {
    const GridColumn* c = pane_->Column(i);
    if (c->x <= position && position <= c->x + c->width) {
      column = i;
      break;
    }
  }
  if (position + hScroll_->GetLineMagnitude() >= hScroll_->RangeMax() && column != count - 1) {
    // The shortest tail of columns that fills the pane.
    int32_t sum = 0;
    // With five columns of 100 and a pane of 250, the sums run 101, 202, 303. The third is too
    // wide, so index 3 becomes the first column. If all of them fit, 0 stays.
    column = 0;
    for (int32_t i = count - 1; i >= 0; --i) {
      sum += pane_->Column(i)->width + 1;
      if (sum > pane_->Width()) {
        column = i + 1;
        break;
      }
    }
  }
  if (column != pane_->FirstColumn()) {
    pane_->SetFirstColumn(column);
    if (titleBar_->GetHandle()) titleBar_->Invalidate(true);
    OnFirstColumnChanged(GridIndex::FromIndex(pane_->FirstColumn(), columnOrigin_));
  }
  // Without snap the thumb stays exactly where it was put; with snap it jumps to the left edge of
  // the first visible column.
  hScroll_->SetPosition(snap ? pane_->Column(pane_->FirstColumn())->x : position, true);
}

bool GridControl::IsRowVisible(const GridIndex& row) const {
  const int32_t index = row.Index();
  const int32_t top = pane_->TopRow();
  return top <= index && index < std::min(pane_->RowCount(), top + pane_->VisibleRows());
}

bool GridControl::IsColumnVisible(const GridIndex& column) const {
  const int32_t index = column.Index();
  const int32_t first = pane_->FirstColumn();
  // The upper bound is inclusive, so the column just after the fully visible ones counts too:
  // first 2 with 3 fully visible accepts 2 to 5.
  return first <= index && index <= first + pane_->VisibleColumnCount();
}

bool GridControl::NeedsHScroll() const {
  // While columns are scrolled off to the left the bar stays, whatever the widths, so that the
  // user can get back.
  if (pane_->FirstColumn() != 0) return true;
  return pane_->TotalColumnsWidth() > cellsWidth_ - (vBarShown_ ? vBarWidth_ : 0);
}

void GridControl::UpdateScrollBars(bool relayout) {
  if (!vScroll_->GetHandle()) return;
  const int32_t hb = hBarShown_ ? hBarHeight_ : 0;
  // The horizontal bar takes height from the rows: ten rows of 20 fit in 200, but not in the 183
  // left by a bar of 17. The state used is the one from before this call.
  const bool vNeeded = pane_->TopRow() != 0 || cellsHeight_ - hb < pane_->RowHeight() * pane_->RowCount();
  if (vNeeded != vBarShown_) {
    vBarShown_ = vNeeded;
    vScroll_->ShowWindow(vNeeded ? SW_SHOW : SW_HIDE);
    if (HasSnapBar()) snapBar_->ShowWindow(vNeeded ? SW_SHOW : SW_HIDE);
  }
  if (!hScroll_->GetHandle()) return;
  // Decided after the vertical bar, because NeedsHScroll subtracts that bar's width when it is
  // shown.
  const bool hNeeded = NeedsHScroll() && hBarAllowed_;
  if (hNeeded != hBarShown_) {
    hBarShown_ = hNeeded;
    hScroll_->ShowWindow(hNeeded ? SW_SHOW : SW_HIDE);
  }
  if (relayout) Layout();
}

void GridControl::UpdateVScrollRange() {
  const int32_t hb = hBarShown_ ? hBarHeight_ : 0;
  const int32_t count = pane_->RowCount();
  // When all rows fit and the top row is 0, the bar is not needed and its old range is left alone.
  if (pane_->TopRow() == 0 && cellsHeight_ - hb >= pane_->RowHeight() * count) return;
  if (!vScroll_->GetHandle()) return;
  vScroll_->SetRange(0, count - 1, true);
  vScroll_->SetPage(std::min(count - pane_->TopRow(), pane_->VisibleRows()));
}

void GridControl::UpdateHScrollRange() {
  if (!NeedsHScroll() || !hScroll_->GetHandle()) return;
  const int32_t total = pane_->TotalColumnsWidth();
  if (total != hScroll_->RangeMax()) hScroll_->SetRange(0, total, true);
  const int32_t count = pane_->ColumnCount();
  const int32_t first = pane_->FirstColumn();
  if (first >= count) return;
  int32_t sum = 0;
  int32_t last = -1;
  for (int32_t i = first; i < count; ++i) {
    sum += pane_->Column(i)->width + 1;
    if (sum > pane_->Width()) break;
    last = i;
  }
  // The first column alone is wider than the pane. At column 0 it still serves as the page;
  // further right the earlier page is kept.
  if (last < 0) {
    if (first != 0) return;
    last = 0;
  }
  // Columns of 100 at x 0 and 101 that both fit give 101 + 100 - 0 + 1 = 202.
  const int32_t page = pane_->Column(last)->x + pane_->Column(last)->width - pane_->Column(first)->x + 1;
  if (hScroll_->GetLineMagnitude() != page) hScroll_->SetLineMagnitude(page);
  if (hScroll_->GetPageMagnitude() != page) {
    hScroll_->SetPage(page);
    // The position was clamped against the page of the columns shown before; it goes back to
    // the first visible column (the thumb's live position is set after this while it moves).
    hScroll_->SetPosition(pane_->Column(first)->x, true);
  }
}

// How far the right edge of the view has come through the range: position 202 with page 202 in a
// range of 0 to 505 gives 0.8. A range of 0 to 0 returns 0 and avoids the division.
double GridControl::HScrollFraction() const {
  const int32_t min = hScroll_->RangeMin();
  const int32_t max = hScroll_->RangeMax();
  if (min == 0 && max == 0) return 0.0;
  return static_cast<double>(hScroll_->GetPosition() + hScroll_->GetLineMagnitude() - min) /
         static_cast<double>(max - min);
}

}  // namespace TVF_Grid
