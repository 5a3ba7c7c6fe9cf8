/*
 * Implements the two static class objects of a channel calculation, one for the calculation and
 * one for its settings, over the descriptor they share. Ids go through CachedClassId with a
 * separate sub-id and cache for each object. Names and the description are loaded from the string
 * table through KeepOnce, which publishes each text in an atomic slot of its object. The two
 * differ in lifetime: the calculation class ignores counting, while the settings class keeps a
 * real count.
 */
#include "framework/calc/chancalc_class.h"

#include "foundation/resstring.h"
#include "framework/calc/calc_class.h"
#include "framework/com/handout.h"
#include "framework/entry/module_object.h"
#include "framework/services/host_services.h"

namespace CalcEnums {

namespace {

// A text made once and kept for the life of the process (two first callers may both make it;
// one of them is kept, the other freed). Out of memory: the empty text, and the next call tries
// again.
template <class Make>
ORV::String KeepOnce(std::atomic<const ORV::String*>& slot, Make make) noexcept {
  try {
    // The acquire load pairs with the release in the exchange below, so a caller that sees the
    // pointer also sees the finished string. A published string is not deleted here, so it can be
    // copied without a lock.
    if (const ORV::String* s = slot.load(std::memory_order_acquire)) return *s;
    const ORV::String* made = new ORV::String(make());
    const ORV::String* expected = nullptr;
    // When another caller was first, the failed exchange puts that caller's pointer in expected.
    // Both callers then return the same kept text.
    if (!slot.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
      delete made;
      return *expected;
    }
    return *made;
  } catch (...) {
    return ORV::String();
  }
}

bool SameGuid(const GUID* asked, const GUID& category) noexcept {
  return asked == &category || (asked && *asked == category);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Calculation class

HRESULT CalcClassBase::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<ICalculationClass>::value) {
    *out = static_cast<ICalculationClass*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT CalcClassBase::GetId(LONG* id) noexcept {
  return CachedClassId(descriptor_->classGuid, descriptor_->calcSubId, descriptor_->calcCachedId, id);
}

HRESULT CalcClassBase::GetCategory(const GUID** category) noexcept {
  if (!category) return E_POINTER;
  *category = &ZEL_CATEGORY_CALCULATION_CLASS;
  return S_OK;
}

HRESULT CalcClassBase::GetNameBstr(BSTR* name) noexcept {
  if (!name) return S_OK;
  // The temporary string from Name() lives until the end of this full expression, so the pointer
  // stays valid throughout the call.
  return ORV::HandOutBstr(Name().c_str(), name);
}

HRESULT CalcClassBase::IsCategory(const GUID* category) noexcept {
  return SameGuid(category, ZEL_CATEGORY_CALCULATION_CLASS) ? S_OK : S_FALSE;
}

HRESULT CalcClassBase::GetName(IORVString** name) noexcept { return ORV::HandOutString(Name(), name); }

HRESULT CalcClassBase::GetDescription(IORVString** description) noexcept {
  return ORV::HandOutString(Description(), description);
}

HRESULT CalcClassBase::GetFlags(LONG* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = descriptor_->flags;
  return S_OK;
}

ORV::String CalcClassBase::Name() noexcept {
  return KeepOnce(name_, [this] { return ORV::LoadResString(OwnModuleInstance(), descriptor_->nameId, true); });
}

ORV::String CalcClassBase::Description() noexcept {
  return KeepOnce(description_, [this] { return ORV::LoadResString(OwnModuleInstance(), descriptor_->descriptionId, true); });
}

// ---------------------------------------------------------------------------------------------
// Settings class

HRESULT CalcSettingClassBase::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<IGenericClassObject>::value ||
      iid == iid_of<IPersistClassObject>::value) {
    *out = static_cast<IPersistClassObject*>(this);
    // Needed here, unlike in CalcClassBase: this object's count is real, and the caller's later
    // Release would otherwise use up a reference it does not own.
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG CalcSettingClassBase::AddRef() noexcept { return InternalAddRef(); }

ULONG CalcSettingClassBase::Release() noexcept {
  // The count is kept in n because the store below overwrites m_dwRef; the last caller still gets
  // 0 back, not the dead mark.
  ULONG n = InternalRelease();
  // The object is static: at the last release it only marks itself dead.
  if (n == 0) std::atomic_ref<LONG>(m_dwRef).store(kDeadCount, std::memory_order_release);
  return n;
}

HRESULT CalcSettingClassBase::GetId(LONG* id) noexcept {
  // Same GUID as the calculation class but its own sub-id, so the two ids share the high word and
  // differ in the low word when the sub-ids do.
  return CachedClassId(descriptor_->classGuid, descriptor_->settingsSubId, descriptor_->settingsCachedId, id);
}

HRESULT CalcSettingClassBase::GetCategory(const GUID** category) noexcept {
  if (!category) return E_POINTER;
  *category = &ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS;
  return S_OK;
}

HRESULT CalcSettingClassBase::GetNameBstr(BSTR* name) noexcept {
  if (!name) return S_OK;
  return ORV::HandOutBstr(Name().c_str(), name);
}

HRESULT CalcSettingClassBase::IsCategory(const GUID* category) noexcept {
  return SameGuid(category, ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS) ? S_OK : S_FALSE;
}

ORV::String CalcSettingClassBase::Name() noexcept {
  // The suffix is added inside the maker, before the text is published, so it appears once however
  // often Name is called. A calculation named "Level" gives "LevelSettings", without a space.
  return KeepOnce(name_, [this] {
    ORV::String s = ORV::LoadResString(OwnModuleInstance(), descriptor_->nameId, true);
    s.AppendText(L"Settings");
    return s;
  });
}

}  // namespace CalcEnums
