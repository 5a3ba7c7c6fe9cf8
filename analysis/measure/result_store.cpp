#include "analysis/measure/result_store.h"

#include <bit>
#include <cstring>

namespace BPEnums {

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
  outputs_.clear();
  std::deque<std::vector<std::uint8_t>>().swap(blocks_);
  last_ = BPAnalysisResult::Zero();
  std::memset(lastWords_, 0, sizeof lastWords_);
  for (Cursor& c : cursors_) c.next = 0;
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
  std::uint32_t words[kMeasured];
  MeasuredWords(r, words);
  const std::size_t i = size();
  const bool first = i % kBlock == 0;
  // The words a result is compared with: the one before it in its block, zeros for the first.
  static constexpr std::uint32_t kZeros[kMeasured] = {};
  const std::uint32_t* before = first ? kZeros : lastWords_;
  // The record: the masks, the words that moved by more than a small step, the small steps.
  // Which words differ, and which of them by more than a small step, are found four words at a
  // time (the two words beyond the last are zeros on both sides).
  constexpr std::size_t kLanes = 40;
  std::uint32_t now[kLanes] = {}, then[kLanes] = {};
  std::memcpy(now, words, sizeof words);
  std::memcpy(then, before, sizeof words);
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
  std::memcpy(lastWords_, words, sizeof words);
}

void AnalysisResultStore::Get(std::size_t i, BPAnalysisResult& out) const {
  // The last result is kept whole (output fields included): read as it is appended, it needs no
  // decoding.
  if (i + 1 == size()) {
    out = last_;
    return;
  }
  const std::size_t blockStart = i - i % kBlock;
  const std::vector<std::uint8_t>& block = blocks_[i / kBlock];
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
    const std::uint8_t* p = data + cursor->offset;
    std::uint64_t differ = 0, whole = 0;
    std::memcpy(&differ, p, kMaskBytes);
    std::memcpy(&whole, p + kMaskBytes, kMaskBytes);
    p += 2 * kMaskBytes;
    // The words written whole, then the small steps, lowest first (loops over the set bits:
    // which words differ is no pattern a branch predictor learns).
    for (std::uint64_t m = whole; m != 0; m &= m - 1) {
      std::memcpy(&cursor->words[std::countr_zero(m)], p, 4);
      p += 4;
    }
    for (std::uint64_t m = differ & ~whole; m != 0; m &= m - 1) {
      cursor->words[std::countr_zero(m)] += static_cast<std::uint32_t>(static_cast<std::int8_t>(*p));
      ++p;
    }
    cursor->offset = static_cast<std::size_t>(p - data);
    ++cursor->next;
  }
  const Output& o = outputs_[i];
  out.position = o.position;
  out.fraction = o.fraction;
  out.value = o.value;
  std::memcpy(reinterpret_cast<unsigned char*>(&out) + kOutputWords * 4, cursor->words, kMeasured * 4);
}

void AnalysisResultStore::SetOutput(std::size_t i, const BPAnalysisResult& r) noexcept {
  outputs_[i] = Output{r.position, r.fraction, r.value};
  if (i + 1 == size()) {
    last_.position = r.position;
    last_.fraction = r.fraction;
    last_.value = r.value;
  }
}

void AnalysisResultStore::Replace(std::size_t i, const BPAnalysisResult& r) {
  std::vector<BPAnalysisResult> all(size());
  for (std::size_t k = 0; k < all.size(); ++k) Get(k, all[k]);
  all[i] = r;
  AnalysisResultStore again;
  for (const BPAnalysisResult& x : all) again.push_back(x);
  *this = std::move(again);
}

}  // namespace BPEnums
