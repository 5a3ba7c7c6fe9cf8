#pragma once
// Runs a command line through the shell, for the tests that drive a program of the build.
#include <string>

namespace testsupport {

// Runs `command` with its standard error joined to its standard output; what it printed. *status
// is its exit code, or -1 when it did not start or did not exit normally.
std::string RunCommand(const std::string& command, int* status);

}  // namespace testsupport
