// The cluster allocator, chains, cursors and the two-copy commit, below the COM objects.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/foundation/storage/core_fixture.h"

namespace storage_test {
namespace {

constexpr uint32_t kDirect = 0x00001012;  // the scratch mode without STGM_TRANSACTED

uint32_t HeaderU32(const CoreFile& f, uint32_t offset) { return GetU32(f.bytes->data.data() + offset); }

TEST(StorageAllocator, NewFileHasOneClusterOfFreeEntriesInAscendingOrder) {
  CoreFile f;
  EXPECT_EQ(f.ClusterSize(), 32768u);
  ASSERT_EQ(f.alloc->Count(), 4096u);
  std::vector<uint32_t> expected;
  for (uint32_t k = 2; k < 4096; ++k) expected.push_back(k);
  EXPECT_EQ(f.List(0), expected);
  EXPECT_TRUE(f.List(1).empty());
  EXPECT_EQ(f.alloc->ClusterOffset(2), 0x200u);
  EXPECT_EQ(f.alloc->ClusterOffset(3), 0x200u + 32768u);
}

TEST(StorageAllocator, CommitsAlternateHeaderCopiesAndReuseTheOlderRun) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(10, 1));  // cluster 2
  // First commit: the table goes to cluster 3, copy 0's map to cluster 4, selector 0.
  ASSERT_EQ(f.root->Commit(0), S_OK);
  EXPECT_EQ(HeaderU32(f, kOffSelector), 0u);
  EXPECT_EQ(HeaderU32(f, kOffMapStart), 4u);
  EXPECT_EQ(HeaderU32(f, kOffCount), 4096u);
  EXPECT_EQ(static_cast<int32_t>(HeaderU32(f, kOffNegCount)), -4096);
  EXPECT_EQ(HeaderU32(f, kOffShift), 15u);

  // Second: the table moves to cluster 5 (3 is freed since commit), copy 1's map to 6.
  WriteAll(s, Pattern(10, 2));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  EXPECT_EQ(HeaderU32(f, kOffSelector), 1u);
  EXPECT_EQ(HeaderU32(f, kOffMapStart + 4), 6u);
  EXPECT_EQ(HeaderU32(f, kOffMapStart), 4u);

  // Third: copy 0 again, in its old run.
  WriteAll(s, Pattern(10, 3));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  EXPECT_EQ(HeaderU32(f, kOffSelector), 0u);
  EXPECT_EQ(HeaderU32(f, kOffMapStart), 4u);
  EXPECT_EQ(HeaderU32(f, kOffMapStart + 4), 6u);

  ImageNode image;
  ASSERT_EQ(ImageReader(f.bytes->data).Read(image), "");
  std::vector<uint8_t> content = Pattern(10, 1);
  for (uint32_t seed : {2u, 3u}) {
    auto more = Pattern(10, seed);
    content.insert(content.end(), more.begin(), more.end());
  }
  EXPECT_EQ(image.children[Key(false, u"a")].bytes, content);
}

TEST(StorageAllocator, CommitWithNothingChangedWritesNothing) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(100, 1));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  const uint64_t writes = f.bytes->writes;
  const uint64_t flushes = f.bytes->flushes;
  ASSERT_EQ(f.root->Commit(0), S_OK);
  EXPECT_EQ(f.bytes->writes, writes);
  EXPECT_EQ(f.bytes->flushes, flushes);
}

TEST(StorageAllocator, CommitWritesSelectorAloneBetweenTwoFlushes) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(100, 1));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  ASSERT_GE(f.bytes->log.size(), 3u);
  const auto& last = f.bytes->log.back();
  EXPECT_EQ(last.offset, kOffSelector);
  EXPECT_EQ(last.count, 4u);
  EXPECT_EQ(f.bytes->log[f.bytes->log.size() - 2].offset, 0u);
  EXPECT_EQ(f.bytes->log[f.bytes->log.size() - 2].count, kOffSelector);
  EXPECT_EQ(f.bytes->flushes, 2u);

  // Committing to the disk cache only flushes nothing.
  WriteAll(s, Pattern(100, 2));
  ASSERT_EQ(f.root->Commit(kCommitCacheOnly), S_OK);
  EXPECT_EQ(f.bytes->flushes, 2u);
}

TEST(StorageAllocator, CursorAtClusterEndAppendsOnTheNextWrite) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(32768, 1));
  const Element& e = *s.GetElement();
  EXPECT_EQ(e.size, 32768);
  EXPECT_EQ(e.endCluster, 2u | kAtEndBit);
  EXPECT_EQ(f.Chain(e).size(), 1u);
  WriteAll(s, Pattern(1, 2));
  EXPECT_EQ(f.Chain(e), (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(e.size, 32769);
  EXPECT_EQ(e.endCluster, 3u);
}

TEST(StorageAllocator, AllocatesNearTheGivenCluster) {
  struct Case {
    std::vector<uint32_t> freed;  // clusters of 2..40 given back, in this order
    uint32_t near;
    uint32_t expected;
  };
  const Case cases[] = {
      {{11}, 10, 11},      // the next number when it is free
      {{15, 5}, 10, 5},    // else the first free entry from near - 8 up to near + 8
      {{17, 3}, 10, 3},    //
      {{25}, 10, 25},      // else the head of the free list
      {{30, 19}, 10, 19},  //
      {{2}, 3, 2},         // near 8 or below scans from entry 1 (entry 1 is never free)
  };
  for (const Case& c : cases) {
    CoreFile f(kScratchShift, kDirect);
    for (uint32_t k = 2; k <= 40; ++k) ASSERT_EQ(f.alloc->TakeFreeHead(), k);
    for (uint32_t k : c.freed) f.alloc->FreeDirect(k);
    EXPECT_EQ(f.alloc->AllocateCluster(c.near, false), c.expected) << "near " << c.near;
  }
}

TEST(StorageAllocator, ChainAtMapEndContinuesWithNextNumberOnlyBeyondFiveMegabytes) {
  // 1024-byte clusters, 128 entries per map cluster. Stream b fills every cluster after
  // a's (cluster 2) up to the map's last entry; then a's cluster is freed and b grows.
  struct Case {
    uint32_t mapCount;  // b ends at mapCount - 1
    uint32_t expected;  // cluster b receives next
  };
  const Case cases[] = {
      {128, 2},      // 125 KB: the head of the free list
      {5248, 5248},  // 5.1 MB: the map grows and b continues with the next number
  };
  for (const Case& c : cases) {
    CoreFile f(10, kDirect);
    ElementStream a = f.NewStream(f.root, u"a");
    ElementStream b = f.NewStream(f.root, u"b");
    WriteAll(a, Pattern(1, 1));
    const std::vector<uint8_t> block = Pattern(1024, 2);
    while (b.GetElement()->size < int64_t(c.mapCount - 3) * 1024) WriteAll(b, block);
    ASSERT_EQ(f.alloc->Count(), c.mapCount);
    ASSERT_EQ(b.GetElement()->endCluster, (c.mapCount - 1) | kAtEndBit);
    ASSERT_EQ(a.SetSize(0), S_OK);
    ASSERT_EQ(f.List(0).front(), 2u);
    WriteAll(b, Pattern(1, 3));
    EXPECT_EQ(b.GetElement()->endCluster, c.expected) << "map count " << c.mapCount;
  }
}

TEST(StorageAllocator, TruncatedClustersAreReusedOnlyAfterTheNextCommit) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(100000, 1));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  const std::vector<uint32_t> before = f.Chain(*s.GetElement());
  ASSERT_EQ(before.size(), 4u);

  ASSERT_EQ(s.SetSize(10), S_OK);
  EXPECT_EQ(f.Chain(*s.GetElement()), std::vector<uint32_t>{before[0]});
  std::vector<uint32_t> freed = f.List(1);
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<uint32_t>{before[1], before[2], before[3]}));

  ElementStream t = f.NewStream(f.root, u"b");
  WriteAll(t, Pattern(100000, 2));
  for (uint32_t c : f.Chain(*t.GetElement()))
    EXPECT_TRUE(std::find(before.begin(), before.end(), c) == before.end()) << "reused " << c;

  ASSERT_EQ(f.root->Commit(0), S_OK);
  EXPECT_TRUE(f.List(1).empty());
  for (uint32_t c : {before[1], before[2], before[3]}) EXPECT_TRUE(f.alloc->IsFree(c)) << c;
}

TEST(StorageAllocator, MapOfMoreThanOneClusterIsWrittenToAConsecutiveRun) {
  CoreFile f(10);  // 128 entries per cluster
  ElementStream s = f.NewStream(f.root, u"a");
  const std::vector<uint8_t> data = Pattern(300 * 1024, 1);
  WriteAll(s, data);
  ASSERT_GT(f.alloc->Count(), 256u);
  ASSERT_EQ(f.root->Commit(0), S_OK);
  ImageNode image;
  ImageInfo info;
  ASSERT_EQ(ImageReader(f.bytes->data).Read(image, &info), "");
  EXPECT_EQ(info.mapCount, f.alloc->Count());
  EXPECT_EQ(info.mapCount % 128, 0u);
  EXPECT_EQ(image.children[Key(false, u"a")].bytes, data);

  // The next commit writes the other copy; the one after that reuses the first run even
  // though the map needs several clusters.
  WriteAll(s, Pattern(10, 2));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  WriteAll(s, Pattern(10, 3));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  ImageInfo third;
  ASSERT_EQ(ImageReader(f.bytes->data).Read(image, &third), "");
  EXPECT_EQ(third.mapStart, info.mapStart);
}

TEST(StorageAllocator, GrowingMapBeyondItsRunMovesTheMap) {
  CoreFile f(10);
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(1000, 1));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  WriteAll(s, Pattern(10, 2));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  // Copy 0 held one cluster; the map now needs more, so copy 0 moves.
  WriteAll(s, Pattern(200 * 1024, 3));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  ImageNode image;
  ImageInfo info;
  ASSERT_EQ(ImageReader(f.bytes->data).Read(image, &info), "");
  EXPECT_EQ(info.selector, 0u);
  EXPECT_GT(info.mapCount, 128u);
  EXPECT_EQ(image.children[Key(false, u"a")].bytes.size(), 1000u + 10 + 200 * 1024);
}

TEST(StorageAllocator, CommitAfterShrinkCutsTheFileAfterTheLastAllocatedCluster) {
  CoreFile f(10, kDirect);
  ElementStream a = f.NewStream(f.root, u"a");
  WriteAll(a, Pattern(10, 1));
  ASSERT_EQ(f.root->Commit(0), S_OK);  // a: 2, table: 3, map: 4
  ElementStream b = f.NewStream(f.root, u"b");
  WriteAll(b, Pattern(100 * 1024, 2));  // 5..104
  ASSERT_EQ(f.root->Commit(0), S_OK);
  EXPECT_EQ(f.bytes->data.size(), 0x200u + 103 * 1024);
  ASSERT_EQ(b.SetSize(0), S_OK);
  ASSERT_EQ(f.root->Commit(0), S_OK);
  EXPECT_EQ(f.bytes->data.size(), 0x200u + 3 * 1024);
  ImageNode image;
  ASSERT_EQ(ImageReader(f.bytes->data).Read(image), "");
  EXPECT_EQ(image.children[Key(false, u"a")].bytes, Pattern(10, 1));
  EXPECT_TRUE(image.children[Key(false, u"b")].bytes.empty());
}

TEST(StorageAllocator, ExhaustedMapClampsResizeAndSeekToWholeClusters) {
  CoreFile f(10, kDirect, 256);  // the map may not reach 256 entries: clusters 2..127
  ElementStream s = f.NewStream(f.root, u"a");
  EXPECT_EQ(s.SetSize(1 << 20), STG_E_MEDIUMFULL);
  EXPECT_EQ(s.GetElement()->size, 126 * 1024);
  EXPECT_EQ(f.Chain(*s.GetElement()).size(), 126u);

  ASSERT_EQ(s.SetSize(0), S_OK);
  ElementStream t = f.NewStream(f.root, u"b");
  WriteAll(t, Pattern(5, 1));
  uint64_t pos = 0;
  EXPECT_EQ(t.Seek(1 << 20, 0, &pos), STG_E_MEDIUMFULL);
  EXPECT_EQ(pos % 1024, 0u);
  EXPECT_EQ(t.GetElement()->size, int64_t(pos));
  EXPECT_EQ(int64_t(f.Chain(*t.GetElement()).size()) * 1024, t.GetElement()->size);
}

}  // namespace
}  // namespace storage_test
