// Hue/saturation/value arithmetic and the lighten/darken operation.
#include <gtest/gtest.h>

#include "ui/colour.h"

namespace {

// Checks colour arithmetic in both directions: constructing an HsvColor turns bytes into
// fractions, UpdateRgb rebuilds red, green and blue from hue, saturation and value, and ShadeColor
// is compared as finished colours. Components are divided by 256, so a full byte gives 255 / 256
// and not 1. Greys have hue 0, while black has hue -1.
TEST(HsvColour, ComponentsAreBytesOver256) {
  struct Case {
    owl::TColor colour;
    double h, s, v;
  };
  const Case cases[] = {
      {owl::TColor(255, 0, 0), 0, 1, 255 / 256.0},
      {owl::TColor(0, 255, 0), 120, 1, 255 / 256.0},
      {owl::TColor(0, 0, 255), 240, 1, 255 / 256.0},
      {owl::TColor(255, 0, 255), 300, 1, 255 / 256.0},
      {owl::TColor(128, 128, 128), 0, 0, 128 / 256.0},
      {owl::TColor(255, 255, 255), 0, 0, 255 / 256.0},
      {owl::TColor(0, 0, 0), -1, 0, 0},
      {owl::TColor(255, 128, 0), 60 * 128 / 255.0, 1, 255 / 256.0},
  };
  for (const Case& c : cases) {
    HsvColor hsv(c.colour);
    EXPECT_NEAR(hsv.h, c.h, 1e-9) << c.colour.GetValue();
    EXPECT_NEAR(hsv.s, c.s, 1e-9) << c.colour.GetValue();
    EXPECT_NEAR(hsv.v, c.v, 1e-12) << c.colour.GetValue();
    EXPECT_DOUBLE_EQ(hsv.r, c.colour.Red() / 256.0);
  }
  HsvColor withTop(owl::TColor(0x12345678u));
  EXPECT_EQ(withTop.top, 0x12000000u);
}

TEST(HsvColour, RgbComesBackFromEverySectorOfTheHue) {
  // One colour in each sixth of the hue circle (sectors 0 to 5).
  const owl::TColor colours[] = {{255, 128, 0}, {128, 255, 0}, {0, 255, 128},
                                 {0, 128, 255}, {128, 0, 255}, {255, 0, 128}, {90, 60, 30}};
  for (const owl::TColor& c : colours) {
    HsvColor hsv(c);
    double r = hsv.r, g = hsv.g, b = hsv.b;
    // Overwritten with a value no colour has, so a component that UpdateRgb left alone would fail
    // the comparison.
    hsv.r = hsv.g = hsv.b = -1;
    hsv.UpdateRgb();
    EXPECT_NEAR(hsv.r, r, 1e-12) << c.GetValue();
    EXPECT_NEAR(hsv.g, g, 1e-12) << c.GetValue();
    EXPECT_NEAR(hsv.b, b, 1e-12) << c.GetValue();
  }
  // Built from black, so the hue is still -1 when UpdateRgb runs. With saturation 0 the result
  // must come from the value alone.
  HsvColor grey(owl::TColor(0, 0, 0));
  grey.s = 0;
  grey.v = 0.5;
  grey.UpdateRgb();
  EXPECT_EQ(grey.r, 0.5);
  EXPECT_EQ(grey.b, 0.5);
}

TEST(ShadeColour, LightensAndDarkensAsTheArithmeticSays) {
  struct Case {
    owl::TColor in;
    double amount;
    owl::TColor out;
  };
  // An output byte is one below value x 256: 0.75 x 256 = 192 gives 191, and an unchanged 128
  // gives 127. Black stays at 0 and does not wrap.
  const Case cases[] = {
      {{255, 255, 255}, 0, {254, 254, 254}},   // 256 in, 255 out
      {{0, 0, 0}, -1, {0, 0, 0}},
      {{0, 0, 0}, -0.5, {0, 0, 0}},
      {{0, 0, 0}, 0, {0, 0, 0}},
      {{128, 128, 128}, 0.5, {191, 191, 191}},  // grey: v 0.5 -> 0.75
      {{128, 128, 128}, -0.5, {0, 0, 0}},       // saturation rises by 0.5, k = -1
      {{255, 0, 0}, 0.5, {255, 127, 127}},      // s 1 -> 0.5, k = 2 x 0.5
      {{128, 128, 128}, 0.005, {127, 127, 127}},  // |k| <= 0.01: the value stays
  };
  for (const Case& c : cases) {
    // Starts from three different non-zero bytes, so a component ShadeColor failed to write would
    // show.
    owl::TColor out(1, 2, 3);
    owl::TColor& back = ShadeColor(out, c.in, c.amount);
    EXPECT_EQ(&back, &out);
    EXPECT_EQ(out.GetValue(), c.out.GetValue()) << c.in.GetValue() << " by " << c.amount;
  }
}

TEST(ShadeColour, AmountsBeyondOneCountAsFullLightening) {
  const owl::TColor colours[] = {{255, 0, 0}, {10, 100, 200}, {128, 128, 128}, {0, 0, 0}};
  for (const owl::TColor& c : colours) {
    owl::TColor full = ShadeColor(c, 1.0);
    // The sign does not matter beyond one: -2.0 lightens fully and does not darken.
    EXPECT_EQ(ShadeColor(c, -2.0).GetValue(), full.GetValue());
    EXPECT_EQ(ShadeColor(c, 7.5).GetValue(), full.GetValue());
  }
  EXPECT_EQ(ShadeColor(owl::TColor(0x7F102030u), 0).GetValue() >> 24, 0u);  // the top byte is dropped
}

}  // namespace
