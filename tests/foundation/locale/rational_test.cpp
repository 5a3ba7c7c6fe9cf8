// Rational numbers, their approximation of doubles and the SI prefix factors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/rational/rational.h"

namespace {

TEST(Rational, NormalizeReducesAndMakesTheDenominatorPositive) {
  struct Case {
    int64_t n, d, rn, rd;
  };
  // 6/-4 is divided by 2 and its sign moves to the numerator, giving -3/2; zero becomes 0/1. The
  // magnitude of INT64_MIN doesn't fit in an int64_t, so the reduction has to cope with it without
  // overflow.
  const Case cases[] = {
      {6, -4, -3, 2}, {0, -7, 0, 1}, {-10, -15, 2, 3}, {7, 1, 7, 1}, {4, 8, 1, 2},
      {INT64_MIN, 2, INT64_MIN / 2, 1}, {INT64_MAX, INT64_MAX, 1, 1}, {INT64_MIN, INT64_MIN, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "/" << c.d);
    ORV::Rational r;
    r.Normalize(c.n, c.d);
    EXPECT_EQ(r.numerator, c.rn);
    EXPECT_EQ(r.denominator, c.rd);
  }
}

TEST(Rational, AZeroDenominatorThrowsAfterStoringTheValues) {
  ORV::Rational r;
  // Written out instead of EXPECT_THROW so that the text and the base class can be checked as
  // well.
  try {
    r.Normalize(5, 0);
    FAIL() << "no exception";
  } catch (const ORVRationalImp::bad_rational& e) {
    EXPECT_STREQ(e.what(), "bad rational: zero denominator");
    const std::domain_error& base = e;
    EXPECT_STREQ(base.what(), "bad rational: zero denominator");
  }
  // The object holds 5/0 after the exception, so a caller that catches it must not go on using the
  // value.
  EXPECT_EQ(r.numerator, 5);
  EXPECT_EQ(r.denominator, 0);
  // A positive denominator would have to be 2^63, one more than INT64_MAX, and 1 leaves nothing to
  // reduce.
  EXPECT_THROW(r.Normalize(1, INT64_MIN), std::overflow_error);
}

TEST(Rational, FromDoubleGivesTheBestApproximation) {
  struct Case {
    double x;
    int64_t n, d;
  };
  // Both terms are limited to 0x7FFFFFFE, which is 2147483646. 123456.75 fits as 493827/4, but
  // 2147483000.5 would need 4294966001/2 and loses its half. Larger values and infinities end at
  // the limit with their sign, and NaN becomes 0/1.
  const Case cases[] = {
      {0.5, 1, 2},
      {1.0 / 3.0, 1, 3},
      {0.1, 1, 10},
      {-2.25, -9, 4},
      {3.0, 3, 1},
      {0.0, 0, 1},
      {M_PI, 817696623, 260280919},
      {1.5e-3, 3, 2000},
      {123456.75, 493827, 4},
      {2147483000.5, 2147483000, 1},
      {std::nan(""), 0, 1},
      {1e12, 0x7FFFFFFE, 1},
      {-std::numeric_limits<double>::infinity(), -0x7FFFFFFE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    int64_t n = -1, d = -1;
    ORV::Rational::FromDouble(c.x, n, d);
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(d, c.d);
  }
}

TEST(Rational, FromDoubleKeepsTermsWithinTheLimit) {
  for (double x : {M_E, std::sqrt(2.0), 1e-9, 0.999999999, 1234.56789, 2147483646.999}) {
    SCOPED_TRACE(x);
    int64_t n = 0, d = 0;
    ORV::Rational::FromDouble(x, n, d);
    EXPECT_GT(d, 0);
    EXPECT_LE(n, 0x7FFFFFFE);
    EXPECT_LE(d, 0x7FFFFFFE);
    // A tiny value could round to a numerator of 0, where a relative comparison says little.
    if (n > 0) {
      EXPECT_NEAR(static_cast<double>(n) / static_cast<double>(d), x, 1e-6 * x + 1e-9);
    }
  }
}

TEST(SIPrefix, Factors) {
  struct Case {
    WCHAR c;
    double factor;
  };
  // The factor is what a prefixed value is divided by, and 0 means that the character is no
  // prefix. Case matters: 'k' counts and 'K' doesn't. The micro sign 0x00B5 is accepted, the Greek
  // letter 0x03BC isn't. 0x10000 must not be cut to 16 bits, where it would pass for the
  // terminator and give 1.
  const Case cases[] = {
      {L'\0', 1.0},  {0x00A0, 1.0}, {L'a', 1e18},  {L'f', 1e15},  {L'p', 1e12},  {L'n', 1e9},
      {L'u', 1e6},   {0x00B5, 1e6}, {L'm', 1e3},   {L'k', 1e-3},  {L'M', 1e-6},  {L'G', 1e-9},
      {L'T', 1e-12}, {L'P', 1e-15}, {L'E', 1e-18}, {L'K', 0.0},   {L'x', 0.0},   {L'U', 0.0},
      {L' ', 0.0},   {L'5', 0.0},   {0x03BC, 0.0}, {0x10000, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    EXPECT_EQ(ORV::SIPrefixMultiplier(c.c), c.factor);
  }
  EXPECT_EQ(2.0 / ORV::SIPrefixMultiplier(L'm'), 0.002);  // 2 mV in volts
}

TEST(SIPrefix, UnitsTakeAPrefixOnlyBeforeAnSIUnitSymbol) {
  struct Case {
    const WCHAR* units;
    double factor;
  };
  // A prefix counts when the rest is exactly a known symbol, so "mm" has one, but "m", "mol",
  // "min" and "mVx" don't. Anything else, even null, gives 1 and not 0, so dividing by the result
  // is harmless.
  const Case cases[] = {
      {L"mV", 1e3},      {L"\u00B5V", 1e6}, {L"uV", 1e6},  {L"kPa", 1e-3}, {L"MHz", 1e-6}, {L"ms", 1e3},
      {L"mm", 1e3},      {L"nA", 1e9},      {L"V", 1.0},   {L"Pa", 1.0},   {L"m", 1.0},    {L"mol", 1.0},
      {L"mmHg", 1.0},    {L"NU", 1.0},      {L"BPM", 1.0}, {L"%", 1.0},    {L"mmHg/s", 1.0}, {L"cmH2O", 1.0},
      {L"min", 1.0},     {L"mVx", 1.0},     {L"", 1.0},    {nullptr, 1.0},
  };
  for (const Case& c : cases) {
    // A std::wstring can't be built from a null pointer.
    SCOPED_TRACE(c.units ? std::wstring(c.units) : std::wstring(L"(null)"));
    EXPECT_EQ(ORV::SIUnitsPrefixMultiplier(c.units), c.factor);
  }
}

}  // namespace
