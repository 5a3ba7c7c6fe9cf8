#pragma once
// The host services the module uses, each obtained once and cached for the life of the
// process.
//
// Every accessor keeps one cached pointer and one critical section of its own. The cached
// pointer holds no reference: the reference the host hands out is released at once and the
// host keeps the object alive while it runs. Callers therefore never release what an accessor
// returns. An accessor returns null when the host cannot provide the object; a framework
// accessor that finds no framework class object first loads the framework library
// (EnsureFrameworkLoaded) and may raise what the loader raises (XORV, XHResult).
#include <atomic>

#include "framework/services/critical_section.h"
#include "quellmar/framework.h"

// Framework interfaces from class objects.
IZELClassRegistry* GetClassRegistry();
IZELIdRegistry* GetIdRegistry();
IZELSubjectRegistry* GetSubjectRegistry();
IZELMessageRouter* GetMessageRouter();
IMessageFactory* GetMessageFactory();
IZELHostApplication* GetHostApplication();
IZELUnitTestRegistry* GetUnitTestRegistry();

// Framework services by id (IZELClassRegistry slot 5).
IZELObjectFactory* GetObjectFactory();
IZELUnitsService* GetUnitsService();
IZELMessageService* GetMessageFactoryService();
IZELMenuCommandService* GetMenuCommandService();
IZELCommandSetService* GetCommandSetService();

// What every accessor's cache has, whatever its interface: the pointer (untyped), its lock, and
// its link in the list of filled caches that ForgetHostServices empties.
struct InterfaceCacheBase {
  std::atomic<void*> raw{nullptr};
  LazyCriticalSection lock;
  InterfaceCacheBase* next = nullptr;
  bool listed = false;  // set (under `lock`) once the cache is in the list
};

// The cache behind one accessor.
template <class I>
struct InterfaceCache : InterfaceCacheBase {
  I* Load() const noexcept { return static_cast<I*>(raw.load(std::memory_order_acquire)); }
};

// Puts a cache that has just been filled into the list of filled caches (once; the caller
// holds the cache's lock).
void ListFilledCache(InterfaceCacheBase& cache) noexcept;

// Forgets every host object an accessor has cached, and every id the host's id registry gave
// (ForgetRegistryIds), so that the next call asks the host again. The module calls it when it
// is detached: the pointers hold no reference and the host that handed them out lets go of its
// objects once the module has detached, so a module attached again in the same process (to a
// host started anew) must not reach them; and that host's registry may number the GUIDs
// otherwise.
void ForgetHostServices() noexcept;

namespace detail {
// One accessor step under the cache's lock: asks for the interface into *out.
HRESULT GetClassObjectInterface(REFCLSID clsid, REFIID iid, void** out);
HRESULT GetServiceInterface(DWORD serviceId, REFIID iid, void** out);
}  // namespace detail

// The accessor pattern over a class object: CoGetClassObject (class context 23), and once
// more after EnsureFrameworkLoaded when that fails.
template <class I>
I* CachedClassInterface(InterfaceCache<I>& cache, REFCLSID clsid) {
  if (I* p = cache.Load()) return p;
  CriticalSectionLock lock(cache.lock);
  I* p = cache.Load();
  if (!p) {
    if (SUCCEEDED(detail::GetClassObjectInterface(clsid, iid_of<I>::value, reinterpret_cast<void**>(&p))) && p) {
      cache.raw.store(p, std::memory_order_release);
      ListFilledCache(cache);
    }
  }
  return p;
}

// The accessor pattern over a framework service: IZELClassRegistry slot 5.
template <class I>
I* CachedServiceInterface(InterfaceCache<I>& cache, DWORD serviceId) {
  if (I* p = cache.Load()) return p;
  CriticalSectionLock lock(cache.lock);
  I* p = cache.Load();
  if (!p && serviceId) {
    if (SUCCEEDED(detail::GetServiceInterface(serviceId, iid_of<I>::value, reinterpret_cast<void**>(&p))) && p) {
      cache.raw.store(p, std::memory_order_release);
      ListFilledCache(cache);
    }
  }
  return p;
}
