// The whole main job over a generated day, as a user runs it: `quellmar DAY.hea --pressure
// arterial --min-peak-height 8 --no-progress --views none --output DIR` in a process of its own
// (import, analysis, the five calculated channels, comments.csv, channels.csv by runs,
// document.qmd; no view pictures, which bench_mainjob_views measures).
// Reported: the wall-clock and the processor time of the job, each phase as the job's summary gives it
// (recording, analysis, channel calculations, writing), the peak resident memory of the process
// against the recording's float samples, and the sizes of the outputs.
//
//   WholeJob/abp_125Hz   24 h of arterial pressure at 125 Hz (10.8 million samples, 41 MiB of
//                        floats): the ABP of arterial/03700181 repeated
//   WholeJob/aop_1kHz    24 h of arterial pressure at 1 kHz (86.4 million samples, 330 MiB):
//                        the AoP of ventricular/prime_lv repeated
//
// The day records are written once into the build tree (bench-data/, by bench/day_record.h;
// `make_day_record` writes them too).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/day_record.h"

namespace {

namespace fs = std::filesystem;

struct Day {
  const char* name;    // the record in bench-data/
  const char* source;  // under the data folder
  const char* signal;
  double rate;
};

const Day kAbp125{"abp_day_125", "arterial/03700181", "ABP", 125};
const Day kAop1k{"aop_day_1k", "ventricular/prime_lv", "AoP", 1000};

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the job's process
  long peakKb = 0;
  int status = -1;
  std::string out;
};

// Runs the command, its standard output into `out`; the child's peak resident memory.
Run Spawn(const std::vector<std::string>& args) {
  Run run;
  int pipefd[2];
  if (pipe(pipefd) != 0) return run;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipefd[1], STDOUT_FILENO);
    close(pipefd[0]);
    close(pipefd[1]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipefd[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  run.peakKb = usage.ru_maxrss;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The phases of the summary's "time:" line.
bool Phases(const std::string& out, double* rec, double* ana, double* calc, double* write) {
  auto at = out.find("time: ");
  if (at == std::string::npos) return false;
  return std::sscanf(out.c_str() + at,
                     "time: %lf s recording, %lf s analysis, %lf s channel calculations, %lf s writing", rec, ana,
                     calc, write) == 4;
}

void WholeJob(benchmark::State& state, const Day& day) {
  const fs::path data = fs::path(PRESSORA_BUILD_DIR) / "bench-data";
  fs::path header;
  try {
    header = pressora_bench::MakeDayRecord(fs::path(PRESSORA_DATA_DIR) / day.source, day.signal, data, day.name);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const fs::path output = data / (std::string(day.name) + "-output");
  double rec = 0, ana = 0, calc = 0, write = 0, total = 0, cpu = 0;
  long peakKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(output);
    state.ResumeTiming();
    Run run = Spawn({QUELLMAR_EXE, "--module", PRESSORA_MODULE, header.string(), "--pressure", "arterial",
                     "--min-peak-height", "8", "--no-progress", "--views", "none", "--output", output.string()});
    double r = 0, a = 0, c = 0, w = 0;
    if (run.status != 0 || !Phases(run.out, &r, &a, &c, &w)) {
      state.SkipWithError(("the job failed: " + run.out).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    rec += r, ana += a, calc += c, write += w, total += run.seconds, cpu += run.cpuSeconds;
    peakKb = std::max(peakKb, run.peakKb);
  }
  const double n = static_cast<double>(state.iterations());
  const double samples = pressora_bench::kDaySeconds * day.rate;
  const double floatMiB = samples * 4 / (1024.0 * 1024.0);
  state.counters["job_s"] = total / n;
  // On a machine shared with other work the wall-clock figures grow; the processor time does not.
  state.counters["job_cpu_s"] = cpu / n;
  state.counters["recording_s"] = rec / n;
  state.counters["analysis_s"] = ana / n;
  state.counters["calculations_s"] = calc / n;
  state.counters["writing_s"] = write / n;
  state.counters["float_MiB"] = floatMiB;
  state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["peak_target_MiB"] = 2 * floatMiB + 50;
  auto size = [&](const char* f) {
    std::error_code ec;
    auto s = fs::file_size(output / f, ec);
    return ec ? -1.0 : static_cast<double>(s) / (1024.0 * 1024.0);
  };
  state.counters["document_MiB"] = size("document.qmd");
  state.counters["channels_csv_MiB"] = size("channels.csv");
  state.counters["comments_csv_MiB"] = size("comments.csv");
  state.counters["samples/s"] = benchmark::Counter(samples * n / total);
}

BENCHMARK_CAPTURE(WholeJob, abp_125Hz, kAbp125)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(WholeJob, aop_1kHz, kAop1k)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
