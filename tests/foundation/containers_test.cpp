// Growable arrays, the sorted and shared arrays and the re-entrancy guard.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/containers.h"

namespace {

// An interface object that counts its references.
struct Counted final : IUnknown {
  // The initial 1 stands for the test's own reference, so one array entry shows as 2. Release only
  // counts down and never deletes, which lets these objects live on the stack.
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) noexcept override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
};

// An owned item that records its deletion.
struct Item {
  // The log is held by pointer and written in the destructor, so it must outlive the item. The
  // tests declare it before the arrays and items that use it.
  explicit Item(int i, std::vector<int>* log) : id(i), deleted(log) {}
  ~Item() { deleted->push_back(id); }
  int id;
  std::vector<int>* deleted;
};

// Returns the capacity after each growth, not after each Add. Null entries are enough, since only
// the count drives the growth.
std::vector<uint32_t> GrowthOf(CArrayVoidP& a, int adds) {
  std::vector<uint32_t> seen;
  for (int i = 0; i < adds; ++i) {
    const uint32_t before = a.Capacity();
    a.Add(nullptr);
    if (a.Capacity() != before) seen.push_back(a.Capacity());
  }
  return seen;
}

TEST(PointerArray, GrowthRules) {
  // The arguments are the initial capacity, the step, whether the array owns its items, and
  // whether it grows in proportion. Half is added each time: 8 + 4 = 12, 12 + 6 = 18, 18 + 9 = 27.
  // The 27 adds fill the last block without a fourth growth.
  CArrayVoidP proportional(8, 8, true, true);
  EXPECT_EQ(GrowthOf(proportional, 27), (std::vector<uint32_t>{12, 18, 27}));
  CArrayVoidP linear(8, 4, true, false);
  EXPECT_EQ(GrowthOf(linear, 20), (std::vector<uint32_t>{12, 16, 20}));
  CArrayVoidP fromZero(0, 4, true, false);  // the compound file's element tables
  EXPECT_EQ(GrowthOf(fromZero, 9), (std::vector<uint32_t>{4, 8, 12}));
  CArrayVoidP one(1, 8, true, true);  // max(step, ...) wins while the array is small
  // The first Add fits in the single slot. The second grows to max(8, 1.5) = 8, the ninth to
  // max(8, 12) = 12.
  EXPECT_EQ(GrowthOf(one, 9), (std::vector<uint32_t>{8, 12}));
  EXPECT_EQ(proportional.Count(), 27u);
}

TEST(PointerArray, RemoveRangeAndIndexOf) {
  std::vector<int> deleted;
  CIArray<Item> items(8, 8, true, true);
  std::vector<Item*> raw;
  for (int i = 0; i < 5; ++i) {
    raw.push_back(new Item(i, &deleted));
    items.Add(raw.back());
  }
  EXPECT_EQ(items.IndexOf(raw[2]), 2u);
  Item outsider(99, &deleted);
  // 0xFFFFFFFF is the answer for "not found", so it cannot serve as an index.
  EXPECT_EQ(items.IndexOf(&outsider), 0xFFFFFFFFu);

  // The range is half open, first included and last excluded: of five items, 3 to 10 becomes 3 to
  // 5 and takes out items 3 and 4.
  EXPECT_TRUE(items.RemoveRange(3, 10, true));  // last clipped to the count
  EXPECT_EQ(items.Count(), 3u);
  EXPECT_EQ(deleted, (std::vector<int>{4, 3}));  // from the last one down
  // With three items left, 5 lies behind the end and 2 to 2 is empty; both return false and leave
  // the array alone.
  EXPECT_FALSE(items.RemoveRange(5, 6, true));
  EXPECT_FALSE(items.RemoveRange(2, 2, true));

  EXPECT_TRUE(items.RemoveRange(0, 1, false));  // without destroy: only taken out
  EXPECT_EQ(items.Count(), 2u);
  EXPECT_EQ(items[0], raw[1]);
  // Taken out without destroy, the item belongs to the test again. Its deletion logs a 0, which
  // the following clear removes.
  delete raw[0];
  deleted.clear();
  // Unlike RemoveRange, this deletes the items but keeps their slots as null, so the indexes of
  // the others stay valid.
  items.DeleteItems(1, 5);
  EXPECT_EQ(deleted, (std::vector<int>{2}));
  EXPECT_EQ(items[1], nullptr);
  EXPECT_EQ(items.Count(), 2u);
  deleted.clear();
  {
    CIArray<Item> owning(8, 8, true, true);
    owning.Add(new Item(7, &deleted));
    owning.Add(nullptr);
    owning.Add(new Item(8, &deleted));
  }
  // The destructor also runs from the last item down and steps over the null between the two.
  EXPECT_EQ(deleted, (std::vector<int>{8, 7}));
  deleted.clear();
}

TEST(PointerArray, NotOwningArraysDeleteNothing) {
  std::vector<int> deleted;
  Item a(1, &deleted), b(2, &deleted);
  {
    // The third argument is false, so even destroy = true must leave the items alone. They are
    // stack objects, and deleting one would be undefined behaviour.
    CIArray<Item> notOwning(8, 8, false, true);
    notOwning.Add(&a);
    notOwning.Add(&b);
    EXPECT_TRUE(notOwning.RemoveRange(0, 1, true));
  }
  EXPECT_TRUE(deleted.empty());

  Counted subject;
  {
    WeakInterfaceArray<IUnknown> weak;
    weak.Add(&subject);
    weak.Add(&subject);
    EXPECT_EQ(weak.IndexOf(&subject), 0u);
    EXPECT_TRUE(weak.RemoveRange(0, 1, true));
  }
  EXPECT_EQ(subject.refs, 1);  // held without references
}

TEST(InterfaceArray, HoldsAReferencePerItem) {
  Counted a, b, c;
  {
    InterfaceArray<IUnknown> arr;
    arr.Add(&a);
    arr.Add(&b);
    arr.Add(nullptr);
    arr.Add(&c);
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(arr.Count(), 4u);

    // The items behind the gap move down by one: the null goes from index 2 to 1 and c from 3 to
    // 2, with no change to c's reference count.
    arr.RemoveAt(1);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(arr.Count(), 3u);
    EXPECT_EQ(arr[1], nullptr);
    EXPECT_EQ(arr[2], &c);

    arr.RemoveAt(2);  // the last item: nothing to move
    EXPECT_EQ(c.refs, 1);
    arr.RemoveAt(7);  // out of range: nothing
    EXPECT_EQ(arr.Count(), 2u);

    arr.Add(&c);
    arr.ReleaseItems(2, 3);  // releases and clears, the count stays
    EXPECT_EQ(c.refs, 1);
    EXPECT_EQ(arr.Count(), 3u);
    EXPECT_EQ(arr[2], nullptr);

    arr.Add(&b);
    // b went in at index 3 and raised its count to 2; destroy = true means Release in this array.
    EXPECT_TRUE(arr.RemoveRange(3, 4, true));
    EXPECT_EQ(b.refs, 1);
  }
  EXPECT_EQ(a.refs, 1);  // the destructor released the rest
}

TEST(ValueArray, GrowthRules) {
  // Starts without a block. The 1st, 9th and 13th Add grow it: 8 from the step, then 12 and 18 by
  // adding half.
  CArrayCtor<int, 1, 1> values(0, 8);
  std::vector<uint32_t> seen;
  for (int i = 0; i < 13; ++i) {
    const uint32_t before = values.Capacity();
    values.Add(i * i);
    if (values.Capacity() != before) seen.push_back(values.Capacity());
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{8, 12, 18}));
  for (int i = 0; i < 13; ++i) EXPECT_EQ(values[i], i * i);

  CArrayCtor<int64_t, 1, 1> full(8, 8);
  for (int i = 0; i < 8; ++i) full.Add(100 + i);
  // Count and capacity are both 8, so this Add must change blocks while its argument lies in the
  // old one. The value has to be taken before that block is given up.
  full.Add(full[0]);  // an element of the array itself, while the array grows
  EXPECT_EQ(full[8], 100);
  full.RemoveAt(0);
  EXPECT_EQ(full[0], 101);
  EXPECT_EQ(full.Count(), 8u);
}

TEST(ValueArray, SetCountAndInitRange) {
  CArrayCtorInit<int, 1, 1> a(0, 8);
  EXPECT_TRUE(a.SetCount(8));
  EXPECT_EQ(a.Capacity(), 16u);  // 8 rounded up a whole step
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(a[i], 0);

  CArrayCtorInit<int, 1, 1> b(8, 8);
  for (int i = 0; i < 7; ++i) b.Add(i + 1);
  // A smaller count is accepted with true but changes nothing; SetCount only ever raises the count
  // here.
  EXPECT_TRUE(b.SetCount(5));  // no shrinking
  EXPECT_EQ(b.Count(), 7u);
  // Adding half to 8 gives 12, too few for 13 elements, while 13 rounded up to the step gives 16.
  // The old elements move along and the new ones are zero.
  EXPECT_TRUE(b.SetCount(13));
  EXPECT_EQ(b.Capacity(), 16u);  // max(12, 16)
  EXPECT_EQ(b[6], 7);
  EXPECT_EQ(b[12], 0);

  CArrayCtorInit<int, 1, 1> c(8, 8);
  c.InitRange(3);
  EXPECT_EQ(c.Count(), 3u);
  EXPECT_EQ(c.Capacity(), 8u);
  c.InitRange(20);  // more than was reserved: grows rather than overruns
  EXPECT_EQ(c.Count(), 20u);
  EXPECT_EQ(c[19], 0);

}

TEST(ValueArray, ElementsThatOwnResourcesAreDestroyedLastFirst) {
  std::vector<int> order;
  struct Entry {
    int id = 0;
    std::vector<int>* log = nullptr;
    ~Entry() {
      if (log) log->push_back(id);
    }
  };
  {
    CArrayCtor<Entry, 1, 1> entries(0, 8);
    // The log stays null while adding, because temporaries and the elements left behind by the
    // growth from 8 to 12 are destroyed too and would otherwise be logged.
    for (int i = 0; i < 10; ++i) entries.Add(Entry{i, nullptr});
    for (uint32_t i = 0; i < entries.Count(); ++i) entries[i].log = &order;
  }
  EXPECT_EQ(order, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(SortedArray, InsertAndFind) {
  ORV::SortedArray s;
  for (uint32_t v : {1u, 5u, 9u}) s.Insert(v);
  s.Insert(5);
  s.Insert(0);
  s.Insert(7);
  s.Insert(100);
  std::vector<uint32_t> got(s.Data(), s.Data() + s.Count());
  EXPECT_EQ(got, (std::vector<uint32_t>{0, 1, 5, 5, 7, 9, 100}));
  EXPECT_EQ(s.Find(5), 2u);  // the first equal element
  EXPECT_EQ(s.Find(100), 6u);
  EXPECT_EQ(s.Find(6), 0xFFFFFFFFu);

  ORV::SortedArray grown(0, 8);
  // Descending values are the hardest order: each one goes to the front and shifts all those
  // before it, also across the growths.
  for (uint32_t v = 40; v > 0; --v) grown.Insert(v);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(grown[i], i + 1);
  // Half of 27 is 13.5, and 40.5 is rounded up to 41.
  EXPECT_EQ(grown.Capacity(), 41u);  // 8, 12, 18, 27, 41 by the Add rule
}

TEST(SharedArray, CopiesShareOneBlock) {
  AssignableArrayInit<int, 1> a;
  EXPECT_EQ(a.Capacity(), 8u);
  EXPECT_EQ(a.Count(), 0u);
  a.InitRange(3);
  a[0] = 10;
  {
    AssignableArrayInit<int, 1> b(a);
    EXPECT_EQ(b.Data(), a.Data());
    EXPECT_EQ(a.Holders(), 2);
    b[1] = 20;
    EXPECT_EQ(a[1], 20);  // one block for both
    AssignableArrayInit<int, 1> c;
    // Assignment drops c's own block and joins a's, giving three holders. When b and c leave the
    // scope, only a remains.
    c = a;
    EXPECT_EQ(a.Holders(), 3);
  }
  EXPECT_EQ(a.Holders(), 1);
  const int* block = a.Data();
  a = a;  // the count is raised before the old block is dropped
  EXPECT_EQ(a.Data(), block);
  EXPECT_EQ(a[0], 10);

  AssignableArrayInit<int, 1> d(a);
  // Growing ends the sharing for d alone: the old values are copied into its new block, and a
  // keeps its block and its count of 3.
  d.InitRange(12);  // beyond the capacity: a larger block of its own
  EXPECT_NE(d.Data(), a.Data());
  EXPECT_EQ(d.Count(), 12u);
  EXPECT_EQ(d[1], 20);
  EXPECT_EQ(a.Count(), 3u);
}

TEST(ReentryGuard, OnlyTheOutermostHolderClears) {
  bool busy = false;
  {
    // The guard sets the flag and is armed only if it found it clear. An inner guard finds it set,
    // stays unarmed and must leave it set when it goes, or the outer section would lose its
    // protection early.
    ORV::ReentryGuard outer(busy);
    EXPECT_TRUE(outer.Armed());
    EXPECT_TRUE(busy);
    {
      ORV::ReentryGuard inner(busy);
      EXPECT_FALSE(inner.Armed());
    }
    EXPECT_TRUE(busy);
  }
  EXPECT_FALSE(busy);

  try {
    // The flag is cleared by the destructor during unwinding; a clearing statement at the end of
    // the block would be skipped by the throw.
    ORV::ReentryGuard guard(busy);
    throw std::runtime_error("leaves by exception");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(busy);
}

// A handler whose own work notifies it again: the work happens once.
struct Handler {
  bool busy = false;
  int work = 0;
  void OnChange() {
    // The test must come before the guard is built, since the guard sets the flag. The nested call
    // returns here, which ends the recursion.
    if (busy) return;
    ORV::ReentryGuard guard(busy);
    ++work;
    OnChange();  // the notification its own update causes
  }
};

TEST(ReentryGuard, AGuardedHandlerThatTriggersItselfWorksOnce) {
  Handler h;
  h.OnChange();
  EXPECT_EQ(h.work, 1);
  EXPECT_FALSE(h.busy);
  h.OnChange();
  EXPECT_EQ(h.work, 2);
}

}  // namespace
