#pragma once
// The grid control's other child windows: the row-header column and the column-header bar as
// far as the grid's layout and scrolling use them (their painting and mouse handling belong to
// their own classes' full behaviour), and the two scroll bars.
#include <cstdint>

#include <owl/scrollba.h>
#include <owl/window.h>

namespace TVF_Grid {

class GridControl;

// The row-header column left of the cells.
class RowNumbersPane : public owl::TWindow {
 public:
  explicit RowNumbersPane(GridControl* grid);
  ~RowNumbersPane() override;
  LPCWSTR GetWindowClassName() override { return L"RowNumbersPane"; }

  GridControl* grid;
  // The pane's top row when it was last painted (the grid scrolls this pane to follow).
  int32_t paintedTopRow = 0;
  // -1 until the manager places the view; the grid copies it into its row-number width.
  int32_t preferredWidth = -1;

 protected:
  bool EvEraseBkgnd(HDC dc);
  DECLARE_RESPONSE_TABLE(RowNumbersPane);
};

// The column-header bar above the cells.
class GridTitleBar : public owl::TWindow {
 public:
  explicit GridTitleBar(GridControl* grid);
  ~GridTitleBar() override;
  LPCWSTR GetWindowClassName() override { return L"GridTitleBar"; }

  GridControl* grid;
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
