#pragma once
// The display back end: the platform's desktop on a real screen. It shows the top-level windows
// as they are z-ordered in a native window of the desktop (through SDL2, under X11 or Wayland),
// presenting only what was drawn since the last frame; turns the native window's mouse, keys
// and text into the system input queue; sets the DPI from the display's scale; follows the
// native window's size with the screen and work area; bridges the clipboard's text; and runs
// the message loop in real time (GetMessage and WaitMessage block until input, a posted message
// or the next timer). Headless runs never open it and stay as they are.
#include <cstdint>
#include <string>

#include "pl/export.h"
#include "pl/wintypes.h"

namespace pl {
// Changes the screen's size in pixels (1920 x 1080 unless set; the display back end sets its
// native window's). The windows are not told: the caller does that. Provided by GDI.
PLAPI void SetDisplaySize(int width, int height);
}  // namespace pl

namespace pl::display {

struct Options {
  int width = 1280;  // the native window's size in pixels: the screen's
  int height = 800;
  int dpi = 0;       // 96, 144 or 192; 0 takes the display's scale
  std::wstring title = L"Quellmar";
};

// Opens the native window and switches the platform to it: real clock, blocking waits, the
// display's input, presenting. Call before the first window is made. False with a message when
// there is no display or it cannot be opened (nothing is switched then).
PLAPI bool Open(const Options& options, std::string* error);
// Presents what is left, switches back to headless and closes the native window.
PLAPI void Close();
PLAPI bool IsOpen();

// The window that a close of the native window (its close box, the desktop ending the session)
// asks to close with WM_CLOSE. Without one the close posts WM_QUIT.
PLAPI void SetMainWindow(HWND window);

// The DPI (96, 144 or 192) nearest to a display scale (1.0 = 96 DPI).
PLAPI int DpiOfScale(double scale);

// Composes what was drawn since the last frame and shows it now (the loop does it before each
// wait).
PLAPI void Present();

// The application's message loop on the real screen: takes messages (blocking while nothing is
// due), passes them through the modal and pre-dispatch filters, translates and dispatches them
// until WM_QUIT; answers the quit's exit code.
PLAPI int RunMessageLoop();

struct Stats {
  uint64_t frames = 0;        // presents that showed something
  uint64_t pixels = 0;        // pixels copied to the screen, all frames
  uint64_t lastFrameNs = 0;   // CLOCK_MONOTONIC of the last present that showed something
  uint64_t presentNs = 0;     // time spent presenting, all frames
};
PLAPI Stats GetStats();

}  // namespace pl::display
