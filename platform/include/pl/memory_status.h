#pragma once
// The memory status of the machine and the process's working set (the kernel's
// GlobalMemoryStatusEx and SetProcessWorkingSetSize), and the test hook that sets the status.
// Kept out of pl/kernel.h, which every file includes through <windows.h>: include this header
// where the calls are made.
#include "pl/export.h"
#include "pl/winerror.h"
#include "pl/wintypes.h"

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
};
using LPMEMORYSTATUSEX = MEMORYSTATUSEX*;
// The machine's memory and the process's address space: physical memory and what is available
// of it (the system's estimate of memory available without swapping), the same plus the swap
// space as the page file, and the user address space (the address-space limit of the process
// when it has one) with the part of it not yet mapped; the load is the percentage of physical
// memory in use. dwLength must be sizeof(MEMORYSTATUSEX), else ERROR_INVALID_PARAMETER.
// pl::SetMemoryStatus gives tests other answers.
PLAPI BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX status);
// Only the current process: (SIZE_T)-1 for both sizes asks the system to drop what it can of
// the working set, which the platform has nothing to do for; other sizes are accepted
// and change nothing. Another process handle fails with ERROR_INVALID_HANDLE.
PLAPI BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum);

namespace pl {

// What GlobalMemoryStatusEx answers from now on (tests): the given status (its dwLength is
// ignored; the caller's is still checked), or the machine's own again with null. With `fails`
// the call fails with ERROR_NOT_ENOUGH_MEMORY instead.
PLAPI void SetMemoryStatus(const MEMORYSTATUSEX* status, bool fails = false);

}  // namespace pl
