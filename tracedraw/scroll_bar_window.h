#pragma once
// The horizontal scroll bar under a data pane's lanes: a scroll bar control in the pane's
// parent window whose scroll messages become the pane's scrolling, and through which the pane
// sets range, page, position and step sizes.
#include <memory>

#include <owl/scrollba.h>

#include "tracedraw/controls.h"

namespace KymarDraw {

class DataPane;

// The scroll bar's interface with EnableWindow taken through EnableControl (a window's own
// EnableWindow answers a value, the control's does not).
class ScrollBarFace : public ScrollBar {
 public:
  void EnableWindow(bool enable) final { EnableControl(enable); }

 protected:
  virtual void EnableControl(bool enable) = 0;
};

class ScrollBarWin : public owl::TScrollBar, public ScrollBarFace {
 public:
  enum : int { kControlId = 100 };
  // A horizontal scroll bar (id 100, no tab stop, no group) in `parent` for `owner`.
  ScrollBarWin(owl::TWindow* parent, DataPane* owner);
  ~ScrollBarWin() override;

  // A scroll bar made as a child window of `parent` (which must have a window).
  static std::unique_ptr<ScrollBar> Make(owl::TWindow& parent, DataPane& owner);

  // ControlBase: moved without repainting.
  void MoveTo(const owl::TRect& rect) override;
  bool IsWindowEnabled() const override;
  // ScrollBar (the calls that need the window do nothing before it exists)
  int GetPosition() const override;
  void SetPosition(int position, bool redraw) override;
  void GetScrollInfo(SCROLLINFO* info) const override;
  void SetScrollInfo(const SCROLLINFO& info, bool redraw) override;
  int GetLineMagnitude() const override { return LineMagnitude; }
  int GetPageMagnitude() const override { return PageMagnitude; }
  // Only stores the value.
  void SetLineMagnitude(int steps) override { LineMagnitude = steps; }
  void SetPageMagnitude(int steps) override;
  void Invalidate() override;

  DataPane* Owner() const { return owner_; }

  // Scroll codes go to the owner pane's OnScroll (code, thumb position).
  void EvHScroll(owl::uint code, owl::uint thumb, HWND control);

 protected:
  void EnableControl(bool enable) override;

 private:
  DataPane* owner_;

  DECLARE_RESPONSE_TABLE(ScrollBarWin);
};

}  // namespace KymarDraw
