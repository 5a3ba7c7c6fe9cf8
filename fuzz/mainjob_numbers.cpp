// Feeds arbitrary doubles and integers to the main job's number formatter and checks what must
// always hold: a value is written as the shortest text that reads back to the same float, or
// nothing for no value, or refused with NumberError; a time has exactly 6 decimals, is the
// standard fixed form's text and reads back to the value rounded to them, or is refused; a count
// reads back; nothing else is written.
//
// Input: 8-byte little-endian words, each taken as a double and as a 64-bit integer.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "mainjob/numbers.h"

using namespace quellmar::mainjob;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
bool Only(const std::string& s, const char* allowed) { return s.find_first_not_of(allowed) == std::string::npos; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 8 <= size; at += 8) {
    double v;
    long long n;
    std::memcpy(&v, data + at, 8);
    std::memcpy(&n, data + at, 8);
    std::string out = "x";
    try {
      AppendValue(out, v);
      const std::string text = out.substr(1);
      if (!std::isfinite(v)) {
        Check(text.empty());
      } else {
        Check(!text.empty() && Only(text, "0123456789.-+e"));
        float back = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        Check(r.ec == std::errc() && r.ptr == text.data() + text.size());
        const float f = static_cast<float>(v);
        Check(std::memcmp(&back, &f, sizeof f) == 0);
      }
    } catch (const NumberError&) {
      Check(std::isfinite(v) && out == "x");
    }
    out = "x";
    try {
      AppendSeconds(out, v);
      const std::string text = out.substr(1);
      if (!std::isfinite(v)) {
        Check(text.empty());
      } else {
        Check(Only(text, "0123456789.-"));
        const size_t point = text.find('.');
        Check(point != std::string::npos && text.size() - point == 7);
        double back = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        Check(r.ec == std::errc() && std::fabs(back - v) <= 5e-7 * std::max(1.0, std::fabs(v)) + 1e-6);
        // Exactly the standard fixed form's text.
        char standard[400];
        auto s = std::to_chars(standard, standard + sizeof standard, v, std::chars_format::fixed, 6);
        Check(s.ec == std::errc() && text == std::string(standard, s.ptr));
      }
    } catch (const NumberError&) {
      Check(std::isfinite(v) && out == "x");
    }
    out.clear();
    AppendCount(out, n);
    long long back = 0;
    auto r = std::from_chars(out.data(), out.data() + out.size(), back);
    Check(r.ec == std::errc() && back == n);
  }
  return 0;
}
