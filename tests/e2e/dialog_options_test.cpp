// The main job's options through the module's dialogs, filled in by automation as a user would:
// refusals end the job with the dialog's own message and status 2; options typed into the dialog
// give the same results as the same options given by their own flags, on every recording; the
// dialog command writes a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_support.h"
#include "support/test_env.h"

namespace {

using e2etest::Has;
using Result = e2etest::CommandResult;
namespace fs = std::filesystem;

Result Quellmar(const std::string& args) { return e2etest::QuellmarOnModule(args); }
std::string Out(const std::string& name) { return (fs::path(testenv::TempDir()) / name).string(); }
// Reads the whole file in binary mode, bytes unchanged. A file that cannot be opened gives an
// empty string, so a caller has to rule that out itself.
std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The range rows go past a limit on either side: 0 is below 1 to 1000, 20000 is above 0 to 10000,
// and 1e-9 falls just under the lower bound 1.00001e-09.
TEST(QuellmarDialogOptions, RefusalsEndTheJobWithTheDialogsMessage) {
  // 0x79 equals 121 in hexadecimal and the field shows 121, yet the row expects a refusal, so an
  // equal value is not enough. The text of 80000 digits is cut to 32767 by the field, and the
  // message shortens both texts to their first and last 40 characters with the full length behind
  // them.
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"--set \"Cycles to average=0\"", "quellmar: Settings: Cycles to average: Value must be in the range 1 to 1000."},
      {"--set \"Minimum period=20000\"", "quellmar: Settings: Minimum period: Value must be in the range 0 to 10000."},
      {"--min-peak-height 5000", "quellmar: Settings: Minimum peak height: Value must be in the range 1.00001e-09 to"},
      {"--min-peak-height 1e-9", "quellmar: Settings: Minimum peak height: Value must be in the range 1.00001e-09 to"},
      {"--set \"Colour=red\"", "quellmar: Settings: the dialog has no control labelled \"Colour\""},
      {"--set \"Pressure signal=Venous\"", "\"Pressure signal\": no choice \"Venous\" (choices: Ventricular, Arterial)"},
      {"--set \"Cycles to average=1.5\"", "\"Cycles to average\": the field does not take \"1.5\""},
      // Texts the field reads only in part end as another value once it is left: the job stops.
      {"--set \"Minimum peak height=121abc\"",
       "quellmar: Settings: \"Minimum peak height\": the field does not take \"121abc\" (it shows \"121\")"},
      {"--set \"Minimum peak height=0x79\"", "\"Minimum peak height\": the field does not take \"0x79\" (it shows \"121\")"},
      {"--set \"Minimum peak height=121,5\"", "\"Minimum peak height\": the field does not take \"121,5\" (it shows \"121\")"},
      {"--set \"Minimum period=20 parsecs\"", "\"Minimum period\": the field does not take \"20 parsecs\""},
      // Longer than the field holds (typed as a user types it, however long).
      {"--set \"Minimum peak height=" + std::string(80000, '1') + "\"",
       "\"Minimum peak height\": the field does not take \"" + std::string(40, '1') + "..." + std::string(40, '1') +
           "\" (80000 characters) (it shows \"" + std::string(40, '1') + "..." + std::string(40, '1') +
           "\" (32767 characters))"},
      {"--pressure arterial --set \"Fit range ends after=3\"", "\"Fit range ends after\": the control is not available"},
      {"--set \"Find from ECG signal on channel=Ventricular Pressure\"",
       "quellmar: Settings: The channel selected for the ECG signal must\nnot be the same as the data source channel."},
      {"--channel-calc \"Decimal places=9\"",
       "quellmar: channel calculation: The number of decimal places is not in the range 0 to 6."},
      {"--channel-calc \"Set scale manually=on\" --channel-calc From=5 --channel-calc to=5",
       "quellmar: channel calculation: The From and to values of the scale must not be equal."},
  };
  // The number gives each case an output folder of its own, so files left by one run cannot be
  // taken for another's.
  int n = 0;
  for (const auto& c : cases) {
    Result r = Quellmar("--seconds 10 --output " + Out("refused" + std::to_string(n++)) + " " + c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
    EXPECT_TRUE(Has(r, c.message)) << c.args << "\n" << r.out;
  }
  // A usage error names the form.
  Result r = Quellmar("--set nolabel");
  // Without an equals sign the text cannot be split into a label and a value.
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Has(r, "--set needs LABEL=VALUE: nolabel")) << r.out;
}

// The job's two result files.
std::string Results(const std::string& folder) {
  // The separator marks where one file ends, so text that moved from the end of the first to the
  // start of the second still counts as a difference.
  return Read(fs::path(folder) / "comments.csv") + "\n---\n" + Read(fs::path(folder) / "channels.csv");
}

// Runs each row twice and compares the result files as exact text. The first row gives no flags at
// all, so it also checks that 20, 1, 0 ms and 5 typed into the dialog equal the ventricular
// defaults. The arterial rows reach the pressure type by two labels, Arterial=on and Pressure
// signal=Arterial.
TEST(QuellmarDialogOptions, TheSameOptionsGiveTheSameResultsOnEveryRecording) {
  REQUIRE_RECORDINGS();
  const struct {
    const char* file;
    const char* signals;
    const char* flags;     // the options by their own flags
    const char* typed;     // the same typed into the dialog, with the defaults spelt out
  } cases[] = {
      {"ventricular/prime_lv.hea", "LVP,ECG II", "",
       "--set \"Pressure signal=Ventricular\" --set \"Minimum peak height=20\" --set \"Cycles to average=1\" "
       "--set \"Minimum period=0 ms\" --set \"Fit range ends after=5\""},
      {"arterial/041s01.hea", "ABP", "--pressure arterial",
       "--set \"Arterial=on\" --set \"Minimum height=5\" --set \"Minimum period=0\""},
      {"arterial/041s02.hea", "ABP", "--pressure arterial", "--set \"Pressure signal=Arterial\""},
      {"arterial/03700181.hea", "ABP", "--pressure arterial --min-peak-height 8",
       "--set \"Pressure signal=Arterial\" --set \"Minimum peak height=8\""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The quotes keep signal titles with a space, such as ECG II, in one argument.
    const std::string base = testenv::DataDir() + "/" + c.file + " --signals \"" + c.signals + "\" ";
    const std::string a = Out("flags" + std::to_string(n)), b = Out("typed" + std::to_string(n));
    ++n;
    Result ra = Quellmar(base + c.flags + " --output " + a);
    Result rb = Quellmar(base + c.typed + " --output " + b);
    // Both runs must succeed before the comparison: result files missing on both sides would read
    // as empty and compare equal.
    ASSERT_EQ(ra.status, 0) << c.file << "\n" << ra.out;
    ASSERT_EQ(rb.status, 0) << c.file << "\n" << rb.out;
    EXPECT_EQ(Results(a), Results(b)) << c.file;
  }
}

TEST(QuellmarDialogOptions, TheDialogCommandWritesItsPicture) {
  REQUIRE_RECORDINGS();
  // The dialog command works on the document opened earlier on the same command line, so open has
  // to come first.
  const std::string open = "open " + testenv::DataDir() + "/ventricular/prime_lv.hea --signals \"LVP,ECG II\" ";
  for (const char* name : {"settings", "table-options", "channel-calc"}) {
    const std::string png = Out(std::string(name) + ".png");
    Result r = Quellmar(open + "dialog " + name + " --capture " + png);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string bytes = Read(png);
    // A PNG signature is 8 bytes long, with the letters PNG from index 1. Stopping here on a
    // shorter file also keeps substr from throwing on an empty one.
    ASSERT_GT(bytes.size(), 8u) << name;
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << name;
    EXPECT_FALSE(fs::exists(png + ".tmp"));
  }
  Result r = Quellmar(open + "dialog bogus");
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(Has(r, "unknown dialog (settings, table-options or channel-calc)")) << r.out;
  r = Quellmar(open + "dialog settings --capture x.jpg");
  // A .jpg name for the capture is refused with the status of a usage error.
  EXPECT_EQ(r.status, 2);
}

}  // namespace
