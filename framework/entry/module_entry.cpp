// The module's entry points. The host loads the library, calls DllMain with
// DLL_PROCESS_ATTACH and then DllRegisterClassObjects with its host object; these are the only
// two symbols the library exports.
#include <atomic>
#include <new>

#include "foundation/resstring.h"
#include "foundation/xorv.h"
#include "framework/entry/module_object.h"
#include "framework/entry/registration_order.h"
#include "framework/entry/version_announcement.h"
#include "framework/events/event_table.h"
#include "framework/services/host_services.h"
#include "framework/services/xhresult.h"
#include "tracedraw/palette.h"
#include "ui/bitmaps/resource_bitmaps.h"
#include "ui/host_seam.h"

#define PRESSORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constinit owl::TModule* gModule = nullptr;

// The module's start-up: the toolkit reaches the host application object through the
// framework's accessor, resource strings are looked up in the host's user-interface language,
// and the default trace palette is selected once for the screen's colour depth.
void StartModuleServices() {
  SetHostApplicationQuery(&GetHostApplication);
  ORV::SetApplicationLanguageSource(&HostUILanguage);
  KymarDraw::SelectTraceColorPalette(false);
}

// The entry routine: true for every reason. Nothing here may throw to the loader.
BOOL ModuleDllMain(HINSTANCE instance, DWORD reason) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      try {
        gModule = new owl::TModule(nullptr, instance, true);
        DisableThreadLibraryCalls(instance);
        StartModuleServices();
        AnnounceModuleVersion(instance);
      } catch (...) {
        // A host that cannot be reached is told nothing; registration reports the failure.
      }
      break;
    case DLL_PROCESS_DETACH:
      if (gModule) {
        owl::TModule* m = gModule;
        gModule = nullptr;
        delete m;
      }
      // The host lets go of its objects after this; a later attach asks it for them anew, and
      // for the ids its registry gives (another host may number the GUIDs otherwise).
      ForgetHostServices();
      ZELEventTable::ForgetResolvedIds();
      GdiplusStarter::ShutDown();
      break;
    default:
      break;
  }
  return TRUE;
}

// An HRESULT for an exception that reached the export.
HRESULT FailureOf(HRESULT code) { return FAILED(code) ? code : E_FAIL; }

}  // namespace

owl::TModule* ModuleObject() noexcept { return gModule; }

HMODULE OwnModuleInstance() noexcept {
  static constinit std::atomic<HMODULE> cached{nullptr};
  HMODULE m = cached.load(std::memory_order_acquire);
  if (!m) {
    static const int anchor = 0;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCWSTR>(&anchor), &m) &&
        m)
      cached.store(m, std::memory_order_release);
  }
  return m;
}

PRESSORA_EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) { return ModuleDllMain(instance, reason); }

PRESSORA_EXPORT HRESULT DllRegisterClassObjects(IUnknown*) {
  try {
    return RegisterModuleClassObjects();
  } catch (const XORV& x) {
    return FailureOf(x.Code());
  } catch (const XHResult& x) {
    return FailureOf(x.Code());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}
