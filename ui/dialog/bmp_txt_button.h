#pragma once
// ORVControls::TBmpTxtButton: the Help button of the module's dialogs and of the table view. A
// framework glyph button that draws its bitmap glyph and caption itself, in the push-button
// look of the visual style when themes are active and a classic 3D look otherwise, and that
// shows its hover text in a pop-up (ORV::Popup) when the mouse rests on it: 500 ms after the
// mouse comes to rest, at the cursor moved by (-3, +19), for about 5 s, once per hover.
#include <owl/glyphbtn.h>
#include <pl/uxtheme.h>

#include "foundation/orvstring.h"

namespace owl {
class TDialog;
}

namespace ORV {
class Popup;
}

namespace ORVControls {

class TBmpTxtButton : public owl::TGlyphButton {
 public:
  static constexpr int kHelpId = 9;
  static constexpr UINT kHoverTimer = 1;
  static constexpr uint32_t kTick = 500;

  // Binds the dialog's control 9 (the Help id).
  TBmpTxtButton(owl::TDialog* parentDialog, ORV::String hoverText);
  // A new child window with id 9, an empty caption, position and size 0 (laid out later).
  TBmpTxtButton(owl::TWindow* parent, ORV::String hoverText);
  ~TBmpTxtButton() override;

  void SetHoverText(ORV::String text);
  // The glyph: BITMAP resource `resId` of the module the button's window belongs to (or of
  // `module`), as the normal glyph, owned by the button; repaints.
  void SetGlyphResource(UINT resId);
  void SetGlyphResource(HINSTANCE module, UINT resId);

  // What tests read.
  const ORV::String& HoverText() const noexcept { return hoverText_; }
  bool Unthemed() const noexcept { return unthemed_; }
  bool Hot() const noexcept { return hot_; }
  bool Clicked() const noexcept { return clicked_; }
  ORV::Popup* Popup() const noexcept { return popup_; }
  bool PopupShown() const noexcept { return popupShown_; }
  uint32_t Elapsed() const noexcept { return elapsed_; }

  // The grey-blue silhouette of a disabled glyph (GDI+ rows in red, green, blue, alpha, 1).
  static void DisabledColorMatrix(float m[5][5]);

 protected:
  void SetupWindow() override;
  void PaintFrame(owl::TDC& dc, owl::TRect& rect) override;
  void PaintDefaultRect(owl::TDC& dc, owl::TRect& rect) override;
  void PaintFace(owl::TDC& dc, const owl::TRect& rect) override;
  void PaintFocusRect(owl::TDC& dc, const owl::TRect& faceRect) override;
  virtual void PaintClassicFace(owl::TDC& dc, const owl::TRect& rect);

 private:
  owl::TResult EvPaintThroughPaint(owl::TParam1, owl::TParam2);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point);
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point);
  void EvKeyUp(owl::uint key, owl::uint repeatCount, owl::uint flags);
  void EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags);
  void EvMouseLeave();
  void EvTimer(owl::uint timerId);
  void EvThemeChanged();
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvMButtonDown(owl::uint modKeys, const owl::TPoint& point);
  void EvCancelMode();
  void EvKillFocus(HWND getFocus);
  void EvEnable(bool enabled);

  void Init(ORV::String hoverText);
  // Kills the timer and deletes the pop-up when there is a hover text.
  void StopHover();
  void DeletePopup();
  // Releases the capture held by this window, clears the pushed bit and repaints.
  void ReleaseButton();
  // Leaves the hot look (the mouse went off the button).
  void LeaveHot();
  void ClickUp(const owl::TPoint& point);
  // Steps 2 to 6 of the classic face: the glyph and the caption (classic: with the pushed offset).
  void PaintGlyphAndCaption(owl::TDC& dc, const owl::TRect& rect, bool classic);

  HTHEME theme_ = nullptr;
  bool unthemed_ = true;
  bool hot_ = false;
  bool clicked_ = false;
  bool keyboardFocus_ = false;
  bool tracking_ = false;
  const wchar_t* themeClass_ = L"BUTTON";
  ORV::String hoverText_;
  ORV::Popup* popup_ = nullptr;
  bool popupShown_ = false;
  UINT_PTR timerId_ = 0;
  uint32_t elapsed_ = 0;
  uint32_t popupTime_ = 5000;
  DECLARE_RESPONSE_TABLE(TBmpTxtButton);
};

}  // namespace ORVControls
