// Messages, the router and the named-message classes.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scriptsink.h"

namespace {

using hosttest::HostTest;
using quellmar::Ref;

// These tests drive the host's messages, delivery, named-message registration and script builders
// with small module-side objects. NewMessage creates a message through the host; Deliver passes it
// to a Handler, whose HandleMessage first asks Accept, which in turn asks the message whether the
// handler itself sent it. Keeping a message from its sender is thus decided in the handler, while
// Deliver turns the handler's 1 or 0 into S_OK or S_FALSE. MessageClass counts its references so
// that registration and shutdown can be checked from the module's side.
Ref<IMessage> NewMessage(quellmar::Host& host, DWORD id, DWORD flags, const void* payload, ULONGLONG target = 0) {
  Ref<IMessage> m;
  EXPECT_EQ(host.messages().CreateMessage(id, flags, target, 0, payload, m.Out()), S_OK);
  return m;
}

// A module-side handler that honours the not-to-sender flag with its own sender identity.
class Handler final : public IMessageHandler {
 public:
  explicit Handler(bool handles) : handles_(handles) {}
  // The pointer is returned without AddRef because the count is fixed and the handler's lifetime
  // is that of the test's local variable.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IMessageHandler>::value) {
      *out = static_cast<IMessageHandler*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Constant counts mean that no Release can destroy the handler; it has to outlive whatever still
  // points to it.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  // The result has the opposite sense of the usual codes: 1 says the message was taken and 0 that
  // it was not, although 0 equals S_OK.
  HRESULT STDMETHODCALLTYPE HandleMessage(IMessage* m, LPARAM, LPARAM) noexcept override {
    // A message that is not accepted leaves handled unchanged and reads as not taken to the
    // caller.
    if (!Accept(m, 0, 0)) return 0;
    ++handled;
    m->GetId(&last_id);
    m->GetPayload(&last_payload);
    return handles_ ? 1 : 0;
  }
  // The chaining and target methods do nothing; these tests deliver straight to one handler.
  HRESULT STDMETHODCALLTYPE AddHandler(IMessageHandler*) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE RemoveHandler(IMessageHandler*) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE SetTarget(IMessageHandler*) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE GetTarget(IUnknown**) noexcept override { return 0; }
  // A message without the flag passes whoever sent it. With the flag, the message compares its
  // sender with the address of this handler's sender field. The answer is tested for being
  // non-zero because VARIANT_TRUE is -1, not 1.
  BOOL STDMETHODCALLTYPE Accept(IMessage* m, LPARAM, LPARAM) noexcept override {
    DWORD flags = 0;
    m->GetFlags(&flags);
    if (!(flags & ZEL_MSG_NOT_TO_SENDER)) return TRUE;
    VARIANT_BOOL mine = 0;
    m->SentBy(&sender, &mine);
    return !mine;
  }
  int sender = 0;  // its address is the handler's sender identity
  // Counts accepted messages, including those the handler then declines by returning 0.
  int handled = 0;
  DWORD last_id = 0;
  const void* last_payload = nullptr;

 private:
  bool handles_;
};

TEST_F(HostTest, MessagesCarryIdFlagsPayloadAndSender) {
  DWORD payload[2] = {ZEL_OPEN_VIEW_PAYLOAD_KIND, 0x00040001};
  // The target needs more than 32 bits: cut to a DWORD, 0x100000005 would come back as 5.
  auto m = NewMessage(host_, ZEL_MSG_OPEN_VIEW, 0x1008, payload, 0x100000005ull);
  DWORD id = 0, flags = 0;
  const void* p = nullptr;
  m->GetId(&id);
  m->GetFlags(&flags);
  m->GetPayload(&p);
  EXPECT_EQ(id, ZEL_MSG_OPEN_VIEW);
  EXPECT_EQ(flags, 0x1008u);
  // The message gives back the caller's own pointer, so the payload array has to stay alive as
  // long as the message is read.
  EXPECT_EQ(p, payload);
  auto* hm = quellmar::HostMessage::From(m.get());
  ASSERT_NE(hm, nullptr);
  EXPECT_EQ(hm->target(), 0x100000005ull);

  int a = 0, b = 0;
  // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so each expected answer must have been written by
  // the call.
  VARIANT_BOOL answer = 7;
  m->SentBy(&a, &answer);
  EXPECT_EQ(answer, VARIANT_FALSE);
  // The sender is an address and not a value: a and b both hold 0, yet only a is recognised.
  m->SetSender(&a);
  m->SentBy(&a, &answer);
  EXPECT_EQ(answer, VARIANT_TRUE);
  m->SentBy(&b, &answer);
  EXPECT_EQ(answer, VARIANT_FALSE);
  m->SentBy(nullptr, &answer);
  EXPECT_EQ(answer, VARIANT_FALSE);
  // A null sender clears the identity, after which the former sender is no longer recognised.
  m->SetSender(nullptr);
  m->SentBy(&a, &answer);
  EXPECT_EQ(answer, VARIANT_FALSE);
}

TEST_F(HostTest, RouterDeliversAndReportsWhetherAHandlerTookTheMessage) {
  Handler takes(true), declines(false);
  auto m = NewMessage(host_, 0x00030002, 0, nullptr);
  EXPECT_EQ(host_.framework().Deliver(m.get(), &takes), S_OK);
  EXPECT_EQ(takes.handled, 1);
  EXPECT_EQ(takes.last_id, 0x00030002u);
  // The handler did see the message, as its count shows; S_FALSE reports that it did not take it.
  EXPECT_EQ(host_.framework().Deliver(m.get(), &declines), S_FALSE);
  EXPECT_EQ(declines.handled, 1);
  EXPECT_EQ(host_.framework().Deliver(nullptr, &takes), E_POINTER);
  EXPECT_EQ(host_.framework().Deliver(m.get(), nullptr), E_POINTER);
  // A target without a message handler.
  auto key = Ref<IUnknown>::Adopt(new quellmar::HostKey(1, -1));
  EXPECT_EQ(host_.framework().Deliver(m.get(), key.get()), E_NOINTERFACE);
}

TEST_F(HostTest, FlaggedMessageIsKeptFromItsSender) {
  struct Case {
    DWORD flags;
    bool from_self;
    int handled;
  } cases[] = {
      {0, false, 1},
      {0, true, 1},
      {ZEL_MSG_NOT_TO_SENDER, false, 1},
      {ZEL_MSG_NOT_TO_SENDER, true, 0},
  };
  for (auto& c : cases) {
    Handler h(true);
    int someone_else = 0;
    auto m = NewMessage(host_, 0x00030001, c.flags, nullptr);
    // Of the four combinations only the flag together with the handler's own address blocks the
    // message; the flag with another sender, or the own address without the flag, lets it through.
    m->SetSender(c.from_self ? static_cast<const void*>(&h.sender) : &someone_else);
    HRESULT hr = host_.framework().Deliver(m.get(), &h);
    // The sender is the address of a local variable, so it is cleared while that variable still
    // exists.
    m->SetSender(nullptr);
    EXPECT_EQ(h.handled, c.handled) << c.flags << " " << c.from_self;
    EXPECT_EQ(hr, c.handled ? S_OK : S_FALSE);
  }
}

// A named message class as the module builds them: static, counted from 0.
class MessageClass final : public IMsgIdMessageClassObject {
 public:
  // No interface is offered, not even IUnknown, so registration and lookup have to work with the
  // pointer that was passed in.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is only observed; reaching 0 deletes nothing, as the object is a local variable of
  // the test.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetMessageId(LONG, LONG* id) noexcept override {
    *id = 0x00040002;
    return S_OK;
  }
  // A fresh BSTR is allocated for each call, and by the COM rule for out parameters the caller
  // frees it.
  HRESULT STDMETHODCALLTYPE GetNameBstr(LONG, BSTR* n) noexcept override {
    *n = SysAllocString(L"Test_Analyze");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetGroupBstr(LONG, BSTR* g) noexcept override {
    *g = SysAllocString(L"Tests");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDescription(LONG, IORVString** d) noexcept override {
    *d = quellmar::NewHostString(L"Analyze for a test");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBoolean1(LONG, VARIANT_BOOL* v) noexcept override {
    *v = VARIANT_TRUE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBoolean2(LONG, VARIANT_BOOL* v) noexcept override {
    *v = 0;
    return S_OK;
  }
  // Registering, listing and finding the class need no message from it, so this and the script
  // writers below may fail.
  HRESULT STDMETHODCALLTYPE CreateMessage(LONG, DISPPARAMS*, IMessage** out) noexcept override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE WriteScript(LONG, IZELScriptSource*, IScriptSink*, LONG) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE WriteScriptText(LONG, IScriptSink*, LONG) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE WriteHelp(LONG, IScriptSink*, LONG) noexcept override { return E_FAIL; }
  LONG refs = 0;
};

TEST_F(HostTest, MessageFactoryKeepsClassesAndNamesTheirIds) {
  Ref<IMessageFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_ZELFrameWork, ZEL_CLASS_CONTEXT, nullptr, iid_of<IMessageFactory>::value,
                             reinterpret_cast<void**>(factory.Out())),
            S_OK);
  MessageClass cls;
  EXPECT_EQ(factory->RegisterMessageClass(0, &cls), S_OK);
  // A repeated registration is no error, but it adds no second reference: the count checked below
  // is 1.
  EXPECT_EQ(factory->RegisterMessageClass(0, &cls), S_FALSE);
  factory.Reset();
  EXPECT_EQ(cls.refs, 1);
  auto listed = host_.framework().MessageClasses();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, 0x00040002u);
  EXPECT_EQ(listed[0].name, L"Test_Analyze");
  EXPECT_EQ(listed[0].group, L"Tests");
  EXPECT_EQ(listed[0].description, L"Analyze for a test");
  // The listed entries are dropped before the shutdown, so the final count of 0 depends on the
  // host's own release.
  listed.clear();
  EXPECT_EQ(host_.framework().IdOfName(L"Test_Analyze"), 0x00040002u);
  EXPECT_TRUE(host_.framework().FindMessageClass(L"Test_Analyze"));
  // Message names are matched with their case.
  EXPECT_FALSE(host_.framework().FindMessageClass(L"test_analyze"));
  EXPECT_TRUE(host_.Shutdown().empty());
  // The class is a local variable that goes before the fixture's host does, so the host must have
  // let go of it by now.
  EXPECT_EQ(cls.refs, 0);
}

TEST_F(HostTest, ScriptSinkBuildsCallsAssignmentsAndArrays) {
  auto sink = Ref<quellmar::ScriptSink>::Adopt(new quellmar::ScriptSink(L"Doc"));
  IORVString* receiver = nullptr;
  sink->GetReceiverName(0, &receiver);
  EXPECT_EQ(quellmar::TakeString(receiver), L"Doc");

  Ref<IZELCallBuilder> call;
  ASSERT_EQ(sink->NewCallBuilder(0, call.Out()), S_OK);
  call->BeginCall(quellmar::HostString(L"Doc").get(), quellmar::HostString(L"Msg").get());
  // The kind decides how the text is written: a string is quoted with its inner quotes doubled, a
  // boolean "1" becomes True, and a variable stays bare. So say "hi" comes out as "say ""hi""" in
  // the call.
  call->AddArgument(quellmar::HostString(L"Title").get(), quellmar::HostString(L"say \"hi\"").get(), ZEL_SCRIPT_STRING);
  call->AddArgument(quellmar::HostString(L"On").get(), quellmar::HostString(L"1").get(), ZEL_SCRIPT_BOOL);
  call->AddArgument(quellmar::HostString(L"Area").get(), quellmar::HostString(L"area").get(), ZEL_SCRIPT_VARIABLE);
  IORVString* text = nullptr;
  call->GetCallText(&text);
  EXPECT_EQ(quellmar::TakeString(text), L"Doc.SendMessage \"Msg\", Title:=\"say \"\"hi\"\"\", On:=True, Area:=area\n");

  Ref<IZELAssignmentBuilder> assign;
  sink->NewAssignmentBuilder(0, assign.Out());
  assign->SetVariable(0, quellmar::HostString(L"Title").get());
  assign->SetValue(0, quellmar::HostString(L"x").get(), ZEL_SCRIPT_STRING);
  assign->GetAssignmentText(0, &text);
  EXPECT_EQ(quellmar::TakeString(text), L"Title = \"x\"\n");

  Ref<IZELArrayBuilder> array;
  sink->NewArrayBuilder(0, array.Out());
  array->SetArrayName(quellmar::HostString(L"Area").get());
  for (const wchar_t* e : {L"1", L"2"}) array->AddElement(quellmar::HostString(e).get());
  array->GetDefinitionText(&text);
  // The number in Dim is the highest index and not the count, so two elements give Area(1).
  EXPECT_EQ(quellmar::TakeString(text), L"Dim Area(1)\nArea(0) = 1\nArea(1) = 2\n");
  // As a value the array is just its name; the definition text has to stand earlier in the script.
  array->GetValueText(&text);
  EXPECT_EQ(quellmar::TakeString(text), L"Area");

  // The flags are kept beside the text, one entry for each appended piece.
  sink->AppendScript(L"a\n", 0x20000000);
  sink->AppendHelp(L"Name:        X", 0);
  EXPECT_EQ(sink->script(), L"a\n");
  EXPECT_EQ(sink->script_flags(), std::vector<LONG>{0x20000000});
  EXPECT_EQ(sink->help(), std::vector<std::wstring>{L"Name:        X"});
}

}  // namespace
