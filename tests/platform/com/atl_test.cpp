// ATL objects: reference counting, QueryInterface through interface maps, the module lock
// count, and the thunk pool.
#include <gtest/gtest.h>

#include <thread>
#include <type_traits>
#include <vector>

#include "pl/atl.h"

// Interfaces of the tests (interface ids are declared at global scope).
struct IAlpha : IUnknown {
  virtual int STDMETHODCALLTYPE Alpha() noexcept = 0;

 protected:
  // Protected and not virtual: nobody can delete an object through the interface pointer, so its
  // life ends only through Release, and the vtable holds just the interface's methods.
  ~IAlpha() = default;
};
PL_INTERFACE_ID(IAlpha, "{6F1C2A10-0000-4A00-8000-000000000001}");

struct IBeta : IUnknown {
  virtual int STDMETHODCALLTYPE Beta() noexcept = 0;

 protected:
  ~IBeta() = default;
};
PL_INTERFACE_ID(IBeta, "{6F1C2A10-0000-4A00-8000-000000000002}");

struct IGamma : IUnknown {
  virtual int STDMETHODCALLTYPE Gamma() noexcept = 0;

 protected:
  ~IGamma() = default;
};
PL_INTERFACE_ID(IGamma, "{6F1C2A10-0000-4A00-8000-000000000003}");

// An id that a map refuses outright.
struct IRefused;
// The type is declared but never defined, which is enough because the tests use only its id.
PL_INTERFACE_ID(IRefused, "{6F1C2A10-0000-4A00-8000-000000000004}");

namespace {

// A plain COM object that answers IGamma, standing in for an aggregated helper.
class Helper final : public IGamma {
 public:
  // Starts at 1 for the test that holds the helper on its stack. Release only counts down and
  // never deletes, so a count of zero would do no harm to a local object.
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (riid == IID_IUnknown || riid == iid_of_v<IGamma>) {
      *ppv = static_cast<IGamma*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  int STDMETHODCALLTYPE Gamma() noexcept override { return 3; }
};

// These live outside the object because the last Release deletes it, and the tests need to read
// what FinalRelease saw afterwards. The construct result goes the other way: a test sets it before
// CreateInstance and FinalConstruct returns it.
int g_finalReleases = 0;
LONG g_countSeenInFinalRelease = 0;
HRESULT g_finalConstructResult = S_OK;

// Has an interface map of its own so that Object can chain to it and answer IBeta without an entry
// for it.
class BaseObject : public ATL::CComObjectRootEx<ATL::CComMultiThreadModel>, public IBeta {
 public:
  BEGIN_COM_MAP(BaseObject)
  COM_INTERFACE_ENTRY(IBeta)
  END_COM_MAP()
  int STDMETHODCALLTYPE Beta() noexcept override { return 2; }
};

class Object : public IAlpha, public BaseObject {
 public:
  // Borrowed, not owned: the object takes no reference, so the helper must outlive every query
  // that reaches it.
  IUnknown* helper = nullptr;

  // Entries are tried from top to bottom, so order is part of the behaviour. The refused id must
  // stand before the blind entry, which passes any id still unanswered to the helper.
  BEGIN_COM_MAP(Object)
  COM_INTERFACE_ENTRY(IAlpha)
  COM_INTERFACE_ENTRY_NOINTERFACE(IRefused)
  COM_INTERFACE_ENTRY_CHAIN(BaseObject)
  COM_INTERFACE_ENTRY_AGGREGATE_BLIND(helper)
  END_COM_MAP()

  HRESULT FinalConstruct() { return g_finalConstructResult; }
  void FinalRelease() {
    ++g_finalReleases;
    g_countSeenInFinalRelease = m_dwRef;
  }
  int STDMETHODCALLTYPE Alpha() noexcept override { return 1; }
};

class ObjectTest : public testing::Test {
 protected:
  // The recorded count is not reset here, as its one reader looks at it only after FinalRelease
  // has written it.
  void SetUp() override {
    g_finalReleases = 0;
    g_finalConstructResult = S_OK;
  }
};

TEST_F(ObjectTest, CreateInstanceStartsAtZeroAndTheLastReleaseDeletes) {
  LONG locks = pl::atl::ModuleLockCount();
  ATL::CComObject<Object>* obj = nullptr;
  ASSERT_EQ(ATL::CComObject<Object>::CreateInstance(&obj), S_OK);
  ASSERT_NE(obj, nullptr);
  // Creation hands over no reference. The caller has to AddRef before using the object in a way
  // that may release it.
  EXPECT_EQ(obj->m_dwRef, 0);
  EXPECT_EQ(pl::atl::ModuleLockCount(), locks + 1);  // the object holds the module
  EXPECT_EQ(obj->AddRef(), 1u);
  EXPECT_EQ(obj->AddRef(), 2u);
  EXPECT_EQ(obj->Release(), 1u);
  EXPECT_EQ(g_finalReleases, 0);
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_finalReleases, 1);
  // The count is set to a large negative value before FinalRelease runs, so a balanced AddRef and
  // Release during cleanup cannot bring it to zero again and delete the object twice.
  EXPECT_EQ(g_countSeenInFinalRelease, ATL::kDestroyingRefCount);
  EXPECT_EQ(static_cast<uint32_t>(g_countSeenInFinalRelease), 0xC0000001u);
  EXPECT_EQ(pl::atl::ModuleLockCount(), locks);
}

TEST_F(ObjectTest, FailedFinalConstructDestroysTheObject) {
  LONG locks = pl::atl::ModuleLockCount();
  for (HRESULT hr : {E_FAIL, E_OUTOFMEMORY}) {
    g_finalConstructResult = hr;
    g_finalReleases = 0;
    // A junk pointer to start with, so the null check proves that the failed call wrote to it.
    ATL::CComObject<Object>* obj = reinterpret_cast<ATL::CComObject<Object>*>(1);
    EXPECT_EQ(ATL::CComObject<Object>::CreateInstance(&obj), hr);
    EXPECT_EQ(obj, nullptr);
    // FinalRelease runs once even though FinalConstruct failed, so it has to cope with a
    // half-built object.
    EXPECT_EQ(g_finalReleases, 1);
    EXPECT_EQ(pl::atl::ModuleLockCount(), locks);
  }
  EXPECT_EQ(ATL::CComObject<Object>::CreateInstance(nullptr), E_POINTER);
}

TEST_F(ObjectTest, QueryInterfaceRules) {
  Helper helper;
  ATL::CComObject<Object>* obj = nullptr;
  ASSERT_EQ(ATL::CComObject<Object>::CreateInstance(&obj), S_OK);
  obj->AddRef();
  obj->helper = &helper;

  // Identity: IUnknown from any face is the first entry's interface.
  IUnknown* u1 = nullptr;
  IUnknown* u2 = nullptr;
  IBeta* beta = nullptr;
  ASSERT_EQ(obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1)), S_OK);
  // The cast goes by way of IAlpha because the object contains two IUnknown bases, one under each
  // interface, and a direct cast would be ambiguous.
  EXPECT_EQ(u1, static_cast<IUnknown*>(static_cast<IAlpha*>(obj)));
  ASSERT_EQ(obj->QueryInterface(iid_of_v<IBeta>, reinterpret_cast<void**>(&beta)), S_OK);  // through the chain
  EXPECT_EQ(beta->Beta(), 2);
  ASSERT_EQ(beta->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2)), S_OK);
  EXPECT_EQ(u1, u2);
  // One reference from the AddRef above and one each for u1, beta and u2 make 4.
  EXPECT_EQ(obj->m_dwRef, 4);  // each successful answer added one reference

  // Blind aggregation answers what the map does not know; its reference goes to the helper.
  IGamma* gamma = nullptr;
  ASSERT_EQ(obj->QueryInterface(iid_of_v<IGamma>, reinterpret_cast<void**>(&gamma)), S_OK);
  EXPECT_EQ(gamma, &helper);
  // The helper goes from 1 to 2 while the object's own count stays at 4, so gamma must be released
  // through the helper.
  EXPECT_EQ(helper.refs, 2);
  gamma->Release();

  // A refused id stops the search before the helper is asked; unknown ids give null.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(obj->QueryInterface(iid_of_v<IRefused>, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  obj->helper = nullptr;
  p = reinterpret_cast<void*>(1);
  EXPECT_EQ(obj->QueryInterface(iid_of_v<IGamma>, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(obj->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // None of the failed queries left a reference behind on either object.
  EXPECT_EQ(helper.refs, 1);
  EXPECT_EQ(obj->m_dwRef, 4);

  u1->Release();
  u2->Release();
  beta->Release();
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_finalReleases, 1);
}

TEST_F(ObjectTest, MultiThreadedCountsAreAtomic) {
  ATL::CComObject<Object>* obj = nullptr;
  ASSERT_EQ(ATL::CComObject<Object>::CreateInstance(&obj), S_OK);
  // This reference keeps the count at 1 or more throughout. Without it, a Release in one thread
  // could delete the object while the others still use it.
  obj->AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([obj] {
      for (int i = 0; i < 10000; ++i) {
        obj->AddRef();
        obj->Release();
      }
    });
  for (auto& t : threads) t.join();
  // After 8 * 10000 balanced pairs the count must be exactly 1; one lost update would leave it
  // higher or lower.
  EXPECT_EQ(obj->m_dwRef, 1);
  EXPECT_EQ(g_finalReleases, 0);
  obj->Release();
  EXPECT_EQ(g_finalReleases, 1);
}

// Object roots can live in statics that are never destroyed.
static_assert(std::is_trivially_destructible_v<ATL::CComObjectRootEx<ATL::CComMultiThreadModel>>);
static_assert(std::is_trivially_destructible_v<ATL::CComObjectRootEx<ATL::CComSingleThreadModel>>);

TEST(ObjectRoot, LockIsRecursiveAndSingleThreadModelCountsPlainly) {
  ATL::CComObjectRootEx<ATL::CComMultiThreadModel> root;
  // Sets up the lock, so it has to come before the first Lock.
  EXPECT_EQ(root._AtlInitialConstruct(), S_OK);
  root.Lock();
  root.Lock();  // the same thread may enter again
  root.Unlock();
  root.Unlock();

  ATL::CComObjectRootEx<ATL::CComSingleThreadModel> single;
  EXPECT_EQ(single.InternalAddRef(), 1u);
  EXPECT_EQ(single.InternalAddRef(), 2u);
  EXPECT_EQ(single.InternalRelease(), 1u);
}

// Thunks.
struct Target {
  int id = 0;
  int calls = 0;
  UINT lastMsg = 0;
  UINT_PTR lastTimer = 0;
};

// The thunk puts the bound pointer where the window handle would be, so the first argument is
// really a Target. The result mixes the target's id with the parameter: id 1 and parameter 7 give
// 1007.
LRESULT CALLBACK BoundWindowProc(HWND bound, UINT msg, WPARAM w, LPARAM) {
  auto* t = reinterpret_cast<Target*>(bound);
  ++t->calls;
  t->lastMsg = msg;
  return static_cast<LRESULT>(t->id * 1000 + w);
}

void CALLBACK BoundTimerProc(HWND bound, UINT msg, UINT_PTR id, DWORD) {
  auto* t = reinterpret_cast<Target*>(bound);
  ++t->calls;
  t->lastMsg = msg;
  t->lastTimer = id;
}

TEST(Thunks, EachSlotReachesItsOwnObject) {
  // Compared with a baseline, so thunks already in use elsewhere do not upset the test.
  size_t inUse = pl::atl::ThunksInUse();
  Target a{1}, b{2};
  AtlThunkData_t* ta = AtlThunk_AllocateData();
  AtlThunkData_t* tb = AtlThunk_AllocateData();
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_EQ(pl::atl::ThunksInUse(), inUse + 2);
  AtlThunk_InitData(ta, reinterpret_cast<void*>(&BoundWindowProc), reinterpret_cast<size_t>(&a));
  AtlThunk_InitData(tb, reinterpret_cast<void*>(&BoundWindowProc), reinterpret_cast<size_t>(&b));
  WNDPROC ca = AtlThunk_DataToCode(ta);
  WNDPROC cb = AtlThunk_DataToCode(tb);
  ASSERT_NE(ca, cb);
  // The caller passes a null window; the procedure can reach its target only because the thunk
  // replaces that argument.
  EXPECT_EQ(ca(nullptr, 0x0113, 7, 0), 1007);
  EXPECT_EQ(cb(nullptr, 0x000F, 5, 0), 2005);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 1);
  EXPECT_EQ(b.lastMsg, 0x000Fu);

  // The same slot as a timer procedure: the bound record replaces the window handle.
  pl::atl::InitTimerThunk(ta, &BoundTimerProc, &b);
  TIMERPROC timer = pl::atl::TimerThunkCode(ta);
  ASSERT_NE(timer, nullptr);
  timer(nullptr, 0x0113, 42, 0);
  // Slot ta was first bound to a and is now bound to b, so b's count rises to 2 and a's stays at
  // 1.
  EXPECT_EQ(b.calls, 2);
  EXPECT_EQ(b.lastTimer, 42u);
  EXPECT_EQ(ca(nullptr, 0x0113, 7, 0), 0);  // no window procedure is bound any more
  EXPECT_EQ(a.calls, 1);

  AtlThunk_FreeData(ta);
  AtlThunk_FreeData(tb);
  EXPECT_EQ(pl::atl::ThunksInUse(), inUse);
  timer(nullptr, 0x0113, 43, 0);  // a freed thunk's code does nothing
  EXPECT_EQ(cb(nullptr, 0, 0, 0), 0);
  EXPECT_EQ(b.calls, 2);
}

TEST(Thunks, ExhaustedPoolAnswersNull) {
  std::vector<AtlThunkData_t*> taken;
  while (AtlThunkData_t* t = AtlThunk_AllocateData()) taken.push_back(t);
  EXPECT_EQ(pl::atl::ThunksInUse(), pl::atl::kThunkPoolSize);
  EXPECT_EQ(AtlThunk_AllocateData(), nullptr);
  // All slots have distinct code.
  for (size_t i = 1; i < taken.size(); ++i)
    EXPECT_NE(AtlThunk_DataToCode(taken[i]), AtlThunk_DataToCode(taken[i - 1]));
  // Freeing one slot of a full pool leaves a single choice, so the next allocation must return
  // this very pointer.
  AtlThunkData_t* freed = taken.back();
  taken.pop_back();
  AtlThunk_FreeData(freed);
  EXPECT_EQ(AtlThunk_AllocateData(), freed);  // a freed slot is handed out again
  taken.push_back(freed);
  for (AtlThunkData_t* t : taken) AtlThunk_FreeData(t);
  // Zero, not a baseline: the test needs every thunk taken elsewhere in the process to have been
  // freed by now.
  EXPECT_EQ(pl::atl::ThunksInUse(), 0u);
  EXPECT_EQ(AtlThunk_DataToCode(nullptr), nullptr);
  EXPECT_EQ(pl::atl::TimerThunkCode(nullptr), nullptr);
}

}  // namespace
