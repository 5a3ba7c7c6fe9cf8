#pragma once
// The controls under a data pane's lanes as the pane sees them: the horizontal scroll bar and
// the zoom control (the ratio text with its menu of fixed ratios and the compress and expand
// buttons). The windows that implement them are made by the data window.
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
  virtual void SetFollowState(bool follow) { UpdateLatestButton(follow); }
  virtual void UpdateLatestButton(bool) {}
  // The ratio of a menu id (kFirstRatioId to kEndRatioId - 1), normalised; 0 / 1 for another id.
  virtual KymarRatio RatioFromIndex(UINT id) const;
  virtual void Invalidate() {}
};

// The zoom control's texts and ratios without a window.
ORV::String RatioText(const KymarRatio& ratio);
KymarRatio RatioFromIndex(UINT id);

}  // namespace KymarDraw
