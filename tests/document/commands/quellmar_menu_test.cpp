// The module's menu as a user of the host command sees it: listed in order with its states,
// and run on a real recording.
#include <gtest/gtest.h>

#include <string>

#include "support/run_command.h"
#include "support/test_env.h"

namespace {

std::string RunQuellmar(const std::string& args, int* status) {
  return testsupport::RunCommand(std::string(QUELLMAR_EXE) + " --module " + PRESSORA_MODULE + " " + args, status);
}

// The lines of the module's menu in each "list" of the output, one block per list.
std::vector<std::string> MenuBlocks(const std::string& out) {
  std::vector<std::string> blocks;
  size_t at = 0;
  while ((at = out.find("  group \"Pressora\"", at)) != std::string::npos) {
    const size_t end = out.find("named messages:", at);
    blocks.push_back(out.substr(at, end - at));
    at = end;
  }
  return blocks;
}

TEST(DocCommandsThroughTheHost, TheMenuIsListedInOrderAndFollowsAnalyzeAndTheToggles) {
  REQUIRE_RECORDINGS();
  int status = -1;
  const std::string out = RunQuellmar("open " + testenv::DataDir() +
                                          "/ventricular/prime_lv.hea --signals LVP,AoP list command Analyze "
                                          "list command \"Show Cycle Markers\" command \"Clear Analysis\" list",
                                      &status);
  ASSERT_EQ(status, 0) << out;
  const auto blocks = MenuBlocks(out);
  ASSERT_EQ(blocks.size(), 3u) << out;
  const std::string before =
      "  group \"Pressora\" key PRESSORA\n"
      "  menu \"Pressora\" (Pressure) under EXTENSION\n"
      "    0x00070002 \"&Settings...\" enabled help settings icon 111\n"
      "    ----\n"
      "    0x00070003 \"&Classifier View\" enabled help window_BPClass icon 112\n"
      "    0x00070004 \"&Analysis View\" enabled help window_BPAnalysis icon 113\n"
      "    0x00070005 \"&Table View\" enabled help table_view icon 114\n"
      "    ----\n"
      "    0x00070006 \"Show Cycle &Markers\" enabled checked\n"
      "    0x00070007 \"Classify All Cycles as &Good \" enabled checked\n"
      "    0x00070008 \"Analy&ze while sampling\" enabled\n"
      "    ----\n"
      "    0x00070009 \"&Reselect Analyzed Data\" disabled\n"
      "    0x0007000A \"C&lear Analysis\" disabled\n"
      "    0x0007000B \"A&nalyze Channel\" enabled help analyse icon 115\n";
  // The ids depend on the order the host's registry hands them out; compare without them.
  auto withoutIds = [](std::string s) {
    for (size_t at = 0; (at = s.find("0x", at)) != std::string::npos;) s.erase(at, 11);
    return s;
  };
  EXPECT_EQ(withoutIds(blocks[0]), withoutIds(before));
  // After the analysis the region can be reselected and cleared.
  EXPECT_NE(blocks[1].find("\"&Reselect Analyzed Data\" enabled"), std::string::npos) << blocks[1];
  EXPECT_NE(blocks[1].find("\"C&lear Analysis\" enabled"), std::string::npos) << blocks[1];
  EXPECT_NE(out.find("command \"A&nalyze\" (0x"), std::string::npos) << out;
  // The markers are off, the analysis is cleared.
  EXPECT_NE(blocks[2].find("\"Show Cycle &Markers\" enabled\n"), std::string::npos) << blocks[2];
  EXPECT_NE(blocks[2].find("\"C&lear Analysis\" disabled"), std::string::npos) << blocks[2];
  EXPECT_NE(blocks[2].find("\"&Reselect Analyzed Data\" disabled"), std::string::npos) << blocks[2];
}

}  // namespace
