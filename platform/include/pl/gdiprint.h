#pragma once
// Printers and metafiles of GDI, the framework's printer device context (owl::TPrintDC), and the
// printer table tests set.
//
// Printers: the platform has a table of printers with fixed capabilities (by default one,
// "PDF Printer" on port "PDF:", 600 DPI, US Letter without unprintable margins; the profile's
// default printer names it, see pl/profile.h). A printer device context draws nothing yet: its
// pages are not rendered until the printing calls exist. Its capabilities (TECHNOLOGY is
// DT_RASPRINTER, LOGPIXELSX/Y the printer's DPI, HORZRES/VERTRES and PHYSICALWIDTH/HEIGHT the page
// in device pixels) are answered by GetDeviceCaps once GDI's GetDeviceCaps consults the printer
// record (pl::gdi::PrinterDeviceCaps, platform/gdi/printer_internal.h); until then a printer DC
// answers as the display does.
//
// Metafiles: old-style (not enhanced) metafiles made in memory. A metafile device context
// records nothing yet; the metafile made from it holds no records.
#include <string>
#include <vector>

#include "owl/dc.h"
#include "pl/gdi.h"

constexpr DWORD OBJ_METADC = 4;
constexpr DWORD OBJ_METAFILE = 9;

// GetDeviceCaps indexes of the physical page.
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// Device modes are not read: every printer DC uses the printer's own settings.
struct DEVMODEW;

// A metafile device context for a memory metafile. Only a null file name is accepted (a name
// fails with ERROR_NOT_SUPPORTED).
PLAPI HDC CreateMetaFileW(LPCWSTR fileName);
// Ends the recording: deletes the metafile DC and returns the metafile (null for a DC that is
// not a metafile DC).
PLAPI HMETAFILE CloseMetaFile(HDC dc);
// Frees a metafile; FALSE (ERROR_INVALID_HANDLE) for a handle that is not a live metafile.
PLAPI BOOL DeleteMetaFile(HMETAFILE metafile);

namespace pl {

// A printer of the table. Sizes are device pixels at the printer's DPI.
struct PrinterInfo {
  std::wstring name;    // the device name of CreateDCW and of the profile's "device" entry
  std::wstring driver;  // what the profile names as its driver ("winspool")
  std::wstring port;
  int dpiX = 600;
  int dpiY = 600;
  int pageWidth = 5100;   // PHYSICALWIDTH
  int pageHeight = 6600;  // PHYSICALHEIGHT
  int offsetX = 0;        // unprintable margin at the left (PHYSICALOFFSETX), also kept at the right
  int offsetY = 0;        // unprintable margin at the top (PHYSICALOFFSETY), also kept at the bottom
};

PLAPI std::vector<PrinterInfo> GetPrinters();
PLAPI void SetPrinters(const std::vector<PrinterInfo>& printers);
// Back to the one default printer.
PLAPI void ResetPrinters();
// A printer DC for the printer named `device` (without regard to case); the driver and output
// are not used. Null with the last error ERROR_INVALID_PRINTER_NAME (1801) for an unknown name.
// Deleted with DeleteDC. CreateDCW is meant to hand every device other than the display here;
// until it does, printer DCs are made with this call (owl::TPrintDC uses it).
PLAPI HDC CreatePrinterDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* initData);

}  // namespace pl

namespace owl {

// The device context of a printer. Throws TXGdi when the printer is not known.
class PLAPI TPrintDC : public TCreatedDC {
 public:
  TPrintDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* initData);
  TPrintDC(HDC handle, TAutoDelete autoDelete = NoAutoDelete);
  ~TPrintDC() override;
};

}  // namespace owl
