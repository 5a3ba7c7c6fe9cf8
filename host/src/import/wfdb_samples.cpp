#include "import/wfdb_samples.h"

#include <sys/mman.h>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <cmath>
#include <cstring>
#include <limits>

#include "import/import.h"
#include "parts.h"
#include "recording/finite_lanes.h"

namespace quellmar::import {

namespace {

constexpr StorageFormat kFormats[] = {
    {8, 8, 0, true},
    {16, 16, -32768, false},
    {24, 24, -(1 << 23), false},
    {32, 32, std::numeric_limits<std::int32_t>::min(), false},
    {61, 16, -32768, false},
    {80, 8, -128, false},
    {160, 16, -32768, false},
    {212, 12, -2048, false},
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A signal of at least this many samples (and an import of at least as many) converts 16-bit
// values through a table of every raw value as well: 256 KiB, which is paid for many times
// over by a long signal and not worth its making for a short one.
constexpr std::size_t kTableSamples = std::size_t{1} << 16;

inline std::int32_t Le16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

void Unpack212(const std::uint8_t* b, std::size_t count, std::int32_t* out) {
  std::size_t pairs = count / 2;
  for (std::size_t i = 0; i < pairs; ++i, b += 3, out += 2) {
    std::int32_t s0 = b[0] | ((b[1] & 0x0F) << 8);
    std::int32_t s1 = b[2] | ((b[1] & 0xF0) << 4);
    out[0] = (s0 ^ 0x800) - 0x800;
    out[1] = (s1 ^ 0x800) - 0x800;
  }
  if (count & 1) {
    std::int32_t s0 = b[0] | ((b[1] & 0x0F) << 8);
    out[0] = (s0 ^ 0x800) - 0x800;
  }
}

[[noreturn]] void Fail(const std::string& label, std::size_t line, std::int64_t offset, const std::string& m) {
  throw ImportError(label, line, offset, m);
}

// Converts raw values of one signal to physical values. A wanted signal of a format of up to
// 12 bits goes through a table of every raw value (exact, and one load per sample), of a 16-bit
// format too when `wide` is set; a signal nobody wants gets no table (a file may list very many
// of them). Apart from format 8's running sum a converter changes nothing when it runs, so
// threads share one.
class Converter {
 public:
  Converter(const StorageFormat& f, const GroupSignal& s, bool wide)
      : format_(f), gain_(s.gain), baseline_(static_cast<double>(s.baseline)), sum_(s.initial_value) {
    if (s.wanted && !f.differences && (f.bits <= 12 || (wide && f.bits <= 16))) {
      bias_ = 1 << (f.bits - 1);
      table_.resize(std::size_t{1} << f.bits);
      for (std::size_t i = 0; i < table_.size(); ++i) {
        std::int32_t raw = static_cast<std::int32_t>(i) - bias_;
        table_[i] = raw == f.invalid ? kNaN : Physical(raw);
      }
    }
  }

  float Physical(std::int64_t raw) const { return static_cast<float>((static_cast<double>(raw) - baseline_) / gain_); }

  // Converts `n` raw values found every `stride` values from `src` into dst[0..n).
  // For format 8 the values are differences and are summed on; `write` false only sums.
  void Run(const std::int32_t* src, std::size_t stride, std::size_t n, float* dst, bool write) {
    if (format_.differences) {
      for (std::size_t i = 0; i < n; ++i) {
        sum_ += src[i * stride];
        if (write) dst[i] = Physical(sum_);
      }
    } else if (!table_.empty()) {
      const float* t = table_.data() + bias_;
      for (std::size_t i = 0; i < n; ++i) dst[i] = t[src[i * stride]];
    } else {
      const std::int32_t invalid = format_.invalid;
      for (std::size_t i = 0; i < n; ++i) {
        std::int32_t raw = src[i * stride];
        dst[i] = raw == invalid ? kNaN : Physical(raw);
      }
    }
  }

 private:
  const StorageFormat& format_;
  double gain_;
  double baseline_;
  std::int64_t sum_;
  std::int32_t bias_ = 0;
  std::vector<float> table_;
};

}  // namespace

const StorageFormat* FindStorageFormat(int format) {
  for (const auto& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

std::string SupportedFormatList() {
  std::string s;
  for (const auto& f : kFormats) {
    if (!s.empty()) s += ", ";
    s += std::to_string(f.format);
  }
  return s;
}

std::uint64_t StreamBytes(const StorageFormat& f, std::uint64_t samples) {
  std::uint64_t bits = 0;
  if (__builtin_mul_overflow(samples, static_cast<std::uint64_t>(f.bits), &bits))
    return std::numeric_limits<std::uint64_t>::max();
  return bits / 8 + (bits % 8 ? 1 : 0);
}

std::uint64_t FramesInFile(std::uint64_t file_size, std::uint64_t byte_offset, const StorageFormat& format,
                           std::uint64_t samples_per_frame) {
  if (file_size <= byte_offset || samples_per_frame == 0) return 0;
  unsigned __int128 bits = static_cast<unsigned __int128>(file_size - byte_offset) * 8u;
  unsigned __int128 frame_bits = static_cast<unsigned __int128>(samples_per_frame) * format.bits;
  unsigned __int128 frames = bits / frame_bits;
  return frames > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                             : static_cast<std::uint64_t>(frames);
}

void UnpackSamples(const StorageFormat& f, const std::uint8_t* b, std::size_t count, std::int32_t* out) {
  switch (f.format) {
    case 8:
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int8_t>(b[i]);
      break;
    case 16:
      for (std::size_t i = 0; i < count; ++i) out[i] = Le16(b + 2 * i);
      break;
    case 24:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = b + 3 * i;
        std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
        out[i] = (v ^ 0x800000) - 0x800000;
      }
      break;
    case 32:
      for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, b + 4 * i, 4);  // x86-64 is little-endian
        out[i] = static_cast<std::int32_t>(v);
      }
      break;
    case 61:
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int16_t>((b[2 * i] << 8) | b[2 * i + 1]);
      break;
    case 80:
      for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::int32_t>(b[i]) - 128;
      break;
    case 160:
      for (std::size_t i = 0; i < count; ++i) out[i] = (b[2 * i] | (b[2 * i + 1] << 8)) - 32768;
      break;
    case 212:
      Unpack212(b, count, out);
      break;
    default:
      break;
  }
}

namespace {

// The finite extremes of a signal from its parts' lanes. Which lane saw what cannot change the
// result: equal floats differ only as 0 and -0, and the zeros of one signal all have one sign,
// that of 0 / gain.
FiniteRange RangeOf(const FiniteLanes& lanes) {
  const float a = lanes.Lowest(), b = lanes.Highest();
  FiniteRange r;
  r.known = true;
  r.any = a <= b;
  if (r.any) r.lo = a, r.hi = b;
  return r;
}

}  // namespace

std::vector<float> AllocateSamples(std::size_t n, unsigned threads) {
  std::vector<float> v;
  v.reserve(n);
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  if (n * sizeof(float) >= 2 * kHuge) {
    // Only whole pages inside the block; the hint is advice, its failure changes nothing.
    auto begin = reinterpret_cast<std::uintptr_t>(v.data());
    std::uintptr_t end = begin + n * sizeof(float);
    std::uintptr_t page = 4096;
    begin = (begin + page - 1) & ~(page - 1);
    end &= ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    PopulatePages(v.data(), n * sizeof(float), threads);
  }
  v.resize(n);
  return v;
}

unsigned DecodeThreads(std::uint64_t samples) {
  if (samples < kParallelSamples) return 1;
  const unsigned cores = UsableProcessors();
  return static_cast<unsigned>(std::min<std::uint64_t>({cores, kMaxDecodeThreads, samples / kParallelSamples}));
}

void CheckFileHolds(const DataFile& file, const std::string& label, std::size_t line, const StorageFormat& format,
                    std::uint64_t byte_offset, std::uint64_t frames, std::uint64_t per_frame) {
  std::uint64_t total_samples = 0;
  if (__builtin_mul_overflow(frames, per_frame, &total_samples))
    Fail(label, line, -1, "the header's sample count is too large");
  std::uint64_t need = StreamBytes(format, total_samples);
  std::uint64_t size = file.Size();
  const std::uint64_t have = size > byte_offset ? size - byte_offset : 0;
  if (need == std::numeric_limits<std::uint64_t>::max() || have < need) {
    Fail(label, 0, static_cast<std::int64_t>(size),
         "the file ends early: " + std::to_string(frames) + " frames of " + std::to_string(per_frame) +
             " format-" + std::to_string(format.format) + " samples need " +
             (need == std::numeric_limits<std::uint64_t>::max() ? std::string("more") : std::to_string(need)) +
             " bytes after byte offset " + std::to_string(byte_offset) + ", the file has " + std::to_string(have));
  }
}

std::vector<std::vector<float>> DecodeSignalFile(DataFile& file, const std::string& label, std::size_t line,
                                                 const StorageFormat& format, std::uint64_t byte_offset,
                                                 std::uint64_t frames, const std::vector<GroupSignal>& signals,
                                                 const DecodeSplit& split, std::vector<FiniteRange>* ranges) {
  // Samples per frame and each signal's place in the frame.
  std::vector<std::size_t> slot(signals.size());
  std::uint64_t per_frame = 0;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    slot[i] = static_cast<std::size_t>(per_frame);
    per_frame += signals[i].samples_per_frame;
  }
  if (per_frame == 0) return std::vector<std::vector<float>>(signals.size());
  if (per_frame > kMaxFrameSamples) Fail(label, line, -1, "a frame of " + std::to_string(per_frame) + " samples is too large");
  const std::size_t frame_samples = static_cast<std::size_t>(per_frame);

  // The file must hold every frame the header announces.
  CheckFileHolds(file, label, line, format, byte_offset, frames, per_frame);
  const std::uint64_t size = file.Size();

  // Skewed signals read on past the announced frames, as far as the file goes.
  std::uint64_t max_skew = 0;
  for (const auto& s : signals)
    if (s.wanted) max_skew = std::max(max_skew, s.skew);
  std::uint64_t available = FramesInFile(size, byte_offset, format, per_frame);
  std::uint64_t decode_frames = std::min(available, frames + std::min(max_skew, available));

  // Chunks of an even number of frames, so that each starts on a byte (format 212).
  // (No larger than the file needs, so that a huge frame costs memory only when the file has it.)
  std::size_t chunk_frames = std::max<std::size_t>(2, (std::max<std::size_t>(split.chunk_samples, 1) / frame_samples) & ~std::size_t{1});
  chunk_frames = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_frames, (decode_frames + 1) & ~std::uint64_t{1}));
  const std::uint64_t chunks = chunk_frames ? (decode_frames + chunk_frames - 1) / chunk_frames : 0;

  // Chunks are independent but for format 8, whose running sums go through the whole file: they
  // are decoded side by side, each thread a stretch of consecutive chunks, straight into the
  // output vectors.
  unsigned threads = split.threads ? split.threads : DecodeThreads(decode_frames * per_frame);
  if (format.differences) threads = 1;
  threads = static_cast<unsigned>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(threads, chunks)));

  std::size_t wanted_samples = 0;
  for (const auto& s : signals)
    if (s.wanted) wanted_samples += static_cast<std::size_t>(frames) * s.samples_per_frame;
  std::vector<std::vector<float>> out(signals.size());
  std::vector<Converter> conv;
  conv.reserve(signals.size());
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const std::size_t n = static_cast<std::size_t>(frames) * signals[i].samples_per_frame;
    conv.emplace_back(format, signals[i], signals[i].wanted && n >= kTableSamples && wanted_samples >= kTableSamples);
    if (signals[i].wanted) out[i] = AllocateSamples(n, threads);
  }

  // Each part's lanes of each signal, when the ranges are asked for.
  std::vector<std::vector<FiniteLanes>> lanes(ranges ? signals.size() : 0, std::vector<FiniteLanes>(threads));

  // Each part's buffers come from the calling thread, so that the decoding threads allocate
  // nothing (memory a thread allocates stays in an arena of its own after it ends).
  std::vector<std::vector<std::int32_t>> raw_of(threads);
  std::vector<std::vector<std::uint8_t>> bytes_of(threads);
  for (unsigned part = 0; part < threads; ++part) {
    raw_of[part].resize(chunk_frames * frame_samples);
    bytes_of[part].resize(static_cast<std::size_t>(StreamBytes(format, raw_of[part].size())));
  }

  auto decode = [&](unsigned part) {
    const std::uint64_t first = chunks * part / threads, last = chunks * (part + 1) / threads;
    if (first == last) return;
    std::vector<std::int32_t>& raw = raw_of[part];
    std::vector<std::uint8_t>& bytes = bytes_of[part];
    for (std::uint64_t c = first; c < last; ++c) {
      const std::uint64_t frame0 = c * chunk_frames;
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_frames, decode_frames - frame0));
      std::size_t count = k * frame_samples;
      std::size_t nbytes = static_cast<std::size_t>(StreamBytes(format, count));
      std::uint64_t at = byte_offset + StreamBytes(format, frame0 * per_frame);
      std::size_t got = file.ReadAt(at, bytes.data(), nbytes);
      if (got < nbytes)
        Fail(label, 0, static_cast<std::int64_t>(at + got), "the file ended while it was read (it has been shortened)");
      UnpackSamples(format, bytes.data(), count, raw.data());

      for (std::size_t i = 0; i < signals.size(); ++i) {
        const GroupSignal& s = signals[i];
        if (!s.wanted) continue;
        const std::size_t spf = s.samples_per_frame;
        // Frames of this chunk that hold samples 0 .. frames-1 of the signal.
        std::uint64_t lo = std::max(frame0, s.skew);
        std::uint64_t hi = std::min<std::uint64_t>(frame0 + k, frames + s.skew);
        if (format.differences && lo > frame0) {
          // Differences before the signal's first sample still move its running sum.
          std::uint64_t skip_end = std::min<std::uint64_t>(lo, frame0 + k);
          for (std::uint64_t f = frame0; f < skip_end; ++f)
            conv[i].Run(raw.data() + (f - frame0) * frame_samples + slot[i], 1, spf, nullptr, false);
        }
        if (lo >= hi) continue;
        float* dst = out[i].data() + (lo - s.skew) * spf;
        const std::int32_t* src = raw.data() + (lo - frame0) * frame_samples + slot[i];
        std::size_t n = static_cast<std::size_t>(hi - lo);
        if (spf == 1) {
          conv[i].Run(src, frame_samples, n, dst, true);
        } else {
          for (std::size_t f = 0; f < n; ++f) conv[i].Run(src + f * frame_samples, 1, spf, dst + f * spf, true);
        }
        if (ranges) lanes[i][part].Fold(dst, n * spf);
      }
    }
  };
  if (threads == 1)
    decode(0);
  else
    RunParts(threads, decode);

  // Samples of skewed signals that lie beyond the end of the file.
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const GroupSignal& s = signals[i];
    if (!s.wanted) continue;
    std::uint64_t written = decode_frames > s.skew ? std::min(frames, decode_frames - s.skew) : 0;
    std::fill(out[i].begin() + static_cast<std::ptrdiff_t>(written * s.samples_per_frame), out[i].end(), kNaN);
  }
  if (ranges) {
    ranges->assign(signals.size(), FiniteRange{});
    for (std::size_t i = 0; i < signals.size(); ++i)
      if (signals[i].wanted) {
        FiniteLanes all;
        for (const FiniteLanes& part : lanes[i]) all.Merge(part);
        (*ranges)[i] = RangeOf(all);
      }
  }
  return out;
}

}  // namespace quellmar::import
