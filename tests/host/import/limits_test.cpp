// What an import hands out can be analysed and saved: sampling rates, channel counts and text
// sizes beyond the document's limits are refused at import, naming the field; special files are
// refused without waiting on them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "import/csv_import.h"
#include "import/import.h"
#include "import/source.h"
#include "import/wfdb_import.h"
#include "support/test_env.h"

namespace {

using namespace quellmar::import;

// The message of the import's refusal ("" when it was accepted).
template <class F>
std::string Refusal(F import) {
  // Only ImportError counts as a refusal. Anything else thrown passes through to the test
  // framework, which reports it as a failure of the test.
  try {
    import();
  } catch (const ImportError& e) {
    return e.what();
  }
  return "";
}

std::string Csv(const std::string& header, const std::string& rows) { return header + "\n" + rows; }

TEST(ImportLimits, CsvTimeStepsOutsideTheSamplingRatesAreRefusedAtTheTimeColumn) {
  struct Case {
    const char* rows;
    bool accepted;
  };
  // The rate is one over the time step: 1e-9 s is 1e9 Hz and 2000 s is 0.0005 Hz, both refused,
  // while 1e-7 s (1e7 Hz) and 999 s (just above 0.001 Hz) are taken.
  for (const Case& c : {Case{"0,80\n1e300,80\n2e300,81\n", false}, Case{"0,80\n1e-9,80\n2e-9,81\n", false},
                        Case{"0,80\n2000,80\n4000,81\n", false}, Case{"0,80\n999,80\n1998,81\n", true},
                        Case{"0,80\n1e-7,80\n2e-7,81\n", true}, Case{"0,80\n0.008,80\n0.016,81\n", true}}) {
    const std::string why = Refusal([&] { ParseCsv(Csv("Time (s),ABP (mmHg)", c.rows), "h.csv", {}); });
    if (c.accepted) {
      EXPECT_EQ(why, "") << c.rows;
    } else {
      // rfind with position 0 can match only at the start, so this checks that the message begins
      // with the file name and line.
      EXPECT_EQ(why.rfind("h.csv:2: ", 0), 0u) << why;
      EXPECT_NE(why.find("sampling rates"), std::string::npos) << why;
    }
  }
}

TEST(ImportLimits, WfdbFrequenciesOutsideTheSamplingRatesAreRefusedAtTheRecordLine) {
  for (const char* frequency : {"1e-300", "0.0005", "2e7", "1e308"}) {
    MemorySource files;
    files.Add("r.hea", std::string("r 1 ") + frequency + " 4\nr.dat 16 200 16 0 0 0 0 P\n");
    // Four format-16 samples take 8 bytes, so the file is long enough and the frequency is the one
    // thing left to refuse.
    files.Add("r.dat", std::string(8, '\0'));
    const std::string why = Refusal([&] { ImportWfdbFrom(files, "r.hea", {}); });
    EXPECT_EQ(why.rfind("r.hea:1: ", 0), 0u) << frequency << ": " << why;
    EXPECT_NE(why.find("sampling"), std::string::npos) << frequency << ": " << why;
  }
  // The same record at 0.001 Hz is taken, which puts the lower limit between 0.0005 and 0.001 Hz.
  MemorySource files;
  files.Add("r.hea", "r 1 0.001 4\nr.dat 16 200 16 0 0 0 0 P\n");
  files.Add("r.dat", std::string(8, '\0'));
  EXPECT_EQ(Refusal([&] { ImportWfdbFrom(files, "r.hea", {}); }), "");
}

TEST(ImportLimits, MoreChannelsThanADocumentHoldsAreRefused) {
  // Both sides of the limit are tried. The time column comes on top and is not counted as a
  // channel.
  for (size_t columns : {kMaxChannels, kMaxChannels + 1}) {
    std::string header = "Time (s)", row0 = "0", row1 = "1";
    for (size_t i = 0; i < columns; ++i) {
      header += ",S" + std::to_string(i);
      row0 += ",1";
      row1 += ",2";
    }
    const std::string why = Refusal([&] { ParseCsv(Csv(header, row0 + "\n" + row1 + "\n"), "wide.csv", {}); });
    if (columns == kMaxChannels) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(std::to_string(columns) + " signals"), std::string::npos) << why;
      EXPECT_EQ(why.rfind("wide.csv:1: ", 0), 0u) << why;
    }
  }
}

TEST(ImportLimits, TitlesAndUnitsLongerThanADocumentHoldsAreRefusedNamingTheSignal) {
  // One byte over the limit and exactly at it; the letters are ASCII, so characters and bytes
  // agree.
  const std::string longText(kMaxTextBytes + 1, 'x'), fits(kMaxTextBytes, 'y');
  struct Case {
    std::string header;
    const char* rows;
    const char* refusal;  // nullptr: accepted
  };
  // Signals are numbered from 1 without the time column, so column B is signal 2. The last case
  // shows that a unit of exactly the limit is still taken.
  for (const Case& c : {Case{"Time (s),A,B " + longText, "0,1,2\n1,1,2\n", "the title of signal 2"},
                        Case{"Time (s),A (" + longText + ")", "0,1\n1,1\n", "the unit of signal 1"},
                        Case{"Time (s),A (" + fits + ")", "0,1\n1,1\n", nullptr}}) {
    const std::string why = Refusal([&] { ParseCsv(Csv(c.header, c.rows), "t.csv", {}); });
    if (c.refusal) {
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why.substr(0, 200);
    } else {
      EXPECT_EQ(why, "");
    }
  }
}

// The header row tells the channels a table makes: beyond the limits it is refused there,
// before its rows are read (here rows that would fail on their own).
TEST(ImportLimits, CsvChannelsBeyondTheLimitsAreRefusedAtTheHeaderRowBeforeAnyRow) {
  // The loop runs up to and including kMaxChannels, which makes one signal column too many.
  std::string wide = "Time (s)";
  for (size_t i = 0; i <= kMaxChannels; ++i) wide += ",S" + std::to_string(i);
  struct Case {
    std::string header;
    Selection selection;
    const char* refusal;  // nullptr: the rows' own fault
  };
  // The limits apply to the chosen channels, numbered in the order of choice: with B chosen first,
  // its long unit belongs to signal 1. Choosing one column of the 4097 passes the header check, so
  // the error then comes from row 2.
  for (const Case& c : {Case{wide, {}, "4097 signals are more than the 4096 channels"},
                        Case{"Time (s),A,B (" + std::string(kMaxTextBytes + 1, 'u') + ")", {}, "the unit of signal 2"},
                        Case{"Time (s),A,B (" + std::string(kMaxTextBytes + 1, 'u') + ")",
                             {SignalSelector::ByNumber(2), SignalSelector::ByNumber(1)}, "the unit of signal 1"},
                        Case{wide, {SignalSelector::ByNumber(4097)}, nullptr}}) {
    const std::string why = Refusal([&] { ParseCsv(Csv(c.header, "0,x\n1,y\n"), "w.csv", c.selection); });
    if (c.refusal) {
      EXPECT_EQ(why.rfind("w.csv:1: ", 0), 0u) << why.substr(0, 200);
      EXPECT_NE(why.find(c.refusal), std::string::npos) << why.substr(0, 200);
    } else {
      EXPECT_EQ(why.rfind("w.csv:2: ", 0), 0u) << why.substr(0, 200);
    }
  }
}

// A table whose times lie beyond what a document can represent (more than 1e12 s from 1970, its
// first row's or its last's) is refused at the import, the time named; the limit itself is taken.
TEST(ImportLimits, CsvTimesBeyondWhatADocumentRepresentsAreRefused) {
  // The last row's time counts with one step added: 1000000000000 plus the 1 s step gives the
  // refused 1000000000001, though no row holds that value. In the accepted table 999999999999 plus
  // 1 s lands exactly on 1e12.
  struct Case {
    const char* rows;
    const char* says;  // "": accepted
  } cases[] = {
      {"2e12,1\n2000000000001,2\n", "the time 2e+12 s is beyond the 1e+12 s"},
      {"-2e12,1\n-1999999999999,2\n", "the time -2e+12 s is beyond the 1e+12 s"},
      {"999999999999,1\n1000000000000,2\n", "the time 1000000000001 s is beyond"},
      {"999999999998,1\n999999999999,2\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    const std::string why = Refusal([&] { ParseCsv(Csv("Time (s),x", c.rows), "t.csv", {}); });
    if (*c.says == 0) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.says), std::string::npos) << why;
      EXPECT_NE(why.find("t.csv"), std::string::npos) << why;
    }
  }
}

TEST(ImportLimits, AFifoIsRefusedWithinASecond) {
  // Opening a FIFO for reading normally waits until a writer opens it, and none ever does here. An
  // import that opened the path before checking its type would hang.
  for (const char* name : {"signal.csv", "signal.hea"}) {
    const std::string path = testenv::TempDir() + "/" + name;
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The promise is shared with a detached thread because a hanging import could not be joined.
    // The thread holds its own copies of the pointer and the path, so it may outlive this loop
    // pass without touching dead locals.
    auto done = std::make_shared<std::promise<std::string>>();
    auto answer = done->get_future();
    std::thread([done, path] { done->set_value(Refusal([&] { ImportFile(path, {}); })); }).detach();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(1)), std::future_status::ready) << name << " blocks";
    EXPECT_NE(answer.get().find("not a regular file"), std::string::npos) << name;
  }
}

}  // namespace
