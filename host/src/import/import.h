#pragma once
// Importing recordings from files: WFDB records (a .hea header and its signal files) and CSV
// tables (a header row of "Title (unit)" columns, the first column time in seconds).
//
// An import builds a neutral in-memory Recording and hands it out only when the whole file has
// been read and checked; on any fault it throws ImportError naming the file and the line or
// byte offset, and nothing is returned. The Recording owns its samples in plain vectors, so a
// caller moves them into its own objects without copying.
//
// Samples are float32 in physical units: (ADC value - baseline) / gain for WFDB. Samples the
// file marks as missing (WFDB's reserved "invalid" value), samples a skewed signal lacks at the
// end of a record, and channels a segment of a multi-segment record does not hold are quiet
// NaNs. All channels of a record share its sample interval; signals stored at a lower rate are
// resampled to the highest rate among the chosen signals by linear interpolation (see
// README.md in this folder).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quellmar/export.h"

namespace quellmar::import {

// The smallest and largest finite sample of a channel as a scan from its first sample gives
// them (of equal candidates the first, so a zero extreme has the sign of the first zero); `any`
// is false when no sample is finite. `known` when the import found them while it decoded.
struct FiniteRange {
  bool known = false;
  bool any = false;
  float lo = 0, hi = 0;
};

struct Channel {
  std::wstring title;
  std::wstring unit;
  std::vector<float> samples;
  // Of the samples as imported.
  FiniteRange range;
};

struct Record {
  // Seconds between samples; every channel holds the same number of samples.
  double sample_interval_s = 0;
  // Seconds from the start of the recording to this record's first sample (segments of a
  // multi-segment WFDB record, gaps included; the first time value of a CSV table).
  double start_time_s = 0;
  std::vector<Channel> channels;

  std::size_t sample_count() const { return channels.empty() ? 0 : channels.front().samples.size(); }
};

struct Recording {
  // One record per segment of the file that holds samples, in file order.
  std::vector<Record> records;
  // The header's comment lines (WFDB), text after '#' without surrounding blanks.
  std::vector<std::wstring> comments;
  // When the file gives one (a WFDB header's base time and date): the clock time of the
  // recording's start, seconds since 1970-01-01 00:00 UTC.
  bool has_start_clock = false;
  double start_clock_s = 0;
};

// The clock time of a WFDB base time ("HH:MM:SS" with optional fraction, or "MM:SS" or "SS")
// on a base date ("DD/MM/YYYY"), seconds since 1970-01-01 00:00 UTC; nothing when either is
// missing or out of range.
QMAPI std::optional<double> WfdbBaseClock(std::string_view time, std::string_view date);

// One signal the user chooses: by number (1 = the first signal of a WFDB header, or the first
// column after the time column of a CSV table) or by its exact title.
struct SignalSelector {
  std::wstring title;
  int number = 0;  // used when title is empty

  static SignalSelector ByNumber(int n) { return {std::wstring(), n}; }
  static SignalSelector ByTitle(std::wstring t) { return {std::move(t), 0}; }
};
// The chosen signals in the order they become channels; empty means every signal in file order.
using Selection = std::vector<SignalSelector>;

// A signal the file offers (for a choose-and-order dialog).
struct SignalInfo {
  int number = 0;  // as SignalSelector counts
  std::wstring title;
  std::wstring unit;
  double sample_rate_hz = 0;
};

class QMAPI ImportError : public std::runtime_error {
 public:
  // line 0: no line; byte_offset -1: no offset.
  ImportError(std::string file, std::size_t line, std::int64_t byte_offset, const std::string& message);
  ~ImportError() override;

  const std::string& file() const { return file_; }
  std::size_t line() const { return line_; }
  std::int64_t byte_offset() const { return byte_offset_; }
  // The message without the file and position.
  const std::string& detail() const { return detail_; }

 private:
  std::string file_;
  std::size_t line_;
  std::int64_t byte_offset_;
  std::string detail_;
};

// What an import hands out can be analysed and saved: a record's sampling rate lies between
// kMinSampleRateHz and kMaxSampleRateHz, its times within kMaxTimeSeconds, a recording has at most kMaxChannels channels, and
// every title, unit and comment is at most kMaxTextBytes of UTF-8 (the saved document's
// limits). Anything beyond is refused with the field named.
inline constexpr double kMinSampleRateHz = 1e-3;
inline constexpr double kMaxSampleRateHz = 1e7;
inline constexpr std::size_t kMaxChannels = 4096;
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
// The recording's start clock, each record's start and the end of its last sample lie within
// this many seconds either side of 1970 (the saved document's limit, docfile::kMaxTimeSeconds).
inline constexpr double kMaxTimeSeconds = 1e12;
// Throws ImportError (file `label`, `line` for the record's rates, `header_line` for texts and
// counts) when `recording` goes beyond those limits.
QMAPI void CheckStorable(const Recording& recording, const std::string& label, std::size_t line,
                         std::size_t header_line);
// CheckStorable's checks one at a time, for an import to make before it decodes anything:
// a record's sampling rate (`which` names the record in the message, e.g. " of record 2"),
// its channel count, and the title and unit of its channel `index` (from 0).
QMAPI void CheckSampleRate(double sample_interval_s, const std::string& label, std::size_t line,
                           const std::string& which);
QMAPI void CheckChannelCount(std::size_t channels, const std::string& label, std::size_t header_line);
QMAPI void CheckChannelTexts(const std::wstring& title, const std::wstring& unit, std::size_t index,
                             const std::string& label, std::size_t header_line);

// Imports a WFDB record. `header` is the .hea file, or the record's path without ".hea".
// Signal files are looked up in the header's folder only: a name with a path separator or a
// "." / ".." component is refused.
QMAPI Recording ImportWfdb(const std::filesystem::path& header, const Selection& selection = {});
// Imports a CSV table.
QMAPI Recording ImportCsv(const std::filesystem::path& csv, const Selection& selection = {});
// Chooses by extension: ".csv" (any case) is CSV, anything else WFDB.
QMAPI Recording ImportFile(const std::filesystem::path& path, const Selection& selection = {});

// The signals a file offers, without reading its samples.
QMAPI std::vector<SignalInfo> ListWfdbSignals(const std::filesystem::path& header);
QMAPI std::vector<SignalInfo> ListCsvSignals(const std::filesystem::path& csv);
QMAPI std::vector<SignalInfo> ListSignals(const std::filesystem::path& path);

}  // namespace quellmar::import
