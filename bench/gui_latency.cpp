// quellmar gui's responsiveness on a real screen, in process: the display back end open on an X
// server (Xvfb started for the benchmark when DISPLAY is not set), the host with the module,
// prime_lv (LVP, AoP) analysed, its views open at 96 and 144 DPI.
//
//   KeyToFrame/analysis/<dpi>    an injected key press (Right, then Left: the Analysis view's
//                                next and previous cycle group) until its frame is presented:
//                                the loop run until idle (the view draws) and the damaged
//                                rectangles presented
//   DragToFrame/classifier/<dpi> one step of a drag of the Classifier's right limit line
//                                (2 pixels, left and right in turn) until its frame is presented
//   Present/<side>               presenting a damaged square of side x side pixels (the
//                                workspace's square painted, then composed from the windows'
//                                surfaces and copied to the native window)
//
// Each reports its time per iteration (manual time: from the injection to the end of the present).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <pl/automation.h>
#include <pl/capture.h>
#include <pl/display.h>
#include <pl/menu.h>
#include <pl/svg_loading.h>

#include "host.h"
#include "report.h"
#include "viewframes.h"

// After the host's headers: it defines names (LOCK_WRITE) that they declare.
#include <fcntl.h>

namespace {

pid_t g_xvfb = -1;

// An X server for the benchmark when there is none.
bool EnsureDisplay() {
  const char* d = std::getenv("DISPLAY");
  if (d && *d) return true;
  int fds[2];
  if (pipe(fds) != 0) return false;
  g_xvfb = fork();
  if (g_xvfb == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) return false;
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

// The menu item whose text (without '&') is `text`, searched through the bar's menus.
UINT FindItem(HMENU menu, const std::wstring& text) {
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (UINT id = FindItem(sub, text)) return id;
      continue;
    }
    wchar_t buf[256];
    const int n = GetMenuStringW(menu, static_cast<UINT>(i), buf, 256, MF_BYPOSITION);
    std::wstring t(buf, static_cast<size_t>(n > 0 ? n : 0));
    std::wstring plain;
    for (wchar_t ch : t.substr(0, t.find(L'\t')))
      if (ch != L'&') plain += ch;
    if (plain == text) return GetMenuItemID(menu, i);
  }
  return 0;
}

struct Session {
  std::unique_ptr<quellmar::Host> host;
  HWND analysis = nullptr;    // the Analysis view's window
  HWND classifier = nullptr;  // the Classifier view's window
  HWND analysisFrame = nullptr, classifierFrame = nullptr;  // their frames
  std::string error;
};

Session* g_session = nullptr;

bool Run(quellmar::Host& host, const std::wstring& item) {
  // As a click on the item: what the command answers is its own business.
  const UINT id = FindItem(GetMenu(host.main_window()), item);
  if (!id) return false;
  SendMessageW(host.main_window(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  pl::automation::RunUntilIdle();
  return true;
}

HWND NewestView(quellmar::Host& host, HWND* frame) {
  auto views = host.workspace().Views();
  if (views.empty() || !views.back().frame) return nullptr;
  *frame = views.back().frame->frame_window();
  return views.back().frame->view_window();
}

Session* Start() {
  if (g_session) return g_session;
  g_session = new Session;
  Session& s = *g_session;
  if (!EnsureDisplay()) {
    s.error = "no X server (DISPLAY is not set and Xvfb did not start)";
    return g_session;
  }
  pl::display::Options o;
  o.width = 1600;
  o.height = 1000;
  o.dpi = 96;
  if (!pl::display::Open(o, &s.error)) return g_session;
  pl::PrepareSvgRendering();
  s.host = std::make_unique<quellmar::Host>();
  quellmar::Host& host = *s.host;
  host.SetOutput([](const std::string&) {});
  if (FAILED(host.Start()) || !host.LoadModule(PRESSORA_MODULE)) {
    s.error = "the host or the module did not start: " + host.error();
    return g_session;
  }
  ShowWindow(host.main_window(), SW_SHOWMAXIMIZED);
  const std::string record = std::string(PRESSORA_DATA_DIR) + "/ventricular/prime_lv.hea";
  if (!quellmar::RunOpen(host, record, {L"LVP", L"AoP"})) {
    s.error = "prime_lv did not open (" + record + ")";
    return g_session;
  }
  // The item's text before its menu opens (the module names it "Analyze Channel" then).
  if (!Run(host, L"Analyze")) {
    s.error = "the analysis did not run";
    return g_session;
  }
  if (!Run(host, L"Classifier View") || !(s.classifier = NewestView(host, &s.classifierFrame)) || !Run(host, L"Analysis View") ||
      !(s.analysis = NewestView(host, &s.analysisFrame))) {
    s.error = "the views did not open";
    return g_session;
  }
  pl::display::Present();
  return g_session;
}

void SetDpi(int dpi) {
  if (pl::GetDisplayInfo().dpiX == dpi) return;
  pl::SetDisplayDpi(dpi, dpi);
  pl::automation::RunUntilIdle();
  pl::display::Present();
}

// The session at `dpi` with `frame` in front and presented; null (the run skipped) when the
// session could not start.
Session* Begin(benchmark::State& state, int dpi, HWND Session::*frame) {
  Session* s = Start();
  if (!s->error.empty()) {
    state.SkipWithError(s->error.c_str());
    return nullptr;
  }
  SetDpi(dpi);
  if (frame) s->host->main_frame().ActivateFrame(s->*frame);
  pl::automation::RunUntilIdle();
  pl::display::Present();
  return s;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void KeyToFrame(benchmark::State& state) {
  // The view's frame in front, the view with the keyboard.
  Session* s = Begin(state, static_cast<int>(state.range(0)), &Session::analysisFrame);
  if (!s) return;
  SetFocus(s->analysis);
  pl::automation::RunUntilIdle();
  pl::display::Present();
  bool right = true;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    pl::automation::KeyPress(right ? VK_RIGHT : VK_LEFT);
    pl::automation::RunUntilIdle();
    pl::display::Present();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    right = !right;
  }
}

// The Classifier's right limit line: the rightmost column with a run of limit red down it.
bool FindLimit(HWND view, POINT* at) {
  pl::Surface shot;
  if (!pl::CaptureWindow(view, &shot)) return false;
  auto red = [&](int x, int y) {
    const uint8_t* p = shot.pixels.data() + (static_cast<size_t>(y) * shot.width + x) * 3;
    return p[0] > 200 && p[1] < 60 && p[2] < 60;
  };
  for (int x = shot.width - 1; x > shot.width / 4; --x) {
    int count = 0, sum = 0;
    for (int y = 0; y < shot.height; ++y)
      if (red(x, y)) {
        ++count;
        sum += y;
      }
    if (count > 40) {
      *at = pl::automation::ClientToScreenPoint(view, POINT{x, sum / count});
      return true;
    }
  }
  return false;
}

void DragToFrame(benchmark::State& state) {
  Session* s = Begin(state, static_cast<int>(state.range(0)), &Session::classifierFrame);
  if (!s) return;
  POINT at{};
  if (!FindLimit(s->classifier, &at)) {
    state.SkipWithError("no limit line in the Classifier view");
    return;
  }
  pl::automation::MouseMove(at);
  pl::automation::MouseDown(pl::automation::Button::Left, at);
  pl::automation::RunUntilIdle();
  int step = -2;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    at.x += step;
    pl::automation::MouseMove(at);
    pl::automation::RunUntilIdle();
    pl::display::Present();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t0, t1));
    step = -step;
  }
  pl::automation::MouseUp(pl::automation::Button::Left, at);
  pl::automation::RunUntilIdle();
  pl::display::Present();
}

void Present(benchmark::State& state) {
  Session* s = Begin(state, 96, nullptr);
  if (!s) return;
  const int side = static_cast<int>(state.range(0));
  HWND area = s->host->main_frame().workspace_area();
  RECT client{};
  GetClientRect(area, &client);
  for (auto _ : state) {
    // A square of the workspace painted (its update region: the paint's DC draws only there),
    // then presented.
    RECT r{0, 0, std::min<LONG>(side, client.right), std::min<LONG>(side, client.bottom)};
    InvalidateRect(area, &r, TRUE);
    UpdateWindow(area);
    const auto t0 = std::chrono::steady_clock::now();
    pl::display::Present();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t0, t1));
  }
  state.counters["pixels"] = static_cast<double>(side) * side;
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
}

BENCHMARK(KeyToFrame)->Name("KeyToFrame/analysis")->Arg(96)->Arg(144)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(DragToFrame)->Name("DragToFrame/classifier")->Arg(96)->Arg(144)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Present)->Arg(64)->Arg(256)->Arg(512)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_session && g_session->host) {
    g_session->host->Shutdown();
    g_session->host.reset();
  }
  pl::display::Close();
  if (g_xvfb > 0) {
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
  }
  return 0;
}
