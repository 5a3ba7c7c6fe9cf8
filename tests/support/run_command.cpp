/*
 * Runs a shell command through a pipe and gathers what it prints.
 */
#include "support/run_command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace testsupport {

CommandResult Run(const std::string& command) {
  CommandResult r;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) r.out += buf.data();
  // The output is drained first, since a child blocked on a full pipe would never end.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string RunCommand(const std::string& command, int* status) {
  CommandResult r = Run(command);
  *status = r.status;
  return std::move(r.out);
}

}  // namespace testsupport
