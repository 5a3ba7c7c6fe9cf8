// The per-document coordinator: one per host document, its caches reset by the host's record
// notifications and by range invalidation, and the shared enumerator bodies.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "analysis/coord/bpcoordinator.h"
#include "analysis/coord/bpenum_common.h"
#include "analysis/region/bpregion.h"
#include "tests/analysis/fixture.h"

namespace anatest {
namespace {

using BPEnums::BPCoordinator;
using BPEnums::CacheKind;

// A cache entry that knows whether it holds something.
struct MarkEntry {
  // Set by the tests and cleared only by Reset, so an entry found unfilled after a notification
  // was reset by it.
  bool filled = false;
  void Reset() noexcept { filled = false; }
};
struct MarkCache : BPEnums::PerRecordCache<MarkEntry> {};

// Fills records 0 to n - 1 of all three caches.
void Fill(BPCoordinator& c, LONG n) {
  // Asking for a cache makes it if the coordinator has none yet, and Touch makes room for the
  // record. The three kinds are filled alike so that a test can tell which of them a call reaches.
  for (CacheKind k : {CacheKind::Align, CacheKind::Average, CacheKind::Analysis})
    for (LONG r = 0; r < n; ++r) c.Cache<MarkCache>(k).Touch(r).filled = true;
}
// The filled records of one cache.
std::set<LONG> Filled(BPCoordinator& c, CacheKind k) {
  std::set<LONG> s;
  auto& cache = c.Cache<MarkCache>(k);
  // Runs over every slot, including those the cache added beyond the filled records. Size is the
  // right bound because Find returns null from there on, which the loop body does not check.
  for (LONG r = 0; r < cache.Size(); ++r)
    if (cache.Find(r)->filled) s.insert(r);
  return s;
}
// Both ends are included, unlike the end of a record notification, and a first above last gives
// the empty set.
std::set<LONG> Range(LONG first, LONG last) {
  std::set<LONG> s;
  for (LONG r = first; r <= last; ++r) s.insert(r);
  return s;
}
std::set<LONG> Without(std::set<LONG> s, const std::set<LONG>& gone) {
  for (LONG r : gone) s.erase(r);
  return s;
}

class BPCoordinatorTest : public HostTest {};

TEST_F(BPCoordinatorTest, OnePerDocument) {
  auto* a = MakeDocument({{std::vector<float>(10)}});
  auto* b = MakeDocument({{std::vector<float>(10)}});
  // The pointer is borrowed. After three lookups for this document its count is still 1, so
  // callers must not release it and can rely on it only while the document keeps it.
  BPCoordinator* ca = BPEnums::GetBPCoordinator(Unk(a));
  ASSERT_NE(ca, nullptr);
  // Through another face of the same document: the same coordinator.
  auto data = quellmar::QueryAs<IKymarDataDocument>(Unk(a));
  EXPECT_EQ(BPEnums::GetBPCoordinator(data.get()), ca);
  EXPECT_EQ(BPEnums::GetBPCoordinator(Unk(a)), ca);
  BPCoordinator* cb = BPEnums::GetBPCoordinator(Unk(b));
  ASSERT_NE(cb, nullptr);
  EXPECT_NE(cb, ca);
  // The store keeps it under its key, with the only reference.
  EXPECT_EQ(ca->RefCount(), 1);
  auto store = quellmar::QueryAs<IKymarChildDataStore>(Unk(a));
  Ref<IKymarDataChildData> kept;
  ASSERT_EQ(store->FindChild(0, BPEnums::GetCoordinatorMessageId(), kept.Out()), S_OK);
  // Compares through the same interface, since a cast from the class to one of its bases may
  // change the address.
  EXPECT_EQ(kept.get(), static_cast<IKymarDataChildData*>(ca));
  DWORD id = 0;
  EXPECT_EQ(ca->GetChildId(&id), S_OK);
  EXPECT_EQ(id, BPEnums::GetCoordinatorMessageId());
  EXPECT_NE(id, 0u);
  EXPECT_EQ(id & 0xFFFF, 0u);
  // Its settings start as the defaults.
  EXPECT_EQ(ca->settings.minPeakHeight, 20.0);
  EXPECT_EQ(ca->settings.regionEndSample, 0);
}

TEST_F(BPCoordinatorTest, ObjectsOfAnotherKindUnderTheKeyAreNotTakenForIt) {
  auto* a = MakeDocument({{std::vector<float>(10)}});
  // Someone else's child data under the coordinator's key.
  class Stranger final : public Counted<Stranger, IKymarDataChildData> {
   public:
    // Answers to nothing but IUnknown and the plain child data interface. Its GetChildId returns
    // the coordinator's own id, so neither the key nor the id is enough to recognize a
    // coordinator.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
      *out = nullptr;
      if (iid != IID_IUnknown && iid != iid_of<IKymarDataChildData>::value) return E_NOINTERFACE;
      *out = static_cast<IKymarDataChildData*>(this);
      AddRef();
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChildId(DWORD* id) noexcept override {
      *id = BPEnums::GetCoordinatorMessageId();
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateChild(LPARAM, LPARAM, LPARAM, IUnknown*, IKymarDataChildData**) noexcept override {
      return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG, LONG) noexcept override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM, LONG, LONG) noexcept override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM, DWORD, LONG, LPARAM, LPARAM, LPARAM, LONG, LONG) noexcept override {
      return S_OK;
    }
    void STDMETHODCALLTYPE DestroyChild(LONG) noexcept override {}
  };
  auto* stranger = new Stranger();
  auto store = quellmar::QueryAs<IKymarChildDataStore>(Unk(a));
  store->AddChild(0, stranger);
  stranger->Release();
  BPCoordinator* c = BPEnums::GetBPCoordinator(Unk(a));
  ASSERT_NE(c, nullptr);
  EXPECT_NE(static_cast<void*>(c), static_cast<void*>(stranger));
  // With the stranger still under the key, a second lookup must find the coordinator made by the
  // first. Making a new one each time would lose the caches and settings between calls.
  EXPECT_EQ(BPEnums::GetBPCoordinator(Unk(a)), c);
}

TEST_F(BPCoordinatorTest, RecordNotificationsResetTheCaches) {
  struct Case {
    const char* what;
    int call;  // 5 changed, 6 shifted, 7 changed (one channel)
    LONG first, end;
    std::set<LONG> reset;
    LONG channel = 0;       // of call 7 (the settings read channel 0, and channel 2 as the ECG)
    bool edpFromEcg = true;
  };
  // The end is exclusive, so (3, 5) resets 3 and 4, with two special forms: (0, 0) means record 0,
  // and -1 means up to the last entry. A shift resets from one past the smaller number: (7, 4)
  // from 5 and (2, 6) from 3. For call 7 the channel must be -1, the source, or the ECG while the
  // EDP is found from it.
  const Case cases[] = {
      {"records 3 and 4", 5, 3, 5, {3, 4}},
      {"first 0 end 0: record 0", 5, 0, 0, {0}},
      {"first 3 end 0: nothing", 5, 3, 0, {}},
      {"end -1: from first to the last entry", 5, 12, -1, Range(12, 19)},
      {"the source channel's data changed", 7, 2, 4, {2, 3}, 0},
      {"the ECG channel's data changed", 7, 2, 4, {2, 3}, 2},
      {"a channel not named changed", 7, 2, 4, {2, 3}, -1},
      {"a channel the analysis does not read changed: nothing", 7, 2, 4, {}, 1},
      {"the ECG channel changed, the EDP not found from it: nothing", 7, 2, 4, {}, 2, false},
      {"shifted (7, 4): records 5 onward", 6, 7, 4, Range(5, 19)},
      {"shifted (2, 6): records 3 onward", 6, 2, 6, Range(3, 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made without a document, so no notification but the one under test can touch the caches. A
    // fresh one for each case keeps earlier resets from showing; the AddRef is paired with the
    // Release that ends the loop body.
    auto* coordinator = new BPCoordinator();
    coordinator->AddRef();
    coordinator->settings.sourceChannel = 0;
    coordinator->settings.ecgChannel = 2;
    coordinator->settings.edpFromEcg = c.edpFromEcg;
    Fill(*coordinator, 20);  // the caches now hold 30 entries, 20 of them filled
    if (c.call == 5)
      coordinator->OnRecordsChanged(0, 0, 0, c.first, c.end);
    else if (c.call == 6)
      coordinator->OnRecordsShifted(0, c.first, c.end);
    else
      coordinator->OnRecordsChanged2(0, 0, c.channel, 0, 0, 0, c.first, c.end);
    for (CacheKind k : {CacheKind::Align, CacheKind::Average, CacheKind::Analysis})
      EXPECT_EQ(Filled(*coordinator, k), Without(Range(0, 19), c.reset));
    coordinator->Release();
  }
}

// An entry that tells whether it took its record's end as reached.
struct GrowEntry {
  bool filled = false;
  bool ended = false;
  void Reset() noexcept { filled = ended = false; }
  // Asked when samples are appended to the entry's record. Reset clears ended as well, so an entry
  // dropped once for having reached the end can be kept again after it is refilled.
  bool KeepsAppended() const noexcept { return !ended; }
};
struct GrowCache : BPEnums::PerRecordCache<GrowEntry> {};

// Samples appended to the record being sampled keep its entries, except one that took the end
// as reached, and an entry that cannot say (it is reset, as every change resets); the record's
// end resets as before, and so does a new record's start (its records shifted, then changed).
TEST_F(BPCoordinatorTest, AppendedSamplesKeepTheEntriesOfTheRecordBeingSampled) {
  auto* doc = MakeDocument({{std::vector<float>(10)}});
  BPCoordinator* c = BPEnums::GetBPCoordinator(Unk(doc));
  ASSERT_NE(c, nullptr);
  // Two kinds of entry sit in one coordinator, so a single append shows both outcomes: the Align
  // entries can say that they survive it, the Analysis entries cannot.
  auto& grow = c->Cache<GrowCache>(CacheKind::Align);
  auto& marks = c->Cache<MarkCache>(CacheKind::Analysis);
  auto fill = [&] {
    // Sets only filled and leaves ended alone. The refill before the record's end therefore relies
    // on the previous reset having cleared ended.
    for (LONG r = 0; r < 2; ++r) grow.Touch(r).filled = marks.Touch(r).filled = true;
  };
  const LONG live = doc->BeginOnlineRecord(0.001, {0});
  ASSERT_EQ(live, 1);
  const float block[5] = {1, 2, 3, 4, 5};
  const float* data[1] = {block};
  fill();
  // The change count must rise even when an entry is kept, so a reader comparing counts still
  // learns that the record has grown.
  const std::uint64_t before = c->Changes();
  doc->AppendOnline(data, 5);
  EXPECT_TRUE(grow.Find(live)->filled);
  EXPECT_FALSE(marks.Find(live)->filled) << "an entry that cannot say is reset";
  EXPECT_TRUE(grow.Find(0)->filled && marks.Find(0)->filled) << "another record";
  EXPECT_GT(c->Changes(), before);

  fill();
  grow.Find(live)->ended = true;
  doc->AppendOnline(data, 5);
  EXPECT_FALSE(grow.Find(live)->filled) << "an entry that took the end as reached";

  fill();
  // The entry has ended false here and would survive an append, so its reset shows that the end of
  // a record is treated differently from more samples.
  doc->EndOnlineRecord();
  EXPECT_FALSE(grow.Find(live)->filled) << "the record's end";
  EXPECT_TRUE(grow.Find(0)->filled);

  // A new record: its start resets what its index held; its appends keep.
  grow.Touch(2).filled = true;
  // Entry 2 was filled before any record 2 existed. Starting the record must drop it, or the new
  // record would begin with results that do not belong to it.
  const LONG next = doc->BeginOnlineRecord(0.001, {0});
  ASSERT_EQ(next, 2);
  EXPECT_FALSE(grow.Find(next)->filled) << "the new record's start";
  grow.Find(next)->filled = true;
  doc->AppendOnline(data, 5);
  EXPECT_TRUE(grow.Find(next)->filled);
  doc->EndOnlineRecord();
}

TEST_F(BPCoordinatorTest, InvalidateRangeByFlags) {
  auto* c = new BPCoordinator();
  c->AddRef();
  Fill(*c, 10);
  // The flags are bits: 1 for Align, 2 for Average and 4 for Analysis, so 5 reaches the first and
  // the last. Here the last record is included, which makes (2, 4) three records.
  EXPECT_TRUE(c->InvalidateRange(5, 2, 4));
  EXPECT_EQ(Filled(*c, CacheKind::Align), Without(Range(0, 9), Range(2, 4)));
  EXPECT_EQ(Filled(*c, CacheKind::Average), Range(0, 9)) << "flag 2 not given";
  EXPECT_EQ(Filled(*c, CacheKind::Analysis), Without(Range(0, 9), Range(2, 4)));
  // A last beyond the cache means the last entry; a first beyond it or after last nothing.
  EXPECT_TRUE(c->InvalidateRange(2, 8, 1000));
  EXPECT_EQ(Filled(*c, CacheKind::Average), Range(0, 7));
  // Calls that reset nothing still return true, so the result does not tell whether an entry was
  // dropped.
  EXPECT_TRUE(c->InvalidateRange(7, 30, 40));
  EXPECT_TRUE(c->InvalidateRange(7, 6, 5));
  EXPECT_EQ(Filled(*c, CacheKind::Average), Range(0, 7));
  c->Release();
}

TEST_F(BPCoordinatorTest, ACacheGrowsByTenBeyondTheRecordTouched) {
  MarkCache cache;
  cache.Touch(0);
  EXPECT_EQ(cache.Size(), 10);
  cache.Touch(9);
  EXPECT_EQ(cache.Size(), 10);
  // Record 10 is the first outside the 10 existing entries, so the cache grows to 10 + 10 = 20.
  // Touching record 9 had changed nothing.
  cache.Touch(10);
  EXPECT_EQ(cache.Size(), 20);
  EXPECT_EQ(cache.Find(20), nullptr);
}

TEST_F(BPCoordinatorTest, HostRecordChangesReachTheCoordinator) {
  auto* doc = MakeDocument({{std::vector<float>(10)}, {std::vector<float>(10)}, {std::vector<float>(10)},
                            {std::vector<float>(10)}});
  BPCoordinator* c = BPEnums::GetBPCoordinator(Unk(doc));
  ASSERT_NE(c, nullptr);
  Fill(*c, 4);
  doc->SetSamples(2, 0, std::vector<float>(10, 1.0f));
  // Only the record whose samples were replaced is reset. Removing a record reaches further,
  // because the later records take new numbers and their entries would answer for the wrong ones.
  EXPECT_EQ(Filled(*c, CacheKind::Align), (std::set<LONG>{0, 1, 3}));
  Fill(*c, 4);
  doc->RemoveRecords(1, 1);
  EXPECT_EQ(Filled(*c, CacheKind::Average), (std::set<LONG>{0})) << "everything after the removed record";
}

TEST_F(BPCoordinatorTest, CreateChildMakesAFreshCoordinator) {
  auto* c = new BPCoordinator();
  c->AddRef();
  // Moved off its default so that the child's 20.0 can only come from a fresh start, not from a
  // copy of this coordinator's settings.
  c->settings.minPeakHeight = 5;
  Ref<IKymarDataChildData> child;
  EXPECT_EQ(c->CreateChild(0, 0, 0, nullptr, child.Out()), S_OK);
  ASSERT_TRUE(child);
  auto* made = static_cast<BPCoordinator*>(child.get());
  EXPECT_EQ(made->RefCount(), 1);
  EXPECT_EQ(made->settings.minPeakHeight, 20.0);
  // FindCache only looks and creates nothing, so null proves that the child was made without
  // caches.
  EXPECT_EQ(made->FindCache(CacheKind::Align), nullptr);
  Ref<IUnknown> unk;
  EXPECT_EQ(c->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unk.Out())), S_OK);
  Ref<IUnknown> other;
  // The refused query must also leave the pointer null, since the Ref would otherwise release
  // something it never received.
  EXPECT_EQ(c->QueryInterface(iid_of<IEnumEventEx>::value, reinterpret_cast<void**>(other.Out())), E_NOINTERFACE);
  EXPECT_FALSE(other);
  unk.Reset();
  c->Release();
}

TEST_F(BPCoordinatorTest, ServiceIds) {
  const DWORD calc = BPEnums::GetCalcServiceId();
  EXPECT_NE(calc, 0u);
  EXPECT_EQ(calc & 0xFFFF, 0u);
  EXPECT_EQ(calc, BPEnums::GetCalcServiceId());
  EXPECT_EQ(calc, fw().MakeId(ZEL_CALC_SERVICE_GUID, 0)) << "the host's own id of its calculation service";
  EXPECT_NE(calc, BPEnums::GetCoordinatorMessageId());
}

TEST(BPEnumeratorBodies, Shared) {
  // Starts at a value that is neither expected answer, so a call that wrote nothing would be
  // noticed. The scaling below is preset for the same reason.
  DWORD flags = 7;
  EXPECT_EQ(BPEnums::SharedGetParamFlags(2, &flags), S_OK);
  EXPECT_EQ(flags, 0x40000000u);
  EXPECT_EQ(BPEnums::SharedGetParamFlags(0, &flags), S_OK);
  EXPECT_EQ(flags, 0u);
  CalcScaling s{5, 6, 7.0};
  EXPECT_EQ(BPEnums::SharedGetScaling(&s), S_OK);
  EXPECT_EQ(s.numerator, 1);
  EXPECT_EQ(s.denominator, 1);
  EXPECT_EQ(s.offset, 0.0);
  EXPECT_EQ(BPEnums::SharedGetOutputFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0x20000000u);
}

TEST(BPEnumeratorBodies, NumbersTextReadsBack) {
  // Values are written as short as they can be while still reading back exactly. 2147483647 needs
  // all ten digits, where six would give 2.14748e+09, and whole numbers carry no decimal point.
  const ORV::String t = BPEnums::NumbersText({0, 0, 0, 26123, -1, 0.05, 2147483647, 1e-05});
  EXPECT_STREQ(t.c_str(), L"0 0 0 26123 -1 0.05 2147483647 1e-05");
  double v[8] = {};
  ASSERT_EQ(BPEnums::ReadNumbers(t.Rep(), v, 8), 8);
  EXPECT_EQ(v[3], 26123);
  EXPECT_EQ(v[5], 0.05);
  EXPECT_EQ(v[6], 2147483647);
  EXPECT_EQ(v[7], 1e-05);
  // Reading stops at the first text that is not a number.
  const ORV::String bad(L"  1 2.5 x 4");
  // Leading blanks are skipped, 1 and 2.5 are read, and x ends the reading, so the 4 behind it is
  // not counted. The result is how many values were stored, and a caller must not read beyond it.
  EXPECT_EQ(BPEnums::ReadNumbers(bad.Rep(), v, 8), 2);
  EXPECT_EQ(v[1], 2.5);
}

}  // namespace
}  // namespace anatest
