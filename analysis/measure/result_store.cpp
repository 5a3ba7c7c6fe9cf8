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

void AnalysisResultStore::push_back(const BPAnalysisResult& r) {
  std::uint32_t words[kMeasured];
  MeasuredWords(r, words);
  const std::size_t i = size();
  const bool first = i % kBlock == 0;
  // The words a result is compared with: the one before it in its block, zeros for the first.
  static constexpr std::uint32_t kZeros[kMeasured] = {};
  const std::uint32_t* before = first ? kZeros : lastWords_;
  // The record: the masks, the words that moved by more than a small step, the small steps
  // (gathered without a branch per word: which words differ, and by how much, is no pattern a
  // branch predictor learns).
  // The words go straight into the record; the small steps are gathered beside it and copied
  // after them (a fixed length: the record has room for it).
  unsigned char encoded[kMaxRecord + kSmallRoom];
  std::int8_t small[kSmallRoom];
  std::uint64_t differ = 0, whole = 0;
  unsigned char* wide = encoded + 2 * kMaskBytes;
  std::size_t nSmall = 0;
  for (std::size_t w = 0; w < kMeasured; ++w) {
    const std::uint32_t d = words[w] - before[w];
    const bool isWide = d + 128u > 255u;  // not in -128..127
    const bool isSmall = d != 0 && !isWide;
    std::memcpy(wide, &words[w], 4);
    small[nSmall] = static_cast<std::int8_t>(static_cast<std::uint8_t>(d));
    wide += 4 * isWide;
    nSmall += isSmall;
    differ |= std::uint64_t{isWide || isSmall} << w;
    whole |= std::uint64_t{isWide} << w;
  }
  std::memcpy(encoded, &differ, kMaskBytes);  // little-endian: the masks' low five bytes
  std::memcpy(encoded + kMaskBytes, &whole, kMaskBytes);
  std::memcpy(wide, small, kSmallRoom);
  const std::size_t n = static_cast<std::size_t>(wide - encoded) + nSmall;
  if (first) {
    // The block before is complete: it gives back its unused room.
    if (!blocks_.empty()) blocks_.back().shrink_to_fit();
    blocks_.emplace_back();
  }
  std::vector<std::uint8_t>& block = blocks_.back();
  const std::size_t was = block.size();
  try {
    if (first) block.reserve(kBlock * kMaxRecord / 2);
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
