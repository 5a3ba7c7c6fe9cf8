#pragma once
// ClassifierPlot: the graph pane of the Classifier view. Every detected cycle is one point,
// its duration in seconds across and its height up, drawn as a small X in the colour its class
// got from the detector (grey first cycle of a record, green accepted, red rejected). Four
// draggable lines mark the classifier limits and bound a box; dropping one sets that limit,
// switches Classify all Cycles Good off and analyses again. A 20-pixel strip above the graph
// shows the height and duration of the point nearest the mouse; a click on a point makes its
// cycle's group current. The visible windows are kept in the settings.
#include <cstdint>
#include <vector>

#include "analysis/detector/cycle_detector.h"
#include "graph/annotations/annotation.h"
#include "graph/cursors/queen.h"
#include "graph/messsys/messsys.h"
#include "graph/plotdata/plot_data.h"
#include "graph/plotters/xyc_plotter.h"
#include "graph/window/graph_window.h"
#include "views/base/bp_view_base.h"

namespace MGraph1 {

// An overlay that only takes clicks: each click is handed to OnClickItem with the overlay's
// item number. It draws nothing and gives no hint.
class ClickAnnotation : public Annotation {
 public:
  ~ClickAnnotation() override;

  bool OnClick(const RECT& plot, UINT keys, POINT press, POINT point) override;
  bool OnMouseMove(int32_t x, int32_t y, const RECT& plot, const RECT& outer) override;
  bool SetPosition(double x, double y, const RECT& plot) override;
  bool GetHint(ORV::String* text) override;
  void OnPaintBegin() override;
  bool DrawsReversibly() override;
  bool OnClickItem(int32_t item, const RECT& plot, UINT keys, POINT press, POINT point) override;
  void SetSource(PlotDataBase* source, int32_t series, bool owned) override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;

  int32_t ItemNumber = 0;
};

}  // namespace MGraph1

namespace Pressora {

class ClassifierPlot final : public GraphCore,
                             public MGraph1::XYCPlotData,
                             public MGraph1::ClickAnnotation,
                             public MessSys::MessageReceiver {
 public:
  // Line ids.
  static constexpr int32_t kMinPeriodId = 1;
  static constexpr int32_t kMaxPeriodId = 2;
  static constexpr int32_t kMinHeightId = 3;
  static constexpr int32_t kMaxHeightId = 4;
  // The hint strip's height above the graph.
  static constexpr int kStripHeight = 20;

  ClassifierPlot(owl::TWindow* parent, owl::TModule* module = nullptr);
  ~ClassifierPlot() override;

  // GraphCore
  void Rebuild() override;
  MGraph1::Graph2DDrawer* GetDrawer() override;

  // The cycles: durations, heights and class colours of the detector (the series is not used).
  bool GetSeries(int32_t series, int32_t* count, const float** x, const float** y, const COLORREF** colours,
                 bool* colourArray, COLORREF* defaultColour, uint32_t* styleFlags) override;
  // The nearest drawn point's "Height = ... Duration = ... s" (series 0 only).
  bool GetReadout(int32_t series, MGraph1::ReadoutInfo* info) override;
  // A click near a point: its cycle's group becomes current.
  bool OnClickItem(int32_t item, const RECT& plot, UINT keys, POINT press, POINT point) override;
  // Window changes into the settings, hints into the strip, dropped lines into the limits.
  bool Receive(MessSys::Message* message) override;

  // Axis units from the source channel; the extents from the cycles and the limits (the data
  // takes the middle half), the windows following when fully zoomed out or when forced.
  void UpdateAxes(bool forced);
  // The strip's text: the records' hints joined by ", " (repainted only when it changed).
  void SetHintText(const MGraph1::HitList& hits);
  // The strip: white, the hint at (2, 2) in the 9-point gadget font.
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  // The plot for printing and copying: a temporary engine with the pane's windows, titles,
  // points and limit lines renders into `dc` inside `rect` (no strip).
  void DrawTo(HDC dc, HDC reference, const RECT& rect);

  MGraph1::Graph2DWindow* Graph = nullptr;  // child window; its engine is the pane's
  MGraph1::XYCPlotter* Scatter = nullptr;   // owned, handed to the engine not owned
  ORV::String HintText;
  MGraph1::QueenLineVBoxSide* MinPeriodLine = nullptr;
  MGraph1::QueenLineVBoxSide* MaxPeriodLine = nullptr;
  MGraph1::QueenLineHBoxSide* MaxHeightLine = nullptr;
  MGraph1::QueenLineHBoxSide* MinHeightLine = nullptr;
  double DisplayScale = 1.0;
  bool FirstPaintPending = true;

 protected:
  void SetupWindow() override;
  void EvPaint();
  void EvSize(owl::uint type, const owl::TSize& size);
  bool EvEraseBkgnd(HDC dc);
  // The limit lines' labels take their font at the new DPI, and the room kept for them beside
  // and above the plot follows it.
  owl::TResult EvDpiChangedAfterParent(owl::TParam1, owl::TParam2);

  DECLARE_RESPONSE_TABLE(ClassifierPlot);
};

// The axis extent (lower, upper) for data and limits from lo to hi at display scale s: twice
// their span around their centre (a span of 0 or less is 0.1 x s x hi).
void ClassifierExtent(double lo, double hi, double s, double* lower, double* upper);
// The group a click on cycle `cycle` makes current: the first whose first cycle + NumToAvg is
// beyond it; 0 when there is none.
uint64_t ClassifierGroupOfCycle(const std::vector<CycleGroup>& groups, int32_t numToAvg, uint64_t cycle);
// The hint for a point: the format "Height = %1 %2%3 Duration = %4 s" filled with the height,
// the units, the list separator and the duration.
ORV::String ClassifierHint(const ORV::String& format, double height, const wchar_t* units,
                           const wchar_t* separator, double duration);

}  // namespace Pressora
