/*
 * Answers the host's questions about a calculation function from two static tables, its descriptor
 * and its parameter table. CalcEnumClassBase2 covers identity, category, texts and flags, while
 * the functions in detail hold the non-template bodies that CalcEnumNumericParamsClass<T> forwards
 * to. Id requests, through GetId or GetFunctionInfo, run through FunctionId into CachedClassId,
 * which fills the descriptor's cached id, the one field that changes here. No call has to come
 * first, because the id is looked up when it is first asked for.
 */
#include "framework/calc/calc_class.h"

#include "framework/com/handout.h"
#include "framework/services/host_services.h"

namespace CalcEnums {

HRESULT CachedClassId(const GUID* classGuid, WORD subId, RegistryIdCache& cache, LONG* id) noexcept {
  if (!id) return E_POINTER;
  // 0 means "not cached". A stored id cannot be 0, because a registry id of 0 is refused below and
  // the registry id fills the high word.
  const LONG cached = static_cast<LONG>(cache.Load());
  if (cached != 0) {
    *id = cached;
    return S_OK;
  }
  *id = 0;
  // Read before the lookup, so that the value is stored under the generation in which the lookup
  // began, not one that started meanwhile.
  const uint32_t generation = RegistryIdCache::Generation();
  WORD registryId = 0;
  try {
    IZELIdRegistry* registry = GetIdRegistry();
    if (!registry || FAILED(registry->GuidToId(classGuid, &registryId)) || registryId == 0) return E_FAIL;
  } catch (...) {
    // The framework loader failed; the id is asked for again next time.
    return E_FAIL;
  }
  // With registry id 0x0012 and sub-id 0x0003 the value is 0x00120003. A registry id from 0x8000
  // up makes the LONG negative, which is still a valid id, so test against 0 and not for a
  // positive value.
  LONG value = static_cast<LONG>(ZELMakeId(registryId, subId));
  cache.Store(generation, static_cast<uint32_t>(value));
  *id = value;
  return S_OK;
}

HRESULT FunctionId(FunctionDescriptor& descriptor, LONG* id) noexcept {
  return CachedClassId(descriptor.classGuid, descriptor.subId, descriptor.cachedId, id);
}

HRESULT CalcEnumClassBase2::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<ICalcEnumClass2>::value) {
    *out = static_cast<ICalcEnumClass2*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT CalcEnumClassBase2::GetId(LONG* id) noexcept { return FunctionId(*descriptor_, id); }

HRESULT CalcEnumClassBase2::GetCategory(const GUID** category) noexcept {
  if (!category) return E_POINTER;
  *category = &ZEL_CATEGORY_CALC_FUNCTION;
  return S_OK;
}

HRESULT CalcEnumClassBase2::GetNameBstr(BSTR* name) noexcept {
  if (!name) return S_OK;
  return ORV::HandOutBstr(descriptor_->name, name);
}

HRESULT CalcEnumClassBase2::IsCategory(const GUID* category) noexcept {
  // The address comparison settles the usual case of the pointer that GetCategory handed out;
  // other pointers are compared by value, and null answers S_FALSE.
  if (category == &ZEL_CATEGORY_CALC_FUNCTION) return S_OK;
  return category && *category == ZEL_CATEGORY_CALC_FUNCTION ? S_OK : S_FALSE;
}

HRESULT CalcEnumClassBase2::GetName(IORVString** name) noexcept {
  return ORV::HandOutString(descriptor_->name, name);
}

HRESULT CalcEnumClassBase2::GetDescription(IORVString** description) noexcept {
  return ORV::HandOutString(descriptor_->description, description);
}

HRESULT CalcEnumClassBase2::GetFlags(LONG* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = descriptor_->flags;
  return S_OK;
}

HRESULT CalcEnumClassBase2::CreateEnumExtended(IUnknown*, IUnknown*, LPARAM, LPARAM, LPARAM, LPARAM,
                                               IUnknown** out) noexcept {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

namespace detail {

HRESULT NumericParamsQuery(ICalcEnumClass2* cls, ICalcNumericParamsFuncClass* face, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<ICalcEnumClass2>::value) {
    *out = cls;
    return S_OK;
  }
  if (iid == iid_of<ICalcNumericParamsFuncClass>::value) {
    // Goes through the face for form's sake: the class object's AddRef changes nothing, which is
    // why the branch above can do without it.
    face->AddRef();
    *out = face;
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT GetAliasCount(const ParamTable& params, LONG* count) noexcept {
  if (!count) return E_POINTER;
  *count = params.aliasCount;
  return S_OK;
}

HRESULT GetAlias(const ParamTable& params, LONG index, IORVString** alias) noexcept {
  if (!alias) return E_POINTER;
  *alias = nullptr;
  // An index the table does not hold is refused instead of read past the table's end.
  if (index < 0 || index >= params.aliasCount) return E_INVALIDARG;
  return ORV::HandOutString(params.aliases[index], alias);
}

HRESULT GetFunctionInfo(FunctionDescriptor& descriptor, const ParamTable& params, IORVString** name, LONG* id,
                        LONG* paramCount, LONG* inputCount, DWORD* firstKindMask, DWORD* secondKindMask) noexcept {
  if (!name || !id || !paramCount || !inputCount || !firstKindMask || !secondKindMask) return E_POINTER;
  HRESULT hr = ORV::HandOutString(descriptor.name, name);
  if (FAILED(hr)) return hr;
  // The result is dropped on purpose of the flow: while the registry gives no id, *id is 0 and the
  // call still succeeds with the table's values.
  FunctionId(descriptor, id);
  *paramCount = params.paramCount;
  *inputCount = params.inputCount;
  *firstKindMask = params.firstKindMask;
  *secondKindMask = params.secondKindMask;
  return S_OK;
}

HRESULT GetParamInfo(const ParamTable& params, LONG index, double* maximum, double* minimum, DWORD* kind,
                     IORVString** name) noexcept {
  // Compared unsigned, so that negative indices count as beyond the table.
  if (static_cast<ULONG>(index) >= static_cast<ULONG>(params.paramCount)) return E_INVALIDARG;
  if (name) {
    // The name comes first because it is the only step that can fail; on failure the numeric
    // outputs are still untouched.
    HRESULT hr = ORV::HandOutString(params.names[index], name);
    if (FAILED(hr)) return hr;
  }
  if (maximum) *maximum = params.ranges[index].maximum;
  if (minimum) *minimum = params.ranges[index].minimum;
  if (kind) *kind = index == 0 ? params.firstKind : params.secondKind;
  return S_OK;
}

HRESULT AcceptsInput(const ParamTable& params, DWORD index, DWORD kindFlags) noexcept {
  if (index >= static_cast<DWORD>(params.inputCount)) return E_INVALIDARG;
  DWORD kind = index == 0 ? params.firstKind : params.secondKind;
  // One shared bit is enough: kindFlags 6 against kind 2 gives S_OK, against kind 1 S_FALSE.
  // S_FALSE also passes SUCCEEDED, so callers must compare with S_OK.
  return (kindFlags & kind) ? S_OK : S_FALSE;
}

}  // namespace detail

}  // namespace CalcEnums
