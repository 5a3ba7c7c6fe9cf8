// The framework library's class-object entry point. A module that finds no framework class
// object registered (it runs outside the host) loads this library from the host's folder and
// asks it for CLSID_ZELFrameWork here; the host classes are served by the running host, or by
// an embedded one made on first use.
#include "host.h"

extern "C" QMAPI HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  quellmar::Host* host = quellmar::Host::Current();
  if (!host) host = &quellmar::Host::Embedded();
  IUnknown* object = nullptr;
  if (clsid == CLSID_ZELFrameWork)
    object = static_cast<IZELClassRegistry*>(&host->framework());
  else if (clsid == CLSID_ZELHostApplication)
    object = static_cast<IZELHostApplication*>(&host->app());
  else if (clsid == CLSID_ZELUnitTestRegistry)
    object = static_cast<IZELUnitTestRegistry*>(&host->unit_tests());
  else
    return CLASS_E_CLASSNOTAVAILABLE;
  return object->QueryInterface(iid, out);
}
