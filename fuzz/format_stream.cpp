// Feeds arbitrary format texts and argument counts to ORV::OFormatStringStream and checks what
// must always hold: scanning and assembling stay inside the format and the captured
// arguments (the sanitizers watch that), and a format without "%" comes out unchanged at once.
//
// Input: byte 0 is the number of arguments (mod 32); the rest is the format, one byte per
// character (bytes 0x80 and above become characters above 0xFF, so that wide units occur).
#include <cstdint>
#include <string>

#include "foundation/streams.h"

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int args = data[0] % 32;
  std::wstring format;
  for (size_t i = 1; i < size; ++i) {
    const uint8_t b = data[i];
    if (b == 0) continue;
    format.push_back(b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(0x100 + b));
  }
  ORV::OFormatStringStream f(ORV::String(format.c_str()));
  const bool hasPercent = format.find(L'%') != std::wstring::npos;
  if (!hasPercent) Check(std::wstring(f.str().c_str()) == format);
  for (int i = 0; i < args; ++i) f << L"<" << i << L">";
  const std::wstring out = f.str().c_str();
  if (!hasPercent) Check(out == format);
  return 0;
}
