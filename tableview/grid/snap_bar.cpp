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

// ---- The button ----

SnapButtonGadget::SnapButtonGadget() : owl::TButtonGadget(owl::TResId(), kCmToggleFollowLatest, NonExclusive, true) {}
SnapButtonGadget::~SnapButtonGadget() = default;

void SnapButtonGadget::SetImage(Gdiplus::Bitmap* image) {
  image_ = image;
  BuildCelArray();
  if (Window) Window->GadgetChangedSize(*this);
}

void SnapButtonGadget::BuildCelArray() {
  GlyphBuilt = true;
  GlyphSize = image_ ? owl::TSize(static_cast<int>(image_->GetWidth()), static_cast<int>(image_->GetHeight()))
                     : owl::TSize(0, 0);
}

void SnapButtonGadget::PaintImage(owl::TDC& dc, const owl::TRect& rect) {
  if (!image_ || State == Indeterminate) return;
  const owl::TSize size = GetGlyphSize();
  owl::TPoint at = BitmapOrigin;
  if (Pressed || State == Down) at.Offset(1, 1);  // a pressed button's image moves down and right
  const int saved = dc.SaveDC();
  dc.IntersectClipRect(rect);
  Gdiplus::Graphics graphics(static_cast<HDC>(dc));
  graphics.DrawImage(image_, at.x, at.y, size.cx, size.cy);
  dc.RestoreDC(saved);
}

// ---- The bar ----

SnapGadgetWindowBase::SnapGadgetWindowBase(owl::TWindow* parent, owl::TFont* font)
    : owl::TGadgetWindow(parent, Horizontal, font) {
  Attr.Style = WS_CHILD | WS_VISIBLE;  // no border
}

SnapGadgetWindowBase::~SnapGadgetWindowBase() {
  delete button_;  // leaves the window as it goes
  button_ = nullptr;
  image_.reset();
  Destroy();
}

void SnapGadgetWindowBase::SetupWindow() {
  delete button_;
  button_ = new SnapButtonGadget();
  GdiplusStarter::Ensure();  // as the toolkit's button gadgets do
  image_ = LoadPngResourceCopy(OwnModuleInstance(), kSnapImageId);
  button_->SetImage(image_.get());
  button_->SetShrinkWrap(true, true);
  button_->SetMargins(owl::TMargins(owl::TMargins::Pixels, 1, 1, 3, 4));
  button_->SetBorders(owl::TGadget::TBorders{3, 3, 3, 3});
  Insert(*button_);
  owl::TGadgetWindow::SetupWindow();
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

DEFINE_RESPONSE_TABLE1(SnapGadgetWindowBase, owl::TGadgetWindow)
  EV_WM_ERASEBKGND,
  EV_COMMAND_ENABLE(kCmToggleFollowLatest, CeToggleFollowLatest),
END_RESPONSE_TABLE;

}  // namespace TVF_Grid
