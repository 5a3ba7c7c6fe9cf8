// The process's class-object table (CoRegisterClassObject, CoGetClassObject,
// CoRevokeClassObject). Objects are called outside the table's lock (a class object may use
// the table from its own QueryInterface or Release), except for the AddRef that keeps a found
// object alive once the lock is left.
#include <mutex>
#include <vector>

#include "pl/com.h"

namespace {

struct Registration {
  CLSID clsid;
  IUnknown* object;  // one reference held
  DWORD context;
  DWORD flags;
  DWORD cookie;
};

struct ClassTable {
  std::mutex mutex;
  std::vector<Registration> entries;
  DWORD nextCookie = 1;
};

// Never destroyed: the objects it holds may belong to libraries that are gone at exit.
ClassTable& Table() {
  static ClassTable* table = new ClassTable;
  return *table;
}

constexpr DWORD kServerContexts =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// The contexts a registration answers: a multiple-use local server also serves in-process.
DWORD Serves(const Registration& r) {
  DWORD c = r.context;
  if ((r.flags & REGCLS_MULTIPLEUSE) && (c & CLSCTX_LOCAL_SERVER)) c |= CLSCTX_INPROC_SERVER;
  return c;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                              LPDWORD lpdwRegister) noexcept {
  if (lpdwRegister == nullptr) return E_INVALIDARG;
  *lpdwRegister = 0;
  if (pUnk == nullptr || (dwClsContext & kServerContexts) == 0) return E_INVALIDARG;
  Registration r{rclsid, pUnk, dwClsContext & kServerContexts, flags, 0};
  // The table's reference is taken before the entry becomes visible and given back when
  // the registration fails.
  pUnk->AddRef();
  HRESULT hr = S_OK;
  ClassTable& t = Table();
  {
    std::lock_guard lock(t.mutex);
    for (const Registration& e : t.entries)
      if (e.clsid == rclsid && (Serves(e) & Serves(r)) != 0) hr = CO_E_OBJISREG;
    if (hr == S_OK) {
      r.cookie = t.nextCookie;
      try {
        t.entries.push_back(r);
        if (++t.nextCookie == 0) t.nextCookie = 1;
      } catch (...) {
        hr = E_OUTOFMEMORY;
      }
    }
  }
  if (FAILED(hr)) {
    pUnk->Release();
    return hr;
  }
  *lpdwRegister = r.cookie;
  return S_OK;
}

HRESULT CoRevokeClassObject(DWORD dwRegister) noexcept {
  IUnknown* object = nullptr;
  ClassTable& t = Table();
  {
    std::lock_guard lock(t.mutex);
    for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
      if (it->cookie == dwRegister) {
        object = it->object;
        t.entries.erase(it);
        break;
      }
    }
  }
  if (object == nullptr) return CO_E_OBJNOTREG;
  object->Release();
  return S_OK;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                         LPVOID* ppv) noexcept {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  if ((dwClsContext & kServerContexts) == 0) return E_INVALIDARG;
  IUnknown* object = nullptr;
  ClassTable& t = Table();
  {
    std::lock_guard lock(t.mutex);
    for (const Registration& e : t.entries) {
      if (e.clsid == rclsid && (Serves(e) & dwClsContext) != 0) {
        object = e.object;
        object->AddRef();
        break;
      }
    }
  }
  if (object == nullptr) return REGDB_E_CLASSNOTREG;
  HRESULT hr = object->QueryInterface(riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  object->Release();
  return hr;
}

namespace pl::com {
long RegisteredClassObjects() noexcept {
  ClassTable& t = Table();
  std::lock_guard lock(t.mutex);
  return static_cast<long>(t.entries.size());
}
}  // namespace pl::com
