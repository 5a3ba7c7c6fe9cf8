#pragma once
// TVF_Grid::GridPrintout: one grid of the table view on paper or in the host's print preview.
// The table is split into horizontal strips of whole columns (a column wider than a page runs
// on over several strips) and vertical pages of rows; column-header boxes go on the first page
// of each strip, row-header boxes on the first strip, and the grid's renderer draws the cell
// texts with the printer's fonts. While the printout lives the grid shows no selection
// highlight and the renderer holds the grid to the selected rows.
//
// The faces the host drives (IZELPrintoutEx, IZELPrintoutType) are the framework's printout's.
#include <cstdint>
#include <memory>
#include <vector>

#include <owl/dc.h>
#include <owl/gdiobjec.h>
#include <pl/gdiprint.h>

#include "foundation/orvstring.h"
#include "framework/print/printout.h"
#include "quellmar/recording.h"
#include "tableview/manager/table_interfaces.h"

namespace TVF_Grid {

class GridControl;
class GridRenderer;

// The page arithmetic of a grid printout, in printer pixels.
struct PrintLayout {
  int32_t strips = 1;
  int32_t rowsOnFirstPage = 0;
  int32_t rowsOnLaterPage = 0;
  int32_t verticalPages = 1;

  // Strips of the columns `widths` on pages `pageWidth` wide with `rowHeaderWidth` before the
  // first strip: a column joins the strip until it overflows; a column wider than a page starts
  // a new strip when the current one is less than half full and counts for one more strip per
  // further page width. Pages: the first holds two header-font heights of band, then rows.
  static PrintLayout Count(const std::vector<int32_t>& widths, int32_t pageWidth, int32_t pageHeight,
                           int32_t rowHeaderWidth, int32_t rowHeight, int32_t headerFontHeight, int32_t rows);
  // The first column of strip `strip` (0 for strip 0; widths.size() when there is none).
  static int32_t FirstColumnOfStrip(const std::vector<int32_t>& widths, int32_t pageWidth, int32_t rowHeaderWidth,
                                    int32_t strip);
};

class GridPrintout final : public Pressora::ZELPrintout {
 public:
  static constexpr COLORREF kLineColour = RGB(16, 16, 16);

  // Sets the grid's no-selection-highlight flag and calls the renderer's BeginPrint. Handed out
  // with one reference.
  GridPrintout(IZELHostDocument* document, ITableDataManager* data, DWORD gridId, GridControl* grid,
               const ORV::String& title, bool rowHeaders, bool columnHeaders);

  // Vertical pages x strips, measured on the printout's device.
  LONG DoCountPages() override;
  void DoPrintPage(LONG page, owl::TDC& dc, const RECT* clip) override;

  const PrintLayout& Layout() const noexcept { return layout_; }
  int32_t RowHeight() const noexcept { return rowHeight_; }
  const std::vector<int32_t>& ColumnWidths() const noexcept { return widths_; }
  // Columns are split into strips (always, for the table view's printouts).
  bool StripMode() const noexcept { return stripMode_; }

 private:
  ~GridPrintout() override;

  // The device the measures are taken on: the printer's when there is one.
  HDC MeasureDC() const noexcept;
  // The grid's font scaled from the screen's resolution to the device's.
  std::unique_ptr<owl::TFont> ScaledFont(const owl::TFont* font, HDC device) const;
  // The row-header width on the device: the longest row header in average characters of
  // the cell font, plus 6. The longest header is measured over every row once, by
  // DoCountPages (with the page layout it goes with), not again for each page.
  int32_t RowHeaderWidth(HDC device, const owl::TFont& cellFont);
  DWORD Kind(int32_t column, int32_t row) const;

  ITableDataManager* data_;
  DWORD gridId_;
  GridControl* grid_;
  GridRenderer* renderer_;
  std::vector<int32_t> widths_;
  bool stripMode_ = true;
  bool rowHeaders_;
  bool columnHeaders_;
  int32_t rowHeight_ = 0;
  int32_t rowHeaderChars_ = -1;  // the grid's longest row header; -1 before it is measured
  PrintLayout layout_;
};

}  // namespace TVF_Grid
