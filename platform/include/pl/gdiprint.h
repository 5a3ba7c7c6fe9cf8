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
#include <string>
#include <vector>

#include "owl/dc.h"
#include "pl/gdi.h"

constexpr DWORD OBJ_METADC = 4;
constexpr DWORD OBJ_METAFILE = 9;
constexpr DWORD OBJ_ENHMETADC = 12;
constexpr DWORD OBJ_ENHMETAFILE = 13;

// GetDeviceCaps indexes of the physical page.
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// Device modes are not read: every printer DC uses the printer's own settings.
struct DEVMODEW;

// Metafiles (metafile.cpp). A metafile DC draws nothing: every GDI call made on it is recorded
// (selected objects by value, blit sources by their pixels) and GetDeviceCaps answers as its
// reference device. Playing a metafile makes the same calls on the target from a DC's default
// state and undoes all its state changes afterwards: into a rectangle of the recorded size
// (the frame in reference pixels) the result is pixel for pixel the direct drawing; into another
// size it is drawn at its own size and stretched (HALFTONE) over the rectangle. The bytes of
// GetEnhMetaFileBits and GetWinMetaFileBits are our own form (not the platform's record
// layout); SetEnhMetaFileBits and SetMetaFileBitsEx read it back and refuse anything else.
// Metafiles on disk (a file name) are not supported (ERROR_NOT_SUPPORTED).
struct SIZEL {
  LONG cx;
  LONG cy;
};
constexpr DWORD EMR_HEADER = 1;
constexpr DWORD ENHMETA_SIGNATURE = 0x464D4520;
struct ENHMETAHEADER {
  DWORD iType;
  DWORD nSize;
  RECTL rclBounds;  // device pixels, inclusive
  RECTL rclFrame;   // 0.01 mm
  DWORD dSignature;
  DWORD nVersion;
  DWORD nBytes;
  DWORD nRecords;
  WORD nHandles;
  WORD sReserved;
  DWORD nDescription;
  DWORD offDescription;
  DWORD nPalEntries;
  SIZEL szlDevice;
  SIZEL szlMillimeters;
};
using LPENHMETAHEADER = ENHMETAHEADER*;
// The clipboard's CF_METAFILEPICT block.
struct METAFILEPICT {
  LONG mm;
  LONG xExt;
  LONG yExt;
  HMETAFILE hMF;
};

// The frame is in 0.01 mm (null: the reference device's whole surface); the reference null is
// the display.
PLAPI HDC CreateEnhMetaFileW(HDC reference, LPCWSTR fileName, const RECT* frame, LPCWSTR description);
PLAPI HENHMETAFILE CloseEnhMetaFile(HDC dc);
PLAPI BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
PLAPI HENHMETAFILE CopyEnhMetaFileW(HENHMETAFILE metafile, LPCWSTR fileName);
PLAPI BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* rect);
PLAPI UINT GetEnhMetaFileBits(HENHMETAFILE metafile, UINT size, LPBYTE data);
PLAPI HENHMETAFILE SetEnhMetaFileBits(UINT size, const BYTE* data);
PLAPI UINT GetEnhMetaFileHeader(HENHMETAFILE metafile, UINT size, LPENHMETAHEADER header);
// A Windows metafile's bytes made from an enhanced metafile (the same records).
PLAPI UINT GetWinMetaFileBits(HENHMETAFILE metafile, UINT size, LPBYTE data, INT mapMode, HDC reference);
PLAPI HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data);
PLAPI UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, LPVOID data);
PLAPI BOOL PlayMetaFile(HDC dc, HMETAFILE metafile);
// A recording DC for an old-style metafile in memory (a file name: ERROR_NOT_SUPPORTED).
PLAPI HDC CreateMetaFileW(LPCWSTR fileName);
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
