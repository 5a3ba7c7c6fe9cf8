#pragma once
// A started host for each test (testsupport::HostTest), and small module-side objects for driving
// the registries directly.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "host.h"
#include "support/host_test.h"

namespace hosttest {

using testsupport::HostTest;

// A module-side class object with a real count (starting at 0, as the module's do).
class CountingClass final : public IZELClassObject {
 public:
  CountingClass(LONG id, const wchar_t* name, GUID category) : id_(id), name_(name), category_(category) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value) {
      *out = static_cast<IZELClassObject*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** c) noexcept override {
    *c = &category_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* n) noexcept override {
    SysFreeString(*n);
    *n = SysAllocString(name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* c) noexcept override {
    return c && *c == category_ ? S_OK : S_FALSE;
  }
  std::atomic<LONG> refs{0};

 private:
  LONG id_;
  const wchar_t* name_;
  GUID category_;
};

}  // namespace hosttest
