// WFDB import speed: a synthetic 24-hour record of three format-212 signals at 250 Hz (64.8
// million samples, 97 MB), written once into a temporary folder and imported whole; and the
// real multi-frequency record 03700181 when the recordings folder is there. Reported as
// samples per second (samples handed out, after resampling) and the peak resident memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "import/import.h"

namespace {

namespace fs = std::filesystem;
using quellmar::import::ImportWfdb;
using quellmar::import::Recording;

constexpr double kRate = 250;
// 24 * 3600 * 250 gives 21,600,000 frames of three samples each.
constexpr std::uint64_t kFrames = static_cast<std::uint64_t>(24 * 3600 * kRate);

// The synthetic record's folder, made on first use and removed at exit.
class Synthetic {
 public:
  // The first call writes the record, so it has to come before a timed loop; later calls reuse the
  // same folder.
  static Synthetic& Get() {
    static Synthetic s;
    return s;
  }
  fs::path header() const { return dir_ / "day.hea"; }
  ~Synthetic() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  Synthetic() {
    // mkdtemp overwrites the six X's in place, so the path must be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "pressora-bench-import-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    // ECG-like, pressure-like and respiration-like values in 12 bits.
    std::vector<char> bytes;
    // A frame of three 12-bit samples takes 4.5 bytes, about 97.2 million in all.
    bytes.reserve(kFrames * 9 / 2 + 2);
    std::int32_t pending = 0;
    bool have = false;
    // Packs samples in pairs: the first of a pair waits in pending, the second writes three bytes.
    // 0x123 followed by 0xABC becomes 23 A1 BC, the middle byte holding the second's high nibble
    // above the first's.
    auto put = [&](std::int32_t v) {
      std::uint32_t u = static_cast<std::uint32_t>(v) & 0xFFF;
      if (!have) {
        pending = static_cast<std::int32_t>(u);
        have = true;
        return;
      }
      bytes.push_back(static_cast<char>(pending & 0xFF));
      bytes.push_back(static_cast<char>(((pending >> 8) & 0x0F) | ((u >> 4) & 0xF0)));
      bytes.push_back(static_cast<char>(u & 0xFF));
      have = false;
    };
    std::uint32_t noise = 12345;
    for (std::uint64_t f = 0; f < kFrames; ++f) {
      double t = f / kRate;
      // The fixed seed gives the same record on each run; the shift below keeps the top four bits,
      // 0 to 15.
      noise = noise * 1664525u + 1013904223u;
      put(static_cast<std::int32_t>(600 * std::sin(2 * M_PI * 1.2 * t) + (noise >> 28)));
      // Runs from -1200 to -600, which the header's gain of 10 and baseline of -1600 turn into 40
      // to 100 mmHg.
      put(static_cast<std::int32_t>(-900 + 300 * std::sin(2 * M_PI * 1.2 * t + 1)));
      put(static_cast<std::int32_t>(1000 * std::sin(2 * M_PI * 0.25 * t)));
    }
    // An odd sample count would leave the last one pending; a zero completes its pair.
    if (have) put(0);
    std::ofstream(dir_ / "day.dat", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The 250 here is literal text and must change together with kRate.
    std::ofstream(dir_ / "day.hea") << "day 3 250 " << kFrames << " 08:00:00 01/02/2024\n"
                                    << "day.dat 212 200/mV 12 0 0 0 0 ECG\n"
                                    << "day.dat 212 10(-1600)/mmHg 12 0 0 0 0 ABP\n"
                                    << "day.dat 212 2000/mV 12 0 0 0 0 RESP\n";
  }
  fs::path dir_;
};

double PeakMemoryMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // Linux gives ru_maxrss in KiB. It is a high-water mark for the whole process, so it also covers
  // building the synthetic record and any benchmark run earlier.
  return u.ru_maxrss / 1024.0;
}

void Report(benchmark::State& state, std::uint64_t samples_per_import) {
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(samples_per_import), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = PeakMemoryMiB();
}

std::uint64_t Samples(const Recording& rec) {
  std::uint64_t n = 0;
  for (const auto& r : rec.records)
    for (const auto& c : r.channels) n += c.samples.size();
  return n;
}

void BM_Import24h212(benchmark::State& state) {
  fs::path header = Synthetic::Get().header();
  std::uint64_t samples = 0;
  for (auto _ : state) {
    Recording rec = ImportWfdb(header);
    // Adds up vector sizes only, so counting inside the timed loop costs next to nothing.
    samples = Samples(rec);
    benchmark::DoNotOptimize(rec.records.data());
  }
  Report(state, samples);
}
BENCHMARK(BM_Import24h212)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ImportMimic03700181(benchmark::State& state) {
  fs::path header = fs::path(PRESSORA_DATA_DIR) / "arterial" / "03700181.hea";
  if (!fs::exists(header)) {
    state.SkipWithError("the recordings folder is absent");
    return;
  }
  std::uint64_t samples = 0;
  for (auto _ : state) {
    Recording rec = ImportWfdb(header);
    samples = Samples(rec);
    benchmark::DoNotOptimize(rec.records.data());
  }
  Report(state, samples);
}
BENCHMARK(BM_ImportMimic03700181)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
