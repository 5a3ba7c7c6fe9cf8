#pragma once
// GraphGraticule: the grid of a graph, drawn at the ticks of the two axes it follows (or, for
// axes without a tick face, by their tick spacing), in the colour and mode of its display info.
#include <vector>

#include <windows.h>

#include "graph/drawer/graph_drawer.h"
#include "quellmar/axis.h"

namespace MGraph1 {

class GraphGraticule {
 public:
  GraphGraticule() = default;
  GraphGraticule(const GraphGraticule&) = delete;
  GraphGraticule& operator=(const GraphGraticule&) = delete;
  // Releases the axes.
  virtual ~GraphGraticule();

  // Takes a reference on the new axes (either may be null) and releases the previous ones.
  void SetAxes(IGraphAxis* xAxis, IGraphAxis* yAxis);
  // Draws the grid into dc over Plot; `clip` (may be null) is the area being painted.
  virtual void Draw(HDC dc, HDC reference, const RECT* clip);
  // Lines at the ticks (pixel offsets from the bands' left and top edges).
  void DrawAtTicks(HDC dc, const RECT* clip, const std::vector<ZELAxisTick>& yTicks,
                   const std::vector<ZELAxisTick>& xTicks);
  // Lines by the axes' tick spacing; nothing without both axes, or beyond 10000 lines.
  void DrawBySpacing(HDC dc, const RECT* clip);

  RECT Plot{0, 0, 0, 0};
  IGraphAxis* XAxis = nullptr;
  IGraphAxis* YAxis = nullptr;
  GraphDisplayInfo DisplayInfo;
};

}  // namespace MGraph1
