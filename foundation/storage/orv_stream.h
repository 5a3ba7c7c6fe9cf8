#pragma once
// ORVStream: the IStream of one element of the module's compound file, with its own cursor.
//
// A stream holds one reference on the storage that made it, so the storage (and with it the
// file) outlives every stream; the element itself belongs to the storage's table. A stream
// whose element was destroyed answers STG_E_REVERTED.
#include <atomic>
#include <optional>

#include <windows.h>

#include "foundation/storage/cf_stream.h"
#include "foundation/storage/lock_bytes_store.h"
#include "foundation/storage/storage_interfaces.h"

namespace ORV::Storage {

// The statistics of an element (a stream, a sub-storage, an enumerator entry). The name comes
// from the task allocator unless flags has STATFLAG_NONAME; when that allocation fails the
// result is STG_E_INSUFFICIENTMEMORY, or, with nameMayFail, a null name.
HRESULT ElementStat(const Element& e, STATSTG* st, DWORD flags, bool nameMayFail);

class ORVStream final : public IORVStream {
 public:
  // One reference; takes a reference on `owner`.
  ORVStream(IStorage* owner, ElementStream core, LockBytesStore* store);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // ISequentialStream
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
  // IStream
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) noexcept override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                   ULARGE_INTEGER* pcbWritten) noexcept override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) noexcept override;
  HRESULT STDMETHODCALLTYPE Revert() noexcept override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) noexcept override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) noexcept override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** ppstm) noexcept override;
  // IORVStream
  HRESULT STDMETHODCALLTYPE MapRange(ULARGE_INTEGER offset, ULARGE_INTEGER length, void** pointer) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLockBytesValue(DWORD* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLockBytes(ILockBytes** lockBytes) noexcept override;
  void STDMETHODCALLTYPE DeleteThis() noexcept override;

 private:
  ~ORVStream();
  std::recursive_mutex& Mutex() const { return core_->Allocator().Mutex(); }

  std::atomic<ULONG> refs_{1};
  IStorage* owner_;
  std::optional<ElementStream> core_;
  LockBytesStore* store_;
};

}  // namespace ORV::Storage
