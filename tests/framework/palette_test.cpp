// The default trace colour palette.
#include <gtest/gtest.h>

#include "tracedraw/palette.h"
#include "support/own_process.h"

namespace {

using KymarDraw::CurrentTracePalette;
using KymarDraw::DefaultTraceColor;
using KymarDraw::SelectTraceColorPaletteForDepth;

// A COLORREF holds red in the low byte, so Rgb(0, 64, 255) is 0xFF4000.
COLORREF Rgb(int r, int g, int b) { return RGB(r, g, b); }

// Other tests here select a palette, which would break these expectations in a shared process.
// Unselected means size 0, and a channel's colour is then black.
TEST(TracePalette, NothingIsSelectedBeforeTheFirstSelection) {
  RUN_IN_OWN_PROCESS();  // the palette is selected once in a process
  EXPECT_FALSE(KymarDraw::TracePaletteSelected());
  EXPECT_EQ(CurrentTracePalette().size, 0);
  EXPECT_EQ(DefaultTraceColor(3).GetRawValue(), Rgb(0, 0, 0));
}

// In the 24-bit case the second part starts at 18 and its 19 colours reach the end of the 37. In
// the other cases it starts at 0 and covers the whole palette.
TEST(TracePalette, TheScreensDepthAndTheRequestChooseThePalette) {
  struct Case {
    int bits;
    bool extended;
    int size, secondStart, secondSize;
    COLORREF channel0, channel1, channel3;
  } cases[] = {
      {24, false, 37, 18, 19, Rgb(213, 0, 0), Rgb(0, 64, 255), Rgb(213, 0, 159)},
      {32, true, 20, 0, 20, Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(255, 0, 255)},
      {8, false, 12, 0, 12, Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(255, 0, 255)},
      {4, true, 12, 0, 12, Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(255, 0, 255)},
  };
  bool extendedBefore = true;  // each case differs from the flag recorded before it
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, extended " << c.extended);
    // A request with the recorded flag would be ignored, so the opposite flag is selected first.
    // This happens for the 4-bit case: the flag counts as true after the 8-bit one, so (false, 24)
    // goes before (true, 4).
    if (c.extended == extendedBefore) SelectTraceColorPaletteForDepth(!c.extended, 24);
    SelectTraceColorPaletteForDepth(c.extended, c.bits);
    // At 8 bits or less the test counts the flag as true, whatever was requested.
    extendedBefore = c.bits <= 8 ? true : c.extended;
    auto p = CurrentTracePalette();
    EXPECT_EQ(p.size, c.size);
    EXPECT_EQ(p.secondStart, c.secondStart);
    EXPECT_EQ(p.secondSize, c.secondSize);
    EXPECT_EQ(DefaultTraceColor(0).GetRawValue(), c.channel0);
    EXPECT_EQ(DefaultTraceColor(1).GetRawValue(), c.channel1);
    EXPECT_EQ(DefaultTraceColor(3).GetRawValue(), c.channel3);
  }
}

// In the 37-colour palette the trace colours repeat after 18 channels: 18 gives channel 0's colour
// and 19 gives channel 1's. Channel 17 is the last before the wrap.
TEST(TracePalette, TraceColoursFollowTheOrderAndWrapAroundTheTraceCount) {
  SelectTraceColorPaletteForDepth(false, 24);
  EXPECT_EQ(DefaultTraceColor(2).GetRawValue(), Rgb(14, 106, 0));
  EXPECT_EQ(DefaultTraceColor(19).GetRawValue(), DefaultTraceColor(1).GetRawValue());
  EXPECT_EQ(DefaultTraceColor(18).GetRawValue(), DefaultTraceColor(0).GetRawValue());
  EXPECT_EQ(DefaultTraceColor(17).GetRawValue(), Rgb(0, 0, 0)) << "order entry 17 is colour 17";
  auto p = CurrentTracePalette();
  // The second part runs from index 18 to 36, so this line and the next check its two ends.
  EXPECT_EQ(p.colors[p.secondStart].GetRawValue(), Rgb(234, 85, 255));
  EXPECT_EQ(p.colors[p.size - 1].GetRawValue(), Rgb(85, 85, 85));
}

// The sizes tell which selection took effect: 37 stays 37 for (false, 8), and 12 stays 12 for
// (true, 24).
TEST(TracePalette, ASelectionWithTheRecordedFlagChangesNothing) {
  SelectTraceColorPaletteForDepth(false, 24);
  SelectTraceColorPaletteForDepth(false, 8);  // same flag: kept, whatever the depth
  EXPECT_EQ(CurrentTracePalette().size, 37);
  SelectTraceColorPaletteForDepth(true, 8);  // new flag: the shallow screen's palette
  EXPECT_EQ(CurrentTracePalette().size, 12);
  SelectTraceColorPaletteForDepth(true, 24);  // recorded flag is true: kept
  EXPECT_EQ(CurrentTracePalette().size, 12);
  SelectTraceColorPaletteForDepth(false, 24);
  EXPECT_EQ(CurrentTracePalette().size, 37);
}

// No depth is passed here; 37 is the size that false gives at 24 bits.
TEST(TracePalette, TheScreenOfThisPlatformGetsTheFullPalette) {
  KymarDraw::SelectTraceColorPalette(false);
  EXPECT_TRUE(KymarDraw::TracePaletteSelected());
  EXPECT_EQ(CurrentTracePalette().size, 37);
}

}  // namespace
