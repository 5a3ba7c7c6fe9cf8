#pragma once
// The one number formatter of the main job's files (standard library only; fuzzed by
// fuzz/mainjob_numbers). A number that cannot be written is an error (NumberError), never
// bytes; the texts do not depend on any locale.
//
//   AppendValue    the shortest text that reads back to the same float; nothing for no value
//                  (NaN, infinite); a finite value beyond the floats is an error
//   AppendSeconds  fixed with 6 decimals; nothing for no value; an error beyond 64 characters
//   AppendCount    an integer
#include <cstddef>
#include <stdexcept>
#include <string>

#include "quellmar/export.h"

namespace quellmar::mainjob {

class QMAPI NumberError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  ~NumberError() override;
};
QMAPI void AppendValue(std::string& out, double v);
QMAPI void AppendSeconds(std::string& out, double v);
QMAPI void AppendCount(std::string& out, long long v);

// The same texts written at `at`, which has room for kNumberRoom bytes; the end of the text.
// (A writer of many rows puts them straight into its buffer.)
inline constexpr size_t kNumberRoom = 64;
QMAPI char* PutValue(char* at, double v);
QMAPI char* PutSeconds(char* at, double v);
QMAPI char* PutCount(char* at, long long v);

}  // namespace quellmar::mainjob
