// Linked into every test program that links the module's code. The module keeps the host
// objects it asks for (class, subject and id registries, services) and the ids the host's
// registry gives, for as long as it stays attached to that host; detaching forgets them. A test
// that starts a host of its own and uses the module's code without attaching and detaching the
// module would leave them behind, and the next test in the same process would reach the freed
// objects of a host that has shut down, or ids another host gave. So after each test the module
// forgets its host as a detach does. A framework the module loaded itself (a test without a
// host) gives up its class registration too, which would keep the next test's host from
// registering its own.
#include <gtest/gtest.h>

#include "framework/events/event_table.h"
#include "framework/services/framework_loader.h"
#include "framework/services/host_services.h"

namespace {

class ForgetHostAfterEachTest final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    ForgetHostServices();
    ZELEventTable::ForgetResolvedIds();
    UnloadFrameworkLibrary();
  }
};

[[maybe_unused]] const bool kForgottenAfterEachTest =
    (::testing::UnitTest::GetInstance()->listeners().Append(new ForgetHostAfterEachTest), true);

}  // namespace
