#pragma once
// The main job's picture of the recording: a data window of the trace-drawing library opened over
// the analysed recording as a user sees it on opening the recording (one lane per channel with
// its grid and trace, the comments the analysis placed at the cycles, the time scale, the scroll
// bar and the zoom control), at the display's DPI; its picture is written as PNG and the window
// closed.
//
// The trace-drawing library is the module's code: this part of the host is built into the
// programs that write the picture (the quellmar command, the benchmark), each of which links its
// own copy of the library, and reaches the recording only through the interfaces the module's
// drawers use (the recording's data accessor, position maps and comment source).
#include <filesystem>
#include <memory>
#include <string>

#include <pl/wintypes.h>

namespace quellmar {
class Host;
class RecordingDocument;
}  // namespace quellmar

namespace quellmar::datawindow {

// About the span the window shows from the recording's start, in seconds: the ratio is the whole
// number of samples a column (at least 1) that comes nearest to it.
constexpr double kShownSeconds = 10.0;

// The most lanes the window shows (one per channel, from the first).
constexpr long kMostLanes = 12;

// Writes the picture to `png` (the whole frame: lanes, time scale, controls). False with `error`
// when the recording has no channels or no data, the window cannot be made or the picture not
// written; the window is closed in every case.
bool WriteDataWindowPng(Host& host, RecordingDocument& recording, const std::filesystem::path& png,
                        std::string* error);

// The same window kept open as a child of `parent` (a frame's client area, at its top left
// corner) for a user to scroll and zoom: it stays until the object goes.
class LiveDataWindow {
 public:
  // Null with `error` when the recording has no data or the window cannot be made.
  static std::unique_ptr<LiveDataWindow> Open(Host& host, RecordingDocument& recording, HWND parent, std::string* error);
  ~LiveDataWindow();
  LiveDataWindow(const LiveDataWindow&) = delete;
  LiveDataWindow& operator=(const LiveDataWindow&) = delete;
  // Draws the recording again (its comments and data changed).
  void Refresh();
  // Draws the recording again with its latest samples at the plot's right edge (the recording
  // grows while the device samples into it).
  void ShowLatest();
  HWND window() const;
  SIZE size() const;  // the window's size with its titles and controls

 private:
  LiveDataWindow() = default;
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace quellmar::datawindow
