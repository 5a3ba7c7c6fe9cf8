// Main of every test executable: each test process gets its own temporary folder, set as
// $TMPDIR so that the platform's temporary files land there, and removed afterwards. Each test
// works in a folder of its own inside it (made when the test starts), so that the tests of a
// program run whole in one process do not see the files earlier tests left.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace testenv {
void SetTempDir(const std::string& dir);
}

namespace {

class TemporaryFolderPerTest final : public ::testing::EmptyTestEventListener {
 public:
  explicit TemporaryFolderPerTest(std::string base) : base_(std::move(base)) {}
  void OnTestStart(const ::testing::TestInfo& test) override {
    std::string name = std::string(test.test_suite_name()) + "." + test.name();
    for (char& c : name)
      if (c == '/') c = '_';
    const std::string dir = base_ + "/" + name;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    setenv("TMPDIR", dir.c_str(), 1);
    testenv::SetTempDir(dir);
  }

 private:
  std::string base_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string base = std::filesystem::temp_directory_path().string() + "/pressora-test-XXXXXX";
  if (!mkdtemp(base.data())) {
    std::perror("mkdtemp");
    return 2;
  }
  setenv("TMPDIR", base.c_str(), 1);
  testenv::SetTempDir(base);
  testing::UnitTest::GetInstance()->listeners().Append(new TemporaryFolderPerTest(base));
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return rc;
}
