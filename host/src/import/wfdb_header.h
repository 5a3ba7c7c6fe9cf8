#pragma once
// The WFDB header (.hea) as text: a record line, then one signal line per signal (ordinary
// records) or one segment line per segment (multi-segment records); comment lines ('#') may
// appear anywhere.
//
//   record line:  name[/segments] signals [frequency[/counter[(base)]] [frames [time [date]]]]
//   signal line:  file format[xspf][:skew][+offset] [gain[(baseline)][/units] [resolution
//                 [adc_zero [initial [checksum [block_size [description...]]]]]]]
//   segment line: name frames          ("~" as name: a gap of that many frames)
//
// The parser checks the syntax and every count against the lines that are there; it reads no
// other file. What the fields mean for the samples is wfdb_import.cpp's business.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quellmar/export.h"

namespace quellmar::import {

struct WfdbSignalSpec {
  std::size_t line = 0;
  std::string file_name;  // "~": the signal has no samples
  int format = 0;
  std::uint32_t samples_per_frame = 1;
  std::uint64_t skew = 0;         // frames by which the signal's samples are stored late
  std::uint64_t byte_offset = 0;  // bytes before the first frame in the file
  double gain = 200;              // ADC units per physical unit (0 in the file means 200)
  std::int64_t baseline = 0;      // ADC value of physical zero
  std::string units = "mV";
  int resolution = 0;  // bits; 0 when the field is absent
  std::int64_t adc_zero = 0;
  std::int64_t initial_value = 0;
  bool has_checksum = false;
  int checksum = 0;  // 16-bit sum of the samples
  std::string description;
};

struct WfdbSegmentSpec {
  std::size_t line = 0;
  std::string name;  // "~": a gap
  std::uint64_t frames = 0;
};

struct WfdbHeader {
  std::size_t record_line = 0;
  std::string record_name;
  bool multi_segment = false;
  std::size_t segment_count = 0;  // multi-segment records
  std::size_t signal_count = 0;
  double frequency = 250;  // frames per second
  bool frames_given = false;
  std::uint64_t frames = 0;  // samples per signal (per frame slot); 0 with !frames_given: unknown
  std::string base_time, base_date;
  std::vector<WfdbSignalSpec> signals;    // ordinary records
  std::vector<WfdbSegmentSpec> segments;  // multi-segment records
  std::vector<std::string> comments;      // text after '#', trimmed
};

// Throws ImportError (file `label`, with the line) for anything that does not parse.
QMAPI WfdbHeader ParseWfdbHeader(std::string_view text, const std::string& label);

// The largest sample count per frame and signal count the importer accepts.
inline constexpr std::uint32_t kMaxSamplesPerFrame = 1u << 16;

}  // namespace quellmar::import
