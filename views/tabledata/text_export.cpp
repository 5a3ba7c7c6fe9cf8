/*
 * Writes exported text to a temporary file beside the chosen one and puts it in place only at the
 * end. Open must succeed first; Write then converts text to bytes and gathers them in a buffer,
 * which Flush empties to disk whenever it is large enough. Commit flushes the rest, closes the
 * file and renames it over the target. The first write error is kept in a shared failure code that
 * later calls return until the next Open clears it.
 */
#include "views/tabledata/text_export.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "tableview/view/tvf_table_view.h"

namespace Pressora {

namespace {

constexpr size_t kFlushBytes = 1 << 20;  // written a MiB at a time
constexpr int kNameAttempts = 32;

HRESULT LastErrorResult() noexcept {
  // An error code of 0 would convert to S_OK, so it becomes E_FAIL and a failed call is not
  // reported as success.
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// The file-system name of a path (the same UTF-8 bytes the platform's file calls use).
bool NativeName(const std::wstring& path, std::string& out) {
  // The first call only measures. The length is passed explicitly, so no terminator is counted,
  // and an empty path gives 0 and fails.
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.c_str(), static_cast<int>(path.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out.assign(static_cast<size_t>(n), '\0');
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.c_str(), static_cast<int>(path.size()), out.data(),
                             n, nullptr, nullptr) == n;
}

// Replaces `target` by `source` in one step (the platform's move with replace-existing).
HRESULT ReplaceFileBy(const std::wstring& source, const std::wstring& target) {
  std::string from, to;
  if (!NativeName(source, from) || !NativeName(target, to)) return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
  std::error_code ec;
  std::filesystem::rename(std::filesystem::path(from), std::filesystem::path(to), ec);
  if (!ec) return S_OK;
  switch (ec.value()) {
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return E_ACCESSDENIED;
    case ENOSPC:
      return HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    default:
      return E_FAIL;
  }
}

// A name for the temporary file in the chosen file's folder: "~exp", 8 hex digits, ".tmp" (short,
// so that it fits wherever the chosen name fits).
std::wstring TemporaryName(const std::wstring& target, unsigned attempt) {
  static constinit std::atomic<unsigned> serial{0};
  // The odd multiplier maps different serials to different values, so two names made in the same
  // tick with the same attempt number still differ.
  const unsigned value = (GetTickCount() << 8) ^ (serial.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B1u) ^ attempt;
  static const WCHAR kHex[] = L"0123456789ABCDEF";
  const size_t slash = target.find_last_of(L'/');
  std::wstring name = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
  name += L"~exp";
  for (int shift = 28; shift >= 0; shift -= 4) name.push_back(kHex[(value >> shift) & 0xF]);
  name += L".tmp";
  return name;
}

}  // namespace

// The same bytes as the Table view window's CSV export.
std::string ToLatin1(std::wstring_view text) { return TableView::ToLatin1Bytes(text); }

TextExportFile::~TextExportFile() { Abandon(); }

HRESULT TextExportFile::Open(const WCHAR* path) {
  Abandon();
  failure_ = S_OK;
  if (!path || !*path) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  target_ = path;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::wstring name = TemporaryName(target_, static_cast<unsigned>(attempt));
    // CREATE_NEW refuses an existing name, so no other file is overwritten; only that collision
    // leads to another attempt.
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      file_ = h;
      temporary_ = std::move(name);
      return S_OK;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
  }
  return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
}

HRESULT TextExportFile::Write(std::wstring_view text) {
  if (FAILED(failure_)) return failure_;
  if (!IsOpen()) return E_UNEXPECTED;
  buffer_ += ToLatin1(text);
  // S_OK may mean only that the text is buffered; a disk error can surface in a later Write or in
  // Commit.
  return buffer_.size() >= kFlushBytes ? Flush() : S_OK;
}

HRESULT TextExportFile::Flush() {
  if (FAILED(failure_)) return failure_;
  size_t done = 0;
  while (done < buffer_.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(buffer_.size() - done, 1u << 30));
    DWORD written = 0;
    // A write may take fewer bytes than asked, so the loop goes on from there. Zero bytes counts
    // as failure, since the loop would otherwise never end.
    if (!WriteFile(file_, buffer_.data() + done, chunk, &written, nullptr) || written == 0) {
      failure_ = LastErrorResult();
      if (SUCCEEDED(failure_)) failure_ = E_FAIL;
      return failure_;
    }
    done += written;
  }
  buffer_.clear();
  return S_OK;
}

HRESULT TextExportFile::Commit() {
  if (!IsOpen()) return FAILED(failure_) ? failure_ : E_UNEXPECTED;
  HRESULT hr = Flush();
  HANDLE h = file_;
  // Cleared before closing, so that a later Abandon, also from the destructor, finds nothing open.
  file_ = INVALID_HANDLE_VALUE;
  // A close error counts only if the flush succeeded, which keeps the earlier cause.
  if (!CloseHandle(h) && SUCCEEDED(hr)) hr = LastErrorResult();
  if (SUCCEEDED(hr)) hr = ReplaceFileBy(temporary_, target_);
  if (FAILED(hr)) {
    DeleteFileW(temporary_.c_str());
    failure_ = hr;
  }
  temporary_.clear();
  buffer_.clear();
  return hr;
}

void TextExportFile::Abandon() noexcept {
  // The failure code is left as it is, so a Write after this still reports an earlier error.
  if (!IsOpen()) return;
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  DeleteFileW(temporary_.c_str());
  temporary_.clear();
  buffer_.clear();
}

}  // namespace Pressora
