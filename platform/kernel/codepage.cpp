// Code page conversions: Windows-1252 (the ANSI code page) and UTF-8.
#include <climits>
#include <cstring>
#include <string>

#include "kernel_internal.h"

namespace pl::kernel {

namespace {

// Converts text between wide strings and bytes in Windows-1252 or UTF-8, for the kernel layer and
// for the Win32 conversion calls. Each Win32 call checks its arguments, converts the complete
// input into a temporary string and hands that to Deliver, which applies the size-query and
// short-buffer rules. The UTF-8 coders append to the caller's string and carry on after malformed
// input, writing U+FFFD for it and returning false, so their caller decides whether that is an
// error. Decoding puts each code point into one wchar_t, while encoding also accepts surrogate
// pairs.
constexpr uint32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80 to 0x9F; the five bytes the code page leaves unassigned map to the C1
// control of the same value, as the platform's table does.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// Closest 1252 letter of each Latin Extended-A character U+0100..U+017F (0: none, or the
// character has a byte of its own).
constexpr char kLatinExtA[129] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi\0\0JjKk\0LlLlLlLlLlNnNnNn\0\0\0OoOoOo\0\0RrRrRrSsSsSs\0\0TtTtTtUuUuUuUuUuUuWwYy\0ZzZz\0\0\0";

// wchar_t can be signed; as unsigned, a negative unit lands above U+10FFFF in EncodeUtf8 instead
// of passing its u < 0x80 test.
inline uint32_t Unit(wchar_t w) { return static_cast<uint32_t>(w); }

// The 1252 byte of a code point, exactly; -1 when it has none.
int Exact1252(uint32_t u) {
  // These ranges have the same value in 1252 and Unicode, so only bytes 0x80 to 0x9F need the
  // table search. U+20AC is at index 0 and gives 0x80.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  for (int i = 0; i < 32; ++i)
    if (k1252High[i] == u) return 0x80 + i;
  return -1;
}

// The second try after Exact1252 has found nothing: an approximation that will not convert back to
// the same character. -1 leaves the choice to the default character.
int BestFit1252(uint32_t u) {
  // Reached for controls whose byte belongs to a printable character, such as U+0080.
  if (u >= 0x80 && u <= 0x9F) return static_cast<int>(u);
  // U+0141 reads entry 0x41 and gives 'L'. A zero entry falls through to -1.
  if (u >= 0x100 && u <= 0x17F && kLatinExtA[u - 0x100] != 0) return static_cast<unsigned char>(kLatinExtA[u - 0x100]);
  // Fullwidth forms run parallel to ASCII from '!': U+FF21 becomes 0x41, 'A'.
  if (u >= 0xFF01 && u <= 0xFF5E) return static_cast<int>(u - 0xFF01 + 0x21);
  return -1;
}

bool IsAnsi(UINT cp) { return cp == CP_ACP || cp == CP_THREAD_ACP || cp == 1252; }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

bool DecodeUtf8(const unsigned char* s, size_t n, std::wstring& out) {
  bool valid = true;
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    int need;
    uint32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2, cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;        // no overlong forms
      if (b == 0xED) hi = 0x9F;        // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3, cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;        // no overlong forms
      if (b == 0xF4) hi = 0x8F;        // nothing above U+10FFFF
    } else {
      // A stray continuation byte, an overlong lead (C0, C1) or a byte that never starts a
      // sequence (F5..FF).
      out.push_back(static_cast<wchar_t>(kReplacement));
      valid = false;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    for (; got < need && j < n; ++got, ++j) {
      unsigned char c = s[j];
      // Only the second byte has a narrowed range. E0 80 stops here because lo is 0xA0, although
      // 80 is a continuation byte.
      bool ok = got == 0 ? (c >= lo && c <= hi) : IsContinuation(c);
      if (!ok) break;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      cp = (cp << 6) | (c & 0x3F);
    }
    if (got < need) {
      // The lead byte and the continuation bytes that were right form one maximal subpart.
      out.push_back(static_cast<wchar_t>(kReplacement));
      valid = false;
      // Resume at the byte that broke the sequence, not after it, since it may start a character:
      // E2 82 41 yields U+FFFD and then 'A'.
      i = j;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i = j;
  }
  return valid;
}

bool EncodeUtf8(const wchar_t* text, size_t n, std::string& out) {
  bool valid = true;
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = Unit(text[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && Unit(text[i + 1]) >= 0xDC00 && Unit(text[i + 1]) <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The extra ++i skips the low
      // half, which would otherwise count as a lone surrogate.
      u = 0x10000 + ((u - 0xD800) << 10) + (Unit(text[i + 1]) - 0xDC00);
      ++i;
    } else if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) {
      u = kReplacement;
      valid = false;
    }
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (u >> 18)));
      out.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return valid;
}

// A false result still leaves the full text in out, with U+FFFD for the bad units.
bool ToUtf8(std::wstring_view text, std::string& out) {
  out.clear();
  return EncodeUtf8(text.data(), text.size(), out);
}

// Drops the validity result, so a file name with malformed bytes does not convert back to the same
// bytes.
std::wstring FromUtf8(std::string_view bytes) {
  std::wstring out;
  DecodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  return out;
}

}  // namespace pl::kernel

using namespace pl::kernel;

namespace {

// Copies a finished conversion to the caller's buffer (or reports its size).
template <class Char>
int Deliver(const std::basic_string<Char>& result, Char* out, int outSize) {
  if (result.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = static_cast<int>(result.size());
  // A size query never touches the buffer, which may be null.
  if (outSize == 0) return n;
  // The buffer gets as much as fits, with no terminator added, yet the call returns 0.
  if (n > outSize) {
    std::memcpy(out, result.data(), static_cast<size_t>(outSize) * sizeof(Char));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, result.data(), static_cast<size_t>(n) * sizeof(Char));
  return n;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength) {
  if (!multiByte || multiByteLength == 0 || multiByteLength < -1 || wideLength < 0 || (wideLength > 0 && !wide) ||
      (wide && static_cast<const void*>(wide) == static_cast<const void*>(multiByte))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminating null is converted and counted; with an explicit length no terminator
  // is added.
  size_t n = multiByteLength == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteLength);
  const auto* bytes = reinterpret_cast<const unsigned char*>(multiByte);
  std::wstring result;
  if (codePage == CP_UTF8) {
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    result.reserve(n);
    if (!DecodeUtf8(bytes, n, result) && (flags & MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (IsAnsi(codePage)) {
    if ((flags & ~(MB_PRECOMPOSED | MB_COMPOSITE | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS)) != 0 ||
        ((flags & MB_PRECOMPOSED) && (flags & MB_COMPOSITE))) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // Every byte of 1252 has a character, so MB_ERR_INVALID_CHARS never fails here.
    result.resize(n);
    for (size_t i = 0; i < n; ++i) {
      unsigned char b = bytes[i];
      result[i] = static_cast<wchar_t>(b >= 0x80 && b <= 0x9F ? k1252High[b - 0x80] : b);
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(result, wide, wideLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!wide || wideLength == 0 || wideLength < -1 || multiByteLength < 0 || (multiByteLength > 0 && !multiByte) ||
      (multiByte && static_cast<const void*>(wide) == static_cast<const void*>(multiByte))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = wideLength == -1 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideLength);
  std::string result;
  if (codePage == CP_UTF8) {
    if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // UTF-8 can encode any code point, so a default character has no meaning here and asking for
    // one is an error.
    if (defaultChar || usedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    result.reserve(n);
    if (!EncodeUtf8(wide, n, result) && (flags & WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (IsAnsi(codePage)) {
    if ((flags & ~(WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS)) != 0) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    char fallback = defaultChar ? defaultChar[0] : '?';
    bool used = false;
    result.resize(n);
    for (size_t i = 0; i < n; ++i) {
      uint32_t u = Unit(wide[i]);
      int b = Exact1252(u);
      // U+0100 becomes 'A' here, or the default character under WC_NO_BEST_FIT_CHARS. A best fit
      // does not count as using the default.
      if (b < 0 && !(flags & WC_NO_BEST_FIT_CHARS)) b = BestFit1252(u);
      if (b < 0) {
        used = true;
        result[i] = fallback;
      } else {
        result[i] = static_cast<char>(b);
      }
    }
    // Set before Deliver runs, so it is also valid after a size query or a short buffer.
    if (usedDefaultChar) *usedDefaultChar = used ? TRUE : FALSE;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(result, multiByte, multiByteLength);
}

UINT GetACP() { return 1252; }
UINT GetOEMCP() { return 437; }
// The aliases CP_ACP and CP_THREAD_ACP are accepted by the converters but are not valid page
// numbers here.
BOOL IsValidCodePage(UINT codePage) { return codePage == 1252 || codePage == CP_UTF8 ? TRUE : FALSE; }
