#pragma once
// A growable array of bits in 32-bit words (bit n in word n / 32 at position n mod 32), with an
// iteration position; the toolkit grid keeps its selected rows and columns in it.
#include <cstdint>

class BitArray {
 public:
  // The array grows by multiples of `growthStep` words (at least 1).
  explicit BitArray(int growthStep = 1);
  ~BitArray();
  BitArray(const BitArray&) = delete;
  BitArray& operator=(const BitArray&) = delete;

  // Makes room for `words` words (rounded up to the growth step), keeping the bits; nothing
  // when there are that many already.
  void Reserve(int words);
  void SetBit(int bit, bool on);
  // Both ends inclusive; room is made for `last` (also when clearing). Nothing changes when
  // last comes before first, or for a negative bit.
  void SetRange(int first, int last);
  void ClearRange(int first, int last);
  // The lowest set bit (the iteration position moves there), or -1.
  int FirstSet();
  // The highest set bit (the iteration position moves there), or -1 with the iteration word
  // index at -1.
  int LastSet();

  bool Test(int bit) const;
  int Capacity() const { return capacity_; }
  int WordCount() const { return count_; }
  int IterationWord() const { return iterWord_; }
  int IterationBit() const { return iterBit_; }

 private:
  void ChangeRange(int first, int last, bool on);

  uint32_t* words_ = nullptr;  // owned
  int capacity_ = 0;           // 32 x the word count
  int count_ = 0;
  int iterWord_ = 0;
  int iterBit_ = 0;
  int growthStep_;
};
