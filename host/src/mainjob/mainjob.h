#pragma once
// The main job: one command that takes a recording (sampled from the simulated device, or
// imported from a file), has the module analyse it as a user would, puts the module's channel
// calculations on it and writes the results.
//
//   1. The recording: `seconds` of ventricular pressure (channel 1) and ECG (channel 2) sampled
//      from the simulated device in virtual time, or the chosen signals of a WFDB/CSV file.
//   2. It opens as a document of the module's document class; analysis options the user gave
//      (pressure type, minimum peak height) go into the module's settings record in its
//      document stream, the way a saved document brings them.
//   3. "BP_Analyze" goes to the module document (what the menu command sends).
//   4. One new channel per measurement carries the module's "Pressora" channel calculation.
//   5. The output folder gets the cycle comments with each cycle's measurements
//      (comments.csv), the calculated channels by runs of one value or sample by sample
//      (channels.csv) and the saved
//      document (document.qmd); the summary is printed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host.h"
#include "import/import.h"
#include "mainjob/dialog_driver.h"
#include "mainjob/view_outputs.h"

namespace quellmar::mainjob {

// The form of channels.csv: one row per run of samples over which every calculated channel
// keeps its value, or one row per sample.
enum class ChannelsCsvForm { kRuns, kSamples };

// Pressure types as the module's settings number them.
enum class PressureType : int32_t { Ventricular = 0, Arterial = 1 };

struct Options {
  // The recording file (WFDB header or CSV table); empty: sample from the device.
  std::string input;
  // The signals to import, in order (numbers from 1 or titles); empty: all.
  std::vector<std::wstring> signals;
  // Where the results go; made when missing.
  std::filesystem::path output = "quellmar-output";
  // The device run.
  double seconds = 60;
  double rate = 1000;
  uint64_t seed = 1;
  // The device run is analysed while it is sampled: "Analyze while sampling" on, the Analysis,
  // Classifier and Table views open while the data come (in blocks of 50 ms), as a user
  // watching the run would have them; the outputs are then those of the online analysis.
  bool online = false;
  // With `online`: called after every block sampled, with the samples of the run so far (for a
  // caller that follows the cost of the run as it goes).
  std::function<void(int64_t)> onlineBlock;
  // Analysis options; unset ones keep the module's defaults.
  std::optional<PressureType> pressure;
  std::optional<double> minPeakHeight;
  // What the job types and chooses in the module's Settings dialog besides the two above (which
  // go through it first), in order; labels and values as the dialog shows them.
  std::vector<DialogEntry> settings;
  // The same for the channel-calculation dialog of every calculated channel.
  std::vector<DialogEntry> channelCalc;
  // The form of channels.csv.
  ChannelsCsvForm channelsCsv = ChannelsCsvForm::kRuns;
  // Draws a progress bar on the terminal (standard error) while the job runs.
  bool progressBar = false;
  // The module's views written as pictures (PNG and SVG) and printed into report.pdf, at the
  // display's DPI; empty (the default here; the command's default is every view): none.
  std::vector<JobView> views;
  // A cycle group the Analysis view shows besides the first (from 0, the first itself; less
  // than 0: none).
  long group = -1;
  // Draws the data window's picture (JobView::kData); see WriteViewOutputs.
  DataWindowWriter dataWindow;
};

// One measurement the job put on a channel.
struct Measurement {
  int32_t type = 0;      // the module's measurement type for the pressure type
  std::wstring name;     // the channel's title
  std::wstring unit;
  LONG channel = -1;     // the calculated channel
  // Over the groups with a value: how many, and their mean, minimum and maximum.
  size_t count = 0;
  double mean = 0, minimum = 0, maximum = 0;
};

// One analysed cycle: its comment (where, and its text); each measurement's value for it is in
// Result::cycleValues.
struct Cycle {
  LONG record = 0;
  LONG sample = 0;
  double time = 0;  // seconds from the start of the record
  // The comment's text (UTF-8), not copied: an ASCII text is its own UTF-8 form and is read where
  // the recording's comment store keeps it, so it holds while the recording is open and its
  // comments unchanged; any other text is converted into Result::wideTexts.
  std::string_view text;
};

struct Result {
  std::wstring title;            // the recording's title
  LONG records = 0;
  int64_t samples = 0;           // per channel, over all records
  double sampleRate = 0;         // of the first record
  LONG sourceChannel = 0;        // 0-based: the module's default source, the first channel
  PressureType pressure = PressureType::Ventricular;
  size_t cycles = 0;             // cycle comments the analysis placed
  size_t groups = 0;             // cycles whose measurements have values
  std::vector<Measurement> measurements;
  std::vector<Cycle> cycleRows;
  // Each cycle's measurement values (the calculated channels hold floats), row by row:
  // cycleRows.size() times measurements.size() of them; NaN: none.
  std::vector<float> cycleValues;
  // The UTF-8 forms of the cycle texts the recording keeps wide (each stays where it is: the
  // rows' texts point into them).
  std::vector<std::unique_ptr<const std::string>> wideTexts;
  std::filesystem::path commentsCsv, channelsCsv, document;
  // The view outputs written (pictures, report.pdf), in the folder.
  std::vector<std::filesystem::path> viewOutputs;
  // Seconds spent: getting the recording (sampling or import), the analysis, the channel
  // calculations, writing.
  double acquireSeconds = 0, analyseSeconds = 0, calculateSeconds = 0, writeSeconds = 0;
  // Seconds spent on the view outputs (not counted in writeSeconds), and per view written.
  double viewSeconds = 0;
  std::vector<ViewTimes> viewTimes;
  // The job stopped because a dialog refused one of its options (the error is the dialog's own
  // message).
  bool optionRefused = false;

  // Measurement k's value for cycle row i (NaN: none).
  double Value(size_t i, size_t k) const { return cycleValues[i * measurements.size() + k]; }
};

// Runs the job over a started host with the module loaded. False with `error` set when a step
// failed (what was written before stays).
QMAPI bool Run(Host& host, const Options& options, Result* result, std::string* error);

// The job's input as it reads it (fuzzed by fuzz/mainjob_input): a saved document is a path
// ending in ".qmd" (any case) or a regular file that begins as a SQLite database, anything else
// a recording to import; the import takes the signals --signals names, a number of up to five
// digits by its number, anything else by its title.
QMAPI bool IsDocumentFile(const std::string& path);
QMAPI import::Selection SignalSelection(const std::vector<std::wstring>& signals);

// Finishes the commit a killed job left in the output folder `folder` (of any run's outputs),
// for a run that names the folder, before whatever else it does; see
// OutputFolder::FinishInterrupted. False with `error` when that commit cannot be finished.
QMAPI bool FinishInterruptedCommit(const std::filesystem::path& folder, std::string* error);

// The summary the job prints: the recording, cycles and groups, and per measurement the mean,
// minimum and maximum over the groups.
QMAPI std::string FormatSummary(const Result& result);

// The measurements the job shows for a pressure type, in column order.
struct MeasurementChoice {
  int32_t type;
  const wchar_t* name;
};
QMAPI std::vector<MeasurementChoice> MeasurementsFor(PressureType pressure);

}  // namespace quellmar::mainjob
