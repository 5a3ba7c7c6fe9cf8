#pragma once
// TVF_Grid::GridSelection: the selected rectangle of a grid, the press cell of a pending mouse
// press and the anchor (the fixed corner of Shift extensions and the keyboard's current cell).
// Single-cell changes are reported at once, multi-cell ranges at the button release.
//
// Modifier flags: 1 right button, 2 Shift, 4 Ctrl, 8 double-click.
#include <cstdint>

#include "tableview/grid/grid_types.h"

namespace TVF_Grid {

class GridControl;

class GridSelection {
 public:
  static constexpr int32_t kRight = 1;
  static constexpr int32_t kShift = 2;
  static constexpr int32_t kCtrl = 4;
  static constexpr int32_t kDoubleClick = 8;

  GridSelection(GridControl* grid, bool rowSelection) noexcept : grid_(grid), rowSelection_(rowSelection) {}

  // A press on a cell or header: 1 when the range changed.
  int32_t Select(const GridCell& cell, int32_t flags);
  int32_t SelectWithKeys(const GridCell& cell) { return Select(cell, MouseModifiers()); }
  // The pointer moved with the button down: 1 when the range changed.
  int32_t DragTo(const GridCell& cell, int32_t flags);
  int32_t DragWithKeys(const GridCell& cell) { return DragTo(cell, MouseModifiers()); }
  // The button was released over a cell.
  bool MouseUp(const GridCell& cell, int32_t flags);
  bool MouseUpWithKeys(const GridCell& cell) { return MouseUp(cell, MouseModifiers()); }
  bool SetRange(GridRange range);
  void Clear();
  void Changed();

  const GridRange& Range() const noexcept { return range_; }
  const GridCell& Anchor() const noexcept { return anchor_; }
  const GridCell& PressCell() const noexcept { return press_; }
  void InvalidatePress() noexcept { press_ = {}; }
  bool RowSelection() const noexcept { return rowSelection_; }

  // Shift and Ctrl of the left keys, as the panes read them for mouse messages.
  static int32_t MouseModifiers();

 private:
  GridRange AllRows(const GridIndex& column) const noexcept;
  GridRange AllColumns(const GridIndex& row) const noexcept;

  GridControl* grid_;
  GridRange range_;
  bool rowSelection_;
  GridCell press_;
  GridCell anchor_;
  bool fromClick_ = false;
};

}  // namespace TVF_Grid
