// CreateStreamOnHGlobal: the memory stream over a global memory block. The stream keeps its own
// size (a block may be larger than the stream after a shrink); it locks the block at its first
// access and unlocks it to grow it and when it goes. Callers may hold locks of their own.
#include <new>

#include "memstream.h"
#include "pl/kernel.h"
#include "pl/shlwapi.h"

namespace pl::shell {
namespace {

class HGlobalStream final : public MemoryStreamBase {
 public:
  HGlobalStream(HGLOBAL block, bool deleteOnRelease, uint64_t size)
      : block_(block), delete_(deleteOnRelease), size_(size) {}
  ~HGlobalStream() override {
    if (locked_) ::GlobalUnlock(block_);
    if (delete_) ::GlobalFree(block_);
  }
  HGLOBAL block() const { return block_; }

  HRESULT Clone(IStream** out) noexcept override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    return E_NOTIMPL;
  }

 protected:
  uint8_t* Data() noexcept override {
    if (!locked_) {
      locked_ = static_cast<uint8_t*>(::GlobalLock(block_));
    }
    return locked_;
  }
  uint64_t Size() const noexcept override { return size_; }
  bool Resize(uint64_t size) noexcept override {
    if (size > (uint64_t{1} << 32)) return false;
    if (size > ::GlobalSize(block_)) {
      if (locked_) {
        ::GlobalUnlock(block_);
        locked_ = nullptr;
      }
      HGLOBAL grown = ::GlobalReAlloc(block_, static_cast<SIZE_T>(size), GMEM_MOVEABLE | GMEM_ZEROINIT);
      if (!grown) return false;
      block_ = grown;
    }
    size_ = size;
    return true;
  }

 private:
  HGLOBAL block_;
  bool delete_;
  uint64_t size_;
  uint8_t* locked_ = nullptr;
};

}  // namespace

bool IsHGlobalStream(IStream* s, HGLOBAL* block) {
  auto* h = dynamic_cast<HGlobalStream*>(s);
  if (!h) return false;
  *block = h->block();
  return true;
}

}  // namespace pl::shell

HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL deleteOnRelease, IStream** stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  HGLOBAL block = hGlobal;
  if (!block) {
    block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    if (!block) return E_OUTOFMEMORY;
  } else if (::GlobalFlags(block) == GMEM_INVALID_HANDLE) {
    return E_INVALIDARG;
  }
  auto* s = new (std::nothrow) pl::shell::HGlobalStream(block, deleteOnRelease != FALSE, hGlobal ? ::GlobalSize(block) : 0);
  if (!s) {
    if (!hGlobal) ::GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  *stream = s;
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* hGlobal) {
  if (!hGlobal) return E_INVALIDARG;
  *hGlobal = nullptr;
  if (!stream) return E_INVALIDARG;
  return pl::shell::IsHGlobalStream(stream, hGlobal) ? S_OK : E_INVALIDARG;
}
