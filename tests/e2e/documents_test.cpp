// The quellmar commands that make documents: sampling from the simulated device in virtual
// time and opening recordings through the importer, with the host tests' fixture module (whose
// document follows the recording) and with the real module.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/test_env.h"

namespace {

using e2etest::Has;
using e2etest::Quellmar;
using Result = e2etest::CommandResult;

// Returns the path, so a call can stand inside a command line. The temporary stream closes at the
// end of its statement, so the file is complete before a command reads it; an existing file is
// replaced.
std::string Write(const std::string& name, const std::string& bytes) {
  std::string path = testenv::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// A WFDB record of two signals at 100 Hz, 4 frames, storage format 16.
std::string SmallWfdb() {
  // The values alternate ABP and ECG, one pair per frame. Divided by the gains in the header, 10
  // per mmHg and 100 per mV, the first frame 100, -20 is 10 mmHg and -0.2 mV.
  const std::vector<int16_t> frames = {100, -20, 120, -10, 140, 0, 160, 10};
  std::string dat;
  for (int16_t v : frames) {
    // Format 16 stores the low byte first. The unsigned copy gives a defined bit pattern for
    // negative values: -20 becomes 0xFFEC and is written as EC FF.
    auto u = static_cast<uint16_t>(v);
    dat.push_back(static_cast<char>(u & 0xFF));
    dat.push_back(static_cast<char>(u >> 8));
  }
  Write("small.dat", dat);
  // The header names small.dat without a folder, so both files have to lie in the same one.
  return Write("small.hea",
               "small 2 100 4\n"
               "small.dat 16 10/mmHg 0 0 0 0 0 ABP\n"
               "small.dat 16 100/mV 0 0 0 0 0 ECG\n");
}

TEST(DocumentCommands, SampleFillsADocumentTheModuleFollows) {
  // 2 s at 500 Hz give the 1000 samples, and the order of the --kind list sets the channel
  // numbers.
  Result r = Quellmar(std::string("--module ") + FIXTURE_MODULE + " sample --seconds 2 --rate 500 --kind arterial,ecg");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* want : {"document opened: Fixture Document \"Document 1\"",
                           "sampled: 1000 samples per channel at 500 Hz (2 s)",
                           "recording \"Document 1\": 1 record, 2 channels",
                           "record 0: 1000 samples at 500 Hz from 0.000 s",
                           "channel 0 \"Arterial Pressure\" (mmHg): 1000 samples",
                           "channel 1 \"ECG\" (mV): 1000 samples"})
    EXPECT_TRUE(Has(r, want)) << want << "\n" << r.out;
  EXPECT_FALSE(Has(r, "audit:")) << r.out;

  // The real module; a second sample goes into a second document.
  r = Quellmar(std::string("--module ") + PRESSORA_MODULE + " sample --seconds 1 sample --seconds 0.5 --rate 2000");
  EXPECT_EQ(r.status, 0) << r.out;
  // Neither command gives --kind, so three channels are the default set; the first has no --rate
  // either, so 1000 samples in 1 s show the default rate.
  EXPECT_TRUE(Has(r, "sampled: 1000 samples per channel at 1000 Hz (1 s)")) << r.out;
  EXPECT_TRUE(Has(r, "recording \"Document 2\": 1 record, 3 channels")) << r.out;
  EXPECT_FALSE(Has(r, "audit:")) << r.out;
}

TEST(DocumentCommands, OpenImportsTheChosenSignals) {
  const std::string hea = SmallWfdb();
  // Signals are chosen by title or by number counted from 1, and the list order becomes the
  // channel order: ECG,1 puts the file's second signal on channel 0 and its first on channel 1.
  // The expected means follow from the frames: (-20 - 10 + 0 + 10) / 4 / 100 = -0.05 mV and (100 +
  // 120 + 140 + 160) / 4 / 10 = 13 mmHg.
  Result r = Quellmar(std::string("--module ") + FIXTURE_MODULE + " open " + hea + " --signals ECG,1");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* want : {"document opened: Fixture Document \"small\"", "recording \"small\": 1 record, 2 channels",
                           "record 0: 4 samples at 100 Hz from 0.000 s",
                           "channel 0 \"ECG\" (mV): 4 samples, -0.200 to 0.100, mean -0.050",
                           "channel 1 \"ABP\" (mmHg): 4 samples, 10.000 to 16.000, mean 13.000"})
    EXPECT_TRUE(Has(r, want)) << want << "\n" << r.out;
  EXPECT_FALSE(Has(r, "audit:")) << r.out;

  // The 0.004 s step of the time column gives the expected 250 Hz, and the unit comes from the
  // brackets in the column title.
  const std::string csv = Write("table.csv", "Time (s),Pressure (mmHg)\n0,80\n0.004,82\n0.008,84\n");
  r = Quellmar(std::string("--module ") + PRESSORA_MODULE + " open " + csv);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r, "record 0: 3 samples at 250 Hz")) << r.out;
  EXPECT_TRUE(Has(r, "channel 0 \"Pressure\" (mmHg): 3 samples, 80.000 to 84.000")) << r.out;
}

TEST(DocumentCommands, BadFilesAndValuesAreReported) {
  struct Case {
    std::string args;
    int status;
    const char* says;
  } cases[] = {
      {"open " + testenv::TempDir() + "/missing.hea", 1, "quellmar: open: "},
      {"open " + Write("bad.hea", "bad 1 100\nbad.dat 16x\n"), 1, "bad.hea:2: signal line"},
      {"open " + SmallWfdb() + " --signals PAP", 1, "PAP"},
      {"open " + SmallWfdb() + " --signals 1,,2", 2, "bad signal list 1,,2"},
      {"open", 2, "open needs a file"},
      {"sample --seconds -1", 2, "bad value for --seconds: -1"},
      {"sample --rate abc", 2, "bad value for --rate: abc"},
      {"sample --kind arterial,arterial", 2, "bad value for --kind"},
      {"sample --kind heart", 2, "bad value for --kind: heart"},
      {"sample --seconds", 2, "--seconds needs a number"},
      {"sample --rate 50", 2, "--rate must lie between 100 and 10000"},
      {"sample --seconds 1e12", 2, "--seconds at this rate must give between 1 and"},
  };
  for (auto& c : cases) {
    Result r = Quellmar(std::string("--module ") + FIXTURE_MODULE + " " + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    EXPECT_TRUE(Has(r, c.says)) << c.args << "\n" << r.out;
    // The audit line must stay absent after failing commands too, not only after successful ones.
    EXPECT_FALSE(Has(r, "audit:")) << c.args << "\n" << r.out;
  }
}

TEST(DocumentCommands, OpensARealRecording) {
  REQUIRE_RECORDINGS();
  Result r = Quellmar(std::string("--module ") + PRESSORA_MODULE + " open " + testenv::DataDir() +
                 "/ventricular/prime_lv.hea --signals LVP");
  EXPECT_EQ(r.status, 0) << r.out;
  // Picking LVP alone must leave out the record's other signals, hence a single channel.
  EXPECT_TRUE(Has(r, "recording \"prime_lv\": 1 record, 1 channel")) << r.out;
  EXPECT_TRUE(Has(r, "channel 0 \"LVP\" (mmHg)")) << r.out;
  EXPECT_FALSE(Has(r, "audit:")) << r.out;
}

}  // namespace
