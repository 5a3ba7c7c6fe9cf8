#pragma once
// TVF_Grid::GridControl: the spreadsheet-like grid window of the table view. It owns and lays
// out five child windows (the cell pane, the row-header column, the column-header bar and two
// scroll bars), keeps the scroll state, the selection and the fonts, asks the client's data
// manager for cell kinds and texts, and is the default renderer of its pane.
// TVF_Grid::EventGridControl adds the notifications to observers, the client's action-handler
// calls and the keyboard navigation.
//
// Positions are GridIndex values with origin 1 (row number 0 is the column-header row, column
// number 0 the row-header column). Operations that take a position ignore invalid input.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include <owl/dc.h>
#include <owl/window.h>

#include "foundation/orvstring.h"
#include "framework/events/message_handler.h"
#include "tableview/grid/grid_children.h"
#include "tableview/grid/grid_pane.h"
#include "tableview/grid/grid_renderer.h"
#include "tableview/grid/grid_selection.h"
#include "tableview/grid/snap_bar.h"
#include "tableview/manager/table_interfaces.h"
#include "ui/fonts.h"

// The optional source of the items of the panes' context menus (the client's; the module gives
// none). Cell addresses have the column number in the high and the row number in the low half.
struct ITableMenuSource : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetItemCount(DWORD kind, int64_t cell, int32_t* count) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetItemText(DWORD kind, int64_t cell, int32_t item, ORV::String* text) noexcept = 0;

 protected:
  ~ITableMenuSource() = default;
};

namespace TVF_Grid {

// Events the event grid sends its observers (payloads are arrays of 32-bit ints).
constexpr DWORD kEventColumnResized = 0x80140007;  // column number, new width
constexpr DWORD kEventColumnMoved = 0x8014000a;    // from column number, to column number
constexpr DWORD kEventFirstColumn = 0x8014000b;    // column number
constexpr DWORD kEventGridClicked = 0x8014000d;    // zeros

// Ids of the scroll bars and the snap bar's toggle command.
constexpr int kVScrollId = 100;
constexpr int kHScrollId = 101;
constexpr int kCmToggleFollowLatest = 1006;

// Shows the menu source's items for a cell as a pop-up menu at the cursor (command ids 1 ..
// count), owned by `owner`; the chosen command id, 0 when none was chosen or the source has no
// items.
UINT TrackMenuSourceItems(ITableMenuSource& source, int64_t cell, HWND owner);

class GridControl : public GridRenderer, public owl::TWindow {
 public:
  explicit GridControl(owl::TWindow* parent);
  ~GridControl() override;
  LPCWSTR GetWindowClassName() override { return L"GridControl"; }

  // ---- GridRenderer (the default renderer) ----
  void BeginPaint() override {}
  void BeginColumn(const GridCell&) override {}
  bool DrawColumn(owl::TDC&, const GridColumnExtent&, RowPosCursor&, GridIndex, int32_t*, int32_t*) override {
    return false;
  }
  void BeginRow(const GridIndex&) override {}
  void SetCellColors(owl::TDC& dc, const GridCell& cell, int32_t columnKind, const COLORREF* emphasis) override;
  void DrawCell(owl::TDC&, const GridCell&, const owl::TRect&, bool) override {}
  void EndPaint() override {}
  void WriteRowHeader(const GridIndex& row, std::wostringstream& out) override;
  void BeginPrint() override {}
  void EndPrint() override {}

  // ---- The grid's own operations ----
  virtual int32_t GetColumnKind(const GridCell& cell);
  // A new value for the cell's editor, owned by the caller.
  virtual CellData* CreateCellData(const GridCell& cell);
  virtual void OnColumnPaint(const GridIndex& column);
  virtual void OnFirstColumnChanged(const GridIndex& column);
  virtual void OnColumnResized(const GridIndex& column, int32_t width);
  virtual void OnColumnMoved(const GridIndex& from, const GridIndex& to);
  virtual void OnGridClicked() = 0;
  virtual void OnCellEdited(const GridCell& cell, const ORV::String& text);
  virtual void OnMenuCommand(int32_t action, const GridCell& cell, int32_t item);
  virtual void ClearCell(int32_t flags, const GridCell& cell);
  virtual bool OnKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags);

  // ---- Columns, cells, selection ----
  void AddColumn(UniformGridColumn* column);
  void InvalidateCell(const GridCell& cell);
  void InvalidateAll();
  DWORD GetCellKind(const GridCell& cell);
  void Layout();
  // The display's DPI changed: the fonts, the row height and the scroll bars' sizes are taken
  // again at the new DPI and the grid is laid out and painted again.
  void DpiChanged();
  void CreateSelection();
  int32_t MaxRowHeaderLength();

  // ---- Scrolling ----
  void SetRowCount(const GridIndex& count);
  void ScrollToRow(const GridIndex& row);
  void ScrollRowIntoView(const GridIndex& row);
  void ScrollRows(int32_t delta);
  void SetFirstColumn(const GridIndex& column);
  int32_t ScrollColumns(int32_t delta);
  // Brings a column into the visible span without moving it out at the left: a column left of
  // the first visible one becomes the first; one beyond the fully visible span becomes the
  // last fully visible column (or the first, when it alone is wider than the pane).
  void ScrollColumnIntoView(int32_t columnIndex);
  void HScrollTo(int32_t position, bool snap);
  bool IsRowVisible(const GridIndex& row) const;
  bool IsColumnVisible(const GridIndex& column) const;
  void UpdateScrollBars(bool relayout);
  bool NeedsHScroll() const;
  void UpdateVScrollRange();
  void UpdateHScrollRange();
  double HScrollFraction() const;

  // ---- State ----
  int32_t RowOrigin() const noexcept { return rowOrigin_; }
  int32_t ColumnOrigin() const noexcept { return columnOrigin_; }
  GridPane* Pane() const noexcept { return pane_; }
  GridTitleBar* TitleBar() const noexcept { return titleBar_; }
  RowNumbersPane* RowNumbers() const noexcept { return rowNumbers_; }
  GridScrollBar* VScrollBar() const noexcept { return vScroll_; }
  GridScrollBar* HScrollBar() const noexcept { return hScroll_; }
  // The snap bar under the vertical bar: made at set-up when it is wanted (else none).
  SnapGadgetWindowBase* SnapBar() const noexcept { return snapBar_; }
  // The follow-latest flag and the snap bar's button with it (down when set), as the manager
  // sets them when the client changes the setting.
  void SetFollowLatestButton(bool down);
  GridSelection* Selection() const noexcept { return selection_.get(); }
  const owl::TFont* CellFont() const noexcept { return cellFont_ ? &cellFont_->font : nullptr; }
  const owl::TFont* HeaderFont() const noexcept { return headerFont_ ? &headerFont_->font : nullptr; }
  int32_t HeaderFontHeight() const noexcept { return headerFont_ ? headerFont_->metrics.tmHeight : 0; }
  int32_t CellFontHeight() const noexcept { return cellFont_ ? cellFont_->metrics.tmHeight : 0; }
  int32_t CellFontAverageWidth() const noexcept { return cellFont_ ? cellFont_->metrics.tmAveCharWidth : 0; }
  int32_t HeaderHeight() const noexcept { return headerHeight_; }
  int32_t RowNumberWidth() const noexcept { return rowNumberWidth_; }
  void SetRowNumberWidth(int32_t width) noexcept { rowNumberWidth_ = width; }
  int32_t CellsWidth() const noexcept { return cellsWidth_; }
  int32_t CellsHeight() const noexcept { return cellsHeight_; }
  int32_t ClientWidth() const noexcept { return clientWidth_; }
  int32_t ClientHeight() const noexcept { return clientHeight_; }
  int32_t VBarWidth() const noexcept { return vBarWidth_; }
  int32_t HBarHeight() const noexcept { return hBarHeight_; }
  bool VBarShown() const noexcept { return vBarShown_; }
  bool HBarShown() const noexcept { return hBarShown_; }
  bool HBarAllowed() const noexcept { return hBarAllowed_; }
  void SetHBarAllowed(bool allowed) noexcept { hBarAllowed_ = allowed; }
  GridIndex ColumnTotal() const noexcept { return columnTotal_; }
  void SetColumnTotal(const GridIndex& total) noexcept { columnTotal_ = total; }
  // The snap bar exists and is wanted (it then goes with the vertical bar).
  bool HasSnapBar() const noexcept { return snapBar_ && snapBarWanted && snapBar_->GetHandle(); }
  // The client has columns besides the row-header column.
  bool HasDataColumns() const noexcept { return columnTotal_.number - columnTotal_.origin >= 1; }

  std::map<int32_t, ORV::String>& ChoiceTexts() noexcept { return choices_; }
  ITableDataManager* dataManager = nullptr;
  ITableStoredRowInfo* rowInfo = nullptr;
  ITableUserActionHandler* actionHandler = nullptr;
  ITableMenuSource* menuSource = nullptr;
  int32_t actionKind = static_cast<int32_t>(TableView::kMainGridId);
  int32_t dataKind = static_cast<int32_t>(TableView::kMainGridId);
  bool rowHeadersFromRenderer = false;
  bool noSelectionHighlight = false;
  bool rowSelection = false;
  bool editable = false;
  bool columnReorder = false;
  bool columnResize = false;
  bool rendererOption = false;
  bool snapBarWanted = false;
  bool followLatest = false;

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;

  // Moves a child's pixels by (dx, dy) after a scroll of less than a page.
  void ScrollPanePixels(owl::TWindow* window, int32_t dx, int32_t dy);

 protected:
  void EvWindowPosChanged(const WINDOWPOS& windowPos);
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  bool EvEraseBkgnd(HDC dc);
  void EvContextMenu(HWND childHwnd, int x, int y);
  void OnToggleFollowLatest();
  void SetupWindow() override;

  GridIndex lastNotifiedFirstColumn_;

 private:
  int32_t rowOrigin_ = 1;
  int32_t columnOrigin_ = 1;
  GridIndex columnTotal_;
  std::map<int32_t, ORV::String> choices_;
  GridPane* pane_ = nullptr;
  GridTitleBar* titleBar_ = nullptr;
  std::optional<FontWithMetrics> cellFont_;
  std::optional<FontWithMetrics> headerFont_;
  GridScrollBar* vScroll_ = nullptr;
  GridScrollBar* hScroll_ = nullptr;
  RowNumbersPane* rowNumbers_ = nullptr;
  SnapGadgetWindowBase* snapBar_ = nullptr;
  int32_t headerHeight_ = 0;
  // The display's DPI the grid's sizes were taken at.
  int32_t dpi_ = 96;
  int32_t vBarWidth_ = 0;
  int32_t hBarHeight_ = 0;
  int32_t rowNumberWidth_ = 0;
  int32_t cellsWidth_ = 0;
  int32_t cellsHeight_ = 0;
  int32_t clientWidth_ = 0;
  int32_t clientHeight_ = 0;
  bool hBarShown_ = true;
  bool hBarAllowed_ = true;
  bool vBarShown_ = true;
  std::unique_ptr<GridSelection> selection_;

  DECLARE_RESPONSE_TABLE(GridControl);
};

// The grid with notifications, action-handler calls and keyboard navigation.
class EventGridControl : public GridControl, public ZELSubject {
 public:
  explicit EventGridControl(owl::TWindow* parent);
  ~EventGridControl() override;

  // IUnknown of the subject face.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  void OnFirstColumnChanged(const GridIndex& column) override;
  void OnColumnResized(const GridIndex& column, int32_t width) override;
  void OnColumnMoved(const GridIndex& from, const GridIndex& to) override;
  void OnGridClicked() override;
  void OnCellEdited(const GridCell& cell, const ORV::String& text) override;
  void OnMenuCommand(int32_t action, const GridCell& cell, int32_t item) override;
  void ClearCell(int32_t flags, const GridCell& cell) override;
  bool OnKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags) override;

 private:
  void ClearSelectedCells();
  LONG refs_ = 1;
};

}  // namespace TVF_Grid
