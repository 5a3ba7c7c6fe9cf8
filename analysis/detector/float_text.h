#pragma once
// A float written as the classic locale's stream writes it at its default precision (printf's
// "%g": six significant digits of the exact value rounded to nearest, ties to even; trailing
// zeros dropped; "1e-05", "inf", "nan").
//
// The cycle comments write two of them per cycle, a few hundred thousand cycles a day, and
// std::to_chars with a precision takes its general path for each. A float is m * 2^q with
// m < 2^24, so for the values written without an exponent (1e-4 up to 1e6) the six digits are
// round(m * 10^k / 2^-q) for one k of 0 to 11, an exact integer division in 64 bits. Other values
// (and those the sums would not fit) take std::to_chars.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace Pressora {

// Appends the ASCII characters [first, last) (at most 48) widened.
inline void AppendAscii(std::wstring& out, const char* first, const char* last) {
  wchar_t wide[48];
  wchar_t* w = wide;
  for (const char* c = first; c < last && w < wide + 48; ++c) *w++ = static_cast<wchar_t>(*c);
  out.append(wide, static_cast<std::size_t>(w - wide));
}

// The most characters WriteGeneral6 writes.
constexpr std::size_t kGeneral6MaxChars = 24;

// Writes the six-digit general form of v through std::to_chars (the reference) at `out`
// (room for kGeneral6MaxChars); returns the end of what it wrote.
inline wchar_t* WriteGeneral6Exact(wchar_t* out, double v) {
  char buffer[48];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 6);
  for (const char* c = buffer; c < result.ptr && c < buffer + kGeneral6MaxChars; ++c) *out++ = static_cast<wchar_t>(*c);
  return out;
}

// Appends the six-digit general form of v through std::to_chars (the reference).
inline void AppendGeneral6Exact(std::wstring& out, double v) {
  wchar_t text[kGeneral6MaxChars];
  out.append(text, static_cast<std::size_t>(WriteGeneral6Exact(text, v) - text));
}

// Writes the six-digit general form of v at `out` (room for kGeneral6MaxChars); returns the end
// of what it wrote.
inline wchar_t* WriteGeneral6(wchar_t* out, float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  // Zero, subnormals, infinities and NaN: the reference.
  if (biased == 0 || biased == 0xFF) return WriteGeneral6Exact(out, static_cast<double>(v));
  const std::uint64_t m = (bits & 0x7FFFFF) | 0x800000;
  const int shift = 150 - biased;  // |v| = m / 2^shift
  // The decimal exponent e of the rounded |v| (10^e <= |v| < 10^(e+1)): estimated from the
  // binary exponent (log10 2 = 0.30103; within one of the answer), then corrected on the digits.
  int e = (biased - 127) * 30103 / 100000 - (biased < 127 ? 1 : 0);
  static constexpr std::uint64_t kTen[12] = {1,         10,         100,         1000,        10000,
                                             100000,    1000000,    10000000,    100000000,   1000000000,
                                             10000000000, 100000000000};
  std::uint64_t digits = 0;
  for (int attempt = 0;; ++attempt) {
    const int k = 5 - e;
    if (attempt == 4 || k < 0 || k > 11 || shift < 1 || shift > 63 || e < -4)
      return WriteGeneral6Exact(out, static_cast<double>(v));
    const std::uint64_t p = m * kTen[k];  // below 2^24 * 10^11 < 2^61
    std::uint64_t q = p >> shift;
    const std::uint64_t rest = p & ((std::uint64_t{1} << shift) - 1), half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1))) ++q;
    if (q >= 1000000) {
      ++e;
    } else if (q < 100000) {
      --e;
    } else {
      digits = q;
      break;
    }
  }
  wchar_t d[6];
  for (int i = 5; i >= 0; --i) {
    d[i] = static_cast<wchar_t>(L'0' + digits % 10);
    digits /= 10;
  }
  int n = 6;
  while (n > 1 && d[n - 1] == L'0') --n;  // trailing zeros are not written
  wchar_t* t = out;
  if (bits >> 31) *t++ = L'-';
  if (e < 0) {
    *t++ = L'0';
    *t++ = L'.';
    for (int i = e + 1; i < 0; ++i) *t++ = L'0';
    for (int i = 0; i < n; ++i) *t++ = d[i];
  } else {
    for (int i = 0; i <= e; ++i) *t++ = d[i];
    if (n > e + 1) {
      *t++ = L'.';
      for (int i = e + 1; i < n; ++i) *t++ = d[i];
    }
  }
  return t;
}

inline void AppendGeneral6(std::wstring& out, float v) {
  wchar_t text[kGeneral6MaxChars];
  out.append(text, static_cast<std::size_t>(WriteGeneral6(text, v) - text));
}

}  // namespace Pressora
