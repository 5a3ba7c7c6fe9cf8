// Text far longer than its box, as a channel's title of up to a megabyte is drawn in the data
// window's title column (DrawTextW, word-wrapped and cut with an ellipsis, in a 120 x 40 box
// of a 160 x 60 bitmap):
//
//   DrawText/word/<characters>    one word of that many characters
//   DrawText/words/<characters>   five-character words separated by blanks
//   DrawText/measure/<characters> the same words measured (DT_CALCRECT), as the column centres a title
//
// The time grows linearly with the characters (the complexity line reports it): what is laid
// out is the text, what is drawn is what the box shows.
#include <benchmark/benchmark.h>

#include <cwchar>
#include <string>

#include <pl/gdi.h>

namespace {

std::wstring Text(size_t n, bool words) {
  std::wstring t;
  t.reserve(n);
  while (t.size() < n) t += words ? L"lane " : L"xxxxx";
  t.resize(n);
  return t;
}

void DrawLong(benchmark::State& state, bool words, UINT extra) {
  const std::wstring text = Text(static_cast<size_t>(state.range(0)), words);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(160, 60, 1, 32, nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bmp);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  std::wcscpy(lf.lfFaceName, L"MS Shell Dlg 2");
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  for (auto _ : state) {
    RECT box{20, 10, 140, 50};
    benchmark::DoNotOptimize(DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
                                       DT_LEFT | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX | extra));
  }
  state.SetComplexityN(state.range(0));
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBitmap);
  DeleteObject(bmp);
  DeleteDC(dc);
}

void BM_Word(benchmark::State& state) { DrawLong(state, false, 0); }
void BM_Words(benchmark::State& state) { DrawLong(state, true, 0); }
void BM_Measure(benchmark::State& state) { DrawLong(state, true, DT_CALCRECT); }

BENCHMARK(BM_Word)->Name("DrawText/word")->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Words)->Name("DrawText/words")->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_Measure)->Name("DrawText/measure")->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
