#pragma once
// The analysis options of the main job, written into the module document's own stream.
//
// The module keeps its analysis settings in one stream of the host document (class
// {753DD95A-5486-4953-BBD0-F0EBD1A5DB77}): a header word 0x5515AAAA, then the settings record
// (version 3), then the table's state. A saved document brings its settings that way; the job
// does the same: it takes the stream the module document wrote, changes the chosen fields of
// the settings record in place and hands the stream back to the module document, which reads
// it like a stream of an opened document. Only the fields below are touched, and only in a
// record the module wrote itself (header word, version 3, end marker where it belongs), so
// everything else the module stores stays byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quellmar/export.h"

namespace quellmar::mainjob {

struct SettingsChanges {
  std::optional<int32_t> pressureType;   // 0 ventricular, 1 arterial
  std::optional<double> minPeakHeight;   // pressure units

  bool empty() const { return !pressureType && !minPeakHeight; }
};

// Changes the fields in `stream` (the module document's stream as it wrote it). False with
// `error` set when the stream is not a version-3 settings record of the expected size and end
// marker; the bytes are then unchanged.
QMAPI bool ApplySettingsChanges(std::vector<uint8_t>& stream, const SettingsChanges& changes, std::string* error);

}  // namespace quellmar::mainjob
