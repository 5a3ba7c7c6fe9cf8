#pragma once
// Unit tests a module registers with the host's unit-test registry (class
// CLSID_ZELUnitTestRegistry), which runs them one at a time by index.
#include "quellmar/classes.h"

struct IUnitTest : IUnknown {
  // 3: the number of tests; E_FAIL for a null out.
  virtual HRESULT STDMETHODCALLTYPE GetCount(LONG* count) noexcept = 0;
  // 4: runs test `index` (the result is read with GetResult).
  virtual HRESULT STDMETHODCALLTYPE Run(LONG index) noexcept = 0;
  // 5: the name of test `index`.
  virtual HRESULT STDMETHODCALLTYPE GetName(LONG index, IORVString** name) noexcept = 0;
  // 6: the last run's result: passed VARIANT_TRUE or 0, and its message.
  virtual HRESULT STDMETHODCALLTYPE GetResult(VARIANT_BOOL* passed, IORVString** message) noexcept = 0;
  // 7: collects the tests; the host passes 0, 0, 0.
  virtual HRESULT STDMETHODCALLTYPE Collect(LPARAM a, LPARAM b, LPARAM c) noexcept = 0;
  // 8: the text naming the tests' owner.
  virtual HRESULT STDMETHODCALLTYPE GetOwner(IORVString** owner) noexcept = 0;
  // 9: the value (a time budget in seconds) of test `index`.
  virtual HRESULT STDMETHODCALLTYPE GetValue(LONG index, double* value) noexcept = 0;
  // 10: the object's destructor, run by its Release; never called by the host.
  virtual void STDMETHODCALLTYPE Destroy() noexcept = 0;

 protected:
  ~IUnitTest() = default;
};
PL_INTERFACE_ID(IUnitTest, "{E2EE6DD6-5D96-4BF4-B34B-08B817C9998B}");

struct IZELUnitTestRegistry : IUnknown {
  // 3: registers a test object (held until the host shuts down).
  virtual HRESULT STDMETHODCALLTYPE RegisterTest(IUnitTest* test) noexcept = 0;

 protected:
  ~IZELUnitTestRegistry() = default;
};
PL_INTERFACE_ID(IZELUnitTestRegistry, "{500FCAA6-ED64-454F-A41B-6AA43047823B}");
