#pragma once
// Scans over float samples that give exactly what the plain one-sample-at-a-time loops give
// (the same index, the same value, NaNs passed over as those loops pass them over), four
// samples at a time. A cardiac cycle is one or two thousand samples at 1 kHz and every
// measurement walks it several times; the loops with a comparison per sample are the larger
// part of the measurement time.
//
// Written with the compiler's generic vector types (GCC and Clang), so that they build and give
// the same results on every target.
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

namespace BPEnums::scan {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));
using D2 = double __attribute__((vector_size(16)));
using L2 = std::int64_t __attribute__((vector_size(16)));

inline F4 Load4(const float* p) noexcept {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline F4 Splat4(float x) noexcept { return F4{x, x, x, x}; }
inline D2 Splat2(double x) noexcept { return D2{x, x}; }
inline bool Any(I4 m) noexcept {
#if defined(__SSE__)
  return __builtin_ia32_movmskps(std::bit_cast<F4>(m)) != 0;
#else
  return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}
inline bool Any(L2 m) noexcept { return (m[0] | m[1]) != 0; }
// Lane by lane: where m is set a, else b.
inline F4 Select(I4 m, F4 a, F4 b) noexcept {
  return std::bit_cast<F4>((std::bit_cast<I4>(a) & m) | (std::bit_cast<I4>(b) & ~m));
}

// What this loop leaves in `at` (-1 when it changes nothing):
//   low = start; at = -1; for (i = from; i < to; ++i) if (s[i] < low) { low = s[i]; at = i; }
// that is the first sample of the smallest value below `start`. The smallest value is found
// first (the order in which lanes meet does not matter: equal values compare equal, a NaN is
// never taken), then the first sample equal to it.
inline int FirstMinimumBelow(const float* s, int from, int to, float start) noexcept {
  if (to <= from) return -1;
  const float inf = std::numeric_limits<float>::infinity();
  F4 m0 = Splat4(inf), m1 = m0;
  int i = from;
  for (; i + 8 <= to; i += 8) {
    const F4 a = Load4(s + i), b = Load4(s + i + 4);
    m0 = Select(a < m0, a, m0);
    m1 = Select(b < m1, b, m1);
  }
  m0 = Select(m1 < m0, m1, m0);
  float least = inf;
  for (int k = 0; k < 4; ++k)
    if (m0[k] < least) least = m0[k];
  for (; i < to; ++i)
    if (s[i] < least) least = s[i];
  if (!(least < start)) return -1;
  int j = from;
  const F4 want = Splat4(least);
  for (; j + 4 <= to; j += 4)
    if (Any(Load4(s + j) == want)) break;
  for (; j < to; ++j)
    if (s[j] == least) return j;
  return -1;  // not reached: `least` is one of the samples
}

}  // namespace BPEnums::scan
