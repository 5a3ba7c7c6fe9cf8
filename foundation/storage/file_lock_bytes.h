#pragma once
// FileLockBytesImpl::FileLockBytes: the ILockBytes (with IORVLockBytes) over one Win32 file,
// the byte store under the scratch store. The file is opened for reading and writing, shared
// with nobody and deleted when its handle closes. The object does no locking of its own: the
// compound file's mutex guards every call, and with it the cached file position.
#include <atomic>

#include <windows.h>

#include "foundation/orvstring.h"
#include "foundation/storage/storage_interfaces.h"

namespace FileLockBytesImpl {

class FileLockBytes final : public IORVLockBytes {
 public:
  // The mode Stat reports: READWRITE | SHARE_EXCLUSIVE | CREATE | TRANSACTED | DELETEONRELEASE.
  static constexpr DWORD kMode = 0x04011012;

  // Opens the file at `path` with `disposition` (CREATE_ALWAYS for a file the caller has just
  // made, CREATE_NEW otherwise). One reference. Throws ORV::XLockBytesCreate when the file
  // cannot be opened, after the boot-log line of the failing call's error.
  static FileLockBytes* Open(const WCHAR* path, DWORD disposition);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // ILockBytes
  HRESULT STDMETHODCALLTYPE ReadAt(ULARGE_INTEGER ulOffset, void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
  HRESULT STDMETHODCALLTYPE WriteAt(ULARGE_INTEGER ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
  HRESULT STDMETHODCALLTYPE Flush() noexcept override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER cb) noexcept override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) noexcept override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) noexcept override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept override;
  // IORVLockBytes
  BOOL STDMETHODCALLTYPE MapRange(ULARGE_INTEGER offset, ULARGE_INTEGER length, void** pointer) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValue(DWORD* value) noexcept override;
  HRESULT STDMETHODCALLTYPE SetValue(DWORD value) noexcept override;

  // The path as Stat reports it: full, long name, lower case.
  const ORV::String& Path() const { return path_; }

 private:
  explicit FileLockBytes(const WCHAR* path);
  ~FileLockBytes();
  bool Position(int64_t offset);

  std::atomic<ULONG> refs_{1};
  HANDLE file_;
  int64_t position_ = 0;
  ORV::String path_;
  DWORD mode_ = kMode;
};

}  // namespace FileLockBytesImpl
