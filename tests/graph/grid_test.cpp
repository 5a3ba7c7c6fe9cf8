// The grid lines: dotted lines or crossing pixels at ticks and by spacing, the clip test, and
// the cap of 10000 lines per axis.
#include <gtest/gtest.h>

#include <vector>

#include "graph/graticule/grid_lines.h"
#include "graph_support.h"

namespace {

using namespace MGraph1;

const RECT kPlot{10, 20, 110, 70};  // 100 x 50

TEST(GridLines, DottedLinesAtTicksInsideThePlot) {
  graphtest::Canvas canvas(130, 90);
  GraphDisplayInfo info;
  info.Colour = 0x0000FF;
  // x ticks at 0, 50, 99 are inside; 100 and -1 are not. y ticks at 0 and 49; 50 is not.
  DrawGridAtTicks(canvas.hdc(), kPlot, info, nullptr, {0, 49, 50}, {-1, 0, 50, 99, 100});
  for (int x : {10, 60, 109}) {
    const int n = canvas.CountColour(0x0000FF, {x, 21, x + 1, 69});
    EXPECT_GT(n, 18) << x;   // dotted: about every other pixel
    EXPECT_LT(n, 30) << x;
  }
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {9, 0, 10, 90}), 0);     // the tick at -1
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {110, 0, 111, 90}), 0);  // the tick at 100
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {0, 70, 130, 71}), 0);   // the y tick at 50
  EXPECT_GT(canvas.CountColour(0x0000FF, {11, 69, 109, 70}), 40);
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {0, 0, 130, 20}), 0);    // nothing above the plot
  EXPECT_TRUE(canvas.Save("grid_ticks"));
}

TEST(GridLines, CrossingPixelsInPointMode) {
  graphtest::Canvas canvas(130, 90);
  GraphDisplayInfo info;
  info.DrawMode = 1;
  info.Colour = 0x00FF00;
  DrawGridAtTicks(canvas.hdc(), kPlot, info, nullptr, {5, 25}, {0, 30, 60});
  EXPECT_EQ(canvas.CountNot(), 6);
  for (int x : {10, 40, 70})
    for (int y : {25, 45}) EXPECT_EQ(canvas.At(x, y), 0x00FF00u) << x << "," << y;
}

TEST(GridLines, AClipOutsideThePlotDrawsNothing) {
  graphtest::Canvas canvas(130, 90);
  GraphDisplayInfo info;
  const RECT outside{111, 0, 130, 90};
  DrawGridAtTicks(canvas.hdc(), kPlot, info, &outside, {5}, {5});
  EXPECT_FALSE(DrawGridBySpacing(canvas.hdc(), kPlot, info, &outside, 90, -10, 40, -10));
  EXPECT_EQ(canvas.CountNot(), 0);
  const RECT overlapping{100, 60, 130, 90};
  EXPECT_TRUE(DrawGridBySpacing(canvas.hdc(), kPlot, info, &overlapping, 90, -10, 40, -10));
  EXPECT_GT(canvas.CountNot(), 0);
}

TEST(GridLines, SpacingStepsDownFromTheFirstOffset) {
  graphtest::Canvas canvas(130, 90);
  GraphDisplayInfo info;
  info.DrawMode = 1;
  info.Colour = 0;
  // x offsets 95, 70, 45, 20 (then -5 stops); y offsets 45, 25, 5.
  ASSERT_TRUE(DrawGridBySpacing(canvas.hdc(), kPlot, info, nullptr, 95, -25, 45, -20));
  EXPECT_EQ(canvas.CountNot(), 12);
  for (int x : {105, 80, 55, 30})
    for (int y : {65, 45, 25}) EXPECT_EQ(canvas.At(x, y), 0u) << x << "," << y;
}

TEST(GridLines, SpacingThatNeedsTooManyLinesOrAPositiveStepDrawsNothing) {
  struct Case {
    double xFirst, xStep, yFirst, yStep;
    bool drawn;
  };
  const Case cases[] = {
      {100, -0.01, 50, -10, true},        // exactly 10000 lines: drawn
      {100, -0.0099, 50, -10, false},     // just over the cap on x
      {100, -10, 50, -0.004, false},      // over the cap on y
      {1e12, -1, 50, -10, false},
      {100, 10, 50, -10, false},          // a positive step
      {100, 0, 50, -10, false},           // no step
      {100, -10, 50, -10, true},
  };
  for (const Case& c : cases) {
    graphtest::Canvas canvas(130, 90);
    GraphDisplayInfo info;
    EXPECT_EQ(DrawGridBySpacing(canvas.hdc(), kPlot, info, nullptr, c.xFirst, c.xStep, c.yFirst, c.yStep), c.drawn)
        << c.xFirst << " " << c.xStep << " " << c.yFirst << " " << c.yStep;
    EXPECT_EQ(canvas.CountNot() > 0, c.drawn);
  }
}

}  // namespace
