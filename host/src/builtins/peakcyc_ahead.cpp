#include "builtins/peakcyc_ahead.h"

#include <algorithm>
#include <stdexcept>

namespace quellmar::builtins {

PeakCycAhead::PeakCycAhead(const float* samples, std::size_t count, std::size_t block, double sampleInterval,
                           const PeakCycParams& params)
    : samples_(samples), count_(count), block_(std::max<std::size_t>(block, 1)), detector_(sampleInterval, params) {
  thread_ = std::thread([this] { Run(); });
}

PeakCycAhead::~PeakCycAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  thread_.join();
}

void PeakCycAhead::Run() {
  try {
    std::size_t at = 0;
    for (;;) {
      if (at < count_) {
        const std::size_t n = std::min(block_, count_ - at);
        detector_.Feed(samples_ + at, n);
        at += n;
      } else {
        detector_.Finish();
      }
      const std::vector<PeakEvent>& found = detector_.peaks();
      const Step step{detector_.confirmed_bound(), detector_.finished()};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        peaks_.insert(peaks_.end(), found.begin(), found.end());
        steps_.emplace_back(step, found.size());
        if (waiting_) made_.notify_one();
        if (step.finished || stop_) return;
      }
      detector_.TakePeaks();
    }
  } catch (...) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::current_exception();
    made_.notify_one();
  }
}

PeakCycAhead::Step PeakCycAhead::Take(std::vector<PeakEvent>& peaks) {
  if (taken_last_) throw std::logic_error("PeakCycAhead: no step after the last");
  if (next_step_ == taken_steps_.size()) {
    // Everything made so far is handed over at once: one lock for many steps.
    taken_steps_.clear();
    taken_peaks_.clear();
    next_step_ = next_peak_ = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_ = true;
    made_.wait(lock, [this] { return !steps_.empty() || error_; });
    waiting_ = false;
    if (steps_.empty()) std::rethrow_exception(error_);
    taken_steps_.swap(steps_);
    taken_peaks_.swap(peaks_);
  }
  const auto [step, n] = taken_steps_[next_step_++];
  const auto from = taken_peaks_.begin() + static_cast<std::ptrdiff_t>(next_peak_);
  peaks.insert(peaks.end(), from, from + static_cast<std::ptrdiff_t>(n));
  next_peak_ += n;
  taken_last_ = step.finished;
  return step;
}

}  // namespace quellmar::builtins
