#pragma once
// The module's own extensions of the structured-storage interfaces: a lock bytes that may map
// a range and carries a 32-bit value, and the stream and storage of the module's compound
// file, which answer for their lock bytes.
//
// Each interface continues the slots of its platform base in the order given here. The last
// slot of IORVStream and IORVStorage is the object's deleting destructor: their own Release
// calls it when the count reaches zero; clients never do.
#include <windows.h>

#include "pl/objidl.h"

struct IORVLockBytes : ILockBytes {
  // Maps [offset, offset + length) of the store into memory; FALSE when it cannot (the
  // pointer is then not set).
  virtual BOOL STDMETHODCALLTYPE MapRange(ULARGE_INTEGER offset, ULARGE_INTEGER length, void** pointer) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValue(DWORD* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValue(DWORD value) noexcept = 0;

 protected:
  ~IORVLockBytes() = default;
};
PL_INTERFACE_ID(IORVLockBytes, "{DA70517F-8F03-403C-B8B2-4D850F81A60D}");

struct IORVStream : IStream {
  // S_OK with a pointer when the file's lock bytes maps the stream range, else S_FALSE and null.
  virtual HRESULT STDMETHODCALLTYPE MapRange(ULARGE_INTEGER offset, ULARGE_INTEGER length, void** pointer) noexcept = 0;
  // The lock bytes' IORVLockBytes value; 0 and S_FALSE when it has no such interface.
  virtual HRESULT STDMETHODCALLTYPE GetLockBytesValue(DWORD* value) noexcept = 0;
  // The file's lock bytes with one reference; S_FALSE and null when there is none.
  virtual HRESULT STDMETHODCALLTYPE GetLockBytes(ILockBytes** lockBytes) noexcept = 0;
  virtual void STDMETHODCALLTYPE DeleteThis() noexcept = 0;

 protected:
  ~IORVStream() = default;
};
PL_INTERFACE_ID(IORVStream, "{C0245550-1852-11D1-994C-00C0DF492697}");

struct IORVStorage : IStorage {
  virtual HRESULT STDMETHODCALLTYPE GetLockBytesValue(DWORD* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetLockBytes(ILockBytes** lockBytes) noexcept = 0;
  // For the root: passed to the lock bytes' IORVLockBytes::SetValue; otherwise S_OK.
  virtual HRESULT STDMETHODCALLTYPE SetLockBytesValue(DWORD value) noexcept = 0;
  virtual void STDMETHODCALLTYPE DeleteThis() noexcept = 0;

 protected:
  ~IORVStorage() = default;
};
PL_INTERFACE_ID(IORVStorage, "{4676C05E-64A5-4278-A545-698DC73D18B7}");
