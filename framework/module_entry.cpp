// The module's two exported entry points. The host loads the library, calls DllMain with
// DLL_PROCESS_ATTACH and then DllRegisterClassObjects with its host object.
#include <windows.h>

#define PRESSORA_EXPORT extern "C" __attribute__((visibility("default")))

PRESSORA_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

PRESSORA_EXPORT HRESULT DllRegisterClassObjects(IUnknown* host) {
  (void)host;
  return S_OK;
}
