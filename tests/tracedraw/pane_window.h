#pragma once
// A data pane in a window of its own, for the tests of the controls under the lanes: it paints
// through the pane, tells the pane its size, and attaches the pane when it is set up, so the
// pane makes its scroll bar and zoom control in the parent window. The parent is a plain
// top-level window that keeps the commands and scroll messages it gets.
#include <owl/window.h>

#include "tracedraw/data_pane.h"

namespace tracetest {

class HostWindow : public owl::TWindow {
 public:
  HostWindow(int width, int height) : owl::TWindow(nullptr, L"Pane host") {
    Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN;
    Attr.X = 40;
    Attr.Y = 40;
    Attr.W = width;
    Attr.H = height;
  }
};

class PaneWindow : public owl::TWindow, public KymarDraw::DataPane {
 public:
  PaneWindow(owl::TWindow* parent, IUnknown* record) : owl::TWindow(parent, L""), KymarDraw::DataPane(record) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
  }
  ~PaneWindow() override { Destroy(); }

  // Window services
  void InvalidateRect(const owl::TRect& rect, bool erase) override {
    if (GetHandle()) owl::TWindow::InvalidateRect(rect, erase);
  }
  void ScrollWindow(const owl::TRect& rect, int) override { InvalidateRect(rect, false); }
  void MoveWindow(int x, int y, int width, int height, bool repaint) override {
    origin_ = POINT{x, y};
    if (GetHandle()) owl::TWindow::MoveWindow(x, y, width, height, repaint);
    Resize(owl::TSize(width, height));
  }
  bool IsCommandEnabled(int which) const override { return enabledCommands & (1u << which); }

  void SetControlStyle(DWORD style) { controlStyle_ = style; }
  using KymarDraw::DataPane::Paint;
  void Paint(owl::TDC& dc, bool, owl::TRect& rect) override { KymarDraw::DataPane::Paint(dc, rect, nullptr); }

  // The commands 1 to 5 of the zoom control, one bit each.
  unsigned enabledCommands = ~0u;

 protected:
  void SetupWindow() override {
    owl::TWindow::SetupWindow();
    Attach(::GetParent(GetHandle()), GetHandle());
  }
};

}  // namespace tracetest
