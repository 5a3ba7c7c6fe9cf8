#include "views/tabledata/summary_stats.h"

#include <cmath>
#include <cwchar>
#include <limits>

namespace Pressora {

namespace {

// Single precision as the hardware rounds it; beyond the float range the value becomes an
// infinity of its sign (a plain cast would be undefined there).
float ToFloat(double v) noexcept {
  constexpr double kLimit = std::numeric_limits<float>::max();
  if (v > kLimit) return std::numeric_limits<float>::infinity();
  if (v < -kLimit) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace

void SummaryAccumulator::Add(const WCHAR* text) {
  if (!text || text[0] == L'\0') return;
  if (text[0] == L' ' && text[1] == L'\0') return;  // a NaN or infinite value
  AddValue(std::wcstod(text, nullptr));
}

void SummaryAccumulator::AddValue(double value) {
  if (!std::isfinite(value)) return;
  ++n_;
  sum_ += value;
  if (value > max_) max_ = ToFloat(value);
  if (value < min_) min_ = ToFloat(value);
}

SummaryStats SummaryAccumulator::Result() const {
  if (n_ == 0) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return SummaryStats{nan, nan, nan, 0};
  }
  return SummaryStats{sum_ / n_, max_, min_, n_};
}

}  // namespace Pressora
