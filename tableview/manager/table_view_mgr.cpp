// The manager's object, its view operations and its two proxies.
#include "tableview/manager/table_view_mgr.h"

#include <atomic>
#include <new>

using TableView::CellColumn;
using TableView::CellRow;
using TableView::MakeCellAddress;

namespace {

// Passes requests between a client and a view made of a main grid and an optional summary grid.
// Client calls arrive with stored column numbers and are turned into display positions before they
// reach the view; calls from the grids take the opposite way through MapToStored. CreateView has
// to succeed first, since most view operations return E_FAIL without a view, while the proxies
// answer with empty results. Column order and widths belong to the manager, so they survive
// DestroyView and a second CreateView with the same column count.
bool IsSummary(DWORD gridFlags) noexcept { return (gridFlags & TableView::kSummaryGridFlag) != 0; }

}  // namespace

HRESULT TVF_TableViewMgr::Create(TVF_TableViewMgr** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* manager = new (std::nothrow) TVF_TableViewMgr();
  // The constructor leaves refs_ at 0, so the AddRef below creates the caller's single reference.
  if (!manager) return E_OUTOFMEMORY;
  manager->AddRef();
  *out = manager;
  return S_OK;
}

// The view is owned, so it goes down with the last reference even when the client did not call
// DestroyView.
TVF_TableViewMgr::~TVF_TableViewMgr() { DeleteView(); }

// ---------------------------------------------------------------------------------------------
// IUnknown

HRESULT TVF_TableViewMgr::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  IUnknown* face = nullptr;
  // IUnknown resolves to the ITableViewManager face whichever face is asked, because COM compares
  // objects by that pointer. Each cast matters: the five bases are separate subobjects with their
  // own addresses, so a plain this would carry the wrong vtable.
  if (iid == IID_IUnknown || iid == iid_of<ITableViewManager>::value)
    face = static_cast<ITableViewManager*>(this);
  else if (iid == iid_of<ITableViewManagerMac>::value)
    face = static_cast<ITableViewManagerMac*>(this);
  else if (iid == iid_of<ITableViewMgrInternal>::value)
    face = static_cast<ITableViewMgrInternal*>(this);
  else if (iid == iid_of<ITableUserActionHandler>::value)
    face = static_cast<ITableUserActionHandler*>(this);
  else if (iid == iid_of<ITableDataManager>::value)
    face = static_cast<ITableDataManager*>(this);
  if (!face) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  *out = face;
  return S_OK;
}

ULONG TVF_TableViewMgr::AddRef() noexcept {
  return static_cast<ULONG>(std::atomic_ref<LONG>(refs_).fetch_add(1, std::memory_order_acq_rel) + 1);
}

ULONG TVF_TableViewMgr::Release() noexcept {
  const LONG n = std::atomic_ref<LONG>(refs_).fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The object no longer exists after this call, so the return value comes from the local n and
  // not from refs_.
  if (n == 0) DeleteThis();
  return static_cast<ULONG>(n);
}

void TVF_TableViewMgr::DeleteThis() noexcept { delete this; }

// ---------------------------------------------------------------------------------------------
// The view

void TVF_TableViewMgr::DeleteView() noexcept {
  TableView::ManagedView* view = view_;
  // Cleared before the teardown so that a proxy call arriving during Detach or the delete finds no
  // view: HasNoDataColumns then returns true and the call ends without touching the dying object.
  view_ = nullptr;
  if (view) {
    view->Detach();
    delete view;
  }
}

bool TVF_TableViewMgr::HasNoDataColumns() const noexcept {
  // Having no view counts as having no data columns, which lets the proxies use this one test
  // before they map an address.
  if (!view_) return true;
  const int32_t count = view_->MainColumnCount();
  // With a column origin of 1, a count of 1 means that nothing lies beyond the header column,
  // while a count of 4 leaves three data columns.
  return count < 0 || count == view_->MainColumnOrigin();
}

HRESULT TVF_TableViewMgr::CreateView(DWORD options, HWND parent, IZELHostDocument* hostDocument,
                                     IMessageHandler* messageHandler, ITableDataManager* data,
                                     ITableStoredRowInfo* rowInfo, ITableUserActionHandler* actions,
                                     ITableMenuSource* menuSource) noexcept {
  if (!parent || !data || !rowInfo) return E_FAIL;
  const TableView::ManagedViewMaker maker = TableView::GetManagedViewMaker();
  TableView::ManagedView* view =
      maker ? maker(parent, static_cast<ITableViewMgrInternal*>(this), hostDocument, messageHandler) : nullptr;
  // The old view goes only after the new one has been requested. If the maker is absent or returns
  // null, the old view is still removed and the manager ends up without one.
  DeleteView();
  view_ = view;
  if (!view_) return E_FAIL;
  // Both pointers must be set before Bind, because the proxies handed over there forward to them.
  // DeleteView leaves them set, so GetColumns, GetAuxText and GetTableTitle still reach the client
  // after DestroyView; the client has to stay alive that long.
  clientData_ = data;
  clientActions_ = actions;
  int32_t n = 0;
  clientData_->GetColumns(0, &n);
  // An order already in place is kept if its length fits. With five entries and five client
  // columns it stays; with six columns it starts again as 0 to 5.
  if (n < 0 || static_cast<size_t>(n) != displayOrder_.size()) RebuildColumnOrder();
  // The view receives the manager's own faces instead of the client's, so that display positions
  // are mapped on the way. Row info and menu source go through directly, without that mapping.
  return view_->Bind(options, DataProxy(), hostDocument, rowInfo, ActionProxy(), menuSource);
}

HRESULT TVF_TableViewMgr::MoveView(DWORD /*ignored*/, int32_t x, int32_t y, int32_t width, int32_t height,
                                   int32_t rowHeaderWidth, int32_t defaultColumnWidth, int32_t /*last*/) noexcept {
  // A new default width discards the user's column order and individual widths, since the rebuild
  // refills both arrays. This happens even without a view, so a later CreateView starts from the
  // new default.
  if (defaultColumnWidth != defaultWidth_) {
    defaultWidth_ = defaultColumnWidth;
    RebuildColumnOrder();
  }
  if (!view_) return S_OK;
  view_->MoveWindow(x, y, width, height);
  view_->SetRowHeaderWidthIfUnset(false, rowHeaderWidth);
  view_->SetRowHeaderWidthIfUnset(true, rowHeaderWidth);
  view_->SetRendererDefaultWidth(false, defaultColumnWidth);
  // The summary grid's renderer is addressed only while that grid is shown.
  if (view_->SummaryShown()) view_->SetRendererDefaultWidth(true, defaultColumnWidth);
  view_->Layout();
  view_->RefreshColumnsAndRows(view_->MainColumnCount());
  return S_OK;
}

HRESULT TVF_TableViewMgr::DestroyView() noexcept {
  DeleteView();
  return S_OK;
}

HRESULT TVF_TableViewMgr::UpdateColumns(DWORD /*ignored*/) noexcept {
  if (!view_ || !clientData_) return E_FAIL;
  int32_t n = 0;
  clientData_->GetColumns(0, &n);
  if (n < 0) n = 0;
  // Taken before the loop, which lengthens displayOrder_ as it runs.
  const size_t length = displayOrder_.size();
  if (static_cast<size_t>(n) > length) {
    try {
      // New columns are appended at the right end, which keeps the user's arrangement: order 2, 0,
      // 1 with five client columns becomes 2, 0, 1, 3, 4.
      for (size_t stored = length; stored < static_cast<size_t>(n); ++stored) {
        displayOrder_.push_back(static_cast<int32_t>(stored));
        widths_.push_back(defaultWidth_);
      }
    } catch (const std::bad_alloc&) {
      // A failed push can leave the two arrays with different lengths, so both are started afresh.
      // The view is not refreshed in this case.
      RebuildColumnOrder();
      return E_OUTOFMEMORY;
    }
  } else if (static_cast<size_t>(n) < length) {
    // When columns disappear, a stored number that is now too large may sit anywhere in the order,
    // so cutting off the tail would not do; the arrangement is given up instead.
    RebuildColumnOrder();
  }
  return view_->RefreshColumnsAndRows(n);
}

HRESULT TVF_TableViewMgr::InvalidateCell(DWORD /*ignored*/, int64_t cell) noexcept {
  if (!view_) return E_FAIL;
  const int32_t position = FindDisplayPosition(CellColumn(cell));
  // A column that is not on display has nothing to repaint, which counts as success.
  if (position < 0) return S_OK;
  view_->InvalidateCell(false, CellRow(cell), position);
  if (view_->SummaryShown()) view_->InvalidateCell(true, CellRow(cell), position);
  return S_OK;
}

HRESULT TVF_TableViewMgr::SelectCells(DWORD gridFlags, int32_t firstRow, int32_t endRow) noexcept {
  if (!view_) return E_FAIL;
  const bool summary = IsSummary(gridFlags);
  const auto origin = static_cast<uint32_t>(view_->RowOrigin(false));
  // The unsigned comparison also catches a negative firstRow: -1 becomes 4294967295, is never
  // below endRow, and clears the selection. An endRow at or before the first data row does the
  // same.
  if (static_cast<uint32_t>(endRow) <= origin || static_cast<uint32_t>(firstRow) >= static_cast<uint32_t>(endRow)) {
    view_->ClearSelection(summary);
    return S_OK;
  }
  if (summary && !view_->SummaryShown()) return S_OK;
  const int32_t firstColumn = view_->ColumnOrigin(summary);
  // The column end is exclusive and spans all columns of the grid, so whole rows are selected.
  view_->SetSelection(summary, firstRow, endRow, firstColumn, firstColumn + view_->ColumnCount(summary));
  view_->SetTopRow(summary, firstRow);
  // Tested after SetTopRow, because that call decides which rows are visible.
  if (!view_->IsRowVisible(summary, endRow)) view_->ScrollRowIntoView(summary, endRow);
  return S_OK;
}

HRESULT TVF_TableViewMgr::SelectColumnRange(DWORD gridFlags, const int32_t* range) noexcept {
  if (!view_) return E_FAIL;
  if (!range) return E_POINTER;
  const bool summary = IsSummary(gridFlags);
  // The range holds a stored column, a first row and an end row, in that order. A column that is
  // not displayed falls back to position 0.
  int32_t position = FindDisplayPosition(range[0]);
  if (position < 0) position = 0;
  if (summary && !view_->SummaryShown()) return S_OK;
  const int32_t firstRow = range[1];
  const int32_t endRow = range[2];
  // Widened to 64 bits because the difference of two extreme 32-bit rows, such as -2147483648
  // minus 1, would overflow.
  if (static_cast<int64_t>(endRow) - firstRow <= 0) {
    view_->ClearSelection(summary);
  } else {
    view_->SetSelection(summary, firstRow, endRow, position, position + 1);
    if (!view_->IsRowVisible(summary, endRow)) view_->ScrollRowIntoView(summary, endRow);
  }
  // Runs for an empty row range too, so such a call clears the selection and still brings the
  // column into view.
  view_->SetFirstVisibleColumn(summary, position);
  return S_OK;
}

HRESULT TVF_TableViewMgr::SetViewOptions(DWORD options) noexcept {
  return view_ ? view_->SetViewOptions(options) : E_FAIL;
}

HRESULT TVF_TableViewMgr::CopyToTabulon() noexcept { return view_ ? view_->CopyToTabulon() : E_FAIL; }

HRESULT TVF_TableViewMgr::Reserved_14() noexcept { return E_NOTIMPL; }

// A row inside the grid becomes its top row. A negative row or one past the end asks for the
// latest row: the client sends that after every batch of new rows while sampling, and the
// follow-latest setting ("always show latest row when sampling") decides whether the table
// follows; with the setting off the user's scroll position stays.
HRESULT TVF_TableViewMgr::ScrollToRow(DWORD gridFlags, int32_t row) noexcept {
  if (!view_) return E_FAIL;
  const bool summary = IsSummary(gridFlags);
  if (row >= 0 && row < view_->RowCount(summary)) {
    view_->SetTopRow(summary, row);
  } else if (followLatest_) {
    view_->ScrollToLastRow(summary);
  }
  return S_OK;
}

HRESULT TVF_TableViewMgr::SetFollowLatest(DWORD /*ignored*/, VARIANT_BOOL follow) noexcept {
  if (!view_) return E_FAIL;
  followLatest_ = follow != VARIANT_FALSE;
  view_->SetFollowLatestButton(followLatest_);
  return S_OK;
}

HRESULT TVF_TableViewMgr::ExportCsv(DWORD /*ignored*/, const ORV::String* path) noexcept {
  return view_ ? view_->ExportCsv(path) : E_FAIL;
}

HRESULT TVF_TableViewMgr::CreatePrintout(DWORD gridFlags, IUnknown** printout) noexcept {
  if (!printout) return E_POINTER;
  *printout = nullptr;
  if (!view_) return E_FAIL;
  return view_->CreatePrintout(IsSummary(gridFlags), printout);
}

// ---------------------------------------------------------------------------------------------
// Action proxy: the grids' user actions reach the client with stored column numbers.

HRESULT TVF_TableViewMgr::SelectionChanged(DWORD flags, const TableView::SelectionRange* ranges,
                                           int32_t count) noexcept {
  if (!clientActions_ || HasNoDataColumns()) return S_OK;
  // An empty selection is still reported, so the client learns that nothing is selected; a
  // negative count is passed on as 0.
  if (count <= 0 || !ranges) return clientActions_->SelectionChanged(flags, nullptr, count < 0 ? 0 : count);
  std::vector<TableView::SelectionRange> copy;
  try {
    // The caller's ranges are const, so the column numbers are rewritten in a copy that lives only
    // for the duration of the call.
    copy.assign(ranges, ranges + count);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  // MapToStored works on whole cell addresses, so the column is packed with a dummy row 0 and
  // unpacked afterwards. The rows of the range stay as they are.
  for (auto& range : copy) range.column = CellColumn(MapToStored(MakeCellAddress(range.column, 0)));
  return clientActions_->SelectionChanged(flags, copy.data(), count);
}

HRESULT TVF_TableViewMgr::CellActivated(DWORD flags, int64_t cell) noexcept {
  if (!clientActions_ || HasNoDataColumns()) return S_OK;
  return clientActions_->CellActivated(flags, MapToStored(cell));
}

HRESULT TVF_TableViewMgr::CellEdited(DWORD flags, int64_t cell, const ORV::String* text) noexcept {
  if (!clientActions_ || HasNoDataColumns()) return S_OK;
  return clientActions_->CellEdited(flags, MapToStored(cell), text);
}

HRESULT TVF_TableViewMgr::ActionRequest(DWORD flags, int32_t action, int64_t cell, int32_t item) noexcept {
  if (!clientActions_ || HasNoDataColumns()) return S_OK;
  return clientActions_->ActionRequest(flags, action, MapToStored(cell), item);
}

HRESULT TVF_TableViewMgr::FollowLatestChanged(DWORD flags, VARIANT_BOOL state) noexcept {
  if (!clientActions_ || HasNoDataColumns()) return S_OK;
  // Forwarding leaves followLatest_ unchanged; SetFollowLatest is the call that updates it
  // together with the button.
  return clientActions_->FollowLatestChanged(flags, state);
}

// ---------------------------------------------------------------------------------------------
// Data proxy: the grids read the client's cells with stored column numbers.

HRESULT TVF_TableViewMgr::GetCellText(DWORD flags, int64_t cell, ORV::String* text) noexcept {
  if (!text) return E_POINTER;
  // Checked ahead of the client pointer, so a grid that paints before any data column exists gets
  // empty text and S_OK instead of an error.
  if (HasNoDataColumns()) {
    *text = ORV::String();
    return S_OK;
  }
  if (!clientData_) return E_FAIL;
  return clientData_->GetCellText(flags, MapToStored(cell), text);
}

HRESULT TVF_TableViewMgr::GetCellKind(DWORD flags, int64_t cell, DWORD* kind) noexcept {
  if (!kind) return E_POINTER;
  if (HasNoDataColumns()) {
    *kind = TableView::kCellKindNoDataColumns;
    return S_OK;
  }
  if (!clientData_) return E_FAIL;
  return clientData_->GetCellKind(flags, MapToStored(cell), kind);
}

HRESULT TVF_TableViewMgr::GetColumns(DWORD flags, int32_t* count) noexcept {
  // Reordering does not alter the number of columns, so the count needs no mapping.
  // HasNoDataColumns is not consulted here, so the count is available before the main table has
  // counted its columns.
  if (!clientData_) return E_FAIL;
  return clientData_->GetColumns(flags, count);
}

HRESULT TVF_TableViewMgr::GetAuxText(DWORD flags, ORV::String* text) noexcept {
  if (!clientData_) return E_FAIL;
  return clientData_->GetAuxText(flags, text);
}

HRESULT TVF_TableViewMgr::GetTableTitle(DWORD flags, ORV::String* text) noexcept {
  if (!clientData_) return E_FAIL;
  return clientData_->GetTableTitle(flags, text);
}
