// The command line's "view table" on the real recordings: the table written as tab-separated
// text and as CSV through the view's Export button, copied to the Tabulon and the worksheet
// saved, the picture and the print; bad options are usage errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/test_env.h"

namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t next; (next = text.find(end, at)) != std::string::npos; at = next + end.size())
    lines.push_back(text.substr(at, next - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

struct Recording {
  const char* name;
  const char* open;
  size_t minimumRows;
};

class TableExports : public ::testing::TestWithParam<Recording> {};

// Both exports of one analysed recording: the CSV is the text export with "," for the tabs and
// a lone line feed for the empty line before the summary, ISO 8859-1 without a byte-order mark;
// the worksheet holds the header line and every row of both tables.
TEST_P(TableExports, TextCsvAndTabulon) {
  REQUIRE_RECORDINGS();
  const Recording& rec = GetParam();
  const std::string dir = testenv::TempDir();
  const std::string txt = dir + "/t.txt", csv = dir + "/t.csv", sheet = dir + "/sheet.csv";
  auto r = e2etest::QuellmarOnModule("open " + testenv::DataDir() + rec.open + " message BP_Analyze view table --export " +
                                     txt + " --tabulon " + sheet + " view table --export " + csv + " --capture " + dir +
                                     "/t.png --print " + dir + "/t.pdf");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const std::string& line : {"view exported: " + txt, "view exported: " + csv, "view copied to the Tabulon: " + sheet,
                                  "view picture: " + dir + "/t.png", "view printed: " + dir + "/t.pdf"})
    EXPECT_TRUE(r.Has(line)) << line << "\n" << r.out;

  const std::string text = ReadBytes(txt);
  const std::string comma = ReadBytes(csv);
  ASSERT_FALSE(comma.empty());
  EXPECT_NE(comma.substr(0, 3), "\xEF\xBB\xBF");
  // The text export has "\r\n" as its empty line, the CSV a single "\n".
  const size_t gap = text.find("\r\n\r\n");
  ASSERT_NE(gap, std::string::npos);
  std::string expected = text.substr(0, gap + 2) + "\n" + text.substr(gap + 4);
  for (char& c : expected)
    if (c == '\t') c = ',';
  EXPECT_EQ(comma, expected);

  const std::vector<std::string> lines = Lines(text.substr(0, gap + 2), "\r\n");
  EXPECT_GE(lines.size(), rec.minimumRows + 1);
  EXPECT_EQ(lines[0].substr(0, 9), "\tTimeDate");
  for (const std::string& line : lines) EXPECT_EQ(line.find(',') , std::string::npos) << line;

  // The worksheet: an empty first row, then the main table's header line and rows, an empty
  // row, the summary's header line and its four rows.
  const std::vector<std::string> rows = Lines(ReadBytes(sheet), "\n");
  ASSERT_EQ(rows.size(), lines.size() + 7) << ReadBytes(sheet).substr(0, 400);
  std::string header = lines[0];
  for (char& c : header)
    if (c == '\t') c = ',';
  auto trimmed = [](std::string s) {
    while (!s.empty() && (s.back() == '\r')) s.pop_back();
    return s;
  };
  EXPECT_EQ(trimmed(rows[1]), header);
  EXPECT_EQ(trimmed(rows[lines.size() + 2]), header);
  EXPECT_EQ(trimmed(rows.back()).substr(0, 6), "Count,");
}

INSTANTIATE_TEST_SUITE_P(Recordings, TableExports,
                         ::testing::Values(Recording{"prime_lv", "/ventricular/prime_lv.hea --signals LVP", 54},
                                           Recording{"03700181", "/arterial/03700181.hea --signals ABP", 100}),
                         [](const auto& info) { return std::string("r") + info.param.name; });

// Options of "view table" that name the wrong kind of file are usage errors.
TEST(TableViewCommand, BadExportNamesAreUsageErrors) {
  for (const char* bad : {"view table --export x.pdf", "view table --tabulon x.txt", "view table --export"}) {
    auto r = e2etest::QuellmarOnModule(bad);
    EXPECT_NE(r.status, 0) << bad << "\n" << r.out;
  }
}

// An export into a folder that does not exist fails the command and says so.
TEST(TableViewCommand, AnExportThatCannotBeWrittenFails) {
  REQUIRE_RECORDINGS();
  auto r = e2etest::QuellmarOnModule("open " + testenv::DataDir() +
                                     "/ventricular/prime_lv.hea --signals LVP message BP_Analyze view table --export " +
                                     testenv::TempDir() + "/no/such/t.csv");
  EXPECT_NE(r.status, 0) << r.out;
  EXPECT_TRUE(r.Has("quellmar: view table:")) << r.out;
}

}  // namespace
