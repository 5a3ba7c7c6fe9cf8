#pragma once
// Normalised 64-bit rational numbers, the best rational approximation of a double, and the
// factors of SI prefix letters. The trace drawing uses the first two for its zoom and scaling
// ratios and the third to turn values in prefixed units (mV, kPa) back into base units.
#include <cstdint>
#include <stdexcept>

#include <windows.h>

namespace ORVRationalImp {

// Thrown for a zero denominator; what() is "bad rational: zero denominator".
class bad_rational : public std::domain_error {
 public:
  bad_rational();
};

}  // namespace ORVRationalImp

namespace ORV {

class Rational {
 public:
  Rational() noexcept = default;

  // Stores numerator / denominator reduced by their greatest common divisor, with a positive
  // denominator; 0 / d becomes 0 / 1. A zero denominator stores the two values as given and
  // throws ORVRationalImp::bad_rational. A pair whose reduced denominator is INT64_MIN (no
  // positive form exists) throws std::overflow_error after storing the reduced values.
  void Normalize(int64_t numerator, int64_t denominator);

  // The best rational approximation of x by continued fractions: at most 20 terms, stopping
  // when the remainder falls below 2^-31 (slightly more) or when the next convergent would take
  // a term past 0x7FFFFFFE. The numerator is negated when x <= 0. Meant for |x| < 2^31: a NaN
  // gives 0 / 1, and larger magnitudes (infinities included) give +-0x7FFFFFFE / 1. The result
  // is not normalised; callers pass it through Normalize.
  static void FromDouble(double x, int64_t& numerator, int64_t& denominator) noexcept;

  int64_t numerator = 0;
  int64_t denominator = 1;
};

// The number of prefixed units in one base unit for an SI prefix letter: 'a' 1e18, 'f' 1e15,
// 'p' 1e12, 'n' 1e9, 'u' and the micro sign U+00B5 1e6, 'm' 1e3, 'k' 1e-3, 'M' 1e-6, 'G' 1e-9,
// 'T' 1e-12, 'P' 1e-15, 'E' 1e-18; 1.0 for NUL and the no-break space U+00A0 (no prefix); 0.0
// for every other character. A value v in prefixed units is v / factor in base units.
double SIPrefixMultiplier(WCHAR c) noexcept;

// The SI prefix factor of a units text, as the axes read units: a first letter is a prefix only
// before an SI unit symbol (V, A, W, Hz, Pa, s, g, N, J, C, F, H, S, T, K, L, l, m, mol, ohm), so
// "mV" gives 1e3 and "\u00B5V" 1e6, while "mmHg", "NU", "BPM", "%" and a bare symbol ("m", "Pa")
// give 1.0. Null or empty units give 1.0.
double SIUnitsPrefixMultiplier(const WCHAR* units) noexcept;

}  // namespace ORV
