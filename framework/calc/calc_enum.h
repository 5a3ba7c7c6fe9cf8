#pragma once
// The enumerator bases of calculation functions. An enumerator is a reference-counted object
// whose first face is ICalcEnum and whose second face is its output stream: IEnumEventEx
// (CalcEnumEventBase), IEnumEventObjectEx (CalcEnumEventObjectBase) or IEnumFloatEx with
// IORVSetCalcVariables (CalcEnumBase2). The bases implement counting, QueryInterface, the
// function id and class, the output type and destruction; the function classes implement the
// rest of the protocol.
//
// A successful QueryInterface takes its reference through the face it hands out (the virtual
// AddRef), so that an aggregated enumerator (CalcEnumAgg<T>) counts it on its outer.
#include <atomic>

#include "quellmar/calc.h"


// The count of an enumerator, right after its first face; InitialCount when a constructor
// (also the copy constructor) finishes. At 0 the object destroys itself through the first
// face's slot 18 (ICalcEnum::Destroy) with the delete flag.
template <class I1, LONG InitialCount>
class SimpleUnknownImp1 : public I1 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == iid_of<I1>::value) return Hand(static_cast<I1*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = InternalRelease();
    if (n == 0) this->Destroy(TRUE);
    return n;
  }
  void STDMETHODCALLTYPE Destroy(BOOL freeMemory) noexcept override {
    if (freeMemory)
      delete this;
    else
      this->~SimpleUnknownImp1();
  }

  ULONG InternalAddRef() noexcept {
    return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_acq_rel) + 1);
  }
  ULONG InternalRelease() noexcept {
    return static_cast<ULONG>(refs_.fetch_sub(1, std::memory_order_acq_rel) - 1);
  }
  LONG RefCount() const noexcept { return refs_.load(); }

  virtual ~SimpleUnknownImp1() = default;

 protected:
  SimpleUnknownImp1() noexcept = default;
  SimpleUnknownImp1(const SimpleUnknownImp1&) noexcept : I1() {}
  SimpleUnknownImp1& operator=(const SimpleUnknownImp1&) = delete;

  // Stores `face` in *out with a reference taken through it.
  template <class F>
  static HRESULT Hand(F* face, void** out) noexcept {
    face->AddRef();
    *out = face;
    return S_OK;
  }

 private:
  std::atomic<LONG> refs_{InitialCount};
};

// Two faces: I1 first, I2 second.
template <class I1, class I2, LONG InitialCount>
class SimpleUnknownImp2 : public SimpleUnknownImp1<I1, InitialCount>, public I2 {
  using Base = SimpleUnknownImp1<I1, InitialCount>;

 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == iid_of<I1>::value) return Base::Hand(static_cast<I1*>(this), out);
    if (iid == iid_of<I2>::value) return Base::Hand(static_cast<I2*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return Base::Release(); }

 protected:
  SimpleUnknownImp2() noexcept = default;
  SimpleUnknownImp2(const SimpleUnknownImp2& other) noexcept : Base(other), I2() {}
};

namespace CalcEnums {

// What every enumerator base holds after its faces: the host document the function runs on and
// its static class object, both held without a reference (the host keeps them alive).
class CalcEnumCommon {
 public:
  CalcEnumCommon(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : hostDocument_(hostDocument), class_(cls) {}

  IUnknown* hostDocument() const noexcept { return hostDocument_; }
  ICalcEnumClass2* functionClass() const noexcept { return class_; }

 protected:
  HRESULT FunctionIdOf(LONG* id) const noexcept;
  HRESULT FunctionClassOf(ICalcEnumClass2** cls) const noexcept;

 private:
  IUnknown* hostDocument_;
  ICalcEnumClass2* class_;
};

// An enumerator of plain events: ICalcEnum and IEnumEventEx; output type CALC_TYPE_EVENTS.
class CalcEnumEventBase : public SimpleUnknownImp2<ICalcEnum, IEnumEventEx, 1>, public CalcEnumCommon {
 public:
  CalcEnumEventBase(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : CalcEnumCommon(cls, hostDocument) {}

  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG* id) noexcept override { return FunctionIdOf(id); }
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2** cls) noexcept override { return FunctionClassOf(cls); }
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override;

 protected:
  CalcEnumEventBase(const CalcEnumEventBase&) noexcept = default;
};

// An enumerator of event objects: ICalcEnum and IEnumEventObjectEx; the function states its
// output type.
class CalcEnumEventObjectBase : public SimpleUnknownImp2<ICalcEnum, IEnumEventObjectEx, 1>, public CalcEnumCommon {
 public:
  CalcEnumEventObjectBase(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept
      : CalcEnumCommon(cls, hostDocument) {}

  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG* id) noexcept override { return FunctionIdOf(id); }
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2** cls) noexcept override { return FunctionClassOf(cls); }

 protected:
  CalcEnumEventObjectBase(const CalcEnumEventObjectBase&) noexcept = default;
};

// An enumerator of sample values: ICalcEnum, IEnumFloatEx (also asked for as IID_IEnumExBase)
// and IORVSetCalcVariables; output type CALC_TYPE_VALUES. Interfaces it does not know are
// asked of its variables object (set through IORVSetCalcVariables, held with a reference).
class CalcEnumBase2 : public SimpleUnknownImp1<ICalcEnum, 1>,
                      public IEnumFloatEx,
                      public IORVSetCalcVariables,
                      public CalcEnumCommon {
  using Base = SimpleUnknownImp1<ICalcEnum, 1>;

 public:
  CalcEnumBase2(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : CalcEnumCommon(cls, hostDocument) {}
  ~CalcEnumBase2() override;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return Base::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return Base::Release(); }

  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG* id) noexcept override { return FunctionIdOf(id); }
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2** cls) noexcept override { return FunctionClassOf(cls); }
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override;
  // IORVSetCalcVariables
  HRESULT STDMETHODCALLTYPE SetCalcVariables(LONG reserved, IUnknown* variables) noexcept override;

  IUnknown* variables() const noexcept { return variables_; }

 protected:
  // The copy holds its own reference on the variables object.
  CalcEnumBase2(const CalcEnumBase2& other) noexcept;

 private:
  IUnknown* variables_ = nullptr;
};

}  // namespace CalcEnums
