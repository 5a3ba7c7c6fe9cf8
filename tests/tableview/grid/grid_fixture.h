#pragma once
// A frame window holding one event grid over a recording client.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <owl/window.h>
#include <pl/automation.h>
#include <pl/capture.h>
#include <pl/regional.h>

#include "tableview/grid/grid_control.h"

namespace gridtest {

using namespace TVF_Grid;

struct Activation {
  DWORD flags;
  int64_t cell;
};
struct Change {
  DWORD flags;
  std::vector<TableView::SelectionRange> ranges;
};
struct Request {
  DWORD flags;
  int32_t action;
  int64_t cell;
  int32_t item;
};

// The client's data manager and action handler: it records what the grid tells it.
struct Client final : ITableDataManager, ITableUserActionHandler {
  std::map<int64_t, DWORD> kinds;
  std::map<int64_t, std::wstring> texts;  // "x" for the others
  std::vector<Change> changes;
  std::vector<Activation> activations;
  std::vector<std::pair<DWORD, int64_t>> requests;
  std::vector<Request> actionRequests;  // the same requests with their action and item
  std::vector<VARIANT_BOOL> followLatest;
  std::vector<std::pair<int64_t, std::wstring>> edits;
  HRESULT clearAnswer = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetCellText(DWORD, int64_t cell, ORV::String* text) noexcept override {
    auto it = texts.find(cell);
    *text = it == texts.end() ? L"x" : it->second.c_str();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCellKind(DWORD, int64_t cell, DWORD* kind) noexcept override {
    auto it = kinds.find(cell);
    *kind = it == kinds.end() ? 0 : it->second;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetColumns(DWORD, int32_t* count) noexcept override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAuxText(DWORD, ORV::String*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetTableTitle(DWORD, ORV::String*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SelectionChanged(DWORD flags, const TableView::SelectionRange* ranges,
                                             int32_t count) noexcept override {
    changes.push_back({flags, std::vector<TableView::SelectionRange>(ranges, ranges + count)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CellActivated(DWORD flags, int64_t cell) noexcept override {
    activations.push_back({flags, cell});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CellEdited(DWORD, int64_t cell, const ORV::String* text) noexcept override {
    edits.emplace_back(cell, text->c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ActionRequest(DWORD flags, int32_t action, int64_t cell, int32_t item) noexcept override {
    requests.emplace_back(flags, cell);
    actionRequests.push_back({flags, action, cell, item});
    return clearAnswer;
  }
  HRESULT STDMETHODCALLTYPE FollowLatestChanged(DWORD, VARIANT_BOOL state) noexcept override {
    followLatest.push_back(state);
    return S_OK;
  }
  void Forget() {
    changes.clear();
    activations.clear();
    requests.clear();
    actionRequests.clear();
  }
};

// The event grid with its notifications recorded.
class TestGrid final : public EventGridControl {
 public:
  using EventGridControl::EventGridControl;
  HRESULT STDMETHODCALLTYPE Notify(DWORD value, const void* data) noexcept override {
    const auto* ints = static_cast<const int32_t*>(data);
    const size_t n = value == kEventFirstColumn ? 1 : 2;
    events.emplace_back(value, std::vector<int32_t>(ints, ints + n));
    return S_OK;
  }
  std::vector<std::pair<DWORD, std::vector<int32_t>>> events;
};

class Frame final : public owl::TWindow {
 public:
  Frame() : owl::TWindow(static_cast<owl::TWindow*>(nullptr), L"grid frame") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = 0;
    Attr.Y = 0;
    Attr.W = 700;
    Attr.H = 500;
  }
};

inline constexpr int kRowNumberWidth = 40;

class GridFixture : public ::testing::Test {
 protected:
  void SetUp() override { pl::SetVirtualClock(true); }
  void TearDown() override {
    for (int key : {VK_SHIFT, VK_LSHIFT, VK_LCONTROL, VK_CONTROL}) pl::automation::SetKeyState(key, false);
  }
  // A grid of `columns` columns of `width` pixels and `rows` rows whose pane shows
  // `visibleRows` rows (no horizontal bar unless the columns need one).
  void Build(int columns, int width, int rows, int visibleRows = 20, int gridWidth = 400, bool rowSelection = false) {
    grid = new TestGrid(&frame);
    grid->rowSelection = rowSelection;
    grid->snapBarWanted = wantSnapBar;
    grid->RowNumbers()->preferredWidth = kRowNumberWidth;
    grid->dataManager = &client;
    grid->actionHandler = &client;
    if (!frame.GetHandle())
      ASSERT_TRUE(frame.Create());
    else
      ASSERT_TRUE(grid->Create());
    grid->CreateSelection();
    for (int i = 0; i < columns; ++i)
      grid->AddColumn(new UniformGridColumn(grid, i, ORV::String(L"C"), width));
    grid->SetColumnTotal({columns + 1, 1});
    Place(gridWidth, 100);  // a first placement measures the fonts and bars
    const int hb = grid->HBarShown() ? grid->HBarHeight() : 0;
    Place(gridWidth, visibleRows * 16 + 8 + grid->HeaderFontHeight() + 4 + hb);
    grid->SetRowCount({rows + 1, 1});
    pl::automation::RunUntilIdle();
  }
  void Place(int w, int h) {
    grid->MoveWindow(0, 0, w, h, true);
    pl::automation::RunUntilIdle();
  }
  GridPane* pane() const { return grid->Pane(); }
  GridSelection* selection() const { return grid->Selection(); }
  // A cell by zero-based indices.
  static GridCell Cell(int row, int column) { return {{row + 1, 1}, {column + 1, 1}}; }
  // The point in the middle of a cell on the pane.
  owl::TPoint PointOf(int row, int column) const {
    const GridColumn* c = pane()->Column(column);
    return {c->x - pane()->HOffset() + c->width / 2, row * 16 - pane()->VOffset() + 8};
  }
  // A click, later than any double-click with the one before.
  void ClickCell(int row, int column, pl::automation::Button button = pl::automation::Button::Left) {
    pl::automation::AdvanceClock(1000);
    pl::automation::Click(pane()->GetHandle(), PointOf(row, column), button);
    pl::automation::RunUntilIdle();
  }
  void Key(int key, bool shift = false) {
    pl::automation::SetKeyState(VK_SHIFT, shift);
    grid->OnKeyDown(static_cast<owl::uint>(key), 1, 0);
    pl::automation::SetKeyState(VK_SHIFT, false);
  }
  // Rows [first, end) x columns [first, end) as numbers.
  static GridRange Numbers(int rowStart, int rowEnd, int columnStart, int columnEnd) {
    return {{rowStart, 1}, {rowEnd, 1}, {columnStart, 1}, {columnEnd, 1}};
  }

  bool wantSnapBar = false;  // the next Build's grid gets the snap bar
  Client client;  // outlives the grid, which may still report to it while its windows go
  Frame frame;
  TestGrid* grid = nullptr;
};

inline std::string Describe(const GridRange& r) {
  if (!r.IsValid()) return "empty";
  return "rows " + std::to_string(r.rowStart.number) + ".." + std::to_string(r.rowEnd.number) + " columns " +
         std::to_string(r.columnStart.number) + ".." + std::to_string(r.columnEnd.number);
}

}  // namespace gridtest
