/*
 * Connects an OWL scroll bar to a data pane: user scrolling goes out through the owner's OnScroll,
 * and the pane sets position and range through the setters. Most calls check for a window first,
 * so the pane may make them early, but values set then are lost and must be set again.
 */
#include "tracedraw/scroll_bar_window.h"

#include "tracedraw/data_pane.h"

namespace KymarDraw {

DEFINE_RESPONSE_TABLE1(ScrollBarWin, owl::TScrollBar)
  EV_WM_HSCROLL,
END_RESPONSE_TABLE;

ScrollBarWin::ScrollBarWin(owl::TWindow* parent, DataPane* owner)
    : owl::TScrollBar(parent, kControlId, 0, 0, 0, 0, true), owner_(owner) {
  Attr.Style &= ~static_cast<DWORD>(WS_TABSTOP | WS_GROUP);
}

ScrollBarWin::~ScrollBarWin() {
  if (owner_) owner_->ControlGone(this);
}

std::unique_ptr<ScrollBar> ScrollBarWin::Make(owl::TWindow& parent, DataPane& owner) {
  auto control = std::make_unique<ScrollBarWin>(&parent, &owner);
  if (parent.GetHandle() && !control->Create()) return nullptr;
  return control;
}

void ScrollBarWin::MoveTo(const owl::TRect& rect) {
  if (GetHandle()) MoveWindow(rect, false);
}

bool ScrollBarWin::IsWindowEnabled() const { return GetHandle() && owl::TWindow::IsWindowEnabled(); }

void ScrollBarWin::EnableControl(bool enable) {
  if (GetHandle()) owl::TWindow::EnableWindow(enable);
}

int ScrollBarWin::GetPosition() const { return GetHandle() ? owl::TScrollBar::GetPosition() : 0; }

void ScrollBarWin::SetPosition(int position, bool redraw) {
  if (GetHandle()) owl::TScrollBar::SetPosition(position, redraw);
}

// Without a window the structure stays untouched, so the caller should fill it beforehand.
void ScrollBarWin::GetScrollInfo(SCROLLINFO* info) const {
  if (info && GetHandle()) owl::TScrollBar::GetScrollInfo(info);
}

void ScrollBarWin::SetScrollInfo(const SCROLLINFO& info, bool redraw) {
  if (!GetHandle()) return;
  SCROLLINFO copy = info;
  owl::TScrollBar::SetScrollInfo(&copy, redraw);
}

// Unlike the line magnitude, this is dropped while there is no window.
void ScrollBarWin::SetPageMagnitude(int steps) {
  if (GetHandle()) PageMagnitude = steps;
}

void ScrollBarWin::Invalidate() {
  if (GetHandle()) owl::TWindow::Invalidate(false);
}

// Nothing here moves the thumb; that is left to the pane. The message carries 16 bits of position,
// so 70000 arrives as 4464; GetScrollInfo can give the full value.
void ScrollBarWin::EvHScroll(owl::uint code, owl::uint thumb, HWND) {
  if (owner_) owner_->OnScroll(static_cast<int>(code), static_cast<int>(thumb));
}

}  // namespace KymarDraw
