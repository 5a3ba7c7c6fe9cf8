#pragma once
// The document class object: the host makes one module document per host document through it.
//
//   ZELDocumentClassBase    name, class id, category, registration with the host, the
//                           command set and the class object's own event handling
//   ZELDocumentClass<Doc>   creates Doc documents, registers the module's commands, and asks
//                           the host's command handler first
#include <new>

#include <windows.h>
#include <pl/atl.h>

#include "foundation/containers.h"
#include "foundation/orvstring.h"
#include "foundation/xorv.h"
#include "framework/com/object_root.h"
#include "framework/document/document.h"
#include "framework/entry/module_ids.h"
#include "framework/events/event_handlers.h"
#include "framework/services/host_wrappers.h"
#include "quellmar/framework.h"

// Adds the module's menu commands to the command set the document class registered (the
// module document's menu; it is defined with the module document).
void RegisterModuleCommands(CommandListBuilder& holder);

class ZELDocumentClassBase : public ICustomDocClass, public ZELEventHandlerT<1>, public ORV::CComObjectRoot {
 public:
  // Registers the class with the host (ZEL_SERVICE_DOCUMENT_CLASSES slot 7 with `flag`) while
  // holding one extra reference on it, and keeps the registration object and its document
  // template. The class starts with a count of 0 (the host's registration holds it).
  ZELDocumentClassBase(const WCHAR* name, const GUID* classId, const GUID* category, LONG classIdValue,
                       LONG secondValue, BYTE flag);
  ~ZELDocumentClassBase() override;

  BEGIN_COM_MAP(ZELDocumentClassBase)
  COM_INTERFACE_ENTRY2(IZELClassObject, ICustomDocClass)
  COM_INTERFACE_ENTRY(IZELCommandHandler)
  COM_INTERFACE_ENTRY(IMessageHandler)
  COM_INTERFACE_ENTRY(IObserver)
  COM_INTERFACE_ENTRY(ICustomDocClass)
  COM_INTERFACE_ENTRY_AGGREGATE_BLIND(RegistrationObject())
  END_COM_MAP()

  ZEL_COM_OBJECT_IUNKNOWN()

  // IZELClassObject
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override;
  // S_OK for the category's address or an equal GUID, else S_FALSE.
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override;
  // ICustomDocClass
  HRESULT STDMETHODCALLTYPE GetName(BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetKind(LONG* kind) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return E_NOTIMPL; }
  // Registers the commands with the class's own command handler and `hostObject`; 0.
  HRESULT STDMETHODCALLTYPE SetupCommands(IUnknown* hostObject) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_12() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetClassId(const GUID** classId) noexcept override;

  IUnknown* RegistrationObject() const noexcept { return registration_.Get(); }
  IZELDocTemplate* DocTemplate() const noexcept { return docTemplate_; }
  CommandListBuilder& Commands() noexcept { return commands_; }
  const ORV::String& ClassName() const noexcept { return name_; }

 protected:
  // The host's command handler (the registration object's) first: its 0 (handled) is the
  // answer; otherwise the class's own tables, which hold nothing, so 1.
  HRESULT HostFirstCommand(DWORD id) noexcept;
  HRESULT HostFirstEnable(DWORD id, IZELCommandEnabler* enabler) noexcept;
  HRESULT HostFirstCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept;

 private:
  // Declared in the order they are released last to first.
  IZELDocTemplate* docTemplate_ = nullptr;  // no reference
  ORV::COMPtr<IUnknown> registration_;
  CommandListBuilder commands_;
  InterfaceArray<IZELCommand> commandList_{8, 8, true, true};
  ORV::String name_;
  const GUID* classId_;
  const GUID* category_;
  LONG classIdValue_;
  LONG secondValue_;
};

// The module's document class: documents of type Doc, a KymarChildDocument built with
// (reserved, host object, document class, creation flags).
template <class Doc>
class ZELDocumentClass : public ZELDocumentClassBase {
 public:
  using ZELDocumentClassBase::ZELDocumentClassBase;

  // A new Doc for the host document object, registered with the host, with a reference for
  // the caller. A document whose construction fails is destroyed before it is registered and
  // the failure is the answer (XORV's code, E_OUTOFMEMORY, else E_FAIL).
  HRESULT STDMETHODCALLTYPE CreateDocument(WORD reserved, IUnknown* hostObject, DWORD flags,
                                           ICustomDocument2** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    Doc* document = nullptr;
    try {
      document = new Doc(reserved, hostObject, static_cast<ICustomDocClass*>(this), flags);
    } catch (const XORV& e) {
      return FAILED(e.Code()) ? e.Code() : E_FAIL;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    static_cast<ZELDocument*>(document)->RegisterWithHost(hostObject);
    ICustomDocument2* face = static_cast<ICustomDocument2*>(document);
    face->AddRef();
    *out = face;
    return S_OK;
  }

  // The command set of the module class (registered with `handler` and `hostObject`), then the
  // module's commands in it.
  HRESULT STDMETHODCALLTYPE RegisterCommands(IZELCommandHandler* handler, IUnknown* hostObject) noexcept override {
    try {
      Commands() = RegisterCommandSet(CVPDocGUID, handler, hostObject);
      RegisterModuleCommands(Commands());
    } catch (const XORV& e) {
      return FAILED(e.Code()) ? e.Code() : E_FAIL;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE HandleCommand(DWORD id) noexcept override { return HostFirstCommand(id); }
  HRESULT STDMETHODCALLTYPE HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept override {
    return HostFirstEnable(id, enabler);
  }
  HRESULT STDMETHODCALLTYPE HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept override {
    return HostFirstCommandEvent(id, kind, a, b);
  }
};
