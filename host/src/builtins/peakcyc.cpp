#include "builtins/peakcyc.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "builtins/peakfit.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quellmar::builtins {
namespace {

// Half-width of the detection smoothing: enough to take the sample-to-sample noise off a
// finely sampled signal, far too short to flatten a peak (at 125 Hz it is nothing at all).
constexpr double kDetectSmoothSeconds = 0.003;
// The samples that place a peak: the noise is estimated from those within kFitFraction of the
// cycle height of the maximum; the fit takes those within kNoiseDrops noise deviations of it, at
// most kFitMaxFraction of the cycle height and kFitSeconds on each side.
constexpr double kFitFraction = 0.1;
constexpr double kFitSeconds = 0.08;
constexpr double kNoiseDrops = 16;
constexpr double kFitMaxFraction = 0.25;
// A peak's top is the run of samples within a quarter of the minimum height of its maximum. A
// top longer than kFlatFraction of the usual beat interval (the median of the last five), or
// than kFlatSeconds before there are three intervals, is a flat artefact.
constexpr double kTopFraction = 0.25;
constexpr double kFlatFraction = 0.6;
constexpr double kFlatSeconds = 1.0;
// Peaks confirmed this long after their maximum are reported at the smoothed maximum without a
// fit (the history needed for it is not kept that long).
constexpr double kHistorySeconds = 4.0;
// At most this many samples of history (16 MB a ring; 4 s up to about 1 MHz, 0.4 s at 10 MHz).
constexpr int64_t kMaxHistory = int64_t{1} << 22;
// Samples taken from the caller at a time.
constexpr std::size_t kChunk = 1024;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

int64_t Samples(double seconds, double dt) { return static_cast<int64_t>(std::floor(seconds / dt + 1e-9)); }

// The fast paths look at a run of samples eight at a time: its lowest and highest value decide
// whether any sample of the run can end the path, without a comparison per sample.
constexpr int64_t kRun = 8;

#if defined(__SSE2__)
using Lanes4 = __m128;
inline Lanes4 Load(const float* s) { return _mm_loadu_ps(s); }
inline Lanes4 Splat(float v) { return _mm_set1_ps(v); }
// A bit per lane: set where the lane is all ones.
inline unsigned Mask(Lanes4 m) { return static_cast<unsigned>(_mm_movemask_ps(m)); }
inline Lanes4 Finite(Lanes4 a) {
  // A NaN compares false, so it is never finite.
  return _mm_cmple_ps(_mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))), Splat(std::numeric_limits<float>::max()));
}
inline Lanes4 Below(Lanes4 a, Lanes4 b) { return _mm_cmplt_ps(a, b); }
inline Lanes4 Equal(Lanes4 a, Lanes4 b) { return _mm_cmpeq_ps(a, b); }
// The lowest and highest lane of finite lanes, in every lane.
inline Lanes4 Lowest(Lanes4 a) {
  a = _mm_min_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_min_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)));
}
inline Lanes4 Highest(Lanes4 a) {
  a = _mm_max_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2)));
  return _mm_max_ps(a, _mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 3, 0, 1)));
}
inline Lanes4 Lower(Lanes4 a, Lanes4 b) { return _mm_min_ps(a, b); }
inline Lanes4 Higher(Lanes4 a, Lanes4 b) { return _mm_max_ps(a, b); }
inline float First(Lanes4 a) { return _mm_cvtss_f32(a); }
#else
struct Lanes4 {
  float v[4];
};
inline Lanes4 Load(const float* s) {
  Lanes4 a;
  std::memcpy(a.v, s, sizeof a.v);
  return a;
}
inline Lanes4 Splat(float v) { return {{v, v, v, v}}; }
inline unsigned Mask(const bool (&m)[4]) { return unsigned{m[0]} | unsigned{m[1]} << 1 | unsigned{m[2]} << 2 | unsigned{m[3]} << 3; }
struct Bits4 {
  bool b[4];
};
inline unsigned Mask(Bits4 m) { return Mask(m.b); }
inline Bits4 Finite(Lanes4 a) {
  Bits4 m;
  for (int k = 0; k < 4; ++k) m.b[k] = std::isfinite(a.v[k]);
  return m;
}
inline Bits4 Below(Lanes4 a, Lanes4 b) {
  Bits4 m;
  for (int k = 0; k < 4; ++k) m.b[k] = a.v[k] < b.v[k];
  return m;
}
inline Bits4 Equal(Lanes4 a, Lanes4 b) {
  Bits4 m;
  for (int k = 0; k < 4; ++k) m.b[k] = a.v[k] == b.v[k];
  return m;
}
inline Lanes4 Lower(Lanes4 a, Lanes4 b) {
  for (int k = 0; k < 4; ++k) a.v[k] = std::min(a.v[k], b.v[k]);
  return a;
}
inline Lanes4 Higher(Lanes4 a, Lanes4 b) {
  for (int k = 0; k < 4; ++k) a.v[k] = std::max(a.v[k], b.v[k]);
  return a;
}
inline Lanes4 Lowest(Lanes4 a) { return Splat(std::min(std::min(a.v[0], a.v[1]), std::min(a.v[2], a.v[3]))); }
inline Lanes4 Highest(Lanes4 a) { return Splat(std::max(std::max(a.v[0], a.v[1]), std::max(a.v[2], a.v[3]))); }
inline float First(Lanes4 a) { return a.v[0]; }
#endif

// The lowest and highest of the eight samples at s, when all are finite (where some is not,
// the lowest and highest are left open).
struct RunSpan {
  bool finite;
  float lo, hi;
};
inline RunSpan SpanOfRun(const float* s) {
  const Lanes4 a = Load(s), b = Load(s + 4);
  if ((Mask(Finite(a)) & Mask(Finite(b))) != 0xfu) return {false, 0.0f, 0.0f};
  return {true, First(Lowest(Lower(a, b))), First(Highest(Higher(a, b)))};
}
// The first of the eight (finite) samples at s below `level`, or 8 when none is. A float lies
// below a double exactly when it lies below the smallest float at or above it.
inline int64_t FirstBelow(const float* s, double level) {
  float f = static_cast<float>(level);
  if (static_cast<double>(f) < level) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  const Lanes4 w = Splat(f);
  const unsigned below = Mask(Below(Load(s), w)) | Mask(Below(Load(s + 4), w)) << 4;
  return below != 0 ? std::countr_zero(below) : kRun;
}
// The first of the eight samples at s equal to v (one is).
inline int64_t FirstEqual(const float* s, float v) {
  const Lanes4 w = Splat(v);
  return std::countr_zero(Mask(Equal(Load(s), w)) | Mask(Equal(Load(s + 4), w)) << 4);
}

}  // namespace

PeakDetector::PeakDetector(double sampleInterval, const PeakCycParams& params)
    : dt_(sampleInterval), params_(params), smoother_(0) {
  if (!(sampleInterval > 0.0) || !std::isfinite(sampleInterval))
    throw std::invalid_argument("PeakCyc: the sample interval must be a positive number");
  if (!(params.minPeakHeight > 0.0) || !std::isfinite(params.minPeakHeight))
    throw std::invalid_argument("PeakCyc: the minimum peak height must be a positive number");
  if (!(params.minPeakPeriod >= 0.0) || !std::isfinite(params.minPeakPeriod))
    throw std::invalid_argument("PeakCyc: the minimum peak period must be 0 or more seconds");
  // Every rate a recording may have (the import's 1e-3 to 1e7 Hz).
  if (sampleInterval < 1e-7 || sampleInterval > 1e3)
    throw std::invalid_argument("PeakCyc: the sample interval is out of range (0.1 us to 1000 s)");
  h_ = params.minPeakHeight;
  min_period_ = params.minPeakPeriod / dt_;
  smooth_k_ = Samples(kDetectSmoothSeconds, dt_);
  fit_max_ = std::max<int64_t>(1, static_cast<int64_t>(std::floor(kFitSeconds / dt_ + 0.5)));
  flat_abs_ = std::max<int64_t>(2, std::min(Samples(kFlatSeconds, dt_), kMaxHistory / 2));
  smoother_ = CentredMean(smooth_k_);
  history_ = std::max<int64_t>(std::min(Samples(kHistorySeconds, dt_), kMaxHistory), flat_abs_ + 2);
  const int64_t ring = history_ + 2 * fit_max_ + smooth_k_ + static_cast<int64_t>(kChunk) + 16;
  std::size_t size = 1;
  while (size < static_cast<std::size_t>(ring)) size <<= 1;
  xring_.assign(size, 0.0f);
  yring_.assign(size, 0.0f);
  mask_ = size - 1;
  block_.assign(kChunk + static_cast<std::size_t>(smooth_k_), 0.0f);
  scratch_.assign(static_cast<std::size_t>(2 * fit_max_ + 1), 0.0f);
  Reset();
}

void PeakDetector::Reset() {
  smoother_.Reset();
  fed_ = 0;
  ypos_ = 0;
  finished_ = false;
  state_ = State::Start;
  min_v_ = 0.0;
  min_p_ = -1;
  max_ = Top();
  start_min_v_ = dip_v_ = 0.0;
  dip_p_ = -1;
  trough_p_ = -1;
  trough_v_ = 0.0;
  held_max_ = false;
  held_top_ = Top();
  held_dip_v_ = 0.0;
  held_dip_p_ = -1;
  flat_limit_ = flat_abs_;
  last_peak_ = -1;
  interval_count_ = 0;
  pending_.clear();
  pending_head_ = 0;
  next_due_ = kNever;
  merging_ = false;
  peaks_.clear();
  placements_.clear();
  placement_samples_.clear();
  record_ = nullptr;  // a new record is not the one given
  emitted_ = 0;
  reached_ = 0;
}

std::vector<PeakEvent> PeakDetector::TakePeaks() {
  std::vector<PeakEvent> out;
  out.swap(peaks_);
  return out;
}

void PeakDetector::Feed(const float* samples, std::size_t count) { FeedChunks(samples, count, nullptr); }

void PeakDetector::FeedSmoothed(const float* samples, std::size_t count, const float* smoothed) {
  FeedChunks(samples, count, smoothed);
}

void PeakDetector::FeedChunks(const float* samples, std::size_t count, const float* smoothed) {
  if (finished_) throw std::logic_error("PeakDetector fed after Finish");
  while (count > 0) {
    const std::size_t n = std::min(count, kChunk);
    const std::size_t at = static_cast<std::size_t>(fed_) & mask_;
    const std::size_t first = std::min(n, xring_.size() - at);
    std::memcpy(xring_.data() + at, samples, first * sizeof(float));
    std::memcpy(xring_.data(), samples + first, (n - first) * sizeof(float));
    const int64_t before = fed_;
    fed_ += static_cast<int64_t>(n);
    if (smoothed) {
      // The smoothed values that became final with these samples, as the smoothing writes them.
      const auto m = static_cast<std::size_t>(std::max<int64_t>(0, fed_ - smooth_k_) -
                                              std::max<int64_t>(0, before - smooth_k_));
      Process(smoothed, m);
      smoothed += m;
    } else {
      const std::size_t m = smoother_.Feed(samples, n, block_.data());
      Process(block_.data(), m);
    }
    samples += n;
    count -= n;
  }
}

void PeakDetector::Finish() {
  if (finished_) return;
  const std::size_t m = smoother_.Finish(block_.data());
  FinishWith(block_.data(), m);
}

void PeakDetector::FinishSmoothed(const float* smoothed, std::size_t count) {
  if (finished_) return;
  FinishWith(smoothed, count);
}

void PeakDetector::FinishWith(const float* y, std::size_t m) {
  Process(y, m);
  if (state_ == State::Rising) {
    // Whether a held maximum's dip is a trough is not known any more: the higher maximum stays.
    if (held_max_) {
      if (held_top_.value >= max_.value) max_ = held_top_;
      dip_v_ = std::min(dip_v_, held_dip_v_);
      held_max_ = false;
    }
    // A last peak with its full rise counts when the record shows half a minimum height of its fall.
    if (max_.value - dip_v_ >= 0.5 * h_) Confirm(max_, trough_p_, trough_v_, ypos_);
  }
  for (; pending_head_ < pending_.size(); ++pending_head_) Locate(pending_[pending_head_]);
  pending_.clear();
  pending_head_ = 0;
  next_due_ = kNever;
  if (merging_) {
    Emit(merge_peak_);
    merging_ = false;
  }
  finished_ = true;
}

int64_t PeakDetector::FlatLimit() const {
  if (interval_count_ < 3) return flat_abs_;
  int64_t v[5];
  const int n = std::min(interval_count_, 5);
  // In order by insertion: at most five values, once a beat.
  for (int i = 0; i < n; ++i) {
    const int64_t x = intervals_[i];
    int j = i;
    for (; j > 0 && v[j - 1] > x; --j) v[j] = v[j - 1];
    v[j] = x;
  }
  const int64_t median = v[n / 2];
  return std::min<int64_t>(flat_abs_, static_cast<int64_t>(kFlatFraction * static_cast<double>(median)));
}

// The samples just before p that lie at or above level, counted back to (not including) floor,
// at most limit of them.
int64_t PeakDetector::ScanTopLeft(int64_t p, double level, int64_t floor, int64_t limit) const {
  int64_t count = 0;
  for (int64_t i = p - 1; i > floor && count < limit; --i) {
    const float v = yring_[static_cast<std::size_t>(i) & mask_];
    if (!(v >= level)) break;
    ++count;
  }
  return count;
}

void PeakDetector::NewMax(Top& top, int64_t p, double v) {
  top.value = v;
  top.first = top.last = p;
  top.tie_open = true;
  top.right = 0;
  top.right_open = true;
}

// A sample after the maximum that does not exceed it.
void PeakDetector::GrowTop(Top& top, int64_t p, double v) const {
  if (top.tie_open && v == top.value && p == top.last + 1) {
    top.last = p;
    return;
  }
  top.tie_open = false;
  if (top.right_open) {
    if (v >= top.value - kTopFraction * h_) {
      if (top.right <= flat_limit_) ++top.right;
    } else {
      top.right_open = false;
    }
  }
}

void PeakDetector::StartRise(int64_t trough, double troughValue, int64_t p, double v) {
  state_ = State::Rising;
  trough_p_ = trough;
  trough_v_ = troughValue;
  flat_limit_ = FlatLimit();
  NewMax(max_, p, v);
  dip_v_ = kInf;
  dip_p_ = -1;
  held_max_ = false;
}

void PeakDetector::Confirm(const Top& top, int64_t trough, double troughValue, int64_t bound) {
  const int64_t middle = (top.first + top.last) / 2;
  // The top's extent before its maximum, while those samples are kept (a peak confirmed later
  // than that is long past any flat top a beat can have on that side).
  const int64_t left = ypos_ - top.first + flat_limit_ + 1 <= history_
                           ? ScanTopLeft(top.first, top.value - kTopFraction * h_, trough, flat_limit_ + 1)
                           : 0;
  const int64_t width = left + (top.last - top.first + 1) + top.right;
  if (width > flat_limit_) {
    // A flat artefact, not a beat. The intervals before it no longer tell how long a beat's top
    // may be (a burst of spikes would make every later beat look flat, and no accepted beat
    // would ever renew them): the interval history starts again.
    interval_count_ = 0;
    last_peak_ = -1;
    return;
  }
  if (last_peak_ >= 0) {
    std::copy_backward(intervals_, intervals_ + 4, intervals_ + 5);
    intervals_[0] = middle - last_peak_;
    interval_count_ = std::min(interval_count_ + 1, 5);
  }
  last_peak_ = middle;
  Candidate c;
  c.trough = trough;
  c.trough_value = troughValue;
  c.first_max = top.first;
  c.last_max = top.last;
  c.max_value = top.value;
  c.bound = bound;
  c.due = middle + fit_max_;
  if (c.due < ypos_ && pending_head_ == pending_.size()) {
    Locate(c);
  } else {
    pending_.push_back(c);
    next_due_ = pending_[pending_head_].due;
  }
}

// Places the waiting peaks whose samples are all in at smoothed position p.
void PeakDetector::LocateDue(int64_t p) {
  while (pending_head_ < pending_.size() && pending_[pending_head_].due <= p) Locate(pending_[pending_head_++]);
  if (pending_head_ == pending_.size()) {
    pending_.clear();
    pending_head_ = 0;
    next_due_ = kNever;
  } else {
    next_due_ = pending_[pending_head_].due;
  }
}

void PeakDetector::Process(const float* y, std::size_t n) {
  if (n == 0) return;
  {
    const std::size_t at = static_cast<std::size_t>(ypos_) & mask_;
    const std::size_t first = std::min(n, yring_.size() - at);
    std::memcpy(yring_.data() + at, y, first * sizeof(float));
    std::memcpy(yring_.data(), y + first, (n - first) * sizeof(float));
  }
  const double h = h_;
  const double half = 0.5 * h_;
  const double top_drop = kTopFraction * h_;
  for (std::size_t i = 0; i < n; ++i) {
    // Fast paths for the two common runs, with the state in registers: the fall toward a
    // trough, and the samples below the running maximum of a rise. They stop at anything else
    // (a state change, a missing sample, a peak due to be placed), which the general step below
    // takes.
    if (state_ == State::Falling) {
      double mv = min_v_;
      int64_t mp = min_p_, p = ypos_;
      const int64_t stop = std::min<int64_t>(p + static_cast<int64_t>(n - i), next_due_);
      bool ended = false;
      while (p < stop && !ended) {
        int64_t end = stop;
        if (stop - p >= kRun) {
          // A run whose highest sample lies less than a minimum height above the lowest so far
          // (its own samples included) ends nothing: the new lowest is its first lowest sample.
          const RunSpan run = SpanOfRun(y + i);
          if (run.finite && static_cast<double>(run.hi) < std::min(mv, static_cast<double>(run.lo)) + h) {
            if (static_cast<double>(run.lo) < mv) {
              const int64_t j = FirstEqual(y + i, run.lo);
              mv = y[i + static_cast<std::size_t>(j)];
              mp = p + j;
            }
            i += kRun;
            p += kRun;
            continue;
          }
          end = p + kRun;
        }
        for (; p < end; ++i, ++p) {
          const float fv = y[i];
          if (!std::isfinite(fv)) {
            ended = true;
            break;
          }
          const double v = fv;
          if (v < mv) {
            mv = v;
            mp = p;
          } else if (v >= mv + h) {
            ended = true;
            break;
          }
        }
      }
      min_v_ = mv;
      min_p_ = mp;
      ypos_ = p;
      if (i == n) break;
    } else if (state_ == State::Rising && !held_max_) {
      double mx = max_.value, fall = max_.value - h, top_level = max_.value - top_drop;
      const int64_t limit = flat_limit_;
      bool right_open = max_.right_open, tie_open = max_.tie_open, new_max = false;
      int64_t right = max_.right, dp = dip_p_, p = ypos_, mp = max_.first;
      double dv = dip_v_;
      const int64_t stop = std::min<int64_t>(p + static_cast<int64_t>(n - i), next_due_);
      bool ended = false;
      while (p < stop && !ended) {
        int64_t end = stop;
        if (stop - p >= kRun) {
          // A run wholly below the maximum and above the fall only moves the dip, and while the
          // top is open it grows by the run's samples before the first one below its level.
          const RunSpan run = SpanOfRun(y + i);
          if (run.finite && static_cast<double>(run.hi) < mx && static_cast<double>(run.lo) > fall) {
            if (right_open) {
              const int64_t in_top = FirstBelow(y + i, top_level);
              right += std::min(in_top, std::max<int64_t>(0, limit + 1 - right));
              right_open = in_top == kRun;
            }
            if (static_cast<double>(run.lo) < dv) {
              const int64_t j = FirstEqual(y + i, run.lo);
              dv = y[i + static_cast<std::size_t>(j)];
              dp = p + j;
            }
            tie_open = false;
            i += kRun;
            p += kRun;
            continue;
          }
          end = p + kRun;
        }
        for (; p < end; ++i, ++p) {
          const float fv = y[i];
          if (!std::isfinite(fv)) {
            ended = true;
            break;
          }
          const double v = fv;
          if (v > mx && dv == kInf) {
            // The upstroke goes on: a new maximum straight after the last, as the general step
            // takes it (with no sample since the maximum there is no dip to hold it over).
            mx = v;
            mp = p;
            fall = mx - h;
            top_level = mx - top_drop;
            right = 0;
            right_open = tie_open = new_max = true;
            continue;
          }
          if (v >= mx || v <= fall) {  // a new maximum after a dip, a tie, or the fall: the general step
            ended = true;
            break;
          }
          tie_open = false;
          if (right_open) {
            if (v >= top_level) {
              if (right <= limit) ++right;
            } else {
              right_open = false;
            }
          }
          if (v < dv) {
            dv = v;
            dp = p;
          }
        }
      }
      if (new_max) {
        max_.value = mx;
        max_.first = max_.last = mp;
      }
      max_.tie_open = tie_open;
      max_.right_open = right_open;
      max_.right = right;
      dip_v_ = dv;
      dip_p_ = dp;
      ypos_ = p;
      if (i == n) break;
    }
    const int64_t p = ypos_;
    const float fv = y[i];
    if (!std::isfinite(fv)) {
      max_.tie_open = false;
      max_.right_open = false;
    } else {
      const double v = fv;
      switch (state_) {
        case State::Start:
          if (min_p_ < 0) {
            min_v_ = start_min_v_ = v;
            min_p_ = p;
            NewMax(max_, p, v);
            break;
          }
          if (v < min_v_) {
            min_v_ = v;
            min_p_ = p;
          }
          if (v >= min_v_ + h) {
            StartRise(min_p_, min_v_, p, v);
            break;
          }
          if (v > max_.value) {
            start_min_v_ = min_v_;
            NewMax(max_, p, v);
            break;
          }
          GrowTop(max_, p, v);
          if (v <= max_.value - h) {
            // The record began on this peak: it counts when half a minimum height of its rise is
            // in the record.
            if (max_.value - start_min_v_ >= half) Confirm(max_, -1, start_min_v_, p);
            state_ = State::Falling;
            min_v_ = v;
            min_p_ = p;
          }
          break;
        case State::Rising:
          if (held_max_) {
            if (v < held_dip_v_) {
              // The dip was no trough: the higher of the two maxima stays the candidate, and
              // this sample is the lowest after it.
              held_max_ = false;
              if (held_top_.value >= max_.value) max_ = held_top_;
              dip_v_ = kInf;
            } else if (v >= held_dip_v_ + h) {
              // The dip is the next trough: the held maximum is a peak.
              Confirm(held_top_, trough_p_, trough_v_, held_dip_p_);
              held_max_ = false;
              trough_p_ = held_dip_p_;
              trough_v_ = held_dip_v_;
              flat_limit_ = FlatLimit();
            }
          }
          if (v > max_.value) {
            if (!held_max_ && max_.value - dip_v_ >= half) {
              held_max_ = true;
              held_top_ = max_;
              held_dip_v_ = dip_v_;
              held_dip_p_ = dip_p_;
            }
            NewMax(max_, p, v);
            dip_v_ = kInf;
            dip_p_ = -1;
            break;
          }
          GrowTop(max_, p, v);
          if (v < dip_v_) {
            dip_v_ = v;
            dip_p_ = p;
          }
          if (v <= max_.value - h) {
            Confirm(max_, trough_p_, trough_v_, p);
            state_ = State::Falling;
            min_v_ = v;
            min_p_ = p;
          }
          break;
        case State::Falling:
          if (v < min_v_) {
            min_v_ = v;
            min_p_ = p;
          } else if (v >= min_v_ + h) {
            StartRise(min_p_, min_v_, p, v);
          }
          break;
      }
    }
    if (p >= next_due_) LocateDue(p);
    ypos_ = p + 1;
  }
}

void PeakDetector::Locate(const Candidate& c) {
  const int64_t middle = (c.first_max + c.last_max) / 2;
  PeakEvent peak;
  peak.position = middle;
  peak.fraction = static_cast<float>(0.5 * static_cast<double>(c.first_max + c.last_max) - static_cast<double>(middle));
  peak.value = c.max_value;
  if (c.bound - (c.first_max - fit_max_) > history_) {
    // Confirmed too late for the samples of its top to be kept: the smoothed maximum stands.
    Accept(peak);
    return;
  }
  Placement place;
  place.trough = c.trough;
  place.trough_value = c.trough_value;
  place.first_max = c.first_max;
  place.last_max = c.last_max;
  place.max_value = c.max_value;
  place.bound = c.bound;
  place.ypos = ypos_;
  place.fit_max = fit_max_;
  place.smooth_k = smooth_k_;
  if (record_) {
    // Left whole to the caller, who has the record: the peak goes out at once, as the next of
    // peaks().
    place.from_record = true;
    place.peak = peaks_.size();
    placements_.push_back(place);
    Accept(peak);
    return;
  }
  const float* const xring = xring_.data();
  const float* const yring = yring_.data();
  const std::size_t mask = mask_;
  Prepare(
      place, [&](int64_t i) { return xring[static_cast<std::size_t>(i) & mask]; },
      [&](int64_t i) { return yring[static_cast<std::size_t>(i) & mask]; });
  float* window = scratch_.data();
  if (place.fit) {
    const std::size_t n = place.count;
    if (defer_) {
      place.offset = placement_samples_.size();
      placement_samples_.resize(place.offset + n);
      window = placement_samples_.data();
    } else if (scratch_.size() < n) {
      scratch_.resize(n);
      window = scratch_.data();
    }
    for (std::size_t j = 0; j < n; ++j) window[place.offset + j] = xring[static_cast<std::size_t>(place.first + static_cast<int64_t>(j)) & mask];
  }
  if (defer_) {
    // Without a minimum period the peak goes out at once, as the next of peaks().
    place.peak = peaks_.size();
    placements_.push_back(place);
    Accept(peak);
    return;
  }
  PlacePrepared(place, window, peak);
  Accept(peak);
}

// Where the peak is fitted from: all of the placement but its samples' buffer, from the source's
// samples raw(i) and the detection's values smooth(i) of the peak's top.
template <class Raw, class Smooth>
void PeakDetector::Prepare(Placement& place, Raw raw, Smooth smooth) {
  const int64_t middle = (place.first_max + place.last_max) / 2;
  const int64_t fit_max = place.fit_max, smooth_k = place.smooth_k;
  const int64_t first_max = place.first_max, last_max = place.last_max;
  const double max_value = place.max_value;
  // The top of the peak: the (smoothed) samples down to a drop below the maximum, at most
  // fit_max beyond each end of the maximum, between the trough before and the fall (or trough)
  // after.
  const int64_t lo = std::max<int64_t>(place.trough + 1, 0);
  const int64_t hi = std::min<int64_t>(place.bound - 1, place.ypos - 1);
  const double height = max_value - place.trough_value;
  int64_t left = 0, right = 0;
  const auto extents = [&](double drop) {
    const double level = max_value - drop;
    left = right = 0;
    while (left < fit_max && first_max - left - 1 >= lo && smooth(first_max - left - 1) >= level) ++left;
    while (right < fit_max && last_max + right + 1 <= hi && smooth(last_max + right + 1) >= level) ++right;
  };
  extents(kFitFraction * height);
  // The top is fitted down to kNoiseDrops noise deviations below the maximum (at most
  // kFitMaxFraction of the cycle height): a clean peak is placed from the few samples at its very
  // top, where any smooth peak is close to the model, a noisy one from enough samples to average
  // the noise. White noise of deviation s gives third differences of variance 20 s^2, while a
  // smooth peak's own third differences are small.
  double sum = 0.0, sum2 = 0.0;
  int64_t terms = 0;
  for (int64_t i = first_max - left; i + 3 <= last_max + right; ++i) {
    const double d = static_cast<double>(raw(i + 3)) - 3.0 * raw(i + 2) + 3.0 * raw(i + 1) - raw(i);
    if (std::isfinite(d)) {
      sum += d;
      sum2 += d * d;
      ++terms;
    }
  }
  if (terms >= 4) {
    const double mean = sum / static_cast<double>(terms);
    const double noise = std::sqrt(std::max(0.0, sum2 / static_cast<double>(terms) - mean * mean) / 20.0);
    extents(std::min(kNoiseDrops * noise, kFitMaxFraction * height));
  }
  // Neither side reaches more than three times as far as the other: beyond that a flat side (a
  // plateau) is no longer a parabola and would pull the vertex along it. At least two samples on
  // each side where the cycle has them.
  left = std::min(left, 3 * right + 2);
  right = std::min(right, 3 * left + 2);
  // The vertex is sought within half the shorter side of the smoothed maximum.
  const int64_t reach = std::max<int64_t>(2, std::min(left, right) / 2) + smooth_k;
  // The smoothing can move a lopsided maximum by up to its half-width, so the window reaches
  // that much further on each side.
  left = std::min(std::max<int64_t>(left, 2) + smooth_k, first_max - lo);
  right = std::min(std::max<int64_t>(right, 2) + smooth_k, hi - last_max);
  const int64_t first = first_max - left, last = last_max + right;
  // The peak's value never exceeds the highest sample of its top.
  double highest = -kInf;
  for (int64_t i = first; i <= last; ++i) {
    const float v = raw(i);
    if (v > highest) highest = v;
  }
  place.centre_time = 0.5 * static_cast<double>(first_max + last_max);
  place.first = first;
  place.highest = highest;
  place.fit = left >= 2 && right >= 2;
  if (place.fit) {
    const std::size_t n = static_cast<std::size_t>(last - first + 1);
    place.count = n;
    place.from = static_cast<double>(std::max<int64_t>(1, first_max - reach - first));
    place.to = static_cast<double>(std::min<int64_t>(static_cast<int64_t>(n) - 2, last_max + reach - first));
  }
  place.middle = middle;
  place.centre = raw(middle);
  place.three = last_max == first_max && left >= 1 && right >= 1 && std::isfinite(place.centre);
  if (place.three) {
    place.before = raw(middle - 1);
    place.after = raw(middle + 1);
  }
}

void PeakDetector::Place(const Placement& given, const float* samples, PeakEvent& peak) {
  if (!given.from_record) {
    PlacePrepared(given, samples, peak);
    return;
  }
  // Located here from the record, as the detector would have located it from its history: its
  // samples are the record's, and its detection values the smoothing's (which without a
  // half-width are the samples with every sample that is not finite made a NaN).
  Placement located = given;
  Prepare(
      located, [samples](int64_t i) { return samples[i]; },
      [samples](int64_t i) {
        const float v = samples[i];
        return std::isfinite(v) ? v : std::numeric_limits<float>::quiet_NaN();
      });
  located.offset = static_cast<std::size_t>(located.first);
  PlacePrepared(located, samples, peak);
}

void PeakDetector::PlacePrepared(const Placement& place, const float* samples, PeakEvent& peak) {
  double t = place.centre_time;
  bool placed = false;
  if (place.fit) {
    const PeakFit fit = FitTwoSidedPeak(samples + place.offset, place.count, place.from, place.to);
    if (fit.ok) {
      t = static_cast<double>(place.first) + fit.time;
      peak.value = std::min(fit.value, place.highest);
      placed = true;
    }
  }
  if (!placed && place.three) {
    // Three samples: the parabola through them.
    peak.value = place.centre;
    const double xm = place.before, x0 = place.centre, xp = place.after;
    const double curve = xm - 2 * x0 + xp;
    if (std::isfinite(curve) && curve < 0) {
      const double d = std::clamp(0.5 * (xm - xp) / curve, -1.0, 1.0);
      t = static_cast<double>(place.middle) + d;
      peak.value = x0 - 0.25 * (xm - xp) * d;
    }
  }
  const double whole = std::floor(t + 0.5);
  peak.position = static_cast<int64_t>(whole);
  peak.fraction = static_cast<float>(t - whole);
}

bool PeakDetector::DeferPlacement() {
  if (min_period_ > 0.0) return false;
  defer_ = true;
  return true;
}

bool PeakDetector::DeferLocation(const float* record) {
  if (min_period_ > 0.0 || smooth_k_ != 0 || !record) return false;
  defer_ = true;
  record_ = record;
  return true;
}

void PeakDetector::TakePlacements(std::vector<Placement>& placements, std::vector<float>& samples) {
  placements.clear();
  samples.clear();
  placements.swap(placements_);
  samples.swap(placement_samples_);
}

void PeakDetector::Accept(const PeakEvent& peak) {
  if (!(min_period_ > 0.0)) {
    Emit(peak);
    return;
  }
  if (!merging_) {
    merging_ = true;
    merge_peak_ = peak;
  } else if (peak.time() - merge_peak_.time() < min_period_) {
    if (peak.value > merge_peak_.value) merge_peak_ = peak;
  } else {
    Emit(merge_peak_);
    merge_peak_ = peak;
  }
}

void PeakDetector::Emit(const PeakEvent& peak) {
  peaks_.push_back(peak);
  ++emitted_;
}

int64_t PeakDetector::confirmed_position() const {
  reached_ = std::max(reached_, confirmed_bound());
  return reached_;
}

int64_t PeakDetector::confirmed_bound() const {
  if (finished_) return fed_;
  int64_t bound = ypos_;
  if (merging_) bound = std::min(bound, merge_peak_.position);
  if (pending_head_ < pending_.size()) {
    const Candidate& c = pending_[pending_head_];
    bound = std::min(bound, std::max(c.trough + 1, c.first_max - fit_max_));
  }
  switch (state_) {
    case State::Start:
      if (min_p_ >= 0) bound = std::min(bound, std::min(min_p_ + 1, max_.first - fit_max_));
      break;
    case State::Rising:
      bound = std::min(bound, std::max(trough_p_ + 1, (held_max_ ? held_top_.first : max_.first) - fit_max_));
      break;
    case State::Falling:
      bound = std::min(bound, min_p_ + 1);
      break;
  }
  return std::max<int64_t>(bound, 0);
}

PeakDetector::Junction PeakDetector::junction(int64_t offset) const {
  Junction j;
  // Only the falling state is summed up; a detector that smooths could meet another only if
  // their smoothings agreed, which a smoothing started part way does not near its start.
  if (state_ != State::Falling || finished_ || merging_ || smooth_k_ != 0 || ypos_ != fed_) return j;
  // A state naming a sample before the detector's start (its record start, -1) names
  // something else in a detector started elsewhere.
  if (min_p_ < 0) return j;
  const std::size_t waiting = pending_.size() - pending_head_;
  if (waiting > std::size(j.waiting)) return j;
  for (std::size_t w = 0; w < waiting; ++w) {
    const Candidate& c = pending_[pending_head_ + w];
    if (c.trough < 0) return j;
    Junction::Waiting& out = j.waiting[w];
    out.trough = c.trough + offset;
    out.first_max = c.first_max + offset;
    out.last_max = c.last_max + offset;
    out.bound = c.bound + offset;
    out.due = c.due + offset;
    out.trough_value = c.trough_value;
    out.max_value = c.max_value;
  }
  j.waiting_count = static_cast<int>(waiting);
  j.position = fed_ + offset;
  j.min_p = min_p_ + offset;
  j.min_v = min_v_;
  j.last_peak = last_peak_ < 0 ? -1 : last_peak_ + offset;
  // Only the intervals counted are read; the older slots keep stale values.
  j.interval_count = interval_count_;
  for (int i = 0; i < std::min(interval_count_, 5); ++i) j.intervals[i] = intervals_[i];
  j.valid = true;
  return j;
}

bool PeakDetector::Junction::Meets(const Junction& o) const {
  const auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
  if (!valid || !o.valid || position != o.position || min_p != o.min_p || !same(min_v, o.min_v) ||
      last_peak != o.last_peak || interval_count != o.interval_count || waiting_count != o.waiting_count)
    return false;
  for (int i = 0; i < 5; ++i)
    if (intervals[i] != o.intervals[i]) return false;
  for (int w = 0; w < waiting_count; ++w) {
    const Waiting &a = waiting[w], &b = o.waiting[w];
    if (a.trough != b.trough || a.first_max != b.first_max || a.last_max != b.last_max || a.bound != b.bound ||
        a.due != b.due || !same(a.trough_value, b.trough_value) || !same(a.max_value, b.max_value))
      return false;
  }
  return true;
}

std::vector<PeakEvent> PeakDetector::Detect(const float* samples, std::size_t count, double sampleInterval,
                                            const PeakCycParams& params) {
  PeakDetector detector(sampleInterval, params);
  detector.Feed(samples, count);
  detector.Finish();
  return detector.TakePeaks();
}

}  // namespace quellmar::builtins
