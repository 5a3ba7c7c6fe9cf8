#pragma once
// Plot data: what a plotter draws. The user of the library derives from one of these classes
// and supplies the series accessors the bases leave open.
//
//   PlotData            change flags
//   PlotDataBase        the windows last seen by its plotter, readouts
//   XYCPlotDataBase     the hit-test index of drawn points (one cell per pixel), the legend box,
//                       the highlighted point
//   XYCPlotData         x, y and colour series (GetSeries)
//   XYCPlotData2        the same as iterators (GetSeries with GraphFloatIterator and
//                       GraphColorrefIterator)
//   YCPlotData          uniformly sampled series (GetUniformSeries)
//   YCPlotDataEx        the same with style flags (GetSamples) and a readout at an x position
//   EventPlotData       events on the x axis (GetEvents)
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <windows.h>

#include "foundation/orvstring.h"
#include "graph/drawer/graph_drawer.h"

namespace MGraph1 {

// One pixel of the hit-test index.
struct PointCell {
  int32_t Tag = -1;
  double X = 0;         // the point in data units
  double Y = 0;
  int32_t Index = 0;    // index in its series plus the plotter's index offset
  int32_t Pass = 0;     // the drawing pass that wrote it
  COLORREF Colour = 0;  // the colour it was drawn in
};

// The record a readout fills; the overlay that asks owns it.
struct ReadoutInfo {
  int32_t X = 0;    // pointer, client pixels
  int32_t Y = 0;
  int32_t Dx = 0;   // pointer relative to the plot rectangle
  int32_t Dy = 0;
  double FoundX = 0;  // the point found
  double FoundY = 0;
  double QueryX = 0;  // the queried data position
  double QueryY = 0;
  ORV::String Text;
  int32_t Index = 0;  // the found point's index
  bool Valid = false;
};

// One event of an EventPlotData.
struct EventItem {
  double Time = 0;       // x units
  int64_t Reserved = 0;
  COLORREF Colour = 0;
  ORV::String Label;     // drawn when not empty
};

class PlotData {
 public:
  PlotData() = default;
  PlotData(const PlotData&) = delete;
  PlotData& operator=(const PlotData&) = delete;
  virtual ~PlotData();

  bool Changed = false;       // changed since last drawn
  bool NeedsRebuild = false;  // the plotter must rebuild what it derived from the data
  bool ReadoutStale = false;  // cleared by a readout
};

class PlotDataBase : public PlotData {
 public:
  ~PlotDataBase() override;

  // Fills info for the pointer or data position it holds; the base finds nothing.
  virtual bool GetReadout(int32_t series, ReadoutInfo* info);
  virtual bool IsChanged();
  // Sets Changed; true also sets NeedsRebuild and ReadoutStale.
  virtual void SetChanged(bool changed);
  // Clears Changed only.
  virtual void ClearChanged();

  // What a plotter does with its windows: when a window is valid and differs from the one
  // stored here it is copied, then SetChanged(true) runs once. True when anything was copied.
  bool TakeWindows(const DataWindow& x, const DataWindow& aux, const DataWindow& y);

  DataWindow XWindow;
  DataWindow AuxWindow;
  DataWindow YWindow;
};

class XYCPlotDataBase : public PlotDataBase {
 public:
  ~XYCPlotDataBase() override;

  // Opens the hit-test index for a drawing pass over a width x height plot: false when a size
  // is below 1 or the index is already open. A new size empties the index. *zero gets 0.
  virtual bool BeginMap(int32_t width, int32_t height, int32_t* zero);
  virtual void EndMap();
  virtual void ClearMap();
  // The cell nearest (x, y) (pixels relative to the plot) with a squared distance below
  // reach^2; the first in row-major order wins ties.
  virtual bool FindNearest(int32_t x, int32_t y, int32_t reach, PointCell* cell);
  virtual bool GetCell(int32_t x, int32_t y, PointCell* cell);
  // Create or overwrite the pixel's cell; outside the map nothing happens.
  virtual void SetCell(int32_t x, int32_t y, double pointX, double pointY, int32_t index, int32_t pass,
                       COLORREF colour);
  virtual void PutCell(int32_t x, int32_t y, const PointCell& cell);
  // Inserts a cell for the pixel (an existing one is kept); outside the map nothing happens.
  virtual void AddCell(int32_t x, int32_t y, const PointCell& cell);

  // Readout of the point drawn nearest the pointer (info->Dx, info->Dy), within 20 pixels.
  bool GetReadout(int32_t series, ReadoutInfo* info) override;

  size_t CellCount() const noexcept { return map_.size(); }
  bool IsMapOpen() const noexcept { return MapOpen; }

  int32_t LegendIndex = 0;
  int32_t LegendLeft = 0, LegendRight = 0, LegendTop = 0, LegendBottom = 0, LegendRowHeight = 0;
  // The highlighted point: an x or y that is not finite or equals 2147483647.0 means none.
  double HighlightX = 2147483647.0;
  double HighlightY = 2147483647.0;
  int32_t HighlightSize = 1;
  COLORREF HighlightColour = 0;
  bool HasNewPoints = false;
  bool MapOpen = false;
  ORV::String SeriesName;
  int32_t MapWidth = 0;
  int32_t MapHeight = 0;

  // The search reach of GetReadout, in pixels.
  static constexpr int32_t kReadoutReach = 20;

 private:
  bool Inside(int32_t x, int32_t y) const noexcept {
    return x >= 0 && y >= 0 && x < MapWidth && y < MapHeight;
  }
  int64_t Key(int32_t x, int32_t y) const noexcept {
    return static_cast<int64_t>(x) + static_cast<int64_t>(y) * MapWidth;
  }
  std::unordered_map<int64_t, PointCell> map_;
};

class XYCPlotData : public XYCPlotDataBase {
 public:
  ~XYCPlotData() override;
  // The points of a series: count, x and y values, one colour per point (or none, then
  // colourArray is false and defaultColour holds the colour), and the style flags.
  virtual bool GetSeries(int32_t series, int32_t* count, const float** x, const float** y,
                         const COLORREF** colours, bool* colourArray, COLORREF* defaultColour,
                         uint32_t* styleFlags) = 0;
  virtual bool HasSeries(int32_t series);
};

// A series of 32-bit floats read from the front: each call gives the next values.
class GraphFloatIterator {
 public:
  GraphFloatIterator() = default;
  GraphFloatIterator(const GraphFloatIterator&) = delete;
  GraphFloatIterator& operator=(const GraphFloatIterator&) = delete;
  virtual ~GraphFloatIterator();
  // Writes up to `capacity` next values into `buffer` and answers how many it wrote (fewer than
  // asked only at the end of the series, 0 after it).
  virtual int32_t Next(float* buffer, int32_t capacity) = 0;
};

// A series of COLORREF values read the same way.
class GraphColorrefIterator {
 public:
  GraphColorrefIterator() = default;
  GraphColorrefIterator(const GraphColorrefIterator&) = delete;
  GraphColorrefIterator& operator=(const GraphColorrefIterator&) = delete;
  virtual ~GraphColorrefIterator();
  virtual int32_t Next(COLORREF* buffer, int32_t capacity) = 0;
};

class XYCPlotData2 : public XYCPlotDataBase {
 public:
  ~XYCPlotData2() override;
  // The points of a series: count and iterators over the x and y values and the colours, each
  // at the series' first value, owned by the data and used until the drawing pass ends. No
  // colour iterator (null) draws every point in defaultColour. The series ends after `count`
  // points or where an iterator runs out first.
  virtual bool GetSeries(int32_t series, int32_t* count, GraphFloatIterator** x, GraphFloatIterator** y,
                         GraphColorrefIterator** colours, COLORREF* defaultColour, uint32_t* styleFlags) = 0;
  virtual bool HasSeries(int32_t series);
};

class YCPlotData : public PlotDataBase {
 public:
  ~YCPlotData() override;
  // A uniformly sampled series: count, first x, x step, y values, colours (or null) and the
  // default colour. The base has none.
  virtual bool GetUniformSeries(int32_t series, int32_t* count, double* firstX, double* step, const float** y,
                                const COLORREF** colours, COLORREF* defaultColour);
};

class YCPlotDataEx : public YCPlotData {
 public:
  ~YCPlotDataEx() override;
  // The accessor of its plotter: as GetUniformSeries, with style flags.
  virtual bool GetSamples(int32_t series, int32_t* count, double* firstX, double* step, const float** y,
                          const COLORREF** colours, COLORREF* defaultColour, uint32_t* styleFlags) = 0;

  // The sample at the queried x (info->QueryX): see the README for the rules.
  bool GetReadout(int32_t series, ReadoutInfo* info) override;

  bool Snap = false;  // a readout snaps to the nearest sample's x
};

class EventPlotData : public PlotDataBase {
 public:
  EventPlotData();
  ~EventPlotData() override;
  // The events in [lower, upper] of a series. The base fills four sample events.
  virtual bool GetEvents(double lower, double upper, int32_t series, int32_t* count, const EventItem** events);

  std::vector<EventItem> Events;
};

}  // namespace MGraph1
