#pragma once
// The grid's drawing, apart from the axes it follows: lines (or crossing pixels) at given tick
// offsets, or at a first offset and a (negative) step. GraphGraticule reads the ticks or the
// spacing from its axes and hands them here.
#include <cstdint>
#include <vector>

#include <windows.h>

#include "graph/drawer/graph_drawer.h"

namespace MGraph1 {

// More lines than this on either axis draws no grid at all.
inline constexpr double kMaxGridLines = 10000.0;

// Ticks as pixel offsets from the plot's left edge (x) or top edge (y). Nothing when `clip` is
// given and does not overlap the plot. DrawMode 0: dotted lines of the grid colour at the
// offsets whose pixel lies in [left, right) or [top, bottom); otherwise one pixel at each
// crossing of such an x tick with such a y tick.
void DrawGridAtTicks(HDC dc, const RECT& plot, const GraphDisplayInfo& info, const RECT* clip,
                     const std::vector<int32_t>& yOffsets, const std::vector<int32_t>& xOffsets);

// Spacing: for each axis a first offset f and a step s in pixels (s negative); lines at
// f, f + s, ... while the offset is >= 0, at x = (int)(left + d) when x <= right and
// y = (int)(top + d) when y <= bottom. Nothing unless s < 0 and -(f / s) <= 10000 on both axes,
// or when `clip` is given and does not overlap the plot. False when nothing was drawn.
bool DrawGridBySpacing(HDC dc, const RECT& plot, const GraphDisplayInfo& info, const RECT* clip, double xFirst,
                       double xStep, double yFirst, double yStep);

}  // namespace MGraph1
