// Compiles the input as a resource script. Files it names do not exist (every other read
// fails), so a script either compiles from its own text or stops at a clear error.
#include <cstdint>
#include <string>

#include "rc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  auto read = [&](const std::string& path, std::string& bytes) {
    if (path != "fuzz.rc") return false;
    bytes = script;
    return true;
  };
  try {
    plrc::Output out = plrc::Compile("fuzz.rc", read);
    (void)plrc::EmitCpp(out, false);
  } catch (const plrc::Error& e) {
    (void)e.Text();
  }
  return 0;
}
