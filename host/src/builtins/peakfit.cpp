#include "builtins/peakfit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace quellmar::builtins {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Prefix sums over the valid samples: t^0..t^4, x t^0..t^2 and x^2, with t centred.
struct Sums {
  std::size_t n;
  double centre;
  double* p;  // 9 values per prefix, (n + 1) prefixes
  const double* at(std::size_t i) const { return p + 9 * i; }
};

struct Solution {
  double sse = kInf;
  double a = 0.0;
};

// The best model with its vertex at t0 (centred time).
Solution Evaluate(const Sums& s, double t0) {
  Solution out;
  const double split = std::ceil(t0 + s.centre);
  const std::size_t k = split <= 0 ? 0 : split >= static_cast<double>(s.n) ? s.n : static_cast<std::size_t>(split);
  const double* left = s.at(k);
  const double* all = s.at(s.n);
  double right[9];
  for (int q = 0; q < 9; ++q) right[q] = all[q] - left[q];
  if (left[0] < 2 || right[0] < 2) return out;
  const double t2 = t0 * t0;
  const auto moments = [&](const double* m, double& u, double& uu, double& ux) {
    u = m[2] - 2 * t0 * m[1] + t2 * m[0];
    uu = m[4] - 4 * t0 * m[3] + 6 * t2 * m[2] - 4 * t2 * t0 * m[1] + t2 * t2 * m[0];
    ux = m[7] - 2 * t0 * m[6] + t2 * m[5];
  };
  double uL, uLL, uLx, uR, uRR, uRx;
  moments(left, uL, uLL, uLx);
  moments(right, uR, uRR, uRx);
  if (!(uLL > 0) || !(uRR > 0)) return out;
  const double n = all[0], sx = all[5], sxx = all[8];
  const double iL = 1.0 / uLL, iR = 1.0 / uRR;
  const double den = n - uL * uL * iL - uR * uR * iR;
  if (!(den > 0)) return out;
  const double a = (sx - uL * uLx * iL - uR * uRx * iR) / den;
  const double bL = (uLx - uL * a) * iL;   // -qL
  const double bR = (uRx - uR * a) * iR;   // -qR
  if (!(bL < 0) || !(bR < 0)) return out;  // not a peak on both sides
  out.sse = sxx - (a * sx + bL * uLx + bR * uRx);
  out.a = a;
  return out;
}

}  // namespace

PeakFit FitTwoSidedPeak(const float* x, std::size_t n, double from, double to) {
  PeakFit fit;
  if (n < 4 || !(from <= to)) return fit;
  // The prefix sums of a usual window (a few to a few hundred samples) live on the stack, of a
  // longer one in a buffer kept per thread: a fit runs for every beat.
  constexpr std::size_t kOnStack = 256;
  double on_stack[9 * (kOnStack + 1)];
  double* prefix = on_stack;
  if (n > kOnStack) {
    thread_local std::vector<double> buffer;
    buffer.resize(9 * (n + 1));
    prefix = buffer.data();
  }
  Sums s{n, std::floor(static_cast<double>(n) / 2.0), prefix};
  double run[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int q = 0; q < 9; ++q) s.p[q] = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const float v = x[j];
    if (std::isfinite(v)) {
      const double t = static_cast<double>(j) - s.centre, t2 = t * t;
      run[0] += 1;
      run[1] += t;
      run[2] += t2;
      run[3] += t2 * t;
      run[4] += t2 * t2;
      run[5] += v;
      run[6] += t * v;
      run[7] += t2 * v;
      run[8] += static_cast<double>(v) * v;
    }
    double* next = s.p + 9 * (j + 1);
    for (int q = 0; q < 9; ++q) next[q] = run[q];
  }
  const double lo = from - s.centre, hi = to - s.centre;
  // Coarse: every sample.
  double best_t = 0;
  Solution best;  // at best_t
  for (double t = lo;; t += 1.0) {
    const double tt = std::min(t, hi);
    const Solution e = Evaluate(s, tt);
    if (e.sse < best.sse) {
      best = e;
      best_t = tt;
    }
    if (tt >= hi) break;
  }
  if (!(best.sse < kInf)) return fit;
  // Fine: golden-section search within a sample of the best grid point.
  double a = std::max(lo, best_t - 1.0), b = std::min(hi, best_t + 1.0);
  constexpr double kRatio = 0.6180339887498949;
  double c = b - kRatio * (b - a), d = a + kRatio * (b - a);
  Solution ec = Evaluate(s, c), ed = Evaluate(s, d);
  for (int i = 0; i < 12; ++i) {
    if (ec.sse <= ed.sse) {
      b = d;
      d = c;
      ed = ec;
      c = b - kRatio * (b - a);
      ec = Evaluate(s, c);
    } else {
      a = c;
      c = d;
      ec = ed;
      d = a + kRatio * (b - a);
      ed = Evaluate(s, d);
    }
  }
  double t = best_t;
  Solution e = best;
  if (ec.sse < e.sse) {
    t = c;
    e = ec;
  }
  if (ed.sse < e.sse) {
    t = d;
    e = ed;
  }
  fit.ok = true;
  fit.time = t + s.centre;
  fit.value = e.a;
  return fit;
}

}  // namespace quellmar::builtins
