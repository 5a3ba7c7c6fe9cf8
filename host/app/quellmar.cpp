// quellmar: the host application's command line. Loads the extension module, lets it register
// its classes, and reports what it found.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "module_loader.h"

namespace {

// The object handed to DllRegisterClassObjects: the host's top-level object.
class HostObject final : public IUnknown {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() noexcept override { return ++refs_; }
  ULONG Release() noexcept override { return --refs_; }
  ULONG refs() const { return refs_; }

 private:
  ULONG refs_ = 1;
};

void Usage() {
  std::fprintf(stderr,
               "usage: quellmar [--module PATH] [info]\n"
               "  info     load the module and report what it registers (the default)\n"
               "  --module the extension module to load (default: $QUELLMAR_MODULE or\n"
               "           ../lib/libpressora.so beside this program)\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string module = quellmar::DefaultModulePath();
  std::vector<std::string> commands;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--module") && i + 1 < argc) {
      module = argv[++i];
    } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      Usage();
      return 0;
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "quellmar: unknown option %s\n", argv[i]);
      Usage();
      return 2;
    } else {
      commands.emplace_back(argv[i]);
    }
  }
  if (commands.empty()) commands.emplace_back("info");
  for (const auto& c : commands) {
    if (c != "info") {
      std::fprintf(stderr, "quellmar: unknown command %s\n", c.c_str());
      return 2;
    }
  }

  quellmar::ModuleLoader loader;
  if (!loader.Open(module)) {
    std::fprintf(stderr, "quellmar: %s\n", loader.error().c_str());
    return 1;
  }
  std::printf("module: %s\n", loader.path().c_str());
  std::printf("exports: DllMain DllRegisterClassObjects\n");
  if (!loader.Attach()) {
    std::fprintf(stderr, "quellmar: %s\n", loader.error().c_str());
    return 1;
  }
  HostObject host;
  HRESULT hr = loader.Register(&host);
  std::printf("DllRegisterClassObjects: 0x%08X\n", static_cast<unsigned>(hr));
  loader.Detach();
  if (host.refs() != 1) {
    std::fprintf(stderr, "quellmar: the module left %u references on the host object\n",
                 static_cast<unsigned>(host.refs() - 1));
    return 1;
  }
  return FAILED(hr) ? 1 : 0;
}
