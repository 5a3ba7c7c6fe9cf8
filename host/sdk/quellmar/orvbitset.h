#pragma once
// IORVBitset: the set of non-negative integers (channel indices, lanes, layers) that the
// module and the host exchange, and the binary layout of the module's representation.
//
// Self-contained (platform headers only): the host and its modules compile this one
// declaration (the module's sets, foundation/bitset, implement it).
//
// The module's representation (GetKind answers ORVBITSET_KIND_MODULE) is one block of
// ORVBITSET_HEADER_BYTES + 4 x word count bytes:
//
//   offset  width    field
//   0       pointer  interface table (IORVBitset)
//   8       int32    reference count, changed only atomically
//   12      -        padding
//   16      uint32   word count (at least 2)
//   20      uint32   fill: 0 or 0xFFFFFFFF, the value of every bit beyond the stored words
//   24      4 x n    the words; bit i lives in word i / 32 at bit position i mod 32
//
// A set whose GetKind answers ORVBITSET_KIND_MODULE may be read through this layout; any other
// is read through GetWordCount and GetWords.
#include <cstdint>

#include "pl/unknwn.h"
#include "pl/winerror.h"
#include "pl/wintypes.h"

constexpr int32_t ORVBITSET_KIND_MODULE = 1;
constexpr size_t ORVBITSET_HEADER_BYTES = 24;

struct IORVBitset : IUnknown {
  // 3: the layout kind (ORVBITSET_KIND_MODULE for the layout above).
  virtual int32_t STDMETHODCALLTYPE GetKind() noexcept = 0;
  // 4: with a reference count of 0 the object destroys itself and answers S_OK; else E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE DeleteIfUnshared() noexcept = 0;
  // 5: the number of stored words.
  virtual HRESULT STDMETHODCALLTYPE GetWordCount(uint32_t* count) noexcept = 0;
  // 6: copies min(word count, maximum) words and reports the fill; S_FALSE when words were
  //    left out, else S_OK.
  virtual HRESULT STDMETHODCALLTYPE GetWords(uint32_t maximum, uint32_t* words, uint32_t* fill) noexcept = 0;
  // 7: a new set with the same words and fill, holding one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE Clone(IORVBitset** out) noexcept = 0;
  // 8: destroys the object whatever its count (the representation's destructor slot).
  virtual void STDMETHODCALLTYPE Destroy() noexcept = 0;

 protected:
  ~IORVBitset() = default;
};
PL_INTERFACE_ID(IORVBitset, "{0ED42EEC-5E8E-4D50-83DA-BCD139B6BB40}");
constexpr GUID IID_IORVBitset = iid_of<IORVBitset>::value;
