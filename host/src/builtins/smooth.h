#pragma once
// Zero-phase smoothing of a channel: a centred moving average whose window is given in seconds.
//
// Output sample i is the mean of the valid input samples in [i - k, i + k]; at the edges of the
// record the window shrinks symmetrically to [i - j, i + j] with j = min(k, i, n - 1 - i), so the
// window stays centred everywhere and no peak moves in time. Samples that are not finite (NaN
// marks a missing sample) take no part in any mean and stay NaN in the output.
//
// The filter streams: outputs are final once the input k samples later is in, and any split of
// the input into blocks gives bit for bit the same output as one block.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "quellmar/export.h"

namespace quellmar::builtins {

// Samples on each side of the centre for a window of `seconds` at `sampleInterval` seconds per
// sample: the odd window of 2k + 1 samples nearest to the time asked for, the longer one on a tie
// (k = 0, no smoothing, below two samples or for a time that is not a positive number). Throws
// std::invalid_argument when the sample interval is not a positive finite number.
QMAPI int64_t SmoothHalfWidth(double seconds, double sampleInterval);

class QMAPI CentredMean {
 public:
  // The half-width k in samples (0 passes the input through). Throws std::invalid_argument for a
  // negative half-width or one too large to buffer.
  explicit CentredMean(int64_t halfWidth);

  int64_t half_width() const { return k_; }
  // Samples fed and samples handed out so far.
  int64_t input_count() const { return in_count_; }
  int64_t output_count() const { return out_count_; }
  bool finished() const { return finished_; }

  // Starts a new record.
  void Reset();

  // Appends n input samples and writes the outputs that became final to `out`, which must have
  // room for n values; returns how many were written (n once the first k inputs are in).
  std::size_t Feed(const float* in, std::size_t n, float* out);

  // Ends the record: writes the last outputs (at most k, with the shrinking edge windows) to
  // `out`, which must have room for half_width() values; returns how many were written.
  // Feeding after Finish needs a Reset first.
  std::size_t Finish(float* out);

  // Smooths a whole record in one call.
  static std::vector<float> Apply(const float* in, std::size_t n, int64_t halfWidth);

 private:
  [[gnu::visibility("hidden")]] void Recompute(int64_t centre);

  int64_t k_;
  std::size_t mask_;         // ring size - 1
  std::vector<float> ring_;  // the last inputs, at index position & mask_
  int64_t in_count_ = 0;
  int64_t out_count_ = 0;
  double sum_ = 0.0;       // valid samples of the current full window
  int64_t valid_ = 0;      // their number
  double edge_sum_ = 0.0;  // valid samples of [0, 2o] for the start-edge outputs o < k
  int64_t edge_valid_ = 0;
  bool finished_ = false;
};

}  // namespace quellmar::builtins
