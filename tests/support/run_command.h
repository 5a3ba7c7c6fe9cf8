#pragma once
// Runs a command line through the shell, for the tests that drive a program of the build.
#include <string>

namespace testsupport {

// What a command printed (its standard error joined to its standard output) and its exit code,
// -1 when it did not start or did not exit normally.
struct CommandResult {
  int status = -1;
  std::string out;
  bool Has(const std::string& text) const { return out.find(text) != std::string::npos; }
};

// Runs `command` with its standard error joined to its standard output.
CommandResult Run(const std::string& command);

// The same: what it printed, and its exit code in *status.
std::string RunCommand(const std::string& command, int* status);

}  // namespace testsupport
