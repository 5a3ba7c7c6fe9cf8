// The drawer base: its identity, the defaults every drawer starts from, attaching a position map
// and its data accessor, and a live record's start.
#include <gtest/gtest.h>

#include "recording_fixture.h"
#include "tracedraw/comref.h"
#include "tracedraw/drawer.h"
#include "tracedraw_support.h"

namespace {

using namespace KymarDraw;

// A drawer that counts its view changes.
class ViewCountingDrawer final : public DrawerBase {
 public:
  explicit ViewCountingDrawer(LONGLONG key) { ChannelKey = key; }
  HRESULT STDMETHODCALLTYPE GetExtent(LONG, LONG*, LONG*, LONG*, owl::TDC*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Draw(owl::TDC*, LONGLONG, LONGLONG, const RecordPosition&, LONG, const owl::TRect&, LONG,
                                 const TimeTickInfo*, const KymarRecordTiming*) noexcept override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(LONG, IKymarRecordDrawer**) noexcept override { return E_NOTIMPL; }
  // Keeps each mask in order of arrival, so a test can check both how often the base calls back
  // and with what.
  HRESULT STDMETHODCALLTYPE OnViewChanged(DWORD mask) noexcept override {
    masks.push_back(mask);
    return S_OK;
  }
  std::vector<DWORD> masks;
};

using DrawerBaseTest = tracetest::RecordingTest;

// A new drawer counts 0 references; the successful QueryInterface takes the first one, so the
// single Release brings the count back to 0 and d must not be used after it.
TEST_F(DrawerBaseTest, ADrawerAnswersItsOwnInterfaceAndDiesWithItsLastReference) {
  auto* d = new ViewCountingDrawer(MakeChannelKey(0, kChannelOfRecord));
  EXPECT_EQ(d->RefCount(), 0);
  // A non-null start value shows that the refused query itself writes null to the out pointer.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(d->QueryInterface(iid_of<IDragScaleObserver>::value, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(d->QueryInterface(iid_of<IKymarRecordDrawer>::value, &out), S_OK);
  EXPECT_EQ(out, static_cast<IKymarRecordDrawer*>(d));
  EXPECT_EQ(d->Release(), 0u);
}

TEST_F(DrawerBaseTest, TheDefaultsOfEveryDrawer) {
  auto d = ComRef<ViewCountingDrawer>::Share(new ViewCountingDrawer(MakeChannelKey(2, kChannelOfRecord)));
  LONGLONG key = 0;
  EXPECT_EQ(d->GetDrawerKey(&key), S_OK);
  EXPECT_EQ(key, MakeChannelKey(2, kChannelOfRecord)) << "no drawer key: the channel key";
  EXPECT_EQ(d->PaneId, -2);
  EXPECT_EQ(d->OnlineState, -1);
  EXPECT_EQ(d->DataFlags, 0x1000u);
  // The key serves here only as a place to write to; its value is not read again.
  EXPECT_EQ(d->GetValidEnd(0, 0, &key), S_FALSE);
  EXPECT_EQ(d->ReleasePaintCache(), E_NOTIMPL);
  EXPECT_EQ(d->GetStyle(), nullptr);
  ORV::String units;
  EXPECT_EQ(d->GetUnitsAndRange(1, 0, &units, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  // A drawer without a channel asks the accessor nothing.
  auto none = ComRef<ViewCountingDrawer>::Share(new ViewCountingDrawer(MakeChannelKey(-1, kChannelOfRecord)));
  // The map is attached so that S_FALSE comes from the channel of -1 and not from a missing
  // accessor.
  none->AttachPixMap(0, map_.get());
  IUnknown* info = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(none->QueryChannelInfo(0, &info), S_FALSE);
  EXPECT_EQ(info, nullptr);
}

TEST_F(DrawerBaseTest, AttachingAMapGivesTheAccessorAndARecordStartIsALiveView) {
  auto d = ComRef<ViewCountingDrawer>::Share(new ViewCountingDrawer(MakeChannelKey(0, kChannelOfRecord)));
  d->AttachPixMap(0, map_.get());
  ASSERT_NE(d->Accessor(), nullptr);
  IUnknown* info = nullptr;
  ASSERT_EQ(d->QueryChannelInfo(0, &info), S_OK);
  ASSERT_NE(info, nullptr);
  // The channel info comes back with a reference that the caller must release.
  info->Release();
  EXPECT_EQ(d->OnRecordStart(1, 1, 0), S_OK);
  EXPECT_TRUE(d->IsLive);
  EXPECT_TRUE(d->LiveFlag);
  EXPECT_EQ(d->LiveRecord, 1);
  EXPECT_EQ(d->OnlineState, -1) << "the host samples nothing";
  // The whole list is compared: the record start calls back once, and attaching the map before it
  // has added no mask.
  EXPECT_EQ(d->masks, (std::vector<DWORD>{0xFF000000u}));
  // Detaching the map clears the live flags and keeps the accessor.
  IKymarRecordData* accessor = d->Accessor();
  d->AttachPixMap(0, nullptr);
  EXPECT_FALSE(d->IsLive);
  EXPECT_FALSE(d->LiveFlag);
  EXPECT_EQ(d->Accessor(), accessor);
  EXPECT_EQ(d->PixMap(), nullptr);
}

TEST(DrawPrintable, APrintTargetIsKeptUntilPrintingEnds) {
  struct Printable : DrawPrintableBase {} p;
  // Starts at 7, neither of the expected answers 0 and -1, so the first check proves that
  // IsPrinting writes 0 even when it returns S_FALSE.
  SHORT printing = 7;
  EXPECT_EQ(p.IsPrinting(&printing), S_FALSE);
  EXPECT_EQ(printing, 0);
  tracetest::Canvas canvas(2, 2);
  EXPECT_EQ(p.BeginPrint(&canvas.dc()), S_OK);
  EXPECT_EQ(p.IsPrinting(&printing), S_OK);
  EXPECT_EQ(printing, -1);
  // The out pointer is optional: the return value alone tells whether printing is on.
  EXPECT_EQ(p.IsPrinting(nullptr), S_OK);
  EXPECT_EQ(p.EndPrint(), S_OK);
  EXPECT_EQ(p.PrintTarget(), nullptr);
}

}  // namespace
