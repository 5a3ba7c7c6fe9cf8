// quellmar saves the document it sampled and opens the saved file again.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e_support.h"
#include "support/test_env.h"

namespace {

// The status is written unconditionally, so the pointer must not be null.
std::string RunQuellmar(const std::string& args, int* status) {
  e2etest::CommandResult r = e2etest::QuellmarOnModule(args);
  *status = r.status;
  return r.out;
}

TEST(QuellmarDocumentFile, SavesASampledDocumentAndOpensItAgain) {
  const std::string file = testenv::TempDir() + "/sampled.qmd";
  int status = -1;
  std::string out = RunQuellmar("sample --seconds 2 --rate 500 --kind arterial save " + file, &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("saved: " + file), std::string::npos) << out;

  // This is a separate run, so it knows only what the file holds: 2 s at 500 Hz are the 1000
  // samples looked for below.
  out = RunQuellmar("open " + file, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("1000"), std::string::npos) << "the reopened record has its 1000 samples\n" << out;
}

TEST(QuellmarDocumentFile, SaveWithoutADocumentFails) {
  int status = -1;
  std::string out = RunQuellmar("save " + testenv::TempDir() + "/none.qmd", &status);
  // Status 1, not 2: the command line is valid, but there is nothing to save.
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("no document is open"), std::string::npos) << out;
}

TEST(QuellmarDocumentFile, ADamagedFileIsAClearError) {
  const std::string file = testenv::TempDir() + "/damaged.qmd";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("SQLite format 3", f);
  // fputs leaves out the terminating zero, and the 16-byte SQLite header string is 15 characters
  // plus that zero. With it the file starts like a database, and the error has to come from the
  // damaged content behind it.
  std::fputc(0, f);
  std::fputs("garbage that is not a database page", f);
  std::fclose(f);
  int status = -1;
  std::string out = RunQuellmar("open " + file, &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("quellmar: open:"), std::string::npos) << out;
}

}  // namespace
