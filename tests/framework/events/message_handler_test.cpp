// Message handlers, senders and subjects over a started host: the chain, targets, the accept
// test, sending through the host's router and message service, closing, and subjects through
// the host's subject registry.
#include <gtest/gtest.h>

#include "events_support.h"
#include "fakes.h"
#include "framework/services/host_services.h"

namespace {

using eventstest::ChainHandler;
using eventstest::FakeMessage;
using eventstest::JournalObserver;
using eventstest::Journal;
using eventstest::TestSubject;
using eventstest::WithHost;

// Holds one reference on a new handler for the test.
ChainHandler* NewHandler(const std::string& name, DWORD handles = 0) {
  auto* h = new ChainHandler(name, handles);
  h->AddRef();
  return h;
}

class MessageHandlerTest : public WithHost {
 protected:
  void SetUp() override {
    WithHost::SetUp();
    Journal().clear();
  }
};

TEST_F(MessageHandlerTest, ChainedHandlersAreOfferedTheMessageInOrderUntilOneTakesIt) {
  struct Case {
    DWORD id;
    HRESULT answer;
    std::vector<std::string> offered;
  };
  const Case cases[] = {
      {2, 1, {"a", "b"}},            // b takes it; c is not asked
      {3, 1, {"a", "b", "c"}},
      {9, 0, {"a", "b", "c"}},       // nobody takes it
  };
  for (const Case& c : cases) {
    ChainHandler* head = NewHandler("head");
    ChainHandler* a = NewHandler("a", 1);
    ChainHandler* b = NewHandler("b", 2);
    ChainHandler* cc = NewHandler("c", 3);
    for (ChainHandler* h : {a, b, cc}) EXPECT_EQ(head->AddHandler(h), S_OK);
    Journal().clear();
    FakeMessage m(c.id, 0);
    // The head's own (plain) HandleMessage is the chain walk.
    EXPECT_EQ(head->ZELMessageHandler::HandleMessage(&m, 0, 0), c.answer);
    EXPECT_EQ(Journal(), c.offered) << c.id;
    head->Disconnect();
    for (ChainHandler* h : {a, b, cc}) {
      EXPECT_EQ(h->refs, 1);
      h->Release();
    }
    head->Release();
  }
}

TEST_F(MessageHandlerTest, TargetsFollowTheChainAndRemovalRestoresTheHandlerItself) {
  ChainHandler* head = NewHandler("head");
  ChainHandler* a = NewHandler("a");
  ChainHandler* inner = NewHandler("inner");
  IUnknown* headSelf = static_cast<IMessageHandler*>(head);
  IUnknown* aSelf = static_cast<IMessageHandler*>(a);
  EXPECT_EQ(head->Target(), headSelf);

  ASSERT_EQ(head->AddHandler(a), S_OK);
  EXPECT_EQ(a->RegisteredTarget(), head);
  // The head is a's target, and not held: the head holds a.
  EXPECT_EQ(a->Target(), headSelf);
  EXPECT_EQ(a->HeldTarget(), nullptr);
  EXPECT_EQ(a->refs, 2);

  // A handler chained to a chained handler targets the head, holding it.
  const LONG headRefs = head->refs;
  ASSERT_EQ(a->AddHandler(inner), S_OK);
  EXPECT_EQ(inner->Target(), headSelf);
  EXPECT_EQ(inner->HeldTarget(), headSelf);
  EXPECT_EQ(head->refs, headRefs + 1);

  IUnknown* target = nullptr;
  EXPECT_EQ(inner->GetTarget(&target), S_OK);
  EXPECT_EQ(target, headSelf);
  target->Release();

  EXPECT_EQ(a->RemoveHandler(inner), S_OK);
  EXPECT_EQ(inner->Target(), static_cast<IUnknown*>(static_cast<IMessageHandler*>(inner)));
  EXPECT_EQ(inner->RegisteredTarget(), nullptr);
  EXPECT_EQ(head->refs, headRefs);
  EXPECT_EQ(inner->refs, 1);

  // Not chained: its target is cleared all the same, and the answer is E_FAIL.
  ASSERT_EQ(head->AddHandler(inner), S_OK);
  EXPECT_EQ(a->RemoveHandler(inner), E_FAIL);
  EXPECT_EQ(inner->RegisteredTarget(), nullptr);
  EXPECT_EQ(head->ChainCount(), 2u);
  EXPECT_EQ(a->RemoveHandler(nullptr), 1);
  EXPECT_EQ(head->AddHandler(nullptr), E_POINTER);

  EXPECT_EQ(head->RemoveHandler(inner), S_OK);
  EXPECT_EQ(head->RemoveHandler(a), S_OK);
  EXPECT_EQ(a->Target(), aSelf);
  EXPECT_EQ(a->refs, 1);
  a->Release();
  inner->Release();
  head->Release();
}

TEST_F(MessageHandlerTest, ClosingAHandlerLeavesItsTargetAndLetsItsChainGo) {
  ChainHandler* head = NewHandler("head");
  ChainHandler* middle = NewHandler("middle");
  ChainHandler* leaf = NewHandler("leaf");
  ASSERT_EQ(head->AddHandler(middle), S_OK);
  ASSERT_EQ(middle->AddHandler(leaf), S_OK);
  const LONG headRefs = head->refs;

  middle->Disconnect();
  EXPECT_EQ(head->ChainCount(), 0u);
  EXPECT_EQ(middle->ChainCount(), 0u);
  EXPECT_EQ(middle->RegisteredTarget(), nullptr);
  EXPECT_EQ(middle->Target(), nullptr);
  EXPECT_EQ(leaf->RegisteredTarget(), nullptr);
  EXPECT_EQ(leaf->Target(), static_cast<IUnknown*>(static_cast<IMessageHandler*>(leaf)));
  // The leaf held the head; now nobody does but the test.
  EXPECT_EQ(head->refs, headRefs - 1);
  EXPECT_EQ(middle->refs, 1);
  EXPECT_EQ(leaf->refs, 1);
  leaf->Release();
  middle->Release();
  head->Release();
}

TEST_F(MessageHandlerTest, AcceptRejectsOnlyItsOwnSenderWithTheNotToSenderFlag) {
  ChainHandler* h = NewHandler("h");
  ChainHandler* other = NewHandler("other");
  struct Case {
    DWORD flags;
    ZELSenderId sender;
    BOOL accepted;
  };
  const Case cases[] = {
      {ZEL_MSG_NOT_TO_SENDER, h->SenderId(), FALSE},
      {0, h->SenderId(), TRUE},
      {ZEL_MSG_NOT_TO_SENDER, other->SenderId(), TRUE},
      {ZEL_MSG_NOT_TO_SENDER, nullptr, TRUE},
  };
  for (const Case& c : cases) {
    FakeMessage m(1, c.flags);
    m.SetSender(c.sender);
    EXPECT_EQ(h->Accept(&m, 0, 0), c.accepted) << c.flags;
  }
  EXPECT_FALSE(h->Accept(nullptr, 0, 0));
  other->Release();
  h->Release();
}

TEST_F(MessageHandlerTest, SendingGoesThroughTheRouterAndClearsTheSenderAfterwards) {
  ChainHandler* target = NewHandler("target", 5);
  ChainHandler* sender = NewHandler("sender");
  FakeMessage m(5, 0);
  EXPECT_EQ(sender->SendMessage(target, &m), S_OK);  // the router: taken
  EXPECT_EQ(Journal(), (std::vector<std::string>{"target"}));
  EXPECT_EQ(m.sender(), nullptr);
  EXPECT_EQ(m.refs, 0);

  // During the delivery the message names its sender.
  Journal().clear();
  EXPECT_EQ(target->SendMessage(target, &m), S_OK);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"target (own)"}));

  FakeMessage other(6, 0);
  EXPECT_EQ(sender->SendMessage(target, &other), S_FALSE);  // nobody took it

  // A failed delivery still clears the sender.
  EXPECT_EQ(sender->SendMessage(nullptr, &m), E_POINTER);
  EXPECT_EQ(m.sender(), nullptr);

  sender->SetEnabled(false);
  Journal().clear();
  EXPECT_EQ(sender->SendMessage(target, &m), E_FAIL);
  EXPECT_EQ(sender->SendKeepingMessage(target, &m), E_FAIL);
  EXPECT_TRUE(Journal().empty());
  EXPECT_EQ(m.refs, 0);
  sender->Release();
  target->Release();
}

TEST_F(MessageHandlerTest, DescriptorsMakeMessagesWithTheHostServiceAndSendThemToTheTarget) {
  // A handler chained to the head sends to the head.
  ChainHandler* head = NewHandler("head", 0x80010000);
  ChainHandler* member = NewHandler("member");
  ASSERT_EQ(head->AddHandler(member), S_OK);
  const ZELPayloadDescriptor<DWORD[2]> open{0x80010000, 0, {4, 0x00020001}};
  EXPECT_EQ(member->SendMessageFromDescriptor(open), S_OK);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"head"}));

  // The extra flags join the descriptor's: with the not-to-sender flag the head still takes
  // it, since the member sent it.
  Journal().clear();
  EXPECT_EQ(member->SendMessageFromDescriptor(open, ZEL_MSG_NOT_TO_SENDER), S_OK);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"head"}));

  Journal().clear();
  EXPECT_EQ(member->SendMessageFromDescriptor(ZELMessageDescriptor{0x80010005, 0}), S_FALSE);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"head", "member (own)"}));
  head->Disconnect();
  member->Release();
  head->Release();
}

TEST_F(MessageHandlerTest, SubjectsLeaveTheirObserversToTheHostRegistry) {
  auto* subject = new TestSubject();
  JournalObserver all("all"), seven("seven");
  EXPECT_EQ(subject->Attach(&all), S_OK);
  EXPECT_EQ(subject->SubscribeEvent(&seven, 7, 0), S_OK);
  const DWORD data = 11;
  EXPECT_EQ(subject->Notify(7, &data), S_OK);
  EXPECT_EQ(subject->Notify(8, &data), S_OK);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"all 7 11", "seven 7 11", "all 8 11"}));

  Journal().clear();
  EXPECT_EQ(subject->Detach(&all), S_OK);
  EXPECT_EQ(subject->Notify(7, &data), S_OK);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"seven 7 11"}));

  // A subject that goes is forgotten by the registry with its observers.
  EXPECT_EQ(host_.framework().ObserverEntryCount(), 1u);
  subject->Release();
  EXPECT_EQ(host_.framework().ObserverEntryCount(), 0u);
  EXPECT_EQ(all.refs, 0);
  EXPECT_EQ(seven.refs, 0);
}

}  // namespace
