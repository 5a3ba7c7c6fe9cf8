// Regions: the algebra checked pixel by pixel against the operands, shapes, equality, and
// drawing clipped to regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/platform/gdi_pixels.h"

using gdipix::kBlack;
using gdipix::kRed;
using gdipix::kWhite;
using gdipix::MemDC;
using gdipix::Rows;

namespace {

using Maker = std::function<HRGN()>;

struct AlgebraCase {
  const char* name;
  Maker a, b;
};
void PrintTo(const AlgebraCase& c, std::ostream* os) { *os << c.name; }
class RegionAlgebra : public testing::TestWithParam<AlgebraCase> {};

TEST_P(RegionAlgebra, EveryPixelFollowsTheOperation) {
  const AlgebraCase& c = GetParam();
  HRGN a = c.a(), b = c.b();
  struct Op {
    int mode;
    bool (*f)(bool, bool);
  };
  const Op ops[] = {{RGN_AND, [](bool p, bool q) { return p && q; }},
                    {RGN_OR, [](bool p, bool q) { return p || q; }},
                    {RGN_XOR, [](bool p, bool q) { return p != q; }},
                    {RGN_DIFF, [](bool p, bool q) { return p && !q; }},
                    {RGN_COPY, [](bool p, bool) { return p; }}};
  for (const Op& op : ops) {
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    int kind = CombineRgn(r, a, b, op.mode);
    ASSERT_NE(kind, ERROR);
    bool any = false;
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = -3; y < 25; ++y)
      for (int x = -3; x < 25; ++x) {
        bool want = op.f(PtInRegion(a, x, y), PtInRegion(b, x, y));
        ASSERT_EQ(PtInRegion(r, x, y) != 0, want) << c.name << " mode " << op.mode << " at " << x << "," << y;
        if (want) {
          any = true;
          box = RECT{std::min(box.left, static_cast<LONG>(x)), std::min(box.top, static_cast<LONG>(y)),
                     std::max(box.right, static_cast<LONG>(x + 1)), std::max(box.bottom, static_cast<LONG>(y + 1))};
        }
      }
    RECT got{};
    EXPECT_EQ(GetRgnBox(r, &got), kind);
    if (!any) {
      EXPECT_EQ(kind, NULLREGION);
    } else {
      EXPECT_EQ(got.left, box.left);
      EXPECT_EQ(got.top, box.top);
      EXPECT_EQ(got.right, box.right);
      EXPECT_EQ(got.bottom, box.bottom);
    }
    DeleteObject(r);
  }
  DeleteObject(a);
  DeleteObject(b);
}

POINT kTriangle[3] = {{2, 1}, {18, 4}, {6, 19}};

INSTANTIATE_TEST_SUITE_P(
    Shapes, RegionAlgebra,
    testing::Values(AlgebraCase{"overlapping_rects", [] { return CreateRectRgn(0, 0, 10, 10); },
                                [] { return CreateRectRgn(5, 5, 15, 15); }},
                    AlgebraCase{"disjoint_rects", [] { return CreateRectRgn(0, 0, 4, 4); },
                                [] { return CreateRectRgn(10, 0, 14, 4); }},
                    AlgebraCase{"nested", [] { return CreateRectRgn(0, 0, 20, 20); },
                                [] { return CreateRectRgn(5, 5, 8, 8); }},
                    AlgebraCase{"ellipse_and_rect", [] { return CreateEllipticRgn(0, 0, 20, 14); },
                                [] { return CreateRectRgn(8, 3, 22, 9); }},
                    AlgebraCase{"triangle_and_round_rect", [] { return CreatePolygonRgn(kTriangle, 3, ALTERNATE); },
                                [] { return CreateRoundRectRgn(4, 4, 16, 16, 6, 6); }},
                    AlgebraCase{"empty_and_rect", [] { return CreateRectRgn(3, 3, 3, 9); },
                                [] { return CreateRectRgn(1, 1, 6, 6); }}),
    [](const testing::TestParamInfo<AlgebraCase>& i) { return std::string(i.param.name); });

TEST(Regions, EqualPixelSetsAreEqualHoweverTheyWereMade) {
  HRGN whole = CreateRectRgn(0, 0, 10, 6);
  HRGN left = CreateRectRgn(0, 0, 4, 6), right = CreateRectRgn(4, 0, 10, 6);
  HRGN top = CreateRectRgn(0, 0, 10, 2), bottom = CreateRectRgn(0, 2, 10, 6);
  HRGN a = CreateRectRgn(0, 0, 0, 0), b = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(a, left, right, RGN_OR), SIMPLEREGION);
  EXPECT_EQ(CombineRgn(b, bottom, top, RGN_OR), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(a, whole));
  EXPECT_TRUE(EqualRgn(a, b));
  EXPECT_EQ(OffsetRgn(b, 1, 0), SIMPLEREGION);
  EXPECT_FALSE(EqualRgn(a, b));
  EXPECT_EQ(OffsetRgn(b, -1, 0), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(a, b));
  // A polygon with the rectangle's corners is the rectangle.
  POINT corners[4] = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
  HRGN poly = CreatePolygonRgn(corners, 4, WINDING);
  EXPECT_TRUE(EqualRgn(poly, whole));
  for (HRGN r : {whole, left, right, top, bottom, a, b, poly}) DeleteObject(r);
}

TEST(Regions, WindingFillsWhereAlternateLeavesAHole) {
  // Two squares drawn the same way round overlap in the middle.
  POINT pts[8] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {4, 4}, {12, 4}, {12, 12}, {4, 12}};
  INT counts[2] = {4, 4};
  HRGN alternate = CreatePolyPolygonRgn(pts, counts, 2, ALTERNATE);
  HRGN winding = CreatePolyPolygonRgn(pts, counts, 2, WINDING);
  EXPECT_FALSE(PtInRegion(alternate, 6, 6));
  EXPECT_TRUE(PtInRegion(winding, 6, 6));
  for (HRGN r : {alternate, winding}) {
    EXPECT_TRUE(PtInRegion(r, 1, 1));
    EXPECT_TRUE(PtInRegion(r, 11, 11));
    EXPECT_FALSE(PtInRegion(r, 11, 1));
    EXPECT_FALSE(PtInRegion(r, 12, 12)) << "right and bottom edges are outside";
  }
  DeleteObject(alternate);
  DeleteObject(winding);
}

TEST(Regions, EllipseIsSymmetricAndInsideItsRectangle) {
  HRGN e = CreateEllipticRgn(0, 0, 11, 7);
  RECT box{};
  GetRgnBox(e, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 0);
  EXPECT_EQ(box.right, 11);
  EXPECT_EQ(box.bottom, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) {
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, 10 - x, y)) << x << "," << y;
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, x, 6 - y)) << x << "," << y;
    }
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  EXPECT_TRUE(PtInRegion(e, 5, 3));
  DeleteObject(e);
}

TEST(Clipping, FillsStayInsideTheClipRegion) {
  MemDC mem(8, 5, kWhite);
  HRGN a = CreateRectRgn(0, 0, 4, 3), b = CreateRectRgn(2, 1, 7, 5), x = CreateRectRgn(0, 0, 0, 0);
  CombineRgn(x, a, b, RGN_XOR);
  EXPECT_EQ(SelectClipRgn(mem.dc(), x), COMPLEXREGION);
  // The DC keeps its own copy: changing the region afterwards does not move the clip.
  SetRectRgn(x, 0, 0, 1, 1);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT all{0, 0, 8, 5};
  FillRect(mem.dc(), &all, red);
  EXPECT_EQ(mem.Picture(), Rows({"rrrr....",  //
                                 "rr..rrr.",  //
                                 "rr..rrr.",  //
                                 "..rrrrr.",  //
                                 "..rrrrr."}));
  RECT box{};
  EXPECT_EQ(GetClipBox(mem.dc(), &box), COMPLEXREGION);
  EXPECT_EQ(box.right, 7);
  EXPECT_EQ(box.bottom, 5);
  EXPECT_FALSE(PtVisible(mem.dc(), 2, 1));
  EXPECT_TRUE(PtVisible(mem.dc(), 4, 1));

  // Excluding and intersecting rectangles narrow it further; a null region lifts it.
  mem.Fill(kWhite);
  EXPECT_EQ(ExcludeClipRect(mem.dc(), 0, 0, 8, 1), COMPLEXREGION);
  EXPECT_EQ(IntersectClipRect(mem.dc(), 0, 0, 3, 5), COMPLEXREGION);
  FillRect(mem.dc(), &all, red);
  EXPECT_EQ(mem.Picture(), Rows({"........", "rr......", "rr......", "..r.....", "..r....."}));
  EXPECT_EQ(SelectClipRgn(mem.dc(), nullptr), SIMPLEREGION);
  FillRect(mem.dc(), &all, red);
  EXPECT_EQ(mem.At(7, 0), kRed);
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(a), static_cast<HGDIOBJ>(b), static_cast<HGDIOBJ>(x), static_cast<HGDIOBJ>(red)})
    DeleteObject(o);
}

// A region or clip moved so far that a pixel would leave the coordinate range is refused and
// stays where it was; a move up to the range's end is made.
TEST(Regions, AMovePastTheCoordinateRangeIsRefused) {
  HRGN r = CreateRectRgn(0, 0, 10, 10), same = CreateRectRgn(0, 0, 10, 10);
  EXPECT_EQ(OffsetRgn(r, 2147483647 - 9, 0), ERROR);
  EXPECT_EQ(OffsetRgn(r, 0, -2147483647 - 1), SIMPLEREGION);  // the top reaches the range's start
  EXPECT_EQ(OffsetRgn(r, 0, -1), ERROR);
  EXPECT_EQ(OffsetRgn(r, 0, 2147483647), SIMPLEREGION);
  EXPECT_EQ(OffsetRgn(r, 0, 1), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(r, same));

  MemDC mem(8, 5, kWhite);
  IntersectClipRect(mem.dc(), 1, 1, 4, 3);
  // Moved out of the bitmap the clip shows nothing; moved once more it would leave the range.
  EXPECT_EQ(OffsetClipRgn(mem.dc(), 2000000000, 0), NULLREGION);
  EXPECT_EQ(OffsetClipRgn(mem.dc(), 2000000000, 0), ERROR);
  EXPECT_EQ(OffsetClipRgn(mem.dc(), -2000000000, 0), SIMPLEREGION);
  HRGN clip = CreateRectRgn(0, 0, 0, 0), want = CreateRectRgn(1, 1, 4, 3);
  ASSERT_EQ(GetClipRgn(mem.dc(), clip), 1);
  EXPECT_TRUE(EqualRgn(clip, want));
  for (HRGN h : {r, same, clip, want}) DeleteObject(h);
}

// A clip wider than half the coordinate range, moved back across it by a logical offset that
// the mapping makes larger than an int in device units (a metafile's record can ask for it):
// the move is made, as the box it gives fits the range.
TEST(Regions, AWideClipMovedByMoreThanAnIntIsMoved) {
  MemDC mem(8, 5, kWhite);
  SetMapMode(mem.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(mem.dc(), 1, 1, nullptr);
  SetViewportExtEx(mem.dc(), 2, 2, nullptr);
  SetViewportOrgEx(mem.dc(), -2147483647 - 1 + 50, 0, nullptr);
  HRGN wide = CreateRectRgn(-2147483647 - 1 + 100, 0, -(1 << 30), 10);
  ASSERT_NE(SelectClipRgn(mem.dc(), wide), ERROR);
  // One logical unit is two device pixels: 2^30 logical is 2^31 device, one past the int range.
  EXPECT_NE(OffsetClipRgn(mem.dc(), 1 << 30, 0), ERROR);
  HRGN clip = CreateRectRgn(0, 0, 0, 0), want = CreateRectRgn(100, 0, 1 << 30, 10);
  ASSERT_EQ(GetClipRgn(mem.dc(), clip), 1);
  EXPECT_TRUE(EqualRgn(clip, want));
  for (HRGN h : {wide, clip, want}) DeleteObject(h);
}

TEST(Clipping, SaveAndRestoreBringBackTheClip) {
  MemDC mem(6, 2, kWhite);
  int saved = SaveDC(mem.dc());
  IntersectClipRect(mem.dc(), 0, 0, 2, 2);
  RECT box{};
  GetClipBox(mem.dc(), &box);
  EXPECT_EQ(box.right, 2);
  HRGN copy = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(mem.dc(), copy), 1);
  HRGN want = CreateRectRgn(0, 0, 2, 2);
  EXPECT_TRUE(EqualRgn(copy, want));
  RestoreDC(mem.dc(), saved);
  EXPECT_EQ(GetClipRgn(mem.dc(), copy), 0);
  GetClipBox(mem.dc(), &box);
  EXPECT_EQ(box.right, 6);
  DeleteObject(copy);
  DeleteObject(want);
}

TEST(RegionPainting, FillFrameInvertAndPaint) {
  MemDC mem(7, 6, kWhite);
  HRGN r = CreateRectRgn(1, 1, 6, 5);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(FrameRgn(mem.dc(), r, black, 1, 1));
  EXPECT_EQ(mem.Picture(), Rows({".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."}));
  ASSERT_TRUE(InvertRgn(mem.dc(), r));
  EXPECT_EQ(mem.Picture(), Rows({".......", ".......", "..###..", "..###..", ".......", "......."}));
  ASSERT_TRUE(InvertRgn(mem.dc(), r));
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(mem.dc(), red);
  ASSERT_TRUE(PaintRgn(mem.dc(), r));
  EXPECT_EQ(mem.At(3, 3), kRed);
  EXPECT_TRUE(FillRgn(mem.dc(), r, black));
  EXPECT_EQ(mem.At(3, 3), kBlack);
  EXPECT_EQ(mem.At(0, 0), kWhite);
  SelectObject(mem.dc(), old);
  DeleteObject(red);
  DeleteObject(r);
}

// A frame w columns and h rows wide: the region's pixels that have a pixel outside the region in
// the box of w columns and h rows around them, for several widths on a region of several bands;
// widths the region cannot hold frame all of it, at once also for the largest widths (a metafile
// may ask for any).
TEST(RegionPainting, FramesOfEveryWidthAreThePixelsNearTheOutside) {
  const RECT parts[] = {{2, 1, 14, 4}, {2, 4, 6, 9}, {9, 6, 16, 11}, {3, 11, 16, 13}};
  auto inside = [&](int x, int y) {
    for (const RECT& p : parts)
      if (x >= p.left && x < p.right && y >= p.top && y < p.bottom) return true;
    return false;
  };
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {2, 1}, {1, 3}, {3, 2}, {5, 5}, {7, 1}, {2147483647, 2147483647}, {0, 2000000000}};
  for (const Size& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.w << " x " << z.h);
    MemDC mem(18, 15, kWhite);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& p : parts) {
      HRGN part = CreateRectRgnIndirect(&p);
      CombineRgn(r, r, part, RGN_OR);
      DeleteObject(part);
    }
    ASSERT_TRUE(FrameRgn(mem.dc(), r, black, z.w, z.h));
    std::string want;
    for (int y = 0; y < 15; ++y) {
      std::string row;
      for (int x = 0; x < 18; ++x) {
        // Framed: a pixel outside the region lies in the box of w columns and h rows around it.
        bool framed = false;
        const int bw = std::min(z.w, 20), bh = std::min(z.h, 20);
        if (inside(x, y))
          for (int dy = -bh; dy <= bh && !framed; ++dy)
            for (int dx = -bw; dx <= bw && !framed; ++dx) framed = !inside(x + dx, y + dy);
        row += framed ? '#' : '.';
      }
      want += row + '\n';
    }
    EXPECT_EQ(mem.Picture(), want);
    DeleteObject(r);
  }
}

TEST(Regions, StaleAndWrongHandlesFail) {
  HRGN r = CreateRectRgn(0, 0, 5, 5);
  HRGN d = CreateRectRgn(0, 0, 0, 0);
  ASSERT_TRUE(DeleteObject(r));
  EXPECT_EQ(CombineRgn(d, r, d, RGN_OR), ERROR);
  RECT box{};
  EXPECT_EQ(GetRgnBox(r, &box), ERROR);
  HBRUSH brush = CreateSolidBrush(kRed);
  EXPECT_EQ(CombineRgn(d, reinterpret_cast<HRGN>(brush), d, RGN_OR), ERROR);
  EXPECT_EQ(CombineRgn(d, d, d, 99), ERROR);
  DeleteObject(brush);
  DeleteObject(d);
}

}  // namespace
