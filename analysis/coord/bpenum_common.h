#pragma once
// What the module's calculation enumerators (BPAlign, BPAnalysis, BPAverage, BPRegion and the
// comment function) share beyond the framework's enumerator bases: the common ICalcEnum bodies,
// the units of a record, copying through Clone, and the numeric-parameter text.
//
// Numeric-parameter text. The engine hands the numbers after a function's inputs over as one
// text of numbers separated by white space; the enumerators read them as doubles in the classic
// locale. A function with two names (BPAlignV/A, BPAverage/BPAvg, BPAnalysisV/A) expects one
// extra leading number for the name the expression used: above -0.5 the alternative name, -0.5
// or less the main name. GetNumericParams writes the numbers back separated by single blanks,
// in the order SetNumericParams reads them (the name number included where the function takes
// one), each in its shortest form that reads back to the same value, so that the text parses
// back to the same parameters.
#include <initializer_list>
#include <new>

#include "foundation/orvstring.h"
#include "framework/calc/calc_enum.h"
#include "framework/services/host_wrappers.h"

namespace BPEnums {

// The record kinds of the module's event streams (IEnumEventEx::GetEventKind): the id
// registry's id of the BP event family {675DCBAA-9D20-4E6B-B408-D0301B535486} shifted left 16
// bits plus a sub-id, worked out once per process (0 while the registry gives no id).
constexpr WORD kAlignEventSubId = 2;     // BPAlign's 32-byte alignment records
constexpr WORD kAnalysisEventSubId = 4;  // BPAnalysis's measurement records
DWORD BPEventKind(WORD subId);

// The shared bodies.
constexpr DWORD kBPOutputFlags = 0x20000000;
// GetParamFlags: CALC_PARAMS_NUMERIC when c is not 0, else 0; S_OK.
HRESULT SharedGetParamFlags(LONG c, DWORD* flags) noexcept;
// GetScaling: {1, 1, 0.0}; S_OK.
HRESULT SharedGetScaling(CalcScaling* scaling) noexcept;
// GetOutputFlags: 0x20000000; S_OK.
HRESULT SharedGetOutputFlags(DWORD* flags) noexcept;

// The leading name number of a function with two names: true for the alternative name.
constexpr bool IsAlternativeName(double value) noexcept { return value > -0.5; }
// The name number GetNumericParams writes back: 0 for the alternative name, -1 for the main one.
constexpr double NameNumber(bool alternative) noexcept { return alternative ? 0.0 : -1.0; }

// Reads up to `max` numbers from `text` (classic locale, separated by white space) into
// `values`; stops at the first text that is not a number. Returns how many were read.
int ReadNumbers(IORVString* text, double* values, int max) noexcept;
// The numbers separated by single blanks, each in its shortest form that reads back exactly.
ORV::String NumbersText(std::initializer_list<double> values);
// Hands the text of `values` out as a new string (E_POINTER for a null out).
HRESULT HandOutNumbers(std::initializer_list<double> values, IORVString** text) noexcept;

// The common part of the module's enumerators over one of the framework's bases (Base:
// CalcEnums::CalcEnumEventBase or CalcEnums::CalcEnumEventObjectBase; Face: its stream face,
// IEnumEventEx or IEnumEventObjectEx). Derived is the function's class: it is copied with its
// copy constructor (which copies its readers with clones of their sources).
template <class Derived, class Base, class Face>
class BPEnumBase : public Base {
 public:
  BPEnumBase(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {}
  ~BPEnumBase() override { ReleaseFirstUnit(); }

  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG, LONG, LONG c, DWORD* flags) noexcept override {
    return SharedGetParamFlags(c, flags);
  }
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return S_FALSE; }
  // The sample interval given to BeginRecord and a host unit object for the output unit ("?"
  // with no prefix once a record was begun).
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double* sampleInterval, IZELUnit** unit) noexcept override {
    if (sampleInterval) *sampleInterval = sampleInterval_;
    if (!unit) return S_OK;
    *unit = nullptr;
    try {
      return outputUnit_.MakeHostUnit(unit);
    } catch (...) {
      return E_FAIL;
    }
  }
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD* flags) noexcept override { return SharedGetOutputFlags(flags); }
  // Both ICalcEnum slot 17 and the stream face's scaling slot.
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept override { return SharedGetScaling(scaling); }

  // A plain copy (the outer is not used by plain enumerators; an aggregate overrides this).
  HRESULT STDMETHODCALLTYPE Clone(IUnknown*, ICalcEnum** copy) noexcept override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    try {
      auto* c = new Derived(static_cast<const Derived&>(*this));
      *copy = static_cast<ICalcEnum*>(c);
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
  }
  // The stream face's Clone: a copy through ICalcEnum::Clone, as its stream face.
  HRESULT STDMETHODCALLTYPE Clone(Face** copy) noexcept override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    ICalcEnum* c = nullptr;
    HRESULT hr = this->Clone(nullptr, &c);
    if (FAILED(hr) || !c) return FAILED(hr) ? hr : E_FAIL;
    hr = c->QueryInterface(iid_of<Face>::value, reinterpret_cast<void**>(copy));
    c->Release();
    return hr;
  }

  double sampleInterval() const noexcept { return sampleInterval_; }
  IZELUnit* firstUnit() const noexcept { return firstUnit_; }
  const UnitSpec& outputUnit() const noexcept { return outputUnit_; }

 protected:
  BPEnumBase(const BPEnumBase& other)
      : Base(other), firstUnit_(other.firstUnit_), outputUnit_(other.outputUnit_), sampleInterval_(other.sampleInterval_) {
    if (firstUnit_) firstUnit_->AddRef();
  }

  // BeginRecord's common part: holds the first input's unit object (the one held before is
  // released), keeps the sample interval and makes the output unit "?" with no prefix.
  void HoldRecordUnits(LONG inputCount, IZELUnit* const* units, double sampleInterval) noexcept {
    IZELUnit* u = inputCount > 0 && units ? units[0] : nullptr;
    if (u) u->AddRef();
    ReleaseFirstUnit();
    firstUnit_ = u;
    sampleInterval_ = sampleInterval;
    try {
      outputUnit_.name = L"?";
    } catch (...) {
    }
    outputUnit_.prefix = 0;
  }

 private:
  void ReleaseFirstUnit() noexcept {
    IZELUnit* u = firstUnit_;
    firstUnit_ = nullptr;
    if (u) u->Release();
  }

  IZELUnit* firstUnit_ = nullptr;
  UnitSpec outputUnit_;
  double sampleInterval_ = 0.0;
};

// The event enumerators' base (BPAlign, BPAnalysis, BPRegion, the comment function).
template <class Derived>
using BPEventEnum = BPEnumBase<Derived, CalcEnums::CalcEnumEventBase, IEnumEventEx>;
// The event-object enumerators' base (BPAverage); the function answers GetTypeId itself.
template <class Derived>
using BPEventObjectEnum = BPEnumBase<Derived, CalcEnums::CalcEnumEventObjectBase, IEnumEventObjectEx>;

}  // namespace BPEnums
