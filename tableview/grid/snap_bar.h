#pragma once
// TVF_Grid::SnapGadgetWindowBase: the small gadget bar under the main grid's vertical scroll bar
// with one toggle button, command 1006, that switches "always show latest row when sampling" on
// and off. The button's WM_COMMAND reaches the grid (the gadget window passes commands on to its
// parent), which flips its follow-latest flag and tells the client.
//
// The bar is a borderless child gadget window and the button a non-exclusive button gadget that
// shows the PNG resource 1005 as a GDI+ image and sizes itself from it.
#include <memory>

#include <owl/buttonga.h>
#include <owl/gadgetwi.h>
#include <pl/gdiplus.h>

namespace TVF_Grid {

constexpr int kSnapImageId = 1005;
inline constexpr const wchar_t* kSnapButtonTip = L"Toggle 'always show latest row when sampling'";

class SnapButtonGadget final : public owl::TButtonGadget {
 public:
  SnapButtonGadget();
  ~SnapButtonGadget() override;
  // The normal-state image (borrowed; null: none); the button takes its size from it.
  void SetImage(Gdiplus::Bitmap* image);
  const Gdiplus::Bitmap* Image() const noexcept { return image_; }
  void BuildCelArray() override;
  void PaintImage(owl::TDC& dc, const owl::TRect& rect) override;

 private:
  Gdiplus::Bitmap* image_ = nullptr;
};

class SnapGadgetWindowBase : public owl::TGadgetWindow {
 public:
  // Takes ownership of `font` (the gadget windows' default font when null).
  explicit SnapGadgetWindowBase(owl::TWindow* parent, owl::TFont* font = nullptr);
  ~SnapGadgetWindowBase() override;
  SnapButtonGadget* Button() const noexcept { return button_; }
  const Gdiplus::Bitmap* ButtonImage() const noexcept { return image_.get(); }

 protected:
  void SetupWindow() override;
  bool EvEraseBkgnd(HDC dc);
  void CeToggleFollowLatest(owl::TCommandEnabler& enabler);

 private:
  SnapButtonGadget* button_ = nullptr;  // held by the window while inserted
  std::unique_ptr<Gdiplus::Bitmap> image_;

  DECLARE_RESPONSE_TABLE(SnapGadgetWindowBase);
};

// A "PNG" resource of a module, loaded with the toolkit's resource bitmap and drawn into a GDI+
// bitmap of its own; null when it is not there or cannot be read.
std::unique_ptr<Gdiplus::Bitmap> LoadPngResourceCopy(HINSTANCE module, int id);

}  // namespace TVF_Grid
