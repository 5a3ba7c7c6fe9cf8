#pragma once
// The window that shows a Tabulon worksheet: column letters across the top, row numbers down
// the left, the cells from A1 on in a grid (texts left-aligned, numbers right-aligned), drawn
// again whenever the worksheet changes.
#include <string>

#include "quellmar/export.h"
#include "tabulon/tabulon.h"

namespace quellmar::mainwindow {

// Makes the sheet window as a child of `parent` filling it, showing `sheet` (held while the
// window lives). Null when it cannot be made.
QMAPI HWND CreateSheetWindow(HWND parent, tabulon::Tabulon* sheet);

// The letters of column `column` (0: "A", 25: "Z", 26: "AA").
QMAPI std::wstring ColumnName(int column);

// The sheet window's cell geometry at the system's DPI.
struct SheetMetrics {
  int header_width;   // the row-number column
  int header_height;  // the column-letter row (also the height of a row)
  int column_width;
};
QMAPI SheetMetrics SheetWindowMetrics(HWND sheetWindow);

}  // namespace quellmar::mainwindow
