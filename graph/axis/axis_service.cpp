#include "graph/axis/axis_service.h"

#include "framework/services/host_services.h"
#include "framework/services/msgid.h"

namespace MGraph1 {

IGraphAxisService* GetAxisService() {
  // One cache with its own critical section (made on first use, spin count 4000), as every
  // host service accessor of the framework has.
  static constinit InterfaceCache<IGraphAxisService> cache;
  return CachedServiceInterface(cache, MsgIdClass<ZEL_AXIS_SERVICE_GUID, ZEL_AXIS_SERVICE_SUBID>::Id());
}

HRESULT CreateAxisObject(IGraphAxis** out, LONG a, LONG b, DWORD kind) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IGraphAxisService* service = GetAxisService();
  if (!service) return E_FAIL;
  service->AddRef();
  IUnknown* object = nullptr;
  HRESULT hr = service->CreateAxis(a, b, kind, &object);
  service->Release();
  if (FAILED(hr) || !object) {
    if (object) object->Release();
    return FAILED(hr) ? hr : E_FAIL;
  }
  hr = object->QueryInterface(iid_of<IGraphAxis>::value, reinterpret_cast<void**>(out));
  object->Release();
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

}  // namespace MGraph1
