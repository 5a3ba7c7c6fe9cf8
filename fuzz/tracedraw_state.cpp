// Reads the stored state of a channel lane, of the time scale and of a data pane with two lanes
// from arbitrary bytes. Each read either succeeds or throws XORV (a newer version, or data cut
// short); nothing else may escape.
//
// Input: byte 0 chooses the lane (0 modulo 3), the scale (1) or the data pane (2); the rest is
// the stream.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "foundation/binstream/binstream.h"
#include "foundation/xorv.h"
#include "tracedraw/channel_pane.h"
#include "tracedraw/data_pane.h"
#include "tracedraw/time_scale.h"

namespace {

void SilenceBootLog() {
  static std::wstringbuf* sink = [] {
    auto* b = new std::wstringbuf;
    std::wcerr.rdbuf(b);
    return b;
  }();
  sink->str(std::wstring());
}

// A data pane without a window.
class WindowlessPane final : public KymarDraw::DataPane {
 public:
  void InvalidateRect(const owl::TRect&, bool) override {}
  void ScrollWindow(const owl::TRect&, int) override {}
  void MoveWindow(int, int, int, int, bool) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceBootLog();
  if (size < 1) return 0;
  static auto* lane = new KymarDraw::ChannelPane(0, nullptr, nullptr, 0, 0, 0);
  static auto* scale = new KymarDraw::TimeScale(nullptr);
  static auto* pane = [] {
    auto* p = new WindowlessPane;
    p->SetLaneCount(2);
    return p;
  }();
  std::stringbuf buffer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  ORV::BinIStream in(&buffer);
  try {
    if (data[0] % 3 == 0)
      lane->LoadState(in);
    else if (data[0] % 3 == 1)
      scale->LoadState(in);
    else
      pane->LoadState(in);
  } catch (const XORV&) {
  }
  return 0;
}
