/*
 * Resolves a name in two passes over one filtered list of class objects, then has the match create
 * the enumerator.
 */
#include "calc/registry_lookup.h"

namespace quellmar {

namespace {

bool IsCalcFunction(IZELClassObject* object) {
  // Compares with S_OK because S_FALSE is also a success code, which SUCCEEDED would accept.
  return object->IsCategory(&ZEL_CATEGORY_CALC_FUNCTION) == S_OK;
}

bool HasAlias(ICalcEnumClass2* function, std::wstring_view name) {
  auto params = QueryAs<ICalcNumericParamsFuncClass>(function);
  if (!params) return false;
  LONG count = 0;
  if (FAILED(params->GetAliasCount(&count))) return false;
  for (LONG i = 0; i < count; ++i) {
    IORVString* alias = nullptr;
    // A failed call may still have stored a string, so that is released, and the search goes on
    // with the next alias.
    if (FAILED(params->GetAlias(i, &alias))) {
      if (alias) alias->Release();
      continue;
    }
    if (TakeString(alias) == name) return true;
  }
  return false;
}

}  // namespace

CalcFunctionMatch FindCalcFunction(Framework& framework, std::wstring_view name) {
  std::vector<Ref<ICalcEnumClass2>> functions;
  for (auto& c : framework.Classes()) {
    if (!IsCalcFunction(c.object.get())) continue;
    if (auto f = c.object.As<ICalcEnumClass2>()) functions.push_back(std::move(f));
  }
  for (auto& f : functions) {
    IORVString* own = nullptr;
    if (SUCCEEDED(f->GetName(&own)) && TakeString(own) == name) return {f, false};
  }
  // Runs only once every own name has failed to match, so an own name beats an equal alias
  // registered earlier.
  for (auto& f : functions)
    if (HasAlias(f.get(), name)) return {f, true};
  return {};
}

HRESULT CreateCalcEnum(Framework& framework, std::wstring_view name, IUnknown* hostDocument, ICalcEnum** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CalcFunctionMatch match = FindCalcFunction(framework, name);
  if (!match.function) return E_INVALIDARG;
  HRESULT hr = match.function->CreateEnum(hostDocument, out);
  // Keeps a failure code from reaching the caller together with a live reference.
  if (FAILED(hr) && *out) {
    (*out)->Release();
    *out = nullptr;
  }
  return hr;
}

}  // namespace quellmar
