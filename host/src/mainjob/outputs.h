#pragma once
// What the main job writes: the per-cycle table built from the cycle comments and the
// calculated channels, the two CSV files and the summary's statistics.
//
// comments.csv: one row per cycle comment the analysis placed, in position order:
//   cycle,record,sample,time_s,<measurement (unit)>...,text
//   time_s counts from the record's start; the measurement columns hold the value the calculated channel shows over that cycle (the
//   last sample before the next cycle's comment, or before the record's end); empty: no value.
// channels.csv, by runs (the default): one row per run of samples over which every calculated
// channel keeps its value:
//   record,first_sample,last_sample,time_s,<measurement (unit)>...
//   time_s is the run's first sample's; the run covers first_sample to last_sample inclusive.
// channels.csv, sample by sample: one row per sample of the recording:
//   record,sample,time_s,<measurement (unit)>...
// Expanding each run into its samples (the time of sample s is s times the record's sample
// interval) gives the sample-by-sample file exactly.
// Records count from 1, samples from 0.
// Numbers: the shortest text that reads back to the same float, '.' as the decimal point whatever
// the locale; times with 6 decimals; an empty field is no value.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainjob/mainjob.h"
#include "mainjob/numbers.h"
#include "recording/recording_document.h"

namespace quellmar::mainjob {

// Fills result->cycleRows and cycleValues, cycles, groups and each measurement's statistics from
// the recording's comments of `owner` (the cycle comments, in position order) and the calculated
// channels of result->measurements. A long list of comments is read in pieces on `helpers`
// threads besides the calling one (by default as many as the machine's processors allow); the
// result is the same whatever their number.
QMAPI void CollectCycles(const RecordingDocument& rec, DWORD owner, Result* result,
                         std::optional<size_t> helpers = std::nullopt);

// The value a step channel shows at a cycle's comment (the cycle's peak): the calculated
// channels step to a cycle's value at its end of diastole, before its peak, and hold it to the
// next cycle's. NaN when the record has no sample there.
QMAPI double ValueAtCycle(const std::vector<float>& samples, LONG at);

// The calculated channels of result.measurements in every record, as channels.csv reads them:
// taken from the recording when made, after which writing from them looks at nothing else of the
// recording (so the file can be written on a thread of its own while the recording is read
// elsewhere, as long as nothing changes it).
class QMAPI ChannelColumns {
 public:
  ChannelColumns(const RecordingDocument& rec, const Result& result);
  ~ChannelColumns();
  ChannelColumns(const ChannelColumns&) = delete;
  ChannelColumns& operator=(const ChannelColumns&) = delete;

  struct Record;
  std::vector<Record>& records() { return records_; }

 private:
  std::vector<Record> records_;
};

// The files; each reads only `result` (and the columns), so both may be written on threads of
// their own. A file's rows are formatted in blocks on `helpers` threads besides the writing one
// (by default as many as the machine's processors allow; 0: all on the writing thread); the
// file is the same whatever their number.
QMAPI bool WriteCommentsCsv(const Result& result, const std::filesystem::path& path, std::string* error,
                            std::optional<size_t> helpers = std::nullopt);
QMAPI bool WriteChannelsCsv(ChannelColumns& columns, const Result& result, const std::filesystem::path& path,
                            ChannelsCsvForm form, const std::function<void(double)>& progress, std::string* error,
                            std::optional<size_t> helpers = std::nullopt);
QMAPI bool WriteChannelsCsv(const RecordingDocument& rec, const Result& result, const std::filesystem::path& path,
                            ChannelsCsvForm form, const std::function<void(double)>& progress, std::string* error,
                            std::optional<size_t> helpers = std::nullopt);

// A CSV field: quoted (inner quotes doubled) when it holds a comma, quote or line break.
QMAPI std::string CsvField(const std::string& text);

}  // namespace quellmar::mainjob
