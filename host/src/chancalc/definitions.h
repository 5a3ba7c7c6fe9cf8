#pragma once
// The two texts and byte forms that calculated channels are saved in, and their readers:
//   - the stream of a document's calculated channels (one record per channel), and
//   - the settings text of the host's arithmetic calculation (a formula and a units text).
// Both come from files, so the readers check every count against the bytes left before they
// allocate, and refuse anything else with a reason. Standard library only (and the platform's
// header-only UTF-16 codec and the export macro), so that the fuzz targets link this file alone.
//
// Stream, version 1, little-endian:
//   u32 magic 0x53434351 ("QCCS"), u32 version 1, u32 count, then count records of
//   i32 channel, 16 bytes calculation class GUID, u16 its sub-id, 16 bytes settings class GUID,
//   u16 its sub-id, u32 n, n UTF-16 units of the settings text.
// A GUID is stored as Windows lays it out: Data1 (u32), Data2 (u16), Data3 (u16), Data4 (8 bytes).
//
// Formula settings text, version 1: "1", a tab, the formula, a tab, the units text, a newline.
// In the two texts a backslash, a tab, a newline and a carriage return are written as "\\",
// "\t", "\n" and "\r"; nothing else may follow a backslash.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quellmar/export.h"

namespace quellmar::chancalc {

inline constexpr uint32_t kStreamMagic = 0x53434351;
inline constexpr uint32_t kStreamVersion = 1;
// The smallest record: everything but the text.
inline constexpr size_t kRecordFixedBytes = 4 + 16 + 2 + 16 + 2 + 4;

struct StoredCalculation {
  int32_t channel = 0;
  std::array<uint8_t, 16> calculation_class{};  // GUID bytes
  uint16_t calculation_sub = 0;
  std::array<uint8_t, 16> settings_class{};
  uint16_t settings_sub = 0;
  std::wstring settings;  // the settings object's text
};

QMAPI std::vector<uint8_t> EncodeCalculations(const std::vector<StoredCalculation>& calculations);
// False with `error` set for anything but a complete stream of this version: wrong magic or
// version, a count or text length beyond the bytes left, a negative channel, a channel named
// twice, or bytes after the last record.
QMAPI bool DecodeCalculations(const uint8_t* bytes, size_t size, std::vector<StoredCalculation>* out, std::string* error);

QMAPI std::wstring EncodeFormulaSettings(std::wstring_view formula, std::wstring_view units);
// False (outputs unchanged) for anything but a complete version 1 text.
QMAPI bool DecodeFormulaSettings(std::wstring_view text, std::wstring* formula, std::wstring* units);

}  // namespace quellmar::chancalc
