/*
 * Supplies the shared behaviour of enumerators: reporting their function's id and class, their
 * output type, and, for sample values, interface lookup and ownership of the variables object.
 * CalcEnumBase2 takes that object in SetCalcVariables, passes unknown interface requests on to it
 * and releases it on destruction.
 */
#include "framework/calc/calc_enum.h"

namespace CalcEnums {

HRESULT CalcEnumCommon::FunctionIdOf(LONG* id) const noexcept {
  // Always S_OK, whatever the class object answered.
  if (id) class_->GetId(id);
  return S_OK;
}

HRESULT CalcEnumCommon::FunctionClassOf(ICalcEnumClass2** cls) const noexcept {
  if (!cls) return S_OK;
  class_->AddRef();
  *cls = class_;
  return S_OK;
}

HRESULT CalcEnumEventBase::GetTypeId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = CALC_TYPE_EVENTS;
  return S_OK;
}

// The copy's own count starts afresh at 1 instead of taking over the other's, while the variables
// object is shared and so needs one more reference.
CalcEnumBase2::CalcEnumBase2(const CalcEnumBase2& other) noexcept
    : Base(other), IEnumFloatEx(), IORVSetCalcVariables(), CalcEnumCommon(other), variables_(other.variables_) {
  if (variables_) variables_->AddRef();
}

CalcEnumBase2::~CalcEnumBase2() {
  IUnknown* v = variables_;
  variables_ = nullptr;
  if (v) v->Release();
}

HRESULT CalcEnumBase2::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == iid_of<IEnumFloatEx>::value) return Hand(static_cast<IEnumFloatEx*>(this), out);
  if (iid == iid_of<ICalcEnum>::value) return Hand(static_cast<ICalcEnum*>(this), out);
  if (iid == IID_IEnumExBase) return Hand(static_cast<IEnumFloatEx*>(this), out);
  if (iid == iid_of<IORVSetCalcVariables>::value) return Hand(static_cast<IORVSetCalcVariables*>(this), out);
  // IUnknown is answered here through the ICalcEnum face, so that it gives one fixed pointer and
  // is not passed on to the variables object.
  if (iid == IID_IUnknown) return Hand(static_cast<ICalcEnum*>(this), out);
  *out = nullptr;
  if (variables_) return variables_->QueryInterface(iid, out);
  return E_NOINTERFACE;
}

HRESULT CalcEnumBase2::GetTypeId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = CALC_TYPE_VALUES;
  return S_OK;
}

HRESULT CalcEnumBase2::SetCalcVariables(LONG, IUnknown* variables) noexcept {
  // Taken before the old reference is released, so that setting the same object again cannot
  // destroy it in between. Null just clears the variables.
  if (variables) variables->AddRef();
  IUnknown* old = variables_;
  variables_ = variables;
  if (old) old->Release();
  return S_OK;
}

}  // namespace CalcEnums
