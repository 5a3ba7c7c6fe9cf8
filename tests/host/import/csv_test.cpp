// CSV import: the header row's titles and units, the time column's interval and its regularity
// check, the choice of columns, and bad tables named by file and line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <locale>

#include "import/csv_import.h"
#include "import/import.h"
#include "tests/host/import/import_support.h"

using namespace quellmar::import;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Parses a table held in memory and moves out its one record. The size check only records a
// failure and goes on, so the bounds-checked at(0) is what stops a parse without records, by
// throwing.
Record One(const std::string& text, const Selection& selection = {}) {
  Recording rec = ParseCsv(text, "t.csv", selection);
  EXPECT_EQ(rec.records.size(), 1u);
  return std::move(rec.records.at(0));
}

TEST(Csv, ReadsTitlesUnitsIntervalAndValues) {
  // The table mixes a byte order mark, a quoted title holding a comma, CRLF line ends, padded
  // titles and trailing blank lines. The degree sign's literal is split before the C because C is
  // a hex digit and would otherwise be read as part of the \xB0 escape.
  Record r = One(
      "\xEF\xBB\xBFTime (s),ABP (mmHg),\"Flow, aortic (ml/s)\",\"Temp (\xC2\xB0""C)\", Pleth \r\n"
      "10.000,80.5,1e2,36.6,-1\r\n"
      "10.004,81,+2.5E1,36.7,0\r\n"
      "10.008,\"82\",-3,36.8,1\r\n"
      "\r\n\n");
  // Compared exactly although 10.008 - 10.000 in doubles carries rounding error, so the interval
  // has to come out as the very double that 0.004 denotes.
  EXPECT_EQ(r.sample_interval_s, 0.004);
  EXPECT_EQ(r.start_time_s, 10);
  // Five columns give four channels: the time column is not among them, so channels[0] is the
  // table's second column.
  ASSERT_EQ(r.channels.size(), 4u);
  EXPECT_EQ(r.channels[0].title, L"ABP");
  EXPECT_EQ(r.channels[0].unit, L"mmHg");
  EXPECT_EQ(r.channels[1].title, L"Flow, aortic");
  EXPECT_EQ(r.channels[1].unit, L"ml/s");
  // The two UTF-8 bytes C2 B0 become one wide character.
  EXPECT_EQ(r.channels[2].unit, L"\u00B0C");
  EXPECT_EQ(r.channels[3].title, L"Pleth");
  // A title without parentheses leaves the unit empty.
  EXPECT_EQ(r.channels[3].unit, L"");
  EXPECT_THAT(r.channels[0].samples, ElementsAre(80.5f, 81.f, 82.f));
  // Exponents and a leading plus are accepted: 1e2 is 100 and +2.5E1 is 25.
  EXPECT_THAT(r.channels[1].samples, ElementsAre(100.f, 25.f, -3.f));
  EXPECT_THAT(r.channels[2].samples, ElementsAre(36.6f, 36.7f, 36.8f));
}

TEST(Csv, NumbersIgnoreTheGlobalLocale) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds one character of value 3, not the digit '3': groups of three digits.
    std::string do_grouping() const override { return "\3"; }
  };
  // The new locale owns the facet and deletes it with its last reference, so there is no delete
  // here.
  std::locale old = std::locale::global(std::locale(std::locale::classic(), new Comma));
  Record r = One("t,x (V)\n0.5,1.25\n1.0,1000.5\n");
  // The previous locale is put back before the checks, so that later tests do not run under the
  // comma.
  std::locale::global(old);
  EXPECT_DOUBLE_EQ(r.sample_interval_s, 0.5);
  EXPECT_THAT(r.channels[0].samples, ElementsAre(1.25f, 1000.5f));
}

TEST(Csv, ChoosesColumnsByTitleOrNumber) {
  const char* t = "Time (s),A (V),B (mmHg),C\n0,1,2,3\n1,4,5,6\n";
  // The channels come in the order of the selection, not of the table. Numbers count signal
  // columns from 1 without the time column, so number 1 is A.
  Record r = One(t, {SignalSelector::ByTitle(L"C"), SignalSelector::ByNumber(1)});
  ASSERT_EQ(r.channels.size(), 2u);
  EXPECT_EQ(r.channels[0].title, L"C");
  EXPECT_THAT(r.channels[0].samples, ElementsAre(3, 6));
  EXPECT_EQ(r.channels[1].unit, L"V");
  EXPECT_THAT(r.channels[1].samples, ElementsAre(1, 4));

  std::vector<SignalInfo> list = ParseCsvHeader(t, "t.csv");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].number, 2);
  EXPECT_EQ(list[1].unit, L"mmHg");

  // In the last case number 2 and title B pick the same column.
  for (const auto& [sel, message] : std::vector<std::pair<Selection, const char*>>{
           {{SignalSelector::ByTitle(L"D")}, "no column is titled \"D\" (the table has: A, B, C)"},
           {{SignalSelector::ByNumber(4)}, "no signal column number 4"},
           {{SignalSelector::ByNumber(2), SignalSelector::ByTitle(L"B")}, "chosen twice"}}) {
    try {
      ParseCsv(t, "t.csv", sel);
      ADD_FAILURE() << message;
    } catch (const ImportError& e) {
      EXPECT_THAT(e.detail(), HasSubstr(message));
    }
  }
}

// Times printed with few digits step unevenly by up to one printed digit: still regular.
TEST(Csv, AcceptsRegularTimesRoundedToTheirPrintedDigits) {
  std::string t = "Time (s),x\n";
  for (int i = 0; i < 300; ++i) {
    char buf[64];
    // Three decimals print 0.000, 0.003, 0.007, 0.010, so the steps alternate between 3 and 4 ms.
    std::snprintf(buf, sizeof buf, "%.3f,%d\n", i / 300.0, i);
    t += buf;
  }
  Record r = One(t);
  // The first step alone, 0.003, would miss 1/300 by about 3.3e-4. The whole span does not: 0.997
  // / 299 is about 0.0033344, off by some 1.1e-6.
  EXPECT_NEAR(r.sample_interval_s, 1.0 / 300, 1e-5);
  EXPECT_EQ(r.channels[0].samples.size(), 300u);
}

// A zero time may carry any exponent, down to the least a long holds and beyond: the table
// is still read, its interval taken from the other rows.
TEST(Csv, ReadsZeroTimesWithExtremeExponents) {
  // Each decimal place lowers the effective exponent by one more: 0.0e-9223372036854775808 lies
  // one below the least 64-bit value, so adjusting it in that type would overflow.
  for (const char* first : {"0.0e-9223372036854775808", "0.00e-9223372036854775807", "0e-99999999999999999999",
                            "0.0e+9223372036854775807", "0e99999999999999999999"}) {
    SCOPED_TRACE(first);
    Record r = One(std::string("Time (s),x\n") + first + ",1\n1,2\n2,3\n");
    EXPECT_EQ(r.sample_interval_s, 1);
    EXPECT_THAT(r.channels[0].samples, ElementsAre(1, 2, 3));
  }
}

TEST(Csv, RejectsBadTablesNamingTheLine) {
  struct Case {
    const char* text;
    std::size_t line;
    const char* message;
  } cases[] = {
      {"", 0, "the file is empty"},
      {"Time (s);ABP (mmHg)\n0;1\n", 1, "expected a time column and at least one signal column"},
      {"Time (ms),x\n0,1\n1,2\n", 1, "the first column must be the time in seconds; its unit is \"ms\""},
      {"Time (s),\"x\n0,1\n", 1, "unterminated quote"},
      {"Time (s),x\n0,1\n", 2, "at least two rows"},
      {"Time (s),x\n0,1\n1,2,3\n2,3\n", 3, "ragged row: 3 fields, the header row has 2"},
      {"Time (s),x\n0,1\n1\n2,3\n", 3, "ragged row: 1 fields"},
      // Blank lines inside the table, named where they are: also in a longer table, whose
      // interval they would skew so that its time column looked irregular rows before them.
      {"Time (s),x\n0,1\n\n2,3\n", 3, "blank line inside the table"},
      {"Time (s),x\n\n0,1\n1,2\n", 2, "blank line inside the table"},
      {"Time (s),x\n0,1\n1,2\n \t\r\n2,3\n", 4, "blank line inside the table"},
      {"Time (s),x\n0,0\n0.001,0\n0.002,0\n0.003,0\n0.004,0\n0.005,0\n0.006,0\n0.007,0\n\n\n0.008,0\n0.009,0\n",
       10, "blank line inside the table"},
      {"Time (s),x\n0,1\n1,abc\n", 3, "column 2 (x): not a number: \"abc\""},
      {"Time (s),x\n0,1\n1,\n", 3, "not a number: \"\""},
      {"Time (s),x\n0,1\n1,nan\n", 3, "not a number"},
      {"Time (s),x\n0,1\n1,inf\n", 3, "not a number"},
      {"Time (s),x\n0,1\n1,1e400\n", 3, "not a number"},
      {"Time (s),x\n0,1\n1,1e39\n", 3, "out of the range"},
      {"Time (s),x\n0,1\nzero,2\n", 3, "column 1 (time): not a number"},
      {"Time (s),x\n0,1\n1,2\"\n", 3, "stray quote"},
      {"Time (s),x\n0,1\n1,\"2\"x\n", 3, "text after the closing quote"},
      {"Time (s),x\n1,1\n0,2\n", 2, "does not increase"},
      {"Time (s),x\n0,1\n0,2\n", 2, "does not increase"},
      // A missing row, a doubled row, a step longer than the printed precision allows.
      {"Time (s),x\n0,0\n0.001,0\n0.003,0\n0.004,0\n0.005,0\n", 4, "irregular time column"},
      {"Time (s),x\n0,0\n0.001,0\n0.001,0\n0.002,0\n0.003,0\n", 4, "irregular time column"},
      {"Time (s),x\n0,0\n1.0,0\n2.2,0\n3.0,0\n4.0,0\n", 4, "irregular time column"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseCsv(c.text, "bad.csv", {});
      ADD_FAILURE() << "no error";
    } catch (const ImportError& e) {
      EXPECT_EQ(e.file(), "bad.csv");
      EXPECT_EQ(e.line(), c.line);
      EXPECT_THAT(e.detail(), HasSubstr(c.message));
      // Without a line there is no number to look for in the full message.
      if (c.line) {
        EXPECT_THAT(e.what(), HasSubstr("bad.csv:" + std::to_string(c.line) + ": "));
      }
    }
  }
}

TEST(Csv, ImportsFilesAndChoosesTheReaderByExtension) {
  // The upper-case extension checks that the choice of reader ignores case.
  auto p = importtest::Write("table.CSV", "Time (s),ABP (mmHg)\n0,1\n0.5,2\n");
  Recording rec = ImportFile(p);
  ASSERT_EQ(rec.records.size(), 1u);
  EXPECT_THAT(rec.records[0].channels[0].samples, ElementsAre(1, 2));
  EXPECT_EQ(ListSignals(p).at(0).title, L"ABP");
  try {
    ImportCsv(importtest::Dir() / "none.csv");
    ADD_FAILURE();
  } catch (const ImportError& e) {
    // A file that cannot be opened is named without a line number.
    EXPECT_THAT(e.what(), HasSubstr("none.csv: cannot open"));
  }
}

}  // namespace
