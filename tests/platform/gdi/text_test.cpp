// Fonts and text: DejaVu metrics, measuring equals drawing, reference points, DrawTextW.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/platform/gdi/gdi_test_util.h"

using gditest::Canvas;
using gditest::Join;
using gditest::kBlack;
using gditest::kBlue;
using gditest::kRed;
using gditest::kWhite;

namespace {

// A font from a LOGFONTW, selected into a DC for the life of the object.
class UseFont {
 public:
  // The font stays selected in the DC until the destructor runs, so the DC must outlive this
  // object. The tests declare the Canvas first and the UseFont after it, which makes C++ destroy
  // them in the right order.
  UseFont(HDC dc, int height, int weight = FW_NORMAL, int escapement = 0, bool underline = false) : dc_(dc) {
    LOGFONTW lf{};
    // A negative height asks for an em size and a positive one for a whole cell, leading included.
    // Zero leaves the size to the font mapper.
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfEscapement = escapement;
    // In GDI's default graphics mode the characters turn with the baseline, so both angles are
    // given the same value, in tenths of a degree.
    lf.lfOrientation = escapement;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    std::wcscpy(lf.lfFaceName, L"MS Shell Dlg 2");
    font_ = CreateFontIndirectW(&lf);
    old_ = SelectObject(dc, font_);
  }
  ~UseFont() {
    // GDI does not delete a font while it is selected into a DC, so the previous font goes back
    // first.
    SelectObject(dc_, old_);
    DeleteObject(font_);
  }

 private:
  HDC dc_;
  HFONT font_;
  HGDIOBJ old_;
};

// Measures with whatever font the DC holds at the moment, so callers select the font first. The
// width is the sum of the advances, not the width of the ink. If the call failed, the zeroed SIZE
// would give 0.
int Extent(HDC dc, const wchar_t* text) {
  SIZE s{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &s);
  return s.cx;
}
TEXTMETRICW Metrics(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return tm;
}

// The metrics come from DejaVu Sans's tables at an integer em size, so they are the same
// numbers on every run and every machine with the same font files.
TEST(TextMetrics, DejaVuMetricsAreFixed) {
  // The rows can be checked against each other: tmHeight is ascent plus descent (19 + 5 = 24 for
  // -20), and tmHeight less the internal leading is the em size (13 - 2 = 11 for -11). A cell
  // height of 13 therefore gives the same row as an em of 11, and a height of 0 the same row as a
  // cell of 16.
  struct Case {
    int height, weight;
    LONG tmHeight, ascent, descent, internalLeading, ave, max;
    int hello, www, iii;
  } cases[] = {
      {-11, FW_NORMAL, 13, 10, 3, 2, 6, 21, 28, 33, 9},
      {-11, FW_BOLD, 13, 10, 3, 2, 6, 22, 32, 36, 12},
      {-13, FW_NORMAL, 15, 12, 3, 2, 7, 24, 34, 39, 12},
      {-13, FW_SEMIBOLD, 15, 12, 3, 2, 7, 26, 37, 42, 12},
      {16, FW_NORMAL, 16, 13, 3, 2, 7, 26, 37, 42, 12},  // a cell height
      {13, FW_NORMAL, 13, 10, 3, 2, 6, 21, 28, 33, 9},
      {0, FW_NORMAL, 16, 13, 3, 2, 7, 26, 37, 42, 12},   // the default size
      {-20, FW_NORMAL, 24, 19, 5, 4, 10, 37, 51, 60, 18},
  };
  Canvas c(4, 4);
  // The second run creates every font again after all the other sizes have been used, so a result
  // that depended on earlier fonts would show up as a difference.
  for (int run = 0; run < 2; ++run)
    for (const Case& k : cases) {
      UseFont f(c.dc(), k.height, k.weight);
      TEXTMETRICW tm = Metrics(c.dc());
      SCOPED_TRACE(testing::Message() << "height " << k.height << " weight " << k.weight);
      EXPECT_EQ(tm.tmHeight, k.tmHeight);
      EXPECT_EQ(tm.tmAscent, k.ascent);
      EXPECT_EQ(tm.tmDescent, k.descent);
      EXPECT_EQ(tm.tmInternalLeading, k.internalLeading);
      EXPECT_EQ(tm.tmExternalLeading, 0);
      EXPECT_EQ(tm.tmAveCharWidth, k.ave);
      EXPECT_EQ(tm.tmMaxCharWidth, k.max);
      // Only two weights are reported: the FW_SEMIBOLD row expects FW_BOLD back, not the weight
      // that was asked for.
      EXPECT_EQ(tm.tmWeight, k.weight >= FW_SEMIBOLD ? FW_BOLD : FW_NORMAL);
      EXPECT_EQ(tm.tmDigitizedAspectY, 96);
      // TMPF_FIXED_PITCH has the reverse of its name's meaning in GDI: the bit is set for a font
      // of variable pitch.
      EXPECT_EQ(tm.tmPitchAndFamily, TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS);
      EXPECT_EQ(Extent(c.dc(), L"Hello"), k.hello);
      EXPECT_EQ(Extent(c.dc(), L"WWW"), k.www);
      EXPECT_EQ(Extent(c.dc(), L"iii"), k.iii);
    }
}

// Holds only while advances are whole pixels and no kerning is applied between neighbours. The
// tests that place text character by character rely on the same rule.
TEST(TextMetrics, ExtentIsTheSumOfCharacterAdvances) {
  Canvas c(4, 4);
  UseFont f(c.dc(), -13);
  const wchar_t* text = L"Pressure 120/80 mmHg";
  int sum = 0;
  for (const wchar_t* p = text; *p; ++p) {
    SIZE s;
    GetTextExtentPoint32W(c.dc(), p, 1, &s);
    sum += s.cx;
  }
  SIZE all;
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), text, static_cast<int>(std::wcslen(text)), &all));
  EXPECT_EQ(all.cx, sum);
  EXPECT_EQ(all.cy, Metrics(c.dc()).tmHeight);
  // An empty string is a valid request with no width, while a negative count is refused. The
  // result of the refused call is not read.
  SIZE empty;
  ASSERT_TRUE(GetTextExtentPoint32W(c.dc(), L"", 0, &empty));
  EXPECT_EQ(empty.cx, 0);
  EXPECT_FALSE(GetTextExtentPoint32W(c.dc(), text, -1, &empty));
}

// Draws one string in a single call and again character by character, moving x by each measured
// advance. Equal pictures mean that drawing and measuring use the same advances.
TEST(TextOut, AdvancesExactlyAsMeasured) {
  const wchar_t* text = L"Wave 3: 118 mmHg";
  int n = static_cast<int>(std::wcslen(text));
  Canvas whole(160, 24), pieces(160, 24);
  UseFont f1(whole.dc(), -13), f2(pieces.dc(), -13);
  // With an opaque background each single-character call would also fill its own cell, and could
  // paint over ink that the character before it left beyond its advance.
  SetBkMode(whole.dc(), TRANSPARENT);
  SetBkMode(pieces.dc(), TRANSPARENT);
  TextOutW(whole.dc(), 3, 4, text, n);
  int x = 3;
  for (int i = 0; i < n; ++i) {
    TextOutW(pieces.dc(), x, 4, text + i, 1);
    SIZE s;
    GetTextExtentPoint32W(pieces.dc(), text + i, 1, &s);
    x += s.cx;
  }
  // Two blank canvases would also compare equal, so the test first demands a fair amount of ink.
  EXPECT_GT(whole.CountNot(kWhite, 0, 0, 160, 24), 50);
  EXPECT_EQ(Join(whole.Picture()), Join(pieces.Picture()));
  RECT ink = whole.InkBox(kWhite);
  EXPECT_GE(ink.left, 3);
  EXPECT_LE(ink.right, 3 + Extent(whole.dc(), text));
}

// Each canvas has its own font object, so equality has to come from the font's description and not
// from a shared handle.
TEST(TextOut, DrawsTheSameOnEveryCall) {
  Canvas a(60, 20), b(60, 20);
  UseFont fa(a.dc(), -11), fb(b.dc(), -11);
  TextOutW(a.dc(), 2, 2, L"Systolic", 8);
  TextOutW(b.dc(), 2, 2, L"Systolic", 8);
  EXPECT_EQ(Join(a.Picture()), Join(b.Picture()));
}

// With an opaque background the text cell is filled: its box shows where the reference point
// put the text.
TEST(TextOut, ReferencePointOfEachAlignment) {
  struct Case {
    UINT align;
    const char* name;
  } cases[] = {
      {TA_LEFT | TA_TOP, "left top"},          {TA_CENTER | TA_TOP, "centre top"},
      {TA_RIGHT | TA_TOP, "right top"},        {TA_LEFT | TA_BASELINE, "left baseline"},
      {TA_CENTER | TA_BASELINE, "centre baseline"}, {TA_RIGHT | TA_BASELINE, "right baseline"},
      {TA_LEFT | TA_BOTTOM, "left bottom"},    {TA_CENTER | TA_BOTTOM, "centre bottom"},
      {TA_RIGHT | TA_BOTTOM, "right bottom"},
  };
  // The reference point is far enough from every edge of the 100 by 60 canvas for the cell to fit
  // whole in all nine alignments. A clipped cell would give a smaller ink box.
  const int x = 50, y = 30;
  for (const Case& k : cases) {
    Canvas c(100, 60);
    UseFont f(c.dc(), -13);
    SetBkColor(c.dc(), kBlue);
    SetTextAlign(c.dc(), k.align);
    TextOutW(c.dc(), x, y, L"Hg", 2);
    TEXTMETRICW tm = Metrics(c.dc());
    int cx = Extent(c.dc(), L"Hg");
    // TA_CENTER contains the bit of TA_RIGHT, so centre must be compared as a whole value and
    // tested first. With a plain bit test, right-aligned text would count as centred. Half of an
    // odd width rounds down: a width of 19 would put the left edge at 50 - 9 = 41.
    int left = (k.align & TA_CENTER) == TA_CENTER ? x - cx / 2 : (k.align & TA_RIGHT) ? x - cx : x;
    // TA_BASELINE contains the bit of TA_BOTTOM in the same way, so the order of these tests
    // matters too.
    int top = (k.align & TA_BASELINE) == TA_BASELINE ? y - tm.tmAscent : (k.align & TA_BOTTOM) ? y - tm.tmHeight : y;
    RECT expected{left, top, left + cx, top + tm.tmHeight};
    EXPECT_EQ(c.InkBox(kWhite), expected) << k.name;
    // The cell is the background colour where there is no ink, and there is ink in it.
    EXPECT_EQ(c.At(expected.left, expected.top), kBlue) << k.name;
    EXPECT_GT(c.CountNot(kBlue, expected.left, expected.top, expected.right, expected.bottom), 10) << k.name;
  }
}

// With TA_UPDATECP the coordinates passed to TextOutW are ignored. Each call starts at the current
// position and leaves it at the end of its run, so "cd" follows "ab" without the caller measuring
// anything. Only x moves, as the text is horizontal.
TEST(TextOut, UpdateCurrentPosition) {
  Canvas c(100, 20);
  UseFont f(c.dc(), -11);
  SetTextAlign(c.dc(), TA_UPDATECP);
  SetBkColor(c.dc(), kBlue);
  MoveToEx(c.dc(), 5, 3, nullptr);
  TextOutW(c.dc(), 0, 0, L"ab", 2);
  TextOutW(c.dc(), 0, 0, L"cd", 2);
  POINT p;
  GetCurrentPositionEx(c.dc(), &p);
  EXPECT_EQ(p.x, 5 + Extent(c.dc(), L"abcd"));
  EXPECT_EQ(p.y, 3);
  RECT ink = c.InkBox(kWhite);
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.top, 3);
}

TEST(ExtTextOut, OpaqueFillsTheRectangleWithoutText) {
  Canvas c(10, 6);
  SetBkMode(c.dc(), TRANSPARENT);  // ETO_OPAQUE fills whatever the mode
  SetBkColor(c.dc(), kRed);
  // Right and bottom are exclusive: columns 2 to 6 and rows 1 to 3 are filled, five by three
  // pixels.
  RECT r{2, 1, 7, 4};
  EXPECT_TRUE(ExtTextOutW(c.dc(), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
  EXPECT_EQ(Join(c.Picture()), Join({"..........", "..rrrrr...", "..rrrrr...", "..rrrrr...", "..........",
                                     ".........."}));
}

// The text starts at (5, 0), left of and above the rectangle, and is too long to end inside it. An
// ink box equal to the rectangle shows both that the fill reaches every edge and that no part of
// the text cell escapes.
TEST(ExtTextOut, ClippedStaysInTheRectangle) {
  Canvas c(80, 20);
  UseFont f(c.dc(), -13);
  SetBkColor(c.dc(), kBlue);
  RECT r{10, 2, 30, 12};
  ExtTextOutW(c.dc(), 5, 0, ETO_CLIPPED | ETO_OPAQUE, &r, L"Diastolic", 9, nullptr);
  EXPECT_EQ(c.InkBox(kWhite), r);
}

TEST(ExtTextOut, SpacingArrayPlacesEachCharacter) {
  Canvas spaced(60, 20), single(60, 20);
  UseFont f1(spaced.dc(), -11), f2(single.dc(), -11);
  // Each entry replaces the advance of its character, so it places the one after it: "b" lands at
  // 2 + 12 = 14 and "c" at 14 + 15 = 29. The last entry only moves the end of the run, so it has
  // no matching TextOutW call below.
  const INT dx[3] = {12, 15, 9};
  ExtTextOutW(spaced.dc(), 2, 2, 0, nullptr, L"abc", 3, dx);
  TextOutW(single.dc(), 2, 2, L"a", 1);
  TextOutW(single.dc(), 14, 2, L"b", 1);
  TextOutW(single.dc(), 29, 2, L"c", 1);
  EXPECT_EQ(Join(spaced.Picture()), Join(single.Picture()));
}

TEST(TextOut, EscapementTurnsTheBaseline) {
  Canvas c(40, 80);
  UseFont f(c.dc(), -13, FW_NORMAL, 900);  // 90 degrees: the text runs upwards
  SetBkMode(c.dc(), TRANSPARENT);
  SetTextAlign(c.dc(), TA_LEFT | TA_BASELINE);
  TextOutW(c.dc(), 20, 70, L"Pressure", 8);
  // The extent is measured along the baseline whatever the escapement. It therefore bounds the
  // text vertically here: the run starts at y = 70 and may climb to 70 - cx. The ascent now points
  // left of x = 20 and the descent right of it.
  int cx = Extent(c.dc(), L"Pressure");
  TEXTMETRICW tm = Metrics(c.dc());
  RECT ink = c.InkBox(kWhite);
  EXPECT_GT(ink.bottom - ink.top, ink.right - ink.left);
  EXPECT_GE(ink.left, 20 - tm.tmAscent);
  EXPECT_LE(ink.right, 20 + tm.tmDescent);
  EXPECT_GE(ink.top, 70 - cx);
  EXPECT_LE(ink.bottom, 70);
}

TEST(TextOut, UnderlinedFontDrawsALineAcrossTheExtent) {
  Canvas plain(60, 20), underlined(60, 20);
  UseFont f1(plain.dc(), -13), f2(underlined.dc(), -13, FW_NORMAL, 0, true);
  SetBkMode(plain.dc(), TRANSPARENT);
  SetBkMode(underlined.dc(), TRANSPARENT);
  TextOutW(plain.dc(), 2, 2, L"mean", 4);
  TextOutW(underlined.dc(), 2, 2, L"mean", 4);
  TEXTMETRICW tm = Metrics(underlined.dc());
  EXPECT_EQ(tm.tmUnderlined, 1);
  int cx = Extent(underlined.dc(), L"mean");
  // Some row below the baseline is solid text colour from the start to the end of the extent.
  bool found = false;
  // At this size the ascent is 12 and the height 15, so rows 14 to 16 are searched. The same row
  // must be blank in the plain picture, which proves that the solid row is the underline and not
  // ink of the letters; "mean" has no descenders to get in the way.
  for (int y = 2 + tm.tmAscent; y < 2 + tm.tmHeight && !found; ++y)
    found = underlined.CountNot(kBlack, 2, y, 2 + cx, y + 1) == 0 && plain.CountNot(kWhite, 0, y, 60, y + 1) == 0;
  EXPECT_TRUE(found) << Join(underlined.Picture());
}

// Text placed at the ends of the coordinate range, or spaced past them, draws what reaches the
// bitmap and nothing else: two spaces on an opaque blue background, underlined and struck out.
TEST(ExtTextOut, TextAtTheEndsOfTheCoordinateRangeDrawsWhatReachesTheBitmap) {
  // The sums in these cases do not fit in 32 bits. Two advances of kMax make a run of 4294967294;
  // right-aligned at kMax it starts at -2147483647, and centred on 0 it reaches 2147483647 to both
  // sides, so both bands cross the bitmap. Two advances of kMin make a right-aligned run start far
  // beyond kMax and come back only as far as kMax, so nothing is seen.
  constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    const char* name;
    int x, y;
    UINT align;
    // When empty, a null array is passed and the font's own advances apply.
    std::vector<INT> dx;
    bool bandInView;  // the background band crosses the bitmap's row 2
  } cases[] = {
      {"left-aligned at the right end", kMax, 0, TA_LEFT | TA_TOP, {}, false},
      {"right-aligned at the left end", kMin, 0, TA_RIGHT | TA_TOP, {}, false},
      {"top-aligned at the bottom end", 0, kMax, TA_LEFT | TA_TOP, {}, false},
      {"bottom-aligned at the top end", 0, kMin + 5, TA_LEFT | TA_BOTTOM, {}, false},
      {"spaced from the left end into view", kMin + 100, 0, TA_LEFT | TA_TOP, {kMax, kMax}, true},
      {"right-aligned, spaced back to the start", kMax, 0, TA_RIGHT | TA_TOP, {kMax, kMax}, true},
      {"centred, spaced across the range", 0, 0, TA_CENTER | TA_TOP, {kMax, kMax}, true},
      {"spaced backwards past the left end", kMax, 0, TA_RIGHT | TA_TOP, {kMin, kMin}, false},
  };
  for (const Case& k : cases) {
    Canvas c(23, 17);
    // UseFont has no strike-out option, so the font is built here, and it must be deselected and
    // deleted by hand before the canvas goes away.
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    std::wcscpy(lf.lfFaceName, L"MS Shell Dlg 2");
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(c.dc(), font);
    SetBkMode(c.dc(), OPAQUE);
    SetBkColor(c.dc(), kBlue);
    SetTextAlign(c.dc(), k.align);
    EXPECT_TRUE(ExtTextOutW(c.dc(), k.x, k.y, 0, nullptr, L"  ", 2, k.dx.empty() ? nullptr : k.dx.data())) << k.name;
    SelectObject(c.dc(), old);
    DeleteObject(font);
    // Spaces have no ink, so only the band and the two lines can show. Row 2 is expected to be
    // free of both lines and so blue over the full width. For a band out of view the whole bitmap
    // must still be white.
    if (k.bandInView)
      EXPECT_EQ(c.CountNot(kBlue, 0, 2, 23, 3), 0) << k.name << "\n" << Join(c.Picture());
    else
      EXPECT_EQ(c.CountNot(kWhite, 0, 0, 23, 17), 0) << k.name << "\n" << Join(c.Picture());
  }
  // The current position moves on by the run and stays at the range's end.
  Canvas c(23, 17);
  UseFont f(c.dc(), -11);
  const INT far[2] = {kMax, kMax};
  SetTextAlign(c.dc(), TA_UPDATECP);
  // Only 5 units are left before the end of the range, so the position has to stop at kMax instead
  // of wrapping round to a negative value.
  MoveToEx(c.dc(), kMax - 5, 0, nullptr);
  ExtTextOutW(c.dc(), 0, 0, 0, nullptr, L"ab", 2, far);
  POINT p{};
  GetCurrentPositionEx(c.dc(), &p);
  EXPECT_EQ(p.x, kMax);
  // With right alignment the run ends at the current position, which then moves left by the run's
  // width. The same advances therefore push it against the other end of the range.
  SetTextAlign(c.dc(), TA_UPDATECP | TA_RIGHT);
  MoveToEx(c.dc(), kMin + 5, 0, nullptr);
  ExtTextOutW(c.dc(), 0, 0, 0, nullptr, L"ab", 2, far);
  GetCurrentPositionEx(c.dc(), &p);
  EXPECT_EQ(p.x, kMin);
}

// ---- DrawTextW ---------------------------------------------------------------------------------

TEST(DrawText, CalcRectMeasures) {
  Canvas c(4, 4);
  UseFont f(c.dc(), -11);
  HDC dc = c.dc();
  int h = Metrics(dc).tmHeight;
  // Gives the width of the widest line. The expected widths come from the DC itself, so the font
  // has to be selected before the table below is built.
  auto wide = [&](std::initializer_list<const wchar_t*> texts) {
    int w = 0;
    for (const wchar_t* t : texts) w = std::max(w, Extent(dc, t));
    return w;
  };
  // The width comes from the text and not from the box: a short line shrinks the box, and a word
  // that cannot be broken widens it, as with the box of 5. In the word break case the box is one
  // pixel wider than "aaa bbb", so "ccc" moves down and the blank at the break is not counted.
  struct Case {
    const char* name;
    const wchar_t* text;
    UINT format;
    int boxWidth;
    int width, lines;
  } cases[] = {
      {"single line", L"Hello", DT_SINGLELINE, 200, wide({L"Hello"}), 1},
      {"line breaks", L"one\ntwo lines\r\nthree", 0, 200, wide({L"one", L"two lines", L"three"}), 3},
      {"single line ignores breaks", L"one\ntwo", DT_SINGLELINE, 200, Extent(dc, L"one\ntwo"), 1},
      {"word break at blanks", L"aaa bbb ccc", DT_WORDBREAK, wide({L"aaa bbb"}) + 1, wide({L"aaa bbb", L"ccc"}), 2},
      {"word break, a long word widens the box", L"abcdefgh xy", DT_WORDBREAK, 5, wide({L"abcdefgh", L"xy"}), 2},
      {"word break that fits", L"short", DT_WORDBREAK, 200, wide({L"short"}), 1},
      {"mnemonic prefix is removed", L"&File", DT_SINGLELINE, 200, wide({L"File"}), 1},
      {"double ampersand shows one", L"a&&b", DT_SINGLELINE, 200, wide({L"a&b"}), 1},
      {"no prefix keeps the ampersand", L"&File", DT_SINGLELINE | DT_NOPREFIX, 200, wide({L"&File"}), 1},
      {"empty text is one empty line", L"", 0, 200, 0, 1},
  };
  for (const Case& k : cases) {
    // The box is only 5 high, less than one line, to show that the height passed in has no effect.
    // With a line height of 13, three lines return 39 and move the bottom from 25 to 59.
    RECT r{10, 20, 10 + k.boxWidth, 25};
    int ret = DrawTextW(dc, k.text, -1, &r, k.format | DT_CALCRECT);
    EXPECT_EQ(ret, h * k.lines) << k.name;
    EXPECT_EQ(r.left, 10) << k.name;
    EXPECT_EQ(r.top, 20) << k.name;
    EXPECT_EQ(r.right, 10 + k.width) << k.name;
    EXPECT_EQ(r.bottom, 20 + h * k.lines) << k.name;
  }
  EXPECT_EQ(c.CountNot(kWhite, 0, 0, 4, 4), 0) << "DT_CALCRECT must not draw";
}

TEST(DrawText, PlacesASingleLine) {
  struct Case {
    const char* name;
    UINT format;
  } cases[] = {{"left top", DT_LEFT | DT_TOP},     {"centred", DT_CENTER | DT_VCENTER},
               {"right bottom", DT_RIGHT | DT_BOTTOM}, {"right centred", DT_RIGHT | DT_VCENTER},
               {"centre top", DT_CENTER}};
  // The box is 80 wide and 41 high. With a line height of 15, vertical centring puts the top at 10
  // + (41 - 15) / 2 = 23.
  const RECT box{10, 10, 90, 51};
  for (const Case& k : cases) {
    Canvas c(100, 60);
    UseFont f(c.dc(), -13);
    SetBkColor(c.dc(), kBlue);
    RECT r = box;
    int ret = DrawTextW(c.dc(), L"Mean", -1, &r, k.format | DT_SINGLELINE);
    int cx = Extent(c.dc(), L"Mean");
    int h = Metrics(c.dc()).tmHeight;
    int bw = box.right - box.left, bh = box.bottom - box.top;
    // Unlike the TA_ alignments, DT_CENTER and DT_RIGHT are separate bits, as are DT_VCENTER and
    // DT_BOTTOM, so plain bit tests are enough. DT_LEFT and DT_TOP are zero and remain as the last
    // choice.
    int left = (k.format & DT_CENTER) ? box.left + (bw - cx) / 2 : (k.format & DT_RIGHT) ? box.right - cx : box.left;
    int top = (k.format & DT_BOTTOM) ? box.bottom - h : (k.format & DT_VCENTER) ? box.top + (bh - h) / 2 : box.top;
    EXPECT_EQ(c.InkBox(kWhite), (RECT{left, top, left + cx, top + h})) << k.name;
    // For text moved down in the box, the return value runs from the top of the box to the bottom
    // of the text: 23 + 15 - 10 = 28 when centred and 41 at the bottom. Otherwise it is the line
    // height, 15.
    int expectedReturn = (k.format & (DT_VCENTER | DT_BOTTOM)) ? top + h - box.top : h;
    EXPECT_EQ(ret, expectedReturn) << k.name;
  }
}

TEST(DrawText, WrapsLinesOneBelowTheOther) {
  Canvas c(120, 60);
  UseFont f(c.dc(), -11);
  SetBkColor(c.dc(), kBlue);
  int h = Metrics(c.dc()).tmHeight;
  int w1 = Extent(c.dc(), L"left ventricle");
  // Two pixels wider than the first two words, so the third has to wrap and centring moves the
  // first line by exactly one pixel, from 5 to 6.
  RECT r{5, 5, 5 + w1 + 2, 55};
  EXPECT_EQ(DrawTextW(c.dc(), L"left ventricle pressure", -1, &r, DT_WORDBREAK | DT_CENTER), 2 * h);
  // Line 1 is "left ventricle" (the blank at the break is dropped), centred; line 2 is centred
  // below it.
  int x1 = 5 + (w1 + 2 - w1) / 2;
  EXPECT_EQ(c.InkBox(kWhite), (RECT{x1, 5, x1 + w1, 5 + 2 * h}));
  EXPECT_EQ(c.At(x1, 5), kBlue);
  int w2 = Extent(c.dc(), L"pressure");
  int x2 = 5 + (w1 + 2 - w2) / 2;
  EXPECT_EQ(c.At(x2, 5 + h), kBlue);
  EXPECT_EQ(c.At(x2 - 1, 5 + h), kWhite);
  EXPECT_EQ(c.At(x2 + w2, 5 + h), kWhite);
}

TEST(DrawText, EndEllipsisCutsWhatDoesNotFit) {
  Canvas drawn(100, 20), expected(100, 20);
  UseFont f1(drawn.dc(), -11), f2(expected.dc(), -11);
  SetBkMode(drawn.dc(), TRANSPARENT);
  SetBkMode(expected.dc(), TRANSPARENT);
  const std::wstring text = L"Systolic pressure maximum";
  const int width = 60;
  RECT r{2, 2, 2 + width, 18};
  DrawTextW(drawn.dc(), text.c_str(), -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS);
  // The longest beginning that fits together with "...".
  std::wstring shown;
  // Starts from all 25 characters and drops one at a time, so the first candidate that fits is the
  // longest. The dots are measured together with the text, because they have to fit in the 60
  // pixels too.
  for (size_t k = text.size(); k > 0; --k) {
    std::wstring t = text.substr(0, k) + L"...";
    if (Extent(expected.dc(), t.c_str()) <= width) {
      shown = t;
      break;
    }
  }
  // If not even one character fitted beside the dots, there would be nothing meaningful to compare
  // with.
  ASSERT_FALSE(shown.empty());
  TextOutW(expected.dc(), 2, 2, shown.c_str(), static_cast<int>(shown.size()));
  EXPECT_EQ(Join(drawn.Picture()), Join(expected.Picture()));
  EXPECT_LE(drawn.InkBox(kWhite).right, 2 + width);
}

// The same text is drawn in both passes and is much wider than the 30 pixel box. Ink beyond x = 40
// can therefore depend only on DT_NOCLIP.
TEST(DrawText, ClipsToTheRectangleUnlessAskedNotTo) {
  for (bool noclip : {false, true}) {
    Canvas c(120, 20);
    UseFont f(c.dc(), -13);
    RECT r{10, 2, 40, 18};
    DrawTextW(c.dc(), L"Heart rate variability", -1, &r, DT_SINGLELINE | (noclip ? DT_NOCLIP : 0));
    RECT ink = c.InkBox(kWhite);
    if (noclip)
      EXPECT_GT(ink.right, 40);
    else
      EXPECT_LE(ink.right, 40);
  }
}

// A box reaching the ends of the coordinate range lays its text out without overflowing: where
// the text lands in the bitmap it is what the same box cut just past the bitmap gives, and a
// box at the range's end leaves the bitmap as it was.
TEST(DrawText, BoxesAtTheEndsOfTheCoordinateRange) {
  constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
  struct Case {
    const char* name;
    RECT box;
    UINT format;
    RECT cut;  // empty: nothing shows
  } const cases[] = {
      {"right-aligned in a box from the left end", {kMin, 2, 40, 18}, DT_SINGLELINE | DT_RIGHT, {-100, 2, 40, 18}},
      {"at the bottom of a box from the top end", {2, kMin, 60, 20}, DT_SINGLELINE | DT_BOTTOM, {2, -100, 60, 20}},
      {"centred in the whole range", {kMin, kMin, kMax, kMax}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, {}},
      {"lines running past the bottom end", {0, kMax - 20, 60, kMax}, DT_NOCLIP, {}},
      {"wrapped in a box as wide as the range", {kMin, 0, kMax, 30}, DT_WORDBREAK | DT_CENTER, {}},
      {"ellipsis in a box as wide as the range", {kMin, 0, kMax, 30}, DT_SINGLELINE | DT_END_ELLIPSIS, {}},
  };
  for (const Case& k : cases) {
    Canvas far(60, 24), near(60, 24);
    UseFont f1(far.dc(), -11), f2(near.dc(), -11);
    RECT box = k.box;
    DrawTextW(far.dc(), L"Mean\narterial pressure", -1, &box, k.format);
    // The first two cases hang the text on the edge that lies in the bitmap, so moving the
    // opposite edge from kMin to -100 must not change the picture. The near canvas must have ink,
    // or two blank pictures would pass as equal. A zeroed cut selects the other branch, where the
    // far canvas has to stay white.
    if (k.cut.right > k.cut.left) {
      RECT cut = k.cut;
      DrawTextW(near.dc(), L"Mean\narterial pressure", -1, &cut, k.format);
      EXPECT_NE(near.CountNot(kWhite, 0, 0, 60, 24), 0) << k.name;
      EXPECT_EQ(Join(far.Picture()), Join(near.Picture())) << k.name;
    } else {
      EXPECT_EQ(far.CountNot(kWhite, 0, 0, 60, 24), 0) << k.name;
    }
  }
  // Measuring from the right end keeps the measured box's right edge there.
  Canvas c(10, 10);
  UseFont f(c.dc(), -11);
  // Both the text's width and its two lines are larger than the 3 units left, so the right and
  // bottom edges have to stop at kMax.
  RECT box{kMax - 3, kMax - 3, kMax, kMax};
  DrawTextW(c.dc(), L"Mean\narterial pressure", -1, &box, DT_CALCRECT);
  EXPECT_EQ(box.right, kMax);
  EXPECT_EQ(box.bottom, kMax);
}

// Text far longer than its box (a megabyte's title in a lane's column) is laid out and drawn in
// time linear in its length, and shows exactly what the box can show: the picture of the text
// cut to a few hundred characters, as long again as what fits.
TEST(DrawText, AMegabyteOfTextShowsWhatItsFirstCharactersShow) {
  // 1048576 characters without a blank, so word wrapping finds no place to break. The loop below
  // adds five characters at a time and stops at 1048580.
  const std::wstring word(1 << 20, L'x');
  std::wstring words;
  while (words.size() < (1u << 20)) words += L"lane ";
  struct Case {
    const char* name;
    const std::wstring* text;
    UINT format;
  } const cases[] = {
      {"one word cut with an ellipsis", &word, DT_SINGLELINE | DT_END_ELLIPSIS},
      {"one word wrapped and cut with an ellipsis", &word, DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX},
      {"one word clipped", &word, DT_SINGLELINE},
      {"one word beyond the box", &word, DT_SINGLELINE | DT_NOCLIP},
      {"words wrapped past the box's bottom", &words, DT_WORDBREAK | DT_END_ELLIPSIS},
      {"lines past the bitmap's bottom", &words, DT_WORDBREAK | DT_NOCLIP},
  };
  for (const Case& c : cases) {
    Canvas whole(100, 40), cut(100, 40);
    UseFont f1(whole.dc(), -11), f2(cut.dc(), -11);
    SetBkMode(whole.dc(), TRANSPARENT);
    SetBkMode(cut.dc(), TRANSPARENT);
    // The box is 60 by 28: two lines of 13 fit and a third is cut by its bottom edge. Each call
    // gets its own copy because DrawTextW takes the rectangle by non-const pointer.
    RECT r1{2, 2, 62, 30}, r2 = r1;
    DrawTextW(whole.dc(), c.text->c_str(), static_cast<int>(c.text->size()), &r1, c.format);
    // The 400 characters are 80 whole words of "lane ", many more than the few lines visible in
    // the bitmap's 40 rows.
    const std::wstring first = c.text->substr(0, 400);
    DrawTextW(cut.dc(), first.c_str(), static_cast<int>(first.size()), &r2, c.format);
    EXPECT_NE(cut.CountNot(kWhite, 0, 0, 100, 40), 0) << c.name;
    EXPECT_EQ(Join(whole.Picture()), Join(cut.Picture())) << c.name;
  }
  // A run as long, drawn with its reference point outside the bitmap and across it.
  for (int x : {-1000000, 2}) {
    Canvas whole(100, 20), cut(100, 20);
    UseFont f1(whole.dc(), -11), f2(cut.dc(), -11);
    ExtTextOutW(whole.dc(), x, 2, 0, nullptr, word.c_str(), static_cast<UINT>(word.size()), nullptr);
    // From a character just left of the bitmap: the run from there shows the same.
    const int skip = x < 0 ? (-x - 20) / Extent(cut.dc(), L"x") : 0;
    const int at = x + skip * Extent(cut.dc(), L"x");
    ExtTextOutW(cut.dc(), at, 2, 0, nullptr, word.c_str(), 200, nullptr);
    EXPECT_NE(cut.CountNot(kWhite, 0, 0, 100, 20), 0) << x;
    EXPECT_EQ(Join(whole.Picture()), Join(cut.Picture())) << x;
  }
}

// Compares "&File" with a plain "File" pixel by pixel. Differences may lie only under the "F",
// from the baseline down. If the ampersand took up any room, the letters after it would shift and
// differ outside that area.
TEST(DrawText, MnemonicIsUnderlined) {
  Canvas prefixed(60, 20), plain(60, 20);
  UseFont f1(prefixed.dc(), -13), f2(plain.dc(), -13);
  SetBkMode(prefixed.dc(), TRANSPARENT);
  SetBkMode(plain.dc(), TRANSPARENT);
  RECT r1{2, 2, 58, 18}, r2 = r1;
  DrawTextW(prefixed.dc(), L"&File", -1, &r1, DT_SINGLELINE);
  DrawTextW(plain.dc(), L"File", -1, &r2, DT_SINGLELINE | DT_NOPREFIX);
  TEXTMETRICW tm = Metrics(plain.dc());
  int fx = Extent(plain.dc(), L"F");
  pl::Surface a = prefixed.Snapshot(), b = plain.Snapshot();
  int differing = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x)
      if (Canvas::Pixel(a, x, y) != Canvas::Pixel(b, x, y)) {
        ++differing;
        EXPECT_GE(x, 2);
        EXPECT_LT(x, 2 + fx);
        EXPECT_GE(y, 2 + tm.tmAscent);
      }
  // Without this the test would also pass if no underline were drawn at all.
  EXPECT_GT(differing, 0);
}

}  // namespace
