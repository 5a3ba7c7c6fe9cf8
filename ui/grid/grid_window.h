#pragma once
// The toolkit's grid window: a spreadsheet-like control with a column-header bar, a cells pane,
// a row-number pane, a vertical and a horizontal scroll bar, and in-place cell controls that the
// grid's owner supplies per cell. The owner (a class derived from GridWindow) answers through
// the virtual operations below; the grid keeps the columns, the scrolling and the row selection.
//
// Columns lie side by side: a column's left position is the previous column's left + its width
// + 1 (a hidden column has width 0 for layout). A point x of the cells pane lies in column i
// when left(i) - offset <= x <= left(i) + width(i) - offset; a column's border is hit strictly
// within 4 pixels of its right edge.
//
// Editing: a click on a cell opens the cell's control (made by the owner's cell-control class as
// a child of the cells pane, wrapped in a ControlAlias that sees its keys). Tab and Shift+Tab
// move along the row, Enter and Down to the next row, Up to the previous one; a move commits
// the cell and opens the target when it lies inside the grid, else editing ends. Esc ends
// editing without commit; losing the focus commits.
#include <memory>
#include <string>
#include <vector>

#include <owl/scrollba.h>
#include <owl/window.h>

#include "foundation/orvstring.h"
#include "ui/bitarray.h"

namespace SorvelGrid {

struct GridColumn {
  int id = 0;
  std::wstring title;
  std::wstring shortTitle;  // used when the title does not fit
  int left = 0;
  int width = 80;
  int minWidth = 8;
  bool hidden = false;
  bool resizable = true;
  bool sortable = false;
  bool sortAscending = true;
  bool protectable = false;
  bool isProtected = false;
  int sizingMode = 0;  // 3 after a double click on the column's border
  int LayoutWidth() const { return hidden ? 0 : width; }
};

// The face every in-place control has: told when editing starts and when it ends with commit.
class GridItemControl {
 public:
  virtual ~GridItemControl() = default;
  // start: editing begins; otherwise editing ends and the control commits its value.
  virtual void EditNotify(bool start) = 0;
};

// Makes the in-place control of a cell: a child window of `parent` and its face (owned by the
// caller, deleted when editing ends).
class GridCellControlClass {
 public:
  virtual ~GridCellControlClass() = default;
  virtual HWND MakeControl(HWND parent, const ORV::String& value, GridItemControl** face) = 0;
};

class GridWindow;
class CellsPane;

// An alias window on an in-place control's handle: the cells pane sees the control's keys.
class ControlAlias : public owl::TWindow {
 public:
  ControlAlias(HWND control, CellsPane* pane);
  ~ControlAlias() override;

  void EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags);
  void EvChar(owl::uint key, owl::uint repeatCount, owl::uint flags);
  void EvKillFocus(HWND hWndGetFocus);

 private:
  CellsPane* pane_;
  DECLARE_RESPONSE_TABLE(ControlAlias);
};

// The cells pane: draws the cells and runs the in-place editing.
class CellsPane : public owl::TWindow {
 public:
  explicit CellsPane(GridWindow* grid);
  ~CellsPane() override;

  bool Editing() const { return control_ != nullptr; }
  int EditColumn() const { return editColumn_; }
  int EditRow() const { return editRow_; }
  HWND Control() const { return control_; }

  // Opens the cell's control (false when the cell is not shown or the owner gives none).
  bool OpenCell(int column, int row);
  // Commits (tells the face) when asked, then closes the control.
  void EndEdit(bool commit);
  // A navigation key of the open control; false when the control handles it itself.
  bool ControlKey(owl::uint key);
  void ControlLostFocus(HWND to);
  // The cell's rectangle in the pane.
  owl::TRect CellRect(int column, int row) const;

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  void EvSize(owl::uint sizeType, const owl::TSize& size);
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);
  void EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags);
  bool EvEraseBkgnd(HDC dc);
  owl::TResult EvDeleteRetired(owl::TParam1, owl::TParam2);

 private:
  enum : UINT { kDeleteRetired = WM_APP + 0x3A1 };
  void DeleteRetired();

  GridWindow* grid_;
  std::vector<ControlAlias*> retired_;
  GridCellControlClass* class_ = nullptr;
  HWND control_ = nullptr;
  ControlAlias* alias_ = nullptr;
  GridItemControl* face_ = nullptr;
  ORV::String value_;
  int editColumn_ = -1;
  int editRow_ = -1;
  bool ending_ = false;
  DECLARE_RESPONSE_TABLE(CellsPane);
};

// The row-number pane: row numbers, the row selection.
class RowNumberPane : public owl::TWindow {
 public:
  explicit RowNumberPane(GridWindow* grid);
  ~RowNumberPane() override;

  bool Focused() const { return focused_; }

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point);
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvSetFocus(HWND lost);
  void EvKillFocus(HWND got);
  bool EvEraseBkgnd(HDC dc);
  void EvTimer(owl::uint timerId);

  enum : int { kDragTimer = 1, kDragTimerMs = 100, kDragStart = 5, kDragLine = 3 };
  bool Dragging() const { return dragging_; }
  // The row boundary the drag marks (0 to the row count), or -1.
  int DropBoundary() const { return boundary_; }

 private:
  // The selection a plain click makes.
  void PlainClick(int row);
  int RowAt(int y) const;
  int BoundaryAt(int y) const;
  // Draws (or, drawn again, erases) the XOR line at the marked boundary.
  void ToggleLine();
  void MoveDrag(int y);

  GridWindow* grid_;
  bool focused_ = false;
  bool armed_ = false;
  bool dragging_ = false;
  int pressRow_ = -1;
  int pressY_ = 0;
  int lastY_ = 0;
  int boundary_ = -1;
  bool lineShown_ = false;
  bool timer_ = false;
  DECLARE_RESPONSE_TABLE(RowNumberPane);
};

// The column-header bar: titles, column resizing and the sort and protect menu.
class HeaderBar : public owl::TWindow {
 public:
  enum : owl::uint { kSortAscending = 1, kSortDescending = 2, kProtect = 3 };
  explicit HeaderBar(GridWindow* grid);
  ~HeaderBar() override;

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  bool EvSetCursor(HWND hWndCursor, owl::uint codeHitTest, owl::TMsgId mouseMsg);
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point);
  void EvContextMenu(HWND childHwnd, int x, int y);
  bool EvEraseBkgnd(HDC dc);

 private:
  // Draws (or, drawn again, erases) the dragged column's image: an inverted frame of the
  // column's width centred at the mouse.
  void ToggleDragImage();

  GridWindow* grid_;
  int resizing_ = -1;  // the column whose right edge follows the mouse
  int dragging_ = -1;  // the column being dragged to another place
  int dragX_ = 0;
  bool dragShown_ = false;

 public:
  bool DragImageShown() const { return dragShown_; }

 private:
  DECLARE_RESPONSE_TABLE(HeaderBar);
};

class GridWindow : public owl::TWindow {
 public:
  enum : int { kVScrollId = 101, kHScrollId = 102, kColumnChooserBase = 1 };

  GridWindow(owl::TWindow* parent, int id, int x, int y, int w, int h);
  ~GridWindow() override;

  // ---- What the owner answers -------------------------------------------------------------
  // Whether the owner handles a click on the cell itself (the cell is then not opened).
  virtual bool HandlesCellClick(int columnId, int row) { return false; }
  // The cell's control class (null: the cell cannot be edited) and its value.
  virtual GridCellControlClass* GetCellControl(int columnId, int row, ORV::String* value) { return nullptr; }
  // The text the cells pane draws in a cell.
  virtual std::wstring GetCellText(int columnId, int row) { return std::wstring(); }
  virtual void ContextMenu(int columnId, int row, const owl::TPoint& screen) {}
  virtual void CellDoubleClick(int columnId, int row) {}
  virtual void RowDoubleClick(int row) {}
  virtual void RowRightClick(int row) {}
  virtual void SortRequest(int columnId, bool ascending) {}
  virtual void ColumnMove(int from, int to) {}
  virtual void ColumnClick(int columnId) {}
  virtual void ColumnsResized() {}
  virtual void RowSelectionChanged() {}
  virtual void RowMove(int to) {}
  virtual void CellsKeyDown(owl::uint key) {}
  virtual void TopRowChanged(int row) {}

  // ---- Set-up -------------------------------------------------------------------------------
  void AddColumn(const GridColumn& column);
  std::vector<GridColumn>& Columns() { return columns_; }
  const std::vector<GridColumn>& Columns() const { return columns_; }
  void SetRowCount(int rows);
  int RowCount() const { return rowCount_; }
  // The owner's row height; without one the rows are the grid font's height + 6 (so they follow
  // the display's DPI), measured when the window is made.
  void SetRowHeight(int height) {
    rowHeight_ = height > 0 ? height : 1;
    rowHeightSet_ = true;
  }
  int RowHeight() const { return rowHeight_; }
  void SetRowNumberWidth(int width) { rowNumberWidth_ = width; }
  bool ShowsRowNumbers() const { return rowNumberWidth_ > 0; }
  void SetMultipleSelection(bool several, bool contiguous) {
    multiSelect_ = several;
    contiguous_ = contiguous;
  }
  void SetFreeScrolling(bool free) { freeScroll_ = free; }
  // Whether the vertical bar shows when the rows do not fit the pane (the default); off, it
  // shows only while the top row is not the first.
  void SetVerticalBarForOverflow(bool on) { vbarForOverflow_ = on; }
  void SetColumnChooser(bool on) { columnChooser_ = on; }
  void SetColumnResizing(bool on) { allowResize_ = on; }
  bool AllowsColumnResizing() const { return allowResize_; }
  void SetColumnDragging(bool on) { allowDrag_ = on; }
  bool AllowsColumnDragging() const { return allowDrag_; }
  // Places the columns side by side and lays the panes out again.
  void LayoutColumns();

  // ---- Geometry ---------------------------------------------------------------------------
  int HorizontalOffset() const { return hOffset_; }
  int VerticalOffset() const { return topRow_ * rowHeight_; }
  int TopRow() const { return topRow_; }
  int VisibleRows() const { return visibleRows_; }
  void SetVisibleRows(int rows) { visibleRows_ = rows; }
  // The column index under pane point x, or -1.
  int ColumnAt(int x) const;
  // The column whose right edge is strictly within 4 pixels of x, or -1.
  int BorderAt(int x) const;
  int ColumnIndexOfId(int id) const;
  // Makes `row` the top row (clamped; unless scrolling is free, the last page stays full).
  void SetGridTopRow(int row);
  // Shows or hides the scroll bars and sets their ranges, then lays out the panes.
  void UpdateScrollBars();

  // ---- Selection ----------------------------------------------------------------------------
  bool IsRowSelected(int row) const { return selection_.Test(row); }
  void ClearSelection();
  void SelectRow(int row, bool on);
  void SelectRange(int first, int last);
  int Anchor() const { return anchor_; }
  void SetAnchor(int row) { anchor_ = row; }
  bool MultipleSelection() const { return multiSelect_; }
  bool Contiguous() const { return contiguous_; }
  // Repaints a row's strip in the row pane and the cells pane.
  void InvalidateRow(int row);

  bool Focused() const { return focused_; }
  CellsPane* Cells() const { return cells_; }
  RowNumberPane* Rows() const { return rowPane_; }
  HeaderBar* Header() const { return header_; }
  owl::TScrollBar* VerticalBar() const { return vbar_; }
  owl::TScrollBar* HorizontalBar() const { return hbar_; }
  bool VerticalBarShown() const;
  bool HorizontalBarShown() const;

  // ---- Messages ---------------------------------------------------------------------------
  void EvWindowPosChanged(const WINDOWPOS& windowPos);
  void EvContextMenu(HWND childHwnd, int x, int y);
  void EvSetFocus(HWND lost);
  void EvKillFocus(HWND got);
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint& point);
  bool EvEraseBkgnd(HDC dc);
  void EvVScroll(owl::uint scrollCode, owl::uint thumbPos, HWND hWndCtl);
  void EvHScroll(owl::uint scrollCode, owl::uint thumbPos, HWND hWndCtl);

 protected:
  void SetupWindow() override;
  void LayoutPanes();

 private:
  friend class CellsPane;
  friend class RowNumberPane;
  friend class HeaderBar;

  std::vector<GridColumn> columns_;
  int rowCount_ = 0;
  int rowHeight_ = 20;
  bool rowHeightSet_ = false;
  int rowNumberWidth_ = 40;
  int firstColumn_ = 0;
  int topRow_ = 0;
  int visibleRows_ = 0;
  int hOffset_ = 0;
  bool multiSelect_ = true;
  bool contiguous_ = false;
  bool freeScroll_ = false;
  bool vbarForOverflow_ = true;
  bool columnChooser_ = false;
  bool allowResize_ = true;
  bool allowDrag_ = true;
  bool focused_ = false;
  BitArray selection_;
  int anchor_ = -1;
  HeaderBar* header_;
  CellsPane* cells_;
  RowNumberPane* rowPane_;
  owl::TScrollBar* vbar_;
  owl::TScrollBar* hbar_;
  DECLARE_RESPONSE_TABLE(GridWindow);
};

// The check-box cell control: a white cell with a check box that toggles when clicked and then
// calls its callback.
class CheckBoxCellControl : public owl::TWindow {
 public:
  using Callback = void (*)(CheckBoxCellControl& control, void* context);
  CheckBoxCellControl(owl::TWindow* parent, int id, bool checked, Callback callback, void* context);
  ~CheckBoxCellControl() override;

  bool Checked() const { return checked_; }
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point);

 private:
  bool checked_;
  Callback callback_;
  void* context_;
  DECLARE_RESPONSE_TABLE(CheckBoxCellControl);
};

}  // namespace SorvelGrid
