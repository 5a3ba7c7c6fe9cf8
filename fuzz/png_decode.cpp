// Decodes arbitrary bytes as PNG: must either give a surface of the size the header states or
// refuse with a message, never crash or allocate past the pixel limit.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pl/capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pl::Surface out;
  std::wstring error;
  if (pl::DecodePng(data, size, &out, &error)) {
    if (out.width <= 0 || out.height <= 0 ||
        out.pixels.size() != static_cast<size_t>(out.width) * out.height * 3)
      std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
