#pragma once
// The interfaces of the table-view framework between the client, the table-view manager and the
// grids.
//
// Cell address: a 64-bit value, the column number in the high 32 bits and the row number in
// the low 32 bits, both signed. Row 0 is the column-header row and column 0 the row-header
// column; data rows and columns count from 1. Between the grids and the manager a column is a
// display position; between the manager and the client it is the client's own (stored)
// column number.
//
// Grid flags: bit 0x10 selects the summary grid, otherwise the main grid. The grids pass 8
// (main) or 16 (summary) as the first argument of every client call; the manager itself
// passes 0.
//
// Every method answers an HRESULT; arguments documented as "ignored" are passed as 0.
#include <cstdint>

#include <windows.h>

#include "foundation/binstream/binstream.h"
#include "foundation/orvstring.h"
#include "quellmar/messages.h"
#include "quellmar/recording.h"

// The optional source of the grids' context-menu items (declared with the grid control).
struct ITableMenuSource;

namespace TableView {

// A cell address from its column and row, and its two halves.
constexpr int64_t MakeCellAddress(int32_t column, int32_t row) noexcept {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(column)) << 32) |
                              static_cast<uint64_t>(static_cast<uint32_t>(row)));
}
constexpr int32_t CellColumn(int64_t cell) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(cell) >> 32));
}
constexpr int32_t CellRow(int64_t cell) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(cell)));
}

// Grid selector bit and the grid ids the grids pass.
constexpr DWORD kSummaryGridFlag = 0x10;
constexpr DWORD kMainGridId = 8;
constexpr DWORD kSummaryGridId = 16;

// Cell-kind bits answered by ITableDataManager::GetCellKind.
constexpr DWORD kCellKindNoDataColumns = 0x1;   // what the manager answers while there are no data columns
constexpr DWORD kCellKindShowChannelTitle = 0x2;
constexpr DWORD kCellKindChannel = 0x8;
constexpr DWORD kCellKindColumnHeader = 0x10;
constexpr DWORD kCellKindNotSet = 0x80;
constexpr DWORD kCellKindHideText = 0x100;
constexpr DWORD kCellKindIndent = 0x1000;
constexpr DWORD kCellKindHighlight = 0x4000;

// One selected range of a column as SelectionChanged reports it: rows [firstRow, endRow).
struct SelectionRange {
  int32_t column;
  int32_t firstRow;
  int32_t endRow;
};

}  // namespace TableView

struct ITableDataManager;
struct ITableStoredRowInfo;
struct ITableUserActionHandler;

// The table-view manager as its client sees it.
struct ITableViewManager : IUnknown {
  // 3: creates the table view window (replacing an earlier one). E_FAIL when `parent`, `data`
  //    or `rowInfo` is missing, or when no view can be made.
  virtual HRESULT STDMETHODCALLTYPE CreateView(DWORD options, HWND parent, IZELHostDocument* hostDocument,
                                               IMessageHandler* messageHandler, ITableDataManager* data,
                                               ITableStoredRowInfo* rowInfo, ITableUserActionHandler* actions,
                                               ITableMenuSource* menuSource) noexcept = 0;
  // 4: places the view; a new default column width rebuilds the column order. `last` has no
  //    effect. S_OK.
  virtual HRESULT STDMETHODCALLTYPE MoveView(DWORD ignored, int32_t x, int32_t y, int32_t width, int32_t height,
                                             int32_t rowHeaderWidth, int32_t defaultColumnWidth,
                                             int32_t last) noexcept = 0;
  // 5: detaches and deletes the view; S_OK also without one.
  virtual HRESULT STDMETHODCALLTYPE DestroyView() noexcept = 0;
  // 6: re-reads the client's column count (appending or rebuilding) and refreshes.
  virtual HRESULT STDMETHODCALLTYPE UpdateColumns(DWORD ignored) noexcept = 0;
  // 7: repaints one cell given with its stored column.
  virtual HRESULT STDMETHODCALLTYPE InvalidateCell(DWORD ignored, int64_t cell) noexcept = 0;
  // 8: selects whole rows [firstRow, endRow) of the chosen grid; an empty range clears.
  virtual HRESULT STDMETHODCALLTYPE SelectCells(DWORD gridFlags, int32_t firstRow, int32_t endRow) noexcept = 0;
  // 9: selects rows in one column; `range` = {stored column, first row, end row (exclusive)}.
  virtual HRESULT STDMETHODCALLTYPE SelectColumnRange(DWORD gridFlags, const int32_t* range) noexcept = 0;
  // 10: passes the view options to the view.
  virtual HRESULT STDMETHODCALLTYPE SetViewOptions(DWORD options) noexcept = 0;
  // 11: copies the selection, or both tables, to the host's worksheet.
  virtual HRESULT STDMETHODCALLTYPE CopyToTabulon() noexcept = 0;
  // 12: reads the column-order record. A record version above 2 answers 0xA0048205 (record
  //     version too new) and changes nothing; a damaged record answers E_FAIL and leaves the
  //     order empty, so that the next view rebuilds it from the client's columns.
  virtual HRESULT STDMETHODCALLTYPE LoadColumnOrder(DWORD ignored, IBinInStream* in) noexcept = 0;
  // 13: writes the column-order record; S_OK.
  virtual HRESULT STDMETHODCALLTYPE SaveColumnOrder(DWORD ignored, IBinOutStream* out) noexcept = 0;
  // 14: E_NOTIMPL.
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  // 15: scrolls the chosen grid to a row; a negative row or one past the end shows the last row.
  virtual HRESULT STDMETHODCALLTYPE ScrollToRow(DWORD gridFlags, int32_t row) noexcept = 0;
  // 16: sets the follow-latest flag and the snap-bar button.
  virtual HRESULT STDMETHODCALLTYPE SetFollowLatest(DWORD ignored, VARIANT_BOOL follow) noexcept = 0;
  // 17: writes the tables as CSV; without a path the user picks one.
  virtual HRESULT STDMETHODCALLTYPE ExportCsv(DWORD ignored, const ORV::String* path) noexcept = 0;
  // 18: a printout of the chosen grid, handed out with one reference.
  virtual HRESULT STDMETHODCALLTYPE CreatePrintout(DWORD gridFlags, IUnknown** printout) noexcept = 0;
  // 19: the deleting destructor, called by the last Release.
  virtual void STDMETHODCALLTYPE DeleteThis() noexcept = 0;

 protected:
  ~ITableViewManager() = default;
};
PL_INTERFACE_ID(ITableViewManager, "{A7C117BC-8D54-420E-8FCE-76BC2E040B91}");

// Column-number translation between display positions and stored columns.
struct ITableViewManagerMac : IUnknown {
  // 3: the address with its column replaced by the stored column shown at that position (when
  //    the table has data columns and the position lies in the display order); S_OK.
  virtual HRESULT STDMETHODCALLTYPE DisplayToStoredColumn(DWORD ignored, int64_t cell, int64_t* out) noexcept = 0;
  // 4: the address with its stored column replaced by its display position; 0 when the column
  //    is not displayed; S_OK.
  virtual HRESULT STDMETHODCALLTYPE StoredToDisplayColumn(DWORD ignored, int64_t cell, int64_t* out) noexcept = 0;

 protected:
  ~ITableViewManagerMac() = default;
};
PL_INTERFACE_ID(ITableViewManagerMac, "{57DAC5C3-AD57-4319-AAE4-D2EBDDBEF5B5}");

// What the table view asks of its manager: column moves and widths, by display position.
struct ITableViewMgrInternal : IUnknown {
  // 3: moves the column at display position `from` to `to` (counted after the removal).
  virtual HRESULT STDMETHODCALLTYPE MoveColumn(DWORD ignored, int32_t from, int32_t to) noexcept = 0;
  // 4: the width of the column at a display position.
  virtual HRESULT STDMETHODCALLTYPE GetColumnWidth(DWORD ignored, int32_t position, int32_t* width) noexcept = 0;
  // 5: sets the width of the column at a display position.
  virtual HRESULT STDMETHODCALLTYPE SetColumnWidth(DWORD ignored, int32_t position, int32_t width) noexcept = 0;

 protected:
  ~ITableViewMgrInternal() = default;
};
PL_INTERFACE_ID(ITableViewMgrInternal, "{69B45660-AA93-41AA-AF4A-018E334AC195}");

// The client's data. The manager's data proxy answers the same interface to the grids.
struct ITableDataManager : IUnknown {
  // 3: the text of a cell.
  virtual HRESULT STDMETHODCALLTYPE GetCellText(DWORD flags, int64_t cell, ORV::String* text) noexcept = 0;
  // 4: the cell-kind bits of a cell (TableView::kCellKind...).
  virtual HRESULT STDMETHODCALLTYPE GetCellKind(DWORD flags, int64_t cell, DWORD* kind) noexcept = 0;
  // 5: the number of columns, column 0 included.
  virtual HRESULT STDMETHODCALLTYPE GetColumns(DWORD flags, int32_t* count) noexcept = 0;
  // 6: an auxiliary text (not used by the framework).
  virtual HRESULT STDMETHODCALLTYPE GetAuxText(DWORD flags, ORV::String* text) noexcept = 0;
  // 7: the table's title, shown after the document title on printouts.
  virtual HRESULT STDMETHODCALLTYPE GetTableTitle(DWORD flags, ORV::String* text) noexcept = 0;

 protected:
  ~ITableDataManager() = default;
};
PL_INTERFACE_ID(ITableDataManager, "{D7C72AF1-1E93-4968-B949-DA7E6AE623F2}");

// The client's row counts.
struct ITableStoredRowInfo : IUnknown {
  // 3: the number of rows of the chosen grid, the header row 0 included.
  virtual HRESULT STDMETHODCALLTYPE GetRowCount(DWORD flags, int32_t* count) noexcept = 0;

 protected:
  ~ITableStoredRowInfo() = default;
};
PL_INTERFACE_ID(ITableStoredRowInfo, "{26737130-7707-4760-BDB4-FFD210253113}");

// The client's handler of user actions. The manager's action proxy answers the same interface
// to the grids. Flags carry the grid id and the bits the grid adds (SelectionChanged: 1 for a
// click; CellActivated: 1 left click, 2 double-click, 4 right button).
struct ITableUserActionHandler : IUnknown {
  // 3: the selection of a grid changed; an empty selection is one record {0, 0, 0}.
  virtual HRESULT STDMETHODCALLTYPE SelectionChanged(DWORD flags, const TableView::SelectionRange* ranges,
                                                     int32_t count) noexcept = 0;
  // 4: a cell was clicked.
  virtual HRESULT STDMETHODCALLTYPE CellActivated(DWORD flags, int64_t cell) noexcept = 0;
  // 5: a cell was edited to `text`.
  virtual HRESULT STDMETHODCALLTYPE CellEdited(DWORD flags, int64_t cell, const ORV::String* text) noexcept = 0;
  // 6: asks approval of an action (1: clear a cell; 2: a context-menu item); non-zero approves.
  virtual HRESULT STDMETHODCALLTYPE ActionRequest(DWORD flags, int32_t action, int64_t cell,
                                                  int32_t item) noexcept = 0;
  // 7: the follow-latest button changed.
  virtual HRESULT STDMETHODCALLTYPE FollowLatestChanged(DWORD flags, VARIANT_BOOL state) noexcept = 0;

 protected:
  ~ITableUserActionHandler() = default;
};
PL_INTERFACE_ID(ITableUserActionHandler, "{2DF7DCBB-CDE0-40A1-B6E7-DDBA8CF2114C}");
