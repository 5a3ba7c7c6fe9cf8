/*
 * Runs a small pipeline ahead of a consumer: one thread reads averages from the source into
 * batches, and either measures them itself or queues them in reads_ for the measuring threads.
 * Finished batches land in results_ under their batch number, and Take hands them out by that
 * number, whichever was finished first. One mutex and one condition variable cover the queues,
 * counters and end flags the threads share. Stop joins the threads before it drops the leftovers,
 * and the source is released only after that.
 */
#include "analysis/measure/measure_ahead.h"

#include <algorithm>
#include <utility>

#include "analysis/average/average_event.h"
#include "analysis/average/average_state.h"
#include "foundation/processors.h"

namespace BPEnums {

BPAnalysisResult MeasureAverageObject(IUnknown* object, const BPAnalysisParams& params, double sampleInterval) {
  return MeasureAverage(BPAverageEvent::From(object), params, sampleInterval);
}

BPAnalysisResult MeasureAverage(const BPAverageEvent* event, const BPAnalysisParams& params, double sampleInterval) {
  if (!event) {
    // Not an average of this module: a result without accepted cycles.
    BPAnalysisResult r = BPAnalysisResult::Zero();
    r.arterial = params.arterial;
    return r;
  }
  return AnalyzeCycle(event->View(), params, sampleInterval, nullptr);
}

std::atomic<int> MeasureAhead::limit_{-1};

int MeasureAhead::Threads() noexcept {
  const unsigned cores = ORV::UsableProcessors();
  // This thread goes on taking the results: one reader and up to two measurers beside it.
  int threads = cores >= 4 ? 3 : cores == 3 ? 2 : cores == 2 ? 1 : 0;
  const int limit = limit_.load(std::memory_order_relaxed);
  // With eight cores and a limit of 1 this gives 1; a limit of 0 gives 0, and a negative one
  // leaves the count as it is.
  if (limit >= 0) threads = std::min(threads, limit);
  return threads;
}

void MeasureAhead::LimitThreads(int most) noexcept { limit_.store(most, std::memory_order_relaxed); }

MeasureAhead::MeasureAhead(BPCoordinator* coordinator, IEnumEventObjectEx* source, const BPAnalysisParams& params,
                           double sampleInterval, int threads)
    : coordinator_(coordinator), source_(source), params_(params), sampleInterval_(sampleInterval) {
  source_->AddRef();
  // A count of 0 becomes 1 here, so a caller that wants no work must test Threads() before
  // constructing.
  threads_ = std::clamp(threads, 1, 3);
  // Registered first: work registered before (which reads the same caches) stops now.
  coordinator_->RegisterAhead(this);
  try {
    // The threads are counted as started only once they are: a failed start leaves fewer.
    const bool measureHere = threads_ == 1;
    int started = 0;
    try {
      measurers_.reserve(2);
      for (int k = 1; k < threads_; ++k) {
        measurers_.emplace_back([this, k] { MeasureLoop(k); });
        ++started;
      }
      reader_ = std::thread([this, measureHere] { ReadLoop(measureHere); });
    } catch (...) {
      std::lock_guard lock(mutex_);
      threads_ = started;
      throw;
    }
  } catch (...) {
    // The destructor does not run for a constructor that throws, so the threads already started
    // are joined and the reference is given back here.
    Stop();
    source_->Release();
    throw;
  }
}

MeasureAhead::~MeasureAhead() {
  Stop();
  source_->Release();
}

void MeasureAhead::ReleaseReads(std::vector<Read>& batch) noexcept {
  for (Read& r : batch)
    if (r.object) {
      r.object->Release();
      r.object = nullptr;
    }
}

bool MeasureAhead::WaitForRoom(std::unique_lock<std::mutex>& lock) {
  // Batches being measured count too: with nextBatch_ at 8 and takeBatch_ at 0 the reader waits
  // until Take has moved on to batch 0.
  changed_.wait(lock, [&] { return stopping_ || nextBatch_ - takeBatch_ < kMaxBatches; });
  return !stopping_;
}

bool MeasureAhead::PutResults(std::vector<Item>&& batch) {
  std::unique_lock lock(mutex_);
  // On false the batch has not been moved from, so the caller still owns what it holds.
  if (!WaitForRoom(lock)) return false;
  results_.emplace(nextBatch_++, std::move(batch));
  changed_.notify_all();
  return true;
}

bool MeasureAhead::PutReads(std::vector<Read>&& batch) {
  std::unique_lock lock(mutex_);
  if (!WaitForRoom(lock)) return false;
  reads_.emplace_back(nextBatch_++, std::move(batch));
  changed_.notify_all();
  return true;
}

void MeasureAhead::ReadLoop(bool measureHere) noexcept {
  // Lets OnWorkThread recognise this thread: Stop joins it, and a thread cannot join itself.
  ids_[0].store(std::this_thread::get_id(), std::memory_order_relaxed);
  std::vector<Read> reads;
  std::vector<Item> items;
  std::vector<IUnknown*> measured;
  bool last = false;
  while (!last) {
    // True only between batches, so measured averages are collected once per batch. They are
    // swapped out under the lock and released outside it, which keeps the other threads from
    // waiting on the frees.
    if (reads.empty() && items.empty()) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        measured.swap(measured_);
      }
      for (IUnknown* object : measured) object->Release();
      measured.clear();
    }
    Read read;
    Item& it = read.item;
    try {
      // One average at a time, up to no limit, as the enumerator reads them.
      CalcEventObjectRecord rec{0, 0.0f, nullptr};
      ULONG count = 0;
      LONG reached = 0;
      const HRESULT hr = source_->Next(1, kNoLimit, &rec, &count, &reached);
      if (FAILED(hr)) count = 0;
      LONG index = 0;
      it.indexKnown = SUCCEEDED(source_->GetIndex(&index));
      it.index = index;
      it.reachedEnd = reached == kNoLimit;
      it.got = count != 0;
      read.object = it.got ? rec.object : nullptr;
      // An object that came with a failed or empty read is not handed on, so its reference ends
      // here.
      if (!it.got && rec.object) rec.object->Release();
      if (it.got) {
        read.event = BPAverageEvent::From(read.object);
        // The position is copied into the item because the average may be released before the
        // taker sees the item.
        if (BPAverageEvent* ev = read.event; ev && !ev->records.empty()) {
          it.hasEndPosition = true;
          it.endPosition = ev->records.back().cycleStart;
        }
      } else {
        last = true;
      }
      if (measureHere && read.object) {
        IUnknown* object = read.object;
        // The reference passes to the releaser, which drops it even if measuring throws; with the
        // pointer null the handler below does not release it again.
        read.object = nullptr;
        struct Releaser {
          IUnknown* p;
          ~Releaser() { p->Release(); }
        } releaser{object};
        it.result = MeasureAverage(read.event, params_, sampleInterval_);
      }
    } catch (...) {
      if (read.object) read.object->Release();
      read = Read{};
      read.item.failed = true;
      last = true;
    }
    try {
      if (measureHere) {
        items.push_back(read.item);
        // The last item closes a short batch: 70 averages and the final empty read make batches of
        // 32, 32 and 7.
        if (last || items.size() >= kBatch) {
          if (!PutResults(std::move(items))) break;
          items = {};
        }
      } else {
        reads.push_back(read);
        // The batch owns the reference now; left set, it would be released twice if handing over
        // the batch threw.
        read.object = nullptr;
        if (last || reads.size() >= kBatch) {
          if (!PutReads(std::move(reads))) break;
          reads = {};
        }
      }
    } catch (...) {
      // No room to hand it over: the taker finds the work ended and reads on by itself.
      if (read.object) read.object->Release();
      break;
    }
  }
  // Holds something only when the loop broke off before a batch was handed over.
  ReleaseReads(reads);
  std::lock_guard lock(mutex_);
  readsDone_ = true;
  ++threadsDone_;
  changed_.notify_all();
}

void MeasureAhead::MeasureLoop(int slot) noexcept {
  ids_[slot].store(std::this_thread::get_id(), std::memory_order_relaxed);
  for (;;) {
    std::uint64_t number = 0;
    std::vector<Read> batch;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !reads_.empty() || readsDone_; });
      // Without a stop, an empty queue here means the reader is done, so batches still queued are
      // measured before the thread ends.
      if (stopping_ || reads_.empty()) break;
      number = reads_.front().first;
      batch = std::move(reads_.front().second);
      reads_.pop_front();
    }
    std::vector<Item> items;
    bool ok = true;
    try {
      // Once this succeeds, neither the items nor a failed item put in their place needs another
      // allocation.
      items.reserve(batch.size() + 1);
      for (Read& r : batch) {
        if (r.object && !r.item.failed) r.item.result = MeasureAverage(r.event, params_, sampleInterval_);
        items.push_back(r.item);
      }
    } catch (...) {
      ok = false;
    }
    std::unique_lock lock(mutex_);
    // The averages go back to the reader (or, once it has ended, to whoever stops the work).
    try {
      for (Read& r : batch)
        if (r.object) {
          measured_.push_back(r.object);
          r.object = nullptr;
        }
    } catch (...) {
    }
    // Releases just the averages that could not be handed back, since those handed back were set
    // to null above.
    ReleaseReads(batch);
    try {
      if (!ok) {
        // A measurement that could not be made: the taker reads on by itself from here.
        items.clear();
        Item failed;
        failed.failed = true;
        items.push_back(failed);
      }
      results_.emplace(number, std::move(items));
    } catch (...) {
      // The batch is missing: the work ends here and the taker reads on by itself.
      stopping_ = true;
    }
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  ++threadsDone_;
  changed_.notify_all();
}

bool MeasureAhead::Take(Item& out) {
  // A whole batch is moved out at once, so the lock is needed once per batch and not once per
  // item.
  if (taken_ >= taking_.size()) {
    if (stopped_) return false;
    std::unique_lock lock(mutex_);
    // The work has nothing more to give once its threads have ended without the next batch.
    changed_.wait(lock, [&] {
      return results_.count(takeBatch_) != 0 || stopping_ || threadsDone_ == threads_;
    });
    auto it = results_.find(takeBatch_);
    // A batch that is already there is still given out while the work is stopping; only a missing
    // one ends the taking.
    if (it == results_.end()) return false;
    taking_ = std::move(it->second);
    results_.erase(it);
    ++takeBatch_;
    taken_ = 0;
    // Wakes a reader waiting for room, as takeBatch_ has just moved on.
    changed_.notify_all();
  }
  if (taken_ >= taking_.size()) return false;
  out = taking_[taken_++];
  return true;
}

void MeasureAhead::Stop() noexcept {
  if (stopped_) return;
  stopped_ = true;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (reader_.joinable()) reader_.join();
  for (std::thread& t : measurers_)
    if (t.joinable()) t.join();
  // The threads are joined, so the queues can be emptied without the lock. Averages never measured
  // and those waiting for the reader each still hold a reference.
  for (auto& batch : reads_) ReleaseReads(batch.second);
  reads_.clear();
  for (IUnknown* object : measured_) object->Release();
  measured_.clear();
  results_.clear();
  taking_.clear();
  taken_ = 0;
  if (coordinator_) coordinator_->UnregisterAhead(this);
}

}  // namespace BPEnums
