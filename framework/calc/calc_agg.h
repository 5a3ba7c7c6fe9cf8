#pragma once
// Aggregation of enumerators. CalcEnums::CalcEnumAgg<T> is the enumerator T with a trailing
// inner unknown (ORV::NonDelegatingUnknown<T>): QueryInterface, AddRef and Release on every
// face of the enumerator go to the outer unknown; the inner unknown changes the enumerator's
// own count and destroys it at 0. While the enumerator is not aggregated, its outer is its own
// inner unknown.
#include <new>

#include "quellmar/calc.h"

namespace CalcEnums {
template <class T>
class CalcEnumAgg;
}

namespace ORV {

template <class T>
class NonDelegatingUnknown final : public IUnknown {
 public:
  // `outer` null: the inner unknown is its own outer.
  NonDelegatingUnknown(CalcEnums::CalcEnumAgg<T>* owner, IUnknown* outer) noexcept
      : owner_(owner), outer_(outer ? outer : this) {}
  NonDelegatingUnknown(const NonDelegatingUnknown&) = delete;
  NonDelegatingUnknown& operator=(const NonDelegatingUnknown&) = delete;

  // IUnknown: itself, with a reference on the enumerator's own count; every other id by T's own
  // rules (which take their reference through the face they hand out, so on the outer).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown) {
      owner_->InternalAddRef();
      *out = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return owner_->T::QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return owner_->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = owner_->InternalRelease();
    if (n == 0) owner_->Destroy(TRUE);
    return n;
  }

  IUnknown* outer() const noexcept { return outer_; }

 private:
  CalcEnums::CalcEnumAgg<T>* owner_;
  IUnknown* outer_;
};

}  // namespace ORV

namespace CalcEnums {

template <class T>
class CalcEnumAgg final : public T {
 public:
  // A new enumerator (count 1, owned by the outer through the inner unknown).
  CalcEnumAgg(IUnknown* outer, ICalcEnumClass2* cls, IUnknown* hostDocument)
      : T(cls, hostDocument), inner_(this, outer) {}
  // A copy of `source` (count 1) aggregated by `outer`, or stand-alone without one.
  CalcEnumAgg(const T& source, IUnknown* outer) : T(source), inner_(this, outer) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    return inner_.outer()->QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return inner_.outer()->AddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return inner_.outer()->Release(); }

  using T::Clone;
  // A copy of T with a new inner unknown: with an outer, *copy is the inner unknown; without
  // one, the copy's ICalcEnum face, whose faces forward to its own inner unknown.
  HRESULT STDMETHODCALLTYPE Clone(IUnknown* outer, ICalcEnum** copy) noexcept override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    try {
      auto* c = new CalcEnumAgg<T>(static_cast<const T&>(*this), outer);
      if (outer)
        *copy = reinterpret_cast<ICalcEnum*>(c->InnerUnknown());
      else
        *copy = static_cast<ICalcEnum*>(c);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }

  IUnknown* InnerUnknown() noexcept { return &inner_; }

 private:
  ORV::NonDelegatingUnknown<T> inner_;
};

}  // namespace CalcEnums
