// The event handlers over a started host: a COM object's ZELEventHandlerT<1> (commands,
// subscriptions and notifications through the host's subject registry, messages with the
// accept test, tables and chain), and a C++ object's ZELCppEventHandler reached through its
// proxies.
#include <gtest/gtest.h>

#include "events_support.h"
#include "fakes.h"
#include "framework/services/host_services.h"

namespace {

using eventstest::ChainHandler;
using eventstest::FakeEnabler;
using eventstest::FakeMessage;
using eventstest::FakeSubject;
using eventstest::Journal;
using eventstest::TestSubject;
using eventstest::WithHost;

constexpr DWORD kCommand = 0x00110001;
constexpr DWORD kNotice = 0x00110002;
constexpr DWORD kMessage = 0x00110003;
constexpr DWORD kNotInTable = 0x00110004;

// A module COM object with an event table.
class TableObject final : public ZELEventHandlerT<1>, public ORV::CComObjectRoot {
  ZEL_DECLARE_EVENT_TABLE(TableObject, ZELEventHandlerT<1>)

  BEGIN_COM_MAP(TableObject)
  COM_INTERFACE_ENTRY(IZELCommandHandler)
  COM_INTERFACE_ENTRY(IObserver)
  COM_INTERFACE_ENTRY(IMessageHandler)
  END_COM_MAP()
  ZEL_COM_OBJECT_IUNKNOWN()

  static TableObject* New() {
    auto* o = new TableObject();
    o->AddRef();
    return o;
  }
  void OnCommand() { Journal().push_back("command"); }
  void OnNotice(DWORD value) { Journal().push_back("notice " + std::to_string(value)); }
  HRESULT OnMessage() {
    Journal().push_back("message");
    return S_OK;
  }
  LONG Count() const { return m_dwRef; }

 private:
  TableObject() = default;
  ~TableObject() override { Journal().push_back("destroyed"); }
};

ZEL_EVENT_TABLE(TableObject){
    ZELEventTableHeader(),
    ZELEvents<TableObject>::Command<&TableObject::OnCommand>(&ZELConstId<kCommand>),
    ZELEvents<TableObject>::Observer<&TableObject::OnNotice>(&ZELConstId<kNotice>),
    ZELEvents<TableObject>::Message<&TableObject::OnMessage>(&ZELConstId<kMessage>),
    ZELEventTableEnd(),
};

// A C++ object (a view window, say) with an event table, reached through a proxy.
class Window final : public ZELCppEventHandler {
  ZEL_DECLARE_EVENT_TABLE(Window, ZELCppEventHandler)

  void OnCommand() { Journal().push_back("window command"); }
  void OnNotice(DWORD value) { Journal().push_back("window notice " + std::to_string(value)); }
  HRESULT OnMessage() {
    Journal().push_back("window message");
    return S_OK;
  }
};

ZEL_EVENT_TABLE(Window){
    ZELEventTableHeader(),
    ZELEvents<Window>::Command<&Window::OnCommand>(&ZELConstId<kCommand>),
    ZELEvents<Window>::Observer<&Window::OnNotice>(&ZELConstId<kNotice>),
    ZELEvents<Window>::Message<&Window::OnMessage>(&ZELConstId<kMessage>),
    ZELEventTableEnd(),
};

class EventHandlersTest : public WithHost {
 protected:
  void SetUp() override {
    WithHost::SetUp();
    Journal().clear();
  }
};

TEST_F(EventHandlersTest, ACOMObjectSubscribesItsObserverEntriesAndIsForgottenWhenItGoes) {
  TableObject* object = TableObject::New();
  auto* subject = new TestSubject();
  EXPECT_EQ(object->Subscribe(subject, 0, 0), S_OK);
  EXPECT_EQ(host_.framework().ObserverEntryCount(), 1u);
  const DWORD value = 3;
  subject->Notify(kNotice, &value);
  subject->Notify(kCommand, &value);  // no observer entry for it: the registry calls nobody
  EXPECT_EQ(Journal(), (std::vector<std::string>{"notice 3"}));
  EXPECT_EQ(object->HandleCommand(kCommand), 0);
  EXPECT_EQ(object->HandleCommand(kNotInTable), 1);
  EXPECT_EQ(object->HandleCommandEvent(kCommand, ZEL_EVENT_COMMAND, 0, 0), 1);

  // Going without a Disconnect first still lets the chained handlers go.
  auto* chained = new ChainHandler("chained");
  chained->AddRef();
  ASSERT_EQ(object->AddHandler(chained), S_OK);
  object->Release();
  EXPECT_EQ(Journal().back(), "destroyed");
  EXPECT_EQ(host_.framework().ObserverEntryCount(), 0u);
  EXPECT_EQ(chained->refs, 1);
  EXPECT_EQ(chained->RegisteredTarget(), nullptr);
  chained->Release();
  subject->Release();
}

TEST_F(EventHandlersTest, ACOMObjectTakesMessagesThroughAcceptItsTableAndThenItsChain) {
  TableObject* object = TableObject::New();
  auto* chained = new ChainHandler("chained", kNotInTable);
  chained->AddRef();
  ASSERT_EQ(object->AddHandler(chained), S_OK);
  struct Case {
    DWORD id, flags;
    bool sentByObject;
    HRESULT answer;
    std::vector<std::string> journal;
  };
  const Case cases[] = {
      {kMessage, 0, false, 1, {"message"}},
      {kMessage, ZEL_MSG_NOT_TO_SENDER, true, 0, {}},  // its own: rejected before the table
      {kMessage, 0, true, 1, {"message"}},
      {kNotInTable, 0, false, 1, {"chained"}},
      {kCommand, 0, false, 0, {"chained"}},
  };
  for (const Case& c : cases) {
    Journal().clear();
    FakeMessage m(c.id, c.flags);
    if (c.sentByObject) m.SetSender(object->SenderId());
    EXPECT_EQ(object->HandleMessage(&m, 0, 0), c.answer) << c.id;
    EXPECT_EQ(Journal(), c.journal) << c.id;
  }
  // Through the router, sent by the object itself to itself.
  Journal().clear();
  FakeMessage own(kMessage, ZEL_MSG_NOT_TO_SENDER);
  EXPECT_EQ(object->SendMessage(static_cast<IMessageHandler*>(object), &own), S_FALSE);
  EXPECT_TRUE(Journal().empty());
  object->Disconnect();
  EXPECT_EQ(chained->refs, 1);
  chained->Release();
  object->Release();
}

TEST_F(EventHandlersTest, AProxyForwardsToItsOwnerAndAnswersForItselfWithout) {
  auto window = std::make_unique<Window>();
  ZELProxyEventHandlerBase* first = window->Proxy();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Owner(), window.get());
  EXPECT_EQ(first->HandleCommand(kCommand), 0);
  EXPECT_EQ(first->HandleCommand(kNotInTable), 1);
  FakeEnabler enabler;
  EXPECT_EQ(first->HandleEnable(kCommand, &enabler), 0);
  EXPECT_EQ(enabler.calls, (std::vector<std::string>{"enabled 65535"}));
  const DWORD value = 8;
  EXPECT_EQ(first->Notify(nullptr, kNotice, 0, &value), S_OK);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"window command", "window notice 8"}));

  // A second proxy takes over: the first is detached and answers for itself.
  ZELProxyEventHandler* second = ZELProxyEventHandler::Create();
  first->ObserverFace()->AddRef();
  window->AttachProxy(second);
  EXPECT_EQ(first->Owner(), nullptr);
  EXPECT_EQ(second->Owner(), window.get());
  EXPECT_EQ(window->Proxy(), second);
  Journal().clear();
  FakeSubject subject;
  EXPECT_EQ(first->HandleCommand(kCommand), 0);
  EXPECT_EQ(first->HandleCommand(kNotInTable), 0);
  EXPECT_EQ(first->HandleEnable(kCommand, &enabler), 0);
  EXPECT_EQ(first->HandleCommandEvent(kCommand, ZEL_EVENT_COMMAND_EVENT, 0, 0), 0);
  EXPECT_EQ(first->Notify(nullptr, kNotice, 0, &value), S_OK);
  EXPECT_EQ(first->Subscribe(&subject, 0, 0), 1);
  EXPECT_TRUE(subject.subscriptions.empty());
  EXPECT_TRUE(Journal().empty());
  first->ObserverFace()->Release();  // the first proxy goes now

  EXPECT_EQ(second->Subscribe(&subject, 0, 0), S_OK);
  ASSERT_EQ(subject.subscriptions.size(), 1u);
  EXPECT_EQ(subject.subscriptions[0].first, static_cast<IObserver*>(second));
  EXPECT_EQ(subject.subscriptions[0].second, kNotice);
  EXPECT_EQ(second->HandleCommand(kCommand), 0);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"window command"}));

  // Attaching the attached proxy again keeps it.
  window->AttachProxy(second);
  EXPECT_EQ(window->Proxy(), second);
  EXPECT_EQ(second->HandleCommand(kCommand), 0);
  window.reset();  // detaches and releases the second proxy, which goes with it
}

TEST_F(EventHandlersTest, AProxyRejectsWhatItsOwnerSentWithTheNotToSenderFlag) {
  Window window;
  ZELProxyEventHandlerBase* proxy = window.Proxy();
  struct Case {
    DWORD flags;
    ZELSenderId sender;
    HRESULT answer;
  };
  const Case cases[] = {
      {ZEL_MSG_NOT_TO_SENDER, window.SenderId(), 0},
      {ZEL_MSG_NOT_TO_SENDER, proxy->SenderId(), 0},  // the proxy's own sender: Accept
      {0, window.SenderId(), 1},
      {ZEL_MSG_NOT_TO_SENDER, nullptr, 1},
  };
  for (const Case& c : cases) {
    FakeMessage m(kMessage, c.flags);
    m.SetSender(c.sender);
    EXPECT_EQ(proxy->HandleMessage(&m, 0, 0), c.answer) << c.flags;
  }
  // The window's sender targets its proxy: what the window sends reaches its own table
  // unless flagged.
  Journal().clear();
  EXPECT_EQ(window.SendMessageFromDescriptor(ZELMessageDescriptor{kMessage, 0}), S_OK);
  EXPECT_EQ(window.SendMessageFromDescriptor(ZELMessageDescriptor{kMessage, ZEL_MSG_NOT_TO_SENDER}), S_FALSE);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"window message"}));
}

TEST_F(EventHandlersTest, SubjectsObservedWithoutAProxyMoveToTheNextProxy) {
  Window window;
  window.DetachProxy();
  FakeSubject a, b;
  window.ObserveSubject(&a);
  window.ObserveSubject(&b);
  EXPECT_TRUE(a.attached.empty());
  EXPECT_EQ(window.ObservedSubjectCount(), 2u);

  ZELProxyEventHandler* proxy = ZELProxyEventHandler::Create();
  window.AttachProxy(proxy);
  IObserver* observer = static_cast<IObserver*>(proxy);
  EXPECT_EQ(a.attached, (std::vector<IObserver*>{observer}));
  EXPECT_EQ(b.attached, (std::vector<IObserver*>{observer}));
  EXPECT_EQ(window.ObservedSubjectCount(), 0u);

  // Stopping detaches from the proxy; the list stays as it is.
  window.StopObservingSubject(&a);
  EXPECT_EQ(a.detached, (std::vector<IObserver*>{observer}));
  EXPECT_EQ(window.ObservedSubjectCount(), 0u);

  // With a proxy attached, a subject is attached at once and also listed.
  FakeSubject c;
  window.ObserveSubject(&c);
  EXPECT_EQ(c.attached, (std::vector<IObserver*>{observer}));
  EXPECT_EQ(window.ObservedSubjectCount(), 1u);
  window.StopObservingSubject(&c);
  EXPECT_EQ(window.ObservedSubjectCount(), 0u);
  window.StopObservingSubject(&c);  // not listed: only the detach
  EXPECT_EQ(c.detached.size(), 2u);
}

TEST_F(EventHandlersTest, NotificationsOfAHostSubjectReachTheWindowThroughItsProxy) {
  Window window;
  auto* subject = new TestSubject();
  window.ObserveSubject(subject);
  const DWORD value = 21;
  subject->Notify(kNotice, &value);
  EXPECT_EQ(Journal(), (std::vector<std::string>{"window notice 21"}));
  window.StopObservingSubject(subject);
  Journal().clear();
  subject->Notify(kNotice, &value);
  EXPECT_TRUE(Journal().empty());
  subject->Release();
}

}  // namespace
