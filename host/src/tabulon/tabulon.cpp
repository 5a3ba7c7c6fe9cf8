/*
 * Guards one worksheet with a mutex and serves it as single cells over COM, as a byte stream for
 * the document store and as delimited text files. The lock covers the sheet, the dirty flag, the
 * load error and the hook, but is let go before a stream, a file or the hook is used. Cell writes,
 * loads and InitNew end in Changed(), which tells the hook.
 */
#include "tabulon/tabulon.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <vector>

namespace quellmar::tabulon {

HRESULT Tabulon::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown* p = nullptr;
  // Both bases carry an IUnknown of their own. IID_IUnknown is answered through IKymarTabulon
  // whichever base was asked, because COM compares these pointers to tell whether two interfaces
  // belong to one object.
  if (iid == IID_IUnknown || iid == iid_of<IKymarTabulon>::value)
    p = static_cast<IKymarTabulon*>(this);
  else if (iid == IID_IPersist || iid == iid_of<IPersistStreamInit>::value)
    p = static_cast<IPersistStreamInit*>(this);
  if (!p) return E_NOINTERFACE;
  p->AddRef();
  *out = p;
  return S_OK;
}

HRESULT Tabulon::GetCellText(LONG, LONG, LONG row, LONG column, IORVString** text) noexcept {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!Sheet::InSheet(row, column)) return E_INVALIDARG;
  std::wstring value;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A cell the sheet does not hold leaves value empty; it has no error code of its own.
    if (auto c = sheet_.Get(row, column)) value = std::move(c->text);
  }
  try {
    *text = NewHostString(value);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return *text ? S_OK : E_OUTOFMEMORY;
}

HRESULT Tabulon::SetCellText(LONG, LONG, LONG row, LONG column, IORVString* text, VARIANT_BOOL asValue) noexcept {
  if (!Sheet::InSheet(row, column)) return E_INVALIDARG;
  try {
    // A null text counts as an empty one, and any nonzero asValue counts as true, not just
    // VARIANT_TRUE.
    return Write(row, column, text ? ReadString(text) : std::wstring(), asValue != VARIANT_FALSE) ? S_OK : E_INVALIDARG;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

bool Tabulon::Write(LONG row, LONG column, const std::wstring& text, bool asValue) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Emptying a cell that is not there changes nothing, so neither the dirty flag nor the hook is
    // touched. The answer still tells a place in the sheet from one outside it.
    if (text.empty() && !sheet_.Has(row, column)) return Sheet::InSheet(row, column);
    if (!sheet_.Set(row, column, text, asValue)) return false;
    dirty_ = true;
  }
  // Changed() takes the same mutex, which is not recursive, so calling it inside the block above
  // would deadlock.
  Changed();
  return true;
}

void Tabulon::SetChangeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  change_hook_ = std::move(hook);
}

void Tabulon::Changed() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The hook runs from a copy with the lock free, so it can call Snapshot() or even
    // SetChangeHook() without deadlock.
    hook = change_hook_;
  }
  if (hook) hook();
}

Sheet Tabulon::Snapshot() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sheet_;
}

Range Tabulon::UsedRange() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sheet_.UsedRange();
}

wchar_t SeparatorFor(const std::string& path) {
  std::string lower = path;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto ends = [&](const char* ext) {
    const std::string e = ext;
    // The size check comes first because size_t would wrap: for the path "a" and ".tsv", 1 - 4 is
    // a huge offset.
    return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
  };
  // "Data.TSV" is lowered first and gets a tab; "data.csv" and a path without an extension get a
  // comma.
  return ends(".tsv") || ends(".txt") ? L'\t' : L',';
}

bool Tabulon::SaveAs(const std::string& path, std::string* error) {
  // The text is made from the sheet as it is (no copy of its cells), then written.
  std::string text;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    text = DelimitedText(sheet_, SeparatorFor(path));
  }
  return SaveText(text, path, error);
}

std::string Tabulon::load_error() {
  std::lock_guard<std::mutex> lock(mutex_);
  return load_error_;
}

HRESULT Tabulon::GetClassID(CLSID* id) noexcept {
  if (!id) return E_POINTER;
  *id = kTabulonStream;
  return S_OK;
}

HRESULT Tabulon::IsDirty() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // S_FALSE is a success code too, so callers must compare with S_OK instead of using SUCCEEDED.
  return dirty_ ? S_OK : S_FALSE;
}

HRESULT Tabulon::Load(LPSTREAM stream) noexcept {
  if (!stream) return E_POINTER;
  try {
    std::vector<uint8_t> bytes;
    uint8_t block[4096];
    for (;;) {
      ULONG n = 0;
      HRESULT hr = stream->Read(block, sizeof block, &n);
      if (FAILED(hr)) return hr;
      bytes.insert(bytes.end(), block, block + n);
      // A short block ends the reading: 10000 bytes come as 4096, 4096 and 1808, while 8192 bytes
      // need a third read that returns 0.
      if (n < sizeof block) break;
    }
    Sheet loaded;
    std::string error;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Decoding goes into a separate sheet, so a refused stream leaves the present cells and
      // dirty flag alone and only records the reason.
      if (!DecodeSheet(bytes.data(), bytes.size(), &loaded, &error)) {
        load_error_ = error;
        return STG_E_READFAULT;
      }
      sheet_ = std::move(loaded);
      load_error_.clear();
      dirty_ = false;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  Changed();
  return S_OK;
}

HRESULT Tabulon::Save(LPSTREAM stream, BOOL clearDirty) noexcept {
  if (!stream) return E_POINTER;
  try {
    std::vector<uint8_t> bytes;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bytes = EncodeSheet(sheet_);
    }
    size_t done = 0;
    while (done < bytes.size()) {
      const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size() - done, std::numeric_limits<ULONG>::max()));
      ULONG written = 0;
      HRESULT hr = stream->Write(bytes.data() + done, chunk, &written);
      if (FAILED(hr)) return hr;
      // A stream may take part of a chunk, and the loop goes on from there. One that reports
      // success but takes nothing would keep it running forever.
      if (written == 0) return STG_E_WRITEFAULT;
      done += written;
    }
    // Reached only once the stream has taken all the bytes, so a failed save leaves the dirty flag
    // as it was.
    if (clearDirty) {
      std::lock_guard<std::mutex> lock(mutex_);
      dirty_ = false;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT Tabulon::GetSizeMax(ULARGE_INTEGER* size) noexcept {
  if (!size) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // The size comes from a full encoding, so each call costs as much as the encoding in Save.
  size->QuadPart = EncodeSheet(sheet_).size();
  return S_OK;
}

HRESULT Tabulon::InitNew() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    sheet_.Clear();
    dirty_ = false;
  }
  Changed();
  return S_OK;
}

}  // namespace quellmar::tabulon
