#pragma once
// Stand-in enumerators for the calculation functions whose own enumerator classes are not
// built yet. They are real enumerators of the three bases (creation, counting, QueryInterface,
// aggregation and cloning work), but every operation of the function protocol answers
// E_NOTIMPL: the engine can create them by name and release them, and gets no output.
#include <new>

#include "framework/calc/calc_enum.h"

namespace CalcEnums {

// The ICalcEnum operations a function supplies, answered with E_NOTIMPL; Clone makes a plain
// copy of Self (the outer is ignored, as plain enumerators do), and the stream face's Clone
// (Face: the base's stream interface) a copy through it.
template <class Self, class Base, class Face>
class PendingFunction : public Base {
 public:
  PendingFunction(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {}

  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString*, DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override {
    if (text) *text = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Clone(IUnknown*, ICalcEnum** copy) noexcept override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    Self* c = new (std::nothrow) Self(static_cast<const Self&>(*this));
    if (!c) return E_OUTOFMEMORY;
    *copy = static_cast<ICalcEnum*>(c);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(Face** copy) noexcept override { return CloneAs(copy); }
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG, LONG, IUnknown* const*, IZELUnit* const*, double, LONG) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Restart(LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG, LONG, LONG, DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double*, IZELUnit** unit) noexcept override {
    if (unit) *unit = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling*) noexcept override { return E_NOTIMPL; }

 protected:
  PendingFunction(const PendingFunction&) noexcept = default;

  // A copy through ICalcEnum::Clone (which an aggregate overrides), asked for face F.
  template <class F>
  HRESULT CloneAs(F** copy) noexcept {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    ICalcEnum* c = nullptr;
    HRESULT hr = this->Clone(nullptr, &c);
    if (FAILED(hr)) return hr;
    hr = c->QueryInterface(iid_of<F>::value, reinterpret_cast<void**>(copy));
    c->Release();
    return hr;
  }
};

// Stand-in for a function of plain events.
class PendingEventFunction : public PendingFunction<PendingEventFunction, CalcEnumEventBase, IEnumEventEx> {
 public:
  using PendingFunction::PendingFunction;
  PendingEventFunction(const PendingEventFunction&) noexcept = default;

  HRESULT STDMETHODCALLTYPE Next(LONG, LONG, void*, ULONG* count, LONG*) noexcept override {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Seek(BOOL, LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG*) noexcept override { return E_NOTIMPL; }
};

// Stand-in for a function of event objects; its output type is that of events.
class PendingEventObjectFunction : public PendingFunction<PendingEventObjectFunction, CalcEnumEventObjectBase, IEnumEventObjectEx> {
 public:
  using PendingFunction::PendingFunction;
  PendingEventObjectFunction(const PendingEventObjectFunction&) noexcept = default;

  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override {
    if (!id) return E_POINTER;
    *id = CALC_TYPE_EVENTS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Next(LONG, LONG, CalcEventObjectRecord*, ULONG* count, LONG*) noexcept override {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Seek(BOOL, LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG*) noexcept override { return E_NOTIMPL; }
};

// Stand-in for a function of sample values.
class PendingValueFunction : public PendingFunction<PendingValueFunction, CalcEnumBase2, IEnumFloatEx> {
 public:
  using PendingFunction::PendingFunction;
  PendingValueFunction(const PendingValueFunction&) noexcept = default;

  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Next(ULONG, float*, ULONG* count) noexcept override {
    if (count) *count = 0;
    return E_NOTIMPL;
  }
};

}  // namespace CalcEnums
