#pragma once
// The toolkit's gadget windows and its menu gadgets.
//
// UxGadgetWindow opens the "BUTTON" theme and tells the Ux gadgets when the mouse enters and
// leaves the window, so that the gadget that was hot when the mouse left loses its hot look and
// regains it when the mouse comes back. UxBorderlessGadgetWindow is a child window without a
// border; UxNoEraseGadgetWindow never erases its background (its painting covers it).
//
// ORV::UxMenuGadget drops a pop-up menu below its button (above it when there is no room) and
// sends the chosen command to its owner window; ORV::UxButtonMenuGadget is its button-and-menu
// form, whose text is its caption or the menu's first item.
#include <owl/gadgetwi.h>
#include <owl/menu.h>

#include "foundation/orvstring.h"
#include "ui/gadgets/ux_button_gadget.h"

namespace ORVControls {

class UxGadgetWindow : public owl::TGadgetWindow {
 public:
  UxGadgetWindow(owl::TWindow* parent = nullptr, TTileDirection direction = Horizontal, owl::TFont* font = nullptr,
                 owl::TModule* module = nullptr);
  ~UxGadgetWindow() override;

  LPCWSTR GetWindowClassName() override { return L"UxGadgetWindow"; }

  HTHEME Theme() const { return theme_; }
  bool Tracking() const { return tracking_; }

  // WM_THEMECHANGED: reopens the theme and lays the gadgets out again; 1 when a theme is open.
  owl::TResult EvThemeChanged(owl::TParam1, owl::TParam2);
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point);
  void EvMouseLeave();

 protected:
  bool tracking_ = false;
  HTHEME theme_ = nullptr;
  uint32_t themeClass_ = 1;

 private:
  DECLARE_RESPONSE_TABLE(UxGadgetWindow);
};

class UxBorderlessGadgetWindow : public UxGadgetWindow {
 public:
  explicit UxBorderlessGadgetWindow(owl::TWindow* parent, owl::TFont* font = nullptr);
  ~UxBorderlessGadgetWindow() override;

 protected:
  // The framework's set-up, then the window asks for tooltips for its gadgets.
  void SetupWindow() override;
};

class UxNoEraseGadgetWindow : public UxBorderlessGadgetWindow {
 public:
  explicit UxNoEraseGadgetWindow(owl::TWindow* parent, owl::TFont* font = nullptr);
  ~UxNoEraseGadgetWindow() override;

  bool EvEraseBkgnd(HDC dc);

 private:
  DECLARE_RESPONSE_TABLE(UxNoEraseGadgetWindow);
};

}  // namespace ORVControls

namespace ORV {

// A framework menu with no behaviour of its own.
class MenuBase : public owl::TMenu {
 public:
  using owl::TMenu::TMenu;
  ~MenuBase() override;
};

class UxMenuGadget : public UxCustomButtonGadget {
 public:
  // A text gadget (command id 214) shrink-wrapped both ways, holding a copy of `menu` whose
  // commands go to `owner`; the image's ownership passes to the gadget.
  UxMenuGadget(const owl::TMenu& menu, owl::TWindow* owner, Gdiplus::Bitmap* image);
  ~UxMenuGadget() override;

  const wchar_t* ClassName() const override { return L"UxMenuGadget"; }
  // Drops the menu (modally) and sends the chosen command to the owner.
  void LButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void RButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void LButtonUp(owl::uint modKeys, const owl::TPoint& point) override;
  void RButtonUp(owl::uint modKeys, const owl::TPoint& point) override;

  owl::TPopupMenu& Popup() const { return *popup_; }
  owl::TWindow* Owner() const { return owner_; }

 protected:
  owl::TPopupMenu* popup_;
  owl::TWindow* owner_;
};

class UxButtonMenuGadget : public UxMenuGadget {
 public:
  // Its text is `caption`, or the menu's first item when the caption is empty, centred.
  UxButtonMenuGadget(const owl::TMenu& menu, owl::TWindow* owner, const ORV::String& caption, Gdiplus::Bitmap* image);
  ~UxButtonMenuGadget() override;

  const wchar_t* ClassName() const override { return L"UxButtonMenuGadget"; }
};

}  // namespace ORV
