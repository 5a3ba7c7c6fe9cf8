#pragma once
// The renderer interface of the grid: the panes paint through it. The grid control is its
// default implementation; the table view installs its own renderer in the pane.
#include <cstdint>
#include <sstream>

#include <owl/dc.h>

#include "tableview/grid/grid_types.h"

namespace TVF_Grid {

// A column being painted: its index value, its edges in pane coordinates and the pane's client
// left and right.
struct GridColumnExtent {
  int32_t index;
  int32_t left;
  int32_t right;
  int32_t clientLeft;
  int32_t clientRight;
};

class GridRenderer {
 public:
  virtual ~GridRenderer();
  virtual void BeginPaint() = 0;
  virtual void BeginColumn(const GridCell& firstVisible) = 0;
  // True when the pane shall draw the column's cells one by one.
  virtual bool DrawColumn(owl::TDC& dc, const GridColumnExtent& extent, RowPosCursor& cursor, GridIndex endRow,
                          int32_t* widestText, int32_t* spare) = 0;
  virtual void BeginRow(const GridIndex& row) = 0;
  // `emphasis` null: none.
  virtual void SetCellColors(owl::TDC& dc, const GridCell& cell, int32_t columnKind, const COLORREF* emphasis) = 0;
  virtual void DrawCell(owl::TDC& dc, const GridCell& cell, const owl::TRect& rect, bool selected) = 0;
  virtual void EndPaint() = 0;
  virtual void WriteRowHeader(const GridIndex& row, std::wostringstream& out) = 0;
  // Around printing (the table renderer); the grid never calls them.
  virtual void BeginPrint() = 0;
  virtual void EndPrint() = 0;
};

}  // namespace TVF_Grid
