// Printer device contexts and the printer table.
#include <cmath>
#include <mutex>

#include "pl/kernel.h"
#include "printer_internal.h"

namespace pl::gdi {
namespace {

constexpr DWORD kErrorInvalidPrinterName = 1801;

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

PrinterTable& Printers() {
  static auto* table = new PrinterTable;
  return *table;
}

wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameName(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  for (; i < a.size(); ++i)
    if (!b[i] || Fold(a[i]) != Fold(b[i])) return false;
  return b[i] == 0;
}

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

int Millimetres(int pixels, int dpi) { return dpi > 0 ? static_cast<int>(std::lround(pixels * 25.4 / dpi)) : 0; }

}  // namespace

bool PrinterDeviceCaps(const DC* dc, int index, int* value) {
  const auto* p = dynamic_cast<const PrinterDC*>(dc);
  if (!p || !value) return false;
  const PrinterInfo& i = p->printer;
  int printableX = i.pageWidth - 2 * i.offsetX, printableY = i.pageHeight - 2 * i.offsetY;
  switch (index) {
    case TECHNOLOGY: *value = DT_RASPRINTER; break;
    case HORZSIZE: *value = Millimetres(printableX, i.dpiX); break;
    case VERTSIZE: *value = Millimetres(printableY, i.dpiY); break;
    case HORZRES: *value = printableX; break;
    case VERTRES: *value = printableY; break;
    case BITSPIXEL: *value = 24; break;
    case PLANES: *value = 1; break;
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
  Lock lock;
  auto* dc = new PrinterDC;
  dc->kind = DCKind::Surface;  // without a surface: nothing is drawn
  dc->type = OBJ_DC;
  dc->printer = info;
  dc->systemClip = RECT{0, 0, info.pageWidth, info.pageHeight};
  dc->state.pen = StockPen(BLACK_PEN);
  dc->state.brush = StockBrush(WHITE_BRUSH);
  dc->state.font = StockFont(SYSTEM_FONT);
  Retain(dc->state.pen);
  Retain(dc->state.brush);
  Retain(dc->state.font);
  if (!Register(dc)) {
    Release(dc->state.pen);
    Release(dc->state.brush);
    Release(dc->state.font);
    delete dc;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return ToHandle<HDC>(dc);
}

}  // namespace pl
