/*
 * Turns tick offsets, or a first offset and a step, into pixel positions inside the plot and draws
 * them. Both entry points give up early when the clip misses the plot, build one list of x and one
 * of y pixels, and pass them to DrawLines.
 */
#include "graph/graticule/grid_lines.h"

#include <cmath>

#include "graph/cursors/draw_tools.h"

namespace MGraph1 {

namespace {

bool Overlaps(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The offsets f, f + s, ... down to 0 (s < 0), as pixels from `edge`, those not beyond `limit`.
std::vector<int> SpacedPixels(double first, double step, int edge, int limit) {
  std::vector<int> pixels;
  // With first 250, step -100 and edge 60, d runs 250, 150, 50 and gives pixels 310, 210, 110; -50
  // ends the loop.
  for (double d = first; d >= 0; d += step) {
    const int p = SaturatedInt(edge + d);
    if (p <= limit) pixels.push_back(p);
  }
  return pixels;
}

// The spacing is drawable: a negative step and at most kMaxGridLines lines.
bool Drawable(double first, double step) {
  // This must hold before SpacedPixels runs: a zero or positive step would never bring d below 0.
  // First 250 with step -100 gives 2.5 and passes.
  return step < 0 && std::isfinite(first) && std::isfinite(step) && -(first / step) <= kMaxGridLines;
}

void DrawLines(HDC dc, const RECT& plot, const GraphDisplayInfo& info, const std::vector<int>& xs,
               const std::vector<int>& ys) {
  if (info.DrawMode == 0) {
    ScopedPen pen(dc, PS_DOT, 0, info.Colour);
    for (int x : xs) Line(dc, x, plot.top, x, plot.bottom);
    for (int y : ys) Line(dc, plot.left, y, plot.right, y);
  } else {
    // Crossings need both lists, so an axis without pixels leaves nothing to draw here.
    for (int x : xs)
      for (int y : ys) SetPixel(dc, x, y, info.Colour);
  }
}

}  // namespace

void DrawGridAtTicks(HDC dc, const RECT& plot, const GraphDisplayInfo& info, const RECT* clip,
                     const std::vector<int32_t>& yOffsets, const std::vector<int32_t>& xOffsets) {
  if (clip && !Overlaps(*clip, plot)) return;
  std::vector<int> xs, ys;
  for (int32_t offset : xOffsets) {
    // The sum is made in 64 bits so that a huge offset can't overflow before the range test.
    const int64_t x = static_cast<int64_t>(plot.left) + offset;
    if (x >= plot.left && x < plot.right) xs.push_back(static_cast<int>(x));
  }
  for (int32_t offset : yOffsets) {
    const int64_t y = static_cast<int64_t>(plot.top) + offset;
    if (y >= plot.top && y < plot.bottom) ys.push_back(static_cast<int>(y));
  }
  DrawLines(dc, plot, info, xs, ys);
}

bool DrawGridBySpacing(HDC dc, const RECT& plot, const GraphDisplayInfo& info, const RECT* clip, double xFirst,
                       double xStep, double yFirst, double yStep) {
  if (clip && !Overlaps(*clip, plot)) return false;
  if (!Drawable(xFirst, xStep) || !Drawable(yFirst, yStep)) return false;
  DrawLines(dc, plot, info, SpacedPixels(xFirst, xStep, plot.left, plot.right),
            SpacedPixels(yFirst, yStep, plot.top, plot.bottom));
  return true;
}

}  // namespace MGraph1
