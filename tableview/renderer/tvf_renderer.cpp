// The table renderer: columns and rows from the client, cell drawing, row headers, printing
// state, text and Tabulon copies.
#include "tableview/renderer/tvf_renderer.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include <pl/memory_status.h>

#include "framework/services/host_wrappers.h"
#include "tableview/grid/cell_data.h"
#include "tableview/grid/grid_control.h"
#include "tableview/manager/table_view_mgr.h"
#include "tableview/pixmap/tvf_pixmap.h"

namespace TableView {

using TVF_Grid::GridCell;
using TVF_Grid::GridIndex;

// Zero or negative dimensions give 0 before the casts, because a negative count turned into an
// unsigned number would look like an enormous need. A block of 1,048,576 rows by 26 columns gives
// 27,262,976 cells and so 545,259,520 bytes.
uint64_t TabulonMemoryNeed(int64_t rows, int64_t columns) noexcept {
  if (rows <= 0 || columns <= 0) return 0;
  return static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns) * 20u;
}

// With the separator ";" the text 1;5 comes back in quotes, a"b becomes "a""b", and plain 15 is
// returned unchanged.
std::wstring QuoteCsvCell(const std::wstring& text, const std::wstring& separator) {
  // The separator is searched only when it is not empty, since finding an empty string succeeds at
  // position 0 and would have every cell quoted.
  const bool special = text.find_first_of(L"\"\r\n") != std::wstring::npos ||
                       (!separator.empty() && text.find(separator) != std::wstring::npos);
  if (!special) return text;
  std::wstring quoted = L"\"";
  for (const wchar_t c : text) {
    if (c == L'"') quoted.push_back(L'"');
    quoted.push_back(c);
  }
  quoted.push_back(L'"');
  return quoted;
}

namespace {

// The percentages the copies showed last: one for text copies, one for Tabulon copies, each
// shared by every renderer.
int32_t lastTextPercent = -1;
// The start value -1 lies below every percentage ShowProgress can compute from a row count, so the
// first one is always shown.
int32_t lastTabulonPercent = -1;

// Moves the indicator on when the whole percentage changed; false when the user cancelled.
bool ShowProgress(IZELProgressIndicator* progress, int32_t done, int32_t rows, int32_t& last) {
  // Without an indicator or without rows there is nothing to show, and the copy goes on as if the
  // user had agreed.
  if (!progress || rows <= 0) return true;
  // The product is made in 64 bits because done * 100 passes the 32-bit range from 21,474,837 rows
  // on. With 800 rows, row 5 still gives 0 and row 8 is the first to give 1.
  const int32_t percent = static_cast<int32_t>(static_cast<int64_t>(done) * 100 / rows);
  // The indicator is called only when the whole percentage changes, so a cancel is noticed at the
  // next change and not at every row.
  if (percent == last) return true;
  last = percent;
  if (progress->SetPosition(percent) != S_OK) return false;
  ORV::String text = ORV::String::StringFromWString(std::to_wstring(percent) + L" %");
  progress->SetText(text.Rep());
  return true;
}

// Holds the indicator for the length of one copy and releases it on every way out, including
// exceptions. The pointer stays null when no indicator was made, which ShowProgress accepts.
class Progress {
 public:
  explicit Progress(const wchar_t* caption) {
    CreateProgressIndicator(&indicator_, ORV::String(caption), ORV::String(), ORV::String());
  }
  ~Progress() {
    if (indicator_) indicator_->Release();
  }
  // A copy would hold the same pointer and release it a second time, so copying is ruled out.
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  IZELProgressIndicator* get() const noexcept { return indicator_; }

 private:
  IZELProgressIndicator* indicator_ = nullptr;
};

}  // namespace

// Both origins are read once here and kept; without a grid they are 1, meaning one header row and
// one header column.
TVF_Renderer::TVF_Renderer(TVF_Grid::GridControl* grid)
    : grid_(grid), rowOrigin_(grid ? grid->RowOrigin() : 1), columnOrigin_(grid ? grid->ColumnOrigin() : 1) {
  owl::TScreenDC screen;
  MakeScaledGuiFont(boldFont_, screen, true);
}

TVF_Renderer::~TVF_Renderer() { Detach(); }

ULONG TVF_Renderer::AddRef() noexcept {
  return static_cast<ULONG>(std::atomic_ref<LONG>(refs_).fetch_add(1, std::memory_order_acq_rel) + 1);
}

// The new count is held in a local variable because no member may be read after the delete.
ULONG TVF_Renderer::Release() noexcept {
  const LONG left = std::atomic_ref<LONG>(refs_).fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// The three interfaces are kept as plain pointers with no reference taken here, so whoever calls
// Init must keep them alive while the renderer uses them. Only the position map is owned, and the
// previous one is released once its successor has been requested.
void TVF_Renderer::Init(ITableViewMgrInternal* manager, ITableDataManager* data, ITableStoredRowInfo* rowInfo,
                        DWORD gridId) {
  manager_ = manager;
  data_ = data;
  rowInfo_ = rowInfo;
  gridId_ = gridId;
  TVF_PixMap* map = nullptr;
  TVF_PixMap::Create(rowInfo, rowOrigin_, columnOrigin_, gridId, &map);
  if (positionMap_) positionMap_->Release();
  positionMap_ = map;
}

// May be called repeatedly. Afterwards cell texts read as empty, cell kinds as the caller's
// initial value and the client's column count as 0, so a late paint does not reach the old client.
void TVF_Renderer::Detach() {
  data_ = nullptr;
  if (positionMap_) positionMap_->Release();
  positionMap_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Client data

ORV::String TVF_Renderer::CellText(int32_t column, int32_t row) const {
  ORV::String text;
  if (data_) data_->GetCellText(gridId_, MakeCellAddress(column, row), &text);
  return text;
}

// The initial value is the answer when there is no data proxy, and also when the client leaves the
// kind untouched.
DWORD TVF_Renderer::CellKind(int32_t column, int32_t row, DWORD initial) const {
  DWORD kind = initial;
  if (data_) data_->GetCellKind(gridId_, MakeCellAddress(column, row), &kind);
  return kind;
}

int32_t TVF_Renderer::RowCount() const {
  int32_t rows = 0;
  if (rowInfo_) rowInfo_->GetRowCount(gridId_, &rows);
  return rows;
}

int32_t TVF_Renderer::ClientColumns() const {
  int32_t count = 0;
  if (data_) data_->GetColumns(gridId_, &count);
  return count;
}

// Takes a data column counted from 0: with a column origin of 1, i = 0 asks for client column 1.
// Titles come from client row 0, and only when that cell carries the column header bit.
ORV::String TVF_Renderer::ColumnTitle(int32_t i) const {
  const int32_t column = i + columnOrigin_;
  if (CellKind(column, 0) & kCellKindColumnHeader) return CellText(column, 0);
  return ORV::String();
}

// Unlike ColumnTitle, takes the client's own column number, which is what the copies work with.
ORV::String TVF_Renderer::HeaderText(int32_t column) const {
  if (CellKind(column, 0) & kCellKindColumnHeader) return CellText(column, 0);
  return ORV::String();
}

// A channel cell's text is a number that serves as the key into the grid's choice texts. A
// negative number or one without an entry gives an empty title.
ORV::String TVF_Renderer::ChannelTitle(const ORV::String& text) const {
  const int32_t number = TVF_Grid::ParseCellInteger(text);
  if (number < 0 || !grid_) return ORV::String();
  const std::map<int32_t, ORV::String> choices = grid_->ChoiceTexts();
  const auto it = choices.find(number);
  return it == choices.end() ? ORV::String() : it->second;
}

// The grid has no separate printing state here: the flag that turns off selection highlighting is
// what tells a printout from the screen.
bool TVF_Renderer::Printing() const { return grid_ && grid_->noSelectionHighlight; }

// ---------------------------------------------------------------------------------------------
// Columns and rows

void TVF_Renderer::RebuildColumns() {
  if (!grid_) return;
  // The client's count includes the header columns. With 5 columns and an origin of 1 the loop
  // makes grid columns 0 to 3 from client columns 1 to 4.
  const int32_t count = ClientColumns();
  columnCount_ = {count, columnOrigin_};
  // The old columns go first, because the loop below adds a complete new set.
  grid_->Pane()->DeleteColumns();
  for (int32_t i = 0; i < count - columnOrigin_; ++i) {
    // The manager's answer, also on failure: a column never sized reads 90 (the default less
    // the manager's bias), one the user sized exactly what was set.
    int32_t width = defaultWidth_;
    if (manager_) manager_->GetColumnWidth(0, i + columnOrigin_, &width);
    const ORV::String title = ColumnTitle(i);
    auto* column = new TVF_Grid::UniformGridColumn(grid_, i, title, width);
    grid_->AddColumn(column);
    column->shortTitle = title;
    if (grid_->GetHandle()) grid_->Invalidate(true);
  }
  // A client that has only header columns still gets one untitled column, so the grid is not left
  // without any. DrawColumn recognises it because index 0 is not below the data column count of 0.
  if (count == columnOrigin_) grid_->AddColumn(new TVF_Grid::UniformGridColumn(grid_, 0, ORV::String(), defaultWidth_));
  LONGLONG total = 0;
  if (positionMap_) {
    positionMap_->Reset(0);
    positionMap_->GetLength(&total);
  }
  // The position map supplies the number of data rows, and the header rows are added on top.
  // Without a map the total stays 0 and only the header rows remain.
  grid_->SetRowCount({rowOrigin_ + static_cast<int32_t>(total), rowOrigin_});
  if (grid_->GetHandle()) grid_->Invalidate(true);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TVF_Renderer::SetCellColors(owl::TDC& dc, const GridCell& cell, int32_t columnKind, const COLORREF* emphasis) {
  if (grid_) grid_->SetCellColors(dc, cell, columnKind, emphasis);
}

void TVF_Renderer::DrawCell(owl::TDC& dc, const GridCell& cell, const owl::TRect& rect, bool selected) {
  if (grid_) grid_->DrawCell(dc, cell, rect, selected);
}

// LineTo leaves out its end point and the next line starts there. The bottom left pixel therefore
// gets the shadow colour, while the top right pixel keeps the highlight colour it started with.
void TVF_Renderer::DrawRaisedFrame(owl::TDC& dc, const owl::TRect& rect) {
  owl::TPen light(owl::TColor(::GetSysColor(COLOR_BTNHIGHLIGHT)), 1);
  owl::TPen shadow(owl::TColor(::GetSysColor(COLOR_BTNSHADOW)), 1);
  dc.SelectObject(light);
  dc.MoveTo(rect.right - 1, rect.top);
  dc.LineTo(rect.left, rect.top);
  dc.LineTo(rect.left, rect.bottom - 1);
  dc.SelectObject(shadow);
  dc.LineTo(rect.right - 1, rect.bottom - 1);
  dc.LineTo(rect.right - 1, rect.top);
  dc.RestorePen();
}

// Returns the full width of the text even where the cell clips it, so that DrawColumn can find the
// widest text. It needs a grid, which DrawColumn has checked before calling.
int32_t TVF_Renderer::DrawCellText(owl::TDC& dc, const owl::TRect& rect, const ORV::String& text, DWORD kind) {
  const HDC hdc = dc.GetHDC();
  if (kind & kCellKindNotSet) ::SetTextColor(hdc, RGB(128, 128, 128));
  HGDIOBJ previous = nullptr;
  if (!Printing()) {
    // Bold needs bit 0x10 set with 0x80 and 0x100 both clear: kind 0x11 masks to 0x10 and is bold,
    // 0x90 is not. While printing, the font already selected in the device context is kept.
    const owl::TFont* font = (kind & 0x190) == 0x10 ? (boldFont_ ? &boldFont_->font : nullptr) : grid_->CellFont();
    if (font) previous = ::SelectObject(hdc, font->GetHandle());
  }
  ::SetTextAlign(hdc, TA_LEFT | TA_TOP);
  // The opaque option fills the whole box with the background colour, so an empty text still
  // paints its cell.
  const RECT box = rect;
  ::ExtTextOutW(hdc, rect.left, rect.top, ETO_CLIPPED | ETO_OPAQUE, &box, text.c_str(),
                static_cast<UINT>(text.Length()), nullptr);
  SIZE extent{0, 0};
  ::GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.Length()), &extent);
  // The font is put back only after measuring, otherwise the width would belong to another font.
  if (previous) ::SelectObject(hdc, previous);
  return extent.cx;
}

// Draws one column from the cursor's row down to endRow, and every path returns true. Rows beyond
// the client's data are still painted, as empty cells, so that the area below the table is
// covered.
bool TVF_Renderer::DrawColumn(owl::TDC& dc, const TVF_Grid::GridColumnExtent& extent, TVF_Grid::RowPosCursor& cursor,
                              GridIndex endRow, int32_t* widestText, int32_t* lowestBottom) {
  if (!grid_) return true;
  const int32_t c = extent.index + columnOrigin_;
  // The placeholder column of a client without data columns draws nothing.
  if (extent.index >= columnCount_.number - columnCount_.origin) return true;
  if (!cursor.HasMore()) return true;
  int32_t rows = RowCount();
  const bool printing = Printing();
  // If rows 8 and 9 of 10 are not set, rows drops to 8. The loop still passes the others but draws
  // them empty, and they do not move lowestBottom.
  if (printing) {
    // Trailing rows whose first data cell is not set are not printed; nor is a column whose
    // first data cell is not set.
    while (rows > 0 && (CellKind(columnOrigin_, rows - 1) & kCellKindNotSet)) --rows;
    if (CellKind(c, rowOrigin_) & kCellKindNotSet) return true;
  }
  int32_t first = cursor.row.number;
  int32_t end = endRow.number;
  const TVF_Grid::GridSelection* selection = grid_->Selection();
  // This is the condition under which BeginPrint narrowed the row count, and the two must stay
  // alike. The row numbers then come from the selection, while the positions on the page still
  // come from the cursor.
  if (printing && selection && selection->Range().IsValid() && !grid_->rendererOption) {
    first = selection->Range().rowStart.number;
    end = selection->Range().rowEnd.number;
  }
  const int32_t clientColumns = columnCount_.number;
  for (int32_t r = first; r < end; ++r) {
    const owl::TRect rect(extent.left, cursor.top, extent.right, cursor.bottom - 1);
    const GridCell cell{{r, rowOrigin_}, {c, columnOrigin_}};
    SetCellColors(dc, cell, grid_->GetColumnKind(cell), nullptr);
    ORV::String text;
    // Kind 1 stands for cells outside the client's rows or columns, for which the client is not
    // asked.
    DWORD kind = 1;
    if (r < rows && c < clientColumns) {
      text = CellText(c, r);
      kind = CellKind(c, r, 1);
      if (lowestBottom) *lowestBottom = std::max(*lowestBottom, static_cast<int32_t>(rect.bottom));
    }
    if (kind & kCellKindHideText) text = ORV::String();
    // The order decides what shows: the number becomes a title, the title is dropped unless its
    // bit is set, and the prompt for a channel not yet chosen replaces either. On paper the prompt
    // is removed again further down.
    if (kind & kCellKindChannel) {
      text = ChannelTitle(text);
      if (!(kind & kCellKindShowChannelTitle)) text = ORV::String();
      if (kind & kCellKindNotSet) text = ORV::String(L"<Select Channel>");
    }
    if (kind & kCellKindIndent) text = ORV::String::StringFromWString(L"   " + std::wstring(text.c_str()));
    // The emphasis colours must be set before DrawCellText, which can still turn the text grey
    // when the cell is not set.
    if (kind & kCellKindHighlight) SetCellColors(dc, cell, grid_->GetColumnKind(cell), &kEmphasis);
    if (printing && (kind & kCellKindNotSet)) text = ORV::String();
    const int32_t width = DrawCellText(dc, rect, text, kind);
    if (widestText) *widestText = std::max(*widestText, width);
    // The cursor carries the vertical position and r the row, so both must advance together on
    // every pass.
    cursor.Next();
  }
  return true;
}

// Row headers are the texts of client column 0. An indent is written only in front of a text, so
// an empty header stays empty.
void TVF_Renderer::WriteRowHeader(const GridIndex& row, std::wostringstream& out) {
  const ORV::String text = CellText(0, row.number);
  if (!text.IsEmpty() && (CellKind(0, row.number) & kCellKindIndent)) out << L"   ";
  out << text.c_str();
}

// With a row origin of 1 and selected rows 4 up to but not including 9, the grid is set to 1 + 5 =
// 6 rows. The earlier count is saved for EndPrint, and {-1, -1} marks that there is nothing to
// restore.
void TVF_Renderer::BeginPrint() {
  const TVF_Grid::GridSelection* selection = grid_ ? grid_->Selection() : nullptr;
  if (selection && selection->Range().IsValid() && !grid_->rendererOption) {
    const TVF_Grid::GridRange& range = selection->Range();
    savedRowCount_ = {rowOrigin_ + grid_->Pane()->RowCount(), rowOrigin_};
    grid_->SetRowCount({rowOrigin_ + range.rowEnd.number - range.rowStart.number, rowOrigin_});
  } else {
    savedRowCount_ = {-1, -1};
  }
}

void TVF_Renderer::EndPrint() {
  if (grid_ && savedRowCount_.IsValid()) grid_->SetRowCount(savedRowCount_);
  // Clearing the saved count makes a second EndPrint harmless to a row count set in the meantime.
  savedRowCount_ = {-1, -1};
}

// ---------------------------------------------------------------------------------------------
// Copies

TVF_Renderer::Block TVF_Renderer::CopyBlock(GridIndex first, GridIndex end, bool rowHeaders) const {
  const int32_t rows = RowCount();
  Block block{};
  // One invalid index is enough to select the whole table, from the first data row to the client's
  // last.
  if (!first.IsValid() || !end.IsValid()) {
    first = {rowOrigin_, rowOrigin_};
    end = {rows, rowOrigin_};
  }
  block.firstRow = first.Index();
  block.endRow = end.Index();
  // The end is held to the last data row: row indices count from the row origin, so the
  // client's row count (which includes the header row) is one past them.
  const int32_t dataRows = std::max(rows - rowOrigin_, 0);
  // With 11 client rows and an origin of 1 there are 10 data rows, so an end of 15 is brought back
  // to 10.
  if (block.firstRow < dataRows && block.endRow > dataRows) block.endRow = dataRows;
  // The offset turns the block's column k into client column k + offset. With row headers k = 0 is
  // the header column, without them it is the first data column.
  block.offset = rowHeaders ? 0 : columnOrigin_;
  block.firstColumn = 0;
  block.endColumn = ClientColumns() - block.offset;
  const TVF_Grid::GridSelection* selection = grid_ ? grid_->Selection() : nullptr;
  // A column selection copies the same client columns either way. With an origin of 1, indices 1
  // to 3 become k = 2 to 4 with offset 0, or stay 1 to 3 with offset 1; both mean client columns 2
  // and 3.
  if (selection && selection->Range().IsValid() && !grid_->rowSelection) {
    const TVF_Grid::GridRange& range = selection->Range();
    const int32_t shift = rowHeaders ? columnOrigin_ : 0;
    block.firstColumn = range.columnStart.Index() + shift;
    block.endColumn = range.columnEnd.Index() + shift;
  }
  return block;
}

void TVF_Renderer::WriteText(std::wostream& out, GridIndex first, GridIndex end, bool rowHeaders, bool columnHeaders,
                             const ORV::String& separator, bool quoteCells) {
  Progress progress(L"Copying");
  const int32_t rows = RowCount();
  const Block block = CopyBlock(first, end, rowHeaders);
  const std::wstring sep(separator.c_str());
  auto endOf = [&](int32_t k) { return k == block.endColumn - 1 ? std::wstring(L"\r\n") : sep; };
  auto cellOf = [&](const ORV::String& text) {
    return quoteCells ? QuoteCsvCell(text.c_str(), sep) : std::wstring(text.c_str());
  };
  if (columnHeaders) {
    std::wstring line;
    for (int32_t k = block.firstColumn; k < block.endColumn; ++k)
      line += cellOf(HeaderText(k + block.offset)) + endOf(k);
    out << line;
  }
  int32_t done = 0;
  for (int32_t j = block.firstRow; j < block.endRow; ++j) {
    // Each line is put together first and written in one go, so a cancel leaves whole lines
    // behind.
    std::wstring line;
    for (int32_t k = block.firstColumn; k < block.endColumn; ++k) {
      const int32_t column = k + block.offset;
      const int32_t row = j + rowOrigin_;
      ORV::String text = CellText(column, row);
      // The kind is asked for only when there is a text, because channel titles and the not-set
      // rule cannot change an empty cell into anything else.
      if (!text.IsEmpty()) {
        const DWORD kind = CellKind(column, row);
        if (kind & kCellKindChannel) text = ChannelTitle(text);
        if (kind & kCellKindNotSet) text = ORV::String();
      }
      line += cellOf(text) + endOf(k);
    }
    out << line;
    if (++done >= rows) break;
    if (!ShowProgress(progress.get(), done, rows, lastTextPercent)) break;
  }
}

int32_t TVF_Renderer::TabulonStartRow(IKymarTabulon* tabulon) {
  if (!tabulon) return -1;
  bool previousEmpty = false;
  // If rows 0 to 4 hold something and 5 and 6 are empty, the answer is 6, which leaves row 5 as
  // the gap. An empty sheet gives row 1. The inner loop stops at the first cell with text.
  for (int32_t t = 0; t < kTabulonRows; ++t) {
    bool empty = true;
    for (int32_t column = 0; column < kTabulonScanColumns && empty; ++column) {
      ORV::String text;
      tabulon->GetCellText(0, 0, t, column, ORV::StringOutParam(text));
      empty = text.IsEmpty();
    }
    if (empty && previousEmpty) return t;
    previousEmpty = empty;
  }
  return -1;
}

HRESULT TVF_Renderer::CopyToTabulon(IKymarTabulon* tabulon, GridIndex first, GridIndex end, bool rowHeaders,
                                    bool columnHeaders) {
  if (!tabulon) return E_POINTER;
  try {
    const int32_t rows = RowCount();
    const Block block = CopyBlock(first, end, rowHeaders);
    const int32_t columns = block.endColumn - block.firstColumn;
    // The estimate is made in 64 bits: rows x columns x 20 overflows 32 bits from about
    // 107 million cells and would then let a copy start that cannot fit.
    // The working set is trimmed first, so that the free memory read is what a copy can use;
    // when either call fails the check is skipped.
    MEMORYSTATUSEX memory{};
    // GlobalMemoryStatusEx fails unless the structure's size is filled in beforehand.
    memory.dwLength = sizeof(memory);
    if (::SetProcessWorkingSetSize(::GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1)) &&
        ::GlobalMemoryStatusEx(&memory)) {
      const int64_t copiedRows = static_cast<int64_t>(block.endRow) - block.firstRow + 1;
      if (TabulonMemoryNeed(copiedRows, columns) > memory.ullAvailVirtual) return E_OUTOFMEMORY;
    }
    Progress progress(L"Adding to Tabulon");
    int32_t t = TabulonStartRow(tabulon);
    // Nothing has been written yet when no start row is found.
    if (t < 0) return S_FALSE;
    auto write = [&](int32_t row, int32_t column, const ORV::String& text) {
      tabulon->SetCellText(0, 0, row, column, text.Rep(), VARIANT_TRUE);
    };
    if (columnHeaders) {
      // Sheet columns start at 0 whatever the block's first column is, so a selection of later
      // columns is not shifted to the right.
      for (int32_t k = block.firstColumn; k < block.endColumn; ++k)
        write(t, k - block.firstColumn, HeaderText(k + block.offset));
      ++t;
    }
    int32_t done = 0;
    for (int32_t j = block.firstRow; j < block.endRow; ++j, ++t) {
      // Row 1,048,575 is the last that can be written. Rows written before the limit was reached
      // stay in the sheet.
      if (t > kTabulonRows - 1) return S_FALSE;
      for (int32_t k = block.firstColumn; k < block.endColumn; ++k) {
        const int32_t column = k + block.offset;
        const int32_t row = j + rowOrigin_;
        ORV::String text = CellText(column, row);
        if (!text.IsEmpty() && (CellKind(column, row) & kCellKindChannel)) text = ChannelTitle(text);
        write(t, k - block.firstColumn, text);
      }
      if (++done >= rows) break;
      // A cancel counts as success, and the rows copied so far remain.
      if (!ShowProgress(progress.get(), done, rows, lastTabulonPercent)) return S_OK;
    }
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace TableView
