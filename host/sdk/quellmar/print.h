#pragma once
// Printing: the module's printouts (IZELPrintoutEx, IZELPrintoutType) and the host's print
// service, which the host application (slot 20) and a document's site (slot 20) hand out, and
// the document site itself.
//
// Every slot is numbered as its callers number it (QueryInterface, AddRef and Release are 0, 1
// and 2); slots nobody calls are Reserved_NN. IZELPrintout holds slots 3 to 10 (mode, title,
// device and pages), IZELPrintoutEx adds 11 to 14; a printout's own virtual operations after
// them (the derived PrintPage and CountPages) are the module's. The print service, the document
// site and their service id are the host's own.
#include <windows.h>

#include "quellmar/orvstring.h"

struct IORVBitset;

struct IZELPrintout : IUnknown {
  // 3: the printout's mode (3).
  virtual HRESULT STDMETHODCALLTYPE GetMode(LONG* mode) noexcept = 0;
  // 4: frees the BSTR in *title and stores a new copy of the title (none when it is empty).
  virtual HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) noexcept = 0;
  // 5: the page rectangle in device pixels and the DC to draw into; with a printer DC the
  //    printout draws through a print-preview DC over the target in the printer's units.
  virtual HRESULT STDMETHODCALLTYPE SetDevice(const RECT* page, HDC target, HDC printer) noexcept = 0;
  // 6: the number of pages.
  virtual HRESULT STDMETHODCALLTYPE CountPages(LONG* count, LPARAM a, LPARAM b) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  // 9: 1 when the page is at or past the page count, else 0.
  virtual HRESULT STDMETHODCALLTYPE IsPastEnd(LONG page) noexcept = 0;
  // 10: draws page `page` (0-based) clipped to `clip`.
  virtual HRESULT STDMETHODCALLTYPE PrintPage(LONG page, const RECT* clip) noexcept = 0;

 protected:
  ~IZELPrintout() = default;
};
PL_INTERFACE_ID(IZELPrintout, "{90A2D5E0-CF63-11D3-80CD-005004AD3C53}");

struct IZELPrintoutEx : IZELPrintout {
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  // 14: the host document the printout belongs to (with a reference; null when none).
  virtual HRESULT STDMETHODCALLTYPE GetDocument(IUnknown** document) noexcept = 0;

 protected:
  ~IZELPrintoutEx() = default;
};
PL_INTERFACE_ID(IZELPrintoutEx, "{6E20F842-83CB-4BD6-B034-F2D7CB61CBC6}");

struct IZELPrintoutType : IUnknown {
  // 3: the pages to print (an empty set: every page).
  virtual HRESULT STDMETHODCALLTYPE SetPageSet(IORVBitset* pages) noexcept = 0;
  // 4: 1 when the page is not to be printed, else 0.
  virtual HRESULT STDMETHODCALLTYPE IsPageSkipped(LONG page) noexcept = 0;
  // 5: flags := value | (flags & ~mask).
  virtual HRESULT STDMETHODCALLTYPE SetFlags(DWORD value, DWORD mask) noexcept = 0;
  // 6: the flags.
  virtual HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept = 0;

 protected:
  ~IZELPrintoutType() = default;
};
PL_INTERFACE_ID(IZELPrintoutType, "{6B845783-88B5-4D7B-9737-1BDC0C396BA9}");

// The host's print service (class-registry service ZEL_SERVICE_PRINT). Printing and preview are
// synchronous: the printout is finished with when the call returns.
constexpr DWORD ZEL_SERVICE_PRINT = 0x8000001B;

struct IZELPrintService : IUnknown {
  // 3: prints the printout (IZELPrintoutEx) to a PDF file: with `ask` 1 the print dialog
  //    chooses the printer, copies and pages (S_FALSE when it is cancelled), with 0 the default
  //    printer prints every page once. The pages the printout skips (IZELPrintoutType) are left
  //    out. E_NOINTERFACE for an object that is no printout, E_FAIL when the job fails (no file
  //    is left then).
  virtual HRESULT STDMETHODCALLTYPE Print(IUnknown* printout, LONG ask) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: the print preview: every page drawn onto a page picture at the screen's resolution
  //    through a print-preview DC for the default printer.
  virtual HRESULT STDMETHODCALLTYPE PrintPreview(IUnknown* printout) noexcept = 0;

 protected:
  ~IZELPrintService() = default;
};
PL_INTERFACE_ID(IZELPrintService, "{2F6A0C8E-5B41-4D37-9E12-7A3C4B8D6E05}");

// A document's site in the host's frame (IZELHostDocument slot 5).
struct IZELHostDocumentSite : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_19() noexcept = 0;
  // 20: the print service (IZELPrintService), with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetPrintService(IUnknown** service) noexcept = 0;
  // 21: shows help topic `topic` of help file `file` (the host application records it).
  virtual HRESULT STDMETHODCALLTYPE ShowHelpTopic(IORVString* topic, IORVString* file) noexcept = 0;

 protected:
  ~IZELHostDocumentSite() = default;
};
PL_INTERFACE_ID(IZELHostDocumentSite, "{7C4E2B19-3A85-4F60-B1D7-0E9A5C3F8214}");
