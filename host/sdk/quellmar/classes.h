#pragma once
// Class objects and the host framework's class ids.
//
// Every interface here is a COM-style interface: QueryInterface, AddRef and Release are slots
// 0, 1 and 2; the slots that follow are in the order the comments number them. Slots that the
// host does not use are declared as Reserved_NN so that the numbering stays true.
#include <windows.h>

#include "quellmar/orvstring.h"

// The host framework: the class object that answers the class, id and subject registries, the
// message router and the message factory (registries.h, messages.h).
inline constexpr CLSID CLSID_ZELFrameWork = pl::guid("{818DA440-8037-11D3-80BC-005004AD3C53}");
// The host application object (hostapp.h).
inline constexpr CLSID CLSID_ZELHostApplication = pl::guid("{09C5C1C7-6AEE-4EF7-AD48-5301E8BC3775}");
// The host's unit-test registry (unittest.h).
inline constexpr CLSID CLSID_ZELUnitTestRegistry = pl::guid("{E116149C-B118-4599-B6B2-C66DD6BEA7E5}");

// The class-context value with which modules look the host classes up (in-process server and
// handler, local and remote server).
constexpr DWORD ZEL_CLASS_CONTEXT = 23;

// Every class object a module registers with the class registry answers this interface.
struct IZELClassObject : IUnknown {
  // 3: the class's 32-bit id (registry id of its GUID << 16 | sub-id).
  virtual HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept = 0;
  // 4: the address of the class's category GUID.
  virtual HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept = 0;
  // 5: the class's display name as a new BSTR in *name (an old BSTR there is freed first).
  virtual HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept = 0;
  // 6: S_OK when `category` is the class's category (same address or equal GUID), else S_FALSE.
  virtual HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept = 0;

 protected:
  ~IZELClassObject() = default;
};
PL_INTERFACE_ID(IZELClassObject, "{2EC7CEA3-1D34-11D2-B333-008048C36FE8}");

// A class object that creates objects by interface id. The host's view-class registration
// service (service id 0x8000000F) is one: slot 7 makes the host's view-class object for the
// module view class passed as `arg`.
struct IGenericClassObject : IZELClassObject {
  // 7: creates an object and asks it for `iid` into *out.
  virtual HRESULT STDMETHODCALLTYPE CreateObject(IUnknown* arg, REFIID iid, void** out) noexcept = 0;

 protected:
  ~IGenericClassObject() = default;
};
PL_INTERFACE_ID(IGenericClassObject, "{5FCB46F0-0B1D-11D2-B325-008048C36FE8}");

// An enumerator over pointers to interface ids (a view class lists the document interfaces its
// views need through one).
struct IEnumInterface : IUnknown {
  // 3: copies up to `count` id pointers; S_OK when all `count` were copied, else S_FALSE.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, const IID** ids, ULONG* fetched) noexcept = 0;
  // 4: skips up to `count` ids; S_OK when all were skipped.
  virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) noexcept = 0;
  // 5: back to the first id.
  virtual HRESULT STDMETHODCALLTYPE Reset() noexcept = 0;
  // 6: an enumerator at the same position.
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumInterface** out) noexcept = 0;

 protected:
  ~IEnumInterface() = default;
};
PL_INTERFACE_ID(IEnumInterface, "{0AE13F60-6A62-11D3-80B3-005004AD3C53}");

// Numeric ids made from GUIDs: the id registry's 16-bit id of a GUID in the high half, a sub-id
// in the low half. The registry hands out ids below 0x8000; ids with the top bit set
// (0x8000xxxx services, 0x8001xxxx framework messages, 0x800Cxxxx keys, 0x8017xxxx framework
// commands, ...) are the framework's fixed constants.
constexpr DWORD ZELMakeId(WORD registryId, WORD subId) {
  return (static_cast<DWORD>(registryId) << 16) | subId;
}
