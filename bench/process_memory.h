#pragma once
// The benchmark process's resident memory, for the memory counters the benchmarks report.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace pressora_bench {

// A field of /proc/self/status in kB ("VmRSS:" now, "VmHWM:" the peak since ResetPeak); -1
// when the field is missing.
inline long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0) return std::strtol(line.c_str() + n, nullptr, 10);
  return -1;
}

// Starts the peak ("VmHWM:") again from the current resident size.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace pressora_bench
