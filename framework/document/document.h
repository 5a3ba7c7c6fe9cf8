#pragma once
// The framework document: the module's side of one host document.
//
//   ZELDocument          registered with the host, name, title, creation flags, the host's
//                        cached interfaces, and message and observer traffic that falls back to
//                        the host document
//   KymarChildDocument   a ZELDocument bound to the host's recording document: it holds the
//                        recording document and keeps the sub-objects it hands out
//
// The module document derives from KymarChildDocument and is made by its document class
// (ZELDocumentClass<Doc>, document_class.h), which registers it with the host once it is
// built (ZELDocument::RegisterWithHost).
#include <atomic>

#include <windows.h>
#include <pl/atl.h>

#include "foundation/orvstring.h"
#include "framework/com/object_root.h"
#include "framework/events/event_handlers.h"
#include "quellmar/framework.h"
#include "quellmar/recording.h"

// Interface ids the framework document asks the host for by id alone.
// The host document's data object (ICustomDocument slot 8).
inline constexpr IID IID_ZELHostDataObject = pl::guid("{376B4751-F226-11D2-B84E-008048C36FE8}");
// An interface a module document refuses outright (it is not asked of the host either).
inline constexpr IID IID_ZELRefusedDocumentFace = pl::guid("{C60D5F9C-196E-4750-9450-251C268422D2}");

class ZELDocument : public ICustomDocument2, public ZELEventHandlerT<1>, public ORV::CComObjectRoot {
 public:
  // `reserved` is not read. Asks the host object for its host-document face (kept without a
  // reference) and holds the document class and its document template. The document is not
  // registered with the host yet: RegisterWithHost does that once it is fully built.
  ZELDocument(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags);
  ~ZELDocument() override;

  // Registers the document with the host (ZEL_SERVICE_DOCUMENTS slot 7 with the document class,
  // the host object, this document and bit 30 of the creation flags), holding one extra
  // reference meanwhile, and keeps the host's registration object. Returns the service's
  // answer (E_NOINTERFACE without the service); without a registration object the fall-backs
  // to the host document are skipped.
  HRESULT RegisterWithHost(IUnknown* hostObject) noexcept;

  BEGIN_COM_MAP(ZELDocument)
  COM_INTERFACE_ENTRY2(ICustomDocument, ICustomDocument2)
  COM_INTERFACE_ENTRY(ICustomDocument2)
  COM_INTERFACE_ENTRY(IMessageHandler)
  COM_INTERFACE_ENTRY(IZELCommandHandler)
  COM_INTERFACE_ENTRY(IObserver)
  {&IID_ZELRefusedDocumentFace, nullptr, &::ATL::detail::ComNoInterface},
  COM_INTERFACE_ENTRY_AGGREGATE_BLIND(RegistrationObject())
  END_COM_MAP()

  ZEL_COM_OBJECT_IUNKNOWN()

  // ICustomDocument
  HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) noexcept override;
  HRESULT STDMETHODCALLTYPE GetState(SHORT* state) noexcept override;
  // Disconnects the document's message sender: the document leaves the handler it was chained
  // to, lets its chained handlers go and releases its held target.
  HRESULT STDMETHODCALLTYPE Close() noexcept override;
  HRESULT STDMETHODCALLTYPE GetExtra(IUnknown** object) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCreationFlags(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDataObject(IUnknown** object) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValues(LONG* first, LONG* second) noexcept override;
  // A string of the module's own layout is shared; any other is copied.
  HRESULT STDMETHODCALLTYPE SetName(IORVString* name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUserValue(DWORD* value) noexcept override;
  HRESULT STDMETHODCALLTYPE SetUserValue(DWORD value) noexcept override;
  // ICustomDocument2
  HRESULT STDMETHODCALLTYPE Reserved_14() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_15() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_16() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Reserved_17() noexcept override { return S_OK; }

  // IMessageHandler 3: the accept test, the tables and the chain; what they leave (also what
  // the accept test rejected) goes to the host document's handler; 0 without one.
  HRESULT STDMETHODCALLTYPE HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept override;
  // IObserver 3 and 4: the host document's observer first, then the document's tables.
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject* subject, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE Notify(ISubject* source, DWORD value, LPARAM reserved, const void* data) noexcept override;

  // The host document's framework face, asked of the registration object once it answers
  // (no reference; null when there is none).
  IZELHostDocument* GetHostDocument() noexcept;
  // The host document's site (IZELHostDocument slot 5), cached likewise.
  IUnknown* GetHostDocumentSite() noexcept;
  // The host object's framework face asked at construction (no reference; may be null).
  IZELHostDocument* GetHostObjectDocument() const noexcept { return hostObjectDocument_; }

  IUnknown* RegistrationObject() const noexcept { return registration_.Get(); }
  ICustomDocClass* DocumentClass() const noexcept { return docClass_.Get(); }
  const ORV::String& Name() const noexcept { return name_; }
  const ORV::String& Title() const noexcept { return title_; }
  void SetTitle(const ORV::String& title) noexcept { title_ = title; }

 protected:
  IMessageHandler* HostMessageHandler() noexcept;
  IObserver* HostObserver() noexcept;

 private:
  // Declared in the order they are released last to first.
  ORV::COMPtr<IUnknown> registration_;
  DWORD creationFlags_;
  DWORD userValue_ = 0;
  ORV::String name_;
  ORV::String title_;
  IMessageHandler* hostHandler_ = nullptr;
  IObserver* hostObserver_ = nullptr;
  IZELHostDocument* hostDocument_ = nullptr;
  IUnknown* hostDataObject_ = nullptr;
  IUnknown* hostDocumentSite_ = nullptr;
  IZELHostDocument* hostObjectDocument_ = nullptr;
  ORV::COMPtr<ICustomDocClass> docClass_;
  ORV::COMPtr<IZELDocTemplate> docTemplate_;
};

// A framework document bound to the host's recording document.
class KymarChildDocument : public ZELDocument {
 public:
  // Holds the host object's recording document and keeps (without references) the objects it
  // hands out: the data document, the settings store, the child-data store, the sampling
  // object, the object of record 0, the selection, the view position and the record data.
  KymarChildDocument(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags);
  ~KymarChildDocument() override;

  // Lets go of the recording document (and forgets what it handed out) before the framework
  // document closes.
  HRESULT STDMETHODCALLTYPE Close() noexcept override;

  // The interface lookup by kind that the module document answers: here no interface and 1.
  virtual HRESULT LookupInterface(LONG first, LONG kind, void** out) noexcept;

  IKymarDocument* GetKymarDocument() const noexcept { return recording_.Get(); }
  IKymarRecordData* GetRecordData() const noexcept { return recordData_; }              // A
  IKymarDataDocument* GetDataDocument() const noexcept { return dataDocument_; }        // B
  IKymarSelection* GetSelectionObject() const noexcept { return selectionObject_; }     // C
  IKymarViewPosition* GetViewPosition() const noexcept { return viewPosition_; }        // D
  IKymarSelection* GetSelection() const noexcept { return selection_; }                 // E
  IUnknown* GetSamplingObject() const noexcept { return samplingObject_; }              // F
  IUnknown* GetRecordObject() const noexcept { return recordObject_; }                  // G
  IKymarChildDataStore* GetChildDataStore() const noexcept { return childDataStore_; }  // H
  IKymarSettingsStore* GetSettingsStore() const noexcept { return settingsStore_; }     // I

 private:
  void ForgetSubObjects() noexcept;

  ORV::COMPtr<IKymarDocument> recording_;
  IKymarRecordData* recordData_ = nullptr;
  IKymarDataDocument* dataDocument_ = nullptr;
  IKymarSelection* selectionObject_ = nullptr;
  IKymarViewPosition* viewPosition_ = nullptr;
  IKymarSelection* selection_ = nullptr;
  IUnknown* samplingObject_ = nullptr;
  IUnknown* recordObject_ = nullptr;
  IKymarChildDataStore* childDataStore_ = nullptr;
  IKymarSettingsStore* settingsStore_ = nullptr;
};

// The host's analysis manager of a host document: the document object (its slot 7 with a and
// b), that object's framework object of the analysis-manager class (slot 25) and its
// IAnalysisManager face, with a reference in *out when out is given. E_POINTER without a host
// document, E_FAIL when a step gives nothing, else the failing step's answer.
HRESULT GetAnalysisManager(IZELHostDocument* hostDocument, IAnalysisManager** out, LPARAM a = 0, LPARAM b = 0) noexcept;
