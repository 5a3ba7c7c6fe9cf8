#pragma once
// The zoom control: the small gadget bar right of a data pane's scroll bar. It shows the pane's
// ratio as text on a menu gadget that drops a menu of 21 fixed ratios, and offers a compress
// and an expand button (one 1-2-5 step each). It owns no zoom logic: its commands go to the
// owner pane, and the pane tells it which ratio to show.
#include <memory>

#include <owl/menu.h>

#include "foundation/orvstring.h"
#include "tracedraw/controls.h"
#include "ui/gadgets/ux_button_gadget.h"
#include "ui/gadgets/ux_gadget_window.h"

namespace KymarDraw {

class DataPane;

// The zoom control's interface with EnableWindow taken through EnableControl (a window's own
// EnableWindow answers a value, the control's does not).
class ZoomControlFace : public ZoomControl {
 public:
  void EnableWindow(bool enable) final { EnableControl(enable); }

 protected:
  virtual void EnableControl(bool enable) = 0;
};

class ZoomControlWin : public ORVControls::UxNoEraseGadgetWindow, public ZoomControlFace {
 public:
  // Command ids, which are also the buttons' image resources (the ratio gadget has none).
  enum : int { kRatioId = 214, kCompressId = 109, kExpandId = 103, kLatestId = 2149, kAutoScaleId = 213 };
  // Control style bits: 31 a latest-data button, 29 an auto-scale button, 28 WS_CLIPSIBLINGS.
  enum : DWORD { kStyleLatest = 0x80000000u, kStyleAutoScale = 0x20000000u, kStyleClipSiblings = 0x10000000u };
  // The ratio text the bar is measured with, so that it keeps its size whatever it shows.
  static constexpr const wchar_t* kMeasureText = L" 5000:1 ";

  ZoomControlWin(owl::TWindow* parent, DataPane* owner, DWORD reserved, DWORD controlStyle);
  ~ZoomControlWin() override;

  // A zoom control made as a child window of `parent` (which must have a window).
  static std::unique_ptr<ZoomControl> Make(owl::TWindow& parent, DataPane& owner, DWORD controlStyle);

  // ControlBase: shown when the rectangle is not empty (hidden when it is), then moved there
  // without repainting.
  void MoveTo(const owl::TRect& rect) override;
  bool IsWindowEnabled() const override;
  // ZoomControl
  void SetRatio(const KymarRatio& ratio) override;
  // Width: the bar's desired width; height: the ratio gadget's height. Measured again (with the
  // font of the new DPI) when the display's DPI is not the one it was measured at.
  void GetSize(owl::TSize* size) const override;
  void SetText(const ORV::String& text) override;
  void SetAutoScaleTooltip(const ORV::String& text) override { autoScaleTip_ = text; }
  void UpdateLatestButton(bool follow) override;
  void Invalidate() override;

  ORV::UxButtonMenuGadget* RatioGadget() const { return ratio_; }
  UxSizableButtonGadget* CompressButton() const { return compress_; }
  UxSizableButtonGadget* ExpandButton() const { return expand_; }
  UxSizableButtonGadget* LatestButton() const { return latest_; }
  UxSizableButtonGadget* AutoScaleButton() const { return autoScale_; }
  DataPane* Owner() const { return owner_; }

  // Ratio menu commands go to the pane; the rest to the gadget window.
  owl::TResult EvCommand(owl::uint id, HWND control, owl::uint code) override;
  // Tooltip texts and enabled states of the buttons; the ratio items' checks.
  void EvCommandEnable(owl::TCommandEnabler& enabler) override;
  void EvInitMenuPopup(HMENU menu, owl::uint index, bool isSystem);
  void EvLButtonDown(owl::uint keys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint keys, const owl::TPoint& point);
  void EvSize(owl::uint sizeType, const owl::TSize& size);

 protected:
  void SetupWindow() override;
  void EnableControl(bool enable) override;

 private:
  UxSizableButtonGadget* MakeButton(int id);
  // Every button's extra size (4 by 4 logical pixels).
  void SetButtonExtras();
  // Sizes the ratio gadget from the wide measuring text, and every gadget's height from it, at
  // the display's DPI.
  void Measure();

  DataPane* owner_;
  ORV::UxButtonMenuGadget* ratio_ = nullptr;
  UxSizableButtonGadget* compress_ = nullptr;
  UxSizableButtonGadget* expand_ = nullptr;
  UxSizableButtonGadget* latest_ = nullptr;
  UxSizableButtonGadget* autoScale_ = nullptr;
  ORV::String autoScaleTip_;
  UINT measuredDpi_ = 0;  // the DPI the gadgets were measured at (0: not yet)

  DECLARE_RESPONSE_TABLE(ZoomControlWin);
};

// The string-table texts of the trace-drawing controls (loaded once, with branding).
ORV::String ControlText(UINT id);

}  // namespace KymarDraw
