// Streams over memory: SHCreateMemStream (a private byte vector). Seeking before the start
// fails with STG_E_INVALIDFUNCTION; seeking past the end is allowed and a write there fills
// the gap with zeros; reading at or past the end reads nothing and answers S_FALSE when fewer
// bytes than asked were read.
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "memstream.h"
#include "pl/shlwapi.h"

namespace pl::shell {

MemoryStreamBase::~MemoryStreamBase() = default;

// The three interfaces share one pointer, so a caller asking for any of them gets the same
// IStream. The reference is added before returning because the caller has to release what it gets;
// an unknown interface sets the result to null.
HRESULT MemoryStreamBase::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG MemoryStreamBase::AddRef() noexcept { return ++refs_; }

ULONG MemoryStreamBase::Release() noexcept {
  // The count is kept in a local because the object, refs_ included, is gone after the delete and
  // the result still has to be returned.
  ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT MemoryStreamBase::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept {
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  uint64_t size = Size();
  // With size 10, position 8 and cb 4 this gives 2: two bytes are copied, the position becomes 10
  // and the answer is S_FALSE. The comparison comes first because a position past the end would
  // make the unsigned subtraction wrap round.
  uint64_t n = position_ < size ? std::min<uint64_t>(cb, size - position_) : 0;
  if (n) std::memcpy(pv, Data() + position_, static_cast<size_t>(n));
  position_ += n;
  if (pcbRead) *pcbRead = static_cast<ULONG>(n);
  return n < cb ? S_FALSE : S_OK;
}

HRESULT MemoryStreamBase::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  if (cb == 0) return S_OK;
  uint64_t end = position_ + cb;
  // The store grows before Data() is asked for, since growing may move the bytes. If Resize
  // refuses, neither the position nor the contents have changed.
  if (end > Size() && !Resize(end)) return STG_E_MEDIUMFULL;
  std::memcpy(Data() + position_, pv, cb);
  position_ = end;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT MemoryStreamBase::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) noexcept {
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(Size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  int64_t to = base + move.QuadPart;
  // A move that lands before the start is refused before position_ is assigned, so a failed seek
  // leaves the stream where it was.
  if (to < 0 || (move.QuadPart > 0 && to < base)) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(to);
  if (newPosition) newPosition->QuadPart = position_;
  return S_OK;
}

HRESULT MemoryStreamBase::SetSize(ULARGE_INTEGER size) noexcept {
  // The position stays put even when the stream shrinks below it; Read then finds nothing until a
  // seek goes back or a write extends the store.
  return Resize(size.QuadPart) ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT MemoryStreamBase::CopyTo(IStream* to, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                 ULARGE_INTEGER* pcbWritten) noexcept {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!to) return STG_E_INVALIDPOINTER;
  uint64_t size = Size();
  uint64_t n = position_ < size ? std::min<uint64_t>(cb.QuadPart, size - position_) : 0;
  uint64_t written = 0;
  while (written < n) {
    // Write takes a 32-bit count, so a long copy goes in pieces of at most 1 GiB: 2.5 GiB takes
    // three calls. Data() is fetched anew for each piece.
    ULONG chunk = static_cast<ULONG>(std::min<uint64_t>(n - written, 1u << 30));
    ULONG w = 0;
    HRESULT hr = to->Write(Data() + position_ + written, chunk, &w);
    written += w;
    if (FAILED(hr)) {
      // On failure the position advances only by what the target reported as written, and both
      // counts report the same number.
      position_ += written;
      if (pcbRead) pcbRead->QuadPart = written;
      if (pcbWritten) pcbWritten->QuadPart = written;
      return hr;
    }
    // A short write that still reports success ends the copy, which otherwise might loop without
    // progress; the caller sees the shortfall in the counts.
    if (w < chunk) break;
  }
  position_ += written;
  if (pcbRead) pcbRead->QuadPart = written;
  if (pcbWritten) pcbWritten->QuadPart = written;
  return S_OK;
}

HRESULT MemoryStreamBase::Commit(DWORD) noexcept { return S_OK; }
HRESULT MemoryStreamBase::Revert() noexcept { return S_OK; }
HRESULT MemoryStreamBase::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept { return STG_E_INVALIDFUNCTION; }
HRESULT MemoryStreamBase::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept { return STG_E_INVALIDFUNCTION; }

HRESULT MemoryStreamBase::Stat(STATSTG* stat, DWORD) noexcept {
  if (!stat) return STG_E_INVALIDPOINTER;
  // Clearing the structure leaves the name pointer null, so the caller has no name to free
  // whatever the flags ask for.
  std::memset(stat, 0, sizeof *stat);
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = Size();
  stat->grfMode = STGM_READWRITE;
  return S_OK;
}

namespace {

class VectorStream final : public MemoryStreamBase {
 public:
  std::vector<uint8_t> bytes;

  HRESULT Clone(IStream** out) noexcept override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    auto* c = new (std::nothrow) VectorStream;
    if (!c) return E_OUTOFMEMORY;
    try {
      // The clone gets its own copy of the bytes, so later writes to one stream do not show in the
      // other. The copy can throw, which must not leave a noexcept method.
      c->bytes = bytes;
    } catch (...) {
      delete c;
      return E_OUTOFMEMORY;
    }
    c->position_ = position_;
    *out = c;
    return S_OK;
  }

 protected:
  uint8_t* Data() noexcept override { return bytes.data(); }
  uint64_t Size() const noexcept override { return bytes.size(); }
  bool Resize(uint64_t size) noexcept override {
    if (size > (uint64_t{1} << 32)) return false;
    try {
      // New bytes are zero, which is what fills the gap after a seek past the end: with 4 bytes
      // held, a 2-byte write at position 10 resizes to 12 and bytes 4 to 9 read as zeros.
      bytes.resize(static_cast<size_t>(size));
    } catch (...) {
      return false;
    }
    return true;
  }
};

}  // namespace
}  // namespace pl::shell

IStream* SHCreateMemStream(const BYTE* init, UINT cbInit) {
  auto* s = new (std::nothrow) pl::shell::VectorStream;
  if (!s) return nullptr;
  if (init && cbInit) {
    try {
      s->bytes.assign(init, init + cbInit);
    } catch (...) {
      delete s;
      return nullptr;
    }
  }
  // The new object already counts one reference, which passes to the caller. A null or empty init
  // gives an empty stream rather than a failure.
  return s;
}
