/*
 * Implements the COM stream over one element of the compound file. The data calls run inside
 * Guarded, which turns exceptions into HRESULTs, and under the allocator's mutex, and hand the
 * work to the ElementStream in core_. A stream keeps its storage alive through one reference, and
 * the core relies on that storage's allocator, so the order of teardown matters. Mapping and the
 * lock bytes queries go to the store instead, and answer S_FALSE when it cannot serve them.
 */
#include "foundation/storage/orv_stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "foundation/xorv.h"

namespace ORV::Storage {

// Zeroing the whole structure first gives a sub-storage a cbSize of 0 and leaves pwcsName null
// when the name is not wanted or could not be allocated. The caller frees the name with
// CoTaskMemFree.
HRESULT ElementStat(const Element& e, STATSTG* st, DWORD flags, bool nameMayFail) {
  std::memset(st, 0, sizeof *st);
  if ((flags & STATFLAG_NONAME) == 0) {
    const std::wstring name = DecodeName(e.name);
    auto* block = static_cast<LPOLESTR>(CoTaskMemAlloc(kNameUnits * sizeof(WCHAR)));
    if (!block) {
      if (!nameMayFail) return STG_E_INSUFFICIENTMEMORY;
    } else {
      // One unit is kept for the terminator, so a name is cut to kNameUnits - 1 units at most.
      const size_t n = std::min<size_t>(name.size(), kNameUnits - 1);
      std::copy_n(name.data(), n, block);
      block[n] = 0;
      st->pwcsName = block;
    }
  }
  st->type = e.type;
  if (e.type == kTypeStream) st->cbSize.QuadPart = static_cast<ULONGLONG>(e.size);
  st->grfMode = e.mode;
  st->clsid = e.classId;
  return S_OK;
}

namespace {

// Runs an operation at the interface: no exception leaves it.
template <class F>
HRESULT Guarded(F&& f) noexcept {
  try {
    return f();
  } catch (const XORV& x) {
    // An XORV that carries a success code must not reach the caller as success, so it becomes
    // E_FAIL.
    return FAILED(x.Code()) ? x.Code() : E_FAIL;
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

ORVStream::ORVStream(IStorage* owner, ElementStream core, LockBytesStore* store)
    : owner_(owner), core_(std::move(core)), store_(store) {
  // The store gets no reference of its own: this reference on the storage keeps the file open, and
  // the store with it.
  owner_->AddRef();
}

ORVStream::~ORVStream() {
  // The core goes first, because the Release below may be the last one on the storage and take the
  // allocator with it.
  core_.reset();
  owner_->Release();
}

void ORVStream::DeleteThis() noexcept { delete this; }

HRESULT ORVStream::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  if (riid == iid_of_v<IUnknown> || riid == iid_of_v<IStream> || riid == iid_of_v<IORVStream>) {
    *ppv = static_cast<IORVStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG ORVStream::AddRef() noexcept { return ++refs_; }

ULONG ORVStream::Release() noexcept {
  // The count is kept in a local because the object no longer exists once DeleteThis returns.
  const ULONG n = --refs_;
  if (n == 0) DeleteThis();
  return n;
}

HRESULT ORVStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept {
  // Cleared before any check, so a call that fails early still reports 0 bytes. A null buffer is
  // accepted only when cb is 0.
  if (pcbRead) *pcbRead = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  return Guarded([&] {
    // Taken inside the guarded function, so that an exception from the lock itself is also turned
    // into a result.
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    return core_->Read(pv, cb, pcbRead);
  });
}

HRESULT ORVStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept {
  if (pcbWritten) *pcbWritten = 0;
  if (!pv && cb) return STG_E_INVALIDPOINTER;
  return Guarded([&] {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    return core_->Write(pv, cb, pcbWritten);
  });
}

HRESULT ORVStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept {
  return Guarded([&] {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    uint64_t position = 0;
    const HRESULT hr = core_->Seek(dlibMove.QuadPart, dwOrigin, &position);
    // Stored even when the seek fails; the value is then 0 unless the core has set another.
    if (plibNewPosition) plibNewPosition->QuadPart = position;
    return hr;
  });
}

HRESULT ORVStream::SetSize(ULARGE_INTEGER libNewSize) noexcept {
  return Guarded([&] {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    return core_->SetSize(libNewSize.QuadPart);
  });
}

HRESULT ORVStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                          ULARGE_INTEGER* pcbWritten) noexcept {
  if (pcbRead) pcbRead->QuadPart = 0;
  if (pcbWritten) pcbWritten->QuadPart = 0;
  if (!pstm) return STG_E_INVALIDPOINTER;
  return Guarded([&] {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    const ULONG clusterSize = core_->Allocator().ClusterSize();
    std::vector<uint8_t> buffer(clusterSize);
    // cb may exceed what is left in the stream: the loop ends at the first read that returns 0
    // bytes, and the result is then that read's.
    uint64_t remaining = cb.QuadPart;
    uint64_t totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    while (remaining > 0) {
      const ULONG want = static_cast<ULONG>(std::min<uint64_t>(remaining, clusterSize));
      ULONG read = 0;
      // Read locks the same mutex again, which works only because it is recursive.
      hr = Read(buffer.data(), want, &read);
      totalRead += read;
      if (FAILED(hr) || read == 0) break;
      ULONG written = 0;
      hr = pstm->Write(buffer.data(), read, &written);
      totalWritten += written;
      if (FAILED(hr) || written == 0) break;
      remaining -= read;
    }
    // The totals are stored after a failure too, so the caller learns how far the copy came.
    if (pcbRead) pcbRead->QuadPart = totalRead;
    if (pcbWritten) pcbWritten->QuadPart = totalWritten;
    return hr;
  });
}

// Nothing is flushed here; the commit belongs to the storage.
HRESULT ORVStream::Commit(DWORD) noexcept { return S_OK; }
HRESULT ORVStream::Revert() noexcept { return E_NOTIMPL; }
HRESULT ORVStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept { return E_NOTIMPL; }
HRESULT ORVStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept { return E_NOTIMPL; }

HRESULT ORVStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  return Guarded([&] {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    return ElementStat(*core_->GetElement(), pstatstg, grfStatFlag, false);
  });
}

HRESULT ORVStream::Clone(IStream** ppstm) noexcept {
  if (!ppstm) return STG_E_INVALIDPOINTER;
  *ppstm = nullptr;
  return Guarded([&] {
    // The lock keeps the core still while it is copied. The clone takes its own reference on
    // owner_, so it may outlive this stream.
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    *ppstm = new ORVStream(owner_, *core_, store_);
    return S_OK;
  });
}

HRESULT ORVStream::MapRange(ULARGE_INTEGER offset, ULARGE_INTEGER length, void** pointer) noexcept {
  if (!pointer) return E_POINTER;
  *pointer = nullptr;
  return Guarded([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(Mutex());
    IORVLockBytes* extension = store_ ? store_->Extension() : nullptr;
    const Element& e = *core_->GetElement();
    const StorageAllocator& a = core_->Allocator();
    // Only a range within one cluster lies contiguously in the file.
    const uint64_t begin = offset.QuadPart;
    const uint64_t size = static_cast<uint64_t>(e.size);
    // Comparing length with size - begin cannot overflow, as begin + length could. With a shift of
    // 15, offset 40000 and length 100 stay in cluster 1 (40000 and 40099), while offset 32700 and
    // length 100 run from cluster 0 into cluster 1 and give S_FALSE.
    if (!extension || e.removed || length.QuadPart == 0 || begin >= size || length.QuadPart > size - begin ||
        (begin >> a.Shift()) != ((begin + length.QuadPart - 1) >> a.Shift()))
      return S_FALSE;
    uint32_t c = e.firstCluster;
    // Clusters of an element need not be adjacent, so the chain is followed from the first one;
    // the checks above keep the index inside the element.
    for (uint64_t i = begin >> a.Shift(); i > 0; --i) c = a.NextOf(c);
    ULARGE_INTEGER at;
    at.QuadPart = a.ClusterOffset(c) + (begin & a.InClusterMask());
    void* mapped = nullptr;
    if (!extension->MapRange(at, length, &mapped) || !mapped) return S_FALSE;
    *pointer = mapped;
    return S_OK;
  });
}

HRESULT ORVStream::GetLockBytesValue(DWORD* value) noexcept {
  if (!value) return E_POINTER;
  *value = 0;
  IORVLockBytes* extension = store_ ? store_->Extension() : nullptr;
  if (!extension) return S_FALSE;
  return extension->GetValue(value);
}

HRESULT ORVStream::GetLockBytes(ILockBytes** lockBytes) noexcept {
  if (!lockBytes) return E_POINTER;
  *lockBytes = nullptr;
  if (!store_ || !store_->LockBytes()) return S_FALSE;
  *lockBytes = store_->LockBytes();
  (*lockBytes)->AddRef();
  return S_OK;
}

}  // namespace ORV::Storage
