// The channel lane: the SI prefix table, units shown on the host's axes with their prefix, the
// units refresh over the records of a host recording, the data range for automatic scaling,
// scaling changes from the strips, the axis bands of the layout, copies and stored state.
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "foundation/binstream/binstream.h"
#include "foundation/xorv.h"
#include "framework/services/msgid.h"
#include "graph/axis/axis_service.h"
#include "recording_fixture.h"
#include "tracedraw/channel_pane.h"
#include "tracedraw/comref.h"
#include "tracedraw/trace_drawer.h"
#include "tracedraw_support.h"

using namespace KymarDraw;

namespace {

// The data pane's side of a lane, with what it was asked kept.
class LaneHostStandIn final : public ChannelPaneHost {
 public:
  // Lock adds one and Unlock takes one away, so locks is 0 again once the calls pair up. The
  // scaling test reads it to show that the lane left no lock held.
  void Lock() override { ++locks; }
  void Unlock() override { --locks; }
  // Just the switch is kept; the two positions that come with it are dropped. The drag test reads
  // it as "a drag is running".
  void SetOptionFlag(bool on, LONGLONG, LONGLONG) override { dragging = on; }
  void NotifyLaneEvent(LONG lane, LONG strip, LONGLONG, IUnknown*) override { events.push_back({lane, strip}); }
  // Both ends are written even when visibleResult is a failure, so a lane that looked at the
  // values instead of the result would go on with a plausible range.
  HRESULT GetVisibleRange(LONGLONG* left, LONGLONG* right) override {
    *left = visible[0];
    *right = visible[1];
    return visibleResult;
  }
  LONG LaneChannel(LONG) override { return 0; }
  // The request is recorded before the answer is given, so listened also grows when listener is
  // false.
  bool AutoScaleToListener(LONG channel, LONG strip) override {
    listened.push_back({channel, strip});
    return listener;
  }
  // Keeps the sub-identifier alone, in call order. The GUID and the payload are dropped, so tests
  // can compare the order of notices but not their contents.
  void Notify(const GUID&, WORD sub, const void*, size_t) override { notified.push_back(sub); }
  void NotifyScalingChanged(LONG lane) override { scalingNotices.push_back(lane); }
  void AxisTextChanged(LONG lane) override { axisTextNotices.push_back(lane); }
  IUnknown* LaneMessageTarget(LONG, LONG, LONG) override { return nullptr; }
  DWORD ViewState() override { return 0; }

  int locks = 0;
  bool dragging = false;
  bool listener = true;
  // A position holds the record in its upper 32 bits and the sample in the lower 32. These
  // defaults therefore span samples 0 to 6 of record 0.
  LONGLONG visible[2] = {0, 6};
  HRESULT visibleResult = S_OK;
  // Pairs of lane and strip in events, but of channel and strip in listened.
  std::vector<std::pair<LONG, LONG>> events, listened;
  std::vector<DWORD> notified;
  std::vector<LONG> scalingNotices;
  std::vector<LONG> axisTextNotices;
};

// A drawer with fixed units and an optional extremes answer.
class UnitsDrawer final : public DrawerBase {
 public:
  UnitsDrawer(const wchar_t* units, bool valid) : units_(units), valid_(valid) {}
  HRESULT STDMETHODCALLTYPE GetExtent(LONG, LONG* f, LONG* l, LONG* r, owl::TDC*) noexcept override {
    *f = *l = *r = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Draw(owl::TDC*, LONGLONG, LONGLONG, const RecordPosition&, LONG, const owl::TRect&, LONG,
                                 const TimeTickInfo*, const KymarRecordTiming*) noexcept override {
    return S_OK;
  }
  // Clears the out pointer before failing, so a caller that tries to copy this drawer is not left
  // with a stale one.
  HRESULT STDMETHODCALLTYPE Clone(LONG, IKymarRecordDrawer** out) noexcept override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  // The text, the range and S_OK come back even when the drawer was built with valid false. The
  // flag, -1 for true in the VARIANT_BOOL manner, is then the one sign that the units must not be
  // used.
  HRESULT STDMETHODCALLTYPE GetUnitsAndRange(LONG, LONG record, ORV::String* units, SHORT* valid,
                                             KymarValueRange* range, KymarValueRange*, double*) noexcept override {
    unitsRecords.push_back(record);
    *units = units_.c_str();
    *valid = valid_ ? -1 : 0;
    *range = {10, -10};
    return S_OK;
  }
  // The pair is stored before the side is judged, so a declined call leaves an entry too. Tests
  // have to count the S_FALSE calls when they index scalings.
  HRESULT STDMETHODCALLTYPE SetScaling(LONG side, LONG, const ZELTransformPair* pair, IUnknown*) noexcept override {
    scalings.push_back(*pair);
    return side == 1 ? S_OK : S_FALSE;
  }
  std::vector<ZELTransformPair> scalings;
  std::vector<LONG> unitsRecords;  // the records GetUnitsAndRange was asked for

 private:
  std::wstring units_;
  bool valid_;
};

// Reads an axis's units text and, on request, its conversion. The pair starts as {0, 0}, so an
// axis that wrote nothing shows up as Scale 0 and cannot pass for the factor 1. The string from
// GetUnits is attached rather than copied, which leaves its release to the local String.
std::wstring UnitsOf(IGraphAxis* axis, ZELTransformPair* conversion = nullptr) {
  ZELTransformPair c{0, 0};
  IORVString* text = nullptr;
  axis->GetUnits(&c, &text);
  ORV::String s;
  if (text) s.Attach(text);
  if (conversion) *conversion = c;
  return s.c_str();
}

class ChannelPaneTest : public tracetest::RecordingTest {
 protected:
  void SetUp() override {
    // An ASSERT leaves only the function it stands in. Without this wrapper a failed base set-up
    // would carry on here and use a map that was never made.
    ASSERT_NO_FATAL_FAILURE(RecordingTest::SetUp());
    pane_.caching = false;
    pane_.map = map_.get();
    lane_ = ComRef<ChannelPane>::Share(new ChannelPane(0, &pane_, &host_side_, kLaneLeftAxis, 12080, 0));
    axis_ = MakeAxis();
    ASSERT_TRUE(axis_);
    lane_->SetAxes(axis_.get(), nullptr);
    // The plot is 200 by 100 pixels, moved right by 40 to leave room for the left axis band of 40.
    // The right band has no width.
    lane_->SetLayout(0, {40, 0}, owl::TRect(0, 0, 200, 100), 40, 0, 1);
  }
  // The lane and the axis go first, while the host whose service made the axis still runs.
  // GoogleTest calls TearDown after a failed SetUp as well, so either reference may be empty here.
  void TearDown() override {
    lane_.Reset();
    axis_.Reset();
    RecordingTest::TearDown();
  }

  // A windowless axis of this test's host, asked of the host itself (the framework's cached
  // service pointers belong to the first host of the process; every test here starts its own).
  ComRef<IGraphAxis> MakeAxis() {
    ComRef<IGraphAxisService> service;
    host_.framework().GetService(MsgIdClass<ZEL_AXIS_SERVICE_GUID, ZEL_AXIS_SERVICE_SUBID>::Id(),
                                 iid_of<IGraphAxisService>::value, reinterpret_cast<void**>(service.Out()));
    ComRef<IUnknown> object;
    // When the service was not found, object stays empty and no axis comes back; SetUp catches
    // that with its assertion on axis_.
    if (service) service->CreateAxis(0, 0, MGraph1::kYAxisKind, object.Out());
    return QueryFace<IGraphAxis>(object.get());
  }

  tracetest::PaneStandIn pane_;
  LaneHostStandIn host_side_;
  ComRef<ChannelPane> lane_;
  ComRef<IGraphAxis> axis_;
};

}  // namespace

// From index 2 to 14 the factor is 10 to the power 3 * (8 - index), so index 7 gives 1e3 and index
// 9 gives 1e-3. It turns a base value into the prefixed unit: 0.005 V * 1e3 is 5 mV, and 2000 V *
// 1e-3 is 2 kV. Indices 0, 1 and 8 and those outside the table have no character and the factor 1.
TEST(ChannelPanePrefix, TableAndPrepending) {
  struct Case {
    LONG index;
    WCHAR character;
    double factor;
  } cases[] = {{0, 0, 1.0},      {1, 0, 1.0},      {2, L'a', 1e18},  {3, L'f', 1e15},  {4, L'p', 1e12},
               {5, L'n', 1e9},   {6, L'\u00B5', 1e6}, {7, L'm', 1e3}, {8, 0, 1.0},      {9, L'k', 1e-3},
               {10, L'M', 1e-6}, {11, L'G', 1e-9}, {12, L'T', 1e-12}, {13, L'P', 1e-15}, {14, L'E', 1e-18},
               {15, 0, 1.0},     {-1, 0, 1.0}};
  for (const Case& c : cases) {
    const UnitPrefix p = PrefixOf(c.index);
    EXPECT_EQ(p.Character, c.character) << c.index;
    // Compared exactly, so the table has to hold the literals; factors built up by repeated
    // multiplication could miss by a rounding error.
    EXPECT_EQ(p.Factor, c.factor) << c.index;
    // An index outside the table comes back unchanged, not clamped: -1 stays -1.
    EXPECT_EQ(p.Index, c.index);
    // A zero character has to add nothing. Prepending it would put a NUL in front of the units,
    // and the text would read as empty.
    const std::wstring expected = c.character ? std::wstring(1, c.character) + L"V" : L"V";
    EXPECT_EQ(std::wstring(PrependUnitPrefix(p, L"V").c_str()), expected) << c.index;
  }
}

TEST_F(ChannelPaneTest, UnitPrefixMakesVoltsMillivolts) {
  const ZELTransformPair none{1.0, 0.0};
  // The base units are put on the axis with the identity conversion, so the scales read below come
  // from the prefix alone.
  axis_->SetUnits(&none, ORV::String(L"V").Rep());
  ASSERT_EQ(lane_->SetUnitPrefix(7), S_OK);
  ZELTransformPair conversion{};
  EXPECT_EQ(UnitsOf(axis_.get(), &conversion), L"mV");
  // 1 V is shown as 1000 mV, hence the factor 1000 and not 0.001.
  EXPECT_EQ(conversion.Scale, 1000.0);
  EXPECT_EQ(conversion.Offset, 0.0);
  EXPECT_EQ(lane_->LeftPrefix.Character, L'm');
  EXPECT_FALSE(pane_.invalidated.empty());
  // Another prefix replaces this one; index 0 shows the base units with the factor 1.
  ASSERT_EQ(lane_->SetUnitPrefix(6), S_OK);
  EXPECT_EQ(UnitsOf(axis_.get(), &conversion), L"\u00B5V");
  EXPECT_EQ(conversion.Scale, 1e6);
  ASSERT_EQ(lane_->SetUnitPrefix(0), S_OK);
  EXPECT_EQ(UnitsOf(axis_.get(), &conversion), L"V");
  EXPECT_EQ(conversion.Scale, 1.0);
}

// An axis without units shows none after a prefix is set (before, a placeholder text stood in
// for them and was shown).
TEST_F(ChannelPaneTest, AxisWithoutUnitsStaysWithoutUnits) {
  ASSERT_EQ(lane_->SetUnitPrefix(7), S_OK);
  ZELTransformPair conversion{};
  EXPECT_EQ(UnitsOf(axis_.get(), &conversion), L"");
  // The factor still reaches the axis, although there is no text to put the prefix on.
  EXPECT_EQ(conversion.Scale, 1000.0);
}

TEST_F(ChannelPaneTest, RefreshTitleFindsTheUnitsOfTheVisibleRecords) {
  auto trace = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
  trace->AttachPixMap(0, map_.get());
  ASSERT_EQ(lane_->AddDrawer(0, trace.get(), 255), S_OK);

  // No data: nothing found, both flags clear.
  EXPECT_EQ(lane_->RefreshTitle(kNoRecord, kNoRecord), kNoRecord);
  EXPECT_FALSE(lane_->LeftUnitsFound);
  EXPECT_FALSE(lane_->RightUnitsFound);

  // The result is the record that gave the units, here the first of the two asked for.
  EXPECT_EQ(lane_->RefreshTitle(0, 1), 0);
  EXPECT_TRUE(lane_->LeftUnitsFound);
  EXPECT_FALSE(lane_->RightUnitsFound);
  EXPECT_EQ(UnitsOf(axis_.get()), L"mmHg");
  EXPECT_EQ(lane_->LeftChannelKey, MakeChannelKey(0, kChannelOfRecord));
  // The list has not been cleared since the fixture was built, so it covers AddDrawer and both
  // refreshes above.
  EXPECT_EQ(host_side_.notified, (std::vector<DWORD>{1, 2, 1, 2})) << "two notices per refresh that gave units";

  // With a prefix the refresh shows it, and a later prefix change replaces it.
  lane_->LeftPrefix = PrefixOf(9);
  // Writing LeftPrefix directly leaves the axis text to the next refresh, unlike SetUnitPrefix,
  // which changes the axis itself.
  lane_->RefreshTitle(0, 1);
  EXPECT_EQ(UnitsOf(axis_.get()), L"kmmHg");
  lane_->SetUnitPrefix(7);
  // The base units begin with an m of their own. Going from "kmmHg" to "mmmHg" takes off just the
  // k and then adds the milli sign to the whole of "mmHg".
  EXPECT_EQ(UnitsOf(axis_.get()), L"mmmHg");
}

TEST_F(ChannelPaneTest, SingleSpaceUnitsGetNoPrefix) {
  auto blank = ComRef<UnitsDrawer>::Share(new UnitsDrawer(L" ", true));
  lane_->AddDrawer(0, blank.get(), 255);
  lane_->LeftPrefix = PrefixOf(7);
  EXPECT_EQ(lane_->RefreshTitle(0, 0), 0);
  // A lone space comes through as it is, with no "m" in front, even though LeftPrefix is set.
  EXPECT_EQ(UnitsOf(axis_.get()), L" ");
  // Units a drawer gives without marking them valid are not found.
  auto lane = ComRef<ChannelPane>::Share(new ChannelPane(1, &pane_, &host_side_, kLaneLeftAxis, 12080, 0));
  // This drawer answers S_OK with the text "V" for each record it is asked about, so the cleared
  // valid flag has to be what makes the lane pass over records 0 to 3.
  auto invalid = ComRef<UnitsDrawer>::Share(new UnitsDrawer(L"V", false));
  lane->AddDrawer(0, invalid.get(), 255);
  EXPECT_EQ(lane->RefreshTitle(0, 3), kNoRecord);
  EXPECT_FALSE(lane->LeftUnitsFound);
}

TEST_F(ChannelPaneTest, DataRangeForAutomaticScaling) {
  double range[2] = {0, 0};
  // 5 is neither -1 nor 0, the two values the lane may give, so a flag left unwritten would fail
  // the check.
  VARIANT_BOOL identity = 5;
  EXPECT_EQ(lane_->GetAutoScaleRange(1, range, &identity), S_FALSE);
  // The upper bound comes first and the lower second. With no drawer the widest possible range is
  // returned, together with S_FALSE and the identity flag set.
  EXPECT_EQ(range[0], DBL_MAX);
  EXPECT_EQ(range[1], -DBL_MAX);
  EXPECT_EQ(identity, -1);

  auto trace = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
  trace->AttachPixMap(0, map_.get());
  lane_->AddDrawer(0, trace.get(), 255);
  host_side_.visible[0] = 0;
  host_side_.visible[1] = 6;
  EXPECT_EQ(lane_->GetAutoScaleRange(1, range, &identity), S_OK);
  // The visible range covers all six samples of record 0, so the extremes are 8 and 0, again with
  // the greater first.
  EXPECT_EQ(range[0], 8.0);  // pressure {0, 4, 2, 8, 6, 1}
  EXPECT_EQ(range[1], 0.0);
  // The right side has no drawer.
  EXPECT_EQ(lane_->GetAutoScaleRange(2, range, nullptr), S_FALSE);
  // A failing visible range is reported.
  host_side_.visibleResult = E_UNEXPECTED;
  EXPECT_EQ(lane_->GetAutoScaleRange(1, range, &identity), E_UNEXPECTED);
}

TEST_F(ChannelPaneTest, AutomaticScalingAsksTheUnitsOfTheRecordAtTheLeftEdge) {
  auto drawer = ComRef<UnitsDrawer>::Share(new UnitsDrawer(L"V", true));
  lane_->AddDrawer(0, drawer.get(), 255);
  for (LONG record : {0, 1, 3}) {
    // Adding the drawer or the previous round may have left entries; the comparison below wants
    // this round's alone.
    drawer->unitsRecords.clear();
    // For record 3 this is 0x0000000300000002. The right edge lies in record 4, so a lane that
    // took the units from the wrong edge, or forgot to shift out the sample, would ask for another
    // record.
    host_side_.visible[0] = (static_cast<LONGLONG>(record) << 32) | 2;  // sample 2 of the record
    host_side_.visible[1] = (static_cast<LONGLONG>(record + 1) << 32) | 1;
    double range[2] = {0, 0};
    VARIANT_BOOL identity = 5;
    lane_->GetAutoScaleRange(1, range, &identity);
    // An exact list, so the units are asked for once per range and for no neighbouring record.
    EXPECT_EQ(drawer->unitsRecords, (std::vector<LONG>{record}));
    EXPECT_EQ(identity, 0) << "the drawer's conversion {10, -10} is not the identity";
  }
}

TEST_F(ChannelPaneTest, ScalingFromAStripRedrawsOnlyWhenADrawerTakesIt) {
  auto drawer = ComRef<UnitsDrawer>::Share(new UnitsDrawer(L"V", true));
  lane_->AddDrawer(0, drawer.get(), 255);
  // Setting up the lane may leave its layers dirty. Clearing the bit on each makes the checks
  // below show what the scaling change alone does.
  for (int i = 0; i < kLayerCount; ++i) lane_->Layer(i).Flags &= ~kLayerDirty;
  pane_.invalidated.clear();
  const ZELTransformPair pair{2.0, 3.0};
  // A declined scaling is not an error: the lane still returns S_OK, but marks nothing and
  // repaints nothing.
  EXPECT_EQ(lane_->OnScalingChanged(2, 0, &pair), S_OK);  // the drawer declines side 2
  EXPECT_TRUE(pane_.invalidated.empty());
  EXPECT_FALSE(lane_->Layer(0).Flags & kLayerDirty);
  EXPECT_EQ(lane_->OnScalingChanged(1, 0, &pair), S_OK);
  // Entry 0 is the pair from the declined call on side 2, entry 1 the one that was taken.
  ASSERT_EQ(drawer->scalings.size(), 2u);
  EXPECT_EQ(drawer->scalings[1].Scale, 2.0);
  // One repaint request for the whole change, not one for each layer.
  EXPECT_EQ(pane_.invalidated.size(), 1u);
  for (int i = 0; i < kLayerCount; ++i) {
    EXPECT_TRUE(lane_->Layer(i).Flags & kLayerDirty) << i;
    // A new scale moves the whole curve, so the dirty area is the full cache and not a strip of
    // it.
    EXPECT_EQ(lane_->Layer(i).DirtyRect, lane_->CacheRect()) << i;
  }
  EXPECT_EQ(host_side_.locks, 0) << "the lock is left";
  // The zeros are lane numbers. The host is told of both calls, including the one that the drawer
  // declined.
  EXPECT_EQ(host_side_.scalingNotices, (std::vector<LONG>{0, 0}));
}

TEST_F(ChannelPaneTest, DragsAndAutomaticScaling) {
  lane_->OnBeginDrag(1);
  EXPECT_TRUE(host_side_.dragging);
  lane_->OnEndDrag(1, 7, 8);
  EXPECT_FALSE(host_side_.dragging);
  // Only the end of the drag is reported, as lane 0 and strip 1; the beginning just sets the flag.
  EXPECT_EQ(host_side_.events, (std::vector<std::pair<LONG, LONG>>{{0, 1}}));
  // Without strips the request is passed on but nothing scales.
  EXPECT_EQ(lane_->OnAutoScale(1), E_FAIL);
  EXPECT_EQ(lane_->OnAutoScale(3), E_FAIL);
  // The host was asked both times, although each call ended in E_FAIL for want of a strip.
  EXPECT_EQ(host_side_.listened.size(), 2u);
  host_side_.listener = false;
  lane_->OnAutoScale(1);
  // The two earlier calls had a listener and added nothing here, so the single entry belongs to
  // the last call.
  EXPECT_EQ(host_side_.notified, (std::vector<DWORD>{47})) << "a framework notice without a listener";
}

TEST_F(ChannelPaneTest, AxisBandsBesideThePlot) {
  lane_->SetLayout(0, {40, 10}, owl::TRect(0, 5, 200, 105), 40, 30, 1);
  // The vertical range is the plot's 5 to 105 moved down by the origin's 10. The band is 40 wide
  // and ends at the origin's x of 40.
  EXPECT_EQ(lane_->LeftBand(), owl::TRect(0, 15, 40, 115));
  // The plot ends at 40 + 200 = 240; the band starts two pixels further on, at 242, and is 30
  // wide.
  EXPECT_EQ(lane_->RightBand(), owl::TRect(242, 15, 272, 115));
  auto tall = ComRef<ChannelPane>::Share(new ChannelPane(1, &pane_, &host_side_, kLaneLeftAxis, 12080 | kAxisStyleTall, 0));
  tall->SetLayout(0, {40, 10}, owl::TRect(0, 5, 200, 105), 40, 30, 1);
  // The tall style adds two pixels at each end: 15 becomes 13 and 115 becomes 117.
  EXPECT_EQ(tall->LeftBand(), owl::TRect(0, 13, 40, 117));
}

TEST_F(ChannelPaneTest, CopyHasAxesButNoStrips) {
  ChannelPane* copy = nullptr;
  ASSERT_EQ(lane_->Clone(&copy), S_OK);
  // Clone hands its reference to the caller. Adopt takes it over without counting again, so the
  // copy is released when held goes.
  ComRef<ChannelPane> held = ComRef<ChannelPane>::Adopt(copy);
  EXPECT_EQ(copy->LeftAxis(), axis_.get()) << "no strip to clone: the same axis";
  // A non-null marker that is never dereferenced. It proves that GetLeftStrip writes null itself
  // and does not merely leave the pointer alone.
  IUnknown* strip = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(copy->GetLeftStrip(&strip), S_OK);
  EXPECT_EQ(strip, nullptr);
  // The copy is not tied to the original's host, so it cannot send notices there.
  EXPECT_EQ(copy->Host(), nullptr);
  EXPECT_EQ(copy->LaneFlags, lane_->LaneFlags);
}

TEST(ChannelPaneState, VersionsUpToThreeLoad) {
  // Loads the bytes into a throwaway lane without owner, host or axes, so loading has to work
  // before a lane is attached to anything.
  auto load = [](const std::vector<uint8_t>& bytes) {
    std::stringbuf buffer(std::string(bytes.begin(), bytes.end()));
    ORV::BinIStream in(&buffer);
    ChannelPane lane(0, nullptr, nullptr, 0, 0, 0);
    lane.LoadState(in);
  };
  // The version is stored with the low byte first: 3 becomes 03 00 00 00.
  auto word = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  // For versions 3 and 1 the version word is enough; no byte has to follow it.
  EXPECT_NO_THROW(load(word(3)));
  EXPECT_NO_THROW(load(word(1)));
  // Version 2: two optional ranges, a flag byte and, when set, two doubles.
  std::vector<uint8_t> v2 = word(2);
  // The first range is present, with 16 zero bytes for its doubles, and the second is absent. That
  // makes 4 + 1 + 16 + 1 = 22 bytes.
  v2.push_back(1);
  v2.insert(v2.end(), 16, 0);
  v2.push_back(0);
  EXPECT_NO_THROW(load(v2));
  // A range cut short fails.
  std::vector<uint8_t> shortRange = word(2);
  // The flag promises 16 bytes but 8 follow, so the stream ends inside the range.
  shortRange.push_back(1);
  shortRange.insert(shortRange.end(), 8, 0);
  EXPECT_THROW(load(shortRange), XORV);
  try {
    load(word(4));
    // Without this the test would pass silently if version 4 were accepted, since the catch block
    // would simply not run.
    ADD_FAILURE() << "version 4 loaded";
  } catch (const XORV& e) {
    EXPECT_EQ(e.Code(), static_cast<HRESULT>(0xA0048205u));
  }
  std::stringbuf buffer;
  {
    // The inner block ends the stream before the buffer is read, so nothing it might still hold
    // back is missed.
    ORV::BinOStream out(&buffer);
    ChannelPane(0, nullptr, nullptr, 0, 0, 0).SaveState(out);
  }
  // Saving writes version 3 and nothing more. The explicit length is needed because the string
  // would otherwise stop at the first zero byte.
  EXPECT_EQ(buffer.str(), std::string("\x03\0\0\0", 4));
}

// A lane of a real recording with its left axis (units from the lane's refresh) and the time
// scale under it, at 96 and 144 DPI (PRESSORA_TRACE_CAPTURES keeps the pictures).
#include <filesystem>

#include "import/import.h"
#include "support/test_env.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/graticule.h"
#include "tracedraw/time_scale.h"

namespace {

// The display DPI outlives a single test, so it is put back to 96 here and not at the end of the
// test body, which a failed assertion would skip.
class LaneAndScalePicture : public testsupport::HostTest {
 protected:
  void TearDown() override {
    pl::SetDisplayDpi(96, 96);
    HostTest::TearDown();
  }
};

}  // namespace

TEST_F(LaneAndScalePicture, PressureLaneWithItsAxisOverTheTimeScale) {
  REQUIRE_RECORDINGS();
  namespace imp = quellmar::import;
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    // Multiplying before dividing keeps the integer arithmetic exact: at 144 DPI the sizes become
    // 66, 600 and 180. With 144 / 96 taken first they would not grow at all.
    const int axisWidth = 44 * dpi / 96, w = 400 * dpi / 96, h = 120 * dpi / 96;
    auto doc = quellmar::DocumentFromImport(
        &host_.framework(), L"prime_lv",
        imp::ImportWfdb(std::filesystem::path(testenv::DataDir()) / "ventricular/prime_lv.hea",
                        {imp::SignalSelector::ByTitle(L"LVP")}));
    ASSERT_TRUE(doc);
    auto list = quellmar::QueryAs<IKymarCommentList>(static_cast<IKymarDataDocument*>(doc.get()));
    ASSERT_TRUE(list);
    list->AddComment(0, 0, {600, 0}, 7, 0, RGB(200, 0, 120), ORV::String(L"Occlusion").Rep());
    auto maps = quellmar::QueryAs<IKymarRecordMaps>(static_cast<IKymarDataDocument*>(doc.get()));
    quellmar::Ref<IRecordDataPixMap> map;
    ASSERT_EQ(maps->CreatePixMap(0, map.Out()), S_OK);
    // At 144 DPI this is 768 / 144, or 5.33 samples a column. 400 columns at 96 DPI and 600 at 144
    // thus both show 3200 samples.
    const KymarRatio ratio{8 * 96, dpi};  // 8 samples a column at 96 DPI
    map->SetRatio(&ratio);

    tracetest::PaneStandIn owner;
    owner.caching = false;
    owner.map = map.get();
    owner.pixelsPerMm = dpi / 25.4;
    LaneHostStandIn laneHost;
    auto lane = ComRef<ChannelPane>::Share(new ChannelPane(0, &owner, &laneHost, kLaneLeftAxis, 12080, 0));
    ComRef<IGraphAxisService> service;
    host_.framework().GetService(MsgIdClass<ZEL_AXIS_SERVICE_GUID, ZEL_AXIS_SERVICE_SUBID>::Id(),
                                 iid_of<IGraphAxisService>::value, reinterpret_cast<void**>(service.Out()));
    ASSERT_TRUE(service);
    ComRef<IUnknown> axisObject;
    service->CreateAxis(0, 0, MGraph1::kYAxisKind, axisObject.Out());
    auto axis = QueryFace<IGraphAxis>(axisObject.get());
    ASSERT_TRUE(axis);
    axis->SetVisible(VARIANT_TRUE);  // the data pane shows its lanes' axes
    lane->SetAxes(axis.get(), nullptr);
    const owl::TRect laneRect(axisWidth, 1, axisWidth + w, 1 + h);
    lane->SetLayout(0, {axisWidth, 0}, laneRect, axisWidth, 0, 1);  // the plot starts at the origin

    auto grid = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0,
                                                                    RGB(255, 255, 255)));
    auto lvp = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
    auto comments = ComRef<EventCommentDrawer>::Share(new EventCommentDrawer(0, 0));
    for (IKymarRecordDrawer* d : {static_cast<IKymarRecordDrawer*>(grid.get()), static_cast<IKymarRecordDrawer*>(lvp.get()),
                                  static_cast<IKymarRecordDrawer*>(comments.get())}) {
      // The map is attached before the drawer joins the lane, the same order as in the refresh
      // test above.
      d->AttachPixMap(0, map.get());
      lane->AddDrawer(0, d, 255);
    }
    EXPECT_EQ(lane->RefreshTitle(0, 0), 0);
    EXPECT_TRUE(lane->LeftUnitsFound);
    // -10 to 100 mmHg over the lane, values upward, as a strip's drag would set it.
    const ZELAxisWindow window{100.0, -10.0};
    axis->SetWindow(&window);
    // The offset is added first, then the scale applied, with y growing downward. For h = 120, 100
    // mmHg gives 0 * -120 / 110 = 0, the top, and -10 mmHg gives -110 * -120 / 110 = 120, the
    // bottom.
    const ZELTransformPair scaling{-static_cast<double>(h) / 110.0, -100.0};
    lane->OnScalingChanged(1, 0, &scaling);
    // The graticule gets the same pair once more, this time with the axis, which the lane's call
    // does not carry.
    grid->SetScaling(1, 0, &scaling, axis.get());
    grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);

    auto scale = ComRef<TimeScale>::Share(new TimeScale(&owner));
    scale->EnsureLabelDrawer();
    // The lane ends at 1 + h, so the strip starts one pixel below it. The canvas below is sized
    // from this rectangle.
    const owl::TRect scaleRect(axisWidth, 2 + h, axisWidth + w, 2 + h + scale->Height);
    scale->SetLayout(0, {0, 0}, scaleRect);

    tracetest::Canvas canvas(axisWidth + w + 1, scaleRect.bottom + 1);
    TimeTickInfo ticks;
    ticks.Init();
    KymarMapPosition at{0, 0};
    KymarRecordTiming timing{};
    double secondsPerColumn = 0, origin = 0;
    // The seconds per column and the origin come from the map at its set ratio. SetStep and
    // FirstTick need them, so the timing has to be read first.
    ASSERT_EQ(map->GetRecordTiming(0, &at, sizeof timing, &timing, &secondsPerColumn, &origin), S_OK);
    ticks.SetStep(secondsPerColumn, owner.pixelsPerMm);
    ticks.FirstTick(origin, timing, secondsPerColumn, nullptr);
    lane->DrawFrame(canvas.dc());
    // The columns are marked after the frame is drawn and before the block is painted, over the
    // same span that DrawBlock is given.
    lane->InvalidateColumns(laneRect.left, laneRect.right);
    lane->DrawBlock(&canvas.dc(), 0, w, {0, 0}, laneRect.left, laneRect, kPaintAlways, &ticks, &timing,
                    tracetest::AllLayers());
    lane->EndPaint(0x80000000u);
    axis->Draw(canvas.hdc(), canvas.hdc(), 0);
    tracetest::PaintTimeScale(*scale.get(), map.get(), canvas.dc(), 0, w, owner.pixelsPerMm);
    // Saved ahead of the checks below, so the picture is there to look at when one of them fails.
    // The DPI in the name keeps the two rounds apart.
    canvas.Save("lane_and_scale_" + std::to_string(dpi));

    EXPECT_EQ(UnitsOf(axis.get()), L"mmHg");
    const RECT plot{laneRect.left, laneRect.top, laneRect.right, laneRect.bottom};
    // More pixels than the plot has columns, so a few stray dots or a short piece of the curve
    // would not do.
    EXPECT_GT(canvas.CountColour(lvp->Colour(), plot), w) << dpi;
    EXPECT_GT(canvas.CountColour(RGB(200, 0, 120), plot), h / 2) << "the comment's mark";
    const RECT band{0, 0, axisWidth, h};
    EXPECT_EQ(lane->LeftBand(), owl::TRect(0, 1, axisWidth, 1 + h));
    EXPECT_GT(canvas.CountColour(GetSysColor(COLOR_WINDOWTEXT), band), 20) << "the axis with its labels";
    // The strip's ticks: a major tick two pixels long at each second, one second being
    // 1000 / 8 samples at 96 DPI.
    const int second = scaleRect.left + static_cast<int>(std::floor(1000.0 * dpi / (8 * 96) + 0.5));
    EXPECT_EQ(canvas.At(second, scaleRect.top), RGB(0, 0, 0)) << dpi;
    EXPECT_EQ(canvas.At(second, scaleRect.top + 1), RGB(0, 0, 0)) << dpi;
    // Twenty pixels wide around the tick and starting below its two pixels, so the tick itself is
    // not counted as part of the label.
    const RECT text{second - 10, scaleRect.top + 3, second + 10, scaleRect.bottom};
    const int area = (text.right - text.left) * (text.bottom - text.top);
    // Counts what is not white instead of what is black, so smoothed text in grey shades is found
    // as well.
    EXPECT_GT(area - canvas.CountColour(RGB(255, 255, 255), text), 3) << "the label 1 under it";
  }
}
