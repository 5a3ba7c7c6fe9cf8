#pragma once
// The compound file's byte store over a lock bytes: one reference on its ILockBytes, and one
// on the same object's IORVLockBytes when it has that interface.
#include <string>

#include <windows.h>

#include "foundation/storage/cf_allocator.h"
#include "foundation/storage/storage_interfaces.h"

namespace ORV::Storage {

class LockBytesStore final : public ByteStore {
 public:
  explicit LockBytesStore(ILockBytes* lockBytes);
  ~LockBytesStore() override;
  LockBytesStore(const LockBytesStore&) = delete;
  LockBytesStore& operator=(const LockBytesStore&) = delete;

  HRESULT ReadAt(uint64_t offset, void* buffer, ULONG count, ULONG* read) override;
  HRESULT WriteAt(uint64_t offset, const void* buffer, ULONG count, ULONG* written) override;
  HRESULT Flush() override;
  HRESULT SetSize(uint64_t size) override;
  // The name the lock bytes' Stat reports.
  bool Name(std::wstring& name) override;

  ILockBytes* LockBytes() const { return lockBytes_; }
  IORVLockBytes* Extension() const { return extension_; }

 private:
  ILockBytes* lockBytes_;
  IORVLockBytes* extension_ = nullptr;
};

}  // namespace ORV::Storage
