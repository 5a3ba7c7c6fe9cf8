// The growable bit array of the toolkit grid.
#include <gtest/gtest.h>

#include "ui/bitarray.h"

namespace {

// Reads past the array's last word too, so the cases also show that Test gives false there.
std::vector<int> SetBits(const BitArray& a, int upTo) {
  std::vector<int> bits;
  for (int i = 0; i < upTo; ++i)
    if (a.Test(i)) bits.push_back(i);
  return bits;
}

// Both ends are included, and the result is empty when last is less than first.
std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int i = first; i <= last; ++i) v.push_back(i);
  return v;
}

TEST(BitArray, RangesAreInclusiveAcrossWords) {
  struct Case {
    int first, last;
  };
  // Covers ranges inside one word, over a word boundary (31 to 32), exactly one word (64 to 95)
  // and with a whole word in between (10 to 100). The last bit sets the size: 95 / 32 + 1 = 3
  // words.
  const Case cases[] = {{5, 40}, {0, 31}, {31, 32}, {3, 3}, {0, 0}, {10, 100}, {64, 95}};
  for (const Case& c : cases) {
    BitArray a;
    a.SetRange(c.first, c.last);
    EXPECT_EQ(SetBits(a, 200), Range(c.first, c.last)) << c.first << ".." << c.last;
    EXPECT_EQ(a.FirstSet(), c.first);
    EXPECT_EQ(a.LastSet(), c.last);
    EXPECT_EQ(a.WordCount(), c.last / 32 + 1);
  }
}

TEST(BitArray, ReversedOrNegativeRangesChangeNothing) {
  BitArray a;
  a.SetRange(40, 5);
  EXPECT_EQ(a.FirstSet(), -1);
  EXPECT_EQ(a.WordCount(), 1);  // room is still made for the last bit (5)
  a.SetRange(12, 10);           // reversed within one word
  a.SetRange(-3, 4);
  a.SetBit(-1, true);
  EXPECT_EQ(a.FirstSet(), -1);
  a.SetRange(0, 63);
  a.ClearRange(40, 5);
  EXPECT_EQ(SetBits(a, 64), Range(0, 63));
}

TEST(BitArray, ClearingAndSingleBits) {
  BitArray a;
  a.SetRange(0, 95);
  a.ClearRange(20, 70);
  std::vector<int> expected = Range(0, 19);
  for (int i = 71; i <= 95; ++i) expected.push_back(i);
  EXPECT_EQ(SetBits(a, 128), expected);
  a.ClearRange(0, 200);  // grows to hold bit 200, clears everything
  // Bit 200 lies in word 200 / 32 = 6, so seven words are needed.
  EXPECT_EQ(a.WordCount(), 7);
  EXPECT_EQ(a.LastSet(), -1);
  EXPECT_EQ(a.IterationWord(), -1);

  BitArray b;
  b.SetBit(37, true);
  EXPECT_EQ(b.LastSet(), 37);
  // The position left by LastSet: 37 = 1 * 32 + 5, word 1 and bit 5. It is read before FirstSet is
  // called.
  EXPECT_EQ(b.IterationWord(), 1);
  EXPECT_EQ(b.IterationBit(), 5);
  EXPECT_EQ(b.FirstSet(), 37);
  b.SetBit(37, false);
  EXPECT_EQ(b.FirstSet(), -1);
  BitArray empty;
  EXPECT_EQ(empty.FirstSet(), -1);
  EXPECT_EQ(empty.LastSet(), -1);
}

TEST(BitArray, GrowthKeepsTheBitsAndRoundsToTheStep) {
  BitArray a(4);
  a.SetBit(3, true);
  EXPECT_EQ(a.WordCount(), 4);
  EXPECT_EQ(a.Capacity(), 128);
  a.Reserve(2);  // already there
  EXPECT_EQ(a.WordCount(), 4);
  a.SetBit(200, true);  // word 6: rounded up to 8 words
  EXPECT_EQ(a.WordCount(), 8);
  EXPECT_EQ(a.Capacity(), 256);
  EXPECT_EQ(SetBits(a, 256), (std::vector<int>{3, 200}));
  // Bit 40 needs 40 / 32 + 1 = 2 words, and a step of 1 adds no spare ones.
  BitArray zero(0);  // a step below 1 counts as 1
  zero.SetBit(40, true);
  EXPECT_EQ(zero.WordCount(), 2);
}

}  // namespace
