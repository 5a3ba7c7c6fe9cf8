#pragma once
// TVF_Renderer: the renderer the table view installs in each of its grids (grid id 8 for the
// main table, 16 for the summary table). It builds the grid's columns and row count from the
// client's data as the manager presents it, draws the cells with the client's texts and kind
// bits, writes the row headers, narrows the grid to the selected rows while a printout is made,
// and writes a block of the grid as text or into the host's Tabulon worksheet.
#include <cstdint>
#include <optional>
#include <string>
#include <sstream>

#include <owl/dc.h>

#include "foundation/orvstring.h"
#include "quellmar/tabulon.h"
#include "tableview/grid/grid_renderer.h"
#include "tableview/manager/table_interfaces.h"
#include "ui/fonts.h"

struct IRecordDataPixMap;

namespace TVF_Grid {
class GridControl;
}

namespace TableView {

// The bytes a Tabulon copy of rows x columns cells is estimated to need (20 per cell), in 64
// bits so that a large block never wraps to a small need.
uint64_t TabulonMemoryNeed(int64_t rows, int64_t columns) noexcept;

// A CSV cell as written: unchanged unless it holds the separator, a quote, a carriage return or
// a line feed; such a cell is enclosed in quotes with every quote doubled, so that the file
// reads back cell for cell.
std::wstring QuoteCsvCell(const std::wstring& text, const std::wstring& separator);

class TVF_Renderer final : public TVF_Grid::GridRenderer {
 public:
  static constexpr COLORREF kEmphasis = RGB(230, 78, 28);
  static constexpr int32_t kTabulonScanColumns = 26;
  static constexpr int32_t kTabulonRows = 0x100000;

  explicit TVF_Renderer(TVF_Grid::GridControl* grid);

  // ---- GridRenderer ----
  void BeginPaint() override {}
  void BeginColumn(const TVF_Grid::GridCell&) override {}
  bool DrawColumn(owl::TDC& dc, const TVF_Grid::GridColumnExtent& extent, TVF_Grid::RowPosCursor& cursor,
                  TVF_Grid::GridIndex endRow, int32_t* widestText, int32_t* lowestBottom) override;
  void BeginRow(const TVF_Grid::GridIndex&) override {}
  void SetCellColors(owl::TDC& dc, const TVF_Grid::GridCell& cell, int32_t columnKind,
                     const COLORREF* emphasis) override;
  void DrawCell(owl::TDC& dc, const TVF_Grid::GridCell& cell, const owl::TRect& rect, bool selected) override;
  void EndPaint() override {}
  void WriteRowHeader(const TVF_Grid::GridIndex& row, std::wostringstream& out) override;
  void BeginPrint() override;
  void EndPrint() override;

  // Reference count (interlocked); the last Release deletes the renderer.
  ULONG AddRef() noexcept;
  ULONG Release() noexcept;

  // Keeps the manager, the data proxy and the row info, and makes a new position map over the
  // row info (replacing the previous one).
  void Init(ITableViewMgrInternal* manager, ITableDataManager* data, ITableStoredRowInfo* rowInfo, DWORD gridId);
  // Drops the data proxy and the position map.
  void Detach();
  // The grid's columns from the client's count, titles and the manager's widths (a column never
  // sized by the user at least as wide as its header text); its row count from the client's rows.
  void RebuildColumns();
  // Appends rows [first, end) of the grid (all rows when either is invalid) as lines of texts,
  // each followed by `separator` and the last of a line by "\r\n". With `quoteCells` every text
  // holding the separator, a quote or a line break is written as a quoted CSV cell.
  void WriteText(std::wostream& out, TVF_Grid::GridIndex first, TVF_Grid::GridIndex end, bool rowHeaders,
                 bool columnHeaders, const ORV::String& separator, bool quoteCells = false);
  // Writes rows [first, end) below what the Tabulon already holds, one empty row between.
  // E_OUTOFMEMORY when the estimated need exceeds the free memory (or an allocation fails);
  // S_FALSE when the Tabulon's last row was passed.
  HRESULT CopyToTabulon(IKymarTabulon* tabulon, TVF_Grid::GridIndex first, TVF_Grid::GridIndex end, bool rowHeaders,
                        bool columnHeaders);
  // The first Tabulon row of a new block: the second of the first two consecutive empty rows
  // (columns 0 .. 25 all empty); -1 when none is found above the Tabulon's end.
  static int32_t TabulonStartRow(IKymarTabulon* tabulon);
  // The raised one-pixel frame of header boxes.
  static void DrawRaisedFrame(owl::TDC& dc, const owl::TRect& rect);

  int32_t DefaultWidth() const noexcept { return defaultWidth_; }
  void SetDefaultWidth(int32_t width) noexcept { defaultWidth_ = width; }
  TVF_Grid::GridIndex ColumnCount() const noexcept { return columnCount_; }
  void SetColumnCount(const TVF_Grid::GridIndex& count) noexcept { columnCount_ = count; }
  DWORD GridId() const noexcept { return gridId_; }
  TVF_Grid::GridControl* Grid() const noexcept { return grid_; }

 private:
  ~TVF_Renderer();

  ORV::String CellText(int32_t column, int32_t row) const;
  DWORD CellKind(int32_t column, int32_t row, DWORD initial = 0) const;
  int32_t RowCount() const;
  int32_t ClientColumns() const;
  ORV::String ColumnTitle(int32_t i) const;
  ORV::String ChannelTitle(const ORV::String& text) const;
  bool Printing() const;
  int32_t DrawCellText(owl::TDC& dc, const owl::TRect& rect, const ORV::String& text, DWORD kind);
  // The copied rows [first, end) and the column offset and range of a text or Tabulon copy.
  struct Block {
    int32_t firstRow;
    int32_t endRow;
    int32_t offset;
    int32_t firstColumn;
    int32_t endColumn;
  };
  Block CopyBlock(TVF_Grid::GridIndex first, TVF_Grid::GridIndex end, bool rowHeaders) const;
  ORV::String HeaderText(int32_t column) const;

  LONG refs_ = 1;
  ITableViewMgrInternal* manager_ = nullptr;
  ITableDataManager* data_ = nullptr;
  ITableStoredRowInfo* rowInfo_ = nullptr;
  IRecordDataPixMap* positionMap_ = nullptr;
  std::optional<FontWithMetrics> boldFont_;
  TVF_Grid::GridControl* grid_;
  TVF_Grid::GridIndex columnCount_{-1, -1};
  int32_t rowOrigin_;
  int32_t columnOrigin_;
  DWORD gridId_ = TableView::kMainGridId;
  TVF_Grid::GridIndex savedRowCount_{-1, -1};
  int32_t defaultWidth_ = 100;
};

}  // namespace TableView
