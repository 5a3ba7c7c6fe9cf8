#pragma once
// PeakCyc computed ahead of its reader: a PeakDetector runs on a thread of its own over a record
// that is complete in memory, while the reader goes on with its own work.
//
// Where the detection smooths (above about 330 Hz), the smoothing runs on a second thread a few
// blocks ahead of the detector and hands its values over block by block, the values the
// detector's own smoothing would give (the smoothing gives the same values for any split of its
// input). Without a minimum period, the peaks' places are fitted on a third thread behind the
// detector (PeakDetector::DeferPlacement; without smoothing DeferLocation, so that they also
// locate the peaks' tops, from the record): a step goes to the reader once its peaks are placed.
// Without the smoothing thread (then the fitting is the longest of the threads) and with enough
// processors, two fitting threads share the steps: each takes the next batch of detected steps,
// and the batches go to the reader in the order they were detected.
//
// The reader sees exactly what a detector fed on its own thread would give: the record is fed
// in the same steps (blocks of `block` samples, then Finish), and each step hands over the peaks
// it confirmed and the detector's confirmed_bound() after it. The thread only runs ahead; it never
// changes what a step gives, so the output is bit for bit that of the detector fed in place, at
// any speed of either side.
//
// The threads start when the reader takes its first step, and stay at most a few steps ahead of
// what it has taken (more as it keeps taking), so a reader that reads little or nothing of the
// record leaves little or nothing computed for nothing.
//
// The samples must stay unchanged while the object lives (the caller holds them; a record still
// being sampled may move its samples and is not read this way).
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "builtins/peakcyc.h"
#include "quellmar/export.h"

namespace quellmar::builtins {

class QMAPI PeakCycAhead {
 public:
  // What one step of the detector gave.
  struct Step {
    int64_t bound = 0;      // confirmed_bound() after the step
    bool finished = false;  // the step was Finish
  };

  // Over samples[0, count), fed `block` samples at a time. Throws what the detector's
  // constructor throws. `fitters`: the number of fitting threads where the peaks are placed on
  // threads of their own (1 or 2; 0: two without smoothing when the processors allow, else one).
  PeakCycAhead(const float* samples, std::size_t count, std::size_t block, double sampleInterval,
               const PeakCycParams& params, std::size_t fitters = 0);
  // Stops the threads (they end after the step they are in) and waits for them.
  ~PeakCycAhead();
  PeakCycAhead(const PeakCycAhead&) = delete;
  PeakCycAhead& operator=(const PeakCycAhead&) = delete;

  // The next step: waits until the thread has made it, appends its peaks to `peaks` and returns
  // it. After the finishing step there are no more (std::logic_error). What the thread threw
  // (std::bad_alloc) is thrown here.
  Step Take(std::vector<PeakEvent>& peaks);

 private:
  void Run();
  void Smooth();
  void Fit();
  // A step detected and waiting for its peaks' places.
  struct Detected {
    Step step;
    std::vector<PeakEvent> peaks;
    std::vector<PeakDetector::Placement> placements;
    std::vector<float> samples;
  };
  // Hands a detected step on: to the fitting thread, or to the reader. False when stopped.
  bool Pass(Detected& detected);
  bool Publish(Detected& detected);
  void Start();
  // The detector's thread: waits for the smoothed values of step `step`; null when stopped.
  const std::vector<float>* SmoothedStep(std::size_t step, std::size_t* count);
  void Fail(std::exception_ptr error);
  void StopPipe();

  const float* samples_;
  std::size_t count_;
  std::size_t block_;
  PeakDetector detector_;  // used by the thread only

  std::mutex mutex_;
  std::condition_variable made_, room_;
  // A step made, with its peaks (the detector's own list of them: the threads that hand the
  // steps on allocate nothing for them).
  struct Made {
    Step step;
    std::vector<PeakEvent> peaks;
  };
  // Guarded by mutex_: the steps made and not handed over; whether the reader waits for a step.
  std::vector<Made> steps_;
  std::exception_ptr error_;
  bool stop_ = false;
  // The fitting threads hand their batches over in the order they took them: the batch whose
  // turn it is (guarded by mutex_).
  std::size_t publish_turn_ = 0;
  std::condition_variable turn_;
  bool waiting_ = false;

  // The reader's side: the steps handed over at once (all there were), read from the front.
  std::vector<Made> taken_steps_;
  std::size_t next_step_ = 0;
  bool taken_last_ = false;
  bool started_ = false;
  std::size_t handed_ = 0;  // steps handed over to the reader so far (guarded by mutex_)

  // The smoothing's hand-over: a few blocks of smoothed values, step s in slot s % size, with
  // the number of values each holds. Guarded by pipe_mutex_: the steps smoothed and the steps
  // the detector is done with.
  int64_t half_width_;
  std::vector<std::vector<float>> slots_;
  std::vector<std::size_t> slot_counts_;
  std::mutex pipe_mutex_;
  std::condition_variable smoothed_, freed_;
  std::size_t steps_smoothed_ = 0, steps_used_ = 0;
  // What a waiting thread waits for: the smoothing for steps_used_ to reach free_wake_, the
  // detector for steps_smoothed_ to reach smoothed_wake_ (guarded by pipe_mutex_).
  std::size_t free_wake_ = 0, smoothed_wake_ = 0;
  std::size_t total_steps_ = 0;  // steps of the record, the finishing one included
  bool pipe_stop_ = false;
  // The fitting's hand-over (guarded by pipe_mutex_ too): the steps detected and not yet placed.
  bool defer_ = false;
  std::deque<Detected> detected_;
  std::condition_variable detected_ready_, detected_room_;
  std::size_t next_batch_ = 0;  // batches taken by the fitting threads
  bool fits_taken_ = false;     // the finishing step has been taken for fitting
  std::size_t fitter_count_ = 1;

  std::thread thread_;
  std::thread smoother_;
  std::thread fitters_[2];
};

}  // namespace quellmar::builtins
