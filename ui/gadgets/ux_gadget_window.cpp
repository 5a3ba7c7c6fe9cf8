/*
 * Hosts the themed buttons in gadget windows and adds buttons that open a popup menu. The windows
 * hold a BUTTON theme handle, renewed on WM_THEMECHANGED, and request a leave message so that the
 * hot gadget is told when the mouse goes. A menu button runs its whole cycle inside the
 * button-down handler: press, modal menu, release.
 */
#include "ui/gadgets/ux_gadget_window.h"

#include <cwchar>

#include "ui/theme.h"
#include "ui/xptest.h"

namespace ORVControls {

namespace {

// Null for no gadget as well as for a gadget of another type, so one test covers both.
UxSizableButtonGadget* AsUxGadget(owl::TGadget* gadget) { return dynamic_cast<UxSizableButtonGadget*>(gadget); }

}  // namespace

DEFINE_RESPONSE_TABLE1(UxGadgetWindow, owl::TGadgetWindow)
  EV_MESSAGE(WM_THEMECHANGED, EvThemeChanged),
  EV_WM_MOUSEMOVE,
  EV_WM_MOUSELEAVE,
END_RESPONSE_TABLE;

UxGadgetWindow::UxGadgetWindow(owl::TWindow* parent, TTileDirection direction, owl::TFont* font, owl::TModule* module)
    : owl::TGadgetWindow(parent, direction, font, module) {
  // The window has no handle yet: the theme is opened for no window.
  if (PassesXpTest()) theme_ = ORVLinkingUtils::OpenThemeOrNull(nullptr, L"BUTTON");
  themeClass_ = 1;
}

UxGadgetWindow::~UxGadgetWindow() {
  if (theme_) ORVLinkingUtils::CloseThemeOrIgnore(theme_);
}

owl::TResult UxGadgetWindow::EvThemeChanged(owl::TParam1, owl::TParam2) {
  if (theme_) ORVLinkingUtils::CloseThemeOrIgnore(theme_);
  // The window has its handle by now, so the theme is opened for it, unlike in the constructor.
  if (PassesXpTest()) theme_ = ORVLinkingUtils::OpenThemeOrNull(GetHandle(), L"BUTTON");
  LayoutSession();
  return theme_ ? 1 : 0;
}

void UxGadgetWindow::EvMouseMove(owl::uint modKeys, const owl::TPoint& point) {
  if (!tracking_) {
    // A tracking request ends with its WM_MOUSELEAVE, so EvMouseLeave clears tracking_ and the
    // next move asks again. A failed request leaves tracking_ false and is retried on the next
    // move.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetHandle();
    track.dwHoverTime = 0;
    tracking_ = ::TrackMouseEvent(&track) != FALSE;
    // Coming back into the window: the gadget that was under the mouse when it left is hot again.
    if (UxSizableButtonGadget* g = AsUxGadget(GetGadgetAtMouse()))
      g->MouseEnter(modKeys, point - g->GetBounds().TopLeft());
    Invalidate(true);
  }
  owl::TGadgetWindow::EvMouseMove(modKeys, point);
}

void UxGadgetWindow::EvMouseLeave() {
  // The leave message carries no position, so the client origin stands in: a gadget at (40, 2)
  // gets (-40, -2).
  if (UxSizableButtonGadget* g = AsUxGadget(GetGadgetAtMouse())) g->MouseLeave(0, owl::TPoint(0, 0) - g->GetBounds().TopLeft());
  tracking_ = false;
}

UxBorderlessGadgetWindow::UxBorderlessGadgetWindow(owl::TWindow* parent, owl::TFont* font)
    : UxGadgetWindow(parent, Horizontal, font, nullptr) {
  Attr.Style &= ~static_cast<DWORD>(WS_BORDER);
  Attr.Style |= WS_CHILD;
}

UxBorderlessGadgetWindow::~UxBorderlessGadgetWindow() = default;

void UxBorderlessGadgetWindow::SetupWindow() {
  UxGadgetWindow::SetupWindow();
  EnableTooltip(true);
}

DEFINE_RESPONSE_TABLE1(UxNoEraseGadgetWindow, UxBorderlessGadgetWindow)
  EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

UxNoEraseGadgetWindow::UxNoEraseGadgetWindow(owl::TWindow* parent, owl::TFont* font)
    : UxBorderlessGadgetWindow(parent, font) {}

UxNoEraseGadgetWindow::~UxNoEraseGadgetWindow() = default;

// True tells Windows the background is done; pixels that painting leaves untouched keep their old
// content.
bool UxNoEraseGadgetWindow::EvEraseBkgnd(HDC) { return true; }

}  // namespace ORVControls

namespace ORV {

MenuBase::~MenuBase() = default;

UxMenuGadget::UxMenuGadget(const owl::TMenu& menu, owl::TWindow* owner, Gdiplus::Bitmap* image)
    : UxCustomButtonGadget(image, owl::TSize(0, 0)), owner_(owner) {
  SetShrinkWrap(true, true);
  popup_ = new owl::TPopupMenu(menu, owl::AutoDelete);
}

UxMenuGadget::~UxMenuGadget() { delete popup_; }

void UxMenuGadget::LButtonDown(owl::uint, const owl::TPoint& point) {
  BeginPressed(point);
  if (!Window || !Window->GetHandle()) return;
  const owl::TRect r = Bounds;
  owl::TPoint p = r.TopLeft();
  Window->ClientToScreen(p);
  TPMPARAMS params{};
  params.cbSize = sizeof(params);
  // Screen coordinates, like p. A button of 80 x 22 at client (10, 4), with the client origin at
  // screen (100, 200), gives (110, 204, 190, 226), which the menu avoids covering.
  params.rcExclude = RECT{p.x, p.y, p.x + r.Width(), p.y + r.Height()};
  ::TrackPopupMenuEx(popup_->GetHandle(), TPM_VERTICAL, p.x, p.y, owner_ ? owner_->GetHandle() : nullptr, &params);
  // The click that closed the menu on the button must not press it again.
  MSG msg;
  // Peeked without removal first, so a click elsewhere in the window stays queued. Both r and
  // lParam are in client coordinates.
  if (::PeekMessageW(&msg, Window->GetHandle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) {
    const POINT at{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    if (::PtInRect(&r, at)) ::PeekMessageW(&msg, Window->GetHandle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
  }
  // The menu's own loop takes mouse input, so the button-up may never reach LButtonUp.
  if (Pressed) CancelPressed(point);
}

void UxMenuGadget::RButtonDown(owl::uint, const owl::TPoint&) {}

void UxMenuGadget::LButtonUp(owl::uint, const owl::TPoint& point) {
  if (Pressed) CancelPressed(point);
}

void UxMenuGadget::RButtonUp(owl::uint, const owl::TPoint& point) {
  if (Pressed) CancelPressed(point);
}

UxButtonMenuGadget::UxButtonMenuGadget(const owl::TMenu& menu, owl::TWindow* owner, const ORV::String& caption,
                                       Gdiplus::Bitmap* image)
    : UxMenuGadget(menu, owner, image) {
  wchar_t first[513] = {};
  if (popup_->GetMenuString(0, first, 512, MF_BYPOSITION) > 0 && first[0]) SetText(first, true);
  SetAlign(aCenter);
  // Counted before the caption replaces the text: item "Copy all" with caption "Go" passes 8, not
  // 2.
  SetNumChars(static_cast<owl::uint>(GetText().size()));
  if (caption.c_str() && caption.c_str()[0]) {
    SetText(caption.c_str(), true);
    Invalidate(true);
  }
  // Drops the horizontal shrink-wrap set by the base constructor; only the height still follows
  // the content.
  SetShrinkWrap(false, true);
}

UxButtonMenuGadget::~UxButtonMenuGadget() = default;

}  // namespace ORV
