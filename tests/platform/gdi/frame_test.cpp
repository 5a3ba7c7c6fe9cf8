// DrawFrameControl: the size grip and the check box, in the fixed system colours.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/platform/gdi/gdi_test_util.h"

using gditest::Canvas;
using gditest::Join;
using gditest::kBlack;
using gditest::kWhite;

namespace {

// Checks what DrawFrameControl puts into a small bitmap, mostly by comparing it with pictures
// written as text. The map gives letters to the fixed system colours, and Canvas::Picture adds its
// own for white, black and the primaries, so an unexpected colour shows up as '?'. Many canvases
// start out red, so 'r' marks pixels the control left alone. The later tests push the rectangle to
// the limits of LONG and then to input that must be refused.
const std::map<COLORREF, char> kSystem = {
    {RGB(240, 240, 240), 'f'},  // button face
    {RGB(160, 160, 160), 's'},  // button shadow
    {RGB(105, 105, 105), 'd'},  // 3D dark shadow
    {RGB(227, 227, 227), 'l'},  // 3D light
    {RGB(109, 109, 109), 'g'},  // grey text
};

// Grooves are diagonals counted from the bottom right corner. With d = (7 - x) + (7 - y), d 0 is
// face, 1 and 2 are shadow, 3 is white, 4 is face and 5 is shadow again. The last row, read from
// the right, shows this order.
TEST(DrawFrameControl, SizeGripGrooves) {
  Canvas c(8, 8, gditest::kRed);
  RECT r{0, 0, 8, 8};
  EXPECT_TRUE(DrawFrameControl(c.dc(), &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP));
  EXPECT_EQ(Join(c.Picture(kSystem)), Join({"ffffffff",
                                            "ffffffff",
                                            "fffffffs",
                                            "ffffffsf",
                                            "fffffsf.",
                                            "ffffsf.s",
                                            "fffsf.ss",
                                            "ffsf.ssf"}));
}

// The rectangle is 18 x 8, so the grip takes the 8 x 8 square at x 12..19 and the rest of the
// rectangle is plain face. Columns 0 and 1 lie outside and stay red.
TEST(DrawFrameControl, SizeGripSitsInTheBottomRightSquare) {
  Canvas c(20, 8, gditest::kRed);
  RECT r{2, 0, 20, 8};
  DrawFrameControl(c.dc(), &r, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  auto rows = c.Picture(kSystem);
  EXPECT_EQ(rows[7], "rrffffffffffffsf.ssf");
  EXPECT_EQ(rows[0], "rrffffffffffffffffff");
}

// Two one-pixel frames surround a 9 x 9 white interior: shadow and dark shadow at the top and
// left, light and white at the bottom and right.
TEST(DrawFrameControl, CheckBoxUnchecked) {
  Canvas c(13, 13, gditest::kRed);
  RECT r{0, 0, 13, 13};
  EXPECT_TRUE(DrawFrameControl(c.dc(), &r, DFC_BUTTON, DFCS_BUTTONCHECK));
  std::vector<std::string> expected = {"ssssssssssss.", "sddddddddddl."};
  for (int i = 0; i < 9; ++i) expected.push_back("sd.........l.");
  expected.push_back("slllllllllll.");
  expected.push_back(".............");
  EXPECT_EQ(Join(c.Picture(kSystem)), Join(expected));
}

TEST(DrawFrameControl, CheckBoxStates) {
  struct Case {
    const char* name;
    UINT state;
    COLORREF interior, ink;
    // Seven columns, x 3..9, of three pixels each make the 21 pixels of the mark.
    int inked;
  } cases[] = {
      {"checked", DFCS_BUTTONCHECK | DFCS_CHECKED, kWhite, kBlack, 21},
      {"checked and inactive", DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE, RGB(240, 240, 240), RGB(109, 109, 109), 21},
      {"pushed", DFCS_BUTTONCHECK | DFCS_PUSHED, RGB(240, 240, 240), RGB(240, 240, 240), 0},
  };
  for (const Case& k : cases) {
    Canvas c(13, 13);
    RECT r{0, 0, 13, 13};
    DrawFrameControl(c.dc(), &r, DFC_BUTTON, k.state);
    EXPECT_EQ(c.At(2, 2), k.interior) << k.name;
    EXPECT_EQ(c.CountNot(k.interior, 2, 2, 11, 11), k.inked) << k.name;
    // A box without a mark has no ink to probe, and its ink colour equals its interior.
    if (k.inked) {
      // The mark's first column covers rows 5..7 at x 3; its last rows 3..5 at x 9.
      EXPECT_EQ(c.At(3, 5), k.ink) << k.name;
      EXPECT_EQ(c.At(3, 4), k.interior) << k.name;
      EXPECT_EQ(c.At(9, 3), k.ink) << k.name;
      EXPECT_EQ(c.At(9, 6), k.interior) << k.name;
    }
  }
}

// The spare height is 9 - 5 = 4, so two rows above and two below keep the red.
TEST(DrawFrameControl, FlatCheckBoxInATallRectangle) {
  Canvas c(5, 9, gditest::kRed);
  RECT r{0, 0, 5, 9};  // the box is the 5 x 5 square centred vertically
  DrawFrameControl(c.dc(), &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT);
  EXPECT_EQ(Join(c.Picture(kSystem)), Join({"rrrrr", "rrrrr", "sssss", "s...s", "s...s", "s...s", "sssss", "rrrrr",
                                            "rrrrr"}));
}

// A grip or check box as wide as the coordinate range, seen through a small bitmap: drawn at
// once, without overflow, with the pixels the same control cut just past the bitmap gives (or,
// where the bitmap lies inside the check mark, all ink).
TEST(DrawFrameControl, ControlsSpanningTheCoordinateRangeMatchTheirCutCopies) {
  constexpr LONG kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    const char* name;
    RECT huge;
    UINT type, state;
    RECT cut;  // empty: every pixel is `only`
    COLORREF only;
  } cases[] = {
      {"grip reaching far up and left", {-2000000000, -2000000000, 20, 15}, DFC_SCROLL, DFCS_SCROLLSIZEGRIP,
       {-5, -5, 20, 15}, 0},
      {"grip whose corner is far away", {0, 0, 2000000000, 2000000000}, DFC_SCROLL, DFCS_SCROLLSIZEGRIP,
       {0, 0, 60, 60}, 0},
      {"grip over the whole range", {kMin, kMin, kMax, kMax}, DFC_SCROLL, DFCS_SCROLLSIZEGRIP, {-9, -9, 60, 60}, 0},
      {"grip far up with its corner in view", {5, kMin, 20, 15}, DFC_SCROLL, DFCS_SCROLLSIZEGRIP, {5, -40, 20, 15}, 0},
      {"unchecked box over the whole range", {kMin, kMin, kMax, kMax}, DFC_BUTTON, DFCS_BUTTONCHECK,
       {-10, -10, 60, 60}, 0},
      {"flat box far up and left", {-2000000000, -2000000000, 20, 15}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_FLAT,
       {-13, -15, 17, 15}, 0},
      {"checked box over the whole range", {kMin, kMin, kMax, kMax}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED,
       {0, 0, 0, 0}, kBlack},
      {"checked box of four billion pixels", {-2000000000, -2000000000, 2000000000, 2000000000}, DFC_BUTTON,
       DFCS_BUTTONCHECK | DFCS_CHECKED, {0, 0, 0, 0}, kBlack},
  };
  // The widths here can exceed 32 bits: kMax - kMin is 4294967295. The flat box is 2000000020 x
  // 2000000015, so its square is centred with 5 / 2 = 2 pixels on the left and ends at x 17, which
  // is why its cut ends there too.
  for (Case& k : cases) {
    Canvas far(23, 17, gditest::kRed), near(23, 17, gditest::kRed);
    EXPECT_TRUE(DrawFrameControl(far.dc(), &k.huge, k.type, k.state)) << k.name;
    if (k.cut.right > k.cut.left) {
      DrawFrameControl(near.dc(), &k.cut, k.type, k.state);
      EXPECT_EQ(Join(far.Picture(kSystem)), Join(near.Picture(kSystem))) << k.name;
    } else {
      // Here the bitmap lies wholly within the mark, so no small rectangle could give the same
      // picture.
      EXPECT_EQ(far.CountNot(k.only, 0, 0, 23, 17), 0) << k.name;
    }
  }
}

TEST(DrawFrameControl, RefusesWhatItDoesNotDraw) {
  Canvas c(4, 4);
  RECT r{0, 0, 4, 4};
  EXPECT_FALSE(DrawFrameControl(c.dc(), &r, DFC_BUTTON, 0x10));  // push button
  EXPECT_FALSE(DrawFrameControl(c.dc(), &r, 1, 0));
  EXPECT_FALSE(DrawFrameControl(c.dc(), nullptr, DFC_SCROLL, DFCS_SCROLLSIZEGRIP));
  // A refused call must also leave the pixels as they were.
  EXPECT_EQ(c.CountNot(kWhite, 0, 0, 4, 4), 0);
}

}  // namespace
