// YC plotters on small canvases: crosses for sparse series, gaps at NaN samples, segments
// clipped at the plot's edge, per-sample colours and the dense polyline; the event plotter's
// lines and rotated labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "graph/graph_support.h"
#include "graph/plotters/yc_plotter.h"

namespace {

using namespace MGraph1;
using graphtest::Canvas;
using graphtest::Transforms;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

class Uniform : public YCPlotData {
 public:
  bool GetUniformSeries(int32_t, int32_t* count, double* firstX, double* step, const float** y,
                        const COLORREF** colours, COLORREF* defaultColour) override {
    *count = static_cast<int32_t>(ys.size());
    *firstX = first;
    *step = dx;
    *y = ys.data();
    *colours = cs.empty() ? nullptr : cs.data();
    *defaultColour = colour;
    return true;
  }
  std::vector<float> ys;
  std::vector<COLORREF> cs;
  double first = 0, dx = 1;
  COLORREF colour = 0;
};

class UniformEx : public YCPlotDataEx {
 public:
  bool GetSamples(int32_t, int32_t* count, double* firstX, double* step, const float** y, const COLORREF** colours,
                  COLORREF* defaultColour, uint32_t* styleFlags) override {
    *count = static_cast<int32_t>(ys.size());
    *firstX = first;
    *step = dx;
    *y = ys.data();
    *colours = nullptr;
    *defaultColour = colour;
    *styleFlags = flags;
    return true;
  }
  std::vector<float> ys;
  double first = 0, dx = 1;
  COLORREF colour = 0;
  uint32_t flags = 0;
};

// Plot `plot` showing x in [0, width] and y in [0, height] upwards (one unit a pixel).
template <class Plotter, class Data>
struct Scene {
  Scene(int w, int h, RECT plotRect)
      : canvas(w, h), plot(plotRect),
        transforms(plotRect.right - plotRect.left, plotRect.bottom - plotRect.top, 0, plotRect.right - plotRect.left, 0,
                   plotRect.bottom - plotRect.top) {
    transforms.Give(plotter);
    plotter.SetPlotData(&data, 0, false);
  }
  void Draw() {
    RECT p = plot, u = plot;
    plotter.OnDraw(canvas.dc(), canvas.dc(), p, u);
  }
  // Pixels outside the plot that are not white.
  int Outside() const {
    int n = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) {
        const bool in = x >= plot.left && x < plot.right && y >= plot.top && y < plot.bottom;
        if (!in && canvas.At(x, y) != kWhite) ++n;
      }
    return n;
  }
  Canvas canvas;
  RECT plot;
  Transforms transforms;
  Data data;
  Plotter plotter;
};

TEST(YCPlotter, SparseSeriesGetCrosses) {
  // A flat line at y = 40 (row 40) in a plot 100 wide; crosses reach one row above it.
  struct Case {
    int count;
    bool crosses;
  };
  for (const Case& c : {Case{10, true}, Case{24, true}, Case{25, false}, Case{30, false}}) {
    Scene<YCPlotter, Uniform> s(120, 80, {0, 0, 100, 80});
    s.data.ys.assign(static_cast<size_t>(c.count), 40.0f);
    s.data.dx = 100.0 / c.count;
    s.Draw();
    EXPECT_EQ(s.canvas.CountNot(kWhite, {0, 38, 100, 40}) > 0, c.crosses) << c.count;
    EXPECT_GT(s.canvas.CountNot(kWhite, {0, 40, 100, 41}), 80) << c.count;  // the line itself
    EXPECT_FALSE(s.plotter.Dirty);
  }
}

TEST(YCPlotter, NaNLeavesAGap) {
  Scene<YCPlotterEx, UniformEx> s(120, 80, {0, 0, 100, 80});
  s.data.ys = {40, 40, kNaNf, 40, 40};
  s.data.dx = 20;
  s.Draw();
  ASSERT_TRUE(s.canvas.Save("yc_gap"));
  // Samples at x = 0, 20, (40), 60, 80: nothing between 20 and 60.
  EXPECT_EQ(s.canvas.CountNot(kWhite, {21, 0, 60, 80}), 0);
  EXPECT_GT(s.canvas.CountNot(kWhite, {1, 40, 20, 41}), 15);
  EXPECT_GT(s.canvas.CountNot(kWhite, {61, 40, 80, 41}), 15);
}

TEST(YCPlotter, SegmentsToFarOutsideStopAtTheEdge) {
  struct Case {
    float y;
    double dx;
  };
  const Case cases[] = {{1e12f, 20}, {-1e12f, 20}, {40, 1e15}, {std::numeric_limits<float>::infinity(), 20}};
  for (const Case& c : cases) {
    Scene<YCPlotterEx, UniformEx> s(120, 80, {10, 10, 90, 70});
    s.data.ys = {30, c.y};
    s.data.dx = c.dx;
    s.Draw();
    EXPECT_EQ(s.Outside(), 0) << c.y << " " << c.dx;
  }
  // From (20, 30) to a sample far above: a line up to the plot's top row.
  Scene<YCPlotterEx, UniformEx> s(120, 80, {10, 10, 90, 70});
  s.data.ys = {30, 1e12f};
  s.data.first = 20;
  s.data.dx = 20;
  s.Draw();
  EXPECT_GT(s.canvas.CountNot(kWhite, {10, 10, 90, 12}), 0);
}

TEST(YCPlotter, SampleColoursChangeThePen) {
  Scene<YCPlotter, Uniform> s(120, 80, {0, 0, 100, 80});
  s.data.ys = {40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40};
  s.data.dx = 4;
  s.data.cs.assign(s.data.ys.size(), 0x0000FF);
  for (size_t i = 13; i < s.data.cs.size(); ++i) s.data.cs[i] = 0x00FF00;
  s.Draw();
  // Each segment is drawn in the colour of its later sample.
  EXPECT_EQ(s.canvas.At(20, 40), 0x0000FFu);
  EXPECT_EQ(s.canvas.At(80, 40), 0x00FF00u);
}

TEST(YCPlotterEx, DenseDrawingHasNoGapsAndStaysInside) {
  Scene<YCPlotterEx, UniformEx> s(120, 80, {10, 10, 90, 70});
  s.data.colour = 0xFF0000;
  for (int i = 0; i < 400; ++i) s.data.ys.push_back(static_cast<float>(30 + 20 * std::sin(i / 30.0)));
  s.data.dx = 0.2;  // 400 samples over 80 pixels: several flushes
  YCDrawContext context;
  context.Plot = s.plot;
  context.Count = static_cast<int32_t>(s.data.ys.size());
  context.Y = s.data.ys.data();
  context.FirstX = 0;
  context.Step = s.data.dx;
  context.Colours = &s.data.colour;
  s.plotter.DrawDense(s.canvas.dc(), s.canvas.dc(), context);
  ASSERT_TRUE(s.canvas.Save("yc_dense"));
  EXPECT_EQ(s.Outside(), 0);
  for (int x = 11; x < 89; ++x) EXPECT_GT(s.canvas.CountColour(0xFF0000, {x, 10, x + 1, 69}), 0) << x;
  // The clip is put back: drawing outside the plot works again.
  SetPixel(s.canvas.hdc(), 2, 2, 0x000000);
  EXPECT_EQ(s.canvas.At(2, 2), 0u);
}

class Events : public EventPlotData {
 public:
  bool GetEvents(double, double, int32_t, int32_t* count, const EventItem** events) override {
    *count = static_cast<int32_t>(items.size());
    *events = items.data();
    return true;
  }
  std::vector<EventItem> items;
};

TEST(EventPlotter, LinesAcrossThePlotWithLabelsLeftOfThem) {
  Scene<EventPlotter, Events> s(120, 80, {10, 10, 110, 70});
  s.plotter.SetXWindow(0, 100);
  auto add = [&](double t, COLORREF colour, const wchar_t* label) {
    EventItem e;
    e.Time = t;
    e.Colour = colour;
    e.Label = ORV::String(label);
    s.data.items.push_back(e);
  };
  add(0, 0x0000FF, L"Edge");      // exactly on the left edge: skipped
  add(30, 0x00FF00, L"");         // line only
  add(70, 0xFF0000, L"Beat");     // line and label
  add(100, 0x0000FF, L"Right");   // on the right edge: skipped
  s.Draw();
  ASSERT_TRUE(s.canvas.Save("event_plotter"));
  EXPECT_EQ(s.canvas.CountColour(0x0000FF, {0, 0, 120, 80}), 0);
  EXPECT_EQ(s.canvas.CountColour(0x00FF00, {40, 10, 41, 70}), 60);  // top to bottom - 1
  EXPECT_EQ(s.canvas.CountNot(kWhite, {20, 0, 40, 80}), 0);          // no label by the unlabelled line
  EXPECT_EQ(s.canvas.CountColour(0xFF0000, {80, 10, 81, 70}), 60);
  EXPECT_GT(s.canvas.CountNot(kWhite, {60, 10, 78, 70}), 10);        // the label, upwards
  EXPECT_FALSE(s.plotter.Dirty);
}

TEST(EventPlotter, LabelsHaveNoBackground) {
  // Over a plot already painted grey, the label's letters are the only pixels it changes: a
  // label must not wipe out the curves it runs across.
  Scene<EventPlotter, Events> s(120, 80, {10, 10, 110, 70});
  s.plotter.SetXWindow(0, 100);
  s.canvas.Clear(0xC0C0C0);
  EventItem e;
  e.Time = 70;
  e.Colour = 0x0000FF;
  e.Label = ORV::String(L"Beat");
  s.data.items.push_back(e);
  SetBkMode(s.canvas.hdc(), OPAQUE);
  SetBkColor(s.canvas.hdc(), 0xFFFFFF);
  s.Draw();
  EXPECT_GT(s.canvas.CountNot(0xC0C0C0, {60, 10, 78, 70}), 10) << "the label is drawn";
  EXPECT_EQ(s.canvas.CountColour(0xFFFFFF, {0, 0, 120, 80}), 0) << "no background box";
  EXPECT_EQ(GetBkMode(s.canvas.hdc()), OPAQUE) << "restored";
}

// Markers at the same time, or a pixel apart, write their labels one above the other up their
// lines instead of over each other; where the plot has no room above, a label stays in its
// place.
TEST(EventPlotter, LabelsOfCoincidingMarkersDoNotOverlap) {
  struct Case {
    const char* what;
    int height;           // the plot's height
    double second;        // the second marker's time; the first is at 70
    bool stacked;         // the second label goes above the first
  } cases[] = {
      {"same time", 180, 70, true},
      {"one pixel apart", 180, 71, true},
      {"far apart", 180, 30, false},
      {"no room above", 70, 70, false},
  };
  auto label = [](double t, const wchar_t* text) {
    EventItem e;
    e.Time = t;
    e.Colour = 0x0000FF;
    e.Label = ORV::String(text);
    return e;
  };
  for (const Case& c : cases) {
    const RECT plot{10, 10, 110, 10 + c.height};
    auto pixels = [&](std::vector<EventItem> items, const char* name) {
      Scene<EventPlotter, Events> s(120, 200, plot);
      s.plotter.SetXWindow(0, 100);
      s.data.items = std::move(items);
      s.Draw();
      EXPECT_TRUE(s.canvas.Save(name));
      // Letters only: the marker lines, in the markers' colour, are left out.
      std::vector<POINT> letters;
      for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 120; ++x)
          if (s.canvas.At(x, y) != kWhite && s.canvas.At(x, y) != 0x0000FF) letters.push_back(POINT{x, y});
      return letters;
    };
    SCOPED_TRACE(c.what);
    const auto first = pixels({label(70, L"Min dP/dt")}, "labels_first");
    const auto second = pixels({label(c.second, L"Min pressure")}, "labels_second");
    const auto both = pixels({label(70, L"Min dP/dt"), label(c.second, L"Min pressure")}, "labels_both");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    // The first label keeps its place: all its letters are drawn as when it is alone.
    for (const POINT& p : first)
      EXPECT_TRUE(std::any_of(both.begin(), both.end(), [&](const POINT& q) { return q.x == p.x && q.y == p.y; }))
          << p.x << "," << p.y;
    int highestFirst = 200;
    for (const POINT& p : first) highestFirst = std::min<int>(highestFirst, p.y);
    if (c.stacked) {
      EXPECT_EQ(both.size(), first.size() + second.size()) << "no letter on another";
      int lowestMoved = 0;
      for (const POINT& p : both)
        if (p.y < highestFirst) lowestMoved = std::max<int>(lowestMoved, p.y);
      EXPECT_GT(lowestMoved, 0) << "the second label is drawn above the first";
      EXPECT_LT(lowestMoved, highestFirst);
    } else if (c.second != 70) {
      EXPECT_EQ(both.size(), first.size() + second.size()) << "both in their own places";
    } else {
      EXPECT_LT(both.size(), first.size() + second.size()) << "left where it would have been, over the first";
      for (const POINT& p : second)
        EXPECT_TRUE(std::any_of(both.begin(), both.end(), [&](const POINT& q) { return q.x == p.x && q.y == p.y; }));
    }
    for (const POINT& p : both) EXPECT_GE(p.y, plot.top) << "inside the plot";
  }
}

TEST(EventPlotter, RasterOperationAppliesToTheLines) {
  Scene<EventPlotter, Events> s(120, 80, {10, 10, 110, 70});
  s.plotter.SetXWindow(0, 100);
  s.plotter.RopMode = R2_NOT;
  EventItem e;
  e.Time = 50;
  e.Colour = 0x00FF00;
  s.data.items.push_back(e);
  s.Draw();
  EXPECT_EQ(s.canvas.CountColour(0x000000, {60, 10, 61, 70}), 60);  // white inverted
  EXPECT_EQ(GetROP2(s.canvas.hdc()), R2_COPYPEN);                    // restored
}

}  // namespace
