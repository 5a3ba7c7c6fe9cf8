#pragma once
// Printer device contexts inside GDI: what GDI's CreateDCW and GetDeviceCaps need to hand
// printers to this file's code.
#include <memory>
#include <string>

#include "gdi_internal.h"
#include "pl/gdiprint.h"

namespace pl::gdi {

// A printer's DC: a DC without a surface (it draws nothing) that carries its printer's record.
struct PrinterDC : DC {
  pl::PrinterInfo printer;
  // The print job: the PDF being written (a cairo_surface_t), its temporary and final names,
  // and the page being drawn.
  void* pdf = nullptr;
  std::wstring tempPath, outputPath;
  int pages = 0;
  std::unique_ptr<pl::Surface> page;
  ~PrinterDC() override;
};

// The capability `index` of a printer DC in *value; false when dc is not a printer's DC (the
// caller answers as for the display then). Caller holds the GDI lock.
bool PrinterDeviceCaps(const DC* dc, int index, int* value);

}  // namespace pl::gdi
