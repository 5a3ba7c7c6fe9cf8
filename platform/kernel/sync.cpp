// Critical sections (a futex lock word with an owner and a nesting count) and thread ids.
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

#include "kernel_internal.h"

namespace {

// Builds nested critical sections on a futex lock word and caches each thread's kernel id.
// Entering compares the owner with the calling thread: a match only raises the nesting count,
// otherwise the word is taken first and owner and count are written after. Leaving goes the other
// way, clearing the owner before the word is released. While a section is in use, owner and count
// thus change only under the held word, which is why the count needs no atomics.
thread_local DWORD t_threadId = 0;

LONG Load(LONG* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }

// A relaxed load is enough: a thread's id is stored here only by that thread, so a stale value
// cannot equal the caller's own id.
DWORD OwnerOf(CRITICAL_SECTION* cs) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(__atomic_load_n(&cs->OwningThread, __ATOMIC_RELAXED)));
}
void SetOwner(CRITICAL_SECTION* cs, DWORD tid) {
  __atomic_store_n(&cs->OwningThread, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(tid)), __ATOMIC_RELAXED);
}

// The kernel sleeps only if the word still equals `expected`, so a release just before the call is
// not missed. It can also return early, so the caller must test the word again.
void FutexWait(LONG* word, LONG expected) {
  syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void FutexWakeOne(LONG* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

bool TryLockWord(LONG* word) {
  LONG expected = 0;
  return __atomic_compare_exchange_n(word, &expected, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED);
}

// The lock word: 0 free, 1 held, 2 held and somebody may be waiting.
void LockWord(LONG* word, ULONG_PTR spins) {
  for (ULONG_PTR i = 0; i < spins; ++i) {
    if (Load(word) == 0 && TryLockWord(word)) return;
    CpuRelax();
  }
  LONG c = 0;
  if (__atomic_compare_exchange_n(word, &c, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) return;
  if (c != 2) c = __atomic_exchange_n(word, 2, __ATOMIC_ACQUIRE);
  while (c != 0) {
    FutexWait(word, 2);
    // Retakes with 2, not 1, because other threads may still be asleep; with 1 the next unlock
    // would wake nobody.
    c = __atomic_exchange_n(word, 2, __ATOMIC_ACQUIRE);
  }
}

void UnlockWord(LONG* word) {
  if (__atomic_exchange_n(word, 0, __ATOMIC_RELEASE) == 2) FutexWakeOne(word);
}

}  // namespace

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = static_cast<DWORD>(syscall(SYS_gettid));
  return t_threadId;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { InitializeCriticalSectionAndSpinCount(cs, 0); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  *cs = CRITICAL_SECTION{};
  // The platform ignores the high bit (pre-allocation of the event) of the spin count.
  cs->SpinCount = spinCount & 0x00FFFFFFu;
  return TRUE;
}

BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD flags) {
  return InitializeCriticalSectionAndSpinCount(cs, spinCount);
}

DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  DWORD old = static_cast<DWORD>(cs->SpinCount);
  cs->SpinCount = spinCount & 0x00FFFFFFu;
  return old;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = GetCurrentThreadId();
  if (OwnerOf(cs) == me) {
    ++cs->RecursionCount;
    return;
  }
  // Spinning only helps when another processor can release the lock meanwhile.
  static const bool multi = sysconf(_SC_NPROCESSORS_ONLN) > 1;
  LockWord(&cs->LockCount, multi ? cs->SpinCount : 0);
  SetOwner(cs, me);
  cs->RecursionCount = 1;
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  DWORD me = GetCurrentThreadId();
  if (OwnerOf(cs) == me) {
    ++cs->RecursionCount;
    return TRUE;
  }
  if (!TryLockWord(&cs->LockCount)) return FALSE;
  SetOwner(cs, me);
  cs->RecursionCount = 1;
  return TRUE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (OwnerOf(cs) != GetCurrentThreadId() || cs->RecursionCount <= 0) return;
  if (--cs->RecursionCount > 0) return;
  // Clearing after the unlock could wipe out the id of the next owner.
  SetOwner(cs, 0);
  UnlockWord(&cs->LockCount);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  // Nothing is allocated; the section is left in its free state.
  *cs = CRITICAL_SECTION{};
}
