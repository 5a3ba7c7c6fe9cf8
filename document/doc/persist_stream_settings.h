#pragma once
// PersistStreamSettings<D>: the IPersistStreamInit through which the host document saves and
// loads the module document's stream. It is a member object of the document, not a separate
// COM object: AddRef and Release answer 1 and never delete, and it lives as long as the
// document does. The document hands it to the host document explicitly (it is not in the
// document's interface map).
//
// The member functions are defined, and the template is explicitly instantiated for the module
// document, in document/persist/.
#include <windows.h>

template <class D>
class PersistStreamSettings final : public IPersistStreamInit {
 public:
  explicit PersistStreamSettings(D* document) noexcept : doc(document) {}
  PersistStreamSettings(const PersistStreamSettings&) = delete;
  PersistStreamSettings& operator=(const PersistStreamSettings&) = delete;

  // IUnknown: IUnknown and IPersistStreamInit, else E_NOINTERFACE; AddRef and Release 1.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) noexcept override;
  // IPersistStreamInit
  HRESULT STDMETHODCALLTYPE IsDirty() noexcept override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) noexcept override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) noexcept override;
  HRESULT STDMETHODCALLTYPE InitNew() noexcept override;

  D* doc;                 // the document (back pointer)
  bool loaded = false;    // a stream was loaded into the document
  bool dirty = false;     // the settings changed since the last save that cleared it
  bool attached = false;  // the host document accepted this object
};
