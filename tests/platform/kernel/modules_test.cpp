// Modules: the executable, images loaded by path, and the stand-in system libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "kernel_test_support.h"
#include "pl/regional.h"

namespace {

using kt::U8;
using kt::W;

// Checks the module calls against an independent witness, the dynamic loader: a module handle must
// equal the load base that dladdr reports for an address inside the same image. The plain tests
// take the running executable, an image loaded by path and loads that must fail, and read
// GetLastError right after each refused call. The last test works on system libraries that exist
// only as names and procedures registered through pl, and hides and restores them with switches.
int LocalFunction() { return 1; }

// Calls a procedure found by GetProcAddress with its real type.
template <class R>
R Call(FARPROC proc) {
  // The step through void (*)() uses the generic function type that GCC's cast-function-type
  // warning accepts. The procedure must be non-null, take no arguments and really return R.
  return reinterpret_cast<R (*)()>(reinterpret_cast<void (*)()>(proc))();
}

std::string SelfPath() {
  char buf[4096];
  // readlink writes no terminator, so the string is built from the returned length; a failure
  // returns -1 and gives an empty string.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

TEST(KernelModules, TheExecutable) {
  WCHAR name[MAX_PATH * 4];
  DWORD n = GetModuleFileNameW(nullptr, name, MAX_PATH * 4);
  EXPECT_EQ(U8(name), SelfPath());
  EXPECT_EQ(n, W(SelfPath()).size());

  Dl_info info{};
  // LocalFunction lies in the executable, so dladdr on it gives the executable's own base.
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&LocalFunction), &info));
  HMODULE self = GetModuleHandleW(nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(self), info.dli_fbase);
  HMODULE fromAddress = nullptr;
  // With the from-address flag the name parameter carries an address, not text. The
  // unchanged-refcount flag means this handle needs no FreeLibrary.
  ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                 reinterpret_cast<LPCWSTR>(&LocalFunction), &fromAddress));
  EXPECT_EQ(fromAddress, self);
  WCHAR again[MAX_PATH * 4];
  GetModuleFileNameW(self, again, MAX_PATH * 4);
  EXPECT_EQ(std::wstring(again), std::wstring(name));
  EXPECT_TRUE(DisableThreadLibraryCalls(self));

  // A short buffer gets as much as fits, terminated.
  WCHAR shortBuf[5];
  // Five units hold four characters and the terminator. The result is the buffer size, 5, not the
  // copied length, 4.
  EXPECT_EQ(GetModuleFileNameW(nullptr, shortBuf, 5), 5u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::wstring(shortBuf), std::wstring(name).substr(0, 4));
}

TEST(KernelModules, ImageLoadedByPath) {
  std::wstring path = W(KERNEL_FIXTURE_MODULE);
  HMODULE m = LoadLibraryW(path.c_str());
  ASSERT_NE(m, nullptr) << GetLastError();
  FARPROC answer = GetProcAddress(m, "FixtureAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(Call<int>(answer), 42);
  Dl_info info{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(answer), &info));
  EXPECT_EQ(reinterpret_cast<void*>(m), info.dli_fbase) << "HMODULE is the load base";

  // Symbols of the image's dependencies are not the image's own.
  EXPECT_EQ(GetProcAddress(m, "GetTickCount"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(m, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // A pointer with such a small value stands for an ordinal and must not be read as a string.
  EXPECT_EQ(GetProcAddress(m, reinterpret_cast<LPCSTR>(1)), nullptr) << "ordinals are not supported";

  WCHAR name[MAX_PATH * 4];
  GetModuleFileNameW(m, name, MAX_PATH * 4);
  char real[4096];
  // The module reports its resolved absolute path, so the expected value goes through realpath
  // too.
  ASSERT_NE(realpath(KERNEL_FIXTURE_MODULE, real), nullptr);
  EXPECT_EQ(U8(name), real);
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is taken as the base
  // name.
  std::wstring base = path.substr(path.rfind(L'/') + 1);
  EXPECT_EQ(GetModuleHandleW(base.c_str()), m);

  // Loading again counts; each load is freed once.
  EXPECT_EQ(LoadLibraryW(path.c_str()), m);
  // The count goes from 2 to 1 to 0, and the third call finds the handle no longer valid.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_FALSE(FreeLibrary(m));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(KernelModules, LoadFailures) {
  EXPECT_EQ(LoadLibraryW(L"/nonexistent/folder/x.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryW(L"nothing-of-that-name.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  std::string text = testenv::TempDir() + "/notanimage.dll";
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before it is loaded.
  std::ofstream(text) << "plain text";
  EXPECT_EQ(LoadLibraryW(W(text).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_BAD_EXE_FORMAT);
  EXPECT_EQ(GetModuleHandleW(L"nothing-of-that-name.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

HRESULT FakeOpenTheme() { return 7; }
int FakeDpi() { return 96; }

class KernelSystemLibraries : public testing::Test {
 protected:
  // The switches outlive a test, so they are reset here even when an assertion ends the test
  // early.
  void TearDown() override { pl::ResetSystemLibrarySwitches(); }
};

TEST_F(KernelSystemLibraries, NamesProcsAndSwitches) {
  // Registered in mixed case and loaded in other cases below: library names match without regard
  // to case.
  pl::RegisterSystemProc(L"UxTheme.dll", "OpenThemeData", &FakeOpenTheme);
  HMODULE ux = LoadLibraryW(L"uxtheme.dll");
  ASSERT_NE(ux, nullptr);
  EXPECT_EQ(LoadLibraryW(L"UXTHEME.DLL"), ux);
  EXPECT_EQ(LoadLibraryW(L"uxtheme"), ux) << "\".dll\" is added to a name without extension";
  EXPECT_EQ(GetModuleHandleW(L"UxTheme.dll"), ux);
  FARPROC open = GetProcAddress(ux, "OpenThemeData");
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(Call<HRESULT>(open), 7);
  EXPECT_EQ(GetProcAddress(ux, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  WCHAR name[MAX_PATH * 4];
  ASSERT_GT(GetModuleFileNameW(ux, name, MAX_PATH * 4), 0u);
  std::wstring file = name;
  EXPECT_EQ(file.substr(file.rfind(L'/') + 1), L"uxtheme.dll");

  // Switches for the fall-backs.
  pl::SetSystemProcAvailable(L"uxtheme.dll", "OpenThemeData", false);
  EXPECT_EQ(GetProcAddress(ux, "OpenThemeData"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  pl::SetSystemLibraryAvailable(L"uxtheme.dll", false);
  EXPECT_EQ(LoadLibraryW(L"uxtheme.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetModuleHandleW(L"uxtheme.dll"), nullptr);
  pl::ResetSystemLibrarySwitches();
  EXPECT_EQ(LoadLibraryW(L"uxtheme.dll"), ux);
  // The reset undoes the switches only: the registered procedure is still there at the same
  // address.
  EXPECT_EQ(GetProcAddress(ux, "OpenThemeData"), open);
  // Four loads of this library succeeded: three at the start and one after the reset. The refused
  // load and the GetModuleHandleW calls add nothing to the count.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(FreeLibrary(ux));

  // Every standard library name is known, each its own module.
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  HMODULE msimg = LoadLibraryW(L"msimg32.dll");
  ASSERT_NE(shcore, nullptr);
  ASSERT_NE(msimg, nullptr);
  EXPECT_NE(shcore, msimg);
  EXPECT_NE(shcore, ux);
  // Registering after the load works as well: the handle already held finds the new procedure.
  pl::RegisterSystemProc(L"shcore.dll", "GetDpiForMonitor", &FakeDpi);
  EXPECT_EQ(Call<int>(GetProcAddress(shcore, "GetDpiForMonitor")), 96);
  // A library that platform areas add.
  pl::RegisterSystemLibrary(L"dwmapi.dll");
  EXPECT_NE(LoadLibraryW(L"DWMAPI"), nullptr);
}

}  // namespace
