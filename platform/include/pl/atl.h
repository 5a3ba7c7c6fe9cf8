#pragma once
// ATL's COM object support: critical sections, thread models, the object roots
// CComObjectRootEx<ThreadModel>, interface maps (BEGIN_COM_MAP ... END_COM_MAP), CComObject<T>
// with the module lock count, and the thunks that let a C callback reach an object.
//
// Everything is in namespace ATL, as in the real library; there is no automatic
// `using namespace ATL`.
//
// Interface maps: each entry holds an interface id and a template routine that casts the
// object to that interface (never a member-pointer or offset cast). QueryInterface walks the
// map in order; IUnknown is answered by the first entry, so the first entry is the object's
// identity. Supported entries: COM_INTERFACE_ENTRY(I), COM_INTERFACE_ENTRY_IID(iid, I),
// COM_INTERFACE_ENTRY2(I, Via), COM_INTERFACE_ENTRY_CHAIN(Base) (search Base's map),
// COM_INTERFACE_ENTRY_AGGREGATE_BLIND(punk) (ask the IUnknown* member punk for any id not
// answered before it) and COM_INTERFACE_ENTRY_NOINTERFACE(I) (refuse I, ending the search).
//
// Module lock count: one count for the process, kept in libplatform.so (pl::atl::ModuleLock*).
// Every CComObject holds one lock while it lives.
//
// Thunks: a fixed pool of pl::atl::kThunkPoolSize slots. Slot N has its own code addresses
// (distinct template trampolines): calling a slot's window-procedure code calls the bound
// procedure with the bound first parameter in place of the HWND, and likewise for the
// timer-procedure code. AtlThunk_AllocateData answers null when every slot is in use. Calling
// the code of a freed (or not yet initialised) slot does nothing and answers 0.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>

#include "pl/com.h"
#include "pl/unknwn.h"
#include "pl/winerror.h"
#include "pl/wintypes.h"

// WNDPROC and TIMERPROC come from pl/wintypes.h.

namespace ATL {
struct ComMapEntry;
}

namespace pl::atl {
// The module lock count; each returns the count after the change (ModuleLockCount: the count).
PLAPI LONG ModuleLock() noexcept;
PLAPI LONG ModuleUnlock() noexcept;
PLAPI LONG ModuleLockCount() noexcept;

// Interface-map lookup behind every _InternalQueryInterface: E_POINTER for a null ppvObject;
// otherwise *ppvObject is set (with one reference added) or null.
PLAPI HRESULT InternalQueryInterface(void* pThis, const ATL::ComMapEntry* pEntries, REFIID iid,
                                     void** ppvObject) noexcept;
}  // namespace pl::atl

namespace ATL {

// Critical sections: recursive locks, like the platform's critical sections. The lock needs
// no termination, so Term only records the state and every destructor here is trivial (an
// object root may live in a static that is never destroyed).
class CComCriticalSection {
 public:
  CComCriticalSection() noexcept = default;
  CComCriticalSection(const CComCriticalSection&) = delete;
  CComCriticalSection& operator=(const CComCriticalSection&) = delete;
  HRESULT Lock() noexcept {
    m_sec.lock();
    return S_OK;
  }
  HRESULT Unlock() noexcept {
    m_sec.unlock();
    return S_OK;
  }
  HRESULT Init() noexcept { return S_OK; }
  HRESULT Term() noexcept { return S_OK; }

 private:
  std::recursive_mutex m_sec;
};

class CComAutoCriticalSection : public CComCriticalSection {
 public:
  CComAutoCriticalSection() noexcept { CComCriticalSection::Init(); }

 private:
  HRESULT Init() noexcept;  // not to be called: construction initialises
  HRESULT Term() noexcept;  // not to be called: destruction terminates
};

// A critical section that remembers whether it was initialised.
class CComSafeDeleteCriticalSection : public CComCriticalSection {
 public:
  CComSafeDeleteCriticalSection() noexcept = default;
  HRESULT Init() noexcept {
    HRESULT hr = CComCriticalSection::Init();
    if (SUCCEEDED(hr)) m_bInitialized = true;
    return hr;
  }
  HRESULT Term() noexcept {
    if (!m_bInitialized) return S_OK;
    m_bInitialized = false;
    return CComCriticalSection::Term();
  }

 protected:
  bool m_bInitialized = false;
};

class CComAutoDeleteCriticalSection : public CComSafeDeleteCriticalSection {
 private:
  HRESULT Term() noexcept;  // not to be called: destruction terminates
};

class CComFakeCriticalSection {
 public:
  HRESULT Lock() noexcept { return S_OK; }
  HRESULT Unlock() noexcept { return S_OK; }
  HRESULT Init() noexcept { return S_OK; }
  HRESULT Term() noexcept { return S_OK; }
};

// Thread models: how reference counts change and which critical section an object root has.
class CComSingleThreadModel {
 public:
  static ULONG Increment(LONG* p) noexcept { return static_cast<ULONG>(++*p); }
  static ULONG Decrement(LONG* p) noexcept { return static_cast<ULONG>(--*p); }
  using AutoCriticalSection = CComFakeCriticalSection;
  using AutoDeleteCriticalSection = CComFakeCriticalSection;
  using CriticalSection = CComFakeCriticalSection;
  using ThreadModelNoCS = CComSingleThreadModel;
};

class CComMultiThreadModelNoCS {
 public:
  static ULONG Increment(LONG* p) noexcept {
    return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_add(1, std::memory_order_acq_rel) + 1);
  }
  static ULONG Decrement(LONG* p) noexcept {
    return static_cast<ULONG>(std::atomic_ref<LONG>(*p).fetch_sub(1, std::memory_order_acq_rel) - 1);
  }
  using AutoCriticalSection = CComFakeCriticalSection;
  using AutoDeleteCriticalSection = CComFakeCriticalSection;
  using CriticalSection = CComFakeCriticalSection;
  using ThreadModelNoCS = CComMultiThreadModelNoCS;
};

class CComMultiThreadModel {
 public:
  static ULONG Increment(LONG* p) noexcept { return CComMultiThreadModelNoCS::Increment(p); }
  static ULONG Decrement(LONG* p) noexcept { return CComMultiThreadModelNoCS::Decrement(p); }
  using AutoCriticalSection = CComAutoCriticalSection;
  using AutoDeleteCriticalSection = CComAutoDeleteCriticalSection;
  using CriticalSection = CComCriticalSection;
  using ThreadModelNoCS = CComMultiThreadModelNoCS;
};

using CComObjectThreadModel = CComMultiThreadModel;
using CComGlobalsThreadModel = CComMultiThreadModel;

// One interface-map entry. A simple entry has `get` (cast to the interface and add a
// reference); a function entry has `func`, tried for its id, or for every id when piid is
// null. The map ends with an entry that has neither.
struct ComMapEntry {
  const IID* piid;
  void* (*get)(void* pThis) noexcept;
  HRESULT (*func)(void* pThis, REFIID iid, void** ppvObject) noexcept;
};

namespace detail {
template <class T, class I, class Via>
void* ComGet(void* pThis) noexcept {
  I* p = static_cast<I*>(static_cast<Via*>(static_cast<T*>(pThis)));
  p->AddRef();
  return p;
}
template <class T, class Base>
HRESULT ComChain(void* pThis, REFIID iid, void** ppvObject) noexcept {
  return ::pl::atl::InternalQueryInterface(static_cast<Base*>(static_cast<T*>(pThis)), Base::_GetEntries(), iid,
                                           ppvObject);
}
inline HRESULT ComNoInterface(void*, REFIID, void** ppvObject) noexcept {
  *ppvObject = nullptr;
  return E_NOINTERFACE;
}
}  // namespace detail

// The part of every object root that does not depend on the thread model.
class CComObjectRootBase {
 public:
  CComObjectRootBase() noexcept = default;
  HRESULT FinalConstruct() noexcept { return S_OK; }
  HRESULT _AtlFinalConstruct() noexcept { return S_OK; }
  void FinalRelease() noexcept {}
  void _AtlFinalRelease() noexcept {}
  void InternalFinalConstructAddRef() noexcept {}
  void InternalFinalConstructRelease() noexcept {}
  static HRESULT InternalQueryInterface(void* pThis, const ComMapEntry* pEntries, REFIID iid,
                                        void** ppvObject) noexcept {
    return ::pl::atl::InternalQueryInterface(pThis, pEntries, iid, ppvObject);
  }

  // The reference count.
  LONG m_dwRef = 0;
};

template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
 public:
  using _ThreadModel = ThreadModel;
  using _CritSec = typename ThreadModel::AutoCriticalSection;
  using _AutoDelCritSec = typename ThreadModel::AutoDeleteCriticalSection;

  ULONG InternalAddRef() noexcept { return ThreadModel::Increment(&m_dwRef); }
  ULONG InternalRelease() noexcept { return ThreadModel::Decrement(&m_dwRef); }
  HRESULT _AtlInitialConstruct() noexcept { return m_critsec.Init(); }
  void Lock() noexcept { m_critsec.Lock(); }
  void Unlock() noexcept { m_critsec.Unlock(); }

 protected:
  _AutoDelCritSec m_critsec;
};

// The count CComObject writes into m_dwRef before FinalRelease, so that references taken and
// dropped during destruction cannot delete the object a second time.
constexpr LONG kDestroyingRefCount = -(INT32_MAX / 2);

// A creatable object: Base with QueryInterface through Base's interface map and counting
// through Base's object root. It holds one module lock while it lives; its last Release
// deletes it.
template <class Base>
class CComObject final : public Base {
 public:
  using _BaseClass = Base;

  explicit CComObject(void* = nullptr) { ::pl::atl::ModuleLock(); }
  ~CComObject() {
    this->m_dwRef = kDestroyingRefCount;
    this->FinalRelease();
    ::pl::atl::ModuleUnlock();
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** ppvObject) noexcept override {
    return this->_InternalQueryInterface(iid, ppvObject);
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return this->InternalAddRef(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG l = this->InternalRelease();
    if (l == 0) {
      // Hold the module for the time of the destruction.
      ::pl::atl::ModuleLock();
      delete this;
      ::pl::atl::ModuleUnlock();
    }
    return l;
  }

  // Makes an object with a reference count of 0. A FinalConstruct that fails destroys it again
  // (FinalRelease runs) and its answer is returned with a null *pp.
  static HRESULT CreateInstance(CComObject<Base>** pp) noexcept {
    if (pp == nullptr) return E_POINTER;
    *pp = nullptr;
    CComObject<Base>* p = nullptr;
    try {
      p = new CComObject<Base>();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    HRESULT hr = S_OK;
    try {
      p->InternalFinalConstructAddRef();
      hr = p->_AtlInitialConstruct();
      if (SUCCEEDED(hr)) hr = p->FinalConstruct();
      if (SUCCEEDED(hr)) hr = p->_AtlFinalConstruct();
      p->InternalFinalConstructRelease();
    } catch (const std::bad_alloc&) {
      hr = E_OUTOFMEMORY;
    } catch (...) {
      hr = E_FAIL;
    }
    if (hr != S_OK) {
      delete p;
      return hr;
    }
    *pp = p;
    return hr;
  }
};

}  // namespace ATL

// Interface maps.
#define BEGIN_COM_MAP(x)                                                                         \
 public:                                                                                         \
  using _ComMapClass = x;                                                                        \
  HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) noexcept {                       \
    return ::pl::atl::InternalQueryInterface(static_cast<void*>(this), _GetEntries(), iid, ppvObject); \
  }                                                                                              \
  static const ::ATL::ComMapEntry* _GetEntries() noexcept {                                      \
    static constexpr ::ATL::ComMapEntry _entries[] = {
#define COM_INTERFACE_ENTRY(x) {&iid_of<x>::value, &::ATL::detail::ComGet<_ComMapClass, x, x>, nullptr},
#define COM_INTERFACE_ENTRY_IID(iid, x) {&(iid), &::ATL::detail::ComGet<_ComMapClass, x, x>, nullptr},
#define COM_INTERFACE_ENTRY2(x, x2) {&iid_of<x>::value, &::ATL::detail::ComGet<_ComMapClass, x, x2>, nullptr},
#define COM_INTERFACE_ENTRY_CHAIN(classname) {nullptr, nullptr, &::ATL::detail::ComChain<_ComMapClass, classname>},
#define COM_INTERFACE_ENTRY_NOINTERFACE(x) {&iid_of<x>::value, nullptr, &::ATL::detail::ComNoInterface},
#define COM_INTERFACE_ENTRY_AGGREGATE_BLIND(punk)                                       \
  {nullptr, nullptr, [](void* pThis, REFIID iid, void** ppvObject) noexcept -> HRESULT { \
     IUnknown* inner = static_cast<_ComMapClass*>(pThis)->punk;                        \
     if (inner == nullptr) return E_NOINTERFACE;                                       \
     return inner->QueryInterface(iid, ppvObject);                                     \
   }},
#define END_COM_MAP()        \
  {nullptr, nullptr, nullptr} \
  }                           \
  ;                           \
  return _entries;            \
  }

// Thunks (the platform's thunk allocator). AtlThunk_InitData binds a window procedure (passed
// as void*, as on the real platform) and the value that replaces the HWND; AtlThunk_DataToCode
// gives the slot's window-procedure code.
struct AtlThunkData_t;
PLAPI AtlThunkData_t* AtlThunk_AllocateData() noexcept;
PLAPI void AtlThunk_InitData(AtlThunkData_t* Thunk, void* Proc, size_t FirstParameter) noexcept;
PLAPI WNDPROC AtlThunk_DataToCode(AtlThunkData_t* Thunk) noexcept;
PLAPI void AtlThunk_FreeData(AtlThunkData_t* Thunk) noexcept;

namespace pl::atl {
constexpr size_t kThunkPoolSize = 256;
// Binds a timer procedure and the value that replaces the HWND; TimerThunkCode gives the
// slot's timer-procedure code (null for a null thunk).
PLAPI void InitTimerThunk(AtlThunkData_t* thunk, TIMERPROC proc, void* firstParameter) noexcept;
PLAPI TIMERPROC TimerThunkCode(AtlThunkData_t* thunk) noexcept;
// Test hook: slots currently allocated.
PLAPI size_t ThunksInUse() noexcept;
}  // namespace pl::atl
