/*
 * Lets storage objects reach a test's buffer through COM calls. Reads and writes are passed on to
 * the shared MemoryBytes, whose failure setting and log therefore apply here too, while flushes
 * and size changes are counted and succeed. The buffer is shared, so the test can examine it after
 * the last Release has deleted this object.
 */
#pragma once
// An ILockBytes over MemoryBytes for tests of the storage objects: every write is counted and
// can be made to fail after the first N. With `extension` it also answers IORVLockBytes,
// keeps the value given to SetValue and maps ranges straight into the buffer.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/storage/storage_interfaces.h"
#include "tests/foundation/storage/memory_store.h"

namespace storage_test {

class MemoryLockBytes final : public IORVLockBytes {
 public:
  explicit MemoryLockBytes(std::shared_ptr<MemoryBytes> bytes, bool extension = false)
      : bytes_(std::move(bytes)), extension_(extension) {}

  // The new object starts with one reference, which belongs to the caller and ends with Release.
  static MemoryLockBytes* Make(std::shared_ptr<MemoryBytes> bytes, bool extension = false) {
    return new MemoryLockBytes(std::move(bytes), extension);
  }
  // Lets a test check that references were taken and given back.
  ULONG Count() const { return refs_; }
  DWORD value = 0;
  bool canMap = false;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    *ppv = nullptr;
    // Without the extension the object denies IORVLockBytes although the class implements it, so
    // callers can be tested against a plain ILockBytes.
    if (riid == iid_of_v<IUnknown> || riid == iid_of_v<ILockBytes> || (extension_ && riid == iid_of_v<IORVLockBytes>)) {
      *ppv = static_cast<IORVLockBytes*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // The count is kept in a local because no member may be touched after the delete.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE ReadAt(ULARGE_INTEGER offset, void* pv, ULONG cb, ULONG* read) noexcept override {
    // MemoryBytes stores the count unconditionally, so a null pointer from the caller is replaced
    // by a local.
    ULONG dummy = 0;
    return bytes_->Read(offset.QuadPart, pv, cb, read ? read : &dummy);
  }
  HRESULT STDMETHODCALLTYPE WriteAt(ULARGE_INTEGER offset, const void* pv, ULONG cb, ULONG* written) noexcept override {
    ULONG dummy = 0;
    return bytes_->Write(offset.QuadPart, pv, cb, written ? written : &dummy);
  }
  HRESULT STDMETHODCALLTYPE Flush() noexcept override {
    ++bytes_->flushes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER cb) noexcept override {
    ++bytes_->sizeCalls;
    bytes_->data.resize(cb.QuadPart);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* st, DWORD flags) noexcept override {
    *st = STATSTG{};
    if (!(flags & STATFLAG_NONAME) && !bytes_->name.empty()) {
      const size_t n = bytes_->name.size() + 1;
      // COM rules have the caller free the name with CoTaskMemFree, so it must come from the
      // matching allocator.
      st->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(n * sizeof(WCHAR)));
      std::memcpy(st->pwcsName, bytes_->name.c_str(), n * sizeof(WCHAR));
    }
    st->type = STGTY_LOCKBYTES;
    st->cbSize.QuadPart = bytes_->data.size();
    st->grfMode = 0x4011012;
    return S_OK;
  }
  BOOL STDMETHODCALLTYPE MapRange(ULARGE_INTEGER offset, ULARGE_INTEGER length, void** pointer) noexcept override {
    // A range may end exactly at the end of the data: with 100 bytes, offset 60 and length 40 map,
    // length 41 does not.
    if (!canMap || offset.QuadPart + length.QuadPart > bytes_->data.size()) return FALSE;
    *pointer = bytes_->data.data() + offset.QuadPart;
    // The pointer leads into the vector and holds until a write past the end or SetSize moves the
    // data.
    return TRUE;
  }
  HRESULT STDMETHODCALLTYPE GetValue(DWORD* v) noexcept override {
    *v = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValue(DWORD v) noexcept override {
    value = v;
    return S_OK;
  }

 private:
  // Private, so that the object can be destroyed through Release but not declared as a local.
  ~MemoryLockBytes() = default;
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<MemoryBytes> bytes_;
  bool extension_;
};

}  // namespace storage_test
