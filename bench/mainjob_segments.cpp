// The main job over a multi-segment record of many short segments, as a user runs it:
// `quellmar REC.hea --pressure arterial --no-progress --views none --output DIR` in a process of
// its own. Each segment (1000 samples at 1 kHz of the simulated device's arterial pressure, one
// record of the document) costs the job's per-record steps once: the figures per record show
// whether a step grows with the number of records (it must not, beyond O(log n)).
//
//   ManySegments/1000     1000 segments (1 million samples)
//   ManySegments/10000    10000 segments (10 million samples)
//   ManySegments/100000   100000 segments (100 million samples)
//
// Reported: the job's wall-clock, each phase as the job's summary gives it (recording, analysis,
// channel calculations, writing) and the calculations' and the whole job's time per record.
// The records are written once into the build tree (bench-data/segments-N/).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/waveform.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSegmentSamples = 1000;
constexpr double kRate = 1000.0;
constexpr double kGain = 100.0;  // ADC units per mmHg

// The record of `segments` segments in `folder` (made once: a complete master header is kept).
fs::path MakeSegmentedRecord(const fs::path& folder, int segments) {
  const fs::path master = folder / "rec.hea";
  if (fs::is_regular_file(master)) return master;
  fs::create_directories(folder);
  quellmar::device::WaveformConfig c;
  c.sampleRate = kRate;
  c.seed = 1;
  quellmar::device::WaveformGenerator generator(c);
  std::vector<float> samples(kSegmentSamples);
  std::vector<char> bytes(2 * kSegmentSamples);
  std::string list;
  char name[32];
  for (int s = 0; s < segments; ++s) {
    std::snprintf(name, sizeof name, "s%06d", s + 1);
    generator.Generate(samples.size(), std::array<float*, quellmar::device::kChannelCount>{samples.data(), nullptr, nullptr});
    for (int i = 0; i < kSegmentSamples; ++i) {
      const auto v = static_cast<int16_t>(std::clamp(std::lround(samples[i] * kGain), -32767L, 32767L));
      bytes[2 * i] = static_cast<char>(v & 0xFF);
      bytes[2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    std::ofstream(folder / (std::string(name) + ".dat"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(folder / (std::string(name) + ".hea"))
        << name << " 1 1000 " << kSegmentSamples << '\n'
        << name << ".dat 16 100/mmHg 16 0 0 0 0 ABP\n";
    list += std::string(name) + ' ' + std::to_string(kSegmentSamples) + '\n';
  }
  const fs::path part = folder / "rec.hea.part";
  std::ofstream(part) << "rec/" << segments << " 1 1000 " << static_cast<long long>(segments) * kSegmentSamples << '\n'
                      << list;
  fs::rename(part, master);
  return master;
}

// Runs the command; its standard output, and its exit status.
int Spawn(const std::vector<std::string>& args, std::string* out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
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
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ManySegments(benchmark::State& state) {
  const int segments = static_cast<int>(state.range(0));
  const fs::path data = fs::path(PRESSORA_BUILD_DIR) / "bench-data" / ("segments-" + std::to_string(segments));
  const fs::path header = MakeSegmentedRecord(data, segments);
  const fs::path output = data / "output";
  double rec = 0, ana = 0, calc = 0, write = 0, total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(output);
    state.ResumeTiming();
    std::string out;
    const auto t0 = std::chrono::steady_clock::now();
    const int status = Spawn({QUELLMAR_EXE, "--module", PRESSORA_MODULE, header.string(), "--pressure", "arterial",
                              "--no-progress", "--views", "none", "--output", output.string()},
                             &out);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double r = 0, a = 0, c = 0, w = 0;
    const auto at = out.find("time: ");
    if (status != 0 || at == std::string::npos ||
        std::sscanf(out.c_str() + at, "time: %lf s recording, %lf s analysis, %lf s channel calculations, %lf s writing",
                    &r, &a, &c, &w) != 4) {
      state.SkipWithError(("the job failed: " + out).c_str());
      return;
    }
    state.SetIterationTime(seconds);
    rec += r, ana += a, calc += c, write += w, total += seconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["job_s"] = total / n;
  state.counters["recording_s"] = rec / n;
  state.counters["analysis_s"] = ana / n;
  state.counters["calculations_s"] = calc / n;
  state.counters["writing_s"] = write / n;
  state.counters["calc_us_per_record"] = calc / n / segments * 1e6;
  state.counters["job_us_per_record"] = total / n / segments * 1e6;
}

BENCHMARK(ManySegments)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
