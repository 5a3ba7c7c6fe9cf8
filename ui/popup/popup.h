#pragma once
// ORV::Popup: a small tooltip-like window with a thin border that shows a wrapped text in a
// pale-yellow box near a screen point, without taking the focus or activation (a disabled
// pop-up: clicks go to the window beneath). Its owner creates it when the text should appear
// and deletes it when the text should go.
//
// AddStockIcon fills an image list with the shell's small stock icons.
#include <owl/dc.h>
#include <owl/gadgetwi.h>
#include <owl/window.h>
#include <pl/imagelist.h>
#include <pl/shellapi.h>

#include "foundation/orvstring.h"

namespace ORV {

class Popup : public owl::TWindow {
 public:
  // Builds the window at `point` + (2, 2) (screen coordinates), sized to the text wrapped at
  // 300 pixels, creates it and shows it without activating it, unless the host option
  // "orv\application\visible" is false.
  Popup(owl::TWindow* parent, const owl::TPoint& point, const ORV::String& text);
  ~Popup() override;

  bool Create() override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;

  const ORV::String& Text() const noexcept { return text_; }
  const owl::TPoint& Position() const noexcept { return position_; }

  // The popup's background colour, RGB(255, 255, 225).
  static const owl::TColor& Background();

 protected:
  void SetupWindow() override;

 private:
  ORV::String text_;
  owl::TGadgetWindowFont2* font_;
  owl::TPoint position_;
};

// The host option "orv\application\visible" (true when there is no option store, or when the
// store does not hold the option). The store is looked up once per process.
bool PopupsVisible();

}  // namespace ORV

// Adds the shell's small icon of stock icon `id` to `list`: false when the shell gives no icon or
// the list refuses it. The shell's icon handle is destroyed either way.
bool AddStockIcon(HIMAGELIST list, SHSTOCKICONID id);
