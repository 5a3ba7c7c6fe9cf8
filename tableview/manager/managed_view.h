#pragma once
// What the table-view manager needs of its table view window. The window class derives from
// TableView::ManagedView and registers its maker with SetManagedViewMaker; until a maker is
// registered, CreateView makes no view and the manager behaves as it does without one.
//
// Grid arguments: `summary` false is the main grid, true the summary grid. Columns are display
// positions; rows are row numbers as in cell addresses.
#include <cstdint>

#include <windows.h>

#include "tableview/manager/table_interfaces.h"

namespace TableView {

class ManagedView {
 public:
  ManagedView() = default;
  ManagedView(const ManagedView&) = delete;
  ManagedView& operator=(const ManagedView&) = delete;
  // Deleting the view destroys its window; the manager detaches it first.
  virtual ~ManagedView() = default;

  // Binds the grids to the manager's proxies and the client's row information.
  virtual HRESULT Bind(DWORD options, ITableDataManager* dataProxy, IZELHostDocument* hostDocument,
                       ITableStoredRowInfo* rowInfo, ITableUserActionHandler* actionProxy,
                       ITableMenuSource* menuSource) noexcept = 0;
  virtual void Detach() noexcept = 0;
  virtual HRESULT SetViewOptions(DWORD options) noexcept = 0;
  virtual void Layout() noexcept = 0;
  // Re-counts the columns (the client now has `columns`, column 0 included) and rows.
  virtual HRESULT RefreshColumnsAndRows(int32_t columns) noexcept = 0;
  virtual HRESULT CopyToTabulon() noexcept = 0;
  virtual HRESULT ExportCsv(const ORV::String* path) noexcept = 0;
  // A printout of one grid with one reference for the caller.
  virtual HRESULT CreatePrintout(bool summary, IUnknown** printout) noexcept = 0;

  // Moves the window without repainting.
  virtual void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) noexcept = 0;
  // The main renderer's column count and the main grid's column origin (both -1 before the
  // first count).
  virtual int32_t MainColumnCount() const noexcept = 0;
  virtual int32_t MainColumnOrigin() const noexcept = 0;
  virtual bool SummaryShown() const noexcept = 0;
  // Row-number panes: sets the preferred width of a grid's pane when it has none yet.
  virtual void SetRowHeaderWidthIfUnset(bool summary, int32_t width) noexcept = 0;
  // Hands the default column width to a grid's renderer.
  virtual void SetRendererDefaultWidth(bool summary, int32_t width) noexcept = 0;
  virtual void InvalidateCell(bool summary, int32_t row, int32_t column) noexcept = 0;
  // The grid's row origin (1) and row count.
  virtual int32_t RowOrigin(bool summary) const noexcept = 0;
  virtual int32_t RowCount(bool summary) const noexcept = 0;
  virtual void ClearSelection(bool summary) noexcept = 0;
  // Selects rows [firstRow, endRow) over the columns [firstColumn, endColumn).
  virtual void SetSelection(bool summary, int32_t firstRow, int32_t endRow, int32_t firstColumn,
                            int32_t endColumn) noexcept = 0;
  // The grid's column origin and column count.
  virtual int32_t ColumnOrigin(bool summary) const noexcept = 0;
  virtual int32_t ColumnCount(bool summary) const noexcept = 0;
  virtual void SetTopRow(bool summary, int32_t row) noexcept = 0;
  virtual bool IsRowVisible(bool summary, int32_t row) const noexcept = 0;
  virtual void ScrollRowIntoView(bool summary, int32_t row) noexcept = 0;
  // Scrolls so that the grid's last row is visible.
  virtual void ScrollToLastRow(bool summary) noexcept = 0;
  virtual void SetFirstVisibleColumn(bool summary, int32_t column) noexcept = 0;
  // The main grid's snap-bar follow-latest button.
  virtual void SetFollowLatestButton(bool down) noexcept = 0;
};

// Makes the window of a new view over `parent`, or null when it cannot be made.
using ManagedViewMaker = ManagedView* (*)(HWND parent, ITableViewMgrInternal* manager,
                                          IZELHostDocument* hostDocument, IMessageHandler* messageHandler);

// The maker CreateView uses; none until the window class registers one.
void SetManagedViewMaker(ManagedViewMaker maker) noexcept;
ManagedViewMaker GetManagedViewMaker() noexcept;

}  // namespace TableView
