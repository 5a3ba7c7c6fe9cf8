// Document file speed: a 24-hour recording at 1 kHz (86.4 million samples per channel, 330 MiB
// of float32 each) with one or two channels and a module stream, saved into a new file, saved
// again over the same document, and opened. Reported as samples per second, bytes of samples
// per second and the peak resident memory; the times are wall-clock (the save waits for the
// disk).
//
// SaveCycleComments: the main job's document of a day at 125 Hz (10.8 million samples, one
// channel) with a cycle comment per beat (175 822 comments of 70-odd characters), saved into a
// new file; reported with the process's processor time and how far the save raised the peak
// resident memory above the document's own (run it alone, --benchmark_filter=SaveCycleComments,
// since the peak of the process only grows).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docfile/docfile.h"

namespace {

namespace fs = std::filesystem;
using quellmar::Ref;
using quellmar::RecordingDocument;
namespace docfile = quellmar::docfile;

constexpr std::uint64_t kSamples = 24ull * 3600 * 1000;

class Folder {
 public:
  static Folder& Get() {
    static Folder f;
    return f;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "pressora-bench-docfile-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
  }
  fs::path dir_;
};

// The day's document with `channels` channels, made once per channel count.
RecordingDocument& Day(int channels) {
  static std::map<int, Ref<RecordingDocument>> docs;
  auto& doc = docs[channels];
  if (!doc) {
    doc = RecordingDocument::Create(nullptr, L"24 hours at 1 kHz");
    quellmar::RecordSpec rec{0.001, 0.0, {}};
    for (int c = 0; c < channels; ++c) {
      doc->AddChannel({L"Channel " + std::to_wstring(c), L"mmHg"});
      std::vector<float> v(kSamples);
      std::uint32_t noise = 12345u + static_cast<std::uint32_t>(c);
      for (std::uint64_t i = 0; i < kSamples; ++i) {
        noise = noise * 1664525u + 1013904223u;
        v[i] = static_cast<float>(100 + 40 * std::sin(2 * M_PI * 1.2 * static_cast<double>(i) / 1000.0)) +
               static_cast<float>(noise >> 24) / 256.0f;
      }
      rec.channels.push_back(std::move(v));
    }
    doc->AppendRecord(std::move(rec));
    for (int i = 0; i < 2000; ++i)
      doc->AddComment(0, {static_cast<LONG>(i * 43000), 0}, 0x00010001, 0xFF00, L"cycle group " + std::to_wstring(i));
  }
  return *doc;
}

double PeakMemoryMiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

void Report(benchmark::State& state, int channels) {
  const double samples = static_cast<double>(kSamples) * channels;
  state.counters["samples/s"] = benchmark::Counter(samples, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes/s"] =
      benchmark::Counter(samples * 4, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1024);
  state.counters["peak_MiB"] = PeakMemoryMiB();
}

void BM_SaveNewFile(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  RecordingDocument& doc = Day(channels);
  const std::string path = Folder::Get().Path("new.qmd");
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    state.ResumeTiming();
    docfile::Error err;
    if (!docfile::Save(doc, path, &err)) state.SkipWithError(err.message.c_str());
  }
  Report(state, channels);
}
BENCHMARK(BM_SaveNewFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SaveOverTheDocument(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  RecordingDocument& doc = Day(channels);
  const std::string path = Folder::Get().Path("again.qmd");
  docfile::Error err;
  if (!docfile::Save(doc, path, &err)) state.SkipWithError(err.message.c_str());
  for (auto _ : state)
    if (!docfile::Save(doc, path, &err)) state.SkipWithError(err.message.c_str());
  Report(state, channels);
}
BENCHMARK(BM_SaveOverTheDocument)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

constexpr std::uint64_t kDaySamples125 = 24ull * 3600 * 125;
constexpr int kCycleComments = 175822;

RecordingDocument& CommentedDay() {
  static Ref<RecordingDocument> doc;
  if (!doc) {
    doc = RecordingDocument::Create(nullptr, L"24 hours at 125 Hz");
    doc->AddChannel({L"ABP", L"mmHg"});
    std::vector<float> v(kDaySamples125);
    for (std::uint64_t i = 0; i < kDaySamples125; ++i)
      v[i] = static_cast<float>(90 + 30 * std::sin(2 * M_PI * 1.2 * static_cast<double>(i) / 125.0));
    quellmar::RecordSpec rec{1.0 / 125, 0.0, {}};
    rec.channels.push_back(std::move(v));
    doc->AppendRecord(std::move(rec));
    const std::uint64_t step = kDaySamples125 / kCycleComments;
    for (int i = 0; i < kCycleComments; ++i)
      doc->AddComment(-1, {static_cast<LONG>(static_cast<std::uint64_t>(i) * step), 0}, 0x00010001, 0xFF00,
                      L"Cycle " + std::to_wstring(i + 1) + L": SBP 121.4, DBP 78.9, MAP 93.1 mmHg; HR " +
                          std::to_wstring(60 + i % 40) + L" bpm");
  }
  return *doc;
}

void BM_SaveCycleComments(benchmark::State& state) {
  RecordingDocument& doc = CommentedDay();
  const std::string path = Folder::Get().Path("comments.qmd");
  const double before = PeakMemoryMiB();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    state.ResumeTiming();
    docfile::Error err;
    if (!docfile::Save(doc, path, &err)) state.SkipWithError(err.message.c_str());
  }
  state.counters["comments/s"] = benchmark::Counter(kCycleComments, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MiB"] = PeakMemoryMiB();
  state.counters["save_peak_rise_MiB"] = PeakMemoryMiB() - before;
}
BENCHMARK(BM_SaveCycleComments)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(3);

void BM_Open(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const std::string path = Folder::Get().Path("open.qmd");
  docfile::Error err;
  if (!docfile::Save(Day(channels), path, &err)) state.SkipWithError(err.message.c_str());
  for (auto _ : state) {
    auto doc = docfile::Open(nullptr, path, &err);
    if (!doc) state.SkipWithError(err.message.c_str());
    benchmark::DoNotOptimize(doc.get());
  }
  Report(state, channels);
}
BENCHMARK(BM_Open)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
