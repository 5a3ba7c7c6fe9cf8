// GDI objects: handles, selection, deletion, live counts, SaveDC/RestoreDC, device caps.
#include <gtest/gtest.h>

#include <cwchar>

#include "tests/platform/gdi/gdi_test_util.h"

using gditest::Canvas;
using gditest::kBlack;
using gditest::kRed;

namespace {

// Pins down how GDI handles live and die, and what state a DC keeps. The first tests follow
// objects from creation through selection to deletion, using GetObjectType and the live counts to
// see whether a handle still names something. The later ones read objects back, save and restore
// DC state, and check the display's figures, fonts and colours. Live counts and the display DPI
// are shared by the whole process, so counts are compared with a baseline and the DPI is put back
// after use.
TEST(GdiObjects, CountsLiveObjectsByKind) {
  size_t all = pl::GetLiveGdiObjectCount();
  size_t pens = pl::GetLiveGdiObjectCount(OBJ_PEN);
  size_t memdcs = pl::GetLiveGdiObjectCount(OBJ_MEMDC);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kRed);
  HDC dc = CreateCompatibleDC(nullptr);
  // Pen, brush and DC make three: the 1 x 1 bitmap a new memory DC starts with adds nothing to the
  // count.
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), all + 3);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_PEN), pens + 1);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_MEMDC), memdcs + 1);
  // Stock and system objects are not counted.
  GetStockObject(BLACK_PEN);
  GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), all + 3);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), all);
}

TEST(GdiObjects, StaleHandlesFindNothing) {
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), 0u);
  // A second delete must fail instead of hitting whatever has taken the slot.
  EXPECT_FALSE(DeleteObject(pen));
  // The slot is reused with a new generation: the old handle stays dead.
  HPEN again = CreatePen(PS_SOLID, 1, kRed);
  EXPECT_NE(again, pen);
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_EQ(GetObjectType(again), OBJ_PEN);
  DeleteObject(again);
  // Handles of one kind are not taken for another.
  HDC dc = CreateCompatibleDC(nullptr);
  // A DC goes only through DeleteDC, and it cannot be selected as a drawing object.
  EXPECT_FALSE(DeleteObject(dc));
  EXPECT_EQ(SelectObject(dc, dc), nullptr);
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(0x12345)), 0u);
  DeleteDC(dc);
  EXPECT_FALSE(DeleteDC(dc));
}

TEST(GdiObjects, SelectReturnsThePreviousObject) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ defaultPen = GetCurrentObject(dc, OBJ_PEN);
  EXPECT_EQ(defaultPen, GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  HPEN pen = CreatePen(PS_DOT, 0, kRed);
  EXPECT_EQ(SelectObject(dc, pen), defaultPen);
  // Selecting the default back also frees the pen, so the DeleteObject below takes effect at once.
  EXPECT_EQ(SelectObject(dc, defaultPen), pen);
  DeleteObject(pen);
  DeleteDC(dc);
}

// Deleting a selected pen succeeds but only marks it: the handle stays valid and counted until the
// last DC holding it lets go.
TEST(GdiObjects, DeletingASelectedPenWaitsForItsRelease) {
  size_t before = pl::GetLiveGdiObjectCount(OBJ_PEN);
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HGDIOBJ old = SelectObject(dc, pen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);  // still alive while selected
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_PEN), before + 1);
  SelectObject(dc, old);
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_PEN), before);
  // Deleting the DC releases what it still holds.
  HBRUSH brush = CreateSolidBrush(kRed);
  // The brush is never selected out again, so DeleteDC has to be what ends it.
  SelectObject(dc, brush);
  DeleteObject(brush);
  DeleteDC(dc);
  EXPECT_EQ(GetObjectType(brush), 0u);
}

// Bitmaps follow a stricter rule than pens: a second DC cannot select one that is in use, and
// deleting it then fails instead of being postponed. The caller must select it out first and
// delete again.
TEST(GdiObjects, BitmapsLiveInOneMemoryDCAtATime) {
  HDC a = CreateCompatibleDC(nullptr);
  HDC b = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
  HGDIOBJ defaultBitmap = SelectObject(a, bmp);
  EXPECT_EQ(GetObjectType(defaultBitmap), OBJ_BITMAP);
  EXPECT_EQ(SelectObject(b, bmp), nullptr);
  EXPECT_FALSE(DeleteObject(bmp));  // refused while selected
  SelectObject(a, defaultBitmap);
  // The non-null result is the default bitmap that b held until now.
  EXPECT_NE(SelectObject(b, bmp), nullptr);
  SelectObject(b, defaultBitmap);
  EXPECT_TRUE(DeleteObject(bmp));
  // Window and screen DCs take no bitmap.
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP other = CreateCompatibleBitmap(screen, 2, 2);
  EXPECT_EQ(SelectObject(screen, other), nullptr);
  DeleteObject(other);
  DeleteDC(screen);
  DeleteDC(a);
  DeleteDC(b);
}

TEST(GdiObjects, GetObjectDescribesObjects) {
  HPEN pen = CreatePen(PS_DASH, 3, kRed);  // wide dashed pens become solid
  LOGPEN lp{};
  EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_SOLID));
  EXPECT_EQ(lp.lopnWidth.x, 3);
  EXPECT_EQ(lp.lopnColor, kRed);
  DeleteObject(pen);

  LOGFONTW in{};
  in.lfHeight = -13;
  in.lfWeight = FW_BOLD;
  in.lfEscapement = 900;
  wcscpy(in.lfFaceName, L"MS Shell Dlg 2");
  HFONT font = CreateFontIndirectW(&in);
  LOGFONTW out{};
  // A null buffer asks only for the size needed.
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(GetObjectW(font, sizeof out, &out), static_cast<int>(sizeof out));
  EXPECT_EQ(out.lfHeight, -13);
  EXPECT_EQ(out.lfEscapement, 900);
  EXPECT_STREQ(out.lfFaceName, L"MS Shell Dlg 2");
  DeleteObject(font);

  struct BitmapCase {
    int planes, bits;
    WORD expectBits;
    // Rows are padded to whole 16-bit words. Five pixels take 5 bits, so 2 bytes, at 1 bpp; 20
    // bytes at 32 bpp; and 15 bytes, padded to 16, at 24 bpp.
    LONG expectWidthBytes;
  } cases[] = {{1, 1, 1, 2}, {1, 32, 32, 20}, {1, 24, 24, 16}};
  for (const auto& c : cases) {
    HBITMAP bmp = CreateBitmap(5, 3, c.planes, c.bits, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 5);
    EXPECT_EQ(bm.bmHeight, 3);
    EXPECT_EQ(bm.bmBitsPixel, c.expectBits);
    EXPECT_EQ(bm.bmWidthBytes, c.expectWidthBytes) << c.bits << " bits";
    DeleteObject(bmp);
  }
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), nullptr);  // no 8-bit device bitmaps
}

// The format comes from the bitmap selected into the DC, not from the display the DC was made for.
// A colour bitmap for a memory DC must therefore be asked of the screen DC, or of a memory DC that
// already holds a colour bitmap.
TEST(GdiObjects, CompatibleBitmapsFollowTheDC) {
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAP bm{};
  HBITMAP colour = CreateCompatibleBitmap(screen, 3, 3);
  GetObjectW(colour, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  HBITMAP mono = CreateCompatibleBitmap(mem, 3, 3);  // the memory DC still holds its 1x1 mono bitmap
  GetObjectW(mono, sizeof bm, &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  HBITMAP empty = CreateCompatibleBitmap(screen, 0, 5);  // the shared 1 x 1 monochrome bitmap
  GetObjectW(empty, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteObject(colour);
  DeleteObject(mono);
  DeleteDC(mem);
  DeleteDC(screen);
}

TEST(GdiObjects, SaveAndRestoreDC) {
  Canvas c(4, 4);
  HDC dc = c.dc();
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  SetTextColor(dc, kRed);
  int first = SaveDC(dc);
  // Levels count from 1, and RestoreDC takes either such a level or a negative number relative to
  // the latest.
  EXPECT_EQ(first, 1);
  HGDIOBJ old = SelectObject(dc, red);
  SetTextColor(dc, kBlack);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
  SetViewportOrgEx(dc, 5, 6, nullptr);
  EXPECT_EQ(SaveDC(dc), 2);
  SetROP2(dc, R2_XORPEN);
  // Restoring level 1 drops level 2 as well.
  EXPECT_TRUE(RestoreDC(dc, first));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), old);
  EXPECT_EQ(GetTextColor(dc), kRed);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetTextAlign(dc), TA_LEFT | TA_TOP);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  POINT org;
  GetViewportOrgEx(dc, &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_FALSE(RestoreDC(dc, -1));  // nothing left
  EXPECT_FALSE(RestoreDC(dc, 3));
  // -1 restores the latest; the pen saved with it is kept alive until then.
  SaveDC(dc);
  // Level 1 now holds the old pen and level 2 will hold the red one. After the delete, only level
  // 2 keeps red alive. The first restore makes it current again, and the second brings back the
  // old pen, which releases red and destroys it.
  SelectObject(dc, red);
  SaveDC(dc);
  SelectObject(dc, old);
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_EQ(GetObjectType(red), OBJ_PEN);
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red);
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetObjectType(red), 0u);
}

TEST(GdiObjects, AttributeSettersRefuseBadValues) {
  Canvas c(1, 1);
  EXPECT_EQ(SetBkMode(c.dc(), 7), 0);
  // Valid operations run from 1 to 16, so 0 and 17 are the nearest values outside.
  EXPECT_EQ(SetROP2(c.dc(), 0), 0);
  EXPECT_EQ(SetROP2(c.dc(), 17), 0);
  EXPECT_EQ(SetStretchBltMode(c.dc(), 9), 0);
  EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);
  // Failure cannot be reported as 0 here, because 0 is the colour black.
  EXPECT_EQ(SetTextColor(nullptr, kRed), CLR_INVALID);
  EXPECT_EQ(GetMapMode(c.dc()), MM_TEXT);
  SIZE ext;
  EXPECT_TRUE(GetWindowExtEx(c.dc(), &ext));
  EXPECT_EQ(ext.cx, 1);
  EXPECT_TRUE(GetViewportExtEx(c.dc(), &ext));
  EXPECT_EQ(ext.cy, 1);
}

TEST(GdiObjects, DeviceCapsOfTheDisplay) {
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  // The millimetre sizes follow from the pixels and 96 DPI: 1920 / 96 * 25.4 = 508, and 1080 / 96
  // * 25.4 = 285.75, rounded to 286.
  struct Cap {
    int index, expected;
  } caps[] = {{LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {BITSPIXEL, 32}, {PLANES, 1},     {HORZRES, 1920},
              {VERTRES, 1080},  {HORZSIZE, 508},  {VERTSIZE, 286}, {TECHNOLOGY, DT_RASDISPLAY}};
  for (const Cap& c : caps) {
    EXPECT_EQ(GetDeviceCaps(screen, c.index), c.expected) << "index " << c.index;
    EXPECT_EQ(GetDeviceCaps(mem, c.index), c.expected) << "memory DC, index " << c.index;
  }
  EXPECT_EQ(CreateDCW(L"WINSPOOL", L"Printer", nullptr, nullptr), nullptr);
  DeleteDC(mem);
  DeleteDC(screen);
}

TEST(GdiObjects, TestsMaySetTheDpi) {
  pl::SetDisplayDpi(120, 144);
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 120);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 144);
  // The stock GUI font is 8 points at the vertical DPI.
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  // 8 * 144 / 72 = 16 pixels; at 96 DPI it is 10.67, rounded to 11. The minus sign means character
  // height rather than cell height.
  EXPECT_EQ(lf.lfHeight, -16);
  DeleteDC(screen);
  // Other tests expect 96 DPI. The checks above are EXPECTs, which do not leave the test, so this
  // reset runs even when one of them fails.
  pl::SetDisplayDpi(96, 96);
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -11);
}

TEST(GdiObjects, SystemColoursAndTheirBrushes) {
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(240, 240, 240));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(255, 255, 255));
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  // Both names stand for the same colour index, so one shared brush serves them.
  EXPECT_EQ(face, GetSysColorBrush(COLOR_3DFACE));
  LOGBRUSH lb{};
  GetObjectW(face, sizeof lb, &lb);
  EXPECT_EQ(lb.lbColor, RGB(240, 240, 240));
  EXPECT_TRUE(DeleteObject(face));  // harmless: system brushes stay
  EXPECT_EQ(GetObjectType(face), OBJ_BRUSH);
}

}  // namespace
