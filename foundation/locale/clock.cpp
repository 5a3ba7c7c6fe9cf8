/*
 * Turns calendar readings into seconds and day numbers, and reads the local clock together with
 * its distance from UTC. A date passes through IsValidDate and then JulianDay, whose result
 * SecondsOf shifts to the 1970 epoch; SampleLocalTime applies that to both clocks and repeats
 * until the offset holds still. The system record shares nothing with this and is filled on first
 * request.
 */
#include "foundation/locale/clock.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace ORV {

namespace {

bool IsLeapYear(unsigned year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Seconds since the epoch of a calendar time; the day number is 0 for years below 100.
double SecondsOf(const SYSTEMTIME& t) {
  const double day = t.wYear < 100 ? 0.0 : static_cast<double>(JulianDay(t.wMonth, t.wDay, t.wYear));
  return t.wHour * 3600.0 + t.wMinute * 60.0 + t.wSecond + t.wMilliseconds / 1000.0 +
         (day - static_cast<double>(kJulianDay1970)) * 86400.0;
}

}  // namespace

bool IsValidDate(unsigned month, unsigned day, unsigned year) noexcept {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day == 0 || month < 1 || month > 12) return false;
  const unsigned days = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
  return day <= days;
}

unsigned JulianDay(unsigned month, unsigned day, unsigned year) noexcept {
  if (!IsValidDate(month, day, year)) return 0;
  // January and February count as months of the preceding year, so a leap day falls at the end of
  // the counted year. For 1 January 1970, c is 1969 and the terms are 693960 + 1 + 25202 + 306 +
  // 1721119 = 2440588, which is kJulianDay1970.
  const unsigned c = month < 3 ? year - 1 : year;
  return (c / 100) * 146097 / 4 + day + ((c % 100) * 1461) / 4 + (153 * month + (month < 3 ? 1836 : 0) - 457) / 5 +
         1721119;
}

int64_t SampleLocalTime(double out[2]) {
  LARGE_INTEGER frequency{};
  const bool useTicks = !QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 1000;
  auto counter = [useTicks]() -> int64_t {
    if (useTicks) return static_cast<int64_t>(GetTickCount());
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return c.QuadPart;
  };
  double local = 0.0;
  double offsetMinutes = 0.0;
  int64_t middle = 0;
  for (int sample = 0; sample < 4; ++sample) {
    const int64_t t1 = counter();
    SYSTEMTIME localTime{};
    GetLocalTime(&localTime);
    const int64_t t2 = counter();
    SYSTEMTIME utcTime{};
    GetSystemTime(&utcTime);
    local = SecondsOf(localTime);
    // The two clocks are read a moment apart; rounding to the nearest minute removes that gap, so
    // -3599.98 seconds gives -60.
    const double offset = std::floor((SecondsOf(utcTime) - local) / 60.0 + 0.5);
    middle = (t1 + t2) / 2;
    const bool agrees = sample > 0 && offset == offsetMinutes;
    offsetMinutes = offset;
    if (agrees) break;
  }
  out[0] = local;
  out[1] = offsetMinutes * 60.0;
  return middle;
}

const SystemInfo& SystemInfo::Get() {
  static std::once_flag once;
  static SystemInfo info;
  std::call_once(once, [] {
    std::memset(&info, 0, sizeof(info));
    GetSystemInfo(&info.system);
    info.version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
    GetVersionExW(&info.version);
  });
  return info;
}

}  // namespace ORV
