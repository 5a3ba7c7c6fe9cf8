#pragma once
// TVF_Grid::SnapGadgetWindowBase: the small gadget bar under the main grid's vertical scroll bar
// with one toggle button, command 1006, that switches "always show latest row when sampling" on
// and off. The button's WM_COMMAND reaches the grid (the gadget window passes commands on to its
// parent), which flips its follow-latest flag and tells the client.
//
// The bar is the toolkit's borderless themed gadget window and the button its custom themed
// button gadget, shown with a redrawn copy of the PNG resource 1005 from which it takes its size.
#include <memory>

#include <pl/gdiplus.h>

#include "ui/gadgets/ux_button_gadget.h"
#include "ui/gadgets/ux_gadget_window.h"

namespace TVF_Grid {

constexpr int kSnapImageId = 1005;
inline constexpr const wchar_t* kSnapButtonTip = L"Toggle 'always show latest row when sampling'";

class SnapGadgetWindowBase : public ORVControls::UxBorderlessGadgetWindow {
 public:
  // Takes ownership of `font` (the gadget windows' default font when null).
  explicit SnapGadgetWindowBase(owl::TWindow* parent, owl::TFont* font = nullptr);
  ~SnapGadgetWindowBase() override;
  UxCustomButtonGadget* Button() const noexcept { return button_; }
  const Gdiplus::Bitmap* ButtonImage() const noexcept { return image_.get(); }

 protected:
  void SetupWindow() override;
  bool EvEraseBkgnd(HDC dc);
  void CeToggleFollowLatest(owl::TCommandEnabler& enabler);

 private:
  // Takes the image back from the button, then deletes the button (which leaves the window).
  void DeleteButton();

  UxCustomButtonGadget* button_ = nullptr;  // held by the window while inserted
  // The button's normal-state image. The bar owns it; the button only shows it, and is handed
  // no image before it is deleted, so that the image is deleted once.
  std::unique_ptr<Gdiplus::Bitmap> image_;

  DECLARE_RESPONSE_TABLE(SnapGadgetWindowBase);
};

// A "PNG" resource of a module, loaded with the toolkit's resource bitmap and drawn into a GDI+
// bitmap of its own; null when it is not there or cannot be read.
std::unique_ptr<Gdiplus::Bitmap> LoadPngResourceCopy(HINSTANCE module, int id);

}  // namespace TVF_Grid
