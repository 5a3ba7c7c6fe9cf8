// Writes the benchmarks' day records into a folder (default: the current one):
//   make_day_record [FOLDER]
// abp_day_125: the ABP of arterial/03700181 (125 Hz) repeated for 24 hours (10.8 million samples)
// aop_day_1k:  the AoP of ventricular/prime_lv (1 kHz) repeated for 24 hours (86.4 million samples)
#include <cstdio>
#include <cstring>
#include <exception>

#include "bench/day_record.h"

int main(int argc, char** argv) {
  static const char kUsage[] = "usage: make_day_record [FOLDER]\n";
  if (argc > 1 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // One folder at most, and never an option taken for a folder's name: the records are ~200 MB.
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
  const std::filesystem::path data = PRESSORA_DATA_DIR;
  try {
    std::printf("%s\n", pressora_bench::MakeDayRecord(data / "arterial/03700181", "ABP", folder, "abp_day_125").c_str());
    std::printf("%s\n", pressora_bench::MakeDayRecord(data / "ventricular/prime_lv", "AoP", folder, "aop_day_1k").c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_day_record: %s\n", e.what());
    return 1;
  }
  return 0;
}
