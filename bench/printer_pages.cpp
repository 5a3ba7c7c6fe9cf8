// Printing and filling in GDI:
//
//   PrintJob/<pages>/written   a print job of that many pages on the default printer (600 DPI, US
//                              Letter), each page drawn as a printout draws a graph: white page,
//                              grey plot area, a dotted grid, a 20 000-point trace, 60 lines of
//                              text; written to a PDF. Reported per page besides the job's time.
//   PrintJob/<pages>/read      the same, and each page read once (GetPixel) before it ends, which
//                              makes the page's pixels from its drawing.
//   TableJob/<pages>           a print job of that many pages, each drawn as a table's printout
//                              draws one: per column a clip region and its cells, each cell a
//                              clipped, opaque ExtTextOutW of a number in its box, then the
//                              column's dotted lines; per row a dotted line and an outlined row
//                              header. Reported per page besides the job's time.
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

// One page as a table's printout draws it: 55 rows of six columns of numbers (the last one
// empty, as a table's placeholder column prints) under a line of column titles, at 600 DPI.
void DrawTablePage(HDC dc, int page) {
  const int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
  LOGFONTW lf{};
  lf.lfHeight = -70;
  std::wcscpy(lf.lfFaceName, L"Arial");
  HFONT font = CreateFontIndirectW(&lf);
  HPEN dotted = CreatePen(PS_DOT, 4, RGB(16, 16, 16));
  HPEN outline = CreatePen(PS_SOLID, 5, RGB(0, 0, 0));
  HGDIOBJ oldFont = SelectObject(dc, font);
  constexpr int kRows = 55, kColumns = 6, kRowHeight = 114, kHeader = 340;
  const int columnWidth = (w - kHeader) / kColumns, top = 150;
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  wchar_t text[40];
  for (int c = 0; c < kColumns; ++c) {
    const int left = kHeader + c * columnWidth, right = left + columnWidth;
    HRGN clip = CreateRectRgn(0, 0, w, h);
    SelectClipRgn(dc, clip);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    for (int r = 0; r < kRows; ++r) {
      const RECT box{left + 9, top + r * kRowHeight, right - 9, top + (r + 1) * kRowHeight - 1};
      int n = c + 1 < kColumns ? std::swprintf(text, 40, L"%.4f", 0.3 + 0.0001 * ((page * kRows + r) * 7 % 997) + c)
                               : 0;
      ExtTextOutW(dc, box.left, box.top, ETO_CLIPPED | ETO_OPAQUE, &box, text, static_cast<UINT>(n), nullptr);
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    HGDIOBJ old = SelectObject(dc, dotted);
    MoveToEx(dc, left, top, nullptr);
    LineTo(dc, left, top + kRows * kRowHeight);
    SelectObject(dc, old);
  }
  for (int r = 0; r < kRows; ++r) {
    const int y = top + r * kRowHeight;
    HGDIOBJ old = SelectObject(dc, dotted);
    MoveToEx(dc, kHeader, y, nullptr);
    LineTo(dc, kHeader + kColumns * columnWidth, y);
    SelectObject(dc, outline);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    const RECT box{0, y, kHeader, y + kRowHeight - 1};
    int n = std::swprintf(text, 40, L"%d", page * kRows + r + 1);
    SetTextAlign(dc, TA_CENTER | TA_BOTTOM);
    ExtTextOutW(dc, (box.left + box.right) / 2, box.bottom, ETO_CLIPPED, &box, text, static_cast<UINT>(n), nullptr);
    Rectangle(dc, box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, old);
  }
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  DeleteObject(dotted);
  DeleteObject(outline);
}

std::vector<POINT> Trace() {
  std::vector<POINT> t(20000);
  for (size_t i = 0; i < t.size(); ++i)
    t[i] = POINT{static_cast<LONG>(i * 4000 / t.size()),
                 static_cast<LONG>(1300 + 1100 * std::sin(static_cast<double>(i) * 0.013) * std::cos(i * 0.0007))};
  return t;
}

// A print job of `pages` pages drawn by `draw`; with `read` each page is read once before it ends.
template <typename Draw>
void Job(benchmark::State& state, int pages, bool read, Draw&& draw) {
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
      draw(dc, p);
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

void PrintJob(benchmark::State& state) {
  const std::vector<POINT> trace = Trace();
  Job(state, static_cast<int>(state.range(0)), state.range(1) != 0,
      [&](HDC dc, int page) { DrawPage(dc, page, trace); });
}

void TableJob(benchmark::State& state) { Job(state, static_cast<int>(state.range(0)), false, DrawTablePage); }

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
BENCHMARK(TableJob)->ArgName("pages")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(Fill)->ArgName("store")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
