#include "views/tabledata/cell_format.h"

#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <string>

#include "foundation/streams.h"
#include "views/tabledata/table_columns.h"

namespace Pressora {

ORV::String FormatCellValue(const ColumnFormat& format, double x) {
  if (!std::isfinite(x)) return ORV::String(L" ");
  if (TableColumns::IsIntegerKind(format.formatKind)) {
    double v = std::fmin(std::fmax(x, -2147483648.0), 2147483647.0);
    v = v > 0 ? v + 0.5 : (v < 0 ? v - 0.5 : v);
    return FormatInteger(static_cast<int32_t>(std::trunc(v)));
  }
  // A wide stream with showpoint and a precision in the general float format is printf's
  // "%#.*g"; the classic locale keeps the decimal point a "." whatever the user's settings.
  // The C library's own locale is never changed from "C" (the platform's setlocale is a
  // stand-in of its own), so the text is made by snprintf directly: a stream made and imbued
  // per cell was most of the time of a table of many groups.
  std::wstring text;
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, "%#.*g", format.sigFigs < 0 ? 6 : format.sigFigs, x);
  if (n > 0 && n < static_cast<int>(sizeof buffer)) {
    text.assign(buffer, buffer + n);
  } else {
    std::wostringstream s;
    s.imbue(std::locale::classic());
    s << std::showpoint;
    s.precision(format.sigFigs);
    s << x;
    text = s.str();
  }
  if (!text.empty() && text.back() == L'.') text.pop_back();
  return ORV::String::StringFromWString(text);
}

ORV::String FormatInteger(int64_t value) {
  ORV::OStringStream s;
  s << value;
  return s.str();
}

}  // namespace Pressora
