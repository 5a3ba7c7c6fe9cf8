#include "views/base/bp_printout.h"

#include "document/doc/doc.h"
#include "views/base/bp_view_base.h"

namespace Pressora {

namespace {

// The host document of the view's module document (no reference), or none.
IZELHostDocument* HostDocumentOf(BPViewBase* view) {
  Doc* doc = view ? view->GetDoc() : nullptr;
  return doc ? doc->GetHostDocument() : nullptr;
}

}  // namespace

BPPrintout::BPPrintout(BPViewBase* view, const ORV::String& title)
    : ZELPrintout(HostDocumentOf(view), title, nullptr, ORV::Bitset()), view_(view) {}

void BPPrintout::DoPrintPage(LONG, owl::TDC& dc, const RECT* clip) {
  if (!view_) return;
  RECT rect = clip ? *clip : PageRect();
  owl::TPrintDC* printer = PrintDC();
  view_->DrawTo(dc.GetHDC(), printer ? printer->GetHDC() : nullptr, rect);
}

}  // namespace Pressora
