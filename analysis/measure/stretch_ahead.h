#pragma once
// BPEnums::StretchAhead: averages and measures the groups of a recording record on threads of
// their own, a stretch of consecutive groups per thread at a time, ahead of the measurement
// enumerator that takes the results in order. For short averages (low sample rates), where
// handing single averages to other threads (MeasureAhead) saves nothing, because the averaging
// itself is most of the work; and for long ones, whose averaging on one thread would hold up
// the measuring.
//
// Read in place, group g is averaged from the alignment stream and the channel reader of the
// averaging enumerator, and starts from what group g - 1 left: the reader's position and the
// samples of its last cycle, which the averaging entry keeps. Here:
// - the alignment records are read where the alignment cache keeps them, and only once all of
//   them are computed (nothing is appended to them while the work runs); a group is formed from
//   them as the averaging forms it from the stream;
// - the channel's samples of a stretch are read on the taking thread, through a copy of the
//   averaging enumerator's reader's source, before the stretch is handed out;
// - a thread averages its stretch with the averaging's own code over a private averaging entry,
//   seeded with what the entry and the reader would hold at the stretch's start when read in
//   place (the first stretch: the real entry and reader), and measures each average with the
//   measurement's own function.
// A stretch in which the reader would have moved back, or read past the samples read for it,
// ends at the group before; and a stretch is taken only when its seed is what the stretch
// before it left. Otherwise the work ends there, and the enumerator reads on by itself. So
// every result taken is the one reading in place gives, bit for bit.
//
// The averaging enumerator is not moved by the work. When the work stops, the groups of the
// results taken are formed in the averaging entry (as reading in place would have formed
// them), so that the enumerator, placed again by its index, goes on from there; its reader and
// the entry's last-cycle samples are as the work found them, which averaging the next group
// reads past (the reader moves forward to it).
//
// The work registers with the document's coordinator, which stops it before anything else uses
// the alignment or averaging caches or resets them (BPCoordinator::StopAhead).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/align/bpalign.h"
#include "analysis/average/average_state.h"
#include "analysis/average/bpaverage.h"
#include "analysis/measure/measure_ahead.h"

namespace BPEnums {

class StretchAhead final : public ResultsAhead {
 public:
  // Groups averaged by one thread at a time: about kStretchSamples samples of the channel, at
  // most kStretchGroups groups (a stretch of short cycles), at least kMinStretchGroups (long
  // ones).
  static constexpr int kStretchGroups = 256;
  static constexpr int kMinStretchGroups = 16;
  static constexpr std::int64_t kStretchSamples = 16384;

  // The work over `average` (the measurement enumerator's averaging source, which must be the
  // module's own over `coordinator`), from its group `first` (the number of averages the
  // enumerator has measured) on, or null when it cannot be done here: the alignment input is
  // not the module's alignment over the same coordinator or its records are not all computed,
  // the entry already holds the first group's average, fewer than two stretches are left, or
  // the threads cannot be started.
  static std::unique_ptr<StretchAhead> Start(BPCoordinator* coordinator, BPAverage* average, int first,
                                             const BPAnalysisParams& params, double sampleInterval, int threads);
  ~StretchAhead() override;
  StretchAhead(const StretchAhead&) = delete;
  StretchAhead& operator=(const StretchAhead&) = delete;

  bool Take(AheadItem& out) override;
  // Stops the work and joins its threads; forms the groups of the results taken in the
  // averaging entry; unregisters. Further Takes give false.
  void Stop() noexcept override;
  bool stopped() const noexcept override { return stopped_; }

 private:
  // Room whose new elements are left uninitialized when it grows (a plain value's default):
  // every sample is written before it is read.
  template <class T>
  struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  using SampleVector = std::vector<float, UninitializedAllocator<float>>;

  // What the averaging entry and the reader hold before a group is averaged. The entry's
  // last-cycle samples are `cachedSamples` for the first stretch; for the others they are the
  // stretch's own samples [cachedFrom, cachedTo), which the thread copies out itself.
  struct Seed {
    bool samplesCached = false;
    std::int32_t cachedFrom = 0;
    std::int32_t cachedTo = 0;
    std::vector<float> cachedSamples;
    bool cachedInSamples = false;
    std::int32_t readerIndex = 0;
  };
  // The part of a seed that the stretch before must have left: the entry's last-cycle samples
  // themselves too (a stretch averaged from other samples than the ones the averaging would
  // have kept would give other averages).
  struct SeedState {
    bool samplesCached = false;
    std::int32_t cachedFrom = 0;
    std::int32_t cachedTo = 0;
    std::vector<float> cached;
    std::int32_t readerIndex = 0;

    // The same state, the samples compared bit for bit.
    bool Same(const SeedState& o) const noexcept;
  };
  // A stretch of groups [first, end) with the channel's samples from `from` on.
  struct Stretch {
    std::uint64_t number = 0;
    int first = 0;
    int end = 0;
    Seed seed;
    std::int32_t from = 0;
    SampleVector samples;
    // Room for the stretch's items, made on the taking thread, which frees them: what the
    // threads allocate for themselves is only what they free again.
    std::vector<AheadItem> items;
  };
  // What a thread made of a stretch: the items of its first groups (all of them when
  // `complete`), and the state after the last one.
  struct Done {
    std::vector<AheadItem> items;
    bool complete = false;
    SeedState state;
  };
  // The channel as the taking thread reads it for the stretches: a copy of the averaging
  // enumerator's source, read straight into a stretch's samples, and the samples of the last
  // stretch from its last group's last cycle on (the next stretch starts with that cycle).
  class Samples {
   public:
    Samples() = default;
    Samples(const Samples&) = delete;
    Samples& operator=(const Samples&) = delete;
    ~Samples();
    // From where `reader` stands, with what it holds from there on; false without a copy of
    // its source.
    bool Attach(const ChannelBlockReader& reader);
    // The samples [from, to) into out (fewer where the data ends; none when the source cannot
    // be placed at `from`), and keeps those from `keepFrom` on.
    void Read(std::int32_t from, std::int32_t to, std::int32_t keepFrom, SampleVector& out);

   private:
    IEnumFloatEx* source_ = nullptr;
    std::int64_t at_ = 0;  // the index of the next sample the source gives
    std::vector<float> held_;  // the samples [heldFrom_, at_)
    std::int64_t heldFrom_ = 0;
  };

  StretchAhead(BPCoordinator* coordinator, BPAverage* average, const std::deque<AlignRecord>* records, int first,
               int end, const BPAnalysisParams& params, double sampleInterval);
  // Group g as the averaging forms it from the records (all of them exist here).
  AverageGroup GroupOf(int g) const noexcept;
  // Reads the samples of the next stretches and hands them to the threads while fewer than
  // kInFlight are waiting or being worked on. False when the stretch could not be made.
  bool HandOut();
  void WorkLoop(int slot) noexcept;
  Done Average(Stretch& s) const;

  // Stretches handed out and not yet taken: enough for the threads to go on through a while
  // in which the taking thread does not run (a loaded machine).
  static constexpr std::size_t kInFlight = 24;

  BPCoordinator* coordinator_;
  const std::deque<AlignRecord>* records_;
  BPAverageCacheEntry* averageEntry_;
  AverageParams averageParams_;
  double averageInterval_;
  double minPeriod_ = 0.0;
  double maxPeriod_ = 0.0;
  BPAnalysisParams params_;
  double sampleInterval_;
  int first_;
  int end_;
  int stretchGroups_ = kStretchGroups;
  int threadCount_ = 0;  // the threads started, set before they start
  Samples channel_;  // read on the taking thread

  std::mutex mutex_;
  std::condition_variable workReady_;  // a stretch waits, or the work stops
  std::condition_variable doneReady_;  // a stretch is done, a thread ended, or the work stops
  bool stopping_ = false;                 // guarded by mutex_
  std::deque<Stretch> waiting_;           // guarded by mutex_
  std::map<std::uint64_t, Done> done_;    // guarded by mutex_
  int threadsDone_ = 0;                   // guarded by mutex_

  // The taking thread's side.
  std::uint64_t handed_ = 0;   // stretches handed out
  int nextGroup_ = 0;          // first group of the next stretch to hand out
  Seed firstSeed_;             // the first stretch's, until it is handed out
  std::deque<SeedState> seeds_;  // the seeds of the stretches handed out and not yet taken
  SeedState previous_;         // what the last stretch taken left
  std::uint64_t taking_ = 0;   // the stretch being taken
  bool haveDone_ = false;
  Done current_;
  std::size_t taken_ = 0;      // items of current_ taken
  int groupsTaken_ = 0;
  bool ended_ = false;
  bool stopped_ = false;

  std::vector<std::thread> threads_;
};

}  // namespace BPEnums
