// Task memory: CoTaskMemAlloc and friends and the process's IMalloc. Every live block is
// recorded with its size, so that IMalloc::GetSize and DidAlloc answer exactly and a free of a
// pointer that is not a live block stops the process instead of corrupting the heap.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "pl/com.h"

namespace {

struct TaskHeap {
  std::mutex mutex;
  std::unordered_map<void*, size_t> blocks;
};

// Never destroyed: blocks may be freed by static destructors of other libraries at exit.
TaskHeap& Heap() {
  static TaskHeap* heap = new TaskHeap;
  return *heap;
}

[[noreturn]] void BadPointer(const char* what) {
  std::fprintf(stderr, "platform: %s of a pointer that is not a live task-memory block\n", what);
  std::abort();
}

void* Allocate(size_t cb) {
  void* p = std::malloc(cb == 0 ? 1 : cb);
  if (p == nullptr) return nullptr;
  TaskHeap& h = Heap();
  try {
    std::lock_guard lock(h.mutex);
    h.blocks.emplace(p, cb);
  } catch (...) {
    std::free(p);
    return nullptr;
  }
  return p;
}

void Free(void* p) {
  if (p == nullptr) return;
  TaskHeap& h = Heap();
  {
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(p);
    if (it == h.blocks.end()) BadPointer("CoTaskMemFree");
    h.blocks.erase(it);
  }
  std::free(p);
}

void* Reallocate(void* p, size_t cb) {
  if (p == nullptr) return Allocate(cb);
  if (cb == 0) {
    Free(p);
    return nullptr;
  }
  TaskHeap& h = Heap();
  std::lock_guard lock(h.mutex);
  auto it = h.blocks.find(p);
  if (it == h.blocks.end()) BadPointer("CoTaskMemRealloc");
  void* q = std::realloc(p, cb);
  if (q == nullptr) return nullptr;  // the old block stays valid
  if (q == p) {
    it->second = cb;
    return q;
  }
  h.blocks.erase(it);
  try {
    h.blocks.emplace(q, cb);
  } catch (...) {
    // Out of memory for the bookkeeping: the block cannot be tracked, so give it up.
    std::free(q);
    return nullptr;
  }
  return q;
}

// The one task allocator. It is never destroyed; AddRef and Release do not count.
class TaskMalloc final : public IMalloc {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMalloc) {
      *ppv = static_cast<IMalloc*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  void* STDMETHODCALLTYPE Alloc(SIZE_T cb) noexcept override { return Allocate(cb); }
  void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) noexcept override { return Reallocate(pv, cb); }
  void STDMETHODCALLTYPE Free(void* pv) noexcept override { ::Free(pv); }
  SIZE_T STDMETHODCALLTYPE GetSize(void* pv) noexcept override {
    if (pv == nullptr) return static_cast<SIZE_T>(-1);
    TaskHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    auto it = h.blocks.find(pv);
    return it == h.blocks.end() ? static_cast<SIZE_T>(-1) : it->second;
  }
  int STDMETHODCALLTYPE DidAlloc(void* pv) noexcept override {
    if (pv == nullptr) return -1;
    TaskHeap& h = Heap();
    std::lock_guard lock(h.mutex);
    return h.blocks.count(pv) ? 1 : 0;
  }
  void STDMETHODCALLTYPE HeapMinimize() noexcept override {}
};

TaskMalloc g_malloc;

}  // namespace

LPVOID CoTaskMemAlloc(SIZE_T cb) noexcept { return Allocate(cb); }
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) noexcept { return Reallocate(pv, cb); }
void CoTaskMemFree(LPVOID pv) noexcept { Free(pv); }

HRESULT CoGetMalloc(DWORD dwMemContext, LPMALLOC* ppMalloc) noexcept {
  if (ppMalloc == nullptr) return E_INVALIDARG;
  if (dwMemContext != MEMCTX_TASK) {
    *ppMalloc = nullptr;
    return E_INVALIDARG;
  }
  *ppMalloc = &g_malloc;
  return S_OK;
}

namespace pl::com {
long LiveTaskAllocations() noexcept {
  TaskHeap& h = Heap();
  std::lock_guard lock(h.mutex);
  return static_cast<long>(h.blocks.size());
}
}  // namespace pl::com
