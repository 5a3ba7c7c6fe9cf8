// The snap bar under the main grid's vertical scroll bar and its follow-latest button.
#include "tableview/grid/snap_bar.h"

#include "framework/entry/module_object.h"
#include "tableview/grid/grid_control.h"
#include "ui/bitmaps/resource_bitmaps.h"
#include "ui/theme.h"

namespace TVF_Grid {

std::unique_ptr<Gdiplus::Bitmap> LoadPngResourceCopy(HINSTANCE module, int id) {
  TGdiPlusBitmapResource resource;
  if (!resource.Load(static_cast<UINT>(id), L"PNG", module)) return nullptr;
  Gdiplus::Bitmap* decoded = resource.Get();
  const INT w = static_cast<INT>(decoded->GetWidth());
  const INT h = static_cast<INT>(decoded->GetHeight());
  if (w <= 0 || h <= 0) return nullptr;
  // A bitmap of its own: the decoded one stays bound to the resource holder's memory block.
  auto copy = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppPARGB);
  if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
  {
    Gdiplus::Graphics graphics(copy.get());
    if (graphics.DrawImage(decoded, 0, 0, w, h) != Gdiplus::Ok) return nullptr;
  }
  return copy;
}

// ---- The bar ----

SnapGadgetWindowBase::SnapGadgetWindowBase(owl::TWindow* parent, owl::TFont* font)
    : ORVControls::UxBorderlessGadgetWindow(parent, font) {}

SnapGadgetWindowBase::~SnapGadgetWindowBase() {
  DeleteButton();
  Destroy();
}

void SnapGadgetWindowBase::DeleteButton() {
  if (button_) {
    // Out of the window first, so that giving back the image repaints nothing.
    Remove(*button_);
    button_->SetImage(0, nullptr, owl::TSize());
  }
  image_.reset();
  delete button_;
  button_ = nullptr;
}

void SnapGadgetWindowBase::SetupWindow() {
  DeleteButton();
  button_ = new UxCustomButtonGadget(owl::TResId(kSnapImageId), owl::TSize());
  image_ = LoadPngResourceCopy(OwnModuleInstance(), kSnapImageId);
  // No size given: the button takes its size from the image.
  button_->SetImage(0, image_.get(), owl::TSize());
  button_->SetShrinkWrap(true, true);
  button_->SetMargins(owl::TMargins(owl::TMargins::Pixels, 1, 1, 3, 4));
  button_->SetBorders(owl::TGadget::TBorders{3, 3, 3, 3});
  Insert(*button_);
  ORVControls::UxBorderlessGadgetWindow::SetupWindow();
}

bool SnapGadgetWindowBase::EvEraseBkgnd(HDC dc) {
  try {
    ORVLinkingUtils::UxThemeDLL::DrawThemeParentBackground(GetHandle(), dc, nullptr);
  } catch (const owl::TXBase&) {
    // Without the theme library the parent's background is not drawn; the gadgets cover the bar.
  }
  return true;
}

void SnapGadgetWindowBase::CeToggleFollowLatest(owl::TCommandEnabler& enabler) {
  enabler.Enable(true);
  enabler.SetText(kSnapButtonTip);
}

DEFINE_RESPONSE_TABLE1(SnapGadgetWindowBase, ORVControls::UxBorderlessGadgetWindow)
  EV_WM_ERASEBKGND,
  EV_COMMAND_ENABLE(kCmToggleFollowLatest, CeToggleFollowLatest),
END_RESPONSE_TABLE;

}  // namespace TVF_Grid
