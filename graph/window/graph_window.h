#pragma once
// Graph windows: the OWLNext windows that put a Graph2DDrawer on the screen.
//
//   GraphWindowBase                     paints through a back buffer, lays out an inset content
//                                       area, shows the graph menu, reports the mouse leaving
//   GraphWindow<Graph2DDrawer>          the window and the engine in one object (the engine
//                                       is a base; its OwnerWindow is the window)
//   Graph2DWindowBase<Graph2DDrawer>    adds the two drag-scale strips, routes the mouse to
//                                       the engine and its cursors, hears the strips' messages
//   Graph2DWindow                       the concrete class
#include <cstdint>
#include <memory>
#include <vector>

#include <owl/dc.h>
#include <owl/window.h>
#include <windows.h>

#include "graph/graph2d/graph2d_drawer.h"
#include "graph/menu/graph_menu.h"
#include "graph/messsys/messsys.h"
#include "graph/strips/drag_scale.h"

namespace MGraph1 {

class GraphWindowBase : public owl::TWindow {
 public:
  GraphWindowBase(owl::TWindow* parent, LPCWSTR title, owl::TModule* module);
  // Deletes the back buffer and the menu items.
  ~GraphWindowBase() override;

  // The base invalidates the window when asked (the flag is also the erase flag).
  virtual void Layout(const RECT& rect, bool invalidate);
  // The base fills the rectangle with the light-grey stock brush.
  virtual void DrawContent(owl::TDC& dc, bool erase, const RECT& rect);
  virtual void OnMouseLeave();

  // WM_PAINT: the content painted into the back buffer (the client size), then copied.
  void PaintBuffered();
  // Asks for WM_MOUSELEAVE unless already asked.
  void RequestLeaveTracking();

  bool Tracking = false;
  RECT Insets{5, 5, 5, 5};  // left, top, right, bottom
  HBITMAP BackBuffer = nullptr;
  int BackBufferWidth = -1;
  int BackBufferHeight = 0;
  GraphMenu Menu;
  bool MenuEnabled = false;

 protected:
  RECT Inset(const RECT& r) const {
    return {r.left + Insets.left, r.top + Insets.top, r.right - Insets.right, r.bottom - Insets.bottom};
  }

  void EvRButtonDown(owl::uint keys, const owl::TPoint& point);
  void EvPaint();
  void EvMouseMove(owl::uint keys, const owl::TPoint& point);
  void EvSize(owl::uint type, const owl::TSize& size);
  bool EvEraseBkgnd(HDC dc);
  void EvMouseLeave();

  DECLARE_RESPONSE_TABLE(GraphWindowBase);
};

template <class Engine>
class GraphWindow;

template <>
class GraphWindow<Graph2DDrawer> : public GraphWindowBase, public Graph2DDrawer {
 public:
  GraphWindow(owl::TWindow* parent, LPCWSTR title, owl::TModule* module);
  ~GraphWindow() override;

  void Layout(const RECT& rect, bool invalidate) override;
  void DrawContent(owl::TDC& dc, bool erase, const RECT& rect) override;
  void OnMouseLeave() override;

 protected:
  void SetupWindow() override;

 private:
  // Makes the bands beside the plot as wide (y axis) and as tall (x axis) as the axes measure
  // themselves on `dc` (at its DPI, with their titles, units and labels as they stand); true
  // when that changed the margins.
  bool FitMargins(HDC dc);
};

// The receiver face of a graph window (the engine has its own).
class StripReceiver : public MessSys::MessageReceiver {};

template <class Engine>
class Graph2DWindowBase;

template <>
class Graph2DWindowBase<Graph2DDrawer> : public GraphWindow<Graph2DDrawer>, public StripReceiver {
 public:
  // One open drag: holds one count of the engine's drag depth until it goes.
  class DragEntry {
   public:
    explicit DragEntry(int32_t& depth) : depth_(depth) { ++depth_; }
    ~DragEntry() { --depth_; }
    DragEntry(const DragEntry&) = delete;
    DragEntry& operator=(const DragEntry&) = delete;

   private:
    int32_t& depth_;
  };

  Graph2DWindowBase(owl::TWindow* parent, LPCWSTR title, owl::TModule* module);
  // Detaches from the strips, empties the drag stacks and deletes the strips.
  ~Graph2DWindowBase() override;

  // The drag-scale messages of strips 100 and 101 (true when handled).
  bool Receive(MessSys::Message* message) override;

  // The left-button press and a move (client pixels).
  void OnPress(owl::uint keys, const owl::TPoint& point);
  void OnDragMove(owl::uint keys, const owl::TPoint& point);

  GraphDragScaleWindow* XStrip = nullptr;
  GraphDragScaleWindow* YStrip = nullptr;
  std::vector<std::unique_ptr<DragEntry>> XDrags;
  std::vector<std::unique_ptr<DragEntry>> YDrags;

 protected:
  void SetupWindow() override;
  void EvLButtonUp(owl::uint keys, const owl::TPoint& point);
  void EvLButtonDown(owl::uint keys, const owl::TPoint& point);
  void EvMouseMove(owl::uint keys, const owl::TPoint& point);

 private:
  // The plot rectangle of WholeRect.
  RECT PlotOfWhole();

  DECLARE_RESPONSE_TABLE(Graph2DWindowBase);
};

class Graph2DWindow : public Graph2DWindowBase<Graph2DDrawer> {
 public:
  Graph2DWindow(owl::TWindow* parent, LPCWSTR title = nullptr, owl::TModule* module = nullptr);
  ~Graph2DWindow() override;
};

}  // namespace MGraph1
