// Feeds arbitrary bytes to the CSV reader and checks what must always hold: it either throws
// ImportError naming the file, or gives one record whose channels all have the table's row
// count (two or more) and a positive, finite sample interval.
//
// Input: byte 0 chooses the selection (0: every column; else column numbers 1..3 or the
// title "x"); the rest is the table.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/max_len.h"
#include "import/csv_import.h"

using namespace quellmar::import;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

// Inputs of at most 4 KiB when fuzzing: a table of that size reaches the reader's checks, and
// inputs as large as the column limit's seed (23 KB) cost the reader five times as much each.
FUZZ_DEFAULT_MAX_LEN(4096)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Selection sel;
  switch (data[0] % 4) {
    case 1:
      sel = {SignalSelector::ByNumber(2), SignalSelector::ByNumber(1)};
      break;
    case 2:
      sel = {SignalSelector::ByTitle(L"x")};
      break;
    case 3:
      sel = {SignalSelector::ByNumber(3)};
      break;
    default:
      break;
  }
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    Recording rec = ParseCsv(text, "f.csv", sel);
    Check(rec.records.size() == 1);
    const Record& r = rec.records[0];
    Check(r.sample_interval_s > 0 && std::isfinite(r.sample_interval_s));
    Check(!r.channels.empty());
    for (const auto& c : r.channels) {
      Check(c.samples.size() >= 2);
      Check(c.samples.size() == r.channels[0].samples.size());
      for (float v : c.samples) Check(std::isfinite(v));
    }
    std::vector<SignalInfo> list = ParseCsvHeader(text, "f.csv");
    Check(list.size() >= r.channels.size());
  } catch (const ImportError& e) {
    Check(e.file() == "f.csv");
  }
  return 0;
}
