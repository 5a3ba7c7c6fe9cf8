#pragma once
// The cycle-peak detector behind the calculation function PeakCyc(source, minPeakHeight
// [, minPeakPeriod seconds]): one event per cardiac cycle at the cycle's pressure peak.
//
// Detection. The source is lightly smoothed (a centred mean over 3 ms on each side; nothing below
// about 330 Hz) and walked with hysteresis. A trough is confirmed when the signal has risen
// minPeakHeight above it. After a trough the running maximum is the peak candidate; it is a peak
// when the signal falls minPeakHeight below it, or when it falls at least half of minPeakHeight
// and then rises minPeakHeight above that dip (the dip being the next cycle's trough: a
// premature beat that does not fall all the way before the next upstroke). So every peak rises
// at least minPeakHeight above the trough before it; wiggles smaller than that (dicrotic waves,
// noise, drift, shoulders) make no cycle. A peak whose top (the samples within a quarter of
// minPeakHeight of it) lasts longer than 0.6 of the usual beat interval (the median of the last
// five), or than 1 s before there are three intervals, is an artefact (a catheter flush, an
// amplifier reading its limit), not a beat, and is left out; the interval history then starts
// again (intervals of a burst of spikes before it would make every later beat look flat).
// Peaks closer than minPeakPeriod are merged into the higher one, in time order.
//
// Location. The peak is placed on the unsmoothed source by two half-parabolas with a shared
// vertex, one curvature on each side (peakfit.h), fitted to the top of the peak: the samples
// within a noise-dependent drop of the maximum (16 noise deviations, estimated from the third
// differences of the top; at most a quarter of the cycle height and 80 ms on a side; neither
// side more than three times the other), widened by the smoothing's half-width. A clean peak is
// thus placed from its very top, a noisy one from enough samples to average the noise. The
// event's position is the nearest sample, its fraction the offset from it, its value the model's
// vertex (never above the highest sample of the top). Without enough samples for the fit, the
// parabola through three samples, or the smoothed maximum (the middle of a flat one).
//
// Streaming. Feed the record in blocks of any size; peaks() grows by the peaks that are
// confirmed, and confirmed_position() tells up to where the output is final: every peak still to
// come lies at or after it. Finish ends the record. Feeding a record in blocks and then finishing
// gives exactly the peaks of one offline pass, bit for bit, whatever the block sizes.
//
// Record edges: a peak at the start of the record counts when it falls a full minPeakHeight and
// the record shows at least half of minPeakHeight of its rise; a peak at the end when it has its
// full rise and the record shows at least half of minPeakHeight of its fall. Samples that are
// not finite are missing samples; they are skipped.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "builtins/events.h"
#include "builtins/smooth.h"
#include "quellmar/export.h"

namespace quellmar::builtins {

struct PeakEvent {
  int64_t position = 0;   // the sample nearest to the peak
  float fraction = 0.0f;  // peak time minus position, in samples, in [-0.5, 0.5]
  double value = 0.0;     // the source's value at the peak

  double time() const { return static_cast<double>(position) + fraction; }
  // The 16-byte event record; positions beyond int32 are not representable (the caller's
  // records are shorter).
  EventRecord ToRecord() const { return EventRecord{static_cast<int32_t>(position), fraction, value}; }
};

struct PeakCycParams {
  double minPeakHeight = 20.0;  // source units
  double minPeakPeriod = 0.0;   // seconds; 0 = no minimum
};

class QMAPI PeakDetector {
 public:
  // Throws std::invalid_argument for a minimum height that is not a positive finite number, a
  // minimum period that is negative or not finite, or a sample interval outside 0.1 us to 1000 s
  // (the rates of 1e-3 to 1e7 Hz a recording may have).
  PeakDetector(double sampleInterval, const PeakCycParams& params);

  // Starts a new record (the parameters stay).
  void Reset();

  // The next samples of the record.
  void Feed(const float* samples, std::size_t count);
  // The record is complete: the remaining peaks are decided.
  void Finish();

  // For a caller that smooths the record itself (on another thread) with a CentredMean of
  // smoothing_half_width(): Feed, given with the samples the smoothed values that the
  // detector's own smoothing would write for them (those from max(0, fed - k) to
  // max(0, fed + count - k), fed = samples_fed() before the call), and Finish with the values
  // the smoothing's Finish writes. The peaks are those of Feed and Finish. A record is fed
  // either way, not both.
  int64_t smoothing_half_width() const { return smooth_k_; }
  void FeedSmoothed(const float* samples, std::size_t count, const float* smoothed);
  void FinishSmoothed(const float* smoothed, std::size_t count);

  // Every peak confirmed so far that has not been taken, in time order.
  const std::vector<PeakEvent>& peaks() const { return peaks_; }
  // Hands out and forgets the confirmed peaks.
  std::vector<PeakEvent> TakePeaks();
  // Peaks handed out (taken or not) since the record began.
  int64_t peak_count() const { return emitted_; }

  // Every peak not yet in peaks() lies at or after this sample; after Finish, the number of
  // samples fed. Never decreases.
  int64_t confirmed_position() const;
  // What confirmed_position() would be from this point of the stream alone: it is the running
  // maximum of this bound over the calls made.
  int64_t confirmed_bound() const;
  int64_t samples_fed() const { return fed_; }
  bool finished() const { return finished_; }

  double sample_interval() const { return dt_; }
  const PeakCycParams& params() const { return params_; }

  // Placing the peaks elsewhere (on another thread). With DeferPlacement on, a located peak goes
  // into peaks() at its smoothed maximum together with a Placement: what its place is fitted
  // from, which Place() turns into the peak's place and value, as the detector would have
  // placed it. A placement names its peak by its index in peaks(); the samples it fits are in
  // the buffer TakePlacements hands out with it. Only without a minimum period (merging peaks
  // needs their places): false then, and nothing changes.
  struct Placement {
    std::size_t peak = 0;     // index in peaks()
    std::size_t offset = 0;   // the fitted samples in the placements' buffer
    std::size_t count = 0;
    int64_t first = 0;        // sample of the first of them
    double from = 0, to = 0;  // where the vertex is sought, relative to first
    double highest = 0;       // the highest sample of the top
    double centre_time = 0;   // the middle of the smoothed maximum
    bool fit = false;         // enough samples for the fit
    bool three = false;       // else the parabola through the three samples around the middle
    int64_t middle = 0;
    float before = 0, centre = 0, after = 0;
    // Left whole to the caller (DeferLocation): what the peak is located from. The fields above
    // are then filled in by Place, from the record.
    bool from_record = false;
    int64_t trough = 0, first_max = 0, last_max = 0, bound = 0, ypos = 0, fit_max = 0, smooth_k = 0;
    double trough_value = 0, max_value = 0;
  };
  bool DeferPlacement();
  // As DeferPlacement, where the caller holds the whole record in memory (`record`, unchanged
  // while the detector and its placements are in use) and the detection does not smooth: a
  // placement then only names what its peak is located from, and Place, given the record as
  // its samples, does the locating as well as the fit. Only without a minimum period and
  // without smoothing (smoothing_half_width() 0): false then, and nothing changes. Reset
  // ends it (placements are then deferred with their samples).
  bool DeferLocation(const float* record);
  // Hands out and forgets the placements of the peaks located so far, and their samples.
  void TakePlacements(std::vector<Placement>& placements, std::vector<float>& samples);
  // Places `peak` (handed out at its smoothed maximum) from its placement; `samples` is the
  // buffer the placement came with (the record, for a placement of DeferLocation).
  static void Place(const Placement& placement, const float* samples, PeakEvent& peak);

  // Where two detectors of one record meet. A detector started part way through a record (fed
  // from sample `offset` on, its positions counted from there) knows nothing of the samples
  // before it, but once it has seen a few cycles its state is often that of a detector fed from
  // the record's start, at the same sample. In the falling state (after a confirmed peak, before
  // the next trough) everything a detector's further course reads is in its Junction: the
  // running trough candidate, the previous peak and the beat intervals, the peaks waiting for
  // their samples and the stream's position. Everything else it keeps is set afresh before it
  // is read (the rise's maximum, dip and held maximum, the trough and the flat-top limit when
  // the next rise starts), and the samples it reads back lie after the trough candidate or a
  // waiting peak's trough. So two detectors fed the same samples from here on, with equal
  // Junctions, give the same peaks and bounds (in record positions) from here on. A detector
  // elsewhere (rising, at its start, merging peaks, smoothing, finished), or one whose state
  // names a sample before its own start, gives no Junction (`valid` false): it meets nothing.
  struct Junction {
    bool valid = false;
    int64_t position = 0;  // samples fed, as a record position
    int64_t min_p = 0;
    double min_v = 0;
    int64_t last_peak = -1;  // -1: no previous peak
    int64_t intervals[5] = {0, 0, 0, 0, 0};
    int interval_count = 0;
    // The peaks waiting for their samples (at most two are kept here; more give no Junction).
    struct Waiting {
      int64_t trough = 0, first_max = 0, last_max = 0, bound = 0, due = 0;
      double trough_value = 0, max_value = 0;
    };
    int waiting_count = 0;
    Waiting waiting[2];
    // Equal, bit for bit: both valid, every field the same.
    bool Meets(const Junction& other) const;
  };
  // This detector's Junction now, its positions as record positions (`offset`: the record
  // position of the first sample it was fed).
  Junction junction(int64_t offset) const;

  // Detects the peaks of a whole record in one call.
  static std::vector<PeakEvent> Detect(const float* samples, std::size_t count, double sampleInterval,
                                       const PeakCycParams& params);

 private:
  enum class State { Start, Rising, Falling };

  // The running maximum of a cycle and its top: the samples around it within a quarter of the
  // minimum height below it.
  struct Top {
    double value = 0.0;
    int64_t first = -1, last = -1;  // first and last sample of the maximum (a flat top has several)
    bool tie_open = false;          // the maximum may still grow a flat run
    int64_t right = 0;              // samples of the top after last
    bool right_open = false;        // the top may still grow on the right
  };

  // A peak found by the hysteresis, waiting for the samples its location needs.
  struct Candidate {
    int64_t trough;  // the trough before it (-1: the record start)
    double trough_value;
    int64_t first_max;  // first and last sample of its (smoothed) maximum
    int64_t last_max;
    double max_value;
    int64_t bound;  // the peak lies before this sample (its fall or the next trough)
    int64_t due;    // smoothed position at which its samples are all in
  };

  // The steps of the detection are the library's own (hidden), so that the compiler can inline
  // them into the per-sample loop instead of calling each through the symbol table.
  [[gnu::visibility("hidden")]] void FeedChunks(const float* samples, std::size_t count, const float* smoothed);
  [[gnu::visibility("hidden")]] void FinishWith(const float* y, std::size_t n);
  [[gnu::visibility("hidden")]] void Process(const float* y, std::size_t n);
  [[gnu::visibility("hidden")]] void NewMax(Top& top, int64_t p, double v);
  [[gnu::visibility("hidden")]] void GrowTop(Top& top, int64_t p, double v) const;
  [[gnu::visibility("hidden")]] void StartRise(int64_t trough, double troughValue, int64_t p, double v);
  [[gnu::visibility("hidden")]] void Confirm(const Top& top, int64_t trough, double troughValue, int64_t bound);
  [[gnu::visibility("hidden")]] void Locate(const Candidate& c);
  template <class Raw, class Smooth>
  [[gnu::visibility("hidden")]] static void Prepare(Placement& place, Raw raw, Smooth smooth);
  [[gnu::visibility("hidden")]] static void PlacePrepared(const Placement& place, const float* samples, PeakEvent& peak);
  [[gnu::visibility("hidden")]] void LocateDue(int64_t p);
  [[gnu::visibility("hidden")]] void Accept(const PeakEvent& peak);
  [[gnu::visibility("hidden")]] void Emit(const PeakEvent& peak);
  [[gnu::visibility("hidden")]] int64_t FlatLimit() const;
  [[gnu::visibility("hidden")]] int64_t ScanTopLeft(int64_t p, double level, int64_t floor, int64_t limit) const;

  // Parameters.
  double dt_;
  PeakCycParams params_;
  double h_;           // minimum height
  double min_period_;  // minimum period in samples
  int64_t smooth_k_;   // detection smoothing half-width
  int64_t fit_max_;    // largest location half-width
  int64_t flat_abs_;   // longest flat top without an interval history, samples
  int64_t history_;    // samples of history the location may reach back

  // Buffers: raw and smoothed history rings, the smoother and its output block.
  CentredMean smoother_;
  std::vector<float> xring_, yring_;
  std::size_t mask_;
  std::vector<float> block_;
  std::vector<float> scratch_;  // the samples a location fits
  bool defer_ = false;           // placements are left to the caller
  const float* record_ = nullptr;  // ... and so is locating the peaks, in this record
  std::vector<Placement> placements_;
  std::vector<float> placement_samples_;

  // Stream state.
  int64_t fed_ = 0;   // raw samples in
  int64_t ypos_ = 0;  // smoothed samples processed
  bool finished_ = false;
  State state_ = State::Start;
  double min_v_ = 0.0;  // Start, Falling: the running trough candidate
  int64_t min_p_ = -1;
  Top max_;                   // Start, Rising: the running peak candidate
  double start_min_v_ = 0.0;  // Start: the lowest sample before the running maximum
  double dip_v_ = 0.0;        // Rising: the lowest sample after the running maximum
  int64_t dip_p_ = -1;
  int64_t trough_p_ = -1;  // Rising: the confirmed trough before the running peak
  double trough_v_ = 0.0;
  // Rising: a maximum that fell half a minimum height and was then passed; it is a peak when
  // the signal rises a minimum height above its dip before going below the dip.
  bool held_max_ = false;
  Top held_top_;
  double held_dip_v_ = 0.0;
  int64_t held_dip_p_ = -1;
  int64_t flat_limit_ = 0;  // flat-top limit of the running peak
  int64_t last_peak_ = -1;  // previous accepted hysteresis peak (for the intervals)
  int64_t intervals_[5] = {0, 0, 0, 0, 0};
  int interval_count_ = 0;

  std::vector<Candidate> pending_;  // in order; processed from pending_head_
  std::size_t pending_head_ = 0;
  int64_t next_due_ = 0;  // due position of the first waiting peak (none: INT64_MAX)

  bool merging_ = false;  // minimum-period merge: a peak is held back
  PeakEvent merge_peak_;

  std::vector<PeakEvent> peaks_;
  int64_t emitted_ = 0;
  mutable int64_t reached_ = 0;
};

}  // namespace quellmar::builtins
