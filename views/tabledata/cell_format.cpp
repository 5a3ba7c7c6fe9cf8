#include "views/tabledata/cell_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "foundation/streams.h"
#include "views/tabledata/table_columns.h"

namespace Pressora {

namespace {

// The stream's own text, for precisions whose text does not fit FormatCellValue's buffer.
ORV::String StreamText(const ColumnFormat& format, double x) {
  std::wostringstream s;
  s.imbue(std::locale::classic());
  s << std::showpoint;
  s.precision(format.sigFigs);
  s << x;
  std::wstring text = s.str();
  if (!text.empty() && text.back() == L'.') text.pop_back();
  return ORV::String::StringFromWString(text);
}

// The C library's "%#.*g" text with a point that ends it dropped.
ORV::String PrintedText(const ColumnFormat& format, double x) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, "%#.*g", format.sigFigs < 0 ? 6 : format.sigFigs, x);
  if (n <= 0 || n >= static_cast<int>(sizeof buffer)) return StreamText(format, x);
  std::wstring text(buffer, buffer + n);
  if (!text.empty() && text.back() == L'.') text.pop_back();
  return ORV::String::StringFromWString(text);
}

}  // namespace

ORV::String FormatCellValue(const ColumnFormat& format, double x) {
  if (!std::isfinite(x)) return ORV::String(L" ");
  if (TableColumns::IsIntegerKind(format.formatKind)) {
    double v = std::fmin(std::fmax(x, -2147483648.0), 2147483647.0);
    v = v > 0 ? v + 0.5 : (v < 0 ? v - 0.5 : v);
    return FormatInteger(static_cast<int32_t>(std::trunc(v)));
  }
  // A wide stream with showpoint and a precision in the general float format is printf's
  // "%#.*g" in the classic locale (the decimal point a "." whatever the user's settings). The
  // text is made by std::to_chars, which writes printf's "%.*e" and "%.*f" digit for digit: the
  // "%e" form's exponent X chooses between them as "%g" does (fixed for -4 <= X < precision),
  // and "#" keeps the trailing zeros, which fixed and scientific precisions keep anyway.
  const int precision = format.sigFigs < 0 ? 6 : (format.sigFigs == 0 ? 1 : format.sigFigs);
  char buffer[400];
  char* const last = buffer + sizeof buffer;
  std::to_chars_result r = std::to_chars(buffer, last, x, std::chars_format::scientific, precision - 1);
  if (r.ec != std::errc()) return StreamText(format, x);
  const char* e = std::find(buffer, r.ptr, 'e');
  // A value that rounds to a power of ten may have carried into the next exponent: there the C
  // library's "%#g" drops the trailing zeros of the form it switches to ("1.e+06" for 999999.5
  // at six figures), and the text stays the library's.
  const char* digit = buffer + (buffer[0] == '-' ? 1 : 0);
  if (*digit == '1' && std::all_of(digit + 1, e, [](char c) { return c == '0' || c == '.'; }))
    return PrintedText(format, x);
  int exponent = 0;
  std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exponent);
  size_t n = static_cast<size_t>(r.ptr - buffer);
  if (exponent >= -4 && exponent < precision) {
    r = std::to_chars(buffer, last, x, std::chars_format::fixed, precision - 1 - exponent);
    if (r.ec != std::errc()) return StreamText(format, x);
    n = static_cast<size_t>(r.ptr - buffer);
  } else if (precision == 1) {
    // "%#.0e" keeps the point after the one digit ("5.e+10").
    const size_t at = static_cast<size_t>(e - buffer);
    std::memmove(buffer + at + 1, buffer + at, n - at);
    buffer[at] = '.';
    ++n;
  }
  // A point with nothing after it is dropped ("%#.3g" of 120 is "120.").
  if (n > 0 && buffer[n - 1] == '.') --n;
  WCHAR text[sizeof buffer];
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<WCHAR>(static_cast<unsigned char>(buffer[i]));
  return ORV::String::StringN(text, n);
}

namespace {

constexpr int kMostFastFigures = 10;
constexpr int kMostScale = 22;  // 1e0..1e22 are exact doubles
constexpr double kPow10[kMostScale + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

int Precision(const ColumnFormat& format) noexcept {
  // "%.*g" takes a negative precision as 6 (as FormatCellValue passes it) and 0 as 1.
  const int p = format.sigFigs < 0 ? 6 : format.sigFigs;
  return p == 0 ? 1 : p;
}

double ValueOfText(const ColumnFormat& format, double x) {
  const ORV::String text = FormatCellValue(format, x);
  return std::wcstod(text.c_str(), nullptr);
}

// x rounded to `figures` significant decimal digits, as the nearest double to that decimal
// number; false when the result cannot be had exactly this way.
//
// With k = figures - 1 - (the decimal exponent of x), y = |x| * 10^k has `figures` digits before
// its point; r = y rounded to an integer is the digit string printf writes, and r / 10^k (or
// r * 10^-k) is, both operands being exact doubles, the correctly rounded double of the decimal
// number r * 10^-k, which is what the text reads as. y itself is rounded once (the scale is
// exact): below 1e10 its error is under 2e-6, so r is the digit string whenever the fraction of
// y is not within 1e-5 of one half (printf rounds the exact binary value, ties to even).
bool RoundToFigures(double x, int figures, double& out) noexcept {
  if (figures > kMostFastFigures) return false;
  const double ax = std::fabs(x);
  if (!(ax >= 1e-12 && ax <= 1e12)) return false;
  // The decimal exponent of ax is floor(log10(ax)); from its binary exponent b (ax in
  // [2^(b-1), 2^b)) the estimate floor((b - 1) * log10(2)) is that or one less, which the
  // loop below corrects.
  int b = 0;
  std::frexp(ax, &b);
  int k = figures - 1 - static_cast<int>(std::floor((b - 1) * 0.30102999566398120));
  const double low = kPow10[figures - 1], high = kPow10[figures];
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (k > kMostScale || k < -kMostScale) return false;
    const double y = k >= 0 ? ax * kPow10[k] : ax / kPow10[-k];
    if (y < low) {
      ++k;
      continue;
    }
    if (y >= high) {
      --k;
      continue;
    }
    const double whole = std::floor(y);
    const double fraction = y - whole;
    if (std::fabs(fraction - 0.5) < 1e-5) return false;
    const double r = fraction > 0.5 ? whole + 1.0 : whole;
    const double v = k >= 0 ? r / kPow10[k] : r * kPow10[-k];
    out = x < 0 ? -v : v;
    return true;
  }
  return false;
}

}  // namespace

double CellValue(const ColumnFormat& format, double x) {
  if (!std::isfinite(x)) return std::numeric_limits<double>::quiet_NaN();
  if (TableColumns::IsIntegerKind(format.formatKind)) {
    // The text is a whole number of 32 bits: the double is exactly that number.
    double v = std::fmin(std::fmax(x, -2147483648.0), 2147483647.0);
    v = v > 0 ? v + 0.5 : (v < 0 ? v - 0.5 : v);
    return static_cast<double>(static_cast<int32_t>(std::trunc(v)));
  }
  if (x == 0.0) return x;  // "0.00000" or "-0.00000"
  double v = 0.0;
  if (RoundToFigures(x, Precision(format), v)) return v;
  return ValueOfText(format, x);
}

ORV::String FormatInteger(int64_t value) {
  // The stream writes in the global locale: plain digits unless its numbers group thousands.
  if (std::use_facet<std::numpunct<wchar_t>>(std::locale()).grouping().empty()) {
    char buffer[24];
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    WCHAR text[sizeof buffer];
    const size_t n = static_cast<size_t>(r.ptr - buffer);
    for (size_t i = 0; i < n; ++i) text[i] = static_cast<WCHAR>(buffer[i]);
    return ORV::String::StringN(text, n);
  }
  ORV::OStringStream s;
  s << value;
  return s.str();
}

}  // namespace Pressora
