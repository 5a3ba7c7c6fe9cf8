#pragma once
// TVF_Grid::GridPane: the cell area of a grid control. It holds the columns and the row and
// column scroll state, paints the visible cells through the renderer into a back buffer that
// is kept between paints (it only grows), turns mouse input into selection operations and
// forwards keys to the grid.
#include <cstdint>
#include <memory>
#include <vector>

#include <owl/dc.h>
#include <owl/gdiobjec.h>
#include <owl/window.h>

#include "foundation/containers.h"
#include "tableview/grid/grid_column.h"
#include "tableview/grid/grid_renderer.h"
#include "tableview/grid/in_place.h"

namespace TVF_Grid {

class GridControl;

class GridPane : public owl::TWindow {
 public:
  // The row height at 96 DPI; the pane scales it to a higher display resolution.
  static constexpr int32_t kDefaultRowHeight = 16;

  explicit GridPane(GridControl* grid);
  ~GridPane() override;
  LPCWSTR GetWindowClassName() override { return L"GridPane"; }

  // ---- Columns ----
  int32_t ColumnCount() const noexcept { return static_cast<int32_t>(columns_.Count()); }
  GridColumn* Column(int32_t i) const noexcept { return columns_[static_cast<uint32_t>(i)]; }
  // Appends (ownership passes) and places it after the last column.
  void AppendColumn(GridColumn* column);
  // Deletes every column; the first visible column becomes 0.
  void DeleteColumns();
  // The column whose span [x, x + width] holds x + horizontal offset (a border pixel belongs to
  // the left column); the last column when none does; -1 without columns.
  int32_t ColumnAtX(int32_t x) const noexcept;
  // The rectangle of a cell in pane coordinates; false when it is off the pane.
  bool CellRect(int32_t rowIndex, int32_t columnIndex, owl::TRect& rect) const noexcept;
  // Drags the right border of a column to content x `right`; later columns follow.
  void ResizeColumn(int32_t columnIndex, int32_t right);
  // The first column of the shortest tail of columns that fills the pane (0 when all fit).
  int32_t MaxFirstColumn() const noexcept;
  // The columns fully visible from the first visible one.
  int32_t VisibleColumnCount() const noexcept;
  // The first visible column at which columns first .. column all fit in the pane (the column
  // itself when it alone is wider).
  int32_t FirstColumnShowing(int32_t columnIndex) const noexcept;
  void UpdateOffsets() noexcept;
  // Sum over all columns of width + 1.
  int32_t TotalColumnsWidth() const noexcept;
  // Makes a column the first visible one (clamped so that the columns from it fill the pane)
  // and moves the pixels.
  void SetFirstColumn(int32_t columnIndex);
  // Only the state: the first visible column and the offsets (no pixels move).
  void SetFirstColumnIndex(int32_t columnIndex) noexcept;

  // ---- Scroll state ----
  int32_t RowHeight() const noexcept { return rowHeight_; }
  // The table view sets the rows to its cell font's height plus one (at least one pixel).
  void SetRowHeight(int32_t height) noexcept { rowHeight_ = height > 0 ? height : 1; }
  // The default row height at the display's DPI (16 pixels at 96 DPI, never less).
  void TakeDpi();
  int32_t RowCount() const noexcept { return rowCount_; }
  void SetRowCountValue(int32_t count) noexcept { rowCount_ = count; }
  int32_t FirstColumn() const noexcept { return firstColumn_; }
  int32_t TopRow() const noexcept { return topRow_; }
  void SetTopRow(int32_t row) noexcept { topRow_ = row; }
  int32_t HOffset() const noexcept { return hOffset_; }
  int32_t VOffset() const noexcept { return vOffset_; }
  int32_t VisibleRows() const noexcept { return visibleRows_; }
  int32_t Width() const noexcept { return width_; }
  int32_t Height() const noexcept { return height_; }
  int32_t LeftmostChangedX() const noexcept { return leftmostChangedX_; }
  int32_t RightmostRightEdge() const noexcept { return rightmostRightEdge_; }
  void ResetResizeBounds() noexcept;
  // At the start of a border drag: nothing changed yet, and the band to repaint reaches at
  // least to the last column's present right edge.
  void BeginResizeBounds() noexcept;

  // ---- Rendering ----
  GridRenderer* Renderer() const noexcept { return renderer_; }
  void SetRenderer(GridRenderer* renderer) noexcept { renderer_ = renderer; }
  const owl::TBitmap* BackBuffer() const noexcept { return backBuffer_.get(); }
  bool GridLines() const noexcept { return gridLines_; }

  // ---- Hit testing ----
  // On the cells: strictly inside (presses) or up to the edges included (releases).
  bool OnCells(const owl::TPoint& p, bool inclusive) const noexcept;
  int32_t RowIndexAt(int32_t y) const noexcept;
  GridCell CellAt(int32_t rowIndex, int32_t columnIndex) const noexcept;

  // ---- In-place controls ----
  // A control class and a control window exist.
  bool IsEditing() const noexcept;
  // Opens the cell's control (row index, column position); `key` is the virtual key that
  // started it (0: none). False when none opened.
  bool OpenInPlaceControl(int32_t rowIndex, int32_t column, unsigned key);
  // Commits an open control, then opens one at the cell.
  void StartEditAt(int32_t rowIndex, int32_t column);
  // Ends editing and reports the cell data's text to the grid.
  void CommitInPlace();
  // Drops the control, its class, the alias and the cell data without reporting.
  void CloseInPlace() noexcept;
  // An alias's message begins and ends (nested messages count); closed controls and aliases
  // are deleted only while no alias handles one.
  void EnterAliasMessage() noexcept { ++aliasMessages_; }
  void LeaveAliasMessage() noexcept { --aliasMessages_; }
  GridItemControl* InPlaceControl() const noexcept { return control_.get(); }
  const CellData* EditedCellData() const noexcept { return cellData_.get(); }
  const GridControlClass* ControlClass() const noexcept { return controlClass_.get(); }
  int32_t EditColumn() const noexcept { return editColumn_; }
  int32_t EditRow() const noexcept { return editRow_; }

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;

 protected:
  void EvSize(owl::uint sizeType, const owl::TSize& size);
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point);
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvRButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);
  void EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags);
  bool EvEraseBkgnd(HDC dc);
  // The menu source's items for the selected cell (with an action handler, a menu source and a
  // single-cell selection); a chosen item goes to the grid's OnMenuCommand.
  void EvContextMenu(HWND childHwnd, int x, int y);

 private:
  void PlaceColumnsFrom(int32_t first) noexcept;
  int32_t RightModifierFlags() const noexcept;

  std::unique_ptr<owl::TBitmap> backBuffer_;
  CIArray<GridColumn> columns_{16, 8};
  int32_t leftmostChangedX_ = 0x7FFFFFFF;
  int32_t rightmostRightEdge_ = 0;
  int32_t rowHeight_ = kDefaultRowHeight;
  int32_t rowCount_ = 0;
  int32_t firstColumn_ = 0;
  int32_t topRow_ = 0;
  int32_t hOffset_ = 0;
  int32_t vOffset_ = 0;
  int32_t visibleRows_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  GridRenderer* renderer_;
  GridControl* grid_;
  std::unique_ptr<GridItemControl> control_;
  std::unique_ptr<GridControlClass> controlClass_;
  std::unique_ptr<ControlAlias> alias_;
  std::unique_ptr<CellData> cellData_;
  // Closed while their own messages may have been handled; deleted at the next opening outside
  // every alias's message, or with the pane.
  std::vector<std::unique_ptr<GridItemControl>> retiredControls_;
  std::vector<std::unique_ptr<ControlAlias>> retiredAliases_;
  int32_t aliasMessages_ = 0;
  int32_t editColumn_ = -1;
  int32_t editRow_ = -1;
  bool gridLines_ = true;
  bool commitGuard_ = false;

  DECLARE_RESPONSE_TABLE(GridPane);
};

}  // namespace TVF_Grid
