#pragma once
// ORVControls::ErrorProvider: a small error icon in place of a static control of a dialog that
// explains what is wrong with a field in a balloon (WTL::CBalloonHelp) when the user points at
// it or clicks it. The dialog sets the title and the text and shows or hides the window; the
// window is hidden after its set-up.
#include <owl/dc.h>
#include <owl/static.h>
#include <pl/imagelist.h>

#include "foundation/orvstring.h"

namespace ORVControls {

class ErrorProvider : public owl::TStatic {
 public:
  ErrorProvider(owl::TWindow* parent, int id);
  ~ErrorProvider() override;

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;

  // The balloon's title and text, set by the owning dialog.
  ORV::String title;
  ORV::String text;

  // The system's error, warning and information icons, or null when not all three could be had.
  HIMAGELIST ImageList() const noexcept { return images_; }
  POINT LastLaunchPoint() const noexcept { return lastLaunch_; }
  // The icon's size from the window's DPI, as the set-up computed it.
  SIZE IconSize() const noexcept { return size_; }

 protected:
  void SetupWindow() override;

 private:
  owl::TResult EvPaintThroughPaint(owl::TParam1, owl::TParam2);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvMButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvMouseLeave();
  void EvTimer(owl::uint) {}
  // A new balloon at the icon's centre with the title and text; it deletes itself.
  void LaunchBalloon();

  HIMAGELIST images_ = nullptr;
  POINT lastLaunch_{0, 0};
  bool tracking_ = false;
  SIZE size_{0, 0};
  DECLARE_RESPONSE_TABLE(ErrorProvider);
};

}  // namespace ORVControls
