// Feeds arbitrary header texts to the WFDB header parser, then imports the record from memory
// with the remaining bytes as the contents of every file the header names (signal files and
// segment headers alike), and checks what must always hold: the parser's counts match its
// lists; the import either throws ImportError or gives records whose channels all have the
// record's length, within the limits set here, with a positive sample interval.
//
// Input: the header text up to the first NUL byte; the bytes after it are the other files.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/max_len.h"
#include "import/wfdb_header.h"
#include "import/wfdb_import.h"

using namespace quellmar::import;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

// Inputs of at most 4 KiB when fuzzing: a header of that size reaches the parser's checks, and
// inputs as large as the largest seeds (36 KB) cost it many times as much each.
FUZZ_DEFAULT_MAX_LEN(4096)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(std::memchr(p, 0, size));
  std::string header(p, nul ? static_cast<size_t>(nul - p) : size);
  std::string rest = nul ? std::string(nul + 1, p + size) : std::string();

  WfdbHeader h;
  try {
    h = ParseWfdbHeader(header, "r.hea");
  } catch (const ImportError& e) {
    Check(e.file() == "r.hea");
    return 0;
  }
  if (h.multi_segment) {
    Check(h.segments.size() == h.segment_count && h.signals.empty());
  } else {
    Check(h.signals.size() == h.signal_count && h.segments.empty());
  }
  for (const auto& s : h.signals) Check(s.samples_per_frame >= 1 && s.samples_per_frame <= kMaxSamplesPerFrame);

  MemorySource source;
  source.Add("r.hea", header);
  for (const auto& s : h.signals)
    if (s.file_name != "r.hea") source.Add(s.file_name, rest);
  for (const auto& s : h.segments)
    if (s.name + ".hea" != "r.hea") source.Add(s.name + ".hea", rest);
  ImportLimits limits;
  limits.max_total_bytes = 1u << 24;
  limits.max_channel_samples = 1u << 20;
  limits.max_header_bytes = 1u << 16;
  try {
    Recording rec = ImportWfdbFrom(source, "r.hea", {}, limits);
    std::uint64_t total = 0;
    Check(!rec.records.empty());
    for (const auto& r : rec.records) {
      Check(r.sample_interval_s > 0 && std::isfinite(r.sample_interval_s));
      Check(!r.channels.empty());
      for (const auto& c : r.channels) {
        Check(c.samples.size() == r.sample_count());
        total += c.samples.size();
      }
    }
    Check(total * sizeof(float) <= limits.max_total_bytes);
  } catch (const ImportError&) {
  }
  return 0;
}
