#pragma once
// The controls under a data pane's lanes as the pane sees them: the horizontal scroll bar and
// the zoom control (the ratio text with its menu of fixed ratios and the compress and expand
// buttons), and the preview control bar of a preview pane (show the stored record, start and
// pause sampling). The windows that implement them are ScrollBarWin (scroll_bar_window.h),
// ZoomControlWin (zoom_control.h) and PreviewControlWin (preview_control.h).
#include <owl/geometry.h>
#include <pl/controls.h>
#include <pl/user.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "quellmar/pixmap.h"

namespace KymarDraw {

class ControlBase {
 public:
  virtual ~ControlBase() = default;
  virtual void MoveTo(const owl::TRect& rect) = 0;
  virtual bool IsWindowEnabled() const = 0;
  virtual void EnableWindow(bool enable) = 0;
  virtual bool IsEnabled() const { return IsWindowEnabled(); }
  virtual void Enable(bool enable) { EnableWindow(enable); }
};

class ScrollBar : public ControlBase {
 public:
  virtual int GetPosition() const = 0;
  virtual void SetPosition(int position, bool redraw) = 0;
  virtual void GetScrollInfo(SCROLLINFO* info) const = 0;
  virtual void SetScrollInfo(const SCROLLINFO& info, bool redraw) = 0;
  virtual int GetLineMagnitude() const = 0;
  virtual int GetPageMagnitude() const = 0;
  virtual void SetLineMagnitude(int steps) = 0;
  virtual void SetPageMagnitude(int steps) = 0;
  virtual void Invalidate() = 0;
};

// The ids of the ratio menu: 1130 (0.1 samples a column) to 1150 (500000).
constexpr UINT kFirstRatioId = 1130;
constexpr UINT kEndRatioId = 1151;

class ZoomControl : public ControlBase {
 public:
  // The text of a ratio: "10:1", "5k:1" from 1000 on, "x10" below 1, "x?" for 0.
  virtual ORV::String RatioText(const KymarRatio& ratio) const;
  virtual void SetRatio(const KymarRatio& ratio) = 0;
  virtual void GetSize(owl::TSize* size) const = 0;
  // The ratio gadget's text.
  virtual void SetText(const ORV::String&) {}
  // The tooltip of the auto-scale button (when empty, the standard text).
  virtual void SetAutoScaleTooltip(const ORV::String&) {}
  virtual void SetFollowState(bool follow) { UpdateLatestButton(follow); }
  virtual void UpdateLatestButton(bool) {}
  // The ratio of a menu id (kFirstRatioId to kEndRatioId - 1), normalised; 0 / 1 for another id.
  virtual KymarRatio RatioFromIndex(UINT id) const;
  virtual void Invalidate() {}
};

// The preview control bar's command ids, which are also the preview pane's states.
constexpr UINT kPreviewStoredRecord = 100;
constexpr UINT kPreviewStart = 101;
constexpr UINT kPreviewPause = 102;

class PreviewControl : public ControlBase {
 public:
  // The bar's desired size.
  virtual void GetSize(owl::TSize* size) const = 0;
  virtual void Reserved() {}
  // Presses the show-stored-record button and runs its command as a click does.
  virtual void ShowStoredRecord() = 0;
  // Presses the button of a pane state (kPreviewStoredRecord, kPreviewStart or kPreviewPause)
  // and releases the others, without running a command: the bar mirrors the pane's state.
  virtual void ShowState(UINT) {}
};

// What the preview control bar needs of its preview pane.
class PreviewControlOwner {
 public:
  // A button's command (kPreviewStoredRecord, kPreviewStart, kPreviewPause).
  virtual void OnPreviewCommand(UINT command) = 0;
  // Whether the pane has a sampler (data-acquisition hardware).
  virtual bool HasSampler() const = 0;
  // The record the pane shows for the stored-record state and the record sampling fills (null
  // until the first start); not referenced for the caller.
  virtual IUnknown* StoredRecord() const = 0;
  virtual IUnknown* ScratchRecord() const = 0;
  // Tells the pane's framework observers what a command chose: value 0 with the stored
  // record, 1 with the scratch record.
  virtual void NotifyPreviewObservers(LONG value, IUnknown* record) = 0;
  // The bar's window deleted by its parent window before the pane deleted it: a pane that
  // owns the bar forgets it here.
  virtual void PreviewControlGone(const PreviewControl*) {}

 protected:
  ~PreviewControlOwner() = default;
};

// The zoom control's texts and ratios without a window.
ORV::String RatioText(const KymarRatio& ratio);
KymarRatio RatioFromIndex(UINT id);

}  // namespace KymarDraw
