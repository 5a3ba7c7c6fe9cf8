#pragma once
// A started host in process (libquellmar.so) for one test: what the host prints is kept in
// lines_, and at the end (unless the test shut the host down itself) the host shuts down and
// each of its audit findings fails the test. A fixture lets go of the host objects it holds in
// its own TearDown and then calls this one's. Header only: the host library is linked into each
// test program that uses it, not into test_support.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

namespace testsupport {

class HostTest : public ::testing::Test {
 protected:
  // `registerClasses`: Host::Start's argument (the host's own class objects and services).
  explicit HostTest(bool registerClasses = true) : registerClasses_(registerClasses) {}

  void SetUp() override {
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    ASSERT_EQ(host_.Start(registerClasses_), S_OK) << host_.error();
  }
  void TearDown() override {
    if (host_.shut_down()) return;
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }

  // How many printed lines contain `text`.
  size_t Printed(const std::string& text) const {
    size_t n = 0;
    for (auto& l : lines_)
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  // Every printed line, each ended by a line feed.
  std::string AllPrinted() const {
    std::string all;
    for (auto& l : lines_) all += l + "\n";
    return all;
  }

  quellmar::Host host_;
  std::vector<std::string> lines_;

 private:
  bool registerClasses_;
};

}  // namespace testsupport
