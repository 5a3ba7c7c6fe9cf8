// The module's own image, looked up once from an address of its code: the test program holds the
// module's code, so it is the program's image, and the analysis engine's and the channel
// calculation's string lookups use the same one.
#include <gtest/gtest.h>

#include "analysis/settings/bpsettings.h"
#include "framework/entry/module_object.h"

namespace {

TEST(OwnModuleInstance, IsTheImageThatHoldsTheModulesCode) {
  HMODULE own = OwnModuleInstance();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own, GetModuleHandleW(nullptr)) << "the module's code is linked into the test program";
  EXPECT_EQ(OwnModuleInstance(), own) << "the same on every call";
  EXPECT_EQ(AnalysisModuleInstance(), own);
}

}  // namespace
