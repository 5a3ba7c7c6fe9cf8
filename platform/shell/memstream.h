/*
 * Defines the contract between the shared stream logic and its byte store: Data gives the bytes,
 * Size the length in use and Resize changes that length or answers false. Reads, writes and copies
 * move one common position through the store. A pointer from Data must be fetched again after
 * Resize, which may move the bytes.
 */
#pragma once
// The IStream over memory behind SHCreateMemStream and CreateStreamOnHGlobal: the stream
// logic over a byte store that the derived class provides.
#include <atomic>
#include <cstdint>

#include "pl/objidl.h"

namespace pl::shell {

class MemoryStreamBase : public IStream {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG AddRef() noexcept override;
  ULONG Release() noexcept override;
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) noexcept override;
  HRESULT SetSize(ULARGE_INTEGER size) noexcept override;
  HRESULT CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) noexcept override;
  HRESULT Commit(DWORD flags) noexcept override;
  HRESULT Revert() noexcept override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept override;
  HRESULT Stat(STATSTG* stat, DWORD flags) noexcept override;

 protected:
  MemoryStreamBase() = default;
  // Protected, so holders of a base pointer must end with Release, which deletes through this
  // virtual destructor.
  virtual ~MemoryStreamBase();
  virtual uint8_t* Data() noexcept = 0;
  virtual uint64_t Size() const noexcept = 0;
  virtual bool Resize(uint64_t size) noexcept = 0;

  // May lie beyond Size().
  uint64_t position_ = 0;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace pl::shell
