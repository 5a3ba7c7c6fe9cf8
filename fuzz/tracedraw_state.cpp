// Reads the stored state of a channel lane and of the time scale from arbitrary bytes. Each read
// either succeeds or throws XORV (a newer version, or data cut short); nothing else may escape.
//
// Input: byte 0 chooses the lane (even) or the scale (odd); the rest is the stream.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "foundation/binstream/binstream.h"
#include "foundation/xorv.h"
#include "tracedraw/channel_pane.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceBootLog();
  if (size < 1) return 0;
  static auto* lane = new KymarDraw::ChannelPane(0, nullptr, nullptr, 0, 0, 0);
  static auto* scale = new KymarDraw::TimeScale(nullptr);
  std::stringbuf buffer(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  ORV::BinIStream in(&buffer);
  try {
    if (data[0] % 2 == 0)
      lane->LoadState(in);
    else
      scale->LoadState(in);
  } catch (const XORV&) {
  }
  return 0;
}
