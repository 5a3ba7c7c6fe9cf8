// The host with a loaded module (tests/host/fixtures/fixture_module.cpp): registrations kept,
// menus listed with their state and invoked, named messages, the view-open message, unit
// tests, the version announcement, the framework-library entry point, and the shutdown audit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include "host_fixture.h"
#include "module_loader.h"
#include "report.h"

namespace {

using hosttest::HostTest;
using quellmar::HostCommand;
using quellmar::MenuTree;

// These tests load a fixture module into the host and check both sides: the host's listings,
// records and printed lines, and the counters the module exports. Fixture finds an export by name
// in the module already loaded; RTLD_NOLOAD keeps it from loading a copy, and dlclose gives back
// just the reference taken here. The module must therefore stay loaded while the pointers are
// used, even past Shutdown, where counters are still read. ModuleTest loads the module in SetUp,
// while the audit tests load it themselves after setting the environment. The last test works
// without a host.
template <class F>
F Fixture(const char* name) {
  void* h = dlopen(FIXTURE_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  EXPECT_NE(h, nullptr);
  auto f = reinterpret_cast<F>(dlsym(h, name));
  EXPECT_NE(f, nullptr) << name;
  if (h) dlclose(h);
  return f;
}
// The lookup checks no types, so this suits exports that return int and take nothing;
// FixtureMessageClassRefs returns unsigned and goes through Fixture directly.
int FixtureInt(const char* name) { return Fixture<int (*)()>(name)(); }

// A fatal failure in SetUp keeps the test body from running, so the tests can rely on a loaded
// module whose registration returned S_OK.
class ModuleTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(host_.LoadModule(FIXTURE_MODULE)) << host_.error();
    ASSERT_EQ(host_.registration_result(), S_OK);
  }
  // The name has to match exactly one entry. Several matches fail the test but still give the
  // first; no match gives an empty entry.
  MenuTree::Entry Command(const std::string& name) {
    auto found = host_.menus().Find(name);
    EXPECT_EQ(found.size(), 1u) << name;
    return found.empty() ? MenuTree::Entry{} : found.front();
  }
};

TEST_F(ModuleTest, RegistrationsAreListedAndKept) {
  auto classes = host_.framework().Classes();
  ASSERT_EQ(classes.size(), 3u);
  EXPECT_EQ(classes[0].name, L"FixtureFunction");
  EXPECT_EQ(quellmar::CategoryName(classes[0].category), "calculation function");
  EXPECT_EQ(classes[1].name, L"Fixture Document");
  EXPECT_EQ(classes[2].name, L"Fixture View");
  // The listing is dropped before the module's live objects are counted, so that it cannot keep
  // one of them alive.
  classes.clear();
  // The document class, the view class and the unit-test object live on the registrations'
  // references alone, and go when the host releases them.
  EXPECT_EQ(FixtureInt("FixtureLiveObjects"), 3);
  // The message classes are counted by the factory's reference.
  EXPECT_EQ(Fixture<unsigned (*)()>("FixtureMessageClassRefs")(), 1u);
  auto messages = host_.framework().MessageClasses();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].name, L"Fixture_Analyze");
  EXPECT_EQ(messages[1].name, L"Fixture_Clear");
  EXPECT_EQ(host_.framework().IdOfName(L"Fixture_Analyze"), messages[0].id);
  EXPECT_EQ(host_.unit_tests().Count(), 1u);
  EXPECT_EQ(host_.workspace().DocClassRecords().size(), 1u);
  EXPECT_EQ(host_.workspace().ViewClassRecords().size(), 1u);
  EXPECT_TRUE(host_.workspace().ViewClassRecords()[0]->set_up());
  EXPECT_EQ(Printed("module version: Fixture Module 1.0 beta"), 1u) << AllPrinted();
  messages.clear();
  // The shutdown is checked from both sides: the host finds nothing left over, and the module's
  // own counts return to 0.
  EXPECT_TRUE(host_.Shutdown().empty());
  EXPECT_EQ(Fixture<unsigned (*)()>("FixtureMessageClassRefs")(), 0u);
  EXPECT_EQ(FixtureInt("FixtureLiveObjects"), 0);
}

TEST_F(ModuleTest, MenuIsBuiltFromTheCommandSet) {
  auto entries = host_.menus().Entries();
  // Each entry is reduced to one string, so a single comparison covers the kind, label and order
  // of the whole menu.
  std::vector<std::string> shape;
  for (auto& e : entries) {
    const HostCommand& c = *e.command;
    switch (c.kind) {
      case HostCommand::Kind::Group: shape.push_back("group " + quellmar::Narrow(c.name)); break;
      case HostCommand::Kind::MenuRoot:
        // A menu root is written as its name and its anchor: the menu Fixture placed at EXTENSION
        // becomes "menu Fixture^EXTENSION".
        shape.push_back("menu " + quellmar::Narrow(c.menu) + "^" + quellmar::Narrow(c.anchor));
        break;
      case HostCommand::Kind::Separator: shape.push_back("-"); break;
      case HostCommand::Kind::Item: shape.push_back(quellmar::Narrow(c.label)); break;
    }
  }
  EXPECT_EQ(shape, (std::vector<std::string>{"group Fixture", "menu Fixture^EXTENSION", "&Settings...", "-",
                                             "&Open View", "Show &Markers", "&Disabled", "A&nalyze", "&Help"}));
  // Ids: the owner class's registry id << 16 | sub-id.
  DWORD docClass = host_.framework().MakeId(pl::guid("{5D6DD41F-99F1-439E-9C93-E949B0DACA04}"), 0);
  // MakeId with sub-id 0 leaves the low 16 bits empty, so the OR just fills in the sub-id. With a
  // registry id of 5 it would be 0x00050000 | 2 = 0x00050002.
  EXPECT_EQ(Command("Settings").command->id, docClass | 2);
  // Menu lookup ignores case, unlike the lookup of named messages: "analyze" here and "Analyze" in
  // a later test both find an entry.
  EXPECT_EQ(Command("analyze").command->help_key, L"analyse");
}

TEST_F(ModuleTest, CommandStateComesFromTheDocumentsEnablers) {
  // Without a document the class's handler finds none: no state.
  EXPECT_FALSE(MenuTree::QueryState(Command("Settings")).answered);
  // The state is answered by way of the open document, so one has to exist before the table below
  // can hold.
  quellmar::EnsureDocument(host_);
  ASSERT_EQ(host_.workspace().Documents().size(), 1u);
  struct Case {
    const char* name;
    bool enabled, checked;
    const wchar_t* text;
  } before[] = {
      {"Settings", true, false, L"&Settings..."},
      {"Show Markers", true, false, L"Show &Markers"},
      {"Disabled", false, false, L"&Disabled"},
  };
  for (auto& c : before) {
    auto s = MenuTree::QueryState(Command(c.name));
    EXPECT_TRUE(s.answered) << c.name;
    EXPECT_EQ(s.enabled, c.enabled) << c.name;
    EXPECT_EQ(s.checked, c.checked) << c.name;
    EXPECT_EQ(s.text, c.text) << c.name;
  }
  // Running the command switches the markers on in the module, and the next state query reflects
  // it with a check mark and the text "Hide".
  EXPECT_EQ(MenuTree::Invoke(Command("Show Markers")), S_OK);
  EXPECT_EQ(FixtureInt("FixtureMarkers"), 1);
  // A state is a snapshot, so it has to be queried again after the command ran.
  auto s = MenuTree::QueryState(Command("Show Markers"));
  EXPECT_TRUE(s.checked);
  EXPECT_EQ(s.text, L"Hide &Markers");
  // A disabled command is not run.
  EXPECT_EQ(MenuTree::Invoke(Command("Disabled")), E_ACCESSDENIED);
}

TEST_F(ModuleTest, CommandsAreFoundByNameOrIdAndRun) {
  quellmar::EnsureDocument(host_);
  DWORD id = Command("Settings").command->id;
  // The same command is found by its id in hexadecimal, by its id in decimal, and by its raw label
  // with the & and the dots.
  EXPECT_EQ(host_.menus().Find(quellmar::HexId(id)).size(), 1u);
  EXPECT_EQ(host_.menus().Find(std::to_string(id)).size(), 1u);
  EXPECT_EQ(host_.menus().Find("&Settings...").size(), 1u);
  EXPECT_TRUE(host_.menus().Find("Nothing").empty());
  // Separators are part of the menu's entries but cannot be found by name.
  EXPECT_TRUE(host_.menus().Find("-").empty());

  // The answer must be queued before the command runs, because the command shows its message box
  // and reads the result within the call.
  host_.app().QueueAnswer(IDCANCEL);
  EXPECT_TRUE(quellmar::RunCommand(host_, "Settings"));
  EXPECT_EQ(FixtureInt("FixtureSettingsAnswer"), IDCANCEL);
  EXPECT_TRUE(quellmar::RunCommand(host_, "help"));
  ASSERT_EQ(host_.app().HelpTopics().size(), 1u);
  EXPECT_EQ(host_.app().HelpTopics()[0].topic, L"fixture_intro");
  // A disabled command makes RunCommand return false, and the reason is printed.
  EXPECT_FALSE(quellmar::RunCommand(host_, "Disabled"));
  EXPECT_EQ(Printed("is disabled"), 1u) << AllPrinted();
}

TEST_F(ModuleTest, MenuCommandSendsANamedMessageThatRunsUnderProgress) {
  quellmar::EnsureDocument(host_);
  // By the time RunCommand returns, the analysis, its progress indicator and the closing message
  // box have all run, so their records can be read at once.
  EXPECT_TRUE(quellmar::RunCommand(host_, "Analyze"));
  EXPECT_EQ(FixtureInt("FixtureAnalyses"), 1);
  EXPECT_EQ(FixtureInt("FixtureAnalysisCancelled"), 0);
  auto records = host_.progress().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].caption, L"Processing");
  // A last position of 100 shows that the analysis ran to its end, in contrast to the cancelled
  // run in the next test.
  EXPECT_EQ(records[0].positions.back(), 100);
  EXPECT_EQ(Printed("message box [Fixture] Analysis done -> ok (default)"), 1u) << AllPrinted();
}

TEST_F(ModuleTest, NamedMessageReachesTheDocumentAndProgressCancels) {
  std::wstring error;
  // No document yet.
  EXPECT_EQ(host_.SendNamedMessage(L"Fixture_Analyze", nullptr, &error), E_UNEXPECTED);
  quellmar::EnsureDocument(host_);
  // Without an indicator number the cancel applies to the one indicator this analysis creates.
  host_.progress().CancelAt(30);
  // S_OK says that the message was handled, not that the analysis finished: it counts as run and
  // as cancelled at the same time.
  EXPECT_EQ(host_.SendNamedMessage(L"Fixture_Analyze", nullptr, &error), S_OK);
  EXPECT_EQ(FixtureInt("FixtureAnalyses"), 1);
  EXPECT_EQ(FixtureInt("FixtureAnalysisCancelled"), 1);
  // The position at which the cancel struck is still recorded, and nothing after it is.
  EXPECT_EQ(host_.progress().Records()[0].positions.back(), 30);
  // With an argument naming a target, and an unknown message.
  std::wstring target = L"Fixture View";
  // The argument is passed by pointer; null, as in the calls above, means that there is none.
  EXPECT_EQ(host_.SendNamedMessage(L"Fixture_Clear", &target, &error), S_OK);
  EXPECT_EQ(host_.SendNamedMessage(L"Fixture_Nothing", nullptr, &error), E_INVALIDARG);
  EXPECT_EQ(error, L"no named message \"Fixture_Nothing\"");
}

TEST_F(ModuleTest, ViewOpenMessageOpensAViewOfThatClass) {
  quellmar::EnsureDocument(host_);
  EXPECT_TRUE(quellmar::RunCommand(host_, "Open View"));
  auto views = host_.workspace().Views();
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].class_name, L"Fixture View");
  // Opening is complete once the host's site for the view is attached, not merely when the view
  // object exists.
  EXPECT_TRUE(views[0].site->attached());
  LONG open = 0;
  quellmar::Ref<IDocViewClass> cls;
  // The class is reached through the view itself, so the open count comes from the module's own
  // class object.
  views[0].view->GetViewClass(cls.Out());
  cls->GetOpenViewCount(&open);
  EXPECT_EQ(open, 1);
  // The class and the view list are let go of here, so the test's own references cannot show up in
  // the shutdown findings.
  cls.Reset();
  views.clear();
  EXPECT_EQ(Printed("view opened: Fixture View"), 1u) << AllPrinted();
  // An unknown view class is refused.
  EXPECT_EQ(host_.workspace().OpenViewOf(0x7FFF0001, nullptr), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(FixtureInt("FixtureLiveObjects"), 5);  // classes, unit test, document, view
  EXPECT_TRUE(host_.Shutdown().empty());
  EXPECT_EQ(FixtureInt("FixtureLiveObjects"), 0);
}

TEST_F(ModuleTest, UnitTestsRunAndReport) {
  auto results = host_.unit_tests().RunAll();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].owner, L"Fixture");
  EXPECT_EQ(results[0].name, L"Fixture::Passes");
  EXPECT_EQ(results[0].value, 60);
  EXPECT_TRUE(results[0].passed);
  EXPECT_TRUE(results[1].passed);
  // Collected once: a second run has the same tests.
  EXPECT_EQ(host_.unit_tests().RunAll().size(), 2u);

  // The module is already loaded at this point, so the variable takes effect when the test runs
  // and not at load time.
  setenv("FIXTURE_FAIL_TEST", "1", 1);
  EXPECT_FALSE(quellmar::RunUnitTests(host_));
  // The variable belongs to the whole process and is removed before the expectations, so later
  // tests do not inherit the failure.
  unsetenv("FIXTURE_FAIL_TEST");
  EXPECT_EQ(Printed("FAIL Fixture Fixture::MayFail (60): asked to fail"), 1u) << AllPrinted();
  // One failing test does not stop the run: both tests are counted, and RunUnitTests returns false
  // for the run as a whole.
  EXPECT_EQ(Printed("unit tests: 1 passed, 1 failed"), 1u);
}

TEST_F(ModuleTest, ListShowsEverythingTheModuleRegistered) {
  quellmar::EnsureDocument(host_);
  quellmar::PrintList(host_);
  std::string out = AllPrinted();
  // Each fragment is searched for in the whole output, so their order is not checked. A missing
  // one is reported together with everything that was printed.
  for (const char* want : {"\"FixtureFunction\" (calculation function)", "\"Fixture Document\" (document class)",
                           "\"Fixture View\" (view class)", "open: \"Document 1\" of \"Fixture Document\"",
                           "group \"Fixture\" key FIXTURE", "menu \"Fixture\" (Fixture) under EXTENSION",
                           "\"&Settings...\" enabled help settings", "\"&Disabled\" disabled", "----",
                           "Fixture_Analyze group \"Fixture\" \"Analyze the fixture\"",
                           "script: Document.SendMessage \"Fixture_Analyze\""})
    EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

TEST_F(ModuleTest, FrameworkLibraryEntryPointServesTheRunningHost) {
  // A null name opens the running program itself, so the entry point found here is the one the
  // test executable exports.
  void* lib = dlopen(nullptr, RTLD_NOW);
  auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(dlsym(lib, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  quellmar::Ref<IZELIdRegistry> ids;
  ASSERT_EQ(get(CLSID_ZELFrameWork, iid_of<IZELIdRegistry>::value, reinterpret_cast<void**>(ids.Out())), S_OK);
  // Comparing IUnknown pointers shows that the entry point hands out the running host's framework
  // and not a second one.
  EXPECT_EQ(ids.As<IUnknown>().get(), static_cast<IZELClassRegistry*>(&host_.framework()));
  void* p = nullptr;
  // A class id it does not serve is refused with the standard code for an unavailable class.
  EXPECT_EQ(get(GUID_NULL, IID_IUnknown, &p), CLASS_E_CLASSNOTAVAILABLE);
}

// --- the audit --------------------------------------------------------------------------------

TEST_F(HostTest, ShutdownReportsAHostObjectTheModuleKept) {
  // The variable has to be set before the module is loaded in the next line.
  setenv("FIXTURE_LEAK", "1", 1);
  ASSERT_TRUE(host_.LoadModule(FIXTURE_MODULE));
  auto findings = host_.Shutdown();
  // It is removed before the assertions, since a failed ASSERT leaves the test at once and would
  // pass the setting on to later tests.
  unsetenv("FIXTURE_LEAK");
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(quellmar::FormatFinding(findings[0]), "leaked: Command \"Fixture\" (1 reference)");
}

TEST_F(HostTest, ShutdownReportsAServiceTheModuleReleasedOnceTooOften) {
  setenv("FIXTURE_OVERRELEASE", "1", 1);
  ASSERT_TRUE(host_.LoadModule(FIXTURE_MODULE));
  auto findings = host_.Shutdown();
  unsetenv("FIXTURE_OVERRELEASE");
  ASSERT_EQ(findings.size(), 1u);
  // An object released too often is reported by name without a count, unlike a leaked one, which
  // shows its remaining references.
  EXPECT_EQ(quellmar::FormatFinding(findings[0]), "over-released: MenuCommandService");
}

TEST_F(HostTest, ShutdownReportsAModuleDocumentThatOutlivesTheHostsRelease) {
  ASSERT_TRUE(host_.LoadModule(FIXTURE_MODULE));
  quellmar::EnsureDocument(host_);
  auto doc = host_.workspace().ActiveDocument();
  ASSERT_TRUE(doc);
  // The Ref holds one reference and this adds another. After the Reset below, exactly the added
  // one is left, which is the "1 reference" in the document's finding.
  doc->AddRef();  // a reference nobody releases, as a module's own leak would be
  ICustomDocument2* kept = doc.get();
  doc.Reset();
  auto findings = host_.Shutdown();
  ASSERT_EQ(findings.size(), 2u) << quellmar::FormatFinding(findings[0]);
  // The document's host registration is still held by the document, and the document itself.
  EXPECT_EQ(quellmar::FormatFinding(findings[0]), "leaked: DocumentRecord (1 reference)");
  EXPECT_EQ(quellmar::FormatFinding(findings[1]), "leaked: document \"Fixture Document\" (1 reference)");
  // The raw pointer is used to give back the extra reference once the audit has been read. The
  // call runs the module's code, so the module has to be still loaded.
  kept->Release();
}

}  // namespace

namespace {

// The fall-back of a module that runs outside the host: it loads the framework library from
// the executable's folder and registers the class object it hands out.
TEST(FrameworkLibrary, ZelBesideTheExecutableServesTheFrameworkWithoutAHost) {
  // The test is meaningful only while no host is running in this process, so this is checked
  // first.
  ASSERT_EQ(quellmar::Host::Current(), nullptr);
  // The file name is appended directly, so the folder has to end with a separator.
  std::wstring path = quellmar::Widen(quellmar::ExecutableFolder()) + L"Zel.dll";
  HMODULE lib = LoadLibraryW(path.c_str());
  ASSERT_NE(lib, nullptr) << quellmar::Narrow(path);
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
  auto get = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(lib, "DllGetClassObject")));
  ASSERT_NE(get, nullptr);
  quellmar::Ref<IUnknown> framework;
  ASSERT_EQ(get(CLSID_ZELFrameWork, IID_IUnknown, reinterpret_cast<void**>(framework.Out())), S_OK);
  DWORD cookie = 0;
  // Once registered, the framework is found by the CoGetClassObject call below, and
  // REGCLS_MULTIPLEUSE lets one registration serve repeated requests. The cookie is needed to take
  // it back.
  ASSERT_EQ(CoRegisterClassObject(CLSID_ZELFrameWork, framework.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &cookie),
            S_OK);
  quellmar::Ref<IZELIdRegistry> ids;
  ASSERT_EQ(CoGetClassObject(CLSID_ZELFrameWork, ZEL_CLASS_CONTEXT, nullptr, iid_of<IZELIdRegistry>::value,
                             reinterpret_cast<void**>(ids.Out())),
            S_OK);
  constexpr GUID g = pl::guid("{0EE59A45-08F0-4D1F-BF4B-39B799BFC693}");
  // The id starts at 0, and 0 is not a valid result, so a registry that wrote nothing would fail
  // the second check.
  WORD id = 0;
  EXPECT_EQ(ids->GuidToId(&g, &id), S_OK);
  EXPECT_NE(id, 0);
  // The host application and the unit-test registry come from the same entry point.
  quellmar::Ref<IZELHostApplication> app;
  EXPECT_EQ(get(CLSID_ZELHostApplication, iid_of<IZELHostApplication>::value, reinterpret_cast<void**>(app.Out())),
            S_OK);
  // The test's own references go first and the registration last, so that COM's hold on the class
  // object ends with the revoke.
  ids.Reset();
  app.Reset();
  framework.Reset();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

}  // namespace
