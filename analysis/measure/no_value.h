#pragma once
// The no-value codes of the measurements. A measurement that cannot be formed holds a fixed NaN
// bit pattern, never an error. The patterns are copied into place bit for bit and never made by
// arithmetic (0/0 and friends give other payloads, and a signalling NaN becomes quiet as soon
// as it passes through an arithmetic instruction).
//
//   kNoValueBits        float 0x7F886000 (signalling NaN): a measurement that cannot be formed
//   kNoNotchBits        float 0x7FC86000 (the same payload, quiet): no dicrotic notch found
//   kNoValueDoubleBits  double 0x7FF8600000000000: the selected value of a group without
//                       accepted cycles and of the end-of-record record; a duration that
//                       cannot be formed
//
// A float no-value code widened to double gives 0x7FF90C0000000000 (x86-64 quiets the
// signalling NaN and keeps its payload); WidenFloat does that conversion explicitly on the
// bits so that it does not depend on what the compiler folds at compile time.
#include <bit>
#include <cstdint>
#include <cstring>

namespace BPEnums {

inline constexpr std::uint32_t kNoValueBits = 0x7F886000u;
inline constexpr std::uint32_t kNoNotchBits = 0x7FC86000u;
inline constexpr std::uint64_t kNoValueDoubleBits = 0x7FF8600000000000ull;

// Writes a float bit pattern into a field.
inline void StoreBits(float& field, std::uint32_t bits) { std::memcpy(&field, &bits, sizeof field); }
inline void StoreBits(double& field, std::uint64_t bits) { std::memcpy(&field, &bits, sizeof field); }

inline void SetNoValue(float& field) { StoreBits(field, kNoValueBits); }
inline void SetNoValue(double& field) { StoreBits(field, kNoValueDoubleBits); }

inline std::uint32_t BitsOf(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
inline std::uint64_t BitsOf(double d) {
  std::uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Finite: the exponent bits are not all set (neither a NaN nor an infinity).
inline bool IsFiniteBits(float f) { return (BitsOf(f) & 0x7F800000u) != 0x7F800000u; }
inline bool IsFiniteBits(double d) { return (BitsOf(d) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull; }

// float -> double as the hardware converts it, with NaNs quieted and their payload kept.
inline double WidenFloat(float f) {
  std::uint32_t b = BitsOf(f);
  if ((b & 0x7F800000u) == 0x7F800000u && (b & 0x007FFFFFu) != 0) {
    std::uint64_t d = (static_cast<std::uint64_t>(b & 0x80000000u) << 32) | 0x7FF8000000000000ull |
                      (static_cast<std::uint64_t>(b & 0x003FFFFFu) << 29);
    double out;
    std::memcpy(&out, &d, sizeof out);
    return out;
  }
  return static_cast<double>(f);
}

}  // namespace BPEnums
