#pragma once
// Printers and metafiles of GDI, the framework's printer device context (owl::TPrintDC), and the
// printer table tests set.
//
// Printers: the platform has a table of printers with fixed capabilities (by default one,
// "PDF Printer" on port "PDF:", 600 DPI, US Letter without unprintable margins; the profile's
// default printer names it, see pl/profile.h). A printer DC's capabilities: TECHNOLOGY is
// DT_RASPRINTER, LOGPIXELSX/Y the printer's DPI, HORZRES/VERTRES the printable area and
// PHYSICALWIDTH/HEIGHT the page in device pixels. Its pages are drawn by the print job calls.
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

// Device modes: a printer DC made with one takes its orientation, paper (DMPAPER_LETTER,
// DMPAPER_A4, or dmPaperWidth/dmPaperLength in 0.1 mm) and resolution (dmPrintQuality,
// dmYResolution) where dmFields says so; the unprintable margins stay the printer's.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_A4 = 9;
constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;
struct DEVMODEW {
  WCHAR dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  short dmOrientation;
  short dmPaperSize;
  short dmPaperLength;
  short dmPaperWidth;
  short dmScale;
  short dmCopies;
  short dmDefaultSource;
  short dmPrintQuality;
  short dmColor;
  short dmDuplex;
  short dmYResolution;
  short dmTTOption;
  short dmCollate;
  WCHAR dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
};
using LPDEVMODEW = DEVMODEW*;

// ---- Print jobs (printer_dc.cpp) ---------------------------------------------------------------
// A printer DC draws each page (StartPage .. EndPage) into a page of the printer's size at its
// DPI (device (0, 0) is the printable area's corner); EndPage adds the page to the job's PDF
// file (Cairo; the page's pixels as an image at the printer's resolution, the page's size in
// points). EndDoc renames the finished file into place; AbortDoc removes it. The file is
// DOCINFOW's lpszOutput, or "<document name>.pdf" in the automation's print folder (characters
// that would leave the folder are replaced by '_'). Drawing outside a page draws nothing.
constexpr int SP_ERROR = -1;
struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};
PLAPI int StartDocW(HDC dc, const DOCINFOW* info);
PLAPI int StartPage(HDC dc);
PLAPI int EndPage(HDC dc);
PLAPI int EndDoc(HDC dc);
PLAPI int AbortDoc(HDC dc);
namespace pl {
// A job's pages are written out on threads of their own while the next ones are drawn (EndPage
// returns before its page is in the file; EndDoc waits for all of them). This waits until the
// pages ended so far are written: Cairo numbers the surfaces it makes in one count for the
// process, and SVG files name their groups by those numbers, so a picture made while pages are
// being written would not come out the same from run to run. False for a DC without a job.
PLAPI bool WaitForPrintedPages(HDC dc);
}  // namespace pl

// ---- The print dialog ---------------------------------------------------------------------------
// Answered by the automation's script (pl/automation_gdi.h); PD_RETURNDEFAULT asks nothing and
// describes the default printer. hDevMode and hDevNames are GlobalAlloc blocks the caller frees.
constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
constexpr DWORD PD_USEDEVMODECOPIESANDCOLLATE = 0x00040000;
constexpr DWORD PD_RESULT_CANCEL = 0;
constexpr DWORD PD_RESULT_PRINT = 1;
constexpr DWORD PD_RESULT_APPLY = 2;
struct DEVNAMES {
  WORD wDriverOffset;  // offsets in WCHARs from the start of the block
  WORD wDeviceOffset;
  WORD wOutputOffset;
  WORD wDefault;
};
struct PRINTDLGW {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  WORD nFromPage;
  WORD nToPage;
  WORD nMinPage;
  WORD nMaxPage;
  WORD nCopies;
  HINSTANCE hInstance;
  LPARAM lCustData;
  void* lpfnPrintHook;
  void* lpfnSetupHook;
  LPCWSTR lpPrintTemplateName;
  LPCWSTR lpSetupTemplateName;
  HGLOBAL hPrintTemplate;
  HGLOBAL hSetupTemplate;
};
struct PRINTPAGERANGE {
  DWORD nFromPage;
  DWORD nToPage;
};
struct PRINTDLGEXW {
  DWORD lStructSize;
  HWND hwndOwner;
  HGLOBAL hDevMode;
  HGLOBAL hDevNames;
  HDC hDC;
  DWORD Flags;
  DWORD Flags2;
  DWORD ExclusionFlags;
  DWORD nPageRanges;
  DWORD nMaxPageRanges;
  PRINTPAGERANGE* lpPageRanges;
  DWORD nMinPage;
  DWORD nMaxPage;
  DWORD nCopies;
  HINSTANCE hInstance;
  LPCWSTR lpPrintTemplateName;
  void* lpCallback;
  DWORD nPropertyPages;
  void* lphPropertyPages;
  DWORD nStartPage;
  DWORD dwResultAction;
};
PLAPI BOOL PrintDlgW(PRINTDLGW* pd);
PLAPI HRESULT PrintDlgExW(PRINTDLGEXW* pd);
// CommDlgExtendedError (pl/commdlg.h) gives 0 after a cancel and the failure's code after a
// failed print dialog (CDERR_STRUCTSIZE, PDERR_NODEFAULTPRN).
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;

// Metafiles (metafile.cpp). A metafile DC draws nothing: every GDI call made on it is recorded
// (selected objects by value, blit sources by their pixels) and GetDeviceCaps answers as its
// reference device. Playing a metafile makes the same calls on the target from a DC's default
// state and undoes all its state changes afterwards: into a rectangle of the recorded size
// (the frame in reference pixels) the result is pixel for pixel the direct drawing; into another
// size the same calls are made through a mapping scaled to the rectangle. The bytes of
// GetEnhMetaFileBits and GetWinMetaFileBits are our own form (not the platform's record
// layout); SetEnhMetaFileBits and SetMetaFileBitsEx read it back and refuse anything else.
// Enhanced metafile files hold the same bytes: CreateEnhMetaFileW with a file name writes it
// at CloseEnhMetaFile and CopyEnhMetaFileW with one writes the copy (a temporary file renamed
// into place; NULL with ERROR_WRITE_FAULT when it cannot be written); GetEnhMetaFileW reads
// one with the byte form's checks (ERROR_FILE_NOT_FOUND, ERROR_INVALID_DATA). Old-style
// metafiles on disk are not supported (ERROR_NOT_SUPPORTED).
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
PLAPI HENHMETAFILE GetEnhMetaFileW(LPCWSTR fileName);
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

// A print preview's DC: the printout draws on it in the printer's units (it answers
// GetDeviceCaps as the printer and records what is drawn, as a metafile DC does); when it goes,
// the page is drawn onto the screen DC, scaled into `client` (by default the screen DC's clip
// box) and clipped to `clip`: white paper (at the first drawing), then the calls made through a
// mapping scaled to `client`.
class PLAPI TPrintPreviewDC : public TDC {
 public:
  TPrintPreviewDC(TDC& screen, TPrintDC& printer);
  TPrintPreviewDC(TDC& screen, TPrintDC& printer, const RECT& client, const RECT& clip);
  ~TPrintPreviewDC() override;
  // Draws what has been recorded so far onto the screen DC and starts a new recording.
  void Flush();

 private:
  void Begin();
  void Show();
  HDC Screen;
  HDC Printer;
  RECT Client;
  RECT Clip;
  bool PaperShown = false;
};

}  // namespace owl
