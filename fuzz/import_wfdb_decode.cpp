// Decodes arbitrary signal-file bytes in every storage format with arbitrary frame layouts and
// compares each sample with a reference that reads the stream one sample at a time: the
// decoder must give exactly (raw - baseline) / gain, NaN for the invalid mark and for samples a
// skewed signal lacks at the end, the running sum for format 8, each signal's finite extremes
// as a scan of its samples in order, and ImportError when the file is shorter than the frames
// asked for.
//
// Input: byte 0 the format (low 3 bits) and the decoding's chunk size (high 5 bits: 0 the
// usual, else that many times 3 samples), byte 1 the signal count (1-4) and the wanted
// signals, bytes 2-5 each signal's samples per frame (1-4) and skew (0-3), byte 6 the byte
// offset (0-7) and the decoding threads (bits 3-4: 1-4), byte 7 the frames asked for (0-255,
// capped near what the file holds); the rest is the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/source.h"
#include "import/wfdb_samples.h"

using namespace quellmar::import;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const int kFormats[] = {8, 16, 24, 32, 61, 80, 160, 212};

// Raw sample i of the stream, read bit by bit.
std::int64_t Reference(int format, const std::string& b, std::uint64_t i) {
  auto u = [&](std::uint64_t k) { return static_cast<std::int64_t>(static_cast<unsigned char>(b[k])); };
  auto sext = [](std::int64_t v, int bits) {
    std::int64_t m = std::int64_t{1} << (bits - 1);
    return (v & ((m << 1) - 1)) >= m ? (v & ((m << 1) - 1)) - (m << 1) : (v & ((m << 1) - 1));
  };
  switch (format) {
    case 8:
      return sext(u(i), 8);
    case 80:
      return u(i) - 128;
    case 16:
      return sext(u(2 * i) + 256 * u(2 * i + 1), 16);
    case 61:
      return sext(256 * u(2 * i) + u(2 * i + 1), 16);
    case 160:
      return u(2 * i) + 256 * u(2 * i + 1) - 32768;
    case 24:
      return sext(u(3 * i) + 256 * u(3 * i + 1) + 65536 * u(3 * i + 2), 24);
    case 32:
      return sext(u(4 * i) + 256 * u(4 * i + 1) + 65536 * u(4 * i + 2) + 16777216 * u(4 * i + 3), 32);
    case 212: {
      std::uint64_t pair = i / 2;
      std::int64_t mid = u(3 * pair + 1);
      if (i % 2 == 0) return sext(u(3 * pair) + 256 * (mid & 0x0F), 12);
      return sext(u(3 * pair + 2) + 256 * (mid >> 4), 12);
    }
  }
  return 0;
}

bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const int format = kFormats[data[0] % 8];
  const StorageFormat* f = FindStorageFormat(format);
  Check(f != nullptr);
  const std::size_t nsig = 1 + (data[1] & 3);
  std::vector<GroupSignal> sigs(nsig);
  std::uint64_t per_frame = 0;
  for (std::size_t s = 0; s < nsig; ++s) {
    sigs[s].samples_per_frame = 1 + (data[2 + s] & 3);
    sigs[s].skew = (data[2 + s] >> 2) & 3;
    sigs[s].gain = (data[2 + s] & 0x10) ? 12.84 : -200;
    sigs[s].baseline = (data[2 + s] & 0x20) ? -1605 : 3;
    sigs[s].initial_value = (data[2 + s] & 0x40) ? 100 : -7;
    sigs[s].wanted = ((data[1] >> (2 + s)) & 1) || s == 0;
    per_frame += sigs[s].samples_per_frame;
  }
  const std::uint64_t offset = data[6] & 7;
  std::string bytes(reinterpret_cast<const char*>(data) + 8, size - 8);
  const std::uint64_t available = FramesInFile(bytes.size(), offset, *f, per_frame);
  // Mostly frames the file holds; now and then one more.
  std::uint64_t frames = std::min<std::uint64_t>(data[7], available + 1);

  const std::string stream = bytes.size() > offset ? bytes.substr(offset) : std::string();
  MemorySource src;
  src.Add("f.dat", bytes);
  auto file = src.Open("f.dat");
  std::vector<std::vector<float>> out;
  std::vector<FiniteRange> ranges;
  try {
    DecodeSplit split;
    if (data[0] >> 3) split.chunk_samples = static_cast<std::size_t>(data[0] >> 3) * 3;
    split.threads = 1 + ((data[6] >> 3) & 3);
    out = DecodeSignalFile(*file, "f.dat", 2, *f, offset, frames, sigs, split, &ranges);
  } catch (const ImportError& e) {
    Check(frames > available);
    Check(e.file() == "f.dat" && e.byte_offset() == static_cast<std::int64_t>(bytes.size()));
    return 0;
  }
  Check(frames <= available);
  Check(out.size() == nsig);

  std::uint64_t slot = 0;
  for (std::size_t s = 0; s < nsig; ++s) {
    const GroupSignal& g = sigs[s];
    if (!g.wanted) {
      Check(out[s].empty());
      slot += g.samples_per_frame;
      continue;
    }
    Check(out[s].size() == frames * g.samples_per_frame);
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (float x : out[s])
      if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
    Check(ranges[s].known && ranges[s].any == (lo <= hi));
    Check(!ranges[s].any || (std::memcmp(&ranges[s].lo, &lo, sizeof lo) == 0 && std::memcmp(&ranges[s].hi, &hi, sizeof hi) == 0));
    std::int64_t sum = g.initial_value;
    // Format 8 sums every stored difference of the signal, from frame 0 on.
    for (std::uint64_t fr = 0; fr < frames + g.skew; ++fr) {
      for (std::uint32_t j = 0; j < g.samples_per_frame; ++j) {
        float want;
        if (fr >= available) {
          want = std::numeric_limits<float>::quiet_NaN();
        } else {
          std::int64_t raw = Reference(format, stream, fr * per_frame + slot + j);
          if (format == 8) {
            sum += raw;
            raw = sum;
          }
          want = (format != 8 && raw == f->invalid)
                     ? std::numeric_limits<float>::quiet_NaN()
                     : static_cast<float>((static_cast<double>(raw) - static_cast<double>(g.baseline)) / g.gain);
        }
        if (fr < g.skew) continue;
        Check(Same(out[s][(fr - g.skew) * g.samples_per_frame + j], want));
      }
    }
    slot += g.samples_per_frame;
  }
  return 0;
}
