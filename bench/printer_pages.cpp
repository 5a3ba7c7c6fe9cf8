// Printing and filling in GDI:
//
//   PrintJob/<pages>/written   a print job of that many pages on the default printer (600 DPI, US
//                              Letter), each page drawn as a printout draws a graph: white page,
//                              grey plot area, a dotted grid, a 20 000-point trace, 60 lines of
//                              text; written to a PDF. Reported per page besides the job's time.
//   PrintJob/<pages>/read      the same, and each page read once (GetPixel) before it ends, which
//                              makes the page's pixels from its drawing.
//   Fill/<store>               FillRect of a whole 1600 x 1200 store with a solid brush: a 32-bpp
//                              bitmap, a 1-bpp bitmap, and the bitmap under a clip region of two
//                              rectangles.
//
// Besides the time: the resident memory the job adds at its peak (added_peak_MiB).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pl/automation_gdi.h>
#include <pl/gdi.h>
#include <pl/gdiprint.h>

#include "process_memory.h"

namespace {

using pressora_bench::ResetPeak;
using pressora_bench::StatusKb;

namespace fs = std::filesystem;


// One page as a graph's printout draws it, in the printer's device units.
void DrawPage(HDC dc, int page, const std::vector<POINT>& trace) {
  const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT plot{w / 10, h / 10, w - w / 10, h / 2};
  HBRUSH grey = CreateSolidBrush(RGB(236, 236, 236));
  FillRect(dc, &plot, grey);
  DeleteObject(grey);
  for (int x = plot.left; x < plot.right; x += 100)
    for (int y = plot.top; y < plot.bottom; y += 12) SetPixel(dc, x, y, RGB(128, 128, 128));
  HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 200));
  HGDIOBJ old = SelectObject(dc, pen);
  SetViewportOrgEx(dc, plot.left, plot.top, nullptr);
  Polyline(dc, trace.data(), static_cast<int>(trace.size()));
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SelectObject(dc, old);
  DeleteObject(pen);
  SetBkMode(dc, TRANSPARENT);
  wchar_t line[80];
  for (int i = 0; i < 60; ++i) {
    int n = std::swprintf(line, 80, L"Page %d, group %d: 74.66  122.5  1534.2  8.91  41.7", page + 1, i);
    TextOutW(dc, w / 10, h / 2 + 100 + i * 50, line, n);
  }
}

std::vector<POINT> Trace() {
  std::vector<POINT> t(20000);
  for (size_t i = 0; i < t.size(); ++i)
    t[i] = POINT{static_cast<LONG>(i * 4000 / t.size()),
                 static_cast<LONG>(1300 + 1100 * std::sin(static_cast<double>(i) * 0.013) * std::cos(i * 0.0007))};
  return t;
}

void PrintJob(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  const bool read = state.range(1) != 0;
  const std::vector<POINT> trace = Trace();
  const fs::path file = fs::temp_directory_path() / "pressora-bench-print.pdf";
  HDC dc = CreateDCW(nullptr, L"PDF Printer", nullptr, nullptr);
  if (!dc) {
    state.SkipWithError("no default printer");
    return;
  }
  const long before = StatusKb("VmRSS:");
  ResetPeak();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::wstring name = file.wstring();
    DOCINFOW di{sizeof(DOCINFOW), L"Bench", name.c_str(), nullptr, 0};
    if (StartDocW(dc, &di) <= 0) {
      state.SkipWithError("the job did not start");
      break;
    }
    for (int p = 0; p < pages; ++p) {
      StartPage(dc);
      DrawPage(dc, p, trace);
      if (read) benchmark::DoNotOptimize(GetPixel(dc, 10, 10));
      EndPage(dc);
    }
    if (EndDoc(dc) <= 0) {
      state.SkipWithError("the job failed");
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["pages"] = pages;
  state.counters["per_page_ms"] = state.iterations() ? seconds * 1000.0 / (static_cast<double>(pages) * state.iterations()) : 0;
  state.counters["added_peak_MiB"] = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
  std::error_code ec;
  state.counters["pdf_KiB"] = static_cast<double>(fs::file_size(file, ec)) / 1024.0;
  pl::automation::TakePrintedFiles();
  fs::remove(file, ec);
  DeleteDC(dc);
}

void Fill(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  constexpr int w = 1600, h = 1200;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(w, h, 1, kind == 1 ? 1 : 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  if (kind == 2) {
    HRGN a = CreateRectRgn(0, 0, w / 2, h), b = CreateRectRgn(w / 2 + 10, 10, w, h - 10);
    CombineRgn(a, a, b, RGN_OR);
    SelectClipRgn(dc, a);
    DeleteObject(a);
    DeleteObject(b);
  }
  HBRUSH brush = CreateSolidBrush(RGB(236, 120, 30));
  RECT all{0, 0, w, h};
  for (auto _ : state) FillRect(dc, &all, brush);
  state.counters["Mpixel_per_s"] =
      benchmark::Counter(static_cast<double>(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
  DeleteObject(brush);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

}  // namespace

BENCHMARK(PrintJob)->ArgNames({"pages", "read"})->Args({8, 0})->Args({8, 1})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Fill)->ArgName("store")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
