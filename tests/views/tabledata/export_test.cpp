// The tab-separated text export over a stand-in document: the bytes of a whole file, the
// progress it reports, and that a cancelled or failed export leaves the chosen file alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/test_env.h"
#include "tabledata_support.h"

namespace {

using namespace tabledatatest;
using Pressora::CycleGroup;

// Three groups, columns TimeDate, Max Pressure, Heart Rate and the three fixed ones.
void ThreeGroups(DocState& doc) {
  // Clearing the flags first makes the set of columns independent of the settings' defaults.
  for (bool& f : doc.settings.tableColumns) f = false;
  doc.settings.tableColumns[0] = true;
  doc.settings.tableColumns[4] = true;
  // The first two numbers are the record and the group's place within it, which choose the events
  // below. The last is the first cycle counted from 0, so 1, 2 and 4 appear as 2, 3 and 5 in the
  // First Cycle column.
  doc.groups = {CycleGroup{0, 0, 10, 1}, CycleGroup{0, 1, 900, 2}, CycleGroup{1, 0, 5, 4}};
  doc.events[{0, 0}] = {{120.0, 1}, {118.25, 1}};
  // Two kinds of missing value: a NaN with one cycle used shows as a space, while 80 with no
  // cycles used shows as an empty cell. Both occur in the third group, and neither enters the
  // summary.
  doc.events[{1, 0}] = {{std::numeric_limits<double>::quiet_NaN(), 1}};
  doc.events[{0, 4}] = {{72.0, 1}, {75.0, 1}};
  doc.events[{1, 4}] = {{80.0, 0}};
  doc.units = {{0, L"mmHg"}, {4, L"BPM"}};
}

const char* const kMainLines =
    "\tTimeDate\tMax Pressure (mmHg)\tHeart Rate (BPM)\tFirst Cycle\tLast Cycle\tUsed\r\n"
    "1\tt1\t120.000\t72.0000\t2\t2\t1\r\n"
    "2\tt2\t118.250\t75.0000\t3\t3\t1\r\n"
    "3\tt4\t \t\t5\t5\t1\r\n";
// The third row has no usable measurement, so Avg is (120 + 118.25) / 2 = 119.125 and (72 + 75) /
// 2 = 73.5, each with a Count of 2. The columns that are not measurements have only a Count, which
// is 3.
const char* const kSummaryLines =
    "\r\n"
    "\tTimeDate\tMax Pressure (mmHg)\tHeart Rate (BPM)\tFirst Cycle\tLast Cycle\tUsed\r\n"
    "Avg\t\t119.125\t73.5000\t\t\t\r\n"
    "Min\t\t118.250\t72.0000\t\t\t\r\n"
    "Max\t\t120.000\t75.0000\t\t\t\r\n"
    "Count\t3\t2\t2\t3\t3\t3\r\n";

// A folder of the running test's own (the tests of this program may run in one process).
std::string Folder() {
  // current_test_info() is null when no test is running, so this may be called only from inside a
  // test.
  const std::string folder =
      testenv::TempDir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // Does nothing when the folder exists, so a test may call Folder() as often as it likes.
  std::filesystem::create_directories(folder);
  return folder;
}

// The files in the test's folder.
std::vector<std::string> Files() {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  const std::wstring pattern = Wide(Folder()) + L"/*";
  HANDLE h = FindFirstFileW(pattern.c_str(), &found);
  // A failed search gives an empty list, the same as a folder without files.
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name;
    for (const WCHAR* p = found.cFileName; *p; ++p) name.push_back(static_cast<char>(*p));
    // The names come in the order the search finds them, unsorted, so a test expecting several
    // files would have to sort them first.
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return names;
}

TEST(TextExport, WritesEveryRowThenAnEmptyLineAndTheSummary) {
  DocState doc;
  ThreeGroups(doc);
  FakeProgress progress(-1);
  doc.progress = &progress;
  Table t(&doc);
  t.Columns();
  t->ComputeSummary();
  const std::string path = Folder() + "/table.txt";
  ASSERT_EQ(t->ExportText(Wide(path).c_str()), S_OK);
  EXPECT_EQ(ReadFile(path), std::string(kMainLines) + kSummaryLines);
  EXPECT_EQ(Files(), std::vector<std::string>{"table.txt"});  // no temporary file left
  EXPECT_EQ(doc.progressCaptions, std::vector<std::string>{"Exporting Table View"});
  // Nine steps: the four main lines, then five for the summary, whose empty line and header do not
  // count separately. Each position is the step times 100 / 9, cut to a whole number: 5 * 100 / 9
  // gives 55.
  EXPECT_EQ(progress.positions, (std::vector<LONG>{11, 22, 33, 44, 55, 66, 77, 88, 100}));
  EXPECT_EQ(progress.texts.front(), "11 %");
  EXPECT_EQ(progress.texts.back(), "100 %");
  // Back at zero, so the export has released the indicator as often as it took a reference.
  EXPECT_EQ(progress.refs, 0u);
}

TEST(TextExport, WithoutTheSummaryOnlyTheMainRowsAreWritten) {
  DocState doc;
  ThreeGroups(doc);
  doc.settings.showSummary = false;
  FakeProgress progress(-1);
  doc.progress = &progress;
  Table t(&doc);
  const std::string path = Folder() + "/main.txt";
  ASSERT_EQ(t->ExportText(Wide(path).c_str()), S_OK);
  EXPECT_EQ(ReadFile(path), kMainLines);
  // Without the summary there are only four steps, the header and three rows.
  EXPECT_EQ(progress.positions, (std::vector<LONG>{25, 50, 75, 100}));
}

TEST(TextExport, CharactersBeyondLatin1BecomeQuestionMarksAndNothingIsCut) {
  DocState doc;
  ThreeGroups(doc);
  doc.settings.showSummary = false;
  doc.units = {{0, L"\xB5m\x2126"}, {4, L"\x1F493/min"}};
  FakeProgress progress(-1);
  doc.progress = &progress;
  Table t(&doc);
  const std::string path = Folder() + "/units.txt";
  ASSERT_EQ(t->ExportText(Wide(path).c_str()), S_OK);
  const std::string bytes = ReadFile(path);
  EXPECT_EQ(bytes.substr(0, bytes.find('\r')),
            "\tTimeDate\tMax Pressure (\xB5m?)\tHeart Rate (?/min)\tFirst Cycle\tLast Cycle\tUsed");
  // "µm?" is one byte shorter than "mmHg" and "?/min" two longer than "BPM", which makes one byte
  // more in all.
  EXPECT_EQ(bytes.size(), std::string(kMainLines).size() + 1);  // "µm?" for "mmHg", "?/min" for "BPM"
}

TEST(TextExport, ACancelledExportLeavesTheChosenFileAsItWas) {
  for (const std::string& existing : {std::string("old contents\n"), std::string()}) {
    DocState doc;
    ThreeGroups(doc);
    // The indicator cancels at the first position that reaches 40, which is 44, the fourth step.
    // By then the header and all three rows are done, and still none of it may show in the chosen
    // file.
    FakeProgress progress(40);
    doc.progress = &progress;
    Table t(&doc);
    const std::string path = Folder() + "/keep.txt";
    if (!existing.empty()) WriteFile(path, existing);
    // S_FALSE counts as a success for SUCCEEDED, so a caller has to compare with S_OK to know that
    // the file was written.
    EXPECT_EQ(t->ExportText(Wide(path).c_str()), S_FALSE);
    EXPECT_EQ(progress.positions, (std::vector<LONG>{11, 22, 33, 44}));
    if (existing.empty())
      EXPECT_TRUE(Files().empty());
    else
      EXPECT_EQ(ReadFile(path), existing);
    EXPECT_EQ(Files().size(), existing.empty() ? 0u : 1u);
    // Both passes use the same folder, so the file has to go before the second pass, which starts
    // without one.
    remove(path.c_str());
  }
}

TEST(TextExport, WithoutAProgressIndicatorTheExportStopsAfterTheFirstLine) {
  DocState doc;
  ThreeGroups(doc);
  Table t(&doc);
  const std::string path = Folder() + "/none.txt";
  WriteFile(path, "before");
  EXPECT_EQ(t->ExportText(Wide(path).c_str()), S_FALSE);
  EXPECT_EQ(ReadFile(path), "before");
  EXPECT_EQ(Files(), std::vector<std::string>{"none.txt"});
}

TEST(TextExport, AFileThatCannotBeMadeOrPutInPlaceIsReportedAndLeavesNothing) {
  DocState doc;
  ThreeGroups(doc);
  FakeProgress progress(-1);
  doc.progress = &progress;
  Table t(&doc);
  // A folder that does not exist: the file cannot be opened.
  const std::string missing = Folder() + "/no/such/folder/t.txt";
  HRESULT hr = t->ExportText(Wide(missing).c_str());
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  // No position was reported, so the failure came before the first line was counted.
  EXPECT_TRUE(progress.positions.empty());
  EXPECT_EQ(t->ExportText(L""), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  // A folder in the way of the chosen name: written, but it cannot replace the folder.
  const std::string folder = Folder() + "/taken";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  hr = t->ExportText(Wide(folder).c_str());
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  // Only the folder is left, so the finished temporary file was removed after it could not take
  // the folder's place.
  EXPECT_EQ(Files(), std::vector<std::string>{"taken"});
  struct stat st {};
  EXPECT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
