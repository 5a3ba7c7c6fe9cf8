/*
 * Takes the module library through open, attach, register and detach, first with ModuleLoader
 * directly and then through the quellmar command. Each step builds on the one before, and the
 * failure cases show that a later step is refused once opening has failed. The last test leaves
 * the loader aside and reads the library's dynamic symbols with nm.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e_support.h"
#include "module_loader.h"

namespace {

using e2etest::CommandResult;
using e2etest::Quellmar;

// Registered without a host, the module loads the framework itself and keeps it registered until
// its process ends; so this runs in a child process, and the hosts of the later tests of this
// program can still register their own.
TEST(LoaderDeathTest, LoadsTheModuleAndResolvesBothEntryPoints) {
  // The first step that fails fills `why` and the later ones are skipped. The child reports
  // through its exit code and standard error, and both must match. It ends with _Exit, so no exit
  // handlers or static destructors run in it.
  EXPECT_EXIT(
      {
        quellmar::ModuleLoader loader;
        std::string why;
        if (!loader.Open(PRESSORA_MODULE)) why = "open: " + loader.error();
        else if (!loader.instance()) why = "no instance";
        else if (!loader.Attach()) why = "attach: " + loader.error();
        else if (loader.Register(nullptr) != S_OK) why = "register failed";
        if (why.empty()) {
          loader.Detach();
          if (loader.attached()) why = "still attached";
        }
        std::fprintf(stderr, "%s\n", why.empty() ? "loaded, registered and detached" : why.c_str());
        std::_Exit(why.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "loaded, registered and detached");
}

TEST(Loader, MissingLibraryIsAClearError) {
  quellmar::ModuleLoader loader;
  EXPECT_FALSE(loader.Open("/nonexistent/libpressora.so"));
  EXPECT_NE(loader.error().find("cannot load module '/nonexistent/libpressora.so'"), std::string::npos)
      << loader.error();
  EXPECT_FALSE(loader.Attach());
}

TEST(Loader, LibraryWithoutEntryPointsIsRejected) {
  quellmar::ModuleLoader loader;
  // The file exists but lacks the entry points, so Open itself has to fail, not a later call.
  // Register then answers E_UNEXPECTED instead of calling an entry point that was not found.
  EXPECT_FALSE(loader.Open(NOEXPORT_MODULE));
  EXPECT_NE(loader.error().find("does not export DllMain"), std::string::npos) << loader.error();
  EXPECT_EQ(loader.Register(nullptr), E_UNEXPECTED);
}

TEST(Quellmar, ReportsTheModulesExports) {
  CommandResult r = Quellmar(std::string("--module ") + PRESSORA_MODULE + " info");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("exports: DllMain DllRegisterClassObjects"), std::string::npos) << r.out;
  // Zero is S_OK, printed as eight hexadecimal digits.
  EXPECT_NE(r.out.find("DllRegisterClassObjects: 0x00000000"), std::string::npos) << r.out;
}

TEST(Quellmar, MissingModuleExitsWithAMessage) {
  CommandResult r = Quellmar("--module /nonexistent/x.so");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("cannot load module"), std::string::npos) << r.out;
}

TEST(Module, ExportsOnlyTheTwoEntryPoints) {
  CommandResult r = testsupport::Run(std::string("nm -D --defined-only ") + PRESSORA_MODULE);
  ASSERT_EQ(r.status, 0) << r.out;
  // Every defined dynamic text/data symbol must be one of the two entry points.
  std::string line;
  size_t pos = 0, start = 0;
  while ((pos = r.out.find('\n', start)) != std::string::npos) {
    line = r.out.substr(start, pos - start);
    start = pos + 1;
    // A line of nm reads address, kind, name. In "0000000000001139 T DllMain" the last space is at
    // 18, so the kind is the character at 17 and the name starts at 19.
    auto sp = line.rfind(' ');
    if (sp == std::string::npos) continue;
    char kind = sp >= 1 ? line[sp - 1] : ' ';
    std::string sym = line.substr(sp + 1);
    // Weak symbols (W, V) count as well, because inline functions and template instances are
    // exported that way when their visibility is not restricted. Other kinds, such as absolute
    // symbols (A), are passed over.
    if (kind == 'T' || kind == 'D' || kind == 'B' || kind == 'W' || kind == 'V' || kind == 'R') {
      EXPECT_TRUE(sym == "DllMain" || sym == "DllRegisterClassObjects") << "unexpected export " << line;
    }
  }
}

}  // namespace
