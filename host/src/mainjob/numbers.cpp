#include "mainjob/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quellmar::mainjob {

NumberError::~NumberError() = default;

char* PutValue(char* at, double v) {
  if (!std::isfinite(v)) return at;
  if (std::fabs(v) > std::numeric_limits<float>::max()) throw NumberError("the value " + std::to_string(v) + " is no float");
  // The shortest text of a float takes at most 15 characters.
  auto r = std::to_chars(at, at + 32, static_cast<float>(v));
  if (r.ec != std::errc()) throw NumberError("a value cannot be written");
  return r.ptr;
}

char* PutSeconds(char* at, double v) {
  if (!std::isfinite(v)) return at;
  // Most times are positive and below 2^20 s: there v * 1e6 is within 2^-12 of the exact
  // product, so unless that lies near a half its nearest integer is the exact product's, which
  // is what the standard fixed form rounds to; the digits are then written from that integer.
  // Near a half (where an exact tie is rounded to even), and everywhere else, the standard form
  // writes them itself.
  if (v >= 0 && v < 1048576.0 && !std::signbit(v)) {
    const double scaled = v * 1e6, whole = std::floor(scaled), part = scaled - whole;
    if (std::fabs(part - 0.5) > 1e-3) {
      uint64_t micro = static_cast<uint64_t>(whole) + (part > 0.5 ? 1 : 0);
      at = std::to_chars(at, at + 24, micro / 1000000).ptr;
      *at++ = '.';
      micro %= 1000000;
      for (int i = 5; i >= 0; --i) {
        at[i] = static_cast<char>('0' + micro % 10);
        micro /= 10;
      }
      return at + 6;
    }
  }
  auto r = std::to_chars(at, at + kNumberRoom, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) throw NumberError("the time " + std::to_string(v) + " s cannot be written");
  return r.ptr;
}

char* PutCount(char* at, long long v) {
  auto r = std::to_chars(at, at + 24, v);
  if (r.ec != std::errc()) throw NumberError("a count cannot be written");
  return r.ptr;
}

void AppendValue(std::string& out, double v) {
  char buf[kNumberRoom];
  out.append(buf, PutValue(buf, v));
}

void AppendSeconds(std::string& out, double v) {
  char buf[kNumberRoom];
  out.append(buf, PutSeconds(buf, v));
}

void AppendCount(std::string& out, long long v) {
  char buf[kNumberRoom];
  out.append(buf, PutCount(buf, v));
}

}  // namespace quellmar::mainjob
