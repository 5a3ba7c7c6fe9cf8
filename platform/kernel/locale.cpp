// Locale information: the user's regional settings (owned by the platform and settable by
// tests), GetLocaleInfoW/A, the default language ids, and the C runtime setlocale stand-in.
#include <clocale>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_internal.h"
#include "pl/regional.h"

namespace pl::kernel {

namespace {

// Answers locale queries from one process-wide set of regional settings, and imitates setlocale by
// tracking names alone. GetLocaleInfoW and GetLocaleInfoA go through Query, which resolves the
// LCID to settings, has Lookup pick a text or number, and formats it; the entry points then handle
// the buffer. Date order and clock style are worked out from the format strings, so they follow
// the formats in force. CrtSetLocale resolves names against the same settings. It takes the
// regional mutex while holding its own, so code holding the regional mutex must never call it.
constexpr DWORD kAnsiCodePage = 1252;
constexpr DWORD kOemCodePage = 437;
constexpr DWORD kMacCodePage = 10000;

// The mutex guards settings, which are copied in and out whole, so no reader sees a half-changed
// set.
struct RegionalState {
  std::mutex mutex;
  RegionalSettings settings;
};

// Never destroyed, so locale calls made while the process exits still work.
RegionalState& Regional() {
  static RegionalState* s = new RegionalState;
  return *s;
}

RegionalSettings Invariant() {
  // Starts from the default settings, so a field not assigned below, such as decimalSeparator or
  // digits, keeps its default value.
  RegionalSettings r;
  r.lcid = LOCALE_INVARIANT;
  r.uiLanguage = LOCALE_INVARIANT;
  r.name = L"";
  r.englishLanguage = L"Invariant Language";
  r.englishCountry = L"Invariant Country";
  r.displayName = L"Invariant Language (Invariant Country)";
  r.nativeLanguage = L"Invariant Language";
  r.nativeCountry = L"Invariant Country";
  r.abbrevLanguage = L"IVL";
  r.abbrevCountry = L"IVC";
  r.iso639 = L"iv";
  r.iso3166 = L"IV";
  r.countryCode = 0;
  r.measurement = 0;
  r.paperSize = 9;
  r.currencySymbol = L"\u00A4";
  r.intlCurrencySymbol = L"XDR";
  r.negativeCurrencyMode = 0;
  r.shortDate = L"MM/dd/yyyy";
  r.longDate = L"dddd, dd MMMM yyyy";
  r.yearMonth = L"yyyy MMMM";
  r.timeFormat = L"HH:mm:ss";
  r.shortTime = L"HH:mm";
  r.firstDayOfWeek = 0;
  return r;
}

// Calls f(letter, runLength) for each run of a format letter outside quoted text.
template <class F>
void ForEachRun(const std::wstring& format, F&& f) {
  // For "dd 'de' MMMM" the calls are d with 2, a space with 1, another space with 1, and M with 4.
  // Separators are reported too, so callers filter by letter. A doubled quote toggles twice and
  // changes nothing; an unclosed one hides the rest.
  bool quoted = false;
  for (size_t i = 0; i < format.size();) {
    wchar_t c = format[i];
    if (c == L'\'') {
      quoted = !quoted;
      ++i;
      continue;
    }
    size_t j = i;
    while (j < format.size() && format[j] == c) ++j;
    if (!quoted) f(c, j - i);
    i = j;
  }
}

// LOCALE_IDATE / LOCALE_ILDATE: 0 month-day-year, 1 day-month-year, 2 year-month-day.
DWORD DateOrder(const std::wstring& format) {
  // Collects d, M and y in order of first appearance, and the first decides. "dddd, dd MMMM yyyy"
  // skips the day name, collects "dMy" and gives 1; "yyyy MMMM" gives 2. A format with none of
  // them gives 0.
  std::wstring order;
  ForEachRun(format, [&](wchar_t c, size_t n) {
    if (c == L'd' && n > 2) return;  // a day name, not the day
    if ((c == L'd' || c == L'M' || c == L'y') && order.find(c) == std::wstring::npos) order += c;
  });
  if (order.empty()) return 0;
  if (order[0] == L'd') return 1;
  if (order[0] == L'y') return 2;
  return 0;
}

struct TimeTraits {
  DWORD clock24 = 0;
  DWORD leadingZero = 0;
  DWORD markFirst = 0;
};

TimeTraits TimeTraitsOf(const std::wstring& format) {
  TimeTraits t;
  bool seenHour = false;
  // Only the first hour run counts, and a t run matters only if it comes before it. "HH:mm:ss"
  // gives clock24 1, leadingZero 1, markFirst 0; "tt h:mm" gives 0, 0, 1.
  ForEachRun(format, [&](wchar_t c, size_t n) {
    if (c == L'h' || c == L'H') {
      if (!seenHour) {
        t.clock24 = c == L'H';
        t.leadingZero = n >= 2;
      }
      seenHour = true;
    } else if (c == L't' && !seenHour) {
      t.markFirst = 1;
    }
  });
  return t;
}

std::wstring Hex4(DWORD v) {
  std::wstring s(4, L'0');
  // Fills from the right, one hex digit per step, so 0x409 becomes "0409". Bits above the low 16
  // are dropped.
  for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = L"0123456789abcdef"[v & 0xF];
  return s;
}

// Either a text or a number. For a number, text stays empty until Query fills it in, and hex only
// affects how that text is written.
struct Value {
  bool known = true;
  bool isNumber = false;
  DWORD number = 0;
  bool hex = false;
  std::wstring text;
};

Value Text(std::wstring t) {
  Value v;
  v.text = std::move(t);
  return v;
}
Value Number(DWORD n, bool hex = false) {
  Value v;
  v.isNumber = true;
  v.number = n;
  v.hex = hex;
  return v;
}

// Expects a type with its modifier bits already removed; one left in would match no case and come
// back as not known.
Value Lookup(const RegionalSettings& r, LCTYPE type) {
  switch (type) {
    case LOCALE_ILANGUAGE: return Number(LANGIDFROMLCID(r.lcid), true);
    case LOCALE_IDEFAULTLANGUAGE: return Number(LANGIDFROMLCID(r.lcid), true);
    case LOCALE_SLOCALIZEDDISPLAYNAME: return Text(r.displayName);
    case LOCALE_SENGLISHLANGUAGENAME: return Text(r.englishLanguage);
    case LOCALE_SABBREVLANGNAME: return Text(r.abbrevLanguage);
    case LOCALE_SNATIVELANGUAGENAME: return Text(r.nativeLanguage);
    case LOCALE_ICOUNTRY:
    case LOCALE_IDEFAULTCOUNTRY: return Number(r.countryCode);
    case LOCALE_SLOCALIZEDCOUNTRYNAME: return Text(r.englishCountry);
    case LOCALE_SENGLISHCOUNTRYNAME: return Text(r.englishCountry);
    case LOCALE_SABBREVCTRYNAME: return Text(r.abbrevCountry);
    case LOCALE_SNATIVECOUNTRYNAME: return Text(r.nativeCountry);
    // The code pages are constants, the same for every locale, whatever the settings say.
    case LOCALE_IDEFAULTCODEPAGE: return Number(kOemCodePage);
    case LOCALE_IDEFAULTANSICODEPAGE: return Number(kAnsiCodePage);
    case LOCALE_IDEFAULTMACCODEPAGE: return Number(kMacCodePage);
    case LOCALE_SLIST: return Text(r.listSeparator);
    case LOCALE_IMEASURE: return Number(r.measurement);
    case LOCALE_IPAPERSIZE: return Number(r.paperSize);
    case LOCALE_SDECIMAL: return Text(r.decimalSeparator);
    case LOCALE_STHOUSAND: return Text(r.thousandsSeparator);
    case LOCALE_SGROUPING: return Text(r.grouping);
    case LOCALE_IDIGITS: return Number(r.digits);
    case LOCALE_ILZERO: return Number(r.leadingZero);
    case LOCALE_INEGNUMBER: return Number(r.negativeNumberMode);
    case LOCALE_SNATIVEDIGITS: return Text(r.nativeDigits);
    case LOCALE_SPOSITIVESIGN: return Text(r.positiveSign);
    case LOCALE_SNEGATIVESIGN: return Text(r.negativeSign);
    case LOCALE_SCURRENCY: return Text(r.currencySymbol);
    case LOCALE_SINTLSYMBOL: return Text(r.intlCurrencySymbol);
    case LOCALE_SMONDECIMALSEP: return Text(r.monetaryDecimal);
    case LOCALE_SMONTHOUSANDSEP: return Text(r.monetaryThousands);
    case LOCALE_SMONGROUPING: return Text(r.monetaryGrouping);
    case LOCALE_ICURRDIGITS:
    case LOCALE_IINTLCURRDIGITS: return Number(r.currencyDigits);
    case LOCALE_ICURRENCY: return Number(r.currencyMode);
    case LOCALE_INEGCURR: return Number(r.negativeCurrencyMode);
    case LOCALE_SDATE: return Text(r.dateSeparator);
    case LOCALE_STIME: return Text(r.timeSeparator);
    case LOCALE_SSHORTDATE: return Text(r.shortDate);
    case LOCALE_SLONGDATE: return Text(r.longDate);
    case LOCALE_SYEARMONTH: return Text(r.yearMonth);
    case LOCALE_STIMEFORMAT: return Text(r.timeFormat);
    case LOCALE_SSHORTTIME: return Text(r.shortTime);
    case LOCALE_IDATE: return Number(DateOrder(r.shortDate));
    case LOCALE_ILDATE: return Number(DateOrder(r.longDate));
    // 1 when the short date shows a four-digit year, as "MM/dd/yyyy" does; a "yy" format gives 0.
    case LOCALE_ICENTURY: return Number(r.shortDate.find(L"yyyy") != std::wstring::npos ? 1 : 0);
    // This and the next two read the long time format; shortTime has no influence on them.
    case LOCALE_ITIME: return Number(TimeTraitsOf(r.timeFormat).clock24);
    case LOCALE_ITLZERO: return Number(TimeTraitsOf(r.timeFormat).leadingZero);
    case LOCALE_ITIMEMARKPOSN: return Number(TimeTraitsOf(r.timeFormat).markFirst);
    case LOCALE_S1159: return Text(r.am);
    case LOCALE_S2359: return Text(r.pm);
    case LOCALE_ICALENDARTYPE: return Number(r.calendarType);
    case LOCALE_IFIRSTDAYOFWEEK: return Number(r.firstDayOfWeek);
    case LOCALE_IFIRSTWEEKOFYEAR: return Number(r.firstWeekOfYear);
    case LOCALE_SISO639LANGNAME: return Text(r.iso639);
    case LOCALE_SISO3166CTRYNAME: return Text(r.iso3166);
    case LOCALE_SNAME: return Text(r.name);
    default: {
      Value v;
      v.known = false;
      return v;
    }
  }
}

// The settings an LCID names, or false for an LCID this platform does not know.
bool Resolve(LCID lcid, RegionalSettings& out) {
  // Works on one snapshot. The user's own LCID is tested before 0x0409, so if the user's locale is
  // 0x0409, any changed settings win over the defaults returned below.
  RegionalSettings user = GetRegionalSettings();
  if (lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT || lcid == LOCALE_CUSTOM_DEFAULT ||
      lcid == LOCALE_NEUTRAL || lcid == user.lcid) {
    out = std::move(user);
    return true;
  }
  if (lcid == 0x0409) {
    out = RegionalSettings{};
    return true;
  }
  if (lcid == LOCALE_INVARIANT) {
    out = Invariant();
    return true;
  }
  return false;
}

// Modifier bits that Query strips before Lookup. Of these, only LOCALE_RETURN_NUMBER changes the
// answer; the others are accepted without effect.
constexpr LCTYPE kTypeFlags = LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER | 0x08000000u;

// The value of a query as WCHAR text (or a number); false with the last error set.
bool Query(LCID lcid, LCTYPE type, Value& v) {
  RegionalSettings r;
  if (!Resolve(lcid, r)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  v = Lookup(r, type & ~kTypeFlags);
  // Asking for a text item as a number fails in the same way as asking for an unknown item.
  if (!v.known || ((type & LOCALE_RETURN_NUMBER) && !v.isNumber)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  // Language ids become four hex digits, such as "0409"; other numbers become plain decimal, such
  // as "1252".
  if (v.isNumber && !(type & LOCALE_RETURN_NUMBER)) v.text = v.hex ? Hex4(v.number) : std::to_wstring(v.number);
  return true;
}

template <class Char>
int DeliverNumber(DWORD number, Char* data, int size) {
  // Rounds the four bytes of a DWORD up to whole characters: a 1-byte Char needs 4 units, a 4-byte
  // Char needs (4 + 4 - 1) / 4 = 1. Sizes and results count these units, not bytes, and no
  // terminator is added.
  constexpr int units = static_cast<int>((sizeof(DWORD) + sizeof(Char) - 1) / sizeof(Char));
  if (size == 0) return units;
  if (size < units) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Copied as bytes because a character buffer need not be aligned for a DWORD.
  std::memcpy(data, &number, sizeof number);
  return units;
}

// ---- C runtime locale stand-in ---------------------------------------------------------------

// The categories in the order of a composite name.
struct Category {
  int id;
  const char* name;
};
// A category's position here is also its index in CrtState::names, so the order and the count of
// five must stay in step with that array and the loops over it.
constexpr Category kCategories[] = {
    {LC_COLLATE, "LC_COLLATE"}, {LC_CTYPE, "LC_CTYPE"}, {LC_MONETARY, "LC_MONETARY"},
    {LC_NUMERIC, "LC_NUMERIC"}, {LC_TIME, "LC_TIME"},
};

struct CrtState {
  std::mutex mutex;
  std::string names[5] = {"C", "C", "C", "C", "C"};
  // CrtSetLocale returns a pointer into this string, so it has to live as long as the state does.
  std::string result;  // what the last call returned
  // When not 0, requests for anything but "C" fail with this as the last error.
  DWORD failure = 0;
};

CrtState& Crt() {
  static CrtState* s = new CrtState;
  return *s;
}

std::string Narrow(const std::wstring& w) {
  std::string s;
  // Characters outside ASCII become '?', so names that differ only in such characters compare
  // equal afterwards.
  for (wchar_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
  return s;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Builds Language_Country.codepage; the invariant settings would give "Invariant
// Language_Invariant Country.1252".
std::string LongName(const RegionalSettings& r) {
  return Narrow(r.englishLanguage) + "_" + Narrow(r.englishCountry) + "." + std::to_string(kAnsiCodePage);
}

// The runtime's name for a requested locale name; false when it names no known locale.
bool ResolveCrtName(const std::string& request, std::string& out) {
  // Matched exactly, so a lower-case "c" is not this locale and goes on to the name tests below.
  if (request == "C") {
    out = "C";
    return true;
  }
  RegionalSettings user = GetRegionalSettings();
  if (request.empty()) {
    out = LongName(user);
    return true;
  }
  std::string base = request;
  size_t dot = request.find('.');
  if (dot != std::string::npos) {
    std::string cp = request.substr(dot + 1);
    // The only code pages accepted are 1252 and ACP in either case; a name ending in ".437" is
    // refused whatever its language.
    if (!(cp == "1252" || EqualNoCase(cp, "ACP"))) return false;
    base = request.substr(0, dot);
    if (base.empty()) {  // ".1252": the user's locale with that code page
      out = LongName(user);
      return true;
    }
  }
  // Default settings serve as a second known locale beside the user's, so their names resolve
  // whatever the user has chosen.
  const RegionalSettings us{};
  const RegionalSettings* candidates[2] = {&user, &us};
  // A full name: language and country, or a locale name such as "en-US".
  for (const RegionalSettings* c : candidates) {
    if (EqualNoCase(base, Narrow(c->englishLanguage) + "_" + Narrow(c->englishCountry))) {
      out = LongName(*c);
      return true;
    }
    std::string bcp = Narrow(c->name);
    std::string underscore = bcp;
    for (char& ch : underscore)
      if (ch == '-') ch = '_';
    // A locale name matches with '-' or '_' in any case, but only without a code page, so
    // "en-US.1252" does not match here. The result is the name as the settings spell it, not the
    // long form.
    if (!bcp.empty() && dot == std::string::npos && (EqualNoCase(base, bcp) || EqualNoCase(base, underscore))) {
      out = bcp;
      return true;
    }
  }
  // A language alone names its default country: English is English (United States).
  const RegionalSettings* languageFirst[2] = {&us, &user};
  for (const RegionalSettings* c : languageFirst) {
    if (EqualNoCase(base, Narrow(c->englishLanguage)) || EqualNoCase(base, Narrow(c->abbrevLanguage))) {
      out = LongName(*c);
      return true;
    }
  }
  return false;
}

// Gives -1 for LC_ALL as well as for unknown categories, so the caller has to tell the two apart.
int CategoryIndex(int category) {
  for (int i = 0; i < 5; ++i)
    if (kCategories[i].id == category) return i;
  return -1;
}

// One name when all five agree. If only LC_TIME differs from "C", the result starts
// "LC_COLLATE=C;LC_CTYPE=C;" and goes on to LC_TIME, a form that ResolveComposite can read back.
std::string AllName(const CrtState& s) {
  bool same = true;
  for (int i = 1; i < 5; ++i) same = same && s.names[i] == s.names[0];
  if (same) return s.names[0];
  std::string out;
  for (int i = 0; i < 5; ++i) {
    if (i) out += ';';
    out += std::string(kCategories[i].name) + "=" + s.names[i];
  }
  return out;
}

// Parses "LC_COLLATE=...;LC_CTYPE=...;..." into resolved names; false when it is not one.
bool ResolveComposite(const std::string& request, std::string (&names)[5], const CrtState& s) {
  if (request.rfind("LC_", 0) != 0) return false;
  // Starts from the current names, so categories the request leaves out keep theirs: "LC_TIME=C"
  // changes LC_TIME alone. On failure the array may be partly changed, but the state itself is
  // not.
  for (int i = 0; i < 5; ++i) names[i] = s.names[i];
  size_t pos = 0;
  while (pos < request.size()) {
    size_t end = request.find(';', pos);
    if (end == std::string::npos) end = request.size();
    std::string item = request.substr(pos, end - pos);
    size_t eq = item.find('=');
    if (eq == std::string::npos) return false;
    int index = -1;
    for (int i = 0; i < 5; ++i)
      if (item.compare(0, eq, kCategories[i].name) == 0 && std::strlen(kCategories[i].name) == eq) index = i;
    if (index < 0 || !ResolveCrtName(item.substr(eq + 1), names[index])) return false;
    // Steps over the semicolon. One at the very end is accepted because the loop then stops, but
    // an empty item in the middle fails for lack of '='.
    pos = end + 1;
  }
  return true;
}

}  // namespace

}  // namespace pl::kernel

using namespace pl::kernel;

namespace pl {

RegionalSettings DefaultRegionalSettings() { return RegionalSettings{}; }

// Returns a copy made under the lock, so the caller can read it freely while another thread
// changes the settings.
RegionalSettings GetRegionalSettings() {
  RegionalState& s = Regional();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.settings;
}

// Affects later queries only. Names already stored by CrtSetLocale are not resolved again.
void SetRegionalSettings(const RegionalSettings& settings) {
  RegionalState& s = Regional();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.settings = settings;
}

void ResetRegionalSettings() { SetRegionalSettings(RegionalSettings{}); }

// The returned pointer is good until a later successful call, on any thread, rewrites s.result. A
// failed call leaves the names and that string untouched.
const char* CrtSetLocale(int category, const char* locale) {
  CrtState& s = Crt();
  std::lock_guard<std::mutex> lock(s.mutex);
  int index = CategoryIndex(category);
  if (category != LC_ALL && index < 0) return nullptr;
  // A null locale only asks for the current name. It is handled before the failure test, so
  // queries keep working while a failure is set.
  if (!locale) {
    s.result = category == LC_ALL ? AllName(s) : s.names[index];
    return s.result.c_str();
  }
  // Copied before anything is assigned, because a caller restoring a saved locale may pass the
  // very pointer into s.result that it got earlier.
  std::string request = locale;
  if (s.failure != 0 && request != "C") {
    SetLastError(s.failure);
    return nullptr;
  }
  if (category == LC_ALL) {
    std::string names[5];
    // The composite form is tried first; if it does not parse, the whole request is treated as one
    // name for all five categories.
    if (!ResolveComposite(request, names, s)) {
      std::string one;
      if (!ResolveCrtName(request, one)) return nullptr;
      for (std::string& n : names) n = one;
    }
    // Stored only after every name has resolved, so a bad request never changes some categories
    // and not others.
    for (int i = 0; i < 5; ++i) s.names[i] = names[i];
    s.result = AllName(s);
    return s.result.c_str();
  }
  std::string name;
  if (!ResolveCrtName(request, name)) return nullptr;
  s.names[index] = name;
  s.result = name;
  return s.result.c_str();
}

// Passing 0 ends the forced failure.
void SetCrtLocaleFailure(DWORD lastError) {
  CrtState& s = Crt();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.failure = lastError;
}

void ResetCrtLocale() {
  CrtState& s = Crt();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Leaves s.result alone, so a pointer returned earlier still reads the old name.
  for (std::string& n : s.names) n.assign(1, 'C');
  s.failure = 0;
}

}  // namespace pl

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  // A size of 0 is a question about the length needed, and only then may data be null.
  if (size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Value v;
  if (!Query(locale, type, v)) return 0;
  if (type & LOCALE_RETURN_NUMBER) return DeliverNumber(v.number, data, size);
  // Counts the terminator, so an empty text needs 1. The copy below takes it along from c_str().
  int needed = static_cast<int>(v.text.size()) + 1;
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, v.text.c_str(), static_cast<size_t>(needed) * sizeof(WCHAR));
  return needed;
}

int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) {
  if (size < 0 || (size > 0 && !data)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Value v;
  if (!Query(locale, type, v)) return 0;
  if (type & LOCALE_RETURN_NUMBER) return DeliverNumber(v.number, data, size);
  // Measures in the target code page rather than by counting wide characters. The length of -1
  // makes the terminator part of both the count and the later conversion.
  int needed = WideCharToMultiByte(CP_ACP, 0, v.text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  return WideCharToMultiByte(CP_ACP, 0, v.text.c_str(), -1, data, size, nullptr, nullptr);
}

// User, system and thread defaults all read the same settings, so SetRegionalSettings changes them
// together.
LCID GetUserDefaultLCID() { return pl::GetRegionalSettings().lcid; }
LCID GetSystemDefaultLCID() { return pl::GetRegionalSettings().lcid; }
LANGID GetUserDefaultLangID() { return LANGIDFROMLCID(pl::GetRegionalSettings().lcid); }
LANGID GetSystemDefaultLangID() { return LANGIDFROMLCID(pl::GetRegionalSettings().lcid); }
// Comes from its own field, not from lcid, so the interface language can differ from the language
// of the formats.
LANGID GetUserDefaultUILanguage() { return pl::GetRegionalSettings().uiLanguage; }
LANGID GetSystemDefaultUILanguage() { return pl::GetRegionalSettings().uiLanguage; }
LCID GetThreadLocale() { return pl::GetRegionalSettings().lcid; }
