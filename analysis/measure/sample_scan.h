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

// Stretches shorter than this are taken one sample at a time: for them the scans' tests cost
// more (in mispredicted branches) than they save.
inline constexpr int kShortStretch = 128;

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

// Lane by lane: a where a is lower than b, else b (so a NaN in a never replaces b); minps and
// maxps are exactly that.
inline F4 Max4(F4 a, F4 b) noexcept {
#if defined(__SSE__)
  return __builtin_ia32_maxps(a, b);
#else
  return Select(a > b, a, b);
#endif
}
inline F4 Min4(F4 a, F4 b) noexcept {
#if defined(__SSE__)
  return __builtin_ia32_minps(a, b);
#else
  return Select(a < b, a, b);
#endif
}
// The first lane set in m, or 4 when none is.
inline int FirstLane(I4 m) noexcept {
#if defined(__SSE__)
  const unsigned lanes = static_cast<unsigned>(__builtin_ia32_movmskps(std::bit_cast<F4>(m)));
  return lanes != 0 ? std::countr_zero(lanes) : 4;
#else
  for (int k = 0; k < 4; ++k)
    if (m[k] != 0) return k;
  return 4;
#endif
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
    m0 = Min4(Load4(s + i), m0);
    m1 = Min4(Load4(s + i + 4), m1);
  }
  if (i + 4 <= to) {
    m0 = Min4(Load4(s + i), m0);
    i += 4;
  }
  m0 = Min4(m1, m0);
  float least = inf;
  for (int k = 0; k < 4; ++k)
    if (m0[k] < least) least = m0[k];
  for (; i < to; ++i)
    if (s[i] < least) least = s[i];
  if (!(least < start)) return -1;
  int j = from;
  const F4 want = Splat4(least);
  for (; j + 4 <= to; j += 4)
    if (const int k = FirstLane(Load4(s + j) == want); k < 4) return j + k;
  for (; j < to; ++j)
    if (s[j] == least) return j;
  return -1;  // not reached: `least` is one of the samples
}

// Whether adding up any of the samples s[from..to) in double, in any order and any grouping,
// rounds nowhere, so that every order gives the sum that adding them one at a time gives. It does
// when every sample is a finite number of at least the smallest normal magnitude and the sum of
// the magnitudes stays below 2^53 units of the smallest unit among them: a sample of exponent
// field E is a whole multiple of 2^(E - 150) and below 2^(E - 126) in magnitude, so n samples are
// safe when n <= 2^(29 - (Emax - Emin)). (A zero or a subnormal sample answers false: the sum is
// then taken one sample at a time.)
inline bool SumsAreExact(const float* s, int from, int to) noexcept {
  if (to <= from) return true;
  const I4 absMask = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  const I4 infBits = {0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF};
  const I4 normal = {0x00800000, 0x00800000, 0x00800000, 0x00800000};
  I4 bad = {0, 0, 0, 0};
  F4 hi = Splat4(0.0f), lo = Splat4(std::numeric_limits<float>::max());
  int i = from;
  for (; i + 4 <= to; i += 4) {
    const I4 bits = std::bit_cast<I4>(Load4(s + i)) & absMask;
    // Not finite (bits above the largest finite magnitude), or below the smallest normal.
    bad |= (bits > infBits) | (bits < normal);
    const F4 v = std::bit_cast<F4>(bits);
    hi = Max4(v, hi);
    lo = Min4(v, lo);
  }
  std::int32_t most = 0, least = 0x7F7FFFFF;
  bool unsafe = Any(bad);
  for (int k = 0; k < 4; ++k) {
    const std::int32_t h = std::bit_cast<std::int32_t>(hi[k]), l = std::bit_cast<std::int32_t>(lo[k]);
    most = h > most ? h : most;
    least = l < least ? l : least;
  }
  for (; i < to; ++i) {
    const std::int32_t bits = std::bit_cast<std::int32_t>(s[i]) & 0x7FFFFFFF;
    unsafe |= bits > 0x7F7FFFFF || bits < 0x00800000;
    most = bits > most ? bits : most;
    least = bits < least ? bits : least;
  }
  if (unsafe) return false;
  const int room = 29 - ((most >> 23) - (least >> 23));
  return room >= 0 && static_cast<std::int64_t>(to - from) <= (std::int64_t{1} << room);
}

// The sum of s[from..to) in double, eight samples at a time (for samples whose sums are exact,
// SumsAreExact: then it is the sum one at a time gives).
inline double SumExact(const float* s, int from, int to) noexcept {
  using F2 = float __attribute__((vector_size(8)));
  const auto wide = [s](int i) {
    F2 v;
    std::memcpy(&v, s + i, sizeof v);
    return __builtin_convertvector(v, D2);
  };
  D2 a0 = Splat2(0.0), a1 = a0, a2 = a0, a3 = a0;
  int i = from;
  for (; i + 8 <= to; i += 8) {
    a0 += wide(i);
    a1 += wide(i + 2);
    a2 += wide(i + 4);
    a3 += wide(i + 6);
  }
  const D2 t = (a0 + a1) + (a2 + a3);
  double sum = t[0] + t[1];
  for (; i < to; ++i) sum += s[i];
  return sum;
}

}  // namespace BPEnums::scan
