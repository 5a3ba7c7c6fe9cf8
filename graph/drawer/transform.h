#pragma once
// TransformPair: the mapping of data values to pixels shared by a graph's drawers. A data value
// v maps to edge + (v + Offset) x Scale, where edge is the inner plot rectangle's left edge
// for x and its top edge for y (a y scale is negative for an upward axis). The same pair
// without an edge is a unit conversion ((v + Offset) x Scale gives display units).
#include <climits>
#include <cmath>

namespace MGraph1 {

struct TransformPair {
  double Scale = 1.0;
  double Offset = 0.0;

  // (v + Offset) x Scale: the offset from the edge, or the value in display units.
  double Apply(double v) const noexcept { return (v + Offset) * Scale; }
  // edge + (v + Offset) x Scale.
  double ToPixel(double v, double edge) const noexcept { return edge + Apply(v); }
  // The inverse: (p - edge) / Scale - Offset, and 0 when Scale is 0.
  double ToData(double pixel, double edge) const noexcept {
    return Scale == 0 ? 0.0 : (pixel - edge) / Scale - Offset;
  }
};

// A double truncated towards zero into the 32-bit range (NaN gives INT_MIN, so it lies
// outside every plot rectangle).
inline int SaturatedInt(double v) noexcept {
  if (std::isnan(v)) return INT_MIN;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace MGraph1
