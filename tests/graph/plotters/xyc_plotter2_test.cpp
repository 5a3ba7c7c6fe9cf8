// XYCPlotter2 over iterator data against XYCPlotter over the same points in arrays: the same
// pixels and the same hit-test index, values read in chunks of at most 128, a series cut short
// where an iterator runs out, and a drawing-pass counter of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "graph/graph_support.h"
#include "graph/plotters/xyc_plotter.h"

namespace {

using namespace MGraph1;
using graphtest::Canvas;
using graphtest::Transforms;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The points of one series, given as arrays and as iterators.
struct Series {
  std::vector<float> xs, ys;
  std::vector<COLORREF> cs;  // empty: the default colour
  COLORREF colour = 0x0000FF;
  uint32_t flags = 0;
};

class ArrayData : public XYCPlotData {
 public:
  explicit ArrayData(const Series& s) : s_(s) {}
  bool GetSeries(int32_t, int32_t* count, const float** x, const float** y, const COLORREF** colours,
                 bool* colourArray, COLORREF* defaultColour, uint32_t* styleFlags) override {
    *count = static_cast<int32_t>(s_.xs.size());
    *x = s_.xs.data();
    *y = s_.ys.data();
    *colours = s_.cs.empty() ? nullptr : s_.cs.data();
    *colourArray = !s_.cs.empty();
    *defaultColour = s_.colour;
    *styleFlags = s_.flags;
    return true;
  }

 private:
  const Series& s_;
};

// Gives the values of a vector from the front and keeps the sizes it was asked for.
template <class Iterator, class T>
class VectorIterator : public Iterator {
 public:
  int32_t Next(T* buffer, int32_t capacity) override {
    asked.push_back(capacity);
    int32_t n = 0;
    while (n < capacity && at < values.size()) buffer[n++] = values[at++];
    return n;
  }
  std::vector<T> values;
  size_t at = 0;
  std::vector<int32_t> asked;
};
using Floats = VectorIterator<GraphFloatIterator, float>;
using Colours = VectorIterator<GraphColorrefIterator, COLORREF>;

class IteratorData : public XYCPlotData2 {
 public:
  explicit IteratorData(const Series& s) : s_(s) {
    x.values = s.xs;
    y.values = s.ys;
    c.values = s.cs;
  }
  bool GetSeries(int32_t, int32_t* count, GraphFloatIterator** xi, GraphFloatIterator** yi,
                 GraphColorrefIterator** ci, COLORREF* defaultColour, uint32_t* styleFlags) override {
    x.at = y.at = c.at = 0;
    *count = count_ >= 0 ? count_ : static_cast<int32_t>(s_.xs.size());
    *xi = &x;
    *yi = &y;
    *ci = s_.cs.empty() ? nullptr : &c;
    *defaultColour = s_.colour;
    *styleFlags = s_.flags;
    return true;
  }
  Floats x, y;
  Colours c;
  int32_t count_ = -1;  // the count answered; -1 for the number of points

 private:
  const Series& s_;
};

// A plot of 120 x 100 at (10, 10) on a 140 x 120 canvas showing x in [0, 120], y in [0, 100].
constexpr RECT kPlot{10, 10, 130, 110};

template <class PlotterClass>
struct Scene {
  explicit Scene(PlotData* data, int rop = R2_COPYPEN)
      : canvas(140, 120), transforms(120, 100, 0, 120, 0, 100) {
    transforms.Give(plotter);
    plotter.SetPlotData(data, 0, false);
    SetROP2(canvas.hdc(), rop);
  }
  void Draw() {
    RECT p = kPlot, u = kPlot;
    plotter.OnDraw(canvas.dc(), canvas.dc(), p, u);
  }
  Canvas canvas;
  Transforms transforms;
  PlotterClass plotter;
};

// 300 points (more than two chunks) spread over and beyond the plot, many on shared pixels, a
// NaN y among them, in three colours.
Series Spread(uint32_t flags, bool colourArray) {
  Series s;
  s.flags = flags;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) % 1000) / 1000.0f;
  };
  for (int i = 0; i < 300; ++i) {
    s.xs.push_back(-10.0f + 140.0f * next());
    s.ys.push_back(i == 77 ? kNaN : -10.0f + 120.0f * next());
    if (i % 5 == 0) {  // again on the pixel of the point before
      s.xs.back() = s.xs[s.xs.size() > 1 ? s.xs.size() - 2 : 0] + 0.1f;
      s.ys.back() = s.ys[s.ys.size() > 1 ? s.ys.size() - 2 : 0];
    }
    if (colourArray) s.cs.push_back(i % 7 < 4 ? 0x0000FF : (i % 7 < 6 ? 0x00AA00 : 0xAA0000));
  }
  return s;
}

void ExpectSamePixels(const Canvas& a, const Canvas& b, const std::string& what) {
  int differ = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 140; ++x)
      if (a.At(x, y) != b.At(x, y)) ++differ;
  EXPECT_EQ(differ, 0) << what;
}

void ExpectSameIndex(XYCPlotDataBase& a, XYCPlotDataBase& b, const std::string& what) {
  ASSERT_EQ(a.CellCount(), b.CellCount()) << what;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) {
      PointCell ca, cb;
      const bool ha = a.GetCell(x, y, &ca);
      ASSERT_EQ(ha, b.GetCell(x, y, &cb)) << what << " " << x << "," << y;
      if (!ha) continue;
      EXPECT_EQ(ca.Index, cb.Index) << what;
      EXPECT_EQ(ca.Colour, cb.Colour) << what;
      EXPECT_EQ(ca.X, cb.X) << what;
      EXPECT_EQ(ca.Y, cb.Y) << what;
    }
}

TEST(XYCPlotter2, SamePixelsAndIndexAsXYCPlotter) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool colourArray;
    int rop;  // R2_NOT shows a pixel painted twice
  };
  const Case cases[] = {
      {"pixels", 0, true, R2_COPYPEN},
      {"pixels, one colour", 0, false, R2_COPYPEN},
      {"lines", kXYCLines, true, R2_COPYPEN},
      {"X markers and lines", kXYCMarkers | kXYCLines, false, R2_COPYPEN},
      {"outline squares inverted", kXYCMarkers | kXYCOutlineSquare, true, R2_NOT},
      {"filled diamonds", kXYCMarkers | kXYCFilledDiamond, true, R2_COPYPEN},
      {"no index", kXYCMarkers | kXYCNoIndex, true, R2_COPYPEN},
      {"legend", kXYCLegend | kXYCFilledUp, false, R2_COPYPEN},
  };
  for (const Case& c : cases) {
    const Series s = Spread(c.flags, c.colourArray);
    ArrayData arrays(s);
    IteratorData iterators(s);
    arrays.HighlightX = iterators.HighlightX = 60;
    arrays.HighlightY = iterators.HighlightY = 50;
    arrays.HighlightColour = iterators.HighlightColour = 0xFF00FF;
    arrays.SeriesName = iterators.SeriesName = ORV::String(L"Series");
    Scene<XYCPlotter> one(&arrays, c.rop);
    Scene<XYCPlotter2> two(&iterators, c.rop);
    one.Draw();
    two.Draw();
    ASSERT_TRUE(two.canvas.Save(std::string("xyc2_") + std::to_string(c.flags)));
    EXPECT_GT(one.canvas.CountNot(), 50) << c.what;
    ExpectSamePixels(one.canvas, two.canvas, c.what);
    ExpectSameIndex(arrays, iterators, c.what);
    EXPECT_EQ(arrays.LegendRight, iterators.LegendRight) << c.what;
    EXPECT_EQ(arrays.LegendBottom, iterators.LegendBottom) << c.what;
  }
}

TEST(XYCPlotter2, NewPointsKeepTheIndexAsXYCPlotterDoes) {
  Series s = Spread(kXYCMarkers | kXYCOutlineSquare, true);
  ArrayData arrays(s);
  IteratorData iterators(s);
  Scene<XYCPlotter> one(&arrays, R2_NOT);
  Scene<XYCPlotter2> two(&iterators, R2_NOT);
  one.Draw();
  two.Draw();
  // A second pass over the same points with new points: drawn again (another pass) over the
  // first, the index kept and overwritten.
  arrays.HasNewPoints = iterators.HasNewPoints = true;
  one.Draw();
  two.Draw();
  EXPECT_FALSE(iterators.HasNewPoints);
  ExpectSamePixels(one.canvas, two.canvas, "second pass");
  ExpectSameIndex(arrays, iterators, "second pass");
}

TEST(XYCPlotter2, ValuesAreTakenInChunksOfAtMost128) {
  struct Case {
    int points;
    std::vector<int32_t> asked;
  };
  const Case cases[] = {
      {300, {128, 128, 44}},
      {128, {128}},
      {5, {5}},
      {0, {}},
  };
  for (const Case& c : cases) {
    Series s;
    s.cs.assign(static_cast<size_t>(c.points), 0x00AA00);
    for (int i = 0; i < c.points; ++i) {
      s.xs.push_back(static_cast<float>(i % 120));
      s.ys.push_back(50);
    }
    IteratorData data(s);
    Scene<XYCPlotter2> scene(&data);
    scene.Draw();
    EXPECT_EQ(data.x.asked, c.asked) << c.points;
    EXPECT_EQ(data.y.asked, c.asked) << c.points;
    EXPECT_EQ(data.c.asked, c.asked) << c.points;
    EXPECT_EQ(scene.canvas.CountColour(0x00AA00, kPlot), std::min(c.points, 120)) << c.points;
  }
}

TEST(XYCPlotter2, TheSeriesEndsWhereAnIteratorRunsOut) {
  // Ten points are announced; the y iterator has four values, the colours six.
  Series s;
  for (int i = 0; i < 10; ++i) {
    s.xs.push_back(static_cast<float>(10 + 10 * i));
    s.ys.push_back(50);
    s.cs.push_back(0x0000FF);
  }
  IteratorData data(s);
  data.y.values.resize(4);
  data.c.values.resize(6);
  Scene<XYCPlotter2> scene(&data);
  scene.Draw();
  EXPECT_EQ(scene.canvas.CountColour(0x0000FF, kPlot), 4);
  EXPECT_EQ(data.CellCount(), 4u);
  // More points announced than any iterator holds: no chunk past the end is asked for.
  Series longer = s;
  IteratorData more(longer);
  more.count_ = 1000;
  Scene<XYCPlotter2> again(&more);
  again.Draw();
  EXPECT_EQ(more.x.asked, (std::vector<int32_t>{128}));
  EXPECT_EQ(again.canvas.CountColour(0x0000FF, kPlot), 10);
}

TEST(XYCPlotter2, CountsItsOwnPassesAndDrawsOnlyItsOwnData) {
  Series s = Spread(0, false);
  IteratorData iterators(s);
  ArrayData arrays(s);
  Scene<XYCPlotter2> two(&iterators);
  const int32_t before = XYCPlotter::CurrentPass();
  const int32_t before2 = XYCPlotter2::CurrentPass();
  two.Draw();
  two.Draw();
  EXPECT_EQ(XYCPlotter2::CurrentPass(), before2 + 2);
  EXPECT_EQ(XYCPlotter::CurrentPass(), before);
  PointCell cell;
  bool found = false;
  for (int y = 0; y < 100 && !found; ++y)
    for (int x = 0; x < 120 && !found; ++x) found = iterators.GetCell(x, y, &cell);
  ASSERT_TRUE(found);
  EXPECT_EQ(cell.Pass, before2 + 2);

  // Array data is not XYCPlotter2's: nothing is drawn.
  Scene<XYCPlotter2> other(&arrays);
  EXPECT_EQ(other.plotter.TypedData(), nullptr);
  other.Draw();
  EXPECT_EQ(other.canvas.CountNot(), 0);
  EXPECT_EQ(XYCPlotter2::CurrentPass(), before2 + 2);
}

}  // namespace
