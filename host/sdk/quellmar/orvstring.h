#pragma once
// The string interface through which text crosses between the host and its extension
// modules, and the binary layout of the representation that both sides adopt without copying.
//
// A string is handed over as a pointer to its representation. The representation is a
// COM-style object (IORVString, slot order below) followed in the same block by a fixed
// 32-byte header and the text:
//
//   offset  width    field
//   0       pointer  interface table (IORVString)
//   8       pointer  narrow copy of the text, allocated with malloc and freed with free, or null
//   16      int32    narrow copy valid: 1 while the narrow copy matches the text, else 0
//   20      int32    reference count, changed only by atomic increment and decrement
//   24      uint32   capacity of the text area in WCHAR units, terminator included
//   28      uint32   length in WCHAR units including the terminating NUL (empty text: 1)
//   32      capacity x sizeof(WCHAR) bytes: the text, NUL at unit length - 1
//
// WCHAR is wchar_t (4 bytes here); every byte count of text is units x sizeof(WCHAR).
// A representation whose GetRepKind answers ORVSTRING_REP_KIND (9) has exactly this layout:
// the receiving side may adopt it, read and change its header fields directly (only while it
// holds the sole reference) and release it by decrementing the count field; when that count
// reaches 0 it calls Destroy. Any other implementation is read through GetLengthAndKind and
// CopyTo and released with Release.
#include <cstddef>
#include <cstdint>

#include <windows.h>

struct IORVString;

// Slots 3 to 8: the automation-compatible part of the string interface.
struct IAutoORVString : IUnknown {
  // 3: replaces the text of an unshared representation; E_FAIL when shared or too long.
  virtual HRESULT STDMETHODCALLTYPE SetText(BSTR text) noexcept = 0;
  // 4: frees the BSTR in *text and stores a new one (null for the empty text).
  virtual HRESULT STDMETHODCALLTYPE GetBSTR(BSTR* text) noexcept = 0;
  // 5: VARIANT_TRUE when the text is empty.
  virtual HRESULT STDMETHODCALLTYPE IsEmpty(VARIANT_BOOL* result) noexcept = 0;
  // 6: the character count (length - 1).
  virtual HRESULT STDMETHODCALLTYPE GetLength(int32_t* count) noexcept = 0;
  // 7: text equality with another string; always S_OK.
  virtual HRESULT STDMETHODCALLTYPE IsEqual(IORVString* other, VARIANT_BOOL* result) noexcept = 0;
  // 8: VARIANT_TRUE when more than one reference is held.
  virtual HRESULT STDMETHODCALLTYPE IsShared(VARIANT_BOOL* result) noexcept = 0;

 protected:
  ~IAutoORVString() = default;
};
PL_INTERFACE_ID(IAutoORVString, "{2D3B7EC5-BF24-11CF-97E6-00C0DF492697}");

// Slots 9 to 18.
struct IORVString : IAutoORVString {
  // 9: the layout kind, a plain number (ORVSTRING_REP_KIND for the layout above).
  virtual int32_t STDMETHODCALLTYPE GetRepKind() noexcept = 0;
  // 10: copies the text with its terminator; E_FAIL when bufferBytes is too small.
  //     Kind 2: WCHAR units (sizeof(WCHAR) x (count + 1) bytes); other kinds: ANSI bytes.
  virtual HRESULT STDMETHODCALLTYPE CopyTo(int32_t bufferBytes, void* buffer) noexcept = 0;
  // 11: the character count without terminator and the text kind (ORVSTRING_TEXT_WCHAR).
  virtual HRESULT STDMETHODCALLTYPE GetLengthAndKind(int32_t* count, int32_t* kind) noexcept = 0;
  // 12: usable capacity (capacity - 1).
  virtual HRESULT STDMETHODCALLTYPE GetCapacity(int32_t* capacity) noexcept = 0;
  // 13: a new empty representation of the same implementation for at least n characters.
  virtual HRESULT STDMETHODCALLTYPE CreateRep(uint32_t n, IORVString** out) noexcept = 0;
  // 14: VT_BSTR with a copy of the text (null BSTR for the empty text).
  virtual HRESULT STDMETHODCALLTYPE GetVariant(VARIANT* out) noexcept = 0;
  // 15: the character count as a plain number.
  virtual int32_t STDMETHODCALLTYPE Length() noexcept = 0;
  // 16: frees the representation (called once its count has reached 0).
  virtual HRESULT STDMETHODCALLTYPE Destroy() noexcept = 0;
  // 17: does nothing.
  virtual HRESULT STDMETHODCALLTYPE NullOperation() noexcept = 0;
  // 18: the address of the first text unit (the representation address + 32).
  virtual WCHAR* STDMETHODCALLTYPE TextPointer() noexcept = 0;

 protected:
  ~IORVString() = default;
};
PL_INTERFACE_ID(IORVString, "{3904AA0E-3E8D-11D1-997F-00C0DF492697}");

// GetRepKind of a representation with the shared header layout.
constexpr int32_t ORVSTRING_REP_KIND = 9;
// GetLengthAndKind kind of WCHAR text; any other kind is narrow text in the ANSI code page.
constexpr int32_t ORVSTRING_TEXT_WCHAR = 2;

// The header as plain data, for code that reads a representation of kind 9 by its fields.
struct ORVStringHeader {
  void* interfaceTable;
  char* narrowCopy;
  int32_t narrowValid;
  int32_t refCount;
  uint32_t capacity;
  uint32_t length;
};
static_assert(sizeof(ORVStringHeader) == 32);
static_assert(offsetof(ORVStringHeader, narrowCopy) == 8);
static_assert(offsetof(ORVStringHeader, narrowValid) == 16);
static_assert(offsetof(ORVStringHeader, refCount) == 20);
static_assert(offsetof(ORVStringHeader, capacity) == 24);
static_assert(offsetof(ORVStringHeader, length) == 28);
constexpr size_t ORVSTRING_HEADER_BYTES = sizeof(ORVStringHeader);
