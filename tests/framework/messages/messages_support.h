#pragma once
// A started host for the tests of the named message classes, and the registration the module's
// export makes of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/messages/message_class.h"
#include "framework/messages/named_messages.h"
#include "framework/services/host_services.h"
#include "host.h"
#include "support/host_test.h"

namespace messagestest {

class WithHost : public testsupport::HostTest {
 protected:
  void TearDown() override {
    HostTest::TearDown();
    // The static class objects are never destroyed; every reference the host took is gone.
    for (IMsgIdMessageClassObject* m : Classes()) EXPECT_EQ(Root(m)->RefCount(), 0);
  }

  // The three message classes in the order the module registers them.
  static std::vector<IMsgIdMessageClassObject*> Classes() {
    return {Pressora::Messages::AnalyzeMessage().GetMessageClass(),
            Pressora::Messages::ClearAnalysisMessage().GetMessageClass(),
            Pressora::Messages::CopyToTabulonMessage().GetMessageClass()};
  }
  static ORV::MsgIdMessageClassObjectRoot<0>* Root(IMsgIdMessageClassObject* m) {
    return static_cast<ORV::MsgIdMessageClassObjectRoot<0>*>(m);
  }
  // What the module's export does with the message-class list: each class to the framework's
  // message factory.
  static void RegisterMessageClasses() {
    IMessageFactory* factory = GetMessageFactory();
    ASSERT_NE(factory, nullptr);
    for (IMsgIdMessageClassObject* m : Classes()) EXPECT_EQ(factory->RegisterMessageClass(0, m), S_OK);
  }
};

}  // namespace messagestest
