// Main of every test executable: each test process gets its own temporary folder, set as
// $TMPDIR so that the platform's temporary files land there, and removed afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testenv {
void SetTempDir(const std::string& dir);
}

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string base = std::filesystem::temp_directory_path().string() + "/pressora-test-XXXXXX";
  if (!mkdtemp(base.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  setenv("TMPDIR", base.c_str(), 1);
  testenv::SetTempDir(base);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return rc;
}
