#include "foundation/storage/file_lock_bytes.h"

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/xorv.h"

namespace FileLockBytesImpl {

namespace {

HRESULT LastError() { return HRESULT_FROM_WIN32(GetLastError()); }

LARGE_INTEGER L(int64_t v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

// A path too long for the 260-unit buffers of this object.
constexpr DWORD kErrorFilenameExcedRange = 206;

// The full form of a path, or false when the call fails or does not fit in MAX_PATH units.
bool FullPath(const WCHAR* path, std::wstring& out) {
  WCHAR full[MAX_PATH];
  const DWORD n = GetFullPathNameW(path, MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return false;
  out.assign(full, n);
  return true;
}

}  // namespace

FileLockBytes::FileLockBytes(const WCHAR* path) : file_(INVALID_HANDLE_VALUE), path_(path) {}

FileLockBytes::~FileLockBytes() {
  // The file was opened for deletion on close: closing the handle removes it.
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

FileLockBytes* FileLockBytes::Open(const WCHAR* path, DWORD disposition) {
  const std::wstring given = path ? path : L"";
  std::unique_ptr<FileLockBytes, void (*)(FileLockBytes*)> lb(new FileLockBytes(given.c_str()),
                                                              [](FileLockBytes* p) { p->Release(); });
  // A longer path would be cut to another name: refuse it rather than open that one.
  if (given.size() >= MAX_PATH) {
    SetLastError(kErrorFilenameExcedRange);
    XORV logged(HRESULT_FROM_WIN32(kErrorFilenameExcedRange));
    SetLastError(kErrorFilenameExcedRange);
    throw ORV::XLockBytesCreate();
  }
  std::wstring full;
  if (FullPath(given.c_str(), full)) lb->path_ = full.c_str();

  HANDLE file = CreateFileW(lb->path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                            FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = 0;
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    XORV logged(HRESULT_FROM_WIN32(error));
  }

  // The name Stat reports and messages quote: full, with the file's own name as last
  // component, in the case the file system has it (lower-casing it names another file on a
  // file system that tells cases apart).
  if (FullPath(lb->path_.c_str(), full)) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(full.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      const size_t slash = full.find_last_of(L"/\\");
      std::wstring name(found.cFileName, std::find(found.cFileName, found.cFileName + MAX_PATH, L'\0'));
      std::wstring resolved = slash == std::wstring::npos ? name : full.substr(0, slash + 1) + name;
      if (resolved.size() < MAX_PATH) full = resolved;
      FindClose(find);
    }
    lb->path_ = full.c_str();
  }

  if (file == INVALID_HANDLE_VALUE) {
    SetLastError(error);
    throw ORV::XLockBytesCreate();
  }
  lb->file_ = file;
  return lb.release();
}

HRESULT FileLockBytes::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == iid_of_v<IUnknown> || riid == iid_of_v<ILockBytes> || riid == iid_of_v<IORVLockBytes>) {
    *ppv = static_cast<IORVLockBytes*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG FileLockBytes::AddRef() noexcept { return ++refs_; }

ULONG FileLockBytes::Release() noexcept {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

bool FileLockBytes::Position(int64_t offset) {
  if (offset == position_) return true;
  if (!SetFilePointerEx(file_, L(offset), nullptr, FILE_BEGIN)) return false;
  position_ = offset;
  return true;
}

HRESULT FileLockBytes::ReadAt(ULARGE_INTEGER ulOffset, void* pv, ULONG cb, ULONG* pcbRead) noexcept {
  if (pcbRead) *pcbRead = 0;
  const int64_t offset = static_cast<int64_t>(ulOffset.QuadPart);
  if (!Position(offset)) return LastError();
  DWORD read = 0;
  const BOOL ok = ReadFile(file_, pv, cb, &read, nullptr);
  const HRESULT hr = ok ? S_OK : LastError();
  position_ = offset + read;
  if (pcbRead) *pcbRead = read;
  return hr;
}

HRESULT FileLockBytes::WriteAt(ULARGE_INTEGER ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) noexcept {
  if (pcbWritten) *pcbWritten = 0;
  const int64_t offset = static_cast<int64_t>(ulOffset.QuadPart);
  if (!Position(offset)) return LastError();
  DWORD written = 0;
  // A full disk fails at once (ERROR_DISK_FULL, 0x80070070); nobody is asked to make room.
  const BOOL ok = WriteFile(file_, pv, cb, &written, nullptr);
  const HRESULT hr = ok ? S_OK : LastError();
  position_ += written;
  if (pcbWritten) *pcbWritten = written;
  return hr;
}

HRESULT FileLockBytes::Flush() noexcept { return FlushFileBuffers(file_) ? S_OK : LastError(); }

HRESULT FileLockBytes::SetSize(ULARGE_INTEGER cb) noexcept {
  const int64_t size = static_cast<int64_t>(cb.QuadPart);
  if (!SetFilePointerEx(file_, L(size), nullptr, FILE_BEGIN)) return LastError();
  position_ = size;
  return SetEndOfFile(file_) ? S_OK : LastError();
}

HRESULT FileLockBytes::LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD) noexcept {
  return LockFile(file_, libOffset.u.LowPart, libOffset.u.HighPart, cb.u.LowPart, cb.u.HighPart) ? S_OK : LastError();
}

HRESULT FileLockBytes::UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD) noexcept {
  return UnlockFile(file_, libOffset.u.LowPart, libOffset.u.HighPart, cb.u.LowPart, cb.u.HighPart) ? S_OK
                                                                                                   : LastError();
}

HRESULT FileLockBytes::Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  *pstatstg = STATSTG{};
  HRESULT hr = S_OK;
  if ((grfStatFlag & STATFLAG_NONAME) == 0) {
    IMalloc* malloc = nullptr;
    void* block = nullptr;
    const size_t units = path_.Length() + 1;
    if (SUCCEEDED(CoGetMalloc(MEMCTX_TASK, &malloc)) && malloc) {
      block = malloc->Alloc(units * sizeof(WCHAR));
      malloc->Release();
    }
    if (block) {
      std::copy_n(path_.c_str(), units, static_cast<WCHAR*>(block));
      pstatstg->pwcsName = static_cast<LPOLESTR>(block);
    } else {
      hr = STG_E_INSUFFICIENTMEMORY;
    }
  }
  pstatstg->type = STGTY_LOCKBYTES;
  pstatstg->grfMode = mode_;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file_, &size)) pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
  GetFileTime(file_, &pstatstg->ctime, &pstatstg->atime, &pstatstg->mtime);
  return hr;
}

BOOL FileLockBytes::MapRange(ULARGE_INTEGER, ULARGE_INTEGER, void**) noexcept { return FALSE; }

HRESULT FileLockBytes::GetValue(DWORD* value) noexcept {
  if (value) *value = 0;
  return S_OK;
}

HRESULT FileLockBytes::SetValue(DWORD) noexcept { return S_OK; }

}  // namespace FileLockBytesImpl
