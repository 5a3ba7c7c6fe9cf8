#pragma once
// The alignment record (32 bytes) of one cardiac cycle as the alignment function hands it out:
// the alignment point, the cycle height and the cycle's bounds. The averaging lines cycles up on
// these records; the measurements read the cycle bounds and troughs from them.
#include <cstddef>
#include <cstdint>

namespace BPEnums {

struct AlignEntry {
  std::int32_t position;     // sample index of the alignment point, rounded
  float fraction;            // alignment point minus position
  double value;              // cycle height: start peak value minus trough value
  std::int32_t cycleStart;   // position of the cycle's first peak
  std::int32_t cycleEnd;     // position of the next peak
  std::int32_t trough;       // lowest sample between the two peaks
  float peakValue;           // the first peak's value

  // The alignment point as one number.
  double Time() const { return static_cast<double>(position) + static_cast<double>(fraction); }
};
static_assert(sizeof(AlignEntry) == 32);
static_assert(offsetof(AlignEntry, value) == 8);
static_assert(offsetof(AlignEntry, cycleStart) == 16);
static_assert(offsetof(AlignEntry, cycleEnd) == 20);
static_assert(offsetof(AlignEntry, trough) == 24);
static_assert(offsetof(AlignEntry, peakValue) == 28);

}  // namespace BPEnums
