#pragma once
// Placing a peak between samples.
//
// Pressure peaks are lopsided (an arterial pulse rises steeply and falls slowly), so a single
// parabola through the top of a peak is pulled toward its flatter side, by more the more samples
// it spans. The model here is a vertex shared by two half-parabolas, one curvature on each side:
//   x(t) = a - qL (t - t0)^2 for t < t0,   x(t) = a - qR (t - t0)^2 for t >= t0.
// For a given t0 the model is linear in a, qL and qR, so each t0 costs a 3 x 3 least-squares
// solve, and with prefix sums over the samples that solve takes constant time. The best t0 is
// found on a one-sample grid and refined by golden-section search.
#include <cstddef>

#include "quellmar/export.h"

namespace quellmar::builtins {

struct PeakFit {
  bool ok = false;     // false when no concave fit exists (too few samples, a flat or convex top)
  double time = 0.0;   // the vertex, in sample units from x[0]
  double value = 0.0;  // the model's value there
};

// Fits the samples x[0..n) (at times 0..n-1; samples that are not finite are left out) with the
// vertex searched in [from, to]. Needs at least two valid samples on each side of the vertex.
QMAPI PeakFit FitTwoSidedPeak(const float* x, std::size_t n, double from, double to);

}  // namespace quellmar::builtins
