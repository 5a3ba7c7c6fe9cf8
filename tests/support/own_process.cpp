/*
 * Starts the running gtest program again through the shell, filtered to the current test, and
 * turns the child's exit code and summary line into failures of the parent's test.
 */
#include "support/own_process.h"

#include <unistd.h>

#include <string>

#include "support/run_command.h"

namespace testsupport {

namespace {

std::string ThisProgram() {
  std::string path(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
  path.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return path;
}

// A word for the shell, in single quotes.
std::string Quoted(const std::string& word) {
  std::string out = "'";
  // A quote inside closes the word, adds an escaped quote and opens it again: it's becomes
  // 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

bool RanInOwnProcess() {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  // The filtered child has one test to run, so it stops here and goes on to the test body instead
  // of starting children without end.
  if (unit->test_to_run_count() <= 1) return false;
  const ::testing::TestInfo* test = unit->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  const std::string program = ThisProgram();
  if (program.empty()) {
    ADD_FAILURE() << "cannot find this program to run " << name << " in a process of its own";
    return true;
  }
  const CommandResult r =
      Run(Quoted(program) + " --gtest_also_run_disabled_tests --gtest_filter=" + Quoted(name));
  EXPECT_EQ(r.status, 0) << name << " in a process of its own:\n" << r.out;
  // An exit code of 0 can also mean that the filter matched nothing, so the summary must name one
  // test.
  const bool ran = r.out.find("[  PASSED  ] 1 test") != std::string::npos ||
                   r.out.find("[  SKIPPED ] 1 test") != std::string::npos;
  if (r.status == 0 && !ran)
    ADD_FAILURE() << name << " did not run in its own process:\n" << r.out;
  return true;
}

}  // namespace testsupport
