/*
 * Turns clicks on a row of two or three button gadgets into commands for the pane that owns the
 * bar. A click arrives in EvCommand and goes through RunCommand, which first lets the owner act on
 * it and then has the owner tell its observers which record was chosen. The pressed look comes
 * back the other way, when the owner calls ShowState with the state it reached. Tips and enabled
 * states are answered in EvCommandEnable, from the owner's sampler and the stored button's state.
 */
#include "tracedraw/preview_control.h"

#include <cstring>
#include <vector>

#include <owl/tooltip.h>

#include "foundation/streams.h"
#include "tracedraw/zoom_control.h"

namespace KymarDraw {

namespace {

constexpr UINT kTipStored = 26003;
constexpr UINT kTipStart = 26004;
constexpr UINT kTipPause = 26005;
constexpr UINT kTipNoSampler = 26010;

const owl::TSize kButtonImage(18, 16);

// Tip texts and button states are asked for through the same EvCommandEnable; only a tooltip
// enabler gets the text.
void SetTip(owl::TCommandEnabler& enabler, const ORV::String& text) {
  if (dynamic_cast<owl::TTooltipEnabler*>(&enabler)) enabler.SetText(text.c_str());
}

}  // namespace

ORV::String NoSamplerText() {
  static const ORV::String text = [] {
    const char* name = PreviewControlWin::kHardwareName;
    const int length = static_cast<int>(std::strlen(name));
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, name, length, nullptr, 0);
    // The length passed leaves out the terminator, so the conversion writes none; the extra
    // element stays zero and ends the string. The 8 bytes of the name give 8 wide characters in a
    // vector of 9.
    std::vector<wchar_t> widened(static_cast<size_t>(wide) + 1, L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, name, length, widened.data(), wide);
    ORV::OFormatStringStream format(ControlText(kTipNoSampler));
    format << widened.data();
    return format.str();
  }();
  return text;
}

FixedGadgetWindow::FixedGadgetWindow(owl::TWindow* parent, owl::TFont* font)
    : owl::TGadgetWindow(parent, Horizontal, font) {}

FixedGadgetWindow::~FixedGadgetWindow() = default;

DEFINE_RESPONSE_TABLE1(PreviewControlWin, FixedGadgetWindow)
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
END_RESPONSE_TABLE;

// The gadget ids are the command ids, so EvCommand, ShowState and EvCommandEnable all compare the
// same numbers.
PreviewControlWin::PreviewControlWin(owl::TWindow* parent, PreviewControlOwner* owner, DWORD controlStyle)
    : FixedGadgetWindow(parent, new owl::TGadgetWindowFont2()),
      owner_(owner),
      stored_(new UxSizableButtonGadget(owl::TResId(kStoredImage), static_cast<int>(kPreviewStoredRecord), kButtonImage,
                                        owl::TResId())),
      start_(new UxSizableButtonGadget(owl::TResId(kStartImage), static_cast<int>(kPreviewStart), kButtonImage,
                                       owl::TResId())),
      pause_(new UxSizableButtonGadget(owl::TResId(kPauseImage), static_cast<int>(kPreviewPause), kButtonImage,
                                       owl::TResId())) {
  Attr.Style &= ~static_cast<DWORD>(WS_BORDER);
  Attr.Style |= WS_CHILD;
  SetShrinkWrap(true, true);
  SetMargins(owl::TMargins(owl::TMargins::Pixels, 0, 0, 0, 0));
  const bool withStored = !(controlStyle & kStyleNoStoredRecord);
  if (withStored) {
    Insert(*stored_);
  } else {
    // Not in the bar: the window does not delete it.
    delete stored_;
    // Null marks a bar without this button: the loops over the buttons and EvCommandEnable test
    // for it.
    stored_ = nullptr;
  }
  Insert(*start_);
  Insert(*pause_);
  if (stored_) {
    stored_->SetButtonState(owl::TButtonGadget::Down);
    start_->SetButtonState(owl::TButtonGadget::Up);
  } else {
    start_->SetButtonState(owl::TButtonGadget::Down);
  }
  // The tips tell what the buttons do, and why Start is disabled without hardware.
  EnableTooltip(true);
}

// The owner is told first: the pane then releases its unique_ptr to this bar, so that a bar
// deleted by someone else is not deleted a second time.
PreviewControlWin::~PreviewControlWin() {
  if (owner_) owner_->PreviewControlGone(this);
  Destroy();
}

std::unique_ptr<PreviewControl> PreviewControlWin::Make(owl::TWindow& parent, PreviewControlOwner& owner,
                                                        DWORD controlStyle) {
  auto control = std::make_unique<PreviewControlWin>(&parent, &owner, controlStyle);
  // A parent without a window still gets a bar, only one without a window of its own. Null means
  // that creating the window failed.
  if (parent.GetHandle() && !control->Create()) return nullptr;
  return control;
}

UxSizableButtonGadget* PreviewControlWin::Button(UINT id) const {
  switch (id) {
    case kPreviewStoredRecord: return stored_;
    case kPreviewStart: return start_;
    case kPreviewPause: return pause_;
    default: return nullptr;
  }
}

void PreviewControlWin::MoveTo(const owl::TRect& rect) {
  if (GetHandle()) SetWindowPos(nullptr, rect, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

bool PreviewControlWin::IsWindowEnabled() const { return GetHandle() && owl::TWindow::IsWindowEnabled(); }

void PreviewControlWin::EnableControl(bool enable) {
  for (UxSizableButtonGadget* b : {stored_, start_, pause_})
    if (b) b->SetEnabled(enable);
  if (GetHandle()) owl::TWindow::EnableWindow(enable);
}

void PreviewControlWin::GetSize(owl::TSize* size) const {
  if (size) const_cast<PreviewControlWin*>(this)->GetDesiredSize(*size);
}

void PreviewControlWin::ShowState(UINT state) {
  // At most one button ends up down; a state that is no button's id leaves them all up. RunCommand
  // is not called, so the pane can use this while it handles a command.
  for (UxSizableButtonGadget* b : {stored_, start_, pause_})
    if (b) b->SetButtonState(static_cast<UINT>(b->GetId()) == state ? owl::TButtonGadget::Down : owl::TButtonGadget::Up);
}

void PreviewControlWin::ShowStoredRecord() {
  ShowState(kPreviewStoredRecord);
  RunCommand(kPreviewStoredRecord);
}

// The order matters: the owner makes or drops its scratch record inside OnPreviewCommand, so the
// record is fetched only afterwards. After a start that failed from the stored record, the scratch
// record passed on is null.
void PreviewControlWin::RunCommand(UINT id) {
  if (!owner_) return;
  owner_->OnPreviewCommand(id);
  if (id == kPreviewStoredRecord)
    owner_->NotifyPreviewObservers(0, owner_->StoredRecord());
  else
    owner_->NotifyPreviewObservers(1, owner_->ScratchRecord());
}

owl::TResult PreviewControlWin::EvCommand(owl::uint id, HWND control, owl::uint code) {
  // A null control handle means that no child control window sent the command, as with gadgets.
  if (!control && (id == kPreviewStoredRecord || id == kPreviewStart || id == kPreviewPause)) {
    RunCommand(id);
    return 0;
  }
  return FixedGadgetWindow::EvCommand(id, control, code);
}

void PreviewControlWin::EvCommandEnable(owl::TCommandEnabler& enabler) {
  const bool sampler = owner_ && owner_->HasSampler();
  switch (enabler.GetId()) {
    case kPreviewStart:
      SetTip(enabler, sampler ? ControlText(kTipStart) : NoSamplerText());
      enabler.Enable(sampler);
      return;
    case kPreviewPause:
      SetTip(enabler, ControlText(kTipPause));
      // Pausing makes sense only over the scratch record: with the stored button down, Pause is
      // disabled even with a sampler. A bar without that button needs the sampler alone.
      enabler.Enable(sampler && !(stored_ && stored_->GetButtonState() == owl::TButtonGadget::Down));
      return;
    case kPreviewStoredRecord:
      SetTip(enabler, ControlText(kTipStored));
      return;
    default: break;
  }
  FixedGadgetWindow::EvCommandEnable(enabler);
}

void PreviewControlWin::EvLButtonDown(owl::uint keys, const owl::TPoint& point) {
  // Hides a showing tip.
  if (owl::TTooltip* tip = GetTooltip(); tip && tip->GetHandle()) {
    // Deactivating takes the tip off the screen; activating again lets later tips appear.
    tip->Activate(false);
    tip->Activate(true);
  }
  owl::TGadgetWindow::EvLButtonDown(keys, point);
}

void PreviewControlWin::EvLButtonUp(owl::uint keys, const owl::TPoint& point) {
  if (owl::TTooltip* tip = GetTooltip(); tip && tip->GetHandle()) tip->Activate(true);
  owl::TGadgetWindow::EvLButtonUp(keys, point);
}

}  // namespace KymarDraw
