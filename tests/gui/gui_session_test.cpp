// quellmar gui on a real X server (Xvfb), driven by real X input from xdotool as a user drives
// it: a session on prime_lv through the menus, the Settings dialog, the analysis, the
// Classifier's limit drag, the Analysis view's arrow keys, the Table view's copy to the X
// clipboard and the close with its save question; the idle processor time; and the bad
// environments (no display, a display that cannot be opened, a display that goes away).
//
// The screen is 1280 x 800 at 96 DPI: the places clicked are those of that layout, and each is
// checked by a pixel probe before it is used, so that a changed layout fails with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_env.h"
#include "x_session.h"

namespace {

using guitest::Program;
using guitest::Shot;
using guitest::XServer;

constexpr int kWidth = 1280, kHeight = 800;
// The data window's second lane's trace (AoP with --signals LVP,AoP).
constexpr uint32_t kSecondTrace = 0x0040FF;
// The Settings dialog's preview, and the data window, mark the cycles in green.
constexpr uint32_t kPreviewMark = 0x00FF00;
// The main window's workspace.
constexpr uint32_t kWorkspace = 0xABABAB;
// The Classifier's limit lines.
constexpr uint32_t kLimit = 0xFF0000;
// The Minimum peak height field of the Settings dialog.
constexpr int kPeakFieldX = 212, kPeakFieldY = 394;

std::string Recording() { return testenv::DataDir() + "/ventricular/prime_lv.hea"; }

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = guitest::MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    ASSERT_TRUE(x_.Start(kWidth, kHeight, &error)) << error;
  }

  // quellmar gui on prime_lv (LVP and AoP), started and shown with its data window.
  void StartSession() {
    ASSERT_TRUE(app_.Start({QUELLMAR_EXE, "gui", Recording(), "--signals", "LVP,AoP", "--size", "1280x800", "--dpi", "96"},
                           x_.display(), testenv::TempDir()));
    Shot s;
    ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return shot.Count(100, 200, 840, 330, kSecondTrace, 20) > 300; }, 90, &s))
        << "the data window did not show the recording\n" << app_.Output();
  }

  // Opens the Pressora menu from the keyboard (F10 opens the bar at File; Right goes on to
  // Edit, then Pressora) and chooses the item with the mnemonic.
  void Pressora(const std::string& mnemonic) { x_.Keys("F10 Right Right " + mnemonic); }

  XServer x_;
  Program app_;
};

int RightLimit(const Shot& s) {
  // The Classifier's right limit line: the rightmost column of limit colour on the plot's middle
  // row, right of its middle.
  for (int x = 620; x > 320; --x)
    if (s.Count(x, 300, x + 1, 301, kLimit, 30) == 1) return x;
  return -1;
}

TEST_F(GuiTest, SessionOnPrimeLvWithRealInput) {
  REQUIRE_RECORDINGS();
  ASSERT_NO_FATAL_FAILURE(StartSession());

  // Settings from the menu: the dialog with its preview of the detected cycles.
  Pressora("s");
  Shot s;
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return shot.Count(20, 120, 860, 310, kPreviewMark, 40) > 100; }, 30, &s))
      << "the Settings dialog did not open";
  // A white field (with its text) there.
  ASSERT_GT(s.Count(kPeakFieldX - 20, kPeakFieldY - 4, kPeakFieldX + 20, kPeakFieldY + 4, 0xFFFFFF, 0), 240)
      << "the Minimum peak height field is not where it is expected";
  // The minimum peak height typed into its field; OK with Enter.
  x_.Click(kPeakFieldX, kPeakFieldY);
  x_.Keys("End BackSpace BackSpace BackSpace BackSpace");
  x_.Type("30");
  x_.Keys("Return");
  // Closed: the workspace shows again where its buttons were, and the data window marks the
  // cycles the settings find.
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) {
    return shot.Count(600, 560, 860, 620, kWorkspace, 2) > 10000 && shot.Count(100, 85, 840, 200, kPreviewMark, 40) > 200;
  }, 30)) << "the Settings dialog did not close with OK";

  // Analyze, then the Classifier view with the cycles inside its limits.
  Pressora("n");
  Pressora("c");
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return RightLimit(shot) > 0; }, 120, &s))
      << "the Classifier view shows no limit lines\n" << app_.Output();
  const int limit = RightLimit(s);
  // Drag the right limit line 40 pixels to the left: it stays left of where it was (the view
  // then fits its axis to the new limits, so not exactly where it was let go).
  x_.Drag(limit, 300, limit - 40, 300);
  ASSERT_TRUE(x_.WaitFor([&](const Shot& shot) {
    const int now = RightLimit(shot);
    return now > 0 && now < limit - 10;
  }, 20, &s))
      << "the limit line did not follow the drag (it is at " << RightLimit(s) << ", was at " << limit << ")";

  // The Analysis view: the right arrow shows the next cycle group.
  Pressora("a");
  Shot before;
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return shot.Count(100, 120, 640, 460, 0x000000, 10) > 300; }, 60, &before))
      << "the Analysis view did not draw a cycle";
  x_.Keys("Right");
  ASSERT_TRUE(x_.WaitFor([&](const Shot& shot) { return shot.Differences(before, 40, 100, 660, 560) > 500; }, 20))
      << "the Analysis view did not step to the next group";

  // The Table view, copied (Edit's first item) to the X clipboard.
  Pressora("t");
  Shot table;
  ASSERT_TRUE(x_.WaitFor([&](const Shot& shot) { return shot.Differences(before, 60, 110, 700, 580) > 20000; }, 60, &table))
      << "the Table view did not open";
  x_.Keys("F10 Right Return");
  std::string clip;
  for (int i = 0; i < 50 && clip.find("Max Pressure (mmHg)") == std::string::npos; ++i) {
    clip = x_.Clipboard();
    if (clip.empty()) x_.Run("sleep 0.2");
  }
  ASSERT_NE(clip.find("\tMax Pressure (mmHg)\t"), std::string::npos) << clip.substr(0, 300);
  int rows = 0;
  for (size_t at = clip.find('\n'); at != std::string::npos; at = clip.find('\n', at + 1)) ++rows;
  EXPECT_GT(rows, 40) << "the copied table has too few rows";
  EXPECT_EQ(clip.find('\r'), std::string::npos) << "the desktop's text has CR LF line ends";

  // Exit from the File menu: the changed document is saved as asked (Yes, then a name).
  x_.Keys("F10 x");
  x_.Run("sleep 2");
  x_.Keys("Return");
  x_.Run("sleep 2");
  x_.Type("session.qmd");
  x_.Keys("Return");
  int status = -1;
  ASSERT_TRUE(app_.WaitExit(90, &status)) << "the program did not end\n" << app_.Output();
  EXPECT_EQ(status, 0) << app_.Output();
  EXPECT_EQ(app_.Output().find("audit"), std::string::npos) << app_.Output();
  std::ifstream saved(testenv::TempDir() + "/session.qmd", std::ios::binary);
  char head[16] = {};
  saved.read(head, 15);
  EXPECT_EQ(std::string(head), "SQLite format 3") << "no saved document";
}

// File > Print asks for the PDF file: the printout is written there, and nowhere else.
TEST_F(GuiTest, PrintWritesThePdfFileThePickerNames) {
  REQUIRE_RECORDINGS();
  ASSERT_NO_FATAL_FAILURE(StartSession());
  Pressora("n");
  Pressora("a");
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return shot.Count(100, 120, 640, 460, 0x000000, 10) > 300; }, 60))
      << "the Analysis view did not draw a cycle";
  const std::string folder = testenv::TempDir();
  std::filesystem::create_directories(folder + "/prints");
  // File's Print item is named after the view and has no mnemonic: the third from the bottom.
  x_.Keys("F10 Up Up Up Return");
  x_.Run("sleep 2");
  // The name field offers the printout's name, selected: typing replaces it.
  x_.Type("prints/chosen.pdf");
  x_.Keys("Return");
  const std::string chosen = folder + "/prints/chosen.pdf";
  for (int i = 0; i < 150 && !std::filesystem::is_regular_file(chosen); ++i) x_.Run("sleep 0.2");
  ASSERT_TRUE(std::filesystem::is_regular_file(chosen)) << "no printout in the chosen file\n" << app_.Output();
  std::ifstream pdf(chosen, std::ios::binary);
  char head[6] = {};
  pdf.read(head, 5);
  EXPECT_EQ(std::string(head), "%PDF-");
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_NE(entry.path().extension(), ".pdf") << "a printout was left in the current folder: " << entry.path();
  x_.Keys("F10 x");
  x_.Run("sleep 2");
  x_.Keys("n");
  int status = -1;
  ASSERT_TRUE(app_.WaitExit(60, &status)) << app_.Output();
  EXPECT_EQ(status, 0) << app_.Output();
}

// A command of the module that changes nothing (the Settings dialog cancelled) leaves the
// document unchanged: closing asks nothing.
TEST_F(GuiTest, SettingsCancelledLeaveTheDocumentUnchanged) {
  REQUIRE_RECORDINGS();
  ASSERT_NO_FATAL_FAILURE(StartSession());
  Pressora("s");
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return shot.Count(20, 120, 860, 310, kPreviewMark, 40) > 100; }, 30))
      << "the Settings dialog did not open";
  x_.Keys("Escape");
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return shot.Count(600, 560, 860, 620, kWorkspace, 2) > 10000; }, 30))
      << "the Settings dialog did not close with Escape";
  x_.Keys("F10 x");
  int status = -1;
  ASSERT_TRUE(app_.WaitExit(30, &status)) << "the program asked to save an unchanged document\n" << app_.Output();
  EXPECT_EQ(status, 0) << app_.Output();
}

TEST_F(GuiTest, IdleUsesLessThanOnePercentOfACore) {
  REQUIRE_RECORDINGS();
  ASSERT_NO_FATAL_FAILURE(StartSession());
  x_.Run("sleep 2");
  const double before = app_.CpuSeconds();
  x_.Run("sleep 5");
  const double used = app_.CpuSeconds() - before;
  EXPECT_LT(used, 0.05) << "idle for 5 s the program used " << used << " s of processor time";
  x_.Keys("F10 x");
  int status = -1;
  ASSERT_TRUE(app_.WaitExit(60, &status)) << app_.Output();
  EXPECT_EQ(status, 0) << app_.Output();
}

TEST_F(GuiTest, WithoutAFileSamplesTheDeviceInRealTimeUntilStopped) {
  ASSERT_TRUE(app_.Start({QUELLMAR_EXE, "gui", "--size", "1280x800", "--dpi", "96"}, x_.display(), testenv::TempDir()));
  x_.Run("sleep 4");
  // File > Stop Sampling: the samples show in a data window (the ventricular pressure's lane).
  x_.Keys("F10 t");
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return shot.Count(150, 200, 840, 320, kSecondTrace, 20) > 300; }, 60))
      << "no data window of the sampled document\n" << app_.Output();
  // Closing asks to save the sampled document: Yes, under the name the file picker offers.
  x_.Keys("F10 x");
  x_.Run("sleep 2");
  x_.Keys("y");
  x_.Run("sleep 2");
  x_.Keys("Return");
  int status = -1;
  ASSERT_TRUE(app_.WaitExit(60, &status)) << app_.Output();
  EXPECT_EQ(status, 0) << app_.Output();
  EXPECT_TRUE(std::filesystem::is_regular_file(testenv::TempDir() + "/Sampled.qmd")) << "not saved under the offered name";
  const std::string out = app_.Output();
  EXPECT_EQ(out.find("audit"), std::string::npos) << out;
  // Sampled in real time at the device's 1000 Hz: about a second's samples per second waited.
  const size_t at = out.find("sampled: ");
  ASSERT_NE(at, std::string::npos) << out;
  const long samples = std::atol(out.c_str() + at + 9);
  EXPECT_GT(samples, 2000) << out;
  EXPECT_LT(samples, 120000) << out;
}

// Sampling from the menu shows the data as they come, and with "Analyze while sampling" on the
// Analysis view draws the cycles of the run while the device samples.
TEST_F(GuiTest, SamplingShowsTheDataAndTheOnlineAnalysisLive) {
  ASSERT_TRUE(app_.Start({QUELLMAR_EXE, "gui", "--size", "1280x800", "--dpi", "96"}, x_.display(), testenv::TempDir()));
  // The data window opens while the device samples, and its trace moves on (the latest samples
  // at its right edge).
  Shot first;
  ASSERT_TRUE(x_.WaitFor([](const Shot& shot) { return shot.Count(150, 200, 840, 320, kSecondTrace, 20) > 300; }, 60, &first))
      << "no data window while sampling\n" << app_.Output();
  ASSERT_TRUE(x_.WaitFor([&](const Shot& shot) { return shot.Differences(first, 150, 200, 840, 320) > 500; }, 20))
      << "the data window's trace did not move on while sampling";

  // Stop; "Analyze while sampling" on; the Analysis view opened on the document before the next
  // run: it has no cycle to show yet.
  x_.Keys("F10 t");
  Pressora("z");
  Pressora("a");
  Shot empty;
  ASSERT_TRUE(x_.WaitFor([&](const Shot& shot) { return shot.Differences(first, 100, 120, 640, 460) > 20000; }, 30, &empty))
      << "the Analysis view did not open";
  const int emptyBlack = empty.Count(100, 120, 640, 460, 0x000000, 10);
  // Start Sampling: the view draws the cycles the online analysis finds.
  x_.Keys("F10 m");
  ASSERT_TRUE(x_.WaitFor([&](const Shot& shot) { return shot.Count(100, 120, 640, 460, 0x000000, 10) > emptyBlack + 300; }, 60))
      << "the Analysis view drew no cycle while sampling\n" << app_.Output();

  x_.Keys("F10 t");
  x_.Keys("F10 x");
  x_.Run("sleep 2");
  x_.Keys("n");
  int status = -1;
  ASSERT_TRUE(app_.WaitExit(60, &status)) << app_.Output();
  EXPECT_EQ(status, 0) << app_.Output();
  EXPECT_EQ(app_.Output().find("audit"), std::string::npos) << app_.Output();
}

TEST_F(GuiTest, LostDisplayEndsTheProgram) {
  REQUIRE_RECORDINGS();
  ASSERT_NO_FATAL_FAILURE(StartSession());
  x_.Kill();
  int status = -1;
  ASSERT_TRUE(app_.WaitExit(30, &status)) << "the program did not end when its display went";
  EXPECT_EQ(status, 1);
  EXPECT_NE(app_.Output().find("connection to the display was lost"), std::string::npos) << app_.Output();
}

// Without a display the program says so and ends with status 1 at once.
TEST(GuiEnvironment, NoDisplayOrOneThatCannotOpen) {
  if (std::string missing = guitest::MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
  struct Case {
    std::string display;
    std::string message;
  };
  for (const Case& c : {Case{"", "no display"}, Case{":4093", "cannot open the display"}}) {
    Program app;
    const std::string folder = testenv::TempDir();
    ASSERT_TRUE(app.Start({QUELLMAR_EXE, "gui"}, c.display, folder));
    int status = -1;
    ASSERT_TRUE(app.WaitExit(30, &status)) << "DISPLAY=" << c.display;
    EXPECT_EQ(status, 1) << "DISPLAY=" << c.display;
    EXPECT_NE(app.Output().find(c.message), std::string::npos) << "DISPLAY=" << c.display << "\n" << app.Output();
  }
}

}  // namespace
