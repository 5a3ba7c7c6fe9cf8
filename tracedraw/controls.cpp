/*
 * Turns a fixed menu id into a samples-per-column ratio, and a ratio into the short text shown for
 * it. The ZoomControl members forward to the free functions, so a caller without a zoom window
 * gets the same answers.
 */
#include "tracedraw/controls.h"

#include <iomanip>
#include <sstream>

#include "foundation/rational/rational.h"

namespace KymarDraw {
namespace {

// Indexed by menu id minus kFirstRatioId, so its 21 entries must match the id range; 1133 gives 1.
constexpr double kRatios[] = {0.1,  0.2,  0.5,  1,     2,     5,     10,     20,     50,     100,   200,
                              500,  1000, 2000, 5000,  10000, 20000, 50000, 100000, 200000, 500000};

}  // namespace

ORV::String RatioText(const KymarRatio& ratio) {
  const double x = ratio.denominator ? static_cast<double>(ratio.numerator) / static_cast<double>(ratio.denominator)
                                     : 0.0;
  std::wostringstream out;
  out << std::setprecision(3);
  // 5000 reads 5k:1 and 0.1 reads x10.
  if (x > 999.999)
    out << x / 1000 << L"k:1";
  else if (x >= 1)
    out << x << L":1";
  else if (x != 0)
    out << L"x" << 1 / x;
  else
    out << L"x?";
  return ORV::String(out.str().c_str());
}

KymarRatio RatioFromIndex(UINT id) {
  if (id < kFirstRatioId || id >= kEndRatioId) return {0, 1};
  int64_t n = 0, d = 1;
  ORV::Rational::FromDouble(kRatios[id - kFirstRatioId], n, d);
  ORV::Rational r;
  r.Normalize(n, d);
  return {r.numerator, r.denominator};
}

ORV::String ZoomControl::RatioText(const KymarRatio& ratio) const { return KymarDraw::RatioText(ratio); }
KymarRatio ZoomControl::RatioFromIndex(UINT id) const { return KymarDraw::RatioFromIndex(id); }

}  // namespace KymarDraw
