// Global memory blocks: fixed and moveable handles, lock counts, sizes, reallocation and the
// failures a stale handle meets.
#include <gtest/gtest.h>

#include <cstring>

#include "pl/kernel.h"

namespace {

// Checks the global memory calls on fixed and moveable blocks. The parameterised test takes each
// kind of block through its whole life: allocate, lock twice, unlock, free, then use the dead
// handle and expect clean failures. The separate tests cover handle reuse, reallocation and odd
// arguments. What differs throughout is the handle: for a fixed block it is the address itself and
// locks are not counted, while a moveable block has a separate handle and a lock count.
struct AllocCase {
  const char* name;
  UINT flags;
  SIZE_T size;
};
// GoogleTest finds this by overload and prints the name instead of the bytes of the struct.
void PrintTo(const AllocCase& c, std::ostream* os) { *os << c.name; }
class GlobalBlocks : public testing::TestWithParam<AllocCase> {};

TEST_P(GlobalBlocks, LockUnlockSizeAndFree) {
  const AllocCase& c = GetParam();
  bool moveable = (c.flags & GMEM_MOVEABLE) != 0;
  // Compared as a difference, so blocks that are already alive elsewhere do not matter.
  size_t before = pl::GetLiveGlobalBlockCount();
  HGLOBAL h = GlobalAlloc(c.flags, c.size);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(pl::GetLiveGlobalBlockCount(), before + 1);
  EXPECT_EQ(GlobalSize(h), c.size);

  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p == h, !moveable) << "a fixed block's handle is its address, a moveable one's is not";
  if (c.flags & GMEM_ZEROINIT) {
    for (SIZE_T i = 0; i < c.size; ++i) ASSERT_EQ(p[i], 0) << i;
  }
  // Must come after the zero check above. It also proves that all the requested bytes can be
  // written.
  std::memset(p, 0x5A, c.size);
  EXPECT_EQ(GlobalHandle(p), h);

  // A second lock gives the same address; locks count down to zero.
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, moveable ? 2u : 0u);
  EXPECT_TRUE(GlobalUnlock(h));
  // A marker value: the NO_ERROR expected below must then have been set by the unlock itself. The
  // count goes from 2 to 1 in the unlock above, to 0 in the next, and the one after finds nothing
  // locked.
  SetLastError(12345);
  if (moveable) {
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), NO_ERROR) << "the last unlock is FALSE with no error";
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  } else {
    EXPECT_TRUE(GlobalUnlock(h));
  }

  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(pl::GetLiveGlobalBlockCount(), before);
  // The freed handle names nothing any more.
  SetLastError(0);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
  EXPECT_EQ(GlobalFree(h), h) << "freeing twice fails and hands the handle back";
}

INSTANTIATE_TEST_SUITE_P(Flags, GlobalBlocks,
                         testing::Values(AllocCase{"fixed", GMEM_FIXED, 16}, AllocCase{"fixed_zeroed", GPTR, 1000},
                                         AllocCase{"moveable", GMEM_MOVEABLE, 7},
                                         AllocCase{"moveable_zeroed_shared", GHND | GMEM_SHARE, 4096}),
                         [](const testing::TestParamInfo<AllocCase>& i) { return std::string(i.param.name); });

TEST(GlobalMemory, MoveableHandlesAreNotReusedAfterFree) {
  HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(a), nullptr);
  HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 8);
  // If the handle were reused, the stale one would open the new block.
  EXPECT_NE(a, b);
  EXPECT_EQ(GlobalLock(a), nullptr);
  GlobalFree(b);
}

TEST(GlobalMemory, ReallocKeepsTheContentAndTheMoveableHandle) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  // Growing from 4 to 10 bytes must keep the first four and clear the six new ones. The block is
  // unlocked first and the old pointer is not used again.
  EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 10u);
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::string(p, 4), "abcd");
  for (int i = 4; i < 10; ++i) EXPECT_EQ(p[i], 0);
  GlobalUnlock(h);
  GlobalFree(h);

  // A fixed block grows only when it may move; shrinking keeps its address.
  HGLOBAL f = GlobalAlloc(GMEM_FIXED, 8);
  // The refused call must leave the old block valid at its old size.
  EXPECT_EQ(GlobalReAlloc(f, 64, 0), nullptr);
  EXPECT_EQ(GlobalSize(f), 8u);
  EXPECT_EQ(GlobalReAlloc(f, 4, 0), f);
  EXPECT_EQ(GlobalSize(f), 4u);
  std::memcpy(f, "wxyz", 4);
  // Here the flag gives leave to move and does not change the kind of block: the result is still
  // read as an address. From now on g replaces f.
  HGLOBAL g = GlobalReAlloc(f, 64, GMEM_MOVEABLE);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(g), 4), "wxyz");
  EXPECT_EQ(GlobalSize(g), 64u);
  EXPECT_EQ(GlobalFree(g), nullptr);
}

TEST(GlobalMemory, ZeroSizedMoveableBlockHasNoMemoryAndUnknownFlagsFail) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  // The handle is valid but there is no memory to point to, so a null lock does not mean a bad
  // handle here.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFree(h), nullptr);

  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(0x4000'0000, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  int local = 0;
  // The address of a local variable is not a block, so it has no handle, and freeing it hands it
  // back as a failure.
  EXPECT_EQ(GlobalHandle(&local), nullptr);
  EXPECT_EQ(GlobalFree(&local), &local);
}

}  // namespace
