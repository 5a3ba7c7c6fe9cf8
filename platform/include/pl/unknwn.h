/*
 * Turns registry-style GUID text into 16-byte constants during compilation and binds an interface
 * type to its id, on top of which the two COM root interfaces are declared. PL_INTERFACE_ID hands
 * its text to pl::guid, which reads the hexadecimal runs, and the result becomes iid_of<I>::value.
 * QueryInterfaceTyped and IID_PPV_ARGS take the id from there by the type of the out-pointer, so
 * the id asked for and the pointer filled cannot disagree.
 */
#pragma once
// GUIDs and IUnknown. GUIDs are compile-time constants written as their registry text;
// iid_of<I> names the interface id of an interface type.
#include <cstring>
#include <type_traits>

#include "pl/winerror.h"
#include "pl/wintypes.h"

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
// 4 + 2 + 2 + 8 bytes leave no padding, which GuidLess relies on when it compares the raw bytes.
static_assert(sizeof(GUID) == 16);
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }
// Ordering for use as a map key.
struct GuidLess {
  // This is memory order, not numeric order: on a little-endian machine Data1 0x00000100 sorts
  // before 0x00000001. A map only needs the order to be consistent and to agree with operator==.
  bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};

namespace pl {
namespace detail {
consteval uint32_t hexval(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  // Reaching a throw is not allowed in constant evaluation, so a bad digit stops the build instead
  // of raising anything at run time.
  throw "invalid hexadecimal digit in GUID text";
}
consteval uint32_t hexrun(const char* s, int n) {
  uint32_t v = 0;
  // Each digit moves the earlier ones up four bits: "1F" gives 1, then 0x1F. Eight digits fill the
  // result, so n must not exceed 8.
  for (int i = 0; i < n; ++i) v = (v << 4) | hexval(s[i]);
  return v;
}
}  // namespace detail

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) at compile time.
template <size_t N>
consteval GUID guid(const char (&text)[N]) {
  const char* s = text;
  // N counts the terminating NUL: 38 characters with braces make 39, 36 without make 37. Stepping
  // over the brace lets both forms share the offsets below.
  if (N == 39) {
    if (s[0] != '{' || s[37] != '}') throw "GUID text needs braces";
    ++s;
  } else if (N != 37) {
    throw "GUID text has the wrong length";
  }
  if (s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') throw "GUID text needs dashes";
  GUID g{};
  g.Data1 = detail::hexrun(s, 8);
  g.Data2 = static_cast<uint16_t>(detail::hexrun(s + 9, 4));
  g.Data3 = static_cast<uint16_t>(detail::hexrun(s + 14, 4));
  g.Data4[0] = static_cast<uint8_t>(detail::hexrun(s + 19, 2));
  g.Data4[1] = static_cast<uint8_t>(detail::hexrun(s + 21, 2));
  // Data4 is stored byte by byte in text order: two bytes before the dash at 23, then six from 24,
  // the last read from s[34] and s[35].
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(detail::hexrun(s + 24 + 2 * i, 2));
  return g;
}
}  // namespace pl

// The interface id of interface type I. Declare with PL_INTERFACE_ID(I, "{...}") after I.
template <class I>
struct iid_of;
// Use it at global scope, where iid_of is declared. The primary template has no definition, so
// asking for the id of an interface without this line fails to compile.
#define PL_INTERFACE_ID(I, text)                          \
  template <>                                             \
  struct iid_of<I> {                                      \
    static constexpr GUID value = pl::guid(text);         \
  }
template <class I>
inline constexpr const GUID& iid_of_v = iid_of<I>::value;

constexpr GUID GUID_NULL{};
constexpr GUID IID_NULL{};

// IUnknown: slots 0, 1 and 2 of every interface.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() noexcept = 0;
  virtual ULONG STDMETHODCALLTYPE Release() noexcept = 0;

 protected:
  // Protected and non-virtual: deleting through an IUnknown* does not compile, so lifetime goes
  // through Release, and the destructor takes no slot in the vtable.
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
PL_INTERFACE_ID(IUnknown, "{00000000-0000-0000-C000-000000000046}");
constexpr GUID IID_IUnknown = iid_of<IUnknown>::value;

struct IClassFactory : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) noexcept = 0;

 protected:
  ~IClassFactory() = default;
};
PL_INTERFACE_ID(IClassFactory, "{00000001-0000-0000-C000-000000000046}");
constexpr GUID IID_IClassFactory = iid_of<IClassFactory>::value;

// Typed QueryInterface helper: QueryInterface(p, &out).
template <class I>
inline HRESULT QueryInterfaceTyped(IUnknown* p, I** out) {
  return p->QueryInterface(iid_of<I>::value, reinterpret_cast<void**>(out));
}
// Expands to two arguments, the id and the void** out-pointer. decltype does not evaluate its
// operand, so pp is evaluated once.
#define IID_PPV_ARGS(pp) iid_of<std::remove_pointer_t<std::remove_reference_t<decltype(*(pp))>>>::value, reinterpret_cast<void**>(pp)
