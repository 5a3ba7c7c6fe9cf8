/*
 * Finds how many threads are worth starting and touches large blocks ahead of use with them.
 */
#include "parts.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace quellmar {

unsigned UsableProcessors() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

void PopulatePages(void* data, std::size_t bytes, std::size_t threads) {
  constexpr std::uintptr_t kPage = 4096, kStretch = std::uintptr_t{2} << 20;
  // Start rounds up and end rounds down, so only pages wholly inside the block are touched.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPage - 1);
  if (threads < 2 || end <= begin) return;
  // Shares round up to 2 MiB: 10 MiB over 4 threads gives 4 MiB each, so the parts take 4, 4, 2
  // and nothing.
  const std::uintptr_t part = ((end - begin) / threads + kStretch - 1) & ~(kStretch - 1);
  RunParts(threads, [&](std::size_t i) {
    const std::uintptr_t a = begin + part * i, b = std::min(end, a + part);
    if (a < b) madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE);
  });
}

}  // namespace quellmar
