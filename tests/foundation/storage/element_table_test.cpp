// Element tables: loading (the one read path of the file), names, the entry limit, destroying
// and renaming, below the COM objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "foundation/xorv.h"
#include "tests/foundation/storage/core_fixture.h"

namespace storage_test {
namespace {

constexpr uint32_t kDirect = 0x00001012;

TEST(StorageElementTable, NamesMatchWithBit0x20OfEveryUnitCleared) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool match;
  };
  // Clearing the bit turns 0x60 into 0x40 and 0x31 into 0x11, so pairs that are not letters match
  // too. A trailing space clears to 0 but still counts as a unit, so the lengths differ.
  const Case cases[] = {
      {u"Data", u"dATA", true},  {u"Data", u"Data ", false}, {u"Data", u"Dat", false},
      {u"a@", u"A`", true},      {u"\u00e4", u"\u00c4", true}, {u"1", u"\u0011", true},
      {u"ab", u"ac", false},     {u"", u"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesMatch(c.a, c.b), c.match) << "case " << (&c - cases);
}

// The name field of a record is 64 bytes, or 32 units, which leaves 31 beside the terminating
// zero.
TEST(StorageElementTable, NamesHoldAtMost31Utf16Units) {
  ElementName n;
  EXPECT_TRUE(EncodeName(std::wstring(31, L'x').c_str(), n));
  EXPECT_EQ(n.size(), 31u);
  EXPECT_FALSE(EncodeName(std::wstring(32, L'x').c_str(), n));
  // A code point beyond the basic plane takes two units.
  EXPECT_FALSE(EncodeName((std::wstring(30, L'x') + L"\U0001F600").c_str(), n));
  // 29 + 2 units make exactly 31, and decoding must join the surrogate pair again.
  EXPECT_TRUE(EncodeName((std::wstring(29, L'x') + L"\U0001F600").c_str(), n));
  EXPECT_EQ(DecodeName(n), std::wstring(29, L'x') + L"\U0001F600");
}

TEST(StorageElementTable, The1025thElementThrowsNamingFileAndTable) {
  CoreFile f;
  f.bytes->name = L"/tmp/scratch.tmp";
  // The names repeat after 26 elements; Add accepts duplicates, so the count alone decides when it
  // throws.
  for (int i = 0; i < 1024; ++i) f.root->Add(u"e" + std::u16string(1, char16_t(u'A' + i % 26)), kTypeStream, 0);
  // Caught by hand because both the code and the message of the exception are checked.
  try {
    f.root->Add(u"last", kTypeStream, 0);
    FAIL() << "no exception";
  } catch (const XORV& x) {
    EXPECT_EQ(x.Code(), PL_HR(0xA0048210));
    EXPECT_EQ(std::wstring(x.Message().c_str()),
              L"ElementTable::Resize : too many entries (1028) in file /tmp/scratch.tmp | ORVRootStorage");
  }
  // The refused Add must leave the table as it was.
  EXPECT_EQ(f.root->Elements().size(), 1024u);
}

// A sub-storage "src" with a stream x (3 clusters) and an empty storage y, committed, its
// node dropped; its table bytes can then be changed and loaded again.
struct TableFile {
  // Shift 10 gives 1024-byte clusters, so the 3000 bytes of x take two full clusters and 952 bytes
  // of a third.
  CoreFile f{10, kDirect};
  std::shared_ptr<Element> src;
  // The table as stored: a 32-bit count, the negated count as a check, then one 160-byte record
  // per element. Two elements take 8 + 2 * 160 = 328 bytes.
  std::vector<uint8_t> table;
  uint32_t xFirst = 0;

  TableFile() {
    {
      // The inner scope releases the node and its stream. While either kept the node alive,
      // src->node would not expire and a later open would not have to read the table from the
      // file.
      std::shared_ptr<StorageNode> node = f.NewStorage(f.root, u"src");
      ElementStream x = f.NewStream(node, u"x");
      WriteAll(x, Pattern(3000, 1));
      xFirst = x.GetElement()->firstCluster;
      f.NewStorage(node, u"y");
      // The storage commits before the root, because the root's table records where the storage's
      // own table lies.
      EXPECT_EQ(node->Commit(0), S_OK);
      src = node->Self();
    }
    EXPECT_EQ(f.root->Commit(0), S_OK);
    EXPECT_TRUE(src->node.expired());
    // A storage's table is itself stored in the storage element's chain, so a plain stream over
    // that element reads it as bytes.
    ElementStream raw(f.alloc.get(), src, f.root);
    table = ReadAll(raw);
    EXPECT_EQ(table.size(), 8u + 2 * 160);
  }
  // Record 1 starts at 8 + 160 = 168. The pointer is good until the table vector is resized.
  uint8_t* Record(int i) { return table.data() + 8 + 160 * i; }
  // Replaces the stored table with the given bytes and opens the storage from them, returning the
  // result of the open. The expectations inside cover the raw write, so a rejected table shows up
  // in the returned code.
  HRESULT Load(const std::vector<uint8_t>& bytes, std::shared_ptr<StorageNode>& node) {
    ElementStream raw(f.alloc.get(), src, f.root);
    EXPECT_EQ(raw.SetSize(bytes.size()), S_OK);
    EXPECT_EQ(raw.Seek(0, 0, nullptr), S_OK);
    // For an empty table SetSize(0) has done the work, and there are no bytes to write.
    if (!bytes.empty()) WriteAll(raw, bytes);
    return f.root->OpenChild(src, false, node);
  }
};

TEST(StorageElementTable, LoadsWhatWasCommitted) {
  TableFile t;
  std::shared_ptr<StorageNode> node;
  ASSERT_EQ(t.Load(t.table, node), S_OK);
  ASSERT_EQ(node->Elements().size(), 2u);
  const Element& x = *node->Elements()[0];
  EXPECT_EQ(x.name, u"x");
  EXPECT_EQ(x.type, kTypeStream);
  EXPECT_EQ(x.size, 3000);
  // After loading, all 3000 bytes count as committed, and the element has no change pending.
  EXPECT_EQ(x.committedEnd, 3000);
  EXPECT_FALSE(x.changed);
  EXPECT_EQ(x.mode, 0u);
  EXPECT_EQ(node->Elements()[1]->name, u"y");
  EXPECT_EQ(node->Elements()[1]->type, kTypeStorage);
  ElementStream s(t.f.alloc.get(), node->Elements()[0], node);
  EXPECT_EQ(ReadAll(s), Pattern(3000, 1));
}

TEST(StorageElementTable, RejectsDamagedTables) {
  struct Case {
    const char* what;
    std::function<void(TableFile&)> change;
    HRESULT expected;
  };
  auto put32 = [](uint8_t* p, uint32_t v) { PutU32(p, v); };
  // Each case alters the valid two-record table, where record 0 is the stream x and record 1 the
  // empty storage y. A size of 10000 exceeds the 3 * 1024 = 3072 bytes of x's chain. An end
  // cluster equal to xFirst is in the chain, but 3000 bytes end in the third cluster. The end mark
  // belongs to a size on a cluster boundary, which 3000 is not.
  const Case cases[] = {
      {"empty table stream", [](TableFile& t) { t.table.clear(); }, S_OK},
      {"count check", [&](TableFile& t) { put32(t.table.data() + 4, uint32_t(-3)); },
       STG_E_DOCFILECORRUPT},
      {"count above 1024",
       [&](TableFile& t) {
         put32(t.table.data(), 1025);
         // The check word matches the count, so the limit itself is tested, and it has an error
         // code of its own.
         put32(t.table.data() + 4, uint32_t(-1025));
       },
       STG_E_INSUFFICIENTMEMORY},
      {"negative count",
       [&](TableFile& t) {
         // 0x80000000 is its own negation in 32 bits, so the check word agrees and the sign of the
         // count has to be tested separately.
         put32(t.table.data(), 0x80000000u);
         put32(t.table.data() + 4, 0x80000000u);
       },
       STG_E_DOCFILECORRUPT},
      {"more records than bytes",
       [&](TableFile& t) {
         // Three records need 8 + 3 * 160 = 488 bytes, but the stream holds 328.
         put32(t.table.data(), 3);
         put32(t.table.data() + 4, uint32_t(-3));
       },
       STG_E_DOCFILECORRUPT},
      {"shorter than its header", [](TableFile& t) { t.table.resize(4); }, STG_E_DOCFILECORRUPT},
      {"unknown type", [&](TableFile& t) { put32(t.Record(0) + kRecType, 3); },
       STG_E_DOCFILECORRUPT},
      {"name without terminator",
       [](TableFile& t) { std::fill(t.Record(0), t.Record(0) + 64, uint8_t('a')); },
       STG_E_DOCFILECORRUPT},
      {"start position", [&](TableFile& t) { put32(t.Record(0) + kRecStart, 1); },
       STG_E_DOCFILECORRUPT},
      {"first cluster outside the map",
       [&](TableFile& t) { put32(t.Record(0) + kRecFirst, 0x7FFFFFF0u); },
       STG_E_DOCFILECORRUPT},
      {"first cluster free",
       [&](TableFile& t) {
         // The head of the free list is a cluster inside the map that belongs to no element.
         put32(t.Record(0) + kRecFirst, static_cast<uint32_t>(t.f.alloc->Entry(0).next));
       },
       STG_E_DOCFILECORRUPT},
      {"size beyond the chain",
       [&](TableFile& t) { put32(t.Record(0) + kRecSize, 10000); }, STG_E_DOCFILECORRUPT},
      {"end cluster not in the chain",
       [&](TableFile& t) { put32(t.Record(0) + kRecEnd, t.xFirst); }, STG_E_DOCFILECORRUPT},
      {"end mark inside a cluster",
       [&](TableFile& t) { put32(t.Record(0) + kRecEnd, GetU32(t.Record(0) + kRecEnd) | kAtEndBit); },
       STG_E_DOCFILECORRUPT},
      {"size without clusters",
       [&](TableFile& t) { put32(t.Record(1) + kRecSize, 5); }, STG_E_DOCFILECORRUPT},
      {"two elements on one chain",
       [](TableFile& t) { std::copy(t.Record(0) + 64, t.Record(0) + 96, t.Record(1) + 64); },
       STG_E_DOCFILECORRUPT},
      {"the storage's own chain",
       [&](TableFile& t) { put32(t.Record(0) + kRecFirst, t.src->firstCluster); },
       STG_E_DOCFILECORRUPT},
      {"the map's clusters",
       [&](TableFile& t) { put32(t.Record(0) + kRecFirst, t.f.alloc->Header().mapStart[0]); },
       STG_E_DOCFILECORRUPT},
  };
  for (const Case& c : cases) {
    // A fresh file for each case, since Load overwrites the stored table.
    TableFile t;
    c.change(t);
    std::shared_ptr<StorageNode> node;
    EXPECT_EQ(t.Load(t.table, node), c.expected) << c.what;
    // A zero-length table stream is the accepted case and loads as a storage without elements.
    if (SUCCEEDED(c.expected)) {
      EXPECT_TRUE(node && node->Elements().empty()) << c.what;
    } else {
      EXPECT_FALSE(node) << c.what;
      // A failed load must not leave a half-built node attached to the element.
      EXPECT_TRUE(t.src->node.expired()) << c.what;
    }
  }
}

// All clusters of an element's chain, and of its children's when it is a storage.
void CollectClusters(CoreFile& f, const std::shared_ptr<StorageNode>& parent, const std::shared_ptr<Element>& e,
                     std::set<uint32_t>& out) {
  // For a storage this chain holds its table; the children's clusters are added below.
  for (uint32_t c : f.Chain(*e)) out.insert(c);
  if (e->type != kTypeStorage) return;
  std::shared_ptr<StorageNode> node;
  ASSERT_EQ(parent->OpenChild(e, false, node), S_OK);
  for (const auto& child : node->Elements()) CollectClusters(f, node, child, out);
}

// Runs once with the storage's objects still held and once after they are dropped, when Destroy
// has to load the tables to find the children.
TEST(StorageElementTable, DestroyingAStorageFreesItsChildrenFirst) {
  for (bool reopen : {false, true}) {
    CoreFile f(10);
    std::shared_ptr<Element> s;
    {
      std::shared_ptr<StorageNode> node = f.NewStorage(f.root, u"S");
      ElementStream x = f.NewStream(node, u"x");
      WriteAll(x, Pattern(3000, 1));
      std::shared_ptr<StorageNode> t = f.NewStorage(node, u"T");
      ElementStream y = f.NewStream(t, u"y");
      WriteAll(y, Pattern(1500, 2));
      f.NewStream(node, u"never written");
      ASSERT_EQ(t->Commit(0), S_OK);
      ASSERT_EQ(node->Commit(0), S_OK);
      // Keeps the element, so its chain can still be followed once the node is gone.
      s = node->Self();
      if (!reopen) {
        // A neighbour outside S: if its cluster were freed too, the sets would differ.
        ElementStream keep = f.NewStream(f.root, u"other");
        WriteAll(keep, Pattern(10, 3));
        ASSERT_EQ(f.root->Commit(0), S_OK);
        std::set<uint32_t> expected;
        CollectClusters(f, f.root, s, expected);
        // Three clusters for x, two for y and one each for the tables of S and T. The stream
        // without data adds none, and a cluster shared by two chains would make the set smaller.
        ASSERT_EQ(expected.size(), 3u + 2 + 1 + 1);
        ASSERT_EQ(f.root->Destroy(u"s"), S_OK);
        std::set<uint32_t> freed;
        for (uint32_t c : f.List(1)) freed.insert(c);
        EXPECT_EQ(freed, expected);
        EXPECT_TRUE(node->Reverted());
        EXPECT_TRUE(x.Reverted());
        EXPECT_TRUE(y.Reverted());
        // The revert reaches the nested storage, not just the one named in Destroy.
        EXPECT_EQ(t->Commit(0), STG_E_REVERTED);
        continue;
      }
    }
    ASSERT_EQ(f.root->Commit(0), S_OK);
    ASSERT_TRUE(s->node.expired());
    std::set<uint32_t> expected;
    CollectClusters(f, f.root, s, expected);
    // The walk opened nodes of its own; they must be gone again, or Destroy would find them in
    // memory.
    ASSERT_TRUE(s->node.expired());
    ASSERT_EQ(f.root->Destroy(u"S"), S_OK);
    std::set<uint32_t> freed;
    for (uint32_t c : f.List(1)) freed.insert(c);
    EXPECT_EQ(freed, expected);
    EXPECT_TRUE(f.root->Elements().empty());
    EXPECT_TRUE(f.root->TableChanged());
  }
}

TEST(StorageElementTable, DestroyingAnElementWithoutClustersFreesNothing) {
  CoreFile f;
  f.NewStream(f.root, u"a");
  f.NewStorage(f.root, u"b");
  ASSERT_EQ(f.root->Destroy(u"A"), S_OK);
  ASSERT_EQ(f.root->Destroy(u"b"), S_OK);
  EXPECT_TRUE(f.List(1).empty());
  EXPECT_EQ(f.root->Destroy(u"a"), STG_E_FILENOTFOUND);
}

TEST(StorageElementTable, Rename) {
  struct Case {
    const char16_t* from;
    const char16_t* to;
    HRESULT expected;
  };
  // B clashes with the storage b although a is a stream. A clashes with the element being renamed,
  // so changing just the case is refused.
  const Case cases[] = {
      {u"a", u"c", S_OK},
      {u"a", u"B", STG_E_FILEALREADYEXISTS},  // any element of the new name, either type
      {u"a", u"A", STG_E_FILEALREADYEXISTS},
      {u"z", u"c", STG_E_FILENOTFOUND},
  };
  for (const Case& c : cases) {
    CoreFile f;
    f.NewStream(f.root, u"a");
    f.NewStorage(f.root, u"b");
    // Committing first clears the changed state, so TableChanged afterwards reflects the rename
    // alone.
    ASSERT_EQ(f.root->Commit(0), S_OK);
    EXPECT_EQ(f.root->Rename(c.from, c.to), c.expected) << "to " << (c.to[0] & 0x7F);
    EXPECT_EQ(f.root->TableChanged(), c.expected == S_OK);
    if (c.expected == S_OK) {
      EXPECT_TRUE(f.root->Find(c.to, kTypeStream));
      // Type 0 accepts either type, so the old name must be gone altogether.
      EXPECT_FALSE(f.root->Find(c.from, 0));
    }
  }
}

TEST(StorageElementTable, FindTakesTheTypeAskedForOrTheFirstInTableOrder) {
  CoreFile f;
  auto storage = f.root->Add(u"same", kTypeStorage, 0);
  auto stream = f.root->Add(u"SAME", kTypeStream, 0);
  EXPECT_EQ(f.root->Find(u"Same", kTypeStream), stream);
  EXPECT_EQ(f.root->Find(u"Same", kTypeStorage), storage);
  // The storage was added first, so it wins when no type is asked for.
  EXPECT_EQ(f.root->Find(u"Same", 0), storage);
  EXPECT_EQ(f.root->Find(u"Sam", 0), nullptr);
}

}  // namespace
}  // namespace storage_test
