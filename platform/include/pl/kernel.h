#pragma once
// Win32 kernel services of the platform: last error, handles, interlocked operations, critical
// sections, files and temporary files, modules, code pages, system messages, time, system and
// version information, and locale information.
//
// Paths are Linux paths held in WCHAR (converted to and from the file system with UTF-8); the
// separator is '/'. Every byte count of text is units * sizeof(WCHAR); WCHAR is 32-bit, so a
// "wide" string in these functions is a string of WCHAR units (see pl/utf16.h for how WCHAR text
// relates to UTF-16 byte formats).
//
// Test and automation hooks of this area (regional settings, the clock, the table of stand-in
// system libraries) are in pl/regional.h.
#include <cstdarg>

#include "pl/export.h"
#include "pl/winerror.h"
#include "pl/wintypes.h"

// ---------------------------------------------------------------------------------------------
// Last error, handles, memory

PLAPI DWORD GetLastError();
PLAPI void SetLastError(DWORD error);

// Closes a kernel handle (a file). A handle that was already closed fails with
// ERROR_INVALID_HANDLE: handle values carry a generation and are not reused immediately.
PLAPI BOOL CloseHandle(HANDLE handle);

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;
PLAPI HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// Frees memory from LocalAlloc (and the buffers FormatMessageW allocates). Returns null.
PLAPI HLOCAL LocalFree(HLOCAL mem);

// Global memory blocks (platform/kernel/global.cpp). A GMEM_FIXED block's handle is its address;
// a GMEM_MOVEABLE block's handle is a value of its own (never an address, never reused) that
// GlobalLock turns into the address, counting locks. Blocks never actually move. GlobalFree frees
// a block even while it is locked and returns null; for anything that is not a live block it
// returns the handle with ERROR_INVALID_HANDLE. A moveable block of size 0 has no memory:
// GlobalLock gives null for it.
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_NOCOMPACT = 0x0010;
constexpr UINT GMEM_NODISCARD = 0x0020;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DISCARDABLE = 0x0100;
constexpr UINT GMEM_NOT_BANKED = 0x1000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

PLAPI HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// GMEM_MOVEABLE lets a fixed block's address change (here it keeps its handle only when the
// size fits); GMEM_ZEROINIT clears the bytes added; GMEM_MODIFY changes nothing but flags.
PLAPI HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
// The block's address (and one more lock for a moveable block); null with ERROR_INVALID_HANDLE
// for a handle that is not a live block.
PLAPI LPVOID GlobalLock(HGLOBAL mem);
// One lock less. Nonzero while locks remain; FALSE with NO_ERROR when the last lock goes,
// FALSE with ERROR_NOT_LOCKED when there was none. Fixed blocks answer TRUE.
PLAPI BOOL GlobalUnlock(HGLOBAL mem);
// The size asked for, 0 (ERROR_INVALID_HANDLE) for anything else.
PLAPI SIZE_T GlobalSize(HGLOBAL mem);
// GMEM_MOVEABLE or GMEM_FIXED with the lock count in the low byte; GMEM_INVALID_HANDLE else.
PLAPI UINT GlobalFlags(HGLOBAL mem);
// The handle of the block at a block's address; null (ERROR_INVALID_HANDLE) for other addresses.
PLAPI HGLOBAL GlobalHandle(LPCVOID mem);
PLAPI HGLOBAL GlobalFree(HGLOBAL mem);

// ---------------------------------------------------------------------------------------------
// Interlocked operations: full barriers; Increment/Decrement return the new value, Exchange,
// CompareExchange and ExchangeAdd the previous one.

inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedExchange64(LONGLONG volatile* p, LONGLONG v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* p, LONGLONG v) {
  return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* p, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v) {
  return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

// ---------------------------------------------------------------------------------------------
// Critical sections: recursive for the owning thread, spinning up to the spin count before
// blocking. The fields keep the platform's names but their meaning is this implementation's:
// LockCount is the lock word (0 free, 1 held, 2 held with waiters), OwningThread the owner's
// thread id, RecursionCount the owner's nesting depth. A zero-filled section is a valid free one.

struct CRITICAL_SECTION {
  void* DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

PLAPI void InitializeCriticalSection(LPCRITICAL_SECTION cs);
PLAPI BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
PLAPI BOOL InitializeCriticalSectionEx(LPCRITICAL_SECTION cs, DWORD spinCount, DWORD flags);
PLAPI DWORD SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
PLAPI void EnterCriticalSection(LPCRITICAL_SECTION cs);
PLAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
// Leaving a section the calling thread does not own does nothing.
PLAPI void LeaveCriticalSection(LPCRITICAL_SECTION cs);
PLAPI void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// ---------------------------------------------------------------------------------------------
// Threads and processes

constexpr DWORD INFINITE = 0xFFFFFFFFu;
PLAPI DWORD GetCurrentThreadId();
PLAPI DWORD GetCurrentProcessId();
// The pseudo-handle of the calling process ((HANDLE)-1), good for the calls that take one.
PLAPI HANDLE GetCurrentProcess();
// The processors (of the first 64) the process may run on, and those the system has online.
// Only the calling process's handle is known here; any other is ERROR_INVALID_HANDLE.
PLAPI BOOL GetProcessAffinityMask(HANDLE process, PDWORD_PTR processMask, PDWORD_PTR systemMask);
// Waits `ms` milliseconds (0 yields). Under the virtual clock (pl/regional.h) it advances the
// clock instead of waiting; Sleep(INFINITE) under the virtual clock ends the process with a
// message, since nothing could ever wake it.
PLAPI void Sleep(DWORD ms);

// ---------------------------------------------------------------------------------------------
// Files

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;
constexpr DWORD DELETE = 0x00010000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;
constexpr DWORD FILE_FLAG_POSIX_SEMANTICS = 0x01000000u;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000u;
constexpr DWORD FILE_FLAG_OPEN_NO_RECALL = 0x00100000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Opens or creates a file. Sharing between handles of this process follows the platform: an
// open whose access or share mode conflicts with an existing handle of the same file fails with
// ERROR_SHARING_VIOLATION. FILE_FLAG_DELETE_ON_CLOSE removes the file when its last handle is
// closed (and asks FILE_SHARE_DELETE of every later open); such files, and files opened with
// FILE_ATTRIBUTE_TEMPORARY, are never opened through a symbolic link and are created with
// owner-only permissions. FILE_FLAG_OVERLAPPED is not supported (ERROR_NOT_SUPPORTED);
// directories open only with FILE_FLAG_BACKUP_SEMANTICS.
PLAPI HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                         LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                         DWORD flagsAndAttributes, HANDLE templateFile);
// Synchronous reads and writes at the handle's file pointer; `overlapped` must be null. A range
// locked through another handle (LockFile) fails with ERROR_LOCK_VIOLATION. A full disk fails
// with ERROR_DISK_FULL, reporting the bytes that were written.
PLAPI BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
PLAPI BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                     LPOVERLAPPED overlapped);
PLAPI BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod);
PLAPI BOOL SetEndOfFile(HANDLE file);
PLAPI BOOL FlushFileBuffers(HANDLE file);
PLAPI BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
PLAPI BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);
// Exclusive byte-range locks with the platform's rules: a range that overlaps a lock held by any
// handle (this one included) fails with ERROR_LOCK_VIOLATION; UnlockFile must name a locked
// range exactly (else ERROR_NOT_LOCKED); closing a handle drops its locks. Other processes see
// the locks as open-file-description record locks.
PLAPI BOOL LockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh);
PLAPI BOOL UnlockFile(HANDLE file, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh);

// $TMPDIR (when it is an absolute path) or /tmp, with a trailing '/'. Returns the length without
// the terminator, or the size needed (terminator included) when the buffer is too small.
PLAPI DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// unique == 0: creates a new empty file <path>/<prefix up to 3 units><16 random hex digits>.TMP
// exclusively with owner-only permissions (never through a link; a name that exists is never
// reused) and returns a nonzero number; the buffer must hold MAX_PATH units. unique != 0: only
// forms <path>/<prefix><4 hex digits of unique>.TMP and returns unique.
PLAPI UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName);
// Lexical full path: relative names are taken from the current directory; "." and ".." and
// repeated separators are resolved without touching the file system.
PLAPI DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
// The last path component may hold the wildcards '*' and '?' (matched without regard to ASCII
// case); "." and ".." are reported like the platform does for a directory search.
PLAPI HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
PLAPI BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW findData);
PLAPI BOOL FindClose(HANDLE find);
PLAPI BOOL DeleteFileW(LPCWSTR fileName);

// ---------------------------------------------------------------------------------------------
// Modules. HMODULE is the load base of an image (as dladdr reports it). Names without a '/' are
// first looked up, without regard to case and with ".dll" added when there is no extension, in
// the table of stand-in system libraries (uxtheme.dll, shcore.dll, ...; see pl/regional.h), then
// beside the executable.

using FARPROC = INT_PTR (*)();
PLAPI HMODULE LoadLibraryW(LPCWSTR fileName);
PLAPI BOOL FreeLibrary(HMODULE module);
// Only the module's own symbols are found, as with the platform's export tables; ordinals are
// not supported.
PLAPI FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// null: the main executable.
PLAPI HMODULE GetModuleHandleW(LPCWSTR moduleName);
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;
PLAPI BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// null: the main executable. A name longer than the buffer is cut to size - 1 units, terminated,
// and the call returns `size` with ERROR_INSUFFICIENT_BUFFER.
PLAPI DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
PLAPI BOOL DisableThreadLibraryCalls(HMODULE module);

// ---------------------------------------------------------------------------------------------
// Code pages. The ANSI code page is 1252 (all 256 bytes defined: the five bytes 1252 leaves
// unassigned map to U+0081, U+008D, U+008F, U+0090 and U+009D). The wide side is WCHAR text:
// WCHAR values are code points, except that a high surrogate directly followed by a low one is
// read as the pair it would be in UTF-16 (pl/utf16.h).
//
// UTF-8 input: an invalid sequence (overlong, surrogate, above U+10FFFF, truncated, stray
// continuation byte) becomes one U+FFFD per maximal invalid subpart, or fails with
// ERROR_NO_UNICODE_TRANSLATION under MB_ERR_INVALID_CHARS. UTF-8 output: a lone surrogate or a
// value above U+10FFFF becomes U+FFFD, or fails under WC_ERR_INVALID_CHARS.
// 1252 output: characters without a byte become the default character ('?' or the first byte
// of `defaultChar`) and set *usedDefaultChar; without WC_NO_BEST_FIT_CHARS the C1 controls,
// Latin Extended-A letters (to their base letter) and full-width ASCII forms are mapped to
// their closest byte first.
// Supported code pages: CP_ACP, CP_THREAD_ACP and 1252 (all 1252), CP_UTF8; others fail with
// ERROR_INVALID_PARAMETER.

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_COMPOSITE = 0x2;
constexpr DWORD MB_USEGLYPHCHARS = 0x4;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

constexpr DWORD WC_COMPOSITECHECK = 0x200;
constexpr DWORD WC_DISCARDNS = 0x10;
constexpr DWORD WC_SEPCHARS = 0x20;
constexpr DWORD WC_DEFAULTCHAR = 0x40;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// A length of -1 means "up to and including the terminator"; an output size of 0 asks for the
// size needed. Too small an output fails with ERROR_INSUFFICIENT_BUFFER.
PLAPI int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                              LPWSTR wide, int wideLength);
PLAPI int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                              int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar);
PLAPI UINT GetACP();
PLAPI UINT GetOEMCP();
PLAPI BOOL IsValidCodePage(UINT codePage);

// ---------------------------------------------------------------------------------------------
// System messages

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// English system texts for the Win32 error codes and HRESULTs of pl/winerror.h (each ends with
// CR LF, as the platform's do; an HRESULT of facility 7 has the text of its Win32 code). An
// unknown id fails with ERROR_MR_MID_NOT_FOUND; a language other than neutral, the user or
// system default, or English fails with ERROR_RESOURCE_LANG_NOT_FOUND. Inserts: %1 to %99 with
// an optional !printf-format! (default !s!, a WCHAR string; !hs! a narrow one), %n, %0, %%, %t,
// %r, "%." and "%!". With ALLOCATE_BUFFER `buffer` is really an LPWSTR* that receives memory
// for LocalFree. A width of FORMAT_MESSAGE_MAX_WIDTH_MASK turns the text's own line breaks into
// blanks; other widths are not applied.
PLAPI DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                           DWORD size, va_list* arguments);

// ---------------------------------------------------------------------------------------------
// Time. Every value derives from one clock (pl::ClockNowMs in pl/regional.h), which tests can
// make virtual. FILETIME counts 100-nanosecond intervals since 1 January 1601 (UTC).

PLAPI DWORD GetTickCount();
PLAPI ULONGLONG GetTickCount64();
// 10 MHz unless a test sets another frequency.
PLAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
PLAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
PLAPI void GetSystemTime(SYSTEMTIME* time);
PLAPI void GetLocalTime(SYSTEMTIME* time);
PLAPI void GetSystemTimeAsFileTime(FILETIME* time);
PLAPI BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
PLAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// With the current UTC offset, as the platform does.
PLAPI BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
PLAPI BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
PLAPI LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;
// Reports the current offset as Bias (UTC = local time + Bias minutes) without transition
// dates, and TIME_ZONE_ID_UNKNOWN.
PLAPI DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION info);

// ---------------------------------------------------------------------------------------------
// System and version information

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr DWORD PROCESSOR_AMD_X8664 = 8664;

struct SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    };
  };
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
using LPSYSTEM_INFO = SYSTEM_INFO*;
// Allocation granularity 65536, as on the platform.
PLAPI void GetSystemInfo(LPSYSTEM_INFO info);

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
using LPOSVERSIONINFOEXW = OSVERSIONINFOEXW*;
// Reports version 10.0 build 19045 of the NT platform, no service pack, a workstation. The size
// field must be sizeof(OSVERSIONINFOW) or sizeof(OSVERSIONINFOEXW) (the latter fills the extra
// fields); any other size fails with ERROR_INSUFFICIENT_BUFFER.
PLAPI BOOL GetVersionExW(LPOSVERSIONINFOW info);

constexpr DWORD VER_MINORVERSION = 0x01;
constexpr DWORD VER_MAJORVERSION = 0x02;
constexpr DWORD VER_BUILDNUMBER = 0x04;
constexpr DWORD VER_PLATFORMID = 0x08;
constexpr DWORD VER_SERVICEPACKMINOR = 0x10;
constexpr DWORD VER_SERVICEPACKMAJOR = 0x20;
constexpr DWORD VER_SUITENAME = 0x40;
constexpr DWORD VER_PRODUCT_TYPE = 0x80;
constexpr BYTE VER_EQUAL = 1;
constexpr BYTE VER_GREATER = 2;
constexpr BYTE VER_GREATER_EQUAL = 3;
constexpr BYTE VER_LESS = 4;
constexpr BYTE VER_LESS_EQUAL = 5;
constexpr BYTE VER_AND = 6;
constexpr BYTE VER_OR = 7;
PLAPI ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask, BYTE condition);
// Major version, minor version, service-pack major and minor are compared together, in that
// order, with the condition of the most significant one asked for. FALSE with
// ERROR_OLD_WIN_VERSION when the system does not match.
PLAPI BOOL VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD typeMask, DWORDLONG conditionMask);

// ---------------------------------------------------------------------------------------------
// Small helpers of the platform's kernel

// a * b / c rounded to the nearest integer (halves away from zero); -1 when c is 0 or the result
// does not fit.
PLAPI int MulDiv(int number, int numerator, int denominator);
PLAPI int lstrlenW(LPCWSTR text);
// Copies at most maxLength - 1 units and always terminates (when maxLength > 0).
PLAPI LPWSTR lstrcpynW(LPWSTR dest, LPCWSTR src, int maxLength);
// Written to standard error (UTF-8) only when the environment variable PRESSORA_DEBUG_OUTPUT
// is set to a non-empty value; otherwise discarded.
PLAPI void OutputDebugStringW(LPCWSTR text);

// ---------------------------------------------------------------------------------------------
// Locale information. The platform owns the user's regional settings (English (United States),
// 0x0409, unless a test sets others: pl/regional.h). LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT,
// 0, the settings' own LCID and LOCALE_CUSTOM_DEFAULT answer from those settings; 0x0409 from
// English (United States); LOCALE_INVARIANT from the invariant locale. Other LCIDs fail with
// ERROR_INVALID_PARAMETER.

using LCTYPE = DWORD;
constexpr LCID LOCALE_CUSTOM_DEFAULT = 0x0C00;
constexpr LCID LOCALE_NEUTRAL = 0x0000;

constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000u;
constexpr LCTYPE LOCALE_USE_CP_ACP = 0x40000000u;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000u;

constexpr LCTYPE LOCALE_ILANGUAGE = 0x00000001;
constexpr LCTYPE LOCALE_SLANGUAGE = 0x00000002;
constexpr LCTYPE LOCALE_SLOCALIZEDDISPLAYNAME = 0x00000002;
constexpr LCTYPE LOCALE_SENGLANGUAGE = 0x00001001;
constexpr LCTYPE LOCALE_SENGLISHLANGUAGENAME = 0x00001001;
constexpr LCTYPE LOCALE_SABBREVLANGNAME = 0x00000003;
constexpr LCTYPE LOCALE_SNATIVELANGNAME = 0x00000004;
constexpr LCTYPE LOCALE_SNATIVELANGUAGENAME = 0x00000004;
constexpr LCTYPE LOCALE_ICOUNTRY = 0x00000005;
constexpr LCTYPE LOCALE_SCOUNTRY = 0x00000006;
constexpr LCTYPE LOCALE_SLOCALIZEDCOUNTRYNAME = 0x00000006;
constexpr LCTYPE LOCALE_SENGCOUNTRY = 0x00001002;
constexpr LCTYPE LOCALE_SENGLISHCOUNTRYNAME = 0x00001002;
constexpr LCTYPE LOCALE_SABBREVCTRYNAME = 0x00000007;
constexpr LCTYPE LOCALE_SNATIVECTRYNAME = 0x00000008;
constexpr LCTYPE LOCALE_SNATIVECOUNTRYNAME = 0x00000008;
constexpr LCTYPE LOCALE_IDEFAULTLANGUAGE = 0x00000009;
constexpr LCTYPE LOCALE_IDEFAULTCOUNTRY = 0x0000000A;
constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x0000000B;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;
constexpr LCTYPE LOCALE_IDEFAULTMACCODEPAGE = 0x00001011;
constexpr LCTYPE LOCALE_SLIST = 0x0000000C;
constexpr LCTYPE LOCALE_IMEASURE = 0x0000000D;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;
constexpr LCTYPE LOCALE_SGROUPING = 0x00000010;
constexpr LCTYPE LOCALE_IDIGITS = 0x00000011;
constexpr LCTYPE LOCALE_ILZERO = 0x00000012;
constexpr LCTYPE LOCALE_INEGNUMBER = 0x00001010;
constexpr LCTYPE LOCALE_SNATIVEDIGITS = 0x00000013;
constexpr LCTYPE LOCALE_SCURRENCY = 0x00000014;
constexpr LCTYPE LOCALE_SINTLSYMBOL = 0x00000015;
constexpr LCTYPE LOCALE_SMONDECIMALSEP = 0x00000016;
constexpr LCTYPE LOCALE_SMONTHOUSANDSEP = 0x00000017;
constexpr LCTYPE LOCALE_SMONGROUPING = 0x00000018;
constexpr LCTYPE LOCALE_ICURRDIGITS = 0x00000019;
constexpr LCTYPE LOCALE_IINTLCURRDIGITS = 0x0000001A;
constexpr LCTYPE LOCALE_ICURRENCY = 0x0000001B;
constexpr LCTYPE LOCALE_INEGCURR = 0x0000001C;
constexpr LCTYPE LOCALE_SDATE = 0x0000001D;
constexpr LCTYPE LOCALE_STIME = 0x0000001E;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x0000001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x00000020;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x00001003;
constexpr LCTYPE LOCALE_SSHORTTIME = 0x00000079;
constexpr LCTYPE LOCALE_SYEARMONTH = 0x00001006;
constexpr LCTYPE LOCALE_IDATE = 0x00000021;
constexpr LCTYPE LOCALE_ILDATE = 0x00000022;
constexpr LCTYPE LOCALE_ITIME = 0x00000023;
constexpr LCTYPE LOCALE_ITIMEMARKPOSN = 0x00001005;
constexpr LCTYPE LOCALE_ICENTURY = 0x00000024;
constexpr LCTYPE LOCALE_ITLZERO = 0x00000025;
constexpr LCTYPE LOCALE_S1159 = 0x00000028;
constexpr LCTYPE LOCALE_S2359 = 0x00000029;
constexpr LCTYPE LOCALE_ICALENDARTYPE = 0x00001009;
constexpr LCTYPE LOCALE_IFIRSTDAYOFWEEK = 0x0000100C;
constexpr LCTYPE LOCALE_IFIRSTWEEKOFYEAR = 0x0000100D;
constexpr LCTYPE LOCALE_SPOSITIVESIGN = 0x00000050;
constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x00000051;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x00000059;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x0000005A;
constexpr LCTYPE LOCALE_SNAME = 0x0000005C;
constexpr LCTYPE LOCALE_IPAPERSIZE = 0x0000100A;

// Returns the units written, terminator included (with LOCALE_RETURN_NUMBER: the units a DWORD
// takes, the number stored in the buffer); a size of 0 asks for the size needed. Too small a
// buffer fails with ERROR_INSUFFICIENT_BUFFER; an unknown LCTYPE, or LOCALE_RETURN_NUMBER with a
// text value, with ERROR_INVALID_FLAGS. GetLocaleInfoA converts with code page 1252.
PLAPI int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
PLAPI int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
PLAPI LCID GetUserDefaultLCID();
PLAPI LCID GetSystemDefaultLCID();
PLAPI LANGID GetUserDefaultLangID();
PLAPI LANGID GetSystemDefaultLangID();
PLAPI LANGID GetUserDefaultUILanguage();
PLAPI LANGID GetSystemDefaultUILanguage();
PLAPI LCID GetThreadLocale();

namespace pl {

// Global memory blocks alive now (for leak checks in tests).
PLAPI size_t GetLiveGlobalBlockCount();

// The platform's stand-in for the C runtime's setlocale, with its semantics for the category
// constants of <clocale> (LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME; other
// categories fail). It only records and answers names: it never changes the process's C or C++
// locale and never needs a named system locale.
//   null        returns the category's current name (for LC_ALL, one name when all categories
//               agree, else "LC_COLLATE=...;LC_CTYPE=...;LC_MONETARY=...;LC_NUMERIC=...;LC_TIME=...")
//   "C"         the classic locale, name "C"
//   ""          the user's locale from the regional settings, named
//               "<English language>_<English country>.<ANSI code page>", e.g.
//               "English_United States.1252"
//   a language, "language_country" or "language_country.codepage" in English, or a locale name
//               such as "en-US": English (United States) or the user's locale when they match;
//               "English" alone names "English_United States.1252"
//   for LC_ALL, also a composite name as returned above.
// Returns the new name (valid until the next call), or null when the name is not known; the
// locale is then unchanged.
PLAPI const char* CrtSetLocale(int category, const char* locale);

}  // namespace pl
