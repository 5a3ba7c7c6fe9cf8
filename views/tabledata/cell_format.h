#pragma once
// The texts of the table's number cells.
#include <cstdint>

#include "foundation/orvstring.h"
#include "views/tabledata/column_format.h"

namespace Pressora {

// The text of a value under a column format:
// - NaN or infinite: a single blank " ";
// - format kinds 16, 17 and 18 (First Cycle, Last Cycle, Used): the value clamped to the 32-bit
//   range, rounded half away from zero, in decimal;
// - otherwise printf's "%#.*g" with the significant figures as precision (a decimal point is
//   always there and trailing zeros are kept: 120 with 6 figures is "120.000", 1234 with 3 is
//   "1.23e+03"), in the classic locale, then a trailing "." is dropped (120 with 3 is "120").
ORV::String FormatCellValue(const ColumnFormat& format, double x);

// The number the text of FormatCellValue(format, x) reads as, as the C library's wide-text-to-
// double conversion takes it: NaN for the blank of a value that is not finite. The summary of a
// column is made of these numbers, the values as their cells show them (rounded to the column's
// significant figures). They are computed without the text wherever that gives the very same
// double, and through the text otherwise (values near a rounding tie, precisions beyond 10
// figures, magnitudes beyond 1e-12..1e12).
double CellValue(const ColumnFormat& format, double x);

// Decimal text of an integer.
ORV::String FormatInteger(int64_t value);

}  // namespace Pressora
