// TVF_Renderer over an event grid and a client table: columns, rows, cell texts by kind, row
// headers, the printing state, text copies and Tabulon copies; and the grid printout's pages
// and strips over it.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/capture.h>

#include <pl/memory_status.h>

#include "support/test_env.h"

#include "tableview/grid/grid_printout.h"
#include "tableview/renderer/tvf_renderer.h"
#include "tests/tableview/grid/grid_fixture.h"

namespace {

using namespace TVF_Grid;
using TableView::TVF_Renderer;
namespace au = pl::automation;

// The client's table: `columns` columns (column 0 included) and `rows` rows (row 0 included);
// texts and kinds by cell, "r<row>c<column>" and 0 for the others.
struct Table final : ITableDataManager, ITableStoredRowInfo, ITableViewMgrInternal {
  int32_t columns = 3;
  int32_t rows = 6;
  std::map<int64_t, std::wstring> texts;
  std::map<int64_t, DWORD> kinds;
  std::map<int32_t, int32_t> widths;  // by display position; 90 otherwise
  int rowHeaderReads = 0;              // texts of column 0 asked for

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == iid_of<ITableStoredRowInfo>::value) {
      *out = static_cast<ITableStoredRowInfo*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetCellText(DWORD, int64_t cell, ORV::String* text) noexcept override {
    if (TableView::CellColumn(cell) == 0) ++rowHeaderReads;
    const auto it = texts.find(cell);
    const std::wstring t = it != texts.end() ? it->second
                                             : L"r" + std::to_wstring(TableView::CellRow(cell)) + L"c" +
                                                   std::to_wstring(TableView::CellColumn(cell));
    *text = ORV::String::StringFromWString(t);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCellKind(DWORD, int64_t cell, DWORD* kind) noexcept override {
    const auto it = kinds.find(cell);
    *kind = it == kinds.end() ? (TableView::CellRow(cell) == 0 ? TableView::kCellKindColumnHeader : 0) : it->second;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetColumns(DWORD, int32_t* count) noexcept override {
    *count = columns;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAuxText(DWORD, ORV::String*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetTableTitle(DWORD, ORV::String*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetRowCount(DWORD, int32_t* count) noexcept override {
    *count = rows;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveColumn(DWORD, int32_t, int32_t) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetColumnWidth(DWORD, int32_t position, int32_t* width) noexcept override {
    const auto it = widths.find(position);
    *width = it == widths.end() ? 90 : it->second;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColumnWidth(DWORD, int32_t, int32_t) noexcept override { return S_OK; }
};

// A worksheet: texts by (row, column).
struct Sheet final : IKymarTabulon {
  std::map<std::pair<LONG, LONG>, std::wstring> cells;
  int writes = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
#define T47_RESERVED(n) \
  HRESULT STDMETHODCALLTYPE Reserved_##n() noexcept override { return E_NOTIMPL; }
  T47_RESERVED(03) T47_RESERVED(04) T47_RESERVED(05) T47_RESERVED(06) T47_RESERVED(07) T47_RESERVED(08)
  T47_RESERVED(09) T47_RESERVED(10) T47_RESERVED(11) T47_RESERVED(12) T47_RESERVED(13) T47_RESERVED(14)
  T47_RESERVED(15) T47_RESERVED(16) T47_RESERVED(17) T47_RESERVED(18) T47_RESERVED(19) T47_RESERVED(20)
  T47_RESERVED(21) T47_RESERVED(22) T47_RESERVED(23) T47_RESERVED(24) T47_RESERVED(25) T47_RESERVED(26)
  T47_RESERVED(27) T47_RESERVED(28) T47_RESERVED(29)
#undef T47_RESERVED
  HRESULT STDMETHODCALLTYPE GetCellText(LONG, LONG, LONG row, LONG column, IORVString** text) noexcept override {
    ORV::String value;
    const auto it = cells.find({row, column});
    if (it != cells.end()) value = ORV::String::StringFromWString(it->second);
    value.Rep()->AddRef();
    *text = value.Rep();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetCellText(LONG, LONG, LONG row, LONG column, IORVString* text,
                                        VARIANT_BOOL) noexcept override {
    ++writes;
    ORV::String value;
    value.AssignFrom(text);
    if (value.IsEmpty())
      cells.erase({row, column});
    else
      cells[{row, column}] = value.c_str();
    return S_OK;
  }
  std::wstring At(LONG row, LONG column) const {
    const auto it = cells.find({row, column});
    return it == cells.end() ? L"" : it->second;
  }
};

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pl::SetVirtualClock(true);
    grid = new gridtest::TestGrid(&frame);
    grid->RowNumbers()->preferredWidth = 40;
    grid->dataManager = &table;
    grid->rowInfo = &table;
    grid->actionHandler = &actions;
    grid->rowHeadersFromRenderer = true;
    ASSERT_TRUE(frame.Create());
    grid->CreateSelection();
    grid->MoveWindow(0, 0, 600, 400, true);
    au::RunUntilIdle();
    renderer = new TVF_Renderer(grid);
    grid->Pane()->SetRenderer(renderer);
    renderer->Init(&table, &table, &table, TableView::kMainGridId);
  }
  void TearDown() override {
    grid->Pane()->SetRenderer(nullptr);
    renderer->Release();
  }
  void Rebuild() {
    renderer->RebuildColumns();
    grid->SetColumnTotal({table.columns, 1});
    au::RunUntilIdle();
  }
  std::wstring Text(bool rowHeaders, bool columnHeaders, GridIndex first = {}, GridIndex end = {}) {
    std::wostringstream out;
    renderer->WriteText(out, first, end, rowHeaders, columnHeaders, ORV::String(L";"));
    return out.str();
  }

  Table table;
  gridtest::Client actions;
  gridtest::Frame frame;
  gridtest::TestGrid* grid = nullptr;
  TVF_Renderer* renderer = nullptr;
};

TEST_F(RendererTest, ColumnsTakeTheTitlesAndTheManagersWidths) {
  table.widths[2] = 150;
  Rebuild();
  GridPane* pane = grid->Pane();
  ASSERT_EQ(pane->ColumnCount(), 2);
  EXPECT_EQ(pane->Column(0)->width, 90);  // never resized
  EXPECT_EQ(pane->Column(1)->width, 150);
  EXPECT_EQ(std::wstring(pane->Column(1)->title.c_str()), L"r0c2");
  EXPECT_EQ(std::wstring(pane->Column(1)->shortTitle.c_str()), L"r0c2");
  EXPECT_EQ(pane->RowCount(), 5);  // the client's rows without the header row
  EXPECT_EQ(renderer->ColumnCount().number, 3);
}

// Every column takes the manager's width, whatever its header: one never sized reads 90, one
// the user sized to 90 or 60 keeps it, also at the next rebuild, even when that cuts the header.
TEST_F(RendererTest, ColumnsKeepTheManagersWidthWhateverTheirHeader) {
  const std::wstring longTitle = L"Non-Ejection Duration (ms)";
  table.columns = 4;
  table.texts[TableView::MakeCellAddress(1, 0)] = longTitle;
  table.texts[TableView::MakeCellAddress(2, 0)] = longTitle;
  table.texts[TableView::MakeCellAddress(3, 0)] = longTitle;
  table.widths[2] = 90;  // the second data column: sized by the user to exactly 90
  table.widths[3] = 60;
  owl::TScreenDC dc;
  ASSERT_NE(grid->HeaderFont(), nullptr);
  dc.SelectObject(*grid->HeaderFont());
  const int32_t extent = dc.GetTextExtent(longTitle.c_str(), static_cast<int>(longTitle.size())).cx;
  dc.RestoreFont();
  ASSERT_GT(extent, 90) << "the title is wider than the default column";
  for (int rebuild = 0; rebuild < 2; ++rebuild) {
    Rebuild();
    GridPane* pane = grid->Pane();
    ASSERT_EQ(pane->ColumnCount(), 3);
    EXPECT_EQ(pane->Column(0)->width, 90) << "never sized; rebuild " << rebuild;
    EXPECT_EQ(pane->Column(1)->width, 90) << "sized to 90; rebuild " << rebuild;
    EXPECT_EQ(pane->Column(2)->width, 60) << "sized to 60; rebuild " << rebuild;
  }
}

TEST_F(RendererTest, AClientWithOnlyTheRowHeaderColumnGetsOnePlaceholder) {
  table.columns = 1;
  Rebuild();
  ASSERT_EQ(grid->Pane()->ColumnCount(), 1);
  EXPECT_EQ(grid->Pane()->Column(0)->width, 100);
  EXPECT_TRUE(grid->Pane()->Column(0)->title.IsEmpty());
}

// Texts of a copy by the cell's kind: channel cells show the title of their channel number.
TEST_F(RendererTest, TextCopyOfCellsByKindTable) {
  struct Case {
    std::wstring text;
    DWORD kind;
    std::wstring copied;
  };
  const Case cases[] = {
      {L"3", 0x08 | 0x02, L"Pressure"},
      {L"0", 0x08 | 0x02, L"ECG"},
      {L"abc", 0x08 | 0x02, L""},  // no number: not channel 0
      {L"", 0x08 | 0x02, L""},
      {L"-1", 0x08 | 0x02, L""},
      {L"7", 0x08 | 0x02, L""},  // no such channel
      {L"5.5", 0x80, L""},
      {L"5.5", 0, L"5.5"},
  };
  grid->ChoiceTexts()[3] = ORV::String(L"Pressure");
  grid->ChoiceTexts()[0] = ORV::String(L"ECG");
  table.columns = 2;
  table.rows = 2;
  Rebuild();
  for (const Case& c : cases) {
    table.texts[TableView::MakeCellAddress(1, 1)] = c.text;
    table.kinds[TableView::MakeCellAddress(1, 1)] = c.kind;
    EXPECT_EQ(Text(false, false), c.copied + L"\r\n") << c.text << " " << c.kind;
  }
}

TEST_F(RendererTest, TextCopyWithHeadersAndARowRange) {
  table.rows = 4;
  Rebuild();
  EXPECT_EQ(Text(true, true, {2, 1}, {4, 1}), L"r0c0;r0c1;r0c2\r\nr2c0;r2c1;r2c2\r\nr3c0;r3c1;r3c2\r\n");
  EXPECT_EQ(Text(false, false, {1, 1}, {2, 1}), L"r1c1;r1c2\r\n");
}

// A selection of cells narrows the copy to its columns.
TEST_F(RendererTest, TextCopyOfASelectionTakesItsColumns) {
  table.columns = 4;
  table.rows = 3;
  Rebuild();
  grid->Selection()->SetRange({{1, 1}, {3, 1}, {2, 1}, {4, 1}});
  EXPECT_EQ(Text(false, false), L"r1c2;r1c3\r\nr2c2;r2c3\r\n");
  EXPECT_EQ(Text(true, false), L"r1c2;r1c3\r\nr2c2;r2c3\r\n");
}

TEST_F(RendererTest, RowHeadersAreTheClientsColumnZeroIndentedByKind) {
  Rebuild();
  table.kinds[TableView::MakeCellAddress(0, 2)] = TableView::kCellKindIndent;
  std::wostringstream first;
  grid->WriteRowHeader({1, 1}, first);
  EXPECT_EQ(first.str(), L"r1c0");
  std::wostringstream second;
  grid->WriteRowHeader({2, 1}, second);
  EXPECT_EQ(second.str(), L"   r2c0");
}

// The copy goes below what the Tabulon holds with one empty row between: an empty Tabulon is
// filled from row 1, one whose rows 0 to 9 are used from row 11.
TEST_F(RendererTest, TabulonStartRowsTable) {
  struct Case {
    int usedRows;
    LONG headerRow;
  };
  for (const Case c : {Case{0, 1}, Case{10, 11}}) {
    Sheet sheet;
    for (int r = 0; r < c.usedRows; ++r) sheet.cells[{r, r % 26}] = L"used";
    table.rows = 3;
    Rebuild();
    EXPECT_EQ(TVF_Renderer::TabulonStartRow(&sheet), c.headerRow);
    EXPECT_EQ(renderer->CopyToTabulon(&sheet, {}, {}, false, true), S_OK);
    EXPECT_EQ(sheet.At(c.headerRow, 0), L"r0c1") << c.usedRows;
    EXPECT_EQ(sheet.At(c.headerRow, 1), L"r0c2") << c.usedRows;
    EXPECT_EQ(sheet.At(c.headerRow + 1, 0), L"r1c1") << c.usedRows;
    EXPECT_EQ(sheet.At(c.headerRow + 2, 1), L"r2c2") << c.usedRows;
    EXPECT_EQ(sheet.At(c.headerRow - 1, 0), L"") << c.usedRows;
  }
}

// The memory check reads the platform's memory status: a block whose estimate (20 bytes a cell)
// exceeds the free virtual memory is refused before anything is written; a status that cannot
// be read skips the check. The estimate of 65536 rows x 16384 columns is 5 x 2^32 bytes, which
// in 32 bits would read as none at all.
TEST_F(RendererTest, TabulonCopyChecksTheFreeVirtualMemoryFirst) {
  EXPECT_EQ(TableView::TabulonMemoryNeed(65536, 16384), 5ull << 32);
  EXPECT_EQ(TableView::TabulonMemoryNeed(0, 16384), 0u);
  MEMORYSTATUSEX status{};
  // 10 rows (9 copied, counted as 10) x 2 columns: 400 bytes.
  table.rows = 10;
  table.columns = 3;
  struct Case {
    const char* what;
    DWORDLONG available;
    bool fails;
    HRESULT answer;
  };
  for (const Case& c : {Case{"one byte short", 399, false, E_OUTOFMEMORY}, Case{"just enough", 400, false, S_OK},
                        Case{"no status", 0, true, S_OK}}) {
    status.ullAvailVirtual = c.available;
    pl::SetMemoryStatus(&status, c.fails);
    Sheet sheet;
    EXPECT_EQ(renderer->CopyToTabulon(&sheet, {}, {}, false, false), c.answer) << c.what;
    EXPECT_EQ(sheet.writes > 0, c.answer == S_OK) << c.what;
  }
  status.ullAvailVirtual = 1ull << 30;
  pl::SetMemoryStatus(&status);
  table.rows = 65536;
  table.columns = 16385;
  Sheet sheet;
  EXPECT_EQ(renderer->CopyToTabulon(&sheet, {}, {}, false, false), E_OUTOFMEMORY);
  EXPECT_EQ(sheet.writes, 0);
  pl::SetMemoryStatus(nullptr);
}

// Printing a selection of rows 3 to 5 holds the grid to three rows while the printout lives.
TEST_F(RendererTest, APrintoutOfASelectionNarrowsTheRowsUntilItGoes) {
  table.rows = 11;
  Rebuild();
  ASSERT_EQ(grid->Pane()->RowCount(), 10);
  grid->Selection()->SetRange({{3, 1}, {6, 1}, {1, 1}, {3, 1}});
  auto* printout = new GridPrintout(nullptr, &table, TableView::kMainGridId, grid, ORV::String(L"t"), false, true);
  EXPECT_EQ(grid->Pane()->RowCount(), 3);
  EXPECT_TRUE(grid->noSelectionHighlight);
  printout->Release();
  EXPECT_EQ(grid->Pane()->RowCount(), 10);
  EXPECT_FALSE(grid->noSelectionHighlight);
}

// Page arithmetic of the printout in printer pixels.
TEST(PrintLayoutTest, StripsTable) {
  struct Case {
    std::vector<int32_t> widths;
    int32_t rowHeaders;
    int32_t strips;
    int32_t secondStripStartsAt;
  };
  const Case cases[] = {
      {{300, 300, 300, 300}, 0, 2, 3},    // the fourth column starts strip 2
      {{300, 300, 300, 300}, 150, 2, 2},  // with row headers the third does
      {{2500}, 0, 4, 0},                  // a new strip before it, then three more
      {{200, 200}, 0, 1, 2},
  };
  for (const Case& c : cases) {
    const PrintLayout layout = PrintLayout::Count(c.widths, 1000, 1000, c.rowHeaders, 50, 40, 10);
    EXPECT_EQ(layout.strips, c.strips) << c.widths.size() << " " << c.rowHeaders;
    EXPECT_EQ(PrintLayout::FirstColumnOfStrip(c.widths, 1000, c.rowHeaders, 1), c.secondStripStartsAt)
        << c.widths.size() << " " << c.rowHeaders;
  }
}

TEST(PrintLayoutTest, RowsPerPage) {
  const PrintLayout layout = PrintLayout::Count({100}, 1000, 1000, 0, 50, 40, 45);
  EXPECT_EQ(layout.rowsOnFirstPage, 18);
  EXPECT_EQ(layout.rowsOnLaterPage, 20);
  EXPECT_EQ(layout.verticalPages, 3);  // (80 + 2250) / 1000 taken up
  EXPECT_EQ(PrintLayout::Count({100}, 1000, 1000, 0, 50, 40, 0).verticalPages, 1);
}

// A printout over four 300-pixel columns on a 1000-pixel page at the screen's resolution: two
// strips, and each page prints; the first strip's page has its header boxes and cell texts.
TEST_F(RendererTest, PrintoutPagesAndStrips) {
  table.columns = 5;
  table.rows = 4;
  for (int i = 1; i <= 4; ++i) table.widths[i] = 300;
  Rebuild();
  auto* printout = new GridPrintout(nullptr, &table, TableView::kMainGridId, grid, ORV::String(L"t"), false, true);
  owl::TScreenDC screen;
  const HDC memory = ::CreateCompatibleDC(screen.GetHDC());
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen.GetHDC(), 1000, 700);
  const HGDIOBJ previous = ::SelectObject(memory, bitmap);
  const RECT white{0, 0, 1000, 700};
  ::FillRect(memory, &white, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  const RECT page{0, 0, 1000, 700};
  printout->SetDevice(&page, memory, nullptr);
  LONG count = 0;
  printout->CountPages(&count, 0, 0);
  EXPECT_EQ(printout->Layout().strips, 2);
  EXPECT_EQ(printout->Layout().verticalPages, 1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(printout->PrintPage(0, &page), S_OK);
  // Something dark inside the first column's header box and in its first cell.
  auto darkIn = [&](int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const COLORREF c = ::GetPixel(memory, x, y);
        if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) return true;
      }
    return false;
  };
  const int band = printout->RowHeight();
  EXPECT_TRUE(darkIn(2, 2, 150, band / 2 + 10));
  EXPECT_TRUE(darkIn(12, 2 * band / 1, 250, 4 * band));
  // The pages are kept in the test's folder for a look.
  for (LONG n : {0, 1}) {
    ::FillRect(memory, &white, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    printout->PrintPage(n, &page);
    pl::Surface s;
    ASSERT_TRUE(pl::CopyDCPixels(memory, &s));
    std::wstring error;
    const std::string path = testenv::TempDir() + "/grid_printout_page" + std::to_string(n) + ".png";
    EXPECT_TRUE(pl::WriteSurfacePng(s, std::wstring(path.begin(), path.end()).c_str(), &error));
  }
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  printout->Release();
}

// The row headers of a long table are measured once for the printout, not again for every page:
// a page reads only its own rows' headers.
TEST_F(RendererTest, APrintoutMeasuresTheRowHeadersOnceNotPerPage) {
  table.columns = 3;
  table.rows = 3001;
  Rebuild();
  auto* printout = new GridPrintout(nullptr, &table, TableView::kMainGridId, grid, ORV::String(L"t"), true, true);
  owl::TScreenDC screen;
  const HDC memory = ::CreateCompatibleDC(screen.GetHDC());
  const HBITMAP bitmap = ::CreateCompatibleBitmap(screen.GetHDC(), 800, 600);
  const HGDIOBJ previous = ::SelectObject(memory, bitmap);
  const RECT page{0, 0, 800, 600};
  printout->SetDevice(&page, memory, nullptr);
  LONG count = 0;
  printout->CountPages(&count, 0, 0);
  ASSERT_GT(count, 50);
  const int measured = table.rowHeaderReads;
  EXPECT_GE(measured, 3000);  // every row's header once
  const int rowsOnAPage = printout->Layout().rowsOnLaterPage;
  for (LONG n : {LONG{0}, LONG{1}, count - 1}) EXPECT_EQ(printout->PrintPage(n, &page), S_OK);
  EXPECT_LE(table.rowHeaderReads - measured, 3 * 2 * (rowsOnAPage + 1));
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  printout->Release();
}

}  // namespace
