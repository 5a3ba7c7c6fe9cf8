#include "mainjob/numbers.h"

#include <charconv>
#include <cmath>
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
