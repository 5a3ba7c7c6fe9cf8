// System and version information, and the kernel's small helpers.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "kernel_internal.h"
#include "pl/memory_status.h"

namespace {

// Answers questions about version, processors and memory from constants, sysconf, the scheduler
// and /proc, and adds a few string and arithmetic helpers. GetVersionExW and VerifyVersionInfoW
// share the version constants here, so they agree with each other. Memory figures are read afresh
// on each call unless SetMemoryStatus has stored a replacement or a forced failure in the
// mutex-guarded override. Processor masks cover at most 64 processors.
constexpr DWORD kMajor = 10;
constexpr DWORD kMinor = 0;
constexpr DWORD kBuild = 19045;

void FillVersion(OSVERSIONINFOW* info) {
  info->dwMajorVersion = kMajor;
  info->dwMinorVersion = kMinor;
  info->dwBuildNumber = kBuild;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
}

// 3 bits of condition per type, at the position of the type's bit.
BYTE ConditionOf(ULONGLONG mask, DWORD type) {
  // `type` must not be 0, for which __builtin_ctz is undefined. Type 4 has bit 2, so its condition
  // lies in bits 6 to 8.
  int bit = __builtin_ctz(type);
  return static_cast<BYTE>((mask >> (3 * bit)) & 7);
}

bool Compare(ULONGLONG have, ULONGLONG want, BYTE condition) {
  switch (condition) {
    case VER_EQUAL: return have == want;
    case VER_GREATER: return have > want;
    case VER_GREATER_EQUAL: return have >= want;
    case VER_LESS: return have < want;
    case VER_LESS_EQUAL: return have <= want;
    // A type that never got a condition reads as 0 and ends here, so its check fails.
    default: return false;
  }
}

// The mask of the first 64 processors in `set`.
DWORD_PTR MaskOf(const cpu_set_t& set) {
  DWORD_PTR mask = 0;
  for (unsigned cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= DWORD_PTR{1} << cpu;
  return mask;
}

DWORD_PTR OnlineMask() {
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (cpus < 1) cpus = 1;
  if (cpus > 64) cpus = 64;
  // Shifting a 64-bit value by 64 is undefined, hence the separate case. Four processors give (1
  // << 4) - 1 = 0xF.
  return cpus == 64 ? ~DWORD_PTR{0} : ((DWORD_PTR{1} << cpus) - 1);
}

}  // namespace

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask) {
  if (process != GetCurrentProcess()) return pl::kernel::Fail(ERROR_INVALID_HANDLE);
  if (!processMask || !systemMask) return pl::kernel::Fail(ERROR_NOACCESS);
  // The process's mask is its first thread's: the one a thread started without a mask of its
  // own inherits (taskset, a container's processor set).
  cpu_set_t set;
  CPU_ZERO(&set);
  DWORD_PTR mask = 0;
  // If the call fails the mask stays 0 and the online mask takes its place below.
  if (sched_getaffinity(getpid(), sizeof set, &set) == 0) mask = MaskOf(set);
  // The system mask later absorbs the process mask, so the process mask is a subset of it even
  // when its processor numbers exceed the online count: online 0x3 and process 0x10 give 0x13.
  const DWORD_PTR online = OnlineMask();
  // A set beyond the first 64 processors counts as all of those the system has.
  *processMask = mask != 0 ? mask : online;
  *systemMask = online | *processMask;
  return TRUE;
}

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
#if defined(__aarch64__)
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
#else
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwProcessorType = PROCESSOR_AMD_X8664;
#endif
  long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFEFFFFull));
  info->dwActiveProcessorMask = OnlineMask();
  // Counted from the mask, so the two fields agree and the number stops at 64.
  info->dwNumberOfProcessors = static_cast<DWORD>(__builtin_popcountll(info->dwActiveProcessorMask));
  info->dwAllocationGranularity = 65536;
  info->wProcessorLevel = 6;
}

namespace {

// `fails` wins over `status`; with neither set the real figures are used. `mutex` guards both.
struct MemoryOverride {
  std::mutex mutex;
  std::optional<MEMORYSTATUSEX> status;
  bool fails = false;
};

MemoryOverride& Override() {
  static MemoryOverride* override = new MemoryOverride;  // never destroyed: read at any exit
  return *override;
}

// A "Name:   value kB" line of a /proc file, in bytes; nothing when it is not there.
std::optional<DWORDLONG> ProcValue(const char* file, const std::string& name) {
  std::ifstream in(file);
  std::string key;
  // Each round takes the first word of a line and drops the rest, so a name matches only at a line
  // start. "SwapFree: 2 kB" gives 2048.
  while (in >> key) {
    unsigned long long value = 0;
    if (key == name + ":" && in >> value) return static_cast<DWORDLONG>(value) * 1024u;
    in.ignore(1 << 20, '\n');
  }
  return std::nullopt;
}

}  // namespace

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  // The caller must fill in dwLength before the call.
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) return pl::kernel::Fail(ERROR_INVALID_PARAMETER);
  {
    MemoryOverride& o = Override();
    // The lock ends with this block, so the /proc reads below run without it.
    std::lock_guard<std::mutex> lock(o.mutex);
    if (o.fails) return pl::kernel::Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (o.status) {
      *status = *o.status;
      // The stored replacement may carry another length, so the right one is put back.
      status->dwLength = sizeof(MEMORYSTATUSEX);
      return TRUE;
    }
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  const DWORDLONG totalPhys = pages > 0 && page > 0 ? static_cast<DWORDLONG>(pages) * static_cast<DWORDLONG>(page) : 0;
  // The cap keeps available memory from exceeding the total; otherwise the unsigned subtraction
  // for the load would wrap.
  const DWORDLONG availPhys = std::min(totalPhys, ProcValue("/proc/meminfo", "MemAvailable").value_or(0));
  const DWORDLONG swapTotal = ProcValue("/proc/meminfo", "SwapTotal").value_or(0);
  const DWORDLONG swapFree = std::min(swapTotal, ProcValue("/proc/meminfo", "SwapFree").value_or(0));
  // The user address space of x86-64 and AArch64 (47 bits), or the process's limit.
  DWORDLONG totalVirtual = 1ull << 47;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    totalVirtual = std::min<DWORDLONG>(totalVirtual, limit.rlim_cur);
  const DWORDLONG mapped = ProcValue("/proc/self/status", "VmSize").value_or(0);
  *status = MEMORYSTATUSEX{};
  status->dwLength = sizeof(MEMORYSTATUSEX);
  // A total of 8000 with 2000 available gives 6000 * 100 / 8000 = 75. An unknown total gives 0
  // instead of a division by zero.
  status->dwMemoryLoad = totalPhys ? static_cast<DWORD>((totalPhys - availPhys) * 100 / totalPhys) : 0;
  status->ullTotalPhys = totalPhys;
  status->ullAvailPhys = availPhys;
  status->ullTotalPageFile = totalPhys + swapTotal;
  status->ullAvailPageFile = availPhys + swapFree;
  status->ullTotalVirtual = totalVirtual;
  status->ullAvailVirtual = mapped < totalVirtual ? totalVirtual - mapped : 0;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

// The two sizes have no effect; only the handle is checked.
BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T, SIZE_T) {
  if (process != GetCurrentProcess()) return pl::kernel::Fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

// The struct is copied, so the caller need not keep it. Null with `fails` false brings back the
// real figures.
void pl::SetMemoryStatus(const MEMORYSTATUSEX* status, bool fails) {
  MemoryOverride& o = Override();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.fails = fails;
  if (status)
    o.status = *status;
  else
    o.status.reset();
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info) return pl::kernel::Fail(ERROR_NOACCESS);
  // The size set by the caller selects the layout. The longer struct begins with the same fields,
  // so FillVersion serves both.
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    FillVersion(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
    return TRUE;
  }
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOW)) {
    FillVersion(info);
    return TRUE;
  }
  return pl::kernel::Fail(ERROR_INSUFFICIENT_BUFFER);
}

ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition) {
  if (typeMask == 0) return conditionMask;
  condition &= 7;
  // Every type bit set in the low eight gets the same condition. Its old three bits are cleared
  // first, so a repeated call replaces the condition instead of mixing both. Type 2 with condition
  // 3 stores 3 << 3 = 24.
  for (int bit = 0; bit < 8; ++bit) {
    if (typeMask & (1u << bit)) {
      conditionMask &= ~(ULONGLONG{7} << (3 * bit));
      conditionMask |= static_cast<ULONGLONG>(condition) << (3 * bit);
    }
  }
  return conditionMask;
}

BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask) {
  if (!info || typeMask == 0 || conditionMask == 0) return pl::kernel::Fail(ERROR_BAD_ARGUMENTS);
  bool ok = true;
  // The version hierarchy: major, minor, service-pack major, service-pack minor compared as one
  // number with the condition of the most significant part asked for.
  static constexpr DWORD kParts[4] = {VER_MAJORVERSION, VER_MINORVERSION, VER_SERVICEPACKMAJOR, VER_SERVICEPACKMINOR};
  const ULONGLONG have[4] = {kMajor, kMinor, 0, 0};
  const ULONGLONG want[4] = {info->dwMajorVersion, info->dwMinorVersion, info->wServicePackMajor,
                             info->wServicePackMinor};
  int first = -1;
  for (int i = 0; i < 4; ++i)
    if (typeMask & kParts[i]) {
      first = i;
      break;
    }
  if (first >= 0) {
    // Only this condition counts for the whole hierarchy; those set for lower parts are not read.
    BYTE condition = ConditionOf(conditionMask, kParts[first]);
    int cmp = 0;
    for (int i = first; i < 4 && cmp == 0; ++i) {
      if (!(typeMask & kParts[i])) continue;
      if (have[i] != want[i]) cmp = have[i] < want[i] ? -1 : 1;
    }
    // cmp + 1 turns -1, 0, 1 into 0, 1, 2, which an unsigned comparison with 1 can order. Asking
    // for at least 10.1: major ties, minor 0 is below 1, cmp is -1, and 0 >= 1 is false.
    ok = Compare(static_cast<ULONGLONG>(cmp + 1), 1, condition);
  }
  if (ok && (typeMask & VER_BUILDNUMBER)) ok = Compare(kBuild, info->dwBuildNumber, ConditionOf(conditionMask, VER_BUILDNUMBER));
  if (ok && (typeMask & VER_PLATFORMID))
    ok = Compare(VER_PLATFORM_WIN32_NT, info->dwPlatformId, ConditionOf(conditionMask, VER_PLATFORMID));
  if (ok && (typeMask & VER_PRODUCT_TYPE))
    ok = Compare(VER_NT_WORKSTATION, info->wProductType, ConditionOf(conditionMask, VER_PRODUCT_TYPE));
  if (ok && (typeMask & VER_SUITENAME)) {
    BYTE condition = ConditionOf(conditionMask, VER_SUITENAME);
    // Suites are bit sets, not ordered values: VER_AND needs all requested bits present, VER_OR at
    // least one.
    WORD suites = VER_SUITE_SINGLEUSERTS;
    if (condition == VER_AND)
      ok = (suites & info->wSuiteMask) == info->wSuiteMask;
    else if (condition == VER_OR)
      ok = (suites & info->wSuiteMask) != 0;
    else
      ok = false;
  }
  if (!ok) return pl::kernel::Fail(ERROR_OLD_WIN_VERSION);
  return TRUE;
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // The product of two 32-bit values fits in 64 bits, so only the quotient can overflow.
  long long p = static_cast<long long>(number) * numerator;
  bool negative = (p < 0) != (denominator < 0);
  // Magnitudes are unsigned because the lowest negative value has no positive counterpart in its
  // signed type.
  unsigned long long up = p < 0 ? 0ull - static_cast<unsigned long long>(p) : static_cast<unsigned long long>(p);
  unsigned long long ud = denominator < 0 ? 0ull - static_cast<unsigned long long>(static_cast<long long>(denominator))
                                          : static_cast<unsigned long long>(denominator);
  // Adding half the divisor rounds halves away from zero: 5 * 1 / 2 gives (5 + 1) / 2 = 3, and -5
  // gives -3.
  unsigned long long q = (up + ud / 2) / ud;
  if (negative) {
    // The negative side reaches one further than the positive. The overflow result -1 can also be
    // a genuine quotient.
    if (q > 2147483648ull) return -1;
    return static_cast<int>(-static_cast<long long>(q));
  }
  if (q > 2147483647ull) return -1;
  return static_cast<int>(q);
}

int lstrlenW(LPCWSTR text) { return text ? static_cast<int>(std::wcslen(text)) : 0; }

LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int maxLength) {
  // maxLength includes the terminator: 4 copies at most three characters. With no room, `dest` is
  // left untouched.
  if (!dest || maxLength <= 0) return dest;
  int i = 0;
  if (src)
    for (; i < maxLength - 1 && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return dest;
}

void OutputDebugStringW(LPCWSTR text) {
  // The variable is read once, on the first call; later changes to it have no effect.
  static const bool enabled = [] {
    const char* v = std::getenv("PRESSORA_DEBUG_OUTPUT");
    return v && *v;
  }();
  if (!enabled || !text) return;
  std::string bytes;
  pl::kernel::EncodeUtf8(text, std::wcslen(text), bytes);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}
