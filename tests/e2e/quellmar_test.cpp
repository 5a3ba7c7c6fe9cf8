// The quellmar commands, run as a user runs them: on the host tests' fixture module (which
// registers one of everything) and on the real module.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"

namespace {

using e2etest::Has;
using Result = e2etest::CommandResult;

// The second argument is a NAME=value setting for the run; the fixture module's faults are
// switched on through it.
Result RunQuellmar(const std::string& args, const std::string& env = "") { return e2etest::Quellmar(args, env); }

// Puts the module option ahead of the commands. Starting from a std::string makes each + a string
// concatenation.
std::string Fixture(const std::string& commands) { return std::string("--module ") + FIXTURE_MODULE + " " + commands; }


TEST(QuellmarCommands, ListShowsClassesDocumentsViewsCommandsAndMessages) {
  Result r = RunQuellmar(Fixture("list"));
  EXPECT_EQ(r.status, 0) << r.out;
  // Checks that each text occurs somewhere in the output, not that the texts come in this order.
  for (const char* want : {"DllRegisterClassObjects: 0x00000000", "module version: Fixture Module 1.0 beta",
                           "classes:", "\"FixtureFunction\" (calculation function)", "documents:",
                           "\"Fixture Document\"", "views:", "\"Fixture View\"", "commands:",
                           "menu \"Fixture\" (Fixture) under EXTENSION", "\"&Settings...\" enabled help settings",
                           "\"Show &Markers\" enabled", "\"&Disabled\" disabled", "named messages:",
                           "Fixture_Analyze group \"Fixture\" \"Analyze the fixture\"",
                           "script: Document.SendMessage \"Fixture_Analyze\""})
    EXPECT_TRUE(Has(r, want)) << want << "\n" << r.out;
}

TEST(QuellmarCommands, NamedMessageRunsTheModulesHandler) {
  Result r = RunQuellmar(Fixture("message Fixture_Analyze"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r, "progress: Processing")) << r.out;
  // With no --answer option the box takes its default button; a scripted reply is marked
  // "(scripted)" instead.
  EXPECT_TRUE(Has(r, "message box [Fixture] Analysis done -> ok (default)")) << r.out;
  // The text stops at "0x" and the next check resumes after the number, so the test does not
  // depend on the message's id.
  EXPECT_TRUE(Has(r, "message Fixture_Analyze (0x")) << r.out;
  EXPECT_TRUE(Has(r, "): handled")) << r.out;

  // Cancelling the progress is an ordinary outcome: the handler reports it and the run still ends
  // with status 0.
  r = RunQuellmar(Fixture("--cancel-progress 40 message Fixture_Analyze"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r, "progress: cancelled at 40%")) << r.out;
  EXPECT_TRUE(Has(r, "Analysis cancelled")) << r.out;

  r = RunQuellmar(Fixture("message No_Such_Message"));
  // Status 1 means a well-formed command failed; wrong usage gives 2, as BadUsageIsRefused checks.
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r, "no named message \"No_Such_Message\"")) << r.out;
}

TEST(QuellmarCommands, MenuCommandsRunByNameOrIdWithScriptedAnswers) {
  // Three commands share one run, and the cancelled box in the first must not stop the other two.
  // The names are given without the menu text's "&" and "...", and the quotes keep "Open View" one
  // argument.
  Result r = RunQuellmar(Fixture("--answer cancel command Settings command \"Open View\" command Help"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r, "message box [Fixture] Apply the fixture settings? -> cancel (scripted)")) << r.out;
  EXPECT_TRUE(Has(r, "view opened: Fixture View")) << r.out;
  EXPECT_TRUE(Has(r, "help: topic \"fixture_intro\" of \"FixtureHelp\"")) << r.out;

  // A disabled command is found but refused, which is reported differently from an id that matches
  // nothing.
  r = RunQuellmar(Fixture("command Disabled"));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r, "is disabled")) << r.out;
  r = RunQuellmar(Fixture("command 0x7FFF0001"));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r, "no such command")) << r.out;
}

TEST(QuellmarCommands, UnitTestsReportEachTestAndFailTheRun) {
  Result r = RunQuellmar(Fixture("unittests"));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r, "PASS Fixture Fixture::Passes (60)")) << r.out;
  EXPECT_TRUE(Has(r, "unit tests: 2 passed, 0 failed")) << r.out;
  // The same two tests run again, but the variable makes MayFail fail; one failed test is enough
  // to turn the status to 1.
  r = RunQuellmar(Fixture("unittests"), "FIXTURE_FAIL_TEST=1");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r, "FAIL Fixture Fixture::MayFail (60): asked to fail")) << r.out;
}

TEST(QuellmarCommands, AuditFindingsFailTheRun) {
  // The info command has nothing to do with the leak, so the status 1 comes from the audit's
  // finding. The two runs cover both directions of a wrong reference count: one reference too
  // many, then one release too many.
  Result r = RunQuellmar(Fixture("info"), "FIXTURE_LEAK=1");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r, "quellmar: audit: leaked: Command \"Fixture\" (1 reference)")) << r.out;
  r = RunQuellmar(Fixture("info"), "FIXTURE_OVERRELEASE=1");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(Has(r, "quellmar: audit: over-released: MenuCommandService")) << r.out;
}

TEST(QuellmarCommands, BadUsageIsRefused) {
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"frobnicate", "unknown command frobnicate"},
      {"--answer maybe info", "unknown button maybe"},
      {"--cancel-progress 101 info", "bad percentage 101"},
      {"message", "message needs a message name"},
  };
  for (auto& c : cases) {
    // No module is named here, so these mistakes must be reported from the arguments alone. 101 is
    // the first whole number past the percentage range.
    Result r = RunQuellmar(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
    EXPECT_TRUE(Has(r, c.says)) << c.args << "\n" << r.out;
  }
}

TEST(QuellmarCommands, RealModuleLoadsListsAndRunsItsTests) {
  // Each command gets its own run, so a failure names the command that caused it.
  for (const char* command : {"list", "unittests"}) {
    Result r = RunQuellmar(std::string("--module ") + PRESSORA_MODULE + " " + command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.out;
    EXPECT_TRUE(Has(r, "DllRegisterClassObjects: 0x00000000")) << r.out;
    // Audit findings are printed with this word, so its absence shows that the real module left
    // none.
    EXPECT_FALSE(Has(r, "audit:")) << r.out;
  }
}

}  // namespace
