#pragma once
// A counted interface pointer for the trace-drawing library: holds one reference, releases it
// when it goes or is replaced.
#include <utility>

#include <windows.h>

namespace KymarDraw {

template <class T>
class ComRef {
 public:
  ComRef() noexcept = default;
  ComRef(std::nullptr_t) noexcept {}
  // Takes a reference of its own to `p`.
  static ComRef Share(T* p) noexcept {
    ComRef r;
    r.p_ = p;
    if (p) p->AddRef();
    return r;
  }
  // Adopts a reference the caller already holds.
  static ComRef Adopt(T* p) noexcept {
    ComRef r;
    r.p_ = p;
    return r;
  }
  ComRef(const ComRef& o) noexcept : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~ComRef() { Reset(); }
  ComRef& operator=(const ComRef& o) noexcept {
    if (o.p_) o.p_->AddRef();
    Reset();
    p_ = o.p_;
    return *this;
  }
  ComRef& operator=(ComRef&& o) noexcept {
    if (this != &o) {
      Reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  void Reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // The address to receive a new reference into (the old one is released first).
  T** Out() noexcept {
    Reset();
    return &p_;
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// `from` asked for I (null from or no such face: empty).
template <class I>
ComRef<I> QueryFace(IUnknown* from) noexcept {
  ComRef<I> r;
  if (from) from->QueryInterface(iid_of<I>::value, reinterpret_cast<void**>(r.Out()));
  return r;
}

}  // namespace KymarDraw
