// Printer device contexts and the printer table.
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <mutex>
#include <utility>

#include "pl/kernel.h"
#include "picture_files.h"
#include "pl/automation.h"
#include "pl/automation_gdi.h"
#include "pl/commdlg.h"
#include "pl/internal/commdlg_error.h"
#include "printer_internal.h"
#include "vector.h"

namespace pl::gdi {
// Models printers as records in a table and prints to PDF files. CreatePrinterDC copies a record,
// adjusted by a device mode, into a new DC. StartDocW opens a job on it, StartPage starts
// recording, EndPage replays the records as vectors onto a PDF page, and EndDoc finishes the
// temporary file and renames it. The print dialogs take their answers from a scripted queue and
// hand back the chosen printer. Lock guards the DCs, while the table and the print settings have a
// mutex each; where Lock and the settings mutex are both held, Lock is taken first.
void ApplyPrinterDevMode(PrinterInfo& p, const DEVMODEW* dm);
namespace {

constexpr DWORD kErrorInvalidPrinterName = 1801;

// Sets only the names; page size, margins and resolution are whatever a fresh PrinterInfo holds.
PrinterInfo DefaultPrinter() {
  PrinterInfo p;
  p.name = L"PDF Printer";
  p.driver = L"winspool";
  p.port = L"PDF:";
  return p;
}

struct PrinterTable {
  std::mutex mutex;
  std::vector<PrinterInfo> printers{DefaultPrinter()};
};

// The table is not freed, so code that runs during process exit can still use it.
PrinterTable& Printers() {
  static auto* table = new PrinterTable;
  return *table;
}

// Folds the letters A to Z only, whatever the locale; other letters must match exactly.
wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// The test of b[i] stops at the end of a shorter b, and the last line refuses a longer one, so
// "PDF" does not match "PDF Printer".
bool SameName(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size(); ++i)
    if (!b[i] || Fold(a[i]) != Fold(b[i])) return false;
  return b[i] == 0;
}

// Copies the record out under the mutex, so the caller's copy stays valid when SetPrinters
// replaces the table. The first of several equal names wins.
bool FindPrinter(const wchar_t* device, PrinterInfo& out) {
  if (!device) return false;
  PrinterTable& t = Printers();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (const PrinterInfo& p : t.printers)
    if (SameName(p.name, device)) {
      out = p;
      return true;
    }
  return false;
}

// 4960 pixels at 600 DPI are 209.97 mm, rounded to 210. A resolution of zero gives 0 instead of a
// division by zero.
int Millimetres(int pixels, int dpi) { return dpi > 0 ? static_cast<int>(std::lround(pixels * 25.4 / dpi)) : 0; }

}  // namespace

// False means that the DC is not a printer's or that value is null. An index without a case still
// succeeds, with the value 0.
bool PrinterDeviceCaps(const DC* dc, int index, int* value) {
  const auto* p = dynamic_cast<const PrinterDC*>(dc);
  if (!p || !value) return false;
  const PrinterInfo& i = p->printer;
  // The offset counts as a margin on both sides: a page 4960 wide with an offset of 100 has 4760
  // printable pixels. CreatePrinterDC and EndPage use the same formula, so the three must change
  // together.
  int printableX = i.pageWidth - 2 * i.offsetX, printableY = i.pageHeight - 2 * i.offsetY;
  switch (index) {
    case TECHNOLOGY: *value = DT_RASPRINTER; break;
    case HORZSIZE: *value = Millimetres(printableX, i.dpiX); break;
    case VERTSIZE: *value = Millimetres(printableY, i.dpiY); break;
    case HORZRES: *value = printableX; break;
    case VERTRES: *value = printableY; break;
    case BITSPIXEL: *value = 24; break;
    case PLANES: *value = 1; break;
    // By GDI convention, -1 stands for a device with more than 8 bits per pixel.
    case NUMCOLORS: *value = -1; break;
    case LOGPIXELSX: *value = i.dpiX; break;
    case LOGPIXELSY: *value = i.dpiY; break;
    case PHYSICALWIDTH: *value = i.pageWidth; break;
    case PHYSICALHEIGHT: *value = i.pageHeight; break;
    case PHYSICALOFFSETX: *value = i.offsetX; break;
    case PHYSICALOFFSETY: *value = i.offsetY; break;
    default: *value = 0; break;
  }
  return true;
}

}  // namespace pl::gdi

using namespace pl::gdi;

namespace pl {

std::vector<PrinterInfo> GetPrinters() {
  PrinterTable& t = Printers();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.printers;
}

// DCs that already exist keep their own copy of the old record. With an empty list,
// CreatePrinterDC and the dialogs find no printer and fail.
void SetPrinters(const std::vector<PrinterInfo>& printers) {
  PrinterTable& t = Printers();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.printers = printers;
}

void ResetPrinters() { SetPrinters({DefaultPrinter()}); }

HDC CreatePrinterDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* initData) {
  PrinterInfo info;
  if (!FindPrinter(device, info)) {
    SetLastError(kErrorInvalidPrinterName);
    return nullptr;
  }
  // info is a private copy, so the device mode changes this DC and not the table. It must be
  // applied before the clip below is worked out from the page size.
  ApplyPrinterDevMode(info, initData);
  Lock lock;
  auto* dc = new PrinterDC;
  dc->kind = DCKind::Surface;  // without a surface: nothing is drawn
  dc->type = OBJ_DC;
  dc->printer = info;
  // The printable area; pages are drawn between StartPage and EndPage.
  dc->systemClip = RECT{0, 0, info.pageWidth - 2 * info.offsetX, info.pageHeight - 2 * info.offsetY};
  if (!RegisterWithStockObjects(dc)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return ToHandle<HDC>(dc);
}

}  // namespace pl

// ---- Device modes, print jobs ---------------------------------------------------------------------

namespace pl::gdi {

// The job goes first, so that it is gone before its file is removed. EndDoc and AbortDoc clear
// tempPath, so a file is removed here only when the DC is deleted in the middle of a job.
PrinterDC::~PrinterDC() {
  job.reset();
  if (!tempPath.empty()) RemoveFile(tempPath);
}

namespace {

// printed collects finished files until TakePrintedFiles empties it; answers is a queue, taken
// from the front.
struct PrintSettings {
  std::mutex mutex;
  std::wstring folder;
  std::vector<std::wstring> printed;
  std::vector<pl::automation::PrintDialogAnswer> answers;
};
PrintSettings& P() {
  static auto* p = new PrintSettings;
  return *p;
}

// Applies a device mode's paper, orientation and resolution to a printer's record.
void ApplyDevMode(PrinterInfo& p, const DEVMODEW* dm) {
  if (!dm) return;
  // The product is made in 64 bits because pixels times DPI can exceed an int. 4960 pixels going
  // from 600 to 300 DPI become 2480.
  auto scale = [](int v, int from, int to) { return from > 0 ? static_cast<int>(static_cast<int64_t>(v) * to / from) : v; };
  // Negative qualities are symbolic levels such as draft or high, not DPI, so they leave the
  // resolution as it is.
  if ((dm->dmFields & DM_PRINTQUALITY) && dm->dmPrintQuality > 0 && dm->dmPrintQuality <= 4800) {
    int dpiY = (dm->dmFields & DM_YRESOLUTION) && dm->dmYResolution > 0 && dm->dmYResolution <= 4800
                   ? dm->dmYResolution
                   : dm->dmPrintQuality;
    // Sizes and offsets are rescaled before dpiX and dpiY are overwritten, since scale needs the
    // old resolution. The paper keeps its physical size.
    p.pageWidth = scale(p.pageWidth, p.dpiX, dm->dmPrintQuality);
    p.offsetX = scale(p.offsetX, p.dpiX, dm->dmPrintQuality);
    p.pageHeight = scale(p.pageHeight, p.dpiY, dpiY);
    p.offsetY = scale(p.offsetY, p.dpiY, dpiY);
    p.dpiX = dm->dmPrintQuality;
    p.dpiY = dpiY;
  }
  // 254 tenths of a millimetre make an inch: A4's 2100 at 600 DPI is 4960.6, rounded to 4961.
  auto px = [](int tenthsMm, int dpi) { return static_cast<int>(std::lround(tenthsMm / 254.0 * dpi)); };
  if (dm->dmFields & DM_PAPERSIZE) {
    if (dm->dmPaperSize == DMPAPER_A4) p.pageWidth = px(2100, p.dpiX), p.pageHeight = px(2970, p.dpiY);
    // 17 / 2 is 8.5 inches in whole numbers; multiplying first keeps the half, so 600 DPI gives
    // 5100.
    if (dm->dmPaperSize == DMPAPER_LETTER) p.pageWidth = p.dpiX * 17 / 2, p.pageHeight = p.dpiY * 11;
  }
  // An explicit width or length comes after the paper size and so overrides it.
  if ((dm->dmFields & DM_PAPERWIDTH) && dm->dmPaperWidth > 0) p.pageWidth = px(dm->dmPaperWidth, p.dpiX);
  if ((dm->dmFields & DM_PAPERLENGTH) && dm->dmPaperLength > 0) p.pageHeight = px(dm->dmPaperLength, p.dpiY);
  // Landscape comes last because it turns the final page. The resolutions are swapped too, to keep
  // the physical size: 5100 x 3300 at 600 x 300 DPI becomes 3300 x 5100 at 300 x 600, which is 11
  // by 8.5 inches.
  if ((dm->dmFields & DM_ORIENTATION) && dm->dmOrientation == DMORIENT_LANDSCAPE) {
    std::swap(p.pageWidth, p.pageHeight);
    std::swap(p.offsetX, p.offsetY);
    std::swap(p.dpiX, p.dpiY);
  }
}

// The cast gives null for a DC that is not a printer's, so callers need only one test.
PrinterDC* FindPrinterDC(HDC handle) { return dynamic_cast<PrinterDC*>(FindDC(handle)); }

// A document name as a file name inside the print folder.
std::wstring SafeName(const wchar_t* name) {
  std::wstring s = name && *name ? name : L"Document";
  for (wchar_t& c : s)
    if (c == L'/' || c == L'\\' || c < 0x20) c = L'_';
  // The fallback name keeps s from being empty, so s[0] exists. A leading dot would hide the file
  // or spell a parent folder; ".." becomes "_.".
  if (s[0] == L'.') s[0] = L'_';
  return s;
}

}  // namespace

// Gives ApplyDevMode, which is local to this file, a name that code above it and elsewhere can
// call.
void ApplyPrinterDevMode(PrinterInfo& p, const DEVMODEW* dm) { ApplyDevMode(p, dm); }

}  // namespace pl::gdi

using namespace pl::gdi;

// Returns a positive job number or SP_ERROR. One DC has one job at a time, and its state changes
// only after the writers have opened.
int StartDocW(HDC handle, const DOCINFOW* info) {
  Lock lock;
  PrinterDC* dc = FindPrinterDC(handle);
  if (!dc || !info || dc->job) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  std::wstring path;
  // A name given by the caller is used as it stands, without the print folder or numbering.
  if (info->lpszOutput && *info->lpszOutput) {
    path = info->lpszOutput;
  } else {
    std::lock_guard<std::mutex> g(P().mutex);
    const std::wstring stem = P().folder.empty() ? SafeName(info->lpszDocName)
                                                 : P().folder + L"/" + SafeName(info->lpszDocName);
    // Two jobs of one name printed before anyone collected them keep both: the later one is
    // numbered, as a spooler's file names would be, instead of overwriting the earlier job.
    path = stem + L".pdf";
    // Starts at 2, so a second "Report" becomes "Report (2).pdf". Only finished jobs not yet
    // collected are compared, not the files on disk.
    for (int n = 2; std::find(P().printed.begin(), P().printed.end(), path) != P().printed.end(); ++n)
      path = stem + L" (" + std::to_wstring(n) + L").pdf";
  }
  std::wstring temp = TempBeside(path);
  std::string file;
  if (!Utf8Path(temp.c_str(), &file)) {
    SetLastError(ERROR_INVALID_NAME);
    return SP_ERROR;
  }
  const pl::PrinterInfo& p = dc->printer;
  // Pixels to points: 4960 at 600 DPI are 595.2 pt.
  auto job = std::make_unique<PageWriters>(file, p.pageWidth * 72.0 / p.dpiX, p.pageHeight * 72.0 / p.dpiY,
                                           PageWriters::DefaultWriters());
  if (!job->Open()) {
    RemoveFile(temp);
    SetLastError(ERROR_PATH_NOT_FOUND);
    return SP_ERROR;
  }
  dc->job = std::move(job);
  dc->tempPath = temp;
  dc->outputPath = path;
  dc->pages = 0;
  static int jobs = 0;
  return ++jobs;
}

int StartPage(HDC handle) {
  Lock lock;
  PrinterDC* dc = FindPrinterDC(handle);
  if (!dc || !dc->job || dc->inPage) return SP_ERROR;
  dc->inPage = true;
  dc->page.reset();
  dc->surface = nullptr;  // the pixels are made when something reads them
  // The origin is the printable corner, so drawing at 0,0 lands inside the margins when MakePixels
  // makes pixels of the whole page.
  dc->origin = POINT{dc->printer.offsetX, dc->printer.offsetY};
  // The page is recorded: EndPage writes the records as vector drawing. The recording starts
  // from the DC's state as it is now.
  dc->recorder = std::make_unique<MetaRecorder>();
  RecordState(dc);
  return 1;
}

// Replays the recording so far into pixels for code that reads them back in the middle of a page.
// The recorder stays in place, so EndPage still writes vectors.
void PrinterDC::MakePixels() {
  if (!PixelsPending() || !recorder) return;
  auto pixels = std::make_unique<pl::Surface>();
  pixels->Resize(printer.pageWidth, printer.pageHeight);  // white
  if (pixels->pixels.empty()) return;  // nothing to read: reads find no pixels, as off the page
  // The page so far, drawn by a DC of the same printer over the new pixels (it records nothing
  // and its state is its own, so this DC's state is left as it is).
  auto* painter = new PrinterDC;
  painter->kind = DCKind::Surface;
  painter->type = OBJ_DC;
  painter->printer = printer;
  // Only borrowed: pixels keeps ownership and must outlive the painter, which is deleted before
  // the move below.
  painter->surface = pixels.get();
  painter->origin = origin;
  painter->systemClip = systemClip;
  if (!RegisterWithStockObjects(painter)) return;
  HDC handle = ToHandle<HDC>(painter);
  PlayRecords(handle, recorder->records, 0, 0);
  DeleteDC(handle);
  page = std::move(pixels);
  surface = page.get();
}

int EndPage(HDC handle) {
  Lock lock;
  PrinterDC* dc = FindPrinterDC(handle);
  if (!dc || !dc->job || !dc->inPage) return SP_ERROR;
  // Taking the recorder and clearing the page state first means that the page has ended even if no
  // PDF page can be had below.
  std::unique_ptr<MetaRecorder> page = std::move(dc->recorder);
  dc->surface = nullptr;
  dc->page.reset();
  dc->inPage = false;
  // The page is drawn here; its writer writes it out while the next pages are made.
  cairo_surface_t* pdf = dc->job->NextPage();
  if (!pdf) return SP_ERROR;
  const pl::PrinterInfo& p = dc->printer;
  SIZE printable{p.pageWidth - 2 * p.offsetX, p.pageHeight - 2 * p.offsetY};
  cairo_t* cr = cairo_create(pdf);
  cairo_scale(cr, 72.0 / p.dpiX, 72.0 / p.dpiY);
  // Called after the scale, so the offset counts in printer pixels: 100 pixels at 600 DPI move the
  // drawing 12 pt.
  cairo_translate(cr, p.offsetX, p.offsetY);
  if (page && printable.cx > 0 && printable.cy > 0)
    PlayRecordsVector(cr, page->records, printable, p.dpiX, p.dpiY, true);
  // The drawing context is released before PageDrawn hands the page over to its writer.
  cairo_destroy(cr);
  page.reset();
  dc->job->PageDrawn();
  ++dc->pages;
  return 1;
}

int EndDoc(HDC handle) {
  Lock lock;
  PrinterDC* dc = FindPrinterDC(handle);
  if (!dc || !dc->job) return SP_ERROR;
  // A page still open is ended here. EndPage takes Lock again while this function holds it, so
  // Lock must allow nested use by one thread.
  bool ok = !dc->inPage || EndPage(handle) > 0;
  std::string file;
  // ok stands last so that Finish runs even when the last page failed.
  ok = Utf8Path(dc->tempPath.c_str(), &file) && dc->job->Finish(file) && ok;
  dc->job.reset();
  std::wstring temp = dc->tempPath;
  // Cleared so that the destructor does not try to remove the file again.
  dc->tempPath.clear();
  if (!ok || !RenameInto(temp, dc->outputPath, nullptr)) {
    RemoveFile(temp);
    return SP_ERROR;
  }
  std::lock_guard<std::mutex> g(P().mutex);
  P().printed.push_back(dc->outputPath);
  return 1;
}

namespace pl {
// Holds Lock only to find the job and waits without it, so other threads can go on using their DCs
// meanwhile.
bool WaitForPrintedPages(HDC handle) {
  PageWriters* job = nullptr;
  {
    Lock lock;
    PrinterDC* dc = FindPrinterDC(handle);
    if (!dc || !dc->job) return false;
    job = dc->job.get();
  }
  // Only the DC's own thread ends its job, so the job outlives the wait.
  job->Wait();
  return true;
}
}  // namespace pl

// Drops an open page along with the job. The job is destroyed before its file is removed, and
// nothing is added to the printed list.
int AbortDoc(HDC handle) {
  Lock lock;
  PrinterDC* dc = FindPrinterDC(handle);
  if (!dc || !dc->job) return SP_ERROR;
  dc->job.reset();
  dc->surface = nullptr;
  dc->page.reset();
  dc->inPage = false;
  dc->recorder.reset();
  RemoveFile(dc->tempPath);
  dc->tempPath.clear();
  return 1;
}

// ---- The print dialog ---------------------------------------------------------------------------

namespace {
using pl::PrinterInfo;

HGLOBAL DevModeBlock(const PrinterInfo& p) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DEVMODEW));
  auto* dm = static_cast<DEVMODEW*>(GlobalLock(h));
  // The block is zeroed, so copying at most CCHDEVICENAME - 1 characters leaves a longer name cut
  // but terminated.
  std::wcsncpy(dm->dmDeviceName, p.name.c_str(), CCHDEVICENAME - 1);
  dm->dmSize = sizeof(DEVMODEW);
  // Names the fields that hold values. Paper size is not among them, so passing this block back to
  // CreatePrinterDC leaves the printer's paper alone.
  dm->dmFields = DM_ORIENTATION | DM_PRINTQUALITY | DM_YRESOLUTION | DM_COPIES;
  dm->dmOrientation = DMORIENT_PORTRAIT;
  dm->dmPrintQuality = static_cast<short>(p.dpiX);
  dm->dmYResolution = static_cast<short>(p.dpiY);
  dm->dmCopies = 1;
  GlobalUnlock(h);
  return h;
}

HGLOBAL DevNamesBlock(const PrinterInfo& p, bool isDefault) {
  std::wstring strings = p.driver + L'\0' + p.name + L'\0' + p.port + L'\0';
  // Offsets count characters, so the header is rounded up to whole ones. With an 8-byte header and
  // 4-byte characters head is 2, and the default printer's strings start at 2, 11 and 23.
  size_t head = (sizeof(DEVNAMES) + sizeof(WCHAR) - 1) / sizeof(WCHAR);
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, (head + strings.size()) * sizeof(WCHAR));
  auto* base = static_cast<WCHAR*>(GlobalLock(h));
  auto* dn = reinterpret_cast<DEVNAMES*>(base);
  dn->wDriverOffset = static_cast<WORD>(head);
  dn->wDeviceOffset = static_cast<WORD>(head + p.driver.size() + 1);
  dn->wOutputOffset = static_cast<WORD>(head + p.driver.size() + 1 + p.name.size() + 1);
  dn->wDefault = isDefault ? 1 : 0;
  std::wmemcpy(base + head, strings.data(), strings.size());
  GlobalUnlock(h);
  return h;
}

// The printer the dialog settles on, or false (with CommDlgExtendedError set) when there is none.
bool Choose(const std::wstring& name, PrinterInfo* out) {
  std::vector<PrinterInfo> all = pl::GetPrinters();
  if (all.empty()) {
    pl::internal::SetCommonDialogError(PDERR_NODEFAULTPRN);
    return false;
  }
  *out = all.front();
  // A name that matches no printer leaves the first one, which serves as the default.
  for (const PrinterInfo& p : all)
    if (!name.empty() && p.name == name) *out = p;
  return true;
}

// Takes the next scripted answer; without one the automation fails, quoting the dialog.
bool NextAnswer(pl::automation::PrintDialogAnswer* a) {
  {
    // The mutex is released before Fail is called, so failing does not block the settings.
    std::lock_guard<std::mutex> g(P().mutex);
    if (!P().answers.empty()) {
      *a = P().answers.front();
      P().answers.erase(P().answers.begin());
      return true;
    }
  }
  pl::automation::Fail(L"Print dialog \"Print\" has no scripted answer");
  return false;
}

}  // namespace

// A cancelled dialog returns FALSE with the extended error still 0, which is how callers tell it
// from a failure.
BOOL PrintDlgW(PRINTDLGW* pd) {
  pl::internal::SetCommonDialogError(0);
  if (!pd || pd->lStructSize != sizeof(PRINTDLGW)) {
    pl::internal::SetCommonDialogError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  pl::automation::PrintDialogAnswer a;
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    if (!NextAnswer(&a) || !a.ok) return FALSE;
  }
  PrinterInfo p;
  if (!Choose(a.printer, &p)) return FALSE;
  // The caller's old blocks are freed only once a printer is chosen, so cancelling leaves them
  // usable. The new blocks become the caller's.
  if (pd->hDevMode) GlobalFree(pd->hDevMode);
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  pd->hDevMode = DevModeBlock(p);
  pd->hDevNames = DevNamesBlock(p, a.printer.empty());
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    pd->nCopies = static_cast<WORD>(a.copies > 0 ? a.copies : 1);
    if (a.fromPage > 0) {
      pd->Flags |= PD_PAGENUMS;
      pd->nFromPage = static_cast<WORD>(a.fromPage);
      // An end before the start means a single page: from 5 to 0 becomes 5 to 5.
      pd->nToPage = static_cast<WORD>(a.toPage >= a.fromPage ? a.toPage : a.fromPage);
    } else {
      pd->Flags &= ~(PD_PAGENUMS | PD_SELECTION);
    }
  }
  if (pd->Flags & PD_RETURNDC) pd->hDC = CreateDCW(p.driver.c_str(), p.name.c_str(), nullptr, nullptr);
  return TRUE;
}

// Unlike PrintDlgW, a cancelled dialog is a success here, told apart by dwResultAction.
HRESULT PrintDlgExW(PRINTDLGEXW* pd) {
  pl::internal::SetCommonDialogError(0);
  if (!pd || pd->lStructSize != sizeof(PRINTDLGEXW)) return E_INVALIDARG;
  pl::automation::PrintDialogAnswer a;
  if (!(pd->Flags & PD_RETURNDEFAULT)) {
    if (!NextAnswer(&a)) return E_FAIL;
    if (!a.ok) {
      pd->dwResultAction = PD_RESULT_CANCEL;
      return S_OK;
    }
  }
  PrinterInfo p;
  if (!Choose(a.printer, &p)) return E_FAIL;
  if (pd->hDevMode) GlobalFree(pd->hDevMode);
  if (pd->hDevNames) GlobalFree(pd->hDevNames);
  pd->hDevMode = DevModeBlock(p);
  pd->hDevNames = DevNamesBlock(p, a.printer.empty());
  pd->nCopies = static_cast<DWORD>(a.copies > 0 ? a.copies : 1);
  // The range goes into the caller's array, so it is set only when there is room for an entry.
  if (a.fromPage > 0 && pd->lpPageRanges && pd->nMaxPageRanges > 0) {
    pd->Flags |= PD_PAGENUMS;
    pd->nPageRanges = 1;
    pd->lpPageRanges[0] = PRINTPAGERANGE{static_cast<DWORD>(a.fromPage),
                                         static_cast<DWORD>(a.toPage >= a.fromPage ? a.toPage : a.fromPage)};
  }
  if (pd->Flags & PD_RETURNDC) pd->hDC = CreateDCW(p.driver.c_str(), p.name.c_str(), nullptr, nullptr);
  pd->dwResultAction = PD_RESULT_PRINT;
  return S_OK;
}


namespace pl::automation {

// Each dialog shown without PD_RETURNDEFAULT uses up one answer, in the order pushed.
void PushPrintDialogAnswer(const PrintDialogAnswer& answer) {
  std::lock_guard<std::mutex> g(P().mutex);
  P().answers.push_back(answer);
}

int PendingPrintDialogAnswers() {
  std::lock_guard<std::mutex> g(P().mutex);
  return static_cast<int>(P().answers.size());
}

// Affects jobs started later, because StartDocW fixes the output path. With an empty folder the
// file name is used alone.
void SetPrintOutputFolder(const std::wstring& folder) {
  std::lock_guard<std::mutex> g(P().mutex);
  P().folder = folder;
}

// The swap empties the list, so a file is handed out once and the numbering of equal names starts
// afresh.
std::vector<std::wstring> TakePrintedFiles() {
  std::lock_guard<std::mutex> g(P().mutex);
  std::vector<std::wstring> out;
  out.swap(P().printed);
  return out;
}

}  // namespace pl::automation
