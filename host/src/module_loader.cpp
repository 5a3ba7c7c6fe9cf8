/*
 * Takes a module through open, attach, register and detach, with handle_ and attached_ recording
 * how far it has come. Each step checks the one before it, and Detach also runs from the
 * destructor. Two helpers work out where the default module lies.
 */
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace quellmar {

ModuleLoader::~ModuleLoader() { Detach(); }

bool ModuleLoader::Open(const std::string& path) {
  path_ = path;
  error_.clear();
  if (handle_) {
    error_ = "a module is already open";
    return false;
  }
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!h) {
    const char* why = dlerror();
    error_ = "cannot load module '" + path + "': " + (why ? why : "unknown error");
    return false;
  }
  auto main_fn = reinterpret_cast<DllMainFn>(dlsym(h, "DllMain"));
  auto reg_fn = reinterpret_cast<RegisterFn>(dlsym(h, "DllRegisterClassObjects"));
  if (!main_fn || !reg_fn) {
    error_ = "module '" + path + "' does not export " +
             std::string(!main_fn ? "DllMain" : "DllRegisterClassObjects");
    // RTLD_NODELETE keeps the image mapped; closing only drops our reference.
    dlclose(h);
    return false;
  }
  // The load base is looked up from the address of DllMain and serves as the module's instance
  // handle.
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(main_fn), &info) || !info.dli_fbase) {
    error_ = "cannot find the load base of module '" + path + "'";
    dlclose(h);
    return false;
  }
  // Members are set only after every check has passed, so a failed Open leaves the loader closed
  // and it can be tried again.
  handle_ = h;
  instance_ = static_cast<HINSTANCE>(info.dli_fbase);
  dll_main_ = main_fn;
  register_ = reg_fn;
  return true;
}

bool ModuleLoader::Attach() {
  // Without an open module this gives false; when already attached it gives true without a second
  // DllMain call.
  if (!handle_ || attached_) return attached_;
  attached_ = dll_main_(instance_, DLL_PROCESS_ATTACH, nullptr) != FALSE;
  if (!attached_) error_ = "module '" + path_ + "' refused DLL_PROCESS_ATTACH";
  return attached_;
}

HRESULT ModuleLoader::Register(IUnknown* host) {
  if (!attached_) return E_UNEXPECTED;
  return register_(host);
}

void ModuleLoader::Detach() {
  if (!attached_) return;
  // Cleared before the call, so a second Detach, such as the destructor's, does nothing.
  attached_ = false;
  dll_main_(instance_, DLL_PROCESS_DETACH, nullptr);
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  // readlink adds no terminating zero, so the length comes from its result.
  std::string p(buf, static_cast<size_t>(n));
  auto slash = p.rfind('/');
  return slash == std::string::npos ? "./" : p.substr(0, slash + 1);
}

std::string DefaultModulePath() {
  // An empty variable counts as unset.
  if (const char* env = std::getenv("QUELLMAR_MODULE"); env && *env) return env;
  return ExecutableFolder() + "../lib/libpressora.so";
}

}  // namespace quellmar
