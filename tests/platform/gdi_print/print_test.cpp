// Print jobs: a two-page job becomes a PDF whose page images, decoded back, show what was drawn;
// device modes change the page; the print dialog follows its script; a preview DC draws the
// page scaled onto the screen DC.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pl/automation.h"
#include "pl/automation_gdi.h"
#include "pl/gdiprint.h"
#include "pl/kernel.h"
#include "tests/platform/gdi_pixels.h"

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  COLORREF At(int x, int y) const {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return RGB(p[0], p[1], p[2]);
  }
};

// The number after `key` in `text` (-1 when absent).
long NumberAfter(const std::string& text, const char* key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  return std::strtol(text.c_str() + at + std::strlen(key), nullptr, 10);
}

// The page images of a PDF written by the print job: every RGB image XObject, inflated.
std::vector<Image> PageImages(const std::string& pdf, int* pages) {
  *pages = 0;
  for (size_t at = 0; (at = pdf.find("/Type /Page", at)) != std::string::npos; ++at)
    if (at + 11 < pdf.size() && pdf[at + 11] != 's') ++*pages;
  std::vector<Image> out;
  size_t at = 0;
  while ((at = pdf.find("/Subtype /Image", at)) != std::string::npos) {
    size_t dictStart = pdf.rfind("<<", at), streamAt = pdf.find("stream", at);
    if (dictStart == std::string::npos || streamAt == std::string::npos) break;
    std::string dict = pdf.substr(dictStart, streamAt - dictStart);
    at = streamAt;
    long w = NumberAfter(dict, "/Width "), h = NumberAfter(dict, "/Height ");
    if (w <= 0 || h <= 0 || dict.find("/DeviceRGB") == std::string::npos) continue;
    Image img;
    img.width = static_cast<int>(w);
    img.height = static_cast<int>(h);
    img.rgb.resize(static_cast<size_t>(img.width) * img.height * 3);
    size_t data = streamAt + 6;
    while (data < pdf.size() && (pdf[data] == '\r' || pdf[data] == '\n')) ++data;
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + data));
    z.avail_in = static_cast<uInt>(pdf.size() - data);
    z.next_out = img.rgb.data();
    z.avail_out = static_cast<uInt>(img.rgb.size());
    int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (rc == Z_STREAM_END && z.avail_out == 0) out.push_back(std::move(img));
  }
  return out;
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

  int pages = 0;
  std::vector<Image> images = PageImages(ReadAll("job.pdf"), &pages);
  EXPECT_EQ(pages, 2);
  ASSERT_EQ(images.size(), 2u);
  const Image* first = nullptr;
  const Image* second = nullptr;
  for (const Image& i : images) (i.At(20, 20) == RGB(255, 0, 0) ? first : second) = &i;
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->width, 425);
  EXPECT_EQ(first->height, 550);
  EXPECT_EQ(first->At(109, 59), RGB(255, 0, 0));
  EXPECT_EQ(first->At(110, 60), RGB(255, 255, 255));
  EXPECT_EQ(first->At(5, 5), RGB(255, 255, 255)) << "the margin";
  EXPECT_EQ(second->At(260, 360), RGB(0, 0, 255));
  EXPECT_EQ(second->At(20, 20), RGB(255, 255, 255));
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
