// The growable bit array.
#include "ui/bitarray.h"

#include <algorithm>
#include <cstring>
#include <limits>

BitArray::BitArray(int growthStep) : growthStep_(std::max(1, growthStep)) {}

BitArray::~BitArray() { delete[] words_; }

// Grows by copying into a fresh zeroed array, so pointers taken into words_ go stale. With a
// growth step of 4, a request for 5 words gives (5 + 3) / 4 * 4 = 8. The sum is done in 64 bits
// because words + growthStep_ could pass the int range.
void BitArray::Reserve(int words) {
  if (count_ >= words) return;
  long long rounded = (static_cast<long long>(words) + growthStep_ - 1) / growthStep_ * growthStep_;
  // A bit index is an int, so no more words than int bits can address are ever needed.
  rounded = std::min<long long>(rounded, std::numeric_limits<int>::max() / 32 + 1);
  int n = static_cast<int>(rounded);
  // The trailing () zeroes the new words, so bits that were never written read as clear.
  auto* fresh = new uint32_t[static_cast<size_t>(n)]();
  if (words_) std::memcpy(fresh, words_, static_cast<size_t>(count_) * sizeof(uint32_t));
  delete[] words_;
  words_ = fresh;
  count_ = n;
  // At the largest size, 67108864 words, 32 x n is 2^31, one more than an int holds, hence the
  // cap.
  capacity_ = static_cast<int>(std::min<long long>(32LL * n, std::numeric_limits<int>::max()));
}

void BitArray::SetBit(int bit, bool on) {
  if (bit < 0) return;
  Reserve(bit / 32 + 1);
  uint32_t mask = 1u << (bit % 32);
  if (on)
    words_[bit / 32] |= mask;
  else
    words_[bit / 32] &= ~mask;
}

bool BitArray::Test(int bit) const {
  if (bit < 0 || bit / 32 >= count_) return false;
  return (words_[bit / 32] >> (bit % 32)) & 1u;
}

void BitArray::SetRange(int first, int last) { ChangeRange(first, last, true); }

void BitArray::ClearRange(int first, int last) { ChangeRange(first, last, false); }

void BitArray::ChangeRange(int first, int last, bool on) {
  if (first < 0 || last < 0) return;
  // This may replace words_, so it comes before any word is touched.
  Reserve(last / 32 + 1);
  int fw = first / 32, lw = last / 32, fb = first % 32, lb = last % 32;
  if (lw < fw) return;
  // Bits lo..hi of one word.
  auto mask = [](int lo, int hi) -> uint32_t {
    if (hi < lo) return 0;
    // Shifting a 32-bit value by 32 is undefined, so hi == 31 gets its full mask directly.
    uint32_t upTo = hi == 31 ? 0xFFFFFFFFu : (1u << (hi + 1)) - 1;
    return upTo & ~((1u << lo) - 1);
  };
  auto apply = [&](int w, uint32_t m) {
    if (on)
      words_[w] |= m;
    else
      words_[w] &= ~m;
  };
  if (fw == lw) {
    apply(fw, mask(fb, lb));
    return;
  }
  // For 30 to 65, word 0 gets bits 30 and 31, word 1 is written whole, and word 2 gets bits 0 and
  // 1.
  apply(fw, mask(fb, 31));
  for (int w = fw + 1; w < lw; ++w) words_[w] = on ? 0xFFFFFFFFu : 0;
  apply(lw, mask(0, lb));
}

int BitArray::FirstSet() {
  iterWord_ = 0;
  iterBit_ = 0;
  for (; iterWord_ < count_; ++iterWord_) {
    uint32_t w = words_[iterWord_];
    if (!w) continue;
    for (iterBit_ = 0; iterBit_ < 32; ++iterBit_)
      if ((w >> iterBit_) & 1u) return iterWord_ * 32 + iterBit_;
  }
  return -1;
}

int BitArray::LastSet() {
  for (iterWord_ = count_ - 1; iterWord_ >= 0; --iterWord_) {
    uint32_t w = words_[iterWord_];
    if (!w) continue;
    for (iterBit_ = 31; iterBit_ >= 0; --iterBit_)
      if ((w >> iterBit_) & 1u) return iterWord_ * 32 + iterBit_;
  }
  iterWord_ = -1;
  return -1;
}
