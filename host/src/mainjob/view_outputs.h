#pragma once
// The main job's view outputs: the module's views opened on the analysed recording as a user
// opens them, each written as a PNG picture of its window and an SVG file of the picture it
// copies to the clipboard, and their printouts joined into one PDF file (report.pdf) by the
// host's print service, the pages in the order the views are written.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "quellmar/export.h"

namespace quellmar {
class Host;
class RecordingDocument;
}  // namespace quellmar

namespace quellmar::mainjob {

// The views the job can write, in the order they are written: the data window over the
// recording, then the module's views.
enum class JobView { kData, kAnalysis, kClassifier, kTable };

// Seconds one view's outputs took: opening the view (and, for the Analysis view, stepping it to
// its groups), its pictures (PNG and SVG; the data window's one picture), its printout into the
// report, and its exports (the Table view's text, CSV and worksheet).
struct ViewTimes {
  JobView view = JobView::kData;
  double open = 0, picture = 0, printout = 0, exports = 0;
};

// The word of a view in --views and in its files' names ("data", "analysis", ...).
QMAPI const char* ViewWord(JobView view);

// What `--views` gives: "none", or view names separated by commas ("data", "analysis",
// "classifier", "table"), each at most once. False with `error` (and no views) for anything else.
QMAPI bool ParseViewList(const std::string& text, std::vector<JobView>* views, std::string* error);

// The files the views write into the output folder, in the order they are renamed into place:
// "data.png", the data window's picture; per module view its PNG and SVG (the Table view, which
// copies itself as text, its PNG only; the Analysis view shows the first cycle group; with
// `group` >= 0 (0 is the first group) also
// "analysis-group-N.png" and ".svg" of that group; the Table view also its export as
// tab-separated text "table.txt" and as CSV "table.csv", and the worksheet after its "Add to
// Tabulon", "tabulon.csv"), then "report.pdf" when a module view is written. Empty without
// views.
QMAPI std::vector<std::string> ViewOutputNames(const std::vector<JobView>& views, long group);

// Every name ViewOutputNames can give, for any views and group.
QMAPI bool IsViewOutputName(const std::string& name);

// What draws the data window's picture of `recording` into `png` (host/datawindow: the programs
// that link the trace-drawing library give it); false with `error` when it cannot.
using DataWindowWriter = std::function<bool(Host& host, RecordingDocument& recording,
                                            const std::filesystem::path& png, std::string* error)>;

// Writes the view outputs of `recording` (open in the host's workspace, analysed) to the files
// `temporary` gives for their names: the data window's picture through `dataWindow` (without
// one, asking for the data window fails), then opens each view, steps it to its group with the keyboard,
// exports the table (the Table view's Export and "Add to Tabulon" buttons, pressed as a user
// does), takes its picture and its copy, prints it into the report and closes it. False with `error`
// when a view does not open, has no such group, or a picture or printout cannot be made; the
// views are closed and the report abandoned then. With `times`, the seconds of each view written,
// in the order written (the report's finishing counts into the last printout).
QMAPI bool WriteViewOutputs(Host& host, RecordingDocument& recording, const std::vector<JobView>& views, long group,
                            const std::function<std::filesystem::path(const std::string&)>& temporary,
                            const DataWindowWriter& dataWindow, std::string* error,
                            std::vector<ViewTimes>* times = nullptr);

}  // namespace quellmar::mainjob
