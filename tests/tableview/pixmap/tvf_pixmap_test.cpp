// The table renderer's position map: its arithmetic over one record of data rows, the slots it
// leaves unimplemented, and its place in the interface's slot order.
#include <gtest/gtest.h>

#include <cstring>

#include "tableview/pixmap/tvf_pixmap.h"

namespace {

// A client that answers the row counts of both grids (header row included).
struct RowInfo final : ITableStoredRowInfo {
  // Less the header row, these counts give records of length 10 for the main grid and 2 for the
  // summary grid.
  int32_t mainRows = 11;
  int32_t summaryRows = 3;
  // Starts at 1 for the fixture's own hold, so any other value shows references taken and not
  // returned.
  LONG refs = 1;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IUnknown || iid == iid_of<ITableStoredRowInfo>::value) {
      *out = static_cast<ITableStoredRowInfo*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  // Just counts and never deletes, because the object is a fixture member or otherwise owned by
  // the test.
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  // The flags argument carries the grid id. Any value other than the summary grid's gets the main
  // count.
  HRESULT STDMETHODCALLTYPE GetRowCount(DWORD flags, int32_t* count) noexcept override {
    *count = flags == TableView::kSummaryGridId ? summaryRows : mainRows;
    return S_OK;
  }
};

// The slot of a virtual member function (Itanium ABI: the vtable offset plus one).
template <typename F>
size_t SlotOf(F f) {
  // The first word of such a member pointer is the byte offset in the vtable plus one. With 8-byte
  // pointers slot 3 is stored as 24 + 1 = 25, and (25 - 1) / 8 gives 3 again. The bytes are copied
  // because a member pointer cannot be cast to an integer.
  uintptr_t bits = 0;
  static_assert(sizeof(f) >= sizeof(bits));
  std::memcpy(&bits, &f, sizeof(bits));
  return (bits - 1) / sizeof(void*);
}

// The map holds one reference on the row info, and the test holds one on the map. TearDown checks
// both, so a test has to return every interface pointer it asks for.
class PixMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(TVF_PixMap::Create(&rows, 1, 1, TableView::kMainGridId, &map), S_OK); }
  void TearDown() override {
    if (map) {
      EXPECT_EQ(map->Release(), 0u);
    }
    // Back at the starting value once the map is gone, which shows that its destruction released
    // the row info.
    EXPECT_EQ(rows.refs, 1);
  }
  RowInfo rows;
  TVF_PixMap* map = nullptr;
};

// Callers reach these methods by vtable position, so adding or moving a method in the middle of
// the interface would silently redirect their calls. Slots 0 to 2 belong to IUnknown, which makes
// 3 the first of its own.
TEST(PixMapSlots, InterfaceSlotsKeepTheirNumbers) {
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::Reset), 3u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::SetGap), 6u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::SetRatio), 8u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::SetDataSource), 11u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::BeginAppend), 13u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::EndAppend), 15u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::GetLiveOrigin), 16u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::GetLength), 18u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::Locate), 21u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::GetRecordExtent), 23u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::LocateSample), 24u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::OnOnlineNotify), 32u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::OnSamplingStop), 34u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::GetChangeFlags), 37u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::ClearChangeFlags), 38u);
  EXPECT_EQ(SlotOf(&IRecordDataPixMap::DeleteThis), 42u);
}

TEST_F(PixMapTest, AnswersItsInterfaceAndHoldsTheRowInfo) {
  EXPECT_EQ(rows.refs, 2);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(map->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  IRecordDataPixMap* face = nullptr;
  ASSERT_EQ(map->QueryInterface(iid_of<IRecordDataPixMap>::value, reinterpret_cast<void**>(&face)), S_OK);
  // Both requests have to give the same address, as COM compares objects by their IUnknown
  // pointer.
  EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(face));
  void* other = &rows;
  EXPECT_EQ(map->QueryInterface(iid_of<ITableStoredRowInfo>::value, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  unknown->Release();
  face->Release();
}

TEST_F(PixMapTest, StartsDirtyWithUnitRatioAndComputesBeforeAnswering) {
  EXPECT_TRUE(map->IsDirty());
  KymarRatio ratio{0, 0};
  EXPECT_EQ(map->GetRatio(&ratio), S_OK);
  EXPECT_EQ(ratio.numerator, 1);
  EXPECT_EQ(ratio.denominator, 1);
  EXPECT_EQ(map->RatioValue(), 1.0);
  LONG count = -1;
  // Asking for the count runs the pending computation first, which is why the map is no longer
  // dirty afterwards.
  EXPECT_EQ(map->GetRecordCount(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_FALSE(map->IsDirty());
}

// Eleven rows of the client (header and ten data rows) lay out as one record of length 10.
TEST_F(PixMapTest, LocatesPositionsInTheRecord) {
  LONGLONG length = -1;
  EXPECT_EQ(map->GetLength(&length), S_OK);
  EXPECT_EQ(length, 10);
  struct Case {
    LONGLONG position;
    HRESULT result;
    LONGLONG offset;
  };
  // The record covers positions 0 to 9, and 10, its length, is the first one outside. S_FALSE is
  // not a failure: record, offset and end are still filled in, and the offset is not clamped to
  // the record.
  const Case cases[] = {{0, S_OK, 0}, {4, S_OK, 4}, {9, S_OK, 9}, {10, S_FALSE, 10}, {-1, S_FALSE, -1}, {25, S_FALSE, 25}};
  for (const Case& c : cases) {
    KymarMapPosition at{-7, -7};
    LONGLONG end = -7;
    EXPECT_EQ(map->Locate(c.position, &at, &end), c.result) << c.position;
    EXPECT_EQ(at.record, 0) << c.position;
    EXPECT_EQ(at.offset, c.offset) << c.position;
    EXPECT_EQ(end, 10) << c.position;
  }
  KymarMapPosition at{};
  // The end is optional, so a null pointer for it has to be accepted.
  EXPECT_EQ(map->Locate(3, &at, nullptr), S_OK);
}

TEST_F(PixMapTest, RecordExtentInsideAndPastTheRecords) {
  LONGLONG from = -1, to = -1;
  EXPECT_EQ(map->GetRecordExtent(0, &from, &to), S_OK);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 10);
  // Record 0 is the only one. For other indexes both outputs are overwritten with the marker
  // value, so the results of the call above cannot be mistaken for an answer.
  for (LONG record : {1, -1}) {
    EXPECT_EQ(map->GetRecordExtent(record, &from, &to), S_FALSE);
    EXPECT_EQ(from, KYMAR_NO_MAP_POSITION);
    EXPECT_EQ(to, KYMAR_NO_MAP_POSITION);
  }
}

TEST_F(PixMapTest, FirstGapLiesBeforeTheRows) {
  // Makes the map clean first, so that the dirty flag below can come from SetGap alone.
  ASSERT_EQ(map->Recompute(), S_OK);
  EXPECT_EQ(map->SetGap(KYMAR_GAP_FIRST, 5), S_OK);
  EXPECT_TRUE(map->IsDirty());
  LONGLONG length = 0;
  map->GetLength(&length);
  EXPECT_EQ(length, 15);
  KymarMapPosition at{};
  LONGLONG end = 0;
  // The gap counts as part of the record that follows it. Position 4 less the gap of 5 is -1, a
  // negative offset in record 0, and the answer is still S_OK. The end is 5 + 10 = 15.
  EXPECT_EQ(map->Locate(4, &at, &end), S_OK);
  EXPECT_EQ(at.offset, -1);
  EXPECT_EQ(end, 15);
  LONGLONG from = 0, to = 0;
  map->GetRecordExtent(0, &from, &to);
  // The extent reports the leading gap as a negative start, while its end is the full length with
  // the gap included.
  EXPECT_EQ(from, -5);
  EXPECT_EQ(to, 15);
}

TEST_F(PixMapTest, GapKindsAndUnknownKinds) {
  EXPECT_EQ(map->SetGap(KYMAR_GAP_BETWEEN, 3), S_OK);
  EXPECT_EQ(map->SetGap(KYMAR_GAP_ALTERNATIVE, 4), S_OK);
  EXPECT_EQ(map->AlternativeGap(), 4);
  EXPECT_EQ(map->SetGap(3, 1), E_INVALIDARG);
  EXPECT_EQ(map->SetGap(-1, 1), E_INVALIDARG);
  // The between gap lies after the only record: it changes neither length nor extent.
  LONGLONG length = 0;
  map->GetLength(&length);
  EXPECT_EQ(length, 10);
}

TEST_F(PixMapTest, LocateSampleInDataAndGap) {
  map->SetGap(KYMAR_GAP_FIRST, 4);
  struct Case {
    LONG mode;
    LONGLONG position;
    LONGLONG offset;
    LONG sample;
  };
  // With one record there is no previous record: the gap always answers sample 0.
  const Case cases[] = {{0, 6, 2, 2}, {0, 4, 0, 0}, {0, 1, -3, 0}, {1, 3, -1, 0}, {2, 0, -4, 0}, {0, 13, 9, 9}};
  for (const Case& c : cases) {
    LONGLONG offset = -99;
    KymarRecordPosition sample{-9, -9};
    map->LocateSample(c.mode, c.position, &offset, &sample);
    EXPECT_EQ(offset, c.offset) << c.position;
    EXPECT_EQ(sample.sample, c.sample) << c.position;
    EXPECT_EQ(sample.record, 0) << c.position;
  }
}

TEST_F(PixMapTest, LengthFollowsTheClientsRowCount) {
  LONGLONG length = 0;
  map->GetLength(&length);
  // The count changes behind the map's back and nothing marks it dirty, so GetLength has to ask
  // the client again to arrive at 31 - 1 = 30.
  rows.mainRows = 31;
  map->GetLength(&length);
  EXPECT_EQ(length, 30);
  rows.mainRows = 0;  // not even a header row: an empty record, never a negative one
  map->GetLength(&length);
  EXPECT_EQ(length, 0);
}

TEST_F(PixMapTest, SummaryGridAsksItsOwnCount) {
  TVF_PixMap* summary = nullptr;
  ASSERT_EQ(TVF_PixMap::Create(&rows, 1, 1, TableView::kSummaryGridId, &summary), S_OK);
  LONGLONG length = 0;
  summary->GetLength(&length);
  EXPECT_EQ(length, 2);
  // This second map has its own reference on the row info, which has to go before TearDown checks
  // the count.
  summary->Release();
}

TEST_F(PixMapTest, LiveOriginWhileAppendingAndAfter) {
  map->SetGap(KYMAR_GAP_FIRST, 2);
  map->SetGap(KYMAR_GAP_BETWEEN, 3);
  LONGLONG origin = 0;
  EXPECT_EQ(map->GetLiveOrigin(0, &origin), S_FALSE);
  // With no append running, the origin lies behind everything: ten rows, the first gap of 2 and
  // the between gap of 3 make 15. During an append it is 2, the place right after the first gap.
  // The result code tells the two cases apart.
  EXPECT_EQ(origin, 0 + 10 + 2 + 3);
  EXPECT_EQ(map->BeginAppend(0, 0, 0.0, nullptr, 0, 0, VARIANT_FALSE), S_OK);
  EXPECT_TRUE(map->IsAppending());
  EXPECT_FALSE(map->IsDirty());
  EXPECT_EQ(map->GetLiveOrigin(0, &origin), S_OK);
  EXPECT_EQ(origin, 2);
  EXPECT_EQ(map->EndAppend(0, 0, 0), S_OK);
  EXPECT_FALSE(map->IsAppending());
  EXPECT_EQ(map->GetLiveOrigin(0, &origin), S_FALSE);
}

TEST_F(PixMapTest, RatioIsKeptAndMarksDirty) {
  map->Recompute();
  const KymarRatio ratio{3, 4};
  EXPECT_EQ(map->SetRatio(&ratio), S_OK);
  EXPECT_TRUE(map->IsDirty());
  // 3/4 has an exact binary form, so comparing the doubles for equality is sound here.
  EXPECT_EQ(map->RatioValue(), 0.75);
  KymarRatio back{};
  map->GetRatio(&back);
  EXPECT_EQ(back.numerator, 3);
  EXPECT_EQ(back.denominator, 4);
  EXPECT_EQ(map->SetRatio(nullptr), E_POINTER);
}

TEST_F(PixMapTest, ResetKeepsModeAndMarksDirty) {
  // Clears the dirty flag, so that Reset is what sets it again.
  map->Recompute();
  EXPECT_EQ(map->Reset(7), S_OK);
  EXPECT_EQ(map->Mode(), 7);
  EXPECT_TRUE(map->IsDirty());
}

TEST_F(PixMapTest, UnimplementedSlots) {
  using Slot = HRESULT (TVF_PixMap::*)() noexcept;
  // Slots 4 and 10 mark the map dirty although they are not implemented; 11 likewise.
  for (Slot slot : {static_cast<Slot>(&TVF_PixMap::Reserved_04), static_cast<Slot>(&TVF_PixMap::Reserved_10)}) {
    // Needed on each pass, since the previous slot left the map dirty and would hide a slot that
    // does not mark it.
    map->Recompute();
    EXPECT_EQ((map->*slot)(), E_NOTIMPL);
    EXPECT_TRUE(map->IsDirty());
  }
  map->Recompute();
  EXPECT_EQ(map->SetDataSource(KYMAR_PIXMAP_SOURCE_RECORD, nullptr), E_NOTIMPL);
  EXPECT_TRUE(map->IsDirty());
  map->Recompute();
  // One Recompute before the loop is enough: these slots leave the flag alone, and one that set it
  // would fail the check below.
  for (Slot slot : {static_cast<Slot>(&TVF_PixMap::Reserved_05), static_cast<Slot>(&TVF_PixMap::Reserved_07),
                    static_cast<Slot>(&TVF_PixMap::Reserved_29), static_cast<Slot>(&TVF_PixMap::Reserved_36),
                    static_cast<Slot>(&TVF_PixMap::Reserved_41)}) {
    EXPECT_EQ((map->*slot)(), E_NOTIMPL);
    EXPECT_FALSE(map->IsDirty());
  }
  DWORD flags = 0;
  EXPECT_EQ(map->GetChangeFlags(&flags), E_NOTIMPL);
  EXPECT_EQ(map->ClearChangeFlags(0, 0, 1), E_NOTIMPL);
  LONGLONG out = 0;
  EXPECT_EQ(map->AppendData(0, 5, &out), E_NOTIMPL);
  // The notifications answer S_OK although they take no action, unlike the unimplemented calls
  // above, so a sender sees no error.
  EXPECT_EQ(map->OnOnlineNotify(0, 0, 0), S_OK);
  EXPECT_EQ(map->OnSamplingStart(0, 0, 0), S_OK);
  EXPECT_EQ(map->OnSamplingStop(0, 0, 0), S_OK);
}

TEST(PixMapCreate, WithoutRowInfoTheRecordIsEmpty) {
  TVF_PixMap* map = nullptr;
  // A null row info is accepted and counts as no rows. Position 0 is then already at the end of an
  // empty record, hence S_FALSE from Locate.
  ASSERT_EQ(TVF_PixMap::Create(nullptr, 1, 1, TableView::kMainGridId, &map), S_OK);
  LONGLONG length = -1;
  map->GetLength(&length);
  EXPECT_EQ(length, 0);
  KymarMapPosition at{};
  EXPECT_EQ(map->Locate(0, &at, nullptr), S_FALSE);
  // There is no fixture here to release the map, so the test does it itself.
  map->Release();
  EXPECT_EQ(TVF_PixMap::Create(nullptr, 1, 1, 8, nullptr), E_POINTER);
}

}  // namespace
