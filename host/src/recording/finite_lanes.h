#pragma once
// The smallest and largest finite value of float samples, folded in sixteen independent lanes (so
// that a scan is not one chain of comparisons, and goes four samples to an instruction where the
// processor has vector registers). A lane moves only for a finite sample strictly beyond it, so
// each lane keeps the first of equal candidates; which lane saw a sample does not change the
// extremes, but for the sign of a zero extreme, which callers that care settle themselves.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace quellmar {

class FiniteLanes {
 public:
  FiniteLanes() {
    std::fill(lo_, lo_ + kLanes, kInf);
    std::fill(hi_, hi_ + kLanes, -kInf);
  }

  // Folds in v[0, n).
  void Fold(const float* v, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Four lanes to a register, as Take does it (not-a-number compares false, so it is never
    // finite, lower or higher).
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 lo[4], hi[4];
    for (int r = 0; r < 4; ++r) lo[r] = _mm_loadu_ps(lo_ + 4 * r), hi[r] = _mm_loadu_ps(hi_ + 4 * r);
    for (; i + kLanes <= n; i += kLanes) {
      for (int r = 0; r < 4; ++r) {
        const __m128 x = _mm_loadu_ps(v + i + 4 * static_cast<std::size_t>(r));
        const __m128 finite = _mm_cmple_ps(_mm_and_ps(x, magnitude), largest);
        const __m128 lower = _mm_and_ps(finite, _mm_cmplt_ps(x, lo[r]));
        lo[r] = _mm_or_ps(_mm_and_ps(lower, x), _mm_andnot_ps(lower, lo[r]));
        const __m128 higher = _mm_and_ps(finite, _mm_cmplt_ps(hi[r], x));
        hi[r] = _mm_or_ps(_mm_and_ps(higher, x), _mm_andnot_ps(higher, hi[r]));
      }
    }
    for (int r = 0; r < 4; ++r) _mm_storeu_ps(lo_ + 4 * r, lo[r]), _mm_storeu_ps(hi_ + 4 * r, hi[r]);
#endif
    for (; i + kLanes <= n; i += kLanes)
      for (std::size_t q = 0; q < kLanes; ++q) Take(v[i + q], lo_[q], hi_[q]);
    for (; i < n; ++i) Take(v[i], lo_[0], hi_[0]);
  }

  // Folds another part's lanes in.
  void Merge(const FiniteLanes& o) {
    for (std::size_t q = 0; q < kLanes; ++q) {
      Take(o.lo_[q], lo_[q], hi_[q]);
      Take(o.hi_[q], lo_[q], hi_[q]);
    }
  }

  // The smallest and largest finite value folded in; +inf and -inf when none was finite.
  float Lowest() const {
    float a = kInf;
    for (std::size_t q = 0; q < kLanes; ++q) a = std::min(a, lo_[q]);
    return a;
  }
  float Highest() const {
    float b = -kInf;
    for (std::size_t q = 0; q < kLanes; ++q) b = std::max(b, hi_[q]);
    return b;
  }

 private:
  static constexpr std::size_t kLanes = 16;
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  static void Take(float x, float& a, float& b) {
    const bool finite = std::fabs(x) <= std::numeric_limits<float>::max();
    a = finite && x < a ? x : a;
    b = finite && b < x ? x : b;
  }
  float lo_[kLanes], hi_[kLanes];
};

}  // namespace quellmar
