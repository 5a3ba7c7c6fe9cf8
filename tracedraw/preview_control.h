#pragma once
// The preview control bar of a preview pane: three mutually exclusive buttons, show the stored
// record (100), start sampling (101) and pause sampling (102). Their commands go to the pane,
// which then tells its observers which record it shows.
#include <memory>

#include <owl/gadgetwi.h>

#include "tracedraw/controls.h"
#include "ui/gadgets/ux_button_gadget.h"

namespace KymarDraw {

// A horizontal gadget window with a given font.
class FixedGadgetWindow : public owl::TGadgetWindow {
 public:
  FixedGadgetWindow(owl::TWindow* parent, owl::TFont* font);
  ~FixedGadgetWindow() override;
};

// The preview bar's interface with EnableWindow taken through EnableControl (a window's own
// EnableWindow answers a value, the control's does not).
class PreviewControlFace : public PreviewControl {
 public:
  void EnableWindow(bool enable) final { EnableControl(enable); }

 protected:
  virtual void EnableControl(bool enable) = 0;
};

class PreviewControlWin : public FixedGadgetWindow, public PreviewControlFace {
 public:
  // The buttons' images.
  enum : int { kStoredImage = 106, kStartImage = 107, kPauseImage = 108 };
  // Control style bit 30: no show-stored-record button, the start button starts pressed.
  enum : DWORD { kStyleNoStoredRecord = 0x40000000u };
  // The hardware the start button's tooltip names when there is none.
  static constexpr const char* kHardwareName = "Vantrock";

  PreviewControlWin(owl::TWindow* parent, PreviewControlOwner* owner, DWORD controlStyle);
  ~PreviewControlWin() override;

  // A bar made as a child window of `parent` (which must have a window).
  static std::unique_ptr<PreviewControl> Make(owl::TWindow& parent, PreviewControlOwner& owner, DWORD controlStyle);

  // ControlBase: moved without repainting; the enabled state is the three buttons' and then
  // the window's.
  void MoveTo(const owl::TRect& rect) override;
  bool IsWindowEnabled() const override;
  // PreviewControl
  void GetSize(owl::TSize* size) const override;
  void ShowStoredRecord() override;
  void ShowState(UINT state) override;

  // The button of a command id (null when the bar has none).
  UxSizableButtonGadget* Button(UINT id) const;
  PreviewControlOwner* Owner() const { return owner_; }

  owl::TResult EvCommand(owl::uint id, HWND control, owl::uint code) override;
  void EvCommandEnable(owl::TCommandEnabler& enabler) override;
  void EvLButtonDown(owl::uint keys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint keys, const owl::TPoint& point);

 protected:
  void EnableControl(bool enable) override;

 private:
  void RunCommand(UINT id);

  PreviewControlOwner* owner_;
  UxSizableButtonGadget* stored_;
  UxSizableButtonGadget* start_;
  UxSizableButtonGadget* pause_;

  DECLARE_RESPONSE_TABLE(PreviewControlWin);
};

// The start button's tooltip without hardware: "No Vantrock available - sampling is disabled".
ORV::String NoSamplerText();

}  // namespace KymarDraw
