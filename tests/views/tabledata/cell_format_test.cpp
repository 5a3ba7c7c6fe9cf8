// The texts of number cells and the summary statistics of a column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "views/tabledata/cell_format.h"
#include "views/tabledata/summary_stats.h"
#include "views/tabledata/text_export.h"

namespace {

using Pressora::ColumnFormat;
using Pressora::FormatCellValue;
using Pressora::FormatInteger;

// Keeps the low byte of each unit and stops at the first null. That is enough for the ASCII texts
// compared here, but a unit such as 0x130 would come out as '0', so it cannot tell wide characters
// apart.
std::string Narrow(const ORV::String& s) {
  std::string out;
  for (const WCHAR* p = s.c_str(); *p; ++p) out.push_back(static_cast<char>(*p));
  return out;
}

TEST(CellFormat, ValuesFollowTheirSignificantFiguresAndIntegerKindsAreWholeNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int32_t sigFigs;
    int32_t formatKind;
    double x;
    const char* text;
  };
  // The figure count P and the decimal exponent X pick the form: fixed while -4 <= X < P, else
  // scientific. So 1234 (X = 3) with three figures gives "1.23e+03". Kinds 16 to 18 pass over the
  // figure count, round halves away from zero (2.5 to "3", -2.5 to "-3") and stop at the 32-bit
  // limits. A value that is not finite gives one space rather than an empty text.
  const std::vector<Case> cases = {
      {3, 1, 120.0, "120"},
      {6, 1, 120.0, "120.000"},
      {3, 1, 0.000012345, "1.23e-05"},
      {3, 1, 1234.0, "1.23e+03"},
      {1, 4, 7.0, "7"},
      {2, 4, 7.0, "7.0"},
      {3, 4, 0.0, "0.00"},
      {3, 9, -72.456, "-72.5"},
      {10, 9, 1.0 / 3.0, "0.3333333333"},
      {17, 1, 0.1, "0.10000000000000001"},
      {40, 1, -1e300, "-1.000000000000000052504760255204420248704e+300"},
      {9, 1, static_cast<float>(120.1), "120.099998"},
      {6, 1, nan, " "},
      {6, 1, inf, " "},
      {6, 1, -inf, " "},
      {6, 16, 2.5, "3"},
      {6, 17, -2.5, "-3"},
      {1, 18, 1234.4, "1234"},
      {10, 18, 2.4999, "2"},
      {6, 16, 1e12, "2147483647"},
      {6, 16, -1e12, "-2147483648"},
      {6, 18, nan, " "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Narrow(FormatCellValue(ColumnFormat{c.sigFigs, c.formatKind}, c.x)), c.text)
        << c.x << " with " << c.sigFigs << " figures, kind " << c.formatKind;
}

// The cells' text is printf's "%#.*g" with a point that ends the text dropped, for every
// precision and at the edges where rounding carries into the next power of ten and where the
// fixed and the scientific forms meet.
TEST(CellFormat, NumberTextsAreWhatPrintfWrites) {
  // A negative precision passed through '*' counts as omitted, which means six. The '#' flag keeps
  // trailing zeros and also the point, so 7 with one figure prints as "7." and loses the point
  // here, while the point inside "1.e+03" stays.
  auto printed = [](int figures, double x) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%#.*g", figures < 0 ? 6 : figures, x);
    std::string text = buffer;
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  };
  // 999999.5 is an exact tie at six figures: it rounds up to 1000000, X becomes 6 and the text
  // turns scientific, "1.00000e+06". In the other direction, 0.00009999 is scientific at four
  // figures but rounds to 0.000100 at three, which is fixed. The form therefore has to be chosen
  // after rounding.
  std::vector<double> values = {0.0,     -0.0,     1.0,     -1.0,     9.9995,  99999.5, 999999.5, 0.0001,
                                0.00009999, 0.000099995, 1e-5,  123456.0, 1234567.0, 5e10, 9.5,    0.95,
                                2.5,     1e300,    -1e-300, 4.9e-324, 1.7976931348623157e308, 1.0 / 3.0};
  // The fixed seed makes a failure repeatable with the same standard library. The distributions
  // may give other numbers with another one.
  std::mt19937_64 random(73);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> scale(-12, 12);
  // Scaling by a random power of ten spreads the values over the decades; a plain uniform range
  // would leave almost no small ones.
  for (int i = 0; i < 2000; ++i) values.push_back(mantissa(random) * std::pow(10.0, scale(random)));
  // -1 and 0 are the edge precisions: printf takes the first as six figures and the second as one.
  for (int figures : {-1, 0, 1, 2, 3, 4, 6, 9, 12, 17, 25})
    for (double x : values)
      ASSERT_EQ(Narrow(FormatCellValue(ColumnFormat{figures, 1}, x)), printed(figures, x))
          << x << " with " << figures << " figures";
}

TEST(CellFormat, IntegersAreDecimal) {
  EXPECT_EQ(Narrow(FormatInteger(0)), "0");
  EXPECT_EQ(Narrow(FormatInteger(-17)), "-17");
  EXPECT_EQ(Narrow(FormatInteger(123456789)), "123456789");
  // The lowest 64-bit value has no positive counterpart, so a conversion that simply negates first
  // would overflow.
  EXPECT_EQ(Narrow(FormatInteger(INT64_MIN)), "-9223372036854775808");
}

TEST(SummaryStats, ColumnsCountFiniteNumbersOnlyAndKeepTheExtremesInSinglePrecision) {
  Pressora::SummaryAccumulator acc;
  // The space and the empty text are skipped. "1.5e+02x" counts as 150, because the number at the
  // start is read and the rest is ignored. That leaves four values with the sum 450.1.
  for (const WCHAR* text : {L"120.1", L" ", L"", L"80", L"100.000", L"1.5e+02x"}) acc.Add(text);
  const Pressora::SummaryStats s = acc.Result();
  EXPECT_EQ(s.count, 4);
  EXPECT_DOUBLE_EQ(s.average, (120.1 + 80 + 100 + 150) / 4);
  EXPECT_EQ(s.maximum, static_cast<double>(150.0f));
  EXPECT_EQ(s.minimum, static_cast<double>(80.0f));

  // 80 and 150 are exact in single precision, so they cannot show a loss. 120.1 can: the maximum
  // comes back as 120.099998, while the average, kept in double precision, still reads 120.100000.
  Pressora::SummaryAccumulator single;
  single.Add(L"120.1");
  EXPECT_EQ(Narrow(FormatCellValue(ColumnFormat{9, 1}, single.Result().maximum)), "120.099998");
  EXPECT_EQ(Narrow(FormatCellValue(ColumnFormat{9, 1}, single.Result().average)), "120.100000");
}

// The number a cell's text reads as, bit for bit (the sign of a zero included; every NaN alike).
void ExpectValueOfText(const ColumnFormat& format, double x) {
  const ORV::String text = FormatCellValue(format, x);
  const double expected = std::wcstod(text.c_str(), nullptr);
  const double got = Pressora::CellValue(format, x);
  // wcstod finds no number in a single space and returns 0, so the blank text has to be recognised
  // by itself; its value must be NaN.
  if (std::isnan(expected) || (text.Length() == 1 && text.c_str()[0] == L' ')) {
    EXPECT_TRUE(std::isnan(got)) << "text \"" << Narrow(text) << "\"";
    return;
  }
  // Comparing the bits tells -0.0 from 0.0, which == would treat as equal.
  uint64_t a = 0, b = 0;
  std::memcpy(&a, &expected, sizeof a);
  std::memcpy(&b, &got, sizeof b);
  EXPECT_EQ(a, b) << std::hexfloat << x << " with " << format.sigFigs << " figures, kind " << format.formatKind
                  << ": text \"" << Narrow(text) << "\" reads " << expected << ", got " << got;
}

TEST(CellFormat, CellValuesAreTheNumbersTheTextsReadAs) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The list gathers ties, carries and limits. At three figures 120.5 and 121.5 are exact ties
  // that go to the even digit, 120 and 122. The neighbours of 10, 100 and 0.5 round onto the round
  // number at low figure counts. 2147483647.4 and -2147483648.6 lie just outside the 32-bit range
  // where the whole-number kinds stop.
  const double values[] = {
      0.0, -0.0, 120.0, -120.0, 120.1, 120.5, 121.5, 0.125, 0.375, 2.5, -2.5, 72.45, 9.9999995, 99999.95,
      999999.5, 9999999.5, 0.000999995, 1e-12, 9.99999e-13, 1e12, 1.00001e12, 0.1, 1.0 / 3.0, 2.0 / 3.0,
      static_cast<float>(120.1), static_cast<float>(-3.7), static_cast<float>(0.0834), 1234.0, 0.000012345,
      std::nextafter(10.0, 0.0), std::nextafter(100.0, 1e9), std::nextafter(0.5, 0.0), 5e-324, 1e-300, 1e300,
      -1e300, 2147483647.4, -2147483648.6, 1e20, inf, -inf, nan};
  for (int32_t kind : {1, 9, 16, 18})
    for (int32_t figures : {-1, 0, 1, 2, 3, 5, 6, 9, 10, 11, 17})
      for (double x : values) ExpectValueOfText(ColumnFormat{figures, kind}, x);
}

TEST(CellFormat, CellValuesOfManyMeasurementsAreTheNumbersTheirTextsReadAs) {
  // Measurements as the analysis gives them (single-precision values, widened), durations and
  // rates, ties at every figure count, and doubles of every magnitude.
  std::mt19937_64 random(55);
  std::uniform_real_distribution<double> pressure(-20.0, 300.0), exponent(-14.0, 14.0);
  std::uniform_int_distribution<int> figures(1, 10), ticks(-400000, 400000);
  for (int i = 0; i < 40000; ++i) {
    const ColumnFormat format{figures(random), 1};
    ExpectValueOfText(format, static_cast<float>(pressure(random)));
    // A uniform exponent gives each decade from 1e-14 to 1e14 an equal share; the sign alternates
    // with i.
    ExpectValueOfText(format, std::pow(10.0, exponent(random)) * (i % 2 ? 1 : -1));
    // Eighths are exact in binary, so these ties are real: 0.125 lies exactly between 0.12 and
    // 0.13.
    ExpectValueOfText(format, ticks(random) / 8.0);  // x.125, x.5, ...: ties in the last figure
    // Thousandths are mostly inexact in binary, so a decimal that looks like a tie must round by
    // the side on which the stored double lies.
    ExpectValueOfText(format, ticks(random) / 1000.0);
  }
}

// NaN compares unequal even to itself, hence isnan instead of EXPECT_EQ.
TEST(SummaryStats, AColumnWithoutValuesHasNaNsAndNoCount) {
  Pressora::SummaryAccumulator acc;
  for (const WCHAR* text : {L" ", L""}) acc.Add(text);
  const Pressora::SummaryStats s = acc.Result();
  EXPECT_EQ(s.count, 0);
  EXPECT_TRUE(std::isnan(s.average));
  EXPECT_TRUE(std::isnan(s.maximum));
  EXPECT_TRUE(std::isnan(s.minimum));
}

TEST(Latin1, CharactersBeyondU00FFBecomeOneQuestionMarkEach) {
  EXPECT_EQ(Pressora::ToLatin1(L"mmHg\t\xB5s\r\n"), std::string("mmHg\t\xB5s\r\n"));
  // U+00FF is the last character that is kept; U+0100 is the first to be replaced.
  EXPECT_EQ(Pressora::ToLatin1(L"\xFF\x100\x3A9"), std::string("\xFF??"));
  EXPECT_EQ(Pressora::ToLatin1(std::wstring(L"a") + wchar_t(0x1F600) + L"b"), "a?b");
  // The two surrogates are one character, so they give one question mark, not two. A low surrogate
  // without its partner gives one as well.
  EXPECT_EQ(Pressora::ToLatin1(std::wstring(L"a") + wchar_t(0xD83D) + wchar_t(0xDE00) + L"b"), "a?b");  // a pair
  EXPECT_EQ(Pressora::ToLatin1(std::wstring(L"a") + wchar_t(0xDE00) + L"b"), "a?b");                   // lone
  // The explicit length 3 keeps the embedded null in both strings; without it each would end after
  // "a".
  EXPECT_EQ(Pressora::ToLatin1(std::wstring(L"a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
