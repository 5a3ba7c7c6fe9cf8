// The framework's printout: the two faces the host's print service drives, over the page the
// derived class counts and draws.
#include "framework/print/printout.h"

#include <pl/oleauto.h>

namespace Pressora {

// The third argument is accepted and ignored. The document reference taken here is held until the
// destructor, so GetDocument can hand the pointer out at any time in between.
ZELPrintout::ZELPrintout(IZELHostDocument* document, const ORV::String& title, const void*, const ORV::Bitset& pages)
    : pages_(pages), title_(title), document_(document) {
  InitializeCriticalSection(&m_sec);
  if (document_) document_->AddRef();
}

// The device contexts are dropped explicitly because, left to the members' own destruction, they
// would go only after the document had been released and the critical section deleted.
ZELPrintout::~ZELPrintout() {
  drawingDC_.reset();
  printDC_.reset();
  target_.reset();
  if (document_) document_->Release();
  DeleteCriticalSection(&m_sec);
}

HRESULT STDMETHODCALLTYPE ZELPrintout::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Both base interfaces carry an IUnknown, so it is answered through IZELPrintoutEx each time;
  // callers that compare IUnknown pointers for identity then see one object.
  if (iid == IID_IUnknown || iid == iid_of<IZELPrintout>::value || iid == iid_of<IZELPrintoutEx>::value)
    *out = static_cast<IZELPrintoutEx*>(this);
  else if (iid == iid_of<IZELPrintoutType>::value)
    *out = static_cast<IZELPrintoutType*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG STDMETHODCALLTYPE ZELPrintout::AddRef() noexcept { return InternalAddRef(); }

ULONG STDMETHODCALLTYPE ZELPrintout::Release() noexcept {
  // The count is copied to a local because no member may be touched after the delete.
  const ULONG left = InternalRelease();
  if (left == 0) delete this;
  return left;
}

HRESULT STDMETHODCALLTYPE ZELPrintout::GetMode(LONG* mode) noexcept {
  if (mode) *mode = mode_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZELPrintout::GetTitle(BSTR* title) noexcept {
  if (!title) return S_OK;
  // The caller's old string is freed first, so *title must come in as null or a valid BSTR, not
  // uninitialised. An empty title comes back as null.
  SysFreeString(*title);
  *title = title_.Length() > 0 ? SysAllocStringLen(title_.c_str(), static_cast<UINT>(title_.Length())) : nullptr;
  return S_OK;
}

// A null `page` keeps the rectangle of the previous call.
HRESULT STDMETHODCALLTYPE ZELPrintout::SetDevice(const RECT* page, HDC target, HDC printer) noexcept {
  if (page) page_ = *page;
  // The preview DC draws onto its target when it goes, so it goes before what it draws with.
  drawingDC_.reset();
  printDC_.reset();
  target_.reset();
  // With a printer the page is drawn through a preview DC over both contexts; without one, through
  // a second wrapper of the same target. If any of them throws, all three end up null and
  // PrintPage then draws nothing, while the host still gets S_OK.
  try {
    target_ = std::make_unique<owl::TDC>(target);
    if (printer) {
      printDC_ = std::make_unique<owl::TPrintDC>(printer);
      drawingDC_ = std::make_unique<owl::TPrintPreviewDC>(*target_, *printDC_);
    } else {
      drawingDC_ = std::make_unique<owl::TDC>(target);
    }
  } catch (...) {
    drawingDC_.reset();
    printDC_.reset();
    target_.reset();
  }
  return S_OK;
}

// Stores the count that IsPastEnd compares with, so it has to run first: until then, or after
// DoCountPages throws, the count is 0 and page 0 is already past the end.
HRESULT STDMETHODCALLTYPE ZELPrintout::CountPages(LONG* count, LPARAM, LPARAM) noexcept {
  try {
    pageCount_ = DoCountPages();
  } catch (...) {
    pageCount_ = 0;
  }
  if (count) *count = pageCount_;
  return S_OK;
}

// Pages are numbered from 0: with a count of 3, pages 0 to 2 answer 0 and page 3 answers 1.
HRESULT STDMETHODCALLTYPE ZELPrintout::IsPastEnd(LONG page) noexcept { return page >= pageCount_ ? 1 : 0; }

HRESULT STDMETHODCALLTYPE ZELPrintout::PrintPage(LONG page, const RECT* clip) noexcept {
  if (!drawingDC_) return S_OK;
  // What the page selects, through the DC object or straight into the HDC, goes again.
  const int saved = ::SaveDC(drawingDC_->GetHDC());
  // An exception from the derived class stops here, as it may not leave a noexcept method, and the
  // clean-up below still runs.
  try {
    DoPrintPage(page, *drawingDC_, clip);
  } catch (...) {
  }
  drawingDC_->RestoreObjects();
  // SaveDC returns 0 when it fails, and then there is no saved state to go back to.
  if (saved) ::RestoreDC(drawingDC_->GetHDC(), saved);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZELPrintout::GetDocument(IUnknown** document) noexcept {
  if (!document) return S_OK;
  *document = document_;
  // The caller receives its own reference and must release it; without a document it gets null and
  // S_OK.
  if (document_) document_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZELPrintout::SetPageSet(IORVBitset* pages) noexcept {
  try {
    // If building the new set throws, the assignment is not reached and the earlier set stays in
    // force.
    pages_ = ORV::Bitset(pages);
  } catch (...) {
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZELPrintout::IsPageSkipped(LONG page) noexcept {
  // An empty set prints every page.
  if (pages_.HighestBit() == 0 && pages_.Fill() == 0) return 0;
  // A set bit means print, so the answer is inverted: with pages 2 and 5 in the set, page 2 gives
  // 0 and page 3 gives 1.
  return pages_.Test(page) ? 0 : 1;
}

HRESULT STDMETHODCALLTYPE ZELPrintout::SetFlags(DWORD value, DWORD mask) noexcept {
  // Bits in `mask` are cleared before `value` is merged in: flags 5 with value 2 and mask 3 keep 4
  // and become 6.
  flags_ = value | (flags_ & ~mask);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ZELPrintout::GetFlags(DWORD* flags) noexcept {
  if (flags) *flags = flags_;
  return S_OK;
}

}  // namespace Pressora
