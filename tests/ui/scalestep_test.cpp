// 1-2-5 scale steps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/scalestep.h"

namespace {

// Checks that ScaleStepUp and ScaleStepDown move a positive number to a neighbour in the series 1,
// 2, 5 times powers of ten, both returning the result and writing it to their argument.
TEST(ScaleSteps, UpAndDownFollowTheSeries) {
  struct Case {
    double in, up, down;
  };
  // Inputs near a step count as that step: 9.6 acts as 10 and goes up to 20, while 9.4 goes up to
  // 10.
  const Case cases[] = {
      {1, 2, 0.5},       {2, 5, 1},        {5, 10, 2},   {10, 20, 5},    {20, 50, 10},
      {50, 100, 20},     {9.6, 20, 5},     {9.4, 10, 5}, {0.3, 0.5, 0.2}, {1.4, 2, 0.5},
      {0.001, 0.002, 0.0005}, {7, 10, 5}, {3, 5, 2},    {2.6, 5, 2},    {1500, 5000, 1000},
  };
  for (const Case& c : cases) {
    double up = c.in, down = c.in;
    EXPECT_NEAR(ScaleStepUp(up), c.up, c.up * 1e-12) << c.in;
    EXPECT_NEAR(up, c.up, c.up * 1e-12) << c.in;
    EXPECT_NEAR(ScaleStepDown(down), c.down, c.down * 1e-12) << c.in;
    EXPECT_NEAR(down, c.down, c.down * 1e-12) << c.in;
  }
}

TEST(ScaleSteps, ValuesThatAreNotPositiveStayAsTheyAre) {
  for (double x : {0.0, -1.0, -0.5, std::numeric_limits<double>::infinity(), std::nan("")}) {
    double up = x, down = x;
    ScaleStepUp(up);
    ScaleStepDown(down);
    // NaN compares unequal even to itself, so EXPECT_EQ would fail here.
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(up));
      EXPECT_TRUE(std::isnan(down));
    } else {
      EXPECT_EQ(up, x);
      EXPECT_EQ(down, x);
    }
  }
}

}  // namespace
