// The host-service accessors, ids from GUIDs and the framework loader.
#include <pl/automation.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "framework/services/framework_loader.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "framework/services/xhresult.h"
#include "framework_test_support.h"
#include "support/test_env.h"
#include "support/own_process.h"

// The tests call this export directly with a null host, the case in which the module has to
// initialise OLE and load the framework library itself.
extern "C" HRESULT DllRegisterClassObjects(IUnknown* host);

namespace {

using frameworktest::WithHost;

// Each byte becomes one wide character without any decoding, so this suits ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST_F(WithHost, AccessorsGiveTheHostsObjectsAndHoldNoReference) {
  const LONG frameworkRefs = host_.framework().RefCount();
  const LONG appRefs = host_.app().RefCount();
  // The second round asks again once every accessor has answered, so a repeated fetch has to give
  // the same pointers as the first.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(GetClassRegistry(), static_cast<IZELClassRegistry*>(&host_.framework()));
    EXPECT_EQ(GetIdRegistry(), static_cast<IZELIdRegistry*>(&host_.framework()));
    EXPECT_EQ(GetSubjectRegistry(), static_cast<IZELSubjectRegistry*>(&host_.framework()));
    EXPECT_EQ(GetMessageRouter(), static_cast<IZELMessageRouter*>(&host_.framework()));
    EXPECT_EQ(GetMessageFactory(), static_cast<IMessageFactory*>(&host_.framework()));
    EXPECT_EQ(GetHostApplication(), static_cast<IZELHostApplication*>(&host_.app()));
    EXPECT_EQ(GetUnitTestRegistry(), static_cast<IZELUnitTestRegistry*>(&host_.unit_tests()));
    EXPECT_NE(GetObjectFactory(), nullptr);
    EXPECT_NE(GetUnitsService(), nullptr);
    EXPECT_NE(GetMessageFactoryService(), nullptr);
    EXPECT_NE(GetMenuCommandService(), nullptr);
    EXPECT_NE(GetCommandSetService(), nullptr);
  }
  // An accessor that kept the reference it got from a query would leave these counts higher than
  // before the two rounds.
  EXPECT_EQ(host_.framework().RefCount(), frameworkRefs);
  EXPECT_EQ(host_.app().RefCount(), appRefs);
}

TEST_F(WithHost, IdsFromGuidsAreTheRegistrysIdsWithTheSubId) {
  constexpr GUID kGuid = pl::guid("{C3397303-5AAD-11D3-AB07-00A0CC40B4CE}");
  const DWORD expected = host_.framework().MakeId(kGuid, 1);
  EXPECT_EQ((MsgIdClass<kGuid, 1>::Id()), expected);
  EXPECT_EQ((MsgIdClass<kGuid, 1>::Id()), expected);
  // The registry's number fills the high word and the sub id is added below it. With number 9, sub
  // id 1 gives 0x00090001, sub id 0 gives 0x00090000, and the shift by 16 further down gives 9
  // back.
  EXPECT_EQ((MsgIdClass<kGuid, 0>::Id()), expected - 1);
  EXPECT_EQ(MakeRegistryId(kGuid, 1), expected);
  EXPECT_EQ(RegistryIdOf<kGuid>(), static_cast<WORD>(expected >> 16));
}

// A framework class object that answers only the id registry and counts the requests for it,
// slowly, so that two first callers overlap.
class SlowIdRegistry final : public IZELIdRegistry {
 public:
  // The request is counted before the sleep, so a second caller arriving within the 50 ms is
  // counted as well unless the accessor holds it back. A query for IUnknown succeeds without being
  // counted.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == iid_of<IZELIdRegistry>::value) {
      ++idRequests;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else if (iid != IID_IUnknown) {
      return E_NOINTERFACE;
    }
    *out = static_cast<IZELIdRegistry*>(this);
    AddRef();
    return S_OK;
  }
  // The counts are only recorded and nothing is deleted at zero, because the object lives on the
  // test's stack.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GuidToId(const GUID*, WORD* id) noexcept override {
    *id = 9;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IdToGuid(WORD, GUID*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IdToName(LONG, DWORD, IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NameToId(LONG, IORVString*, DWORD*) noexcept override { return E_NOTIMPL; }

  // Both counters are atomic since two threads can be inside QueryInterface at the same time.
  std::atomic<int> idRequests{0};
  std::atomic<ULONG> refs{0};
};

// This needs a process in which the id registry has not been fetched yet: an accessor with a
// pointer already stored would not ask this object, and idRequests would stay 0.
TEST(Accessors, TwoFirstCallersAskTheHostOnce) {
  SlowIdRegistry registry;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_ZELFrameWork, &registry, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  // Registering may itself take references, so the baseline is read after it and before either
  // thread starts.
  const ULONG registeredRefs = registry.refs;
  IZELIdRegistry* seen[2] = {};
  std::thread a([&] { seen[0] = GetIdRegistry(); });
  std::thread b([&] { seen[1] = GetIdRegistry(); });
  // Each thread writes its own element of the plain array, and joining both makes the elements
  // readable here.
  a.join();
  b.join();
  EXPECT_EQ(registry.idRequests, 1);
  EXPECT_EQ(seen[0], &registry);
  EXPECT_EQ(seen[1], &registry);
  EXPECT_EQ(registry.refs, registeredRefs) << "the cached pointer holds no reference";
  // The registration has to end before the registry leaves the stack, or the class table would
  // keep a pointer to a dead object.
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST(FrameworkLoader, TheLibraryIsZelDllBesideTheExecutable) {
  WCHAR path[MAX_PATH];
  FrameworkLibraryPath(path);
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  // The + 1 keeps the slash: for "/opt/t/app" the last slash is at 6, the first 7 characters are
  // "/opt/t/", and the result is "/opt/t/Zel.dll".
  EXPECT_EQ(std::wstring(path), Wide(exe.substr(0, exe.rfind('/') + 1)) + L"Zel.dll");
}

// Without a host the module initialises OLE (here already initialised: S_FALSE is success),
// loads the framework library and registers its class object; at exit the class object is
// revoked and OLE uninitialised once for the module's one successful call.
TEST(FrameworkLoader, LoadsTheFrameworkLibraryWithoutAHostAndUndoesItAtExit) {
  // In this style the child runs the test binary afresh instead of continuing from a fork, so OLE
  // and the module start unused there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (OleInitialize(nullptr) != S_OK) _exit(2);
        // Registered before the module's handlers, so it runs after them.
        std::atexit([] {
          if (pl::com::RegisteredClassObjects() != 0) _exit(3);
          OleUninitialize();  // the test's own call
          // OleInitialize gives S_OK only when no earlier call is still open on the thread. The
          // test's call and the module's call make two, and both must be undone by now; one left
          // over gives S_FALSE and exit code 4.
          _exit(OleInitialize(nullptr) == S_OK ? 42 : 4);
        });
        if (pl::com::RegisteredClassObjects() != 0) _exit(5);
        if (!GetClassRegistry() || !GetIdRegistry()) _exit(6);
        if (pl::com::RegisteredClassObjects() != 1) _exit(7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(FrameworkLoader, AMissingOrBrokenLibraryIsReportedAndRaisedNotFatal) {
  struct Case {
    std::string path;
    bool message;
    HRESULT code;
  } cases[] = {
      {"/nonexistent/Zel.dll", true, E_FAIL},
      {NOENTRY_LIBRARY, true, E_FAIL},
      {FAILING_LIBRARY, false, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Boxes recorded by the previous case would otherwise be counted in this one.
    pl::automation::ClearMessageBoxes();
    const std::wstring path = Wide(c.path);
    const std::wstring text = L"Kymar failed to load " + path;
    // The box comes up inside the load call, so its answer has to be queued beforehand.
    if (c.message) pl::automation::PushMessageBoxAnswer(IDOK, text.c_str());
    // Both expected codes are failures, so a load that raises nothing leaves S_OK here and fails
    // the comparison.
    HRESULT code = S_OK;
    try {
      LoadFrameworkLibraryFrom(path.c_str());
    } catch (const XHResult& x) {
      code = x.Code();
    }
    EXPECT_EQ(code, c.code);
    ASSERT_EQ(pl::automation::MessageBoxCount(), c.message ? 1 : 0);
    if (c.message) {
      EXPECT_STREQ(pl::automation::MessageBoxAt(0).text, text.c_str());
      EXPECT_STREQ(pl::automation::MessageBoxAt(0).caption, L"Kymar load failed");
    }
    // A failed load must leave no class object behind, which also gives the next case a clean
    // start.
    EXPECT_EQ(pl::com::RegisteredClassObjects(), 0);
  }
}

TEST(FrameworkLoader, OleThatCannotBeInitialisedFailsTheExportUntilItCan) {
  RUN_IN_OWN_PROCESS();  // a thread on which nothing initialised OLE yet
  // OLE needs a single-threaded apartment, so joining the multithreaded one makes OleInitialize
  // fail with RPC_E_CHANGED_MODE.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_EQ(DllRegisterClassObjects(nullptr), RPC_E_CHANGED_MODE);
  CoUninitialize();
  // The same call now succeeds, so the earlier failure must not be remembered.
  EXPECT_EQ(DllRegisterClassObjects(nullptr), S_OK);
  EXPECT_EQ(pl::com::RegisteredClassObjects(), 1);
}

// Run by the next test in a copy of this executable in a folder without "Zel.dll".
TEST(FrameworkLoaderHelper, ExportWithoutFrameworkLibrary) {
  if (!std::getenv("FRAMEWORK_LOADER_HELPER")) GTEST_SKIP() << "run by ExportFailsWithoutAFrameworkLibrary";
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::wstring text = L"Kymar failed to load " + Wide(exe.substr(0, exe.rfind('/') + 1)) + L"Zel.dll";
  // The answer is queued here and not in the launching test, because that test runs in another
  // process.
  pl::automation::PushMessageBoxAnswer(IDOK, text.c_str());
  EXPECT_EQ(DllRegisterClassObjects(nullptr), E_FAIL);
  EXPECT_EQ(pl::automation::MessageBoxCount(), 1);
  EXPECT_EQ(pl::com::RegisteredClassObjects(), 0);
}

TEST(FrameworkLoader, ExportFailsWithoutAFrameworkLibrary) {
  namespace fs = std::filesystem;
  fs::path copy = fs::path(testenv::TempDir()) / "hostless" / "test_framework";
  fs::create_directories(copy.parent_path());
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  // With the library beside the copy, the child would load it and the failure would never occur.
  ASSERT_FALSE(fs::exists(copy.parent_path() / "Zel.dll"));
  // The variable is set for this one command only, and 2>&1 brings the child's error output into
  // the failure text.
  std::string cmd = "FRAMEWORK_LOADER_HELPER=1 " + copy.string() +
                    " --gtest_filter=FrameworkLoaderHelper.ExportWithoutFrameworkLibrary 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  int status = pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  // Exit code 0 is not enough, since a skipped test or a filter that matches nothing also ends
  // with 0.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
