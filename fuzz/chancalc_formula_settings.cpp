// Feeds arbitrary text to the reader of the arithmetic calculation's settings and checks that
// a text it accepts writes back to exactly the same text, and that a refused text leaves the
// outputs alone.
//
// Input: byte 0 chooses how the rest becomes text (even: one character per byte; odd: UTF-32
// little-endian code units).
#include <cstdint>
#include <string>

#include "chancalc/definitions.h"

using namespace quellmar::chancalc;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::wstring text;
  if (data[0] % 2 == 0) {
    for (size_t i = 1; i < size; ++i) text.push_back(static_cast<wchar_t>(data[i]));
  } else {
    for (size_t i = 1; i + 4 <= size; i += 4) {
      uint32_t u = static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                   static_cast<uint32_t>(data[i + 2]) << 16 | static_cast<uint32_t>(data[i + 3]) << 24;
      text.push_back(static_cast<wchar_t>(u & 0x1FFFFF));
    }
  }
  std::wstring formula = L"kept", units = L"kept";
  if (DecodeFormulaSettings(text, &formula, &units)) {
    Check(EncodeFormulaSettings(formula, units) == text);
  } else {
    Check(formula == L"kept" && units == L"kept");
  }
  return 0;
}
