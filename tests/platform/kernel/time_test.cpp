// The clock: virtual time, wall time and time zone, FILETIME / SYSTEMTIME conversions.
#include <gtest/gtest.h>

#include "pl/regional.h"

namespace {

// Tests the clock functions, mostly on a virtual clock that the test moves by hand, so exact times
// can be expected. The clock mode, wall clock, time zone and counter frequency are shared by the
// whole process, so SetUp switches to virtual time and TearDown puts all four back. Later tests
// rely on that: one expects the fixed starting time, another the default frequency, and the last
// one runs without the fixture and needs the real clock. The St, Ticks and ExpectTime helpers
// build, flatten and compare the time structures.
class KernelTime : public testing::Test {
 protected:
  void SetUp() override { pl::SetVirtualClock(true); }
  void TearDown() override {
    pl::SetVirtualClock(false);
    pl::ResetWallClock();
    pl::UseSystemTimeZone();
    pl::SetPerformanceFrequency(10000000);
  }
};

// Does no range checks, so the tests can also build impossible dates. The day of the week stays 0,
// which is why ExpectTime takes it separately.
SYSTEMTIME St(int y, int mo, int d, int h, int mi, int s, int ms) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

// Joins the halves into one count of 100 ns units. The cast has to come before the shift, since
// shifting a 32-bit value by 32 is undefined.
uint64_t Ticks(const FILETIME& f) { return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime; }

void ExpectTime(const SYSTEMTIME& got, const SYSTEMTIME& want, int dayOfWeek) {
  EXPECT_EQ(got.wYear, want.wYear);
  EXPECT_EQ(got.wMonth, want.wMonth);
  EXPECT_EQ(got.wDay, want.wDay);
  EXPECT_EQ(got.wHour, want.wHour);
  EXPECT_EQ(got.wMinute, want.wMinute);
  EXPECT_EQ(got.wSecond, want.wSecond);
  EXPECT_EQ(got.wMilliseconds, want.wMilliseconds);
  EXPECT_EQ(got.wDayOfWeek, dayOfWeek);
}

TEST_F(KernelTime, VirtualClockMovesOnlyWhenAdvanced) {
  DWORD t0 = GetTickCount();
  ULONGLONG t64 = GetTickCount64();
  LARGE_INTEGER f{}, c0{}, c1{};
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 10000000);
  ASSERT_TRUE(QueryPerformanceCounter(&c0));
  EXPECT_EQ(GetTickCount(), t0);
  pl::AdvanceClock(1500);
  EXPECT_EQ(GetTickCount(), t0 + 1500);
  EXPECT_EQ(GetTickCount64(), t64 + 1500);
  EXPECT_EQ(pl::ClockNowMs(), t64 + 1500);
  ASSERT_TRUE(QueryPerformanceCounter(&c1));
  // At 10,000,000 counts a second one millisecond is 10,000 counts, so 1500 ms must move the
  // counter by 15,000,000.
  EXPECT_EQ(c1.QuadPart - c0.QuadPart, 1500 * 10000);
  // Sleeping moves virtual time instead of waiting.
  Sleep(250);
  EXPECT_EQ(GetTickCount(), t0 + 1750);
}

TEST_F(KernelTime, PerformanceFrequencyCanBeSet) {
  pl::SetPerformanceFrequency(1000);
  LARGE_INTEGER f{}, c{};
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 1000);
  ASSERT_TRUE(QueryPerformanceCounter(&c));
  EXPECT_EQ(static_cast<ULONGLONG>(c.QuadPart), GetTickCount64()) << "a 1000 Hz counter counts milliseconds";
  // Zero stands for a machine without a counter: both calls must then fail.
  pl::SetPerformanceFrequency(0);
  EXPECT_FALSE(QueryPerformanceFrequency(&f));
  EXPECT_FALSE(QueryPerformanceCounter(&c));
}

TEST_F(KernelTime, WallClockAndTimeZone) {
  pl::SetTimeZone(-60);  // one hour east of UTC
  ASSERT_TRUE(pl::SetLocalTime(St(2024, 3, 10, 12, 34, 56, 789)));
  SYSTEMTIME local{}, utc{};
  GetLocalTime(&local);
  GetSystemTime(&utc);
  ExpectTime(local, St(2024, 3, 10, 12, 34, 56, 789), 0);
  ExpectTime(utc, St(2024, 3, 10, 11, 34, 56, 789), 0);
  // Setting the time fixes a starting point and the clock runs on from it: 30 minutes after
  // 12:34:56.789 is 13:04:56.789.
  pl::AdvanceClock(30 * 60 * 1000);
  GetLocalTime(&local);
  ExpectTime(local, St(2024, 3, 10, 13, 4, 56, 789), 0);

  // Across the end of a year.
  ASSERT_TRUE(pl::SetLocalTime(St(2024, 12, 31, 23, 59, 59, 500)));
  pl::AdvanceClock(1000);
  GetLocalTime(&local);
  // The zones are now in different years: local time is Wednesday 1 January 2025, while UTC, an
  // hour behind, is still Tuesday 31 December.
  ExpectTime(local, St(2025, 1, 1, 0, 0, 0, 500), 3);
  GetSystemTime(&utc);
  ExpectTime(utc, St(2024, 12, 31, 23, 0, 0, 500), 2);

  TIME_ZONE_INFORMATION tz{};
  EXPECT_EQ(GetTimeZoneInformation(&tz), TIME_ZONE_ID_UNKNOWN);
  EXPECT_EQ(tz.Bias, -60);

  FILETIME now{}, localFt{}, back{};
  GetSystemTimeAsFileTime(&now);
  ASSERT_TRUE(FileTimeToLocalFileTime(&now, &localFt));
  // One hour is 3600 seconds of 10,000,000 units, and local time east of UTC is the larger value.
  EXPECT_EQ(Ticks(localFt) - Ticks(now), 3600ull * 10000000);
  ASSERT_TRUE(LocalFileTimeToFileTime(&localFt, &back));
  EXPECT_EQ(Ticks(back), Ticks(now));

  EXPECT_FALSE(pl::SetLocalTime(St(2024, 2, 30, 0, 0, 0, 0)));
}

TEST_F(KernelTime, VirtualWallClockStartsAtAFixedTime) {
  pl::SetTimeZone(0);
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  // Sets no time first, so this holds as long as the wall clock is in its reset state and nothing
  // has advanced it.
  ExpectTime(utc, St(2024, 1, 1, 12, 0, 0, 0), 1);
}

TEST_F(KernelTime, FileTimeConversions) {
  struct Case {
    SYSTEMTIME st;
    uint64_t ticks;
    int dayOfWeek;
  };
  // Ticks count from the start of 1601, so the first row is zero. The row with 1 ms ends in 10000
  // because a millisecond is 10,000 ticks.
  const Case cases[] = {
      {St(1601, 1, 1, 0, 0, 0, 0), 0, 1},
      {St(1970, 1, 1, 0, 0, 0, 0), 116444736000000000ull, 4},
      {St(2000, 2, 29, 12, 0, 0, 0), 125962992000000000ull, 2},
      {St(2024, 1, 1, 0, 0, 0, 1), 133485408000010000ull, 1},
      {St(30827, 12, 31, 23, 59, 59, 999), 0x7FFF35F4F06C58F0ull, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.st.wYear);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    EXPECT_EQ(Ticks(ft), c.ticks);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    // The input had 0 as its day of the week, so the right day here must have been worked out from
    // the date.
    ExpectTime(back, c.st, c.dayOfWeek);
  }
  // Each entry breaks one rule: 29 February in a common year, month 13, day 0, hour 24, a year
  // before 1601, and 1000 milliseconds.
  const SYSTEMTIME invalid[] = {St(2023, 2, 29, 0, 0, 0, 0), St(2024, 13, 1, 0, 0, 0, 0), St(2024, 1, 0, 0, 0, 0, 0),
                                St(2024, 1, 1, 24, 0, 0, 0), St(1600, 12, 31, 0, 0, 0, 0), St(2024, 1, 1, 0, 0, 0, 1000)};
  for (const SYSTEMTIME& st : invalid) {
    FILETIME ft{};
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The low half comes first in the initialiser, so this sets the top bit of the 64-bit value,
  // which is out of range for a conversion.
  FILETIME huge{0, 0x80000000u};
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
  // The values are 1 and 2^32. Comparing the low halves first would give the wrong order.
  FILETIME a{1, 0}, b{0, 1};
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST(KernelRealTime, RealClockAdvances) {
  ASSERT_FALSE(pl::IsVirtualClock());
  ULONGLONG t0 = GetTickCount64();
  Sleep(20);
  // Checks a lower bound alone, because a real sleep may last longer than asked.
  EXPECT_GE(GetTickCount64(), t0 + 20);
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  SYSTEMTIME st{};
  ASSERT_TRUE(FileTimeToSystemTime(&now, &st));
  EXPECT_GE(st.wYear, 2024);
}

}  // namespace
