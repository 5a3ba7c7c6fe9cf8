// The framework's device contexts and GDI objects, and a framework window that paints, takes a
// click, paints again and is captured to PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "owl/dc.h"
#include "owl/gdiobjec.h"
#include "owl/window.h"
#include "pl/automation.h"
#include "support/test_env.h"
#include "tests/platform/gdi/gdi_test_util.h"

using gditest::Canvas;
using gditest::kBlue;
using gditest::kRed;
using gditest::kWhite;

namespace {

// Exercises the owl wrappers over GDI, then a whole window from creation to a captured PNG.
// Wrappers own the handles they create, so several tests put them in an inner scope and check
// afterwards that the live object count is back at its baseline. The window test drives
// ClickWindow through the message loop: a click is recorded and invalidates the window, the next
// RunUntilIdle paints it, and the capture functions read the resulting pixels. Declaration order
// matters throughout, because a wrapper must not be destroyed while a DC still holds its object.
TEST(OwlGdi, ObjectsAreDeletedWithTheirWrappers) {
  size_t before = pl::GetLiveGdiObjectCount();
  {
    owl::TPen pen(owl::TColor::LtRed, 2, PS_SOLID);
    owl::TBrush brush(owl::TColor(1, 2, 3));
    owl::TFont font(L"MS Shell Dlg 2", -11);
    owl::TBitmap bitmap(4, 3, 1, 32);
    EXPECT_EQ(pl::GetLiveGdiObjectCount(), before + 4);
    LOGPEN lp{};
    ASSERT_TRUE(pen.GetObject(lp));
    EXPECT_EQ(lp.lopnWidth.x, 2);
    EXPECT_EQ(lp.lopnColor, kRed);
    EXPECT_EQ(bitmap.Size(), owl::TSize(4, 3));
    EXPECT_EQ(bitmap.BitsPixel(), 32);
    // Copies are new objects like their source.
    owl::TPen copy(pen);
    EXPECT_NE(copy.GetHandle(), pen.GetHandle());
    EXPECT_EQ(pl::GetLiveGdiObjectCount(), before + 5);
    // A wrapper of a handle made elsewhere leaves it alone.
    HPEN raw = CreatePen(PS_DOT, 0, kBlue);
    { owl::TPen alias(raw); }
    EXPECT_EQ(GetObjectType(raw), OBJ_PEN);
    { owl::TPen owner(raw, owl::AutoDelete); }
    // AutoDelete passes ownership to the wrapper, so the pen ends with it. Otherwise raw would
    // stay alive and the final count would be one too high.
    EXPECT_EQ(GetObjectType(raw), 0u);
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before);
}

// The wrapper borrows the shared system brush: creating it adds no object, and destroying it must
// not take the brush away.
TEST(OwlGdi, SystemColourBrushesAreTheSystemsOwn) {
  size_t before = pl::GetLiveGdiObjectCount();
  {
    owl::TBrush face(owl::TColor::Sys3dFace);
    EXPECT_EQ(face.GetHandle(), GetSysColorBrush(COLOR_BTNFACE));
    EXPECT_EQ(pl::GetLiveGdiObjectCount(), before);
  }
  EXPECT_EQ(GetObjectType(GetSysColorBrush(COLOR_BTNFACE)), OBJ_BRUSH);
}

TEST(OwlGdi, FontsReportTheirFaceAndMetrics) {
  owl::TFont font(L"MS Shell Dlg 2", -13, 0, 0, 0, FW_BOLD, VARIABLE_PITCH | FF_SWISS);
  EXPECT_EQ(font.GetFaceName(), L"MS Shell Dlg 2");
  EXPECT_EQ(font.GetPitchAndFamily(), VARIABLE_PITCH | FF_SWISS);
  TEXTMETRICW tm = font.GetTextMetrics();
  // The -13 asks for the height of the characters; the cell reported here is larger.
  EXPECT_EQ(tm.tmHeight, 15);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  EXPECT_EQ(font.GetHeight(), 15);
  EXPECT_EQ(font.GetTextExtent(L"Hello").cx, 37);
  owl::TDefaultGUIFont2 gui;
  LOGFONTW lf = gui.GetObject();
  EXPECT_STREQ(lf.lfFaceName, L"Segoe UI");
  // 12 pixels are 9 points at 96 DPI.
  EXPECT_EQ(lf.lfHeight, -12);
  owl::TFont fromLog(lf);
  EXPECT_EQ(fromLog.GetObject().lfHeight, -12);
}

TEST(OwlGdi, ScreenDCReportsTheDisplay) {
  owl::TScreenDC screen;
  EXPECT_EQ(screen.GetDeviceCaps(LOGPIXELSY), 96);
  EXPECT_EQ(screen.GetDeviceCaps(TECHNOLOGY), DT_RASDISPLAY);
  EXPECT_EQ(screen.GetWindowExt(), owl::TSize(1, 1));
  EXPECT_EQ(screen.GetViewportExt(), owl::TSize(1, 1));
}

TEST(OwlGdi, MemoryDCDrawsAndPutsItsObjectsBack) {
  size_t before = pl::GetLiveGdiObjectCount();
  {
    // Bitmaps are declared before the DCs they go into: a bitmap still selected into a DC
    // cannot be deleted.
    owl::TScreenDC screen;
    owl::TBitmap bitmap(screen, 8, 4);
    owl::TMemoryDC mem(screen);
    mem.SelectObject(bitmap);
    // The temporary brush lives until the end of this statement, which is long enough for the
    // fill.
    mem.FillRect(owl::TRect(0, 0, 8, 4), owl::TBrush(owl::TColor::White));
    {
      owl::TPen pen(owl::TColor::LtRed);
      mem.SelectObject(pen);
      mem.MoveTo(1, 1);
      mem.LineTo(5, 1);
      // The pen has to leave the DC before its wrapper is destroyed at the end of this block.
      mem.RestorePen();
    }
    EXPECT_EQ(mem.GetPixel(1, 1), owl::TColor(kRed));
    EXPECT_EQ(mem.GetPixel(5, 1), owl::TColor(kWhite));  // the end pixel is left out
    EXPECT_EQ(mem.GetCurrentObject(OBJ_PEN), GetStockObject(BLACK_PEN));

    // Blits between framework DCs.
    owl::TBitmap second(mem, 8, 4);
    // The cast picks the constructor that makes a DC compatible with another, not the copy
    // constructor. The bitmap above took its colour format from mem, which already holds a colour
    // bitmap.
    owl::TMemoryDC other(static_cast<owl::TDC&>(mem));
    other.SelectObject(second);
    other.BitBlt(owl::TRect(0, 0, 8, 4), mem, owl::TPoint(0, 0));
    EXPECT_EQ(other.GetPixel(2, 1), owl::TColor(kRed));
    // Source rows 0..1 land on rows 2..3 and white is skipped, so the red line of row 1 appears in
    // row 3.
    EXPECT_TRUE(other.TransparentBlt(owl::TRect(0, 2, 8, 4), mem, owl::TRect(0, 0, 8, 2), owl::TColor::White));
    EXPECT_EQ(other.GetPixel(2, 3), owl::TColor(kRed));

    // DrawText measures into a modifiable rectangle.
    owl::TFont font(L"Arial", -11);
    mem.SelectObject(font);
    owl::TRect r(0, 0, 100, 0);
    // DT_CALCRECT draws nothing: it shrinks the width from 100 to 28, sets the height to 13 and
    // returns that height.
    EXPECT_EQ(mem.DrawText(L"Hello", -1, r, DT_CALCRECT | DT_SINGLELINE), 13);
    EXPECT_EQ(r, owl::TRect(0, 0, 28, 13));
    EXPECT_EQ(mem.GetTextExtent(owl::tstring(L"Hello"), -1).cx, 28);
    mem.RestoreFont();
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before);
}

TEST(OwlGdi, CopiedBitmapsTakeThePixels) {
  owl::TBitmap original(6, 2, 1, 32);
  {
    // This DC ends with the block, so no DC holds the original when it is copied.
    owl::TMemoryDC dc(original);
    dc.FillRect(owl::TRect(0, 0, 6, 2), owl::TBrush(owl::TColor::LtBlue));
    dc.SetPixel(3, 1, owl::TColor::LtRed);
  }
  owl::TBitmap copy(original);
  EXPECT_NE(copy.GetHandle(), original.GetHandle());
  // Declared after the copy and so destroyed first, which lets the copy be deleted.
  owl::TMemoryDC view(copy);
  EXPECT_EQ(view.GetPixel(3, 1), owl::TColor(kRed));
  EXPECT_EQ(view.GetPixel(0, 0), owl::TColor(kBlue));
}

// Where the plain functions return null, the wrappers' constructors throw, so a constructed
// wrapper has a handle.
TEST(OwlGdi, FailuresThrow) {
  EXPECT_THROW(owl::TBitmap(0x7FFFFFFF, 0x7FFFFFFF, 1, 32), owl::TXGdi);
  EXPECT_THROW(owl::TCreatedDC(L"WINSPOOL", L"Nothing", nullptr), owl::TXGdi);
}

// ---- A framework window ---------------------------------------------------------------------

constexpr int kWidth = 120, kHeight = 80;

// A window that draws a 5 x 5 blue square at each recorded click. The whole picture is rebuilt
// from `clicks` on each paint, and `paints` lets the test prove that no extra repaint took place.
class ClickWindow : public owl::TWindow {
 public:
  ClickWindow() : owl::TWindow(nullptr, L"Clicks") {
    // A popup without a border or caption has a client area as large as the window, so client and
    // captured coordinates agree.
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = 30;
    Attr.Y = 20;
    Attr.W = kWidth;
    Attr.H = kHeight;
  }

  void Paint(owl::TDC& dc, bool, owl::TRect&) override {
    ++paints;
    dc.FillRect(owl::TRect(0, 0, kWidth, kHeight), owl::TBrush(owl::TColor::White));
    owl::TPen pen(owl::TColor::LtRed);
    dc.SelectObject(pen);
    dc.MoveTo(0, 40);
    dc.LineTo(kWidth, 40);
    owl::TBrush blue(owl::TColor::LtBlue);
    for (const owl::TPoint& p : clicks) dc.FillRect(owl::TRect(p, owl::TSize(5, 5)), blue);
    owl::TFont font(L"MS Shell Dlg 2", -11);
    dc.SelectObject(font);
    dc.SetBkMode(TRANSPARENT);
    std::wstring text = L"clicks: " + std::to_wstring(clicks.size());
    dc.TextOut(4, 4, text);
    // Puts back the original pen and font before the local wrappers go out of scope.
    dc.RestoreObjects();
    // The size grip of the view windows.
    dc.DrawFrameControl(owl::TRect(kWidth - 17, kHeight - 17, kWidth, kHeight), DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }

  void EvLButtonDown(owl::uint, const owl::TPoint& point) {
    clicks.push_back(point);
    // No erase is needed, since Paint fills the whole client area itself. The painting waits for
    // the message loop.
    Invalidate(false);
  }

  std::vector<owl::TPoint> clicks;
  int paints = 0;

  DECLARE_RESPONSE_TABLE(ClickWindow);
};

// Routes WM_LBUTTONDOWN to EvLButtonDown; without the entry the click would not be recorded.
DEFINE_RESPONSE_TABLE1(ClickWindow, owl::TWindow)
EV_WM_LBUTTONDOWN,
END_RESPONSE_TABLE;

TEST(OwlWindow, PaintsTakesAClickRepaintsAndIsCaptured) {
  size_t gdiBefore = pl::GetLiveGdiObjectCount();
  {
    ClickWindow window;
    ASSERT_TRUE(window.Create());
    // Creation only makes the first paint due; running the loop carries it out.
    pl::automation::RunUntilIdle();
    EXPECT_EQ(window.paints, 1);

    pl::Surface first;
    ASSERT_TRUE(pl::CaptureWindow(window.GetHandle(), &first));
    ASSERT_EQ(first.width, kWidth);
    ASSERT_EQ(first.height, kHeight);
    EXPECT_EQ(Canvas::Pixel(first, 10, 40), kRed);
    EXPECT_EQ(Canvas::Pixel(first, 10, 41), kWhite);
    // The pixel is one step from the bottom right corner, on the groove nearest to it.
    EXPECT_EQ(Canvas::Pixel(first, kWidth - 1, kHeight - 2), RGB(160, 160, 160));  // a grip groove
    int textInk = 0;
    for (int y = 4; y < 17; ++y)
      for (int x = 4; x < 60; ++x)
        if (Canvas::Pixel(first, x, y) != kWhite) ++textInk;
    EXPECT_GT(textInk, 20);
    // Blue here before the click would make the later check of the square meaningless.
    EXPECT_NE(Canvas::Pixel(first, 31, 21), kBlue);

    pl::automation::Click(window.GetHandle(), POINT{30, 20});
    pl::automation::RunUntilIdle();
    ASSERT_EQ(window.clicks.size(), 1u);
    EXPECT_EQ(window.paints, 2);

    std::wstring path;
    {
      std::string p = testenv::TempDir() + "/clicks.png";
      path.assign(p.begin(), p.end());
    }
    std::wstring error;
    ASSERT_TRUE(pl::CaptureWindowPng(window.GetHandle(), path.c_str(), &error))
        << std::string(error.begin(), error.end());
    // The second picture is read back from the file, so the checks below cover writing and reading
    // the PNG as well as the repaint.
    pl::Surface second;
    ASSERT_TRUE(pl::ReadPngFile(path.c_str(), &second, &error));
    ASSERT_EQ(second.width, kWidth);
    for (int y = 20; y < 25; ++y)
      for (int x = 30; x < 35; ++x) EXPECT_EQ(Canvas::Pixel(second, x, y), kBlue) << x << "," << y;
    EXPECT_EQ(Canvas::Pixel(second, 35, 20), kWhite);
    EXPECT_EQ(Canvas::Pixel(second, 10, 40), kRed);
    // The click count in the corner changed; the rest of the picture did not.
    int changed = 0;
    // Leaves out the text area and the clicked square, x 30..34 and y 20..24, the two places
    // allowed to differ.
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        if (Canvas::Pixel(first, x, y) != Canvas::Pixel(second, x, y) && !(y < 17 && x < 60) &&
            !(x >= 30 && x < 35 && y >= 20 && y < 25))
          ++changed;
    EXPECT_EQ(changed, 0);

    // A client DC draws into the same surface.
    {
      owl::TClientDC dc(window.GetHandle());
      // No message loop runs before the next capture, so the pixel must reach the surface directly
      // and no repaint can cover it.
      dc.SetPixel(100, 10, owl::TColor::LtGreen);
    }
    pl::Surface third;
    ASSERT_TRUE(pl::CaptureWindow(window.GetHandle(), &third));
    EXPECT_EQ(Canvas::Pixel(third, 100, 10), gditest::kGreen);
  }
  // Lets work left over from the closed window finish before the objects are counted.
  pl::automation::RunUntilIdle();
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), gdiBefore);
  EXPECT_FALSE(pl::CaptureWindow(nullptr, nullptr));
}

}  // namespace
