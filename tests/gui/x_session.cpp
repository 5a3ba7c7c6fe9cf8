/*
 * Runs a private X display and test programs as child processes and works with them from outside.
 * XServer::Start stores the display name that Run puts into the environment of its commands, so
 * input, screenshots and clipboard reads need a successful Start first; Program::Start takes a
 * display name as an argument. Screenshot turns command output into a Shot through ParsePpm, and
 * WaitFor repeats that until a condition holds. Both classes keep their child in pid_, where -1
 * means there is nothing to signal or reap.
 */
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/test_env.h"

namespace guitest {
namespace {

double NowSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// nanosleep wants less than a second in tv_nsec, so whole seconds are split off: 1.25 becomes 1 s
// and 250000000 ns.
void Pause(double seconds) {
  timespec ts{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
  nanosleep(&ts, nullptr);
}

bool Have(const char* tool) {
  const std::string c = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(c.c_str()) == 0;
}

// Makes one shell word of the text. A quote inside it closes the string, adds an escaped quote and
// opens the string again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Reads a binary PPM (P6, maxval 255).
bool ParsePpm(const std::string& data, Shot* shot) {
  std::istringstream in(data);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic;
  // Header fields, with comment lines between them.
  auto field = [&](int* v) {
    for (;;) {
      in >> std::ws;
      if (in.peek() != '#') break;
      std::string comment;
      std::getline(in, comment);
    }
    in >> *v;
  };
  field(&w);
  field(&h);
  field(&max);
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return false;
  // Exactly one whitespace byte ends the header. Skipping more could swallow pixel bytes that
  // happen to be 0x20 or 0x0A.
  in.get();
  const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
  const auto at = static_cast<size_t>(in.tellg());
  if (data.size() < at + size) return false;
  shot->width = w;
  shot->height = h;
  shot->rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + size));
  return true;
}

}  // namespace

// The rectangle is clipped to the shot, so parts outside count nothing. The colour is 0xRRGGBB;
// with tolerance 8, a red of 0xFF accepts 247 to 255.
int Shot::Count(int x0, int y0, int x1, int y1, uint32_t colour, int tolerance) const {
  const int r = static_cast<int>((colour >> 16) & 0xFF), g = static_cast<int>((colour >> 8) & 0xFF),
            b = static_cast<int>(colour & 0xFF);
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x) {
      const uint8_t* p = At(x, y);
      if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance) ++n;
    }
  return n;
}

// Gives -1 for shots of different sizes. Two failed 0 x 0 shots give 0, so check Valid() before
// reading 0 as "unchanged".
int Shot::Differences(const Shot& other, int x0, int y0, int x1, int y1) const {
  if (other.width != width || other.height != height) return -1;
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
      if (std::memcmp(At(x, y), other.At(x, y), 3) != 0) ++n;
  return n;
}

std::string MissingTools() {
  for (const char* t : {"Xvfb", "xdotool", "xwd", "convert", "xclip", "timeout"})
    if (!Have(t)) return std::string(t) + " is not installed";
  return "";
}

bool XServer::Start(int width, int height, std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "no pipe";
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The write end stays open across exec, and -displayfd tells Xvfb its number.
  const std::string fd = std::to_string(fds[1]);
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    setpgid(0, 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi", "96", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy left open, read would not report end of file when Xvfb dies, and the loop would
  // wait out its 20 seconds.
  close(fds[1]);
  // Xvfb writes the display number it took once it is ready.
  std::string number;
  const double until = NowSeconds() + 20;
  // On an empty pipe read now returns -1 at once, so the loop gets back to its deadline.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  while (NowSeconds() < until) {
    char c;
    const ssize_t n = read(fds[0], &c, 1);
    if (n == 1) {
      if (c == '\n') break;
      number += c;
    } else if (n == 0) {
      break;
    } else {
      Pause(0.02);
    }
  }
  close(fds[0]);
  if (number.empty()) {
    *error = "Xvfb did not start";
    Kill();
    return false;
  }
  display_ = ":" + number;
  return true;
}

// Asks with SIGTERM, then forces with SIGKILL after 10 seconds. The child is reaped and pid_
// reset, so the destructor may call this again without effect.
void XServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  const double until = NowSeconds() + 10;
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (NowSeconds() > until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    Pause(0.02);
  }
  pid_ = -1;
}

XServer::~XServer() { Kill(); }

// The command is shell text, so callers quote their arguments. Returns its exit status, 124 when
// timeout ended it, or -1 when the shell could not be started or did not exit normally.
int XServer::Run(const std::string& command, std::string* output, int seconds) const {
  const std::string line = "DISPLAY=" + display_ + " timeout " + std::to_string(seconds) + " " + command +
                           (output ? "" : " >/dev/null 2>&1");
  FILE* p = popen(line.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  if (output) *output = std::move(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void XServer::Keys(const std::string& keys) const { Run("xdotool key --delay 60 " + keys); }
void XServer::Type(const std::string& text) const { Run("xdotool type --delay 60 " + Quote(text)); }

void XServer::Click(int x, int y) const {
  Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.2 click 1");
}

// Moves in five steps so that the program sees motion while the button is down. From 10 to 22 the
// stops are 12, 14, 17, 19 and 22; the last is exactly the end point.
void XServer::Drag(int x0, int y0, int x1, int y1) const {
  std::string c = "xdotool mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " sleep 0.2 mousedown 1 sleep 0.2";
  for (int k = 1; k <= 5; ++k)
    c += " mousemove " + std::to_string(x0 + (x1 - x0) * k / 5) + " " + std::to_string(y0 + (y1 - y0) * k / 5) + " sleep 0.1";
  c += " mouseup 1";
  Run(c);
}

Shot XServer::Screenshot() const {
  std::string data;
  Shot shot;
  // DISPLAY and timeout apply to one command, so sh -c wraps the pipeline to cover both of its
  // programs. On failure the shot stays 0 x 0.
  if (Run("sh -c 'xwd -root -silent | convert xwd:- ppm:-'", &data, 30) == 0) ParsePpm(data, &shot);
  return shot;
}

// Takes at least one screenshot, even with seconds at 0. The deadline is checked between shots, so
// a slow one can overrun it. ready is not called on an invalid shot.
bool XServer::WaitFor(const std::function<bool(const Shot&)>& ready, double seconds, Shot* last) const {
  const double until = NowSeconds() + seconds;
  for (;;) {
    Shot s = Screenshot();
    const bool ok = s.Valid() && ready(s);
    if (last) *last = std::move(s);
    if (ok) return true;
    if (NowSeconds() > until) return false;
    Pause(0.3);
  }
}

std::string XServer::Clipboard() const {
  std::string out;
  Run("xclip -o -selection clipboard", &out, 10);
  return out;
}

// True means only that the fork worked; a failed exec shows later as exit status 127. argv[0] must
// be a path, since execv does not search PATH.
bool Program::Start(const std::vector<std::string>& argv, const std::string& display, const std::string& folder) {
  out_ = folder + "/program.out";
  pid_ = fork();
  if (pid_ == 0) {
    // The child leads its own process group, which lets the destructor kill the processes it
    // started along with it.
    setpgid(0, 0);
    if (chdir(folder.c_str()) != 0) _exit(127);
    const int f = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(f, 1);
    dup2(f, 2);
    if (display.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", display.c_str(), 1);
    }
    unsetenv("WAYLAND_DISPLAY");
    // What the desktop's libraries (D-Bus, X11) keep for the life of the process is theirs.
    const std::string supp = testenv::SourceDir() + "/tests/gui/lsan.supp";
    const char* lsan = std::getenv("LSAN_OPTIONS");
    // Options are joined with a colon, so those already set in the environment stay in force.
    setenv("LSAN_OPTIONS", ((lsan && *lsan ? std::string(lsan) + ":" : std::string()) + "suppressions=" + supp).c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid_ > 0;
}

// Noticing the end also reaps the child and drops its status, after which WaitExit returns false.
// Use WaitExit alone where the status matters.
bool Program::Running() {
  if (pid_ <= 0) return false;
  return waitpid(pid_, nullptr, WNOHANG) == 0 ? true : (pid_ = -1, false);
}

// On a timeout the program keeps running, *status is untouched and the call can be repeated. Death
// by a signal gives 128 plus its number, such as 139 for signal 11.
bool Program::WaitExit(double seconds, int* status) {
  if (pid_ <= 0) return false;
  const double until = NowSeconds() + seconds;
  int st = 0;
  for (;;) {
    const pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) break;
    if (r < 0) return false;
    if (NowSeconds() > until) return false;
    Pause(0.05);
  }
  pid_ = -1;
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
  return true;
}

Program::~Program() {
  if (pid_ > 0) {
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string Program::Output() const {
  std::ifstream in(out_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double Program::CpuSeconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  // Must run before the child is reaped, because the entry in /proc goes with it and the result is
  // then -1.
  std::getline(in, line);
  // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream f(line.substr(close + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && f >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  // The fields count clock ticks: 150 + 50 ticks at 100 a second are 2.0 seconds.
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace guitest
