#pragma once
// The byte layout of the module's compound file.
//
// A compound file is one byte store (an ILockBytes) holding a tree of named storages and
// streams. All integers are little-endian.
//   0x000-0x1F7  the header (RootStorageInfo below); 0x1F8-0x1FF are never written.
//   0x200-       the cluster area: cluster k (k >= 2) occupies the bytes from
//                0x200 + (k - 2) * cluster size. Numbers 0 and 1 name no cluster: their
//                map entries are the heads of the free list and of the freed-since-commit list.
//
// Cluster map: one 8-byte entry per cluster number, {next: int32, the following cluster of
// the chain, 0 at the end; previous: uint32, the preceding cluster (0 for the first), with
// bit 31 set when the entry is free}. Free entries form a doubly linked list headed by
// entry 0; clusters freed since the last commit are linked the same way from entry 1 but
// with bit 31 clear, so that nothing allocates them before the next commit completes.
//
// Element record (160 bytes): the root's sits in the header (two copies), every other one
// in its parent storage's element table, which is the content of the parent's own chain:
// int32 count, int32 -count, then count records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <windows.h>

namespace ORV::Storage {

// Header layout.
constexpr uint32_t kHeaderSize = 0x1F8;
constexpr uint32_t kClusterBase = 0x200;
constexpr uint32_t kFirstCluster = 2;
constexpr uint32_t kSignatureUnits = 64;
constexpr char16_t kSignature[] = u"Orvendaltrics Compound File";
constexpr uint32_t kVersion = 29;
constexpr uint32_t kOffVersion = 0x080;
constexpr uint32_t kOffFixed1 = 0x084;  // 0x200
constexpr uint32_t kOffFixed2 = 0x088;  // 0x20000
constexpr uint32_t kOffFixed3 = 0x08C;  // 0x7FFFFFFF, 64-bit
constexpr uint32_t kOffSelector = 0x094;
constexpr uint32_t kOffShift = 0x098;
constexpr uint32_t kOffCount = 0x09C;     // 2 x uint32
constexpr uint32_t kOffNegCount = 0x0A4;  // 2 x int32
constexpr uint32_t kOffMapStart = 0x0AC;  // 2 x uint32
constexpr uint32_t kOffReserved = 0x0B4;
constexpr uint32_t kOffRoot = 0x0B8;  // 2 x 160 bytes
constexpr uint32_t kDefaultShift = 10;
constexpr uint32_t kScratchShift = 15;

// Element record layout.
constexpr uint32_t kRecordSize = 160;
constexpr uint32_t kNameUnits = 32;  // including the terminating NUL
constexpr uint32_t kMaxNameUnits = kNameUnits - 1;
constexpr uint32_t kRecName = 0;
constexpr uint32_t kRecStart = 64;
constexpr uint32_t kRecFirst = 72;
constexpr uint32_t kRecSize = 80;
constexpr uint32_t kRecEnd = 88;
constexpr uint32_t kRecMTime = 96;
constexpr uint32_t kRecCTime = 104;
constexpr uint32_t kRecATime = 112;
constexpr uint32_t kRecClass = 120;
constexpr uint32_t kRecType = 140;
constexpr uint32_t kTableHeaderSize = 8;
constexpr uint32_t kMaxTableEntries = 1024;

constexpr uint32_t kTypeStorage = 1;  // STGTY_STORAGE
constexpr uint32_t kTypeStream = 2;   // STGTY_STREAM

// Bit 31 of a map entry's previous field: the entry is free.
constexpr uint32_t kFreeBit = 0x80000000u;
// Bit 31 of a cursor's cluster: the position lies at the end of that cluster.
constexpr uint32_t kAtEndBit = 0x80000000u;
constexpr uint32_t kClusterMask = 0x7FFFFFFFu;

// Open-mode bits the compound file looks at.
constexpr uint32_t kModeTransacted = 0x00010000u;  // STGM_TRANSACTED
constexpr uint32_t kModeCreate = 0x00001000u;      // STGM_CREATE
constexpr uint32_t kScratchMode = 0x04011012u;     // READWRITE|SHARE_EXCLUSIVE|CREATE|TRANSACTED|DELETEONRELEASE

constexpr uint32_t kCommitCacheOnly = 4;  // STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE: no flushes

struct ClusterEntry {
  int32_t next = 0;
  uint32_t previous = 0;
};

// A position in an element with the cluster that holds its next byte, or, with kAtEndBit,
// the cluster at whose end the position lies (the following one need not exist yet).
struct ChainCursor {
  int64_t position = 0;
  uint32_t cluster = 0;

  uint32_t Cluster() const { return cluster & kClusterMask; }
  bool AtEnd() const { return (cluster & kAtEndBit) != 0; }
  friend bool operator==(const ChainCursor& a, const ChainCursor& b) {
    return a.position == b.position && a.cluster == b.cluster;
  }
};

// Little-endian helpers.
inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint64_t GetU64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// An element name as the record holds it: UTF-16 units, at most 31, compared with bit 0x20
// of every unit cleared (ASCII letters match regardless of case).
using ElementName = std::u16string;

// Encodes a caller's name; false when it has more than 31 UTF-16 units.
bool EncodeName(const WCHAR* text, ElementName& out);
std::wstring DecodeName(const ElementName& name);
bool NamesMatch(std::u16string_view a, std::u16string_view b);

// The 160-byte record of an element, as fields.
struct ElementRecord {
  ElementName name;
  int64_t startPosition = 0;
  uint32_t firstCluster = 0;
  int64_t size = 0;
  uint32_t endCluster = 0;  // cursor form
  FILETIME modified{};
  FILETIME created{};
  FILETIME accessed{};
  GUID classId{};
  uint32_t type = 0;

  ChainCursor Start() const { return {startPosition, firstCluster}; }
  ChainCursor End() const { return {size, endCluster}; }
};

void EncodeRecord(const ElementRecord& record, uint8_t* out /* kRecordSize bytes */);
// Reads the record's fields. False when the bytes cannot be a record: no NUL among the 32
// name units, an unknown type, a non-zero start position or a negative size.
bool DecodeRecord(const uint8_t* in /* kRecordSize bytes */, ElementRecord& record);

// The header as it is kept in memory (RootStorageInfo).
struct RootStorageInfo {
  uint32_t selector = 0;
  uint32_t clusterShift = kDefaultShift;
  uint32_t count[2] = {0, 0};
  int32_t negatedCount[2] = {0, 0};
  uint32_t mapStart[2] = {0, 0};
  uint32_t reserved = 0;
  std::array<uint8_t, kRecordSize> root[2]{};
};

// The whole header, bytes 0x000-0x1F7.
void EncodeHeader(const RootStorageInfo& info, uint8_t* out /* kHeaderSize bytes */);
// The signature, version and fixed values: bytes 0x000-0x093.
void EncodeHeaderPrefix(uint8_t* out /* kOffSelector bytes */);
// Bytes 0x098-0x1F7: shift, counts, negated counts, map starts, reserved word, root copies.
void EncodeHeaderBody(const RootStorageInfo& info, uint8_t* out /* kHeaderSize - kOffShift bytes */);

}  // namespace ORV::Storage
