/*
 * Hands out host interfaces, each through a static cache of its own. The first successful call of
 * an accessor asks the host under the cache's lock, stores the pointer and links the cache into a
 * shared list; later calls read the pointer without locking. Services are requested from the class
 * registry, which is itself a cached class object, so a service lookup can also trigger loading of
 * the framework library. ForgetHostServices walks the list and empties the caches, and the next
 * call of an accessor asks the host again.
 */
#include "framework/services/host_services.h"

#include "framework/services/framework_loader.h"
#include "framework/services/msgid.h"

namespace detail {

HRESULT GetClassObjectInterface(REFCLSID clsid, REFIID iid, void** out) {
  *out = nullptr;
  HRESULT hr = CoGetClassObject(clsid, ZEL_CLASS_CONTEXT, nullptr, iid, out);
  if (FAILED(hr)) {
    *out = nullptr;
    // This may throw; `*out` is already null by then and the caller has cached nothing, so a later
    // call starts over.
    EnsureFrameworkLoaded();
    hr = CoGetClassObject(clsid, ZEL_CLASS_CONTEXT, nullptr, iid, out);
    if (FAILED(hr)) *out = nullptr;
  }
  // The cached pointer holds no reference: the host keeps the object alive.
  if (*out) static_cast<IUnknown*>(*out)->Release();
  return hr;
}

HRESULT GetServiceInterface(DWORD serviceId, REFIID iid, void** out) {
  *out = nullptr;
  IZELClassRegistry* registry = GetClassRegistry();
  // Without the registry no service can be had; the accessor then returns null and, as nothing was
  // cached, tries again on its next call.
  if (!registry) return E_NOINTERFACE;
  HRESULT hr = registry->GetService(serviceId, iid, out);
  if (FAILED(hr)) *out = nullptr;
  // As with class objects, the reference is given back at once and the pointer stays usable only
  // while the host keeps the service alive.
  if (*out) static_cast<IUnknown*>(*out)->Release();
  return hr;
}

}  // namespace detail

namespace {
// The caches filled so far, newest first. Caches are statics that never go, so the list only
// grows, by one entry per accessor at most.
constinit std::atomic<InterfaceCacheBase*> gFilledCaches{nullptr};
}  // namespace

void ListFilledCache(InterfaceCacheBase& cache) noexcept {
  // The flag stays set when a cache is emptied, so refilling it does not link it a second time,
  // which would turn the list into a loop.
  if (cache.listed) return;
  cache.listed = true;
  InterfaceCacheBase* head = gFilledCaches.load(std::memory_order_acquire);
  // Other accessors hold other locks and may push at the same moment. A failed exchange reloads
  // `head`, so `next` has to be set again before each try.
  do {
    cache.next = head;
  } while (!gFilledCaches.compare_exchange_weak(head, &cache, std::memory_order_acq_rel, std::memory_order_acquire));
}

void ForgetHostServices() noexcept {
  for (InterfaceCacheBase* c = gFilledCaches.load(std::memory_order_acquire); c; c = c->next) {
    // Taking the cache's lock waits for an accessor that is just filling it. The entry itself
    // stays linked, which keeps the walk valid.
    CriticalSectionLock lock(c->lock);
    c->raw.store(nullptr, std::memory_order_release);
  }
  // Ids go as well, since a service id such as that of GetUnitsService comes from the host's
  // registry.
  ForgetRegistryIds();
}

// Each expansion has its own static cache, constant-initialised so that it is ready before any
// dynamic initialisation runs.
#define CLASS_ACCESSOR(Name, Interface, Clsid)         \
  Interface* Name() {                                  \
    static constinit InterfaceCache<Interface> cache;  \
    return CachedClassInterface(cache, Clsid);         \
  }

// Accessors that share a class id still cache separately, because each asks for a different
// interface.
CLASS_ACCESSOR(GetClassRegistry, IZELClassRegistry, CLSID_ZELFrameWork)
CLASS_ACCESSOR(GetIdRegistry, IZELIdRegistry, CLSID_ZELFrameWork)
CLASS_ACCESSOR(GetSubjectRegistry, IZELSubjectRegistry, CLSID_ZELFrameWork)
CLASS_ACCESSOR(GetMessageRouter, IZELMessageRouter, CLSID_ZELFrameWork)
CLASS_ACCESSOR(GetMessageFactory, IMessageFactory, CLSID_ZELFrameWork)
CLASS_ACCESSOR(GetHostApplication, IZELHostApplication, CLSID_ZELHostApplication)
CLASS_ACCESSOR(GetUnitTestRegistry, IZELUnitTestRegistry, CLSID_ZELUnitTestRegistry)

#define SERVICE_ACCESSOR(Name, Interface, ServiceId)    \
  Interface* Name() {                                   \
    static constinit InterfaceCache<Interface> cache;   \
    return CachedServiceInterface(cache, ServiceId);    \
  }

SERVICE_ACCESSOR(GetObjectFactory, IZELObjectFactory, ZEL_SERVICE_OBJECT_FACTORY)
SERVICE_ACCESSOR(GetMessageFactoryService, IZELMessageService, ZEL_SERVICE_MESSAGES)
SERVICE_ACCESSOR(GetMenuCommandService, IZELMenuCommandService, ZEL_SERVICE_MENU_COMMANDS)
SERVICE_ACCESSOR(GetCommandSetService, IZELCommandSetService, ZEL_SERVICE_COMMAND_SETS)
SERVICE_ACCESSOR(GetUnitsService, IZELUnitsService,
                 (MsgIdClass<ZEL_UNITS_SERVICE_GUID, ZEL_UNITS_SERVICE_SUBID>::Id()))
