#pragma once
// What a test knows of its surroundings.
#include <string>

namespace testenv {

// The temporary folder of the running test (also $TMPDIR), removed when the test ends.
const std::string& TempDir();
// The source tree and the build tree.
std::string SourceDir();
std::string BinaryDir();
// The folder of real recordings, or "" when it is absent.
std::string DataDir();

}  // namespace testenv

// Skips the current test with a clear message when the real recordings are not there.
#define REQUIRE_RECORDINGS()                                                         \
  do {                                                                               \
    if (testenv::DataDir().empty())                                                  \
      GTEST_SKIP() << "real recordings folder (../shared/data) is absent";           \
  } while (0)
