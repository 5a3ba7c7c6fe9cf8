// Reads the analysis settings record from arbitrary bytes and checks what a reader may rely on:
// a record that is not whole or lacks its end marker falls back to the defaults with exactly one
// message; any record read writes back as a 276-byte version-3 record that reads again without
// a message into the same bytes; a whole version-3 record whose flags are 0 or 1 writes back as
// its own bytes, and one of an older version as the same fields with the newer ones at their
// defaults; a record read from a stream leaves the stream just after its end marker, so that the
// next record of a document reads as it would alone; and a stream that hands out its bytes a few
// at a time, or fails part way, reads as the bytes it gave.
//
// The first byte chooses how the rest is read:
//   bits 0-1  0: as they are; 1: with the version word replaced by byte 1's choice (1 to 4, 0,
//             -1, INT_MAX), so that every layout is reached; 2: twice over, two records one after
//             the other; 3: the record followed by a whole default record
//   bits 2-4  the stream's most bytes a read (0: all; else 1, 2, 3, 5, 8, 13 or 64)
//   bit 5     the stream fails (throws) after the number of bytes in byte 2 (times 2)
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <streambuf>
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

// A read-only buffer over bytes whose get area holds at most `most` bytes at a time (0: all of
// them), refilled as they are read, and which throws once a refill would go past `failAt` (0:
// never).
class Trickle final : public std::streambuf {
 public:
  Trickle(const std::string& bytes, size_t most, size_t failAt) : bytes_(bytes), most_(most), failAt_(failAt) {}
  // How many bytes have been read.
  size_t Position() const { return gptr() ? static_cast<size_t>(gptr() - Base()) : 0; }

 protected:
  int_type underflow() override {
    const size_t at = gptr() ? Position() : 0;
    if (at >= bytes_.size()) return traits_type::eof();
    size_t n = bytes_.size() - at;
    if (most_ && n > most_) n = most_;
    if (failAt_ && at + n > failAt_) throw std::runtime_error("read failed");
    setg(Base(), Base() + at, Base() + at + n);
    return traits_type::to_int_type(*gptr());
  }

 private:
  char* Base() const { return const_cast<char*>(bytes_.data()); }
  const std::string& bytes_;
  size_t most_;
  size_t failAt_;
};

int ReadFrom(BPSettings& s, ORV::BinIStream& in) {
  g_messages = 0;
  s.Read(in);
  return g_messages;
}

int Read(BPSettings& s, const std::string& bytes) {
  std::stringbuf buf(bytes);
  ORV::BinIStream in(&buf);
  return ReadFrom(s, in);
}

// The offsets of the flag words of a version-3 record (each an int32 that reads as bool).
constexpr size_t kFlagsV3[] = {24,  28,  32,  40,  68,  72,  80,  152, 204, 208, 212, 216,
                               220, 224, 228, 232, 236, 240, 244, 248, 252, 256, 260, 264, 268};
constexpr size_t kOldRecordBytes = 196;  // versions 1 and 2

bool FlagsAreBits(const std::string& r) {
  for (size_t at : kFlagsV3) {
    int32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    if (v != 0 && v != 1) return false;
  }
  return true;
}

bool FlagsAreBitsOld(const std::string& r) {
  constexpr size_t kFlagsOld[] = {24, 28, 32, 40, 68, 72, 80, 120};
  for (size_t at : kFlagsOld) {
    int32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    if (v != 0 && v != 1) return false;
  }
  return true;
}

int32_t Word(const std::string& r, size_t at) {
  int32_t v = 0;
  if (at + 4 <= r.size()) std::memcpy(&v, r.data() + at, 4);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = (BPSettingsMessages::SetLoadFailedHandler(&CountMessage), true);
  (void)installed;
  static const std::string defaults = Bytes(BPSettings());
  if (size < 3) return 0;

  const uint8_t mode = data[0] & 3;
  static constexpr size_t kMost[] = {0, 1, 2, 3, 5, 8, 13, 64};
  const size_t most = kMost[(data[0] >> 2) & 7];
  const bool fails = (data[0] & 0x20) != 0;
  const size_t failAt = 2 * size_t{data[2]} + 1;
  std::string input(reinterpret_cast<const char*>(data) + 3, size - 3);
  if (mode == 1 && input.size() >= 4) {
    static constexpr int32_t kVersions[] = {1, 2, 3, 4, 0, -1, std::numeric_limits<int32_t>::max(), 3};
    const int32_t v = kVersions[data[1] & 7];
    std::memcpy(input.data(), &v, 4);
  }
  std::string stream = input;
  if (mode == 2) stream += input;
  if (mode == 3) stream += defaults;

  // Read through the trickling stream, which may fail part way.
  Trickle trickle(stream, most, fails ? failAt : 0);
  ORV::BinIStream in(&trickle);
  BPSettings s;
  const int messages = ReadFrom(s, in);
  Check(messages == 0 || messages == 1);
  const std::string written = Bytes(s);
  Check(written.size() == BPSettings::kRecordBytes);
  if (messages == 1) {
    Check(s.storedVersion == 1);
    Check(written == defaults);
  }

  // What a stream that failed part way gave reads as those bytes alone (a read that threw is a
  // short read); a whole stream as the bytes themselves.
  BPSettings alone;
  const bool failed = fails && failAt < stream.size();
  const int aloneMessages = Read(alone, failed ? stream.substr(0, trickle.Position()) : stream);
  if (!failed) {
    Check(aloneMessages == messages);
    Check(Bytes(alone) == written);
  } else {
    Check(messages == aloneMessages);
  }

  if (messages == 0 && !failed) {
    // The record read whole: its own layout, and the stream just after its end marker.
    const bool current = s.storedVersion > 2;
    const size_t length = current ? BPSettings::kRecordBytes : kOldRecordBytes;
    Check(stream.size() >= length);
    Check(Word(stream, length - 4) == BPSettings::kEndMarker);
    Check(trickle.Position() == length);
    const std::string record = stream.substr(0, length);
    if (current && s.storedVersion == BPSettings::kWrittenVersion && FlagsAreBits(record)) Check(written == record);
    if (!current) {
      // The fields only a newer record has are at their defaults: the classifier's limits, the
      // Analysis view's axes and notch, the table's two flags.
      Check(written.compare(116, 32, defaults, 116, 32) == 0);
      Check(written.compare(164, 40, defaults, 164, 40) == 0);
      Check(written.compare(264, 8, defaults, 264, 8) == 0);
      Check(written.compare(4, 112, record, 4, 112) == 0 || !FlagsAreBitsOld(record));
    }
    // The next record of the stream reads as it would alone.
    if (mode != 0) {
      BPSettings next, nextAlone;
      const int nextMessages = ReadFrom(next, in);
      const int nextAloneMessages = Read(nextAlone, stream.substr(length));
      Check(nextMessages == nextAloneMessages);
      Check(Bytes(next) == Bytes(nextAlone));
    }
  }

  BPSettings again;
  Check(Read(again, written) == 0);
  Check(again.storedVersion == BPSettings::kWrittenVersion);
  Check(Bytes(again) == written);
  return 0;
}
