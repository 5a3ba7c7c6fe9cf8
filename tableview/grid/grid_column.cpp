// Grid columns.
#include "tableview/grid/grid_column.h"

#include <owl/dc.h>

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

// Supplies a column's starting width and the cursor that walks its rows at one uniform height.
GridColumn::~GridColumn() = default;

namespace {

// Measures the title in the cell font and adds 10 pixels, so an 80-pixel title gives 90.
int32_t AutomaticWidth(GridControl* grid, const ORV::String& title) {
  if (title.IsEmpty()) return 10;
  owl::TScreenDC dc;
  if (grid && grid->CellFont()) dc.SelectObject(*grid->CellFont());
  const owl::TSize extent = dc.GetTextExtent(title.c_str(), static_cast<int>(title.Length()));
  dc.RestoreFont();
  return extent.cx + 10;
}

}  // namespace

// A width of -1 requests the automatic width; other values are kept as given.
UniformGridColumn::UniformGridColumn(GridControl* grid, int32_t index, const ORV::String& title, int32_t width)
    : GridColumn(index, title, width == -1 ? AutomaticWidth(grid, title) : width) {}

RowPosCursor* UniformGridColumn::NewRowCursor(GridIndex from, GridIndex to) {
  const int32_t height = owner ? owner->RowHeight() : GridPane::kDefaultRowHeight;
  // The cursor starts relative to the top row: from 7, top row 5 and height 20 give y 40.
  const int32_t topRow = owner ? owner->TopRow() : 0;
  return new UniformRowPosCursor((from.Index() - topRow) * height, from, to, height);
}

}  // namespace TVF_Grid
