#pragma once
// Allocation that fails on demand: this header replaces the program's operator new and delete
// (over malloc and free), so include it in exactly one file of a test program. On the calling
// thread every allocation fails while `failing_new::all` is set, and the allocation made after
// `failing_new::countdown` more fails once (-1: none). Throwing forms throw std::bad_alloc; the
// nothrow forms answer null.
#include <cstdlib>
#include <new>

namespace failing_new {

inline thread_local bool all = false;
inline thread_local int countdown = -1;

inline bool FailsNow() noexcept {
  if (all) return true;
  if (countdown == 0) {
    countdown = -1;
    return true;
  }
  if (countdown > 0) --countdown;
  return false;
}

inline void* Allocate(std::size_t n) {
  if (FailsNow()) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace failing_new

// Kept out of line: inlined into a new-expression's caller, the compiler would take the free()
// inside for a mismatch with the new-expression.
[[gnu::noinline]] void* operator new(std::size_t n) { return failing_new::Allocate(n); }
[[gnu::noinline]] void* operator new[](std::size_t n) { return failing_new::Allocate(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (failing_new::FailsNow()) return nullptr;
  return std::malloc(n ? n : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
