#pragma once
// Clock, calendar and system information: the local time with its UTC offset sampled so that
// both belong to the same instant, Julian day numbers with date validation, and the cached
// system and version record.
#include <cstdint>

#include <windows.h>

namespace ORV {

// The Julian day number of 1 January 1970, the epoch of local and UTC seconds.
constexpr uint32_t kJulianDay1970 = 2440588;

// True when day > 0, 1 <= month <= 12 and day <= the days of that month in that year
// (Gregorian leap years).
bool IsValidDate(unsigned month, unsigned day, unsigned year) noexcept;
// The Julian day number of the date, or 0 for an invalid date.
unsigned JulianDay(unsigned month, unsigned day, unsigned year) noexcept;

// Writes out[0] = the local time in seconds since the epoch (millisecond resolution) and
// out[1] = the UTC offset in seconds (UTC minus local time, a whole number of minutes), read
// until two consecutive samples agree on the offset (four samples at most). Returns the
// performance-counter value of the local-time reading (the middle of the counter reads around
// it), or the millisecond tick count when the performance counter is unavailable or counts in
// milliseconds.
int64_t SampleLocalTime(double out[2]);

// The system information (GetSystemInfo) and version record (GetVersionExW), filled once per
// process under a thread-safe one-time initialisation.
struct SystemInfo {
  SYSTEM_INFO system;
  OSVERSIONINFOW version;

  static const SystemInfo& Get();
};

}  // namespace ORV
