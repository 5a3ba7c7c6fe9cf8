#pragma once
// The part every stub calculation-function class of the host tests shares: a static class object
// (its AddRef and Release do not count) in the calculation-function category, registered the
// way the module registers its functions, answering IZELClassObject, ICalcEnumClass2 and
// ICalcNumericParamsFuncClass, with its name and the description "stub". A stub says what it
// is called, its id, its aliases, inputs and parameters, and makes its enumerators. Header only
// (the host library's strings are linked into each test program).
#include "comutil.h"
#include "quellmar/calc.h"

namespace testsupport {

class StubFunctionClass : public ICalcEnumClass2, public ICalcNumericParamsFuncClass {
 public:
  explicit StubFunctionClass(const wchar_t* name) : name_(name) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<ICalcEnumClass2>::value)
      *out = static_cast<ICalcEnumClass2*>(this);
    else if (iid == iid_of<ICalcNumericParamsFuncClass>::value)
      *out = static_cast<ICalcNumericParamsFuncClass*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** c) noexcept override {
    *c = &ZEL_CATEGORY_CALC_FUNCTION;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* n) noexcept override {
    if (!n) return S_OK;
    SysFreeString(*n);
    *n = SysAllocString(name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* c) noexcept override {
    return c && *c == ZEL_CATEGORY_CALC_FUNCTION ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetName(IORVString** n) noexcept override {
    *n = quellmar::NewHostString(name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDescription(IORVString** d) noexcept override {
    *d = quellmar::NewHostString(L"stub");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFlags(LONG* f) noexcept override {
    *f = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateEnumExtended(IUnknown*, IUnknown*, LPARAM, LPARAM, LPARAM, LPARAM,
                                               IUnknown** out) noexcept override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateAggregatedEnum(IUnknown*, IUnknown*, IUnknown** out) noexcept override {
    *out = nullptr;
    return E_NOTIMPL;
  }

 protected:
  const wchar_t* name_;
};

}  // namespace testsupport
