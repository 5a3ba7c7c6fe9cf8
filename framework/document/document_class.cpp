/*
 * Registers a document class with the host during construction, then answers questions about its
 * identity and offers commands to the host before its own tables. The constructor fills
 * registration_, and later steps hang on it: docTemplate_ is borrowed from it, and the HostFirst
 * methods ask it anew for a command handler on each call. If registration yields nothing, the
 * object still exists with both left null, and commands go straight to its own tables.
 */
#include "framework/document/document_class.h"

#include "framework/com/handout.h"
#include "framework/services/host_services.h"

ZELDocumentClassBase::ZELDocumentClassBase(const WCHAR* name, const GUID* classId, const GUID* category,
                                           LONG classIdValue, LONG secondValue, BYTE flag)
    : name_(name), classId_(classId), category_(category), classIdValue_(classIdValue), secondValue_(secondValue) {
  // An exception from the lookup counts as no registry, so construction completes unregistered
  // instead of failing.
  IZELClassRegistry* registry = nullptr;
  try {
    registry = GetClassRegistry();
  } catch (...) {
    registry = nullptr;
  }
  if (!registry) return;
  IZELDocClassRegistration* service = nullptr;
  if (FAILED(registry->GetService(ZEL_SERVICE_DOCUMENT_CLASSES, iid_of<IZELDocClassRegistration>::value,
                                  reinterpret_cast<void**>(&service))) ||
      !service)
    return;
  // The extra reference keeps the class alive while the host takes its own; a constructor
  // cannot destroy its object, so it is dropped without the delete of Release.
  InternalAddRef();
  // The returned code is not read; whether registration_ was filled decides what follows.
  service->RegisterDocClass(registration_.Out(), this, flag);
  InternalRelease();
  service->Release();
  if (IUnknown* registration = registration_.Get()) {
    IZELDocTemplate* docTemplate = nullptr;
    if (SUCCEEDED(registration->QueryInterface(iid_of<IZELDocTemplate>::value, reinterpret_cast<void**>(&docTemplate))) &&
        docTemplate) {
      // The reference is dropped at once, so docTemplate_ stays valid only through the one
      // registration_ holds.
      docTemplate->Release();
      docTemplate_ = docTemplate;
    }
  }
}

ZELDocumentClassBase::~ZELDocumentClassBase() = default;

HRESULT ZELDocumentClassBase::GetId(LONG* id) noexcept {
  if (!id) return E_POINTER;
  *id = classIdValue_;
  return S_OK;
}

// Hands out the stored address, not a copy, so the GUID given to the constructor must outlive its
// users.
HRESULT ZELDocumentClassBase::GetCategory(const GUID** category) noexcept {
  if (!category) return E_POINTER;
  *category = category_;
  return S_OK;
}

HRESULT ZELDocumentClassBase::GetNameBstr(BSTR* name) noexcept { return GetName(name); }

HRESULT ZELDocumentClassBase::IsCategory(const GUID* category) noexcept {
  // Equal addresses settle it without reading a GUID, so null matches a null category; a null on
  // one side only gives S_FALSE.
  if (category == category_) return S_OK;
  return category && category_ && *category == *category_ ? S_OK : S_FALSE;
}

HRESULT ZELDocumentClassBase::GetName(BSTR* name) noexcept { return ORV::HandOutBstr(name_.c_str(), name); }

HRESULT ZELDocumentClassBase::GetKind(LONG* kind) noexcept {
  if (!kind) return E_POINTER;
  *kind = secondValue_;
  return S_OK;
}

HRESULT ZELDocumentClassBase::SetupCommands(IUnknown* hostObject) noexcept {
  IZELCommandHandler* handler = nullptr;
  // The COM map lists the class's own handler ahead of the registration object, so this finds the
  // class itself.
  if (SUCCEEDED(QueryInterface(iid_of<IZELCommandHandler>::value, reinterpret_cast<void**>(&handler))) && handler) {
    RegisterCommands(handler, hostObject);
    handler->Release();
  }
  return S_OK;
}

HRESULT ZELDocumentClassBase::GetClassId(const GUID** classId) noexcept {
  if (!classId) return E_POINTER;
  *classId = classId_;
  return S_OK;
}

namespace {
// The registration object's command handler, with a reference.
ORV::COMPtr<IZELCommandHandler> HostCommandHandler(IUnknown* registration) noexcept {
  ORV::COMPtr<IZELCommandHandler> handler;
  if (registration) registration->QueryInterface(iid_of<IZELCommandHandler>::value, handler.OutVoid());
  return handler;
}
}  // namespace

HRESULT ZELDocumentClassBase::HostFirstCommand(DWORD id) noexcept {
  // Only 0 ends the search: if the host answers 1 or a failure code, the id still reaches
  // DispatchCommand.
  if (auto host = HostCommandHandler(registration_.Get()))
    if (host->HandleCommand(id) == 0) return 0;
  return DispatchCommand(id);
}

HRESULT ZELDocumentClassBase::HostFirstEnable(DWORD id, IZELCommandEnabler* enabler) noexcept {
  if (auto host = HostCommandHandler(registration_.Get()))
    if (host->HandleEnable(id, enabler) == 0) return 0;
  return DispatchEnable(id, enabler);
}

HRESULT ZELDocumentClassBase::HostFirstCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept {
  if (auto host = HostCommandHandler(registration_.Get()))
    if (host->HandleCommandEvent(id, kind, a, b) == 0) return 0;
  return DispatchCommandEvent(id, kind, a, b);
}
