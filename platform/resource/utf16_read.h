#pragma once
// Reading little-endian UTF-16 out of resource bytes (which need not be aligned), decoded with
// the platform's codec (pl/utf16.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "pl/utf16.h"

namespace pl::res {

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(Get16(p)) | (static_cast<uint32_t>(Get16(p + 2)) << 16);
}

// Reads a NUL-terminated UTF-16 text from [p, end) into `out` (pairs combined, unpaired
// surrogates kept) and returns the position after the terminator, or nullptr when the text has
// no terminator before `end`.
inline const uint8_t* ReadSz(const uint8_t* p, const uint8_t* end, std::wstring& out) {
  out.clear();
  size_t units = 0;
  for (;; ++units) {
    if (end - p < static_cast<ptrdiff_t>(2 * units + 2)) return nullptr;
    if (Get16(p + 2 * units) == 0) break;
  }
  out = pl::utf16::DecodeFrom(units, [&](size_t i) { return static_cast<uint32_t>(Get16(p + 2 * i)); });
  return p + 2 * units + 2;
}

}  // namespace pl::res
