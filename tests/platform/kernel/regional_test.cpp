// Regional settings through GetLocaleInfoW/A, the default ids, and the setlocale stand-in.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "pl/regional.h"

namespace {

class KernelRegional : public testing::Test {
 protected:
  void TearDown() override {
    pl::ResetRegionalSettings();
    pl::ResetCrtLocale();
  }
};

std::wstring Info(LCID lcid, LCTYPE type) {
  // A null buffer with size 0 asks for the needed length, which includes the terminator; 0 means
  // the query failed.
  int n = GetLocaleInfoW(lcid, type, nullptr, 0);
  if (n == 0) return L"<fail>";
  std::wstring s(static_cast<size_t>(n), L'\0');
  // The second call must fill exactly the announced length. The terminator is then cut off, so an
  // empty setting has n == 1 and comes back as "", distinct from the failure text.
  EXPECT_EQ(GetLocaleInfoW(lcid, type, s.data(), n), n);
  EXPECT_EQ(s.back(), L'\0');
  s.pop_back();
  return s;
}

DWORD InfoNumber(LCID lcid, LCTYPE type) {
  // A call that writes nothing leaves this value behind, so it cannot pass for a real 0.
  DWORD v = 0xDEADBEEF;
  // With LOCALE_RETURN_NUMBER the buffer receives a binary DWORD instead of digits, yet its size
  // and the result are still counted in WCHAR units.
  int units = GetLocaleInfoW(lcid, type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&v),
                             sizeof(v) / sizeof(WCHAR));
  EXPECT_EQ(units, static_cast<int>(sizeof(DWORD) / sizeof(WCHAR)));
  return v;
}

// Base for the tests that vary single fields. It is returned by value, so a test changes its own
// copy and nothing takes effect before SetRegionalSettings.
pl::RegionalSettings German() {
  pl::RegionalSettings r;
  r.lcid = 0x0407;
  r.uiLanguage = 0x0407;
  r.name = L"de-DE";
  r.englishLanguage = L"German";
  r.englishCountry = L"Germany";
  r.abbrevLanguage = L"DEU";
  r.decimalSeparator = L",";
  r.thousandsSeparator = L".";
  r.listSeparator = L";";
  r.dateSeparator = L".";
  r.shortDate = L"dd.MM.yyyy";
  r.longDate = L"dddd, d. MMMM yyyy";
  r.timeFormat = L"HH:mm:ss";
  // An empty marker is a valid value: querying it must succeed with empty text, not fail.
  r.am = L"";
  r.pm = L"";
  r.firstDayOfWeek = 0;
  r.measurement = 0;
  r.currencySymbol = L"\u20AC";
  return r;
}

TEST_F(KernelRegional, EnglishUnitedStatesByDefault) {
  struct Case {
    LCTYPE type;
    const wchar_t* text;
  };
  // Numeric settings come back as text too when the number flag is not given, such as "437" for a
  // code page.
  const Case cases[] = {
      {LOCALE_SDECIMAL, L"."},           {LOCALE_STHOUSAND, L","},
      {LOCALE_STIME, L":"},              {LOCALE_SDATE, L"/"},
      {LOCALE_SLIST, L","},              {LOCALE_S1159, L"AM"},
      {LOCALE_S2359, L"PM"},             {LOCALE_STIMEFORMAT, L"h:mm:ss tt"},
      {LOCALE_SSHORTDATE, L"M/d/yyyy"},  {LOCALE_SLONGDATE, L"dddd, MMMM d, yyyy"},
      {LOCALE_IDEFAULTCODEPAGE, L"437"}, {LOCALE_IDEFAULTANSICODEPAGE, L"1252"},
      {LOCALE_ITIME, L"0"},              {LOCALE_ITIMEMARKPOSN, L"0"},
      {LOCALE_ITLZERO, L"0"},            {LOCALE_IDATE, L"0"},
      {LOCALE_ILDATE, L"0"},             {LOCALE_SNAME, L"en-US"},
      {LOCALE_SENGLISHLANGUAGENAME, L"English"}, {LOCALE_SABBREVLANGNAME, L"ENU"},
      {LOCALE_ILANGUAGE, L"0409"},       {LOCALE_IFIRSTDAYOFWEEK, L"6"},
      {LOCALE_IMEASURE, L"1"},           {LOCALE_SGROUPING, L"3;0"},
      {LOCALE_INEGNUMBER, L"1"},         {LOCALE_SCURRENCY, L"$"},
      {LOCALE_SENGLISHCOUNTRYNAME, L"United States"},
  };
  // Both default ids and the explicit id must lead to the same settings.
  for (LCID lcid : {LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT, LCID{0x0409}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << lcid << " " << c.type);
      EXPECT_EQ(Info(lcid, c.type), c.text);
    }
  }
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetThreadLocale(), 0x0409u);
}

TEST_F(KernelRegional, NumbersBuffersAndErrors) {
  EXPECT_EQ(InfoNumber(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCODEPAGE), 437u);
  EXPECT_EQ(InfoNumber(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), 1252u);
  // The text form "0409" is hexadecimal, so its number is 0x0409, while the code page texts above
  // are read as decimal.
  EXPECT_EQ(InfoNumber(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE), 0x0409u);
  EXPECT_EQ(InfoNumber(LOCALE_USER_DEFAULT, LOCALE_ITIME), 0u);

  WCHAR buf[8];
  // A separator has no numeric form, so the number flag is refused, with the same error as an
  // unknown type below.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, 0x7777, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  // An id with no settings behind it is reported as a bad parameter, not as bad flags.
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_SDECIMAL, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // "h:mm:ss tt" takes 11 units with its terminator.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, nullptr, 0), 11);
  // A null buffer is accepted only together with size 0.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The invariant locale is always there.
  EXPECT_EQ(Info(LOCALE_INVARIANT, LOCALE_STIMEFORMAT), L"HH:mm:ss");
  EXPECT_EQ(Info(LOCALE_INVARIANT, LOCALE_SDECIMAL), L".");
}

TEST_F(KernelRegional, TestsSetTheUsersSettings) {
  pl::SetRegionalSettings(German());
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL), L",");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND), L".");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SLIST), L";");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_S1159), L"");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SNAME), L"de-DE");
  // The installed settings also answer under their own id, not just as the user default.
  EXPECT_EQ(Info(0x0407, LOCALE_SDECIMAL), L",");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE), L"0407");
  // Derived from the formats.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ITIME), L"1");
  // The doubled hour letter in "HH:mm:ss" means that the hour keeps its leading zero.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ITLZERO), L"1");
  // The order is 0 for month first, 1 for day first and 2 for year first, so "dd.MM.yyyy" gives 1
  // and "yyyy-MM-dd" at the end of this test gives 2.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IDATE), L"1");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ILDATE), L"1");
  // English (United States) stays what it is.
  EXPECT_EQ(Info(0x0409, LOCALE_SDECIMAL), L".");
  EXPECT_EQ(GetUserDefaultLCID(), 0x0407u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0407);

  struct Case {
    const wchar_t* timeFormat;
    DWORD clock24, leadingZero, markFirst;
  };
  // Capital H means a 24-hour clock, a doubled hour letter a leading zero, and tt ahead of the
  // hour puts the marker first. "tt hh:mm:ss" therefore gives 0, 1, 1. In the last row, taking the
  // quoted h for the hour would wrongly give a 12-hour clock.
  const Case cases[] = {
      {L"h:mm:ss tt", 0, 0, 0},
      {L"tt hh:mm:ss", 0, 1, 1},
      {L"HH:mm", 1, 1, 0},
      {L"'h' H.mm", 1, 0, 0},  // quoted text is not a format letter
  };
  for (const Case& c : cases) {
    // Each turn starts from a fresh copy, so the time format is the only difference between cases.
    pl::RegionalSettings r = German();
    r.timeFormat = c.timeFormat;
    pl::SetRegionalSettings(r);
    SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.timeFormat));
    EXPECT_EQ(InfoNumber(LOCALE_USER_DEFAULT, LOCALE_ITIME), c.clock24);
    EXPECT_EQ(InfoNumber(LOCALE_USER_DEFAULT, LOCALE_ITLZERO), c.leadingZero);
    EXPECT_EQ(InfoNumber(LOCALE_USER_DEFAULT, LOCALE_ITIMEMARKPOSN), c.markFirst);
  }
  pl::RegionalSettings r = German();
  r.shortDate = L"yyyy-MM-dd";
  pl::SetRegionalSettings(r);
  EXPECT_EQ(InfoNumber(LOCALE_USER_DEFAULT, LOCALE_IDATE), 2u);
}

TEST_F(KernelRegional, NarrowQueriesUseCodePage1252) {
  pl::RegionalSettings r = German();
  r.decimalSeparator = L"\u00B7";
  // This character has no place in code page 1252, so the narrow query answers "?" for it.
  r.thousandsSeparator = L"\u4E2D";
  pl::SetRegionalSettings(r);
  char buf[8];
  ASSERT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8), 2);
  EXPECT_STREQ(buf, "\xB7");
  ASSERT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SCURRENCY, buf, 8), 2);
  // The euro sign is U+20AC but byte 0x80 in code page 1252. Just dropping the high byte would
  // give 0xAC.
  EXPECT_STREQ(buf, "\x80");
  ASSERT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, 8), 2);
  EXPECT_STREQ(buf, "?");
  // "dd.MM.yyyy" needs 10 bytes and a terminator, which is more than the 8 offered.
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, nullptr, 0), 11);
  DWORD cp = 0;
  // The narrow call counts its buffer in bytes, so a DWORD gives 4 here.
  EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCODEPAGE | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPSTR>(&cp), sizeof cp),
            4);
  EXPECT_EQ(cp, 437u);
}

// Copies the result at once, because a later setlocale call may overwrite the returned string, and
// maps null to a text since std::string cannot be built from a null pointer.
std::string Set(int category, const char* name) {
  const char* r = pl::CrtSetLocale(category, name);
  return r ? r : "<null>";
}

TEST_F(KernelRegional, SetlocaleStandIn) {
  struct Case {
    int category;
    const char* request;
    const char* result;
  };
  // The rows run in order on one shared CRT locale, so each depends on those before it: the
  // numeric locale set in the second row shows in the LC_ALL query of the third. LC_ALL answers
  // with a single name when all categories agree and with the full list otherwise. Such a list is
  // accepted as a request too. A short name like "English" is expanded, while "en-US" stays as
  // given.
  const Case cases[] = {
      {LC_NUMERIC, nullptr, "C"},
      {LC_NUMERIC, "", "English_United States.1252"},
      {LC_ALL, nullptr,
       "LC_COLLATE=C;LC_CTYPE=C;LC_MONETARY=C;LC_NUMERIC=English_United States.1252;LC_TIME=C"},
      {LC_TIME, "English", "English_United States.1252"},
      {LC_TIME, "english_united states.1252", "English_United States.1252"},
      {LC_TIME, "en-US", "en-US"},
      {LC_TIME, ".1252", "English_United States.1252"},
      {LC_TIME, "German", "<null>"},
      {LC_TIME, "English.65001", "<null>"},
      {LC_TIME, nullptr, "English_United States.1252"},  // a refused name changes nothing
      {LC_ALL, "C", "C"},
      {LC_ALL, "LC_COLLATE=C;LC_CTYPE=C;LC_MONETARY=C;LC_NUMERIC=English;LC_TIME=C",
       "LC_COLLATE=C;LC_CTYPE=C;LC_MONETARY=C;LC_NUMERIC=English_United States.1252;LC_TIME=C"},
      {LC_ALL, "", "English_United States.1252"},
      {LC_MESSAGES, "", "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << " " << (c.request ? c.request : "(query)"));
    EXPECT_EQ(Set(c.category, c.request), c.result);
  }
}

TEST_F(KernelRegional, SetlocaleFollowsTheUsersLocaleAndItsFailureSwitch) {
  pl::SetRegionalSettings(German());
  // The empty name means the user's locale, put together from the settings' English language and
  // country names and the ANSI code page.
  EXPECT_EQ(Set(LC_NUMERIC, ""), "German_Germany.1252");
  // The same request is refused in the test above; it works here because German is now the user's
  // locale.
  EXPECT_EQ(Set(LC_TIME, "German"), "German_Germany.1252");
  EXPECT_EQ(Set(LC_TIME, "English"), "English_United States.1252");
  EXPECT_EQ(Set(LC_NUMERIC, "de-DE"), "de-DE");

  pl::SetCrtLocaleFailure(0x20000103);
  // Cleared first, so the code read below must come from the refused call.
  SetLastError(0);
  EXPECT_EQ(Set(LC_NUMERIC, ""), "<null>");
  EXPECT_EQ(GetLastError(), 0x20000103u);
  // The refused request left the category at "de-DE" from above. Queries and the "C" locale still
  // work while the switch is on.
  EXPECT_EQ(Set(LC_NUMERIC, nullptr), "de-DE");
  EXPECT_EQ(Set(LC_NUMERIC, "C"), "C");
}

}  // namespace
