// The grid printout: page and strip arithmetic, and the pages themselves.
#include "tableview/grid/grid_printout.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

// ---------------------------------------------------------------------------------------------
// Page arithmetic

PrintLayout PrintLayout::Count(const std::vector<int32_t>& widths, int32_t W, int32_t H, int32_t rowHeaderWidth,
                               int32_t rowHeight, int32_t headerFontHeight, int32_t rows) {
  PrintLayout layout;
  // Without a usable page width the defaults stand: one strip, one vertical page and no rows on
  // either kind of page.
  if (W <= 0) return layout;
  // Width already used in the current strip. It starts at the row-header width because only the
  // first strip carries row headers, and it is 64-bit so that adding up many wide columns cannot
  // overflow.
  int64_t a = rowHeaderWidth;
  for (const int32_t b : widths) {
    const bool wide = b > W;
    // With W = 100 and 40 used, a 250-wide column first opens a new strip, then adds two more and
    // leaves 50 used. With 60 used it stays in the strip: 310 drops to 210, 110 and 10, which adds
    // three strips.
    if (wide && a < W / 2) {
      ++layout.strips;
      a = 0;
    }
    a += b;
    if (a > W) {
      if (wide) {
        do {
          a -= W;
          ++layout.strips;
        } while (a > W);
      } else {
        // A column that fits on a page is never split, so it moves whole to the new strip and its
        // own width becomes the used width. With W = 100 and 70 used, a 40-wide column makes a
        // second strip with 40 used.
        ++layout.strips;
        a = b;
      }
    }
  }
  const int32_t f = headerFontHeight;
  // A row height of zero would divide by zero, so both row counts then stay 0. The clamp covers a
  // page shorter than the two header heights.
  if (rowHeight > 0) {
    layout.rowsOnFirstPage = std::max((H - 2 * f) / rowHeight, 0);
    layout.rowsOnLaterPage = std::max(H / rowHeight, 0);
  }
  if (H > 0) {
    // Rounds up to whole pages, at least one even without rows. With H = 1000, f = 20, rowHeight =
    // 30 and 100 rows, need is 3040 and gives 4 pages; the first holds 32 rows and later ones 33.
    const int64_t need = 2 * static_cast<int64_t>(f) + static_cast<int64_t>(rowHeight) * std::max(rows, 0);
    layout.verticalPages = static_cast<int32_t>(std::max<int64_t>((need + H - 1) / H, 1));
  }
  return layout;
}

int32_t PrintLayout::FirstColumnOfStrip(const std::vector<int32_t>& widths, int32_t W, int32_t rowHeaderWidth,
                                        int32_t strip) {
  const int32_t n = static_cast<int32_t>(widths.size());
  if (strip <= 0) return 0;
  // Returning the column count makes the caller's column loop draw nothing.
  if (W <= 0) return n;
  // Walks the columns from the left, with u as the width used in the current strip and i as that
  // strip's number. With W = 100, a row header of 20 and widths 50, 40 and 30, column 1 would
  // reach 110, so strip 1 begins there; the 30 still fits, and asking for strip 2 returns 3.
  int64_t u = rowHeaderWidth;
  int32_t i = 0;
  for (int32_t column = 0; column < n; ++column) {
    const int64_t v = widths[static_cast<size_t>(column)];
    if (u + v < W) {
      u += v;
      continue;
    }
    // The next strip begins with this column.
    if (++i == strip) return column;
    u = v;
    // A column wider than a page counts for one more strip per further page width; its
    // remainder starts the strip where it ends.
    while (u > W) {
      u -= W;
      if (++i == strip) return column;
    }
  }
  return n;
}

// ---------------------------------------------------------------------------------------------
// The printout object

GridPrintout::GridPrintout(IZELHostDocument* document, ITableDataManager* data, DWORD gridId, GridControl* grid,
                           const ORV::String& title, bool rowHeaders, bool columnHeaders)
    : ZELPrintout(document, title, nullptr, ORV::Bitset()),
      data_(data),
      gridId_(gridId),
      grid_(grid),
      renderer_(grid && grid->Pane() ? grid->Pane()->Renderer() : nullptr),
      rowHeaders_(rowHeaders),
      columnHeaders_(columnHeaders) {
  // The table view hands the new printout on without an AddRef of its own.
  m_dwRef = 1;
  // Grid and renderer may each be null, and DoPrintPage then draws nothing. Both are plain
  // pointers that the destructor uses again, so they must outlive the printout.
  if (grid_) grid_->noSelectionHighlight = true;
  if (renderer_) renderer_->BeginPrint();
}

// The grid gets its highlight and the renderer its rows back before the device contexts go.
GridPrintout::~GridPrintout() {
  if (grid_) grid_->noSelectionHighlight = false;
  if (renderer_) renderer_->EndPrint();
}

// ---------------------------------------------------------------------------------------------
// Measures

namespace {

// Pixels per logical inch, horizontally and vertically.
struct Resolution {
  int x;
  int y;
};

// The floor of 1 keeps the scaling divisions valid when the device capability query returns 0.
Resolution ScreenResolution() {
  owl::TScreenDC screen;
  return {std::max(::GetDeviceCaps(screen.GetHDC(), LOGPIXELSX), 1), std::max(::GetDeviceCaps(screen.GetHDC(), LOGPIXELSY), 1)};
}

Resolution DeviceResolution(HDC device) {
  return {std::max(::GetDeviceCaps(device, LOGPIXELSX), 1), std::max(::GetDeviceCaps(device, LOGPIXELSY), 1)};
}

TEXTMETRICW Metrics(HDC device, const owl::TFont& font) {
  // Zeroed first, so a failed query yields zero measures rather than random ones. The old font is
  // selected back because the caller's font must not be destroyed while it is still in the device
  // context.
  TEXTMETRICW metrics{};
  const HGDIOBJ previous = ::SelectObject(device, font.GetHandle());
  ::GetTextMetricsW(device, &metrics);
  ::SelectObject(device, previous);
  return metrics;
}

// A one-pixel-or-wider pen's outline of a rectangle, without filling it.
void Outline(HDC dc, const RECT& r, int width) {
  const HPEN pen = ::CreatePen(PS_SOLID, width, RGB(0, 0, 0));
  // The previous pen must be back in the device context before the new one is deleted, since GDI
  // does not free a pen properly while it is selected. The stock brush needs no deletion.
  const HGDIOBJ previousPen = ::SelectObject(dc, pen);
  const HGDIOBJ previousBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
  ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
  ::SelectObject(dc, previousBrush);
  ::SelectObject(dc, previousPen);
  ::DeleteObject(pen);
}

void DottedLine(HDC dc, int x0, int y0, int x1, int y1) {
  const HPEN pen = ::CreatePen(PS_DOT, 4, GridPrintout::kLineColour);
  const HGDIOBJ previous = ::SelectObject(dc, pen);
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
  ::SelectObject(dc, previous);
  ::DeleteObject(pen);
}

}  // namespace

// Null when there is neither a printer nor a drawing context; both callers check for that before
// measuring.
HDC GridPrintout::MeasureDC() const noexcept {
  if (owl::TPrintDC* printer = PrintDC()) return printer->GetHDC();
  owl::TDC* drawing = DrawingDC();
  return drawing ? drawing->GetHDC() : nullptr;
}

std::unique_ptr<owl::TFont> GridPrintout::ScaledFont(const owl::TFont* font, HDC device) const {
  // A null font leaves the structure zeroed, which asks GDI for a default font.
  LOGFONTW logFont{};
  if (font) ::GetObjectW(font->GetHandle(), sizeof logFont, &logFont);
  const Resolution screen = ScreenResolution();
  const Resolution printer = DeviceResolution(device);
  logFont.lfWidth = static_cast<LONG>(logFont.lfWidth * (static_cast<double>(printer.x) / screen.x));
  // The sign survives the scaling, so a character height stays one: -13 at 96 DPI becomes -81 at
  // 600 DPI. A width of 0 also stays 0 and leaves the choice to GDI.
  logFont.lfHeight = static_cast<LONG>(logFont.lfHeight * (static_cast<double>(printer.y) / screen.y));
  return std::make_unique<owl::TFont>(logFont);
}

int32_t GridPrintout::RowHeaderWidth(HDC device, const owl::TFont& cellFont) {
  // The character count is cached, but the width is worked out on each call from the given device
  // and font. Four characters at an average width of 40 give (4 + 6) * 40 = 400 pixels.
  if (rowHeaderChars_ < 0) rowHeaderChars_ = grid_->MaxRowHeaderLength();
  return (rowHeaderChars_ + 6) * Metrics(device, cellFont).tmAveCharWidth;
}

DWORD GridPrintout::Kind(int32_t column, int32_t row) const {
  // Stays 0 without a data manager, so no cell then counts as not set and no trailing columns or
  // rows are dropped.
  DWORD kind = 0;
  if (data_) data_->GetCellKind(gridId_, TableView::MakeCellAddress(column, row), &kind);
  return kind;
}

// Fills the row height, column widths and layout that DoPrintPage reads, so it has to run before
// any page is printed, and again when the columns or rows change.
LONG GridPrintout::DoCountPages() {
  const HDC device = MeasureDC();
  const RECT& area = PageRect();
  if (!grid_ || !device) return 0;
  const std::unique_ptr<owl::TFont> cellFont = ScaledFont(grid_->CellFont(), device);
  const std::unique_ptr<owl::TFont> headerFont = ScaledFont(grid_->HeaderFont(), device);
  rowHeight_ = static_cast<int32_t>(Metrics(device, *cellFont).tmHeight * 1.4);
  rowHeaderChars_ = -1;  // the rows are counted afresh
  const int32_t a = rowHeaders_ ? RowHeaderWidth(device, *cellFont) : 0;
  const Resolution screen = ScreenResolution();
  const Resolution printer = DeviceResolution(device);
  widths_.clear();
  const GridPane* pane = grid_->Pane();
  // Converts screen pixels to device pixels: 48 at 96 DPI becomes 300 at 600 DPI. The entries keep
  // the pane's column order, so DoPrintPage can use a column position as the index.
  for (int32_t i = 0; i < pane->ColumnCount(); ++i)
    widths_.push_back(static_cast<int32_t>(static_cast<float>(pane->Column(i)->width) / screen.x * printer.x));
  layout_ = PrintLayout::Count(widths_, area.right - area.left, area.bottom - area.top, a, rowHeight_,
                               Metrics(device, *headerFont).tmHeight, pane->RowCount());
  return layout_.verticalPages * layout_.strips;
}

void GridPrintout::DoPrintPage(LONG page, owl::TDC& dc, const RECT* clip) {
  if (!grid_ || !renderer_ || layout_.strips <= 0) return;
  const HDC device = MeasureDC();
  const RECT& area = PageRect();
  const HDC hdc = dc.GetHDC();
  if (!device) return;
  const GridPane* pane = grid_->Pane();
  // Pages are numbered from 0 and run across the strips before moving down. With two strips, pages
  // 0 and 1 show the top rows, and page 3 is strip 1 of the second vertical page.
  const int32_t strip = page % layout_.strips;
  const int32_t vertical = page / layout_.strips;
  const std::unique_ptr<owl::TFont> cellFont = ScaledFont(grid_->CellFont(), device);
  const std::unique_ptr<owl::TFont> headerFont = ScaledFont(grid_->HeaderFont(), device);
  const int32_t band = 2 * Metrics(device, *cellFont).tmHeight;
  const int32_t d = rowHeaders_ ? RowHeaderWidth(device, *cellFont) : 0;
  const Resolution printer = DeviceResolution(device);
  // Half a millimetre in device pixels, used as the outline width. At 600 DPI, 23 whole pixels per
  // millimetre give 11; very low resolutions give 0, hence the minimum of 1 where the pen is made.
  const int32_t w = static_cast<int32_t>(static_cast<int32_t>(printer.x / 25.4) * 0.5);
  const int32_t W = area.right - area.left;
  const int32_t rowOrigin = grid_->RowOrigin();
  const int32_t columnOrigin = grid_->ColumnOrigin();

  // The rows of this page.
  int32_t firstRow = 0;
  int32_t rowCount = layout_.rowsOnFirstPage;
  if (vertical > 0) {
    // With 32 rows on the first page and 33 on later ones, vertical page 2 starts after 33 * 1 +
    // 32 = 65 rows.
    firstRow = layout_.rowsOnLaterPage * (vertical - 1) + layout_.rowsOnFirstPage;
    rowCount = layout_.rowsOnLaterPage;
  }
  const GridIndex from{rowOrigin + firstRow, rowOrigin};
  const GridIndex to{rowOrigin + firstRow + rowCount, rowOrigin};

  // Trailing columns whose first data cell is not set are not printed, except the first of them.
  const int32_t n = std::min(pane->ColumnCount(), static_cast<int32_t>(widths_.size()));
  // Searches backwards for the last set cell. With n = 5, cells 5 and 4 not set and 3 set, c stops
  // at 3 and four columns are printable. n is also capped by the measured widths, so a column
  // added since the count cannot index past them.
  int32_t c = n;
  while (c > 0 && (Kind(c, rowOrigin) & TableView::kCellKindNotSet)) --c;
  const int32_t printable = c < n ? c + 1 : n;
  const bool lastNotSet = (Kind(n, rowOrigin) & TableView::kCellKindNotSet) != 0;

  const int32_t first = PrintLayout::FirstColumnOfStrip(widths_, W, d, strip);
  const int32_t rowsTop = area.top + (vertical == 0 ? band : 0);
  const RECT pageClip = clip ? *clip : area;
  // Only strip 0 leaves room for row headers; later strips start at the page's left edge.
  int32_t x = area.left + (strip == 0 ? d : 0);
  int32_t printedRight = x;
  int32_t lastLeft = x;
  for (int32_t column = first; column < printable; ++column) {
    const int32_t left = x;
    const int32_t right = left + widths_[static_cast<size_t>(column)];
    // A column after the strip's first one that runs off the page goes to the next strip.
    if (column > first && right > area.right) break;
    lastLeft = left;
    if (columnHeaders_ && rowsTop > area.top) {
      RECT box{left, area.top, right, rowsTop};
      // Keeps a long title out of the neighbouring column and inside the page. Selecting a clip
      // region copies it, so the handle is still ours to delete.
      const HRGN region = ::CreateRectRgn(std::max(box.left, static_cast<LONG>(area.left)), box.top,
                                          std::min(box.right, static_cast<LONG>(area.right)), box.bottom);
      ::SelectClipRgn(hdc, region);
      const HGDIOBJ previous = ::SelectObject(hdc, headerFont->GetHandle());
      ::SetTextAlign(hdc, TA_BASELINE | TA_LEFT);
      const ORV::String& title = pane->Column(column)->title;
      ::TextOutW(hdc, box.left, (box.top + box.bottom) / 2, title.c_str(), static_cast<int>(title.Length()));
      ::SelectObject(hdc, previous);
      // Done after the title is placed, so that its vertical centre does not shift.
      box.bottom += w / 2;
      Outline(hdc, box, std::max(w, 1));
      ::SelectClipRgn(hdc, nullptr);
      ::DeleteObject(region);
    }
    // The cells, drawn by the renderer in the printer's cell font.
    int32_t lowest = 0;
    {
      const HRGN region = ::CreateRectRgnIndirect(&pageClip);
      ::SelectClipRgn(hdc, region);
      // A new cursor for each column makes every column start again at the top row of the page.
      UniformRowPosCursor cursor(rowsTop, from, to, rowHeight_);
      const HGDIOBJ previous = ::SelectObject(hdc, cellFont->GetHandle());
      int32_t widest = 0;
      renderer_->DrawColumn(dc, {pane->Column(column)->index, left + 9, right - 9, static_cast<int32_t>(area.left),
                                 static_cast<int32_t>(area.right)},
                            cursor, to, &widest, &lowest);
      ::SelectObject(hdc, previous);
      ::SelectClipRgn(hdc, nullptr);
      ::DeleteObject(region);
    }
    // The vertical lines end where the renderer reported its lowest drawing, cut at the page
    // bottom; if it drew nothing they have no length.
    const int32_t y1 = std::min(lowest > 0 ? lowest : rowsTop, static_cast<int32_t>(area.bottom));
    DottedLine(hdc, left, rowsTop, left, y1);
    printedRight = std::min(right, static_cast<int32_t>(area.right));
    if (right <= area.right && !lastNotSet) DottedLine(hdc, right, rowsTop, right, y1);
    x = right;
  }

  // Row lines and row headers.
  int32_t rows = pane->RowCount();
  while (rows > 0 && (Kind(columnOrigin, rows) & TableView::kCellKindNotSet)) --rows;
  const int32_t lineLeft = area.left + (rowHeaders_ ? d : 0);
  // When the last column is not set, the row lines stop at the left edge of the last column drawn,
  // matching the right border left out above.
  const int32_t lineRight = lastNotSet ? lastLeft : printedRight;
  UniformRowPosCursor cursor(rowsTop, from, to, rowHeight_);
  const HGDIOBJ previous = ::SelectObject(hdc, cellFont->GetHandle());
  for (; cursor.HasMore(); cursor.Next()) {
    DottedLine(hdc, lineLeft, cursor.top, lineRight, cursor.top);
    // Tested after the line is drawn, so the row that ends the loop still gets its top line, which
    // closes the last printed row.
    if (cursor.row.Index() >= rows) break;
    if (rowHeaders_ && strip == 0) {
      std::wostringstream out;
      grid_->WriteRowHeader(cursor.row, out);
      const std::wstring text = out.str();
      const RECT box{area.left, cursor.top, area.left + d, cursor.bottom - 1};
      ::SetTextAlign(hdc, TA_CENTER | TA_BOTTOM);
      ::ExtTextOutW(hdc, (box.left + box.right) / 2, box.bottom, ETO_CLIPPED, &box, text.c_str(),
                    static_cast<UINT>(text.size()), nullptr);
      // Inset by a pixel on each side of the text box, which keeps neighbouring header boxes
      // apart.
      Outline(hdc, {box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, std::max(w, 1));
    }
  }
  ::SelectObject(hdc, previous);
  ::SetTextAlign(hdc, TA_LEFT | TA_TOP);
}

}  // namespace TVF_Grid
