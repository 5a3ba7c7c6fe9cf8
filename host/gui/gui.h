#pragma once
// `quellmar gui`: the host application on a real screen. The display back end shows the
// platform's desktop in a native window; the host's main window fills it with the module
// loaded, and a recording opens with its data window in a frame of the workspace. The user
// works with real input in real time: the File menu opens, saves and prints, the module's menus
// run its commands, views and dialogs; closing the main window asks to save a changed document
// and ends the program with the shutdown audit.
#include <string>
#include <vector>

namespace quellmar::gui {

struct Options {
  std::string module;                 // the extension module
  std::string file;                   // the recording or document to open; empty: the device
  std::vector<std::wstring> signals;  // the signals of FILE to import
  int width = 1280;                   // the native window's size
  int height = 800;
  int dpi = 0;                        // 0: the display's scale
  long language = -1;
};

// Runs the session; the exit status: 0, or 1 when there is no display, the module cannot be
// loaded, FILE cannot be opened or the shutdown audit finds leaked objects.
int Run(const Options& options);

}  // namespace quellmar::gui
