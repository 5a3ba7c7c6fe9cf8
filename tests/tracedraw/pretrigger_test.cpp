// The pre-trigger background: one stripe tile per lane height, laid by data column so that
// blocks join without a seam, in the tint where the tile is black and the lane unchanged where
// it is white.
#include <gtest/gtest.h>

#include "tracedraw/pretrigger.h"
#include "tracedraw_support.h"

namespace {

using KymarDraw::DrawPreTriggerBackground;
using KymarDraw::kPreTriggerTint;
using tracetest::Canvas;

// Canvases start in this colour, so a pixel that still has it counts as unpainted.
constexpr COLORREF kLane = RGB(10, 20, 30);

// Whether the tile is black at (x, y).
bool TileBlack(const DrawPreTriggerBackground& b, int x, int y) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b.Tile());
  const bool black = GetPixel(dc, x, y) == RGB(0, 0, 0);
  // A bitmap can be selected into only one DC at a time, so the tile is taken out again before
  // Draw needs it.
  SelectObject(dc, old);
  DeleteDC(dc);
  return black;
}

TEST(PreTriggerBackground, TheTileIsTheLaneHighAndAMultipleOfTwentyWide) {
  // The width is the height rounded up to a multiple of 20: 101 gives 120, 39 gives 40 and 1 gives
  // 20.
  struct Case {
    LONG height, width;
  } cases[] = {{100, 100}, {101, 120}, {20, 20}, {1, 20}, {39, 40}};
  for (const Case& c : cases) {
    DrawPreTriggerBackground b;
    EXPECT_EQ(b.Tile(), nullptr);
    b.SetHeight(0, c.height);
    EXPECT_EQ(b.TileHeight(), c.height);
    EXPECT_EQ(b.TileWidth(), c.width) << c.height;
    BITMAP info{};
    ASSERT_EQ(GetObjectW(b.Tile(), sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
    EXPECT_EQ(info.bmBitsPixel, 1);
  }
  DrawPreTriggerBackground b;
  b.SetHeight(0, 50);
  HBITMAP tile = b.Tile();
  b.SetHeight(0, 50);
  EXPECT_EQ(b.Tile(), tile) << "the same height keeps the tile";
  // The stripes: both colours occur, and the first stripe starts at the top left.
  int black = 0;
  // Counts the black pixels of one row; a tile of a single colour would give 0 or the full width.
  for (int x = 0; x < b.TileWidth(); ++x) black += TileBlack(b, x, 25);
  EXPECT_GT(black, 0);
  EXPECT_LT(black, b.TileWidth());
  EXPECT_TRUE(TileBlack(b, 0, 0));
}

TEST(PreTriggerBackground, ColumnsAreTintedWhereTheTileIsBlackFromTheDataColumnsPlace) {
  struct Case {
    LONGLONG column;
    LONG left, right;
    int tileStart;
  } cases[] = {{1030, 250, 300, 30}, {0, 30, 330, 0}, {-30, 0, 60, 70}, {199, 5, 40, 99}};
  for (const Case& c : cases) {
    DrawPreTriggerBackground b;
    b.SetHeight(0, 100);
    Canvas canvas(340, 100, kLane);
    EXPECT_EQ(b.Draw(canvas.dc(), c.column, c.left, c.right), 0);
    for (int x = 0; x < 340; x += 3) {
      for (int y = 0; y < 100; y += 7) {
        COLORREF want = kLane;
        // `left` is painted and `right` is not. In the first case x = 270 shows tile column (30 +
        // 270 - 250) % 100 = 50.
        if (x >= c.left && x < c.right && TileBlack(b, (c.tileStart + x - c.left) % 100, y)) want = kPreTriggerTint;
        ASSERT_EQ(canvas.At(x, y), want) << "column " << c.column << " at " << x << ", " << y;
      }
    }
  }
}

TEST(PreTriggerBackground, TwoBlocksJoinWithoutASeam) {
  DrawPreTriggerBackground b;
  b.SetHeight(0, 60);
  Canvas whole(200, 60, kLane), parts(200, 60, kLane);
  b.Draw(whole.dc(), 17, 0, 200);
  b.Draw(parts.dc(), 17, 0, 73);
  // The second block's data column advances by the 73 pixels already drawn. The tile is 60 wide,
  // so it starts at tile column 90 % 60 = 30, just where the whole drawing stands at x = 73.
  b.Draw(parts.dc(), 17 + 73, 73, 200);
  for (int x = 0; x < 200; ++x)
    for (int y = 0; y < 60; ++y) ASSERT_EQ(parts.At(x, y), whole.At(x, y)) << x << ", " << y;
}

TEST(PreTriggerBackground, WithoutATileOrColumnsNothingIsPainted) {
  DrawPreTriggerBackground b;
  Canvas canvas(20, 20, kLane);
  EXPECT_EQ(b.Draw(canvas.dc(), 0, 0, 20), 0) << "no tile yet";
  b.SetHeight(0, 20);
  EXPECT_EQ(b.Draw(canvas.dc(), 0, 10, 10), 1) << "an empty range";
  // Draw also returns 0 after painting, so the return value alone does not show that nothing was
  // drawn; all 20 x 20 = 400 pixels must still have the lane's colour.
  EXPECT_EQ(canvas.CountColour(kLane, {0, 0, 20, 20}), 400);
}

}  // namespace
