#pragma once
// AnalysisPlot: the graph pane of the Analysis view. For the document's current cycle group it
// draws, against time in seconds relative to the cycles' alignment point, the averaged
// pressure waveform (black), each cycle of the group (light green accepted, light red not),
// the labelled measurement points (grey lines) and, for ventricular pressure, the fitted tau
// curve (blue). Everything comes from the document when the engine's plotters ask for it; the
// plot keeps only a copy of the markers. The visible time and pressure windows are written to
// the settings as they change, so that a zoom survives closing the view and saving.
#include <cstdint>
#include <vector>

#include "graph/messsys/messsys.h"
#include "graph/plotdata/plot_data.h"
#include "graph/window/graph_window.h"
#include "views/base/bp_view_base.h"

namespace Pressora {

class AnalysisPlot final : public GraphCore,
                           public MGraph1::YCPlotDataEx,
                           public MGraph1::XYCPlotData,
                           public MGraph1::EventPlotData,
                           public MessSys::MessageReceiver {
 public:
  // The pane and its graph window (a child, "YC Plot of the Pressure waveform").
  AnalysisPlot(owl::TWindow* parent, Doc* document, owl::TModule* module = nullptr);
  ~AnalysisPlot() override;

  // GraphCore
  void Rebuild() override;
  MGraph1::Graph2DDrawer* GetDrawer() override;

  // The waveforms: series 0 the group's average, series k its k-th cycle.
  bool GetSamples(int32_t series, int32_t* count, double* firstX, double* step, const float** y,
                  const COLORREF** colours, COLORREF* defaultColour, uint32_t* styleFlags) override;
  // The tau curve (series 0): the document's tau vectors, blue, lines.
  bool GetSeries(int32_t series, int32_t* count, const float** x, const float** y, const COLORREF** colours,
                 bool* colourArray, COLORREF* defaultColour, uint32_t* styleFlags) override;
  // The current group's markers (the arguments are not used).
  bool GetEvents(double lower, double upper, int32_t series, int32_t* count,
                 const MGraph1::EventItem** events) override;
  // The engine's window changes into the settings.
  bool Receive(MessSys::Message* message) override;

  // Gives `engine` (none: the pane's own) N + 1 waveform plotters (series N down to 0), the
  // marker plotter and the tau-curve plotter, unless it holds N + 3 plotters already.
  void SetUpPlotters(MGraph1::Graph2DDrawer* engine, int32_t n);
  // The plot for printing and copying: a temporary engine with the pane's windows, titles and
  // display settings renders into `dc` inside `rect` (reference device `reference`, or none).
  void DrawTo(HDC dc, HDC reference, const RECT& rect);
  // Axis titles and units from the source channel; the extents from the detector, the windows
  // following them when fully zoomed out.
  void UpdateAxes();

  MGraph1::Graph2DWindow* Graph = nullptr;  // child window; its engine is the pane's
  double YScale = 1.0;

 protected:
  void SetupWindow() override;
  void EvSize(owl::uint type, const owl::TSize& size);
  bool EvEraseBkgnd(HDC dc);

  DECLARE_RESPONSE_TABLE(AnalysisPlot);

 private:
  std::vector<MGraph1::EventItem> markers_;
};

// Whether two windows count as equal: both ends within 1e-8 of the larger magnitude, or both
// below 1e-30 in size.
bool SameWindow(double a0, double a1, double b0, double b1);

}  // namespace Pressora
