/*
 * Builds number punctuation and date and time parsing for a locale name, and parses wide text
 * field by field. Resolve turns the name into separators and a date order, or throws, so a facet
 * that exists has usable settings; the constructors take what they need from it. The parsing
 * methods share ReadNumber and MatchName, which consume input as they go and cannot put it back.
 * Each parser reports through err, writes to the tm only once its text has been accepted, and
 * returns the place where reading stopped.
 */
#include "foundation/locale/facets.h"

#include <cstring>
#include <stdexcept>

#include "foundation/locale/localeinfo.h"

namespace ORV {

namespace {

// What a locale name stands for.
struct NamedLocale {
  wchar_t decimalPoint;
  wchar_t thousandsSep;
  char narrowDecimalPoint;
  char narrowThousandsSep;
  std::time_base::dateorder order;
};

[[noreturn]] void RejectName(const char* name) {
  throw std::runtime_error(std::string("locale name not valid: \"") + (name ? name : "(null)") + "\"");
}

// One character of a user setting: the setting must have exactly one unit (or none, when
// `emptyAllowed`); `none` stands for an empty one.
template <class C, class Query>
C OneCharacter(Query query, bool emptyAllowed, const char* name) {
  C text[8] = {};
  // The platform's count includes the terminating null, so 2 means one character and 1 an empty
  // setting. A failed query (0) or a longer text falls through to RejectName.
  const int n = query(text, 8);
  if (n == 2) return text[0];
  if (n == 1 && emptyAllowed) return C{};
  RejectName(name);
}

// Asks the platform directly rather than LocaleInfo::Instance(), which builds these facets inside
// its own one-time initialisation and must not be entered again from a facet constructor. The
// fixed names are answered without any query.
NamedLocale Resolve(const char* name) {
  if (name == nullptr) RejectName(name);
  if (std::strcmp(name, "English") == 0 || std::strcmp(name, "C") == 0)
    return {L'.', L',', '.', ',', std::time_base::mdy};
  if (name[0] != '\0') RejectName(name);

  auto wide = [](LCTYPE type) {
    return [type](WCHAR* text, int size) { return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, size); };
  };
  auto narrow = [](LCTYPE type) {
    return [type](char* text, int size) { return GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text, size); };
  };
  NamedLocale l{};
  l.decimalPoint = OneCharacter<wchar_t>(wide(LOCALE_SDECIMAL), false, name);
  l.thousandsSep = OneCharacter<wchar_t>(wide(LOCALE_STHOUSAND), true, name);
  // The narrow separators are queried on their own. A character that needs two bytes in the ANSI
  // code page gives a count of 3 and is rejected, even though its wide form passed.
  l.narrowDecimalPoint = OneCharacter<char>(narrow(LOCALE_SDECIMAL), false, name);
  l.narrowThousandsSep = OneCharacter<char>(narrow(LOCALE_STHOUSAND), true, name);
  switch (OneCharacter<wchar_t>(wide(LOCALE_IDATE), false, name)) {
    case L'1': l.order = std::time_base::dmy; break;
    case L'2': l.order = std::time_base::ymd; break;
    default: l.order = std::time_base::mdy; break;
  }
  return l;
}

// The calendar names of the locales the facets know (the classic locale's), full and
// abbreviated names in pairs.
constexpr const wchar_t* kWeekdayNames[] = {
    L"Sunday", L"Sun", L"Monday", L"Mon", L"Tuesday", L"Tue", L"Wednesday", L"Wed",
    L"Thursday", L"Thu", L"Friday", L"Fri", L"Saturday", L"Sat"};
// Each full name sits at an even index with its abbreviation after it, so index / 2 is the
// zero-based month that tm_mon expects. May fills both places of its pair: 8 and 9 both give 4.
constexpr const wchar_t* kMonthNames[] = {
    L"January", L"Jan", L"February", L"Feb", L"March", L"Mar", L"April", L"Apr",
    L"May", L"May", L"June", L"Jun", L"July", L"Jul", L"August", L"Aug",
    L"September", L"Sep", L"October", L"Oct", L"November", L"Nov", L"December", L"Dec"};

wchar_t Fold(wchar_t c) noexcept { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

using Iter = std::istreambuf_iterator<wchar_t>;

// Reads the longest of `names` that the text starts with (without regard to ASCII case) and
// answers its index, or -1. Characters are consumed while some name still continues the text.
template <size_t N>
int MatchName(Iter& it, const Iter& end, const wchar_t* const (&names)[N]) {
  std::wstring read;
  int best = -1;
  while (it != end) {
    const wchar_t c = Fold(*it);
    bool continues = false;
    for (size_t i = 0; i < N; ++i) {
      const size_t len = std::wcslen(names[i]);
      if (len > read.size() && Fold(names[i][read.size()]) == c) {
        bool prefix = true;
        for (size_t k = 0; k < read.size(); ++k)
          if (Fold(names[i][k]) != read[k]) prefix = false;
        if (prefix) continues = true;
      }
    }
    // Leaves the character unread when no name continues with it, as an input iterator cannot step
    // back. For "June 5" the match is Jun (11) after three letters, then June (10) after four, and
    // the blank ends the loop.
    if (!continues) break;
    read.push_back(c);
    ++it;
    for (size_t i = 0; i < N; ++i) {
      if (std::wcslen(names[i]) != read.size()) continue;
      bool same = true;
      for (size_t k = 0; k < read.size(); ++k)
        if (Fold(names[i][k]) != read[k]) same = false;
      if (same) {
        best = static_cast<int>(i);
        break;
      }
    }
  }
  // A partial name (such as "Ju") is no match; a full name followed by more letters of a
  // longer one that then broke off keeps the full name.
  return best;
}

bool IsDigit(wchar_t c) noexcept { return c >= L'0' && c <= L'9'; }

// Reads up to maxDigits decimal digits; false when there is none.
bool ReadNumber(Iter& it, const Iter& end, int maxDigits, long& value) {
  value = 0;
  int digits = 0;
  while (it != end && digits < maxDigits && IsDigit(*it)) {
    value = value * 10 + (*it - L'0');
    ++digits;
    ++it;
  }
  return digits > 0;
}

void SkipBlanks(Iter& it, const Iter& end, const std::ctype<wchar_t>& ct) {
  while (it != end && ct.is(std::ctype_base::blank, *it)) ++it;
}

}  // namespace

template <class C>
NoThousandsSep<C>::NoThousandsSep(const char* localeName, size_t refs) : std::numpunct<C>(refs) {
  const NamedLocale l = Resolve(localeName);
  if constexpr (sizeof(C) == 1) {
    decimalPoint_ = static_cast<C>(l.narrowDecimalPoint);
    thousandsSep_ = static_cast<C>(l.narrowThousandsSep);
  } else {
    decimalPoint_ = static_cast<C>(l.decimalPoint);
    thousandsSep_ = static_cast<C>(l.thousandsSep);
  }
}

template <class C>
NoThousandsSep<C>::NoThousandsSep(C decimalPoint, C thousandsSep, size_t refs)
    : std::numpunct<C>(refs), decimalPoint_(decimalPoint), thousandsSep_(thousandsSep) {}

// The member definitions are in this source file, so other files can link only the instantiations
// named here.
template class NoThousandsSep<char>;
template class NoThousandsSep<wchar_t>;

// The comma expression runs Resolve only for its check: a bad name throws before the base is
// built, and the resolved punctuation is dropped in favour of the two given characters.
CRTBug_UserRadix_NoThousandsSep::CRTBug_UserRadix_NoThousandsSep(const char* localeName, wchar_t decimalPoint,
                                                                 wchar_t thousandsSep, size_t refs)
    : NoThousandsSep<wchar_t>((Resolve(localeName), decimalPoint), thousandsSep, refs) {}

time_get::time_get(const char* localeName, size_t refs)
    : std::time_get<wchar_t>(refs), order_(Resolve(localeName).order) {}

// Small numbers split at 35: 34 gives 2034 and 35 gives 1935. The last range runs on past 99, so
// 120 gives 2020.
int time_get::YearFromField(long number) noexcept {
  if (number >= 1900 && number <= 9999) return static_cast<int>(number);
  if (number >= 0 && number <= 34) return static_cast<int>(number + 2000);
  if (number >= 35 && number <= 135) return static_cast<int>(number + 1900);
  return -1;
}

time_get::iter_type time_get::do_get_date(iter_type it, iter_type end, std::ios_base& io,
                                          std::ios_base::iostate& err, std::tm* t) const {
  enum Field { Day, Month, Year };
  Field seq[3];
  auto setOrder = [&seq](dateorder order) {
    switch (order) {
      case dmy: seq[0] = Day, seq[1] = Month, seq[2] = Year; break;
      case ymd: seq[0] = Year, seq[1] = Month, seq[2] = Day; break;
      case ydm: seq[0] = Year, seq[1] = Day, seq[2] = Month; break;
      default: seq[0] = Month, seq[1] = Day, seq[2] = Year; break;
    }
  };
  dateorder order = date_order();
  if (order == no_order) order = mdy;
  setOrder(order);

  const std::ctype<wchar_t>& ct = std::use_facet<std::ctype<wchar_t>>(io.getloc());
  const wchar_t dateSep = LocaleInfo::Instance().dateSeparator[0];
  int day = 0, month = 0, year = 0;
  for (int field = 0; field < 3; ++field) {
    if (it == end) {
      err |= std::ios_base::failbit | std::ios_base::eofbit;
      return it;
    }
    if (IsDigit(*it)) {
      long v = 0;
      switch (seq[field]) {
        case Day:
          // The next character is known to be a digit, so the result of ReadNumber needs no check.
          // The two-digit limit also lets fields touch: in day-month-year order 311299 reads as
          // 31, 12 and 99, giving tm_mday 31, tm_mon 11 and tm_year 99.
          ReadNumber(it, end, 2, v);
          if (v < 1 || v > 31) goto fail;
          day = static_cast<int>(v);
          break;
        case Month:
          ReadNumber(it, end, 2, v);
          if (v < 1 || v > 12) goto fail;
          month = static_cast<int>(v) - 1;
          break;
        case Year:
          ReadNumber(it, end, 4, v);
          if (it != end && IsDigit(*it)) goto fail;  // five digits or more
          year = YearFromField(v);
          if (year < 0) goto fail;
          break;
      }
    } else {
      // A month name.
      if (field == 0) {
        order = mdy;
        setOrder(order);
      } else if (field == 1) {
        // In month-day-year order the month's place has already passed. Day-month-year and
        // year-month-day expect it here, and year-day-month changes so that the day is read third.
        if (order == mdy) goto fail;
        if (order == ydm) {
          order = ymd;
          setOrder(order);
        }
      } else if (order != ydm) {
        goto fail;
      }
      if (seq[field] != Month) goto fail;
      const int index = MatchName(it, end, kMonthNames);
      if (index < 0) goto fail;
      month = index / 2;
    }
    if (field < 2) {
      SkipBlanks(it, end, ct);
      // At most one separator is taken. A second one is then seen as the start of the next field,
      // goes to the month-name branch and fails there.
      if (it != end && (*it == L':' || *it == L',' || *it == L'/' || (dateSep != 0 && *it == dateSep))) ++it;
      SkipBlanks(it, end, ct);
    }
  }
  t->tm_mday = day;
  t->tm_mon = month;
  t->tm_year = year - 1900;
  if (it == end) err |= std::ios_base::eofbit;
  return it;

fail:
  err |= std::ios_base::failbit;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

time_get::iter_type time_get::do_get_time(iter_type it, iter_type end, std::ios_base& io,
                                          std::ios_base::iostate& err, std::tm* t) const {
  // The tm is input here as well as output: the caller must have set tm_mday, and zero means the
  // hours are not tied to a day.
  const bool daySet = t->tm_mday != 0;
  long hour = 0, minutes = 0, seconds = 0;
  auto fail = [&]() {
    err |= std::ios_base::failbit;
    if (it == end) err |= std::ios_base::eofbit;
    return it;
  };
  // Nine digits at most keep the unbounded hour within range.
  if (!ReadNumber(it, end, daySet ? 2 : 9, hour)) return fail();
  if (it != end && IsDigit(*it)) return fail();
  if (daySet && hour > 23) return fail();
  if (it == end || *it != L':') return fail();
  ++it;
  if (!ReadNumber(it, end, 2, minutes) || minutes > 59) return fail();
  if (it == end) {
    // Two fields alone are taken as hours and minutes of a day. With no day set, 30:15 is refused
    // here, while 30:15:00 is accepted with tm_hour 30.
    if (hour > 23) return fail();
    t->tm_hour = static_cast<int>(hour);
    t->tm_min = static_cast<int>(minutes);
    t->tm_sec = 0;
    err |= std::ios_base::eofbit;
    return it;
  }
  const wchar_t point = std::use_facet<std::numpunct<wchar_t>>(io.getloc()).decimal_point();
  // When the decimal point is a full stop, 12:34.5 becomes hour 0, minute 12, second 34, and the
  // iterator stays on the point, so the fraction is left for the caller.
  if (*it == point) {
    t->tm_hour = 0;
    t->tm_min = static_cast<int>(hour);
    t->tm_sec = static_cast<int>(minutes);
    return it;
  }
  if (*it != L':') return fail();
  ++it;
  if (!ReadNumber(it, end, 2, seconds) || seconds > 59) return fail();
  t->tm_hour = static_cast<int>(hour);
  t->tm_min = static_cast<int>(minutes);
  t->tm_sec = static_cast<int>(seconds);
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

time_get::iter_type time_get::do_get_weekday(iter_type it, iter_type end, std::ios_base&,
                                             std::ios_base::iostate& err, std::tm* t) const {
  const int index = MatchName(it, end, kWeekdayNames);
  if (index < 0)
    err |= std::ios_base::failbit;
  else
    t->tm_wday = index / 2;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

time_get::iter_type time_get::do_get_monthname(iter_type it, iter_type end, std::ios_base&,
                                               std::ios_base::iostate& err, std::tm* t) const {
  const int index = MatchName(it, end, kMonthNames);
  if (index < 0)
    err |= std::ios_base::failbit;
  else
    t->tm_mon = index / 2;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

time_get::iter_type time_get::do_get_year(iter_type it, iter_type end, std::ios_base&,
                                          std::ios_base::iostate& err, std::tm* t) const {
  long v = 0;
  int year = -1;
  // Four digits are the limit, so 12345 is refused because of the digit left over rather than read
  // as 1234, and year keeps its -1.
  if (ReadNumber(it, end, 4, v) && !(it != end && IsDigit(*it))) year = YearFromField(v);
  if (year < 0)
    err |= std::ios_base::failbit;
  else
    t->tm_year = year - 1900;
  if (it == end) err |= std::ios_base::eofbit;
  return it;
}

}  // namespace ORV
