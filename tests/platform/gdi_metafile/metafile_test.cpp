// Metafiles: the same calls drawn directly and recorded then replayed give the same pixels;
// byte forms round-trip and refuse damage; the metafile DC answers as its reference device.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pl/automation_gdi.h"
#include "pl/gdiprint.h"
#include "tests/platform/gdi_pixels.h"

using gdipix::kBlack;
using gdipix::kBlue;
using gdipix::kRed;
using gdipix::kWhite;
using gdipix::MemDC;

namespace {

// The size in pixels of the recorded pictures. Record's frame and the playback rectangles are
// built from it, so a replay into a kW x kH rectangle runs at 1:1 and can be compared byte by
// byte.
constexpr int kW = 96, kH = 48;

// The frame (0.01 mm) that covers kW x kH pixels of the display.
RECT FrameFor(int w, int h) {
  // The frame is measured on the display because Record passes no reference DC, which makes the
  // display the metafile's reference device. For example, with a 285 mm, 1080 pixel high display,
  // 48 rows give 1266.67, rounded up to 1267. Converting back, 1267 * 1080 / 28500 is 48, while
  // 1266 would give only 47.
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  int hs = GetDeviceCaps(screen, HORZSIZE), vs = GetDeviceCaps(screen, VERTSIZE);
  int hr = GetDeviceCaps(screen, HORZRES), vr = GetDeviceCaps(screen, VERTRES);
  DeleteDC(screen);
  // Rounded up so that the integer arithmetic gives back w x h.
  return RECT{0, 0, (w * hs * 100 + hr - 1) / hr, (h * vs * 100 + vr - 1) / vr};
}

// Runs draw on a metafile DC and returns the finished metafile, which the caller must free with
// DeleteEnhMetaFile. Closing consumes the DC, so draw must not keep it. The null check is an
// EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
HENHMETAFILE Record(const std::function<void(HDC)>& draw) {
  RECT frame = FrameFor(kW, kH);
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  EXPECT_NE(mdc, nullptr);
  draw(mdc);
  return CloseEnhMetaFile(mdc);
}

// Flattens a DC's pixels into one string so that two pictures can be compared with a single
// EXPECT_EQ. The width and height are not part of the string, so compare only DCs of equal size.
std::string Pixels(const MemDC& m) {
  pl::Surface s;
  pl::CopyDCPixels(m.dc(), &s);
  return std::string(s.pixels.begin(), s.pixels.end());
}

// A named drawing that a test runs more than once, on a memory DC and on a metafile DC. It must
// therefore draw the same each time and delete the GDI objects it creates, because Replay compares
// the live object count before and after.
struct DrawCase {
  const char* name;
  std::function<void(HDC)> draw;
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }
class Replay : public testing::TestWithParam<DrawCase> {};

// Draws directly for the reference picture, then sends one recording through four routes (played
// in place, played at an offset, rebuilt from its bytes, converted to a Windows metafile) and
// compares each result with that reference.
TEST_P(Replay, EqualsTheSameCallsDrawnDirectly) {
  const DrawCase& c = GetParam();
  // Taken before the inner block opens and compared after it closes, so the MemDCs declared inside
  // have already gone out of scope at the second count.
  size_t objects = pl::GetLiveGdiObjectCount();
  {
  MemDC direct(kW, kH, kWhite), played(kW, kH, kWhite);
  c.draw(direct.dc());
  HENHMETAFILE emf = Record(c.draw);
  ASSERT_NE(emf, nullptr);
  RECT all{0, 0, kW, kH};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc(), emf, &all));
  EXPECT_EQ(Pixels(played), Pixels(direct)) << c.name;
  // Replayed at an offset, the same picture lands there; the DC's own state is left as it was.
  MemDC shifted(kW + 10, kH + 6, kWhite);
  // None of the drawings sets blue as the text colour, while fills_text_and_clip sets black. A
  // replay that failed to put the DC's state back would show up in the check below.
  SetTextColor(shifted.dc(), kBlue);
  RECT moved{10, 6, 10 + kW, 6 + kH};
  ASSERT_TRUE(PlayEnhMetaFile(shifted.dc(), emf, &moved));
  EXPECT_EQ(GetTextColor(shifted.dc()), kBlue);
  // Samples every third pixel in both directions. The ASSERT ends the test at the first mismatch
  // rather than reporting hundreds of them.
  for (int y = 0; y < kH; y += 3)
    for (int x = 0; x < kW; x += 3) ASSERT_EQ(shifted.At(x + 10, y + 6), direct.At(x, y)) << c.name << " " << x << "," << y;

  // Through the byte form and a Windows metafile, still the same.
  UINT n = GetEnhMetaFileBits(emf, 0, nullptr);
  // The call with a null buffer returns the size needed; the second call must then fill exactly
  // that many bytes.
  std::vector<BYTE> bytes(n);
  ASSERT_EQ(GetEnhMetaFileBits(emf, n, bytes.data()), n);
  HENHMETAFILE copy = SetEnhMetaFileBits(n, bytes.data());
  ASSERT_NE(copy, nullptr);
  MemDC again(kW, kH, kWhite);
  PlayEnhMetaFile(again.dc(), copy, &all);
  EXPECT_EQ(Pixels(again), Pixels(direct));
  // Same pattern of size first and data second, but the records are converted to the Windows
  // metafile form.
  UINT wn = GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr);
  std::vector<BYTE> wbytes(wn);
  GetWinMetaFileBits(emf, wn, wbytes.data(), MM_ANISOTROPIC, nullptr);
  HMETAFILE wmf = SetMetaFileBitsEx(wn, wbytes.data());
  ASSERT_NE(wmf, nullptr);
  MemDC old(kW, kH, kWhite);
  // PlayMetaFile takes no destination rectangle, so the picture has to come out at its recorded
  // size under the DC's default mapping.
  ASSERT_TRUE(PlayMetaFile(old.dc(), wmf));
  EXPECT_EQ(Pixels(old), Pixels(direct));
  EXPECT_EQ(SetMetaFileBitsEx(n, bytes.data()), nullptr) << "an enhanced metafile's bytes are not a Windows one's";

  DeleteMetaFile(wmf);
  DeleteEnhMetaFile(copy);
  DeleteEnhMetaFile(emf);
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), objects) << "replay frees what it made";
}

// Runs f with a new pen selected. The old pen goes back before the delete, since a pen still
// selected into a DC must not be deleted. On a metafile DC the creation, selection and deletion
// are part of what is recorded.
void WithPen(HDC dc, int style, int width, COLORREF c, const std::function<void()>& f) {
  HPEN p = CreatePen(style, width, c);
  HGDIOBJ old = SelectObject(dc, p);
  f();
  SelectObject(dc, old);
  DeleteObject(p);
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, Replay,
    testing::Values(
        DrawCase{"lines_and_pens",
                 [](HDC dc) {
                   WithPen(dc, PS_DOT, 1, kRed, [&] {
                     MoveToEx(dc, 2, 2, nullptr);
                     LineTo(dc, 90, 40);
                   });
                   // The four points make three joined segments, so the thick pen's joins and ends
                   // are compared as well as its straight parts.
                   WithPen(dc, PS_SOLID, 4, kBlue, [&] {
                     POINT p[4] = {{5, 40}, {30, 5}, {60, 40}, {92, 5}};
                     Polyline(dc, p, 4);
                   });
                   // R2_NOT inverts what is already there and ignores the pen's colour, so the
                   // result depends on the earlier lines having been replayed first. The mode is
                   // still set when the drawing ends.
                   SetROP2(dc, R2_NOT);
                   POINT seg[4] = {{10, 0}, {10, 47}, {12, 0}, {12, 47}};
                   // Splits seg into two separate lines of two points each, at x = 10 and x = 12,
                   // with no line joining them.
                   DWORD counts[2] = {2, 2};
                   PolyPolyline(dc, seg, counts, 2);
                 }},
        DrawCase{"fills_text_and_clip",
                 [](HDC dc) {
                   // A hatch is laid out from the brush origin. When the picture is replayed at
                   // (10, 6), the pattern has to move with it or the shifted comparison fails.
                   HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, kRed);
                   RECT r{4, 4, 60, 30};
                   FillRect(dc, &r, hatch);
                   DeleteObject(hatch);
                   HRGN clip = CreateEllipticRgn(20, 0, 90, 48);
                   // The DC takes a copy of the region, so the handle can be deleted straight
                   // away. The polygon below is cut by the ellipse.
                   SelectClipRgn(dc, clip);
                   DeleteObject(clip);
                   HBRUSH blue = CreateSolidBrush(kBlue);
                   HGDIOBJ old = SelectObject(dc, blue);
                   POINT tri[3] = {{0, 47}, {95, 47}, {48, 10}};
                   Polygon(dc, tri, 3);
                   SelectObject(dc, old);
                   DeleteObject(blue);
                   // Removes the clip, so that the text below is drawn whole.
                   SelectClipRgn(dc, nullptr);
                   SetBkMode(dc, TRANSPARENT);
                   SetTextColor(dc, kBlack);
                   TextOutW(dc, 3, 30, L"Pa 120/80", 9);
                   RECT box{50, 2, 95, 20};
                   DrawTextW(dc, L"mmHg", -1, &box, DT_RIGHT | DT_SINGLELINE);
                 }},
        DrawCase{"state_mapping_and_blits",
                 [](HDC dc) {
                   // The mapping set below is undone by RestoreDC, so the blits that follow use
                   // plain pixel coordinates again.
                   int saved = SaveDC(dc);
                   SetMapMode(dc, MM_ANISOTROPIC);
                   SetWindowExtEx(dc, 10, 10, nullptr);
                   SetViewportExtEx(dc, 20, 15, nullptr);
                   SetViewportOrgEx(dc, 4, 2, nullptr);
                   // The scale is 20/10 = 2 across and 15/10 = 1.5 down, with the origin at (4,
                   // 2), so this rectangle covers device (4, 2) to (10, 5).
                   Rectangle(dc, 0, 0, 3, 2);
                   Ellipse(dc, 3, 0, 7, 3);
                   RestoreDC(dc, saved);
                   // The source DC is gone once the lambda returns, so the metafile has to hold
                   // the pixels themselves. The single blue pixel off the centre would reveal a
                   // flipped or displaced copy.
                   MemDC src(8, 8, kRed);
                   SetPixel(src.dc(), 1, 1, kBlue);
                   BitBlt(dc, 60, 4, 8, 8, src.dc(), 0, 0, SRCCOPY);
                   StretchBlt(dc, 70, 4, 16, 16, src.dc(), 0, 0, 8, 8, SRCINVERT);
                   // A constant alpha of 100 out of 255, about 39 percent source. The last field
                   // is 0, so no alpha is read from the source's pixels.
                   BLENDFUNCTION bf{AC_SRC_OVER, 0, 100, 0};
                   AlphaBlend(dc, 60, 24, 8, 8, src.dc(), 0, 0, 8, 8, bf);
                   HBRUSH brush = CreateSolidBrush(RGB(0, 200, 0));
                   HGDIOBJ old = SelectObject(dc, brush);
                   // Combines the brush with the destination by XOR, so the result also depends on
                   // what lies underneath.
                   PatBlt(dc, 40, 30, 10, 10, PATINVERT);
                   SelectObject(dc, old);
                   DeleteObject(brush);
                   RECT focus{2, 36, 30, 46};
                   // The focus rectangle is drawn by XOR, so a replay that drew it twice would
                   // erase it.
                   DrawFocusRect(dc, &focus);
                 }},
        DrawCase{"mask_blt",
                 [](HDC dc) {
                   // A checkered mask: the source where it is 1, the destination inverted where 0.
                   MemDC src(12, 12, kRed);
                   SetPixel(src.dc(), 2, 2, kBlue);
                   // No initial bits are given, so the contents are undefined until the BLACKNESS
                   // fill below sets them all to 0.
                   HBITMAP mask = CreateBitmap(12, 12, 1, 1, nullptr);
                   HDC maskDC = CreateCompatibleDC(nullptr);
                   HGDIOBJ old = SelectObject(maskDC, mask);
                   PatBlt(maskDC, 0, 0, 12, 12, BLACKNESS);
                   // Builds 3 x 3 squares. For y = 4, 4 / 3 is 1, so x starts at 3 and the runs of
                   // ones are 3 to 5 and 9 to 11; for y = 0 to 2 they start at 0.
                   for (int y = 0; y < 12; ++y)
                     for (int x = (y / 3) % 2 * 3; x < 12; x += 6) PatBlt(maskDC, x, y, 3, 1, WHITENESS);
                   // The mask is taken out of its DC before use, because MaskBlt receives the
                   // bitmap handle itself and the bitmap is deleted separately later.
                   SelectObject(maskDC, old);
                   DeleteDC(maskDC);
                   HBRUSH blue = CreateSolidBrush(kBlue);
                   HGDIOBJ oldBrush = SelectObject(dc, blue);
                   // Paints a blue background under the whole area of the first MaskBlt, (20, 10)
                   // to (32, 22), so the inverted squares start from a colour other than the
                   // initial white.
                   PatBlt(dc, 0, 0, 40, 30, PATCOPY);
                   SelectObject(dc, oldBrush);
                   DeleteObject(blue);
                   MaskBlt(dc, 20, 10, 12, 12, src.dc(), 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, DSTINVERT));
                   // Without a source: the pattern where the mask is 1, the destination kept where 0.
                   MaskBlt(dc, 60, 10, 12, 12, nullptr, 0, 0, mask, 0, 0, MAKEROP4(PATCOPY, 0x00AA0029));
                   DeleteObject(mask);
                 }}),
    [](const testing::TestParamInfo<DrawCase>& i) { return std::string(i.param.name); });

// Into a rectangle of twice the recorded size the calls are made through a doubled mapping:
// the picture equals the same calls drawn directly under MM_ANISOTROPIC 1:2, so lines, pen
// widths and text come out at twice their size (not stretched pixels).
class ScaledReplay : public testing::TestWithParam<DrawCase> {};

// The reference comes from running the drawing under a 1:2 mapping, the other picture from playing
// a recording made at normal size into a doubled rectangle.
TEST_P(ScaledReplay, EqualsTheCallsDrawnUnderADoubledMapping) {
  const DrawCase& c = GetParam();
  MemDC direct(2 * kW, 2 * kH, kWhite), played(2 * kW, 2 * kH, kWhite);
  // The mode has to be set before the extents, which are ignored in MM_TEXT.
  SetMapMode(direct.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(direct.dc(), 1, 1, nullptr);
  SetViewportExtEx(direct.dc(), 2, 2, nullptr);
  c.draw(direct.dc());
  HENHMETAFILE emf = Record(c.draw);
  ASSERT_NE(emf, nullptr);
  RECT twice{0, 0, 2 * kW, 2 * kH};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc(), emf, &twice));
  EXPECT_EQ(Pixels(played), Pixels(direct)) << c.name;
  EXPECT_EQ(GetMapMode(played.dc()), MM_TEXT) << "the target's mapping is left as it was";
  DeleteEnhMetaFile(emf);
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, ScaledReplay,
    testing::Values(
        DrawCase{"text_and_shapes",
                 [](HDC dc) {
                   LOGFONTW lf{};
                   // A negative height gives the em size in logical units, so the text must come
                   // out with a 22 pixel em in both pictures.
                   lf.lfHeight = -11;
                   HFONT font = CreateFontIndirectW(&lf);
                   HGDIOBJ oldFont = SelectObject(dc, font);
                   SetBkMode(dc, TRANSPARENT);
                   TextOutW(dc, 3, 2, L"Pa 120/80", 9);
                   RECT box{40, 30, 95, 46};
                   DrawTextW(dc, L"mmHg", -1, &box, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
                   SelectObject(dc, oldFont);
                   DeleteObject(font);
                   HBRUSH red = CreateSolidBrush(kRed);
                   HGDIOBJ old = SelectObject(dc, red);
                   Ellipse(dc, 50, 4, 80, 26);
                   RoundRect(dc, 4, 20, 36, 44, 8, 8);
                   SelectObject(dc, old);
                   DeleteObject(red);
                   // The rectangle is in logical units and doubles to 180 x 80 pixels. The star
                   // reaches down to y = 46, so its lower points are cut off at 40. A region given
                   // to SelectClipRgn is in device units and would not double in the direct
                   // drawing.
                   IntersectClipRect(dc, 0, 0, 90, 40);
                   WithPen(dc, PS_SOLID, 3, kBlue, [&] {
                     POINT star[5] = {{60, 46}, {70, 28}, {80, 46}, {58, 34}, {82, 34}};
                     Polyline(dc, star, 5);
                   });
                 }},
        DrawCase{"dashes_and_rop", [](HDC dc) {
                   // A pen of width 0 stays one pixel wide under any scale, so here only the
                   // line's end points double.
                   WithPen(dc, PS_DASH, 0, kRed, [&] {
                     MoveToEx(dc, 2, 2, nullptr);
                     LineTo(dc, 90, 40);
                   });
                   SetROP2(dc, R2_NOT);
                   Rectangle(dc, 10, 10, 40, 30);
                 }}),
    [](const testing::TestParamInfo<DrawCase>& i) { return std::string(i.param.name); });

// Enhanced metafiles on disk: written whole when closed or copied (no temporary file left), read
// back with the byte form's checks.
// Viewport and brush origins recorded near the ends of the 32-bit range, replayed at an offset
// (and at twice the size) that would carry them past it: they stay at the range's end, and the
// hatch after them is laid from there, as the same fill drawn directly with those origins.
TEST(MetafileReplay, OriginsMovedPastTheRangeStayAtItsEnd) {
  HENHMETAFILE emf = Record([](HDC dc) {
    // Playing at an offset moves this origin too, for example INT_MAX - 4 + 7, which is past the
    // range. The next call sets it back to 0, so the fill is affected only by the brush origin.
    SetViewportOrgEx(dc, INT_MAX - 4, INT_MIN + 4, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetBrushOrgEx(dc, INT_MIN + 3, INT_MAX - 3, nullptr);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, kBlue);
    RECT all{0, 0, kW, kH};
    FillRect(dc, &all, hatch);
    DeleteObject(hatch);
  });
  ASSERT_NE(emf, nullptr);
  struct Case {
    const char* name;
    RECT into;  // where the picture is played
  };
  const Case cases[] = {
      {"moved_left_and_down", {-10, 6, -10 + kW, 6 + kH}},
      {"moved_right_and_up", {7, -5, 7 + kW, -5 + kH}},
      {"twice_the_size", {-10, 6, -10 + 2 * kW, 6 + 2 * kH}},
  };
  for (const Case& c : cases) {
    MemDC played(2 * kW, 2 * kH, kWhite), direct(2 * kW, 2 * kH, kWhite);
    ASSERT_TRUE(PlayEnhMetaFile(played.dc(), emf, &c.into)) << c.name;
    // Moved left (or scaled up) the brush origin's x passes INT_MIN; moved down its y passes INT_MAX.
    const bool scaled = c.into.right - c.into.left != kW;
    // The sum is evaluated only when it cannot overflow, which would be undefined for a signed
    // int. With left = 7 it is INT_MIN + 10; with left = -10 the true value is below the range and
    // INT_MIN is used. Shifts of -1 or -2 would still fit in the range, so a new case must move
    // left by at least 3 for this shortcut to hold.
    const int bx = scaled || c.into.left < 0 ? INT_MIN : INT_MIN + 3 + c.into.left;
    // The mirror of the line above: top = -5 gives INT_MAX - 8, top = 6 gives INT_MAX. A downward
    // move must likewise be at least 3.
    const int by = scaled || c.into.top > 0 ? INT_MAX : INT_MAX - 3 + c.into.top;
    SetBrushOrgEx(direct.dc(), bx, by, nullptr);
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, kBlue);
    FillRect(direct.dc(), &c.into, hatch);
    DeleteObject(hatch);
    EXPECT_EQ(Pixels(played), Pixels(direct)) << c.name;
  }
  DeleteEnhMetaFile(emf);
}

TEST(MetafileFiles, WrittenWholeAndReadBack) {
  auto draw = [](HDC dc) {
    HBRUSH red = CreateSolidBrush(kRed);
    HGDIOBJ old = SelectObject(dc, red);
    Ellipse(dc, 4, 4, 60, 40);
    SelectObject(dc, old);
    DeleteObject(red);
    TextOutW(dc, 10, 12, L"120/80", 6);
  };
  MemDC direct(kW, kH, kWhite);
  draw(direct.dc());
  RECT frame = FrameFor(kW, kH);
  // Removes a file left by an earlier run, which would otherwise make the check before closing
  // fail.
  std::remove("drawn.emf");
  HDC mdc = CreateEnhMetaFileW(nullptr, L"drawn.emf", &frame, nullptr);
  ASSERT_NE(mdc, nullptr);
  draw(mdc);
  EXPECT_FALSE(std::ifstream("drawn.emf").good()) << "nothing is written before the metafile is closed";
  HENHMETAFILE closed = CloseEnhMetaFile(mdc);
  ASSERT_NE(closed, nullptr);
  EXPECT_FALSE(std::ifstream("drawn.emf.part").good()) << "no temporary file is left";
  // Writes a second file and returns a handle of its own, which stays usable after the first one
  // is deleted below.
  HENHMETAFILE copy = CopyEnhMetaFileW(closed, L"copy.emf");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(DeleteEnhMetaFile(closed));
  EXPECT_TRUE(std::ifstream("drawn.emf").good()) << "deleting the handle keeps the file";
  RECT all{0, 0, kW, kH};
  for (const wchar_t* name : {L"drawn.emf", L"copy.emf"}) {
    HENHMETAFILE read = GetEnhMetaFileW(name);
    ASSERT_NE(read, nullptr);
    MemDC played(kW, kH, kWhite);
    ASSERT_TRUE(PlayEnhMetaFile(played.dc(), read, &all));
    EXPECT_EQ(Pixels(played), Pixels(direct));
    DeleteEnhMetaFile(read);
  }
  DeleteEnhMetaFile(copy);

  // Damaged, missing and unwritable files.
  std::ifstream in("drawn.emf", std::ios::binary);
  // The extra parentheses around the first iterator keep this line from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Bad {
    const char* name;
    std::string content;  // written to bad.emf first (empty: no file)
    DWORD error;
  };
  const Bad cases[] = {
      {"cut_short", bytes.substr(0, bytes.size() - 5), ERROR_INVALID_DATA},
      {"not_a_metafile", "hello, world", ERROR_INVALID_DATA},
      {"one_byte", " ", ERROR_INVALID_DATA},
      {"missing", "", ERROR_FILE_NOT_FOUND},
  };
  for (const Bad& c : cases) {
    // The previous case's file has to go, above all for "missing", which writes nothing and
    // expects no file to be found.
    std::remove("bad.emf");
    // The temporary stream is destroyed at the end of the statement, so the content is flushed and
    // closed before the file is read.
    if (!c.content.empty()) std::ofstream("bad.emf", std::ios::binary) << c.content;
    // Cleared so that an error code left by the previous case cannot satisfy the check, since
    // several cases expect the same one.
    SetLastError(0);
    EXPECT_EQ(GetEnhMetaFileW(L"bad.emf"), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // Creation succeeds even though the folder does not exist, because the file is written only at
  // closing. The failure therefore appears there, as a null handle.
  HDC lost = CreateEnhMetaFileW(nullptr, L"no/such/folder/x.emf", &frame, nullptr);
  ASSERT_NE(lost, nullptr);
  SetLastError(0);
  EXPECT_EQ(CloseEnhMetaFile(lost), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
}

TEST(MetafileDC, AnswersAsItsReferenceDeviceAndDrawsNothing) {
  // The printer list is shared by the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  std::vector<pl::PrinterInfo> saved = pl::GetPrinters();
  pl::PrinterInfo p;
  p.name = L"Test 300";
  p.dpiX = p.dpiY = 300;
  // The page is in device pixels: 2550 / 300 is 8.5 inches wide and 3300 / 300 is 11 inches high.
  p.pageWidth = 2550;
  p.pageHeight = 3300;
  pl::SetPrinters({p});
  HDC printer = CreateDCW(nullptr, L"Test 300", nullptr, nullptr);
  ASSERT_NE(printer, nullptr);
  // In units of 0.01 mm, so 100 mm by 50 mm.
  RECT frame{0, 0, 10000, 5000};
  HDC mdc = CreateEnhMetaFileW(printer, nullptr, &frame, nullptr);
  EXPECT_EQ(GetDeviceCaps(mdc, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(mdc, HORZRES), 2550);
  EXPECT_EQ(GetDeviceCaps(mdc, TECHNOLOGY), DT_RASPRINTER);
  // A metafile DC records calls and has no pixels to read back.
  EXPECT_EQ(GetPixel(mdc, 1, 1), CLR_INVALID);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  ENHMETAHEADER h{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
  EXPECT_EQ(h.rclFrame.right, 10000);
  EXPECT_EQ(h.rclFrame.bottom, 5000);
  // 100 mm at 300 DPI.
  EXPECT_EQ(h.szlDevice.cx, 10000 * 2550 / (GetDeviceCaps(printer, HORZSIZE) * 100));
  EXPECT_EQ(GetObjectType(emf), OBJ_ENHMETAFILE);
  EXPECT_TRUE(DeleteEnhMetaFile(emf));
  // The handle is no longer valid after the first delete, and a second one must report failure.
  EXPECT_FALSE(DeleteEnhMetaFile(emf));
  EXPECT_EQ(CloseEnhMetaFile(printer), nullptr) << "not a metafile DC";
  DeleteDC(printer);
  pl::SetPrinters(saved);
}

TEST(MetafileBytes, DamageIsRefused) {
  HENHMETAFILE emf = Record([](HDC dc) {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 10, 10);
    TextOutW(dc, 0, 0, L"x", 1);
  });
  std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
  DeleteEnhMetaFile(emf);
  struct Damage {
    const char* name;
    std::function<void(std::vector<BYTE>&)> apply;
  };
  // The byte offsets used in these cases are tied to the layout of the byte form. If that layout
  // changes, they must change too, or a case will damage a different field from the one it names.
  const Damage cases[] = {
      {"cut_in_the_header", [](std::vector<BYTE>& b) { b.erase(b.begin() + 20, b.end()); }},
      {"cut_in_a_record", [](std::vector<BYTE>& b) { b.erase(b.end() - 3, b.end()); }},
      {"bytes_after_the_end", [](std::vector<BYTE>& b) { b.push_back(0); }},
      {"bad_magic", [](std::vector<BYTE>& b) { b[0] = 'X'; }},
      {"record_count_too_large", [](std::vector<BYTE>& b) { std::memset(b.data() + 40, 0xFF, 4); }},
      {"unknown_record", [](std::vector<BYTE>& b) { std::memset(b.data() + 44, 0x7F, 4); }},
      {"empty", [](std::vector<BYTE>& b) { b.clear(); }},
  };
  for (const Damage& d : cases) {
    // Each case damages a fresh copy, so the changes do not add up from one case to the next.
    std::vector<BYTE> b = bytes;
    d.apply(b);
    SetLastError(0);
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(b.size()), b.data()), nullptr) << d.name;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA) << d.name;
  }
}

TEST(MetafilePictures, RenderAndWriteFiles) {
  HENHMETAFILE emf = Record([](HDC dc) {
    HBRUSH red = CreateSolidBrush(kRed);
    RECT r{10, 10, 30, 20};
    FillRect(dc, &r, red);
    DeleteObject(red);
  });
  pl::Surface s;
  ASSERT_TRUE(pl::automation::RenderMetaFile(emf, &s));
  // The surface's size is worked out from the metafile's frame, so this also depends on FrameFor
  // rounding up.
  EXPECT_EQ(s.width, kW);
  EXPECT_EQ(s.height, kH);
  // Pixel (20, 15) lies inside the red rectangle. Its offset is (15 * 96 + 20) * 3 = 4380, as rows
  // follow each other without padding and a pixel takes three bytes in red, green, blue order.
  const uint8_t* p = s.pixels.data() + (static_cast<size_t>(15) * s.width + 20) * 3;
  EXPECT_EQ(RGB(p[0], p[1], p[2]), kRed);
  ASSERT_TRUE(pl::automation::WriteMetaFilePng(emf, L"picture.png"));
  pl::Surface back;
  ASSERT_TRUE(pl::ReadPngFile(L"picture.png", &back));
  // PNG is lossless, so the pixels must come back identical. For the SVG and PDF files below only
  // the success of writing is checked.
  EXPECT_EQ(back.pixels, s.pixels);
  EXPECT_TRUE(pl::automation::WriteMetaFileSvg(emf, L"picture.svg"));
  EXPECT_TRUE(pl::automation::WriteMetaFilePdf(emf, L"picture.pdf"));
  std::wstring error;
  EXPECT_FALSE(pl::automation::WriteMetaFilePdf(emf, L"/no/such/folder/picture.pdf", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(pl::automation::RenderMetaFile(nullptr, &s, &error));
  DeleteEnhMetaFile(emf);
}

}  // namespace
