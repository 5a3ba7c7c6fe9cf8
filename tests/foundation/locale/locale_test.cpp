// The user-locale record and the locale it installs, the module's facets, and the clock,
// calendar and system information. The record is built once in a process, from the regional
// settings a test sets first, so every test of it runs in a process of its own (a child process
// when the program runs several tests).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <ctime>
#include <iterator>
#include <sstream>
#include <string>

#include "foundation/locale/clock.h"
#include "foundation/locale/facets.h"
#include "foundation/locale/localeinfo.h"
#include "foundation/streams.h"
#include "pl/automation.h"
#include "pl/regional.h"
#include "support/own_process.h"

namespace {

namespace automation = pl::automation;

// Day-month-year order, a 24-hour clock and a decimal comma; the other fields keep their defaults.
// Pass the result to SetRegionalSettings before the first call of LocaleInfo::Instance, because
// later changes don't reach the finished record.
pl::RegionalSettings German() {
  pl::RegionalSettings s = pl::DefaultRegionalSettings();
  s.decimalSeparator = L",";
  s.thousandsSeparator = L".";
  s.listSeparator = L";";
  s.dateSeparator = L".";
  s.shortDate = L"dd.MM.yyyy";
  s.timeFormat = L"HH:mm:ss";
  return s;
}

// A new stream takes the global C++ locale when it is constructed, so the text shows whether
// building the record has replaced that locale. Call it after Instance.
std::wstring Formatted(double v) {
  std::wostringstream out;
  out << v;
  return out.str();
}

// The integer version shows whether digits are grouped.
std::wstring Formatted(long v) {
  std::wostringstream out;
  out << v;
  return out.str();
}

bool Contains(const wchar_t* text, const wchar_t* part) {
  return text != nullptr && std::wstring(text).find(part) != std::wstring::npos;
}

// The only message box shown: its text.
std::wstring OnlyMessage() {
  // The function returns a value, so the fatal ASSERT macros can't be used here. The early return
  // below keeps MessageBoxAt from being asked for a box that isn't there.
  EXPECT_EQ(automation::MessageBoxCount(), 1);
  if (automation::MessageBoxCount() < 1) return L"";
  const automation::MessageBoxRecord box = automation::MessageBoxAt(0);
  EXPECT_EQ(box.owner, nullptr);
  // Without an owner window, MB_TASKMODAL is what blocks the other top-level windows of the thread
  // while the box is open.
  EXPECT_NE(box.type & MB_TASKMODAL, 0u);
  EXPECT_STREQ(box.caption, L"Regional settings");
  return box.text ? box.text : L"";
}

TEST(LocaleInfo, DefaultSettingsInstallTheLocaleWithoutGrouping) {
  RUN_IN_OWN_PROCESS();
  const LocaleInfo& info = LocaleInfo::Instance();
  // No answer was queued, because these settings must not lead to a message.
  EXPECT_EQ(automation::MessageBoxCount(), 0);
  EXPECT_TRUE(info.localeInstalled);
  EXPECT_STREQ(info.decimalSeparatorNarrow, ".");
  EXPECT_STREQ(info.decimalSeparator, L".");
  EXPECT_STREQ(info.thousandsSeparator, L",");
  EXPECT_STREQ(info.timeSeparator, L":");
  EXPECT_STREQ(info.dateSeparator, L"/");
  EXPECT_STREQ(info.listSeparator, L",");
  EXPECT_STREQ(info.amDesignator, L"AM");
  EXPECT_STREQ(info.pmDesignator, L"PM");
  EXPECT_STREQ(info.timeFormat.c_str(), L"h:mm:ss tt");
  EXPECT_STREQ(info.shortDateFormat.c_str(), L"M/d/yyyy");
  EXPECT_STREQ(info.longDateFormat.c_str(), L"dddd, MMMM d, yyyy");
  EXPECT_EQ(info.oemCodePage, 437);
  EXPECT_FALSE(info.clock24);
  EXPECT_FALSE(info.amPmFirst);
  EXPECT_TRUE(info.locale == std::locale());
  // The record holds "," as the thousands separator, but the installed locale doesn't group, so
  // numbers written by a stream contain no separators.
  EXPECT_EQ(Formatted(1234567L), L"1234567");
  EXPECT_EQ(Formatted(1234.5), L"1234.5");
  // A null name just queries the setting. The C runtime's locale must change along with the C++
  // one, for numbers and for time.
  EXPECT_STREQ(pl::CrtSetLocale(LC_NUMERIC, nullptr), "English_United States.1252");
  EXPECT_STREQ(pl::CrtSetLocale(LC_TIME, nullptr), "English_United States.1252");
}

TEST(LocaleInfo, CommaDecimalSeparatorFormatsAndReadsWithAComma) {
  RUN_IN_OWN_PROCESS();
  pl::SetRegionalSettings(German());
  const LocaleInfo& info = LocaleInfo::Instance();
  EXPECT_EQ(automation::MessageBoxCount(), 0);
  EXPECT_TRUE(info.localeInstalled);
  EXPECT_STREQ(info.listSeparator, L";");
  EXPECT_TRUE(info.clock24);
  EXPECT_EQ(Formatted(1234.5), L"1234,5");
  EXPECT_EQ(Formatted(1234567L), L"1234567");
  // The decimal comma applies to narrow streams as well as wide ones.
  std::ostringstream narrow;
  narrow << 1234.5;
  EXPECT_EQ(narrow.str(), "1234,5");
  EXPECT_EQ(ORV::DoubleToString(1234.5, 6), L"1234,5");
  double v = 0;
  std::wistringstream in(L"1234,5");
  in >> v;
  EXPECT_EQ(v, 1234.5);
  std::wistringstream grouped(L"1.234");
  grouped >> v;
  EXPECT_EQ(v, 1.0);  // no grouping is accepted: reading stops at the separator
  // Machine text keeps the classic locale.
  ORV::Automation::ClassicOStringStream machine;
  machine << 1234.5;
  EXPECT_STREQ(machine.str().c_str(), L"1234.5");
}

TEST(LocaleInfo, AHostThatSetTheNumericLocaleKeepsItsLocales) {
  RUN_IN_OWN_PROCESS();
  pl::SetRegionalSettings(German());
  // Stands for a host that chose its numeric locale before the record exists. Building the record
  // then leaves the locales alone; moved after Instance, this call would test nothing.
  ASSERT_NE(pl::CrtSetLocale(LC_NUMERIC, ""), nullptr);
  const LocaleInfo& info = LocaleInfo::Instance();
  EXPECT_FALSE(info.localeInstalled);
  EXPECT_EQ(automation::MessageBoxCount(), 0);
  // The global locale is still the classic one, so streams write a point although the record holds
  // a comma.
  EXPECT_TRUE(std::locale() == std::locale::classic());
  EXPECT_EQ(Formatted(1234.5), L"1234.5");
  EXPECT_STREQ(info.decimalSeparator, L",");  // the record is filled all the same
}

TEST(LocaleInfo, AmbiguousSeparatorsShowTheLastApplicableMessage) {
  RUN_IN_OWN_PROCESS();
  pl::RegionalSettings s = German();
  // Both the date and the list separator equal the decimal comma, so two messages apply. One box
  // is shown, and the later check decides its text.
  s.dateSeparator = L",";  // 20009 applies, and 20010 after it
  s.listSeparator = L",";
  pl::SetRegionalSettings(s);
  // The box appears while Instance builds the record, so the answer has to be queued first.
  automation::PushMessageBoxAnswer(IDOK);
  const LocaleInfo& info = LocaleInfo::Instance();
  EXPECT_TRUE(Contains(OnlyMessage().c_str(), L"[20010]"));
  // Ambiguous separators are a warning and don't prevent the installation.
  EXPECT_TRUE(info.localeInstalled);
  EXPECT_EQ(Formatted(0.5), L"0,5");
}

TEST(LocaleInfo, DateSeparatorEqualToTheDecimalSeparatorIsReported) {
  RUN_IN_OWN_PROCESS();
  pl::RegionalSettings s = German();
  // The list separator stays ";", so the date separator is the one clash and its message isn't
  // replaced by the next.
  s.dateSeparator = L",";
  pl::SetRegionalSettings(s);
  automation::PushMessageBoxAnswer(IDOK);
  LocaleInfo::Instance();
  EXPECT_TRUE(Contains(OnlyMessage().c_str(), L"[20009]"));
}

TEST(LocaleInfo, TwoCharacterDecimalSeparatorFallsBackToEnglishWithTheUsersRadix) {
  RUN_IN_OWN_PROCESS();
  pl::RegionalSettings s = German();
  s.decimalSeparator = L",.";
  pl::SetRegionalSettings(s);
  automation::PushMessageBoxAnswer(IDOK);
  const LocaleInfo& info = LocaleInfo::Instance();
  // The message quotes the separator and then lists each of its units in hexadecimal: 2c for the
  // comma and 2e for the point.
  EXPECT_EQ(OnlyMessage(), L"[20011] The decimal separator ',.' ( 2c 2e) is unusual.");
  EXPECT_TRUE(info.localeInstalled);
  // The first of the two units, the comma, serves as the radix character.
  EXPECT_EQ(Formatted(2.5), L"2,5");
  EXPECT_EQ(Formatted(1234567L), L"1234567");
  EXPECT_STREQ(pl::CrtSetLocale(LC_NUMERIC, nullptr), "English_United States.1252");
}

TEST(LocaleInfo, UnusualSingleDecimalSeparatorIsReported) {
  RUN_IN_OWN_PROCESS();
  pl::RegionalSettings s = German();
  s.decimalSeparator = L"x";
  pl::SetRegionalSettings(s);
  automation::PushMessageBoxAnswer(IDOK);
  LocaleInfo::Instance();
  // A single unit is reported in the same form, 78 being the hexadecimal code of 'x'. It is still
  // used as the radix, as the next check shows.
  EXPECT_EQ(OnlyMessage(), L"[20011] The decimal separator 'x' ( 78) is unusual.");
  EXPECT_EQ(Formatted(2.5), L"2x5");
}

TEST(LocaleInfo, RuntimeLocaleErrorsPickTheirMessage) {
  RUN_IN_OWN_PROCESS();
  // The regional settings stay at their defaults, which raise no message themselves, so the one
  // box must come from the failing runtime call.
  pl::SetCrtLocaleFailure(0x20000103);
  automation::PushMessageBoxAnswer(IDOK);
  const LocaleInfo& info = LocaleInfo::Instance();
  EXPECT_TRUE(Contains(OnlyMessage().c_str(), L"[20014]"));
  EXPECT_TRUE(info.localeInstalled);  // the stream locale stays installed
}

TEST(LocaleInfo, OtherLocaleErrorsCarryTheSystemText) {
  RUN_IN_OWN_PROCESS();
  pl::SetCrtLocaleFailure(ERROR_INVALID_PARAMETER);
  automation::PushMessageBoxAnswer(IDOK);
  LocaleInfo::Instance();
  // The expected text is fetched from the system instead of being written out, because it depends
  // on the system's language. FORMAT_MESSAGE_IGNORE_INSERTS is needed because no arguments are
  // passed for any placeholders.
  WCHAR system[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_INVALID_PARAMETER,
                 MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), system, 512, nullptr);
  // An empty system text would let the comparison below pass without proving that it was appended.
  ASSERT_NE(system[0], L'\0');
  EXPECT_EQ(OnlyMessage(), std::wstring(L"[20018] The numeric locale cannot be set: ") + system);
}

TEST(LocaleInfo, UnreadableSettingsAreReportedAndNothingIsInstalled) {
  RUN_IN_OWN_PROCESS();
  pl::RegionalSettings s = German();
  s.listSeparator = L"123456789";  // does not fit the record's 8 units
  pl::SetRegionalSettings(s);
  automation::PushMessageBoxAnswer(IDOK);
  const LocaleInfo& info = LocaleInfo::Instance();
  EXPECT_TRUE(Contains(OnlyMessage().c_str(), L"[20008]"));
  // Unlike the separator warnings, a setting that can't be read stops the installation, and both
  // the C++ and the C locale stay as they were. Fields read earlier keep their values.
  EXPECT_FALSE(info.localeInstalled);
  EXPECT_STREQ(info.dateSeparator, L".");  // read before the failure
  EXPECT_TRUE(std::locale() == std::locale::classic());
  EXPECT_STREQ(pl::CrtSetLocale(LC_NUMERIC, nullptr), "C");
}

// ---------------------------------------------------------------------------------------------
// Date and time parsing

struct Parsed {
  std::tm t;
  std::ios_base::iostate err;
  // What the facet left unread, so a test can see where parsing stopped.
  std::wstring rest;
};

enum class Get { Date, Time, Weekday, Month, Year };

// Runs one time_get function over the text and returns the fields, the stream state and the unread
// rest. The stream is imbued with the same locale because get_time looks at the stream's decimal
// point. dayOfMonth is put into the result before parsing, since get_time takes it into account:
// with a day set, the hour must be a time of day.
Parsed Parse(const std::locale& loc, const wchar_t* text, Get what, int dayOfMonth = 0) {
  std::wistringstream in(text);
  in.imbue(loc);
  const auto& facet = std::use_facet<std::time_get<wchar_t>>(loc);
  // All fields start at zero, so the ones a parser doesn't touch compare as 0.
  Parsed p{};
  p.t.tm_mday = dayOfMonth;
  p.err = std::ios_base::goodbit;
  std::istreambuf_iterator<wchar_t> it(in), end;
  switch (what) {
    case Get::Date: it = facet.get_date(it, end, in, p.err, &p.t); break;
    case Get::Time: it = facet.get_time(it, end, in, p.err, &p.t); break;
    case Get::Weekday: it = facet.get_weekday(it, end, in, p.err, &p.t); break;
    case Get::Month: it = facet.get_monthname(it, end, in, p.err, &p.t); break;
    case Get::Year: it = facet.get_year(it, end, in, p.err, &p.t); break;
  }
  // The facet returns the position where it stopped, and the loop collects the remainder from
  // there.
  for (; it != end; ++it) p.rest.push_back(*it);
  return p;
}

struct DateCase {
  const wchar_t* text;
  // When false, the numbers that follow are left out of the row and aren't compared.
  bool ok;
  int day, month, year;  // month 1 to 12
};

void CheckDates(const std::locale& loc, std::initializer_list<DateCase> cases) {
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = Parse(loc, c.text, Get::Date);
    if (!c.ok) {
      EXPECT_TRUE(p.err & std::ios_base::failbit);
      continue;
    }
    EXPECT_FALSE(p.err & std::ios_base::failbit);
    // A date that parses must also use up the whole text, which sets eofbit.
    EXPECT_TRUE(p.err & std::ios_base::eofbit);
    EXPECT_EQ(p.t.tm_mday, c.day);
    // tm_mon counts from 0 and tm_year from 1900.
    EXPECT_EQ(p.t.tm_mon + 1, c.month);
    EXPECT_EQ(p.t.tm_year + 1900, c.year);
  }
}

TEST(TimeGet, DayMonthYearDates) {
  RUN_IN_OWN_PROCESS();
  pl::SetRegionalSettings(German());
  const std::locale& loc = LocaleInfo::Instance().locale;
  EXPECT_EQ(std::use_facet<std::time_get<wchar_t>>(loc).date_order(), std::time_base::dmy);
  // The separator may be any of those shown, whatever the settings say. Short years have a window:
  // 34 gives 2034, 35 gives 1935 and 135 gives 1900 + 135 = 2035, while 136 is refused. Full years
  // from 1900 to 9999 are taken as they are. A month name may come first or second, but numbers
  // aren't swapped to make a date valid, so 17/13/2000 fails, and so does a date without a year.
  CheckDates(loc, {
                      {L"17/12/26", true, 17, 12, 2026},
                      {L"17.12.1999", true, 17, 12, 1999},
                      {L"17. 12. 1999", true, 17, 12, 1999},
                      {L"1,2,34", true, 1, 2, 2034},
                      {L"1:2:35", true, 1, 2, 1935},
                      {L"1/2/135", true, 1, 2, 2035},
                      {L"1/2/2035", true, 1, 2, 2035},
                      {L"1/2/2036", true, 1, 2, 2036},
                      {L"1/2/9999", true, 1, 2, 9999},
                      {L"1/2/1900", true, 1, 2, 1900},
                      {L"17 Dec 2026", true, 17, 12, 2026},
                      {L"December 17, 2026", true, 17, 12, 2026},
                      {L"17/12/1850", false},
                      {L"17/12/136", false},
                      {L"17/12/10000", false},
                      {L"32/12/2000", false},
                      {L"0/12/2000", false},
                      {L"17/13/2000", false},
                      {L"17/12", false},
                      {L"", false},
                  });
}

TEST(TimeGet, MonthDayYearDatesRefuseAMonthNameSecond) {
  RUN_IN_OWN_PROCESS();
  const std::locale& loc = LocaleInfo::Instance().locale;
  EXPECT_EQ(std::use_facet<std::time_get<wchar_t>>(loc).date_order(), std::time_base::mdy);
  // The month has to come first here, as a number or as a name, so a leading 17 is refused even
  // when a month name follows it.
  CheckDates(loc, {
                      {L"12/17/26", true, 17, 12, 2026},
                      {L"Feb 29 2024", true, 29, 2, 2024},
                      {L"february 3 24", true, 3, 2, 2024},
                      {L"17 Dec 2026", false},
                      {L"12/17/Dec", false},
                  });
  // Text after the year isn't an error. Parsing stops at the space, before the end of the stream,
  // so eofbit stays clear.
  Parsed p = Parse(loc, L"1/2/2003 rest", Get::Date);
  EXPECT_FALSE(p.err & std::ios_base::failbit);
  EXPECT_FALSE(p.err & std::ios_base::eofbit);
  EXPECT_EQ(p.rest, L" rest");
}

TEST(TimeGet, YearMonthDayDates) {
  RUN_IN_OWN_PROCESS();
  pl::RegionalSettings s = pl::DefaultRegionalSettings();
  // The date order follows from this pattern.
  s.shortDate = L"yyyy-MM-dd";
  s.dateSeparator = L"-";
  pl::SetRegionalSettings(s);
  const std::locale& loc = LocaleInfo::Instance().locale;
  EXPECT_EQ(std::use_facet<std::time_get<wchar_t>>(loc).date_order(), std::time_base::ymd);
  // A leading month name is accepted in this order too, with the day and then the year after it.
  // Numbers keep their places, so 17 is refused as a month.
  CheckDates(loc, {
                      {L"2026-12-17", true, 17, 12, 2026},
                      {L"2026 Dec 17", true, 17, 12, 2026},
                      {L"Dec 17 2026", true, 17, 12, 2026},
                      {L"2026-17-12", false},
                  });
}

TEST(TimeGet, Times) {
  RUN_IN_OWN_PROCESS();
  const std::locale& loc = LocaleInfo::Instance().locale;
  struct Case {
    const wchar_t* text;
    // Value of tm_mday before parsing.
    int dayOfMonth;
    bool ok;
    int h, m, s;
    const wchar_t* rest;
  };
  // Two numbers mean hours and minutes, but a decimal point after them makes them minutes and
  // seconds: "05:07.25" is 5 minutes 7 seconds, and ".25" is left for the caller. With no day set,
  // hours may exceed 23, as in 75:30:00; with day 3, 24:00:00 fails. Minutes after an hour and
  // seconds stop at 59, while leading minutes may reach 75.
  const Case cases[] = {
      {L"12:30:15", 0, true, 12, 30, 15, L""},
      {L"12:30", 0, true, 12, 30, 0, L""},
      {L"05:07.25", 0, true, 0, 5, 7, L".25"},
      {L"75:07.25", 0, true, 0, 75, 7, L".25"},
      {L"75:30:00", 0, true, 75, 30, 0, L""},
      {L"75:30", 0, false},
      {L"24:00:00", 3, false},
      {L"23:59:59", 3, true, 23, 59, 59, L""},
      {L"12:60:00", 0, false},
      {L"12:30:60", 0, false},
      {L"12", 0, false},
      {L"x", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Parsed p = Parse(loc, c.text, Get::Time, c.dayOfMonth);
    if (!c.ok) {
      EXPECT_TRUE(p.err & std::ios_base::failbit);
      // Failing rows have a null rest, which must not reach the string comparison below.
      continue;
    }
    EXPECT_FALSE(p.err & std::ios_base::failbit);
    EXPECT_EQ(p.t.tm_hour, c.h);
    EXPECT_EQ(p.t.tm_min, c.m);
    EXPECT_EQ(p.t.tm_sec, c.s);
    EXPECT_EQ(p.rest, c.rest);
  }
}

TEST(TimeGet, TheStreamsDecimalPointEndsMinutesAndSeconds) {
  RUN_IN_OWN_PROCESS();
  pl::SetRegionalSettings(German());
  const std::locale& loc = LocaleInfo::Instance().locale;
  // With a decimal comma in the locale, it is the comma that turns 05:07 into minutes and seconds.
  Parsed p = Parse(loc, L"05:07,5", Get::Time);
  EXPECT_FALSE(p.err & std::ios_base::failbit);
  EXPECT_EQ(p.t.tm_min, 5);
  EXPECT_EQ(p.t.tm_sec, 7);
  EXPECT_EQ(p.rest, L",5");
}

TEST(TimeGet, NamesAndYearsOnTheirOwn) {
  RUN_IN_OWN_PROCESS();
  const std::locale& loc = LocaleInfo::Instance().locale;
  Parsed p = Parse(loc, L"Wednesday", Get::Weekday);
  EXPECT_FALSE(p.err & std::ios_base::failbit);
  // Weekdays count from Sunday as 0, so Wednesday is 3 and Saturday 6.
  EXPECT_EQ(p.t.tm_wday, 3);
  p = Parse(loc, L"sat", Get::Weekday);
  EXPECT_EQ(p.t.tm_wday, 6);
  p = Parse(loc, L"Sept", Get::Month);  // "Sep" matches, the "t" of the full name follows
  // Months count from 0, so September is 8.
  EXPECT_EQ(p.t.tm_mon, 8);
  // Too short to be either "Jun" or "Jul".
  p = Parse(loc, L"Ju", Get::Month);
  EXPECT_TRUE(p.err & std::ios_base::failbit);
  p = Parse(loc, L"99", Get::Year);
  // Counted from 1900, so this is 1999.
  EXPECT_EQ(p.t.tm_year, 99);
  p = Parse(loc, L"1850", Get::Year);
  EXPECT_TRUE(p.err & std::ios_base::failbit);
}

// ---------------------------------------------------------------------------------------------
// Clock, calendar and system information

TEST(Calendar, JulianDaysAndValidDates) {
  // A julian of 0 marks a date that doesn't exist, and the loop expects IsValidDate to agree with
  // it. 1900 is divisible by 100 but not by 400, so it has no February 29, while 2000 does.
  struct Case {
    unsigned month, day, year, julian;
  };
  const Case cases[] = {
      {1, 1, 1970, 2440588}, {2, 29, 2000, 2451604}, {2, 29, 1900, 0}, {13, 1, 2000, 0},
      {1, 0, 2000, 0},       {12, 31, 1999, 2451544}, {3, 1, 2024, 2460371}, {4, 31, 2024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    EXPECT_EQ(ORV::JulianDay(c.month, c.day, c.year), c.julian);
    EXPECT_EQ(ORV::IsValidDate(c.month, c.day, c.year), c.julian != 0);
  }
  EXPECT_TRUE(ORV::IsValidDate(2, 29, 2024));
  EXPECT_FALSE(ORV::IsValidDate(4, 31, 2024));
  EXPECT_TRUE(ORV::IsValidDate(4, 30, 2024));
}

TEST(Clock, LocalTimeAndOffsetOfOneHourEast) {
  // With the clock standing still, the sample can be compared exactly with values computed or
  // queried later.
  pl::SetVirtualClock(true);
  // Windows counts the bias in minutes to add to local time to get UTC, so one hour east is -60,
  // and the sample reports it in seconds as -3600.
  pl::SetTimeZone(-60);
  // The order is year, month, day of the week, day, hour, minute, second, milliseconds; the 0 is
  // the day of the week.
  const SYSTEMTIME local{2024, 3, 0, 15, 10, 20, 30, 250};
  ASSERT_TRUE(pl::SetLocalTime(local));
  double sample[2] = {};
  const int64_t counter = ORV::SampleLocalTime(sample);
  // Local seconds since 1 January 1970, whose Julian day is 2440588. March 15, 2024 is 19797 days
  // later, and 10:20:30.250 adds 37230.25 seconds.
  const double expected = (ORV::JulianDay(3, 15, 2024) - 2440588.0) * 86400.0 + 10 * 3600 + 20 * 60 + 30.25;
  EXPECT_DOUBLE_EQ(sample[0], expected);
  EXPECT_EQ(sample[1], -3600.0);
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  EXPECT_EQ(counter, now.QuadPart);  // the clock stands still
}

TEST(Clock, AMillisecondPerformanceCounterGivesTheTickCount) {
  pl::SetVirtualClock(true);
  // At 1000 counts per second, the function is expected to return the tick count in milliseconds.
  pl::SetPerformanceFrequency(1000);
  pl::SetTimeZone(0);
  double sample[2] = {};
  EXPECT_EQ(ORV::SampleLocalTime(sample), static_cast<int64_t>(GetTickCount()));
  EXPECT_EQ(sample[1], 0.0);
  pl::SetPerformanceFrequency(0);  // no performance counter at all
  EXPECT_EQ(ORV::SampleLocalTime(sample), static_cast<int64_t>(GetTickCount()));
}

TEST(SystemInfo, FilledOnce) {
  const ORV::SystemInfo& info = ORV::SystemInfo::Get();
  // Equal addresses show that both calls return the same object.
  EXPECT_EQ(&info, &ORV::SystemInfo::Get());
  EXPECT_EQ(info.system.dwAllocationGranularity, 65536u);
  // The version query needs this size filled in beforehand, so the field shows that the structure
  // was prepared.
  EXPECT_EQ(info.version.dwOSVersionInfoSize, sizeof(OSVERSIONINFOW));
  EXPECT_EQ(info.version.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(info.version.dwMajorVersion, 6u);
}

}  // namespace
