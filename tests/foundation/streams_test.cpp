// String streams, format streams, the read-only input stream and the number helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "foundation/streams.h"

namespace {

const ORVStringHeader* H(const ORV::String& s) {
  return reinterpret_cast<const ORVStringHeader*>(reinterpret_cast<const char*>(s.c_str()) - ORVSTRING_HEADER_BYTES);
}

// A locale whose decimal point is a comma and which groups thousands, built from classic().
struct CommaPunct : std::numpunct<wchar_t> {
  wchar_t do_decimal_point() const override { return L','; }
  wchar_t do_thousands_sep() const override { return L'.'; }
  std::string do_grouping() const override { return "\3"; }
};

class GlobalLocale {
 public:
  explicit GlobalLocale(const std::locale& l) : old_(std::locale::global(l)) {}
  ~GlobalLocale() { std::locale::global(old_); }

 private:
  std::locale old_;
};

TEST(OStringStream, StrHandsOutAndLaterWritesCopy) {
  ORV::OStringStream s;
  EXPECT_STREQ(s.str().c_str(), L"");
  s << L"ab";
  ORV::String first = s.str();
  s << L'c';
  ORV::String second = s.str();
  EXPECT_STREQ(first.c_str(), L"ab");
  EXPECT_STREQ(second.c_str(), L"abc");
  EXPECT_EQ(H(first)->length, 3u);
  EXPECT_EQ(H(second)->length, 4u);
  EXPECT_NE(first.c_str(), second.c_str());
  // str() again without writing hands out the same text.
  ORV::String third = s.str();
  EXPECT_EQ(third.c_str(), second.c_str());
}

TEST(OStringStream, BufferGrowthRules) {
  ORV::OStringStream full;
  full << L"123456789";  // fills the copy of the shared empty representation (capacity 9)
  EXPECT_EQ(H(full.str())->capacity, 18u);  // the terminator overflowed it: twice the area

  ORV::OStringStream s;
  s << L"ab";
  ORV::String first = s.str();
  EXPECT_EQ(H(first)->capacity, 9u);
  s << L'c';  // after str(): a private copy, doubled because fewer than 8 units stay free
  EXPECT_EQ(H(s.str())->capacity, 18u);

  ORV::OStringStream roomy;
  roomy << L"x";
  roomy.rdbuf()->UnlockText(40, nullptr);
  ORV::String r = roomy.str();
  EXPECT_EQ(H(r)->capacity, 40u);
  roomy << L"y";  // 38 units free: the copy keeps the capacity
  EXPECT_EQ(H(roomy.str())->capacity, 40u);
}

TEST(OStringStream, LockAndUnlockText) {
  ORV::OStringStream s;
  s << L"abc";
  uint32_t capacity = 0, count = 0;
  WCHAR* text = s.rdbuf()->LockText(&capacity, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(capacity, 9u);
  EXPECT_EQ(text[0], L'a');
  text = s.rdbuf()->UnlockText(3, &capacity);  // max(8, n)
  EXPECT_EQ(capacity, 8u);
  s << L"def";
  EXPECT_STREQ(s.str().c_str(), L"abcdef");
}

TEST(OStringStream, GrowsAndKeepsEverything) {
  ORV::OStringStream s;
  std::wstring expected;
  for (int i = 0; i < 500; ++i) {
    s << i << L',';
    expected += std::to_wstring(i) + L",";
    if (i % 97 == 0) {
      EXPECT_EQ(std::wstring(s.str().c_str()), expected);
    }
  }
  ORV::String text = s.str();
  EXPECT_EQ(std::wstring(text.c_str()), expected);
  EXPECT_EQ(text.Length(), expected.size());
  EXPECT_GE(H(text)->capacity, H(text)->length);
}

TEST(OStringStream, PositionsAndReadsBack) {
  ORV::OStringStream s;
  s << L"12 34";
  EXPECT_EQ(static_cast<std::streamoff>(s.tellp()), 5);
  std::wistream in(s.rdbuf());
  int a = 0, b = 0;
  in >> a >> b;
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 34);
  EXPECT_TRUE(in.eof());
  // Positioning both areas at once relative to the current position fails.
  EXPECT_EQ(static_cast<std::streamoff>(
                s.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in | std::ios_base::out)),
            -1);
  s.seekp(0);
  s << L"99";
  EXPECT_STREQ(s.str().c_str(), L"99");  // str() ends the text at the put position
}

TEST(OStringStream, StreamFormattingAndClassicLocale) {
  GlobalLocale comma(std::locale(std::locale::classic(), new CommaPunct));
  ORV::OStringStream user;  // takes the global locale
  user << 1234.5;
  EXPECT_STREQ(user.str().c_str(), L"1.234,5");
  ORV::Automation::ClassicOStringStream machine;
  machine << 1234.5 << L' ' << std::setprecision(3) << 2.0 / 3;
  EXPECT_STREQ(machine.str().c_str(), L"1234.5 0.667");
}

struct FormatCase {
  const wchar_t* format;
  std::vector<std::wstring> args;
  const wchar_t* expected;
};

TEST(OFormatStringStream, PlacementRules) {
  const FormatCase cases[] = {
      {L"Value must be in the range %1 to %2.", {L"10", L"20"}, L"Value must be in the range 10 to 20."},
      {L"Height = %1 %2%3 Duration = %4 s", {L"5", L"mm", L"Hg", L"0.8"}, L"Height = 5 mmHg Duration = 0.8 s"},
      {L"%2 before %1", {L"one", L"two"}, L"two before one"},
      {L"%1\\2", {L"A"}, L"A2"},                         // the backslash ends the number
      {L"%%%1", {L"5"}, L"%5"},                          // doubled percent before a placeholder
      {L"100%% sure", {}, L"100%% sure"},               // no placeholder: written as it is
      {L"%0 and %a and %1", {L"X"}, L"%0 and %a and X"},  // "%0" and "%a" are literal
      {L"50%% of %x: %1", {L"Y"}, L"50% of %x: Y"},    // a lone "%" stays next to "%%"
      {L"%1 %%", {L"Z"}, L"Z %"},                        // doubled percent after the last one
      {L"[%1]", {L""}, L"[]"},                           // an empty argument
      {L"%1 and %1", {L"X"}, L"X and X"},                // a repeated number fills both
      {L"%2-%1-%2", {L"a", L"b"}, L"b-a-b"},
      {L"% 1|%+2", {L"p", L"q"}, L"p|q"},                // blanks and a sign before the digits
      {L"%1 %2", {L"only one"}, L""},                    // too few arguments: no output
      {L"%1!", {L"a", L"b", L"c"}, L"a!"},               // extra arguments are ignored
      {L"%21 %1", {L"a"}, L""},                          // %21 is literal but expected
  };
  for (const FormatCase& c : cases) {
    ORV::OFormatStringStream f(c.format);
    for (const std::wstring& a : c.args) f << a;
    EXPECT_STREQ(f.str().c_str(), c.expected) << c.format;
  }
}

TEST(OFormatStringStream, NumberAboveTwentyDelaysTheOutput) {
  {
    ORV::OFormatStringStream f(L"%25 %1");
    for (int i = 1; i <= 24; ++i) f << i;
    EXPECT_STREQ(f.str().c_str(), L"");
    f << 25;
    EXPECT_STREQ(f.str().c_str(), L"%25 1");
  }
  ORV::OFormatStringStream alone(L"%25 only");
  EXPECT_STREQ(alone.str().c_str(), L"%25 only");  // written once, at construction
  alone << 1;
  EXPECT_STREQ(alone.str().c_str(), L"%25 only");
}

TEST(OFormatStringStream, OnlyTwentyPlaceholdersAreRecorded) {
  std::wstring format;
  for (int i = 1; i <= 20; ++i) format += L"%" + std::to_wstring(i) + L" ";
  format += L"%3";
  ORV::OFormatStringStream f(ORV::String(format.c_str()));
  std::wstring expected;
  for (int i = 1; i <= 20; ++i) {
    f << i * 10;
    expected += std::to_wstring(i * 10) + L" ";
  }
  expected += L"%3";
  EXPECT_EQ(std::wstring(f.str().c_str()), expected);
}

TEST(OFormatStringStream, ArgumentsTakeTheStreamFormatting) {
  ORV::OFormatStringStream f(L"%1|%2|%3|%4|%5");
  f << std::setprecision(3) << 3.14159;
  f << std::hex << 255;
  f << std::dec << std::setw(5) << std::setfill(L'0') << 42;
  f << 7;  // the width applied once
  f.precision(2);
  f << std::fixed << 1.0;
  EXPECT_STREQ(f.str().c_str(), L"3.14|ff|00042|7|1.00");

  ORV::OFormatStringStream g(L"%1 %2");
  g << ORV::String(L"text") << L'c';
  EXPECT_STREQ(g.str().c_str(), L"text c");
}

TEST(OFormatStringStream, DefaultNumberFormat) {
  ORV::OFormatStringStream f(L"%1 %2");
  f << 1.0 / 3 << 1234567.0;
  EXPECT_STREQ(f.str().c_str(), L"0.333333 1.23457e+06");  // six significant digits
}

TEST(BasicIstrstream, ReadsInPlace) {
  const wchar_t text[] = L"12.5 34";
  ORV::basic_istrstream in(text);
  in.imbue(std::locale::classic());
  double a = 0;
  int b = 0;
  in >> a >> b;
  EXPECT_EQ(a, 12.5);
  EXPECT_EQ(b, 34);
  EXPECT_TRUE(in.eof());
  int c = 0;
  in >> c;
  EXPECT_TRUE(in.fail());
}

TEST(BasicIstrstream, ReadOnlyRules) {
  const wchar_t text[] = L"ab";
  ORV::basic_istrstream in(text);
  EXPECT_EQ(in.get(), L'a');
  EXPECT_FALSE(in.putback(L'x').good());  // only the character just read goes back
  in.clear();
  EXPECT_TRUE(in.putback(L'a').good());
  EXPECT_EQ(in.get(), L'a');
  EXPECT_TRUE(in.unget().good());
  EXPECT_EQ(in.get(), L'a');
  EXPECT_EQ(std::wstreambuf::traits_type::eof(), in.rdbuf()->sputc(L'z'));  // no writes
  EXPECT_EQ(text[0], L'a');
  in.seekg(1);
  EXPECT_EQ(in.get(), L'b');

  ORV::basic_istrstream none(nullptr);
  EXPECT_TRUE(none.fail());
  ORV::basic_istrstream empty(L"");
  EXPECT_FALSE(empty.fail());
  int n = 0;
  empty >> n;
  EXPECT_TRUE(empty.fail());
}

TEST(DoubleToString, ValuesAndNonFinite) {
  EXPECT_EQ(ORV::DoubleToString(1.0 / 3, 3), L"0.333");
  EXPECT_EQ(ORV::DoubleToString(-std::numeric_limits<double>::infinity(), 6), L"-infinity");
  EXPECT_EQ(ORV::DoubleToString(std::numeric_limits<double>::infinity(), 6), L"infinity");
  EXPECT_EQ(ORV::DoubleToString(std::nan(""), 6), L"NaN");
  EXPECT_EQ(ORV::DoubleToString(-std::nan(""), 6), L"NaN");
  EXPECT_EQ(ORV::DoubleToString(1234567.0, 6), L"1.23457e+06");
  GlobalLocale comma(std::locale(std::locale::classic(), new CommaPunct));
  EXPECT_EQ(ORV::DoubleToString(1.0 / 3, 3), L"0,333");  // the global locale of the moment
}

TEST(WriteNarrow, ConvertsFromTheAnsiCodePage) {
  ORV::OStringStream s;
  ORV::WriteNarrow(s, "caf\xe9") << L'|';
  ORV::WriteNarrow(s, nullptr);
  ORV::WriteNarrow(s, "");
  EXPECT_TRUE(s.good());
  ORV::WriteNarrow(s, "\x80 euro");
  EXPECT_STREQ(s.str().c_str(), L"caf\u00e9|\u20ac euro");
}

}  // namespace
