#pragma once
// BPPrintout prints one module view: one page on which the view draws itself into the page
// rectangle. Its base, ZELPrintout, is the framework's printout (framework/print).
#include <owl/dc.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "framework/print/printout.h"

namespace Pressora {

class BPViewBase;

class BPPrintout final : public ZELPrintout {
 public:
  // Every page (an empty page set); the host document of the view's document.
  BPPrintout(BPViewBase* view, const ORV::String& title);
  // The view's DrawTo into the drawing DC, with the printer's DC as the reference device.
  void DoPrintPage(LONG page, owl::TDC& dc, const RECT* clip) override;

 private:
  BPViewBase* view_;
};

}  // namespace Pressora
