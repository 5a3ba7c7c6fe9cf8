#include "builtins/smooth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace quellmar::builtins {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The largest half-width buffered (a window of about 34 million samples).
constexpr int64_t kMaxHalfWidth = int64_t{1} << 24;

std::size_t RingSize(int64_t k) {
  std::size_t size = 1;
  while (size < static_cast<std::size_t>(2 * k + 2)) size <<= 1;
  return size;
}

// The full-window sum is recomputed from its samples at every multiple of this period, so
// that rounding never builds up and an output depends only on the inputs near it.
// Samples of a run of full windows whose terms are computed at once.
constexpr std::size_t kStripe = 256;
// The exponent bits of a float: all set for infinities and NaN.
constexpr uint32_t kExponent = 0x7f800000u;

int64_t AnchorPeriod(int64_t k) {
  int64_t period = 4096;
  while (period < 4 * k + 2) period <<= 1;
  return period;
}

}  // namespace

int64_t SmoothHalfWidth(double seconds, double sampleInterval) {
  if (!(sampleInterval > 0.0) || !std::isfinite(sampleInterval))
    throw std::invalid_argument("the sample interval must be a positive number");
  if (!(seconds > 0.0) || !std::isfinite(seconds)) return 0;
  // The odd window 2k + 1 nearest to seconds / interval samples (a tie takes the longer one).
  const double k = std::floor(seconds / sampleInterval / 2.0 + 1e-9);
  if (k >= static_cast<double>(kMaxHalfWidth)) return kMaxHalfWidth;
  return static_cast<int64_t>(k);
}

CentredMean::CentredMean(int64_t halfWidth) : k_(halfWidth) {
  if (halfWidth < 0 || halfWidth > kMaxHalfWidth) throw std::invalid_argument("smoothing half-width out of range");
  ring_.assign(RingSize(k_), 0.0f);
  mask_ = ring_.size() - 1;
}

void CentredMean::Reset() {
  in_count_ = 0;
  out_count_ = 0;
  sum_ = 0.0;
  valid_ = 0;
  edge_sum_ = 0.0;
  edge_valid_ = 0;
  finished_ = false;
}

void CentredMean::Recompute(int64_t centre) {
  double sum = 0.0;
  int64_t valid = 0;
  for (int64_t i = centre - k_; i <= centre + k_; ++i) {
    const float v = ring_[static_cast<std::size_t>(i) & mask_];
    if (std::isfinite(v)) {
      sum += v;
      ++valid;
    }
  }
  sum_ = sum;
  valid_ = valid;
}

std::size_t CentredMean::Feed(const float* in, std::size_t n, float* out) {
  if (finished_) throw std::logic_error("CentredMean fed after Finish");
  std::size_t written = 0;
  if (k_ == 0) {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::isfinite(in[i]) ? in[i] : kNaN;
    in_count_ += static_cast<int64_t>(n);
    out_count_ += static_cast<int64_t>(n);
    return n;
  }
  const int64_t period_mask = AnchorPeriod(k_) - 1;
  float* const ring = ring_.data();
  const std::size_t mask = mask_;
  const int64_t k = k_;
  std::size_t i = 0;
  // The first 2k inputs: the start-edge windows [0, 2o] and the first full window.
  for (; i < n && in_count_ <= 2 * k; ++i) {
    const int64_t t = in_count_++;
    ring[static_cast<std::size_t>(t) & mask] = in[i];
    const int64_t o = t - k;
    if (o < 0) continue;
    const float centre = ring[static_cast<std::size_t>(o) & mask];
    if (o < k) {
      if (o > 0) {
        const float a = ring[static_cast<std::size_t>(2 * o - 1) & mask];
        if (std::isfinite(a)) {
          edge_sum_ += a;
          ++edge_valid_;
        }
      }
      const float b = ring[static_cast<std::size_t>(2 * o) & mask];
      if (std::isfinite(b)) {
        edge_sum_ += b;
        ++edge_valid_;
      }
      out[written++] = std::isfinite(centre) ? static_cast<float>(edge_sum_ / static_cast<double>(edge_valid_)) : kNaN;
    } else {
      Recompute(o);
      out[written++] = std::isfinite(centre) ? static_cast<float>(sum_ / static_cast<double>(valid_)) : kNaN;
    }
    ++out_count_;
  }
  // Full windows: the running sum of the valid samples, recomputed at every anchor.
  int64_t t = in_count_;
  double sum = sum_;
  int64_t valid = valid_;
  int64_t inverse_of = valid;
  double inverse = valid > 0 ? 1.0 / static_cast<double>(valid) : 0.0;
  const int64_t width = 2 * k + 1;
  for (; i < n; ++i, ++t) {
    if (valid == width && i >= static_cast<std::size_t>(width)) {
      // A window of valid samples only, and the sample leaving it is in this block: until the
      // next anchor or a missing sample, each output is the running sum plus the new sample
      // minus the one leaving (both valid), times the same inverse. Those terms do not depend
      // on the running sum, so they are computed for a stripe at once, and the sums then
      // follow one another as in the step below, with the same operations in the same order.
      const int64_t phase = (t - k) & period_mask;
      const std::size_t to_anchor = phase == 0 ? 0 : static_cast<std::size_t>(period_mask + 1 - phase);
      std::size_t run = std::min(n - i, to_anchor);
      while (run > 0) {
        const float* x = in + i;
        std::size_t m = std::min(run, kStripe);
        // The terms, and whether a sample of the stripe is not finite (all exponent bits set),
        // in one pass that the compiler vectorises.
        double terms[kStripe];
        uint32_t missing = 0;
        for (std::size_t j = 0; j < m; ++j) {
          uint32_t bits;
          std::memcpy(&bits, x + j, sizeof bits);
          missing |= static_cast<uint32_t>((bits & kExponent) == kExponent);
          terms[j] = static_cast<double>(x[j]) - static_cast<double>(x[static_cast<std::ptrdiff_t>(j) - width]);
        }
        if (missing != 0) {
          std::size_t f = 0;
          while (std::isfinite(x[f])) ++f;
          m = f;
          run = m;  // the missing sample goes the general way
        }
        float* o = out + written;
        for (std::size_t j = 0; j < m; ++j) {
          sum += terms[j];
          o[j] = static_cast<float>(sum * inverse);
        }
        // The ring keeps the last window's samples, where the steps below read them.
        for (std::size_t j = m > static_cast<std::size_t>(width) ? m - static_cast<std::size_t>(width) : 0; j < m; ++j)
          ring[static_cast<std::size_t>(t + static_cast<int64_t>(j)) & mask] = x[j];
        written += m;
        i += m;
        t += static_cast<int64_t>(m);
        run -= m;
      }
      if (i == n) break;
    }
    const float v = in[i];
    ring[static_cast<std::size_t>(t) & mask] = v;
    const int64_t o = t - k;
    if ((o & period_mask) == 0) {
      sum_ = sum;
      valid_ = valid;
      Recompute(o);
      sum = sum_;
      valid = valid_;
    } else {
      const float old = ring[static_cast<std::size_t>(t - 2 * k - 1) & mask];
      const bool in_ok = std::isfinite(v), old_ok = std::isfinite(old);
      sum += static_cast<double>(in_ok ? v : 0.0f) - static_cast<double>(old_ok ? old : 0.0f);
      valid += static_cast<int64_t>(in_ok) - static_cast<int64_t>(old_ok);
    }
    if (valid != inverse_of) {
      inverse_of = valid;
      inverse = valid > 0 ? 1.0 / static_cast<double>(valid) : 0.0;
    }
    const float centre = ring[static_cast<std::size_t>(o) & mask];
    out[written++] = std::isfinite(centre) ? static_cast<float>(sum * inverse) : kNaN;
  }
  out_count_ += t - in_count_;
  in_count_ = t;
  sum_ = sum;
  valid_ = valid;
  return written;
}

std::size_t CentredMean::Finish(float* out) {
  if (finished_) return 0;
  finished_ = true;
  const int64_t n = in_count_;
  if (out_count_ >= n) return 0;
  // The last L inputs hold every window still to be written.
  const int64_t length = n < 2 * k_ + 1 ? n : 2 * k_ + 1;
  const int64_t base = n - length;
  std::vector<float> x(static_cast<std::size_t>(length));
  for (int64_t i = 0; i < length; ++i)
    x[static_cast<std::size_t>(i)] = ring_[static_cast<std::size_t>(base + i) & mask_];
  // Prefix sums (windows that start at sample 0) and suffix sums (windows that end at the last
  // sample), each accumulated from its own end.
  std::vector<double> prefix_sum(static_cast<std::size_t>(length) + 1, 0.0), suffix_sum(prefix_sum);
  std::vector<int64_t> prefix_valid(prefix_sum.size(), 0), suffix_valid(prefix_sum.size(), 0);
  for (int64_t i = 0; i < length; ++i) {
    const float v = x[static_cast<std::size_t>(i)];
    const bool ok = std::isfinite(v);
    prefix_sum[static_cast<std::size_t>(i) + 1] = prefix_sum[static_cast<std::size_t>(i)] + (ok ? v : 0.0);
    prefix_valid[static_cast<std::size_t>(i) + 1] = prefix_valid[static_cast<std::size_t>(i)] + (ok ? 1 : 0);
  }
  for (int64_t i = length - 1; i >= 0; --i) {
    const float v = x[static_cast<std::size_t>(i)];
    const bool ok = std::isfinite(v);
    suffix_sum[static_cast<std::size_t>(i)] = suffix_sum[static_cast<std::size_t>(i) + 1] + (ok ? v : 0.0);
    suffix_valid[static_cast<std::size_t>(i)] = suffix_valid[static_cast<std::size_t>(i) + 1] + (ok ? 1 : 0);
  }
  std::size_t written = 0;
  for (int64_t o = out_count_; o < n; ++o) {
    const float centre = x[static_cast<std::size_t>(o - base)];
    float result = kNaN;
    if (std::isfinite(centre)) {
      const int64_t to_end = n - 1 - o;
      double sum;
      int64_t valid;
      if (o <= to_end && o <= k_) {
        // [0, 2o]; here base is 0 (a short record).
        sum = prefix_sum[static_cast<std::size_t>(2 * o + 1)];
        valid = prefix_valid[static_cast<std::size_t>(2 * o + 1)];
      } else {
        // [o - j, n - 1] with j = n - 1 - o.
        const int64_t first = o - to_end - base;
        sum = suffix_sum[static_cast<std::size_t>(first)];
        valid = suffix_valid[static_cast<std::size_t>(first)];
      }
      result = static_cast<float>(sum / static_cast<double>(valid));
    }
    out[written++] = result;
  }
  out_count_ = n;
  return written;
}

std::vector<float> CentredMean::Apply(const float* in, std::size_t n, int64_t halfWidth) {
  CentredMean mean(halfWidth);
  std::vector<float> out(n + static_cast<std::size_t>(halfWidth));
  std::size_t written = mean.Feed(in, n, out.data());
  written += mean.Finish(out.data() + written);
  out.resize(written);
  return out;
}

}  // namespace quellmar::builtins
