// Print jobs: a two-page job becomes a PDF whose pages are vector drawing showing what was drawn;
// device modes change the page; the print dialog follows its script; a preview DC draws the
// page scaled onto the screen DC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "pl/automation.h"
#include "pl/automation_gdi.h"
#include "pl/capture.h"
#include "pl/gdiprint.h"
#include "pl/kernel.h"
#include "tests/platform/gdi_pixels.h"

namespace {

// The streams of a PDF: each object's dictionary and its data, inflated when it is
// FlateDecode.
struct Stream {
  std::string dict;
  std::string data;
};
std::vector<Stream> Streams(const std::string& pdf, int* pages) {
  *pages = 0;
  for (size_t at = 0; (at = pdf.find("/Type /Page", at)) != std::string::npos; ++at)
    if (at + 11 < pdf.size() && pdf[at + 11] != 's') ++*pages;
  std::vector<Stream> out;
  size_t at = 0;
  while ((at = pdf.find("stream", at)) != std::string::npos) {
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) {
      at += 6;
      continue;
    }
    size_t dictStart = pdf.rfind("<<", at), end = pdf.find("endstream", at);
    if (dictStart == std::string::npos || end == std::string::npos) break;
    Stream st;
    st.dict = pdf.substr(dictStart, at - dictStart);
    size_t data = at + 6;
    while (data < end && (pdf[data] == '\r' || pdf[data] == '\n')) ++data;
    st.data = pdf.substr(data, end - data);
    if (st.dict.find("/FlateDecode") != std::string::npos) {
      std::string inflated(1 << 20, '\0');
      z_stream z{};
      inflateInit(&z);
      z.next_in = reinterpret_cast<Bytef*>(st.data.data());
      z.avail_in = static_cast<uInt>(st.data.size());
      z.next_out = reinterpret_cast<Bytef*>(inflated.data());
      z.avail_out = static_cast<uInt>(inflated.size());
      inflate(&z, Z_FINISH);
      inflated.resize(inflated.size() - z.avail_out);
      inflateEnd(&z);
      st.data = std::move(inflated);
    }
    out.push_back(std::move(st));
    at = end + 9;
  }
  return out;
}

// The PDF's first pages rasterised at `dpi` by poppler's pdftoppm, where it is installed
// (empty otherwise), into pictures named after the PDF (tests run side by side in one folder).
std::vector<pl::Surface> Rasterise(const char* pdf, int dpi, int pages) {
  std::vector<pl::Surface> out;
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) return out;
  const std::string prefix = std::string(pdf) + "-raster";
  std::string cmd = "pdftoppm -r " + std::to_string(dpi) + " -png " + pdf + " " + prefix;
  if (std::system(cmd.c_str()) != 0) return out;
  for (int i = 1; i <= pages; ++i) {
    pl::Surface s;
    std::wstring name = std::wstring(prefix.begin(), prefix.end()) + L"-" + std::to_wstring(i) + L".png";
    if (!pl::ReadPngFile(name.c_str(), &s)) return {};
    out.push_back(std::move(s));
  }
  return out;
}

COLORREF PixelAt(const pl::Surface& s, int x, int y) {
  const uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * s.width + x) * 3;
  return RGB(p[0], p[1], p[2]);
}

std::string ReadAll(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class Printing : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = pl::GetPrinters();
    pl::PrinterInfo p;
    p.name = L"Small Printer";
    p.port = L"PDF:";
    p.driver = L"winspool";
    p.dpiX = p.dpiY = 50;
    p.pageWidth = 425;   // US Letter at 50 DPI
    p.pageHeight = 550;
    p.offsetX = p.offsetY = 10;
    pl::SetPrinters({p});
  }
  void TearDown() override { pl::SetPrinters(saved_); }
  std::vector<pl::PrinterInfo> saved_;
};

TEST_F(Printing, TwoPageJobBecomesAPdfShowingWhatWasDrawn) {
  std::remove("job.pdf");
  HDC dc = CreateDCW(nullptr, L"Small Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 405);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 10);
  DOCINFOW di{sizeof(DOCINFOW), L"Report", L"job.pdf", nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{0, 0, 100, 50};  // printable-area coordinates: page pixels (10, 10) - (110, 60)
  FillRect(dc, &r, red);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(dc, blue);
  Ellipse(dc, 200, 300, 300, 400);
  SelectObject(dc, old);
  ASSERT_GT(EndPage(dc), 0);
  EXPECT_FALSE(std::ifstream("job.pdf").good()) << "written under a temporary name until EndDoc";
  ASSERT_GT(EndDoc(dc), 0);
  DeleteObject(red);
  DeleteObject(blue);
  DeleteDC(dc);
  EXPECT_EQ(pl::automation::TakePrintedFiles(), (std::vector<std::wstring>{L"job.pdf"}));

  // The pages are vector drawing: a filled rectangle in red, a filled and stroked curve in
  // blue and black; no page carries an image.
  int pages = 0;
  std::vector<Stream> streams = Streams(ReadAll("job.pdf"), &pages);
  EXPECT_EQ(pages, 2);
  std::vector<std::string> contents;
  for (const Stream& st : streams) {
    EXPECT_EQ(st.dict.find("/Image"), std::string::npos) << "no page is a picture of pixels";
    if (st.data.find(" cm") != std::string::npos) contents.push_back(st.data);
  }
  ASSERT_EQ(contents.size(), 2u);
  EXPECT_NE(contents[0].find("1 0 0 rg"), std::string::npos) << contents[0];
  EXPECT_NE(contents[0].find(" re f"), std::string::npos) << contents[0];
  EXPECT_NE(contents[1].find("0 0 1 rg"), std::string::npos) << contents[1];
  EXPECT_NE(contents[1].find(" c "), std::string::npos) << "the ellipse is curves: " << contents[1];

  // Rendered back (where poppler is installed), the pages show what was drawn where it was.
  std::vector<pl::Surface> raster = Rasterise("job.pdf", 50, 2);
  if (raster.empty()) return;
  const pl::Surface& first = raster[0];
  const pl::Surface& second = raster[1];
  ASSERT_EQ(first.width, 425);
  ASSERT_EQ(first.height, 550);
  EXPECT_EQ(PixelAt(first, 11, 11), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(first, 108, 58), RGB(255, 0, 0));
  EXPECT_EQ(PixelAt(first, 112, 62), RGB(255, 255, 255));
  EXPECT_EQ(PixelAt(first, 5, 5), RGB(255, 255, 255)) << "the margin";
  EXPECT_EQ(PixelAt(second, 260, 360), RGB(0, 0, 255));
  EXPECT_EQ(PixelAt(second, 20, 20), RGB(255, 255, 255));
}

// A page as a table's printout draws it (opaque, clipped number cells on white paper, one row
// of them over a black band, a cell whose text runs past its box, a fill over a cell and text
// over the fill), rendered back from the PDF, equals the printer DC's own pixels of the page:
// the white boxes over the band show, the long text stops at its box, the fill covers its cell.
TEST_F(Printing, TablePageInThePdfEqualsThePagesPixels) {
  pl::PrinterInfo p;
  p.name = L"Table Printer";
  p.port = L"PDF:";
  p.driver = L"winspool";
  p.dpiX = p.dpiY = 100;
  p.pageWidth = 500;
  p.pageHeight = 300;
  p.offsetX = p.offsetY = 0;
  pl::SetPrinters({p});
  std::remove("table.pdf");
  HDC dc = CreateDCW(nullptr, L"Table Printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), L"Table", L"table.pdf", nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0)), red = CreateSolidBrush(RGB(255, 0, 0));
  RECT band{0, 0, 400, 40};
  FillRect(dc, &band, black);
  LOGFONTW lf{};
  lf.lfHeight = -18;
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 6; ++row) {
      const RECT box{20 + column * 140, 10 + row * 30, 150 + column * 140, 38 + row * 30};
      const wchar_t* text = column == 1 && row == 3 ? L"1234567890123456" : L"0.328000";
      ExtTextOutW(dc, box.left, box.top, ETO_CLIPPED | ETO_OPAQUE, &box, text, static_cast<UINT>(std::wcslen(text)),
                  nullptr);
    }
  RECT cover{160, 70, 290, 98};
  FillRect(dc, &cover, red);
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 165, 72, L"77", 2);
  SelectObject(dc, oldFont);
  pl::Surface pixels;
  ASSERT_TRUE(pl::CopyDCPixels(dc, &pixels));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteObject(font);
  DeleteObject(black);
  DeleteObject(red);
  DeleteDC(dc);
  pl::automation::TakePrintedFiles();

  // What was drawn, in the page's own pixels.
  ASSERT_EQ(pixels.width, 500);
  EXPECT_EQ(PixelAt(pixels, 5, 5), RGB(0, 0, 0)) << "the band";
  EXPECT_EQ(PixelAt(pixels, 145, 12), RGB(255, 255, 255)) << "a cell's box over the band";
  EXPECT_EQ(PixelAt(pixels, 295, 105), RGB(255, 255, 255)) << "right of the long text's box";
  EXPECT_EQ(PixelAt(pixels, 280, 95), RGB(255, 0, 0)) << "the fill over its cell";

  std::vector<pl::Surface> raster = Rasterise("table.pdf", 100, 1);
  if (raster.empty()) return;  // no pdftoppm
  const pl::Surface& page = raster[0];
  ASSERT_EQ(page.width, pixels.width);
  ASSERT_EQ(page.height, pixels.height);
  for (POINT at : {POINT{5, 5}, POINT{145, 12}, POINT{295, 105}, POINT{280, 95}})
    EXPECT_EQ(PixelAt(page, at.x, at.y), PixelAt(pixels, at.x, at.y)) << at.x << ", " << at.y;
  // Every 4 x 4 block's average within a fifth of the range: glyph edges anti-aliased one way
  // or another stay close, a box, a glyph or a fill missing or misplaced does not.
  int bad = 0;
  for (int by = 0; by + 4 <= page.height; by += 4)
    for (int bx = 0; bx + 4 <= page.width; bx += 4)
      for (int c = 0; c < 3; ++c) {
        int a = 0, b = 0;
        for (int y = by; y < by + 4; ++y)
          for (int x = bx; x < bx + 4; ++x) {
            a += page.pixels[(static_cast<size_t>(y) * page.width + x) * 3 + c];
            b += pixels.pixels[(static_cast<size_t>(y) * pixels.width + x) * 3 + c];
          }
        if (std::abs(a - b) > 51 * 16) {
          ++bad;
          break;
        }
      }
  EXPECT_LE(bad, 4) << "blocks that differ";
  // Nothing of the long text beyond its box: the column between it and the next cell is white.
  for (int y = 100; y < 128; ++y)
    for (int x = 291; x < 300; ++x) ASSERT_EQ(PixelAt(page, x, y), RGB(255, 255, 255)) << x << ", " << y;
}

TEST_F(Printing, AbortedJobLeavesNoFileAndBadCallsFail) {
  std::remove("_._escape_name.pdf");
  HDC dc = CreateDCW(nullptr, L"Small Printer", nullptr, nullptr);
  EXPECT_EQ(StartPage(dc), SP_ERROR) << "no document";
  DOCINFOW di{sizeof(DOCINFOW), L"../escape/name", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  EXPECT_EQ(StartDocW(dc, &di), SP_ERROR) << "one document at a time";
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_TRUE(pl::automation::TakePrintedFiles().empty());
  EXPECT_FALSE(std::ifstream(".._escape_name.pdf").good());
  // A document name cannot lead out of the print folder.
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_EQ(pl::automation::TakePrintedFiles(), (std::vector<std::wstring>{L"_._escape_name.pdf"}));
  DeleteDC(dc);
}

TEST_F(Printing, TwoJobsOfOneNameKeepBothFilesUntilTheyAreCollected) {
  // A view printing two tables names both jobs alike; the second must not overwrite the first.
  for (const char* f : {": .pdf", ":  (2).pdf", ":  (3).pdf"}) std::remove(f);
  HDC dc = CreateDCW(nullptr, L"Small Printer", nullptr, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), L": ", nullptr, nullptr, 0};
  for (int job = 0; job < 2; ++job) {
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
  }
  EXPECT_EQ(pl::automation::TakePrintedFiles(), (std::vector<std::wstring>{L": .pdf", L":  (2).pdf"}));
  EXPECT_TRUE(std::ifstream(": .pdf").good());
  EXPECT_TRUE(std::ifstream(":  (2).pdf").good());
  // Once collected, the name is free again: a later run's job replaces the old file.
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_EQ(pl::automation::TakePrintedFiles(), (std::vector<std::wstring>{L": .pdf"}));
  EXPECT_FALSE(std::ifstream(":  (3).pdf").good());
  DeleteDC(dc);
  for (const char* f : {": .pdf", ":  (2).pdf"}) std::remove(f);
}

TEST_F(Printing, DeviceModesSetPaperOrientationAndResolution) {
  struct Case {
    const char* name;
    DWORD fields;
    short orientation, paper, quality;
    int width, height, dpi;
  };
  const Case cases[] = {
      {"none", 0, 0, 0, 0, 405, 530, 50},
      {"landscape", DM_ORIENTATION, DMORIENT_LANDSCAPE, 0, 0, 530, 405, 50},
      {"a4", DM_PAPERSIZE, 0, DMPAPER_A4, 0, 413 - 20, 585 - 20, 50},
      {"double_resolution", DM_PRINTQUALITY, 0, 0, 100, 810, 1060, 100},
  };
  for (const Case& c : cases) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = c.fields;
    dm.dmOrientation = c.orientation;
    dm.dmPaperSize = c.paper;
    dm.dmPrintQuality = c.quality;
    HDC dc = CreateDCW(nullptr, L"Small Printer", nullptr, &dm);
    ASSERT_NE(dc, nullptr) << c.name;
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width) << c.name;
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height) << c.name;
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi) << c.name;
    DeleteDC(dc);
  }
}

TEST_F(Printing, PrintDialogFollowsItsScript) {
  PRINTDLGW pd{};
  pd.lStructSize = sizeof pd;
  pd.Flags = PD_RETURNDC;
  pl::automation::PrintDialogAnswer yes;
  yes.copies = 2;
  yes.fromPage = 2;
  yes.toPage = 3;
  pl::automation::PushPrintDialogAnswer(yes);
  ASSERT_TRUE(PrintDlgW(&pd));
  EXPECT_EQ(pd.nCopies, 2);
  EXPECT_TRUE(pd.Flags & PD_PAGENUMS);
  EXPECT_EQ(pd.nFromPage, 2);
  EXPECT_EQ(pd.nToPage, 3);
  ASSERT_NE(pd.hDC, nullptr);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSX), 50);
  auto* names = static_cast<const WCHAR*>(GlobalLock(pd.hDevNames));
  const auto* dn = reinterpret_cast<const DEVNAMES*>(names);
  EXPECT_EQ(std::wstring(names + dn->wDeviceOffset), L"Small Printer");
  GlobalUnlock(pd.hDevNames);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);

  pl::automation::PrintDialogAnswer no;
  no.ok = false;
  pl::automation::PushPrintDialogAnswer(no);
  PRINTDLGEXW ex{};
  ex.lStructSize = sizeof ex;
  EXPECT_EQ(PrintDlgExW(&ex), S_OK);
  EXPECT_EQ(ex.dwResultAction, PD_RESULT_CANCEL);
  EXPECT_EQ(pl::automation::PendingPrintDialogAnswers(), 0);

  // Without an answer the automation fails at once, quoting the dialog.
  static std::wstring failure;
  failure.clear();
  auto previous = pl::automation::SetFailureHandler([](const wchar_t* m) { failure = m; });
  PRINTDLGW again{};
  again.lStructSize = sizeof again;
  EXPECT_FALSE(PrintDlgW(&again));
  pl::automation::SetFailureHandler(previous);
  EXPECT_NE(failure.find(L"Print"), std::wstring::npos);
}

// The text of page `page` (from 1) of a PDF by poppler's pdftotext, where it is installed (null
// otherwise).
std::optional<std::string> PageText(const char* pdf, int page) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) return std::nullopt;
  const std::string out = std::string(pdf) + "-page.txt";
  const std::string cmd = "pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + pdf + " " + out;
  if (std::system(cmd.c_str()) != 0) return std::string("(pdftotext failed)");
  std::string text = ReadAll(out.c_str());
  std::remove(out.c_str());
  return text;
}

// The files in the current folder whose names begin with `prefix`.
std::vector<std::string> FilesStartingWith(const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) names.push_back(entry.path().filename().string());
  return names;
}

// Pages are written while the next ones are drawn, on threads of their own, each into a part of
// the file: the file holds every page once, in the order drawn, and nothing else is left beside
// it; a job ended part way leaves nothing at all.
TEST_F(Printing, ManyPagesComeOutInTheOrderDrawnAndAbortedOnesLeaveNoParts) {
  for (const int pages : {1, 3, 23}) {
    SCOPED_TRACE(pages);
    std::remove("many.pdf");
    HDC dc = CreateDCW(nullptr, L"Small Printer", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), L"Many", L"many.pdf", nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    for (int i = 1; i <= pages; ++i) {
      ASSERT_GT(StartPage(dc), 0);
      const std::wstring text = L"Page " + std::to_wstring(i) + L" of " + std::to_wstring(pages);
      TextOutW(dc, 20, 20, text.c_str(), static_cast<int>(text.size()));
      ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_EQ(pl::automation::TakePrintedFiles(), (std::vector<std::wstring>{L"many.pdf"}));
    EXPECT_EQ(FilesStartingWith("many.pdf"), (std::vector<std::string>{"many.pdf"}));
    int counted = 0;
    Streams(ReadAll("many.pdf"), &counted);
    EXPECT_EQ(counted, pages);
    for (int i = 1; i <= pages; ++i) {
      const std::optional<std::string> text = PageText("many.pdf", i);
      if (!text) break;
      EXPECT_NE(text->find("Page " + std::to_string(i) + " of " + std::to_string(pages)), std::string::npos)
          << "page " << i << ": " << *text;
    }
  }
  // Ended part way, by AbortDoc or by deleting the DC: no file and no part of one.
  for (const bool abort : {true, false}) {
    SCOPED_TRACE(abort ? "AbortDoc" : "DeleteDC");
    std::remove("many.pdf");
    HDC dc = CreateDCW(nullptr, L"Small Printer", nullptr, nullptr);
    DOCINFOW di{sizeof(DOCINFOW), L"Many", L"many.pdf", nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    for (int i = 0; i < 9; ++i) {
      ASSERT_GT(StartPage(dc), 0);
      TextOutW(dc, 20, 20, L"x", 1);
      ASSERT_GT(EndPage(dc), 0);
    }
    if (abort) {
      EXPECT_GT(AbortDoc(dc), 0);
    }
    DeleteDC(dc);
    EXPECT_TRUE(pl::automation::TakePrintedFiles().empty());
    EXPECT_EQ(FilesStartingWith("many.pdf"), std::vector<std::string>{});
  }
}

TEST_F(Printing, PreviewDrawsThePageScaledOntoTheScreenDC) {
  gdipix::MemDC screen(85, 110, RGB(128, 128, 128));
  HDC printer = CreateDCW(nullptr, L"Small Printer", nullptr, nullptr);
  {
    owl::TDC target(screen.dc());
    owl::TPrintDC pdc(printer, owl::NoAutoDelete);
    owl::TPrintPreviewDC preview(target, pdc);
    EXPECT_EQ(preview.GetDeviceCaps(LOGPIXELSX), 50) << "the printout sees the printer";
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT top{0, 0, 405, 265};  // the upper half of the printable area
    FillRect(preview, &top, red);
    DeleteObject(red);
    EXPECT_EQ(screen.At(40, 10), RGB(128, 128, 128)) << "nothing shown before the preview DC goes";
  }
  EXPECT_EQ(screen.At(40, 10), RGB(255, 0, 0));
  EXPECT_EQ(screen.At(40, 100), RGB(255, 255, 255));
  DeleteDC(printer);
}

}  // namespace
