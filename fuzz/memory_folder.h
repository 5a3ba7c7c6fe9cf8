#pragma once
// Where a fuzz target keeps the files it writes per input: memory (/dev/shm, tmpfs) when the
// machine has it, else TMPDIR or /tmp. On a disk each input's file writes, truncations and
// syncs cost more than the parsing they feed.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace fuzzfiles {

inline std::string FolderBase() {
  if (::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

}  // namespace fuzzfiles
