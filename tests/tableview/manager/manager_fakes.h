/*
 * Gives manager tests both neighbours of the manager: a client that answers with fixed data and a
 * view that stands in for the real window. A test has the manager create its view through
 * MakeFakeView, reaches that view through FakeView::current, and sets its public fields to steer
 * what the manager is told. Calls come back either as the last value stored in a field or as text
 * in the view's log, which keeps their order. Save, Load and Record carry the column order through
 * memory as bytes, so tests can compare or forge a stored state.
 */
#pragma once
// A small client (data, row info and actions in one object) and a stand-in table view window
// that records what the manager asks of it.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/binstream/binstream.h"
#include "tableview/manager/managed_view.h"
#include "tableview/manager/table_view_mgr.h"

namespace tvtest {

// The queries and the action methods share lastFlags and lastCell, so a later call for text or
// kind overwrites what an action left there. Check them right after the call under test.
struct FakeClient : ITableDataManager, ITableStoredRowInfo, ITableUserActionHandler {
  int32_t columns = 5;
  int32_t rows = 10;
  int64_t lastCell = -1;
  DWORD lastFlags = 0;
  // Counts the five action methods but not the data queries, so a test can prove that the client
  // was not notified.
  int actionCalls = 0;
  std::vector<TableView::SelectionRange> lastSelection;

  // Refuses all interfaces, so the manager must be handed the interface pointers it needs
  // directly.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is constant and Release deletes nothing: the test owns the object and must keep it
  // alive as long as the manager uses it.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }

  HRESULT STDMETHODCALLTYPE GetCellText(DWORD flags, int64_t cell, ORV::String* text) noexcept override {
    lastFlags = flags;
    lastCell = cell;
    *text = ORV::String(L"cell");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCellKind(DWORD flags, int64_t cell, DWORD* kind) noexcept override {
    lastFlags = flags;
    lastCell = cell;
    *kind = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetColumns(DWORD, int32_t* count) noexcept override {
    *count = columns;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAuxText(DWORD, ORV::String* text) noexcept override {
    *text = ORV::String();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTableTitle(DWORD, ORV::String* text) noexcept override {
    *text = ORV::String(L"title");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRowCount(DWORD, int32_t* count) noexcept override {
    *count = rows;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectionChanged(DWORD flags, const TableView::SelectionRange* ranges,
                                             int32_t count) noexcept override {
    ++actionCalls;
    lastFlags = flags;
    // Copies the ranges so that they can be checked after the caller's array is gone; a count of 0
    // leaves the list empty.
    lastSelection.assign(ranges, ranges + count);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CellActivated(DWORD flags, int64_t cell) noexcept override {
    ++actionCalls;
    lastFlags = flags;
    lastCell = cell;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CellEdited(DWORD flags, int64_t cell, const ORV::String*) noexcept override {
    ++actionCalls;
    lastFlags = flags;
    lastCell = cell;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ActionRequest(DWORD flags, int32_t, int64_t cell, int32_t) noexcept override {
    ++actionCalls;
    lastFlags = flags;
    lastCell = cell;
    // The value equals S_FALSE, so SUCCEEDED() cannot tell it from S_OK; approval shows in the
    // exact value.
    return 1;  // approve
  }
  HRESULT STDMETHODCALLTYPE FollowLatestChanged(DWORD flags, VARIANT_BOOL) noexcept override {
    ++actionCalls;
    lastFlags = flags;
    return S_OK;
  }
};

// The stand-in window. `current` points at the live one; its destructor clears it.
struct FakeView : TableView::ManagedView {
  static inline FakeView* current = nullptr;
  // Counts across all tests in the process and is not reset here, so compare it with its value
  // before the step or set it to 0 first.
  static inline int deleted = 0;

  // -1 until the view has counted the columns, as a fresh renderer reports.
  int32_t mainColumnCount = -1;
  int32_t mainColumnOrigin = -1;
  bool summaryShown = true;
  int32_t rowCount = 10;
  bool rowVisible = true;
  bool followButton = false;
  bool detached = false;
  int bindCalls = 0;
  int refreshCalls = 0;
  // -2 means no refresh has come yet, which keeps it apart from the -1 used for unset values in
  // the other fields.
  int32_t refreshedColumns = -2;
  int32_t defaultWidthMain = -1, defaultWidthSummary = -1;
  std::vector<std::string> log;  // grid operations in call order

  FakeView() { current = this; }
  ~FakeView() override {
    // If a newer view has already taken over `current`, destroying the older one must not clear
    // it.
    if (current == this) current = nullptr;
    ++deleted;
  }

  // Makes the table show `columns` columns (column 0 included) with origin 0.
  void Counted(int32_t columns) {
    mainColumnOrigin = 1;
    mainColumnCount = columns;
  }

  static std::string G(bool summary) { return summary ? "S" : "M"; }

  // Keeps none of the pointers, so the view never calls the client and holds no reference to it.
  HRESULT Bind(DWORD, ITableDataManager*, IZELHostDocument*, ITableStoredRowInfo*, ITableUserActionHandler*,
               ITableMenuSource*) noexcept override {
    ++bindCalls;
    return S_OK;
  }
  void Detach() noexcept override { detached = true; }
  HRESULT SetViewOptions(DWORD) noexcept override { return S_OK; }
  void Layout() noexcept override { log.push_back("layout"); }
  // Records the request but leaves the column count alone; a test calls Counted() to play the
  // view's answer.
  HRESULT RefreshColumnsAndRows(int32_t columns) noexcept override {
    ++refreshCalls;
    refreshedColumns = columns;
    return S_OK;
  }
  HRESULT CopyToTabulon() noexcept override { return S_FALSE; }
  HRESULT ExportCsv(const ORV::String*) noexcept override { return S_OK; }
  // Succeeds with a null printout, so a caller has to check the pointer as well as the result.
  HRESULT CreatePrintout(bool, IUnknown** printout) noexcept override {
    *printout = nullptr;
    return S_OK;
  }
  void MoveWindow(int32_t x, int32_t y, int32_t w, int32_t h) noexcept override {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                  std::to_string(h));
  }
  int32_t MainColumnCount() const noexcept override { return mainColumnCount; }
  int32_t MainColumnOrigin() const noexcept override { return mainColumnOrigin; }
  bool SummaryShown() const noexcept override { return summaryShown; }
  // Logs all calls, whether or not a width was set before; the "if unset" rule is not imitated
  // here.
  void SetRowHeaderWidthIfUnset(bool summary, int32_t width) noexcept override {
    log.push_back("rowheader " + G(summary) + " " + std::to_string(width));
  }
  // Kept in fields and not in the log, so its order relative to the logged operations cannot be
  // checked.
  void SetRendererDefaultWidth(bool summary, int32_t width) noexcept override {
    (summary ? defaultWidthSummary : defaultWidthMain) = width;
  }
  void InvalidateCell(bool summary, int32_t row, int32_t column) noexcept override {
    log.push_back("invalidate " + G(summary) + " " + std::to_string(row) + "," + std::to_string(column));
  }
  int32_t RowOrigin(bool) const noexcept override { return 1; }
  int32_t RowCount(bool) const noexcept override { return rowCount; }
  void ClearSelection(bool summary) noexcept override { log.push_back("clear " + G(summary)); }
  // Arguments are logged as received, rows before columns: (false, 3, 5, 1, 2) gives "select M
  // rows 3-5 cols 1-2".
  void SetSelection(bool summary, int32_t firstRow, int32_t endRow, int32_t firstColumn,
                    int32_t endColumn) noexcept override {
    log.push_back("select " + G(summary) + " rows " + std::to_string(firstRow) + "-" + std::to_string(endRow) +
                  " cols " + std::to_string(firstColumn) + "-" + std::to_string(endColumn));
  }
  int32_t ColumnOrigin(bool) const noexcept override { return 1; }
  // Leaves out column 0 and turns the uncounted state into 0: after Counted(6) it returns 5, and
  // before any count 0 rather than -2.
  int32_t ColumnCount(bool) const noexcept override { return mainColumnCount < 0 ? 0 : mainColumnCount - 1; }
  void SetTopRow(bool summary, int32_t row) noexcept override {
    log.push_back("top " + G(summary) + " " + std::to_string(row));
  }
  bool IsRowVisible(bool, int32_t) const noexcept override { return rowVisible; }
  void ScrollRowIntoView(bool summary, int32_t row) noexcept override {
    log.push_back("intoview " + G(summary) + " " + std::to_string(row));
  }
  void ScrollToLastRow(bool summary) noexcept override { log.push_back("last " + G(summary)); }
  void SetFirstVisibleColumn(bool summary, int32_t column) noexcept override {
    log.push_back("firstcol " + G(summary) + " " + std::to_string(column));
  }
  void SetFollowLatestButton(bool down) noexcept override { followButton = down; }
};

// Has the parameters of a view factory but uses none of them. The raw pointer passes to the
// caller, who must delete it.
inline TableView::ManagedView* MakeFakeView(HWND, ITableViewMgrInternal*, IZELHostDocument*,
                                            IMessageHandler*) {
  return new FakeView();
}

// The bytes of a record of 32-bit little-endian values.
inline std::string Record(const std::vector<int32_t>& values) {
  std::string bytes;
  for (const int32_t v : values) {
    // Going through unsigned makes the shifts well defined for negative values: 258 becomes 02 01
    // 00 00 and -1 becomes FF FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  return bytes;
}

// The checks are EXPECTs, so a failed save marks the test as failed but still returns the bytes
// written so far.
inline std::string Save(TVF_TableViewMgr* manager) {
  std::stringbuf buf;
  ORV::BinOStream out(&buf);
  EXPECT_EQ(manager->SaveColumnOrder(0, &out), S_OK);
  EXPECT_TRUE(out.good());
  return buf.str();
}

// Hands back the result unchecked, so a test can also feed damaged or truncated bytes and expect
// an error.
inline HRESULT Load(TVF_TableViewMgr* manager, const std::string& bytes) {
  std::stringbuf buf(bytes);
  ORV::BinIStream in(&buf);
  return manager->LoadColumnOrder(0, &in);
}

}  // namespace tvtest
