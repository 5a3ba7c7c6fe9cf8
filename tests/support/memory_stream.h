/*
 * Code that reads or writes an IStream can run against a byte vector here, with failures switched
 * on per kind of call. Read, Write and Seek share one position over data_, and each counts its
 * call before any check, so refused calls are counted too. The access bits of mode_ decide whether
 * reading and writing are allowed, and Stat reports the same mode. Tests may set or inspect the
 * public fields directly between calls.
 */
#pragma once
// A structured-storage stream over memory for the tests and fuzz targets of the binary
// streams, with the access mode it reports, switches to make its calls fail, and call counts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <windows.h>

namespace testing_support {

class MemoryStream final : public IStream {
 public:
  explicit MemoryStream(std::vector<uint8_t> data = {}, DWORD mode = STGM_READWRITE)
      : data_(std::move(data)), mode_(mode) {}

  std::vector<uint8_t> data_;
  uint64_t position_ = 0;
  DWORD mode_;
  bool failStat_ = false;
  bool failReads_ = false;
  bool failWrites_ = false;
  bool failSeeks_ = false;
  int reads_ = 0;
  int writes_ = 0;
  int seeks_ = 0;
  // Starts at 1 for the creator's own reference, so balanced use ends at 1 again.
  LONG refs_ = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs_); }
  // The stream lives on the test's stack: the count only tells whether references balance.
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs_); }

  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override {
    ++reads_;
    if (pcbRead) *pcbRead = 0;
    // The low two bits of the mode hold the access kind, so sharing and other flags don't matter
    // here.
    if (failReads_ || (mode_ & 3) == STGM_WRITE) return STG_E_ACCESSDENIED;
    // A short read still succeeds: with 10 bytes, position 8 and cb 4, n is 2. At or past the end
    // it is 0.
    const uint64_t n = position_ < data_.size() ? std::min<uint64_t>(cb, data_.size() - position_) : 0;
    if (n) std::memcpy(pv, data_.data() + position_, n);
    position_ += n;
    if (pcbRead) *pcbRead = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override {
    ++writes_;
    if (pcbWritten) *pcbWritten = 0;
    if (failWrites_ || (mode_ & 3) == STGM_READ) return STG_E_ACCESSDENIED;
    // Writing past the end grows the data and zero-fills the gap: 4 bytes, position 6 and cb 2
    // give 8 bytes, with bytes 4 and 5 zero.
    if (data_.size() < position_ + cb) data_.resize(position_ + cb);
    std::memcpy(data_.data() + position_, pv, cb);
    position_ += cb;
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) noexcept override {
    ++seeks_;
    if (failSeeks_) return STG_E_INVALIDFUNCTION;
    int64_t base = origin == STREAM_SEEK_SET ? 0
                   : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                                               : static_cast<int64_t>(data_.size());
    const int64_t target = base + move.QuadPart;
    // An unknown origin took the end as its base above and is refused here. A target before the
    // start fails and leaves the position as it was, while one past the end is allowed.
    if (origin > STREAM_SEEK_END || target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<uint64_t>(target);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) noexcept override {
    // Added bytes are zero. The position stays put, even if it now lies past the end.
    data_.resize(size.QuadPart);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override {
    return E_NOTIMPL;
  }
  // Writes go straight into data_, so there is nothing to commit, and Revert undoes nothing.
  HRESULT STDMETHODCALLTYPE Commit(DWORD) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) noexcept override {
    if (failStat_) return STG_E_ACCESSDENIED;
    // Zeroing leaves the name pointer null whatever the flag asks for, so the caller has no string
    // to free.
    std::memset(stat, 0, sizeof(*stat));
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = data_.size();
    stat->grfMode = mode_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) noexcept override {
    *out = nullptr;
    return E_NOTIMPL;
  }
};

}  // namespace testing_support
