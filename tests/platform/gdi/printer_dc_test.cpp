// A printer's page, read back (GetPixel, a blit from the printer's DC), holds exactly what the
// same drawing gives on a bitmap of the printable area, also when drawing goes on after a read;
// before any read, SetPixel and PtVisible answer from the clip as they do over pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pl/capture.h"
#include "pl/gdi.h"
#include "pl/automation_gdi.h"
#include "pl/gdiprint.h"

namespace {

constexpr int kPrintableW = 180, kPrintableH = 140;

class PrinterPages : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = pl::GetPrinters();
    pl::PrinterInfo p;
    p.name = L"Page Printer";
    p.port = L"PDF:";
    p.driver = L"winspool";
    p.dpiX = p.dpiY = 40;
    p.offsetX = 6;
    p.offsetY = 4;
    p.pageWidth = kPrintableW + 2 * p.offsetX;
    p.pageHeight = kPrintableH + 2 * p.offsetY;
    pl::SetPrinters({p});
    // A file of each test's own: ctest runs the tests side by side in one folder.
    file_ = std::string("printer_pages_") + testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf";
    std::remove(file_.c_str());
    dc_ = CreateDCW(nullptr, L"Page Printer", nullptr, nullptr);
    ASSERT_NE(dc_, nullptr);
    std::wstring output(file_.begin(), file_.end());
    DOCINFOW di{sizeof(DOCINFOW), L"Pages", output.c_str(), nullptr, 0};
    ASSERT_GT(StartDocW(dc_, &di), 0);
  }
  void TearDown() override {
    if (dc_) {
      AbortDoc(dc_);
      DeleteDC(dc_);
    }
    std::remove(file_.c_str());
    pl::SetPrinters(saved_);
  }

  std::string file_;
  std::vector<pl::PrinterInfo> saved_;
  HDC dc_ = nullptr;
};

// A memory DC over a white 32-bpp bitmap of the printable area.
struct Bitmap {
  Bitmap() {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(kPrintableW, kPrintableH, 1, 32, nullptr);
    old = SelectObject(dc, bmp);
    RECT all{0, 0, kPrintableW, kPrintableH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Bitmap() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  pl::Surface Pixels() const {
    pl::Surface s;
    pl::CopyDCPixels(dc, &s);
    return s;
  }
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
};

// Shapes, text, clips, mappings, raster operations and a blit: the first part of a page.
void DrawFirst(HDC dc) {
  HBRUSH red = CreateSolidBrush(RGB(220, 30, 40));
  RECT r{5, 5, 90, 40};
  FillRect(dc, &r, red);
  HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 160));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 120, 0));
  HGDIOBJ oldBrush = SelectObject(dc, hatch);
  Ellipse(dc, 60, 20, 150, 100);
  MoveToEx(dc, 0, 139, nullptr);
  LineTo(dc, 179, 0);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  DeleteObject(hatch);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(40, 40, 40));
  TextOutW(dc, 10, 100, L"Page 1", 6);
  int saved = SaveDC(dc);
  IntersectClipRect(dc, 20, 50, 70, 90);
  ExcludeClipRect(dc, 30, 60, 40, 70);
  RECT big{0, 45, 120, 130};
  FillRect(dc, &big, red);
  RestoreDC(dc, saved);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 50, 70, nullptr);
  SetViewportOrgEx(dc, 100, 10, nullptr);
  Rectangle(dc, 0, 0, 100, 60);
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SetROP2(dc, R2_XORPEN);
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(255, 255, 0));
  oldPen = SelectObject(dc, wide);
  MoveToEx(dc, 0, 30, nullptr);
  LineTo(dc, 179, 60);
  SelectObject(dc, oldPen);
  DeleteObject(wide);
  SetROP2(dc, R2_COPYPEN);
  // A blit of a small picture, stretched.
  Bitmap tile;
  HBRUSH blue = CreateSolidBrush(RGB(10, 20, 200));
  RECT half{0, 0, 90, 70};
  FillRect(tile.dc, &half, blue);
  StretchBlt(dc, 120, 100, 50, 30, tile.dc, 80, 60, 20, 20, SRCCOPY);
  DeleteObject(blue);
  DeleteObject(red);
}

// What is drawn after the page has been read.
void DrawSecond(HDC dc) {
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 90));
  HGDIOBJ old = SelectObject(dc, green);
  PatBlt(dc, 40, 10, 100, 20, PATINVERT);
  SelectObject(dc, old);
  DeleteObject(green);
  SetPixel(dc, 3, 3, RGB(1, 2, 3));
  TextOutW(dc, 100, 120, L"more", 4);
}

// The printer's page, as a blit of it onto a bitmap shows it.
pl::Surface PageThroughABlit(HDC printer) {
  Bitmap copy;
  EXPECT_TRUE(BitBlt(copy.dc, 0, 0, kPrintableW, kPrintableH, printer, 0, 0, SRCCOPY));
  return copy.Pixels();
}

int Differences(const pl::Surface& a, const pl::Surface& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 3)
    if (a.pixels[i] != b.pixels[i] || a.pixels[i + 1] != b.pixels[i + 1] || a.pixels[i + 2] != b.pixels[i + 2]) ++n;
  return n;
}

TEST_F(PrinterPages, AReadPageHoldsWhatTheDrawingGivesOnABitmap) {
  Bitmap reference;
  DrawFirst(reference.dc);
  ASSERT_GT(StartPage(dc_), 0);
  DrawFirst(dc_);
  pl::Surface want = reference.Pixels();
  EXPECT_EQ(Differences(PageThroughABlit(dc_), want), 0) << "the page so far";
  EXPECT_EQ(GetPixel(dc_, 6, 6), RGB(220, 30, 40));
  EXPECT_EQ(GetPixel(dc_, 179, 139), GetPixel(reference.dc, 179, 139));
  EXPECT_EQ(GetPixel(dc_, 180, 10), CLR_INVALID) << "past the printable area";

  // Drawing after the read goes into the same pixels.
  DrawSecond(reference.dc);
  DrawSecond(dc_);
  EXPECT_EQ(Differences(PageThroughABlit(dc_), reference.Pixels()), 0) << "the page after more drawing";
  ASSERT_GT(EndPage(dc_), 0);

  // The next page starts white.
  ASSERT_GT(StartPage(dc_), 0);
  EXPECT_EQ(GetPixel(dc_, 6, 6), RGB(255, 255, 255));
  Bitmap blank;
  EXPECT_EQ(Differences(PageThroughABlit(dc_), blank.Pixels()), 0);
  ASSERT_GT(EndPage(dc_), 0);
  ASSERT_GT(EndDoc(dc_), 0);
  EXPECT_TRUE(std::ifstream(file_).good());
  pl::automation::TakePrintedFiles();
}

TEST_F(PrinterPages, APageNotReadAnswersSetPixelAndPtVisibleFromItsClip) {
  ASSERT_GT(StartPage(dc_), 0);
  IntersectClipRect(dc_, 10, 10, 100, 80);
  ExcludeClipRect(dc_, 40, 40, 50, 50);
  struct Case {
    const char* what;
    int x, y;
    bool inside;
  } cases[] = {
      {"inside the clip", 12, 12, true},        {"the clip's last pixel", 99, 79, true},
      {"the clip's right edge", 100, 20, false}, {"in the hole", 45, 45, false},
      {"above the clip", 20, 9, false},          {"past the printable area", 200, 20, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PtVisible(dc_, c.x, c.y), c.inside ? TRUE : FALSE) << c.what;
    EXPECT_EQ(SetPixel(dc_, c.x, c.y, RGB(10, 20, 30)), c.inside ? RGB(10, 20, 30) : CLR_INVALID) << c.what;
  }
  // Read afterwards, the pixels set are there and nothing else was drawn.
  for (const Case& c : cases) {
    if (c.inside) {
      EXPECT_EQ(GetPixel(dc_, c.x, c.y), RGB(10, 20, 30)) << c.what;
    }
  }
  SelectClipRgn(dc_, nullptr);
  EXPECT_EQ(GetPixel(dc_, 45, 45), RGB(255, 255, 255));
  ASSERT_GT(EndPage(dc_), 0);
  ASSERT_GT(EndDoc(dc_), 0);
  pl::automation::TakePrintedFiles();
}

}  // namespace
