// Feeds arbitrary bytes to the platform's text decoders and checks what must always hold:
//   - UTF-8 input: the lenient result holds only Unicode scalar values; the strict conversion
//     succeeds exactly when re-encoding gives the input back; the lenient result re-encodes to
//     valid UTF-8 that decodes to itself.
//   - 1252: every byte string survives the round trip through WCHAR text.
//   - UTF-16 bytes: decoding and encoding again gives the same bytes (the codec is lossless).
//   - WCHAR text (4-byte groups): encoding to UTF-8 gives valid UTF-8; the UTF-16 codec gives the
//     text back when it holds no adjacent high + low surrogate pair.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pl/kernel.h"
#include "pl/utf16.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::wstring ToWide(UINT cp, DWORD flags, const char* p, int n, bool& ok) {
  int size = MultiByteToWideChar(cp, flags, p, n, nullptr, 0);
  ok = size > 0;
  if (!ok) return {};
  std::wstring w(static_cast<size_t>(size), L'\0');
  Check(MultiByteToWideChar(cp, flags, p, n, w.data(), size) == size);
  return w;
}

std::string ToBytes(UINT cp, DWORD flags, const std::wstring& w, bool& ok) {
  int size = WideCharToMultiByte(cp, flags, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  ok = size > 0;
  if (!ok) return {};
  std::string s(static_cast<size_t>(size), '\0');
  Check(WideCharToMultiByte(cp, flags, w.data(), static_cast<int>(w.size()), s.data(), size, nullptr, nullptr) == size);
  return s;
}

bool IsScalar(wchar_t w) {
  uint32_t u = static_cast<uint32_t>(w);
  return u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF);
}

void Utf8(const char* p, int n) {
  bool ok = false;
  std::wstring lenient = ToWide(CP_UTF8, 0, p, n, ok);
  Check(ok && lenient.size() <= static_cast<size_t>(n));
  for (wchar_t w : lenient) Check(IsScalar(w));

  std::wstring strict = ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, p, n, ok);
  if (ok) {
    Check(strict == lenient);
    std::string back = ToBytes(CP_UTF8, WC_ERR_INVALID_CHARS, strict, ok);
    Check(ok && back == std::string(p, static_cast<size_t>(n)));
  } else {
    Check(GetLastError() == ERROR_NO_UNICODE_TRANSLATION);
  }
  std::string again = ToBytes(CP_UTF8, WC_ERR_INVALID_CHARS, lenient, ok);
  Check(ok);
  std::wstring twice = ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, again.data(), static_cast<int>(again.size()), ok);
  Check(ok && twice == lenient);
}

void Ansi(const char* p, int n) {
  bool ok = false;
  std::wstring wide = ToWide(CP_ACP, MB_ERR_INVALID_CHARS, p, n, ok);
  Check(ok && wide.size() == static_cast<size_t>(n));
  std::string back = ToBytes(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, ok);
  Check(ok && back == std::string(p, static_cast<size_t>(n)));
}

void Utf16Bytes(const uint8_t* p, size_t n) {
  std::wstring text;
  bool decoded = pl::utf16::DecodeLE(p, n, text);
  Check(decoded == (n % 2 == 0));
  if (!decoded) return;
  Check(pl::utf16::EncodedLength(text) * 2 == n);
  std::vector<uint8_t> back = pl::utf16::EncodeLE(text);
  Check(back.size() == n && (n == 0 || std::memcmp(back.data(), p, n) == 0));
}

void WideText(const uint8_t* p, size_t n) {
  std::wstring text;
  for (size_t i = 0; i + 4 <= n; i += 4) {
    uint32_t u;
    std::memcpy(&u, p + i, 4);
    text += static_cast<wchar_t>(u);
  }
  if (text.empty()) return;
  bool ok = false;
  std::string utf8 = ToBytes(CP_UTF8, 0, text, ok);
  Check(ok);
  ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), ok);
  Check(ok);

  bool adjacentPair = false;
  bool outOfRange = false;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t u = static_cast<uint32_t>(text[i]);
    if (u > 0x10FFFF) outOfRange = true;
    if (i + 1 < text.size() && pl::utf16::IsHighSurrogate(u) &&
        pl::utf16::IsLowSurrogate(static_cast<uint32_t>(text[i + 1])))
      adjacentPair = true;
  }
  std::u16string units = pl::utf16::Encode(text);
  Check(units.size() == pl::utf16::EncodedLength(text));
  if (!adjacentPair && !outOfRange) Check(pl::utf16::Decode(units) == text);
  // Whatever the text, its UTF-16 form is stable.
  Check(pl::utf16::Encode(pl::utf16::Decode(units)) == units);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 20) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  int n = static_cast<int>(size);
  Utf8(p, n);
  Ansi(p, n);
  Utf16Bytes(data, size);
  WideText(data, size);
  return 0;
}
