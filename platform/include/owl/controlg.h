#pragma once
// TControlGadget: a child window (a control) placed and sized like a gadget. Inserted into a
// gadget window, the control becomes the window's child (created at once when the window
// exists); its desired size is its window size plus borders and margins.
#include "owl/gadget.h"

namespace owl {

class PLAPI TControlGadget : public TGadget {
 public:
  explicit TControlGadget(TWindow& control, TBorderStyle style = None);
  ~TControlGadget() override;

  TWindow* GetControl() const { return Control; }

  void SetBounds(const TRect& rect) override;
  void GetDesiredSize(TSize& size) override;
  void Created() override;
  void Inserted() override;
  void Removed() override;
  void Paint(TDC& dc) override;

 protected:
  TWindow* Control;
};

}  // namespace owl
