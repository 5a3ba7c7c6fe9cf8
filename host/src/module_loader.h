#pragma once
// Loads an extension module the way the host application does: dlopen with RTLD_NOW |
// RTLD_LOCAL | RTLD_NODELETE, DllMain(DLL_PROCESS_ATTACH), then DllRegisterClassObjects with
// the host object. Shutdown is explicit: DllMain(DLL_PROCESS_DETACH) before main returns; the
// library itself is never unloaded.
#include <string>

#include <windows.h>

#include "quellmar/export.h"

namespace quellmar {

class QMAPI ModuleLoader {
 public:
  using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);
  using RegisterFn = HRESULT (*)(IUnknown*);

  ModuleLoader() = default;
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;
  ~ModuleLoader();

  // Opens the library and resolves both entry points. On failure returns false and error()
  // says what is missing; nothing of the library has run then.
  bool Open(const std::string& path);
  // DllMain(DLL_PROCESS_ATTACH); false when the module refuses to attach.
  bool Attach();
  // DllRegisterClassObjects(host).
  HRESULT Register(IUnknown* host);
  // DllMain(DLL_PROCESS_DETACH) once, if attached.
  void Detach();

  bool is_open() const { return handle_ != nullptr; }
  bool attached() const { return attached_; }
  HINSTANCE instance() const { return instance_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  HINSTANCE instance_ = nullptr;
  DllMainFn dll_main_ = nullptr;
  RegisterFn register_ = nullptr;
  bool attached_ = false;
  std::string path_;
  std::string error_;
};

// The folder of the running executable, with a trailing slash.
QMAPI std::string ExecutableFolder();
// Where the quellmar command looks for the module when none is named: $QUELLMAR_MODULE, else
// <folder of the executable>/../lib/libpressora.so.
QMAPI std::string DefaultModulePath();

}  // namespace quellmar
