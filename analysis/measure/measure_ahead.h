#pragma once
// BPEnums::MeasureAhead: reads the averaged waveforms of an averaging stream and measures them on
// threads of their own, ahead of the measurement enumerator that takes the results in order.
//
// Every average is read exactly as the enumerator reads it (one event at a time, up to no limit)
// and measured by the same function, so each result is the one the enumerator would have made;
// the enumerator applies what each read told (the source index, the positions reached) when it
// takes the result, as if it had read it then. A read that gives no average is handed over last
// and ends the work. The reading (alignment and averaging) runs on one thread; the measuring, in
// batches of consecutive averages, on up to two more (handed over in the order read), or with
// two cores on the reading thread itself.
//
// The work reads the averaging stream and, through it, the alignment stream and the channels:
// while it runs nothing else may. It registers with the document's coordinator, which stops it
// before the coordinator's caches are reset or any other code on another thread asks for the
// alignment or averaging caches (BPCoordinator::StopAhead). Stopping joins the threads; what was
// read ahead and not taken is dropped, and the enumerator reads on by itself.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/coord/bpcoordinator.h"
#include "analysis/measure/measure.h"
#include "framework/calc/calc_class.h"

namespace BPEnums {

// Measures one event object of an averaging stream without an ECG: the measurements of the
// module's own averages, a result without accepted cycles for any other object.
BPAnalysisResult MeasureAverageObject(IUnknown* object, const BPAnalysisParams& params, double sampleInterval);
class BPAverageEvent;
// The same for an event known to be the module's own average or none (null).
BPAnalysisResult MeasureAverage(const BPAverageEvent* event, const BPAnalysisParams& params, double sampleInterval);

// What one read of the averaging stream gave, with its result.
struct AheadItem {
  BPAnalysisResult result;
  LONG index = 0;              // the source's index after the read
  bool indexKnown = false;     // GetIndex answered
  bool reachedEnd = false;     // the read reached no limit (the source's end)
  bool got = false;            // an average came (else this is the last item)
  bool failed = false;         // the work failed here (nothing of the read is known)
  bool hasEndPosition = false; // the average has records: its last one's cycle start
  std::int32_t endPosition = 0;
};

// Work that hands a measurement enumerator the results of the next reads of its averaging
// stream, in order, made on threads of its own.
class ResultsAhead : public AheadWork {
 public:
  virtual ~ResultsAhead() = default;
  // The next item, waiting for it; false once the work was stopped or has nothing more to
  // give (nothing more comes).
  virtual bool Take(AheadItem& out) = 0;
  virtual bool stopped() const noexcept = 0;
  // Whether the calling thread is one of the work's own (it never stops the work).
  bool OnWorkThread() const noexcept final {
    const std::thread::id self = std::this_thread::get_id();
    for (const auto& id : ids_)
      if (id.load(std::memory_order_relaxed) == self) return true;
    return false;
  }

 protected:
  // Each thread's id, written by the thread itself before it does anything else.
  std::atomic<std::thread::id> ids_[3];
};

class MeasureAhead final : public ResultsAhead {
 public:
  using Item = AheadItem;

  // The number of threads the work would take on this machine (0: it does not run): at most
  // one less than the cores, and no more than 3 or the limit.
  static int Threads() noexcept;
  // Limits the threads of work started from now on (a negative limit: none). For tests that
  // compare the work on one, two or three threads, and with none.
  static void LimitThreads(int most) noexcept;

  // Starts reading `source` (one reference is held) at its current index; registers with
  // `coordinator`. Throws when the threads cannot be started (nothing is left registered).
  MeasureAhead(BPCoordinator* coordinator, IEnumEventObjectEx* source, const BPAnalysisParams& params,
               double sampleInterval, int threads);
  ~MeasureAhead();
  MeasureAhead(const MeasureAhead&) = delete;
  MeasureAhead& operator=(const MeasureAhead&) = delete;

  // The next item, waiting for it; false once the work was stopped (nothing more comes).
  bool Take(Item& out) override;
  // Stops the work and joins its threads; unregisters. Further Takes give false.
  void Stop() noexcept override;
  bool stopped() const noexcept override { return stopped_; }

 private:
  // An average read and not yet measured.
  struct Read {
    Item item;
    IUnknown* object = nullptr;  // the receiver's reference (released once measured or dropped)
    BPAverageEvent* event = nullptr;  // the module's average behind it, or null
  };
  void ReadLoop(bool measureHere) noexcept;
  void MeasureLoop(int slot) noexcept;
  // Waits while kMaxBatches batches are read and not taken; false when stopping.
  bool WaitForRoom(std::unique_lock<std::mutex>& lock);
  // Hands on the next batch read: measured (to the taker) or to be measured. False when stopping.
  bool PutResults(std::vector<Item>&& batch);
  bool PutReads(std::vector<Read>&& batch);
  static void ReleaseReads(std::vector<Read>& batch) noexcept;

  static constexpr std::size_t kBatch = 32;
  static constexpr std::size_t kMaxBatches = 8;

  BPCoordinator* coordinator_;
  IEnumEventObjectEx* source_;
  BPAnalysisParams params_;
  double sampleInterval_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;  // guarded by mutex_
  // Batches are numbered in the order read; the taker takes them in that order.
  std::deque<std::pair<std::uint64_t, std::vector<Read>>> reads_;  // guarded by mutex_
  std::map<std::uint64_t, std::vector<Item>> results_;             // guarded by mutex_
  std::uint64_t nextBatch_ = 0;  // guarded by mutex_: the number of the next batch read
  std::uint64_t takeBatch_ = 0;  // guarded by mutex_: the number of the next batch taken
  // Averages measured, handed back to the reader to be let go of there: the thread that made an
  // average frees it, so the two threads do not contend for the allocator's locks.
  std::vector<IUnknown*> measured_;         // guarded by mutex_
  bool readsDone_ = false;                  // guarded by mutex_: the reader has put its last batch
  int threadsDone_ = 0;                     // guarded by mutex_: threads that have ended
  int threads_ = 0;                         // the threads started

  // The taker's side (one thread).
  std::vector<Item> taking_;
  std::size_t taken_ = 0;
  bool stopped_ = false;

  std::thread reader_;
  std::vector<std::thread> measurers_;
  // ids_: slot 0 the reader, then the measurers.

  static std::atomic<int> limit_;
};

}  // namespace BPEnums
