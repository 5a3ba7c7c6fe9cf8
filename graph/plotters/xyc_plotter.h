#pragma once
// XYC plotters: series of points given by x, y and an optional colour per point. Each point is
// one pixel or a marker of one of eight shapes (or an X), optionally joined by lines; a legend
// entry and a highlighted point's box may follow. While painting, the plotter fills its data's
// hit-test index (one cell per pixel) unless the series asks it not to.
//
//   XYCPlotterBase                          markers, legend, highlight, windows into the data
//   XYCPlotterDrawCore<Value, Colour, Data> the drawing pass over one kind of series
//   XYCPlotter                              over XYCPlotData (arrays)
//   XYCPlotter2                             over XYCPlotData2 (iterators, read in chunks)
#include <cmath>
#include <cstdint>

#include <owl/dc.h>
#include <windows.h>

#include "graph/drawer/graph_drawer.h"
#include "graph/plotdata/plot_data.h"

namespace MGraph1 {

// Style flags of a series (XYCPlotData::GetSeries).
inline constexpr uint32_t kXYCMarkers = 0x1;
inline constexpr uint32_t kXYCLines = 0x2;
inline constexpr uint32_t kXYCLegend = 0x4;
inline constexpr uint32_t kXYCFilledUp = 0x8;
inline constexpr uint32_t kXYCFilledSquare = 0x10;
inline constexpr uint32_t kXYCFilledDiamond = 0x20;
inline constexpr uint32_t kXYCFilledDown = 0x40;
inline constexpr uint32_t kXYCOutlineUp = 0x80;
inline constexpr uint32_t kXYCOutlineSquare = 0x100;
inline constexpr uint32_t kXYCOutlineDiamond = 0x200;
inline constexpr uint32_t kXYCOutlineDown = 0x400;
inline constexpr uint32_t kXYCNoIndex = 0x1000;

// What one drawing pass of an XYC plotter works from.
struct XYCDrawContext {
  RECT Plot{};
  RECT Update{};
  DataWindow YWindow;
  DataWindow XWindow;
  int32_t Count = 0;
  const float* X = nullptr;             // arrays of an XYCPlotData series
  const float* Y = nullptr;
  COLORREF DefaultColour = 0;
  const COLORREF* Colours = nullptr;
  int32_t ColourStride = 0;             // 1 with a colour array, 0 without
  GraphFloatIterator* XValues = nullptr;       // iterators of an XYCPlotData2 series
  GraphFloatIterator* YValues = nullptr;
  GraphColorrefIterator* ColourValues = nullptr;  // or none: every point in DefaultColour
  XYCPlotDataBase* Record = nullptr;    // the data whose index is filled, or none
  int32_t IndexOffset = 0;
  bool Markers = false;
  bool Lines = false;
  int32_t MarkerWidth = 2;              // device pixels
  int32_t MarkerHeight = 2;
  uint32_t Flags = 0;
};

class XYCPlotterBase : public Plotter {
 public:
  ~XYCPlotterBase() override;

  // The plot data as the class this plotter draws, or null.
  virtual XYCPlotDataBase* TypedData();
  // Paints the context's points.
  virtual void DrawCore(owl::TDC& dc, XYCDrawContext& context) = 0;

  // The plotter's valid windows that differ from the data's are copied into it.
  void OnXWindowChanged() override;
  void OnYWindowChanged() override;
  void OnDataChanged() override;
  bool NeedsFullRedraw() override;
  bool NeedsRedraw() override;

  // The marker of the first shape bit of flags (an X without one) centred on (x, y); w and h
  // in device pixels. Filled shapes use a brush of `colour`, outlines the current pen.
  void DrawMarker(HDC dc, int x, int y, int w, int h, COLORREF colour, uint32_t flags) const;
  // One legend entry per shape bit of flags, below (left, top); widens data's legend box.
  void DrawLegend(HDC dc, int left, int top, int w, int h, COLORREF colour, uint32_t flags,
                  XYCPlotDataBase& data) const;
  // The box around data's highlighted point, when it has one well inside the plot.
  void DrawHighlight(HDC dc, const RECT& plot, int w, int h, XYCPlotDataBase& data) const;

  // Marker size in points.
  double MarkerWidthPt = 2.0;
  double MarkerHeightPt = 2.0;

 protected:
  void PushWindows();
};

// The drawing pass of a plotter whose series are read as `Value` and `Colour` from a `DataClass`:
// `const float` and `const COLORREF` arrays of an XYCPlotData, or the GraphFloatIterator and
// GraphColorrefIterator objects of an XYCPlotData2 (taken in chunks of up to kChunk values).
// Each instantiation counts its drawing passes with a counter of its own.
template <class Value, class Colour, class DataClass>
class XYCPlotterDrawCore : public XYCPlotterBase {
 public:
  ~XYCPlotterDrawCore() override;
  XYCPlotDataBase* TypedData() override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  void DrawCore(owl::TDC& dc, XYCDrawContext& context) override;

  // The number of the current drawing pass (shared by every plotter of this instantiation).
  static int32_t CurrentPass();

  // The most values taken from an iterator at a time.
  static constexpr int32_t kChunk = 128;
};

extern template class XYCPlotterDrawCore<const float, const COLORREF, XYCPlotData>;
extern template class XYCPlotterDrawCore<GraphFloatIterator, GraphColorrefIterator, XYCPlotData2>;

// The plotter of XYCPlotData.
class XYCPlotter : public XYCPlotterDrawCore<const float, const COLORREF, XYCPlotData> {
 public:
  ~XYCPlotter() override;
};

// The same plotter over the iterators of XYCPlotData2: the same pixels and index for the same
// points.
class XYCPlotter2 : public XYCPlotterDrawCore<GraphFloatIterator, GraphColorrefIterator, XYCPlotData2> {
 public:
  ~XYCPlotter2() override;
};

// A pixel coordinate from a double: truncated and limited to the 32-bit range, so that huge
// values stay far outside the plot; not finite values give INT_MIN.
inline double LimitedPixel(double v) noexcept {
  if (std::isnan(v)) return -2147483648.0;
  if (v > 2147483647.0) return 2147483647.0;
  if (v < -2147483648.0) return -2147483648.0;
  return v;
}

}  // namespace MGraph1
