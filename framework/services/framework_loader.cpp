#include "framework/services/framework_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <mutex>

#include "foundation/xorv.h"
#include "framework/services/host_wrappers.h"
#include "framework/services/xhresult.h"
#include "quellmar/classes.h"

XHResult::XHResult(HRESULT code) noexcept : code_(code) {
  std::snprintf(text_, sizeof text_, "HRESULT 0x%08X", static_cast<unsigned>(code));
}

namespace {

using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Loader state. The once-per-process flags are set only when their step succeeded.
constinit std::mutex gLoaderMutex;
constinit bool gOleInitialised = false;
constinit bool gLibraryLoaded = false;
constinit FrameworkLibraryHolder* gHolder = nullptr;
constinit DWORD gCookie = 0;

void OleUninitializeAtExit() { OleUninitialize(); }
void UnloadFrameworkLibraryAtExit() { UnloadFrameworkLibrary(); }

void FreeHolder() {
  FrameworkLibraryHolder* h = gHolder;
  gHolder = nullptr;
  if (h) {
    if (h->library) FreeLibrary(h->library);
    delete h;
  }
}

// Tells the user that the framework library cannot be used and fails the load. The module
// never ends the host's process: the failure reaches the caller as XHResult(E_FAIL).
[[noreturn]] void FailToLoad(LPCWSTR path) {
  WCHAR text[512];
  std::wcscpy(text, L"Kymar failed to load ");
  size_t used = std::wcslen(text);
  std::wcsncat(text, path, 511 - used);
  ShowMessageBox(nullptr, text, L"Kymar load failed", 0);
  throw XHResult(E_FAIL);
}

}  // namespace

void FrameworkLibraryPath(WCHAR (&path)[MAX_PATH]) {
  WCHAR exe[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) exe[0] = 0;
  // Keep the folder (with its separator) and put the library's file name and extension in
  // place of the executable's.
  WCHAR joined[MAX_PATH] = {};
  const WCHAR* slash = std::wcsrchr(exe, L'/');
  size_t folder = slash ? static_cast<size_t>(slash - exe) + 1 : 0;
  const WCHAR kName[] = L"Zel.dll";
  if (folder + std::size(kName) > MAX_PATH) folder = 0;
  std::wmemcpy(joined, exe, folder);
  std::wmemcpy(joined + folder, kName, std::size(kName));
  if (!GetFullPathNameW(joined, MAX_PATH, path, nullptr)) std::wcscpy(path, joined);
}

FrameworkLibraryHolder* LoadFrameworkLibrary() {
  WCHAR path[MAX_PATH];
  FrameworkLibraryPath(path);
  return LoadFrameworkLibraryFrom(path);
}

FrameworkLibraryHolder* LoadFrameworkLibraryFrom(LPCWSTR path) {
  gCookie = 0;
  HMODULE library = LoadLibraryW(path);
  FreeHolder();
  gHolder = new FrameworkLibraryHolder{library};
  auto entry = library ? reinterpret_cast<DllGetClassObjectFn>(
                             reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetClassObject")))
                       : nullptr;
  if (!entry) {
    FreeHolder();
    FailToLoad(path);
  }
  IUnknown* object = nullptr;
  HRESULT hr = entry(CLSID_ZELFrameWork, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (FAILED(hr) || !object) {
    FreeHolder();
    throw XHResult(FAILED(hr) ? hr : E_NOINTERFACE);
  }
  DWORD cookie = 0;
  hr = CoRegisterClassObject(CLSID_ZELFrameWork, object, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  object->Release();
  if (FAILED(hr)) {
    FreeHolder();
    throw XHResult(hr);
  }
  gCookie = cookie;
  return gHolder;
}

void UnloadFrameworkLibrary() {
  if (gCookie) {
    CoRevokeClassObject(gCookie);
    gCookie = 0;
  }
  FreeHolder();
}

void EnsureFrameworkLoaded() {
  IUnknown* framework = nullptr;
  if (SUCCEEDED(CoGetClassObject(CLSID_ZELFrameWork, ZEL_CLASS_CONTEXT, nullptr, IID_IUnknown,
                                 reinterpret_cast<void**>(&framework))) &&
      framework) {
    framework->Release();
    return;
  }
  std::lock_guard<std::mutex> lock(gLoaderMutex);
  if (!gOleInitialised) {
    // S_FALSE (OLE already initialised on this thread) is success like S_OK; either way the
    // call is balanced by one OleUninitialize at exit.
    HRESULT hr = OleInitialize(nullptr);
    if (FAILED(hr)) throw XORV(hr);
    gOleInitialised = true;
    std::atexit(&OleUninitializeAtExit);
  }
  if (!gLibraryLoaded) {
    LoadFrameworkLibrary();
    gLibraryLoaded = true;
    // Registered after the OLE handler, so it runs before it.
    std::atexit(&UnloadFrameworkLibraryAtExit);
  }
}
