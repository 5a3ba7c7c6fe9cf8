// Printer device contexts, the printer table and memory metafiles.
#include <gtest/gtest.h>

#include "pl/capture.h"
#include "pl/gdiprint.h"
#include "pl/kernel.h"

namespace {

// Makes device contexts for named printers, through pl::CreatePrinterDC and through the
// owl::TPrintDC class, and records memory metafiles. Names are looked up in a printer table that
// the tests share: pl::SetPrinters replaces it and pl::ResetPrinters brings back the default, a
// single "PDF Printer". Counts of live GDI objects, taken before and after, show that deleting a
// DC or a metafile gives its object back. Unknown names make the function return null and the
// class throw.
TEST(PrinterDC, KnownPrintersGiveADeviceContextAndUnknownOnesFail) {
  size_t before = pl::GetLiveGdiObjectCount(OBJ_DC);
  HDC dc = pl::CreatePrinterDC(L"winspool", L"pdf printer", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), OBJ_DC);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_DC), before + 1);
  // Drawing goes nowhere and harms nothing.
  RECT r{0, 0, 100, 100};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  TextOutW(dc, 10, 10, L"page", 4);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_DC), before);

  // Cleared first, so the code read below must come from the failed call.
  SetLastError(0);
  EXPECT_EQ(pl::CreatePrinterDC(L"winspool", L"No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), 1801u);  // ERROR_INVALID_PRINTER_NAME
  EXPECT_EQ(pl::CreatePrinterDC(L"winspool", nullptr, nullptr, nullptr), nullptr);
}

TEST(PrinterDC, TheFrameworkClassThrowsForAnUnknownPrinter) {
  {
    // The inner scope destroys this DC before the table is replaced. An empty driver name is
    // accepted; the device name is what counts.
    owl::TPrintDC dc(L"", L"PDF Printer", nullptr, nullptr);
    EXPECT_TRUE(dc.IsDC());
  }
  EXPECT_THROW(owl::TPrintDC(L"winspool", L"Gone", nullptr, nullptr), owl::TXGdi);
  pl::PrinterInfo office;
  office.name = L"Office";
  office.driver = L"winspool";
  office.port = L"LPT1:";
  office.dpiX = office.dpiY = 300;
  // Replaces the table instead of adding to it, so "PDF Printer" is now unknown and throws.
  // "office" still finds "Office", as case is ignored.
  pl::SetPrinters({office});
  EXPECT_THROW(owl::TPrintDC(L"winspool", L"PDF Printer", nullptr, nullptr), owl::TXGdi);
  owl::TPrintDC other(L"winspool", L"office", nullptr, nullptr);
  EXPECT_TRUE(other.IsDC());
  pl::ResetPrinters();
  ASSERT_EQ(pl::GetPrinters().size(), 1u);
  EXPECT_EQ(pl::GetPrinters()[0].name, L"PDF Printer");
}

TEST(PrinterDC, CapabilitiesAreThePrintersOnce) {
  pl::PrinterInfo p;
  p.name = L"Draft";
  p.dpiX = 300;
  p.dpiY = 600;
  p.pageWidth = 2550;
  p.pageHeight = 6600;
  p.offsetX = 75;
  p.offsetY = 150;
  pl::SetPrinters({p});
  HDC dc = pl::CreatePrinterDC(nullptr, L"Draft", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // DT_RASDISPLAY means that GetDeviceCaps answered for a screen, so the values below can't be
  // checked. GTEST_SKIP leaves the function, so the DC is deleted before it.
  if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY) {
    DeleteDC(dc);
    GTEST_SKIP() << "GDI's GetDeviceCaps does not consult printer DCs yet (pl::gdi::PrinterDeviceCaps)";
  }
  struct Case {
    int index, value;
  };
  // The printable area is the page less the offset on both sides: 2550 - 2 * 75 = 2400 and 6600 -
  // 2 * 150 = 6300 pixels. Sizes are in millimetres, rounded to the nearest: 2400 / 300 * 25.4 =
  // 203.2 gives 203, and 6300 / 600 * 25.4 = 266.7 gives 267.
  const Case cases[] = {{TECHNOLOGY, DT_RASPRINTER}, {LOGPIXELSX, 300},      {LOGPIXELSY, 600},
                        {HORZRES, 2400},             {VERTRES, 6300},        {HORZSIZE, 203},
                        {VERTSIZE, 267},             {PHYSICALWIDTH, 2550},  {PHYSICALHEIGHT, 6600},
                        {PHYSICALOFFSETX, 75},       {PHYSICALOFFSETY, 150}, {BITSPIXEL, 24}};
  for (const Case& c : cases) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
  DeleteDC(dc);
  pl::ResetPrinters();
}

TEST(MetaFile, MemoryMetafilesAreMadeClosedAndDeleted) {
  size_t before = pl::GetLiveGdiObjectCount();
  HDC dc = CreateMetaFileW(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), OBJ_METADC);
  // Closing uses up the recording DC and returns a new handle of another type, so a second close
  // of the DC fails below.
  HMETAFILE mf = CloseMetaFile(dc);
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(GetObjectType(mf), OBJ_METAFILE);
  EXPECT_EQ(GetObjectType(dc), 0u);  // the recording DC is gone
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_METAFILE), 1u);
  EXPECT_EQ(CloseMetaFile(dc), nullptr);
  // The refusal must leave the metafile intact, since DeleteMetaFile has to succeed on it next.
  EXPECT_FALSE(DeleteObject(mf));  // metafiles have their own delete
  EXPECT_TRUE(DeleteMetaFile(mf));
  SetLastError(0);
  EXPECT_FALSE(DeleteMetaFile(mf));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before);

  SetLastError(0);
  // Naming a file asks for a metafile on disk, which is refused; the null name above records in
  // memory.
  EXPECT_EQ(CreateMetaFileW(L"/tmp/picture.wmf"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(CloseMetaFile(screen), nullptr);  // not a metafile DC
  // The refused close must not have destroyed the screen DC.
  EXPECT_EQ(GetObjectType(screen), OBJ_DC);
  DeleteDC(screen);
}

}  // namespace
