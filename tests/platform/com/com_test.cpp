// Task memory, per-thread initialisation and the class-object table.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pl/com.h"

namespace {

// Exercises three kinds of COM state: the task heap shared by CoTaskMemAlloc and IMalloc, the
// initialisation count of each thread, and the table of class objects shared by all threads. That
// state outlives a single test, so each test undoes what it did, and several compare counts with a
// baseline. A class object is registered for a cookie, fetched by id and context, and revoked with
// the cookie, while Factory exposes its reference count so that each step can be checked.
constexpr CLSID kClassA = pl::guid("{6F1C2A10-0000-4A00-8000-0000000000A1}");
constexpr CLSID kClassB = pl::guid("{6F1C2A10-0000-4A00-8000-0000000000B2}");

TEST(TaskMemory, AllocationsAreCountedUntilFreed) {
  long before = pl::com::LiveTaskAllocations();
  void* a = CoTaskMemAlloc(64);
  void* z = CoTaskMemAlloc(0);  // a valid zero-size block
  ASSERT_NE(a, nullptr);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(pl::com::LiveTaskAllocations(), before + 2);

  // The new block takes the place of the old one, so the live count stays the same and the old
  // pointer must not be used again.
  void* b = CoTaskMemRealloc(a, 4096);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pl::com::LiveTaskAllocations(), before + 2);
  EXPECT_EQ(CoTaskMemRealloc(b, 0), nullptr);  // frees
  void* c = CoTaskMemRealloc(nullptr, 16);      // allocates
  ASSERT_NE(c, nullptr);
  CoTaskMemFree(c);
  CoTaskMemFree(z);
  CoTaskMemFree(nullptr);
  EXPECT_EQ(pl::com::LiveTaskAllocations(), before);
}

TEST(TaskMemory, ReallocationKeepsTheContents) {
  auto* p = static_cast<unsigned char*>(CoTaskMemAlloc(8));
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(i + 1);
  // Growth from 8 to 100000 bytes makes a move to new memory likely, which is when contents could
  // be lost.
  p = static_cast<unsigned char*>(CoTaskMemRealloc(p, 100000));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], i + 1);
  CoTaskMemFree(p);
}

TEST(TaskMemory, MallocSharesTheTaskHeap) {
  IMalloc* m = nullptr;
  // Only MEMCTX_TASK is accepted; a refusal leaves the out pointer null.
  EXPECT_EQ(CoGetMalloc(0, &m), E_INVALIDARG);
  EXPECT_EQ(m, nullptr);
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &m), S_OK);
  ASSERT_NE(m, nullptr);
  IMalloc* again = nullptr;
  ASSERT_EQ(CoGetMalloc(MEMCTX_TASK, &again), S_OK);
  EXPECT_EQ(again, m);

  void* p = m->Alloc(24);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(m->GetSize(p), 24u);
  // Three answers: 1 for a live block, 0 for a foreign pointer and -1 for null.
  EXPECT_EQ(m->DidAlloc(p), 1);
  int local = 0;
  EXPECT_EQ(m->DidAlloc(&local), 0);
  EXPECT_EQ(m->DidAlloc(nullptr), -1);
  p = m->Realloc(p, 48);
  EXPECT_EQ(m->GetSize(p), 48u);
  CoTaskMemFree(p);  // either allocator frees the other's blocks
  void* q = CoTaskMemAlloc(1);
  EXPECT_EQ(m->DidAlloc(q), 1);
  m->Free(q);
  // Both calls gave the same pointer but each success is released once.
  m->Release();
  again->Release();
}

TEST(TaskMemoryDeathTest, FreeingAForeignPointerStops) {
  int local = 0;
  // The free runs in a child process, so its abort does not end this one, and the text must match
  // what the child prints.
  EXPECT_DEATH(CoTaskMemFree(&local), "not a live task-memory block");
}

// Needs a thread on which COM is not yet initialised; a leftover initialisation would turn the
// first S_OK into S_FALSE.
TEST(Initialisation, CountsPerThread) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  // A refused change of model adds nothing to the count. The two successful CoInitializeEx calls
  // and the OleInitialize below, S_FALSE included, are what the three calls after the join undo.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);  // COM is already initialised here

  std::thread other([] {
    EXPECT_EQ(OleInitialize(nullptr), S_OK);  // another thread starts from nothing
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    OleUninitialize();
    OleUninitialize();
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  });
  other.join();

  OleUninitialize();
  CoUninitialize();
  CoUninitialize();
  // Fully uninitialised: the next call starts again, in any model.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
  CoUninitialize();  // one too many does nothing
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  OleUninitialize();
  int reserved = 0;
  EXPECT_EQ(OleInitialize(&reserved), E_INVALIDARG);
}

// A class object that counts references and answers IUnknown and IClassFactory.
class Factory final : public IClassFactory {
 public:
  // Atomic because one test takes references from eight threads at once. Release never deletes, so
  // a factory can live on a test's stack, but it has to be revoked before it goes out of scope.
  std::atomic<ULONG> refs{1};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *ppv = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  // Creation is not needed here: the tests look only at how the table finds and holds the class
  // object.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** ppv) noexcept override {
    *ppv = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) noexcept override { return S_OK; }
};

TEST(ClassTable, RegisterGetRevoke) {
  Factory f;
  long before = pl::com::RegisteredClassObjects();
  // Starts as junk so that the null after the failed lookup is known to come from the call.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(p, nullptr);

  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kClassA, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(f.refs, 2u);  // the table holds one reference
  EXPECT_EQ(pl::com::RegisteredClassObjects(), before + 1);

  // Class context 23 (in-process server and handler, local and remote server) finds it.
  IClassFactory* cf = nullptr;
  ASSERT_EQ(CoGetClassObject(kClassA, 23, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&cf)), S_OK);
  EXPECT_EQ(cf, &f);
  // One reference for the test, one for the table and one for cf.
  EXPECT_EQ(f.refs, 3u);
  cf->Release();
  // The class is found but lacks the interface, which gives a different error from an id or
  // context that is not registered.
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_INPROC_SERVER, nullptr, IID_IDispatch, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_LOCAL_SERVER, nullptr, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoGetClassObject(kClassB, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(f.refs, 2u);

  DWORD second = 0;
  // A second registration of the same class is refused, gives cookie 0 and keeps no reference.
  EXPECT_EQ(CoRegisterClassObject(kClassA, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &second), CO_E_OBJISREG);
  EXPECT_EQ(second, 0u);
  EXPECT_EQ(f.refs, 2u);

  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  // Revoking drops the table's reference, and the cookie cannot be used a second time.
  EXPECT_EQ(f.refs, 1u);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(pl::com::RegisteredClassObjects(), before);
}

TEST(ClassTable, BadArguments) {
  Factory f;
  // Nonzero at first, so the zero afterwards shows that a failed registration clears it.
  DWORD cookie = 1;
  EXPECT_EQ(CoRegisterClassObject(kClassA, nullptr, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), E_INVALIDARG);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(CoRegisterClassObject(kClassA, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, nullptr), E_INVALIDARG);
  EXPECT_EQ(CoRegisterClassObject(kClassA, &f, 0, REGCLS_MULTIPLEUSE, &cookie), E_INVALIDARG);
  EXPECT_EQ(CoGetClassObject(kClassA, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, nullptr), E_INVALIDARG);
  // Still 1: no refused call kept a reference.
  EXPECT_EQ(f.refs, 1u);
}

TEST(ClassTable, SharedAcrossThreads) {
  Factory f;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(kClassB, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        IUnknown* u = nullptr;
        if (CoGetClassObject(kClassB, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, reinterpret_cast<void**>(&u)) ==
            S_OK) {
          ++found;
          u->Release();
        }
      }
    });
  // The threads use f and found by reference, so they must finish before the checks and before
  // either goes out of scope.
  for (auto& t : threads) t.join();
  // 8 threads * 200 lookups = 1600, so not one lookup may fail while others run.
  EXPECT_EQ(found, 1600);
  EXPECT_EQ(f.refs, 2u);
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(f.refs, 1u);
}

}  // namespace
