#pragma once
// A private X server (Xvfb) for a test, the programs it runs there, real X input through
// xdotool, screenshots of the root window and the X clipboard. Every wait is bounded.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace guitest {

// An RGB screenshot.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  bool Valid() const { return width > 0 && height > 0; }
  const uint8_t* At(int x, int y) const { return rgb.data() + (static_cast<size_t>(y) * width + x) * 3; }
  // Pixels in [x0, x1) x [y0, y1) within `tolerance` of the colour, per channel.
  int Count(int x0, int y0, int x1, int y1, uint32_t rgb, int tolerance = 8) const;
  // Pixels that differ between two shots of the same size in the rectangle.
  int Differences(const Shot& other, int x0, int y0, int x1, int y1) const;
};

// The tools the tests need, or a message naming the missing one.
std::string MissingTools();

class XServer {
 public:
  // Starts Xvfb on a free display with a screen of the size at 96 DPI; false when it cannot.
  bool Start(int width, int height, std::string* error);
  ~XServer();
  // Ends the server (the display goes away under its clients).
  void Kill();
  const std::string& display() const { return display_; }

  // Runs a command with DISPLAY set (output discarded unless asked), bounded by `seconds`.
  int Run(const std::string& command, std::string* output = nullptr, int seconds = 20) const;
  // Real X input.
  void Keys(const std::string& keys) const;    // xdotool key names, separated by spaces
  void Type(const std::string& text) const;
  void Click(int x, int y) const;
  void Drag(int x0, int y0, int x1, int y1) const;
  Shot Screenshot() const;
  // Polls screenshots until `ready` holds or `seconds` pass; the last shot in *shot.
  bool WaitFor(const std::function<bool(const Shot&)>& ready, double seconds, Shot* shot = nullptr) const;
  std::string Clipboard() const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A program started in the background with its output in files.
class Program {
 public:
  bool Start(const std::vector<std::string>& argv, const std::string& display, const std::string& folder);
  ~Program();
  // Waits at most `seconds` for the end; true with the exit status.
  bool WaitExit(double seconds, int* status);
  bool Running();
  pid_t pid() const { return pid_; }
  std::string Output() const;  // standard output and error
  // Processor time used so far (user + system), seconds.
  double CpuSeconds() const;

 private:
  pid_t pid_ = -1;
  std::string out_;
};

}  // namespace guitest
