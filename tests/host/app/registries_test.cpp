// The framework's registries as a module reaches them: through the platform's class table.
#include <gtest/gtest.h>

#include <thread>

#include "host_fixture.h"
#include "quellmar/chancalc.h"

namespace {

using hosttest::CountingClass;
using hosttest::HostTest;
using quellmar::Ref;

// Fetches the class object itself, already as interface I, so no instance is created. A failed
// lookup is recorded with EXPECT because gtest's fatal ASSERT macros need a function that returns
// void. The test therefore goes on after a failure, and callers that depend on the pointer check
// it themselves.
template <class I>
Ref<I> FromClassTable(const CLSID& clsid) {
  Ref<I> p;
  EXPECT_EQ(CoGetClassObject(clsid, ZEL_CLASS_CONTEXT, nullptr, iid_of<I>::value, reinterpret_cast<void**>(p.Out())),
            S_OK);
  return p;
}

// kA and kB differ in the last digit alone, so an id table that compared only part of a GUID would
// give both the same id.
constexpr GUID kA = pl::guid("{11111111-2222-3333-4444-555555555555}");
constexpr GUID kB = pl::guid("{11111111-2222-3333-4444-555555555556}");
constexpr GUID kCategory = pl::guid("{8FC37F03-9357-11D4-8112-00A0C9E26433}");

TEST_F(HostTest, FrameworkClassAnswersEveryRegistryAsOneObject) {
  auto classes = FromClassTable<IZELClassRegistry>(CLSID_ZELFrameWork);
  auto ids = FromClassTable<IZELIdRegistry>(CLSID_ZELFrameWork);
  auto subjects = FromClassTable<IZELSubjectRegistry>(CLSID_ZELFrameWork);
  auto router = FromClassTable<IZELMessageRouter>(CLSID_ZELFrameWork);
  auto factory = FromClassTable<IMessageFactory>(CLSID_ZELFrameWork);
  // Stops here if an interface is missing, since the identity checks below say something only
  // about live pointers.
  ASSERT_TRUE(classes && ids && subjects && router && factory);
  // COM identity rule: two interface pointers belong to the same object exactly when their
  // IUnknown pointers are equal. The typed pointers themselves may differ, so they can't be
  // compared directly.
  EXPECT_EQ(classes.As<IUnknown>().get(), ids.As<IUnknown>().get());
  EXPECT_EQ(subjects.As<IUnknown>().get(), factory.As<IUnknown>().get());
  EXPECT_TRUE(FromClassTable<IZELHostApplication>(CLSID_ZELHostApplication));
  EXPECT_TRUE(FromClassTable<IZELUnitTestRegistry>(CLSID_ZELUnitTestRegistry));
}

TEST_F(HostTest, GuidIdsAreStableDistinctAndMapBack) {
  auto ids = FromClassTable<IZELIdRegistry>(CLSID_ZELFrameWork);
  WORD a1 = 0, a2 = 0, b = 0;
  ASSERT_EQ(ids->GuidToId(&kA, &a1), S_OK);
  ASSERT_EQ(ids->GuidToId(&kB, &b), S_OK);
  // kA is asked for again after kB took an id in between, so equal answers show that the first
  // assignment was stored and not merely repeated.
  ASSERT_EQ(ids->GuidToId(&kA, &a2), S_OK);
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, b);
  // Registry ids stay clear of the framework's fixed ids (top bit set) and of 0.
  EXPECT_GT(a1, 0);
  EXPECT_LT(a1, 0x8000);
  GUID back{};
  ASSERT_EQ(ids->IdToGuid(b, &back), S_OK);
  EXPECT_EQ(back, kB);
  // 0x7FFF lies inside the range allowed for registry ids but has not been handed out in this
  // test. back still holds kB from the call before, so finding GUID_NULL in it proves that a
  // failed lookup clears the output.
  EXPECT_EQ(ids->IdToGuid(0x7FFF, &back), E_INVALIDARG);
  EXPECT_EQ(back, GUID_NULL);
}

TEST_F(HostTest, GuidIdsAreAssignedOnceUnderConcurrentFirstRequests) {
  auto ids = FromClassTable<IZELIdRegistry>(CLSID_ZELFrameWork);
  static constexpr GUID kC = pl::guid("{A0000000-0000-0000-0000-00000000000C}");
  WORD got[8] = {};
  std::vector<std::thread> threads;
  // Each thread writes to its own array element, so the results need no lock. ids is captured by
  // reference, which holds because the threads are joined before it goes out of scope. kC is
  // static, so its address can be used without a capture.
  for (auto& g : got) threads.emplace_back([&ids, &g] { ids->GuidToId(&kC, &g); });
  for (auto& t : threads) t.join();
  // Whichever thread came first, the other seven must see the id it was given. A lookup and
  // insertion that were not one atomic step could give two threads different ids.
  for (WORD g : got) EXPECT_EQ(g, got[0]);
}

TEST_F(HostTest, NamesMapToIdsBothWays) {
  auto ids = FromClassTable<IZELIdRegistry>(CLSID_ZELFrameWork);
  ASSERT_TRUE(host_.framework().NameId(0x00050002, L"Some_Message"));
  // A name or an id already named keeps its first mapping.
  EXPECT_FALSE(host_.framework().NameId(0x00050002, L"Other"));
  // The refused call must also leave 0x00050003 without a name; the failing IdToName at the end of
  // the test depends on that.
  EXPECT_FALSE(host_.framework().NameId(0x00050003, L"Some_Message"));

  DWORD id = 0;
  EXPECT_EQ(ids->NameToId(0, quellmar::HostString(L"Some_Message").get(), &id), S_OK);
  EXPECT_EQ(id, 0x00050002u);
  IORVString* name = nullptr;
  ASSERT_EQ(ids->IdToName(0, 0x00050002, &name), S_OK);
  EXPECT_EQ(quellmar::TakeString(name), L"Some_Message");

  // The output starts at 77 so that the 0 expected afterwards can only have been written by the
  // failing call.
  id = 77;
  // Only the letter case differs from the registered name, so this failure shows that names are
  // matched case-sensitively.
  EXPECT_EQ(ids->NameToId(0, quellmar::HostString(L"some_message").get(), &id), E_INVALIDARG);
  EXPECT_EQ(id, 0u);
  // A marker that is not null, for the same reason: the failing call has to overwrite it. It must
  // never be dereferenced.
  name = reinterpret_cast<IORVString*>(1);
  EXPECT_EQ(ids->IdToName(0, 0x00050003, &name), E_INVALIDARG);
  EXPECT_EQ(name, nullptr);
}

TEST_F(HostTest, ClassRegistryKeepsAReferenceUntilShutdown) {
  auto classes = FromClassTable<IZELClassRegistry>(CLSID_ZELFrameWork);
  CountingClass cls(0x00070001, L"Counted", kCategory);
  // The module's way: its object starts at 0 and holds a temporary reference while registering.
  cls.AddRef();
  EXPECT_EQ(classes->RegisterClassObject(&cls), S_OK);
  // A duplicate is reported with S_FALSE and takes no second reference. The count runs 1 for the
  // temporary reference, 2 after the first registration, still 2 here, and 1 after the Release
  // below.
  EXPECT_EQ(classes->RegisterClassObject(&cls), S_FALSE);
  cls.Release();
  EXPECT_EQ(cls.refs.load(), 1);

  auto listed = host_.framework().Classes();
  // Fatal, because the lines below index element 0 and would read past the end of an empty list.
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, 0x00070001);
  EXPECT_EQ(listed[0].name, L"Counted");
  EXPECT_EQ(listed[0].category, kCategory);
  // The class's id is named after it.
  EXPECT_EQ(host_.framework().NameOf(0x00070001), L"Counted");
  // The listing and the registry pointer are let go first, so that the test holds nothing from the
  // host when it shuts down.
  listed.clear();
  classes.Reset();

  // The registry's reference lasts until this call, so the count can be checked for 0 only
  // afterwards. cls lives on the stack, so the host must have released it before the test returns.
  EXPECT_TRUE(host_.Shutdown().empty());
  EXPECT_EQ(cls.refs.load(), 0);
}

TEST_F(HostTest, ServicesAndClassesAreFoundById) {
  auto classes = FromClassTable<IZELClassRegistry>(CLSID_ZELFrameWork);
  // Pairs a service id with the interface it must answer. The first seven ids are named constants;
  // the last three are composed by the running framework from a GUID and a sub id, which is why
  // the table is built inside the test, after the host exists.
  struct Case {
    DWORD id;
    IID iid;
  } cases[] = {
      {ZEL_SERVICE_MESSAGES, iid_of<IZELMessageService>::value},
      {ZEL_SERVICE_OBJECT_FACTORY, iid_of<IZELObjectFactory>::value},
      {ZEL_SERVICE_VIEW_CLASSES, iid_of<IGenericClassObject>::value},
      {ZEL_SERVICE_DOCUMENTS, iid_of<IZELDocumentRegistration>::value},
      {ZEL_SERVICE_DOCUMENT_CLASSES, iid_of<IZELDocClassRegistration>::value},
      {ZEL_SERVICE_MENU_COMMANDS, iid_of<IZELMenuCommandService>::value},
      {ZEL_SERVICE_COMMAND_SETS, iid_of<IZELCommandSetService>::value},
      {host_.framework().MakeId(ZEL_UNITS_SERVICE_GUID, ZEL_UNITS_SERVICE_SUBID), iid_of<IZELUnitsService>::value},
      {host_.framework().MakeId(ZEL_PROGRESS_SERVICE_GUID, ZEL_PROGRESS_SERVICE_SUBID),
       iid_of<IZELProgressService>::value},
      {host_.framework().MakeId(ZEL_HOST_CHILD_SERVICE_GUID, ZEL_HOST_CHILD_SERVICE_SUBID),
       iid_of<IZELHostChildService>::value},
  };
  for (auto& c : cases) {
    // Declared inside the loop so that each service is released before the next row is tried. The
    // id is streamed in hex because a failure would otherwise not tell which row it came from.
    Ref<IUnknown> service;
    EXPECT_EQ(classes->GetService(c.id, c.iid, reinterpret_cast<void**>(service.Out())), S_OK) << std::hex << c.id;
    EXPECT_TRUE(service) << std::hex << c.id;
  }
  // A service asked for an interface it does not have, and an unknown id.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(classes->GetService(ZEL_SERVICE_MESSAGES, iid_of<IZELUnitsService>::value, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // Set again because the call before cleared it; otherwise the second null check would pass
  // without the second call writing anything.
  p = reinterpret_cast<void*>(1);
  EXPECT_EQ(classes->GetService(0x80000099, IID_IUnknown, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  // A registered class object is found under its own id.
  CountingClass cls(0x00090000, L"ByItsId", kCategory);
  // No temporary reference is taken this time. Once found is reset below, the registry's reference
  // is the only one left for Shutdown to drop.
  classes->RegisterClassObject(&cls);
  Ref<IZELClassObject> found;
  EXPECT_EQ(classes->GetService(0x00090000, iid_of<IZELClassObject>::value, reinterpret_cast<void**>(found.Out())),
            S_OK);
  // The caller gets the registered object itself, not a wrapper around it.
  EXPECT_EQ(found.get(), &cls);
  // Gives back the reference that came with the lookup; keeping it would leave the final count at
  // 1 instead of 0.
  found.Reset();
  // CreateObject needs a class that creates objects.
  EXPECT_EQ(classes->CreateObject(nullptr, 0x00090000, IID_IUnknown, &p), E_NOINTERFACE);
  // The two failures are kept apart: 0x00090000 is registered but can't create objects, while
  // 0x00090001, one higher, is not registered at all.
  EXPECT_EQ(classes->CreateObject(nullptr, 0x00090001, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  classes.Reset();
  EXPECT_TRUE(host_.Shutdown().empty());
  EXPECT_EQ(cls.refs.load(), 0);
}

// Counting module-side objects for the registration services; their operations are never called.
struct CountingDocClass final : ICustomDocClass {
  // Refuses even IUnknown, so a registration succeeds only if the service works with the pointer
  // exactly as it was passed in.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  // Reaching 0 does not delete the object. The instances live on the test's stack, and the test
  // reads the count after the host has let go.
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetId(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetName(BSTR*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetKind(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateDocument(WORD, IUnknown*, DWORD, ICustomDocument2**) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetupCommands(IUnknown*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_12() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClassId(const GUID**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RegisterCommands(IZELCommandHandler*, IUnknown*) noexcept override { return E_NOTIMPL; }
  // Starts at 0 with no reference for the test itself, so the value is exactly the number of
  // references the host holds. A plain integer is enough as long as the object is used from one
  // thread.
  LONG refs = 0;
};

struct CountingDocument final : ICustomDocument2 {
  // Unlike the document class above, this one answers IUnknown. The pointer is handed out with a
  // counted reference, as COM requires, so a caller that forgot to release it would show up in
  // refs.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTitle(BSTR*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetState(SHORT*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Close() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtra(IUnknown**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCreationFlags(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDataObject(IUnknown**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetValues(LONG*, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetName(IORVString*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetName(IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUserValue(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetUserValue(DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_14() noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE Reserved_15() noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE Reserved_16() noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE Reserved_17() noexcept override { return 0; }
  LONG refs = 0;
};

TEST_F(HostTest, RegistrationServicesKeepAReferenceToWhatTheyAreGiven) {
  auto classes = FromClassTable<IZELClassRegistry>(CLSID_ZELFrameWork);
  Ref<IZELDocClassRegistration> docClasses;
  Ref<IZELDocumentRegistration> documents;
  Ref<IGenericClassObject> viewClasses;
  Ref<IZELUnitTestRegistry> tests = FromClassTable<IZELUnitTestRegistry>(CLSID_ZELUnitTestRegistry);
  // The results of these three calls are not looked at one by one; the ASSERT below catches a
  // service that was not delivered.
  classes->GetService(ZEL_SERVICE_DOCUMENT_CLASSES, iid_of<IZELDocClassRegistration>::value,
                      reinterpret_cast<void**>(docClasses.Out()));
  classes->GetService(ZEL_SERVICE_DOCUMENTS, iid_of<IZELDocumentRegistration>::value,
                      reinterpret_cast<void**>(documents.Out()));
  classes->GetService(ZEL_SERVICE_VIEW_CLASSES, iid_of<IGenericClassObject>::value,
                      reinterpret_cast<void**>(viewClasses.Out()));
  ASSERT_TRUE(docClasses && documents && viewClasses && tests);

  CountingDocClass docClass;
  CountingDocument document;
  CountingClass viewClass(0x00080001, L"View", ZEL_CATEGORY_VIEW_CLASS);
  // Each registration hands back a record object, and that record is what keeps the registered
  // object alive. While these three pointers are held, the counts below stay at 1.
  Ref<IUnknown> docClassRecord, documentRecord, viewClassRecord;
  ASSERT_EQ(docClasses->RegisterDocClass(docClassRecord.Out(), &docClass, 0), S_OK);
  ASSERT_EQ(documents->RegisterDocument(&docClass, nullptr, &document, 0, documentRecord.Out()), S_OK);
  ASSERT_EQ(viewClasses->CreateObject(&viewClass, IID_IUnknown, reinterpret_cast<void**>(viewClassRecord.Out())),
            S_OK);
  // docClass was passed to both the class and the document registration, yet one reference is
  // expected: a registered document does not add a lasting reference to its class.
  EXPECT_EQ(docClass.refs, 1);
  EXPECT_EQ(document.refs, 1);
  EXPECT_EQ(viewClass.refs.load(), 1);
  // What the registration objects answer.
  EXPECT_TRUE(docClassRecord.As<IZELDocTemplate>() && docClassRecord.As<IZELCommandHandler>());
  EXPECT_TRUE(documentRecord.As<IMessageHandler>() && documentRecord.As<IObserver>());
  EXPECT_TRUE(viewClassRecord.As<IZELViewClassSite>() && viewClassRecord.As<IZELCommandHandler>());
  // No active document: the class's commands are not handled.
  EXPECT_EQ(docClassRecord.As<IZELCommandHandler>()->HandleCommand(0x00050002), 1);

  // A unit-test object is held by the registry too.
  struct CountingTest final : IUnitTest {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
    // Reports no tests, so there is nothing for a caller to run or name.
    HRESULT STDMETHODCALLTYPE GetCount(LONG* c) noexcept override {
      *c = 0;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Run(LONG) noexcept override { return 0; }
    HRESULT STDMETHODCALLTYPE GetName(LONG, IORVString**) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetResult(VARIANT_BOOL*, IORVString**) noexcept override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Collect(LPARAM, LPARAM, LPARAM) noexcept override { return 0; }
    // Succeeds with a null string, so a caller has to accept a missing owner as a normal answer.
    HRESULT STDMETHODCALLTYPE GetOwner(IORVString** o) noexcept override {
      *o = nullptr;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetValue(LONG, double*) noexcept override { return E_NOTIMPL; }
    void STDMETHODCALLTYPE Destroy() noexcept override {}
    LONG refs = 0;
  } test;
  EXPECT_EQ(tests->RegisterTest(&test), S_OK);
  // As with class objects, a duplicate gives S_FALSE and leaves the count at 1.
  EXPECT_EQ(tests->RegisterTest(&test), S_FALSE);
  EXPECT_EQ(test.refs, 1);

  // The records are dropped before the services that made them, and the test's own pointers are
  // all gone before the counts are read and the host shuts down.
  docClassRecord.Reset();
  documentRecord.Reset();
  viewClassRecord.Reset();
  classes.Reset();
  docClasses.Reset();
  documents.Reset();
  viewClasses.Reset();
  tests.Reset();
  // Dropping the registration object lets go of what it holds.
  EXPECT_EQ(docClass.refs, 0);
  EXPECT_EQ(document.refs, 0);
  EXPECT_EQ(viewClass.refs.load(), 0);
  EXPECT_TRUE(host_.Shutdown().empty());
  // Registering a unit test returns no record to drop, so its reference lasts until Shutdown. That
  // is why this count is checked after it and the other three before it.
  EXPECT_EQ(test.refs, 0);
}

// --- subjects ---------------------------------------------------------------------------------

struct Log {
  // One list shared by several observers, so it shows the order of calls between them and not just
  // how often each was called.
  std::vector<std::string> calls;
};

// Writes every notification to the shared log. It is not reference counted: AddRef and Release
// return fixed numbers, and the test owns the object, so the registry must not be left pointing to
// an observer whose test has ended.
class Observer final : public IObserver {
 public:
  Observer(const char* name, Log* log) : name_(name), log_(log) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject*, LPARAM, LPARAM) noexcept override { return 0; }
  // Logs name, event value and payload, where the payload is read as a DWORD and a null pointer
  // becomes 0: value 5 with a payload of 42 gives "a:5:42". Any data passed must therefore point
  // to at least a DWORD. The entry is added before the hook runs, so it precedes whatever the hook
  // causes.
  HRESULT STDMETHODCALLTYPE Notify(ISubject*, DWORD value, LPARAM, const void* data) noexcept override {
    log_->calls.push_back(name_ + ":" + std::to_string(value) + ":" +
                          std::to_string(data ? *static_cast<const DWORD*>(data) : 0));
    if (on_notify) on_notify();
    return 0;
  }
  // Optional hook, run from inside Notify, with which a test can change the registry while it is
  // still walking its observers. Empty means nothing extra happens.
  std::function<void()> on_notify;

 private:
  std::string name_;
  // Borrowed, not owned. The tests declare the log before the observers so that it outlives them.
  Log* log_;
};

// Subjects are only compared by address here.
ISubject* SubjectAt(uintptr_t n) { return reinterpret_cast<ISubject*>(n * 16); }

TEST_F(HostTest, SubjectsNotifyAttachedAndSubscribedObserversInOrderOnce) {
  auto reg = FromClassTable<IZELSubjectRegistry>(CLSID_ZELFrameWork);
  Log log;
  Observer a("a", &log), b("b", &log), c("c", &log);
  ISubject* s = SubjectAt(1);
  ISubject* other = SubjectAt(2);
  EXPECT_EQ(reg->Subscribe(s, &b, 5, 0), S_OK);
  EXPECT_EQ(reg->Attach(s, &a), S_OK);
  // The repeated attach adds no second entry, which is why a appears only once per event in the
  // log below.
  EXPECT_EQ(reg->Attach(s, &a), S_FALSE);
  EXPECT_EQ(reg->Attach(s, &b), S_OK);  // b attached and subscribed: once per event
  EXPECT_EQ(reg->Subscribe(other, &c, 5, 0), S_OK);
  DWORD payload = 42;

  // The entries for s are, in order, b subscribed to 5, a attached, b attached. Event 5 reaches b
  // through its subscription, then a, and b's second entry is skipped. Event 6 does not match the
  // subscription, so a comes first and b follows through its attachment.
  reg->Notify(s, 5, &payload);
  reg->Notify(s, 6, &payload);
  reg->Notify(other, 6, nullptr);  // c wants 5 only
  EXPECT_EQ(log.calls, (std::vector<std::string>{"b:5:42", "a:5:42", "a:6:42", "b:6:42"}));
}

TEST_F(HostTest, SubjectsStopNotifyingDetachedAndForgottenObservers) {
  auto reg = FromClassTable<IZELSubjectRegistry>(CLSID_ZELFrameWork);
  Log log;
  Observer a("a", &log), b("b", &log), c("c", &log);
  ISubject* s = SubjectAt(3);
  reg->Attach(s, &a);
  reg->Attach(s, &b);
  reg->Subscribe(s, &c, 9, 1);
  // a detaches b during the walk: b is not called any more.
  a.on_notify = [&] { reg->Detach(s, &b); };
  // a is called and removes b, b is passed over, and c still gets its turn because it subscribed
  // to 9. Removing an entry must not make the walk lose the one after it.
  reg->Notify(s, 9, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:9:0", "c:9:0"}));
  // Without this the next Notify would detach b again from inside the walk.
  a.on_notify = nullptr;
  // S_FALSE confirms that the detach made during the walk really removed the entry.
  EXPECT_EQ(reg->Detach(s, &b), S_FALSE);

  log.calls.clear();
  // Removes c by observer alone, without naming a subject, so its subscription to 9 goes and only
  // a is left.
  reg->ForgetObserver(&c);
  reg->Notify(s, 9, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:9:0"}));
  reg->ForgetSubject(s);
  log.calls.clear();
  reg->Notify(s, 9, nullptr);
  EXPECT_TRUE(log.calls.empty());
  // Counts the stored entries, because a silent Notify alone could also mean that they were kept
  // and merely skipped. None may remain, since the observers are about to go out of scope.
  EXPECT_EQ(host_.framework().ObserverEntryCount(), 0u);
}

}  // namespace

namespace {

// A module may ask for the host's arithmetic calculation before any document made calculations
// of its own: the classes are there, through the class registry's services and its creation.
TEST_F(HostTest, TheArithmeticCalculationClassesAnswerBeforeAnyDocumentMadeThem) {
  auto classes = FromClassTable<IZELClassRegistry>(CLSID_ZELFrameWork);
  auto ids = FromClassTable<IZELIdRegistry>(CLSID_ZELFrameWork);
  WORD id = 0;
  // The word id comes first, because the class ids below are composed from it and a sub id.
  ASSERT_EQ(ids->GuidToId(&ZEL_FORMULA_CALC_GUID, &id), S_OK);
  Ref<IUnknown> settings;
  // This path creates an instance, while the calculation below is fetched as the class itself
  // through GetService. Both have to work without any document having been opened.
  ASSERT_EQ(classes->CreateObject(nullptr, ZELMakeId(id, ZEL_FORMULA_SETTINGS_SUBID), iid_of<IPersistObject>::value,
                                  reinterpret_cast<void**>(settings.Out())),
            S_OK);
  EXPECT_TRUE(settings.As<IKymarFormulaSettings>());
  Ref<ICalculationClass> calc;
  EXPECT_EQ(classes->GetService(ZELMakeId(id, ZEL_FORMULA_CALC_SUBID), iid_of<ICalculationClass>::value,
                                reinterpret_cast<void**>(calc.Out())),
            S_OK);
  EXPECT_TRUE(calc);
  // Other ids of the same GUID are no classes.
  Ref<IUnknown> none;
  // Sub id 7 shares the GUID's word id, so a match on that half alone would wrongly succeed. Which
  // failure code comes back is left open.
  EXPECT_NE(classes->CreateObject(nullptr, ZELMakeId(id, 7), IID_IUnknown, reinterpret_cast<void**>(none.Out())), S_OK);
}

}  // namespace
