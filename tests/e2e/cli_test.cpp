// The quellmar command as a user runs it: the main job by default, with a recording file and
// its options; --help; usage errors and failures with their exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "support/test_env.h"

namespace {

using e2etest::Has;
using Result = e2etest::CommandResult;

Result Quellmar(const std::string& args) { return e2etest::QuellmarOnModule(args); }

// Builds a path only and creates nothing. The temporary folder is shared, so tests need different
// names to keep their outputs apart.
std::string Out(const char* name) { return (std::filesystem::path(testenv::TempDir()) / name).string(); }

TEST(QuellmarMainJob, WithoutACommandItRunsTheMainJobAndPrintsTheSummary) {
  // No --rate is given, so the expected 20000 samples in 20 s also pin the default rate of 1000
  // Hz.
  Result r = Quellmar("--output " + Out("job") + " --seconds 20");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* want : {"recording \"Document 1\": 1 record, 20000 samples per channel at 1000 Hz", "cycles: ",
                           "groups: ", "Heart Rate (BPM)", "Tau (s)", "written: "})
    EXPECT_TRUE(Has(r, want)) << want << "\n" << r.out;
  // Standard error is not a terminal here: no bar.
  EXPECT_FALSE(Has(r, "[####")) << r.out;
  for (const char* f : {"comments.csv", "channels.csv", "document.qmd"})
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(Out("job")) / f)) << f;
}

TEST(QuellmarMainJob, ARecordingFileWithItsSignalsAndAnalysisOptions) {
  REQUIRE_RECORDINGS();
  Result r = Quellmar(testenv::DataDir() + "/arterial/041s01.hea --signals ABP --pressure arterial --output " +
                      Out("041"));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r, "recording \"041s01\": 1 record, 1000 samples per channel at 125 Hz")) << r.out;
  EXPECT_TRUE(Has(r, "channel 1 as arterial pressure")) << r.out;
  EXPECT_TRUE(Has(r, "Systolic Pressure (mmHg)")) << r.out;
  // "run" names the job explicitly.
  r = Quellmar("run " + testenv::DataDir() + "/arterial/041s02.hea --signals 4 --output " + Out("041b"));
  // This run picks the signal by number where the one above used its title, and only its exit
  // status is checked.
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST(QuellmarMainJob, HelpDocumentsEveryOption) {
  Result r = Quellmar("--help");
  EXPECT_EQ(r.status, 0);
  // A new option has to be added to this list by hand; the check is only that the text occurs
  // somewhere in the help.
  for (const char* option : {"--signals", "--output", "--seconds", "--rate", "--seed", "--pressure",
                             "--min-peak-height", "--set", "--channel-calc", "--no-progress", "--module", "--answer",
                             "--cancel-progress", "--language", "--help", "Exit status"})
    EXPECT_TRUE(Has(r, option)) << option;
}

TEST(QuellmarMainJob, UsageErrorsAndFailuresExitNonZeroWithAMessage) {
  struct Case {
    std::string args;
    int status;
    std::string message;
  };
  const std::string blocker = Out("blocker");
  // A regular file stands where the output folder should go, so making the folder fails even for a
  // user with full rights.
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_TRUE(f);
  std::fclose(f);
  // Inputs that are no files: a folder and a FIFO, each named for what it is.
  const std::string folder = Out("folder.hea"), fifo = Out("fifo.hea");
  std::filesystem::create_directories(folder);
  // mkfifo fails when the name exists, so a FIFO left by an earlier run is removed first;
  // create_directories accepts an existing folder.
  std::filesystem::remove(fifo);
  // Opening a FIFO for reading normally blocks until a writer appears, so the command has to see
  // what it is before opening it, or this test would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Status 2 marks a command line that is refused as written, such as --rate 5 below the minimum
  // of 100; status 1 marks one that is well formed but fails on a file or folder. The --online row
  // needs no recordings, as it is refused for combining the option with a file.
  const Case cases[] = {
      {"--pressure aortic", 2, "bad pressure type aortic"},
      {"--seconds -1", 2, "bad value for --seconds: -1"},
      {"--min-peak-height x", 2, "bad value for --min-peak-height: x"},
      {"--signals ABP", 2, "--signals needs a recording FILE"},
      {"--online " + testenv::DataDir() + "/arterial/041s01.hea", 2, "--online samples from the device"},
      {"--output " + Out("o") + " list", 2, "cannot be combined with commands"},
      {"--frobnicate", 2, "unknown option --frobnicate"},
      {"/no/such/record.hea", 1, "no recording file /no/such/record.hea"},
      {folder, 1, folder + " is a folder, not a recording file"},
      {fifo, 1, fifo + " is a FIFO, not a recording file"},
      {"--output " + blocker, 1, "cannot make the output folder"},
      {"--output ''", 2, "--output needs a folder (the name is empty)"},
      {"--rate 5 --output " + Out("r5"), 2, "--rate must lie between 100 and 10000"},
      {"frobnicate", 2, "unknown command frobnicate"},
  };
  for (const Case& c : cases) {
    Result r = Quellmar(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_TRUE(Has(r, c.message)) << c.args << "\n" << r.out;
  }
}

}  // namespace
