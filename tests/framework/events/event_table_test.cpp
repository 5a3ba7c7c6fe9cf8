// Event tables without a host: trigger matching, resolution, the lookup from the own table to
// the bases', the enable rule, command events, notifications with their values, messages and
// the walk over every entry.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fakes.h"
#include "framework/events/event_table.h"

namespace {

using eventstest::FakeEnabler;
using eventstest::FakeMessage;
using eventstest::FakeSubject;

int g_idCalls = 0;
DWORD CountedCommandId() {
  ++g_idCalls;
  return 0x00050001;
}

struct Position {
  LONG sample;
  LONG record;
};

// Something before the handler in the derived objects, so that the base's handlers are called
// on a base part that does not start where the object does.
struct Padding {
  virtual ~Padding() = default;
  char bytes[24] = {};
};

class BaseHandler : public ZELEventHandlerBase {
  ZEL_DECLARE_EVENT_TABLE(BaseHandler, ZELEventHandlerBase)
 public:
  virtual ~BaseHandler() = default;
  std::vector<std::string> calls;
  std::vector<const void*> objects;

  void OnShared() { Record("base shared"); }
  void OnBaseOnly() {
    Record("base only");
    objects.push_back(this);
  }
  void UpdateBaseOnly(ZELCommandEnabler& e) {
    Record("base enabler");
    e.Enable(false);
  }
  HRESULT OnBaseMessage() {
    Record("base message");
    return S_OK;
  }
  void OnBaseNotify(DWORD value) { Record("base notify " + std::to_string(value)); }

 protected:
  void Record(const std::string& what) { calls.push_back(what); }
};

class Handler : public Padding, public BaseHandler {
  ZEL_DECLARE_EVENT_TABLE(Handler, BaseHandler)
 public:
  HRESULT answer = S_OK;
  const void* lastPayload = nullptr;

  void OnCommand() { Record("command"); }
  void OnFirst() {
    Record("first");
    objects.push_back(this);
  }
  void OnSecond() { Record("second"); }
  void OnShared() { Record("derived shared"); }
  void OnRange() { Record("range"); }
  void OnNever() { Record("aux 2"); }
  void UpdateCommand(ZELCommandEnabler& e) {
    Record("enabler");
    e.Enable(true);
    e.SetCheck(1);
  }
  void OnThrowing() {
    Record("throwing");
    throw std::runtime_error("handler failed");
  }
  void OnTwo64(LONGLONG a, LONGLONG b) { Record("two64 " + std::to_string(a) + " " + std::to_string(b)); }
  void OnOne32(DWORD v) { Record("one32 " + std::to_string(v)); }
  void OnMixed(LONG a, LONG b, LONGLONG c) {
    Record("mixed " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  }
  void OnPosition(Position p, LONGLONG) {
    Record("position " + std::to_string(p.sample) + "@" + std::to_string(p.record));
  }
  void OnNothing() { Record("nothing"); }
  HRESULT OnMessage() {
    Record("message");
    return answer;
  }
  HRESULT OnMasked() {
    Record("masked");
    return S_OK;
  }
  HRESULT OnPayload(const DWORD* words) {
    lastPayload = words;
    Record("payload " + std::to_string(words ? words[1] : 0));
    return S_OK;
  }
  HRESULT OnThrowingMessage() { throw std::runtime_error("message handler failed"); }
  HRESULT OnCommandEvent(DWORD id, LPARAM a, LPARAM b) {
    Record("event " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b));
    return 7;
  }
};

using H = ZELEvents<Handler>;
using B = ZELEvents<BaseHandler>;

ZEL_EVENT_TABLE(BaseHandler){
    ZELEventTableHeader(),
    B::Command<&BaseHandler::OnShared>(&ZELConstId<10>),
    B::Command<&BaseHandler::OnBaseOnly>(&ZELConstId<11>),
    B::Enabler<&BaseHandler::UpdateBaseOnly>(&ZELConstId<11>),
    B::Observer<&BaseHandler::OnBaseNotify>(&ZELConstId<0x90>),
    B::Message<&BaseHandler::OnBaseMessage>(&ZELConstId<0x80010008>),
    ZELEventTableEnd(),
};

ZEL_EVENT_TABLE(Handler){
    ZELEventTableHeader(),
    H::Command<&Handler::OnCommand>(&CountedCommandId),
    H::Enabler<&Handler::UpdateCommand>(&CountedCommandId),
    H::Command<&Handler::OnFirst>(&ZELConstId<20>),
    H::Command<&Handler::OnSecond>(&ZELConstId<20>),
    H::Command<&Handler::OnShared>(&ZELConstId<10>),
    H::CommandRange<&Handler::OnRange>(&ZELConstId<100>, &ZELConstId<200>),
    zel_detail::MakeEntry(ZEL_EVENT_COMMAND, 2, &ZELConstId<300>, &ZELConstId<400>, &zel_detail::InvokeCommand,
                          nullptr, &zel_detail::CallNoArgs<Handler, &Handler::OnNever>),
    H::Command<&Handler::OnThrowing>(&ZELConstId<30>),
    H::Observer<&Handler::OnTwo64>(&ZELConstId<0x80000000>),
    H::Observer<&Handler::OnOne32>(&ZELConstId<0x81>),
    H::Observer<&Handler::OnMixed>(&ZELConstId<0x82>),
    H::Observer<&Handler::OnPosition>(&ZELConstId<0x83>),
    H::Observer<&Handler::OnNothing>(&ZELConstId<0x84>),
    H::Message<&Handler::OnMessage>(&ZELConstId<0x8001000D>),
    H::Message<&Handler::OnMasked>(&ZELConstId<0x12340005>, 0),
    H::Message<&Handler::OnPayload>(&ZELConstId<0x80010000>),
    H::Message<&Handler::OnThrowingMessage>(&ZELConstId<0x80010001>),
    H::CommandEvent<&Handler::OnCommandEvent>(&ZELConstId<40>),
    H::CommandEventRange<&Handler::OnCommandEvent>(&ZELConstId<50>, &ZELConstId<60>, true),
    ZELEventTableEnd(),
};

TEST(EventTable, CommandIdsMatchSingleIdsAndHalfOpenRanges) {
  struct Case {
    DWORD id;
    HRESULT answer;
    const char* call;
  };
  const Case cases[] = {
      {99, 1, nullptr},  {100, 0, "range"}, {199, 0, "range"}, {200, 1, nullptr},
      {300, 1, nullptr}, {350, 1, nullptr},  // aux 2 matches nothing
      {0x00050001, 0, "command"},
  };
  for (const Case& c : cases) {
    Handler h;
    EXPECT_EQ(h.DispatchCommand(c.id), c.answer) << c.id;
    if (c.call) {
      ASSERT_EQ(h.calls.size(), 1u) << c.id;
      EXPECT_EQ(h.calls[0], c.call);
    } else {
      EXPECT_TRUE(h.calls.empty()) << c.id;
    }
  }
}

TEST(EventTable, EarlierEntryWinsAndOwnTableComesBeforeTheBase) {
  Handler h;
  EXPECT_EQ(h.DispatchCommand(20), 0);
  EXPECT_EQ(h.DispatchCommand(10), 0);  // both tables have 10
  EXPECT_EQ(h.DispatchCommand(11), 0);  // only the base has 11
  EXPECT_EQ(h.calls, (std::vector<std::string>{"first", "derived shared", "base only"}));
  // Each handler is called on the part of the object that declares it.
  const void* whole = static_cast<Handler*>(&h);
  const void* basePart = static_cast<BaseHandler*>(&h);
  ASSERT_NE(whole, basePart);
  EXPECT_EQ(h.objects, (std::vector<const void*>{whole, basePart}));
  void* object = nullptr;
  ASSERT_NE(h.FindEvent(CommandTrigger(20, ZEL_EVENT_COMMAND), &object), nullptr);
  EXPECT_EQ(object, whole);
  ASSERT_NE(h.FindEvent(CommandTrigger(11, ZEL_EVENT_COMMAND), &object), nullptr);
  EXPECT_EQ(object, basePart);
}

TEST(EventTable, IdsAreResolvedOnceOnTheFirstLookup) {
  // Earlier tests in this process resolved the table for their host; it is forgotten after each
  // test, as the module's detach does.
  EXPECT_TRUE(Handler::s_zelEventTable[0].flags & ZEL_TABLE_UNRESOLVED);
  g_idCalls = 0;
  Handler h;
  h.DispatchCommand(0x00050001);
  h.DispatchCommand(0x00050001);
  FakeEnabler e;
  h.DispatchEnable(0x00050001, &e);
  EXPECT_FALSE(Handler::s_zelEventTable[0].flags & ZEL_TABLE_UNRESOLVED);
  // The routine stands in two entries, each resolved once.
  EXPECT_EQ(g_idCalls, 2);
  EXPECT_EQ(Handler::s_zelEventTable[1].value.id, 0x00050001u);
  EXPECT_EQ(Handler::s_zelEventTable[6].value2.id, 200u);
}

TEST(EventTable, EnableQueriesUseTheEnablerThenTheCommandRule) {
  struct Case {
    DWORD id;
    HRESULT answer;
    std::vector<std::string> enabler;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // An enabler entry answers.
      {0x00050001, 0, {"enabled 65535", "check 1/3"}, {"enabler"}},
      // A command handler without an enabler: enabled, no handler runs.
      {20, 0, {"enabled 65535"}, {}},
      {150, 0, {"enabled 65535"}, {}},
      // The base's enabler.
      {11, 0, {"enabled 0"}, {"base enabler"}},
      // Neither: 1, the enabler untouched.
      {21, 1, {}, {}},
  };
  for (const Case& c : cases) {
    Handler h;
    FakeEnabler e;
    EXPECT_EQ(h.DispatchEnable(c.id, &e), c.answer) << c.id;
    EXPECT_EQ(e.calls, c.enabler) << c.id;
    EXPECT_EQ(h.calls, c.calls) << c.id;
  }
}

TEST(EventTable, CommandEventsReachOnlyCommandEventEntries) {
  struct Case {
    DWORD id, kind;
    HRESULT answer;
    bool called;
  };
  const Case cases[] = {
      {40, ZEL_EVENT_COMMAND_EVENT, 7, true},
      {55, ZEL_EVENT_COMMAND_EVENT_ENABLER, 7, true},
      {60, ZEL_EVENT_COMMAND_EVENT_ENABLER, 1, false},
      {41, ZEL_EVENT_COMMAND_EVENT, 1, false},
      // Command and enabler entries exist for these, but their handlers take no (id, a, b).
      {20, ZEL_EVENT_COMMAND, 1, false},
      {0x00050001, ZEL_EVENT_ENABLER, 1, false},
      {0x90, ZEL_EVENT_OBSERVER, 1, false},
  };
  for (const Case& c : cases) {
    Handler h;
    EXPECT_EQ(h.DispatchCommandEvent(c.id, c.kind, 5, 6), c.answer) << c.id;
    if (c.called) {
      EXPECT_EQ(h.calls, (std::vector<std::string>{"event " + std::to_string(c.id) + " 5 6"}));
    } else {
      EXPECT_TRUE(h.calls.empty()) << c.id;
    }
  }
}

TEST(EventTable, NotificationsHandTheirValuesToTheHandler) {
  struct Two64 {
    LONGLONG a, b;
  } two{5, -7};
  DWORD one = 42;
  struct Mixed {
    LONG a, b;
    LONGLONG c;
  } mixed{1, 2, 3};
  struct PositionPair {
    Position p;
    LONGLONG ignored;
  } position{{12, 3}, 99};
  struct Case {
    DWORD value;
    const void* data;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {0x80000000, &two, {"two64 5 -7"}},
      {0x81, &one, {"one32 42"}},
      {0x82, &mixed, {"mixed 1 2 3"}},
      {0x83, &position, {"position 12@3"}},
      {0x84, nullptr, {"nothing"}},
      {0x90, &one, {"base notify 42"}},
      // Without data a handler that reads values is not called.
      {0x81, nullptr, {}},
      // No entry.
      {0x85, &one, {}},
  };
  for (const Case& c : cases) {
    Handler h;
    h.DispatchNotify(c.value, c.data);
    EXPECT_EQ(h.calls, c.calls) << c.value;
  }
}

TEST(EventTable, MessagesMatchByMaskAndCountOnlyAnAnswerOfSOk) {
  struct Case {
    DWORD id;
    HRESULT handlerAnswer;
    HRESULT dispatched;
    const char* call;
  };
  const Case cases[] = {
      {0x8001000D, S_OK, 1, "message"},
      {0x8001000D, S_FALSE, 0, "message"},
      {0x8001000D, E_FAIL, 0, "message"},
      // Mask 0: every message with the same high half.
      {0x12340005, S_OK, 1, "masked"},
      {0x1234FFFF, S_OK, 1, "masked"},
      {0x12340000, S_OK, 1, "masked"},
      {0x12350005, S_OK, 0, nullptr},
      // Exact mask: only the exact id.
      {0x8001000E, S_OK, 0, nullptr},
      {0x80010008, S_OK, 1, "base message"},
      // A handler that throws has not handled the message.
      {0x80010001, S_OK, 0, nullptr},
  };
  for (const Case& c : cases) {
    Handler h;
    h.answer = c.handlerAnswer;
    FakeMessage m(c.id, 0x20);
    EXPECT_EQ(h.DispatchMessageEvent(&m), c.dispatched) << std::hex << c.id;
    EXPECT_EQ(h.CurrentMessageFlags(), 0x20u);
    if (c.call) {
      EXPECT_EQ(h.calls, (std::vector<std::string>{c.call})) << std::hex << c.id;
    } else {
      EXPECT_TRUE(h.calls.empty()) << std::hex << c.id;
    }
  }
}

TEST(EventTable, MessageHandlersGetThePayload) {
  const DWORD payload[2] = {4, 0x00070001};
  Handler h;
  FakeMessage m(0x80010000, 0, payload);
  EXPECT_EQ(h.DispatchMessageEvent(&m), 1);
  EXPECT_EQ(h.lastPayload, payload);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"payload 458753"}));
}

TEST(EventTable, AThrowingCommandHandlerStillCountsAsRun) {
  Handler h;
  EXPECT_EQ(h.DispatchCommand(30), 0);
  EXPECT_EQ(h.calls, (std::vector<std::string>{"throwing"}));
}

// Records every entry it is handed.
class CollectKinds final : public TableEntryAction {
 public:
  void Apply(const ZELEventEntry& entry) noexcept override { kinds.push_back(entry.kind); }
  std::vector<int> kinds;
};

TEST(EventTable, ForEachWalksEveryTableWithItsHeaderAndSubscriptionTakesOnlyObservers) {
  Handler h;
  CollectKinds collect;
  h.ForEachEvent(collect);
  const std::vector<int> expected = {1, 2, 3, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 7,  // own table
                                     1, 2, 2, 3, 4, 5};                                        // the base's
  EXPECT_EQ(collect.kinds, expected);

  FakeSubject subject;
  IObserver* observer = reinterpret_cast<IObserver*>(0x1000);  // never called by the subject
  h.SubscribeTo(&subject, observer);
  std::vector<DWORD> values;
  for (auto& s : subject.subscriptions) {
    EXPECT_EQ(s.first, observer);
    values.push_back(s.second);
  }
  EXPECT_EQ(values, (std::vector<DWORD>{0x80000000, 0x81, 0x82, 0x83, 0x84, 0x90}));
  EXPECT_EQ(subject.flags, std::vector<DWORD>(6, 0));
}

// A class with no table of its own inherits its base's lookups; the bare base finds nothing.
class NoTable : public BaseHandler {};

TEST(EventTable, AClassWithoutATableUsesItsBasesAndTheBareBaseFindsNothing) {
  NoTable n;
  EXPECT_EQ(n.DispatchCommand(11), 0);
  EXPECT_EQ(n.DispatchCommand(20), 1);
  EXPECT_EQ(n.calls, (std::vector<std::string>{"base only"}));

  struct Bare : ZELEventHandlerBase {
  } bare;
  FakeEnabler e;
  FakeMessage m(0x80010008, 0);
  EXPECT_EQ(bare.DispatchCommand(11), 1);
  EXPECT_EQ(bare.DispatchEnable(11, &e), 1);
  EXPECT_EQ(bare.DispatchMessageEvent(&m), 0);
  EXPECT_TRUE(e.calls.empty());
}

// Ids that come from a registry which may number them otherwise after the module is detached
// and attached to another host: the routines answer what the "registry" says now.
DWORD g_registryBase = 0x00070000;
DWORD RegistryCommand() { return g_registryBase | 1; }
DWORD RegistryRangeEnd() { return g_registryBase | 5; }
DWORD RegistryMessage() { return g_registryBase | 9; }

class Renumbered : public ZELEventHandlerBase {
  ZEL_DECLARE_EVENT_TABLE(Renumbered, ZELEventHandlerBase)
 public:
  std::vector<std::string> calls;
  void OnCommand() { calls.push_back("command"); }
  void OnRange() { calls.push_back("range"); }
  HRESULT OnMessage() {
    calls.push_back("message");
    return S_OK;
  }
};

using R = ZELEvents<Renumbered>;
ZEL_EVENT_TABLE(Renumbered){
    ZELEventTableHeader(),
    R::Command<&Renumbered::OnCommand>(&RegistryCommand),
    R::CommandRange<&Renumbered::OnRange>(&RegistryCommand, &RegistryRangeEnd),
    R::Message<&Renumbered::OnMessage>(&RegistryMessage),
    R::Command<&Renumbered::OnRange>(&ZELConstId<77>),
    ZELEventTableEnd(),
};

// A table resolved under one numbering and forgotten (the module's detach) resolves again under
// the next: its commands, ranges and messages answer the new ids and no longer the old ones;
// constant ids stay.
TEST(EventTable, ForgottenIdsAreResolvedAgainWithWhatTheRoutinesGiveNow) {
  for (DWORD base : {0x00070000u, 0x00030000u, 0x00070000u}) {
    SCOPED_TRACE(base);
    const DWORD before = g_registryBase;
    ZELEventTable::ForgetResolvedIds();
    EXPECT_TRUE(Renumbered::s_zelEventTable[0].flags & ZEL_TABLE_UNRESOLVED);
    g_registryBase = base;
    Renumbered r;
    EXPECT_EQ(r.DispatchCommand(base | 1), 0);
    EXPECT_EQ(r.DispatchCommand(base | 3), 0);
    EXPECT_EQ(r.DispatchCommand(base | 5), 1) << "the range's end is exclusive";
    EXPECT_EQ(r.DispatchCommand(77), 0);
    FakeMessage m(base | 9, 0);
    EXPECT_EQ(r.DispatchMessageEvent(&m), 1);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"command", "range", "range", "message"}));
    if (before != base) {
      r.calls.clear();
      EXPECT_EQ(r.DispatchCommand(before | 1), 1) << "an id of the earlier numbering";
      FakeMessage old(before | 9, 0);
      EXPECT_EQ(r.DispatchMessageEvent(&old), 0);
      EXPECT_TRUE(r.calls.empty());
    }
  }
}

}  // namespace
