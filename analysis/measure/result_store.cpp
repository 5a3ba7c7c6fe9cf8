#include "analysis/measure/result_store.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "foundation/processors.h"

namespace BPEnums {

namespace {

std::atomic<bool> gDecodeAhead{true};

// Blocks read in order before the ones after them are decoded ahead (at first, and at most once
// readers side by side have stopped the work again and again), and the fewest blocks left for
// which starting a thread pays.
constexpr std::size_t kInOrderBeforeAhead = 16;
constexpr std::size_t kMostInOrderBeforeAhead = 1024;
constexpr std::size_t kFewestBlocksAhead = 32;
// How long the thread waits for a reader to free room before it ends.
constexpr std::chrono::milliseconds kIdleWait{250};

}  // namespace

// Decodes the blocks after a reader's on a thread of its own, into a ring of decoded blocks the
// reader takes the words from. It reads the encoded blocks only (the store changes none of them
// while it runs); the reader frees ring places by moving on to later blocks.
class AnalysisResultStore::Ahead {
 public:
  static constexpr std::size_t kSlots = 64;  // blocks decoded and not yet passed by the reader
  static constexpr std::size_t kLead = 4;    // blocks left to a reader that caught up

  // Decodes the blocks after the reader's block `at` up to the block of result `results` - 1,
  // into whole results: with `selection` (not null) their output fields selected, else zeros.
  // Throws when the ring's room cannot be had or the thread cannot be started.
  Ahead(const std::deque<std::vector<std::uint8_t>>& blocks, std::size_t results, std::size_t at,
        const Selection* selection)
      : blocks_(blocks),
        results_(results),
        selects_(selection != nullptr),
        selection_(selection ? *selection : Selection{BPAnalysisParams{}, 0.0}),
        ring_(new std::uint32_t[kSlots * kBlock * kWords]),
        released_(at),
        from_(at + 1),
        produced_(at + 1) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Ahead() {
    stop_.store(true);
    {
      // The thread either sees stop_ before it waits or is waiting when told.
      std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
    thread_.join();
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  // Whether result i lies before the blocks the work keeps.
  bool Behind(std::size_t i) const noexcept { return i / kBlock < released_.load(std::memory_order_relaxed); }
  // Whether the thread ended waiting for a reader that did not move on.
  bool Idle() const noexcept { return idle_.load(std::memory_order_acquire); }
  // Whether every block up to the last result is decoded.
  bool Finished() const noexcept { return produced_.load(std::memory_order_acquire) * kBlock >= results_; }
  // Whether the results are selected as `selection` selects them.
  bool Selects(const Selection& selection) const noexcept {
    return selects_ && std::memcmp(&selection_.params, &selection.params, sizeof selection.params) == 0 &&
           std::memcmp(&selection_.dt, &selection.dt, sizeof selection.dt) == 0;
  }
  // Result i (its words, kWords of them) when its block is decoded, else null. The blocks
  // before i's are passed: their places take blocks further on.
  const std::uint32_t* Find(std::size_t i) {
    const std::size_t b = i / kBlock;
    // Only this side writes released_.
    const std::size_t released = released_.load(std::memory_order_relaxed);
    if (b < released) return nullptr;
    if (b > released) {
      // The thread, when it waits for room, set waiting_ before it looked at released_: one
      // of the two sides sees what the other wrote (both in the one order of seq_cst).
      released_.store(b);
      if (waiting_.load() && Resumes(produced_.load(std::memory_order_relaxed), b)) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
        }
        changed_.notify_one();
      }
    }
    // The blocks from from_ to produced_ are decoded (from_ read after produced_: it only
    // grows, and is written before the blocks after it are handed over).
    if (b >= produced_.load(std::memory_order_acquire) || b < from_.load(std::memory_order_acquire)) return nullptr;
    return ring_.get() + ((b % kSlots) * kBlock + i % kBlock) * kWords;
  }

 private:
  void Run() noexcept {
    const std::size_t end = (results_ + kBlock - 1) / kBlock;
    for (std::size_t b = produced_.load(std::memory_order_relaxed); b < end; ++b) {
      // With the ring full, waits until half of it is free again (so that the reader wakes
      // this thread once per half a ring, not once per block); blocks the reader has passed
      // meanwhile are not decoded. The reader's reads of a place come before it passes the
      // block (released_), the writing of the place after.
      if (b >= released_.load(std::memory_order_acquire) + kSlots) {
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_.store(true);
        const bool resumed =
            changed_.wait_for(lock, kIdleWait, [&] { return stop_.load() || Resumes(b, released_.load()); });
        waiting_.store(false, std::memory_order_relaxed);
        if (!resumed) {
          // The reader stopped part way (a window of a long record read once, say): the thread
          // ends instead of waiting as long as the store lasts; the reader, should it go on,
          // stops the work and reading in order starts another.
          idle_.store(true, std::memory_order_release);
          return;
        }
      }
      if (stop_.load(std::memory_order_relaxed)) return;
      if (const std::size_t reader = released_.load(std::memory_order_acquire); reader + 1 >= b) {
        // The reader caught up, or is in the block before this one (it would ask for this one
        // while it is being decoded, and decode it itself): the thread leaves it the next few
        // blocks and goes on after them, instead of decoding the same blocks as the reader side
        // by side with it.
        b = reader + kLead;
        if (b >= end) {
          // Nothing is left for the thread: the work is done, the reader decodes the last blocks
          // (a reader going back then has nothing to make the next start wait longer for).
          from_.store(end, std::memory_order_release);
          produced_.store(end, std::memory_order_release);
          return;
        }
        from_.store(b, std::memory_order_release);
      }
      std::uint32_t* slot = ring_.get() + (b % kSlots) * kBlock * kWords;
      std::uint32_t words[kWords] = {};  // the output fields stay zeros, the measurements follow
      const std::uint8_t* p = blocks_[b].data();
      const std::size_t n = std::min(kBlock, results_ - b * kBlock);
      for (std::size_t r = 0; r < n; ++r) {
        p = DecodeRecord(p, words + kOutputWords);
        std::uint32_t* at = slot + r * kWords;
        std::memcpy(at, words, sizeof words);
        if (selects_) {
          // The selection sets every output field: the result as the reader hands it out (an
          // end of the record is handed out as it is kept, with its own output fields).
          BPAnalysisResult result;
          std::memcpy(&result, words, sizeof result);
          if (!result.endOfRecord) {
            SelectOutput(result, selection_.params, selection_.dt);
            std::memcpy(at, &result, sizeof result);
          }
        }
      }
      produced_.store(b + 1, std::memory_order_release);
    }
  }

  // Whether a thread waiting to decode block b goes on once the reader is at block `released`.
  static bool Resumes(std::size_t b, std::size_t released) noexcept { return b <= released + kSlots / 2; }

  const std::deque<std::vector<std::uint8_t>>& blocks_;
  const std::size_t results_;
  const bool selects_;       // the results' output fields are selected here
  const Selection selection_;
  std::unique_ptr<std::uint32_t[]> ring_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> waiting_{false};    // the thread waits for room (set under mutex_)
  std::atomic<bool> idle_{false};       // the thread ended waiting for room
  std::atomic<std::size_t> released_;  // written by the reader: blocks before it are passed
  std::atomic<std::size_t> from_;      // written by the thread: the first block of its latest run
  std::atomic<std::size_t> produced_;  // written by the thread: blocks before it are decoded
  std::thread thread_;
};

void AnalysisResultStore::AllowDecodingAhead(bool allow) noexcept { gDecodeAhead.store(allow, std::memory_order_relaxed); }

AnalysisResultStore::~AnalysisResultStore() { StopDecodingAhead(); }

AnalysisResultStore::AnalysisResultStore(AnalysisResultStore&& other) noexcept : AnalysisResultStore() {
  *this = std::move(other);
}

AnalysisResultStore& AnalysisResultStore::operator=(AnalysisResultStore&& other) noexcept {
  if (this == &other) return *this;
  StopDecodingAhead();
  other.StopDecodingAhead();
  outputs_ = std::move(other.outputs_);
  blocks_ = std::move(other.blocks_);
  last_ = other.last_;
  std::memcpy(lastWords_, other.lastWords_, sizeof lastWords_);
  std::memcpy(cursors_, other.cursors_, sizeof cursors_);
  reads_ = other.reads_;
  lastCursor_ = other.lastCursor_;
  lastBlock_ = other.lastBlock_;
  blocksInOrder_ = other.blocksInOrder_;
  inOrderBeforeAhead_ = other.inOrderBeforeAhead_;
  other.clear();
  return *this;
}

void AnalysisResultStore::StopDecodingAhead() const noexcept { ahead_.reset(); }

void AnalysisResultStore::MaybeDecodeAhead(std::size_t block, const Selection* selection) const {
  if (ahead_ || !gDecodeAhead.load(std::memory_order_relaxed) || blocks_.size() < block + 1 + kFewestBlocksAhead) return;
  // Asked once, at the first pass that could use the thread.
  static const unsigned cores = ORV::UsableProcessors();
  if (cores < 2) return;
  try {
    // Only a selection that sets every output field itself (the event forced to the cycle's
    // start) can be made ahead: otherwise the position stays as the reader before set it.
    ahead_ = std::make_unique<Ahead>(blocks_, size(), block, selection && selection->params.forceAtStart ? selection : nullptr);
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
}

static_assert(sizeof(BPAnalysisResult) % 4 == 0);
// The masks are written and read as the low bytes of little-endian words.
static_assert(std::endian::native == std::endian::little);

AnalysisResultStore::AnalysisResultStore() noexcept : last_(BPAnalysisResult::Zero()) {
  std::memset(lastWords_, 0, sizeof lastWords_);
  for (Cursor& c : cursors_) {
    c.next = 0;
    c.offset = 0;
    c.used = 0;
  }
}

void AnalysisResultStore::MeasuredWords(const BPAnalysisResult& r, std::uint32_t* words) noexcept {
  std::memcpy(words, reinterpret_cast<const unsigned char*>(&r) + kOutputWords * 4, kMeasured * 4);
}

void AnalysisResultStore::clear() noexcept {
  StopDecodingAhead();
  outputs_.clear();
  std::deque<std::vector<std::uint8_t>>().swap(blocks_);
  last_ = BPAnalysisResult::Zero();
  std::memset(lastWords_, 0, sizeof lastWords_);
  for (Cursor& c : cursors_) c.next = 0;
  blocksInOrder_ = 0;
  inOrderBeforeAhead_ = kInOrderBeforeAhead;
}

namespace {

// The room a new block takes: more than a day's blocks at 125 Hz hold (about 1.3 KB), so that
// one grows to its end without moving.
constexpr std::size_t kBlockRoom = 1664;

using U4 = std::uint32_t __attribute__((vector_size(16)));

// Bit k of the answer: lane k of `lanes` is not 0 (lanes hold 0 or all ones).
inline std::uint64_t LaneBits(U4 lanes) noexcept {
  const U4 bits = lanes & U4{1, 2, 4, 8};
  return bits[0] | bits[1] | bits[2] | bits[3];
}

}  // namespace

void AnalysisResultStore::push_back(const BPAnalysisResult& r) {
  StopDecodingAhead();
  // The words, and two beyond the last that are zeros on both sides (lastWords_ keeps them too).
  std::uint32_t words[kLanes];
  MeasuredWords(r, words);
  words[kMeasured] = words[kMeasured + 1] = 0;
  const std::size_t i = size();
  const bool first = i % kBlock == 0;
  // The words a result is compared with: the one before it in its block, zeros for the first.
  static constexpr std::uint32_t kZeros[kLanes] = {};
  const std::uint32_t* before = first ? kZeros : lastWords_;
  // The record: the masks, the words that moved by more than a small step, the small steps.
  // Which words differ, and which of them by more than a small step, are found four words at a
  // time.
  const std::uint32_t* now = words;
  const std::uint32_t* then = before;
  std::uint64_t differ = 0, whole = 0;
  for (std::size_t v = 0; v < kLanes / 4; ++v) {
    U4 a, b;
    std::memcpy(&a, now + 4 * v, sizeof a);
    std::memcpy(&b, then + 4 * v, sizeof b);
    const U4 d = a - b;
    differ |= LaneBits(reinterpret_cast<U4>(d != 0)) << (4 * v);
    whole |= LaneBits(reinterpret_cast<U4>(d + 128u > 255u)) << (4 * v);  // not in -128..127
  }
  // The words that moved by more than a small step go into the record whole, then the small
  // steps, a byte each (loops over the set bits: which words differ is no pattern a branch
  // predictor learns).
  unsigned char encoded[kMaxRecord];
  unsigned char* at = encoded + 2 * kMaskBytes;
  for (std::uint64_t m = whole; m != 0; m &= m - 1) {
    std::memcpy(at, &words[std::countr_zero(m)], 4);
    at += 4;
  }
  for (std::uint64_t m = differ & ~whole; m != 0; m &= m - 1) {
    const int w = std::countr_zero(m);
    *at++ = static_cast<unsigned char>(words[w] - before[w]);
  }
  std::memcpy(encoded, &differ, kMaskBytes);  // little-endian: the masks' low five bytes
  std::memcpy(encoded + kMaskBytes, &whole, kMaskBytes);
  const std::size_t n = static_cast<std::size_t>(at - encoded);
  if (first) {
    // The block before is complete: it gives back its unused room.
    if (!blocks_.empty()) blocks_.back().shrink_to_fit();
    blocks_.emplace_back();
  }
  std::vector<std::uint8_t>& block = blocks_.back();
  const std::size_t was = block.size();
  try {
    if (first) block.reserve(kBlockRoom);
    block.insert(block.end(), encoded, encoded + n);
    outputs_.push_back(Output{r.position, r.fraction, r.value});
  } catch (...) {
    block.resize(was);
    if (first) blocks_.pop_back();
    throw;
  }
  last_ = r;
  std::memcpy(lastWords_, words, sizeof lastWords_);
}

void AnalysisResultStore::Get(std::size_t i, BPAnalysisResult& out) const { Read(i, out, nullptr); }

void AnalysisResultStore::GetSelected(std::size_t i, BPAnalysisResult& out, const BPAnalysisParams& params,
                                      double dt) const {
  const Selection selection{params, dt};
  Read(i, out, &selection);
}

void AnalysisResultStore::GetSelectedRun(std::size_t i, std::size_t n, void* out, const BPAnalysisParams& params,
                                         double dt) const {
  const Selection selection{params, dt};
  auto* bytes = static_cast<unsigned char*>(out);
  constexpr std::size_t kBytes = sizeof(BPAnalysisResult);
  for (std::size_t k = 0; k < n;) {
    const std::size_t j = i + k;
    // The rest of a block the thread selected as asked, in one copy (an end of the record
    // among them with its own output fields).
    if (ahead_ && j + 1 < size() && ahead_->Selects(selection)) {
      if (const std::uint32_t* words = ahead_->Find(j)) {
        const std::size_t m = std::min({n - k, kBlock - j % kBlock, size() - 1 - j});
        unsigned char* to = bytes + k * kBytes;
        std::memcpy(to, words, m * kBytes);
        for (std::size_t q = 0; q < m; ++q)
          if (to[q * kBytes + offsetof(BPAnalysisResult, endOfRecord)]) {
            BPAnalysisResult r;
            std::memcpy(&r, to + q * kBytes, kBytes);
            Assemble(j + q, words + q * kWords + kOutputWords, r);
            std::memcpy(to + q * kBytes, &r, kBytes);
          }
        k += m;
        continue;
      }
    }
    BPAnalysisResult r;
    Read(j, r, &selection);
    std::memcpy(bytes + k * kBytes, &r, kBytes);
    ++k;
  }
}

void AnalysisResultStore::Read(std::size_t i, BPAnalysisResult& out, const Selection* selection) const {
  const auto select = [&] {
    if (selection && !out.endOfRecord) SelectOutput(out, selection->params, selection->dt);
  };
  // The last result is kept whole (output fields included): read as it is appended, it needs no
  // decoding.
  if (i + 1 == size()) {
    out = last_;
    select();
    return;
  }
  const std::size_t b = i / kBlock;
  if (ahead_) {
    if (const std::uint32_t* words = ahead_->Find(i)) {
      if (selection && ahead_->Selects(*selection)) {
        std::memcpy(&out, words, sizeof out);
        // An end of the record is handed out with its own output fields.
        if (out.endOfRecord) Assemble(i, words + kOutputWords, out);
        return;
      }
      Assemble(i, words + kOutputWords, out);
      select();
      return;
    }
    // A reader that went back (or another one) finds nothing ahead any more: the work stops,
    // and starts again where reading in order goes on.
    if (ahead_->Behind(i)) {
      // A reader that went back before the work was done (another reader behind the first,
      // say) has the next start wait for twice as many blocks read in order: readers side by
      // side do not start and stop threads all the time.
      if (!ahead_->Finished()) inOrderBeforeAhead_ = std::min(2 * inOrderBeforeAhead_, kMostInOrderBeforeAhead);
      StopDecodingAhead();
    } else if (ahead_->Idle()) {
      // The thread ended while the reader paused: reading on in order starts another, after
      // as many blocks read in order as at first.
      StopDecodingAhead();
      blocksInOrder_ = 0;
      lastBlock_ = b;
    }
  }
  if (b != lastBlock_) {
    blocksInOrder_ = b == lastBlock_ + 1 ? blocksInOrder_ + 1 : 0;
    lastBlock_ = b;
    if (blocksInOrder_ >= inOrderBeforeAhead_) MaybeDecodeAhead(b, selection);
  }
  const std::size_t blockStart = i - i % kBlock;
  const std::vector<std::uint8_t>& block = blocks_[b];
  // Decoding goes on from a read that ended in this block at or before i: the read before this
  // one (most reads go on where it ended), else the one that ended nearest to i; else the
  // cursor read from longest ago starts at the block's first result.
  const auto reaches = [&](const Cursor& c) { return c.next > blockStart && c.next <= i + 1; };
  Cursor* cursor = reaches(cursors_[lastCursor_]) ? &cursors_[lastCursor_] : nullptr;
  if (!cursor) {
    Cursor* oldest = &cursors_[0];
    for (Cursor& c : cursors_) {
      if (reaches(c) && (!cursor || c.next > cursor->next)) cursor = &c;
      if (c.used < oldest->used) oldest = &c;
    }
    if (!cursor) {
      cursor = oldest;
      cursor->next = blockStart;
      cursor->offset = 0;
      std::memset(cursor->words, 0, sizeof cursor->words);
    }
  }
  cursor->used = ++reads_;
  lastCursor_ = static_cast<std::size_t>(cursor - cursors_);
  const std::uint8_t* data = block.data();
  while (cursor->next <= i) {
    cursor->offset = static_cast<std::size_t>(DecodeRecord(data + cursor->offset, cursor->words) - data);
    ++cursor->next;
  }
  Assemble(i, cursor->words, out);
  select();
}

const std::uint8_t* AnalysisResultStore::DecodeRecord(const std::uint8_t* p, std::uint32_t* words) noexcept {
  std::uint64_t differ = 0, whole = 0;
  std::memcpy(&differ, p, kMaskBytes);
  std::memcpy(&whole, p + kMaskBytes, kMaskBytes);
  p += 2 * kMaskBytes;
  // The words written whole, then the small steps, lowest first (loops over the set bits:
  // which words differ is no pattern a branch predictor learns).
  for (std::uint64_t m = whole; m != 0; m &= m - 1) {
    std::memcpy(&words[std::countr_zero(m)], p, 4);
    p += 4;
  }
  for (std::uint64_t m = differ & ~whole; m != 0; m &= m - 1) {
    words[std::countr_zero(m)] += static_cast<std::uint32_t>(static_cast<std::int8_t>(*p));
    ++p;
  }
  return p;
}

void AnalysisResultStore::Assemble(std::size_t i, const std::uint32_t* words, BPAnalysisResult& out) const noexcept {
  const Output& o = outputs_[i];
  out.position = o.position;
  out.fraction = o.fraction;
  out.value = o.value;
  std::memcpy(reinterpret_cast<unsigned char*>(&out) + kOutputWords * 4, words, kMeasured * 4);
}

void AnalysisResultStore::SetOutput(std::size_t i, const BPAnalysisResult& r) noexcept {
  outputs_[i] = Output{r.position, r.fraction, r.value};
  if (i + 1 == size()) {
    last_.position = r.position;
    last_.fraction = r.fraction;
    last_.value = r.value;
  }
}

void AnalysisResultStore::SetOutputs(std::size_t i, std::size_t n, const void* records) noexcept {
  const auto* bytes = static_cast<const unsigned char*>(records);
  for (std::size_t k = 0; k < n; ++k) {
    Output o;
    const unsigned char* r = bytes + k * sizeof(BPAnalysisResult);
    std::memcpy(&o.position, r + offsetof(BPAnalysisResult, position), sizeof o.position);
    std::memcpy(&o.fraction, r + offsetof(BPAnalysisResult, fraction), sizeof o.fraction);
    std::memcpy(&o.value, r + offsetof(BPAnalysisResult, value), sizeof o.value);
    outputs_[i + k] = o;
  }
  if (n > 0 && i + n == size()) {
    const Output& o = outputs_[i + n - 1];
    last_.position = o.position;
    last_.fraction = o.fraction;
    last_.value = o.value;
  }
}

void AnalysisResultStore::Replace(std::size_t i, const BPAnalysisResult& r) {
  StopDecodingAhead();
  std::vector<BPAnalysisResult> all(size());
  for (std::size_t k = 0; k < all.size(); ++k) Get(k, all[k]);
  all[i] = r;
  AnalysisResultStore again;
  for (const BPAnalysisResult& x : all) again.push_back(x);
  *this = std::move(again);
}

}  // namespace BPEnums
