#pragma once
// Module documents and their class objects, and the two host services with which they register
// themselves. The host makes one module document per host document through the document class.
#include "quellmar/classes.h"
#include "quellmar/menus.h"

// Category of document class objects.
inline constexpr GUID ZEL_CATEGORY_DOCUMENT_CLASS = pl::guid("{D6F52E84-B34D-11D3-80C7-005004AD3C53}");

struct ICustomDocument : IUnknown {
  // 3: the title as a new BSTR (an old one in the slot is freed first).
  virtual HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) noexcept = 0;
  // 4: a 16-bit state value.
  virtual HRESULT STDMETHODCALLTYPE GetState(SHORT* state) noexcept = 0;
  // 5: the host closes the document; it lets go of the host's objects.
  virtual HRESULT STDMETHODCALLTYPE Close() noexcept = 0;
  // 6: a further object (the module answers E_NOTIMPL and null).
  virtual HRESULT STDMETHODCALLTYPE GetExtra(IUnknown** object) noexcept = 0;
  // 7: the creation flags the host passed.
  virtual HRESULT STDMETHODCALLTYPE GetCreationFlags(DWORD* flags) noexcept = 0;
  // 8: the document's data object from the host, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetDataObject(IUnknown** object) noexcept = 0;
  // 9: two values of the document (the module document defines them).
  virtual HRESULT STDMETHODCALLTYPE GetValues(LONG* first, LONG* second) noexcept = 0;
  // 10, 11: the document's name.
  virtual HRESULT STDMETHODCALLTYPE SetName(IORVString* name) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept = 0;
  // 12, 13: a 32-bit value the host keeps with the document.
  virtual HRESULT STDMETHODCALLTYPE GetUserValue(DWORD* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetUserValue(DWORD value) noexcept = 0;

 protected:
  ~ICustomDocument() = default;
};
PL_INTERFACE_ID(ICustomDocument, "{6786FCE0-0F95-11D1-8CC5-00C0D1570D74}");

struct ICustomDocument2 : ICustomDocument {
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;

 protected:
  ~ICustomDocument2() = default;
};
PL_INTERFACE_ID(ICustomDocument2, "{3B1F470C-1731-4761-916A-B75F07F9E7F8}");

// A module's document class object.
struct ICustomDocClass : IZELClassObject {
  // 7: the class name as a new BSTR.
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* name) noexcept = 0;
  // 8: a 32-bit value of the class (1 for an ordinary document class).
  virtual HRESULT STDMETHODCALLTYPE GetKind(LONG* kind) noexcept = 0;
  // 9: a new module document for host document object `hostObject`, with one reference for the
  //    caller. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE CreateDocument(WORD reserved, IUnknown* hostObject, DWORD flags,
                                                   ICustomDocument2** out) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  // 11: the host asks the class to set up its commands, giving its registration object.
  virtual HRESULT STDMETHODCALLTYPE SetupCommands(IUnknown* hostObject) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  // 13: the address of the class id GUID.
  virtual HRESULT STDMETHODCALLTYPE GetClassId(const GUID** classId) noexcept = 0;
  // 14: registers the class's command set and commands.
  virtual HRESULT STDMETHODCALLTYPE RegisterCommands(IZELCommandHandler* handler, IUnknown* hostObject) noexcept = 0;

 protected:
  ~ICustomDocClass() = default;
};
PL_INTERFACE_ID(ICustomDocClass, "{7B542011-6854-11D1-B2A7-00600894D72A}");

// The host's document template, answered by the registration object of a document class.
struct IZELDocTemplate : IUnknown {
 protected:
  ~IZELDocTemplate() = default;
};
PL_INTERFACE_ID(IZELDocTemplate, "{CD8A64F3-48D2-11D1-8D03-00C0D1570D74}");

// Document-class registration (service id ZEL_SERVICE_DOCUMENT_CLASSES). The host keeps a
// reference to the class while it is registered.
struct IZELDocClassRegistration : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: registers a document class and gives out the host's registration object for it, which
  //    answers IZELDocTemplate and IZELCommandHandler (the host's handler, which passes the
  //    class's commands to its active document). `flag` is kept.
  virtual HRESULT STDMETHODCALLTYPE RegisterDocClass(IUnknown** registration, ICustomDocClass* docClass,
                                                     LONG flag) noexcept = 0;

 protected:
  ~IZELDocClassRegistration() = default;
};
PL_INTERFACE_ID(IZELDocClassRegistration, "{7B542012-6854-11D1-B2A7-00600894D72A}");

// Document registration (service id ZEL_SERVICE_DOCUMENTS).
struct IZELDocumentRegistration : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: a module document being built for host document object `hostObject` registers itself
  //    and gets the host's registration object for it, which answers IMessageHandler (the host
  //    document's handler: it takes the view-open message) and IObserver. The host does not
  //    hold the document through it. `flag` is 0 or 1.
  virtual HRESULT STDMETHODCALLTYPE RegisterDocument(ICustomDocClass* docClass, IUnknown* hostObject,
                                                     ICustomDocument* document, LONG flag,
                                                     IUnknown** registration) noexcept = 0;

 protected:
  ~IZELDocumentRegistration() = default;
};
PL_INTERFACE_ID(IZELDocumentRegistration, "{D6F52E82-B34D-11D3-80C7-005004AD3C53}");
