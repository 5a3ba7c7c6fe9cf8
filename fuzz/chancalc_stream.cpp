// Feeds arbitrary bytes to the reader of a document's calculated channels and checks what must
// always hold: bytes it accepts write back to exactly the same bytes (the form is canonical),
// and bytes it refuses come with a reason and leave the output alone.
#include <cstdint>
#include <string>
#include <vector>

#include "chancalc/definitions.h"

using namespace quellmar::chancalc;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<StoredCalculation> out(1);
  out[0].channel = -7;
  std::string error;
  if (DecodeCalculations(data, size, &out, &error)) {
    auto again = EncodeCalculations(out);
    Check(again.size() == size && std::equal(again.begin(), again.end(), data));
    for (auto& c : out) Check(c.channel >= 0);
  } else {
    Check(!error.empty());
    Check(out.size() == 1 && out[0].channel == -7);
  }
  return 0;
}
