#pragma once
// Shared inside the kernel area only.
#include <memory>
#include <string>
#include <string_view>

#include "pl/kernel.h"

namespace pl::kernel {

// ---- Handle table -----------------------------------------------------------------------------
// Every kernel handle names an object of one kind. Values are (generation << 26) | (slot << 2):
// a closed slot gets a new generation and goes to the back of the free queue, so a value is not
// handed out again soon and a stale value is recognised as such.
enum class Kind { File, Find };

class Object {
 public:
  explicit Object(Kind kind) : kind_(kind) {}
  virtual ~Object();
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

HANDLE AddHandle(std::shared_ptr<Object> object);
// The object of a live handle of that kind, or null (last error ERROR_INVALID_HANDLE).
std::shared_ptr<Object> LookupHandle(HANDLE handle, Kind kind);
// Removes a live handle of that kind; false (ERROR_INVALID_HANDLE) when it is not one.
bool RemoveHandle(HANDLE handle, Kind kind);

template <class T>
std::shared_ptr<T> Lookup(HANDLE handle, Kind kind) {
  return std::static_pointer_cast<T>(LookupHandle(handle, kind));
}

// ---- Errors -----------------------------------------------------------------------------------
DWORD ErrorFromErrno(int err);
// SetLastError(ErrorFromErrno(errno)) and returns FALSE.
BOOL FailErrno();
inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// ---- Text -------------------------------------------------------------------------------------
// WCHAR text to UTF-8 for the file system and back. A unit that is not a Unicode scalar value
// (a surrogate, above U+10FFFF) cannot name a file: ToUtf8 returns false. FromUtf8 turns
// invalid bytes into U+FFFD.
bool ToUtf8(std::wstring_view text, std::string& out);
std::wstring FromUtf8(std::string_view bytes);
// The UTF-8 decoder of MultiByteToWideChar: appends the code points of `bytes` to `out`; each
// maximal invalid subpart becomes U+FFFD. Returns false when anything was invalid.
bool DecodeUtf8(const unsigned char* bytes, size_t size, std::wstring& out);
// The UTF-8 encoder of WideCharToMultiByte: an adjacent high + low surrogate pair is one code
// point; a lone surrogate or a unit above U+10FFFF becomes U+FFFD. Returns false when anything
// had to be replaced.
bool EncodeUtf8(const wchar_t* text, size_t size, std::string& out);
// Copies `text` into a caller's buffer the way the platform's path functions do: when it fits
// with its terminator, writes it and returns its length; otherwise returns the size needed,
// terminator included.
DWORD CopyOut(std::wstring_view text, LPWSTR buffer, DWORD size);

// ASCII case folding (names of system libraries, wildcards).
wchar_t AsciiLower(wchar_t c);
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);

// ---- Time -------------------------------------------------------------------------------------
// 100-ns intervals since 1601-01-01 UTC of a Unix time in nanoseconds.
constexpr int64_t kUnixEpochAsFileTime = 116444736000000000LL;
FILETIME ToFileTime(uint64_t value);
uint64_t FromFileTime(const FILETIME& ft);
// Current offset of local time in minutes: UTC = local + bias.
LONG CurrentBiasMinutes();

}  // namespace pl::kernel
