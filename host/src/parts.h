#pragma once
// Work split into parts run side by side, and pages made ahead of use by several threads.
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "quellmar/export.h"

namespace quellmar {

// How many processors the host's threads can run on: those the calling thread may use (its
// affinity, which taskset or a container's processor set narrows), at least 1.
QMAPI unsigned UsableProcessors() noexcept;

// Runs part(0) .. part(n - 1) side by side, part 0 on the calling thread, and rethrows the
// exception of the lowest part that failed (with parts in order, the failure a run from the start
// would have met first). A thread that cannot be started leaves its part to the calling thread.
template <class Part>
void RunParts(std::size_t n, const Part& part) {
  std::vector<std::exception_ptr> failure(n);
  auto guarded = [&](std::size_t i) {
    try {
      part(i);
    } catch (...) {
      failure[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<std::size_t> inline_parts{0};
  threads.reserve(n);
  for (std::size_t i = 1; i < n; ++i) {
    try {
      threads.emplace_back(guarded, i);
    } catch (const std::system_error&) {
      inline_parts.push_back(i);
    }
  }
  for (std::size_t i : inline_parts) guarded(i);
  for (auto& t : threads) t.join();
  for (auto& f : failure)
    if (f) std::rethrow_exception(f);
}

// Asks the kernel for the pages of [data, data + bytes) from `threads` threads at once, each its
// own stretch: a fresh page is zeroed by the thread that first touches it, and one thread zeroing
// many megabytes is most of the wait for a large block. Only advice: where the kernel does not
// know it, the pages come on first touch as before.
void PopulatePages(void* data, std::size_t bytes, std::size_t threads);

}  // namespace quellmar
