// The online main job, in process: `quellmar --online --seconds 3600 --rate 1000 --views none`
// over a started host that loads the built module. The simulated device samples an hour of
// ventricular pressure and ECG at 1 kHz in virtual time, in blocks of 50 ms, into a document with
// "Analyze while sampling" on and the Analysis, Classifier and Table views open; the job then
// writes comments.csv, channels.csv and document.qmd.
//
// Reported: the wall time of each 10 minutes sampled (min_0_10 ... min_50_60, with every view's
// refresh and the online analysis) and the processor time of the process over it (cpu_0_10 ...),
// the last against the first (last_over_first, cpu_last_over_first; target 1.25 at most), the
// hour's sampling (sampling_s, target under 36 s), the whole job, and the peak resident memory of
// the process against the hour's float samples (two channels: 27.5 MiB; target under twice that
// plus 100 MiB). On a machine shared with other work the processor times say what the wall
// times would be on an idle one.
//
// Measured (Release, this machine shared with other builds, load 15-22 on 15 cores): the hour
// sampled in 35.2-39.2 s wall, 35.2-38.9 s of processor time; per 10 minutes 5.0-5.9 s at the
// start, 6.6-7.2 s at the end (the last 1.23-1.31 times the first); peak 66.5 MiB (target
// 154.9 MiB). Nearly all of it is the views drawing what each new cycle changed: 18 windows of
// the three views repaint once per cycle (4496 cycles), in the platform's drawing (the pixels
// saved under child windows and the buffers blitted, graticule lines, glyphs); the analysis of
// each block costs what its own samples cost.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host.h"
#include "mainjob/mainjob.h"
#include "module_host.h"
#include "process_memory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The processor time of the process so far, seconds.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using pressora_bench::TheHost;

void OnlineHour(benchmark::State& state) {
  constexpr double kSeconds = 3600, kRate = 1000, kSlice = 600;
  constexpr int kSlices = static_cast<int>(kSeconds / kSlice);
  quellmar::Host& host = TheHost();
  for (auto _ : state) {
    pressora_bench::ResetPeak();
    const long baseKb = pressora_bench::StatusKb("VmRSS:");
    std::vector<double> marks, cpuMarks;
    const auto t0 = Clock::now();
    const double c0 = ProcessSeconds();
    quellmar::mainjob::Options o;
    o.online = true;
    o.seconds = kSeconds;
    o.rate = kRate;
    o.output = fs::path(PRESSORA_BUILD_DIR) / "bench-data" / "online-hour";
    o.onlineBlock = [&](int64_t samples) {
      const auto slice = static_cast<int64_t>(kSlice * kRate);
      if (samples >= slice * static_cast<int64_t>(marks.size() + 1)) {
        marks.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        cpuMarks.push_back(ProcessSeconds() - c0);
      }
    };
    std::string error;
    quellmar::mainjob::Result result;
    if (!quellmar::mainjob::Run(host, o, &result, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const double whole = std::chrono::duration<double>(Clock::now() - t0).count();
    const long peakKb = pressora_bench::StatusKb("VmHWM:");
    for (auto& d : host.workspace().Documents()) host.workspace().CloseDocument(d.host_object.get());
    if (static_cast<int>(marks.size()) != kSlices) {
      state.SkipWithError("the run did not sample the hour");
      return;
    }
    for (int k = 0; k < kSlices; ++k) {
      const double cost = marks[static_cast<size_t>(k)] - (k ? marks[static_cast<size_t>(k - 1)] : 0.0);
      state.counters["min_" + std::to_string(k * 10) + "_" + std::to_string(k * 10 + 10)] = cost;
      const double cpu = cpuMarks[static_cast<size_t>(k)] - (k ? cpuMarks[static_cast<size_t>(k - 1)] : 0.0);
      state.counters["cpu_" + std::to_string(k * 10) + "_" + std::to_string(k * 10 + 10)] = cpu;
    }
    state.counters["cpu_last_over_first"] = (cpuMarks[kSlices - 1] - cpuMarks[kSlices - 2]) / cpuMarks[0];
    state.counters["sampling_cpu_s"] = cpuMarks[kSlices - 1];
    state.counters["first_10min_s"] = marks[0];
    state.counters["last_over_first"] = (marks[kSlices - 1] - marks[kSlices - 2]) / marks[0];
    state.counters["sampling_s"] = result.acquireSeconds;
    state.counters["job_s"] = whole;
    state.counters["cycles"] = static_cast<double>(result.cycles);
    const double floatMiB = kSeconds * kRate * 2 * 4 / (1024.0 * 1024.0);
    state.counters["float_MiB"] = floatMiB;
    state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["peak_over_start_MiB"] = static_cast<double>(peakKb - baseKb) / 1024.0;
    state.counters["peak_target_MiB"] = 2 * floatMiB + 100;
  }
}
BENCHMARK(OnlineHour)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
