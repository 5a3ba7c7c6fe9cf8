#include "analysis/measure/stretch_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "analysis/average/average_event.h"

namespace BPEnums {

namespace {

// The alignment records where the cache keeps them, read as the averaging reads the alignment
// stream over a cache whose records are all computed: the next record while there is one.
class RecordsSource final : public AlignSource {
 public:
  explicit RecordsSource(const std::deque<AlignRecord>& records)
      : records_(records), size_(static_cast<std::int32_t>(records.size())) {}
  std::int32_t Index() override { return index_; }
  std::int32_t Skip(std::int32_t n) override {
    const std::int32_t old = index_;
    if (n != 0) {
      const std::int64_t want = std::max<std::int64_t>(0, static_cast<std::int64_t>(index_) + n);
      index_ = static_cast<std::int32_t>(std::min<std::int64_t>(want, size_));
    }
    return index_ - old;
  }
  bool Next(AlignEntry& out) override {
    if (index_ >= size_) return false;
    static_assert(sizeof(AlignEntry) == sizeof(AlignRecord));
    std::memcpy(&out, &records_[static_cast<std::size_t>(index_)], sizeof out);
    ++index_;
    return true;
  }
  std::int32_t Position() override {
    return index_ < size_ ? records_[static_cast<std::size_t>(index_)].position : kNoLimit;
  }

 private:
  const std::deque<AlignRecord>& records_;
  std::int32_t size_;
  std::int32_t index_ = 0;
};

// The channel's samples [from, from + count) read for a stretch, with a read position that
// starts where the reader would stand. Whatever the reader would have done otherwise than
// moving forward and reading inside those samples (moving back, reading before or past them)
// marks the cursor: what it gives from then on is not what the reader would give.
class StretchCursor final : public ChannelCursor {
 public:
  StretchCursor(const float* samples, std::int32_t from, std::size_t count, std::int32_t index)
      : samples_(samples), from_(from), to_(static_cast<std::int64_t>(from) + static_cast<std::int64_t>(count)),
        index_(index) {}
  std::int32_t Index() override { return static_cast<std::int32_t>(index_); }
  bool MoveBy(std::int32_t n) override {
    if (n < 0 || index_ + n > to_) {
      off_ = true;
      return false;
    }
    index_ += n;
    return true;
  }
  bool Current(float& value) override {
    if (index_ < from_ || index_ >= to_) {
      off_ = true;
      return false;
    }
    value = samples_[index_ - from_];
    return true;
  }
  void Advance() override { ++index_; }
  std::int32_t ReadRun(float* out, std::int32_t n) override {
    if (n <= 0) return 0;
    if (index_ < from_ || index_ + n > to_) {
      off_ = true;
      return 0;
    }
    std::memcpy(out, samples_ + (index_ - from_), static_cast<std::size_t>(n) * sizeof(float));
    index_ += n;
    return n;
  }
  bool off() const noexcept { return off_; }

 private:
  const float* samples_;
  std::int64_t from_;
  std::int64_t to_;
  std::int64_t index_;
  bool off_ = false;
};

}  // namespace

StretchAhead::Samples::~Samples() {
  if (source_) source_->Release();
}

bool StretchAhead::Samples::Attach(const ChannelBlockReader& reader) {
  if (!reader.source()) return false;
  IEnumFloatEx* copy = nullptr;
  if (FAILED(reader.source()->Clone(&copy)) || !copy) return false;
  if (source_) source_->Release();
  source_ = copy;
  // The reader's source stands after its block; what the block holds from the read position
  // on is the samples up to there.
  at_ = reader.total();
  heldFrom_ = reader.CurrentIndex();
  held_.assign(reader.Pending(), reader.Pending() + reader.Left());
  return true;
}

void StretchAhead::Samples::Read(std::int32_t from, std::int32_t to, std::int32_t keepFrom, SampleVector& out) {
  out.clear();
  if (to <= from || !source_) return;
  const std::size_t want = static_cast<std::size_t>(static_cast<std::int64_t>(to) - from);
  // Room without clearing it: every sample kept is written below.
  if (out.capacity() < want) out.reserve(want);
  std::size_t got = 0;
  if (from >= heldFrom_ && from <= at_) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(to, at_) - from);
    out.resize(n);
    std::memcpy(out.data(), held_.data() + (from - heldFrom_), n * sizeof(float));
    got = n;
  } else {
    // Anywhere else the source is moved there (back, or on past samples not needed).
    const std::int64_t move = static_cast<std::int64_t>(from) - at_;
    LONG skipped = 0;
    if (move < INT32_MIN || move > INT32_MAX || FAILED(source_->Skip(static_cast<LONG>(move), &skipped))) skipped = 0;
    at_ += skipped;
    held_.clear();
    heldFrom_ = at_;
    if (skipped != move) return;
  }
  // The rest straight from the source, until it gives no more.
  while (got < want) {
    out.resize(want);
    ULONG n = 0;
    const HRESULT hr = source_->Next(static_cast<ULONG>(want - got), out.data() + got, &n);
    if (FAILED(hr)) n = 0;
    n = std::min<ULONG>(n, static_cast<ULONG>(want - got));
    got += n;
    at_ += n;
    if (n == 0) break;
  }
  out.resize(got);
  // The samples from keepFrom on are held for the next read.
  const std::int64_t end = static_cast<std::int64_t>(from) + static_cast<std::int64_t>(got);
  if (end == at_) {
    const std::int64_t keep = std::clamp<std::int64_t>(keepFrom, from, end);
    held_.assign(out.begin() + (keep - from), out.end());
    heldFrom_ = keep;
  }
}

std::unique_ptr<StretchAhead> StretchAhead::Start(BPCoordinator* coordinator, BPAverage* average, int first,
                                                  const BPAnalysisParams& params, double sampleInterval, int threads) {
  if (threads <= 0 || !coordinator || !average || average->coordinator() != coordinator || average->record() < 0 ||
      first < 0 || !average->channelReader().source())
    return nullptr;
  auto* align = dynamic_cast<BPAlign*>(average->alignInput());
  if (!align || align->coordinator() != coordinator) return nullptr;
  const std::deque<AlignRecord>* records = align->CompleteRecords();
  if (!records || records->size() >= static_cast<std::size_t>(INT32_MAX)) return nullptr;
  // A record at no limit would end the stream early: such records are read in place.
  for (const AlignRecord& r : *records)
    if (r.position >= kNoLimit || r.cycleStart >= kNoLimit) return nullptr;
  const std::int64_t n = average->params().numToAvg;
  const std::int64_t count = static_cast<std::int64_t>(records->size());
  // Group g exists while its records gN to gN + N + 1 do. The last group is read in place, and
  // so is what comes after it (the end of the record).
  const std::int64_t groups = n >= 1 && count >= n + 2 ? (count - n - 2) / n + 1 : 0;
  const std::int64_t end = groups - 1;
  // Stretches of about the same number of samples, whatever the sample rate.
  const std::int64_t span = static_cast<std::int64_t>(records->back().cycleEnd) - records->front().cycleStart;
  const std::int64_t perGroup = std::max<std::int64_t>(1, span / std::max<std::int64_t>(1, groups));
  const int stretchGroups = static_cast<int>(std::clamp<std::int64_t>(kStretchSamples / perGroup, kMinStretchGroups, kStretchGroups));
  if (end - first < 2 * stretchGroups) return nullptr;
  BPAverageCacheEntry& entry = average->CacheEntry();
  // An average the entry holds already is handed out again, not averaged anew.
  if (entry.current && entry.current->firstIndexPlusOne == static_cast<std::int64_t>(first) * n + 1) return nullptr;
  if (entry.groups.size() < static_cast<std::size_t>(first)) return nullptr;
  std::unique_ptr<StretchAhead> work(new StretchAhead(coordinator, average, records, first, static_cast<int>(end),
                                                      params, sampleInterval));
  // The groups formed so far are the ones the records give.
  if (!entry.groups.empty()) {
    const std::size_t last = entry.groups.size() - 1;
    const AverageGroup formed = entry.groups[last];
    const std::int64_t lastRecord = static_cast<std::int64_t>(last) * n + n;
    if (lastRecord + 1 >= count) return nullptr;
    const AverageGroup expected = work->GroupOf(static_cast<int>(last));
    if (formed.first != expected.first || formed.last != expected.last || formed.position != expected.position)
      return nullptr;
  }
  if (!work->channel_.Attach(average->channelReader())) return nullptr;
  work->averageEntry_ = &entry;
  work->stretchGroups_ = stretchGroups;
  work->minPeriod_ = entry.minPeriod;
  work->maxPeriod_ = entry.maxPeriod;
  // The first stretch starts from what the entry and the reader hold now.
  Seed seed;
  seed.samplesCached = entry.samplesCached;
  seed.cachedFrom = entry.cachedFrom;
  seed.cachedTo = entry.cachedTo;
  seed.cachedSamples = entry.cachedSamples;
  seed.readerIndex = average->channelReader().CurrentIndex();
  work->firstSeed_ = std::move(seed);
  // Registered first: work registered before (which reads the same caches) stops now.
  coordinator->RegisterAhead(work.get());
  try {
    work->threadCount_ = std::min(threads, 3);
    work->threads_.reserve(static_cast<std::size_t>(work->threadCount_));
    for (int k = 0; k < work->threadCount_; ++k) {
      StretchAhead* self = work.get();
      work->threads_.emplace_back([self, k] { self->WorkLoop(k); });
    }
    if (!work->HandOut()) {
      work->Stop();
      return nullptr;
    }
  } catch (...) {
    work->Stop();
    return nullptr;
  }
  return work;
}

bool StretchAhead::SeedState::Same(const SeedState& o) const noexcept {
  // The samples count only where they are used: while they are marked as held.
  return samplesCached == o.samplesCached && cachedFrom == o.cachedFrom && cachedTo == o.cachedTo &&
         readerIndex == o.readerIndex && cached.size() == o.cached.size() &&
         (!samplesCached || cached.empty() ||
          std::memcmp(cached.data(), o.cached.data(), cached.size() * sizeof(float)) == 0);
}

StretchAhead::StretchAhead(BPCoordinator* coordinator, BPAverage* average, const std::deque<AlignRecord>* records,
                           int first, int end, const BPAnalysisParams& params, double sampleInterval)
    : coordinator_(coordinator),
      records_(records),
      averageEntry_(nullptr),
      averageParams_(average->params()),
      averageInterval_(average->sampleInterval()),
      params_(params),
      sampleInterval_(sampleInterval),
      first_(first),
      end_(end),
      nextGroup_(first) {}

StretchAhead::~StretchAhead() { Stop(); }

AverageGroup StretchAhead::GroupOf(int g) const noexcept {
  const std::int32_t n = averageParams_.numToAvg;
  const std::int32_t c = g * n;
  return {c, c + n, (*records_)[static_cast<std::size_t>(c)].cycleStart};
}

bool StretchAhead::HandOut() {
  const std::int32_t n = averageParams_.numToAvg;
  while (handed_ - taking_ < kInFlight && nextGroup_ < end_) {
    Stretch s;
    s.number = handed_;
    s.first = nextGroup_;
    s.end = std::min(end_, nextGroup_ + stretchGroups_);
    // The samples of the stretch's cycles: its groups' records, the first to the last group's
    // last.
    const std::size_t r0 = static_cast<std::size_t>(s.first) * static_cast<std::size_t>(n);
    const std::size_t r1 = static_cast<std::size_t>(s.end - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(n);
    std::int32_t lo = (*records_)[r0].cycleStart, hi = (*records_)[r0].cycleEnd;
    for (std::size_t r = r0; r <= r1; ++r) {
      lo = std::min(lo, (*records_)[r].cycleStart);
      hi = std::max(hi, (*records_)[r].cycleEnd);
    }
    s.from = lo;
    // The next stretch starts with this one's last cycle.
    channel_.Read(lo, hi, (*records_)[r1].cycleStart, s.samples);
    if (s.number == 0) {
      s.seed = std::move(firstSeed_);
    } else {
      // Read in place, the stretch before leaves the reader after the last cycle of its last
      // group, whose samples the entry keeps: the first cycle of this stretch's first group.
      const AlignRecord& r = (*records_)[r0];
      s.seed.cachedFrom = r.cycleStart;
      s.seed.cachedTo = r.cycleEnd;
      s.seed.readerIndex = r.cycleEnd;
      const std::int64_t a = static_cast<std::int64_t>(r.cycleStart) - lo, b = static_cast<std::int64_t>(r.cycleEnd) - lo;
      s.seed.samplesCached = a >= 0 && b >= a && b <= static_cast<std::int64_t>(s.samples.size());
      s.seed.cachedInSamples = s.seed.samplesCached;
    }
    s.items.reserve(static_cast<std::size_t>(s.end - s.first));
    SeedState state{s.seed.samplesCached, s.seed.cachedFrom, s.seed.cachedTo, {}, s.seed.readerIndex};
    if (s.seed.cachedInSamples)
      state.cached.assign(s.samples.begin() + (s.seed.cachedFrom - s.from), s.samples.begin() + (s.seed.cachedTo - s.from));
    else
      state.cached = s.seed.cachedSamples;
    // The stretch counts as handed out only once it waits for a thread: a stretch counted and
    // never queued would be waited for for ever.
    const int end = s.end;
    seeds_.push_back(state);
    try {
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(s));
    } catch (...) {
      seeds_.pop_back();
      throw;
    }
    nextGroup_ = end;
    ++handed_;
    workReady_.notify_one();
  }
  return true;
}

StretchAhead::Done StretchAhead::Average(Stretch& s) const {
  Done d;
  d.items = std::move(s.items);
  d.items.clear();
  BPAverageCacheEntry entry;
  entry.minPeriod = minPeriod_;
  entry.maxPeriod = maxPeriod_;
  entry.samplesCached = s.seed.samplesCached;
  entry.cachedFrom = s.seed.cachedFrom;
  entry.cachedTo = s.seed.cachedTo;
  if (s.seed.cachedInSamples)
    entry.cachedSamples.assign(s.samples.begin() + (s.seed.cachedFrom - s.from), s.samples.begin() + (s.seed.cachedTo - s.from));
  else
    entry.cachedSamples = s.seed.cachedSamples;
  RecordsSource align(*records_);
  StretchCursor channel(s.samples.data(), s.from, s.samples.size(), s.seed.readerIndex);
  std::int32_t cursor = s.seed.readerIndex;
  const AverageInputs in{&averageParams_, averageInterval_, &align, &channel, &cursor};
  // The entry is this thread's alone, and each average is measured before the next is made.
  AverageRoom room;
  for (int g = s.first; g < s.end; ++g) {
    BPAverageState::AverageGroupAt(entry, GroupOf(g), g, in, &room);
    const BPAverageEvent* ev = entry.current.get();
    if (channel.off() || !ev || ev->records.empty()) break;
    AheadItem it;
    it.result = MeasureAverage(ev, params_, sampleInterval_);
    // What reading group g through the averaging stream tells: its index after the read, and
    // where the group ends (the next group's position lies before no limit).
    it.index = g + 1;
    it.indexKnown = true;
    it.got = true;
    it.hasEndPosition = true;
    it.endPosition = ev->records.back().cycleStart;
    d.items.push_back(it);
  }
  d.complete = d.items.size() == static_cast<std::size_t>(s.end - s.first);
  d.state = {entry.samplesCached, entry.cachedFrom, entry.cachedTo, std::move(entry.cachedSamples), channel.Index()};
  return d;
}

void StretchAhead::WorkLoop(int slot) noexcept {
  ids_[slot].store(std::this_thread::get_id(), std::memory_order_relaxed);
  for (;;) {
    Stretch s;
    {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      if (stopping_) break;
      s = std::move(waiting_.front());
      waiting_.pop_front();
    }
    Done d;
    try {
      d = Average(s);
    } catch (...) {
      // Nothing of this stretch is taken: the work ends at its start.
      d = Done{};
    }
    bool failed = false;
    {
      std::lock_guard lock(mutex_);
      try {
        done_.emplace(s.number, std::move(d));
      } catch (...) {
        // The stretch is missing: the taker finds the work ended there.
        stopping_ = true;
        failed = true;
      }
    }
    // Only the taking thread waits for a stretch to be done; the other threads wait for work,
    // and are woken when there is none any more.
    doneReady_.notify_one();
    if (failed) workReady_.notify_all();
  }
  std::lock_guard lock(mutex_);
  ++threadsDone_;
  doneReady_.notify_one();
}

namespace {
// How far ahead of the item taken the next items are fetched.
constexpr std::size_t kPrefetchItems = 4;
}  // namespace

bool StretchAhead::Take(AheadItem& out) {
  if (stopped_ || ended_) return false;
  while (!haveDone_ || taken_ >= current_.items.size()) {
    if (haveDone_) {
      // The stretch is taken through; one that ended early ends the work.
      if (!current_.complete) {
        ended_ = true;
        return false;
      }
      previous_ = std::move(current_.state);
      haveDone_ = false;
      ++taking_;
      seeds_.pop_front();
    }
    try {
      HandOut();
    } catch (...) {
      // The next stretch could not be handed out (the samples read for it may be lost with it):
      // the work ends here, after the last item taken, and the enumerator reads on in place.
      ended_ = true;
      return false;
    }
    if (taking_ >= handed_) {
      ended_ = true;
      return false;
    }
    Done d;
    {
      std::unique_lock lock(mutex_);
      doneReady_.wait(lock, [&] {
        return stopping_ || done_.count(taking_) != 0 || threadsDone_ == static_cast<int>(threads_.size());
      });
      auto it = done_.find(taking_);
      if (it == done_.end()) {
        ended_ = true;
        return false;
      }
      d = std::move(it->second);
      done_.erase(it);
    }
    // A stretch is taken only when it started from what the stretch before it left.
    if (taking_ > 0) {
      if (!seeds_.front().Same(previous_)) {
        ended_ = true;
        return false;
      }
    }
    current_ = std::move(d);
    taken_ = 0;
    haveDone_ = true;
  }
  // The items were written on another thread's core: the ones a few ahead are fetched while
  // this one is used.
  if (taken_ + kPrefetchItems < current_.items.size()) {
    const char* next = reinterpret_cast<const char*>(&current_.items[taken_ + kPrefetchItems]);
    for (std::size_t b = 0; b < sizeof(AheadItem); b += 64) __builtin_prefetch(next + b);
  }
  out = current_.items[taken_++];
  ++groupsTaken_;
  return true;
}

void StretchAhead::Stop() noexcept {
  if (stopped_) return;
  stopped_ = true;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  workReady_.notify_all();
  doneReady_.notify_all();
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
  waiting_.clear();
  done_.clear();
  current_ = Done{};
  // The groups up to the one after the last result taken, as reading those results through the
  // averaging stream would have formed them (the entry's group list only ever grows in order).
  if (averageEntry_) {
    BPAverageCacheEntry& e = *averageEntry_;
    const std::int32_t n = averageParams_.numToAvg;
    const std::size_t upTo = static_cast<std::size_t>(first_) + static_cast<std::size_t>(groupsTaken_);
    if (e.groups.size() <= upTo && e.nextGroupStart != kNoLimit) {
      // Group g is records gN to gN + N from the cycle start of record gN on; the records are
      // walked in order, and the next group's start is the one after the last group formed.
      const std::size_t step = static_cast<std::size_t>(n);
      const std::size_t from = e.groups.size();
      auto record = records_->begin() + static_cast<std::ptrdiff_t>(from * step);
      try {
        e.groups.AppendFollowing(n, upTo + 1 - from, [&record, n](std::size_t) {
          const std::int32_t position = record->cycleStart;
          record += n;
          return position;
        });
      } catch (...) {
        // The enumerator forms the rest as it reads.
      }
      const std::size_t formed = e.groups.size();
      if (formed > from) e.nextGroupStart = (*records_)[(formed - 1) * step + step + 1].cycleStart;
    }
  }
  if (coordinator_) coordinator_->UnregisterAhead(this);
}

}  // namespace BPEnums
