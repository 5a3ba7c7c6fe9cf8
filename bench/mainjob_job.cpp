// The whole main job over a generated day, as a user runs it: `quellmar DAY.hea --pressure
// arterial --min-peak-height 8 --no-progress --output DIR` in a process of its own, with every
// view (the default: import, analysis, the five calculated channels, comments.csv, channels.csv
// by runs, document.qmd, the data window's picture, the Analysis, Classifier and Table views'
// pictures and copies, table.txt, table.csv, tabulon.csv and report.pdf with every view's
// printout), and with `--views none` (the files without the views).
// Reported: the wall-clock and the processor time of the job, each phase as the job's summary
// gives it (recording, analysis, channel calculations, writing, views; per view its opening, its
// pictures, its printout and its exports: the Table view's opening is its first after the job),
// the peak resident memory of the process against the recording's float samples and its target
// (twice the floats and 100 MiB), the report's pages and the sizes of the outputs.
//
//   WholeJob/abp_125Hz   24 h of arterial pressure at 125 Hz (10.8 million samples, 41 MiB of
//                        floats): the ABP of arterial/03700181 repeated
//   WholeJob/aop_1kHz    24 h of arterial pressure at 1 kHz (86.4 million samples, 330 MiB):
//                        the AoP of ventricular/prime_lv repeated
//   ..._no_views         the same with `--views none`
//
// The day records are written once into the build tree (bench-data/, by bench/day_record.h;
// `make_day_record` writes them too).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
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

// The phases of the summary's "time:" line (views: 0 without views).
bool Phases(const std::string& out, double* rec, double* ana, double* calc, double* write, double* views) {
  auto at = out.find("time: ");
  if (at == std::string::npos) return false;
  *views = 0;
  const int n = std::sscanf(out.c_str() + at,
                            "time: %lf s recording, %lf s analysis, %lf s channel calculations, %lf s writing, "
                            "%lf s views",
                            rec, ana, calc, write, views);
  return n >= 4;
}

// The summary's "view time:" lines, added up per view and phase as "<view>_<phase>_s".
void AddViewTimes(const std::string& out, std::map<std::string, double>* sums) {
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    char view[32] = {};
    double open = 0, picture = 0, printout = 0, exports = 0;
    if (std::sscanf(line.c_str(), "view time: %31s %lf s open, %lf s picture, %lf s printout, %lf s exports", view,
                    &open, &picture, &printout, &exports) != 5)
      continue;
    const std::string v = view;
    (*sums)[v + "_open_s"] += open;
    (*sums)[v + "_picture_s"] += picture;
    (*sums)[v + "_printout_s"] += printout;
    (*sums)[v + "_exports_s"] += exports;
  }
}

// The pages of a PDF file as its trailer's page tree counts them (0 when it has none).
long PdfPages(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long most = 0;
  for (size_t at = text.find("/Type /Pages"); at != std::string::npos; at = text.find("/Type /Pages", at + 1)) {
    const size_t open = text.rfind("<<", at), count = text.find("/Count ", open);
    if (open != std::string::npos && count != std::string::npos && count < text.find(">>", at))
      most = std::max(most, std::strtol(text.c_str() + count + 7, nullptr, 10));
  }
  return most;
}

void WholeJob(benchmark::State& state, const Day& day, bool views) {
  const fs::path data = fs::path(PRESSORA_BUILD_DIR) / "bench-data";
  fs::path header;
  try {
    header = pressora_bench::MakeDayRecord(fs::path(PRESSORA_DATA_DIR) / day.source, day.signal, data, day.name);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const fs::path output = data / (std::string(day.name) + "-output");
  double rec = 0, ana = 0, calc = 0, write = 0, view = 0, total = 0, cpu = 0;
  std::map<std::string, double> viewTimes;
  long peakKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(output);
    state.ResumeTiming();
    std::vector<std::string> args = {QUELLMAR_EXE, "--module",  PRESSORA_MODULE, header.string(),
                                      "--pressure",  "arterial", "--min-peak-height", "8",
                                      "--no-progress", "--output", output.string()};
    if (!views) args.insert(args.end(), {"--views", "none"});
    Run run = Spawn(args);
    double r = 0, a = 0, c = 0, w = 0, v = 0;
    if (run.status != 0 || !Phases(run.out, &r, &a, &c, &w, &v)) {
      state.SkipWithError(("the job failed: " + run.out).c_str());
      return;
    }
    state.SetIterationTime(run.seconds);
    rec += r, ana += a, calc += c, write += w, view += v, total += run.seconds, cpu += run.cpuSeconds;
    AddViewTimes(run.out, &viewTimes);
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
  if (views) state.counters["views_s"] = view / n;
  for (const auto& [name, seconds] : viewTimes) state.counters[name] = seconds / n;
  state.counters["float_MiB"] = floatMiB;
  state.counters["peak_MiB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["peak_target_MiB"] = 2 * floatMiB + 100;
  auto size = [&](const char* f) {
    std::error_code ec;
    auto s = fs::file_size(output / f, ec);
    return ec ? -1.0 : static_cast<double>(s) / (1024.0 * 1024.0);
  };
  state.counters["document_MiB"] = size("document.qmd");
  state.counters["channels_csv_MiB"] = size("channels.csv");
  state.counters["comments_csv_MiB"] = size("comments.csv");
  if (views) {
    state.counters["report_MiB"] = size("report.pdf");
    state.counters["report_pages"] = static_cast<double>(PdfPages(output / "report.pdf"));
    state.counters["table_txt_MiB"] = size("table.txt");
  }
  state.counters["samples/s"] = benchmark::Counter(samples * n / total);
}

BENCHMARK_CAPTURE(WholeJob, abp_125Hz, kAbp125, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(WholeJob, aop_1kHz, kAop1k, true)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(WholeJob, abp_125Hz_no_views, kAbp125, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(WholeJob, aop_1kHz_no_views, kAop1k, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
