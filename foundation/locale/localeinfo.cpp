/*
 * Reads the user's regional settings into one process-wide record and installs matching locales in
 * the C++ and C runtimes. The first call to Instance constructs the record and runs Build, which
 * reads the settings, installs the locale and checks the separators in that order, since the
 * fallback locale and the checks use what was read. Problems travel upward as a message text, of
 * which one at most is shown, by the thread that did the building.
 */
#include "foundation/locale/localeinfo.h"

#include <clocale>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>

#include "foundation/locale/facets.h"
#include "foundation/resstring.h"
#include "foundation/streams.h"

namespace {

// Host string-table entries of the locale warnings.
constexpr UINT kCaption = 20007;
constexpr UINT kUnreadableSettings = 20008;
constexpr UINT kDateSeparatorIsDecimal = 20009;
constexpr UINT kListSeparatorIsDecimal = 20010;
constexpr UINT kUnusualDecimalSeparator = 20011;   // %1 the separator, %2 its character codes
constexpr UINT kNumericLocaleFirst = 20012;        // 20012 to 20017 for 0x20000101 to 0x20000106
constexpr UINT kNumericLocaleSystemText = 20018;   // %1 the system's text for the error
constexpr DWORD kFirstRuntimeLocaleError = 0x20000101;
constexpr DWORD kLastRuntimeLocaleError = 0x20000106;

ORV::String HostString(UINT id) { return ORV::LoadResString(nullptr, id, true); }

bool QueryText(LCTYPE type, WCHAR* text, int size) {
  return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, text, size) > 0;
}

bool QueryFormat(LCTYPE type, ORV::String& target) {
  const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, type, nullptr, 0);
  if (n <= 1) return false;  // unreadable or empty
  ORV::String::WriteBuffer buffer = target.GetBuffer(static_cast<size_t>(n));
  return GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer.get(), n) > 1;
}

bool QueryNumber(LCTYPE type, long& value) {
  WCHAR text[8] = {};
  if (!QueryText(type, text, 8)) return false;
  value = std::wcstol(text, nullptr, 10);
  return true;
}

}  // namespace

LocaleInfo& LocaleInfo::Instance() {
  static std::once_flag once;
  alignas(LocaleInfo) static unsigned char storage[sizeof(LocaleInfo)];
  static LocaleInfo* instance = nullptr;
  ORV::String message;
  std::call_once(once, [&message] {
    // Placement new in static storage registers no destructor, so the record stays usable while
    // other static objects are destroyed at exit.
    instance = new (storage) LocaleInfo();
    message = instance->Build();
  });
  // Shown outside the one-time initialisation: the message box runs a message loop, and
  // whatever it dispatches may ask for the record again.
  if (!message.IsEmpty()) MessageBoxW(nullptr, message.c_str(), HostString(kCaption).c_str(), MB_TASKMODAL);
  return *instance;
}

// Stops at the first setting that cannot be read, leaving the earlier ones filled. An empty
// separator or am/pm text still counts as read, as the platform then answers 1, while an empty
// format fails in QueryFormat.
bool LocaleInfo::ReadSettings() {
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimalSeparatorNarrow, 8) <= 0) return false;
  if (!QueryText(LOCALE_SDECIMAL, decimalSeparator, 8)) return false;
  if (!QueryText(LOCALE_STHOUSAND, thousandsSeparator, 8)) return false;
  if (!QueryText(LOCALE_STIME, timeSeparator, 8)) return false;
  if (!QueryText(LOCALE_SDATE, dateSeparator, 8)) return false;
  if (!QueryText(LOCALE_SLIST, listSeparator, 8)) return false;
  if (!QueryText(LOCALE_S1159, amDesignator, 16)) return false;
  if (!QueryText(LOCALE_S2359, pmDesignator, 16)) return false;
  if (!QueryFormat(LOCALE_STIMEFORMAT, timeFormat)) return false;
  if (!QueryFormat(LOCALE_SSHORTDATE, shortDateFormat)) return false;
  if (!QueryFormat(LOCALE_SLONGDATE, longDateFormat)) return false;
  long codePage = 0, time = 0, markPosition = 0;
  if (!QueryNumber(LOCALE_IDEFAULTCODEPAGE, codePage)) return false;
  oemCodePage = static_cast<uint16_t>(codePage);
  if (!QueryNumber(LOCALE_ITIME, time)) return false;
  clock24 = time == 1;
  if (!QueryNumber(LOCALE_ITIMEMARKPOSN, markPosition)) return false;
  amPmFirst = markPosition != 0;
  return true;
}

// `name` comes back as "" or "English", whichever was installed, and Build uses it for the numeric
// category.
void LocaleInfo::InstallLocale(const char*& name) {
  name = "";
  pl::CrtSetLocale(LC_TIME, name);
  std::locale built;
  try {
    // Each locale takes ownership of its new facet, and the time facet replaces the standard wide
    // time_get because it inherits that facet's id. When a constructor throws, the earlier steps
    // exist only in `built`, which the handler starts again from classic.
    built = std::locale(std::locale::classic(), new ORV::NoThousandsSep<wchar_t>(name));
    built = std::locale(built, new ORV::NoThousandsSep<char>(name));
    built = std::locale(built, new ORV::time_getEx(name));
  } catch (const std::runtime_error&) {
    // The user's locale does not fit the standard facets: English with the user's radix.
    name = "English";
    pl::CrtSetLocale(LC_TIME, name);
    built = std::locale(std::locale::classic(), new ORV::time_getEx(name));
    built = std::locale(built, new ORV::CRTBug_UserRadix_NoThousandsSep(name, decimalSeparator[0],
                                                                          thousandsSeparator[0]));
  }
  // Streams created from now on pick this locale up. A locale combined from facets has no name, so
  // this call leaves the C runtime's locale as it is; LC_TIME and LC_NUMERIC are set separately.
  std::locale::global(built);
  locale = built;
  localeInstalled = true;
}

ORV::String LocaleInfo::CheckSeparators() const {
  ORV::String message;
  // Each check replaces the text of the one before, so the last that applies is the one reported:
  // with a comma as decimal, date and list separator, only the list warning remains.
  if (std::wcscmp(dateSeparator, decimalSeparator) == 0) message = HostString(kDateSeparatorIsDecimal);
  if (std::wcscmp(listSeparator, decimalSeparator) == 0) message = HostString(kListSeparatorIsDecimal);
  const size_t length = std::wcslen(decimalSeparator);
  if (length != 1 || (decimalSeparator[0] != L',' && decimalSeparator[0] != L'.')) {
    std::wostringstream codes;
    codes.imbue(std::locale::classic());
    codes << std::hex;
    for (size_t i = 0; i < length; ++i) codes << L' ' << static_cast<uint32_t>(decimalSeparator[i]);
    ORV::OFormatStringStream format(HostString(kUnusualDecimalSeparator));
    format << ORV::String(decimalSeparator) << codes.str();
    message = format.str();
  }
  return message;
}

ORV::String LocaleInfo::NumericLocaleMessage() {
  // Read first, because the calls below can change the thread's last error. 0x20000103, for
  // instance, is two past the first code and selects string 20014.
  const DWORD error = GetLastError();
  if (error >= kFirstRuntimeLocaleError && error <= kLastRuntimeLocaleError)
    return HostString(kNumericLocaleFirst + (error - kFirstRuntimeLocaleError));
  WCHAR text[512] = {};
  if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, 512, nullptr) == 0)
    text[0] = L'\0';
  ORV::OFormatStringStream format(HostString(kNumericLocaleSystemText));
  format << ORV::String(text);
  return format.str();
}

ORV::String LocaleInfo::Build() {
  // Set before the early returns, so `locale` holds the current global locale when nothing is
  // installed.
  locale = std::locale();
  if (!ReadSettings()) return HostString(kUnreadableSettings);
  // A host that set the runtime library's numeric locale itself keeps its locales.
  const char* numeric = pl::CrtSetLocale(LC_NUMERIC, nullptr);
  if (numeric == nullptr || std::strcmp(numeric, "C") != 0) return ORV::String();
  const char* name = "";
  InstallLocale(name);
  ORV::String message = CheckSeparators();
  // A failure here outranks a separator warning and replaces it.
  if (pl::CrtSetLocale(LC_NUMERIC, name) == nullptr) message = NumericLocaleMessage();
  return message;
}
