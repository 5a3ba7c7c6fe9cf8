#pragma once
// Text forms of the variant conversions, with the 0x0409 (US English) conventions: '.' as the
// decimal separator, ',' accepted as the thousands separator on input, M/d/yyyy dates and
// h:mm:ss AM/PM times. Nothing here depends on the C or C++ global locale.
#include <cstdint>
#include <string>

#include "pl/wintypes.h"

namespace pl::com::varconv {

// A number read from text: value = (neg ? -1 : 1) x digits x 10^exponent, where digits are the
// significant decimal digits (no leading zeros; empty for zero), at most kMaxDigits of them.
// `sticky` is set when further non-zero digits were dropped beyond those (they only matter for
// rounding a tie).
struct Decimal {
  bool neg = false;
  std::string digits;
  int64_t exponent = 0;
  bool sticky = false;
};
constexpr size_t kMaxDigits = 40;

// Parses [white][+|-]digits[,digits...][.digits][(e|E|d|D)[+|-]digits][white], reading up to
// the first NUL. False for anything else (no digit, stray characters, an empty text).
bool ParseDecimal(const WCHAR* text, size_t length, Decimal& out);

// Rounds value x 10^scale to an integer, half to even. False when the magnitude exceeds
// 10^38 (far beyond every integer type; the caller checks its own range).
bool RoundDecimal(const Decimal& d, int scale, __int128& out);

// The nearest double. False when the value overflows the double range (underflow gives 0).
bool DecimalToDouble(const Decimal& d, double& out);

// Rounds half to even. The argument must be finite.
double RoundHalfEven(double x);

// "True" / "False" (any ASCII case, surrounding white space allowed).
bool ParseBoolName(const WCHAR* text, size_t length, bool& out);

// Number texts: 15 significant digits for doubles and 7 for floats, in the form printf's %G
// gives ("0.1", "1E+20", "1E-05"); currency with up to 4 decimals and no trailing zeros.
std::wstring FormatDouble(double v);
std::wstring FormatFloat(float v);
std::wstring FormatCurrency(int64_t scaled);
std::wstring FormatInteger(__int128 v);

// Dates: a DATE counts days from 30 December 1899; the fraction is the time of day (for
// negative dates the absolute value of the fraction). Valid DATEs lie strictly between
// kDateMin - 1 and kDateMax + 1 (years 100 to 9999).
constexpr double kDateMin = -657434.0;
constexpr double kDateMax = 2958465.0;
bool IsValidDate(double date);
// "M/d/yyyy", "h:mm:ss AM" or both; the date is left out when it is 30 December 1899 and the
// time when it is midnight (a DATE of 0 gives "12:00:00 AM"). False for an invalid DATE.
bool FormatDate(double date, std::wstring& out);
// Reads "M/d/yyyy", "M/d/yy", "M-d-yyyy", "yyyy-M-d", optionally followed by
// "h:mm[:ss][ ][AM|PM]", or such a time alone. False for anything else or an impossible date.
bool ParseDate(const WCHAR* text, size_t length, double& out);

}  // namespace pl::com::varconv
