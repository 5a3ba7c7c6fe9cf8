#pragma once
// Stand-ins for the data window's controls and a data pane with them, for the data pane tests:
// a scroll bar and a zoom control that keep what the pane tells them, and a pane whose clock
// the test sets.
#include <memory>

#include "tracedraw/controls.h"
#include "tracedraw/data_pane.h"

namespace tracetest {

using namespace KymarDraw;

class FakeScrollBar final : public ScrollBar {
 public:
  void MoveTo(const owl::TRect& r) override { rect = r; }
  bool IsWindowEnabled() const override { return enabled; }
  void EnableWindow(bool on) override { enabled = on; }
  int GetPosition() const override { return info.nPos; }
  void SetPosition(int p, bool) override { info.nPos = info.nTrackPos = p; }
  void GetScrollInfo(SCROLLINFO* out) const override { *out = info; }
  void SetScrollInfo(const SCROLLINFO& in, bool) override { info = in; }
  int GetLineMagnitude() const override { return line; }
  int GetPageMagnitude() const override { return page; }
  void SetLineMagnitude(int s) override { line = s; }
  void SetPageMagnitude(int s) override { page = s; }
  void Invalidate() override {}
  SCROLLINFO info{};
  owl::TRect rect;
  bool enabled = false;
  int line = 0, page = 0;
};

class FakeZoom final : public ZoomControl {
 public:
  void MoveTo(const owl::TRect& r) override { rect = r; }
  bool IsWindowEnabled() const override { return true; }
  void EnableWindow(bool) override {}
  void SetRatio(const KymarRatio& r) override { text = RatioText(r); }
  void GetSize(owl::TSize* size) const override { *size = owl::TSize(60, 16); }
  ORV::String text;
  owl::TRect rect;
};

class ScrollingPane final : public DataPane {
 public:
  explicit ScrollingPane(IUnknown* record) : DataPane(record) {}
  void InvalidateRect(const owl::TRect&, bool) override {}
  void ScrollWindow(const owl::TRect&, int) override {}
  void MoveWindow(int, int, int, int, bool) override {}
  std::unique_ptr<ScrollBar> CreateScrollBarControl() override { return std::make_unique<FakeScrollBar>(); }
  std::unique_ptr<ZoomControl> CreateZoomControl(DWORD) override { return std::make_unique<FakeZoom>(); }
  DWORD TickCount() const override { return tick; }
  void InstallControls() {
    scrollBar_ = CreateScrollBarControl();
    zoom_ = CreateZoomControl(0);
  }
  FakeScrollBar& Bar() { return *static_cast<FakeScrollBar*>(scrollBar_.get()); }
  FakeZoom& Zoom() { return *static_cast<FakeZoom*>(zoom_.get()); }
  // The window column of a coordinate.
  LONGLONG ColumnOf(LONGLONG x) const { return Width() - GetBorderWidth() - Position() + x; }
  DWORD tick = 0;
};

}  // namespace tracetest
