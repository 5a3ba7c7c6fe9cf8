#pragma once
// LocaleInfo: the process-wide record of the user's regional settings (separators, AM/PM
// designators, time and date formats, the 12/24-hour convention), read from the platform for
// LOCALE_USER_DEFAULT.
//
// Building it (first call of Instance) also installs the module's global stream locale when
// the runtime library's numeric locale is still "C": std::locale::classic() with
//   - NoThousandsSep (wide and narrow) for the user's locale: the user's decimal separator,
//     no digit grouping written or accepted,
//   - ORV::time_getEx for the user's locale,
// or, when the user's locale cannot be built (a separator of more than one character), the
// "English" facets with a wide CRTBug_UserRadix_NoThousandsSep carrying the first characters
// of the user's decimal and thousands separators. The runtime library's LC_TIME and
// LC_NUMERIC are set to the same name ("" or "English"). Machine text never depends on it:
// readers and writers of machine text imbue std::locale::classic().
//
// It warns once, in a task-modal message box, when the settings cannot be read (host string
// 20008), when they make numbers ambiguous (20009 date separator = decimal separator, 20010 list
// separator = decimal separator, 20011 an unusual decimal separator) or when LC_NUMERIC cannot
// be set (20012 to 20018); the caption is host string 20007.
//
// The record lives until the process ends (it is never destroyed).
#include <cstdint>
#include <locale>

#include <windows.h>

#include "foundation/orvstring.h"

class LocaleInfo {
 public:
  // The one record, built on first use under a thread-safe one-time initialisation.
  static LocaleInfo& Instance();

  LocaleInfo(const LocaleInfo&) = delete;
  LocaleInfo& operator=(const LocaleInfo&) = delete;

  char decimalSeparatorNarrow[8] = {};  // LOCALE_SDECIMAL, ANSI code page
  WCHAR decimalSeparator[8] = {};       // LOCALE_SDECIMAL
  WCHAR thousandsSeparator[8] = {};     // LOCALE_STHOUSAND
  WCHAR timeSeparator[8] = {};          // LOCALE_STIME
  WCHAR dateSeparator[8] = {};          // LOCALE_SDATE
  WCHAR listSeparator[8] = {};          // LOCALE_SLIST
  WCHAR amDesignator[16] = {};          // LOCALE_S1159
  WCHAR pmDesignator[16] = {};          // LOCALE_S2359
  ORV::String timeFormat;               // LOCALE_STIMEFORMAT
  ORV::String shortDateFormat;          // LOCALE_SSHORTDATE
  ORV::String longDateFormat;           // LOCALE_SLONGDATE
  std::locale locale;                   // the global locale when built, then the installed one
  uint16_t oemCodePage = 0;             // LOCALE_IDEFAULTCODEPAGE
  bool clock24 = false;                 // LOCALE_ITIME is 1
  bool amPmFirst = false;               // LOCALE_ITIMEMARKPOSN is not 0
  bool localeInstalled = false;         // the module installed its global locale

 private:
  LocaleInfo() = default;
  ~LocaleInfo() = default;
  // Reads the settings and installs the locale; answers the message to show (empty: none).
  ORV::String Build();
  bool ReadSettings();
  void InstallLocale(const char*& name);
  ORV::String CheckSeparators() const;
  static ORV::String NumericLocaleMessage();
};
