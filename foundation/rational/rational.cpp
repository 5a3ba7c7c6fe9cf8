#include "foundation/rational/rational.h"

#include <bit>
#include <cmath>
#include <limits>

namespace ORVRationalImp {

bad_rational::bad_rational() : std::domain_error("bad rational: zero denominator") {}

}  // namespace ORVRationalImp

namespace ORV {

namespace {

// Magnitudes are taken as unsigned values so that INT64_MIN has one too.
uint64_t Magnitude(int64_t v) noexcept {
  return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

uint64_t Gcd(uint64_t a, uint64_t b) noexcept {
  while (b != 0) {
    const uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Divides v by a divisor of its magnitude, keeping the sign.
int64_t DivideExact(int64_t v, uint64_t divisor) noexcept {
  const uint64_t m = Magnitude(v) / divisor;
  return v < 0 ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
}

}  // namespace

void Rational::Normalize(int64_t n, int64_t d) {
  numerator = n;
  denominator = d;
  if (d == 0) throw ORVRationalImp::bad_rational();
  if (n == 0) {
    denominator = 1;
    return;
  }
  const uint64_t g = Gcd(Magnitude(n), Magnitude(d));
  numerator = DivideExact(n, g);
  denominator = DivideExact(d, g);
  if (denominator < 0) {
    if (denominator == std::numeric_limits<int64_t>::min() || numerator == std::numeric_limits<int64_t>::min())
      throw std::overflow_error("rational overflow: the denominator has no positive form");
    numerator = -numerator;
    denominator = -denominator;
  }
}

void Rational::FromDouble(double x, int64_t& numerator, int64_t& denominator) noexcept {
  constexpr int64_t kLimit = 0x7FFFFFFE;
  // 2^-31 x (1 + 2^-30).
  static const double kEps = std::bit_cast<double>(uint64_t{0x3E00000000400000});
  if (std::isnan(x)) {
    numerator = 0;
    denominator = 1;
    return;
  }
  double v = std::fabs(x);
  if (!(v < 2147483648.0)) {
    numerator = x < 0 ? -kLimit : kLimit;
    denominator = 1;
    return;
  }
  int64_t a = static_cast<int64_t>(v);
  int64_t p0 = 1, q0 = 0;
  int64_t p1 = a, q1 = 1;
  for (int term = 0; term < 20; ++term) {
    const double f = v - static_cast<double>(a);
    if (f < kEps) break;
    v = 1.0 / f;  // below 2^31 since f >= kEps
    a = static_cast<int64_t>(v);
    const int64_t bound = kLimit - p0;
    if (p1 > 0 && bound / p1 <= a) break;
    if (q1 > 0 && bound / q1 <= a) break;
    const int64_t p2 = a * p1 + p0;
    const int64_t q2 = a * q1 + q0;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
  }
  numerator = x <= 0 ? -p1 : p1;
  denominator = q1;
}

double SIPrefixMultiplier(WCHAR c) noexcept {
  switch (static_cast<uint32_t>(c)) {
    case 0x0000:
    case 0x00A0:
      return 1.0;
    // Lower-case prefixes: smaller units, more of them in one base unit.
    case 'a': return 1e18;
    case 'f': return 1e15;
    case 'p': return 1e12;
    case 'n': return 1e9;
    case 'u':
    case 0x00B5:
      return 1e6;
    case 'm': return 1e3;
    case 'k': return 1e-3;
    // Upper-case prefixes.
    case 'M': return 1e-6;
    case 'G': return 1e-9;
    case 'T': return 1e-12;
    case 'P': return 1e-15;
    case 'E': return 1e-18;
    default:
      return 0.0;
  }
}

namespace {

// The SI unit symbols (base and derived) a recording's channels carry that take a prefix.
bool IsSIUnitSymbol(const WCHAR* text) noexcept {
  static const WCHAR* const kSymbols[] = {L"V", L"A", L"W", L"Hz", L"Pa", L"s", L"g", L"N", L"J", L"C", L"F",
                                          L"H", L"S", L"T", L"K", L"L", L"l", L"m", L"mol", L"\u03A9", L"\u2126"};
  for (const WCHAR* symbol : kSymbols) {
    const WCHAR* a = symbol;
    const WCHAR* b = text;
    while (*a && *a == *b) {
      ++a;
      ++b;
    }
    if (!*a && !*b) return true;
  }
  return false;
}

}  // namespace

double SIUnitsPrefixMultiplier(const WCHAR* units) noexcept {
  if (!units || !units[0] || IsSIUnitSymbol(units)) return 1.0;
  // A prefix letter, then a symbol: a text such as "mmHg" is not milli-"mHg".
  const double factor = SIPrefixMultiplier(units[0]);
  if (factor == 0.0 || factor == 1.0 || !IsSIUnitSymbol(units + 1)) return 1.0;
  return factor;
}

}  // namespace ORV
