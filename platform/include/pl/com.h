#pragma once
// COM and OLE: initialisation, task memory and IMalloc, the class-object table, IPersist and
// IPersistStreamInit, IDispatch and DISPPARAMS.
//
// The class-object table is one table for the whole process, kept inside libplatform.so:
// what a library registers with CoRegisterClassObject any other library finds with
// CoGetClassObject, from any thread. The table does not require CoInitializeEx first.
#include "pl/objidl.h"
#include "pl/oleauto.h"
#include "pl/unknwn.h"
#include "pl/winerror.h"
#include "pl/wintypes.h"

// Class contexts.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                             CLSCTX_REMOTE_SERVER;

// Class-object registration flags.
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
constexpr DWORD REGCLS_SUSPENDED = 4;
constexpr DWORD REGCLS_SURROGATE = 8;

// Concurrency models of CoInitializeEx.
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// Memory context of CoGetMalloc.
constexpr DWORD MEMCTX_TASK = 1;

struct COSERVERINFO;

// The task allocator. CoGetMalloc(MEMCTX_TASK) hands out the process's one IMalloc, which
// allocates from the same heap as CoTaskMemAlloc.
struct IMalloc : IUnknown {
  virtual void* STDMETHODCALLTYPE Alloc(SIZE_T cb) noexcept = 0;
  virtual void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) noexcept = 0;
  virtual void STDMETHODCALLTYPE Free(void* pv) noexcept = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetSize(void* pv) noexcept = 0;
  virtual int STDMETHODCALLTYPE DidAlloc(void* pv) noexcept = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize() noexcept = 0;

 protected:
  ~IMalloc() = default;
};
PL_INTERFACE_ID(IMalloc, "{00000002-0000-0000-C000-000000000046}");
constexpr GUID IID_IMalloc = iid_of<IMalloc>::value;
using LPMALLOC = IMalloc*;

// Task memory. CoTaskMemAlloc(0) gives a valid zero-size block; CoTaskMemRealloc(nullptr, n)
// allocates and CoTaskMemRealloc(p, 0) frees p and gives null; CoTaskMemFree(nullptr) does
// nothing. Freeing a pointer that is not a live task block ends the process with a message.
PLAPI LPVOID CoTaskMemAlloc(SIZE_T cb) noexcept;
PLAPI LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) noexcept;
PLAPI void CoTaskMemFree(LPVOID pv) noexcept;
PLAPI HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc) noexcept;

// Initialisation, counted per thread: the first call on a thread answers S_OK, later ones
// S_FALSE; a different concurrency model than the thread already has gives
// RPC_E_CHANGED_MODE (not counted). Each successful call needs one CoUninitialize.
// OleInitialize initialises COM as single-threaded apartment and counts its own calls;
// OleUninitialize undoes one OleInitialize.
PLAPI HRESULT CoInitialize(LPVOID pvReserved) noexcept;
PLAPI HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) noexcept;
PLAPI void CoUninitialize() noexcept;
PLAPI HRESULT OleInitialize(LPVOID pvReserved) noexcept;
PLAPI void OleUninitialize() noexcept;

// Class objects. CoRegisterClassObject keeps one reference on the object until
// CoRevokeClassObject; a second registration of the same class in an overlapping context gives
// CO_E_OBJISREG. CoGetClassObject asks a registered object for riid; a class that nobody
// registered gives REGDB_E_CLASSNOTREG. The server info is not used (in-process only).
PLAPI HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, COSERVERINFO* pServerInfo, REFIID riid,
                               LPVOID* ppv) noexcept;
PLAPI HRESULT CoRegisterClassObject(REFCLSID rclsid, LPUNKNOWN pUnk, DWORD dwClsContext, DWORD flags,
                                    LPDWORD lpdwRegister) noexcept;
PLAPI HRESULT CoRevokeClassObject(DWORD dwRegister) noexcept;

struct IPersist : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID* pClassID) noexcept = 0;

 protected:
  ~IPersist() = default;
};
PL_INTERFACE_ID(IPersist, "{0000010C-0000-0000-C000-000000000046}");
constexpr GUID IID_IPersist = iid_of<IPersist>::value;

struct IPersistStreamInit : IPersist {
  virtual HRESULT STDMETHODCALLTYPE IsDirty() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Load(LPSTREAM pStm) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Save(LPSTREAM pStm, BOOL fClearDirty) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* pCbSize) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE InitNew() noexcept = 0;

 protected:
  ~IPersistStreamInit() = default;
};
PL_INTERFACE_ID(IPersistStreamInit, "{7FD52380-4E07-101B-AE2D-08002B2EC713}");
constexpr GUID IID_IPersistStreamInit = iid_of<IPersistStreamInit>::value;
using LPPERSISTSTREAMINIT = IPersistStreamInit*;

// Automation.
using DISPID = LONG;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// Arguments of IDispatch::Invoke: cArgs variants in rgvarg, in reverse order (the last
// argument first); the first cNamedArgs of them are named by rgdispidNamedArgs.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

struct ITypeInfo;

struct IDispatch : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                  DISPID* rgDispId) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                           DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                           EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept = 0;

 protected:
  ~IDispatch() = default;
};
PL_INTERFACE_ID(IDispatch, "{00020400-0000-0000-C000-000000000046}");
constexpr GUID IID_IDispatch = iid_of<IDispatch>::value;
using LPDISPATCH = IDispatch*;

namespace pl::com {
// Test hooks.
// Task-memory blocks (CoTaskMemAlloc, IMalloc) allocated and not yet freed, process-wide.
PLAPI long LiveTaskAllocations() noexcept;
// Class objects currently registered with CoRegisterClassObject.
PLAPI long RegisteredClassObjects() noexcept;
}  // namespace pl::com
