#pragma once
// The one UTF-16 codec of the system: between WCHAR text (32-bit units in this build) and the
// UTF-16 units that byte formats fixed to UTF-16 hold (binary stream string records, compound
// file names, exports).
//
// WCHAR text holds code points, one per unit. Text that came from UTF-16 may also hold lone
// surrogates (0xD800 to 0xDFFF): a surrogate without its partner is kept as a WCHAR of its own
// value. With that rule the codec is lossless in both directions:
//   - Decode(units): a high surrogate followed by a low one becomes one code point; every other
//     unit, lone surrogates included, becomes a WCHAR of the same value. Encode(Decode(u)) == u
//     for every sequence of UTF-16 units.
//   - Encode(text): a code point above 0xFFFF becomes a surrogate pair; every other unit, lone
//     surrogates included, becomes one UTF-16 unit of the same value. Decode(Encode(t)) == t for
//     every text whose units are at most 0x10FFFF and in which no high surrogate is directly
//     followed by a low one (such an adjacent pair is what UTF-16 would read as one code point;
//     Decode gives it back combined). A unit above 0x10FFFF (or a negative one) has no UTF-16 form
//     and is encoded as U+FFFD: the only lossy case.
// Counts that byte formats give in UTF-16 units are counted after encoding (EncodedLength).
// Byte forms are little-endian. Header-only: the module and the platform share it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pl::utf16 {

constexpr uint32_t kReplacement = 0xFFFD;

constexpr bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The UTF-16 units of `text`, counted without encoding it.
inline size_t EncodedLength(std::wstring_view text) {
  size_t n = 0;
  for (wchar_t w : text) n += (static_cast<uint32_t>(w) > 0xFFFF && static_cast<uint32_t>(w) <= 0x10FFFF) ? 2 : 1;
  return n;
}

// Calls sink(char16_t) for each UTF-16 unit of `text`.
template <class Sink>
inline void EncodeTo(std::wstring_view text, Sink&& sink) {
  for (wchar_t w : text) {
    uint32_t u = static_cast<uint32_t>(w);
    if (u <= 0xFFFF) {
      sink(static_cast<char16_t>(u));
    } else if (u <= 0x10FFFF) {
      u -= 0x10000;
      sink(static_cast<char16_t>(0xD800 + (u >> 10)));
      sink(static_cast<char16_t>(0xDC00 + (u & 0x3FF)));
    } else {
      sink(static_cast<char16_t>(kReplacement));
    }
  }
}

inline void Append(std::u16string& out, std::wstring_view text) {
  out.reserve(out.size() + EncodedLength(text));
  EncodeTo(text, [&](char16_t c) { out.push_back(c); });
}

inline std::u16string Encode(std::wstring_view text) {
  std::u16string out;
  Append(out, text);
  return out;
}

// Appends the little-endian bytes of the UTF-16 form of `text` (no terminator).
inline void AppendLE(std::vector<uint8_t>& out, std::wstring_view text) {
  out.reserve(out.size() + 2 * EncodedLength(text));
  EncodeTo(text, [&](char16_t c) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  });
}

inline std::vector<uint8_t> EncodeLE(std::wstring_view text) {
  std::vector<uint8_t> out;
  AppendLE(out, text);
  return out;
}

// Decodes `count` units delivered by unit(i) (0 <= i < count).
template <class UnitAt>
inline std::wstring DecodeFrom(size_t count, UnitAt&& unit) {
  std::wstring out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint32_t u = unit(i);
    if (IsHighSurrogate(u) && i + 1 < count) {
      uint32_t next = unit(i + 1);
      if (IsLowSurrogate(next)) {
        out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00)));
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(u));
  }
  return out;
}

inline std::wstring Decode(std::u16string_view units) {
  return DecodeFrom(units.size(), [&](size_t i) { return static_cast<uint32_t>(units[i]); });
}

// Decodes little-endian UTF-16 bytes. An odd number of bytes is not UTF-16: the call returns
// false and leaves `out` empty.
inline bool DecodeLE(const uint8_t* bytes, size_t size, std::wstring& out) {
  out.clear();
  if (size % 2 != 0) return false;
  out = DecodeFrom(size / 2, [&](size_t i) {
    return static_cast<uint32_t>(bytes[2 * i]) | (static_cast<uint32_t>(bytes[2 * i + 1]) << 8);
  });
  return true;
}

}  // namespace pl::utf16
