// The scratch store: a new temporary file, opened for deletion on close, under a transacted
// root storage with 32768-byte clusters.
#include <string>

#include "foundation/storage/file_lock_bytes.h"
#include "foundation/storage/orv_storage.h"
#include "foundation/xorv.h"

namespace {

// Removes the empty file that GetTempFileNameW made when it could not be opened after all.
void RemoveReservedFile(const std::wstring& path) { DeleteFileW(path.c_str()); }

}  // namespace

HRESULT ORVStorage::CreateScratch(const WCHAR* path, DWORD, DWORD, IStorage** storage) noexcept {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  std::wstring file;
  bool reserved = false;
  try {
    if (!path || !*path) {
      WCHAR folder[MAX_PATH];
      const DWORD n = GetTempPathW(MAX_PATH, folder);
      if (n == 0 || n > MAX_PATH) return E_FAIL;
      WCHAR name[MAX_PATH];
      if (GetTempFileNameW(folder, L"ORV", 0, name) == 0) return HRESULT_FROM_WIN32(GetLastError());
      file = name;
      reserved = true;
    } else {
      file = path;
    }
  } catch (...) {
    return E_FAIL;
  }

  FileLockBytesImpl::FileLockBytes* lockBytes = nullptr;
  HRESULT hr = S_OK;
  try {
    // The temporary name is ours: GetTempFileNameW has just created it, empty. Any other path
    // is created afresh and never opens (and later deletes) a file that is already there.
    lockBytes = FileLockBytesImpl::FileLockBytes::Open(file.c_str(), reserved ? CREATE_ALWAYS : CREATE_NEW);
  } catch (const XORV& x) {
    hr = FAILED(x.Code()) ? x.Code() : E_FAIL;
  } catch (...) {
    hr = E_FAIL;
  }
  if (!lockBytes) {
    if (reserved) RemoveReservedFile(file);
    return hr;
  }
  // The storage takes its own references; releasing ours leaves the file open under it, or,
  // when the storage could not be made, closes the file and so deletes it.
  hr = CreateOnLockBytes(lockBytes, storage, ORV::Storage::kScratchShift);
  lockBytes->Release();
  return hr;
}
