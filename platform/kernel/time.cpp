// The platform's clock: one monotonic millisecond source (real or virtual), a wall clock that
// can be set by tests, the time zone, and the FILETIME / SYSTEMTIME conversions.
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "kernel_internal.h"
#include "pl/regional.h"

namespace pl::kernel {

namespace {

// Keeps one mutex-guarded state from which tick counts, the performance counter, wall time and
// Sleep take their time. Virtual time stands still until AdvanceClock or Sleep moves it; real time
// comes from CLOCK_MONOTONIC. Wall time follows the system clock or, once set, a base plus the
// monotonic time elapsed since. Dates are converted through a count of 100-ns ticks since 1601.
// The mutex is not recursive, so code holding it must call NowNsLocked, not ClockNowMs, UtcTicks
// or BiasAt.
constexpr uint64_t kVirtualStartMs = 600000;
// 2024-01-01 12:00:00 UTC as milliseconds since 1601-01-01.
constexpr int64_t kVirtualWallStart = (kUnixEpochAsFileTime / 10000) + 1704110400000LL;
constexpr int64_t kTicksPerMs = 10000;

// `virtualOn` selects the monotonic source and `wallSet` the wall source; wallBase and monoBase
// mean something only together and while `wallSet` is true. `biasMinutes` counts only while
// `fixedZone` is true.
struct ClockState {
  std::mutex mutex;
  bool virtualOn = false;
  uint64_t virtualMs = kVirtualStartMs;
  // Wall clock: when set, wall (ms since 1601, UTC) = wallBase + (ClockNowMs() - monoBase).
  bool wallSet = false;
  int64_t wallBase = 0;
  uint64_t monoBase = 0;
  bool fixedZone = false;
  LONG biasMinutes = 0;
  // Counts per second of the performance counter; 0 makes both performance calls fail.
  int64_t perfFrequency = 10000000;
};

ClockState& State() {
  // Never deleted, so the clock still works while static objects are destroyed at exit.
  static ClockState* s = new ClockState;
  return *s;
}

uint64_t RealMonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Monotonic time in nanoseconds (virtual time has millisecond steps).
uint64_t NowNsLocked(ClockState& s) { return s.virtualOn ? s.virtualMs * 1000000ull : RealMonotonicNs(); }

// UTC now as 100-ns ticks since 1601.
int64_t UtcTicks() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.wallSet) {
    uint64_t now = NowNsLocked(s) / 1000000ull;
    // With monoBase 600000 and the clock at 601500, the wall reads wallBase + 1500 ms.
    return (s.wallBase + static_cast<int64_t>(now - s.monoBase)) * kTicksPerMs;
  }
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return kUnixEpochAsFileTime + static_cast<int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}

// Bias in minutes (UTC = local + bias) that applies at UTC ticks `utc`.
LONG BiasAt(int64_t utc) {
  {
    ClockState& s = State();
    // Released before the library lookup; a fixed zone returns without one.
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.fixedZone) return s.biasMinutes;
  }
  time_t t = static_cast<time_t>((utc - kUnixEpochAsFileTime) / 10000000LL);
  tm local{};
  if (!localtime_r(&t, &local)) return 0;
  // tm_gmtoff is seconds east of UTC, the bias minutes with the opposite sign: 7200 gives -120.
  return static_cast<LONG>(-local.tm_gmtoff / 60);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1601-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Howard Hinnant's days_from_civil, shifted from 1970 to 1601.
  y -= m <= 2;
  // The year has been made to start in March, which puts the leap day last. An era is 400 such
  // years, always 146097 days.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Days since March 1, with March as month 0: April 1 gives (153 + 2) / 5 + 1 - 1 = 31.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 134774;  // 134774 days from 1601-01-01 to 1970-01-01
}

// Inverse of DaysFromCivil, using the same March-based years and the same two day offsets.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z -= 134774;
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last day of an era, 146096, becomes 146096
  // - 100 + 4 - 1 = 145999 and gives year 399, not 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The month is tested before the day because DaysInMonth uses it as an index. The top year keeps
// the ticks within int64_t. wDayOfWeek is not tested, as the conversion does not read it.
bool ValidSystemTime(const SYSTEMTIME& st) {
  return st.wYear >= 1601 && st.wYear <= 30827 && st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 &&
         st.wDay <= DaysInMonth(st.wYear, st.wMonth) && st.wHour < 24 && st.wMinute < 60 && st.wSecond < 60 &&
         st.wMilliseconds < 1000;
}

// Needs a valid date. One millisecond into 1601-01-02 is 86400001 ms, or 864000010000 ticks.
int64_t TicksFromSystemTime(const SYSTEMTIME& st) {
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay);
  int64_t ms = ((days * 24 + st.wHour) * 60 + st.wMinute) * 60000LL + st.wSecond * 1000LL + st.wMilliseconds;
  return ms * kTicksPerMs;
}

SYSTEMTIME SystemTimeFromTicks(int64_t ticks) {
  // Anything below a millisecond is dropped. Ticks must not be negative, or the remainder would be
  // too.
  int64_t ms = ticks / kTicksPerMs;
  int64_t days = ms / 86400000LL;
  int64_t rest = ms % 86400000LL;
  int y, m, d;
  CivilFromDays(days, y, m, d);
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(rest / 3600000);
  st.wMinute = static_cast<WORD>(rest / 60000 % 60);
  st.wSecond = static_cast<WORD>(rest / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(rest % 1000);
  return st;
}

constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

}  // namespace

FILETIME ToFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

uint64_t FromFileTime(const FILETIME& ft) {
  // Widening must come before the shift, since shifting a 32-bit value by 32 is undefined.
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

LONG CurrentBiasMinutes() { return BiasAt(UtcTicks()); }

}  // namespace pl::kernel

using namespace pl::kernel;

// ---- Automation ------------------------------------------------------------------------------

namespace pl {

uint64_t ClockNowMs() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return NowNsLocked(s) / 1000000ull;
}

void SetVirtualClock(bool on) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Switching on twice does not rewind the clock. A real change of mode discards any wall time set
  // before.
  if (on == s.virtualOn) return;
  s.virtualOn = on;
  if (on) {
    s.virtualMs = kVirtualStartMs;
    s.wallSet = true;
    s.wallBase = kVirtualWallStart;
    s.monoBase = kVirtualStartMs;
  } else {
    s.wallSet = false;
  }
}

bool IsVirtualClock() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.virtualOn;
}

void AdvanceClock(uint64_t ms) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.virtualOn) s.virtualMs += ms;
}

bool SetSystemTime(const SYSTEMTIME& utc) {
  if (!ValidSystemTime(utc)) return false;
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.wallSet = true;
  s.wallBase = TicksFromSystemTime(utc) / kTicksPerMs;
  // Both bases are stored under one lock, so the wall starts at exactly the given time and runs on
  // from there.
  s.monoBase = NowNsLocked(s) / 1000000ull;
  return true;
}

bool SetLocalTime(const SYSTEMTIME& local) {
  if (!ValidSystemTime(local)) return false;
  int64_t localTicks = TicksFromSystemTime(local);
  // The bias of the zone at that time: for a fixed zone the fixed one, otherwise the one in force
  // at the instant (found by applying the bias of the local value read as UTC, then again).
  LONG bias = BiasAt(localTicks);
  bias = BiasAt(localTicks + static_cast<int64_t>(bias) * 60 * 10000000LL);
  // Local 12:00 with a bias of -120 becomes 10:00 UTC. No lock is held here, because BiasAt and
  // SetSystemTime take it themselves.
  SYSTEMTIME utc = SystemTimeFromTicks(localTicks + static_cast<int64_t>(bias) * 60 * 10000000LL);
  return SetSystemTime(utc);
}

void ResetWallClock() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.virtualOn) {
    // The default wall time, as if it had been running since the virtual clock started.
    s.wallSet = true;
    s.wallBase = kVirtualWallStart;
    // Using the start value, not the present time, keeps earlier advances: after 5000 ms the wall
    // reads its default start plus 5000 ms.
    s.monoBase = kVirtualStartMs;
  } else {
    s.wallSet = false;
  }
}

void SetTimeZone(LONG biasMinutes) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fixedZone = true;
  s.biasMinutes = biasMinutes;
}

void UseSystemTimeZone() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.fixedZone = false;
}

void SetPerformanceFrequency(int64_t hz) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A negative rate is stored as 0, which means no counter is available.
  s.perfFrequency = hz < 0 ? 0 : hz;
}

}  // namespace pl

// ---- Win32 -----------------------------------------------------------------------------------

DWORD GetTickCount() { return static_cast<DWORD>(pl::ClockNowMs()); }
// Keeps all 64 bits, while the 32-bit count above wraps after about 49.7 days.
ULONGLONG GetTickCount64() { return pl::ClockNowMs(); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!frequency) return Fail(ERROR_NOACCESS);
  frequency->QuadPart = s.perfFrequency;
  if (s.perfFrequency == 0) return Fail(ERROR_NOT_SUPPORTED);
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!count) return Fail(ERROR_NOACCESS);
  if (s.perfFrequency == 0) {
    count->QuadPart = 0;
    return Fail(ERROR_NOT_SUPPORTED);
  }
  // At the default rate the product would outgrow 64 bits after about 31 minutes. The virtual
  // start of 600000 ms gives 6000000000 counts.
  unsigned __int128 ns = NowNsLocked(s);
  count->QuadPart = static_cast<LONGLONG>(ns * static_cast<unsigned __int128>(s.perfFrequency) / 1000000000u);
  return TRUE;
}

void GetSystemTime(SYSTEMTIME* time) {
  if (time) *time = SystemTimeFromTicks(UtcTicks());
}

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  // One reading serves both the bias and the conversion, so they cannot straddle a zone change.
  int64_t utc = UtcTicks();
  *time = SystemTimeFromTicks(utc - static_cast<int64_t>(BiasAt(utc)) * 60 * 10000000LL);
}

void GetSystemTimeAsFileTime(FILETIME* time) {
  if (time) *time = ToFileTime(static_cast<uint64_t>(UtcTicks()));
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (!fileTime || !systemTime) return Fail(ERROR_NOACCESS);
  uint64_t v = FromFileTime(*fileTime);
  if (v > kMaxFileTime) return Fail(ERROR_INVALID_PARAMETER);
  *systemTime = SystemTimeFromTicks(static_cast<int64_t>(v));
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) {
  if (!systemTime || !fileTime) return Fail(ERROR_NOACCESS);
  if (!ValidSystemTime(*systemTime)) return Fail(ERROR_INVALID_PARAMETER);
  *fileTime = ToFileTime(static_cast<uint64_t>(TicksFromSystemTime(*systemTime)));
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  if (!fileTime || !localFileTime) return Fail(ERROR_NOACCESS);
  int64_t v = static_cast<int64_t>(FromFileTime(*fileTime));
  // Uses the bias in force now, not at the file's date: a summer time converted in winter shifts
  // by the winter bias.
  int64_t local = v - static_cast<int64_t>(CurrentBiasMinutes()) * 60 * 10000000LL;
  if (v < 0 || local < 0) return Fail(ERROR_INVALID_PARAMETER);
  *localFileTime = ToFileTime(static_cast<uint64_t>(local));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  if (!fileTime || !localFileTime) return Fail(ERROR_NOACCESS);
  int64_t v = static_cast<int64_t>(FromFileTime(*localFileTime));
  int64_t utc = v + static_cast<int64_t>(CurrentBiasMinutes()) * 60 * 10000000LL;
  if (v < 0 || utc < 0) return Fail(ERROR_INVALID_PARAMETER);
  *fileTime = ToFileTime(static_cast<uint64_t>(utc));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  // Both pointers must be valid. The values are compared unsigned, so one with the top bit set
  // counts as late.
  uint64_t x = FromFileTime(*a), y = FromFileTime(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info) {
  if (!info) {
    SetLastError(ERROR_NOACCESS);
    return TIME_ZONE_ID_INVALID;
  }
  *info = TIME_ZONE_INFORMATION{};
  // Already includes daylight saving, so the separate daylight bias stays 0 and the result is
  // TIME_ZONE_ID_UNKNOWN.
  info->Bias = CurrentBiasMinutes();
  bool fixed;
  {
    ClockState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    fixed = s.fixedZone;
  }
  std::wstring name;
  if (!fixed) {
    time_t t = time(nullptr);
    tm local{};
    if (localtime_r(&t, &local) && local.tm_zone) name = FromUtf8(local.tm_zone);
  } else {
    name = L"Platform Time";
  }
  // The limit of 32 includes the terminator, so longer names are cut to 31 characters.
  lstrcpynW(info->StandardName, name.c_str(), 32);
  lstrcpynW(info->DaylightName, name.c_str(), 32);
  return TIME_ZONE_ID_UNKNOWN;
}

void Sleep(DWORD ms) {
  ClockState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.virtualOn) {
      if (ms == INFINITE) {
        std::fprintf(stderr, "Sleep(INFINITE) under the virtual clock would never return\n");
        std::abort();
      }
      // Virtual sleep moves the clock at once; setting ms to 0 then leads to a mere yield, after
      // the lock is released.
      s.virtualMs += ms;
      ms = 0;
    }
  }
  if (ms == 0) {
    sched_yield();
    return;
  }
  timespec req{};
  if (ms == INFINITE) {
    for (;;) {
      req.tv_sec = 3600;
      req.tv_nsec = 0;
      nanosleep(&req, nullptr);
    }
  }
  req.tv_sec = ms / 1000;
  req.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // nanosleep writes the remaining time back into `req`, so a signal does not shorten or restart
  // the sleep.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}
