#include "builtins/peakcyc_ahead.h"

#include <sys/mman.h>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "parts.h"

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
// The record is split into parts of their own threads (a detector and its fitting threads
// each) where the processors leave room for them besides the reader's process: one part more
// for each this many processors beyond kTwoFittersCores, at most kMostParts.
constexpr unsigned kCoresPerPart = 4;
constexpr std::size_t kMostParts = 4;
// The later parts start once the reader has taken this many steps (a reader that reads a few
// blocks leaves them undone), and a part is at least kShortestPart steps long.
constexpr std::size_t kLaunchSteps = 16;
constexpr std::size_t kShortestPart = 64;
// The steps after a part's start over which the part before may meet it; after them it goes on
// alone to the record's end.
constexpr std::size_t kJunctionSteps = 32;
// How far the first part can be ahead of the steps handed to the reader: the steps it keeps for
// the reader, those waiting for the fits and those in the two fitting threads' batches, and the
// one it is making. A later part starts beyond that, so that the first part cannot have passed
// its start when it starts.
constexpr std::size_t kFirstPartAhead = kUntakenSteps + 3 * kDetectedSteps + 1;
static_assert(2 * kJunctionSteps <= kShortestPart);
// The most cardiac cycles a second a later part's room is made for (a small animal's heart
// beats up to about 10 times a second); a part with more keeps the rest in lists of their own.
constexpr double kMostPeaksPerSecond = 12.0;
}  // namespace

namespace {
// Thread starts left before they fail (negative: no limit); see LimitThreadStarts.
std::atomic<long> thread_starts_left{-1};
}  // namespace

void PeakCycAhead::LimitThreadStarts(long most) noexcept { thread_starts_left.store(most, std::memory_order_relaxed); }

template <class Work>
std::thread PeakCycAhead::StartThread(Work&& work) {
  long left = thread_starts_left.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    if (thread_starts_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) break;
  }
  return std::thread(std::forward<Work>(work));
}

PeakCycAhead::PeakCycAhead(const float* samples, std::size_t count, std::size_t block, double sampleInterval,
                           const PeakCycParams& params, std::size_t fitters, std::size_t parts)
    : samples_(samples), count_(count), block_(std::max<std::size_t>(block, 1)) {
  parts_.push_back(std::make_unique<Part>(sampleInterval, params));
  Part& first = *parts_.front();
  half_width_ = first.detector.smoothing_half_width();
  // Without smoothing the fitting threads also locate the peaks, from the record.
  const bool located = first.detector.DeferLocation(samples);
  defer_ = located || first.detector.DeferPlacement();
  const unsigned cores = quellmar::UsableProcessors();
  if (fitters == 0) fitters = half_width_ == 0 && cores >= kTwoFittersCores ? 2 : 1;
  first.fitter_count = std::clamp<std::size_t>(fitters, 1, std::size(first.fitters));
  // A step writes at most a block of values (Feed) or the half-width (Finish).
  if (half_width_ > 0) slots_.assign(kSlots, std::vector<float>(std::max(block_, static_cast<std::size_t>(half_width_))));
  slot_counts_.assign(slots_.size(), 0);
  // The block steps, then the finishing step.
  total_steps_ = (count_ + block_ - 1) / block_ + 1;
  // The later parts, where the parts can meet (no smoothing, no merging) and are long enough;
  // where they start is decided when they do (Launch).
  if (parts == 0) parts = cores > kTwoFittersCores ? 1 + (cores - kTwoFittersCores) / kCoresPerPart : 1;
  parts = std::min(parts, kMostParts);
  sample_interval_ = sampleInterval;
  if (located)
    for (std::size_t k = 1; k < parts; ++k) {
      auto part = std::make_unique<Part>(sampleInterval, params);
      part->fitter_count = first.fitter_count;
      part->junctions.reserve(kJunctionSteps);
      parts_.push_back(std::move(part));
    }
  // Room for the most steps there can be between the threads and the reader, so that handing
  // them over never allocates.
  first.out.reserve(kUntakenSteps);
  taken_steps_.reserve(kUntakenSteps);
}

void PeakCycAhead::Room::Reserve(std::size_t size) {
  Release();
  // Pages no peak reaches are never touched.
  void* pages = mmap(nullptr, size * sizeof(PeakEvent), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return;
  data_ = static_cast<PeakEvent*>(pages);
  size_ = size;
}

void PeakCycAhead::Room::Release() {
  if (data_) munmap(data_, size_ * sizeof(PeakEvent));
  data_ = nullptr;
  size_ = 0;
}

void PeakCycAhead::Start() {
  started_ = true;
  Part& first = *parts_.front();
  try {
    if (half_width_ > 0) smoother_ = StartThread([this] { Smooth(); });
    if (defer_)
      for (std::size_t f = 0; f < first.fitter_count; ++f) first.fitters[f] = StartThread([this, &first] { Fit(first); });
    first.detecting = StartThread([this, &first] { Run(first, 0); });
    first.launched.store(true, std::memory_order_release);
  } catch (...) {
    StopPipe();
    JoinThreads();
    // Every later step fails the same way.
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::current_exception();
    throw;
  }
}

void PeakCycAhead::Launch() {
  launched_ = true;
  // The record after the steps handed over so far is split evenly: as many parts as there are
  // (or fewer) whose first steps lie beyond where the first part can be now, each long enough.
  // (handed_ does not change while this runs: the reader is here.)
  const std::size_t from = handed_, steps = total_steps_ - 1;
  std::size_t parts = parts_.size();
  while (parts > 1 && (steps < from || (steps - from) / parts < std::max(kShortestPart, kFirstPartAhead))) --parts;
  // The last part is started first, so that every part sees the one after it launched from its
  // own first step on: a part that ran ahead of the next one's start before that was launched
  // could neither meet it nor stop it, and the next part would go on writing its room after the
  // reader took the record's last step.
  for (std::size_t k = parts; k-- > 1;) {
    Part& part = *parts_[k];
    try {
      part.first_step = from + (steps - from) * k / parts;
      part.offset = part.first_step * block_;
      part.detector.DeferLocation(samples_ + part.offset);
      const std::size_t samplesOfPart = count_ - part.offset;
      part.room.Reserve(static_cast<std::size_t>(std::min(static_cast<double>(samplesOfPart) * sample_interval_ * kMostPeaksPerSecond,
                                                          static_cast<double>(samplesOfPart))) + 64);
      for (std::size_t f = 0; f < part.fitter_count; ++f) part.fitters[f] = StartThread([this, &part] { Fit(part); });
      part.detecting = StartThread([this, &part, k] { Run(part, k); });
      part.launched.store(true, std::memory_order_release);
    } catch (...) {
      // Not started: the parts after it stop, and the parts before it are not started (the part
      // before goes on to the record's end).
      Drop(k);
      return;
    }
  }
  if (parts < parts_.size()) Drop(parts);
}

PeakCycAhead::~PeakCycAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  StopPipe();
  JoinThreads();
}

void PeakCycAhead::JoinThreads() {
  if (smoother_.joinable()) smoother_.join();
  for (auto& part : parts_) {
    if (part->detecting.joinable()) part->detecting.join();
    for (std::thread& fitter : part->fitters)
      if (fitter.joinable()) fitter.join();
  }
}

// Stops every hand-over between the threads and wakes whoever waits on them.
void PeakCycAhead::StopPipe() {
  {
    std::lock_guard<std::mutex> lock(pipe_mutex_);
    pipe_stop_ = true;
  }
  smoothed_.notify_all();
  freed_.notify_all();
  for (auto& part : parts_) {
    {
      std::lock_guard<std::mutex> lock(part->pipe_mutex);
      part->pipe_stop = true;
    }
    part->detected_ready.notify_all();
    part->detected_room.notify_all();
    part->turn.notify_all();
    EndJunctions(*part);
  }
}

void PeakCycAhead::EndJunctions(Part& part) {
  {
    std::lock_guard<std::mutex> lock(part.junction_mutex);
    part.junctions_done = true;
  }
  part.junction_made.notify_all();
}

void PeakCycAhead::Drop(std::size_t first) {
  for (std::size_t k = first; k < parts_.size(); ++k) {
    Part& part = *parts_[k];
    {
      std::lock_guard<std::mutex> lock(mutex_);
      part.stop = true;
    }
    {
      std::lock_guard<std::mutex> lock(part.pipe_mutex);
      part.pipe_stop = true;
    }
    part.detected_ready.notify_all();
    part.detected_room.notify_all();
    part.turn.notify_all();
    EndJunctions(part);
  }
}

void PeakCycAhead::Fail(std::exception_ptr error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!error_) error_ = std::move(error);
    made_.notify_one();
  }
  // No thread waits for another any more.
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

PeakCycAhead::Meeting PeakCycAhead::Meet(Part& later, std::size_t index, const PeakDetector::Junction& mine) {
  const std::size_t j = index - later.first_step;
  if (j >= kJunctionSteps) return Meeting::Never;
  std::unique_lock<std::mutex> lock(later.junction_mutex);
  later.junction_made.wait(lock, [&] { return later.junctions_done || later.junctions.size() > j; });
  if (later.junctions.size() <= j) return Meeting::Never;
  return mine.Meets(later.junctions[j]) ? Meeting::Met : Meeting::NotYet;
}

void PeakCycAhead::Run(Part& part, std::size_t k) {
  // A later part's junctions end with its thread, however it ends.
  struct EndAtExit {
    PeakCycAhead* self;
    Part* part;
    ~EndAtExit() { self->EndJunctions(*part); }
  } end_at_exit{this, &part};
  try {
    PeakDetector& detector = part.detector;
    const float* const samples = samples_ + part.offset;
    const std::size_t count = count_ - part.offset;
    const auto offset = static_cast<int64_t>(part.offset);
    // The part this one runs on to meet, while there is one.
    Part* later = k + 1 < parts_.size() ? parts_[k + 1].get() : nullptr;
    std::size_t at = 0;
    std::size_t expected_placements = 0;
    for (std::size_t index = part.first_step;; ++index) {
      const std::vector<float>* smoothed = nullptr;
      std::size_t values = 0;
      if (half_width_ > 0 && !(smoothed = SmoothedStep(index, &values))) return;
      if (at < count) {
        const std::size_t n = std::min(block_, count - at);
        if (smoothed)
          detector.FeedSmoothed(samples + at, n, smoothed->data());
        else
          detector.Feed(samples + at, n);
        at += n;
      } else if (smoothed) {
        detector.FinishSmoothed(smoothed->data(), values);
      } else {
        detector.Finish();
      }
      Detected detected;
      detected.index = index;
      detected.step = Step{detector.confirmed_bound() + offset, detector.finished()};
      detected.peaks = detector.TakePeaks();
      if (defer_) {
        // The list given in exchange is the detector's for the next step: room for a few more
        // placements than this step had, so that it does not grow by doubling to twice what it
        // holds (the steps waiting for their fits hold these lists).
        detected.placements.reserve(expected_placements);
        detector.TakePlacements(detected.placements, detected.samples);
        expected_placements = detected.placements.size() + detected.placements.size() / 8 + 8;
      }
      if (offset != 0) {
        // The part's positions as the record's (its placements are located from the record).
        for (PeakEvent& peak : detected.peaks) peak.position += offset;
        for (PeakDetector::Placement& place : detected.placements) {
          place.trough += offset;
          place.first_max += offset;
          place.last_max += offset;
          place.bound += offset;
          place.ypos += offset;
        }
      }
      const bool early = k > 0 && index - part.first_step < kJunctionSteps;
      if (early || (later && later->launched.load(std::memory_order_acquire) && index >= later->first_step)) {
        const PeakDetector::Junction junction = detector.junction(offset);
        if (early) {
          {
            std::lock_guard<std::mutex> lock(part.junction_mutex);
            part.junctions.push_back(junction);
          }
          part.junction_made.notify_all();
        }
        if (later && later->launched.load(std::memory_order_acquire) && index >= later->first_step) {
          const Meeting meeting = Meet(*later, index, junction);
          if (meeting == Meeting::Met) {
            detected.joined = true;
          } else if (meeting == Meeting::Never) {
            // Not met: this part goes on to the record's end, and the later ones stop.
            Drop(k + 1);
            later = nullptr;
          }
        }
      }
      // A part that reaches the record's end without meeting the next one stops it first: the
      // reader gives back every part's room once it has taken the last step.
      if (detected.step.finished && !detected.joined && later) {
        Drop(k + 1);
        later = nullptr;
      }
      const bool last = detected.step.finished || detected.joined;
      if (!Pass(part, detected) || last) return;
    }
  } catch (...) {
    Fail(std::current_exception());
  }
}

bool PeakCycAhead::Pass(Part& part, Detected& detected) {
  if (!defer_) return Publish(part, detected);
  std::unique_lock<std::mutex> lock(part.pipe_mutex);
  part.detected_room.wait(lock, [&] { return part.pipe_stop || part.detected.size() < kDetectedSteps; });
  if (part.pipe_stop) return false;
  const bool last = detected.step.finished || detected.joined;
  part.detected.push_back(std::move(detected));
  if (part.detected.size() >= kWakeSteps || last) part.detected_ready.notify_one();
  return true;
}

bool PeakCycAhead::Publish(Part& part, Detected& detected) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The first part stays a few steps ahead of the reader; a later part keeps what it makes
  // until the reader comes to it.
  if (&part == parts_.front().get())
    room_.wait(lock, [&] { return stop_ || part.out.size() < std::clamp(handed_, kFirstUntakenSteps, kUntakenSteps); });
  if (stop_ || part.stop) return false;
  const bool last = detected.step.finished || detected.joined;
  if (&part != parts_.front().get() && part.room.size() - part.kept >= detected.peaks.size()) {
    // Kept in the part's room until the reader comes to it.
    Made made{detected.step, detected.index, detected.joined, {}, part.kept, detected.peaks.size()};
    std::copy(detected.peaks.begin(), detected.peaks.end(), part.room.data() + part.kept);
    part.kept += detected.peaks.size();
    part.out.push_back(std::move(made));
  } else {
    part.out.push_back(Made{detected.step, detected.index, detected.joined, std::move(detected.peaks), 0, 0});
  }
  if (waiting_ && &part == parts_[reading_].get() && (part.out.size() >= kWakeSteps || last)) made_.notify_one();
  return true;
}

void PeakCycAhead::Fit(Part& part) {
  try {
    std::deque<Detected> batch;
    for (;;) {
      batch.clear();
      std::size_t ticket = 0;
      {
        // Every step detected so far is taken at once, once there are a few or the last.
        std::unique_lock<std::mutex> lock(part.pipe_mutex);
        part.detected_ready.wait(lock, [&] {
          return part.pipe_stop || part.fits_taken ||
                 (!part.detected.empty() && (part.detected.size() >= kWakeSteps || part.detected.back().step.finished ||
                                             part.detected.back().joined));
        });
        if (part.pipe_stop || part.fits_taken) return;
        batch.swap(part.detected);
        ticket = part.next_batch++;
        part.detected_room.notify_one();
        if (batch.back().step.finished || batch.back().joined) {
          // Nothing more to take: the other fitting thread ends.
          part.fits_taken = true;
          part.detected_ready.notify_all();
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
          if (j + 1 == batch.size())
            part.turn.wait(lock, [&] { return stop_ || part.stop || error_ || part.publish_turn == ticket; });
          if (stop_ || part.stop || error_) return;
          mine = part.publish_turn == ticket;
        }
        if (mine)
          for (; published <= j; ++published)
            if (!Publish(part, batch[published])) return;
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++part.publish_turn;
      }
      part.turn.notify_all();
      if (batch.back().step.finished || batch.back().joined) return;
    }
  } catch (...) {
    Fail(std::current_exception());
  }
}

PeakCycAhead::Step PeakCycAhead::Take(std::vector<PeakEvent>& peaks) {
  if (taken_last_) throw std::logic_error("PeakCycAhead: no step after the last");
  if (!started_) Start();
  while (next_step_ == taken_steps_.size()) {
    // Everything made so far is handed over at once: one lock for many steps.
    taken_steps_.clear();
    next_step_ = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    Part& part = *parts_[reading_];
    waiting_ = true;
    // A few steps at a time, or the part's last.
    made_.wait(lock, [&] {
      return error_ || (!part.out.empty() && (part.out.size() >= kWakeSteps || part.out.back().step.finished ||
                                              part.out.back().joined));
    });
    waiting_ = false;
    if (part.out.empty()) std::rethrow_exception(error_);
    taken_steps_.swap(part.out);
    if (reading_ == 0) {
      handed_ += taken_steps_.size();
      room_.notify_one();
    }
    lock.unlock();
    // A later part's steps before the one the reader came to it at are the part before's.
    while (next_step_ < taken_steps_.size() && taken_steps_[next_step_].index < next_index_) ++next_step_;
    if (!launched_ && parts_.size() > 1 && handed_ >= kLaunchSteps) Launch();
  }
  Made& made = taken_steps_[next_step_++];
  peaks.insert(peaks.end(), made.peaks.begin(), made.peaks.end());
  // (The part's room up to these peaks was written before they were handed over, under the lock.)
  const PeakEvent* const kept = parts_[reading_]->room.data() + made.first_kept;
  peaks.insert(peaks.end(), kept, kept + made.kept);
  const Step step = made.step;
  const bool joined = made.joined;
  next_index_ = made.index + 1;
  taken_last_ = step.finished;
  if (taken_last_) {
    // Every peak is handed over: the rooms go back now rather than with the object. The part
    // read last has handed over its last step, and the parts after it were stopped before it
    // made that step (no part writes its room once stopped).
    taken_steps_.clear();
    for (auto& part : parts_) part->room.Release();
  }
  if (joined) {
    // The next part goes on from here.
    taken_steps_.clear();
    next_step_ = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++reading_;
    }
    // The part before is done (its last step is handed over): its room goes back.
    parts_[reading_ - 1]->room.Release();
  }
  return step;
}

}  // namespace quellmar::builtins
