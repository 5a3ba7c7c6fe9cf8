#pragma once
// YC plotters draw a uniformly sampled series (first x, x step, y values) as a line broken at
// missing (NaN) values, with a small cross at every sample of a sparse series; YCPlotterEx reads
// a YCPlotDataEx, whose style flags decide the crosses, and offers a faster polyline drawing.
// EventPlotter draws events as vertical lines across the plot with labels running upwards.
#include <cstdint>
#include <vector>

#include <owl/dc.h>
#include <windows.h>

#include "graph/drawer/graph_drawer.h"
#include "graph/plotdata/plot_data.h"

namespace MGraph1 {

// What one drawing pass of a YC plotter works from.
struct YCDrawContext {
  RECT Plot{};
  RECT Update{};
  int32_t Count = 0;
  const float* Y = nullptr;
  double FirstX = 0;
  double Step = 0;
  const COLORREF* Colours = nullptr;  // one per sample, or the single default colour
  int32_t ColourStride = 0;           // 1 with an array, 0 for the single colour
  bool Crosses = false;
  int32_t CrossHalfWidth = 1;
  int32_t CrossHalfHeight = 1;
};

// Style flag of YCPlotDataEx::GetSamples: draw a cross at every sample.
inline constexpr uint32_t kYCCrosses = 0x8000000;

// The pixel of a sample as the YC plotters compute it: x truncated, y floored, both limited to
// the 32-bit range (a NaN gives INT_MIN).
POINT YCSamplePixel(const GraphDrawer& drawer, const RECT& plot, double x, double y);

class YCPlotter : public Plotter {
 public:
  ~YCPlotter() override;

  // Reads the series and draws it through DrawSegments.
  virtual void DrawSeries(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update);
  // The line through the samples, broken at NaN values, clipped to the plot.
  virtual void DrawSegments(owl::TDC& dc, owl::TDC& reference, YCDrawContext& context);

  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  bool NeedsRedraw() override;

 protected:
  // The plotter's valid windows that differ from the data's are copied into it.
  void PushWindows();
  // Cross half-sizes for dc: max(2, DPI x 2 / 72) / 2.
  static void CrossSize(HDC dc, YCDrawContext& context);
};

class YCPlotterEx : public YCPlotter {
 public:
  ~YCPlotterEx() override;
  void DrawSeries(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  // One polyline through every sample whose pixel differs from the previous one, in the
  // first colour, clipped to the plot.
  virtual void DrawDense(owl::TDC& dc, owl::TDC& reference, YCDrawContext& context);
};

class EventPlotter : public Plotter {
 public:
  ~EventPlotter() override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  void OnXWindowChanged() override;
  void OnYWindowChanged() override;

  // The raster operation (SetROP2) of the lines and labels.
  int32_t RopMode = R2_COPYPEN;

 private:
  void PushWindows();
  // The baseline y of a label written upwards at x: plot.bottom - 5, or higher up its line
  // when that would cover a label in `placed`; the label's box is added to `placed`.
  static int LabelBaseline(HDC dc, const ORV::String& label, int x, const RECT& plot, std::vector<RECT>& placed);
};

}  // namespace MGraph1
