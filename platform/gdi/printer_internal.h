#pragma once
// Printer device contexts inside GDI: what GDI's CreateDCW and GetDeviceCaps need to hand
// printers to this file's code.
#include <memory>
#include <string>

#include "gdi_internal.h"
#include "page_writers.h"
#include "pl/gdiprint.h"

namespace pl::gdi {

// A printer's DC: a DC without a surface (it draws nothing) that carries its printer's record.
struct PrinterDC : DC {
  pl::PrinterInfo printer;
  // The print job: the pages being written (into parts of the temporary file, joined into it
  // when the job ends), its temporary and final names, and the page being drawn (between
  // StartPage and EndPage).
  std::unique_ptr<PageWriters> job;
  std::wstring tempPath, outputPath;
  int pages = 0;
  bool inPage = false;
  // A page is recorded and written as vector drawing; its pixels are made only when something
  // reads them (GetPixel, a blit from this DC), by replaying the page's records so far, and are
  // drawn into from then on until the page ends.
  std::unique_ptr<pl::Surface> page;
  bool PixelsPending() const override { return inPage && !page; }
  void MakePixels() override;
  ~PrinterDC() override;
};

// The capability `index` of a printer DC in *value; false when dc is not a printer's DC (the
// caller answers as for the display then). Caller holds the GDI lock.
bool PrinterDeviceCaps(const DC* dc, int index, int* value);

}  // namespace pl::gdi
