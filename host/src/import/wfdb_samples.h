#pragma once
// WFDB signal files: the storage formats and the decoding of one file's frames.
//
// A signal file holds frames one after another from the header's byte offset on; a frame holds,
// for each signal of the file in header order, that signal's samples-per-frame samples. The
// stream of samples is packed by the storage format:
//   8    8-bit first differences (the running sum from the initial value is the sample)
//   16   16-bit two's complement, least significant byte first
//   24   24-bit two's complement, least significant byte first
//   32   32-bit two's complement, least significant byte first
//   61   16-bit two's complement, most significant byte first
//   80   8-bit offset binary (byte - 128)
//   160  16-bit offset binary, least significant byte first (value - 32768)
//   212  12-bit two's complement, two samples in three bytes: the first sample is byte 0 plus
//        the low nibble of byte 1 as bits 8-11, the second is byte 2 plus the high nibble of
//        byte 1 as bits 8-11. Pairs run on across frame boundaries.
// In every format but 8 the most negative value marks a missing ("invalid") sample.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/source.h"
#include "quellmar/export.h"

namespace quellmar::import {

struct StorageFormat {
  int format;
  int bits;                 // per sample
  std::int32_t invalid;     // the value that marks a missing sample
  bool differences;         // format 8
};

// The format's description, or null when the importer does not read it.
QMAPI const StorageFormat* FindStorageFormat(int format);
// The formats FindStorageFormat knows, as text for messages ("8, 16, 24, ...").
std::string SupportedFormatList();

// Bytes that `samples` consecutive samples occupy from a frame boundary (rounded up), or
// UINT64_MAX when that does not fit in 64 bits.
std::uint64_t StreamBytes(const StorageFormat& f, std::uint64_t samples);

// Unpacks `count` samples from `bytes` (which holds StreamBytes(count) bytes; the stream
// starts at a sample with an even index for format 212) into raw values.
void UnpackSamples(const StorageFormat& f, const std::uint8_t* bytes, std::size_t count, std::int32_t* out);

// One signal of a signal file.
struct GroupSignal {
  std::uint32_t samples_per_frame = 1;
  std::uint64_t skew = 0;
  double gain = 200;
  std::int64_t baseline = 0;
  std::int64_t initial_value = 0;  // format 8
  bool wanted = false;
};

// How a signal file is cut for decoding: chunks of about `chunk_samples` raw samples (an even
// number of frames, at least two), read and decoded one after another by each of `threads`
// threads, every thread a stretch of consecutive chunks. `threads` 0 lets DecodeThreads
// choose. Format 8 is always decoded by one thread (its running sums go through the file).
// The result does not depend on the split.
inline constexpr std::size_t kChunkSamples = std::size_t{1} << 14;
struct DecodeSplit {
  std::size_t chunk_samples = kChunkSamples;
  unsigned threads = 0;
};

// Files of fewer samples are decoded by one thread; above, one thread per kParallelSamples up
// to kMaxDecodeThreads and the machine's processors. (Decoding is bound by memory: more threads
// than that only wait for it.)
inline constexpr std::uint64_t kParallelSamples = std::uint64_t{1} << 20;
inline constexpr unsigned kMaxDecodeThreads = 4;
QMAPI unsigned DecodeThreads(std::uint64_t samples);

// The most samples a frame of one signal file may hold.
inline constexpr std::uint64_t kMaxFrameSamples = std::uint64_t{1} << 24;

// Decodes `frames` frames of one signal file whose first frame starts at `byte_offset`.
// Sample n of a signal comes from frame n + skew; where the file ends before that frame, and
// where the raw value is the format's invalid mark, the sample is NaN. Returns, for each
// signal, frames * samples_per_frame physical values ((raw - baseline) / gain) when wanted,
// else an empty vector. ImportError (file `label`, the header line `line` for size faults)
// when the file holds fewer than `frames` frames after the offset.
// With `ranges`, (*ranges)[i] is each wanted signal's FiniteRange (found on the way, while the
// decoded values are in cache). The file's ReadAt is called from several threads at once.
QMAPI std::vector<std::vector<float>> DecodeSignalFile(DataFile& file, const std::string& label, std::size_t line,
                                                       const StorageFormat& format, std::uint64_t byte_offset,
                                                       std::uint64_t frames, const std::vector<GroupSignal>& signals,
                                                       const DecodeSplit& split = {},
                                                       std::vector<FiniteRange>* ranges = nullptr);

// ImportError, as DecodeSignalFile gives it, unless the file holds `frames` frames of
// `per_frame` samples after `byte_offset`.
QMAPI void CheckFileHolds(const DataFile& file, const std::string& label, std::size_t line, const StorageFormat& format,
                          std::uint64_t byte_offset, std::uint64_t frames, std::uint64_t per_frame);

// A vector of n samples (zero) whose memory the kernel is asked to back with huge pages when it
// is large: the first touch of hundreds of megabytes otherwise costs more than the decoding.
// With `threads` above 1 a large vector's pages are made by that many threads side by side.
std::vector<float> AllocateSamples(std::size_t n, unsigned threads = 1);

// Frames the file holds after `byte_offset` (whole frames only).
std::uint64_t FramesInFile(std::uint64_t file_size, std::uint64_t byte_offset, const StorageFormat& format,
                           std::uint64_t samples_per_frame);

}  // namespace quellmar::import
