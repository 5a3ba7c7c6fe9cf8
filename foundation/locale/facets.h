#pragma once
// The module's locale facets.
//
// Facets are built for a locale name, as the runtime library names locales: "" is the user's
// regional settings (the platform's GetLocaleInfo answers for LOCALE_USER_DEFAULT) and
// "English" (also "C") is English (United States), whose number punctuation and calendar
// names are the classic locale's. Any other name, and a user locale whose punctuation does
// not fit a standard facet (a decimal or thousands separator of more than one character),
// throws std::runtime_error, as the standard library does for a locale name it cannot build.
// The module's locale is always std::locale::classic() with these facets added, never a
// locale by name.
#include <ctime>
#include <locale>
#include <string>

#include <windows.h>

namespace ORV {

// Number punctuation of a named locale with an empty grouping: no digit grouping is written
// and none is accepted. Decimal point, thousands separator and the boolean names are the
// named locale's.
template <class C>
class NoThousandsSep : public std::numpunct<C> {
 public:
  explicit NoThousandsSep(const char* localeName, size_t refs = 0);

 protected:
  NoThousandsSep(C decimalPoint, C thousandsSep, size_t refs);
  C do_decimal_point() const override { return decimalPoint_; }
  C do_thousands_sep() const override { return thousandsSep_; }
  std::string do_grouping() const override { return std::string(); }

 private:
  C decimalPoint_;
  C thousandsSep_;
};

// A wide NoThousandsSep for a named locale whose decimal point and thousands separator are two
// given characters instead of that locale's.
class CRTBug_UserRadix_NoThousandsSep : public NoThousandsSep<wchar_t> {
 public:
  CRTBug_UserRadix_NoThousandsSep(const char* localeName, wchar_t decimalPoint, wchar_t thousandsSep,
                                  size_t refs = 0);
};

// Date and time parsing of the module (wide).
//
// Dates: three fields in the locale's date order (month-day-year when the locale has none).
// After each of the first two, blanks are skipped, one separator may follow (":", the first
// character of LocaleInfo's date separator, "," or "/"), and blanks after it are skipped. A
// numeric field is a day 1 to 31, a month 1 to 12 or a year; a field that does not start with
// a digit is a month name (full or abbreviated, without regard to case): in the first field it
// switches the order to month-day-year, in the second it is refused in month-day-year order
// and switches year-day-month to year-month-day, in the third only year-day-month accepts it.
// Years: 1900 to 9999 are themselves, 0 to 34 mean 2000 to 2034, 35 to 135 mean 1935 to 2035
// (counted from 1900); 136 to 1899 and numbers of five digits or more are refused. Text that
// ends right after the third field sets eofbit.
//
// Times: hours ":" minutes (0 to 59); the hour is at most 23 when the target's day of month is
// set, otherwise unbounded. Text ending there is accepted when the hour is at most 23. When the
// stream locale's decimal point follows instead, the two numbers are minutes and seconds (hour
// 0) and parsing stops before the decimal point. Otherwise ":" and seconds (0 to 59) follow.
//
// Weekday and month names on their own match the locale's full and abbreviated names; a year on
// its own follows the year rule.
class time_get : public std::time_get<wchar_t> {
 public:
  explicit time_get(const char* localeName, size_t refs = 0);

  // The calendar year a year field denotes, or -1 when the rule refuses the number.
  static int YearFromField(long number) noexcept;

 protected:
  dateorder do_date_order() const override { return order_; }
  iter_type do_get_time(iter_type begin, iter_type end, std::ios_base& io, std::ios_base::iostate& err,
                        std::tm* t) const override;
  iter_type do_get_date(iter_type begin, iter_type end, std::ios_base& io, std::ios_base::iostate& err,
                        std::tm* t) const override;
  iter_type do_get_weekday(iter_type begin, iter_type end, std::ios_base& io, std::ios_base::iostate& err,
                           std::tm* t) const override;
  iter_type do_get_monthname(iter_type begin, iter_type end, std::ios_base& io, std::ios_base::iostate& err,
                             std::tm* t) const override;
  iter_type do_get_year(iter_type begin, iter_type end, std::ios_base& io, std::ios_base::iostate& err,
                        std::tm* t) const override;

 private:
  dateorder order_;
};

// The facet the module installs; it behaves exactly as ORV::time_get.
class time_getEx : public time_get {
 public:
  explicit time_getEx(const char* localeName, size_t refs = 0) : time_get(localeName, refs) {}
};

}  // namespace ORV
