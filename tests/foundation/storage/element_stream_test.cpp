// Reading, writing, seeking and resizing an element's chain, and copy-on-write in transacted
// files, below the COM objects.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/foundation/storage/core_fixture.h"

namespace storage_test {
namespace {

TEST(StorageElementStream, NewStreamReadsNothingAndReadsBackWhatWasWritten) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  uint8_t buf[16] = {};
  ULONG read = 99;
  EXPECT_EQ(s.Read(buf, sizeof buf, &read), S_OK);
  EXPECT_EQ(read, 0u);
  const auto data = Pattern(10, 1);
  WriteAll(s, data);
  uint64_t pos = 1;
  ASSERT_EQ(s.Seek(0, 0, &pos), S_OK);
  EXPECT_EQ(pos, 0u);
  ASSERT_EQ(s.Read(buf, sizeof buf, &read), S_OK);
  ASSERT_EQ(read, 10u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), buf));
}

TEST(StorageElementStream, SeekPastTheEndExtendsTheElementWithItsClusters) {
  struct Case {
    int64_t initial;
    int64_t offset;
    DWORD origin;
    int64_t size;
    size_t clusters;
  };
  const Case cases[] = {
      {0, 70000, 0, 70000, 3},   // an empty stream with 32768-byte clusters
      {100, 100, 2, 200, 1},     // 100 bytes past the end
      {40000, 30000, 1, 70000, 3},
      {32768, 32768, 2, 65536, 3},  // the target names the following cluster, which is made
  };
  for (const Case& c : cases) {
    CoreFile f;
    ElementStream s = f.NewStream(f.root, u"a");
    if (c.initial) WriteAll(s, Pattern(size_t(c.initial), 1));
    uint64_t pos = 0;
    ASSERT_EQ(s.Seek(c.offset, c.origin, &pos), S_OK);
    EXPECT_EQ(int64_t(pos), c.size);
    EXPECT_EQ(s.GetElement()->size, c.size);
    EXPECT_EQ(f.Chain(*s.GetElement()).size(), c.clusters) << "seek to " << c.size;
    EXPECT_TRUE(f.root->TableChanged());
  }
}

TEST(StorageElementStream, SeekErrors) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(100, 1));
  uint64_t pos = 0;
  EXPECT_EQ(s.Seek(-1, 0, &pos), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s.Seek(-101, 2, &pos), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s.Seek(0, 3, &pos), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s.Seek(INT64_MAX, 1, &pos), STG_E_INVALIDPOINTER);
  EXPECT_EQ(s.GetElement()->size, 100);
}

TEST(StorageElementStream, ReadStopsAtTheEnd) {
  CoreFile f(10);
  ElementStream s = f.NewStream(f.root, u"a");
  const auto data = Pattern(5000, 1);
  WriteAll(s, data);
  ASSERT_EQ(s.Seek(4000, 0, nullptr), S_OK);
  std::vector<uint8_t> buf(3000);
  ULONG read = 0;
  ASSERT_EQ(s.Read(buf.data(), 3000, &read), S_OK);
  ASSERT_EQ(read, 1000u);
  EXPECT_TRUE(std::equal(data.begin() + 4000, data.end(), buf.begin()));
  ASSERT_EQ(s.Read(buf.data(), 3000, &read), S_OK);
  EXPECT_EQ(read, 0u);
}

TEST(StorageElementStream, SetSizeZeroAfterCommitFreesEveryClusterUntilTheNextCommit) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(100000, 1));
  ASSERT_EQ(f.root->Commit(0), S_OK);
  std::vector<uint32_t> before = f.Chain(*s.GetElement());
  ASSERT_EQ(s.SetSize(0), S_OK);
  EXPECT_EQ(s.GetElement()->firstCluster, 0u);
  EXPECT_EQ(s.GetElement()->size, 0);
  std::vector<uint32_t> freed = f.List(1);
  std::sort(freed.begin(), freed.end());
  std::sort(before.begin(), before.end());
  EXPECT_EQ(freed, before);
  WriteAll(s, Pattern(10, 2));
  const uint32_t first = s.GetElement()->firstCluster;
  EXPECT_NE(first, 0u);
  EXPECT_TRUE(std::find(before.begin(), before.end(), first) == before.end());
  EXPECT_EQ(ReadAll(s), Pattern(10, 2));
}

TEST(StorageElementStream, SetSizeMovesACursorBeyondTheNewEnd) {
  CoreFile f(10);
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(5000, 1));
  ASSERT_EQ(s.SetSize(2048), S_OK);
  EXPECT_EQ(s.Position(), 2048);
  EXPECT_EQ(f.Chain(*s.GetElement()).size(), 2u);
  EXPECT_EQ(s.GetElement()->endCluster & kAtEndBit, kAtEndBit);
  WriteAll(s, Pattern(10, 2));
  auto expected = Pattern(5000, 1);
  expected.resize(2048);
  auto tail = Pattern(10, 2);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadAll(s), expected);
}

// Overwriting 10 bytes in the middle of a committed 100000-byte stream.
TEST(StorageElementStream, OverwriteInTransactedFileCopiesOneClusterOnce) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  auto data = Pattern(100000, 1);
  WriteAll(s, data);
  ASSERT_EQ(f.root->Commit(0), S_OK);
  const std::vector<uint32_t> before = f.Chain(*s.GetElement());
  ASSERT_EQ(before.size(), 4u);
  const std::vector<uint8_t> fileBefore = f.bytes->data;

  const auto patch = Pattern(10, 2);
  ASSERT_EQ(s.Seek(50000, 0, nullptr), S_OK);
  WriteAll(s, patch);
  const std::vector<uint32_t> after = f.Chain(*s.GetElement());
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_NE(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  EXPECT_EQ(after[3], before[3]);
  EXPECT_EQ(f.List(1), std::vector<uint32_t>{before[1]});
  // The committed cluster is left as it was.
  const uint64_t off = f.alloc->ClusterOffset(before[1]);
  EXPECT_TRUE(std::equal(fileBefore.begin() + off, fileBefore.begin() + off + 32768, f.bytes->data.begin() + off));
  // A middle cluster leaves the record unchanged, but the map has changed.
  EXPECT_FALSE(f.root->TableChanged());
  EXPECT_TRUE(f.alloc->MapChanged());

  // A second overwrite in the same cluster copies nothing.
  const size_t logged = f.bytes->log.size();
  ASSERT_EQ(s.Seek(60000, 0, nullptr), S_OK);
  WriteAll(s, patch);
  EXPECT_EQ(f.Chain(*s.GetElement()), after);
  EXPECT_EQ(f.bytes->log.size(), logged + 1);

  std::copy(patch.begin(), patch.end(), data.begin() + 50000);
  std::copy(patch.begin(), patch.end(), data.begin() + 60000);
  EXPECT_EQ(ReadAll(s), data);
}

TEST(StorageElementStream, CopyOnWriteOfTheLastClusterCopiesOnlyTheBytesOfTheStream) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(100000, 1));  // 1696 bytes in the last cluster
  ASSERT_EQ(f.root->Commit(0), S_OK);
  f.bytes->log.clear();
  ASSERT_EQ(s.Seek(99000, 0, nullptr), S_OK);
  WriteAll(s, Pattern(4, 2));
  ASSERT_EQ(f.bytes->log.size(), 2u);
  const uint32_t r = f.Chain(*s.GetElement()).back();
  EXPECT_EQ(f.bytes->log[0].offset, f.alloc->ClusterOffset(r));
  EXPECT_EQ(f.bytes->log[0].count, 1696u);
  EXPECT_EQ(f.bytes->log[1].offset, f.alloc->ClusterOffset(r) + (99000 - 3 * 32768));
}

// The element's record names its first and end clusters: replacing either must make the
// next commit write the parent's table, and the commit must then name the new clusters.
TEST(StorageElementStream, CopyOnWriteOfFirstOrEndClusterMarksTheParentTable) {
  struct Case {
    int64_t at;
    bool first;
  };
  for (const Case c : {Case{5, true}, Case{99990, false}}) {
    CoreFile f;
    std::shared_ptr<StorageNode> sub = f.NewStorage(f.root, u"sub");
    ElementStream s = f.NewStream(sub, u"a");
    auto data = Pattern(100000, 1);
    WriteAll(s, data);
    ASSERT_EQ(sub->Commit(0), S_OK);
    ASSERT_EQ(f.root->Commit(0), S_OK);
    ASSERT_FALSE(sub->TableChanged());
    ASSERT_EQ(s.Seek(c.at, 0, nullptr), S_OK);
    WriteAll(s, Pattern(3, 2));
    EXPECT_TRUE(sub->TableChanged()) << (c.first ? "first" : "end");
    EXPECT_TRUE(f.alloc->MapChanged());
    std::copy_n(Pattern(3, 2).begin(), 3, data.begin() + c.at);

    // Commit everything and read it back from the file image and from a fresh load.
    ASSERT_EQ(sub->Commit(0), S_OK);
    ASSERT_EQ(f.root->Commit(0), S_OK);
    ImageNode image;
    ASSERT_EQ(ImageReader(f.bytes->data).Read(image), "");
    EXPECT_EQ(image.children[Key(true, u"sub")].children[Key(false, u"a")].bytes, data);
    std::shared_ptr<Element> subElement = sub->Self();
    s = ElementStream(f.alloc.get(), f.root->Self(), nullptr);  // drop the old objects
    sub.reset();
    ASSERT_TRUE(subElement->node.expired());
    std::shared_ptr<StorageNode> again;
    ASSERT_EQ(f.root->OpenChild(subElement, false, again), S_OK);
    ElementStream t = f.Open(again, u"a");
    EXPECT_EQ(ReadAll(t), data);
  }
}

// After a shrink, the cluster that holds the new end still carries committed bytes beyond
// it; writing there must not overwrite them in place.
TEST(StorageElementStream, ShrinkThenWriteKeepsTheCommittedBytes) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  const auto data = Pattern(1000, 1);
  WriteAll(s, data);
  ASSERT_EQ(f.root->Commit(0), S_OK);
  ASSERT_EQ(s.SetSize(500), S_OK);
  ASSERT_EQ(f.root->Commit(0), S_OK);  // the file now names the 500-byte state
  ASSERT_EQ(s.Seek(500, 0, nullptr), S_OK);
  WriteAll(s, Pattern(500, 2));
  ImageNode image;
  ASSERT_EQ(ImageReader(f.bytes->data).Read(image), "");
  EXPECT_EQ(image.children[Key(false, u"a")].bytes, std::vector<uint8_t>(data.begin(), data.begin() + 500));

  // Without a commit in between the committed 1000 bytes stay in the file as well.
  CoreFile g;
  ElementStream t = g.NewStream(g.root, u"a");
  WriteAll(t, data);
  ASSERT_EQ(g.root->Commit(0), S_OK);
  ASSERT_EQ(t.SetSize(500), S_OK);
  ASSERT_EQ(t.Seek(500, 0, nullptr), S_OK);
  WriteAll(t, Pattern(500, 2));
  ASSERT_EQ(ImageReader(g.bytes->data).Read(image), "");
  EXPECT_EQ(image.children[Key(false, u"a")].bytes, data);
  auto expected = data;
  auto tail = Pattern(500, 2);
  std::copy(tail.begin(), tail.end(), expected.begin() + 500);
  EXPECT_EQ(ReadAll(t), expected);
}

TEST(StorageElementStream, CursorsOfOneElementFollowReplacedAndFreedClusters) {
  CoreFile f(10);
  ElementStream a = f.NewStream(f.root, u"a");
  auto data = Pattern(5000, 1);
  WriteAll(a, data);
  ASSERT_EQ(f.root->Commit(0), S_OK);
  ElementStream b = a;  // a clone: same element, same cursor
  ASSERT_EQ(b.Seek(2100, 0, nullptr), S_OK);
  ElementStream c = b;

  // a replaces the cluster that b and c stand in.
  ASSERT_EQ(a.Seek(2100, 0, nullptr), S_OK);
  WriteAll(a, Pattern(8, 2));
  std::vector<uint8_t> got(8);
  ULONG read = 0;
  ASSERT_EQ(b.Read(got.data(), 8, &read), S_OK);
  EXPECT_EQ(got, Pattern(8, 2));
  // c writes through the replacement, not into the freed cluster.
  WriteAll(c, Pattern(8, 3));
  ASSERT_EQ(a.Seek(2100, 0, nullptr), S_OK);
  ASSERT_EQ(a.Read(got.data(), 8, &read), S_OK);
  EXPECT_EQ(got, Pattern(8, 3));

  // a frees the clusters after 1024: b's position now lies beyond the end.
  ASSERT_EQ(a.SetSize(1024), S_OK);
  ASSERT_EQ(b.Read(got.data(), 8, &read), S_OK);
  EXPECT_EQ(read, 0u);
  WriteAll(b, Pattern(8, 4));
  EXPECT_EQ(a.GetElement()->size, 1032);
  for (uint32_t k : f.List(1)) {
    const auto chain = f.Chain(*a.GetElement());
    EXPECT_TRUE(std::find(chain.begin(), chain.end(), k) == chain.end()) << "freed cluster " << k << " in use";
  }
}

TEST(StorageElementStream, ObjectsOfADestroyedElementAreReverted) {
  CoreFile f;
  ElementStream s = f.NewStream(f.root, u"a");
  WriteAll(s, Pattern(100, 1));
  ASSERT_EQ(f.root->Destroy(u"a"), S_OK);
  uint8_t buf[4];
  ULONG n = 0;
  EXPECT_EQ(s.Read(buf, 4, &n), STG_E_REVERTED);
  EXPECT_EQ(s.Write(buf, 4, &n), STG_E_REVERTED);
  EXPECT_EQ(s.Seek(0, 0, nullptr), STG_E_REVERTED);
  EXPECT_EQ(s.SetSize(0), STG_E_REVERTED);
  EXPECT_EQ(f.List(1), std::vector<uint32_t>{2});
}

}  // namespace
}  // namespace storage_test
