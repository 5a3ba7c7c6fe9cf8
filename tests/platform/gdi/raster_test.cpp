// The rasteriser's primitives, pixel for pixel, on small surfaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "tests/platform/gdi/gdi_test_util.h"

using gditest::Canvas;
using gditest::Join;
using gditest::kBlack;
using gditest::kBlue;
using gditest::kGreen;
using gditest::kRed;
using gditest::kWhite;

namespace {

// One row of a picture table: draw runs on a fresh canvas of width x height, and expected holds
// one string per pixel row, one character per pixel. In the tables below '.' is the canvas's
// white, '#' black, and 'r', 'g', 'b' are kRed, kGreen, kBlue. A '?' is a colour outside that set,
// such as the cyan that white XOR red gives.
struct PictureCase {
  const char* name;
  int width, height;
  std::function<void(HDC)> draw;
  std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and names the failing case with it;
// without it the parameter would be printed as raw bytes.
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class Pictures : public testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, DrawsExactly) {
  const PictureCase& c = GetParam();
  // The count is taken before the canvas exists and compared after the inner block has destroyed
  // it, so the canvas's own objects cancel out and only what a case's draw function left behind
  // shows up as a difference.
  size_t before = pl::GetLiveGdiObjectCount();
  {
    Canvas canvas(c.width, c.height);
    c.draw(canvas.dc());
    EXPECT_EQ(Join(canvas.Picture()), Join(c.expected)) << c.name;
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before) << c.name << " leaked GDI objects";
}

// Draws with a pen made for the call and selected around it.
std::function<void(HDC)> WithPen(int style, int width, COLORREF color, std::function<void(HDC)> draw) {
  // The captures are copies because the returned function is stored in a table and runs long after
  // this call has returned. The old pen goes back before DeleteObject, since GDI does not delete a
  // pen that is still selected, and the leak check in DrawsExactly would then count it.
  return [=](HDC dc) {
    HPEN pen = CreatePen(style, width, color);
    HGDIOBJ old = SelectObject(dc, pen);
    draw(dc);
    SelectObject(dc, old);
    DeleteObject(pen);
  };
}
// Draws with whatever pen the DC holds: the default black one, or the one WithPen has selected
// around it. The end point is left out, so Line(1, 1, 5, 1) covers x 1 to 4. For Line(0, 0, 6, 2)
// the row is x / 3 rounded to the nearest, which gives rows 0, 0, 1, 1, 1, 2 for x 0 to 5.
std::function<void(HDC)> Line(int x0, int y0, int x1, int y1) {
  return [=](HDC dc) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
  };
}
// Draws with the DC's current pen and a brush of its own; CLR_INVALID as the colour asks for the
// null brush, which leaves the inside untouched. The corners go to Rectangle as given, so a case
// can pass them backwards.
std::function<void(HDC)> Rect(int l, int t, int r, int b, COLORREF brush) {
  return [=](HDC dc) {
    HBRUSH br = brush == CLR_INVALID ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(brush);
    HGDIOBJ old = SelectObject(dc, br);
    Rectangle(dc, l, t, r, b);
    SelectObject(dc, old);
    // This also runs for the stock NULL_BRUSH; in GDI deleting a stock object does nothing, so the
    // two kinds of brush need no separate paths.
    DeleteObject(br);
  };
}

// clang-format off
const PictureCase kLines[] = {
    {"horizontal line leaves out its end", 8, 3, Line(1, 1, 5, 1),
     {"........",
      ".####...",
      "........"}},
    {"reversed horizontal leaves out its end", 8, 3, Line(5, 1, 1, 1),
     {"........",
      "..####..",
      "........"}},
    {"vertical line", 3, 5, Line(1, 0, 1, 4),
     {".#.",
      ".#.",
      ".#.",
      ".#.",
      "..."}},
    {"diagonal line", 5, 5, Line(0, 0, 4, 4),
     {"#....",
      ".#...",
      "..#..",
      "...#.",
      "....."}},
    {"shallow line steps at the midpoints", 7, 3, Line(0, 0, 6, 2),
     {"##.....",
      "..###..",
      ".....#."}},
    {"zero-length line draws nothing", 3, 3, Line(1, 1, 1, 1),
     {"...",
      "...",
      "..."}},
    {"dotted pen draws alternate pixels, gaps in the background colour", 8, 3,
     [](HDC dc) {
       // The background mode is still the default, opaque, so the gaps are painted in this colour.
       // The line covers x 0 to 6: black on the even columns, red on 1, 3 and 5, and x 7 stays
       // white as the excluded end.
       SetBkColor(dc, kRed);
       WithPen(PS_DOT, 0, kBlack, Line(0, 1, 7, 1))(dc);
     },
     {"........",
      "#r#r#r#.",
      "........"}},
    {"dotted pen in transparent mode leaves the gaps", 8, 3,
     [](HDC dc) {
       // With the same line as in the case before, only the mode differs: the odd columns now keep
       // the canvas's white.
       SetBkMode(dc, TRANSPARENT);
       WithPen(PS_DOT, 1, kBlack, Line(0, 1, 7, 1))(dc);
     },
     {"........",
      "#.#.#.#.",
      "........"}},
    {"dotted vertical line", 3, 6,
     [](HDC dc) {
       // The pattern advances with each step along the line, not with x: over rows 0 to 5 the blue
       // pixels fall on rows 0, 2 and 4.
       SetBkMode(dc, TRANSPARENT);
       WithPen(PS_DOT, 0, kBlue, Line(1, 0, 1, 6))(dc);
     },
     {".b.",
      "...",
      ".b.",
      "...",
      ".b.",
      "..."}},
    {"null pen draws nothing", 4, 2, WithPen(PS_NULL, 1, kBlack, Line(0, 0, 4, 0)),
     {"....",
      "...."}},
    {"R2_NOT inverts whatever is there", 6, 2,
     [](HDC dc) {
       // A black pixel is put in the line's way so that both directions of the inversion show:
       // over x 0 to 4 the white pixels turn black and the one at x 2 turns white. The pen's red
       // plays no part in R2_NOT.
       SetPixel(dc, 2, 0, kBlack);
       SetROP2(dc, R2_NOT);
       WithPen(PS_SOLID, 0, kRed, Line(0, 0, 5, 0))(dc);
     },
     {"##.##.",
      "......"}},
    {"R2_NOP leaves everything", 4, 1,
     [](HDC dc) {
       SetROP2(dc, R2_NOP);
       Line(0, 0, 4, 0)(dc);
     },
     {"...."}},
    {"width 3 is a band centred on the pixels with round ends", 8, 5, WithPen(PS_SOLID, 3, kBlack, Line(1, 2, 5, 2)),
     {"........",
      "#######.",
      "#######.",
      "#######.",
      "........"}},
    {"width 2 is a band between pixel rows", 8, 4, WithPen(PS_SOLID, 2, kBlack, Line(1, 2, 5, 2)),
     {"........",
      "######..",
      "######..",
      "........"}},
    {"wide dotted pen is solid", 6, 4, WithPen(PS_DOT, 2, kBlack, Line(1, 2, 4, 2)),
     {"......",
      "#####.",
      "#####.",
      "......"}},
};

// The right and bottom edges are exclusive: Rect(1, 1, 6, 5) outlines columns 1 to 5 and rows 1 to
// 4, and a null pen takes one more column and row away. A pen of width 3 is centred on the edge
// pixels: for Rect(2, 2, 8, 7) the side edges are columns 2 and 7, so the bands cover 1 to 3 and 6
// to 8, and only columns 4 and 5 of row 4 are left to the brush. PS_INSIDEFRAME instead keeps the
// whole band within the rectangle.
const PictureCase kRectangles[] = {
    {"rectangle: pen outline, brush inside", 8, 6, Rect(1, 1, 6, 5, kRed),
     {"........",
      ".#####..",
      ".#rrr#..",
      ".#rrr#..",
      ".#####..",
      "........"}},
    {"rectangle with a null pen is one pixel smaller", 8, 6,
     WithPen(PS_NULL, 0, kBlack, Rect(1, 1, 6, 5, kRed)),
     {"........",
      ".rrrr...",
      ".rrrr...",
      ".rrrr...",
      "........",
      "........"}},
    {"rectangle with a null brush is an outline", 6, 5, Rect(1, 1, 5, 4, CLR_INVALID),
     {"......",
      ".####.",
      ".#..#.",
      ".####.",
      "......"}},
    {"rectangle corners given backwards", 6, 5, Rect(5, 4, 1, 1, kBlue),
     {"......",
      ".####.",
      ".#bb#.",
      ".####.",
      "......"}},
    {"dotted rectangle runs the pattern around the sides", 6, 5,
     [](HDC dc) {
       // The dots do not restart at the corners. Counted clockwise from (0,0), the even positions
       // are black: position 5 is the corner (5,0) and a gap, position 6 is (5,1) and black, and
       // position 16 is (0,2). The outline has 18 pixels, an even number, so the pattern also
       // closes without two equal neighbours.
       SetBkMode(dc, TRANSPARENT);
       WithPen(PS_DOT, 0, kBlack, Rect(0, 0, 6, 5, CLR_INVALID))(dc);
     },
     {"#.#.#.",
      ".....#",
      "#.....",
      ".....#",
      "#.#.#."}},
    {"width 3 outline is centred on the edges", 10, 9, WithPen(PS_SOLID, 3, kBlack, Rect(2, 2, 8, 7, kRed)),
     {"..........",
      ".########.",
      ".########.",
      ".########.",
      ".###rr###.",
      ".########.",
      ".########.",
      ".########.",
      ".........."}},
    {"inside-frame outline stays inside", 8, 7, WithPen(PS_INSIDEFRAME, 2, kBlack, Rect(1, 1, 7, 6, kRed)),
     {"........",
      ".######.",
      ".######.",
      ".##rr##.",
      ".######.",
      ".######.",
      "........"}},
    {"R2_XORPEN rectangle", 5, 3,
     [](HDC dc) {
       // The mix mode applies to the pen and to the brush alike. White XOR white gives black for
       // the outline and for the fill, while the red pixel placed here beforehand turns cyan,
       // shown as '?'.
       SetPixel(dc, 1, 1, kRed);
       SetROP2(dc, R2_XORPEN);
       WithPen(PS_SOLID, 1, kWhite, Rect(0, 0, 5, 3, kWhite))(dc);
     },
     {"#####",
      "#?###",
      "#####"}},
};

const PictureCase kFills[] = {
    {"FillRect covers left..right-1", 6, 4,
     [](HDC dc) {
       // Right and bottom are exclusive, so this rectangle fills columns 1 to 3 of rows 1 and 2.
       RECT r{1, 1, 4, 3};
       HBRUSH b = CreateSolidBrush(kBlue);
       FillRect(dc, &r, b);
       DeleteObject(b);
     },
     {"......",
      ".bbb..",
      ".bbb..",
      "......"}},
    {"FillRect ignores the mix mode and takes system colour indexes", 4, 2,
     [](HDC dc) {
       // Were FillRect to follow the mix mode, R2_NOP would leave the canvas white; the expected
       // black pixels show that it does not.
       SetROP2(dc, R2_NOP);
       RECT r{0, 0, 2, 1};
       // A system colour index plus one may stand in for a brush handle; the added one keeps index
       // 0 apart from a null handle. Nothing is created here, so there is nothing to delete.
       FillRect(dc, &r, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOWTEXT + 1)));
     },
     {"##..",
      "...."}},
    {"FrameRect is one pixel inside", 6, 5,
     [](HDC dc) {
       // The frame is drawn with a brush and lies within the rectangle: columns 1 and 4, rows 1
       // and 4, since 5 is exclusive on both axes.
       RECT r{1, 1, 5, 5};
       FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     {"......",
      ".####.",
      ".#..#.",
      ".#..#.",
      ".####."}},
    {"clip rectangle limits drawing", 6, 4,
     [](HDC dc) {
       // The fill covers the whole canvas, yet only columns 2 to 4 of rows 1 and 2 change.
       // SetPixel at (0,0) then checks that single pixels obey the same clip: red there would show
       // as 'r'.
       IntersectClipRect(dc, 2, 1, 5, 3);
       RECT all{0, 0, 6, 4};
       FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
       SetPixel(dc, 0, 0, kRed);
     },
     {"......",
      "..###.",
      "..###.",
      "......"}},
    {"clip rectangles intersect", 6, 3,
     [](HDC dc) {
       // Each call narrows the clip that is already there: (0,0)-(4,3) and (2,1)-(6,3) have
       // (2,1)-(4,3) in common. If the second call replaced the first, columns 4 and 5 would be
       // black too.
       IntersectClipRect(dc, 0, 0, 4, 3);
       IntersectClipRect(dc, 2, 1, 6, 3);
       RECT all{0, 0, 6, 3};
       FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     {"......",
      "..##..",
      "..##.."}},
    {"RestoreDC takes the clip back", 4, 2,
     [](HDC dc) {
       // If the narrow clip outlived RestoreDC, only the pixel at (0,0) would turn black.
       int saved = SaveDC(dc);
       IntersectClipRect(dc, 0, 0, 1, 1);
       RestoreDC(dc, saved);
       RECT all{0, 0, 4, 2};
       FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     {"####",
      "####"}},
    {"viewport origin moves logical (0,0)", 5, 4,
     [](HDC dc) {
       // The origin is added to each logical point: (0,0) lands on (2,1), and (1,2) on (3,3).
       SetViewportOrgEx(dc, 2, 1, nullptr);
       SetPixel(dc, 0, 0, kRed);
       SetPixel(dc, 1, 2, kBlue);
     },
     {".....",
      "..r..",
      ".....",
      "...b."}},
    {"window origin moves the other way, clip in logical units", 5, 4,
     [](HDC dc) {
       // The window origin is subtracted, so the fill of logical (0,0)-(5,5) reaches device
       // (-1,-1)-(4,4), and the clip cuts that down to the two pixels at the start of row 0.
       SetWindowOrgEx(dc, 1, 1, nullptr);
       IntersectClipRect(dc, 1, 1, 3, 2);  // device (0,0)-(2,1)
       RECT r{0, 0, 5, 5};
       FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
     },
     {"##...",
      ".....",
      ".....",
      "....."}},
    {"focus rectangle inverts a checkerboard frame", 6, 4,
     [](HDC dc) {
       // A frame pixel is inverted where x + y is even: (4,0), (5,1), (0,2) and (5,3) qualify. The
       // pattern depends on the position and not on a walk around the sides, which is why the
       // bottom row starts with a gap here and not in the dotted rectangle.
       RECT r{0, 0, 6, 4};
       DrawFocusRect(dc, &r);
     },
     {"#.#.#.",
      ".....#",
      "#.....",
      ".#.#.#"}},
    {"focus rectangle drawn twice is gone", 6, 4,
     [](HDC dc) {
       // Inverting the same pixels a second time brings the old ones back; callers erase a focus
       // rectangle in this way.
       RECT r{0, 0, 6, 4};
       DrawFocusRect(dc, &r);
       DrawFocusRect(dc, &r);
     },
     {"......",
      "......",
      "......",
      "......"}},
};

const PictureCase kBlits[] = {
    {"BitBlt SRCCOPY copies a block", 6, 3,
     [](HDC dc) {
       // The blue pixel tells whether the source offset is honoured: reading from (1,0) puts it
       // first in the copied block, at (2,1) of the canvas.
       Canvas src(3, 2, kRed);
       SetPixel(src.dc(), 1, 0, kBlue);
       BitBlt(dc, 2, 1, 2, 2, src.dc(), 1, 0, SRCCOPY);
     },
     {"......",
      "..br..",
      "..rr.."}},
    {"BitBlt onto itself with overlap", 6, 1,
     [](HDC dc) {
       // Columns 0 to 2 go to columns 1 to 3 of the same row. A plain left-to-right copy would
       // read pixels it had just written and give "rrrr", so the copy must act as if the source
       // had been read first.
       SetPixel(dc, 0, 0, kRed);
       SetPixel(dc, 1, 0, kGreen);
       SetPixel(dc, 2, 0, kBlue);
       BitBlt(dc, 1, 0, 3, 1, dc, 0, 0, SRCCOPY);
     },
     {"rrgb.."}},
    {"BitBlt outside the source leaves the destination", 4, 1,
     [](HDC dc) {
       // The source has only 2 of the 4 columns asked for; columns 2 and 3 of the destination stay
       // as they were and are not filled with a made-up colour.
       Canvas src(2, 1, kBlack);
       BitBlt(dc, 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY);
     },
     {"##.."}},
    {"SRCINVERT xors", 3, 1,
     [](HDC dc) {
       // Red XOR the canvas's white gives cyan, shown as '?', and red XOR the black pixel at x 1
       // gives red.
       Canvas src(3, 1, kRed);
       SetPixel(dc, 1, 0, kBlack);
       BitBlt(dc, 0, 0, 3, 1, src.dc(), 0, 0, SRCINVERT);
     },
     {"?r?"}},
    {"PATCOPY and BLACKNESS need no source", 4, 1,
     [](HDC dc) {
       // The source DC may be null here because neither operation reads a source: PATCOPY takes
       // the selected brush, BLACKNESS writes black. Pixel 3 lies outside both calls and stays
       // white.
       HBRUSH b = CreateSolidBrush(kBlue);
       HGDIOBJ old = SelectObject(dc, b);
       BitBlt(dc, 0, 0, 2, 1, nullptr, 0, 0, PATCOPY);
       BitBlt(dc, 2, 0, 1, 1, nullptr, 0, 0, BLACKNESS);
       SelectObject(dc, old);
       DeleteObject(b);
     },
     {"bb#."}},
    {"monochrome source takes text colour for black, background for white", 4, 1,
     [](HDC dc) {
       // The leftmost pixel is the highest bit, so 0xA0 holds 1, 0, 1, 0. The second byte is
       // padding: CreateBitmap takes rows aligned to 16 bits, even for 4 pixels.
       const uint8_t bits[2] = {0xA0, 0x00};  // 1 0 1 0
       HBITMAP mono = CreateBitmap(4, 1, 1, 1, bits);
       HDC mdc = CreateCompatibleDC(dc);
       HGDIOBJ old = SelectObject(mdc, mono);
       // The colours of the destination DC decide how a monochrome source is read: a 0 bit becomes
       // its text colour (red), a 1 bit its background colour (blue), so the bits above come out
       // as "brbr".
       SetTextColor(dc, kRed);
       SetBkColor(dc, kBlue);
       BitBlt(dc, 0, 0, 4, 1, mdc, 0, 0, SRCCOPY);
       SelectObject(mdc, old);
       DeleteDC(mdc);
       DeleteObject(mono);
     },
     {"brbr"}},
    {"colour into monochrome: the source background colour becomes white", 4, 1,
     [](HDC dc) {
       Canvas src(4, 1, kGreen);
       SetPixel(src.dc(), 1, 0, kRed);
       // In this direction the source DC's background colour decides: green pixels become 1
       // (white) and all others, here the red one at x 1, become 0 (black). The colour set on the
       // wrong DC would have no effect on the result.
       SetBkColor(src.dc(), kGreen);
       HDC mdc = CreateCompatibleDC(dc);
       HBITMAP mono = CreateCompatibleBitmap(mdc, 4, 1);  // a fresh memory DC makes monochrome
       HGDIOBJ old = SelectObject(mdc, mono);
       BitBlt(mdc, 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY);
       BitBlt(dc, 0, 0, 4, 1, mdc, 0, 0, SRCCOPY);  // back with text black, background white
       // The bitmap is deselected before it is deleted, as GDI requires; both it and the DC must
       // be gone when DrawsExactly compares the object counts.
       SelectObject(mdc, old);
       DeleteDC(mdc);
       DeleteObject(mono);
     },
     {".#.."}},
};

// A 4 x 1 source: red, green, blue, white.
std::function<void(HDC)> Stretch(int mode, int x, int y, int w, int h, int sx, int sy, int sw, int sh) {
  return [=](HDC dc) {
    Canvas src(4, 1, kWhite);
    SetPixel(src.dc(), 0, 0, kRed);
    SetPixel(src.dc(), 1, 0, kGreen);
    SetPixel(src.dc(), 2, 0, kBlue);
    // Mode 0 leaves the DC's own default in force, which the cases that enlarge or mirror rely on;
    // the cases that name a mode test how several source pixels are folded into one.
    if (mode) SetStretchBltMode(dc, mode);
    StretchBlt(dc, x, y, w, h, src.dc(), sx, sy, sw, sh, SRCCOPY);
  };
}

// Samples are taken at the pixel centres. From 4 pixels to 6, destination x reads source (x + 0.5)
// * 4 / 6, which gives 0, 1, 1, 2, 3, 3 and so "rggb..". When halving, COLORONCOLOR keeps source
// pixels 1 and 3; BLACKONWHITE gives red AND green = black, then blue AND white = blue;
// WHITEONBLACK gives yellow ('?'), then white. In the two-billion-wide cases the first destination
// pixel folds all 4 real pixels and the second has none, so it stays as it was.
const PictureCase kStretches[] = {
    {"StretchBlt doubles each pixel", 8, 2, Stretch(0, 0, 0, 8, 2, 0, 0, 4, 1),
     {"rrggbb..",
      "rrggbb.."}},
    {"StretchBlt to three halves", 6, 1, Stretch(0, 0, 0, 6, 1, 0, 0, 4, 1),
     {"rggb.."}},
    {"StretchBlt same size is a copy", 4, 1, Stretch(0, 0, 0, 4, 1, 0, 0, 4, 1),
     {"rgb."}},
    {"StretchBlt halving in COLORONCOLOR keeps the centre samples", 2, 1,
     Stretch(COLORONCOLOR, 0, 0, 2, 1, 0, 0, 4, 1),
     {"g."}},
    {"StretchBlt halving in BLACKONWHITE ands the folded pixels", 2, 1,
     Stretch(BLACKONWHITE, 0, 0, 2, 1, 0, 0, 4, 1),
     {"#b"}},
    {"StretchBlt halving in WHITEONBLACK ors them", 2, 1,
     Stretch(WHITEONBLACK, 0, 0, 2, 1, 0, 0, 4, 1),
     {"?."}},
    {"StretchBlt negative destination width mirrors", 4, 1, Stretch(0, 3, 0, -3, 1, 0, 0, 3, 1),
     {"bgr."}},
    {"StretchBlt negative source width mirrors", 4, 1, Stretch(0, 0, 0, 3, 1, 3, 0, -3, 1),
     {"bgr."}},
    // Sizes at the coordinate range's ends: the folds walk only the source pixels there are.
    {"StretchBlt folding a source far wider than its bitmap ands the pixels there are", 2, 1,
     Stretch(BLACKONWHITE, 0, 0, 2, 1, 0, 0, 2000000000, 1),
     {"#."}},
    {"StretchBlt folding a far mirrored source ands the pixels there are", 2, 1,
     Stretch(BLACKONWHITE, 0, 0, 2, 1, 4, 0, -2000000000, 1),
     {"#."}},
    {"StretchBlt to a destination past the range's end", 8, 1, Stretch(0, 5, 0, 2147483647, 1, 0, 0, 4, 1),
     {".....rrr"}},
    {"StretchBlt to a destination of the most negative width", 4, 1, Stretch(0, 3, 0, INT32_MIN, 1, 0, 0, 4, 1),
     {"rrr."}},
};

// A 3 x 1 source: red, green, red, keyed on red.
std::function<void(HDC)> Transparent(int x, int w, int sw, BOOL* result) {
  // The lambda keeps a copy of the pointer, not of the BOOL, so the variable behind it must still
  // exist when the test finally runs the drawing.
  return [=](HDC dc) {
    Canvas src(3, 1, kRed);
    SetPixel(src.dc(), 1, 0, kGreen);
    *result = TransparentBlt(dc, x, 0, w, 1, src.dc(), 0, 0, sw, 1, kRed);
  };
}
BOOL g_result;

// Only pixels that differ from the key are written: of red, green, red placed at columns 1 to 3,
// just the green at column 2. Unlike BitBlt, which copies the part of the source that exists, a
// source rectangle of 5 columns over a bitmap of 3 makes the whole call draw nothing, as does a
// negative width.
const PictureCase kTransparent[] = {
    {"TransparentBlt skips the key colour", 5, 1, Transparent(1, 3, 3, &g_result), {"..g.."}},
    {"TransparentBlt stretches", 6, 1, Transparent(0, 6, 3, &g_result), {"..gg.."}},
    {"TransparentBlt with a negative width does nothing", 4, 1, Transparent(3, -3, 3, &g_result), {"...."}},
    {"TransparentBlt past the source does nothing", 5, 1, Transparent(0, 5, 5, &g_result), {"....."}},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Lines, Pictures, testing::ValuesIn(kLines));
// Each table runs through the same test body under its own prefix, and GoogleTest numbers the rows
// from 0, as in Rectangles/Pictures.DrawsExactly/0. Inserting a row in the middle therefore
// renumbers the tests behind it.
INSTANTIATE_TEST_SUITE_P(Rectangles, Pictures, testing::ValuesIn(kRectangles));
INSTANTIATE_TEST_SUITE_P(Fills, Pictures, testing::ValuesIn(kFills));
INSTANTIATE_TEST_SUITE_P(Blits, Pictures, testing::ValuesIn(kBlits));
INSTANTIATE_TEST_SUITE_P(Stretches, Pictures, testing::ValuesIn(kStretches));
INSTANTIATE_TEST_SUITE_P(Transparent, Pictures, testing::ValuesIn(kTransparent));

// Complements the picture cases, which check only the pixels: here the return value must tell a
// stretch that was done from one that was refused.
TEST(TransparentBlt, ReportsWhatItRefuses) {
  Canvas dst(6, 1);
  Canvas src(3, 1, kRed);
  EXPECT_TRUE(TransparentBlt(dst.dc(), 0, 0, 6, 1, src.dc(), 0, 0, 3, 1, kRed));
  EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, -3, 1, src.dc(), 0, 0, 3, 1, kRed));
  // The source rectangle starts at column 1 and is 3 wide, so it would end at 4, one past the
  // 3-pixel bitmap.
  EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 3, 1, src.dc(), 1, 0, 3, 1, kRed));
  EXPECT_FALSE(TransparentBlt(dst.dc(), 0, 0, 3, 1, nullptr, 0, 0, 3, 1, kRed));
}

// Relies on (d XOR p) XOR p = d. The line crosses blue pixels and one red one, and the pen's three
// channels all differ, so a mix-up between channels or a pixel drawn once or three times would not
// cancel out.
TEST(Raster, XorLineTwiceRestores) {
  Canvas c(6, 3, kBlue);
  SetPixel(c.dc(), 2, 1, kRed);
  auto before = c.Picture();
  SetROP2(c.dc(), R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(0x55, 0xAA, 0x0F));
  HGDIOBJ old = SelectObject(c.dc(), pen);
  for (int i = 0; i < 2; ++i) {
    MoveToEx(c.dc(), 0, 1, nullptr);
    LineTo(c.dc(), 6, 1);
  }
  EXPECT_EQ(Join(c.Picture()), Join(before));
  SelectObject(c.dc(), old);
  DeleteObject(pen);
}

// In binary the pen is 0000 1111 and the destination 0011 1100, so each of the four pairs of pen
// and destination bits occurs, and one result byte shows a mode's whole truth table. For example
// R2_MASKPENNOT is pen AND NOT destination: 0x0F & 0xC3 = 0x03.
TEST(Raster, Rop2TruthTable) {
  // Pen 0x0F0F0F over destination 0x3C3C3C, channel by channel.
  const COLORREF pen = RGB(0x0F, 0x0F, 0x0F), dst = RGB(0x3C, 0x3C, 0x3C);
  struct Case {
    int rop2;
    BYTE expected;
  } cases[] = {
      {R2_BLACK, 0x00}, {R2_NOTMERGEPEN, 0xC0}, {R2_MASKNOTPEN, 0x30}, {R2_NOTCOPYPEN, 0xF0},
      {R2_MASKPENNOT, 0x03}, {R2_NOT, 0xC3}, {R2_XORPEN, 0x33}, {R2_NOTMASKPEN, 0xF3},
      {R2_MASKPEN, 0x0C}, {R2_NOTXORPEN, 0xCC}, {R2_NOP, 0x3C}, {R2_MERGENOTPEN, 0xFC},
      {R2_COPYPEN, 0x0F}, {R2_MERGEPENNOT, 0xCF}, {R2_MERGEPEN, 0x3F}, {R2_WHITE, 0xFF},
  };
  for (const Case& k : cases) {
    Canvas c(2, 1, dst);
    HPEN p = CreatePen(PS_SOLID, 0, pen);
    HGDIOBJ old = SelectObject(c.dc(), p);
    SetROP2(c.dc(), k.rop2);
    MoveToEx(c.dc(), 0, 0, nullptr);
    // The end point is excluded, so the line draws exactly the pixel at (0,0) that is read back
    // below.
    LineTo(c.dc(), 1, 0);
    EXPECT_EQ(c.At(0, 0), RGB(k.expected, k.expected, k.expected)) << "R2 mode " << k.rop2;
    SelectObject(c.dc(), old);
    DeleteObject(p);
  }
}

// CLR_INVALID is the answer for a point off the surface as well as for one the clip cuts away, for
// reading as for writing. The clip is narrowed step by step, so the order of the calls matters.
TEST(Raster, PixelsOutsideTheClipAreInvalid) {
  Canvas c(4, 4);
  EXPECT_EQ(SetPixel(c.dc(), 1, 1, kRed), kRed);
  EXPECT_EQ(GetPixel(c.dc(), 1, 1), kRed);
  EXPECT_EQ(SetPixel(c.dc(), 4, 0, kRed), CLR_INVALID);
  EXPECT_EQ(GetPixel(c.dc(), -1, 0), CLR_INVALID);
  IntersectClipRect(c.dc(), 0, 0, 1, 1);
  // This pixel was read as red a moment ago and still is red; only the new clip (0,0)-(1,1) makes
  // it unreadable.
  EXPECT_EQ(GetPixel(c.dc(), 1, 1), CLR_INVALID);
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 1, 1}));
  // The clip was (0,0)-(1,1), which has nothing in common with this rectangle: it becomes empty,
  // not the new rectangle.
  IntersectClipRect(c.dc(), 2, 2, 3, 3);
  EXPECT_EQ(GetClipBox(c.dc(), &box), NULLREGION);
  // A null region removes the clip rather than making it empty, so the box is the whole 4 x 4
  // surface again.
  EXPECT_EQ(SelectClipRgn(c.dc(), nullptr), SIMPLEREGION);
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 4, 4}));
}

TEST(Raster, LineToMovesTheCurrentPosition) {
  Canvas c(8, 3);
  MoveToEx(c.dc(), 0, 1, nullptr);
  LineTo(c.dc(), 3, 1);
  LineTo(c.dc(), 6, 1);  // continues from (3, 1): the joint is drawn once
  POINT p;
  // The position is the end point as given, (6,1), although that pixel itself was left out: row 1
  // is black from x 0 to 5 only.
  GetCurrentPositionEx(c.dc(), &p);
  EXPECT_EQ(p.x, 6);
  EXPECT_EQ(p.y, 1);
  EXPECT_EQ(c.Picture()[1], "######..");
}

// A cosmetic line drawn into a small bitmap gives the pixels the same line gives drawn whole
// into a large one, for every direction and slope, solid and patterned, and for a polyline
// whose pattern runs on across its segments: the small bitmap's walk leaves out the steps
// outside it.
TEST(Raster, ACosmeticLineSeenThroughASmallBitmapHasThePixelsOfTheWholeLine) {
  // The fixed seed and unsigned wrap-around give the same cases on each run, so the case number in
  // a failure message can be reproduced. Any extra call of next changes all the cases after it.
  uint32_t state = 12345;
  // Returns 0 to range - 1, and range must be positive. The low 8 bits are dropped because in a
  // generator modulo a power of two the lowest bits repeat after very few steps.
  auto next = [&state](int range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
  };
  constexpr int kBig = 201, kW = 23, kH = 17;
  for (int style : {PS_SOLID, PS_DOT, PS_DASHDOT}) {
    for (int k = 0; k < 120; ++k) {
      POINT pts[3];
      // All three points are drawn even when only two are used, so the sequence does not depend on
      // count. Braces evaluate from left to right, which fixes that x is drawn before y on every
      // compiler.
      for (POINT& p : pts) p = POINT{next(kBig), next(kBig)};
      const int count = k % 3 == 0 ? 3 : 2;
      // Each offset lies between 40 and 139, so the 23 x 17 window ends at 162 at most and is
      // always inside the 201 x 201 canvas. The line itself may miss the window; both pictures are
      // then blank there.
      const int ox = 40 + next(100), oy = 40 + next(100);
      SCOPED_TRACE(testing::Message() << "style " << style << " case " << k << ": (" << pts[0].x << "," << pts[0].y
                                      << ") (" << pts[1].x << "," << pts[1].y << ") window at " << ox << "," << oy);
      Canvas whole(kBig, kBig), part(kW, kH);
      HPEN pen = CreatePen(style, 0, kBlack);
      for (Canvas* c : {&whole, &part}) {
        HGDIOBJ old = SelectObject(c->dc(), pen);
        // Moves logical (ox, oy) to pixel (0,0) of the small canvas. Both canvases get the same
        // logical points, and only the part that is visible differs.
        if (c == &part) SetViewportOrgEx(c->dc(), -ox, -oy, nullptr);
        Polyline(c->dc(), pts, count);
        SelectObject(c->dc(), old);
      }
      DeleteObject(pen);
      pl::Surface w, p;
      ASSERT_TRUE(pl::CopyDCPixels(whole.dc(), &w));
      ASSERT_TRUE(pl::CopyDCPixels(part.dc(), &p));
      // Pixels are 3 bytes each in rows without padding, so (x, y) starts at (y * width + x) * 3.
      // Pixel (x, y) of the small canvas is held against (ox + x, oy + y) of the large one.
      int differ = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          differ += std::memcmp(&p.pixels[(static_cast<size_t>(y) * kW + x) * 3],
                                &w.pixels[(static_cast<size_t>(oy + y) * kBig + ox + x) * 3], 3) != 0;
      EXPECT_EQ(differ, 0);
    }
  }
}

// An ellipse or rounded rectangle drawn into a small bitmap (only the rows inside it are built)
// gives the pixels the same shape gives drawn whole into a large one: filled, outlined with a
// thin and a wide pen, and without a pen, however the shape lies across the small bitmap.
TEST(Raster, AnEllipseOrRoundRectSeenThroughASmallBitmapHasThePixelsOfTheWholeShape) {
  uint32_t state = 777;
  auto next = [&state](int range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
  };
  constexpr int kBig = 201, kW = 23, kH = 17;
  // -1 is this test's own mark for a null pen; 0 and 1 are the thin pens and 5 the wide one, whose
  // band reaches past the shape's rectangle.
  for (int penWidth : {-1, 0, 1, 5}) {
    for (int k = 0; k < 60; ++k) {
      // The corners come in any order, so right may be less than left and bottom less than top;
      // both canvases are given them unchanged.
      const int l = next(kBig), t = next(kBig), r = next(kBig), b = next(kBig);
      const bool round = k % 2 == 1;
      const int ox = 40 + next(100), oy = 40 + next(100);
      SCOPED_TRACE(testing::Message() << "pen " << penWidth << (round ? " round rect " : " ellipse ") << l << "," << t
                                      << " - " << r << "," << b << " window at " << ox << "," << oy);
      Canvas whole(kBig, kBig), part(kW, kH);
      // Outline and fill have different colours, so an outline pixel that was filled, or the other
      // way round, counts as a difference.
      HPEN pen = penWidth < 0 ? CreatePen(PS_NULL, 0, kBlack) : CreatePen(PS_SOLID, penWidth, RGB(0, 0, 255));
      HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
      for (Canvas* c : {&whole, &part}) {
        HGDIOBJ oldPen = SelectObject(c->dc(), pen);
        HGDIOBJ oldBrush = SelectObject(c->dc(), brush);
        if (c == &part) SetViewportOrgEx(c->dc(), -ox, -oy, nullptr);
        if (round) RoundRect(c->dc(), l, t, r, b, 40, 30);
        else Ellipse(c->dc(), l, t, r, b);
        SelectObject(c->dc(), oldPen);
        SelectObject(c->dc(), oldBrush);
      }
      DeleteObject(pen);
      DeleteObject(brush);
      pl::Surface w, p;
      ASSERT_TRUE(pl::CopyDCPixels(whole.dc(), &w));
      ASSERT_TRUE(pl::CopyDCPixels(part.dc(), &p));
      int differ = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          differ += std::memcmp(&p.pixels[(static_cast<size_t>(y) * kW + x) * 3],
                                &w.pixels[(static_cast<size_t>(oy + y) * kBig + ox + x) * 3], 3) != 0;
      EXPECT_EQ(differ, 0);
    }
  }
}

// A rectangle reaching the ends of the coordinate range, with every kind of outline: inside
// the bitmap it is all fill, and one lying at the range's end leaves the bitmap as it was.
TEST(Raster, RectanglesAtTheEndsOfTheCoordinateRange) {
  constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    const char* name;
    int style, width;
  } const pens[] = {
      {"cosmetic", PS_SOLID, 0}, {"wide", PS_SOLID, 5}, {"inside frame", PS_INSIDEFRAME, 5},
      {"dotted", PS_DOT, 0}, {"no pen", PS_NULL, 0},
  };
  // A rectangle and what it must do to the bitmap. With covers set, the bitmap lies wholly within
  // the fill and the outlines are far outside it; the last such place has its corners reversed.
  struct Where {
    RECT r;
    bool covers;
  } const places[] = {
      {{kMin, kMin, kMax, kMax}, true},
      {{kMax - 3, 0, kMax, 10}, false},
      {{kMin, kMin, kMin + 2, kMin + 2}, false},
      {{kMax, kMax, kMin, kMin}, true},
  };
  for (const Case& k : pens)
    for (const Where& w : places) {
      Canvas c(23, 17);
      HPEN pen = CreatePen(k.style, k.width, kBlue);
      HBRUSH brush = CreateSolidBrush(kRed);
      HGDIOBJ oldPen = SelectObject(c.dc(), pen), oldBrush = SelectObject(c.dc(), brush);
      // The call must succeed even when nothing it draws falls inside the bitmap.
      EXPECT_TRUE(Rectangle(c.dc(), w.r.left, w.r.top, w.r.right, w.r.bottom)) << k.name;
      SelectObject(c.dc(), oldPen);
      SelectObject(c.dc(), oldBrush);
      DeleteObject(pen);
      DeleteObject(brush);
      // Every one of the 23 x 17 pixels must be the brush's red or the canvas's white. The pen is
      // blue, so an outline that wrapped around the coordinate range into the bitmap fails in
      // either case.
      EXPECT_EQ(c.CountNot(w.covers ? kRed : kWhite, 0, 0, 23, 17), 0)
          << k.name << " " << w.r.left << "," << w.r.top << " - " << w.r.right << "," << w.r.bottom;
    }
}

// Ellipses and round rectangles lying at the ends of the coordinate range, with every kind of
// outline (a wide pen's band reaches past the range's end), and frames whose sides are wider
// than the room left there: each is drawn without a fault and leaves the small bitmap as it was.
TEST(Raster, ShapesAtTheEndsOfTheCoordinateRangeLeaveTheBitmapAlone) {
  constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
  struct Pen {
    const char* name;
    int style, width;
  } const pens[] = {
      {"cosmetic", PS_SOLID, 0}, {"wide", PS_SOLID, 5}, {"inside frame", PS_INSIDEFRAME, 5}, {"no pen", PS_NULL, 0},
  };
  // The last two rectangles have no width and no height, so empty shapes are tried at both ends of
  // the range too.
  const RECT places[] = {
      {kMax - 3, 0, kMax, 10}, {0, kMax - 3, 10, kMax}, {kMin, kMin, kMin + 2, kMin + 2},
      {kMin, kMin, kMin, kMin}, {kMax, kMax, kMax, kMax},
  };
  for (const Pen& k : pens)
    for (const RECT& r : places)
      for (bool round : {false, true}) {
        SCOPED_TRACE(testing::Message() << k.name << (round ? " round rect " : " ellipse ") << r.left << ","
                                        << r.top << " - " << r.right << "," << r.bottom);
        Canvas c(23, 17);
        HPEN pen = CreatePen(k.style, k.width, kBlue);
        HBRUSH brush = CreateSolidBrush(kRed);
        HGDIOBJ oldPen = SelectObject(c.dc(), pen), oldBrush = SelectObject(c.dc(), brush);
        EXPECT_TRUE(round ? RoundRect(c.dc(), r.left, r.top, r.right, r.bottom, 4, 4)
                          : Ellipse(c.dc(), r.left, r.top, r.right, r.bottom));
        SelectObject(c.dc(), oldPen);
        SelectObject(c.dc(), oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
        // Neither the pen's blue nor the brush's red may appear: a coordinate that overflowed
        // while the shape was widened or halved could bring part of it back near zero.
        EXPECT_EQ(c.CountNot(kWhite, 0, 0, 23, 17), 0);
      }
  // A logical unit of 1000 device pixels: the frame's sides are 1000 pixels wide, and its
  // device rectangle is cut at the range's end, nearer to it than that.
  for (const RECT& r : {RECT{2147483, 2147483, 2147484, 2147484}, RECT{-2147484, -2147484, -2147483, -2147483}}) {
    SCOPED_TRACE(testing::Message() << "frame " << r.left << "," << r.top);
    Canvas c(23, 17);
    // The mapping mode has to come first, because the extents have no effect in the default
    // MM_TEXT. Scaled by 1000, the first rectangle runs from 2147483000 to 2147484000; the range
    // ends at 2147483647, so only 647 pixels are left for sides of 1000.
    SetMapMode(c.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(c.dc(), 1, 1, nullptr);
    SetViewportExtEx(c.dc(), 1000, 1000, nullptr);
    HBRUSH brush = CreateSolidBrush(kRed);
    EXPECT_EQ(FrameRect(c.dc(), &r, brush), 1);
    DeleteObject(brush);
    EXPECT_EQ(c.CountNot(kWhite, 0, 0, 23, 17), 0);
  }
}

// A wide pen's polyline running to the ends of the coordinate range shows in a small bitmap the
// pixels of the same polyline with its far corners just past the bitmap, solid and dashed.
TEST(Raster, AWidePolylineToTheEndsOfTheRangeHasThePixelsOfAShortOne) {
  constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
  for (int style : {PS_SOLID, PS_DASH}) {
    Canvas far(23, 17), near(23, 17);
    LOGBRUSH lb{BS_SOLID, kBlue, 0};
    // A geometric pen takes its colour from the LOGBRUSH and can be wide and dashed at once, where
    // a cosmetic pen cannot.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | style | PS_ENDCAP_FLAT | PS_JOIN_MITER, 5, &lb, 0, nullptr);
    // Both polylines start at (3,10) and run right along row 10, so the dashes start in the same
    // phase. The corner, at the range's end or at x 200, and the upward segment lie to the right
    // of the 23 columns, which leaves only the first segment in view.
    const POINT farPts[3] = {{3, 10}, {kMax, 10}, {kMax, kMin}};
    const POINT nearPts[3] = {{3, 10}, {200, 10}, {200, -200}};
    for (Canvas* c : {&far, &near}) {
      HGDIOBJ old = SelectObject(c->dc(), pen);
      Polyline(c->dc(), c == &far ? farPts : nearPts, 3);
      SelectObject(c->dc(), old);
    }
    DeleteObject(pen);
    // Guards the comparison below, which two blank pictures would pass as well.
    EXPECT_NE(near.CountNot(kWhite, 0, 0, 23, 17), 0) << style;
    EXPECT_EQ(Join(far.Picture()), Join(near.Picture())) << style;
  }
}

// A focus rectangle seen through a clip or a small bitmap (only the clip's columns and rows are
// walked) gives the pixels the whole frame gives, wherever the frame lies across the window; a
// frame two billion pixels wide gives what the same frame cut just past the bitmap gives.
TEST(Raster, AFocusRectSeenThroughAClipHasThePixelsOfTheWholeFrame) {
  uint32_t state = 4242;
  auto next = [&state](int range) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
  };
  constexpr int kBig = 201, kW = 23, kH = 17;
  // Counts the pixels that differ between two blocks of the same size, one at (px, py) in p and
  // one at (wx, wy) in w. pw and ww are the full row widths of the surfaces in pixels, not of the
  // blocks; a wrong one would shift each row against the next.
  auto differing = [](const pl::Surface& p, int pw, int px, int py, const pl::Surface& w, int ww, int wx, int wy,
                      int width, int height) {
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        n += std::memcmp(&p.pixels[(static_cast<size_t>(py + y) * pw + px + x) * 3],
                         &w.pixels[(static_cast<size_t>(wy + y) * ww + wx + x) * 3], 3) != 0;
    return n;
  };
  for (int k = 0; k < 120; ++k) {
    const RECT rc{next(kBig), next(kBig), next(kBig), next(kBig)};
    // The checkerboard lies in device space: the small bitmap's offset keeps its phase.
    const int ox = 2 * (20 + next(50)), oy = 2 * (20 + next(50));
    SCOPED_TRACE(testing::Message() << rc.left << "," << rc.top << " - " << rc.right << "," << rc.bottom
                                    << " window at " << ox << "," << oy);
    // Three views of one frame: drawn whole, drawn through a clip on a canvas of the same size,
    // and drawn into a bitmap just as large as that clip. The whole one is the reference for the
    // other two.
    Canvas whole(kBig, kBig), clipped(kBig, kBig), small(kW, kH);
    DrawFocusRect(whole.dc(), &rc);
    IntersectClipRect(clipped.dc(), ox, oy, ox + kW, oy + kH);
    DrawFocusRect(clipped.dc(), &rc);
    SetViewportOrgEx(small.dc(), -ox, -oy, nullptr);
    DrawFocusRect(small.dc(), &rc);
    pl::Surface w, c, s;
    ASSERT_TRUE(pl::CopyDCPixels(whole.dc(), &w));
    ASSERT_TRUE(pl::CopyDCPixels(clipped.dc(), &c));
    ASSERT_TRUE(pl::CopyDCPixels(small.dc(), &s));
    EXPECT_EQ(differing(c, kBig, ox, oy, w, kBig, ox, oy, kW, kH), 0);
    EXPECT_EQ(differing(s, kW, 0, 0, w, kBig, ox, oy, kW, kH), 0);
    // Outside the clip nothing changed.
    Canvas blank(kBig, kBig);
    pl::Surface b;
    ASSERT_TRUE(pl::CopyDCPixels(blank.dc(), &b));
    // The four blocks above, below, left and right of the clip together hold every pixel outside
    // it. With oy 40 the lower one starts at row 57 and has 201 - 40 - 17 = 144 rows.
    EXPECT_EQ(differing(c, kBig, 0, 0, b, kBig, 0, 0, kBig, oy), 0);
    EXPECT_EQ(differing(c, kBig, 0, oy + kH, b, kBig, 0, oy + kH, kBig, kBig - oy - kH), 0);
    EXPECT_EQ(differing(c, kBig, 0, oy, b, kBig, 0, oy, ox, kH), 0);
    EXPECT_EQ(differing(c, kBig, ox + kW, oy, b, kBig, ox + kW, oy, kBig - ox - kW, kH), 0);
  }
  struct Huge {
    // cut is the same frame with its far edges moved to 3 pixels outside the bitmap, while an edge
    // in view keeps its place: in (.., .., 6, 7) the right side stays on column 5 in both. Moving
    // an edge does not shift the checkerboard, which depends on the device position alone.
    RECT frame, cut;
  } const huge[] = {
      {{-2000000000, 5, 2000000000, 9}, {-3, 5, kW + 3, 9}},
      {{3, -2000000000, 8, 2000000000}, {3, -3, 8, kH + 3}},
      {{-2000000000, -2000000000, 2000000000, 2000000000}, {-3, -3, kW + 3, kH + 3}},
      {{-2000000000, -2000000000, 6, 7}, {-3, -3, 6, 7}},
      {{2000000000, 2000000000, 6, 7}, {kW + 3, kH + 3, 6, 7}},
      {{2, 3, 9, INT32_MAX}, {2, 3, 9, kH + 3}},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {-3, -3, kW + 3, kH + 3}},
  };
  for (const Huge& h : huge) {
    SCOPED_TRACE(testing::Message() << h.frame.left << "," << h.frame.top << " - " << h.frame.right << ","
                                    << h.frame.bottom);
    Canvas far(kW, kH), near(kW, kH);
    DrawFocusRect(far.dc(), &h.frame);
    DrawFocusRect(near.dc(), &h.cut);
    pl::Surface f, n;
    ASSERT_TRUE(pl::CopyDCPixels(far.dc(), &f));
    ASSERT_TRUE(pl::CopyDCPixels(near.dc(), &n));
    EXPECT_EQ(differing(f, kW, 0, 0, n, kW, 0, 0, kW, kH), 0);
  }
}

// A dotted line of two hundred million pixels through a small bitmap: what the bitmap shows is
// what a short line of the same slope through the same points shows (both keep the pixel
// nearest the line, and the dots fall on the same pixels).
TEST(Raster, AVeryLongCosmeticLineDrawsWhatFallsInsideTheBitmap) {
  Canvas far(30, 20), near(30, 20);
  HPEN pen = CreatePen(PS_DOT, 0, kBlack);
  for (Canvas* c : {&far, &near}) {
    HGDIOBJ old = SelectObject(c->dc(), pen);
    // Puts logical (0,0), the middle of both lines, at pixel (15,10), so that both pass through
    // the same point in view.
    SetViewportOrgEx(c->dc(), 15, 10, nullptr);
    // Both lines have slope 1/2. The far one runs from x -100000000 to 100000000, the near one
    // from -20 to 20, which already passes both sides of the 30-pixel bitmap. Each starts on an
    // even x, so a dot pattern that repeats every 2 pixels has the same phase where they are
    // visible.
    const int n = c == &far ? 50000000 : 10;
    MoveToEx(c->dc(), -2 * n, -n, nullptr);
    LineTo(c->dc(), 2 * n, n);
    SelectObject(c->dc(), old);
  }
  DeleteObject(pen);
  EXPECT_EQ(Join(far.Picture()), Join(near.Picture()));
  // Two blank pictures would be equal as well, so at least one dot has to be there.
  EXPECT_NE(Join(near.Picture()).find('#'), std::string::npos);
}

}  // namespace

// ---- Same-size copies between stores ----------------------------------------------------------
// A same-size SRCCOPY between colour stores copies whole rows. Raster operation 0x00CC0000 is
// the same operation (destination = source) spelt without SRCCOPY's low word, so it takes the
// per-pixel path: both must leave every byte of the destination store the same, over store
// formats, clips, origins and overlapping copies within one store.
namespace copies {

constexpr int kW = 23, kH = 17;
constexpr DWORD kPerPixelCopy = 0x00CC0000;

enum class Kind { Bitmap32, Bitmap24, Surface, Dib24, Mono };
const char* KindName(Kind k) {
  switch (k) {
    case Kind::Bitmap32: return "bitmap32";
    case Kind::Bitmap24: return "bitmap24";
    case Kind::Surface: return "surface";
    case Kind::Dib24: return "dib24";
    case Kind::Mono: return "mono";
  }
  return "?";
}

// A DC over a store of the given kind, filled with a pattern of many colours.
class Store {
 public:
  // With shared given, the DC looks onto the caller's surface, which must outlive this object, and
  // no pattern is drawn, so that a second view does not overwrite what is there. shared and origin
  // matter for Kind::Surface alone.
  Store(Kind kind, int seed, pl::Surface* shared = nullptr, POINT origin = {0, 0}) : kind_(kind) {
    if (kind == Kind::Surface) {
      surface_ = shared ? shared : &own_;
      // Leaves a margin around the drawable area: 2 columns on each side, 1 row above and 2 below.
      // Bytes() includes it, so a copy that writes outside the DC's area is noticed.
      if (!shared) own_.Resize(kW + 4, kH + 3);
      // The surface is larger than the DC's drawable area, which starts at the origin.
      dc_ = pl::CreateSurfaceDC(surface_, POINT{origin.x + 2, origin.y + 1},
                                RECT{origin.x + 2, origin.y + 1, origin.x + 2 + kW, origin.y + 1 + kH}, nullptr);
    } else {
      if (kind == Kind::Dib24) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kW;
        // The negative height makes row 0 the top one. In a DIB rows are aligned to 4 bytes: 23
        // pixels of 3 bytes are 69, stored as 72, so the distance between rows is not the width
        // times 3.
        info.bmiHeader.biHeight = -kH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bmp_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      } else {
        bmp_ = CreateBitmap(kW, kH, 1, kind == Kind::Bitmap32 ? 32 : kind == Kind::Bitmap24 ? 24 : 1, nullptr);
      }
      dc_ = CreateCompatibleDC(nullptr);
      old_ = SelectObject(dc_, bmp_);
    }
    // The colours depend on position and seed only, so two stores of the same kind and seed start
    // out the same; the comparison of two separate runs rests on that. With seed 1 the pixel (0,0)
    // is RGB(5, 1, 53).
    if (!shared)
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          SetPixel(dc_, x, y, RGB((x * 37 + y * 11 + seed * 5) & 255, (x * 5 + y * 71 + seed) & 255, (seed * 53 + x * y) & 255));
  }
  ~Store() {
    // bmp_ is set for the bitmap kinds alone. The bitmap must leave the DC before it can be
    // deleted; a surface DC has nothing selected here, and the surface itself belongs to own_ or
    // to the caller.
    if (bmp_) {
      SelectObject(dc_, old_);
      DeleteObject(bmp_);
      DeleteDC(dc_);
    } else {
      DeleteDC(dc_);
    }
  }
  // surface_ and the DC may point into this very object's own_, and the handles are deleted once
  // in the destructor, so a copy would refer to another object's pixels and delete its handles
  // again.
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  HDC dc() const { return dc_; }
  // Every byte of the store, whatever the DC's clip.
  std::vector<uint8_t> Bytes() const {
    // For a surface this is all of it, with the margin and, when it is shared, the parts that
    // belong to other views.
    if (surface_) return surface_->pixels;
    pl::Surface s;
    pl::CopyDCPixels(dc_, &s);
    return s.pixels;
  }

 private:
  Kind kind_;
  pl::Surface own_;
  pl::Surface* surface_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

// Where a copy reads from: a second store, the destination's own DC, or another DC over the
// destination's surface. In the last case the handles differ although the pixels overlap, so
// comparing DCs is not enough to notice the overlap.
enum class Source { Other, SameDC, SameSurface };
enum class Clip { None, Rect, TwoRects, Ellipse, Viewport, PaintRegion };

struct Geometry {
  const char* name;
  int x, y, w, h, sx, sy;
};

// The source block has the destination's size, so no row ever needs scaling. The overlap notes
// hold for a copy within one DC: for "right-down", rows written from the top down would destroy
// source rows still to be read, while "left-up" needs the opposite order.
const Geometry kGeometries[] = {
    {"inside", 4, 3, 12, 9, 1, 2},
    {"right-down", 3, 2, 15, 11, 0, 0},      // overlapping, destination below and right
    {"left-up", 0, 0, 15, 11, 3, 2},         // overlapping, destination above and left
    {"right-up", 4, 0, 14, 12, 0, 1},        // overlapping across
    {"one row down", 0, 1, kW, kH, 0, 0},    // the whole store a row down
    {"past the edges", -5, -4, 40, 30, 2, 3},  // beyond both stores
    {"source beyond", 2, 2, 12, 10, 15, 12},   // only part of the source exists
    {"negative both", 18, 14, -9, -7, 12, 10},  // both mirrored: no mirroring
};

void ApplyClip(HDC dc, Clip clip) {
  HRGN rgn = nullptr;
  switch (clip) {
    // Returns before SelectClipRgn, so the DC keeps the clip it was created with.
    case Clip::None: return;
    case Clip::Rect: rgn = CreateRectRgn(2, 1, 19, 14); break;
    case Clip::TwoRects: {
      // The union is no rectangle: rows 1 to 4 show columns 1 to 8, rows 5 to 7 columns 1 to 19,
      // and rows 8 to 15 columns 6 to 19. A row copy therefore has to change its span from band to
      // band.
      rgn = CreateRectRgn(1, 1, 9, 8);
      HRGN b = CreateRectRgn(6, 5, 20, 16);
      CombineRgn(rgn, rgn, b, RGN_OR);
      DeleteObject(b);
      break;
    }
    case Clip::Ellipse: rgn = CreateEllipticRgn(0, 0, 21, 15); break;
    case Clip::Viewport:
      // The shifted origin moves the copy's destination, but SelectClipRgn takes device units, so
      // the region stays at (0,0)-(18,16).
      SetViewportOrgEx(dc, 3, -2, nullptr);
      rgn = CreateRectRgn(0, 0, 18, 16);
      break;
    case Clip::PaintRegion: {
      // A window paint's region (surface DCs only, else a plain clip) and a clip inside it.
      HRGN paint = CreateEllipticRgn(-1, 0, 26, 18);
      pl::SetSurfaceDCRegion(dc, paint);
      DeleteObject(paint);
      rgn = CreateRectRgn(4, 2, 22, 17);
      break;
    }
  }
  // The DC takes a copy of the region, so the handle can be deleted straight away.
  SelectClipRgn(dc, rgn);
  DeleteObject(rgn);
}

const char* ClipName(Clip c) {
  // Indexed by the enumerator's value: a new Clip must be added here at the same position.
  const char* names[] = {"none", "rect", "two rects", "ellipse", "viewport", "paint region"};
  return names[static_cast<int>(c)];
}

// The destination store's bytes after the copy, and whether anything changed.
std::vector<uint8_t> CopyInto(Kind dstKind, Kind srcKind, Source source, Clip clip, const Geometry& g, DWORD rop,
                         bool* changed) {
  // Declared before the stores, and so destroyed after them: with SameSurface both DCs still refer
  // to these pixels until they are deleted.
  pl::Surface shared;
  shared.Resize(kW + 12, kH + 9);
  std::unique_ptr<Store> dst, src;
  if (source == Source::SameSurface) {
    // Two DCs over one surface at different origins: one store, two views of it.
    Store fill(Kind::Surface, 1, &shared, POINT{0, 0});
    for (int y = 0; y < kH + 9 - 1; ++y)
      for (int x = 0; x < kW + 12 - 2; ++x)
        SetPixel(fill.dc(), x - 2, y - 1, RGB((x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * y) & 255));
    dst = std::make_unique<Store>(Kind::Surface, 0, &shared, POINT{0, 0});
    // This view starts 5 columns and 3 rows further on, so its (sx, sy) is the destination's (sx +
    // 5, sy + 3). That turns overlaps around: "right-down" copies from (5,3) to (3,2) in the
    // destination's terms, up and to the left.
    src = std::make_unique<Store>(Kind::Surface, 0, &shared, POINT{5, 3});
  } else {
    // The seeds differ so that source and destination hold different patterns; with equal ones a
    // copy could leave the bytes unchanged.
    dst = std::make_unique<Store>(dstKind, 1);
    if (source == Source::Other) src = std::make_unique<Store>(srcKind, 2);
  }
  HDC sdc = src ? src->dc() : dst->dc();
  // Taken before the clip is set, and on the same store that is read again after the copy, so
  // changed reflects the copy alone.
  std::vector<uint8_t> before = dst->Bytes();
  ApplyClip(dst->dc(), clip);
  // BitBlt serves the positive sizes. The row with both sizes negative goes through StretchBlt
  // with the same size on both sides, which is still a one-to-one copy, as the two reversals
  // cancel out.
  if (g.w > 0 && g.h > 0)
    EXPECT_TRUE(BitBlt(dst->dc(), g.x, g.y, g.w, g.h, sdc, g.sx, g.sy, rop));
  else
    EXPECT_TRUE(StretchBlt(dst->dc(), g.x, g.y, g.w, g.h, sdc, g.sx, g.sy, g.w, g.h, rop));
  std::vector<uint8_t> after = dst->Bytes();
  *changed = after != before;
  return after;
}

}  // namespace copies

// Each combination is built twice from the same seeds and copied once with each spelling of the
// operation. The two runs share no store, so the only thing that can make their bytes differ is
// the path the copy took.
TEST(Blit, SameSizeCopiesEqualThePerPixelPathByteForByte) {
  using namespace copies;
  // src is read only with Source::Other; in the other two cases the source is the destination's
  // own DC or its surface.
  struct Pair {
    Kind dst, src;
    Source source;
  };
  const Pair pairs[] = {
      {Kind::Bitmap32, Kind::Bitmap32, Source::Other}, {Kind::Bitmap24, Kind::Surface, Source::Other},
      {Kind::Surface, Kind::Bitmap32, Source::Other},  {Kind::Surface, Kind::Surface, Source::Other},
      {Kind::Bitmap32, Kind::Dib24, Source::Other},    {Kind::Dib24, Kind::Bitmap24, Source::Other},
      {Kind::Bitmap32, Kind::Mono, Source::Other},     {Kind::Mono, Kind::Surface, Source::Other},
      {Kind::Bitmap32, Kind::Bitmap32, Source::SameDC}, {Kind::Surface, Kind::Surface, Source::SameDC},
      {Kind::Surface, Kind::Surface, Source::SameSurface},
  };
  const Clip clips[] = {Clip::None, Clip::Rect, Clip::TwoRects, Clip::Ellipse, Clip::Viewport, Clip::PaintRegion};
  for (const Pair& p : pairs)
    for (Clip clip : clips) {
      // For the other kinds this clip would be no more than another plain rectangle, as a paint
      // region exists for surface DCs only.
      if (clip == Clip::PaintRegion && p.dst != Kind::Surface) continue;
      for (const Geometry& g : kGeometries) {
        SCOPED_TRACE(std::string(KindName(p.dst)) + " <- " +
                     (p.source == Source::Other ? KindName(p.src)
                      : p.source == Source::SameDC ? "itself" : "the same surface") +
                     ", clip " + ClipName(clip) + ", " + g.name);
        bool fastChanged = false, slowChanged = false;
        std::vector<uint8_t> fast = CopyInto(p.dst, p.src, p.source, clip, g, SRCCOPY, &fastChanged);
        std::vector<uint8_t> slow = CopyInto(p.dst, p.src, p.source, clip, g, kPerPixelCopy, &slowChanged);
        ASSERT_EQ(fast.size(), slow.size());
        // The size itself stands for "no difference". One index is reported instead of two vectors
        // of over a thousand bytes, and the size check above keeps slow[i] in range.
        size_t firstDiff = fast.size();
        for (size_t i = 0; i < fast.size() && firstDiff == fast.size(); ++i)
          if (fast[i] != slow[i]) firstDiff = i;
        EXPECT_EQ(firstDiff, fast.size()) << "first differing byte " << firstDiff;
        // Without this, two paths that both draw nothing would count as equal; each geometry and
        // clip in the tables is chosen so that some pixel changes.
        EXPECT_TRUE(fastChanged);
      }
    }
}

// A one-pixel-wide source column stretched across the destination, rows one to one, combines
// each row with its source pixel and the brush by the raster operation. The row fast path takes
// solid (and null) brushes; the same colour as a pattern brush takes the per-pixel path (and
// 0x00CC0000 is SRCCOPY spelt without its low word): both must leave every byte of the
// destination store the same, over raster operations, store formats (a monochrome source
// takes the destination's text and background colours), clips and geometries.
TEST(Blit, ColumnStretchesEqualThePerPixelPathByteForByte) {
  using namespace copies;
  // sw is 1 or -1 and sh equals h, so the picture is stretched across but never down. For
  // "inside", columns 2 to 16 of row 3 all take the source pixel (4,2), row 4 takes (4,3), and so
  // on.
  struct Stretch {
    const char* name;
    int x, y, w, h, sx, sy, sw, sh;
  };
  const Stretch stretches[] = {
      {"inside", 2, 3, 15, 9, 4, 2, 1, 9},
      {"one pixel wide", 5, 1, 1, 12, 3, 0, 1, 12},
      {"past the edges", -6, -4, 40, 30, 7, 1, 1, 30},    // rows past the source are left alone
      {"source column beyond", 1, 1, 10, 6, kW + 3, 0, 1, 6},  // nothing is drawn
      {"mirrored across", 18, 2, -12, 8, 6, 3, 1, 8},     // one column: mirroring changes nothing
      {"negative source width", 2, 2, 12, 8, 6, 3, -1, 8},
      {"negative heights", 3, 14, 10, -9, 5, 12, 1, -9},  // both: rows not mirrored
  };
  struct Pair {
    Kind dst, src;
    Source source;
  };
  const Pair pairs[] = {
      {Kind::Bitmap32, Kind::Bitmap32, Source::Other}, {Kind::Surface, Kind::Bitmap24, Source::Other},
      {Kind::Bitmap24, Kind::Surface, Source::Other},  {Kind::Bitmap32, Kind::Dib24, Source::Other},
      {Kind::Bitmap32, Kind::Bitmap32, Source::SameDC}, {Kind::Surface, Kind::Surface, Source::SameSurface},
      {Kind::Bitmap32, Kind::Mono, Source::Other},     {Kind::Surface, Kind::Mono, Source::Other},
  };
  // fast goes with the solid or null brush, slow with the pattern brush. Except for the copy both
  // are the same operation, and the kind of brush alone selects the path.
  struct Op {
    const char* name;
    DWORD fast, slow;
    bool nullBrush;
  };
  // The third byte of an operation is its truth table over brush 0xF0, source 0xCC and destination
  // 0xAA. For 0xB8 that is (0xF0 & 0x33) | (0xAA & 0xCC) = 0x30 | 0x88: the brush where the source
  // is black, the destination elsewhere. 0xE2 is the reverse, 0xC0 | 0x22.
  const Op ops[] = {
      {"copy", SRCCOPY, 0x00CC0000, false},
      {"brush where the source is black", 0x00B8074A, 0x00B8074A, false},
      {"brush where the source is white", 0x00E20746, 0x00E20746, false},
      {"and", SRCAND, SRCAND, false},
      {"or", SRCPAINT, SRCPAINT, false},
      {"xor", SRCINVERT, SRCINVERT, false},
      {"not source", NOTSRCCOPY, NOTSRCCOPY, false},
      {"source and brush", MERGECOPY, MERGECOPY, false},
      {"source and brush, null brush", MERGECOPY, MERGECOPY, true},
  };
  const COLORREF kBrush = RGB(0x35, 0xC9, 0x7A);
  const Clip clips[] = {Clip::None, Clip::TwoRects, Clip::Ellipse, Clip::Viewport, Clip::PaintRegion};
  // The destination's bytes after the stretch; `pattern` gives the brush as an 8x8 pattern of
  // its one colour (black for the null brush, as a null brush reads).
  auto run = [&](const Pair& p, Clip clip, const Stretch& g, const Op& op, bool pattern, bool* changed) {
    pl::Surface shared;
    shared.Resize(kW + 12, kH + 9);
    std::unique_ptr<Store> dst, src;
    if (p.source == Source::SameSurface) {
      Store fill(Kind::Surface, 1, &shared, POINT{0, 0});
      for (int y = 0; y < kH + 9 - 1; ++y)
        for (int x = 0; x < kW + 12 - 2; ++x)
          SetPixel(fill.dc(), x - 2, y - 1, RGB((x * 37 + y * 11) & 255, (x * 5 + y * 71) & 255, (x * y) & 255));
      dst = std::make_unique<Store>(Kind::Surface, 0, &shared, POINT{0, 0});
      src = std::make_unique<Store>(Kind::Surface, 0, &shared, POINT{5, 3});
    } else {
      dst = std::make_unique<Store>(p.dst, 1);
      if (p.source == Source::Other) src = std::make_unique<Store>(p.src, 2);
    }
    HDC sdc = src ? src->dc() : dst->dc();
    // Set in both runs alike. They matter for the monochrome sources, whose black and white become
    // these two colours before the operation combines them; no channel is 0 or 255, so each bit
    // operation leaves a trace.
    SetTextColor(dst->dc(), RGB(0xC8, 0x14, 0x5A));
    SetBkColor(dst->dc(), RGB(0x0F, 0x9E, 0xE3));
    HBRUSH brush = nullptr;
    HBITMAP tile = nullptr;
    const COLORREF colour = op.nullBrush ? RGB(0, 0, 0) : kBrush;
    if (pattern) {
      tile = CreateBitmap(8, 8, 1, 32, nullptr);
      HDC t = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(t, tile);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) SetPixel(t, x, y, colour);
      SelectObject(t, old);
      DeleteDC(t);
      brush = CreatePatternBrush(tile);
    } else {
      brush = op.nullBrush ? static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)) : CreateSolidBrush(kBrush);
    }
    HGDIOBJ oldBrush = SelectObject(dst->dc(), brush);
    std::vector<uint8_t> before = dst->Bytes();
    ApplyClip(dst->dc(), clip);
    EXPECT_TRUE(StretchBlt(dst->dc(), g.x, g.y, g.w, g.h, sdc, g.sx, g.sy, g.sw, g.sh, pattern ? op.slow : op.fast));
    std::vector<uint8_t> after = dst->Bytes();
    SelectObject(dst->dc(), oldBrush);
    // Every brush except the stock NULL_BRUSH was created in this call; with pattern set, even the
    // null-brush case has a brush of its own to delete.
    if (pattern || !op.nullBrush) DeleteObject(brush);
    if (tile) DeleteObject(tile);
    *changed = after != before;
    return after;
  };
  for (const Op& op : ops)
    for (const Pair& p : pairs)
      for (Clip clip : clips) {
        if (clip == Clip::PaintRegion && p.dst != Kind::Surface) continue;
        for (const Stretch& g : stretches) {
          SCOPED_TRACE(std::string(KindName(p.dst)) + " <- " +
                       (p.source == Source::Other ? KindName(p.src)
                        : p.source == Source::SameDC ? "itself" : "the same surface") +
                       ", clip " + ClipName(clip) + ", " + g.name + ", " + op.name);
          bool fastChanged = false, slowChanged = false;
          std::vector<uint8_t> fast = run(p, clip, g, op, false, &fastChanged);
          std::vector<uint8_t> slow = run(p, clip, g, op, true, &slowChanged);
          ASSERT_EQ(fast.size(), slow.size());
          size_t firstDiff = fast.size();
          for (size_t i = 0; i < fast.size() && firstDiff == fast.size(); ++i)
            if (fast[i] != slow[i]) firstDiff = i;
          EXPECT_EQ(firstDiff, fast.size()) << "first differing byte " << firstDiff;
          // Unlike the plain copies, a stretch may rightly change nothing here, so the two runs
          // are only required to agree.
          EXPECT_EQ(fastChanged, slowChanged);
          // Only the copy is certain to alter the destination, and not for the column at kW + 3 =
          // 26, which lies past the source's 23 columns.
          if (std::string(g.name) != "source column beyond" && op.fast == SRCCOPY) {
            EXPECT_TRUE(fastChanged);
          }
        }
      }
}
