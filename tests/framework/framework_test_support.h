#pragma once
// In-process tests of the module's framework glue. Each test runs in its own process, so the
// module's process-wide caches (service pointers, ids, the palette) start empty in every test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "support/host_test.h"

namespace frameworktest {

// A started host (its class objects in the platform's class table), its printed lines kept,
// and its audit checked at the end.
using WithHost = testsupport::HostTest;

// An object whose reference count the test watches; it answers IUnknown only and is never
// freed by its count.
class CountedObject final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  LONG refs = 0;
};

}  // namespace frameworktest
