#pragma once
// The object root of the framework's COM objects and two small interface helpers.
#include <atomic>

#include <windows.h>

namespace ORV {

// The reference count and critical section every framework COM object carries. It is
// constant-initialisable and trivially destructible, so that static class objects (calculation
// functions, message classes) can hold one without a static constructor or destructor. A
// zero-filled critical section is a valid free one on this platform, so the section needs no
// initialisation step. Objects whose count does not matter (static class objects) keep the
// root without using it.
class CComObjectRoot {
 public:
  constexpr CComObjectRoot() noexcept = default;

  ULONG InternalAddRef() noexcept {
    return static_cast<ULONG>(std::atomic_ref<LONG>(m_dwRef).fetch_add(1, std::memory_order_acq_rel) + 1);
  }
  ULONG InternalRelease() noexcept {
    return static_cast<ULONG>(std::atomic_ref<LONG>(m_dwRef).fetch_sub(1, std::memory_order_acq_rel) - 1);
  }
  void Lock() noexcept { EnterCriticalSection(&m_sec); }
  void Unlock() noexcept { LeaveCriticalSection(&m_sec); }

 protected:
  alignas(std::atomic_ref<LONG>::required_alignment) LONG m_dwRef = 0;
  CRITICAL_SECTION m_sec{};
};

// Holds one reference to an interface and releases it when it goes away.
template <class T>
class COMPtr {
 public:
  COMPtr() noexcept = default;
  // Takes over a reference the caller holds.
  explicit COMPtr(T* p) noexcept : p_(p) {}
  COMPtr(const COMPtr&) = delete;
  COMPtr& operator=(const COMPtr&) = delete;
  COMPtr(COMPtr&& other) noexcept : p_(other.Detach()) {}
  COMPtr& operator=(COMPtr&& other) noexcept {
    if (this != &other) Reset(other.Detach());
    return *this;
  }
  ~COMPtr() { Reset(); }

  // Releases the held interface and takes over `p`.
  void Reset(T* p = nullptr) noexcept {
    T* old = p_;
    p_ = p;
    if (old) old->Release();
  }
  T* Detach() noexcept {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  // The slot for an out argument; what was held is released first.
  T** Out() noexcept {
    Reset();
    return &p_;
  }
  void** OutVoid() noexcept { return reinterpret_cast<void**>(Out()); }
  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace ORV

// Releases every interface in [first, last) and sets each slot to null.
template <class I>
void ReleaseInterfaceRange(I** first, I** last) noexcept {
  for (; first != last; ++first) {
    I* p = *first;
    *first = nullptr;
    if (p) p->Release();
  }
}
