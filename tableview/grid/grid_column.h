#pragma once
// The columns of a grid pane: a title, the column's index value, its left edge x in pane
// content coordinates and its width (without the one-pixel line at its right).
#include <cstdint>

#include "foundation/orvstring.h"
#include "tableview/grid/grid_types.h"

namespace TVF_Grid {

class GridControl;
class GridPane;

class GridColumn {
 public:
  static constexpr int32_t kMinimumWidth = 5;

  GridColumn(int32_t index, const ORV::String& title, int32_t width) : title(title), index(index), width(width) {}
  virtual ~GridColumn();
  GridColumn(const GridColumn&) = delete;
  GridColumn& operator=(const GridColumn&) = delete;

  // A cursor over rows from .. to (exclusive), owned by the caller.
  virtual RowPosCursor* NewRowCursor(GridIndex from, GridIndex to) = 0;

  int32_t Right() const noexcept { return x + width; }

  ORV::String title;
  ORV::String shortTitle;
  GridPane* owner = nullptr;
  int32_t index;
  int32_t x = 0;
  int32_t width;
  int32_t minimumWidth = kMinimumWidth;
};

// A column whose rows all have the pane's row height.
class UniformGridColumn final : public GridColumn {
 public:
  // A width of -1 is the title's extent in the grid's cell font plus 10.
  UniformGridColumn(GridControl* grid, int32_t index, const ORV::String& title, int32_t width);
  RowPosCursor* NewRowCursor(GridIndex from, GridIndex to) override;
};

}  // namespace TVF_Grid
