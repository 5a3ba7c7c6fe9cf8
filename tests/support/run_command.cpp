#include "support/run_command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace testsupport {

std::string RunCommand(const std::string& command, int* status) {
  *status = -1;
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) out += buf.data();
  const int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace testsupport
