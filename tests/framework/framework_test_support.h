#pragma once
// In-process tests of the module's framework glue. The module's objects are linked into the
// test program, so the module stays for the whole process while each test starts a host of its
// own; ctest runs each test in a process of its own, a filtered run runs several in one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "support/host_test.h"

extern "C" BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

namespace frameworktest {

// A started host (its class objects in the platform's class table), its printed lines kept,
// and its audit checked at the end. Then the module is detached, as the host's loader detaches
// a module it loaded when it shuts down: the module forgets the host objects it cached, which
// the host has let go of, so the next test's host is asked anew.
class WithHost : public testsupport::HostTest {
 protected:
  void TearDown() override {
    HostTest::TearDown();
    DllMain(GetModuleHandleW(nullptr), DLL_PROCESS_DETACH, nullptr);
  }
};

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
