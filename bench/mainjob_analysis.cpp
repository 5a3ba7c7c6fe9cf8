// The whole offline analysis of a day of pressure, as the main job runs it: the module
// document's Analyze (cycle detection over the record, cycle groups, cycle comments) and then
// every group's measurements (the BPAnalysis stream the document evaluates through the host's
// calculation service, read to its end). Reported as samples and cycles per second, with the
// peak memory of the analysis against the recording's size as 32-bit floats.
//
//   AnalysisDay/arterial     24 h of arterial pressure at 125 Hz (10.8 million samples): the ABP
//                            of arterial/03700181 (10 min) 144 times in a row, arterial
//                            analysis with a minimum peak height of 8 mmHg
//   AnalysisDay/ventricular  24 h of ventricular pressure at 1 kHz (86.4 million samples): the
//                            LVP of ventricular/prime_lv (64.6 s) repeated, ventricular analysis
//                            with the module's defaults
//   .../*_no_markers         the same with Show Cycle Markers off (no comment per cycle)
//   ImportDay/...            building the day and opening it as a document (reported apart)
//
// The module runs in process: its object libraries are linked in and registered with a started
// host (libquellmar.so), so the benchmark calls the document's run directly. Peak memory is the
// process's high-water mark of resident memory, reset (/proc/self/clear_refs) before the
// timed loop; run one benchmark per process (--benchmark_filter) for figures that do not
// include another day's recording.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/measure/analysis_result.h"
#include "document/doc/doc.h"
#include "framework/entry/module_ids.h"
#include "framework/services/msgid.h"
#include "host.h"
#include "import/import.h"
#include "recording/recording_document.h"
#include "process_memory.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
extern "C" HRESULT DllRegisterClassObjects(IUnknown* hostObject);

namespace {

using pressora_bench::ResetPeak;
using pressora_bench::StatusKb;

using quellmar::Ref;
using quellmar::RecordingDocument;

constexpr double kDaySeconds = 24 * 3600.0;

struct DayCase {
  const char* file;       // under the data folder
  const wchar_t* signal;  // the pressure signal
  int32_t pressureType;   // 0 ventricular, 1 arterial
  double minPeakHeight;   // 0: the module's default
  bool cycleMarkers = true;  // Show Cycle Markers (the module's default): a comment per cycle
};

const DayCase kArterial{"arterial/03700181", L"ABP", 1, 8.0};
const DayCase kVentricular{"ventricular/prime_lv", L"LVP", 0, 0.0};
// The same without the cycle comments: what the comments cost.
const DayCase kArterialNoMarkers{"arterial/03700181", L"ABP", 1, 8.0, false};
const DayCase kVentricularNoMarkers{"ventricular/prime_lv", L"LVP", 0, 0.0, false};

// The host with the module registered, once per process (the module keeps the host's objects
// for the life of the process).
quellmar::Host& TheHost() {
  static quellmar::Host* host = [] {
    auto* h = new quellmar::Host;
    h->SetOutput([](const std::string&) {});
    if (FAILED(h->Start())) std::abort();
    if (!DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_ATTACH, nullptr)) std::abort();
    if (FAILED(DllRegisterClassObjects(nullptr))) std::abort();
    h->workspace().SetupClasses();
    return h;
  }();
  return *host;
}

// A day of the recording's pressure signal: its samples repeated end to end.
std::vector<float> Day(const DayCase& c, double* interval) {
  quellmar::import::Selection selection{quellmar::import::SignalSelector::ByTitle(c.signal)};
  auto rec = quellmar::import::ImportWfdb(std::filesystem::path(PRESSORA_DATA_DIR) / c.file, selection);
  const auto& src = rec.records.at(0).channels.at(0).samples;
  *interval = rec.records[0].sample_interval_s;
  const size_t total = static_cast<size_t>(kDaySeconds / *interval + 0.5);
  std::vector<float> day(total);
  for (size_t at = 0; at < total; at += src.size())
    std::copy_n(src.begin(), std::min(src.size(), total - at), day.begin() + static_cast<std::ptrdiff_t>(at));
  return day;
}

struct OpenDay {
  Ref<RecordingDocument> recording;
  Pressora::Doc* doc = nullptr;
  size_t samples = 0;
};

// Builds the day, opens it as a document with the module's document and sets the analysis.
OpenDay Open(const DayCase& c) {
  quellmar::Host& host = TheHost();
  double interval = 0;
  std::vector<float> samples = Day(c, &interval);
  OpenDay d;
  d.samples = samples.size();
  d.recording = RecordingDocument::Create(&host.framework(), L"day");
  d.recording->AddChannel({c.signal, L"mmHg"});
  quellmar::RecordSpec record;
  record.sample_interval_s = interval;
  record.channels.push_back(std::move(samples));
  d.recording->AppendRecord(std::move(record));
  std::wstring error;
  if (FAILED(host.workspace().OpenRecording(L"Pressora Document", d.recording, nullptr, &error))) std::abort();
  auto documents = host.workspace().Documents();
  Pressora::IDocInterface* face = nullptr;
  if (FAILED(documents.back().document->QueryInterface(iid_of<Pressora::IDocInterface>::value,
                                                       reinterpret_cast<void**>(&face))) ||
      !face)
    std::abort();
  face->Release();  // the workspace holds the document
  d.doc = static_cast<Pressora::Doc*>(face);
  d.doc->Settings().pressureType = c.pressureType;
  if (c.minPeakHeight > 0) d.doc->Settings().minPeakHeight = c.minPeakHeight;
  d.doc->Settings().showCycleMarkers = c.cycleMarkers;
  return d;
}

void Close(OpenDay& d) {
  TheHost().workspace().CloseDocument(d.recording.get());
  d.doc = nullptr;
  d.recording.Reset();
}

// Reads every group's measurement record of the record; the number of groups with a result.
size_t MeasureAll(Pressora::Doc* doc) {
  double interval = 0;
  LONG length = 0;
  ORV::COMPtr<IEnumEventEx> stream;
  doc->EvaluateAnalysis(0, 0, &interval, &length, stream.Out());
  if (!stream) return 0;
  LONG size = 0;
  stream->GetRecordSize(&size);
  if (size < static_cast<LONG>(sizeof(BPEnums::BPAnalysisResult))) return 0;
  std::vector<unsigned char> buffer(static_cast<size_t>(size) * 256);
  size_t groups = 0;
  for (;;) {
    ULONG copied = 0;
    LONG reached = 0;
    HRESULT hr = stream->Next(static_cast<LONG>(buffer.size()), length, buffer.data(), &copied, &reached);
    for (ULONG i = 0; i < copied; ++i) {
      BPEnums::BPAnalysisResult e;
      std::memcpy(static_cast<void*>(&e), buffer.data() + static_cast<size_t>(i) * static_cast<size_t>(size), sizeof e);
      if (e.used > 0) ++groups;
    }
    if (hr != S_OK || copied == 0) break;
  }
  return groups;
}

void AnalysisDay(benchmark::State& state, const DayCase& c) {
  OpenDay d = Open(c);
  const long baseKb = StatusKb("VmRSS:");
  ResetPeak();
  size_t groups = 0, cycles = 0;
  double runSeconds = 0, measureSeconds = 0;
  long runPeakKb = 0, measurePeakKb = 0;
  double clearSeconds = 0;
  for (auto _ : state) {
    // Each run starts from a document without results, as the main job's does; taking the
    // previous run's results away (its cycle comments above all) is timed apart.
    state.PauseTiming();
    auto c0 = std::chrono::steady_clock::now();
    d.doc->ResetAnalysis();
    clearSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    d.doc->RunAnalysis(false);
    auto t1 = std::chrono::steady_clock::now();
    runPeakKb = std::max(runPeakKb, StatusKb("VmHWM:"));
    groups = MeasureAll(d.doc);
    auto t2 = std::chrono::steady_clock::now();
    measurePeakKb = std::max(measurePeakKb, StatusKb("VmHWM:"));
    cycles = d.doc->detector ? d.doc->detector->CycleCount() : 0;
    runSeconds += std::chrono::duration<double>(t1 - t0).count();
    measureSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  const long peakKb = StatusKb("VmHWM:");
  const double n = static_cast<double>(state.iterations());
  // Where the time and the memory go: Analyze (detection, groups, comments) and the groups'
  // measurements.
  state.counters["analyze_ms"] = runSeconds / n * 1e3;
  state.counters["measure_ms"] = measureSeconds / n * 1e3;
  state.counters["clear_ms"] = clearSeconds / n * 1e3;
  state.counters["analyze_peak_MB"] = static_cast<double>(runPeakKb) * 1024.0 / 1e6;
  const double floatMb = static_cast<double>(d.samples) * 4.0 / 1e6;
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(d.samples), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(cycles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["cycles"] = static_cast<double>(cycles);
  state.counters["float_MB"] = floatMb;
  state.counters["peak_MB"] = static_cast<double>(peakKb) * 1024.0 / 1e6;
  state.counters["analysis_MB"] = static_cast<double>(peakKb - baseKb) * 1024.0 / 1e6;
  state.counters["peak/float"] = static_cast<double>(peakKb) * 1024.0 / 1e6 / floatMb;
  Close(d);
}

void ImportDay(benchmark::State& state, const DayCase& c) {
  size_t samples = 0;
  for (auto _ : state) {
    OpenDay d = Open(c);
    samples = d.samples;
    state.PauseTiming();
    Close(d);
    state.ResumeTiming();
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(ImportDay, arterial, kArterial)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(ImportDay, ventricular, kVentricular)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(AnalysisDay, arterial, kArterial)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(AnalysisDay, ventricular, kVentricular)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(AnalysisDay, arterial_no_markers, kArterialNoMarkers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(AnalysisDay, ventricular_no_markers, kVentricularNoMarkers)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
