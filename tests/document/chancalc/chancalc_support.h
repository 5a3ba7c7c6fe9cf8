#pragma once
// Small stand-ins for the channel-calculation tests: a host text accessor
// (tests/support/text_accessor.h) and a settings object of another class.
#include "quellmar/chancalc.h"
#include "support/text_accessor.h"

namespace chancalctest {

using testsupport::TextAccessor;

// A settings object of another calculation class: it answers IPersistObject too.
class ForeignSettings final : public IPersistObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IUnknown || iid == iid_of<IPersistObject>::value) {
      *out = static_cast<IPersistObject*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE Load(IZELTextAccessor*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Save(IZELTextAccessor*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetClassID(LONG* id) noexcept override {
    *id = 0x00010001;
    return S_OK;
  }
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}
};

}  // namespace chancalctest
