#pragma once
// TGadgetWindow: a window that tiles its gadgets horizontally or vertically inside its margins,
// shrink-wraps itself to them when asked, routes the mouse to the gadget under it (or the one
// holding the capture), paints the gadgets, asks them to enable themselves when the window is
// idle, and passes commands and command-enable queries it does not handle on to its parent.
//
// Layout (LayoutSession): each visible gadget gets its desired size in the tiling direction;
// across it every gadget gets the same extent: the largest desired one when the window
// shrink-wraps that direction, else the client extent inside the margins. A wide-as-possible
// gadget takes the space left in the tiling direction.
#include <string>

#include "owl/gadget.h"
#include "owl/gdiobjec.h"
#include "owl/tooltip.h"
#include "owl/window.h"

namespace owl {

// The gadget windows' font: the user interface's message font (9 points at the display's DPI),
// or a given point size.
class PLAPI TGadgetWindowFont : public TFont {
 public:
  TGadgetWindowFont();
  explicit TGadgetWindowFont(int pointSize, bool bold = false, bool italic = false);
  explicit TGadgetWindowFont(const TFont& font);
  ~TGadgetWindowFont() override;
};

class PLAPI TGadgetWindowFont2 : public TGadgetWindowFont {
 public:
  TGadgetWindowFont2();
  ~TGadgetWindowFont2() override;
};

class PLAPI TGadgetWindow : public TWindow {
 public:
  enum TTileDirection { Horizontal, Vertical };
  enum TPlacement { Before, After };
  enum THintMode { PressHints, NoHints, EnterHints };
  // Bits of the process-wide flat style.
  enum TFlatStyle : uint { NonFlatNormal = 0, FlatStandard = 1, FlatGrayButtons = 2, FlatHotText = 4 };

  // Takes ownership of `font` (a TGadgetWindowFont when null). The window has a border
  // (WS_BORDER) unless a derived class clears it from Attr.Style before creation.
  TGadgetWindow(TWindow* parent = nullptr, TTileDirection direction = Horizontal, TFont* font = nullptr,
                TModule* module = nullptr);
  // Deletes the gadgets still in the window.
  ~TGadgetWindow() override;

  // Gadgets
  void Insert(TGadget& gadget, TPlacement placement = After, TGadget* sibling = nullptr);
  virtual TGadget* Remove(TGadget& gadget);
  TGadget* FirstGadget() const { return Gadgets; }
  TGadget* NextGadget(TGadget& gadget) const { return gadget.NextGadget(); }
  TGadget* LastGadget() const;
  uint GadgetCount() const;
  TGadget* GadgetWithId(int id) const;
  // The visible gadget whose bounds hold the client point, or null.
  TGadget* GadgetFromPoint(const TPoint& point) const;

  // Layout
  TTileDirection GetDirection() const { return Direction; }
  virtual void SetDirection(TTileDirection direction);
  void SetMargins(const TMargins& margins);
  const TMargins& GetMargins() const { return Margins; }
  void SetShrinkWrap(bool shrinkWrapWidth, bool shrinkWrapHeight);
  bool GetShrinkWrapWidth() const { return ShrinkWrapWidth; }
  bool GetShrinkWrapHeight() const { return ShrinkWrapHeight; }
  // The window size (non-client border included) its gadgets want in the shrink-wrapped
  // directions; the current size in the others.
  virtual void GetDesiredSize(TSize& size);
  // Measures and places the gadgets again (and resizes a shrink-wrapped window).
  virtual void LayoutSession();
  virtual void GadgetChangedSize(TGadget& gadget);
  // Layout units in pixels: an eighth of the font height, rounded.
  int LayoutUnitsToPixels(int units) const;

  // Font
  TFont& GetFont() const { return *Font; }
  uint GetFontHeight() const;
  void SetFont(TFont* font, bool repaint = true);

  // Mouse capture by a gadget (the window captures the mouse for it)
  bool GadgetSetCapture(TGadget& gadget);
  void GadgetReleaseCapture(TGadget& gadget);
  TGadget* GetCapture() const { return Capture; }
  // The gadget the mouse last moved onto (it keeps that record when the mouse leaves the window).
  TGadget* GetGadgetAtMouse() const { return AtMouse; }

  // Hints: with EnterHints the gadget under the mouse gives its command id to SetHintCommand;
  // with PressHints a pressed gadget does (-1 when none).
  THintMode GetHintMode() const { return HintMode; }
  void SetHintMode(THintMode mode) { HintMode = mode; }
  virtual void SetHintCommand(int id);
  int GetHintCommand() const { return HintCommand; }
  // Tooltips for the gadgets: the window makes a TTooltip (at once, or when it is created) with
  // a tool over each visible gadget of non-zero id, and relays its mouse messages to it. A tip's
  // text comes from a TTooltipEnabler for the gadget's id, routed like a command-enable query
  // (EvCommandEnable: the window's table, then its parent); no text set shows no tip.
  void EnableTooltip(bool enable = true);
  bool GetWantTooltip() const { return WantTooltip; }
  TTooltip* GetTooltip() const { return Tooltip; }

  static uint GetFlatStyle();
  static void EnableFlatStyle(uint style = FlatStandard);

  // Window operations
  bool Create() override;
  bool IdleAction(long idleCount) override;
  TResult EvCommand(uint id, HWND hWndCtl, uint notifyCode) override;
  void EvCommandEnable(TCommandEnabler& commandEnabler) override;
  TResult EvNotify(uint id, TNotify& notifyInfo) override;
  void Paint(TDC& dc, bool erase, TRect& rect) override;
  LPCWSTR GetWindowClassName() override;

  // Message handlers (public so that derived windows can pass messages on)
  void EvMouseMove(uint modKeys, const TPoint& point);
  void EvLButtonDown(uint modKeys, const TPoint& point);
  void EvLButtonUp(uint modKeys, const TPoint& point);
  void EvLButtonDblClk(uint modKeys, const TPoint& point);
  void EvRButtonDown(uint modKeys, const TPoint& point);
  void EvRButtonUp(uint modKeys, const TPoint& point);
  void EvSize(uint sizeType, const TSize& size);
  void EvSysColorChange();

 protected:
  void SetupWindow() override;
  void CleanupWindow() override;
  // Places the gadgets inside the client rectangle (no resizing of the window).
  virtual void LayoutGadgets();

  TGadget* Gadgets = nullptr;
  TFont* Font;
  TTileDirection Direction;
  TMargins Margins;
  bool ShrinkWrapWidth;
  bool ShrinkWrapHeight;
  TGadget* Capture = nullptr;
  TGadget* AtMouse = nullptr;
  THintMode HintMode = PressHints;
  int HintCommand = -1;
  bool WantTooltip = false;
  bool InLayout = false;
  TTooltip* Tooltip = nullptr;  // a child window object: deleted with the window
  std::wstring TooltipText;     // the text of the tip last asked for

 private:
  TGadget* GadgetForMouse(const TPoint& point) const;
  void MakeTooltip();
  // One tool per visible gadget of non-zero id, over its bounds.
  void SyncTools();
  void RelayToTooltip(UINT msg, uint modKeys, const TPoint& point);
  DECLARE_RESPONSE_TABLE(TGadgetWindow);
};

}  // namespace owl
