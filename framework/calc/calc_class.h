#pragma once
// The class objects of calculation functions. Each function has one static, constant-
// initialised class object CalcEnums::CalcEnumNumericParamsClass<T> (T: the function's
// enumerator class) over two static tables the function supplies: its descriptor (name,
// description, flags, the GUID and sub-id of its id) and its parameter table (parameter names
// and ranges, alternative names, counts, kind masks and kind words). The class object is
// registered with the host's class registry through its registration node (ZELClassObject);
// its AddRef and Release do not count: it lives as long as the module.
#include <atomic>
#include <new>

#include "framework/com/object_root.h"
#include "framework/entry/registration_nodes.h"
#include "framework/services/msgid.h"
#include "quellmar/calc.h"

namespace CalcEnums {

// The static descriptor of one function. Constant but for the cached id, which goes from 0 to
// the function id on the first request (two first callers store the same value).
struct FunctionDescriptor {
  const WCHAR* name;
  const WCHAR* description;
  LONG flags;
  const GUID* classGuid;
  WORD subId;
  RegistryIdCache cachedId;
};

// A parameter's range of values.
struct ParamRange {
  double minimum;
  double maximum;
};

// The static parameter table of one function. Parameter 0 (input 0) has the first kind word,
// every other parameter the second (for a function with two inputs that is input 1's kind).
// The kind masks are handed out by GetFunctionInfo only.
struct ParamTable {
  const WCHAR* const* names;  // paramCount entries
  const ParamRange* ranges;   // paramCount entries
  const WCHAR* const* aliases;
  LONG aliasCount;
  LONG paramCount;
  LONG inputCount;
  DWORD firstKindMask;
  DWORD secondKindMask;
  DWORD firstKind;
  DWORD secondKind;
};

// (registry id of `classGuid` << 16) | `subId`, cached in `cache` for the module's current
// attachment (two first callers store the same value). E_FAIL (0 stored, nothing cached) while
// the id registry gives no id.
HRESULT CachedClassId(const GUID* classGuid, WORD subId, RegistryIdCache& cache, LONG* id) noexcept;

// The function id: CachedClassId of the descriptor's GUID and sub-id, cached in the descriptor.
HRESULT FunctionId(FunctionDescriptor& descriptor, LONG* id) noexcept;

// The class-object base: ICalcEnumClass2, the registration node and the object root, then the
// descriptor.
class CalcEnumClassBase2 : public ICalcEnumClass2, public ZELClassObject, public ORV::CComObjectRoot {
 public:
  constexpr explicit CalcEnumClassBase2(FunctionDescriptor* descriptor) noexcept : descriptor_(descriptor) {}
  CalcEnumClassBase2(const CalcEnumClassBase2&) = delete;
  CalcEnumClassBase2& operator=(const CalcEnumClassBase2&) = delete;

  // IUnknown: IUnknown, IZELClassObject and ICalcEnumClass2. The object is static: AddRef and
  // Release answer 1 and change nothing.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  // IZELClassObject
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override;
  // ICalcEnumClass2 (the creation operations are CalcEnumClass2<T>'s)
  HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDescription(IORVString** description) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(LONG* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateEnumExtended(IUnknown* outer, IUnknown* hostDocument, LPARAM a, LPARAM b, LPARAM c,
                                               LPARAM d, IUnknown** out) noexcept override;
  // ZELClassObject
  IZELClassObject* GetClassObject() noexcept override { return static_cast<ICalcEnumClass2*>(this); }

  FunctionDescriptor& descriptor() const noexcept { return *descriptor_; }

 protected:
  ~CalcEnumClassBase2() = default;

 private:
  FunctionDescriptor* descriptor_;
};

template <class T>
class CalcEnumAgg;

// Creates enumerators of class T. T is constructed with (class object, host document) and
// copied with its copy constructor; it answers ICalcEnum and IUnknown.
template <class T>
class CalcEnumClass2 : public CalcEnumClassBase2 {
 public:
  using CalcEnumClassBase2::CalcEnumClassBase2;

  HRESULT STDMETHODCALLTYPE CreateEnum(IUnknown* hostDocument, ICalcEnum** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      T* e = new T(this, hostDocument);
      // The creation reference goes to the request's, so the caller holds the only one.
      HRESULT hr = e->QueryInterface(iid_of<ICalcEnum>::value, reinterpret_cast<void**>(out));
      e->Release();
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  HRESULT STDMETHODCALLTYPE CreateAggregatedEnum(IUnknown* outer, IUnknown* hostDocument,
                                                 IUnknown** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      if (outer) {
        // The count of 1 belongs to the outer, through the inner unknown.
        auto* e = new CalcEnumAgg<T>(outer, this, hostDocument);
        *out = e->InnerUnknown();
        return S_OK;
      }
      T* e = new T(this, hostDocument);
      HRESULT hr = e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
      e->Release();
      return hr;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

 protected:
  ~CalcEnumClass2() = default;
};

namespace detail {
HRESULT NumericParamsQuery(ICalcEnumClass2* cls, ICalcNumericParamsFuncClass* face, REFIID iid, void** out) noexcept;
HRESULT GetAliasCount(const ParamTable& params, LONG* count) noexcept;
HRESULT GetAlias(const ParamTable& params, LONG index, IORVString** alias) noexcept;
HRESULT GetFunctionInfo(FunctionDescriptor& descriptor, const ParamTable& params, IORVString** name, LONG* id,
                        LONG* paramCount, LONG* inputCount, DWORD* firstKindMask, DWORD* secondKindMask) noexcept;
HRESULT GetParamInfo(const ParamTable& params, LONG index, double* maximum, double* minimum, DWORD* kind,
                     IORVString** name) noexcept;
HRESULT AcceptsInput(const ParamTable& params, DWORD index, DWORD kindFlags) noexcept;
}  // namespace detail

// The class object of a function with numeric parameters: adds ICalcNumericParamsFuncClass
// and the parameter table.
template <class T>
class CalcEnumNumericParamsClass final : public CalcEnumClass2<T>, public ICalcNumericParamsFuncClass {
 public:
  constexpr CalcEnumNumericParamsClass(FunctionDescriptor* descriptor, const ParamTable* params) noexcept
      : CalcEnumClass2<T>(descriptor), params_(params) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    return detail::NumericParamsQuery(static_cast<ICalcEnumClass2*>(this), static_cast<ICalcNumericParamsFuncClass*>(this),
                                      iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }

  HRESULT STDMETHODCALLTYPE GetAliasCount(LONG* count) noexcept override { return detail::GetAliasCount(*params_, count); }
  HRESULT STDMETHODCALLTYPE GetAlias(LONG index, IORVString** alias) noexcept override {
    return detail::GetAlias(*params_, index, alias);
  }
  HRESULT STDMETHODCALLTYPE GetFunctionInfo(IORVString** name, LONG* id, LONG* paramCount, LONG* inputCount,
                                            DWORD* firstKindMask, DWORD* secondKindMask) noexcept override {
    return detail::GetFunctionInfo(this->descriptor(), *params_, name, id, paramCount, inputCount, firstKindMask,
                                   secondKindMask);
  }
  HRESULT STDMETHODCALLTYPE GetParamInfo(LONG index, double* maximum, double* minimum, DWORD* kind,
                                         IORVString** name) noexcept override {
    return detail::GetParamInfo(*params_, index, maximum, minimum, kind, name);
  }
  HRESULT STDMETHODCALLTYPE AcceptsInput(DWORD index, DWORD kindFlags) noexcept override {
    return detail::AcceptsInput(*params_, index, kindFlags);
  }

  const ParamTable& params() const noexcept { return *params_; }

 private:
  const ParamTable* params_;
};

}  // namespace CalcEnums

#include "framework/calc/calc_agg.h"
