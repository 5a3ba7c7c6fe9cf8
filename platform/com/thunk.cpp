// The thunk pool: kThunkPoolSize slots, each with its own window-procedure and
// timer-procedure trampolines (one template instance per slot), so that a plain C callback
// carries the value bound to its slot.
#include <array>
#include <cstdio>
#include <mutex>
#include <utility>

#include "pl/atl.h"

// Binds a value to a plain C callback through a fixed table of slots, with one ready-compiled
// trampoline per slot instead of code generated at run time. A caller allocates a slot,
// initialises it as a window or a timer thunk, asks for the matching code pointer and frees the
// slot when done. When that pointer is called, the trampoline finds its slot and calls the stored
// procedure with the bound value in place of the window handle. The mutex guards slot ownership,
// while the procedures and the value are atomics because trampolines read them without the lock.
struct AtlThunkData_t {
  std::atomic<WNDPROC> windowProc{nullptr};
  std::atomic<TIMERPROC> timerProc{nullptr};
  std::atomic<uintptr_t> first{0};
  bool inUse = false;  // guarded by g_poolMutex
};

namespace {

using pl::atl::kThunkPoolSize;

AtlThunkData_t g_pool[kThunkPoolSize];
std::mutex g_poolMutex;
size_t g_inUse = 0;

template <size_t N>
LRESULT CALLBACK WindowTrampoline(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  AtlThunkData_t& slot = g_pool[N];
  // The acquire pairs with the release store made at initialisation, so whoever sees the procedure
  // also sees the bound value written before it. That is why the value can be read relaxed.
  WNDPROC proc = slot.windowProc.load(std::memory_order_acquire);
  if (proc == nullptr) return 0;
  return proc(reinterpret_cast<HWND>(slot.first.load(std::memory_order_relaxed)), msg, wParam, lParam);
}

template <size_t N>
void CALLBACK TimerTrampoline(HWND, UINT msg, UINT_PTR id, DWORD time) {
  AtlThunkData_t& slot = g_pool[N];
  TIMERPROC proc = slot.timerProc.load(std::memory_order_acquire);
  if (proc == nullptr) return;
  proc(reinterpret_cast<HWND>(slot.first.load(std::memory_order_relaxed)), msg, id, time);
}

template <size_t... I>
constexpr std::array<WNDPROC, sizeof...(I)> WindowCodes(std::index_sequence<I...>) {
  return {&WindowTrampoline<I>...};
}
template <size_t... I>
constexpr std::array<TIMERPROC, sizeof...(I)> TimerCodes(std::index_sequence<I...>) {
  return {&TimerTrampoline<I>...};
}

// Entry i is the trampoline compiled for slot i, so a slot index is enough to find its code.
constexpr auto kWindowCodes = WindowCodes(std::make_index_sequence<kThunkPoolSize>());
constexpr auto kTimerCodes = TimerCodes(std::make_index_sequence<kThunkPoolSize>());

// The slot index of a thunk handed out by the pool, or kThunkPoolSize for anything else.
size_t IndexOf(const AtlThunkData_t* thunk) {
  auto at = reinterpret_cast<uintptr_t>(thunk);
  auto base = reinterpret_cast<uintptr_t>(&g_pool[0]);
  // The remainder test rejects an address inside the pool that is not the start of a slot. Null
  // lies below the pool.
  if (at < base || at >= base + sizeof(g_pool) || (at - base) % sizeof(AtlThunkData_t) != 0)
    return kThunkPoolSize;
  return (at - base) / sizeof(AtlThunkData_t);
}

}  // namespace

AtlThunkData_t* AtlThunk_AllocateData() noexcept {
  std::lock_guard lock(g_poolMutex);
  for (AtlThunkData_t& slot : g_pool) {
    if (slot.inUse) continue;
    slot.inUse = true;
    ++g_inUse;
    slot.windowProc.store(nullptr, std::memory_order_relaxed);
    slot.timerProc.store(nullptr, std::memory_order_relaxed);
    slot.first.store(0, std::memory_order_relaxed);
    return &slot;
  }
  std::fprintf(stderr, "platform: thunk pool exhausted (all %zu thunks in use)\n", kThunkPoolSize);
  return nullptr;
}

void AtlThunk_InitData(AtlThunkData_t* Thunk, void* Proc, size_t FirstParameter) noexcept {
  if (IndexOf(Thunk) == kThunkPoolSize) return;
  Thunk->timerProc.store(nullptr, std::memory_order_release);
  Thunk->first.store(FirstParameter, std::memory_order_relaxed);
  // Stored last: a trampoline that sees the procedure may use the bound value at once.
  Thunk->windowProc.store(reinterpret_cast<WNDPROC>(Proc), std::memory_order_release);
}

WNDPROC AtlThunk_DataToCode(AtlThunkData_t* Thunk) noexcept {
  size_t i = IndexOf(Thunk);
  return i == kThunkPoolSize ? nullptr : kWindowCodes[i];
}

void AtlThunk_FreeData(AtlThunkData_t* Thunk) noexcept {
  if (IndexOf(Thunk) == kThunkPoolSize) return;
  std::lock_guard lock(g_poolMutex);
  // A second free of a slot that is still free stops here, so g_inUse is not decremented twice.
  if (!Thunk->inUse) return;
  Thunk->windowProc.store(nullptr, std::memory_order_release);
  Thunk->timerProc.store(nullptr, std::memory_order_release);
  Thunk->first.store(0, std::memory_order_relaxed);
  Thunk->inUse = false;
  --g_inUse;
}

namespace pl::atl {

void InitTimerThunk(AtlThunkData_t* thunk, TIMERPROC proc, void* firstParameter) noexcept {
  if (IndexOf(thunk) == kThunkPoolSize) return;
  thunk->windowProc.store(nullptr, std::memory_order_release);
  thunk->first.store(reinterpret_cast<uintptr_t>(firstParameter), std::memory_order_relaxed);
  thunk->timerProc.store(proc, std::memory_order_release);
}

TIMERPROC TimerThunkCode(AtlThunkData_t* thunk) noexcept {
  size_t i = IndexOf(thunk);
  return i == kThunkPoolSize ? nullptr : kTimerCodes[i];
}

size_t ThunksInUse() noexcept {
  std::lock_guard lock(g_poolMutex);
  return g_inUse;
}

}  // namespace pl::atl
