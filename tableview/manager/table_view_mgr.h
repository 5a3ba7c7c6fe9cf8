#pragma once
// TVF_TableViewMgr: the table-view manager. It creates, places and destroys the table view
// window, forwards the client's requests to it, and keeps what outlives the window: the order
// in which the client's columns are shown and each column's width, saved and loaded as the
// column-order record. Its action and data proxies stand between the grids and the client and
// turn every displayed column position into the client's stored column number.
//
// Column-order record (32-bit little-endian integers):
//   version 2 | n | n stored columns in display order | n widths by stored column (only when
//   version > 1 and n > 0) | 1337
// Widths are kept as set by the grid plus 10; entries made by a rebuild or an append hold the
// default width without that bias.
#include <cstdint>
#include <vector>

#include <windows.h>

#include "tableview/manager/managed_view.h"
#include "tableview/manager/table_interfaces.h"

class TVF_TableViewMgr final : public ITableViewManager,
                               public ITableViewManagerMac,
                               public ITableViewMgrInternal,
                               public ITableUserActionHandler,
                               public ITableDataManager {
 public:
  static constexpr int32_t kRecordVersion = 2;
  static constexpr int32_t kRecordTerminator = 1337;
  static constexpr int32_t kWidthBias = 10;
  static constexpr int32_t kInitialDefaultWidth = 100;
  static constexpr HRESULT kVersionTooNew = static_cast<HRESULT>(0xA0048205u);

  // A new manager with one reference in *out: no view, empty order, default width 100, follow
  // latest off. E_POINTER for a null out, E_OUTOFMEMORY when it cannot be made.
  static HRESULT Create(TVF_TableViewMgr** out) noexcept;

  // The primary face; no reference added.
  ITableViewManager* GetManager() noexcept { return static_cast<ITableViewManager*>(this); }

  // IUnknown (shared by all faces)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // ITableViewManager
  HRESULT STDMETHODCALLTYPE CreateView(DWORD options, HWND parent, IZELHostDocument* hostDocument,
                                       IMessageHandler* messageHandler, ITableDataManager* data,
                                       ITableStoredRowInfo* rowInfo, ITableUserActionHandler* actions,
                                       ITableMenuSource* menuSource) noexcept override;
  HRESULT STDMETHODCALLTYPE MoveView(DWORD ignored, int32_t x, int32_t y, int32_t width, int32_t height,
                                     int32_t rowHeaderWidth, int32_t defaultColumnWidth,
                                     int32_t last) noexcept override;
  HRESULT STDMETHODCALLTYPE DestroyView() noexcept override;
  HRESULT STDMETHODCALLTYPE UpdateColumns(DWORD ignored) noexcept override;
  HRESULT STDMETHODCALLTYPE InvalidateCell(DWORD ignored, int64_t cell) noexcept override;
  HRESULT STDMETHODCALLTYPE SelectCells(DWORD gridFlags, int32_t firstRow, int32_t endRow) noexcept override;
  HRESULT STDMETHODCALLTYPE SelectColumnRange(DWORD gridFlags, const int32_t* range) noexcept override;
  HRESULT STDMETHODCALLTYPE SetViewOptions(DWORD options) noexcept override;
  HRESULT STDMETHODCALLTYPE CopyToTabulon() noexcept override;
  HRESULT STDMETHODCALLTYPE LoadColumnOrder(DWORD ignored, IBinInStream* in) noexcept override;
  HRESULT STDMETHODCALLTYPE SaveColumnOrder(DWORD ignored, IBinOutStream* out) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_14() noexcept override;
  HRESULT STDMETHODCALLTYPE ScrollToRow(DWORD gridFlags, int32_t row) noexcept override;
  HRESULT STDMETHODCALLTYPE SetFollowLatest(DWORD ignored, VARIANT_BOOL follow) noexcept override;
  HRESULT STDMETHODCALLTYPE ExportCsv(DWORD ignored, const ORV::String* path) noexcept override;
  HRESULT STDMETHODCALLTYPE CreatePrintout(DWORD gridFlags, IUnknown** printout) noexcept override;
  void STDMETHODCALLTYPE DeleteThis() noexcept override;

  // ITableViewManagerMac
  HRESULT STDMETHODCALLTYPE DisplayToStoredColumn(DWORD ignored, int64_t cell, int64_t* out) noexcept override;
  HRESULT STDMETHODCALLTYPE StoredToDisplayColumn(DWORD ignored, int64_t cell, int64_t* out) noexcept override;

  // ITableViewMgrInternal
  HRESULT STDMETHODCALLTYPE MoveColumn(DWORD ignored, int32_t from, int32_t to) noexcept override;
  HRESULT STDMETHODCALLTYPE GetColumnWidth(DWORD ignored, int32_t position, int32_t* width) noexcept override;
  HRESULT STDMETHODCALLTYPE SetColumnWidth(DWORD ignored, int32_t position, int32_t width) noexcept override;

  // ITableUserActionHandler: the action proxy
  HRESULT STDMETHODCALLTYPE SelectionChanged(DWORD flags, const TableView::SelectionRange* ranges,
                                             int32_t count) noexcept override;
  HRESULT STDMETHODCALLTYPE CellActivated(DWORD flags, int64_t cell) noexcept override;
  HRESULT STDMETHODCALLTYPE CellEdited(DWORD flags, int64_t cell, const ORV::String* text) noexcept override;
  HRESULT STDMETHODCALLTYPE ActionRequest(DWORD flags, int32_t action, int64_t cell, int32_t item) noexcept override;
  HRESULT STDMETHODCALLTYPE FollowLatestChanged(DWORD flags, VARIANT_BOOL state) noexcept override;

  // ITableDataManager: the data proxy
  HRESULT STDMETHODCALLTYPE GetCellText(DWORD flags, int64_t cell, ORV::String* text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCellKind(DWORD flags, int64_t cell, DWORD* kind) noexcept override;
  HRESULT STDMETHODCALLTYPE GetColumns(DWORD flags, int32_t* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAuxText(DWORD flags, ORV::String* text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTableTitle(DWORD flags, ORV::String* text) noexcept override;

  // The faces the grids are given.
  ITableDataManager* DataProxy() noexcept { return static_cast<ITableDataManager*>(this); }
  ITableUserActionHandler* ActionProxy() noexcept { return static_cast<ITableUserActionHandler*>(this); }

  // State, for the view and for tests.
  const std::vector<int32_t>& DisplayOrder() const noexcept { return displayOrder_; }
  const std::vector<int32_t>& Widths() const noexcept { return widths_; }
  int32_t DefaultWidth() const noexcept { return defaultWidth_; }
  bool FollowLatest() const noexcept { return followLatest_; }
  bool HasView() const noexcept { return view_ != nullptr; }

 private:
  TVF_TableViewMgr() noexcept = default;
  ~TVF_TableViewMgr();
  TVF_TableViewMgr(const TVF_TableViewMgr&) = delete;
  TVF_TableViewMgr& operator=(const TVF_TableViewMgr&) = delete;

  // Empties both arrays and lists the client's columns 0 .. n - 1 with the default width.
  void RebuildColumnOrder() noexcept;
  // True while the main table shows only column 0 (or has not counted its columns yet).
  bool HasNoDataColumns() const noexcept;
  // The column of a cell address mapped display -> stored when it lies in the display order.
  int64_t MapToStored(int64_t cell) const noexcept;
  // The first display position of a stored column, or -1.
  int32_t FindDisplayPosition(int32_t stored) const noexcept;
  void DeleteView() noexcept;

  LONG refs_ = 0;
  TableView::ManagedView* view_ = nullptr;  // owned
  std::vector<int32_t> displayOrder_;        // entry i: the stored column shown at position i
  std::vector<int32_t> widths_;              // by stored column, kept values
  ITableDataManager* clientData_ = nullptr;           // not counted
  ITableUserActionHandler* clientActions_ = nullptr;  // not counted
  int32_t defaultWidth_ = kInitialDefaultWidth;
  bool followLatest_ = false;
};
