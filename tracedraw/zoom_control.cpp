/*
 * Runs a small bar of gadget buttons that changes the time ratio of the data pane owning it. The
 * bar decides nothing itself: clicks and ratio menu items are passed to the owner, the owner is
 * asked which commands are enabled, and SetRatio brings the resulting ratio back as text. The
 * constructor builds the gadgets, and SetupWindow measures them once a window exists. That size is
 * then kept until the system DPI changes, which GetSize notices.
 */
#include "tracedraw/zoom_control.h"

#include <map>
#include <mutex>

#include <owl/applicat.h>
#include <owl/tooltip.h>

#include "foundation/resstring.h"
#include "tracedraw/data_pane.h"
#include "ui/module_instance.h"

namespace KymarDraw {

namespace {

constexpr UINT kTipExpand = 26006;
constexpr UINT kTipCompress = 26007;
constexpr UINT kTipRatio = 26008;
constexpr UINT kTipAutoScale = 26011;
constexpr UINT kTipLatest = 26014;

// The logical size of the buttons' images and the extra room around them.
const owl::TSize kButtonImage(18, 16);
const owl::TSize kButtonExtra(4, 4);

// The ratio menu's template in the window's language, else in any language; an empty menu
// when the module has none.
owl::TMenu LoadRatioMenu() {
  HINSTANCE instance = ToolkitModuleInstance();
  owl::TApplication* app = owl::GetApplicationObject();
  const LANGID language = app ? app->GetLangId() : ::GetUserDefaultUILanguage();
  // The exact language is tried first, then the system's own search order. The two functions take
  // type and name in opposite order.
  HRSRC found = ::FindResourceExW(instance, RT_MENU, L"XCOMPRESSEXPAND", language);
  if (!found) found = ::FindResourceW(instance, L"XCOMPRESSEXPAND", RT_MENU);
  const void* menuTemplate = nullptr;
  if (found)
    if (HGLOBAL loaded = ::LoadResource(instance, found)) menuTemplate = ::LockResource(loaded);
  return owl::TMenu(menuTemplate);
}

// A tooltip enabler asks for the tip's text; a gadget's own enabler must not get it (the ratio
// gadget would show the tip as its text).
void SetTip(owl::TCommandEnabler& enabler, const ORV::String& text) {
  if (dynamic_cast<owl::TTooltipEnabler*>(&enabler)) enabler.SetText(text.c_str());
}

}  // namespace

ORV::String ControlText(UINT id) {
  // Loaded once each, for the life of the process.
  static std::mutex lock;
  // The map is allocated and never deleted, so it can still be used while other static objects are
  // destroyed. The text is copied for the caller while the lock is held.
  static std::map<UINT, ORV::String>* texts = new std::map<UINT, ORV::String>();
  std::lock_guard<std::mutex> hold(lock);
  auto it = texts->find(id);
  if (it == texts->end()) it = texts->emplace(id, ORV::LoadResString(ToolkitModuleInstance(), id, true)).first;
  return it->second;
}

DEFINE_RESPONSE_TABLE1(ZoomControlWin, ORVControls::UxNoEraseGadgetWindow)
  EV_WM_SIZE,
  EV_WM_INITMENUPOPUP,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
END_RESPONSE_TABLE;

// The order of the Insert calls is the order of the gadgets in the bar. The latest and auto-scale
// buttons exist only if their style bits are set, so other methods must test latest_ before using
// it. SetButtonExtras walks the inserted gadgets and has to come last.
ZoomControlWin::ZoomControlWin(owl::TWindow* parent, DataPane* owner, DWORD, DWORD controlStyle)
    : ORVControls::UxNoEraseGadgetWindow(parent, new owl::TGadgetWindowFont2()), owner_(owner) {
  if (controlStyle & kStyleClipSiblings) Attr.Style |= WS_CLIPSIBLINGS;
  Attr.Style &= ~static_cast<DWORD>(WS_BORDER);
  SetShrinkWrap(true, true);
  SetMargins(owl::TMargins(owl::TMargins::Pixels, 0, 0, 0, 0));
  if (controlStyle & kStyleLatest) latest_ = MakeButton(kLatestId);
  ratio_ = new ORV::UxButtonMenuGadget(LoadRatioMenu(), this, ORV::String(L""), nullptr);
  compress_ = MakeButton(kCompressId);
  expand_ = MakeButton(kExpandId);
  if (latest_) Insert(*latest_);
  if (controlStyle & kStyleAutoScale) {
    autoScale_ = MakeButton(kAutoScaleId);
    Insert(*autoScale_);
  }
  Insert(*compress_);
  Insert(*ratio_);
  Insert(*expand_);
  SetButtonExtras();
}

// The owner is told first so that it can forget the control. The window is destroyed here, while
// this class's message handlers still apply, rather than in a base destructor.
ZoomControlWin::~ZoomControlWin() {
  if (owner_) owner_->ControlGone(this);
  if (latest_) latest_->Stop();
  Destroy();
}

// With a parent that has no window yet, the control is returned without one too. If Create fails
// the result is null, and the destructor has already called ControlGone on the owner.
std::unique_ptr<ZoomControl> ZoomControlWin::Make(owl::TWindow& parent, DataPane& owner, DWORD controlStyle) {
  auto control = std::make_unique<ZoomControlWin>(&parent, &owner, 0, controlStyle);
  if (parent.GetHandle() && !control->Create()) return nullptr;
  return control;
}

UxSizableButtonGadget* ZoomControlWin::MakeButton(int id) {
  return new UxSizableButtonGadget(id, owl::TResId(id), owl::TButtonGadget::Command, kButtonImage);
}

void ZoomControlWin::SetButtonExtras() {
  for (owl::TGadget* g = FirstGadget(); g; g = NextGadget(*g))
    if (g != ratio_)
      if (auto* button = dynamic_cast<UxSizableButtonGadget*>(g)) button->extraSize = kButtonExtra;
}

void ZoomControlWin::SetupWindow() {
  UxNoEraseGadgetWindow::SetupWindow();
  Measure();
}

void ZoomControlWin::Measure() {
  // A measuredDpi_ of 0 means the bar was never measured, and the constructor's font is still the
  // right one.
  const UINT dpi = ::GetDpiForSystem();
  // Measured before at another DPI: the font was made for that DPI.
  if (measuredDpi_ && measuredDpi_ != dpi) SetFont(new owl::TGadgetWindowFont2(), false);
  measuredDpi_ = dpi;
  // Measure the ratio gadget with a wide text, then keep that size: the bar does not change
  // size when the ratio's text changes. The bar's height follows the gadgets while measuring.
  const owl::tstring keep = ratio_->GetText();
  SetShrinkWrap(true, true);
  ratio_->SetShrinkWrap(true, true);
  ratio_->SetText(kMeasureText, false);
  GadgetChangedSize(*ratio_);
  const owl::TSize measured = ratio_->GetBounds().Size();
  // The gadget must stop following its text before the old text returns, or it would shrink back
  // to fit it.
  ratio_->SetShrinkWrap(false, false);
  ratio_->SetText(keep, false);
  SetShrinkWrap(true, false);
  SetButtonExtras();
  // The ratio gadget's measured size is given to the whole row, so the buttons become as wide and
  // as high as it is.
  for (owl::TGadget* g = FirstGadget(); g; g = NextGadget(*g)) g->SetSize(measured);
}

// An empty rectangle hides the bar. SWP_NOREDRAW leaves repainting to the caller.
void ZoomControlWin::MoveTo(const owl::TRect& rect) {
  if (!GetHandle()) return;
  ShowWindow(rect.IsEmpty() ? SW_HIDE : SW_SHOW);
  SetWindowPos(nullptr, rect, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

bool ZoomControlWin::IsWindowEnabled() const { return GetHandle() && owl::TWindow::IsWindowEnabled(); }

void ZoomControlWin::EnableControl(bool enable) {
  if (GetHandle()) owl::TWindow::EnableWindow(enable);
}

void ZoomControlWin::SetRatio(const KymarRatio& ratio) {
  ratio_->SetText(RatioText(ratio).c_str(), false);
  ratio_->Invalidate(true);
}

// Although const, this may replace the font and measure again. The width comes from the layout,
// the height from the ratio gadget alone.
void ZoomControlWin::GetSize(owl::TSize* size) const {
  if (!size) return;
  auto* self = const_cast<ZoomControlWin*>(this);
  // The owner's placement asks for the size after a DPI change: the bar takes the new DPI's
  // font and size first.
  if (GetHandle() && measuredDpi_ && measuredDpi_ != ::GetDpiForSystem()) self->Measure();
  owl::TSize desired;
  self->GetDesiredSize(desired);
  size->cx = desired.cx;
  size->cy = ratio_ ? ratio_->GetBounds().Height() : 0;
}

void ZoomControlWin::SetText(const ORV::String& text) { ratio_->SetText(text.c_str() ? text.c_str() : L"", true); }

// The button pulses while the owner is sampling and the view does not follow. The early return on
// an unchanged state keeps repeated calls from setting the timer again.
void ZoomControlWin::UpdateLatestButton(bool follow) {
  if (!latest_) return;
  const bool attention = owner_ && owner_->IsSampling() && !follow;
  const int32_t state = attention ? 3 : 0;
  if (latest_->pulse == state) return;
  latest_->pulse = state;
  if (attention) {
    // The button's face pulses on its own low-priority timer.
    latest_->SetInterval(0.1);
  } else {
    latest_->Stop();
    latest_->Invalidate(true);
  }
}

void ZoomControlWin::Invalidate() {
  if (GetHandle()) owl::TWindow::Invalidate(true);
}

// Ratio ids run from kFirstRatioId up to but not including kEndRatioId. Commands that come from a
// control window, or arrive when there is no owner, go to the base class.
owl::TResult ZoomControlWin::EvCommand(owl::uint id, HWND control, owl::uint code) {
  if (!control && owner_) {
    if (id >= kFirstRatioId && id < kEndRatioId) {
      owner_->DoRatioCommand(1, id);
      return 0;
    }
    switch (id) {
      case kCompressId: owner_->StepRatio(false); return 0;
      case kExpandId: owner_->StepRatio(true); return 0;
      case kLatestId: owner_->ShowLatest(); return 0;
      case kAutoScaleId: owner_->AutoScaleCommand(); return 0;
      default: break;
    }
  }
  return UxNoEraseGadgetWindow::EvCommand(id, control, code);
}

void ZoomControlWin::EvCommandEnable(owl::TCommandEnabler& enabler) {
  const owl::uint id = enabler.GetId();
  if (owner_ && id >= kFirstRatioId && id < kEndRatioId) {
    owner_->EnableRatioCommand(1, enabler);
    return;
  }
  // Without an owner every button is enabled. The numbers passed in must agree with the cases of
  // the owner's IsCommandEnabled.
  auto enable = [&](int which) { enabler.Enable(!owner_ || owner_->IsCommandEnabled(which)); };
  switch (id) {
    case kCompressId:
      SetTip(enabler, ControlText(kTipCompress));
      enable(2);
      return;
    case kExpandId:
      SetTip(enabler, ControlText(kTipExpand));
      enable(1);
      return;
    case kRatioId:
      SetTip(enabler, ControlText(kTipRatio));
      enable(3);
      return;
    case kAutoScaleId:
      SetTip(enabler, autoScaleTip_.IsEmpty() ? ControlText(kTipAutoScale) : autoScaleTip_);
      enable(4);
      return;
    case kLatestId:
      SetTip(enabler, ControlText(kTipLatest));
      enable(5);
      return;
    default: break;
  }
  UxNoEraseGadgetWindow::EvCommandEnable(enabler);
}

// The menu is filled each time it opens, with ids from the same range that EvCommand sends back to
// the owner.
void ZoomControlWin::EvInitMenuPopup(HMENU menu, owl::uint, bool) {
  if (owner_ && menu == ratio_->Popup().GetHandle()) owner_->FillRatioMenu(menu, kFirstRatioId, kEndRatioId);
}

void ZoomControlWin::EvLButtonDown(owl::uint keys, const owl::TPoint& point) {
  // Hides a showing tip.
  if (owl::TTooltip* tip = GetTooltip(); tip && tip->GetHandle()) {
    tip->Activate(false);
    tip->Activate(true);
  }
  owl::TGadgetWindow::EvLButtonDown(keys, point);
}

void ZoomControlWin::EvLButtonUp(owl::uint keys, const owl::TPoint& point) {
  // The focus moves to the pane before the base class handles the release, which can trigger the
  // button's command.
  if (auto* window = dynamic_cast<owl::TWindow*>(owner_); window && window->GetHandle()) window->SetFocus();
  if (owl::TTooltip* tip = GetTooltip(); tip && tip->GetHandle()) tip->Activate(true);
  owl::TGadgetWindow::EvLButtonUp(keys, point);
}

// Calls TWindow directly, so the size handling of the gadget window classes in between is skipped.
void ZoomControlWin::EvSize(owl::uint sizeType, const owl::TSize& size) { owl::TWindow::EvSize(sizeType, size); }

}  // namespace KymarDraw
