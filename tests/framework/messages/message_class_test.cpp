// The three named message classes over a started host: what they tell the host, the messages
// they create from automation arguments, and the help text and script call they write.
#include <gtest/gtest.h>

#include <thread>

#include "framework/entry/module_ids.h"
#include "framework/messages/message_ids.h"
#include "messages_support.h"
#include "recording_sink.h"
#include "scriptsink.h"

namespace {

using messagestest::WithHost;
using quellmar::Ref;

// What one message class is expected to tell the host. The getter is kept as a function, not as
// its result, because the array below is filled before a test has started a host to make ids.
struct Expected {
  const wchar_t* name;
  const wchar_t* description;
  GUID guid;
  WORD sub;
  DWORD (*getter)();
};
// The order is that of Classes() and of the registration; the tests pair the arrays by index and
// their loops run to 3, so a new or moved entry must follow them.
const Expected kMessages[] = {
    {L"BP_Analyze", L"Analyze channel or selection", CVPDocGUID, 2, &GetAnalyzeMsgId},
    {L"BP_ClearAnalysis", L"Clears analysis of channel or selection", CVPDocGUID, 1, &GetClearAnalysisMsgId},
    {L"BP_TableView_CopyToTabulon", L"Copies data from the selected rows in the Pressora Table View to the Tabulon.",
     GUID_BPTableViewEx, 0, &GetCopyToTabulonMsgId},
};

class NamedMessageClasses : public WithHost {};

TEST_F(NamedMessageClasses, NameThemselvesAndRegisterWithTheFactoryInOrder) {
  const auto classes = Classes();
  for (size_t i = 0; i < 3; ++i) {
    const Expected& e = kMessages[i];
    IMsgIdMessageClassObject* m = classes[i];
    const DWORD id = host_.framework().MakeId(e.guid, e.sub);
    EXPECT_EQ(e.getter(), id);
    LONG answered = 0;
    EXPECT_EQ(m->GetMessageId(0, &answered), S_OK);
    EXPECT_EQ(static_cast<DWORD>(answered), id);

    // An old BSTR in the slot is freed first.
    BSTR text = SysAllocString(L"old");
    EXPECT_EQ(m->GetNameBstr(0, &text), S_OK);
    EXPECT_EQ(quellmar::TakeBstr(text), e.name);
    text = SysAllocString(L"old");
    EXPECT_EQ(m->GetGroupBstr(0, &text), S_OK);
    EXPECT_EQ(quellmar::TakeBstr(text), L"Pressora");
    // A null slot is answered with S_OK, not with an error.
    EXPECT_EQ(m->GetNameBstr(0, nullptr), S_OK);
    IORVString* description = nullptr;
    EXPECT_EQ(m->GetDescription(0, &description), S_OK);
    EXPECT_EQ(quellmar::TakeString(description), e.description);
    // Each starts with a value other than the one expected, so a call that leaves its slot alone
    // fails the check.
    VARIANT_BOOL one = 0, two = 1;
    EXPECT_EQ(m->GetBoolean1(0, &one), S_OK);
    EXPECT_EQ(m->GetBoolean2(0, &two), S_OK);
    EXPECT_EQ(one, VARIANT_TRUE);
    EXPECT_EQ(two, VARIANT_FALSE);
  }

  RegisterMessageClasses();
  // The factory holds one reference to each.
  for (IMsgIdMessageClassObject* m : classes) EXPECT_EQ(Root(m)->RefCount(), 1);
  auto registered = host_.framework().MessageClasses();
  ASSERT_EQ(registered.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(registered[i].name, kMessages[i].name);
    EXPECT_EQ(registered[i].group, L"Pressora");
    EXPECT_EQ(registered[i].description, kMessages[i].description);
    EXPECT_EQ(registered[i].id, kMessages[i].getter());
    // The host knows the message's id by its name now.
    EXPECT_EQ(host_.framework().IdOfName(kMessages[i].name), kMessages[i].getter());
  }
  // "BP_Analyze" has the value of the module document's command 2.
  EXPECT_EQ(GetAnalyzeMsgId(), host_.framework().MakeId(CVPDocGUID, 2));
}

// Two threads ask for the id at about the same time, each writing a variable of its own; the
// variables are read only after both joins, so the test adds no race of its own.
TEST_F(NamedMessageClasses, IdsAreTheSameFromEveryThread) {
  DWORD first = 0, second = 0;
  std::thread a([&] { first = GetCopyToTabulonMsgId(); });
  std::thread b([&] { second = GetCopyToTabulonMsgId(); });
  a.join();
  b.join();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(GetCopyToTabulonMsgId(), first);
  EXPECT_EQ(first, host_.framework().MakeId(GUID_BPTableViewEx, 0));
}

// Nothing is registered here, so the static object starts at 0 references. The two granted queries
// bring it to 2, the refused one adds none, AddRef makes 3, and three releases lead back to 0.
TEST_F(NamedMessageClasses, QueryInterfaceAndCountsFollowComRules) {
  IMsgIdMessageClassObject* m = Classes()[0];
  void* out = nullptr;
  EXPECT_EQ(m->QueryInterface(iid_of<IMsgIdMessageClassObject>::value, &out), S_OK);
  EXPECT_EQ(out, m);
  EXPECT_EQ(m->QueryInterface(IID_IUnknown, &out), S_OK);
  EXPECT_EQ(out, m);
  EXPECT_EQ(Root(m)->RefCount(), 2);
  EXPECT_EQ(m->QueryInterface(iid_of<IMessage>::value, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(m->AddRef(), 3u);
  EXPECT_EQ(m->Release(), 2u);
  EXPECT_EQ(m->Release(), 1u);
  // The last Release leaves the static object alive and usable.
  EXPECT_EQ(m->Release(), 0u);
  LONG id = 0;
  EXPECT_EQ(m->GetMessageId(0, &id), S_OK);
}

// --- Creating messages ---

class NamedMessageCreation : public WithHost {
 protected:
  // Calls CreateMessage with `args` and reads the new message.
  struct Made {
    // The message is gone by the time a test looks, so its values are copied out here. Without a
    // message, all but hr stay zero or false.
    HRESULT hr;
    bool made;
    DWORD id, flags;
    ULONGLONG target;
    const void* payload;
  };
  // Reads the new message through the host's own class behind the interface, then gives up the
  // caller's reference, so no test has to release anything. Some tests make the creation fail on
  // purpose, so hr is handed back unchecked and made says whether there was a message.
  Made Create(IMsgIdMessageClassObject* m, DISPPARAMS* args) {
    // A failing call has to null the slot; the made-up address would otherwise pass for a message
    // below.
    IMessage* message = reinterpret_cast<IMessage*>(0x1);  // the call sets it first
    Made r{};
    r.hr = m->CreateMessage(0, args, &message);
    if (!message) return r;
    r.made = true;
    auto* host = quellmar::HostMessage::From(message);
    EXPECT_NE(host, nullptr);
    if (host) {
      r.id = host->id();
      r.flags = host->flags();
      r.target = host->target();
      r.payload = host->payload();
    }
    // The caller's reference is the only one.
    EXPECT_EQ(message->Release(), 0u);
    return r;
  }
};

TEST_F(NamedMessageCreation, FromNoneOrOnePositionalArgument) {
  // The names "42" and "1.5" look like numbers, so an integer or real argument finds its id only
  // when it is turned into text and looked up by that.
  ASSERT_TRUE(host_.framework().NameId(5, L"Five"));
  ASSERT_TRUE(host_.framework().NameId(7, L"42"));
  ASSERT_TRUE(host_.framework().NameId(9, L"1.5"));

  struct Case {
    const char* what;
    VARTYPE vt;
    const wchar_t* text;
    LONG number;
    double real;
    // The upper half is 1 once an argument is given, the lower half is the id found for its text,
    // 0 if the registry has none. Five gives 0x100000005, Nobody gives 0x100000000.
    ULONGLONG target;
  } cases[] = {
      {"a name the registry knows", VT_BSTR, L"Five", 0, 0, (ULONGLONG{1} << 32) | 5},
      {"a name it does not know", VT_BSTR, L"Nobody", 0, 0, ULONGLONG{1} << 32},
      {"an empty BSTR", VT_BSTR, nullptr, 0, 0, ULONGLONG{1} << 32},
      {"an integer, by its text", VT_I4, nullptr, 42, 0, (ULONGLONG{1} << 32) | 7},
      {"a real, in US-English text", VT_R8, nullptr, 0, 1.5, (ULONGLONG{1} << 32) | 9},
  };
  IMsgIdMessageClassObject* analyze = Classes()[0];
  for (const Case& c : cases) {
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = c.vt;
    if (c.vt == VT_BSTR) arg.bstrVal = c.text ? SysAllocString(c.text) : nullptr;
    if (c.vt == VT_I4) arg.lVal = c.number;
    if (c.vt == VT_R8) arg.dblVal = c.real;
    DISPPARAMS args{&arg, nullptr, 1, 0};
    const Made r = Create(analyze, &args);
    // Cleared before the checks, because a failed ASSERT_TRUE leaves the test at once and would
    // leak the string.
    VariantClear(&arg);
    EXPECT_EQ(r.hr, S_OK) << c.what;
    ASSERT_TRUE(r.made) << c.what;
    EXPECT_EQ(r.id, GetAnalyzeMsgId()) << c.what;
    EXPECT_EQ(r.flags, 0u) << c.what;
    EXPECT_EQ(r.target, c.target) << c.what;
    EXPECT_EQ(r.payload, nullptr) << c.what;
  }

  // No argument: target word 0; every class makes the messages of its own id.
  for (size_t i = 0; i < 3; ++i) {
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    const Made r = Create(Classes()[i], &none);
    EXPECT_EQ(r.hr, S_OK);
    ASSERT_TRUE(r.made);
    EXPECT_EQ(r.id, kMessages[i].getter());
    // The whole word is 0 here, upper half too, which sets no argument apart from a name the
    // registry lacks.
    EXPECT_EQ(r.target, 0u);
  }
}

TEST_F(NamedMessageCreation, RefusesBadArgumentBlocks) {
  VARIANT args2[2];
  VariantInit(&args2[0]);
  VariantInit(&args2[1]);
  args2[0].vt = VT_I4;
  args2[1].vt = VT_I4;
  DISPID named = 1;
  DISPPARAMS two{args2, nullptr, 2, 0};
  DISPPARAMS oneNamed{args2, &named, 1, 1};
  // Only none or one positional argument is taken: a missing block, two arguments and a single
  // named one are refused with the same code.
  DISPPARAMS* blocks[] = {nullptr, &two, &oneNamed};
  for (DISPPARAMS* block : blocks) {
    const Made r = Create(Classes()[1], block);
    EXPECT_EQ(r.hr, DISP_E_BADPARAMCOUNT);
    EXPECT_FALSE(r.made);
  }
  // The block is bad as well, so E_POINTER shows that the null result slot is checked ahead of the
  // argument count.
  EXPECT_EQ(Classes()[1]->CreateMessage(0, &two, nullptr), E_POINTER);
}

// An object without a text form.
class Opaque final : public messagestest::Counted<IZELScriptSource> {
 public:
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override {
    *flags = 0;
    return S_OK;
  }
};

TEST_F(NamedMessageCreation, AnArgumentThatHasNoTextAnswersTheConversionsCode) {
  auto* object = new Opaque;
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_UNKNOWN;
  arg.punkVal = object;  // the VARIANT takes over the reference
  VARIANT probe;
  VariantInit(&probe);
  // The platform is asked for the code instead of a constant, with the same object as the
  // argument; the creation has to pass that code on unchanged.
  const HRESULT expected = VariantChangeTypeEx(&probe, &arg, 0x0409, 0, VT_BSTR);
  ASSERT_TRUE(FAILED(expected));
  DISPPARAMS args{&arg, nullptr, 1, 0};
  const Made r = Create(Classes()[0], &args);
  EXPECT_EQ(r.hr, expected);
  EXPECT_FALSE(r.made);
  // This drops the test's own reference; if the creation had kept one, the object would still be
  // counted as live in the next line.
  VariantClear(&arg);
  EXPECT_EQ(messagestest::Counted<IZELScriptSource>::Live(), 0);
}

// A message service that fails, or answers success without a message.
class RefusingService final : public IZELMessageService {
 public:
  explicit RefusingService(HRESULT answer) : answer_(answer) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IZELMessageService>::value) return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IZELMessageService*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_08() noexcept override { return E_NOTIMPL; }
  // The slot is nulled whatever the answer is, so with S_OK the caller sees success and no
  // message.
  HRESULT STDMETHODCALLTYPE CreateMessage(DWORD, DWORD, ULONGLONG, DWORD, const void*,
                                          IMessage** out) noexcept override {
    *out = nullptr;
    ++calls;
    return answer_;
  }
  LONG refs = 0;
  int calls = 0;

 private:
  HRESULT answer_;
};

// The service is asked for once per process, so each answer has a test of its own.
TEST_F(NamedMessageCreation, AFailingServiceFailsTheCreation) {
  // Static, because the host may still hold the pointer when the body ends; teardown runs after
  // the locals are gone.
  static RefusingService service(E_OUTOFMEMORY);
  // Has to come before the first creation: a service found earlier would be kept and this one not
  // asked.
  host_.framework().AddService(ZEL_SERVICE_MESSAGES, &service);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  const Made r = Create(Classes()[2], &none);
  EXPECT_EQ(r.hr, E_OUTOFMEMORY);
  EXPECT_FALSE(r.made);
  EXPECT_EQ(service.calls, 1);
}

TEST_F(NamedMessageCreation, AServiceThatMakesNoMessageFailsTheCreation) {
  static RefusingService service(S_OK);
  host_.framework().AddService(ZEL_SERVICE_MESSAGES, &service);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  const Made r = Create(Classes()[2], &none);
  // The service's S_OK is not passed on, since a caller would take it for a message made.
  EXPECT_EQ(r.hr, E_FAIL);
  EXPECT_FALSE(r.made);
}

// --- Help text and script call ---

// An object a message is sent from, with its flag word and, optionally, its view type.
class Source final : public IZELScriptSource, public IViewTypeIdSource {
 public:
  // viewType decides if the object answers for IViewTypeIdSource at all; an id of 0 makes it
  // answer for the interface and then fail to tell the id.
  Source(DWORD flags, bool viewType, DWORD id) : flags_(flags), viewType_(viewType), id_(id) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Both bases derive from IUnknown, so the identity query has to settle on one of them; it goes
    // through IZELScriptSource each time, as COM asks for one stable pointer.
    if (iid == IID_IUnknown || iid == iid_of<IZELScriptSource>::value) {
      *out = static_cast<IZELScriptSource*>(this);
    } else if (viewType_ && iid == iid_of<IViewTypeIdSource>::value) {
      *out = static_cast<IViewTypeIdSource*>(this);
    } else {
      return E_NOINTERFACE;
    }
    ++refs;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override {
    *flags = flags_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetViewTypeId(DWORD* id) noexcept override {
    *id = id_;
    return id_ ? S_OK : E_FAIL;
  }
  // Starts at 0 because the object lives on the stack and nobody owns a first reference; back at 0
  // means that whatever was taken was given back.
  LONG refs = 0;

 private:
  DWORD flags_;
  bool viewType_;
  DWORD id_;
};

class NamedMessageWriting : public WithHost {};

TEST_F(NamedMessageWriting, TheHelpTextOfEachMessageIsItsNameAndDescription) {
  for (size_t i = 0; i < 3; ++i) {
    messagestest::RecordingSink sink;
    EXPECT_EQ(Classes()[i]->WriteHelp(0, &sink, 0x40), S_OK);
    EXPECT_EQ(sink.help, (std::vector<std::wstring>{std::wstring(L"Name:        ") + kMessages[i].name,
                                                    std::wstring(L"Description: ") + kMessages[i].description}));
    EXPECT_EQ(sink.journal.front().rfind(L"Help 40 ", 0), 0u);
  }
  // For help a missing sink is no error; the script writers answer it with E_FAIL.
  EXPECT_EQ(Classes()[0]->WriteHelp(0, nullptr, 0), S_OK);
}

TEST_F(NamedMessageWriting, TheScriptCallOfEachMessageThroughTheHostsSink) {
  for (size_t i = 0; i < 3; ++i) {
    // WriteScriptText and WriteScript without a source must give the same call, so each writes to
    // a sink of its own.
    auto viaText = Ref<quellmar::ScriptSink>::Adopt(new quellmar::ScriptSink);
    auto viaScript = Ref<quellmar::ScriptSink>::Adopt(new quellmar::ScriptSink);
    EXPECT_EQ(Classes()[i]->WriteScriptText(0, viaText.get(), 3), S_OK);
    EXPECT_EQ(Classes()[i]->WriteScript(0, nullptr, viaScript.get(), 3), S_OK);
    const std::wstring call = std::wstring(L"Document.SendMessage \"") + kMessages[i].name + L"\"\n";
    EXPECT_EQ(viaText->script(), call);
    EXPECT_EQ(viaScript->script(), call);
    // One entry means the call reached the sink in a single append, with the caller's flags
    // unchanged.
    EXPECT_EQ(viaText->script_flags(), std::vector<LONG>{3});
    EXPECT_TRUE(viaText->help().empty());
  }
  EXPECT_EQ(Classes()[0]->WriteScript(0, nullptr, nullptr, 0), E_FAIL);
  EXPECT_EQ(Classes()[0]->WriteScriptText(0, nullptr, 0), E_FAIL);
}

TEST_F(NamedMessageWriting, TheSendingObjectAddsItsViewType) {
  const DWORD viewTypeId = host_.framework().MakeId(GUID_BPTableViewEx, 3);
  ASSERT_TRUE(host_.framework().NameId(viewTypeId, L"Pressora Table"));
  const DWORD unnamedId = host_.framework().MakeId(GUID_BPTableViewEx, 4);
  // The ViewType argument needs three things: the flag, the interface and an id the object can
  // tell. Lacking one, the script is the plain call and the answer stays S_OK. An id without a
  // name is different: the argument is written, with an empty text.
  struct Case {
    const char* what;
    // 0x41 and 0x01 differ only in bit 0x40, so the flag is tested as a bit and the other bit set
    // in the word does no harm.
    DWORD flags;
    bool viewType;
    DWORD id;
    const wchar_t* script;
  } cases[] = {
      {"a view type", 0x41, true, viewTypeId,
       L"Document.SendMessage \"BP_TableView_CopyToTabulon\", ViewType:=\"Pressora Table\"\n"},
      {"a view type the registry cannot name", ZEL_SOURCE_HAS_VIEW_TYPE, true, unnamedId,
       L"Document.SendMessage \"BP_TableView_CopyToTabulon\", ViewType:=\"\"\n"},
      {"without the flag", 0x01, true, viewTypeId, L"Document.SendMessage \"BP_TableView_CopyToTabulon\"\n"},
      {"without the interface", 0x40, false, viewTypeId,
       L"Document.SendMessage \"BP_TableView_CopyToTabulon\"\n"},
      {"a view type it cannot tell", 0x40, true, 0, L"Document.SendMessage \"BP_TableView_CopyToTabulon\"\n"},
  };
  for (const Case& c : cases) {
    Source source(c.flags, c.viewType, c.id);
    auto sink = Ref<quellmar::ScriptSink>::Adopt(new quellmar::ScriptSink);
    EXPECT_EQ(Classes()[2]->WriteScript(0, &source, sink.get(), 0), S_OK) << c.what;
    EXPECT_EQ(sink->script(), c.script) << c.what;
    EXPECT_EQ(source.refs, 0) << c.what;
  }
}

}  // namespace
