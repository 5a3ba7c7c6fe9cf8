#pragma once
// The plain event record that event streams of the calculation engine carry, and reading the
// head of any event record.
//
// A plain event is 16 bytes: int32 position (the sample index of the event in its record),
// float32 fraction (the event's sub-sample offset from that sample), float64 value (for cycle
// peaks, the peak value). Larger event records (alignment, measurement records) start with the
// same three fields. An event whose value is not finite is an invalid event.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quellmar::builtins {

struct EventRecord {
  int32_t position = 0;
  float fraction = 0.0f;
  double value = 0.0;
};
static_assert(sizeof(EventRecord) == 16, "the plain event record is 16 bytes");
static_assert(offsetof(EventRecord, fraction) == 4 && offsetof(EventRecord, value) == 8, "plain event record layout");

constexpr std::size_t kEventHeadSize = sizeof(EventRecord);

// The head of the event record at `record` (at least kEventHeadSize bytes, any alignment).
inline EventRecord ReadEventHead(const void* record) {
  EventRecord event;
  std::memcpy(&event, record, sizeof(event));
  return event;
}

// An invalid event: its value has all exponent bits set (a NaN or an infinity).
inline bool IsInvalidEvent(const EventRecord& event) { return !std::isfinite(event.value); }

}  // namespace quellmar::builtins
