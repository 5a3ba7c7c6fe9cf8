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
// Without the smoothing and with still more processors, the record is split into parts, each
// detected (and fitted) on threads of its own: a part's detector starts at the part's first block
// knowing nothing of the samples before, and the part before runs on past that block until its
// detector's state meets the later one's (PeakDetector::Junction: equal states at the same
// sample give the same steps from there on); from there the reader takes the later part's steps.
// Where they do not meet within a few blocks, the earlier part goes on to the end of the record
// and the later parts stop.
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
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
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
  // `parts`: the most parts the record is split into where it can be (without smoothing or a
  // minimum period, and long enough); 0: as the processors allow.
  PeakCycAhead(const float* samples, std::size_t count, std::size_t block, double sampleInterval,
               const PeakCycParams& params, std::size_t fitters = 0, std::size_t parts = 0);
  // Stops the threads (they end after the step they are in) and waits for them.
  ~PeakCycAhead();
  PeakCycAhead(const PeakCycAhead&) = delete;
  PeakCycAhead& operator=(const PeakCycAhead&) = delete;

  // The next step: waits until the thread has made it, appends its peaks to `peaks` and returns
  // it. After the finishing step there are no more (std::logic_error). What the thread threw
  // (std::bad_alloc) is thrown here.
  Step Take(std::vector<PeakEvent>& peaks);

  // The parts of the record whose steps the reader has taken so far (1 until it takes a step of
  // the second part).
  std::size_t parts_read() const { return reading_ + 1; }

  // From now on the next `most` thread starts of every PeakCycAhead succeed and the later ones
  // fail as when the system has no room for another thread (std::system_error); negative: no
  // limit. For tests of what a failed start does: the first step throws when the first part's
  // threads cannot all start; later parts that cannot start leave the record to the parts before.
  static void LimitThreadStarts(long most) noexcept;

 private:
  // A step detected and waiting for its peaks' places.
  struct Detected {
    Step step;
    std::size_t index = 0;  // the step's number in the record
    bool joined = false;    // the part's last step: the next part goes on from here
    std::vector<PeakEvent> peaks;
    std::vector<PeakDetector::Placement> placements;
    std::vector<float> samples;
  };
  // A step made, with its peaks (the detector's own list of them: the threads that hand the
  // steps on allocate nothing for them).
  struct Made {
    Step step;
    std::size_t index = 0;
    bool joined = false;
    std::vector<PeakEvent> peaks;
    // A later part's peaks kept in its room (the list above then stays empty).
    std::size_t first_kept = 0, kept = 0;
  };
  // Pages of their own for the peaks a later part keeps until the reader comes to them: given
  // back whole when it is done with them. Kept in the allocator's heaps, the many small lists
  // would stay there and add to the process's later peak.
  class Room {
   public:
    Room() = default;
    ~Room() { Release(); }
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;
    // Room for `size` peaks (none when the pages cannot be had).
    void Reserve(std::size_t size);
    void Release();
    PeakEvent* data() const { return data_; }
    std::size_t size() const { return size_; }

   private:
    PeakEvent* data_ = nullptr;
    std::size_t size_ = 0;
  };
  // A part of the record with its own detector and fitting threads. The first part starts at
  // the record's start and hands its steps to the reader as it takes them; a later part keeps
  // its steps until the reader comes to them.
  struct Part {
    Part(double sampleInterval, const PeakCycParams& params) : detector(sampleInterval, params) {}
    PeakDetector detector;  // used by the part's detecting thread only
    std::size_t first_step = 0;
    std::size_t offset = 0;  // the record position of its first sample
    std::size_t fitter_count = 1;
    // Set once its threads run (first_step and offset are then fixed).
    std::atomic<bool> launched{false};

    // The fitting's hand-over (guarded by pipe_mutex): the steps detected and not yet placed.
    std::mutex pipe_mutex;
    std::condition_variable detected_ready, detected_room;
    std::deque<Detected> detected;
    std::size_t next_batch = 0;  // batches taken by the fitting threads
    bool fits_taken = false;     // the part's last step has been taken for fitting
    bool pipe_stop = false;

    // Guarded by the object's mutex_: the steps made and not handed over; the batch whose turn
    // it is to be handed over (the fitting threads hand theirs over in the order they took
    // them); whether the part's results are no longer wanted.
    std::vector<Made> out;
    Room room;           // a later part's peaks, until the reader is done with the part
    std::size_t kept = 0;  // peaks in it
    std::size_t publish_turn = 0;
    std::condition_variable turn;
    bool stop = false;

    // The detector's Junction after each of the part's first steps, for the part before to
    // meet (guarded by junction_mutex); done: no more will come.
    std::mutex junction_mutex;
    std::condition_variable junction_made;
    std::vector<PeakDetector::Junction> junctions;
    bool junctions_done = false;

    std::thread detecting;
    std::thread fitters[2];
  };
  enum class Meeting { Met, NotYet, Never };

  void Run(Part& part, std::size_t index);
  void Smooth();
  void Fit(Part& part);
  // Hands a detected step on: to the fitting threads, or to the reader. False when stopped.
  bool Pass(Part& part, Detected& detected);
  bool Publish(Part& part, Detected& detected);
  void Start();
  // Starts the later parts' threads (the reader has shown that it reads on).
  void Launch();
  // Whether the state `mine` after step `index` meets the later part's state there.
  Meeting Meet(Part& later, std::size_t index, const PeakDetector::Junction& mine);
  // The parts from `first` on stop: their results are not wanted.
  void Drop(std::size_t first);
  void EndJunctions(Part& part);
  // The detector's thread: waits for the smoothed values of step `step`; null when stopped.
  const std::vector<float>* SmoothedStep(std::size_t step, std::size_t* count);
  void Fail(std::exception_ptr error);
  // A thread running `work` (std::system_error when none can be started).
  template <class Work>
  static std::thread StartThread(Work&& work);
  void StopPipe();
  void JoinThreads();

  const float* samples_;
  std::size_t count_;
  std::size_t block_;
  double sample_interval_;
  std::vector<std::unique_ptr<Part>> parts_;  // the first part always; the later ones where the record is split

  std::mutex mutex_;
  std::condition_variable made_, room_;
  std::exception_ptr error_;
  bool stop_ = false;
  bool waiting_ = false;  // the reader waits for a step (guarded by mutex_)

  // The reader's side: the part it reads, the steps handed over at once (all there were), read
  // from the front, and the number of the next step.
  std::size_t reading_ = 0;  // guarded by mutex_ (written by the reader only)
  std::vector<Made> taken_steps_;
  std::size_t next_step_ = 0;
  std::size_t next_index_ = 0;
  bool taken_last_ = false;
  bool started_ = false;
  bool launched_ = false;
  std::size_t handed_ = 0;  // steps of the first part handed over to the reader so far (guarded by mutex_)

  // The smoothing's hand-over (the first part only; the record is not split where it smooths):
  // a few blocks of smoothed values, step s in slot s % size, with the number of values each
  // holds. Guarded by pipe_mutex_: the steps smoothed and the steps the detector is done with.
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
  bool defer_ = false;  // the fits run on threads of their own

  std::thread smoother_;
};

}  // namespace quellmar::builtins
