#include "mainjob/numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace quellmar::mainjob {

NumberError::~NumberError() = default;

void AppendValue(std::string& out, double v) {
  if (!std::isfinite(v)) return;
  if (std::fabs(v) > std::numeric_limits<float>::max()) throw NumberError("the value " + std::to_string(v) + " is no float");
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  if (r.ec != std::errc()) throw NumberError("a value cannot be written");
  out.append(buf, r.ptr);
}

void AppendSeconds(std::string& out, double v) {
  if (!std::isfinite(v)) return;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) throw NumberError("the time " + std::to_string(v) + " s cannot be written");
  out.append(buf, r.ptr);
}

void AppendCount(std::string& out, long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  if (r.ec != std::errc()) throw NumberError("a count cannot be written");
  out.append(buf, r.ptr);
}

}  // namespace quellmar::mainjob
