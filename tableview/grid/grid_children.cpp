// The grid's row-header column and column-header bar (geometry and state) and its scroll bars.
#include "tableview/grid/grid_children.h"

#include <algorithm>

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

// Turns user actions on the grid's two scroll bars into scroll requests to the grid. A scroll
// message reaches EvVScroll or EvHScroll, the base class picks the matching SB handler, and that
// handler computes a target and passes it to the grid. Row and column targets are the pane's
// relative position plus the grid's origin, with the origin passed alongside. After the handler
// returns, the grid is asked to refresh both bars.
GridScrollBar::GridScrollBar(GridControl* owner, int id, bool vertical)
    : owl::TScrollBar(owner, id, 0, 0, 0, 0, !vertical), grid(owner), vertical_(vertical) {
  Attr.Style &= ~WS_TABSTOP;
}
GridScrollBar::~GridScrollBar() = default;

void GridScrollBar::SetPage(int32_t page) {
  SetPageMagnitude(page);
  // Before the window exists only the page magnitude can be stored, so the control's own page size
  // needs another call once there is a handle.
  if (GetHandle()) SetPageSize(page, true);
}

namespace {

// Reads 32-bit positions from the control, since a scroll message carries only 16 bits of thumb
// position. Fields not named in the mask stay zero.
SCROLLINFO ReadInfo(const owl::TScrollBar& bar, UINT mask) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = mask;
  bar.GetScrollInfo(&info);
  return info;
}

}  // namespace

// ---- Vertical: rows ----

void GridVScrollBar::SBLineUp() {
  const int32_t origin = grid->RowOrigin();
  const int32_t target = origin + grid->Pane()->TopRow() - 1;
  // With origin 1 and top row 0 the target would be 0, before the first row, so nothing scrolls.
  if (target < origin) return;
  grid->ScrollToRow({target, origin});
}
void GridVScrollBar::SBPageUp() { SBLineUp(); }
void GridVScrollBar::SBLineDown() { grid->ScrollToRow({grid->RowOrigin() + grid->Pane()->TopRow() + 1, grid->RowOrigin()}); }
void GridVScrollBar::SBPageDown() { grid->ScrollToRow({grid->RowOrigin() + grid->Pane()->TopRow() + 2, grid->RowOrigin()}); }
void GridVScrollBar::SBThumbPosition(int) {
  grid->ScrollToRow({grid->RowOrigin() + ReadInfo(*this, SIF_POS).nPos, grid->RowOrigin()});
}
void GridVScrollBar::SBThumbTrack(int) {
  grid->ScrollToRow({grid->RowOrigin() + ReadInfo(*this, SIF_TRACKPOS).nTrackPos, grid->RowOrigin()});
}
void GridVScrollBar::SBTop() { grid->ScrollToRow({grid->RowOrigin(), grid->RowOrigin()}); }
// The grid keeps the last page full.
void GridVScrollBar::SBBottom() { grid->ScrollToRow({grid->RowOrigin() + grid->Pane()->RowCount(), grid->RowOrigin()}); }

void GridVScrollBar::EvVScroll(owl::uint scrollCode, owl::uint thumbPos, HWND hWndCtl) {
  owl::TScrollBar::EvVScroll(scrollCode, thumbPos, hWndCtl);
  grid->UpdateScrollBars(true);
}

DEFINE_RESPONSE_TABLE1(GridVScrollBar, owl::TScrollBar)
  EV_WM_VSCROLL,
END_RESPONSE_TABLE;

// ---- Horizontal: columns ----

void GridHScrollBar::SBLineUp() {
  const int32_t origin = grid->ColumnOrigin();
  const int32_t current = origin + grid->Pane()->FirstColumn();
  const int32_t target = std::max(current - 1, origin);
  if (target == current) return;
  grid->SetFirstColumn({target, origin});
}
void GridHScrollBar::SBPageUp() { SBLineUp(); }
void GridHScrollBar::SBLineDown() {
  const SCROLLINFO info = ReadInfo(*this, SIF_RANGE | SIF_PAGE | SIF_POS);
  // The cast makes the sum signed 64-bit; int plus the unsigned page would otherwise wrap. With
  // position 300, page 200 and maximum 500 the bar is at its end.
  if (static_cast<int64_t>(info.nPos) + info.nPage >= info.nMax) return;  // the last column shows
  SBPageDown();
}
void GridHScrollBar::SBPageDown() {
  // Stops at the last column: with origin 0, five columns and first column 4, the target stays 4.
  const int32_t origin = grid->ColumnOrigin();
  const GridPane* pane = grid->Pane();
  grid->SetFirstColumn({std::min(origin + pane->FirstColumn() + 1, origin + pane->ColumnCount() - 1), origin});
}
void GridHScrollBar::SBThumbPosition(int) { grid->HScrollTo(ReadInfo(*this, SIF_POS).nPos, true); }
void GridHScrollBar::SBThumbTrack(int) { grid->HScrollTo(ReadInfo(*this, SIF_TRACKPOS).nTrackPos, false); }
void GridHScrollBar::SBTop() { grid->SetFirstColumn({grid->ColumnOrigin(), grid->ColumnOrigin()}); }
void GridHScrollBar::SBBottom() {
  grid->SetFirstColumn({grid->ColumnOrigin() + grid->Pane()->MaxFirstColumn(), grid->ColumnOrigin()});
}

void GridHScrollBar::EvHScroll(owl::uint scrollCode, owl::uint thumbPos, HWND hWndCtl) {
  // The base call must come first, because it runs the handler that scrolls; the refresh then
  // shows the new position.
  owl::TScrollBar::EvHScroll(scrollCode, thumbPos, hWndCtl);
  grid->UpdateScrollBars(true);
}

DEFINE_RESPONSE_TABLE1(GridHScrollBar, owl::TScrollBar)
  EV_WM_HSCROLL,
END_RESPONSE_TABLE;

}  // namespace TVF_Grid
