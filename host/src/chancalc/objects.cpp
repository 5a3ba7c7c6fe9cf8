/*
 * Moves texts, time ranges and saved calculations between host memory and COM callers. Load and
 * Save of CalcPersistence carry whole byte arrays between a stream and the table, and leave the
 * content to the table; once Orphan has cut the link, both answer E_UNEXPECTED.
 */
#include "chancalc/objects.h"

#include <cstring>
#include <limits>

#include "chancalc/table.h"

namespace quellmar::chancalc {

HRESULT HostTextAccessor::GetText(IORVString** text) noexcept {
  if (!text) return E_POINTER;
  try {
    *text = NewHostString(text_);
  } catch (...) {
    *text = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT HostTextAccessor::SetText(IORVString* text) noexcept {
  if (!text) return E_POINTER;
  try {
    text_ = ReadString(text);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT HostTimeRange::GetRange(LONG* start, LONG* end) noexcept {
  if (!start || !end) return E_POINTER;
  *start = start_;
  *end = end_;
  return S_OK;
}

HRESULT CalcPersistence::GetClassID(CLSID* id) noexcept {
  if (!id) return E_POINTER;
  *id = kCalculatedChannelsStream;
  return S_OK;
}

HRESULT CalcPersistence::IsDirty() noexcept { return table_ && table_->dirty() ? S_OK : S_FALSE; }

HRESULT CalcPersistence::Load(LPSTREAM stream) noexcept {
  if (!stream) return E_POINTER;
  if (!table_) return E_UNEXPECTED;
  try {
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    for (;;) {
      ULONG n = 0;
      HRESULT hr = stream->Read(block, sizeof block, &n);
      if (FAILED(hr)) return hr;
      bytes.insert(bytes.end(), block, block + n);
      // A short read is taken as the end, so the stream must fill the block while data remains.
      // 5000 bytes take two reads, 4096 and 904; exactly 4096 take a second read that returns 0.
      if (n < sizeof block) break;
    }
    return table_->Load(bytes);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CalcPersistence::Save(LPSTREAM stream, BOOL clearDirty) noexcept {
  if (!stream) return E_POINTER;
  if (!table_) return E_UNEXPECTED;
  try {
    std::vector<uint8_t> bytes;
    HRESULT hr = table_->Save(&bytes);
    if (FAILED(hr)) return hr;
    size_t done = 0;
    // Write may take fewer bytes than offered, so the loop resumes at `done`. A successful write
    // of 0 bytes counts as a full medium, since the loop would otherwise never end.
    while (done < bytes.size()) {
      const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, std::numeric_limits<ULONG>::max()));
      ULONG written = 0;
      hr = stream->Write(bytes.data() + done, chunk, &written);
      if (FAILED(hr)) return hr;
      if (written == 0) return STG_E_MEDIUMFULL;
      done += written;
    }
    // Cleared after the last byte is written, so a failed save leaves the table dirty.
    if (clearDirty) table_->clear_dirty();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CalcPersistence::GetSizeMax(ULARGE_INTEGER* size) noexcept {
  if (!size) return E_POINTER;
  return E_NOTIMPL;
}

}  // namespace quellmar::chancalc
