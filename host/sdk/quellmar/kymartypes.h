#pragma once
// Values shared by the recording interfaces (recording.h, channels.h, comments.h, docstore.h):
// positions, value pairs and the host's ids of properties and data kinds.
#include <cstdint>

#include <windows.h>

#include "quellmar/orvstring.h"

// A sample of a record: {sample, record}, both signed. As a 64-bit value (comments, settings)
// the sample is the low half and the record the high half. Equal when both halves are equal.
struct KymarRecordPosition {
  LONG sample;
  LONG record;
};
static_assert(sizeof(KymarRecordPosition) == 8);
constexpr bool operator==(const KymarRecordPosition& a, const KymarRecordPosition& b) {
  return a.sample == b.sample && a.record == b.record;
}
constexpr bool operator!=(const KymarRecordPosition& a, const KymarRecordPosition& b) { return !(a == b); }
// The marker of "no position": {0x7FFFFFFF, 0x7FFFFFFF}.
constexpr LONG KYMAR_NO_INDEX = 0x7FFFFFFF;

// The host's address of a sample: the record's key in the low 32 bits, the sample in the high
// 32 bits. Opaque to modules; IKymarDataDocument converts.
using KymarDataPos = LONGLONG;
constexpr KymarDataPos KymarMakeDataPos(LONG recordKey, LONG sample) {
  return static_cast<KymarDataPos>((static_cast<uint64_t>(static_cast<uint32_t>(sample)) << 32) |
                                   static_cast<uint32_t>(recordKey));
}
constexpr LONG KymarDataPosKey(KymarDataPos p) { return static_cast<LONG>(static_cast<uint32_t>(static_cast<uint64_t>(p))); }
constexpr LONG KymarDataPosSample(KymarDataPos p) { return static_cast<LONG>(static_cast<uint64_t>(p) >> 32); }

// A pair of doubles: a value range {first, second} (the selection's channel ranges, a record's
// channel extremes {largest, smallest}).
struct KymarValueRange {
  double first;
  double second;
};

// A channel's scaling: a raw value s (-32000 to 32000) stands for (s + offset) x factor.
struct KymarScaling {
  double factor;
  double offset;
};

// Reader limits {-1, 0xFFFF} (IKymarDataDocument slot 62); not read.
struct KymarLimits {
  LONG first;
  LONG second;
};

// A channel reference: the channel (0-based) in the low 32 bits, flags in the high 32 bits
// (KYMAR_CHANNEL_REF_DOCUMENT: a channel of the whole recording).
using KymarChannelRef = ULONGLONG;
constexpr DWORD KYMAR_CHANNEL_REF_DOCUMENT = 0xC0000000;
constexpr KymarChannelRef KymarMakeChannelRef(LONG channel, DWORD flags = KYMAR_CHANNEL_REF_DOCUMENT) {
  return (static_cast<uint64_t>(flags) << 32) | static_cast<uint32_t>(channel);
}
constexpr LONG KymarChannelRefIndex(KymarChannelRef r) { return static_cast<LONG>(static_cast<uint32_t>(r)); }

// Record index -2 in channel queries: the recording's own setting of the channel.
constexpr LONG KYMAR_RECORD_DEFAULT = -2;

// Channel texts (IKymarDataDocument slot 16).
constexpr DWORD KYMAR_TEXT_UNITS = 0xC0002000;
constexpr DWORD KYMAR_TEXT_UNITS_AT = 0xC0001000;
constexpr DWORD KYMAR_TEXT_TITLE = 0x80002001;
// Scaling and units queries (IKymarDataDocument slots 42 and 81).
constexpr DWORD KYMAR_KIND_SCALING = 0x40001000;
constexpr DWORD KYMAR_KIND_SCALING_UNITS = 0xC0002000;
