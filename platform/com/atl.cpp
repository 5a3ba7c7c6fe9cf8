// ATL support kept in the platform: the module lock count and the interface-map walk.
#include <atomic>

#include "pl/atl.h"

namespace {
std::atomic<LONG> g_moduleLocks{0};
}

namespace pl::atl {

LONG ModuleLock() noexcept { return g_moduleLocks.fetch_add(1, std::memory_order_acq_rel) + 1; }
LONG ModuleUnlock() noexcept { return g_moduleLocks.fetch_sub(1, std::memory_order_acq_rel) - 1; }
LONG ModuleLockCount() noexcept { return g_moduleLocks.load(std::memory_order_acquire); }

HRESULT InternalQueryInterface(void* pThis, const ATL::ComMapEntry* pEntries, REFIID iid,
                               void** ppvObject) noexcept {
  if (ppvObject == nullptr) return E_POINTER;
  *ppvObject = nullptr;
  if (pThis == nullptr || pEntries == nullptr) return E_INVALIDARG;
  // The identity: IUnknown is always the first entry's interface.
  if (iid == IID_IUnknown && pEntries->get != nullptr) {
    *ppvObject = pEntries->get(pThis);
    return S_OK;
  }
  for (const ATL::ComMapEntry* e = pEntries; e->get != nullptr || e->func != nullptr; ++e) {
    bool blind = e->piid == nullptr;
    if (!blind && *e->piid != iid) continue;
    if (e->get != nullptr) {
      *ppvObject = e->get(pThis);
      return S_OK;
    }
    HRESULT hr = e->func(pThis, iid, ppvObject);
    if (hr == S_OK) return S_OK;
    *ppvObject = nullptr;
    // An entry for this very id that fails ends the search; a blind one lets it go on.
    if (!blind && FAILED(hr)) return hr;
  }
  return E_NOINTERFACE;
}

}  // namespace pl::atl
