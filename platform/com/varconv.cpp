// Text forms of the variant conversions (see varconv.h).
#include "varconv.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pl::com::varconv {

namespace {

// Turns text into numbers, booleans and dates, and turns numbers and dates back into text. Numeric
// text first becomes a Decimal in ParseDecimal, and RoundDecimal or DecimalToDouble then produces
// the wanted form, so text on its way to an integer never passes through a double. Dates go
// through a day count from 1970, shifted by kOleEpoch, with DaysFromCivil and CivilFromDays as
// inverses. The functions share no mutable state, and the parsers report bad input by returning
// false.
bool IsWhite(WCHAR c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }
bool IsDigit(WCHAR c) { return c >= L'0' && c <= L'9'; }
WCHAR Lower(WCHAR c) { return (c >= L'A' && c <= L'Z') ? static_cast<WCHAR>(c - L'A' + L'a') : c; }

// The length up to the first NUL.
size_t TextLength(const WCHAR* text, size_t length) {
  if (text == nullptr) return 0;
  for (size_t i = 0; i < length; ++i)
    if (text[i] == 0) return i;
  return length;
}

std::wstring Widen(const char* first, const char* last) {
  std::wstring out;
  out.reserve(static_cast<size_t>(last - first));
  for (const char* p = first; p != last; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // %G spelling: E, INF, NAN
    out.push_back(static_cast<WCHAR>(c));
  }
  return out;
}

constexpr int64_t kExponentLimit = 1000000;

// Days from 1 January 1970 of a proleptic Gregorian date.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day comes last and one formula covers the month
  // lengths. For 1 January 1970, y becomes 1969, era 4, yoe 369 and doy 306, so doe is 135080, and
  // 584388 + 135080 - 719468 is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: splits the days into 400-year eras of 146097 days, then takes out the
// leap days to find the year. mp counts months from March, so 10 and 11 are January and February
// of the next calendar year.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

// Comes to -25569. Adding it turns a DATE day into an argument for CivilFromDays; subtracting it
// does the reverse.
constexpr int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

void AppendNumber(std::wstring& out, int64_t v, int minDigits) {
  std::wstring digits;
  bool neg = v < 0;
  // Negating in unsigned arithmetic keeps the most negative value well defined.
  uint64_t u = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do {
    digits.insert(digits.begin(), static_cast<WCHAR>(L'0' + u % 10));
    u /= 10;
  } while (u != 0);
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), L'0');
  if (neg) out.push_back(L'-');
  out += digits;
}

}  // namespace

bool ParseDecimal(const WCHAR* text, size_t length, Decimal& out) {
  out = Decimal{};
  const size_t n = TextLength(text, length);
  size_t i = 0;
  while (i < n && IsWhite(text[i])) ++i;
  if (i < n && (text[i] == L'+' || text[i] == L'-')) {
    out.neg = text[i] == L'-';
    ++i;
  }
  bool anyDigit = false;
  auto addDigit = [&](int digit, bool fraction) {
    // Leading zeros are not stored, but one after the point still lowers the exponent: "0.05"
    // gives digits "5" and exponent -2.
    if (out.digits.empty() && digit == 0) {
      if (fraction) --out.exponent;
      return;
    }
    if (out.digits.size() < kMaxDigits) {
      out.digits.push_back(static_cast<char>('0' + digit));
      if (fraction) --out.exponent;
    } else {
      if (digit != 0) out.sticky = true;
      // A dropped integer digit still counts towards the magnitude, so the exponent goes up in its
      // place.
      if (!fraction) ++out.exponent;
    }
  };
  while (i < n) {
    if (IsDigit(text[i])) {
      addDigit(static_cast<int>(text[i] - L'0'), false);
      anyDigit = true;
    } else if (text[i] == L',' && anyDigit) {
      // thousands separator
    } else {
      break;
    }
    ++i;
  }
  if (i < n && text[i] == L'.') {
    ++i;
    while (i < n && IsDigit(text[i])) {
      addDigit(static_cast<int>(text[i] - L'0'), true);
      anyDigit = true;
      ++i;
    }
  }
  if (!anyDigit) return false;
  if (i < n && (text[i] == L'e' || text[i] == L'E' || text[i] == L'd' || text[i] == L'D')) {
    ++i;
    bool expNeg = false;
    if (i < n && (text[i] == L'+' || text[i] == L'-')) {
      expNeg = text[i] == L'-';
      ++i;
    }
    if (i >= n || !IsDigit(text[i])) return false;
    int64_t e = 0;
    while (i < n && IsDigit(text[i])) {
      // Once e reaches the limit, further digits are consumed but ignored, so a long exponent
      // cannot overflow; e never exceeds 9999999.
      if (e < kExponentLimit) e = e * 10 + (text[i] - L'0');
      ++i;
    }
    out.exponent += expNeg ? -e : e;
  }
  while (i < n && IsWhite(text[i])) ++i;
  if (i != n) return false;
  // Zero has a single form: "-0" and "0e5" both end with no digits, exponent 0 and no sign.
  if (out.digits.empty()) {
    out.exponent = 0;
    out.neg = false;
  }
  return true;
}

bool RoundDecimal(const Decimal& d, int scale, __int128& out) {
  out = 0;
  const int64_t n = static_cast<int64_t>(d.digits.size());
  if (n == 0) return true;
  // e is the power of ten left after scaling. When it is negative, the first n + e digits are kept
  // and the rest decide the rounding: "1.23456" at scale 4 has e = -1, so 12345 is kept and the 6
  // rounds it up to 12346.
  const int64_t e = d.exponent + scale;
  constexpr int64_t kMaxIntegerDigits = 38;
  unsigned __int128 value = 0;
  if (e >= 0) {
    // Checked before multiplying, because any 38-digit number fits a signed 128-bit integer but a
    // 39-digit one may not.
    if (n + e > kMaxIntegerDigits) return false;
    for (char c : d.digits) value = value * 10 + static_cast<unsigned>(c - '0');
    for (int64_t k = 0; k < e; ++k) value *= 10;
  } else {
    const int64_t intLen = n + e;
    if (intLen > kMaxIntegerDigits) return false;
    for (int64_t k = 0; k < intLen; ++k) value = value * 10 + static_cast<unsigned>(d.digits[k] - '0');
    if (intLen >= 0) {
      char first = d.digits[intLen];
      bool restNonZero = d.sticky;
      for (int64_t k = intLen + 1; k < n && !restNonZero; ++k) restNonZero = d.digits[k] != '0';
      // An exact half goes to the even neighbour: "2.5" gives 2 and "3.5" gives 4. A non-zero
      // digit after the 5, even a dropped one recorded in sticky, makes it more than half.
      if (first > '5' || (first == '5' && (restNonZero || (value & 1) != 0))) ++value;
    }
    // intLen < 0: the value is below 0.1 and rounds to 0.
  }
  out = d.neg ? -static_cast<__int128>(value) : static_cast<__int128>(value);
  return true;
}

bool DecimalToDouble(const Decimal& d, double& out) {
  out = 0.0;
  if (d.digits.empty()) return true;
  std::string text = d.digits;
  text += 'e';
  text += std::to_string(d.exponent);
  double v = 0.0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::scientific);
  if (r.ec == std::errc::result_out_of_range) {
    // Magnitude in decimal digits before the point: above 0 it is an overflow, else the value
    // is too small for a double.
    if (d.exponent + static_cast<int64_t>(d.digits.size()) > 0) return false;
    out = 0.0;
    return true;
  }
  if (r.ec != std::errc()) return false;
  out = d.neg ? -v : v;
  return true;
}

double RoundHalfEven(double x) {
  // Working from the floor sends negative ties to the even side too: -2.5 has floor -3 and diff
  // 0.5, and as -3 is odd the result is -2.
  double f = std::floor(x);
  double diff = x - f;
  if (diff > 0.5) return f + 1.0;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

bool ParseBoolName(const WCHAR* text, size_t length, bool& out) {
  const size_t n = TextLength(text, length);
  size_t b = 0, e = n;
  while (b < e && IsWhite(text[b])) ++b;
  while (e > b && IsWhite(text[e - 1])) --e;
  auto is = [&](const wchar_t* word) {
    size_t k = 0;
    for (; word[k] != 0; ++k)
      if (b + k >= e || Lower(text[b + k]) != word[k]) return false;
    return b + k == e;
  };
  if (is(L"true")) {
    out = true;
    return true;
  }
  if (is(L"false")) {
    out = false;
    return true;
  }
  return false;
}

std::wstring FormatDouble(double v) {
  char buf[64];
  // Fifteen digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3.
  auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, 15);
  return Widen(buf, r.ptr);
}

std::wstring FormatFloat(float v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::general, 7);
  return Widen(buf, r.ptr);
}

// The fraction is padded to four digits before trailing zeros go: 10500 leaves 500, which becomes
// "0500" and then "05", giving "1.05".
std::wstring FormatCurrency(int64_t scaled) {
  bool neg = scaled < 0;
  uint64_t u = neg ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::wstring out = neg ? L"-" : L"";
  out += FormatInteger(static_cast<__int128>(u / 10000));
  uint64_t frac = u % 10000;
  if (frac != 0) {
    std::wstring f;
    for (int k = 0; k < 4; ++k) {
      f.insert(f.begin(), static_cast<WCHAR>(L'0' + frac % 10));
      frac /= 10;
    }
    while (!f.empty() && f.back() == L'0') f.pop_back();
    out += L'.';
    out += f;
  }
  return out;
}

std::wstring FormatInteger(__int128 v) {
  bool neg = v < 0;
  unsigned __int128 u = neg ? 0 - static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::wstring out;
  do {
    out.insert(out.begin(), static_cast<WCHAR>(L'0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u != 0);
  if (neg) out.insert(out.begin(), L'-');
  return out;
}

bool IsValidDate(double date) { return date > kDateMin - 1.0 && date < kDateMax + 1.0; }

bool FormatDate(double date, std::wstring& out) {
  out.clear();
  if (!IsValidDate(date)) return false;
  // The whole part is the day and the absolute fraction is the time, so -1.25 is day -1 at 0.25,
  // or 6:00 AM on 29 December 1899.
  int64_t day = static_cast<int64_t>(std::trunc(date));
  double frac = std::fabs(date - static_cast<double>(day));
  int64_t secs = std::llround(frac * 86400.0);
  // Rounding to whole seconds can reach 24:00:00, which becomes midnight of the next day. The last
  // valid day has no successor, so its time stays at 23:59:59.
  if (secs >= 86400) {
    if (day + 1 <= static_cast<int64_t>(kDateMax)) {
      ++day;
      secs = 0;
    } else {
      secs = 86399;
    }
  }
  if (day != 0) {
    int64_t y;
    int m, d;
    CivilFromDays(day + kOleEpoch, y, m, d);
    AppendNumber(out, m, 1);
    out += L'/';
    AppendNumber(out, d, 1);
    out += L'/';
    AppendNumber(out, y, 4);
  }
  if (secs != 0 || day == 0) {
    if (!out.empty()) out += L' ';
    int hour = static_cast<int>(secs / 3600);
    int minute = static_cast<int>(secs / 60 % 60);
    int second = static_cast<int>(secs % 60);
    AppendNumber(out, hour % 12 == 0 ? 12 : hour % 12, 1);
    out += L':';
    AppendNumber(out, minute, 2);
    out += L':';
    AppendNumber(out, second, 2);
    out += hour < 12 ? L" AM" : L" PM";
  }
  return true;
}

bool ParseDate(const WCHAR* text, size_t length, double& out) {
  out = 0.0;
  const size_t n = TextLength(text, length);
  size_t i = 0;
  auto skipWhite = [&] {
    while (i < n && IsWhite(text[i])) ++i;
  };
  // Reads up to `maxDigits` digits; false when there is none or more follow.
  auto readNumber = [&](int& value, int& digits, int maxDigits) {
    value = 0;
    digits = 0;
    while (i < n && IsDigit(text[i])) {
      if (digits == maxDigits) return false;
      value = value * 10 + static_cast<int>(text[i] - L'0');
      ++digits;
      ++i;
    }
    return digits > 0;
  };

  skipWhite();
  bool haveDate = false, haveTime = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const size_t start = i;
  int a, ad;
  // A number followed by a slash or dash starts a date. Otherwise the position goes back to the
  // start and the same digits are read again as an hour, as in "12:30".
  if (readNumber(a, ad, 4) && i < n && (text[i] == L'/' || text[i] == L'-')) {
    const WCHAR sep = text[i++];
    int b, bd, c, cd;
    if (!readNumber(b, bd, 2)) return false;
    if (i >= n || text[i] != sep) return false;
    ++i;
    if (!readNumber(c, cd, 4)) return false;
    int yearDigits;
    if (sep == L'-' && ad == 4) {
      year = a, month = b, day = c, yearDigits = 4;
    } else {
      if (ad > 2) return false;
      month = a, day = b, year = c, yearDigits = cd;
    }
    // The count of digits typed decides, not the value: "29" becomes 2029, "30" becomes 1930, and
    // a three-digit year is kept as it is.
    if (yearDigits <= 2) year += year < 30 ? 2000 : 1900;
    haveDate = true;
    skipWhite();
  } else {
    i = start;
  }
  if (i < n) {
    int hd, md, sd;
    if (!readNumber(hour, hd, 2)) return false;
    if (i >= n || text[i] != L':') return false;
    ++i;
    if (!readNumber(minute, md, 2)) return false;
    if (i < n && text[i] == L':') {
      ++i;
      if (!readNumber(second, sd, 2)) return false;
    }
    skipWhite();
    int meridiem = 0;  // 1 AM, 2 PM
    if (i < n && (Lower(text[i]) == L'a' || Lower(text[i]) == L'p')) {
      meridiem = Lower(text[i]) == L'a' ? 1 : 2;
      ++i;
      if (i < n && Lower(text[i]) == L'm') ++i;
    }
    if (meridiem != 0) {
      if (hour > 12) return false;
      // 12 AM is hour 0 and 12 PM is hour 12, so 12 first becomes 0 and PM then adds 12.
      if (hour == 12) hour = 0;
      if (meridiem == 2) hour += 12;
    }
    haveTime = true;
    skipWhite();
  }
  if (i != n || (!haveDate && !haveTime)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  int64_t days = 0;
  if (haveDate) {
    // The month is checked before DaysInMonth uses it as an array index.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
      return false;
    days = DaysFromCivil(year, month, day) - kOleEpoch;
  }
  double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before day 0 the time moves the value away from zero: 29 December 1899 at 6:00 AM is -1 - 0.25
  // = -1.25, the form FormatDate reads.
  out = days >= 0 ? static_cast<double>(days) + time : static_cast<double>(days) - time;
  return true;
}

}  // namespace pl::com::varconv
