#pragma once
// Automation and platform-internal interface of the kernel area: the user's regional settings,
// the clock, the table of stand-in system libraries and the C runtime locale stand-in's test
// switch. Tests, the host's automation and other platform areas use it; the module does not.
#include <cstdint>
#include <string>

#include "pl/kernel.h"

namespace pl {

// ---------------------------------------------------------------------------------------------
// Regional settings: what GetLocaleInfoW/A answer for the user's locale and what CrtSetLocale
// names it. Numbers the platform reports as text (LOCALE_IDIGITS, ...) are kept as numbers here.
// LOCALE_ITIME, LOCALE_ITLZERO and LOCALE_ITIMEMARKPOSN are derived from timeFormat, and
// LOCALE_IDATE / LOCALE_ILDATE from the short and long date formats, as the platform derives
// them when a format is set. The ANSI code page is always 1252 and the OEM one 437.
struct RegionalSettings {
  LCID lcid = 0x0409;
  LANGID uiLanguage = 0x0409;            // GetUserDefaultUILanguage
  std::wstring name = L"en-US";          // LOCALE_SNAME
  std::wstring englishLanguage = L"English";        // LOCALE_SENGLISHLANGUAGENAME
  std::wstring englishCountry = L"United States";   // LOCALE_SENGLISHCOUNTRYNAME
  std::wstring displayName = L"English (United States)";  // LOCALE_SLOCALIZEDDISPLAYNAME
  std::wstring nativeLanguage = L"English";         // LOCALE_SNATIVELANGUAGENAME
  std::wstring nativeCountry = L"United States";    // LOCALE_SNATIVECOUNTRYNAME
  std::wstring abbrevLanguage = L"ENU";  // LOCALE_SABBREVLANGNAME
  std::wstring abbrevCountry = L"USA";   // LOCALE_SABBREVCTRYNAME
  std::wstring iso639 = L"en";           // LOCALE_SISO639LANGNAME
  std::wstring iso3166 = L"US";          // LOCALE_SISO3166CTRYNAME
  DWORD countryCode = 1;                 // LOCALE_ICOUNTRY
  std::wstring decimalSeparator = L".";  // LOCALE_SDECIMAL
  std::wstring thousandsSeparator = L",";  // LOCALE_STHOUSAND
  std::wstring grouping = L"3;0";        // LOCALE_SGROUPING
  DWORD digits = 2;                      // LOCALE_IDIGITS
  DWORD leadingZero = 1;                 // LOCALE_ILZERO
  DWORD negativeNumberMode = 1;          // LOCALE_INEGNUMBER
  std::wstring positiveSign = L"";       // LOCALE_SPOSITIVESIGN
  std::wstring negativeSign = L"-";      // LOCALE_SNEGATIVESIGN
  std::wstring nativeDigits = L"0123456789";  // LOCALE_SNATIVEDIGITS
  std::wstring listSeparator = L",";     // LOCALE_SLIST
  DWORD measurement = 1;                 // LOCALE_IMEASURE: 0 metric, 1 U.S.
  DWORD paperSize = 1;                   // LOCALE_IPAPERSIZE: 1 letter, 9 A4
  std::wstring currencySymbol = L"$";    // LOCALE_SCURRENCY
  std::wstring intlCurrencySymbol = L"USD";  // LOCALE_SINTLSYMBOL
  std::wstring monetaryDecimal = L".";   // LOCALE_SMONDECIMALSEP
  std::wstring monetaryThousands = L",";  // LOCALE_SMONTHOUSANDSEP
  std::wstring monetaryGrouping = L"3;0";  // LOCALE_SMONGROUPING
  DWORD currencyDigits = 2;              // LOCALE_ICURRDIGITS and LOCALE_IINTLCURRDIGITS
  DWORD currencyMode = 0;                // LOCALE_ICURRENCY
  DWORD negativeCurrencyMode = 0;        // LOCALE_INEGCURR
  std::wstring dateSeparator = L"/";     // LOCALE_SDATE
  std::wstring timeSeparator = L":";     // LOCALE_STIME
  std::wstring shortDate = L"M/d/yyyy";  // LOCALE_SSHORTDATE
  std::wstring longDate = L"dddd, MMMM d, yyyy";  // LOCALE_SLONGDATE
  std::wstring yearMonth = L"MMMM yyyy";  // LOCALE_SYEARMONTH
  std::wstring timeFormat = L"h:mm:ss tt";  // LOCALE_STIMEFORMAT
  std::wstring shortTime = L"h:mm tt";   // LOCALE_SSHORTTIME
  std::wstring am = L"AM";               // LOCALE_S1159
  std::wstring pm = L"PM";               // LOCALE_S2359
  DWORD firstDayOfWeek = 6;              // LOCALE_IFIRSTDAYOFWEEK: 0 Monday ... 6 Sunday
  DWORD firstWeekOfYear = 0;             // LOCALE_IFIRSTWEEKOFYEAR
  DWORD calendarType = 1;                // LOCALE_ICALENDARTYPE
};

// English (United States), the default.
PLAPI RegionalSettings DefaultRegionalSettings();
PLAPI RegionalSettings GetRegionalSettings();
PLAPI void SetRegionalSettings(const RegionalSettings& settings);
PLAPI void ResetRegionalSettings();

// ---------------------------------------------------------------------------------------------
// Clock. ClockNowMs is the single monotonic time source of the platform (GetTickCount,
// QueryPerformanceCounter, window timers); the wall clock (GetSystemTime, GetLocalTime) moves
// with it once a wall time has been set, and follows the system's real time otherwise.
// Under the virtual clock time stands still until AdvanceClock (or Sleep) moves it; it starts
// at 600000 ms with the wall clock at 2024-01-01 12:00:00.000 UTC.

PLAPI uint64_t ClockNowMs();
PLAPI void SetVirtualClock(bool on);
PLAPI bool IsVirtualClock();
// Moves the virtual clock forward (no effect on the real clock).
PLAPI void AdvanceClock(uint64_t ms);
// Sets the wall clock so that GetLocalTime now answers `local` (GetSystemTime answers it plus
// the time-zone bias); it then advances with ClockNowMs. An invalid time is ignored and the call
// returns false.
PLAPI bool SetLocalTime(const SYSTEMTIME& local);
PLAPI bool SetSystemTime(const SYSTEMTIME& utc);
// Lets the wall clock follow the system's real time again (the virtual clock's default wall time
// when the virtual clock is on).
PLAPI void ResetWallClock();
// A fixed time zone: UTC = local time + biasMinutes (one hour east of UTC is -60), no daylight
// saving. UseSystemTimeZone goes back to the process's TZ rules.
PLAPI void SetTimeZone(LONG biasMinutes);
PLAPI void UseSystemTimeZone();
// The frequency QueryPerformanceFrequency reports (10 MHz by default); 0 makes it and
// QueryPerformanceCounter fail.
PLAPI void SetPerformanceFrequency(int64_t hz);

// ---------------------------------------------------------------------------------------------
// Stand-in system libraries. LoadLibraryW of one of these names (without regard to case; ".dll"
// is added when there is no extension) answers a pseudo module whose GetProcAddress returns the
// functions other platform areas registered. The table starts with kernel32, user32, gdi32,
// comctl32, comdlg32, msimg32, shell32, shlwapi, ole32, oleaut32, advapi32, uxtheme, shcore and
// gdiplus (".dll"), all without procedures. Registration may happen from static initialisers.

PLAPI void RegisterSystemLibrary(const wchar_t* name);
// Registers (or replaces) a procedure; the library is registered too when it is not yet.
PLAPI void RegisterSystemProc(const wchar_t* library, const char* procName, FARPROC proc);
template <class F>
inline void RegisterSystemProc(const wchar_t* library, const char* procName, F* proc) {
  // Through the generic function pointer type, which converts to any other without complaint.
  RegisterSystemProc(library, procName, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(proc)));
}
// Test switches for the fall-backs: an unavailable library fails LoadLibraryW and
// GetModuleHandleW with ERROR_MOD_NOT_FOUND (handles already obtained stay usable); an
// unavailable procedure fails GetProcAddress with ERROR_PROC_NOT_FOUND.
PLAPI void SetSystemLibraryAvailable(const wchar_t* name, bool available);
PLAPI void SetSystemProcAvailable(const wchar_t* library, const char* procName, bool available);
// Makes every library and procedure available again.
PLAPI void ResetSystemLibrarySwitches();

// ---------------------------------------------------------------------------------------------
// C runtime locale stand-in (CrtSetLocale in pl/kernel.h).

// Nonzero: every request for a locale other than "C" fails and sets the thread's last error to
// `lastError`, as when the runtime cannot set a locale. 0 (the default) turns this off.
PLAPI void SetCrtLocaleFailure(DWORD lastError);
// Every category back to "C" and the failure switch off.
PLAPI void ResetCrtLocale();

}  // namespace pl
