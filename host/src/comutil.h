#pragma once
// Small COM helpers of the host: an owning interface pointer, texts to and from the string
// interface and BSTRs, and GUID formatting.
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>

#include "quellmar/export.h"
#include "quellmar/orvstring.h"

namespace quellmar {

// Holds one reference to an interface.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own.
  static Ref Share(T* p) {
    if (p) p->AddRef();
    return Adopt(p);
  }
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() { Reset(); }

  // Releases the reference; returns what Release answered (0 when there was none).
  ULONG Reset() {
    T* p = std::exchange(p_, nullptr);
    return p ? p->Release() : 0;
  }
  // Gives the reference away.
  T* Detach() { return std::exchange(p_, nullptr); }
  // The slot for an out argument (any held reference is released first).
  T** Out() {
    Reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // QueryInterface into a new Ref.
  template <class I>
  Ref<I> As() const {
    Ref<I> r;
    if (p_) p_->QueryInterface(iid_of<I>::value, reinterpret_cast<void**>(r.Out()));
    return r;
  }

 private:
  T* p_ = nullptr;
};

template <class I, class T>
Ref<I> QueryAs(T* p) {
  Ref<I> r;
  if (p) p->QueryInterface(iid_of<I>::value, reinterpret_cast<void**>(r.Out()));
  return r;
}

// The body of an interface method: an exception never crosses the interface. Out of memory
// answers E_OUTOFMEMORY, anything else E_FAIL.
template <class Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// A new host string holding `text`, with one reference for the caller.
QMAPI IORVString* NewHostString(std::wstring_view text);
inline Ref<IORVString> HostString(std::wstring_view text) { return Ref<IORVString>::Adopt(NewHostString(text)); }
// The text of any string-interface object (null gives ""), read through GetLengthAndKind and
// CopyTo; the object's count is not changed.
QMAPI std::wstring ReadString(IORVString* s);
// Reads and releases a string handed out to the host.
QMAPI std::wstring TakeString(IORVString* s);
// The text of a BSTR (null gives ""); TakeBstr also frees it.
QMAPI std::wstring BstrText(BSTR b);
QMAPI std::wstring TakeBstr(BSTR b);

// UTF-8 for printing, and back.
QMAPI std::string Narrow(std::wstring_view text);
QMAPI std::wstring Widen(std::string_view utf8);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
QMAPI std::string GuidText(const GUID& g);
// "0x%08X"
QMAPI std::string HexId(DWORD id);

}  // namespace quellmar
