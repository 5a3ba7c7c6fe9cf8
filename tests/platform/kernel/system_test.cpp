// System messages, version and system information, and the small helpers.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>

#include <climits>
#include <cstdarg>
#include <string>

#include "pl/kernel.h"
#include "pl/memory_status.h"

namespace {

// Checks message formatting, version and machine queries, memory status, processor affinity and
// small helpers against fixed texts or against what the host system says. The message tests mostly
// go through wrappers that return the formatted text or "<fail>", so a test compares one value and
// can then read GetLastError for the reason. Two tests change state that outlives a call, the
// memory status set through pl and the affinity of the process, and put it back before they end.
std::wstring SystemText(DWORD id, DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                        DWORD language = 0x400) {
  WCHAR buf[512];
  DWORD n = FormatMessageW(flags, nullptr, id, language, buf, 510, nullptr);
  if (n == 0) return L"<fail>";
  // The returned count leaves out the terminator.
  EXPECT_EQ(n, std::wstring(buf).size());
  return buf;
}

TEST(KernelMessages, SystemTexts) {
  struct Case {
    DWORD id;
    const wchar_t* text;
  };
  // An HRESULT that wraps a Win32 code gives that code's text: 0x80070005 reads like plain error
  // 5. The texts keep their closing line break.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
      {ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
      {ERROR_SHARING_VIOLATION, L"The process cannot access the file because it is being used by another process.\r\n"},
      {ERROR_DISK_FULL, L"There is not enough space on the disk.\r\n"},
      {static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), L"Access is denied.\r\n"},
      {static_cast<DWORD>(E_OUTOFMEMORY), L"Not enough memory resources are available to complete this operation.\r\n"},
      {static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n"},
      {static_cast<DWORD>(E_NOINTERFACE), L"No such interface supported\r\n"},
      {static_cast<DWORD>(STG_E_FILENOTFOUND), L"%1 could not be found.\r\n"},  // inserts stay as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    EXPECT_EQ(SystemText(c.id), c.text);
  }
  EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND, FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0x0409),
            L"The system cannot find the file specified.\r\n");
  // The width mask turns the closing line break into a single space.
  EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND,
                       FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK),
            L"The system cannot find the file specified. ");
}

TEST(KernelMessages, Failures) {
  EXPECT_EQ(SystemText(0x12345), L"<fail>");
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  EXPECT_EQ(SystemText(0xA0048203u), L"<fail>");
  EXPECT_EQ(GetLastError(), ERROR_MR_MID_NOT_FOUND);
  // The message exists, but not in this language, which is a different error from an unknown id.
  EXPECT_EQ(SystemText(ERROR_FILE_NOT_FOUND, FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, 0x0407),
            L"<fail>");
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_LANG_NOT_FOUND);
  WCHAR small[8];
  // The text has 19 units and a terminator. It is not cut to fit the 8 offered: the call fails as
  // a whole.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_ACCESS_DENIED, 0,
                           small, 8, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // An insert without arguments.
  EXPECT_EQ(SystemText(static_cast<DWORD>(STG_E_FILENOTFOUND), FORMAT_MESSAGE_FROM_SYSTEM), L"<fail>");
  // This text starts with %1. Without the ignore flag and with no arguments to take it from, the
  // call is refused.
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(KernelMessages, AllocatedBuffer) {
  LPWSTR text = nullptr;
  // With the allocate flag the buffer parameter is really the address of a pointer, hence the cast
  // of &text. The caller owns the block and releases it with LocalFree.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, ERROR_INVALID_HANDLE, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"The handle is invalid.\r\n");
  // 22 characters and the line break.
  EXPECT_EQ(n, 24u);
  // LocalFree returns null when it has freed the block.
  EXPECT_EQ(LocalFree(text), nullptr);
  // A non-null start value proves that the failed call itself clears the pointer.
  text = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x12345, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr),
            0u);
  EXPECT_EQ(text, nullptr);
}

std::wstring FromString(const wchar_t* format, const DWORD_PTR* args, DWORD extra = 0) {
  WCHAR buf[256];
  // The array flag makes the last parameter an array with one DWORD_PTR for each insert; the cast
  // to va_list only satisfies the signature.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | extra, format, 0, 0, buf, 256,
                           reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
  // A result of length 0 counts as a failure here, so a format that yields empty text cannot be
  // told from an error.
  return n ? std::wstring(buf) : L"<fail>";
}

std::wstring FromStringV(const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  WCHAR buf[256];
  // Without the array flag the call takes the address of a va_list and reads its arguments from
  // there, so va_end must come after it.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, buf, 256, &ap);
  va_end(ap);
  return n ? std::wstring(buf) : L"<fail>";
}

TEST(KernelMessages, Inserts) {
  // Strings are passed as pointers, numbers by value in the slot. The -5 is widened with its sign
  // and read back as an int by !d!.
  const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(L"list"), 7, 0xAB, reinterpret_cast<DWORD_PTR>("narrow"),
                            static_cast<DWORD_PTR>(-5)};
  struct Case {
    const wchar_t* format;
    const wchar_t* text;
  };
  // An insert without a format between exclamation marks is a wide string, and !hs! takes a narrow
  // one. The second row reads 0xAB as "00AB", then %% as a percent sign, %n as a line break and
  // the 7. %0 ends the message, so "def" is dropped.
  const Case cases[] = {
      {L"%1 has %2!d! items", L"list has 7 items"},
      {L"%3!04X!%%%n%2!u!", L"00AB%\r\n7"},
      {L"%1 and %1 again", L"list and list again"},
      {L"%4!hs!/%5!d!", L"narrow/-5"},
      {L"abc%0def", L"abc"},
      {L"tab%tx%.%!", L"tab\tx.!"},
      {L"line\r\nnext", L"line\r\nnext"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<const void*>(c.format));
    EXPECT_EQ(FromString(c.format, args), c.text);
  }
  // The format follows printf: left-aligned in six places, "list" gets two spaces.
  EXPECT_EQ(FromString(L"%1!-6s!|", args), L"list  |");
  EXPECT_EQ(FromString(L"keep %1", args, FORMAT_MESSAGE_IGNORE_INSERTS), L"keep %1");
  // The format after %1 is never closed, which fails the whole call instead of giving partial
  // text.
  EXPECT_EQ(FromString(L"broken %1!d", args), L"<fail>");
  EXPECT_EQ(FromStringV(L"%1 = %2!d!", L"x", 42), L"x = 42");
  // The system's texts take inserts too.
  WCHAR buf[128];
  const DWORD_PTR name[] = {reinterpret_cast<DWORD_PTR>(L"x.dat")};
  // The same message that is refused without arguments succeeds once the array supplies %1.
  ASSERT_GT(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
                           static_cast<DWORD>(STG_E_FILENOTFOUND), 0, buf, 128,
                           reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(name))),
            0u);
  EXPECT_EQ(std::wstring(buf), L"x.dat could not be found.\r\n");
}

TEST(KernelSystemInfo, VersionReportsWindows10) {
  OSVERSIONINFOW v{};
  // The size must be set before the call, which uses it to tell which structure it was given.
  v.dwOSVersionInfoSize = sizeof v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwMajorVersion, 10u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwBuildNumber, 19045u);
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(v.szCSDVersion[0], 0);
  // The visual-styles test: the NT platform with a major version above 5 (or exactly 5.1).
  EXPECT_TRUE(v.dwPlatformId == VER_PLATFORM_WIN32_NT &&
              (v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion == 1)));

  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The extended structure begins with the same fields, so its address can be passed as the
  // shorter type; the size field announces the rest.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 10u);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(ex.wServicePackMajor, 0);

  // A size that fits neither structure is refused.
  v.dwOSVersionInfoSize = 276;
  EXPECT_FALSE(GetVersionExW(&v));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(KernelSystemInfo, VerifyVersionInfo) {
  struct Case {
    DWORD major, minor;
    BYTE condition;
    bool holds;
  };
  // The reported version stands on the left of the comparison: VER_GREATER_EQUAL with 10.1 asks
  // whether 10.0 >= 10.1 and fails. The minor number matters only when the major numbers are
  // equal, which is why 6.9 holds.
  const Case cases[] = {
      {6, 3, VER_GREATER_EQUAL, true},  {10, 0, VER_GREATER_EQUAL, true}, {10, 1, VER_GREATER_EQUAL, false},
      {11, 0, VER_GREATER_EQUAL, false}, {6, 3, VER_LESS, false},         {5, 1, VER_GREATER, true},
      {10, 0, VER_EQUAL, true},          {6, 9, VER_GREATER_EQUAL, true},  // 10.0 is above 6.9
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << " cond " << int(c.condition));
    OSVERSIONINFOEXW want{};
    want.dwOSVersionInfoSize = sizeof want;
    want.dwMajorVersion = c.major;
    want.dwMinorVersion = c.minor;
    want.wServicePackMajor = 0;
    ULONGLONG mask = 0;
    // Each call adds the condition for one field to the mask so far, so the result has to be
    // passed on to the next.
    mask = VerSetConditionMask(mask, VER_MAJORVERSION, c.condition);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, c.condition);
    // With VER_GREATER against 5.1 the service packs are equal at 0, yet the case holds because 10
    // above 5 has already decided.
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, c.condition);
    // Clears any earlier code, so that the error read for a failed comparison belongs to this
    // call.
    SetLastError(0);
    BOOL ok = VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask);
    EXPECT_EQ(ok != FALSE, c.holds);
    if (!c.holds) {
      EXPECT_EQ(GetLastError(), ERROR_OLD_WIN_VERSION);
    }
  }
  OSVERSIONINFOEXW want{};
  want.dwOSVersionInfoSize = sizeof want;
  want.dwBuildNumber = 19045;
  EXPECT_TRUE(VerifyVersionInfoW(&want, VER_BUILDNUMBER, VerSetConditionMask(0, VER_BUILDNUMBER, VER_EQUAL)));
  // The build number is still set in the structure, but only the fields named in the type mask are
  // compared.
  want.dwPlatformId = VER_PLATFORM_WIN32_NT;
  EXPECT_TRUE(VerifyVersionInfoW(&want, VER_PLATFORMID, VerSetConditionMask(0, VER_PLATFORMID, VER_EQUAL)));
  // An empty type mask names nothing to compare. That is a bad argument, not a version that is too
  // old.
  EXPECT_FALSE(VerifyVersionInfoW(&want, 0, VerSetConditionMask(0, VER_PLATFORMID, VER_EQUAL)));
  EXPECT_EQ(GetLastError(), ERROR_BAD_ARGUMENTS);
}

TEST(KernelSystemInfo, SystemInfo) {
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwAllocationGranularity, 65536u);
  EXPECT_GE(si.dwPageSize, 4096u);
  EXPECT_GE(si.dwNumberOfProcessors, 1u);
  EXPECT_NE(si.dwActiveProcessorMask, 0u);
}

// The machine's memory status: consistent figures, a mapping the process makes shows in its free
// address space; a wrong size field fails.
TEST(KernelSystemInfo, MemoryStatusOfTheMachineAndTheAddressSpace) {
  MEMORYSTATUSEX status{};
  // The size field is input and must match exactly; one byte less is already refused.
  status.dwLength = sizeof(status) - 1;
  SetLastError(0);
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));

  status.dwLength = sizeof(status);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(status.dwLength, sizeof(status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  // The page file figures cover physical memory as well as swap, so the total cannot be below the
  // physical total.
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
  EXPECT_LE(status.ullAvailPageFile, status.ullTotalPageFile);
  EXPECT_GT(status.ullAvailVirtual, 0u);
  EXPECT_LT(status.ullAvailVirtual, status.ullTotalVirtual);
  // 1 GiB of address space reserved (not touched) is 1 GiB less free address space.
  const size_t reserved = size_t{1} << 30;
  // PROT_NONE with MAP_NORESERVE takes addresses without using memory, so the free address space
  // is the figure that should move.
  void* block = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  MEMORYSTATUSEX after{};
  after.dwLength = sizeof(after);
  ASSERT_TRUE(GlobalMemoryStatusEx(&after));
  // The figures are already in after, so the block can go before they are compared.
  munmap(block, reserved);
  // Allows 64 MiB either way for other mappings. Adding the reserved size to the later figure
  // avoids an unsigned subtraction that could wrap.
  EXPECT_LE(after.ullAvailVirtual + reserved, status.ullAvailVirtual + (64u << 20));  // others may map a little
  EXPECT_GE(after.ullAvailVirtual + reserved, status.ullAvailVirtual - (64u << 20));
}

// Tests set the status the calls answer, or make them fail; the working-set call takes only the
// current process.
TEST(KernelSystemInfo, MemoryStatusSetByTestsAndTheWorkingSet) {
  MEMORYSTATUSEX given{};
  given.ullAvailVirtual = 12345;
  given.ullTotalPhys = 678;
  // The size field of given stays 0, so the correct size checked below shows that the call does
  // not hand that field through.
  pl::SetMemoryStatus(&given);
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(status.ullAvailVirtual, 12345u);
  EXPECT_EQ(status.ullTotalPhys, 678u);
  EXPECT_EQ(status.dwLength, sizeof(status));
  // The second argument makes the calls fail. Null without it goes back to the machine's real
  // figures, which has to happen before the test ends.
  pl::SetMemoryStatus(nullptr, true);
  SetLastError(0);
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  pl::SetMemoryStatus(nullptr);
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_NE(status.ullAvailVirtual, 12345u);

  // The maximum value for both sizes is the platform's way of asking to empty the working set.
  EXPECT_TRUE(SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1)));
  SetLastError(0);
  EXPECT_FALSE(SetProcessWorkingSetSize(reinterpret_cast<HANDLE>(static_cast<intptr_t>(4)), 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(KernelSystemInfo, TheProcessAffinityIsTheProcessorsItMayRunOn) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  EXPECT_NE(process, 0u);
  // No bit may be set for the process that the system mask lacks.
  EXPECT_EQ(process & ~system, 0u);
  // Held to one processor, the process may run on that one only; the system keeps its own.
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // The process may already be confined to some processors, so the first permitted one is used
  // instead of assuming number 0.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  DWORD_PTR held = 0, heldSystem = 0;
  // The result is only stored here. An ASSERT leaves the test at once, so the old affinity is
  // restored before the result is checked.
  const BOOL ok = GetProcessAffinityMask(GetCurrentProcess(), &held, &heldSystem);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  ASSERT_TRUE(ok);
  // The mask has room for 64 processors, and a shift by 64 or more would be undefined. Processor
  // 3, for example, gives a mask of 8.
  if (first < 64) {
    EXPECT_EQ(held, DWORD_PTR{1} << first);
  }
  EXPECT_EQ(heldSystem, system);
  // Only this process's own handle is known.
  SetLastError(0);
  EXPECT_FALSE(GetProcessAffinityMask(nullptr, &process, &system));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(GetProcessAffinityMask(GetCurrentProcess(), nullptr, &system));
}

TEST(KernelHelpers, MulDiv) {
  struct Case {
    int a, b, c, result;
  };
  // Halves round away from zero: 3 / 2 gives 2 and -5 / 2 gives -3, while 960 / 72 = 13.33 gives
  // 13. A zero divisor and a result that does not fit an int both give -1. In the INT_MAX row only
  // the product overflows an int, so it has to be formed in a wider type.
  const Case cases[] = {
      {10, 96, 72, 13}, {9, 96, 72, 12},  {3, 1, 2, 2},         {-3, 1, 2, -2},           {5, -1, 2, -3},
      {1, 1, 0, -1},    {INT_MAX, 2, 1, -1}, {INT_MIN, 1, 1, INT_MIN}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
      {7, 1, -2, -4},   {0, 5, 3, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(KernelHelpers, StringCopies) {
  WCHAR buf[4] = {L'x', L'x', L'x', L'x'};
  // The count includes the terminator, so 4 leaves room for three characters. The call returns the
  // destination.
  EXPECT_EQ(lstrcpynW(buf, L"abcdef", 4), buf);
  EXPECT_EQ(std::wstring(buf), L"abc");
  lstrcpynW(buf, L"ab", 4);
  EXPECT_EQ(std::wstring(buf), L"ab");
  // With a count of 1 there is room for the terminator alone, so the buffer becomes an empty
  // string.
  lstrcpynW(buf, L"zz", 1);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(lstrlenW(L"hello"), 5);
  // A null string has length 0 instead of being read.
  EXPECT_EQ(lstrlenW(nullptr), 0);
  // No result is checked; the line only shows that the call returns.
  OutputDebugStringW(L"not shown unless PRESSORA_DEBUG_OUTPUT is set\n");
}

}  // namespace
