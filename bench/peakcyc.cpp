// PeakCyc over a day of arterial pressure at 1 kHz, fed as a record grows (blocks of 4096
// samples): samples and cycles per second, and the process's peak memory.
//
//   PeakCycDay        the detector fed on the calling thread
//   PeakCycAheadDay   the day complete in memory, detected ahead (PeakCycAhead: smoothing,
//                     detection and placing on threads of their own) while the calling thread
//                     takes the steps; also at 125 Hz (no smoothing thread), with the
//                     process's CPU time per day
//
// The day is one hour from the simulated device (heart-rate and pressure variability, noise,
// slow drift) played 24 times in a row; the detector sees one continuous 86.4 million-sample
// record. Generating the signal is not timed.
#include "builtins/peakcyc.h"
#include "builtins/peakcyc_ahead.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "device/waveform.h"

namespace {

using namespace quellmar;

constexpr double kRate = 1000.0;
constexpr int kHours = 24;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}
constexpr std::size_t kBlock = 4096;

const std::vector<float>& Hour(double heartRate, double sampleRate = kRate) {
  static std::vector<std::pair<std::pair<double, double>, std::vector<float>>> cache;
  for (const auto& [key, samples] : cache)
    if (key == std::make_pair(heartRate, sampleRate)) return samples;
  device::WaveformConfig c;
  c.sampleRate = sampleRate;
  c.heartRate = heartRate;
  c.seed = 1;
  c.heartRateVariability = 0.05;
  c.pressureVariability = 0.03;
  c.noise[0] = 0.5;
  c.drift[0] = 5.0;
  if (heartRate > 300) c.tau = 0.01;
  device::WaveformGenerator generator(c);
  std::vector<float> hour(static_cast<std::size_t>(3600 * sampleRate));
  for (std::size_t at = 0; at < hour.size(); at += 65536) {
    const std::size_t n = std::min<std::size_t>(65536, hour.size() - at);
    generator.Generate(n, std::array<float*, device::kChannelCount>{hour.data() + at, nullptr, nullptr});
  }
  cache.emplace_back(std::make_pair(heartRate, sampleRate), std::move(hour));
  return cache.back().second;
}

void PeakCycDay(benchmark::State& state) {
  const double heartRate = static_cast<double>(state.range(0));
  const std::vector<float>& hour = Hour(heartRate);
  builtins::PeakCycParams params;
  params.minPeakHeight = 20.0;
  int64_t peaks = 0;
  for (auto _ : state) {
    builtins::PeakDetector detector(1.0 / kRate, params);
    for (int h = 0; h < kHours; ++h)
      for (std::size_t at = 0; at < hour.size(); at += kBlock) {
        detector.Feed(hour.data() + at, std::min(kBlock, hour.size() - at));
        peaks += static_cast<int64_t>(detector.TakePeaks().size());
      }
    detector.Finish();
    peaks += static_cast<int64_t>(detector.TakePeaks().size());
  }
  const auto samples = static_cast<int64_t>(state.iterations()) * kHours * static_cast<int64_t>(hour.size());
  state.SetItemsProcessed(samples);
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(peaks), benchmark::Counter::kIsRate);
  state.counters["cycles/day"] = static_cast<double>(peaks) / static_cast<double>(state.iterations());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The day as one record in memory (about 330 MiB at 1 kHz).
const std::vector<float>& WholeDay(double heartRate, double sampleRate) {
  static std::pair<double, double> made_for{0, 0};
  static std::vector<float> day;
  if (made_for != std::make_pair(heartRate, sampleRate)) {
    const std::vector<float>& hour = Hour(heartRate, sampleRate);
    day.clear();
    day.reserve(hour.size() * kHours);
    for (int h = 0; h < kHours; ++h) day.insert(day.end(), hour.begin(), hour.end());
    made_for = {heartRate, sampleRate};
  }
  return day;
}

// range(0): beats per minute; range(1): samples per second.
void PeakCycAheadDay(benchmark::State& state) {
  const double heartRate = static_cast<double>(state.range(0));
  const double sampleRate = static_cast<double>(state.range(1));
  const std::vector<float>& day = WholeDay(heartRate, sampleRate);
  builtins::PeakCycParams params;
  params.minPeakHeight = 20.0;
  int64_t peaks = 0;
  std::vector<builtins::PeakEvent> taken;
  const double cpu_before = CpuSeconds();
  for (auto _ : state) {
    builtins::PeakCycAhead ahead(day.data(), day.size(), kBlock, 1.0 / sampleRate, params);
    for (;;) {
      taken.clear();
      const bool last = ahead.Take(taken).finished;
      peaks += static_cast<int64_t>(taken.size());
      if (last) break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(day.size()));
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(peaks), benchmark::Counter::kIsRate);
  state.counters["cycles/day"] = static_cast<double>(peaks) / static_cast<double>(state.iterations());
  state.counters["cpu_s/day"] = (CpuSeconds() - cpu_before) / static_cast<double>(state.iterations());
}

// 75 per minute (a human at rest) and 600 per minute (a mouse).
BENCHMARK(PeakCycDay)->Arg(75)->Arg(600)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Wall-clock time: the work is on other threads.
BENCHMARK(PeakCycAheadDay)
    ->Args({75, 1000})
    ->Args({600, 1000})
    ->Args({75, 125})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
