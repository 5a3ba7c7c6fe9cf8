/*
 * Patches up to two fields of a settings stream in memory. The length, header word, version and
 * end marker are all checked before the first write, so a refused stream keeps its bytes. The
 * helpers move numbers byte by byte, which gives little-endian order on any host.
 */
#include "mainjob/module_settings.h"

#include <cstring>

namespace quellmar::mainjob {

namespace {

// The settings record (little-endian), offsets from its start: the fields the job sets and the
// end marker that proves the layout.
constexpr uint32_t kHeaderWord = 0x5515AAAA;
constexpr size_t kHeaderBytes = 4;
constexpr int32_t kRecordVersion = 3;
constexpr size_t kRecordBytes = 276;
constexpr int32_t kEndMarker = 29347;
constexpr size_t kPressureType = 36;
constexpr size_t kMinPeakHeight = 44;
// 276 - 4 = 272 from the record's start, which is byte 276 of the stream, after the header word.
constexpr size_t kEnd = kRecordBytes - 4;

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies the bit pattern, since a cast to an integer would convert the value.
void WriteDouble(uint8_t* p, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

bool ApplySettingsChanges(std::vector<uint8_t>& stream, const SettingsChanges& changes, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = std::string("the module's settings stream ") + why;
    return false;
  };
  // Has to come first: the reads below reach stream byte 279. Longer streams pass, as more data
  // follows the record.
  if (stream.size() < kHeaderBytes + kRecordBytes) return fail("is too short");
  if (ReadU32(stream.data()) != kHeaderWord) return fail("has no header word");
  uint8_t* record = stream.data() + kHeaderBytes;
  if (static_cast<int32_t>(ReadU32(record)) != kRecordVersion) return fail("holds another settings version");
  if (static_cast<int32_t>(ReadU32(record + kEnd)) != kEndMarker) return fail("has no end marker where expected");
  // Tests whether the option is set, not its value, so 0 is written too.
  if (changes.pressureType) WriteU32(record + kPressureType, static_cast<uint32_t>(*changes.pressureType));
  if (changes.minPeakHeight) WriteDouble(record + kMinPeakHeight, *changes.minPeakHeight);
  return true;
}

}  // namespace quellmar::mainjob
