// 1-2-5 scale steps.
#include "ui/scalestep.h"

#include <cmath>

namespace {

// The decade exponent of x and x's leading digit rounded (1 to 10).
void Split(double x, int& power, int& digit) {
  power = static_cast<int>(std::floor(std::log10(x)));
  // Rounds to nearest: 37 gives power 1 and digit 4, and 9.6 gives power 0 and digit 10.
  digit = static_cast<int>(x / std::pow(10.0, power) + 0.5);
}

bool Steppable(double x) { return x > 0 && std::isfinite(x); }

}  // namespace

double ScaleStepUp(double& value) {
  if (!Steppable(value)) return value;
  int p, c;
  Split(value, p, c);
  // 37 has digit 4 at power 1, so it steps up to 50.
  int step = c <= 1 ? 2 : c <= 4 ? 5 : c <= 9 ? 10 : 20;
  value = step * std::pow(10.0, p);
  return value;
}

double ScaleStepDown(double& value) {
  if (!Steppable(value)) return value;
  int p, c;
  Split(value, p, c);
  // A leading 1 borrows from the decade below: 1 becomes 5 at power -1, which is 0.5.
  if (c == 1) --p;
  int step = c > 5 ? 5 : c >= 3 ? 2 : c == 2 ? 1 : 5;
  value = step * std::pow(10.0, p);
  return value;
}
