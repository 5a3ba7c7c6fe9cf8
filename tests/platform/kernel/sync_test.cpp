// Interlocked operations and critical sections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pl/kernel.h"

namespace {

// Checks the interlocked operations, critical sections and thread and process ids, first by exact
// return values on one thread and then with several threads competing. Threads are joined before
// the final results are read, so those reads need no further synchronization. Each critical
// section lives within one test or one loop turn and is deleted only when no thread uses it any
// more.
TEST(KernelSync, InterlockedResults) {
  LONG v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  // Increment and decrement return the new value, the exchange calls the old one: v goes from 5 to
  // 9 to 12 while the results are 5 and 9.
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
  EXPECT_EQ(v, 12);
  // The new value comes before the comparand. The result is the value found, so an exchange took
  // place exactly when it equals the comparand.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12) << "no exchange when the comparand differs";
  EXPECT_EQ(v, 12);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
  EXPECT_EQ(v, 1);
  LONG min = INT32_MIN;
  EXPECT_EQ(InterlockedDecrement(&min), INT32_MAX) << "wraps like the platform's";

  // Starts above 32 bits, so an operation that worked on the low half only would show.
  LONGLONG w = 0x100000000LL;
  EXPECT_EQ(InterlockedIncrement64(&w), 0x100000001LL);
  EXPECT_EQ(InterlockedDecrement64(&w), 0x100000000LL);
  EXPECT_EQ(InterlockedExchange64(&w, -1), 0x100000000LL);
  EXPECT_EQ(InterlockedExchangeAdd64(&w, 2), -1);
  EXPECT_EQ(InterlockedCompareExchange64(&w, 7, 1), 1);
  EXPECT_EQ(w, 7);

  int a = 0, b = 0;
  PVOID p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  // The pointer holds &b by now, so the comparand &a does not match and it stays.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
  EXPECT_EQ(p, &b);
}

TEST(KernelSync, InterlockedIncrementsFromManyThreads) {
  LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // A plain increment could lose updates when two threads read the same old value, and the
      // total would fall below 4 * 20000.
      for (int i = 0; i < 20000; ++i) InterlockedIncrement(&counter);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

TEST(KernelSync, CriticalSectionIsRecursiveForItsOwner) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // The attempt needs a thread of its own, since the owner would always get in. It leaves again on
  // success, so asking does not change the state.
  auto otherTries = [&] {
    BOOL got = FALSE;
    std::thread([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    }).join();
    return got != FALSE;
  };
  EXPECT_FALSE(otherTries());
  // Another thread leaving does not release it.
  std::thread([&] { LeaveCriticalSection(&cs); }).join();
  EXPECT_FALSE(otherTries());
  // Three entries are open, because the successful try counts like an enter, so three leaves are
  // needed.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherTries()) << "still held once";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherTries());
  DeleteCriticalSection(&cs);
}

TEST(KernelSync, CriticalSectionExcludesOtherThreads) {
  // Covers waiting without spinning as well as spinning first.
  for (DWORD spin : {0u, 4000u}) {
    CRITICAL_SECTION cs;
    InitializeCriticalSectionEx(&cs, spin, 0);
    long counter = 0;  // not atomic: only the section protects it
    std::atomic<int> inside{0};
    bool overlap = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < 5000; ++i) {
          EnterCriticalSection(&cs);
          EnterCriticalSection(&cs);
          // A non-zero count before the addition means that another thread is inside at the same
          // moment.
          if (inside.fetch_add(1) != 0) overlap = true;
          ++counter;
          // Gives up the processor while holding the section, so that other threads run into it.
          if (i % 1000 == 0) Sleep(0);
          inside.fetch_sub(1);
          LeaveCriticalSection(&cs);
          LeaveCriticalSection(&cs);
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlap);
    EXPECT_EQ(counter, 20000);
    DeleteCriticalSection(&cs);
  }
}

TEST(KernelSync, BlockedThreadWakesWhenTheOwnerLeaves) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    EnterCriticalSection(&cs);
    entered = true;
    LeaveCriticalSection(&cs);
  });
  // Gives the waiter time to block. If it starts later than that, the check below still holds, so
  // slow machines cause no false failure.
  usleep(20000);
  EXPECT_FALSE(entered);
  LeaveCriticalSection(&cs);
  // If leaving did not wake the waiter, the test would hang here.
  waiter.join();
  EXPECT_TRUE(entered);
  // The call returns the previous spin count, which is 0 after the plain initialization.
  EXPECT_EQ(SetCriticalSectionSpinCount(&cs, 100), 0u);
  DeleteCriticalSection(&cs);
}

TEST(KernelSync, ThreadAndProcessIds) {
  DWORD main = GetCurrentThreadId();
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(main, 0u);
  EXPECT_NE(other, main);
  EXPECT_EQ(GetCurrentThreadId(), main);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

}  // namespace
