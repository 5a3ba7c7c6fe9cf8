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
#include <string>
#include <vector>

#include "mainjob/mainjob.h"
#include "mainjob/numbers.h"
#include "recording/recording_document.h"

namespace quellmar::mainjob {

// Fills result->cycleRows, cycles, groups and each measurement's statistics from the cycle
// comments (in position order; their texts move into the rows) and the calculated channels of
// result->measurements.
struct CycleComment {
  KymarRecordPosition position;
  std::string text;  // UTF-8
};
QMAPI void CollectCycles(const RecordingDocument& rec, std::vector<CycleComment> comments, Result* result);

// The value a step channel shows at a cycle's comment (the cycle's peak): the calculated
// channels step to a cycle's value at its end of diastole, before its peak, and hold it to the
// next cycle's. NaN when the record has no sample there.
QMAPI double ValueAtCycle(const std::vector<float>& samples, LONG at);

QMAPI bool WriteCommentsCsv(const Result& result, const std::filesystem::path& path, std::string* error);
QMAPI bool WriteChannelsCsv(const RecordingDocument& rec, const Result& result, const std::filesystem::path& path,
                            ChannelsCsvForm form, const std::function<void(double)>& progress, std::string* error);

// A CSV field: quoted (inner quotes doubled) when it holds a comma, quote or line break.
QMAPI std::string CsvField(const std::string& text);

}  // namespace quellmar::mainjob
