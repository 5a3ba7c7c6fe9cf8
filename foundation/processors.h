#pragma once
// How many processors the module's threads can run on: those the process may use (its affinity,
// which a processor set given to the process narrows), not all the machine has.
#include <windows.h>

#include <bit>
#include <thread>

namespace ORV {

inline unsigned UsableProcessors() noexcept {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

}  // namespace ORV
