// The graph axis service through the SDK: found by its service id, tick tables over a range of
// windows and bands, transforms with unit conversions, limits, automatic scaling, and a strip
// window dragged with the mouse reporting to its observer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/capture.h>
#include <pl/internal/surface.h>

#include "host/app/host_fixture.h"
#include "axis/ticks.h"
#include "quellmar/axis.h"

using quellmar::Ref;

namespace {

// An observer that records what it hears.
class RecordingObserver final : public IDragScaleObserver {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IDragScaleObserver>::value) {
      *out = static_cast<IDragScaleObserver*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE OnBeginDrag(LONG strip) noexcept override {
    events.push_back("begin " + std::to_string(strip));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnEndDrag(LONG strip, LONGLONG, LONGLONG) noexcept override {
    events.push_back("end " + std::to_string(strip));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnScalingChanged(LONG strip, LONGLONG, const ZELTransformPair* pair) noexcept override {
    events.push_back("scaling " + std::to_string(strip));
    last = *pair;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnAutoScale(LONG strip) noexcept override {
    events.push_back("auto " + std::to_string(strip));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAutoScaleRange(LONG, double* range, VARIANT_BOOL* identity) noexcept override {
    if (!hasRange) return S_FALSE;
    range[0] = rangeUpper;
    range[1] = rangeLower;
    if (identity) *identity = VARIANT_TRUE;
    return S_OK;
  }
  void STDMETHODCALLTYPE DestroyObserver() noexcept override {}

  int refs = 0;
  std::vector<std::string> events;
  ZELTransformPair last{0, 0};
  bool hasRange = false;
  double rangeUpper = 0, rangeLower = 0;
};

class AxisTest : public hosttest::HostTest {
 protected:
  Ref<IGraphAxisService> Service() {
    Ref<IGraphAxisService> service;
    // As a module finds it: the id registry's id of the class, then the class registry's
    // service (id << 16) + 9.
    auto& f = host_.framework();
    WORD id = 0;
    EXPECT_EQ(static_cast<IZELIdRegistry&>(f).GuidToId(&ZEL_AXIS_SERVICE_GUID, &id), S_OK);
    static_cast<IZELClassRegistry&>(f).GetService((DWORD(id) << 16) + 9, iid_of<IGraphAxisService>::value,
                                                  reinterpret_cast<void**>(service.Out()));
    return service;
  }
  Ref<IGraphAxis> Windowless(DWORD kind, RECT band, ZELAxisWindow window, const wchar_t* units = nullptr) {
    Ref<IUnknown> object;
    EXPECT_EQ(Service()->CreateAxis(0, -1, kind, object.Out()), S_OK);
    auto axis = object.As<IGraphAxis>();
    axis->SetAxisRect(&band);
    if (units) axis->SetUnits(nullptr, quellmar::HostString(units).get());
    axis->SetWindow(&window);
    return axis;
  }
};

std::wstring Label(IGraphAxisTicks* ticks, LONG index) {
  IORVString* s = nullptr;
  ticks->GetTickLabel(index, &s);
  return quellmar::TakeString(s);
}

TEST(AxisSteps, StepIsTheLeastOneTwoFiveThatKeepsTheSpacing) {
  struct Case {
    double span, length, spacing, step;
  } cases[] = {
      {100, 300, 25, 10},     {1, 300, 25, 0.1},  {0.005, 200, 25, 0.001}, {7, 100, 30, 5},
      {200, 400, 60, 50},     {3, 120, 25, 1},    {1e6, 500, 60, 200000},  {40, 200, 25, 5},
      {0, 100, 25, 0},        {10, 0, 25, 0},     {NAN, 100, 25, 0},       {INFINITY, 100, 25, 0},
  };
  for (auto& c : cases) {
    const double step = quellmar::axis::ChooseStep(c.span, c.length, c.spacing);
    if (c.step == 0) {
      EXPECT_EQ(step, 0) << c.span << " over " << c.length;
    } else {
      EXPECT_NEAR(step, c.step, c.step * 1e-9) << c.span << " over " << c.length;
    }
  }
}

TEST(AxisSteps, LabelsHaveNoNegativeZeroAndTheStepsDecimals) {
  EXPECT_EQ(quellmar::axis::FormatLabel(-0.0001, 2), L"0.00");
  EXPECT_EQ(quellmar::axis::FormatLabel(-1.5, 1), L"-1.5");
  EXPECT_EQ(quellmar::axis::FormatLabel(2500, 0), L"2500");
}

// Labels are thinned to every 1st, 2nd, 5th, 10th, ... counted from zero, never by leaving out
// single ones between labels that stay.
TEST(AxisSteps, LabelStrideKeepsAnEvenStepCountedFromZero) {
  using quellmar::axis::LabelSpan;
  // Labels 14 pixels tall at `pitch` pixels apart, indices from `first`.
  auto column = [](long long first, int count, double pitch) {
    std::vector<LabelSpan> spans;
    for (int i = 0; i < count; ++i) spans.push_back({first + i, i * pitch, i * pitch + 14});
    return spans;
  };
  struct Case {
    long long first;
    int count;
    double pitch;
    long long stride;
    std::vector<size_t> kept;
  } cases[] = {
      {0, 6, 25, 1, {0, 1, 2, 3, 4, 5}},  // room for all
      {0, 6, 14, 1, {0, 1, 2, 3, 4, 5}},  // touching is not overlapping
      {0, 6, 10, 2, {0, 2, 4}},           // every second, zero among them
      {-1, 6, 10, 2, {1, 3, 5}},          // -1 .. 4: 0, 2, 4
      {0, 11, 3, 5, {0, 5, 10}},          // every fifth
      {1, 4, 2, 5, {2}},                  // 1 .. 4, no multiple of 5: the middle one
      {0, 0, 10, 1, {}},
  };
  for (auto& c : cases) {
    const auto spans = column(c.first, c.count, c.pitch);
    const long long stride = quellmar::axis::LabelStride(spans, 0);
    EXPECT_EQ(stride, c.stride) << c.first << " " << c.count << " " << c.pitch;
    EXPECT_EQ(quellmar::axis::KeptLabels(spans, stride, 0), c.kept) << c.first << " " << c.count << " " << c.pitch;
  }
  // Ends shifted inside the band that meet their neighbours go alone: labels 60 apart, the
  // first and last pushed 30 pixels in.
  std::vector<LabelSpan> shifted = column(0, 6, 60);
  for (auto& span : shifted) span.high = span.low + 50;
  shifted.front().low += 30, shifted.front().high += 30;
  shifted.back().low -= 30, shifted.back().high -= 30;
  EXPECT_EQ(quellmar::axis::LabelStride(shifted, 4), 1);
  EXPECT_EQ(quellmar::axis::KeptLabels(shifted, 1, 4), (std::vector<size_t>{1, 2, 3, 4}));
  // A gap asked for between labels: 14 tall at 16 apart leave 2 pixels, not 4.
  EXPECT_EQ(quellmar::axis::LabelStride(column(0, 6, 16), 4), 2);
}

TEST_F(AxisTest, TheServiceIsFoundByItsIdAndMakesBothKindsOfAxis) {
  auto service = Service();
  ASSERT_TRUE(service);
  Ref<IUnknown> windowless;
  ASSERT_EQ(service->CreateAxis(0, -1, 64, windowless.Out()), S_OK);
  EXPECT_TRUE(windowless.As<IGraphAxis>());
  EXPECT_TRUE(windowless.As<IGraphAxisScale>());
  EXPECT_TRUE(windowless.As<IGraphAxisTicks>());
  EXPECT_FALSE(windowless.As<IOleWindow>());
  DWORD style = 0;
  windowless.As<IGraphAxis>()->GetStyle(&style);
  EXPECT_EQ(style, 64u);

  Ref<IUnknown> strip;
  EXPECT_EQ(service->CreateAxisWindow(nullptr, 0, -1, 0x1ADD0, 101, strip.Out()), E_INVALIDARG);
  ASSERT_EQ(service->CreateAxisWindow(host_.main_window(), 0, -1, 0x1ADD0, 101, strip.Out()), S_OK);
  auto window = strip.As<IOleWindow>();
  ASSERT_TRUE(window);
  HWND hwnd = nullptr;
  ASSERT_EQ(window->GetWindow(&hwnd), S_OK);
  EXPECT_EQ(GetParent(hwnd), host_.main_window());
  EXPECT_EQ(GetDlgCtrlID(hwnd), 101);
  strip.As<IGraphAxis>()->GetStyle(&style);
  EXPECT_EQ(style, 0x1ADD0u);
  strip.As<IGraphAxis>()->SetStyle(0x1ADD0 & ~ZEL_AXIS_REPAINTABLE);
  strip.As<IGraphAxis>()->GetStyle(&style);
  EXPECT_EQ(style, 0x1ADD0u & ~ZEL_AXIS_REPAINTABLE);
  window.Reset();
  strip.Reset();
  EXPECT_FALSE(IsWindow(hwnd)) << "the strip's window goes with the axis";
}

TEST_F(AxisTest, TickTablesOverARangeOfWindowsAndBands) {
  struct Case {
    DWORD kind;
    RECT band;
    ZELAxisWindow window;
    const wchar_t* units;
    int majors, ticks;
    const wchar_t *firstLabel, *lastLabel, *shownUnits;
    LONG firstOffset, lastOffset;
  } cases[] = {
      // A vertical axis has its upper value at the top.
      {64, {0, 0, 40, 200}, {100, 0}, L"mmHg", 6, 21, L"100", L"0", L"mmHg", 0, 200},
      {64, {0, 0, 40, 200}, {0.005, 0}, L"V", 6, 26, L"5", L"0", L"mV", 0, 200},
      {64, {0, 0, 40, 120}, {1.5, -1.5}, nullptr, 3, 15, L"1", L"-1", L"", 20, 100},
      {64, {0, 0, 40, 100}, {250e-9, 50e-9}, L"A", 5, 21, L"250", L"50", L"nA", 0, 100},
      // A horizontal axis has its lower value at the left.
      {67, {10, 0, 310, 30}, {2500, 0}, L"Pa", 6, 26, L"0.0", L"2.5", L"kPa", 0, 300},
      {67, {0, 0, 600, 30}, {12, 2}, L"s", 11, 51, L"2", L"12", L"s", 0, 600},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.window.upper) + " .. " + std::to_string(c.window.lower));
    auto axis = Windowless(c.kind, c.band, c.window, c.units);
    auto ticks = quellmar::QueryAs<IGraphAxisTicks>(axis.get());
    LONG count = 0;
    ASSERT_EQ(ticks->GetTickCount(&count), S_OK);
    EXPECT_EQ(count, c.ticks);
    std::vector<ZELAxisTick> buffer(count + 4);
    LONG got = 0;
    ASSERT_EQ(ticks->GetTicks(static_cast<LONG>(buffer.size()), buffer.data(), &got), S_OK);
    ASSERT_EQ(got, count);
    std::vector<LONG> majors;
    for (LONG i = 0; i < got; ++i) {
      if (i > 0) {
        EXPECT_GE(buffer[i].offset, buffer[i - 1].offset) << "band order";
      }
      if (buffer[i].kind == ZEL_TICK_MAJOR) {
        majors.push_back(i);
        EXPECT_FALSE(Label(ticks.get(), i).empty());
      } else {
        EXPECT_EQ(buffer[i].kind, ZEL_TICK_MINOR);
        EXPECT_TRUE(Label(ticks.get(), i).empty());
      }
    }
    ASSERT_EQ(static_cast<int>(majors.size()), c.majors);
    EXPECT_EQ(Label(ticks.get(), majors.front()), c.firstLabel);
    EXPECT_EQ(Label(ticks.get(), majors.back()), c.lastLabel);
    EXPECT_EQ(buffer[majors.front()].offset, c.firstOffset);
    EXPECT_EQ(buffer[majors.back()].offset, c.lastOffset);
    IORVString* shown = nullptr;
    ticks->GetShownUnits(&shown);
    EXPECT_EQ(quellmar::TakeString(shown), c.shownUnits);
    IORVString* none = nullptr;
    EXPECT_EQ(ticks->GetTickLabel(count, &none), E_INVALIDARG);
  }
}

// The axis prefixes SI units only, in place of the prefix they carry; every other units text
// (one that merely begins with a prefix letter, as mmHg does) is shown as it is given.
TEST_F(AxisTest, OnlySiUnitsTakeAPrefixAndItReplacesTheirOwn) {
  struct Case {
    ZELAxisWindow window;
    const wchar_t* units;
    const wchar_t *shownUnits, *topLabel;
  } cases[] = {
      {{0.004, -0.004}, L"mV", L"\u00B5V", L"4"},
      {{2, -2}, L"mV", L"mV", L"2.0"},
      {{2500, 0}, L"mV", L"V", L"2.5"},
      {{0.005, 0}, L"V", L"mV", L"5"},
      {{1500, 0}, L"ms", L"s", L"1.4"},
      {{40, 0}, L"ms", L"ms", L"40"},
      {{0.5, 0}, L"kg", L"g", L"500"},
      {{200, 0}, L"mmHg", L"mmHg", L"200"},
      {{2500, 0}, L"mmHg/s", L"mmHg/s", L"2500"},
      {{0.5, 0}, L"mmHg", L"mmHg", L"0.5"},
      {{12000, -12000}, L"NU", L"NU", L"10000"},
      {{150, 50}, L"BPM", L"BPM", L"140"},
      {{30, 0}, L"min", L"min", L"30"},
      {{3000, 0}, L"Hz", L"kHz", L"3.0"},
      {{5000, 0}, L"kPa", L"MPa", L"5"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.units) + " up to " + std::to_string(c.window.upper));
    auto axis = Windowless(64, {0, 0, 40, 200}, c.window, c.units);
    auto ticks = quellmar::QueryAs<IGraphAxisTicks>(axis.get());
    IORVString* shown = nullptr;
    ticks->GetShownUnits(&shown);
    EXPECT_EQ(quellmar::TakeString(shown), c.shownUnits);
    LONG count = 0;
    ASSERT_EQ(ticks->GetTickCount(&count), S_OK);
    std::vector<ZELAxisTick> buffer(count + 1);
    LONG got = 0;
    ticks->GetTicks(count + 1, buffer.data(), &got);
    for (LONG i = 0; i < got; ++i)
      if (buffer[i].kind == ZEL_TICK_MAJOR) {
        EXPECT_EQ(Label(ticks.get(), i), c.topLabel) << "the topmost label";
        break;
      }
  }
}

TEST_F(AxisTest, TickSpacingStepsDownFromTheLastMajorTick) {
  auto axis = Windowless(64, {0, 0, 40, 200}, {100, 0});
  double spacing = 0, first = 0, step = 0;
  ASSERT_EQ(axis->GetTickSpacing(&spacing, &first, &step), S_OK);
  EXPECT_DOUBLE_EQ(first, 200);
  EXPECT_DOUBLE_EQ(step, -40);
  EXPECT_DOUBLE_EQ(spacing, 20);
  // A wider spacing asked for gives fewer ticks.
  spacing = 70;
  ASSERT_EQ(axis->GetTickSpacing(&spacing, &first, &step), S_OK);
  EXPECT_DOUBLE_EQ(step, -100);
  EXPECT_DOUBLE_EQ(spacing, 50);
  // An empty band has none.
  RECT empty{0, 0, 40, 0};
  axis->SetAxisRect(&empty);
  spacing = 0;
  EXPECT_EQ(axis->GetTickSpacing(&spacing, &first, &step), S_FALSE);
  EXPECT_EQ(step, 0);
}

TEST_F(AxisTest, TheTicksGivenAreTheOnesDrawnAtTheDcsDpi) {
  // 300 rows for 0 .. 100: major ticks 25 pixels apart at 96 DPI take a step of 10; drawn at
  // 144 DPI (37.5 pixels) the step is 20, and the grid's queries follow the drawing.
  auto axis = Windowless(64, {0, 0, 40, 300}, {100, 0});
  double spacing = 0, first = 0, step = 0;
  axis->GetTickSpacing(&spacing, &first, &step);
  EXPECT_DOUBLE_EQ(spacing, 10);
  pl::SetDisplayDpi(144, 144);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 144);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 40, 300);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ASSERT_EQ(axis->Draw(dc, nullptr, 0), S_OK);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  pl::SetDisplayDpi(96, 96);
  spacing = 0;
  axis->GetTickSpacing(&spacing, &first, &step);
  EXPECT_DOUBLE_EQ(spacing, 20);
  EXPECT_DOUBLE_EQ(step, -60);
  LONG count = 0;
  quellmar::QueryAs<IGraphAxisTicks>(axis.get())->GetTickCount(&count);
  EXPECT_EQ(count, 21) << "majors every 20, minor ticks every 5";
}

TEST_F(AxisTest, TheTransformMapsBaseValuesThroughTheUnitConversion) {
  struct Case {
    DWORD kind;
    RECT band;
    ZELAxisWindow window;
    ZELTransformPair conversion;
    double value, pixel;
  } cases[] = {
      {67, {10, 0, 310, 20}, {50, 0}, {1, 0}, 25, 150},
      {67, {10, 0, 310, 20}, {50, 0}, {1, 0}, 0, 0},
      {67, {10, 0, 310, 20}, {50, 0}, {1000, 0}, 0.025, 150},  // window in mV, values in V
      {64, {0, 0, 20, 200}, {100, 0}, {1, 0}, 100, 0},
      {64, {0, 0, 20, 200}, {100, 0}, {1, 0}, 0, 200},
      {64, {0, 0, 20, 200}, {100, 0}, {1, 0}, 75, 50},
      {64, {0, 0, 20, 200}, {40, 20}, {2, 10}, 10, 100},  // displayed 2v + 10 = 30, the middle
  };
  for (auto& c : cases) {
    auto axis = Windowless(c.kind, c.band, c.window);
    axis->SetUnits(&c.conversion, nullptr);
    ZELTransformPair t{};
    ASSERT_EQ(axis->GetTransform(nullptr, &t), S_OK);
    EXPECT_NEAR((c.value + t.Offset) * t.Scale, c.pixel, 1e-9) << c.value;
  }
}

TEST_F(AxisTest, LimitsAndMinimumSpanBoundTheWindow) {
  auto axis = Windowless(64, {0, 0, 20, 200}, {10, 0});
  ZELAxisWindow w{};
  axis->SetLimits(100, 0);
  struct Case {
    ZELAxisWindow asked, got;
  } limited[] = {{{150, 120}, {100, 70}}, {{-5, -20}, {15, 0}}, {{500, -500}, {100, 0}}, {{60, 40}, {60, 40}},
                 {{40, 60}, {60, 40}}};
  for (auto& c : limited) {
    axis->SetWindow(&c.asked);
    axis->GetVisibleWindow(&w);
    EXPECT_DOUBLE_EQ(w.upper, c.got.upper) << c.asked.upper;
    EXPECT_DOUBLE_EQ(w.lower, c.got.lower) << c.asked.upper;
  }
  axis->SetMinSpan(10, 0);
  ZELAxisWindow narrow{5, 4};
  axis->SetWindow(&narrow);
  axis->GetVisibleWindow(&w);
  EXPECT_DOUBLE_EQ(w.upper, 14);
  EXPECT_DOUBLE_EQ(w.lower, 4);
  ZELAxisWindow bad{NAN, 0};
  EXPECT_EQ(axis->SetWindow(&bad), E_INVALIDARG);
}

TEST_F(AxisTest, EveryWindowChangeIsReportedAndAutoScaleAsksTheObserver) {
  auto axis = Windowless(64, {0, 0, 20, 200}, {10, 0});
  RecordingObserver observer;
  ASSERT_EQ(axis->Advise(&observer, 0), S_OK);
  EXPECT_EQ(axis->Advise(&observer, 0), S_FALSE);
  ZELAxisWindow w{100, 0};
  axis->SetWindow(&w);
  ASSERT_EQ(observer.events, std::vector<std::string>{"scaling 0"});
  ZELTransformPair t{};
  axis->GetTransform(nullptr, &t);
  EXPECT_DOUBLE_EQ(observer.last.Scale, t.Scale);
  EXPECT_DOUBLE_EQ(observer.last.Offset, t.Offset);
  // The scale face sets the window too.
  quellmar::QueryAs<IGraphAxisScale>(axis.get())->SetScale(50, 10);
  axis->GetVisibleWindow(&w);
  EXPECT_DOUBLE_EQ(w.upper, 60);
  EXPECT_DOUBLE_EQ(w.lower, 10);
  EXPECT_EQ(observer.events.size(), 2u);

  // Automatic scaling: the observer's range, converted into displayed units.
  ZELTransformPair milli{1000, 0};
  axis->SetUnits(&milli, nullptr);
  observer.hasRange = true;
  observer.rangeUpper = 0.002;
  observer.rangeLower = -0.001;
  EXPECT_EQ(axis->ApplyAutoScale(2, 0, 0), S_OK);
  axis->GetVisibleWindow(&w);
  EXPECT_DOUBLE_EQ(w.upper, 2);
  EXPECT_DOUBLE_EQ(w.lower, -1);
  // Without a range the extent; without either nothing.
  observer.hasRange = false;
  EXPECT_EQ(axis->ApplyAutoScale(2, 0, 0), S_FALSE);
  ZELAxisWindow extent{300, -300};
  axis->SetExtent(&extent);
  EXPECT_EQ(axis->ApplyAutoScale(2, 0, 0), S_OK);
  axis->GetVisibleWindow(&w);
  EXPECT_DOUBLE_EQ(w.upper, 300);

  ASSERT_EQ(axis->Unadvise(&observer, 0), S_OK);
  EXPECT_EQ(observer.refs, 0) << "the axis let go of the observer";
  const size_t heard = observer.events.size();
  axis->SetWindow(&w);
  EXPECT_EQ(observer.events.size(), heard);
  EXPECT_EQ(axis->Unadvise(&observer, 0), S_FALSE);
}

TEST_F(AxisTest, ACloneKeepsTheSettingsButNotTheObservers) {
  auto axis = Windowless(64, {0, 0, 40, 200}, {0.005, 0}, L"V");
  RecordingObserver observer;
  axis->Advise(&observer, 0);
  Ref<IGraphAxis> copy;
  ASSERT_EQ(axis->CloneAxis(0, copy.Out()), S_OK);
  ZELAxisWindow w{};
  copy->GetVisibleWindow(&w);
  EXPECT_DOUBLE_EQ(w.upper, 0.005);
  IORVString* units = nullptr;
  copy->GetUnits(nullptr, &units);
  EXPECT_EQ(quellmar::TakeString(units), L"V");
  ZELAxisWindow other{1, 0};
  copy->SetWindow(&other);
  EXPECT_TRUE(observer.events.empty());
  axis->Unadvise(&observer, 0);
}

TEST_F(AxisTest, TheMarginHoldsTheWidestLabelAndTheGap) {
  auto narrow = Windowless(64, {0, 0, 40, 200}, {5, 0});
  auto wide = Windowless(64, {0, 0, 40, 200}, {500000, 0});
  LONG a = 0, b = 0, c = 0;
  ASSERT_EQ(narrow->MeasureMargin(0, nullptr, 0, &a), S_OK);
  wide->MeasureMargin(0, nullptr, 0, &b);
  wide->MeasureMargin(10, nullptr, 0, &c);
  EXPECT_GT(b, a);
  EXPECT_EQ(c, b + 10);
  auto x = Windowless(67, {0, 0, 300, 0}, {5, 0});
  LONG h = 0, titled = 0;
  x->MeasureMargin(0, nullptr, 0, &h);
  x->SetTitle(quellmar::HostString(L"Time").get());
  x->MeasureMargin(0, nullptr, 0, &titled);
  EXPECT_GT(h, 8);
  EXPECT_GT(titled, h) << "a title takes a line of its own";
}

// A visible top-level window holding a y strip and an x strip.
struct StripFrame {
  HWND frame = nullptr;
  Ref<IGraphAxis> y, x;
  HWND yWindow = nullptr, xWindow = nullptr;
};

StripFrame MakeStrips(IGraphAxisService* service) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AxisTestFrame";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  StripFrame s;
  s.frame = CreateWindowExW(0, L"AxisTestFrame", L"axes", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                            nullptr, nullptr, nullptr);
  Ref<IUnknown> y, x;
  service->CreateAxisWindow(s.frame, 0, -1, 0x1ADD0, 101, y.Out());
  service->CreateAxisWindow(s.frame, 0, -1, 0x1ADD3, 100, x.Out());
  s.y = y.As<IGraphAxis>();
  s.x = x.As<IGraphAxis>();
  RECT yBand{0, 0, 60, 240}, xBand{60, 240, 400, 300};
  s.y->SetAxisRect(&yBand);
  s.x->SetAxisRect(&xBand);
  s.y->SetUnits(nullptr, quellmar::HostString(L"mmHg").get());
  s.x->SetUnits(nullptr, quellmar::HostString(L"s").get());
  s.x->SetTitle(quellmar::HostString(L"Time").get());
  ZELAxisWindow yw{100, 0}, xw{10, 0};
  s.y->SetWindow(&yw);
  s.x->SetWindow(&xw);
  quellmar::QueryAs<IOleWindow>(s.y.get())->GetWindow(&s.yWindow);
  quellmar::QueryAs<IOleWindow>(s.x.get())->GetWindow(&s.xWindow);
  return s;
}

TEST_F(AxisTest, DraggingAStripMovesItsWindowAndReportsToTheObserver) {
  auto s = MakeStrips(Service().get());
  RecordingObserver observer;
  ASSERT_EQ(s.y->Advise(&observer, 7), S_OK);
  pl::automation::RunUntilIdle();

  using pl::automation::Button;
  // Drag the y band 40 pixels down: the values move down with it, so the window moves up by
  // 40 / 240 of its span.
  pl::automation::MouseMove(pl::automation::ClientToScreenPoint(s.yWindow, {30, 100}));
  pl::automation::MouseDown(Button::Left, pl::automation::ClientToScreenPoint(s.yWindow, {30, 100}));
  pl::automation::MouseMove(pl::automation::ClientToScreenPoint(s.yWindow, {30, 120}));
  pl::automation::MouseMove(pl::automation::ClientToScreenPoint(s.yWindow, {30, 148}));
  pl::automation::MouseUp(Button::Left, pl::automation::ClientToScreenPoint(s.yWindow, {30, 148}));
  pl::automation::RunUntilIdle();

  ZELAxisWindow w{};
  s.y->GetVisibleWindow(&w);
  EXPECT_NEAR(w.upper, 120, 1e-9);
  EXPECT_NEAR(w.lower, 20, 1e-9);
  ASSERT_GE(observer.events.size(), 3u);
  EXPECT_EQ(observer.events.front(), "begin 101");
  EXPECT_EQ(observer.events.back(), "end 101");
  for (size_t i = 1; i + 1 < observer.events.size(); ++i) EXPECT_EQ(observer.events[i], "scaling 101");
  ZELTransformPair t{};
  s.y->GetTransform(nullptr, &t);
  EXPECT_DOUBLE_EQ(observer.last.Scale, t.Scale);
  EXPECT_DOUBLE_EQ(observer.last.Offset, t.Offset);

  // A right-button drag stretches about the value where it began: 100 ln 2 pixels up halves
  // the span around 70 (the value at row 120 of the window {120, 20}).
  observer.events.clear();
  const int up = static_cast<int>(std::lround(100 * std::log(2.0)));
  pl::automation::MouseMove(pl::automation::ClientToScreenPoint(s.yWindow, {30, 120}));
  pl::automation::MouseDown(Button::Right, pl::automation::ClientToScreenPoint(s.yWindow, {30, 120}));
  pl::automation::MouseMove(pl::automation::ClientToScreenPoint(s.yWindow, {30, 120 - up}));
  pl::automation::MouseUp(Button::Right, pl::automation::ClientToScreenPoint(s.yWindow, {30, 120 - up}));
  pl::automation::RunUntilIdle();
  s.y->GetVisibleWindow(&w);
  EXPECT_NEAR(w.upper - w.lower, 50, 0.5);
  EXPECT_NEAR((w.upper + w.lower) / 2, 70, 1e-9);
  EXPECT_EQ(observer.events.front(), "begin 101");

  // A disabled strip ignores the mouse; a double click asks for automatic scaling.
  observer.events.clear();
  s.y->EnableStrip(VARIANT_FALSE);
  pl::automation::Click(s.yWindow, {30, 50});
  pl::automation::RunUntilIdle();
  EXPECT_TRUE(observer.events.empty());
  s.y->EnableStrip(VARIANT_TRUE);
  SendMessageW(s.yWindow, WM_LBUTTONDBLCLK, 0, MAKELPARAM(30, 50));
  EXPECT_EQ(observer.events, std::vector<std::string>{"auto 101"});

  s.y->Unadvise(&observer, 7);
  EXPECT_EQ(observer.refs, 0);
  s.x.Reset();
  s.y.Reset();
  DestroyWindow(s.frame);
}

// Pixels of a captured window: RGB.
struct Rgb {
  int r, g, b;
};
Rgb PixelAt(const pl::Surface& s, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * s.width + x) * 3;
  return {s.pixels[i], s.pixels[i + 1], s.pixels[i + 2]};
}
bool Dark(Rgb p) { return p.r + p.g + p.b < 200; }

TEST_F(AxisTest, StripsPaintTheirBandsAtBothDpis) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    auto s = MakeStrips(Service().get());
    pl::automation::RunUntilIdle();
    pl::Surface surface;
    ASSERT_TRUE(pl::CaptureWindow(s.frame, &surface));
    if (const char* dir = std::getenv("PRESSORA_CAPTURE_DIR")) {
      const std::wstring path = quellmar::Widen(std::string(dir) + "/axis_strips_" + std::to_string(dpi) + ".png");
      pl::WriteSurfacePng(surface, path.c_str());
    }
    // The y strip's base line runs down its right edge, the x strip's along its top.
    for (int y : {10, 120, 230}) EXPECT_TRUE(Dark(PixelAt(surface, 59, y))) << y;
    for (int x : {70, 200, 390}) EXPECT_TRUE(Dark(PixelAt(surface, x, 240))) << x;
    // A major tick at the y strip's 50 (row 120) reaches left of the base line.
    EXPECT_TRUE(Dark(PixelAt(surface, 56, 120)));
    // Some label text is drawn left of the ticks, and none far right of them in the band.
    int ink = 0;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 50; ++x) ink += Dark(PixelAt(surface, x, y));
    EXPECT_GT(ink, 50);
    s.x.Reset();
    s.y.Reset();
    DestroyWindow(s.frame);
  }
  pl::SetDisplayDpi(96, 96);
}


// A y axis band drawn into a white memory DC at `dpi`, beside an empty plot to its right.
struct BandPicture {
  pl::Surface surface;
  LONG margin = 0;  // MeasureMargin(0) with the DC
};
BandPicture DrawYBand(IGraphAxis* axis, int dpi, int bandWidth, int width = 300, int height = 240) {
  pl::SetDisplayDpi(dpi, dpi);
  BandPicture out;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(mem, bitmap);
  RECT all{0, 0, width, height};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  axis->MeasureMargin(0, mem, 0, &out.margin);
  RECT band{0, 0, bandWidth > 0 ? bandWidth : out.margin, height};
  axis->SetAxisRect(&band);
  EXPECT_EQ(axis->Draw(mem, nullptr, 0), S_OK);
  pl::CopyDCPixels(mem, &out.surface);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  pl::SetDisplayDpi(96, 96);
  return out;
}
bool Inked(Rgb p) { return p.r + p.g + p.b < 3 * 200; }
int InkIn(const pl::Surface& s, RECT r) {
  int n = 0;
  for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, s.height); ++y)
    for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, s.width); ++x) n += Inked(PixelAt(s, x, y));
  return n;
}

// The axis font (8 points at the DPI), as the band draws its labels: the height of a text line.
int LineHeight(int dpi) {
  pl::SetDisplayDpi(dpi, dpi);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-static_cast<int>(std::lround(11.0 * dpi / 96)), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                           0, 0, 0, 0, L"MS Shell Dlg 2");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, L"0", 1, &sz);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  pl::SetDisplayDpi(96, 96);
  return sz.cy;
}

// The labels a drawn y band shows, read from its picture: for each major tick (the ticks the
// axis gives after drawing), whether there is ink just left of the tick in the label's rows.
struct DrawnLabel {
  std::wstring text;
  int top;  // the label's first row
  bool drawn;
};
std::vector<DrawnLabel> ReadLabels(IGraphAxis* axis, const pl::Surface& s, int dpi, int bandWidth, int height) {
  auto ticks = quellmar::QueryAs<IGraphAxisTicks>(axis);
  LONG count = 0;
  ticks->GetTickCount(&count);
  std::vector<ZELAxisTick> buffer(count + 1);
  LONG got = 0;
  ticks->GetTicks(count + 1, buffer.data(), &got);
  const int line = LineHeight(dpi);
  const double k = dpi / 96.0;
  const int right = bandWidth - 1 - static_cast<int>(std::lround(5 * k)) - 1;
  const int left = right - static_cast<int>(std::lround(7 * k));
  std::vector<DrawnLabel> out;
  for (LONG i = 0; i < got; ++i) {
    if (buffer[i].kind != ZEL_TICK_MAJOR) continue;
    const int y = std::min<int>(buffer[i].offset, height - 1);
    const int top = std::clamp(y - line / 2, 0, std::max(0, height - line));
    const bool drawn = InkIn(s, {left, top + line / 4, right, top + 3 * line / 4}) > 0;
    out.push_back({Label(ticks.get(), i), top, drawn});
  }
  return out;
}

// The labelled ticks of a band keep an even step: the same number of major ticks between any
// two neighbouring labels, none of them overlapping the next.
void ExpectEvenLabels(const std::vector<DrawnLabel>& labels, int line) {
  std::vector<size_t> drawn;
  for (size_t i = 0; i < labels.size(); ++i)
    if (labels[i].drawn) drawn.push_back(i);
  ASSERT_FALSE(drawn.empty()) << "no label at all";
  std::wstring shown;
  for (size_t i : drawn) shown += labels[i].text + L" ";
  for (size_t j = 2; j < drawn.size(); ++j)
    EXPECT_EQ(drawn[j] - drawn[j - 1], drawn[1] - drawn[0]) << "labels " << quellmar::Narrow(shown);
  for (size_t j = 1; j < drawn.size(); ++j)
    EXPECT_GE(labels[drawn[j]].top, labels[drawn[j - 1]].top + line) << "overlap in " << quellmar::Narrow(shown);
}

// A band too narrow to hold the caption across (nor in a column of its own beside the labels):
// the caption runs upwards along the band's outer edge, the labels keep an even step around
// it, and nothing of the band (caption, labels, ticks) reaches into the plot beside it. The
// lane axis of a trace pane at 144 DPI (55 pixels for -10 .. 100 mmHg) once showed 100, 80, 20
// and 0, leaving out the 60 and 40 that met the caption.
TEST_F(AxisTest, ACaptionTooWideForTheBandIsTurnedAndTheLabelsKeepAnEvenStep) {
  struct Case {
    int dpi, width, height;
    ZELAxisWindow window;
    const wchar_t *title, *units;
  } cases[] = {
      {96, 60, 240, {60, -10}, L"LVP", L"mmHg"},
      {144, 60, 240, {60, -10}, L"LVP", L"mmHg"},
      {144, 55, 267, {100, -10}, L"", L"mmHg"},
      {96, 38, 174, {100, -10}, L"", L"mmHg"},
      {192, 70, 360, {100, -10}, L"LVP", L"mmHg"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " DPI, band " + std::to_string(c.width) + " x " + std::to_string(c.height));
    auto axis = Windowless(64, {0, 0, c.width, c.height}, c.window, c.units);
    axis->SetTitle(quellmar::HostString(c.title).get());
    BandPicture p = DrawYBand(axis.get(), c.dpi, c.width, 300, c.height);
    if (const char* dir = std::getenv("PRESSORA_CAPTURE_DIR"))
      pl::WriteSurfacePng(p.surface, quellmar::Widen(std::string(dir) + "/axis_turned_" + std::to_string(c.dpi) + "_" +
                                                     std::to_string(c.width) + ".png").c_str());
    EXPECT_EQ(InkIn(p.surface, {c.width, 0, 300, c.height}), 0) << "nothing right of the band";
    // The turned caption: ink in the band's outer columns, one text line wide.
    const int line = LineHeight(c.dpi);
    EXPECT_GT(InkIn(p.surface, {0, 0, line, c.height}), 40);
    const auto labels = ReadLabels(axis.get(), p.surface, c.dpi, c.width, c.height);
    ExpectEvenLabels(labels, line);
    int drawn = 0;
    for (auto& l : labels) drawn += l.drawn;
    EXPECT_GE(drawn, 2);
  }
}

// The margin the axis asks for holds the labels and, in a column of its own along the outer
// edge, the caption as it is drawn ("Title (units)"): in a band of that width every label is
// drawn (the round ends of the window among them) and nothing reaches past the band; the
// caption across would take more.
TEST_F(AxisTest, InABandOfTheMeasuredMarginEveryLabelAndTheCaptionFit) {
  for (int dpi : {96, 144, 192}) {
    SCOPED_TRACE(dpi);
    const int height = 240 * dpi / 96;
    auto axis = Windowless(64, {0, 0, 60, height}, {60, -10}, L"mmHg");
    axis->SetTitle(quellmar::HostString(L"LVP").get());
    BandPicture p = DrawYBand(axis.get(), dpi, 0, 300, height);
    ASSERT_GT(p.margin, 0);
    if (const char* dir = std::getenv("PRESSORA_CAPTURE_DIR"))
      pl::WriteSurfacePng(p.surface, quellmar::Widen(std::string(dir) + "/axis_measured_" + std::to_string(dpi) + ".png").c_str());
    const int line = LineHeight(dpi);
    EXPECT_EQ(InkIn(p.surface, {p.margin, 0, 300, height}), 0) << "nothing right of the band";
    EXPECT_GT(InkIn(p.surface, {0, height / 3, line, 2 * height / 3}), 40) << "the caption along the edge";
    const auto labels = ReadLabels(axis.get(), p.surface, dpi, p.margin, height);
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(labels.front().text, L"60");
    EXPECT_EQ(labels.back().text, L"-10");
    for (auto& l : labels) EXPECT_TRUE(l.drawn) << quellmar::Narrow(l.text);
    // Narrower than a band with the caption across it beside the ticks.
    pl::SetDisplayDpi(dpi, dpi);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-static_cast<int>(std::lround(11.0 * dpi / 96)), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                             DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg 2");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE caption{0, 0};
    GetTextExtentPoint32W(dc, L"LVP (mmHg)", 10, &caption);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    pl::SetDisplayDpi(96, 96);
    EXPECT_LT(p.margin, caption.cx + 5 * dpi / 96);
  }
}

// Lanes one above the other share an axis column as wide as the widest lane's margin. A lane
// with short labels (0 and -10) has room for its units across the band's top, but shows them
// turned along the outer edge as the others do.
TEST_F(AxisTest, UnitsWithAColumnOfTheirOwnAreTurnedEvenWhereTheyFitAcrossTheTop) {
  for (int dpi : {96, 144, 192}) {
    SCOPED_TRACE(dpi);
    const int height = 120 * dpi / 96;
    // The column: the margin of a lane labelled up to 150 BPM.
    auto wide = Windowless(64, {0, 0, 60, height}, {150, 90}, L"BPM");
    const int width = DrawYBand(wide.get(), dpi, 0, 300, height).margin;
    ASSERT_GT(width, 0);
    auto axis = Windowless(64, {0, 0, width, height}, {3, -12}, L"mmHg");
    BandPicture p = DrawYBand(axis.get(), dpi, width, 300, height);
    if (const char* dir = std::getenv("PRESSORA_CAPTURE_DIR"))
      pl::WriteSurfacePng(p.surface, quellmar::Widen(std::string(dir) + "/axis_short_" + std::to_string(dpi) + ".png").c_str());
    const int line = LineHeight(dpi);
    EXPECT_GT(InkIn(p.surface, {0, height / 4, line, 3 * height / 4}), 20) << "the units along the outer edge";
    EXPECT_EQ(InkIn(p.surface, {line + 2, 0, width - 8 * dpi / 96, line}), 0) << "nothing across the top";
    const auto labels = ReadLabels(axis.get(), p.surface, dpi, width, height);
    for (auto& l : labels) EXPECT_TRUE(l.drawn) << quellmar::Narrow(l.text);
  }
}

// Over a table of windows and band heights at 96, 144 and 192 DPI, in a band of the measured
// margin: every major tick is labelled when the labels fit (they do at the tick spacing the
// axis keeps), no two labels overlap, and a round end of the window is labelled.
TEST_F(AxisTest, TickLabelsOverATableOfRangesHeightsAndDpis) {
  const ZELAxisWindow windows[] = {{100, -10}, {100, 0}, {60, -10}, {1, 0}, {250, 50}, {0.005, -0.002}, {2000, -500}};
  for (int dpi : {96, 144, 192}) {
    for (int rows : {120, 174, 267, 400}) {
      const int height = rows * dpi / 96;
      for (const auto& w : windows) {
        for (bool caption : {false, true}) {
          SCOPED_TRACE(std::to_string(dpi) + " DPI, " + std::to_string(height) + " rows, " + std::to_string(w.upper) +
                       " .. " + std::to_string(w.lower) + (caption ? " with a caption" : ""));
          auto axis = Windowless(64, {0, 0, 60, height}, w, caption ? L"mmHg" : nullptr);
          if (caption) axis->SetTitle(quellmar::HostString(L"LVP").get());
          BandPicture p = DrawYBand(axis.get(), dpi, 0, 300, height);
          const auto labels = ReadLabels(axis.get(), p.surface, dpi, p.margin, height);
          ASSERT_GE(labels.size(), 2u);
          ExpectEvenLabels(labels, LineHeight(dpi));
          for (auto& l : labels) EXPECT_TRUE(l.drawn) << quellmar::Narrow(l.text);
          EXPECT_EQ(InkIn(p.surface, {p.margin, 0, 300, height}), 0) << "nothing right of the band";
        }
      }
    }
  }
}
}  // namespace
