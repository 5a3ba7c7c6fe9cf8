// Shapes, pens, brushes and raster operations, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "tests/platform/gdi_pixels.h"

using gdipix::kBlack;
using gdipix::kBlue;
using gdipix::kGreen;
using gdipix::kRed;
using gdipix::kWhite;
using gdipix::MemDC;
using gdipix::Rows;

namespace {

// ---- ROP2: every mode on lines and fills -----------------------------------------------------------

struct Rop2Case {
  int rop2;
  const char* name;
  // Works on a whole COLORREF, all channels at once. A complement also sets the unused top byte,
  // so results must be masked to 24 bits before they are compared.
  uint32_t (*f)(uint32_t p, uint32_t d);
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name in failures
// instead of the struct's raw bytes.
void PrintTo(const Rop2Case& c, std::ostream* os) { *os << c.name; }
class Rop2 : public testing::TestWithParam<Rop2Case> {};

COLORREF Expected(const Rop2Case& c, COLORREF pen, COLORREF dst) { return c.f(pen, dst) & 0xFFFFFF; }

TEST_P(Rop2, LinesAndFillsCombinePenAndDestination) {
  const Rop2Case& c = GetParam();
  // In the red channel 0xF0 against 0xCC holds all four pairings of a pen bit with a destination
  // bit, so no two of the sixteen modes give the same red value. R2_NOTXORPEN, for instance, gives
  // ~(0xF0 ^ 0xCC) = 0xC3.
  const COLORREF pen = RGB(0xF0, 0x3C, 0x00), dst = RGB(0xCC, 0xAA, 0xFF);
  MemDC mem(4, 3, dst);
  HPEN p = CreatePen(PS_SOLID, 1, pen);
  HBRUSH b = CreateSolidBrush(pen);
  HGDIOBJ op = SelectObject(mem.dc(), p), ob = SelectObject(mem.dc(), b);
  SetROP2(mem.dc(), c.rop2);
  MoveToEx(mem.dc(), 0, 0, nullptr);
  // LineTo leaves out its end point, so ending at x = 4 draws columns 0 to 3, the full width.
  LineTo(mem.dc(), 4, 0);
  // Without an outline, the rectangle's pixels are mixed with the brush alone. The return value
  // can be dropped because the original pen is already held in op.
  SelectObject(mem.dc(), GetStockObject(NULL_PEN));
  Rectangle(mem.dc(), 0, 1, 5, 3);  // fills rows 1 and 2 (a null pen leaves out the last row and column)
  COLORREF want = Expected(c, pen, dst);
  EXPECT_EQ(mem.At(2, 0), want) << "line";
  // Column 3 is the last one filled: the right edge 5 is exclusive and the null pen takes off one
  // more.
  EXPECT_EQ(mem.At(3, 1), want) << "fill";
  // By the same count the bottom edge 3 ends the fill at row 1, so row 2 keeps the destination
  // colour.
  EXPECT_EQ(mem.At(3, 2), dst) << "outside the fill";
  // The original objects go back first, since GDI does not delete a pen or brush that is still
  // selected into a DC.
  SelectObject(mem.dc(), op);
  SelectObject(mem.dc(), ob);
  DeleteObject(p);
  DeleteObject(b);
}

// One case for each binary raster operation, its formula written out independently of GDI. The
// names become test name suffixes, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    AllSixteen, Rop2,
    testing::Values(Rop2Case{R2_BLACK, "black", [](uint32_t, uint32_t) { return 0u; }},
                    Rop2Case{R2_NOTMERGEPEN, "notmergepen", [](uint32_t p, uint32_t d) { return ~(p | d); }},
                    Rop2Case{R2_MASKNOTPEN, "masknotpen", [](uint32_t p, uint32_t d) { return ~p & d; }},
                    Rop2Case{R2_NOTCOPYPEN, "notcopypen", [](uint32_t p, uint32_t) { return ~p; }},
                    Rop2Case{R2_MASKPENNOT, "maskpennot", [](uint32_t p, uint32_t d) { return p & ~d; }},
                    Rop2Case{R2_NOT, "not", [](uint32_t, uint32_t d) { return ~d; }},
                    Rop2Case{R2_XORPEN, "xorpen", [](uint32_t p, uint32_t d) { return p ^ d; }},
                    Rop2Case{R2_NOTMASKPEN, "notmaskpen", [](uint32_t p, uint32_t d) { return ~(p & d); }},
                    Rop2Case{R2_MASKPEN, "maskpen", [](uint32_t p, uint32_t d) { return p & d; }},
                    Rop2Case{R2_NOTXORPEN, "notxorpen", [](uint32_t p, uint32_t d) { return ~(p ^ d); }},
                    Rop2Case{R2_NOP, "nop", [](uint32_t, uint32_t d) { return d; }},
                    Rop2Case{R2_MERGENOTPEN, "mergenotpen", [](uint32_t p, uint32_t d) { return ~p | d; }},
                    Rop2Case{R2_COPYPEN, "copypen", [](uint32_t p, uint32_t) { return p; }},
                    Rop2Case{R2_MERGEPENNOT, "mergepennot", [](uint32_t p, uint32_t d) { return p | ~d; }},
                    Rop2Case{R2_MERGEPEN, "mergepen", [](uint32_t p, uint32_t d) { return p | d; }},
                    Rop2Case{R2_WHITE, "white", [](uint32_t, uint32_t) { return 0xFFFFFFu; }}),
    [](const testing::TestParamInfo<Rop2Case>& i) { return std::string(i.param.name); });

TEST(Rop2, NotAndXorTwiceRestoreThePicture) {
  // Both modes undo themselves: ~~d = d and (d ^ p) ^ p = d. Drawing the same line a second time
  // must therefore bring back the starting picture.
  for (int rop2 : {R2_NOT, R2_XORPEN}) {
    MemDC mem(12, 8, kWhite);
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{2, 2, 9, 6};
    FillRect(mem.dc(), &r, red);
    // FillRect takes the brush as an argument, so it was never selected and can be deleted at
    // once.
    DeleteObject(red);
    std::string before = mem.Picture();
    HPEN pen = CreatePen(PS_SOLID, 3, kBlue);
    HGDIOBJ old = SelectObject(mem.dc(), pen);
    SetROP2(mem.dc(), rop2);
    POINT zig[4] = {{0, 0}, {11, 3}, {1, 7}, {10, 7}};
    for (int pass = 0; pass < 2; ++pass) {
      Polyline(mem.dc(), zig, 4);
      // The picture must change after the first pass; otherwise a Polyline that draws nothing
      // would also pass the final comparison.
      if (pass == 0) {
        EXPECT_NE(mem.Picture(), before) << rop2;
      }
    }
    EXPECT_EQ(mem.Picture(), before) << "rop2 " << rop2 << ": a wide polyline mixes each pixel once";
    SelectObject(mem.dc(), old);
    DeleteObject(pen);
  }
}

// ---- Ternary raster operations ---------------------------------------------------------------------

struct Rop3Case {
  DWORD rop;
  const char* name;
  // Takes pattern, source and destination in that order; as with the binary modes, the caller
  // masks off the top byte.
  uint32_t (*f)(uint32_t p, uint32_t s, uint32_t d);
};
void PrintTo(const Rop3Case& c, std::ostream* os) { *os << c.name; }
class Rop3 : public testing::TestWithParam<Rop3Case> {};

TEST_P(Rop3, BitBltCombinesPatternSourceAndDestination) {
  const Rop3Case& c = GetParam();
  // The red bytes 0xF0, 0xCC and 0xAA hold all eight combinations of pattern, source and
  // destination bits, so the red result equals the third byte of the operation code. For
  // 0x00B8074A, (0xCC & 0xAA) | (~0xCC & 0xF0) = 0x88 | 0x30 = 0xB8.
  const COLORREF pat = RGB(0xF0, 0x0F, 0x55), src = RGB(0xCC, 0x33, 0xFF), dst = RGB(0xAA, 0x99, 0x00);
  MemDC in(2, 1, src), out(2, 1, dst);
  HBRUSH b = CreateSolidBrush(pat);
  // The pattern operand is the brush selected into the destination DC, not the source DC.
  HGDIOBJ old = SelectObject(out.dc(), b);
  ASSERT_TRUE(BitBlt(out.dc(), 0, 0, 2, 1, in.dc(), 0, 0, c.rop));
  EXPECT_EQ(out.At(1, 0), c.f(pat, src, dst) & 0xFFFFFF);
  SelectObject(out.dc(), old);
  DeleteObject(b);
}

// The formulas act bit by bit, so the two operations given as numbers choose per bit of the
// source. They act as a clean choice between brush and destination only where the source is pure
// black or pure white.
INSTANTIATE_TEST_SUITE_P(
    UsedOnes, Rop3,
    testing::Values(Rop3Case{SRCCOPY, "srccopy", [](uint32_t, uint32_t s, uint32_t) { return s; }},
                    Rop3Case{SRCAND, "srcand", [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
                    Rop3Case{SRCPAINT, "srcpaint", [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
                    Rop3Case{SRCINVERT, "srcinvert", [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
                    Rop3Case{SRCERASE, "srcerase", [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
                    Rop3Case{NOTSRCCOPY, "notsrccopy", [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
                    Rop3Case{MERGECOPY, "mergecopy", [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
                    Rop3Case{MERGEPAINT, "mergepaint", [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
                    Rop3Case{PATCOPY, "patcopy", [](uint32_t p, uint32_t, uint32_t) { return p; }},
                    Rop3Case{PATINVERT, "patinvert", [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
                    Rop3Case{DSTINVERT, "dstinvert", [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
                    // The brush where the source is black, the destination where it is white.
                    Rop3Case{0x00B8074A, "psdpxax",
                             [](uint32_t p, uint32_t s, uint32_t d) { return (s & d) | (~s & p); }},
                    Rop3Case{0x00E20746, "dspdxax",
                             [](uint32_t p, uint32_t s, uint32_t d) { return (s & p) | (~s & d); }}),
    [](const testing::TestParamInfo<Rop3Case>& i) { return std::string(i.param.name); });

TEST(Rop3, MonochromeSourceTakesTheDestinationsTextAndBackgroundColours) {
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
  MemDC in(mono);
  SetPixel(in.dc(), 1, 0, kWhite);  // pixel 0 black, pixel 1 white
  MemDC out(2, 1, kGreen);
  // The colours are set on the destination DC: a monochrome source's black pixels take its text
  // colour and the white ones its background colour.
  SetTextColor(out.dc(), kRed);
  SetBkColor(out.dc(), kBlue);
  HBRUSH brush = CreateSolidBrush(kBlack);
  HGDIOBJ old = SelectObject(out.dc(), brush);
  ASSERT_TRUE(BitBlt(out.dc(), 0, 0, 2, 1, in.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(out.At(0, 0), kRed);
  EXPECT_EQ(out.At(1, 0), kBlue);
  // With 0xB8074A the same mask paints the brush where it is black and keeps the rest.
  SetTextColor(out.dc(), kBlack);
  // Black text and a white background turn the one-bit source into all zeros and all ones, as the
  // operation needs to act as a mask. The red and blue set earlier would mix brush and destination
  // within single pixels.
  SetBkColor(out.dc(), kWhite);
  out.Fill(kGreen);
  ASSERT_TRUE(BitBlt(out.dc(), 0, 0, 2, 1, in.dc(), 0, 0, 0x00B8074A));
  EXPECT_EQ(out.At(0, 0), kBlack);
  EXPECT_EQ(out.At(1, 0), kGreen);
  SelectObject(out.dc(), old);
  DeleteObject(brush);
}

TEST(PatBlt, PatInvertTwiceRestoresAndSourceRopsAreRefused) {
  MemDC mem(5, 3, kRed);
  // A hatch rather than a solid brush also checks that the pattern falls in the same place both
  // times; if it shifted between the calls, the second XOR would not cancel the first.
  HBRUSH b = CreateHatchBrush(HS_CROSS, kBlue);
  HGDIOBJ old = SelectObject(mem.dc(), b);
  std::string before = mem.Picture();
  ASSERT_TRUE(PatBlt(mem.dc(), 0, 0, 5, 3, PATINVERT));
  EXPECT_NE(mem.Picture(), before);
  ASSERT_TRUE(PatBlt(mem.dc(), 0, 0, 5, 3, PATINVERT));
  EXPECT_EQ(mem.Picture(), before);
  // PatBlt has no source DC, so an operation that reads a source cannot be carried out.
  EXPECT_FALSE(PatBlt(mem.dc(), 0, 0, 5, 3, SRCCOPY));
  ASSERT_TRUE(PatBlt(mem.dc(), 1, 1, 2, 1, BLACKNESS));
  EXPECT_EQ(mem.Picture(), Rows({"rrrrr", "r##rr", "rrrrr"}));
  // A width that runs past the 32-bit range fills to the bitmap's edge (x + w overflowed).
  ASSERT_TRUE(PatBlt(mem.dc(), 3, 2, 2147483647, 1, BLACKNESS));
  EXPECT_EQ(mem.Picture(), Rows({"rrrrr", "r##rr", "rrr##"}));
  SelectObject(mem.dc(), old);
  DeleteObject(b);
}

// ---- Shapes --------------------------------------------------------------------------------------------

struct ShapeCase {
  const char* name;
  int w, h;
  // A std::function rather than a plain pointer, because most cases hold the capturing lambda that
  // With returns.
  std::function<void(HDC)> draw;
  std::string expected;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, DrawExactly) {
  const ShapeCase& c = GetParam();
  // Counted before the MemDC exists and again after the inner scope has destroyed it, so that the
  // DC's own objects cancel out and a difference points to something left over from the drawing.
  size_t before = pl::GetLiveGdiObjectCount();
  {
    MemDC mem(c.w, c.h, kWhite);
    c.draw(mem.dc());
    EXPECT_EQ(mem.Picture(), c.expected) << c.name;
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before) << c.name << " leaked";
}

// Draws with a pen and a brush made for the call.
std::function<void(HDC)> With(HPEN (*pen)(), HBRUSH (*brush)(), std::function<void(HDC)> draw) {
  // Captures by value, since the lambda outlives this call. The pen and brush are made when the
  // lambda runs, not when the test cases are registered, which keeps their creation and deletion
  // between the two object counts of DrawExactly.
  return [=](HDC dc) {
    HPEN p = pen();
    HBRUSH b = brush();
    HGDIOBJ op = SelectObject(dc, p), ob = SelectObject(dc, b);
    draw(dc);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(p);
    DeleteObject(b);
  };
}
// Width 0 gives a pen one pixel wide whatever the mapping.
HPEN BlackPen() { return CreatePen(PS_SOLID, 0, kBlack); }
HPEN NoPen() { return CreatePen(PS_NULL, 0, kBlack); }
// CreatePen cannot choose caps or joins, so the flat ends and the mitred corner need a geometric
// pen.
HPEN FlatPen3() {
  LOGBRUSH lb{BS_SOLID, kBlack, 0};
  return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &lb, 0, nullptr);
}
HPEN SquarePen3() {
  LOGBRUSH lb{BS_SOLID, kBlack, 0};
  return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, 3, &lb, 0, nullptr);
}
// Sets every other pixel; this style exists only for cosmetic pens, whose width must be 1.
HPEN AlternatePen() {
  LOGBRUSH lb{BS_SOLID, kBlack, 0};
  return ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
}
HBRUSH RedBrush() { return CreateSolidBrush(kRed); }
// Leaves interiors unpainted, so the expected picture shows the pen's pixels alone.
HBRUSH NoBrush() {
  LOGBRUSH lb{BS_NULL, 0, 0};
  return CreateBrushIndirect(&lb);
}
HBRUSH HatchV() { return CreateHatchBrush(HS_VERTICAL, kBlue); }

INSTANTIATE_TEST_SUITE_P(
    Pictures, Shapes,
    testing::Values(
        ShapeCase{"polygon_triangle", 7, 5,
                  With(BlackPen, RedBrush,
                       [](HDC dc) {
                         // The slanted edge is x = 6 - 1.5y. At the centre of row 1, y = 1.5, it
                         // lies at 3.75, so pixel 3 (centre 3.5) is filled; in row 2 it lies at
                         // 2.25, so pixel 2 (centre 2.5) is not. The outline there passes through
                         // column 3, which leaves one white pixel between fill and line.
                         POINT p[3] = {{0, 0}, {6, 0}, {0, 4}};
                         Polygon(dc, p, 3);
                       }),
                  // Inside: pixel centres left of the edge; the outline is the Bresenham line over it.
                  Rows({"#######", "#rrr##.", "#r.#...", "###....", "#......"})},
        ShapeCase{"polygon_null_pen", 6, 4,
                  With(NoPen, RedBrush,
                       [](HDC dc) {
                         // The polygon's right and bottom edges are exclusive, giving columns 1 to
                         // 4 and rows 0 to 2. Unlike Rectangle, Polygon loses no further row or
                         // column to the null pen.
                         POINT p[4] = {{1, 0}, {5, 0}, {5, 3}, {1, 3}};
                         Polygon(dc, p, 4);
                       }),
                  Rows({".rrrr.", ".rrrr.", ".rrrr.", "......"})},
        ShapeCase{"polyline_flat_caps_miter", 9, 9,
                  With(FlatPen3, NoBrush,
                       [](HDC dc) {
                         // The pen reaches one pixel to either side of the line, so the segments
                         // at x = 1 and y = 1 cover columns 0 to 2 and rows 0 to 2.
                         POINT p[3] = {{1, 7}, {1, 1}, {7, 1}};
                         Polyline(dc, p, 3);
                       }),
                  // Flat caps end at the end points' pixel centres; the miter fills the corner.
                  Rows({"########.", "########.", "########.", "###......", "###......", "###......",
                        "###......", "###......", "........."})},
        ShapeCase{"line_square_caps", 9, 3,
                  With(SquarePen3, NoBrush,
                       [](HDC dc) {
                         // Measured from pixel centres, the line runs from 2.5 - 1.5 = 1 to 6.5 +
                         // 1.5 = 8, which is columns 1 to 7.
                         MoveToEx(dc, 2, 1, nullptr);
                         LineTo(dc, 6, 1);
                       }),
                  // Square caps reach half the width beyond both end points.
                  Rows({".#######.", ".#######.", ".#######."})},
        ShapeCase{"polypolyline_columns", 6, 4,
                  With(BlackPen, NoBrush,
                       [](HDC dc) {
                         POINT p[6] = {{0, 0}, {0, 3}, {2, 1}, {2, 4}, {4, 0}, {4, 2}};
                         // Each count takes the next two points as a line of its own, without
                         // joining it to the one before. The end points are left out: the first
                         // line, from y = 0 to 3, covers rows 0 to 2.
                         DWORD counts[3] = {2, 2, 2};
                         PolyPolyline(dc, p, counts, 3);
                       }),
                  Rows({"#...#.", "#.#.#.", "#.#...", "..#..."})},
        ShapeCase{"alternate_pen", 7, 1,
                  With(AlternatePen, NoBrush,
                       [](HDC dc) {
                         // The pattern begins with a set pixel at the starting point, so the even
                         // columns are drawn.
                         MoveToEx(dc, 0, 0, nullptr);
                         LineTo(dc, 7, 0);
                       }),
                  Rows({"#.#.#.#"})},
        ShapeCase{"ellipse", 9, 7,
                  With(BlackPen, RedBrush, [](HDC dc) { Ellipse(dc, 0, 0, 9, 7); }),
                  Rows({"..#####..", ".#rrrrr#.", "#rrrrrrr#", "#rrrrrrr#", "#rrrrrrr#", ".#rrrrr#.",
                        "..#####.."})},
        ShapeCase{"hatched_rectangle_with_origin", 8, 3,
                  With(NoPen, HatchV,
                       [](HDC dc) {
                         SetBkMode(dc, TRANSPARENT);
                         // Moves the hatch line from column 0 to column 3; the pattern repeats
                         // every 8 pixels, so the next line would be at 11, outside the bitmap.
                         SetBrushOrgEx(dc, 3, 0, nullptr);
                         // One larger than the 8 x 3 bitmap in each direction, to make up for the
                         // row and column that a null pen drops.
                         Rectangle(dc, 0, 0, 9, 4);
                       }),
                  Rows({"...b....", "...b....", "...b...."})},
        ShapeCase{"hatched_opaque_background", 3, 2,
                  With(NoPen, HatchV,
                       [](HDC dc) {
                         // The background mode is left at its default, opaque, so the gaps between
                         // hatch lines take this colour instead of keeping the white.
                         SetBkColor(dc, kGreen);
                         RECT r{0, 0, 3, 2};
                         // Borrows the brush that With selected; With still owns and deletes it.
                         // FillRect uses no pen, so the rectangle matches the bitmap exactly.
                         HBRUSH b = static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH));
                         FillRect(dc, &r, b);
                       }),
                  Rows({"bgg", "bgg"})},
        ShapeCase{"invert_rect", 4, 2,
                  [](HDC dc) {
                    // Needs no With, because InvertRect uses neither pen nor brush. Right and
                    // bottom are exclusive, so columns 1 and 2 turn from white to black.
                    RECT r{1, 0, 3, 2};
                    InvertRect(dc, &r);
                  },
                  Rows({".##.", ".##."})}),
    [](const testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

TEST(PatternBrush, MonochromePatternTakesTextAndBackgroundColours) {
  // 2 x 2 checker: row 0 = black, white; row 1 = white, black.
  const uint8_t bits[4] = {0x40, 0, 0x80, 0};
  // CreateBitmap expects each row padded to 16 bits, hence two bytes for a row of two pixels.
  HBITMAP pattern = CreateBitmap(2, 2, 1, 1, bits);
  HBRUSH brush = CreatePatternBrush(pattern);
  DeleteObject(pattern);  // the brush keeps its own copy
  MemDC mem(4, 2, kWhite);
  SetTextColor(mem.dc(), kRed);
  SetBkColor(mem.dc(), kBlue);
  RECT r{0, 0, 4, 2};
  FillRect(mem.dc(), &r, brush);
  EXPECT_EQ(mem.Picture(), Rows({"rbrb", "brbr"}));
  // Shifts the pattern one pixel to the right, which on a two-pixel checker swaps the colours. The
  // origin is read when filling, so the same brush serves both pictures.
  SetBrushOrgEx(mem.dc(), 1, 0, nullptr);
  FillRect(mem.dc(), &r, brush);
  EXPECT_EQ(mem.Picture(), Rows({"brbr", "rbrb"}));
  DeleteObject(brush);
}

TEST(ExtCreatePen, RefusesWhatItCannotDraw) {
  LOGBRUSH solid{BS_SOLID, kBlack, 0}, hatched{BS_HATCHED, kBlack, HS_CROSS};
  DWORD user[2] = {2, 2};
  // A cosmetic pen must have width 1.
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 2, &solid, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE, 2, &solid, 2, user), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 2, &hatched, 0, nullptr), nullptr);
  EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_ALTERNATE, 2, &solid, 0, nullptr), nullptr);
  // A dashed pen with flat caps must still be accepted, so refusing every style would not pass.
  HPEN ok = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 2, &solid, 0, nullptr);
  EXPECT_NE(ok, nullptr);
  DeleteObject(ok);
}

TEST(GeometricPen, DashesRunInMultiplesOfTheWidth) {
  LOGBRUSH lb{BS_SOLID, kBlack, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 2, &lb, 0, nullptr);
  MemDC mem(18, 2, kWhite);
  HGDIOBJ old = SelectObject(mem.dc(), pen);
  // A pen two pixels wide centred on y = 1 covers rows 0 and 1, the whole height of the bitmap.
  MoveToEx(mem.dc(), 0, 1, nullptr);
  LineTo(mem.dc(), 18, 1);
  // A dash is three pen widths and a gap one: 6 pixels on, 2 off. The 18 pixels hold two full
  // periods of 8 and the first 2 pixels of a third dash.
  EXPECT_EQ(mem.Picture(), Rows({"######..######..##", "######..######..##"}));
  SelectObject(mem.dc(), old);
  DeleteObject(pen);
}

// Cosmetic lines with ends far outside the bitmap: within GDI's 28-bit coordinate space the visible
// part is drawn; beyond it nothing is drawn (and nothing overflows).
TEST(CosmeticPen, LinesFarOutsideAreDrawnWithinTheCoordinateSpaceOnly) {
  struct Case {
    POINT from, to;
    // Says whether row 1 must come out black. A signed 28-bit coordinate ends near 134 million
    // (2^27), so ends at 2^20 are inside the space and ends at 2^30 are beyond it.
    bool drawn;
  };
  const Case cases[] = {
      {{-1000, 1}, {1000, 1}, true},
      {{-(1 << 20), 1}, {1 << 20, 1}, true},
      {{-(1 << 30), 1}, {1 << 30, 1}, false},
      {{INT32_MIN + 1, 1}, {INT32_MAX, 1}, false},
      {{0, INT32_MIN + 1}, {2, INT32_MAX}, false},
  };
  for (const Case& c : cases) {
    MemDC mem(4, 3, kWhite);
    MoveToEx(mem.dc(), c.from.x, c.from.y, nullptr);
    LineTo(mem.dc(), c.to.x, c.to.y);
    // Checks the whole row, so a refused line may not leave even one pixel; the steep case would
    // cross this row near x = 1 if it were drawn.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(mem.At(x, 1), c.drawn ? kBlack : kWhite) << c.from.x << " x " << x;
    // A pixel off the line stays white in every case, which rules out a line that spills into the
    // row above.
    EXPECT_EQ(mem.At(1, 0), kWhite);
  }
}

}  // namespace
