// The host child object a record keeps for the settings preview: looked up in the record's
// channel list and, when missing, made by the host's child service and attached.
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "framework/services/msgid.h"
#include "quellmar/recording.h"

namespace {

// The host's child service (not kept: it is asked for at each use).
HRESULT GetHostChildService(ORV::COMPtr<IZELHostChildService>& service) {
  IZELClassRegistry* registry = GetClassRegistry();
  if (!registry) return E_NOINTERFACE;
  DWORD id = MsgIdClass<ZEL_HOST_CHILD_SERVICE_GUID, ZEL_HOST_CHILD_SERVICE_SUBID>::Id();
  if (!id) return E_FAIL;
  HRESULT hr = registry->GetService(id, iid_of<IZELHostChildService>::value, service.OutVoid());
  if (FAILED(hr) || !service) {
    service.Reset();
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  return S_OK;
}

template <class I>
HRESULT QueryFace(IUnknown* object, ORV::COMPtr<I>& face) {
  HRESULT hr = object->QueryInterface(iid_of<I>::value, face.OutVoid());
  if (FAILED(hr) || !face) {
    face.Reset();
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  return S_OK;
}

}  // namespace

HRESULT GetOrCreateHostChild(IUnknown* hostObject, IZELPreviewChannelSource** child, bool* created) {
  if (child) *child = nullptr;
  if (created) *created = false;
  if (!hostObject) return E_POINTER;

  ORV::COMPtr<IKymarChannelList> list;
  HRESULT hr = QueryFace(hostObject, list);
  if (FAILED(hr)) return hr;
  // Without the registry's id a lookup could find some other object.
  const DWORD childId = MsgIdClass<ZEL_PREVIEW_CHANNEL_SOURCE_GUID, 0>::Id();
  if (!childId) return E_FAIL;

  ORV::COMPtr<IZELPreviewChannelSource> result;
  bool made = false;
  ORV::COMPtr<IUnknown> existing;
  if (list->FindChildObject(0, childId, existing.Out()) != S_OK || !existing) {
    ORV::COMPtr<IZELHostChildService> service;
    hr = GetHostChildService(service);
    if (FAILED(hr)) return hr;
    ORV::COMPtr<IUnknown> fresh;
    hr = service->CreateChild(fresh.Out());
    if (FAILED(hr) || !fresh) return FAILED(hr) ? hr : E_FAIL;
    ORV::COMPtr<IKymarDataChildData> data;
    if (FAILED(hr = QueryFace(fresh.Get(), data))) return hr;
    // The caller always gets the preview-source face, the new child's as the existing one's.
    if (FAILED(hr = QueryFace(fresh.Get(), result))) return hr;
    hr = list->AttachChildObject(0, data.Get());
    if (FAILED(hr)) return hr;  // the record does not hold it: it goes with `fresh`
    made = true;
  } else {
    hr = QueryFace(existing.Get(), result);
    if (FAILED(hr)) return hr;
  }

  if (created) *created = made;
  if (child) *child = result.Detach();
  return S_OK;
}

HRESULT GetPreviewChannelSource(IZELPreviewChannelSource** child, IUnknown* hostObject) {
  return GetOrCreateHostChild(hostObject, child, nullptr);
}
