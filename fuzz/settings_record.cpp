// Reads the analysis settings record from arbitrary bytes and checks what a reader may rely on:
// a record that is not whole or lacks its end marker falls back to the defaults with exactly one
// message; any record read writes back as a 276-byte version-3 record that reads again without
// a message into the same bytes.
#include <cstdint>
#include <sstream>
#include <string>

#include "analysis/settings/bpsettings.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

int g_messages = 0;
void CountMessage() { ++g_messages; }

std::string Bytes(const BPSettings& s) {
  std::stringbuf buf;
  ORV::BinOStream out(&buf);
  s.Write(out);
  Check(out.status == ORV::BinStream::kStatusGood);
  return buf.str();
}

int Read(BPSettings& s, const std::string& bytes) {
  g_messages = 0;
  std::stringbuf buf(bytes);
  ORV::BinIStream in(&buf);
  s.Read(in);
  return g_messages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (BPSettingsMessages::SetLoadFailedHandler(&CountMessage), true);
  (void)installed;
  static const std::string defaults = Bytes(BPSettings());

  const std::string input(reinterpret_cast<const char*>(data), size);
  BPSettings s;
  const int messages = Read(s, input);
  Check(messages == 0 || messages == 1);
  const std::string written = Bytes(s);
  Check(written.size() == BPSettings::kRecordBytes);
  if (messages == 1) {
    Check(s.storedVersion == 1);
    Check(written == defaults);
  }
  BPSettings again;
  Check(Read(again, written) == 0);
  Check(again.storedVersion == BPSettings::kWrittenVersion);
  Check(Bytes(again) == written);
  return 0;
}
