#pragma once
// The class objects of a channel calculation. A module offers a channel calculation through
// two static class objects that share one descriptor: the calculation class (ICalculationClass:
// creates calculations and runs their settings dialog) and the settings class
// (IPersistClassObject: creates settings objects, empty or loaded from the host's text).
//
//   CalcClassBase / CalcSettingClassBase   naming, ids and categories
//   CalcClass<T> / CalcClass<T>::SettingsClass   creation, over the calculation class T
//
// T is constructed with (class object, host context, channel), answers ICalculation through
// its aggregated host calculator and has a static EditSettings with the seven arguments of
// ICalculationClass slot 10; T::Settings is its settings class, default-constructed with a count
// of 0 and answering IUnknown and IPersistObject.
//
// Both objects are constant-initialised with trivial destructors (no static constructor or
// destructor runs for them); the name and description come from the module's string table on
// first use and are kept for the life of the process.
#include <atomic>
#include <new>

#include "foundation/orvstring.h"
#include "framework/com/object_root.h"
#include "framework/entry/registration_nodes.h"
#include "framework/services/msgid.h"
#include "quellmar/chancalc.h"

namespace CalcEnums {

// The static record both class objects of one channel calculation share.
struct ChanCalcDescriptor {
  UINT nameId;         // string table: the calculation's name
  UINT descriptionId;  // string table: one sentence describing it
  LONG flags;
  const GUID* classGuid;
  WORD calcSubId;
  WORD settingsSubId;
  RegistryIdCache calcCachedId;
  RegistryIdCache settingsCachedId;
};

// The calculation class object's base: ICalculationClass, the registration node and the object
// root. A static object: AddRef and Release answer 1 and change nothing.
class CalcClassBase : public ICalculationClass, public ZELClassObject, public ORV::CComObjectRoot {
 public:
  constexpr explicit CalcClassBase(ChanCalcDescriptor* descriptor) noexcept : descriptor_(descriptor) {}
  CalcClassBase(const CalcClassBase&) = delete;
  CalcClassBase& operator=(const CalcClassBase&) = delete;

  // IUnknown, IZELClassObject and ICalculationClass.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  // IZELClassObject
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override;
  // ICalculationClass (EditSettings and CreateCalculation are CalcClass<T>'s)
  HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDescription(IORVString** description) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(LONG* flags) noexcept override;
  // ZELClassObject
  IZELClassObject* GetClassObject() noexcept override { return static_cast<ICalculationClass*>(this); }

  ChanCalcDescriptor& descriptor() const noexcept { return *descriptor_; }
  // The name and the description (loaded on first use; empty when the string table lacks them).
  ORV::String Name() noexcept;
  ORV::String Description() noexcept;

 protected:
  ~CalcClassBase() = default;

 private:
  ChanCalcDescriptor* descriptor_;
  std::atomic<const ORV::String*> name_{nullptr};
  std::atomic<const ORV::String*> description_{nullptr};
};

// The settings class object's base: IPersistClassObject (over IGenericClassObject), the
// registration node and the object root. Its count is real: it starts at 1, the reference the
// calculation class holds for the life of the module; the last Release marks the object dead
// (count 0xC0000001, which no AddRef brings back to 1).
class CalcSettingClassBase : public IPersistClassObject, public ZELClassObject, public ORV::CComObjectRoot {
 public:
  constexpr explicit CalcSettingClassBase(ChanCalcDescriptor* descriptor) noexcept : descriptor_(descriptor) {
    m_dwRef = 1;
  }
  CalcSettingClassBase(const CalcSettingClassBase&) = delete;
  CalcSettingClassBase& operator=(const CalcSettingClassBase&) = delete;

  // IUnknown, IPersistClassObject and IGenericClassObject.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // IZELClassObject
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override;
  // ZELClassObject
  IZELClassObject* GetClassObject() noexcept override { return static_cast<IPersistClassObject*>(this); }

  ChanCalcDescriptor& descriptor() const noexcept { return *descriptor_; }
  // The calculation's name followed by "Settings".
  ORV::String Name() noexcept;
  LONG RefCount() const noexcept { return std::atomic_ref<const LONG>(m_dwRef).load(); }

  static constexpr LONG kDeadCount = static_cast<LONG>(0xC0000001);

 protected:
  ~CalcSettingClassBase() = default;

 private:
  ChanCalcDescriptor* descriptor_;
  std::atomic<const ORV::String*> name_{nullptr};
};

template <class T>
class CalcClass final : public CalcClassBase {
 public:
  class SettingsClass final : public CalcSettingClassBase {
   public:
    using CalcSettingClassBase::CalcSettingClassBase;

    // A default settings object asked for `iid`: the caller holds its only reference; a failed
    // request destroys it (null stored).
    HRESULT STDMETHODCALLTYPE CreateObject(IUnknown*, REFIID iid, void** out) noexcept override {
      if (!out) return E_POINTER;
      *out = nullptr;
      auto* settings = new (std::nothrow) typename T::Settings();
      if (!settings) return E_OUTOFMEMORY;
      settings->AddRef();
      HRESULT hr = settings->QueryInterface(iid, out);
      settings->Release();  // destroys it when the request failed
      return hr;
    }
    // A default settings object loaded from `source`, handed out with one reference whatever
    // the load answered; the load's answer.
    HRESULT STDMETHODCALLTYPE CreateAndLoad(IUnknown*, IZELTextAccessor* source, IPersistObject** out) noexcept override {
      if (!out) return E_POINTER;
      *out = nullptr;
      auto* settings = new (std::nothrow) typename T::Settings();
      if (!settings) return E_OUTOFMEMORY;
      settings->AddRef();
      HRESULT hr = settings->Load(source);
      *out = settings;
      return hr;
    }
  };

  constexpr CalcClass(ChanCalcDescriptor* descriptor, SettingsClass* settingsClass) noexcept
      : CalcClassBase(descriptor), settingsClass_(settingsClass) {}

  HRESULT STDMETHODCALLTYPE EditSettings(HWND parent, IUnknown* hostApplication, IUnknown* hostDocument,
                                         IUnknown* timeRange, LONG channel, IUnknown* currentSettings,
                                         IUnknown** newSettings) noexcept override {
    return T::EditSettings(parent, hostApplication, hostDocument, timeRange, channel, currentSettings, newSettings);
  }

  // A new calculation on `channel` with the default settings, as ICalculation with the
  // caller's only reference. E_FAIL (null) without a host context.
  HRESULT STDMETHODCALLTYPE CreateCalculation(KymarChannelRef channel, IUnknown* hostContext,
                                              ICalculation** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!hostContext) return E_FAIL;
    T* calc = new (std::nothrow) T(this, hostContext, channel);
    if (!calc) return E_OUTOFMEMORY;
    HRESULT hr = calc->QueryInterface(iid_of<ICalculation>::value, reinterpret_cast<void**>(out));
    if (FAILED(hr)) *out = nullptr;
    // The creation reference goes: on success the caller's is the only one; on failure the
    // calculation is destroyed.
    calc->Release();
    return hr;
  }

  SettingsClass* settingsClass() const noexcept { return settingsClass_; }

 private:
  SettingsClass* settingsClass_;
};

}  // namespace CalcEnums
