#include "builtins/peakcyc_ahead.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace quellmar::builtins {

namespace {
// Blocks of smoothed values the smoothing may be ahead of the detector.
constexpr std::size_t kSlots = 8;
// Steps the detector may be ahead of the fitting.
constexpr std::size_t kDetectedSteps = 8;
// Steps made that the reader has not taken, at most: a few at first, as many as it has taken
// later, up to the largest number.
constexpr std::size_t kFirstUntakenSteps = 4;
constexpr std::size_t kUntakenSteps = 128;
// A thread that has to wait for another sleeps until this many steps are ready for it (or
// there are no more), not one: each sleep and wake-up costs more than the work of a step at a
// high sampling rate. No limit above may be smaller.
constexpr std::size_t kWakeSteps = 4;
static_assert(kWakeSteps <= kSlots && kWakeSteps < kDetectedSteps && kWakeSteps <= kFirstUntakenSteps);
// Processors wanted for a second fitting thread: the reader's, the detector's and the two
// fitting threads, and room for the rest of the reader's process.
constexpr unsigned kTwoFittersCores = 6;
}  // namespace

PeakCycAhead::PeakCycAhead(const float* samples, std::size_t count, std::size_t block, double sampleInterval,
                           const PeakCycParams& params, std::size_t fitters)
    : samples_(samples),
      count_(count),
      block_(std::max<std::size_t>(block, 1)),
      detector_(sampleInterval, params),
      half_width_(detector_.smoothing_half_width()) {
  // Without smoothing the fitting threads also locate the peaks, from the record.
  defer_ = detector_.DeferLocation(samples) || detector_.DeferPlacement();
  if (fitters == 0) fitters = half_width_ == 0 && std::thread::hardware_concurrency() >= kTwoFittersCores ? 2 : 1;
  fitter_count_ = std::clamp<std::size_t>(fitters, 1, std::size(fitters_));
  // A step writes at most a block of values (Feed) or the half-width (Finish).
  if (half_width_ > 0) slots_.assign(kSlots, std::vector<float>(std::max(block_, static_cast<std::size_t>(half_width_))));
  slot_counts_.assign(slots_.size(), 0);
  // The block steps, then the finishing step.
  total_steps_ = (count_ + block_ - 1) / block_ + 1;
  // Room for the most steps there can be between the threads and the reader, so that handing
  // them over never allocates.
  steps_.reserve(kUntakenSteps);
  taken_steps_.reserve(kUntakenSteps);
}

void PeakCycAhead::Start() {
  started_ = true;
  try {
    if (half_width_ > 0) smoother_ = std::thread([this] { Smooth(); });
    if (defer_)
      for (std::size_t f = 0; f < fitter_count_; ++f) fitters_[f] = std::thread([this] { Fit(); });
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> lock(pipe_mutex_);
      pipe_stop_ = true;
    }
    freed_.notify_all();
    detected_ready_.notify_all();
    if (smoother_.joinable()) smoother_.join();
    for (std::thread& fitter : fitters_)
      if (fitter.joinable()) fitter.join();
    // Every later step fails the same way.
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::current_exception();
    throw;
  }
}

PeakCycAhead::~PeakCycAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  turn_.notify_all();
  StopPipe();
  if (thread_.joinable()) thread_.join();
  if (smoother_.joinable()) smoother_.join();
  for (std::thread& fitter : fitters_)
    if (fitter.joinable()) fitter.join();
}

// Stops the smoothing and fitting threads' hand-overs and wakes whoever waits on them.
void PeakCycAhead::StopPipe() {
  {
    std::lock_guard<std::mutex> lock(pipe_mutex_);
    pipe_stop_ = true;
  }
  smoothed_.notify_all();
  freed_.notify_all();
  detected_ready_.notify_all();
  detected_room_.notify_all();
}

void PeakCycAhead::Fail(std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::move(error);
    made_.notify_one();
  }
  turn_.notify_all();
  // Neither thread waits for the other any more.
  StopPipe();
}

void PeakCycAhead::Smooth() {
  try {
    CentredMean mean(half_width_);
    std::size_t at = 0;
    for (std::size_t step = 0;; ++step) {
      {
        std::unique_lock<std::mutex> lock(pipe_mutex_);
        if (!pipe_stop_ && step - steps_used_ >= kSlots) {
          // Every slot is full: wait until the detector has given back a few.
          free_wake_ = step + kWakeSteps - kSlots;
          freed_.wait(lock, [&] { return pipe_stop_ || steps_used_ >= free_wake_; });
        }
        if (pipe_stop_) return;
      }
      // The slot is the detector's no more: filled without the lock.
      std::vector<float>& slot = slots_[step % kSlots];
      std::size_t written = 0;
      const bool last = at >= count_;
      if (!last) {
        const std::size_t n = std::min(block_, count_ - at);
        written = mean.Feed(samples_ + at, n, slot.data());
        at += n;
      } else {
        written = mean.Finish(slot.data());
      }
      bool wake = false;
      {
        std::lock_guard<std::mutex> lock(pipe_mutex_);
        slot_counts_[step % kSlots] = written;
        steps_smoothed_ = step + 1;
        wake = steps_smoothed_ >= smoothed_wake_;
      }
      if (wake) smoothed_.notify_one();
      if (last) return;
    }
  } catch (...) {
    Fail(std::current_exception());
  }
}

const std::vector<float>* PeakCycAhead::SmoothedStep(std::size_t step, std::size_t* count) {
  std::unique_lock<std::mutex> lock(pipe_mutex_);
  // A slot already used is given back first.
  if (steps_used_ < step) {
    steps_used_ = step;
    if (steps_used_ >= free_wake_) freed_.notify_one();
  }
  if (!pipe_stop_ && steps_smoothed_ <= step) {
    // Not smoothed yet: wait until a few steps are (the smoothing can be that far ahead).
    smoothed_wake_ = std::min(step + kWakeSteps, total_steps_);
    smoothed_.wait(lock, [&] { return pipe_stop_ || steps_smoothed_ >= smoothed_wake_; });
  }
  if (steps_smoothed_ <= step) return nullptr;
  *count = slot_counts_[step % kSlots];
  return &slots_[step % kSlots];
}

void PeakCycAhead::Run() {
  try {
    std::size_t at = 0;
    for (std::size_t index = 0;; ++index) {
      const std::vector<float>* smoothed = nullptr;
      std::size_t values = 0;
      if (half_width_ > 0 && !(smoothed = SmoothedStep(index, &values))) return;
      if (at < count_) {
        const std::size_t n = std::min(block_, count_ - at);
        if (smoothed)
          detector_.FeedSmoothed(samples_ + at, n, smoothed->data());
        else
          detector_.Feed(samples_ + at, n);
        at += n;
      } else if (smoothed) {
        detector_.FinishSmoothed(smoothed->data(), values);
      } else {
        detector_.Finish();
      }
      Detected detected;
      detected.step = Step{detector_.confirmed_bound(), detector_.finished()};
      detected.peaks = detector_.TakePeaks();
      if (defer_) detector_.TakePlacements(detected.placements, detected.samples);
      if (!Pass(detected) || detected.step.finished) return;
    }
  } catch (...) {
    Fail(std::current_exception());
  }
}

bool PeakCycAhead::Pass(Detected& detected) {
  if (!defer_) return Publish(detected);
  std::unique_lock<std::mutex> lock(pipe_mutex_);
  detected_room_.wait(lock, [this] { return pipe_stop_ || detected_.size() < kDetectedSteps; });
  if (pipe_stop_) return false;
  const bool last = detected.step.finished;
  detected_.push_back(std::move(detected));
  if (detected_.size() >= kWakeSteps || last) detected_ready_.notify_one();
  return true;
}

bool PeakCycAhead::Publish(Detected& detected) {
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [this] {
    return stop_ || steps_.size() < std::clamp(handed_, kFirstUntakenSteps, kUntakenSteps);
  });
  if (stop_) return false;
  steps_.push_back(Made{detected.step, std::move(detected.peaks)});
  if (waiting_ && (steps_.size() >= kWakeSteps || detected.step.finished)) made_.notify_one();
  return true;
}

void PeakCycAhead::Fit() {
  try {
    std::deque<Detected> batch;
    for (;;) {
      batch.clear();
      std::size_t ticket = 0;
      {
        // Every step detected so far is taken at once, once there are a few or the last.
        std::unique_lock<std::mutex> lock(pipe_mutex_);
        detected_ready_.wait(lock, [this] {
          return pipe_stop_ || fits_taken_ ||
                 (!detected_.empty() && (detected_.size() >= kWakeSteps || detected_.back().step.finished));
        });
        if (pipe_stop_ || fits_taken_) return;
        batch.swap(detected_);
        ticket = next_batch_++;
        detected_room_.notify_one();
        if (batch.back().step.finished) {
          // Nothing more to take: the other fitting thread ends.
          fits_taken_ = true;
          detected_ready_.notify_all();
        }
      }
      // The steps go to the reader as they are placed once it is this batch's turn (at once with
      // one fitting thread); before, they wait until the batch is placed or the turn comes.
      bool mine = false;
      std::size_t published = 0;
      for (std::size_t j = 0; j < batch.size(); ++j) {
        Detected& detected = batch[j];
        for (const PeakDetector::Placement& place : detected.placements)
          PeakDetector::Place(place, place.from_record ? samples_ : detected.samples.data(),
                              detected.peaks.at(place.peak));
        if (!mine) {
          std::unique_lock<std::mutex> lock(mutex_);
          if (j + 1 == batch.size()) turn_.wait(lock, [&] { return stop_ || error_ || publish_turn_ == ticket; });
          if (stop_ || error_) return;
          mine = publish_turn_ == ticket;
        }
        if (mine)
          for (; published <= j; ++published)
            if (!Publish(batch[published])) return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++publish_turn_;
      }
      turn_.notify_all();
      if (batch.back().step.finished) return;
    }
  } catch (...) {
    Fail(std::current_exception());
  }
}

PeakCycAhead::Step PeakCycAhead::Take(std::vector<PeakEvent>& peaks) {
  if (taken_last_) throw std::logic_error("PeakCycAhead: no step after the last");
  if (!started_) Start();
  if (next_step_ == taken_steps_.size()) {
    // Everything made so far is handed over at once: one lock for many steps.
    taken_steps_.clear();
    next_step_ = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_ = true;
    // A few steps at a time, or the last.
    made_.wait(lock, [this] {
      return error_ || (!steps_.empty() && (steps_.size() >= kWakeSteps || steps_.back().step.finished));
    });
    waiting_ = false;
    if (steps_.empty()) std::rethrow_exception(error_);
    taken_steps_.swap(steps_);
    handed_ += taken_steps_.size();
    room_.notify_one();
  }
  Made& made = taken_steps_[next_step_++];
  peaks.insert(peaks.end(), made.peaks.begin(), made.peaks.end());
  const Step step = made.step;
  taken_last_ = step.finished;
  return step;
}

}  // namespace quellmar::builtins
