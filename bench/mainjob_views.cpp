// The main job's view outputs over a generated day's analysis, in process: the day is imported and
// analysed by the main job once (without views), then
//
//   Data/<day>          the data window over the day's first seconds with the cycle comments,
//                       drawn and written as PNG, closed
//   View/<day>/<view>   the view opened on the analysed day, drawn, its PNG picture (and, for the
//                       Analysis and Classifier views, its SVG copy) written, closed (the Analysis
//                       view at its first group, the Classifier view with every cycle of the day,
//                       the Table view with every group; <day>_table_first opens it once
//                       over the analysis as the job's end leaves it, so that it measures the
//                       analysis of every group; <day>_table_again opens the Table view once
//                       before it is timed, so that it shows what a later open costs without
//                       that analysis)
//   Report/<day>        the report of the default views alone: each view opened, printed into
//                       report.pdf (the Analysis view's first group, the Classifier view, on the
//                       600-DPI default printer) and closed. The Table view's printout is left
//                       out: it prints every group of the day (some 175000 rows at 125 Hz), tens
//                       of thousands of pages
//   Outputs/<day>       everything the job writes for its default views: the data window's
//                       picture, the views' pictures and copies, report.pdf
//
// Days (bench/day_record.h): abp_125Hz, 24 h of the ABP of arterial/03700181 at 125 Hz (10.8
// million samples, 41 MiB of floats); aop_1kHz, 24 h of the AoP of ventricular/prime_lv at 1 kHz
// (86.4 million samples, 330 MiB). Reported besides the time: the resident memory the view work
// adds at its peak against the day's float samples.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <pl/automation.h>

#include "bench/day_record.h"
#include "datawindow/data_window_output.h"
#include "host.h"
#include "mainjob/mainjob.h"
#include "mainjob/view_outputs.h"
#include "recording/recording_document.h"
#include "viewframes.h"
#include "module_host.h"
#include "process_memory.h"

namespace {

using pressora_bench::ResetPeak;
using pressora_bench::StatusKb;

namespace fs = std::filesystem;
using quellmar::mainjob::JobView;

struct Day {
  const char* name;
  const char* source;
  const char* signal;
  double rate;
};
const Day kAbp125{"abp_day_125", "arterial/03700181", "ABP", 125};
const Day kAop1k{"aop_day_1k", "ventricular/prime_lv", "AoP", 1000};

using pressora_bench::TheHost;

fs::path Folder() { return fs::path(PRESSORA_BUILD_DIR) / "bench-data"; }

// Whether a view or printout has read the open day's analysis since the job made it.
bool g_analysisRead = false;

// The day analysed by the main job, open in the host's workspace; the one open before it is
// closed first (one day's memory at a time).
quellmar::RecordingDocument* Analysed(const Day& day, std::string* error) {
  static std::string open;
  quellmar::Host& host = TheHost();
  auto find = [&]() -> quellmar::RecordingDocument* {
    auto docs = host.workspace().Documents();
    return docs.empty() ? nullptr : docs.back().host_object.get();
  };
  if (open == day.name) return find();
  while (quellmar::RecordingDocument* d = find()) host.workspace().CloseDocument(d);
  open.clear();
  fs::path header;
  try {
    header = pressora_bench::MakeDayRecord(fs::path(PRESSORA_DATA_DIR) / day.source, day.signal, Folder(), day.name);
  } catch (const std::exception& e) {
    *error = e.what();
    return nullptr;
  }
  quellmar::mainjob::Options o;
  o.input = header.string();
  o.pressure = quellmar::mainjob::PressureType::Arterial;
  o.minPeakHeight = 8;
  o.output = Folder() / (std::string(day.name) + "-views-job");
  if (!quellmar::mainjob::Run(host, o, nullptr, error)) return nullptr;
  open = day.name;
  g_analysisRead = false;
  return find();
}


void Counters(benchmark::State& state, const Day& day, long addedKb) {
  const double floatMiB = pressora_bench::kDaySeconds * day.rate * 4 / (1024.0 * 1024.0);
  state.counters["float_MiB"] = floatMiB;
  state.counters["added_peak_MiB"] = static_cast<double>(addedKb) / 1024.0;
  state.counters["added_target_MiB"] = 2 * floatMiB;
}

const wchar_t* ClassOf(JobView which) {
  switch (which) {
    case JobView::kClassifier: return L"Pressora Classifier View";
    case JobView::kTable: return L"Pressora Table View";
    default: return L"Pressora Analysis View";
  }
}

// Opens a view of `which` on `rec` as the job does; null when it does not open.
IDocView2* OpenView(quellmar::RecordingDocument* rec, JobView which, quellmar::Ref<quellmar::ViewFrame>* frame) {
  quellmar::Host& host = TheHost();
  LONG id = 0;
  for (auto& c : host.framework().Classes())
    if (c.name == ClassOf(which)) id = c.id;
  g_analysisRead = true;
  if (FAILED(host.workspace().OpenViewOf(id, static_cast<IKymarDocument*>(rec)))) return nullptr;
  auto views = host.workspace().Views();
  IDocView2* view = views.back().view.get();
  *frame = views.back().frame;
  views.clear();
  pl::automation::RunUntilIdle();
  return view;
}

// How a view's timing starts: as the views before it left the analysis, after opening and closing
// it once (the first Table view over a day measures the analysis of every group, which later views
// read from the analysis cache), or as the main job leaves the analysis (its calculated channels
// are announced to the document's children after they are computed, which empties the analysis's
// caches): such a case runs first on its day.
enum class Before { kAsLeft, kOpened, kJobsEnd };

void View(benchmark::State& state, const Day& day, JobView which, Before start = Before::kAsLeft) {
  std::string error;
  quellmar::RecordingDocument* rec = Analysed(day, &error);
  if (!rec) {
    state.SkipWithError(error.c_str());
    return;
  }
  quellmar::Host& host = TheHost();
  if (start == Before::kJobsEnd && g_analysisRead) {
    state.SkipWithError("another view read this day's analysis first");
    return;
  }
  if (start == Before::kOpened) {
    quellmar::Ref<quellmar::ViewFrame> frame;
    if (IDocView2* view = OpenView(rec, which, &frame)) {
      frame.Reset();
      host.workspace().CloseView(view);
    }
  }
  const fs::path png = Folder() / "view-bench.png", svg = Folder() / "view-bench.svg";
  const long before = StatusKb("VmRSS:");
  ResetPeak();
  for (auto _ : state) {
    quellmar::Ref<quellmar::ViewFrame> frame;
    IDocView2* view = OpenView(rec, which, &frame);
    if (!view) {
      state.SkipWithError("the view did not open");
      return;
    }
    std::wstring why;
    std::string reason;
    const bool ok = frame && quellmar::CaptureViewPng(*frame, png.wstring(), &why) &&
                    (which == JobView::kTable || quellmar::CopyViewToSvg(host.framework(), view, svg.wstring(), &reason));
    frame.Reset();
    host.workspace().CloseView(view);
    if (!ok) {
      state.SkipWithError(("no picture: " + quellmar::Narrow(why) + reason).c_str());
      return;
    }
  }
  Counters(state, day, StatusKb("VmHWM:") - before);
}

void Data(benchmark::State& state, const Day& day) {
  std::string error;
  quellmar::RecordingDocument* rec = Analysed(day, &error);
  if (!rec) {
    state.SkipWithError(error.c_str());
    return;
  }
  const fs::path png = Folder() / "data-bench.png";
  const long before = StatusKb("VmRSS:");
  ResetPeak();
  for (auto _ : state) {
    if (!quellmar::datawindow::WriteDataWindowPng(TheHost(), *rec, png, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  Counters(state, day, StatusKb("VmHWM:") - before);
}

void Report(benchmark::State& state, const Day& day) {
  std::string error;
  quellmar::RecordingDocument* rec = Analysed(day, &error);
  if (!rec) {
    state.SkipWithError(error.c_str());
    return;
  }
  quellmar::Host& host = TheHost();
  const fs::path pdf = Folder() / "report-bench.pdf";
  const long before = StatusKb("VmRSS:");
  ResetPeak();
  int pages = 0;
  for (auto _ : state) {
    std::wstring why;
    if (!host.print_service().BeginReport(pdf.wstring(), &why)) {
      state.SkipWithError(quellmar::Narrow(why).c_str());
      return;
    }
    for (JobView which : {JobView::kAnalysis, JobView::kClassifier}) {
      quellmar::Ref<quellmar::ViewFrame> frame;
      IDocView2* view = OpenView(rec, which, &frame);
      if (!view) {
        host.print_service().EndReport(false, &why);
        state.SkipWithError("the view did not open");
        return;
      }
      quellmar::SendViewMessage(host.framework(), view, quellmar::ZEL_FRAMEWORK_MSG_PRINT);
      frame.Reset();
      host.workspace().CloseView(view);
    }
    pages = host.print_service().ReportPages();
    if (!host.print_service().EndReport(true, &why)) {
      state.SkipWithError(quellmar::Narrow(why).c_str());
      return;
    }
  }
  Counters(state, day, StatusKb("VmHWM:") - before);
  state.counters["pages"] = pages;
}

void Outputs(benchmark::State& state, const Day& day) {
  std::string error;
  quellmar::RecordingDocument* rec = Analysed(day, &error);
  if (!rec) {
    state.SkipWithError(error.c_str());
    return;
  }
  const fs::path folder = Folder() / "views-bench";
  fs::create_directories(folder);
  const long before = StatusKb("VmRSS:");
  ResetPeak();
  for (auto _ : state) {
    if (!quellmar::mainjob::WriteViewOutputs(TheHost(), *rec,
                                             {JobView::kData, JobView::kAnalysis, JobView::kClassifier},
                                             0, [&](const std::string& name) { return folder / name; },
                                             quellmar::datawindow::WriteDataWindowPng, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  Counters(state, day, StatusKb("VmHWM:") - before);
  std::error_code ec;
  state.counters["report_KiB"] = static_cast<double>(fs::file_size(folder / "report.pdf", ec)) / 1024.0;
}

BENCHMARK_CAPTURE(View, abp_125Hz_table_first, kAbp125, JobView::kTable, Before::kJobsEnd)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Data, abp_125Hz, kAbp125)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(View, abp_125Hz_analysis, kAbp125, JobView::kAnalysis)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(View, abp_125Hz_classifier, kAbp125, JobView::kClassifier)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(View, abp_125Hz_table, kAbp125, JobView::kTable)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(View, abp_125Hz_table_again, kAbp125, JobView::kTable, Before::kOpened)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Report, abp_125Hz, kAbp125)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Outputs, abp_125Hz, kAbp125)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(View, aop_1kHz_table_first, kAop1k, JobView::kTable, Before::kJobsEnd)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(Data, aop_1kHz, kAop1k)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(View, aop_1kHz_analysis, kAop1k, JobView::kAnalysis)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(View, aop_1kHz_classifier, kAop1k, JobView::kClassifier)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(View, aop_1kHz_table, kAop1k, JobView::kTable)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(View, aop_1kHz_table_again, kAop1k, JobView::kTable, Before::kOpened)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(Report, aop_1kHz, kAop1k)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(Outputs, aop_1kHz, kAop1k)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
