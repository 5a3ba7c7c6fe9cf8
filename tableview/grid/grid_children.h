#pragma once
// The grid control's other child windows: the row-header column, the column-header bar and the
// two scroll bars.
#include <cstdint>

#include <owl/dc.h>
#include <owl/scrollba.h>
#include <owl/window.h>

#include "tableview/grid/grid_types.h"

namespace TVF_Grid {

class GridControl;

// The row-header column left of the cells: one raised box per row with the row's header text,
// shaded for selected rows; presses and drags select whole rows, with one row of auto-scroll per
// timer step when a drag reaches the pane's top or bottom edge. In row-selection mode the grid
// pane hands its releases, double-clicks and moves to the handlers here.
class RowNumbersPane : public owl::TWindow {
 public:
  static constexpr UINT_PTR kAutoScrollTimer = 1;
  static constexpr owl::uint kAutoScrollDelay = 25;  // ms

  explicit RowNumbersPane(GridControl* grid);
  ~RowNumbersPane() override;
  LPCWSTR GetWindowClassName() override { return L"RowNumbersPane"; }

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  // Repaints the selected rows' band here and in the grid pane, then updates this pane.
  void RedrawSelection();
  // With a press pending: arms the auto-scroll step at the edges and, with `extend`, drags the
  // selection to the point's row.
  void DragUpdate(const owl::TPoint& point, bool extend);
  // The row index under a pane y (the pane's vertical offset counted in).
  int32_t RowIndexAt(int32_t y) const;
  bool BelowRows(int32_t y) const;
  // The row-header cell of a row index.
  GridCell HeaderCell(int32_t rowIndex) const;

  // Mouse handlers (also reached from the grid pane in row-selection mode).
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point);
  void EvRButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);

  GridControl* grid;
  // The pane's top row when it was last painted (the grid scrolls this pane to follow).
  int32_t paintedTopRow = 0;
  // The top row the next timer step scrolls to.
  int32_t autoScrollTarget = 0;
  // -1 until the manager places the view; the grid copies it into its row-number width.
  int32_t preferredWidth = -1;

 protected:
  bool EvEraseBkgnd(HDC dc);
  void EvTimer(owl::uint timerId);
  void EvSetFocus(HWND other);
  void EvKillFocus(HWND other);
  void EvContextMenu(HWND childHwnd, int x, int y);
  DECLARE_RESPONSE_TABLE(RowNumbersPane);
};

// The column-header bar above the cells: one raised header per visible column, shaded for
// selected columns. Presses select columns; a press on a column's right border (4 pixels either
// side) drags it to resize the column, a press elsewhere drags the header onto another column
// to ask for a move (the observer reorders the columns).
class GridTitleBar : public owl::TWindow {
 public:
  explicit GridTitleBar(GridControl* grid);
  ~GridTitleBar() override;
  LPCWSTR GetWindowClassName() override { return L"GridTitleBar"; }

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  void DrawHeaders(owl::TDC& dc, const owl::TRect& rect);
  // The dragged header with its right edge at x + grab offset.
  void DrawDragImage(owl::TDC& dc, int32_t x);
  // The column under a bar x (the first whose right edge - 4 lies beyond it; -1 when none) and
  // the distance from x to that right edge.
  int32_t ColumnAt(int32_t x, int32_t* grabOffset) const;
  // The first column whose right border is within 4 pixels of x; -1 when none.
  int32_t BorderColumnAt(int32_t x) const;
  // The header cell of a column position.
  GridCell HeaderCell(int32_t position) const;
  bool Resizing() const noexcept { return resizing_; }
  bool Dragging() const noexcept { return dragging_; }
  int32_t ActiveColumn() const noexcept { return activeColumn_; }

  GridControl* grid;

 protected:
  bool EvEraseBkgnd(HDC dc);
  bool EvSetCursor(HWND hWndCursor, owl::uint codeHitTest, owl::TMsgId mouseMsg);
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point);
  void EvRButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);
  void EvContextMenu(HWND childHwnd, int x, int y);

 private:
  // The right edge of the last column on the bar (-1 without columns).
  int32_t LastRightEdge() const;

  int32_t activeColumn_ = -1;
  int32_t minimumRight_ = 0;
  bool resizing_ = false;
  bool dragging_ = false;
  int32_t grabOffset_ = -1;
  DECLARE_RESPONSE_TABLE(GridTitleBar);
};

// A scroll bar of the grid: a control of the platform's scroll-bar class (no WS_TABSTOP). The
// vertical bar's range is rows (0 .. row count - 1, page = visible rows), the horizontal bar's
// pixels (0 .. the total column width, page and line step = the fully visible columns' width);
// the grid sets both. The bars never move themselves: their actions scroll the grid, and the
// grid sets their positions.
class GridScrollBar : public owl::TScrollBar {
 public:
  GridScrollBar(GridControl* grid, int id, bool vertical);
  ~GridScrollBar() override;

  int32_t RangeMin() const { return GetHandle() ? GetRangeMin() : 0; }
  int32_t RangeMax() const { return GetHandle() ? GetRangeMax() : 0; }
  // The page: the control's page size and the framework's page magnitude together.
  void SetPage(int32_t page);
  bool IsVertical() const { return vertical_; }

  GridControl* grid;

 private:
  bool vertical_;
};

// Actions scroll whole rows: the line and page areas by one row up, one row (line) or two rows
// (page) down; the thumb makes its row the top row, live while it is dragged.
class GridVScrollBar final : public GridScrollBar {
 public:
  GridVScrollBar(GridControl* grid, int id) : GridScrollBar(grid, id, true) {}
  void SBLineUp() override;
  void SBLineDown() override;
  void SBPageUp() override;
  void SBPageDown() override;
  void SBThumbPosition(int thumbPos) override;
  void SBThumbTrack(int thumbPos) override;
  void SBTop() override;
  void SBBottom() override;

 protected:
  void EvVScroll(owl::uint scrollCode, owl::uint thumbPos, HWND hWndCtl);
  DECLARE_RESPONSE_TABLE(GridVScrollBar);
};

// Actions scroll whole columns: one column left or right per line or page action (the right
// arrow does nothing once the last column shows), the thumb through the grid's HScrollTo
// (snapped to a column's left edge at the release).
class GridHScrollBar final : public GridScrollBar {
 public:
  GridHScrollBar(GridControl* grid, int id) : GridScrollBar(grid, id, false) {}
  void SBLineUp() override;
  void SBLineDown() override;
  void SBPageUp() override;
  void SBPageDown() override;
  void SBThumbPosition(int thumbPos) override;
  void SBThumbTrack(int thumbPos) override;
  void SBTop() override;
  void SBBottom() override;

 protected:
  void EvHScroll(owl::uint scrollCode, owl::uint thumbPos, HWND hWndCtl);
  DECLARE_RESPONSE_TABLE(GridHScrollBar);
};

}  // namespace TVF_Grid
