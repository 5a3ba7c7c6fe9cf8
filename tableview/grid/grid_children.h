#pragma once
// The grid control's other child windows as far as the grid's layout and scrolling use them:
// the row-header column, the column-header bar and the two scroll bars. Their painting and
// mouse handling belong to their own classes' full behaviour (header texts, border drags,
// scroll-bar messages); what is here is their geometry and state.
#include <cstdint>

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

// A scroll bar of the grid. It keeps its range, position, line step and page size itself.
class GridScrollBar : public owl::TWindow {
 public:
  GridScrollBar(GridControl* grid, int id, bool vertical);
  ~GridScrollBar() override;
  LPCWSTR GetWindowClassName() override { return L"GridScrollBar"; }

  void SetRange(int32_t min, int32_t max, bool redraw);
  void GetRange(int32_t& min, int32_t& max) const {
    min = rangeMin_;
    max = rangeMax_;
  }
  int32_t RangeMax() const { return rangeMax_; }
  int32_t RangeMin() const { return rangeMin_; }
  void SetPosition(int32_t position, bool redraw);
  int32_t GetPosition() const { return position_; }
  void SetLineMagnitude(int32_t step) { lineStep_ = step; }
  int32_t GetLineMagnitude() const { return lineStep_; }
  void SetPageMagnitude(int32_t page);
  int32_t GetPageMagnitude() const { return page_; }
  bool IsVertical() const { return vertical_; }

  GridControl* grid;

 private:
  bool vertical_;
  int32_t rangeMin_ = 0;
  int32_t rangeMax_ = 0;
  int32_t position_ = 0;
  int32_t lineStep_ = 1;
  int32_t page_ = 0;
};

class GridVScrollBar final : public GridScrollBar {
 public:
  GridVScrollBar(GridControl* grid, int id) : GridScrollBar(grid, id, true) {}
};

class GridHScrollBar final : public GridScrollBar {
 public:
  GridHScrollBar(GridControl* grid, int id) : GridScrollBar(grid, id, false) {}
};

}  // namespace TVF_Grid
