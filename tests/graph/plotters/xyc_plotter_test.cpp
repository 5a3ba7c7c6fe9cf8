// XYC plotters on small canvases: single pixels, each marker shape, lines clipped at the plot's
// edge and broken at NaN values, the hit-test index and its drawing passes, the highlight box
// and the legend.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <pl/capture.h>

#include "graph/graph_support.h"
#include "graph/plotters/xyc_plotter.h"

namespace {

using namespace MGraph1;
using graphtest::Canvas;
using graphtest::Transforms;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class Points : public XYCPlotData {
 public:
  bool GetSeries(int32_t, int32_t* count, const float** x, const float** y, const COLORREF** colours,
                 bool* colourArray, COLORREF* defaultColour, uint32_t* styleFlags) override {
    ++calls;
    *count = static_cast<int32_t>(xs.size());
    *x = xs.data();
    *y = ys.data();
    *colours = cs.empty() ? nullptr : cs.data();
    *colourArray = !cs.empty();
    *defaultColour = colour;
    *styleFlags = flags;
    return ok;
  }
  void Add(double x, double y) {
    xs.push_back(static_cast<float>(x));
    ys.push_back(static_cast<float>(y));
  }
  std::vector<float> xs, ys;
  std::vector<COLORREF> cs;
  COLORREF colour = 0x000000;
  uint32_t flags = 0;
  bool ok = true;
  int calls = 0;
};

// A plotter over `data` showing x in [0, w] and y in [0, h] upwards in a plot of w x h at `plot`.
struct Scene {
  Scene(int canvasW, int canvasH, RECT plotRect)
      : canvas(canvasW, canvasH), plot(plotRect),
        transforms(plotRect.right - plotRect.left, plotRect.bottom - plotRect.top, 0, plotRect.right - plotRect.left, 0,
                   plotRect.bottom - plotRect.top) {
    transforms.Give(plotter);
    plotter.SetPlotData(&data, 0, false);
  }
  void Draw() {
    RECT p = plot, u = plot;
    plotter.OnDraw(canvas.dc(), canvas.dc(), p, u);
  }
  // The pixel of data point (x, y).
  POINT At(double x, double y) const {
    return {SaturatedInt(transforms.x.ToPixel(x, plot.left)), SaturatedInt(transforms.y.ToPixel(y, plot.top))};
  }
  Canvas canvas;
  RECT plot;
  Transforms transforms;
  Points data;
  XYCPlotter plotter;
};

// The bounding box of the pixels that are not white.
RECT Extent(const Canvas& c, int w, int h) {
  RECT r{w, h, -1, -1};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (c.At(x, y) != kWhite) {
        r.left = std::min<LONG>(r.left, x);
        r.top = std::min<LONG>(r.top, y);
        r.right = std::max<LONG>(r.right, x);
        r.bottom = std::max<LONG>(r.bottom, y);
      }
  return r;
}

TEST(XYCPlotter, PointsArePixelsInTheirColoursAndFillTheIndex) {
  Scene s(60, 60, {0, 0, 60, 60});
  s.data.Add(10, 50);
  s.data.Add(30, 20);
  s.data.Add(45, 5);
  s.data.cs = {0x0000FF, 0x00FF00, 0xFF0000};
  s.Draw();
  for (size_t i = 0; i < 3; ++i) {
    const POINT p = s.At(s.data.xs[i], s.data.ys[i]);
    EXPECT_EQ(s.canvas.At(p.x, p.y), s.data.cs[i]) << i;
    PointCell cell;
    ASSERT_TRUE(s.data.GetCell(p.x, p.y, &cell)) << i;
    EXPECT_EQ(cell.Index, static_cast<int32_t>(i));
    EXPECT_EQ(cell.Colour, s.data.cs[i]);
  }
  EXPECT_EQ(s.canvas.CountNot(), 3);
  EXPECT_EQ(s.data.CellCount(), 3u);
  EXPECT_FALSE(s.plotter.Dirty);
  EXPECT_FALSE(s.data.IsMapOpen());
}

TEST(XYCPlotter, NoPointsOrAFailingSeriesPaintNothing) {
  Scene s(40, 40, {0, 0, 40, 40});
  s.Draw();
  EXPECT_EQ(s.canvas.CountNot(), 0);
  EXPECT_EQ(s.data.CellCount(), 0u);
  s.data.Add(10, 10);
  s.data.ok = false;
  s.plotter.Dirty = true;
  s.Draw();
  EXPECT_EQ(s.canvas.CountNot(), 0);
  EXPECT_FALSE(s.plotter.Dirty);
}

TEST(XYCPlotter, TheNoIndexFlagLeavesTheIndexEmpty) {
  Scene s(40, 40, {0, 0, 40, 40});
  s.data.Add(10, 10);
  s.data.flags = kXYCNoIndex;
  s.Draw();
  EXPECT_EQ(s.canvas.CountNot(), 1);
  EXPECT_EQ(s.data.CellCount(), 0u);
}

TEST(XYCPlotter, MarkerShapesAtTwoPixels) {
  // At 96 DPI a 2-point marker is 2 pixels: filled shapes reach 5 pixels each side (2 x 2.5),
  // outlines 4 (2 x 2), the X 2 with the default line width.
  struct Case {
    uint32_t flags;
    RECT extent;  // relative to the point, inclusive
    bool centreFilled;
  };
  const Case cases[] = {
      {kXYCFilledSquare, {-5, -5, 4, 4}, true},
      {kXYCOutlineSquare, {-4, -4, 4, 4}, false},
      {kXYCOutlineDiamond, {-5, -5, 5, 5}, false},
      {kXYCFilledDiamond, {-5, -5, 3, 4}, true},
      {kXYCOutlineUp, {-4, -4, 4, 4}, false},
      {0, {-2, -2, 2, 2}, true},  // the X
  };
  for (const Case& c : cases) {
    Scene s(40, 40, {0, 0, 40, 40});
    s.data.Add(20, 20);
    s.data.flags = kXYCMarkers | c.flags;
    s.data.colour = 0x0000FF;
    s.Draw();
    const POINT p = s.At(20, 20);
    const RECT e = Extent(s.canvas, 40, 40);
    EXPECT_EQ(e.left - p.x, c.extent.left) << std::hex << c.flags;
    EXPECT_EQ(e.top - p.y, c.extent.top) << std::hex << c.flags;
    EXPECT_EQ(e.right - p.x, c.extent.right) << std::hex << c.flags;
    EXPECT_EQ(e.bottom - p.y, c.extent.bottom) << std::hex << c.flags;
    EXPECT_EQ(s.canvas.At(p.x, p.y) != kWhite, c.centreFilled) << std::hex << c.flags;
  }
}

TEST(XYCPlotter, TrianglesPointTheirWayAndTheFirstShapeBitWins) {
  auto width = [](const Canvas& c, int y) { return c.CountNot(kWhite, {0, y, 40, y + 1}); };
  Scene up(40, 40, {0, 0, 40, 40});
  up.data.Add(20, 20);
  up.data.flags = kXYCMarkers | kXYCFilledUp;
  up.Draw();
  const POINT p = up.At(20, 20);
  EXPECT_LT(width(up.canvas, p.y - 4), width(up.canvas, p.y + 4));

  Scene down(40, 40, {0, 0, 40, 40});
  down.data.Add(20, 20);
  down.data.flags = kXYCMarkers | kXYCFilledDown;
  down.Draw();
  EXPECT_GT(width(down.canvas, p.y - 4), width(down.canvas, p.y + 4));

  Scene both(40, 40, {0, 0, 40, 40});
  both.data.Add(20, 20);
  both.data.flags = kXYCMarkers | kXYCFilledUp | kXYCFilledDiamond;
  both.Draw();
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(both.canvas.At(x, y), up.canvas.At(x, y)) << x << "," << y;
}

TEST(XYCPlotter, MarkerSizeFollowsTheDpi) {
  struct Case {
    int dpi;
    int reach;  // of a filled square, left of the point
  };
  for (const Case& c : {Case{96, 5}, Case{144, 10}}) {
    pl::SetDisplayDpi(c.dpi, c.dpi);
    Scene s(60, 60, {0, 0, 60, 60});
    s.data.Add(30, 30);
    s.data.flags = kXYCMarkers | kXYCFilledSquare;
    s.Draw();
    EXPECT_EQ(s.At(30, 30).x - Extent(s.canvas, 60, 60).left, c.reach) << c.dpi;
  }
  pl::SetDisplayDpi(96, 96);
}

TEST(XYCPlotter, LinesStopAtThePlotEdgeAndBreakAtNaN) {
  // Plot (10, 10, 70, 70) inside an 80 x 80 canvas: nothing may be drawn outside it.
  struct Case {
    double x1, y1, x2, y2;
  };
  const Case cases[] = {{10, 30, 1e12, 30}, {20, 20, -1e30, 1e30}, {30, 59, 30, -1e9}, {5, 5, 1e30, 1e30}};
  for (const Case& c : cases) {
    Scene s(80, 80, {10, 10, 70, 70});
    s.data.Add(c.x1, c.y1);
    s.data.Add(c.x2, c.y2);
    s.data.flags = kXYCLines;
    s.Draw();
    const RECT outside[] = {{0, 0, 80, 10}, {0, 70, 80, 80}, {0, 0, 10, 80}, {70, 0, 80, 80}};
    for (const RECT& r : outside) EXPECT_EQ(s.canvas.CountNot(kWhite, r), 0) << c.x2 << " " << r.left << "," << r.top;
    EXPECT_GT(s.canvas.CountNot(), 5) << c.x2;  // the part inside is drawn
  }
  Scene s(80, 80, {10, 10, 70, 70});
  s.data.Add(10, 30);
  s.data.Add(1e12, 30);
  s.data.flags = kXYCLines;
  s.Draw();
  EXPECT_NE(s.canvas.At(68, s.At(10, 30).y), kWhite);  // the clipped line reaches the right edge

  Scene gap(80, 80, {10, 10, 70, 70});
  gap.data.Add(20, 10);
  gap.data.Add(30, kNaN);  // no segment touches it
  gap.data.Add(40, 10);
  gap.data.flags = kXYCLines;
  gap.Draw();
  ASSERT_TRUE(gap.canvas.Save("xyc_gap"));
  EXPECT_EQ(gap.canvas.CountNot(), 2);  // the two points' own pixels only
}

TEST(XYCPlotter, SamePixelSameColourPaintsOncePerPass) {
  // Drawn with R2_NOT, an outline marker painted twice would vanish.
  Scene s(40, 40, {0, 0, 40, 40});
  s.data.Add(20, 20);
  s.data.Add(20.2, 19.9);  // the same pixel
  s.data.flags = kXYCMarkers | kXYCOutlineSquare;
  SetROP2(s.canvas.hdc(), R2_NOT);
  s.Draw();
  const POINT p = s.At(20, 20);
  EXPECT_NE(s.canvas.At(p.x - 4, p.y), kWhite);
  EXPECT_EQ(s.data.CellCount(), 1u);
  PointCell cell;
  ASSERT_TRUE(s.data.GetCell(p.x, p.y, &cell));
  EXPECT_EQ(cell.Index, 1);  // the later point overwrote the cell
  // The next pass with new points keeps the index: the cell's pass is old, so it paints again.
  s.canvas.Clear();
  s.data.HasNewPoints = true;
  s.Draw();
  EXPECT_NE(s.canvas.At(p.x - 4, p.y), kWhite);
  EXPECT_FALSE(s.data.HasNewPoints);
}

// A point is drawn again over its pixel unless the last point drawn there in the pass has its
// colour: with R2_NOT outline markers an odd number of paints shows, an even one does not.
TEST(XYCPlotter, APixelIsPaintedAgainWhenItsLastColourDiffers) {
  constexpr COLORREF kR = 0x0000FF, kG = 0x00FF00;
  struct Case {
    std::vector<COLORREF> colours;  // of points on one pixel, in order
    bool shows;
  };
  for (const Case& c : {Case{{kR, kG, kR}, true}, Case{{kR, kR, kG}, false}, Case{{kR, kG, kG, kR}, true},
                        Case{{kR, kR, kR}, true}}) {
    Scene s(40, 40, {0, 0, 40, 40});
    for (size_t i = 0; i < c.colours.size(); ++i) s.data.Add(20 + 0.1 * static_cast<double>(i), 20);
    s.data.cs = c.colours;
    s.data.flags = kXYCMarkers | kXYCOutlineSquare;
    SetROP2(s.canvas.hdc(), R2_NOT);
    s.Draw();
    const POINT p = s.At(20, 20);
    EXPECT_EQ(s.canvas.At(p.x - 4, p.y) != kWhite, c.shows) << c.colours.size();
    PointCell cell;
    ASSERT_TRUE(s.data.GetCell(p.x, p.y, &cell));
    EXPECT_EQ(cell.Index, static_cast<int32_t>(c.colours.size()) - 1);
    EXPECT_EQ(cell.Colour, c.colours.back());
  }
}

// Thousands of pixels each drawn twice in one pass: each cell holds the second point drawn on it,
// in that point's colour; cells of an earlier pass elsewhere stay.
TEST(XYCPlotter, TheIndexHoldsEachPixelsLastPointOfThePass) {
  Scene s(200, 200, {0, 0, 200, 200});
  s.data.Add(1.5, 1.5);
  s.Draw();
  const POINT early = s.At(1.5, 1.5);
  s.data.xs.clear();
  s.data.ys.clear();
  constexpr int kSide = 60;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < kSide * kSide; ++i) {
      s.data.Add(10.5 + 3 * (i % kSide), 10.5 + 3 * (i / kSide));
      s.data.cs.push_back(round == 0 ? 0x0000FF : static_cast<COLORREF>(i));
    }
  s.data.HasNewPoints = true;
  s.Draw();
  EXPECT_EQ(s.data.CellCount(), static_cast<size_t>(kSide * kSide) + 1);
  for (int i = 0; i < kSide * kSide; i += 97) {
    const POINT p = s.At(10.5 + 3 * (i % kSide), 10.5 + 3 * (i / kSide));
    PointCell cell;
    ASSERT_TRUE(s.data.GetCell(p.x, p.y, &cell)) << i;
    EXPECT_EQ(cell.Index, kSide * kSide + i) << i;
    EXPECT_EQ(cell.Colour, static_cast<COLORREF>(i)) << i;
    EXPECT_FLOAT_EQ(static_cast<float>(cell.X), s.data.xs[static_cast<size_t>(kSide * kSide + i)]);
  }
  PointCell cell;
  ASSERT_TRUE(s.data.GetCell(early.x, early.y, &cell));
  EXPECT_EQ(cell.Index, 0);
}

TEST(XYCPlotter, RedrawNeedsFollowTheDataFlags) {
  Scene s(20, 20, {0, 0, 20, 20});
  EXPECT_TRUE(s.plotter.NeedsRedraw());  // dirty at first
  s.Draw();
  EXPECT_FALSE(s.plotter.NeedsRedraw());
  EXPECT_FALSE(s.plotter.NeedsFullRedraw());
  s.data.HasNewPoints = true;
  EXPECT_TRUE(s.plotter.NeedsRedraw());
  EXPECT_FALSE(s.plotter.NeedsFullRedraw());
  s.data.HasNewPoints = false;
  s.data.NeedsRebuild = true;
  EXPECT_TRUE(s.plotter.NeedsFullRedraw());
  XYCPlotter none;
  EXPECT_TRUE(none.NeedsFullRedraw());
  YCPlotData other;
  none.SetPlotData(&other, 0, false);
  EXPECT_EQ(none.TypedData(), nullptr);
}

TEST(XYCPlotter, WindowsArePushedIntoTheData) {
  Scene s(20, 20, {0, 0, 20, 20});
  s.data.NeedsRebuild = false;
  s.plotter.SetXWindow(2, 8);
  EXPECT_EQ(s.data.XWindow, (DataWindow{2, 8}));
  EXPECT_TRUE(s.data.NeedsRebuild);
  s.data.NeedsRebuild = false;
  s.plotter.SetYWindow(5, 5);  // not valid: kept out
  EXPECT_FALSE(s.data.NeedsRebuild);
}

TEST(XYCPlotter, HighlightBox) {
  struct Case {
    double x, y;
    bool drawn;
  };
  const Case cases[] = {
      {30, 30, true},
      {2147483647.0, 30, false},
      {30, kNaN, false},
      {0.5, 30, false},  // within a pixel of the left edge
  };
  for (const Case& c : cases) {
    Scene s(60, 60, {0, 0, 60, 60});
    s.data.HighlightX = c.x;
    s.data.HighlightY = c.y;
    s.data.HighlightColour = 0x00FF00;
    s.Draw();
    EXPECT_EQ(s.canvas.CountColour(0x00FF00, {0, 0, 60, 60}) > 0, c.drawn) << c.x << "," << c.y;
    if (c.drawn) {
      // Half-size 4 x 2 pixels: the box's left side is 8 pixels left of the point.
      const POINT p = s.At(c.x, c.y);
      EXPECT_EQ(s.canvas.At(p.x - 8, p.y), 0x00FF00u);
      EXPECT_EQ(s.canvas.At(p.x, p.y), kWhite);
    }
  }
}

TEST(XYCPlotter, LegendEntryWithNameWidensTheLegendBox) {
  Scene s(200, 80, {0, 0, 200, 80});
  s.data.SeriesName = ORV::String(L"Systolic");
  s.data.LegendIndex = 1;
  s.data.flags = kXYCLegend | kXYCFilledSquare;
  s.data.colour = 0x0000FF;
  s.Draw();
  ASSERT_TRUE(s.canvas.Save("xyc_legend"));
  EXPECT_GT(s.data.LegendRight, s.data.LegendLeft);
  EXPECT_GT(s.data.LegendBottom, 0);
  EXPECT_GT(s.data.LegendRowHeight, 0);
  // The marker in the colour and the name's text to its right.
  EXPECT_GT(s.canvas.CountColour(0x0000FF, {0, 0, 200, 80}), 20);
  EXPECT_GT(s.canvas.CountNot(kWhite, {s.data.LegendRight - 60, 0, 200, 80}), 0);
}

}  // namespace
