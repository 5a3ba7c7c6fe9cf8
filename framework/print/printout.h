#pragma once
// The module's printouts: the objects handed to the host's print service.
//
// ZELPrintout is the reference-counted base the host drives through IZELPrintoutEx and
// IZELPrintoutType: title, page set, page rectangle, device contexts, flags and the host
// document; the derived class gives the page count and draws each page. The views' printout
// and the table view's grid printout both derive from it.
#include <memory>

#include <owl/dc.h>
#include <pl/gdiprint.h>
#include <windows.h>

#include "foundation/bitset/bitset.h"
#include "foundation/orvstring.h"
#include "framework/com/object_root.h"
#include "quellmar/print.h"
#include "quellmar/recording.h"

namespace Pressora {

class ZELPrintout : public IZELPrintoutEx, public IZELPrintoutType, public ORV::CComObjectRoot {
 public:
  // Takes a reference on `document` (may be null), shares the title and the page set.
  ZELPrintout(IZELHostDocument* document, const ORV::String& title, const void* unused, const ORV::Bitset& pages);

  // IUnknown (IUnknown, IZELPrintout, IZELPrintoutEx, IZELPrintoutType).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // IZELPrintoutEx
  HRESULT STDMETHODCALLTYPE GetMode(LONG* mode) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) noexcept override;
  HRESULT STDMETHODCALLTYPE SetDevice(const RECT* page, HDC target, HDC printer) noexcept override;
  HRESULT STDMETHODCALLTYPE CountPages(LONG* count, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_08() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsPastEnd(LONG page) noexcept override;
  HRESULT STDMETHODCALLTYPE PrintPage(LONG page, const RECT* clip) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_11() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_12() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_13() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDocument(IUnknown** document) noexcept override;

  // IZELPrintoutType
  HRESULT STDMETHODCALLTYPE SetPageSet(IORVBitset* pages) noexcept override;
  HRESULT STDMETHODCALLTYPE IsPageSkipped(LONG page) noexcept override;
  HRESULT STDMETHODCALLTYPE SetFlags(DWORD value, DWORD mask) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override;

  // The derived class's page: drawn into `dc` clipped to `clip`.
  virtual void DoPrintPage(LONG page, owl::TDC& dc, const RECT* clip) = 0;
  // The derived class's page count: 1 unless it says otherwise.
  virtual LONG DoCountPages() { return 1; }

  const RECT& PageRect() const noexcept { return page_; }
  owl::TPrintDC* PrintDC() const noexcept { return printDC_.get(); }
  owl::TDC* DrawingDC() const noexcept { return drawingDC_.get(); }
  LONG PageCount() const noexcept { return pageCount_; }

 protected:
  virtual ~ZELPrintout();

 private:
  ORV::Bitset pages_;
  RECT page_{0, 0, 0, 0};
  ORV::String title_;
  // The drawing DC is made over the target (and the print DC) and goes first.
  std::unique_ptr<owl::TDC> target_;
  std::unique_ptr<owl::TPrintDC> printDC_;
  std::unique_ptr<owl::TDC> drawingDC_;
  DWORD flags_ = 0;
  LONG mode_ = 3;
  IZELHostDocument* document_ = nullptr;
  LONG pageCount_ = 0;
};

}  // namespace Pressora
