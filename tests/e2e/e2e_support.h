#pragma once
// What the end-to-end tests share: the quellmar command of the build (QUELLMAR_EXE) run through
// the shell, on the built module (PRESSORA_MODULE) or with arguments of the test's own; and a
// started host in process that has loaded the built module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "support/host_test.h"
#include "report.h"
#include "support/run_command.h"

namespace e2etest {

using testsupport::CommandResult;

// The quellmar command with `args`, after an environment prefix such as "LANG=C" when given.
inline CommandResult Quellmar(const std::string& args, const std::string& environment = "") {
  return testsupport::Run(environment + (environment.empty() ? "" : " ") + QUELLMAR_EXE + " " + args);
}

// The quellmar command on the built module.
inline CommandResult QuellmarOnModule(const std::string& args) {
  return Quellmar(std::string("--module ") + PRESSORA_MODULE + " " + args);
}

inline bool Has(const CommandResult& r, const std::string& text) { return r.Has(text); }

// The shared started host (testsupport::HostTest) with the built module loaded and registered.
class HostWithModule : public testsupport::HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    ASSERT_TRUE(host_.LoadModule(PRESSORA_MODULE)) << host_.error();
    ASSERT_EQ(host_.registration_result(), S_OK);
  }
};

}  // namespace e2etest
