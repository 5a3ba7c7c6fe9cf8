// The data pane: lane layout above the time scale, hit tests, lane rectangles, colours over a
// black background, the view state, and a pane over a real recording painted through its
// lanes' cached layers (PRESSORA_TRACE_CAPTURES keeps the pictures).
#include "tracedraw/data_pane.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <pl/menu.h>

#include "foundation/binstream/binstream.h"
#include "foundation/xorv.h"
#include "framework/entry/module_object.h"
#include "framework/services/msgid.h"
#include "import/import.h"
#include "recording_fixture.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "support/test_env.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/graticule.h"
#include "tracedraw/trace_drawer.h"
#include "tracedraw_support.h"
#include "data_pane_support.h"
#include "interactive_support.h"
#include "tracedraw/time_scale.h"

using namespace KymarDraw;
using tracetest::FakeScrollBar;
using tracetest::FakeZoom;
using tracetest::ScrollingPane;

namespace {

// The data window's services, kept for the test to look at.
class TestPane final : public DataPane {
 public:
  // With the default null record a pane can be laid out, hit-tested and saved without a recording
  // behind it, and the layout, interface and state tests rely on that. The picture tests pass a
  // document instead.
  explicit TestPane(IUnknown* record = nullptr) : DataPane(record) {}
  void InvalidateRect(const owl::TRect& rect, bool) override { invalidated.push_back(rect); }
  void ScrollWindow(const owl::TRect&, int) override {}
  // TRect holds edges, not sizes, so the width and height are added to the corner before the
  // rectangle is kept.
  void MoveWindow(int x, int y, int w, int h, bool) override { moved = owl::TRect(x, y, x + w, y + h); }
  std::vector<owl::TRect> invalidated;
  owl::TRect moved;
};

}  // namespace

// The expected rectangles follow from 200 x 302 pixels: a one-pixel border leaves columns 1 to
// 199, and the scale takes 42 rows, 259 to 301. The lanes share rows 1 to 259, which is 258 less
// two one-pixel gaps, or 256. A third of that is 85, and the row left over goes to the last lane,
// which is 86 high. Right and bottom edges are exclusive.
TEST(DataPaneLayout, ThreeLanesAboveAFortyPixelTimeScale) {
  TestPane pane;
  pane.Scale()->Height = 40;
  ASSERT_EQ(pane.SetLaneCount(3), S_OK);
  pane.Resize(owl::TSize(200, 302));
  EXPECT_EQ(pane.Lane(0)->Rect, owl::TRect(1, 1, 199, 86));
  EXPECT_EQ(pane.Lane(1)->Rect, owl::TRect(1, 87, 199, 172));
  EXPECT_EQ(pane.Lane(2)->Rect, owl::TRect(1, 173, 199, 259));
  EXPECT_EQ(pane.Scale()->Rect, owl::TRect(1, 259, 199, 301));
  // The mark is the top bit alone, which is the smallest LONG, so the unsigned constant is cast
  // before it is compared with the signed field.
  EXPECT_EQ(pane.Lane(0)->Position, static_cast<LONG>(0x80000000u)) << "the first lane is marked";
  EXPECT_EQ(pane.Lane(1)->Position, 0);
  // Nothing has been painted in this test, so the redraw asked for by the layout is still pending.
  EXPECT_TRUE(pane.PendingFlags() & kPendingFullRedraw);

  // Fewer lanes: the rest share the height.
  ASSERT_EQ(pane.SetLaneCount(1), S_OK);
  // There is no Resize between the new count and these checks, so SetLaneCount has to lay the
  // lanes out again itself. The single lane now reaches from the top border to the scale, rows 1
  // to 259.
  EXPECT_EQ(pane.GetLaneCount(), 1);
  EXPECT_EQ(pane.Lane(0)->Rect, owl::TRect(1, 1, 199, 259));
}

TEST(DataPaneLayout, HitTests) {
  TestPane pane;
  pane.Scale()->Height = 40;
  pane.SetLaneCount(3);
  pane.Resize(owl::TSize(200, 302));
  // The points sit on the exclusive edges of the layout. The lanes end before column 199, the
  // pane's last row is 301, and row 86 is the gap between lane 0, which ends before it, and lane
  // 1, which starts at 87.
  struct Case {
    POINT p;
    LONG lane;
  } cases[] = {
      {{0, 50}, kHitNone},          // the border column
      {{199, 50}, kHitNone},        // the right border
      {{50, 302}, kHitNone},        // below the pane
      {{50, 50}, 0},  {{50, 100}, 1}, {{50, 200}, 2},
      {{50, 280}, kHitTimeScale},
      {{50, 86}, kHitNone},         // between two lanes
  };
  for (const Case& c : cases) EXPECT_EQ(pane.HitTest(c.p), c.lane) << c.p.x << "," << c.p.y;
}

// The pane rows given to the lanes and the rectangle that GetLaneRect reports are different
// things. The first are the lanes' own areas. The second always starts at row 0 here, and its
// bottom depends on whether a lane index or -1 is passed.
TEST(DataPaneLayout, LaneRectsAndTheTallLaneRectangle) {
  TestPane pane;
  pane.Scale()->Height = 40;
  pane.SetLaneCount(3);
  pane.Resize(owl::TSize(200, 302));
  // The first list holds the tops and the second the heights: 1 + 40 gives a bottom of 41, and 42
  // + 12 gives 54. The last lane does not keep its height of 8, which would end it at 63, but is
  // stretched down to the scale at 302 - 42 - 1 = 259.
  ASSERT_EQ(pane.SetLaneRects({1, 42, 55}, {40, 12, 8}), S_OK);
  EXPECT_EQ(pane.Lane(0)->Rect, owl::TRect(1, 1, 199, 41));
  EXPECT_EQ(pane.Lane(1)->Rect, owl::TRect(1, 42, 199, 54));
  EXPECT_EQ(pane.Lane(2)->Rect, owl::TRect(1, 55, 199, 302 - 42 - 1));
  RECT r{};
  ASSERT_EQ(pane.GetLaneRect(-1, &r), S_OK);
  EXPECT_EQ(owl::TRect(r), owl::TRect(1, 0, 199, 259)) << "the bottom of the lowest lane";
  // For this lane the rectangle spans the pane's full height of 302, although the lane itself
  // covers rows 55 to 259.
  ASSERT_EQ(pane.GetLaneRect(2, &r), S_OK);
  EXPECT_EQ(owl::TRect(r), owl::TRect(1, 0, 199, 302));
  // A later resize keeps the given rectangles.
  pane.Resize(owl::TSize(300, 302));
  // The rows stay as they were given, while the right edge follows the new width: 300 less the
  // border is 299.
  EXPECT_EQ(pane.Lane(1)->Rect, owl::TRect(1, 42, 299, 54));

  // Lanes 40, 12 and 8 pixels high: the lowest lane taller than 12 pixels is the first.
  pane.Lane(1)->Rect = owl::TRect(1, 42, 199, 54);
  // Writing Rect directly goes round SetLaneRects and its stretching of the last lane, which is
  // how lane 2 can be only 8 pixels high here. Lane 1 is exactly 12 high, which does not count as
  // taller than 12.
  pane.Lane(2)->Rect = owl::TRect(1, 55, 199, 63);
  ASSERT_EQ(pane.GetLaneRect(-1, &r), S_OK);
  // The right edge of 299 is lane 0's, left by the resize. The other two lanes were just set to
  // end at 199.
  EXPECT_EQ(owl::TRect(r), owl::TRect(1, 0, 299, 41));

  // A pane 10 pixels high has no lane taller than 12, so there is no bottom to report and the call
  // fails instead of giving an empty rectangle.
  TestPane flat;
  flat.SetLaneCount(1);
  flat.Resize(owl::TSize(100, 10));
  flat.SetLaneRects({1}, {8});
  EXPECT_EQ(flat.GetLaneRect(-1, &r), E_FAIL);
}

TEST(DataPaneInterface, LaneOperationsRejectBadIndices) {
  TestPane pane;
  pane.SetLaneCount(2);
  LONGLONG key = 0;
  LONG value = 0;
  IUnknown* axis = nullptr;
  // With two lanes the valid indices are 0 and 1, so 2 is the first one past the end and -1 is the
  // one before the start. For GetLaneAxis either argument can be the bad one: lane 0 exists but 3
  // is no axis, and lane 5 does not exist.
  EXPECT_EQ(pane.GetLaneChannel(2, &key), E_INVALIDARG);
  EXPECT_EQ(pane.GetLaneValue(-1, &value), E_INVALIDARG);
  EXPECT_EQ(pane.GetLaneAxis(0, 3, &axis), E_INVALIDARG);
  EXPECT_EQ(pane.GetLaneAxis(5, 1, &axis), E_INVALIDARG);
  EXPECT_EQ(pane.SetLayerAlpha(2, 0x100, 128), E_INVALIDARG);
  const RECT clip{0, 0, 5, 5};
  // The layer number sits in the word from bit 8 upward: 0x300 is layer 3, 0x700 is layer 7 and
  // 0x900 is layer 9, which is out of range.
  EXPECT_EQ(pane.SetLayerClip(0, 0x900, &clip), E_INVALIDARG) << "layer 9";
  ASSERT_EQ(pane.SetLayerClip(1, 0x700, &clip), S_OK);
  // The overlay rectangle is optional and is dereferenced just below, so its absence has to end
  // the test here.
  ASSERT_TRUE(pane.Lane(1)->Layer(7).OverlayRect);
  EXPECT_EQ(*pane.Lane(1)->Layer(7).OverlayRect, owl::TRect(clip));
  ASSERT_EQ(pane.SetLayerAlpha(0, 0x300, 128), S_OK);
  EXPECT_EQ(pane.Lane(0)->Layer(3).Alpha, 128);
  // Setting an alpha has to leave the layer without the transparent flag as well as store the
  // value.
  EXPECT_FALSE(pane.Lane(0)->Layer(3).Flags & kLayerTransparent);
  TestPane empty;
  EXPECT_EQ(empty.AddDrawer(nullptr), E_INVALIDARG);
  // It starts at 1 so that the 0 read back must have been written by the call. A null pointer
  // gives S_FALSE, not a failure code.
  SHORT printing = 1;
  EXPECT_EQ(pane.IsPrintMode(&printing), S_OK);
  EXPECT_EQ(printing, 0);
  EXPECT_EQ(pane.IsPrintMode(nullptr), S_FALSE);
  EXPECT_EQ(pane.QuerySampling(), S_FALSE);

  // Printing: the target is what drawers ask for; the print scale stays 1 (both resolutions
  // answer 96 pixels an inch).
  tracetest::Canvas printer(10, 10);
  ASSERT_EQ(pane.BeginPrint(&printer.dc()), S_OK);
  owl::TDC* target = nullptr;
  pane.GetPrintTarget(&target);
  EXPECT_EQ(target, &printer.dc());
  double sx = 0, sy = 0;
  pane.GetPrintScale(&sx, &sy);
  EXPECT_EQ(sx, 1.0);
  EXPECT_EQ(sy, 1.0);
  pane.EndPrint();
  // The variable still holds the printer's device context from the earlier call, so the null
  // checked next shows that EndPrint dropped the target and that GetPrintTarget writes the null
  // out.
  pane.GetPrintTarget(&target);
  EXPECT_EQ(target, nullptr);
}

// The rows over black agree with adding 255 minus twice the mean of the three components to each,
// limited to 255. Red has a mean of 85, so 85 is added: 255 stays at the limit and the zeros
// become 85. Grey 128 gets -1 and becomes 127. A background one step away from black, RGB(0, 0,
// 1), leaves the colour alone.
TEST(DataPaneInterface, ColoursOverABlackBackground) {
  TestPane pane;
  struct Case {
    COLORREF background, colour, adjusted;
  } cases[] = {
      {RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)},
      {RGB(0, 0, 0), RGB(255, 0, 0), RGB(255, 85, 85)},
      {RGB(0, 0, 0), RGB(128, 128, 128), RGB(127, 127, 127)},
      {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0)},
      {RGB(255, 255, 255), RGB(255, 0, 0), RGB(255, 0, 0)},
      {RGB(0, 0, 1), RGB(0, 0, 0), RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    // One pane serves all the rows, so the adjustment has to follow the background set last and
    // keep nothing from the row before.
    pane.SetBackgroundColour(c.background);
    COLORREF out = 0;
    ASSERT_EQ(pane.AdjustColour(c.colour, &out), S_OK);
    EXPECT_EQ(out, c.adjusted) << std::hex << c.background << " " << c.colour;
  }
}

TEST(DataPaneState, RoundTripAndVersions) {
  std::stringbuf buffer;
  {
    TestPane pane;
    pane.SetLaneCount(2);
    ORV::BinOStream out(&buffer);
    pane.SaveState(out);
  }
  // The state is four little-endian 32-bit values: two leading 2s, then a 3 for each of the two
  // lanes. The length of 16 is passed because the text holds zero bytes, and without it the string
  // would end after the first byte.
  EXPECT_EQ(buffer.str(), std::string("\x02\0\0\0\x02\0\0\0\x03\0\0\0\x03\0\0\0", 16));
  {
    TestPane pane;
    // The state has one value for each lane, so the loading pane needs the same number of lanes as
    // the pane that saved it. A string buffer keeps separate read and write positions, so reading
    // starts at the first byte although the writing ended at the last.
    pane.SetLaneCount(2);
    ORV::BinIStream in(&buffer);
    EXPECT_NO_THROW(pane.LoadState(in));
    int32_t rest = 0;
    // A further read has to fail, which shows that loading used up exactly what saving wrote, with
    // nothing left over.
    EXPECT_TRUE(FAILED(in.ReadLong(&rest))) << "every value was read";
  }
  // The lengths are explicit because of the zero bytes. Each throwing row has a valid beginning
  // and a bad last value, so the error has to come from that value: the first, the second, or the
  // one of the single lane. In the row with a 1 the data ends right there, and as cut-short data
  // throws, loading without a throw means that no further read was tried.
  struct Case {
    std::string bytes;
    HRESULT thrown;  // S_OK: no throw
  } cases[] = {
      {std::string("\x01\0\0\0", 4), S_OK},                  // no state; nothing more is read
      {std::string("\x03\0\0\0", 4), static_cast<HRESULT>(0xA0048205u)},
      {std::string("\x02\0\0\0\x03\0\0\0", 8), static_cast<HRESULT>(0xA0048205u)},
      {std::string("\x02\0\0\0\x02\0\0\0\x04\0\0\0", 12), static_cast<HRESULT>(0xA0048205u)},  // the lane's
  };
  for (const Case& c : cases) {
    std::stringbuf in(c.bytes);
    ORV::BinIStream stream(&in);
    TestPane pane;
    pane.SetLaneCount(1);
    if (c.thrown == S_OK) {
      EXPECT_NO_THROW(pane.LoadState(stream));
    } else {
      // The exception is caught by hand because its code matters as well as its type. ADD_FAILURE
      // reports the case in which LoadState returns normally.
      try {
        pane.LoadState(stream);
        ADD_FAILURE() << "no throw for " << c.bytes.size() << " bytes";
      } catch (const XORV& e) {
        EXPECT_EQ(e.Code(), c.thrown);
      }
    }
  }
  // Two bytes are half of the first 32-bit value, so the very first read runs out of data.
  std::stringbuf shortState(std::string("\x02\0", 2));
  ORV::BinIStream stream(&shortState);
  TestPane pane;
  EXPECT_THROW(pane.LoadState(stream), XORV) << "data cut short";
}

namespace {

// The display resolution outlives a test, and the picture test ends its loop at 144. TearDown also
// runs when an ASSERT has left the test early, so setting 96 here keeps later tests at the usual
// resolution.
class DataPanePicture : public testsupport::HostTest {
 protected:
  void TearDown() override {
    pl::SetDisplayDpi(96, 96);
    HostTest::TearDown();
  }
};

}  // namespace

// The whole path is run at two resolutions: an imported signal becomes a document, the pane builds
// its position map from it, drawers fill the lane's layers, and Paint composes them. The checks
// count pixels of known colours in known areas, so they do not depend on exact shapes.
TEST_F(DataPanePicture, PrimeLvInLaneZeroWithCommentsAndTheTimeScale) {
  REQUIRE_RECORDINGS();
  namespace imp = quellmar::import;
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    // The picture grows with the resolution, from 420 x 160 at 96 to 630 x 240 at 144.
    const int w = 420 * dpi / 96, h = 160 * dpi / 96;
    auto doc = quellmar::DocumentFromImport(
        &host_.framework(), L"prime_lv",
        imp::ImportWfdb(std::filesystem::path(testenv::DataDir()) / "ventricular/prime_lv.hea",
                        {imp::SignalSelector::ByTitle(L"LVP")}));
    ASSERT_TRUE(doc);
    auto list = quellmar::QueryAs<IKymarCommentList>(static_cast<IKymarDataDocument*>(doc.get()));
    ASSERT_TRUE(list);
    list->AddComment(0, 0, {900, 0}, 7, 0, RGB(200, 0, 120), ORV::String(L"Occlusion").Rep());
    list->AddComment(0, 0, {2500, 0}, 7, 0, RGB(0, 120, 200), ORV::String(L"Release").Rep());

    TestPane pane(static_cast<IKymarDataDocument*>(doc.get()));
    ASSERT_TRUE(pane.PositionMap());
    pane.SetLaneCount(1);
    // The lane's background and grid, as the pane's owner adds it.
    auto grid = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0,
                                                                    RGB(255, 255, 255)));
    ASSERT_EQ(pane.AddDrawer(grid.get()), S_OK);
    auto lvp = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
    auto comments = ComRef<EventCommentDrawer>::Share(new EventCommentDrawer(0, 0));
    ASSERT_EQ(pane.AddDrawer(lvp.get()), S_OK);
    ASSERT_EQ(pane.AddDrawer(comments.get()), S_OK);
    pane.Scale()->EnsureLabelDrawer();
    pane.Resize(owl::TSize(w, h));
    // The lane's scaling: -10 to 100 mmHg over the lane, values upward.
    const double laneHeight = pane.Lane(0)->Rect.Height();
    // The pair is a factor and an offset that is added to the value first. A value of 100 gives
    // (100 - 100) x factor = 0, the top of the lane, and -10 gives -110 x -height / 110 = height,
    // the bottom.
    const ZELTransformPair scaling{-laneHeight / 110.0, -100.0};
    pane.Lane(0)->OnScalingChanged(1, 0, &scaling);
    // The lane and its grid are told the same scaling separately; with different ones the grid
    // lines would not match the trace.
    grid->SetScaling(1, 0, &scaling, nullptr);
    grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);

    tracetest::Canvas canvas(w, h);
    const owl::TRect all(0, 0, w, h);
    pane.Paint(canvas.dc(), all, nullptr);
    // Position is the coordinate at the plot's right edge, so it equals the plot's width when
    // coordinate 0 is at the left edge.
    EXPECT_EQ(pane.Position(), pane.PlotWidth()) << "the view starts at the data's start";
    canvas.Save("data_pane_prime_lv_" + std::to_string(dpi));

    const owl::TRect lane = pane.Lane(0)->Rect, scale = pane.Scale()->Rect;
    EXPECT_GT(canvas.CountColour(lvp->Colour(), {lane.left, lane.top, lane.right, lane.bottom}), w / 2) << dpi;
    // 10 samples a column: the comments at samples 900 and 2500 sit near columns 91 and 251.
    EXPECT_GT(canvas.CountColour(RGB(200, 0, 120), {lane.left + 80, lane.top, lane.left + 100, lane.bottom}), 0)
        << dpi;
    // The columns are the same at both resolutions, because the ratio of samples to columns does
    // not change with the picture's size; a wider picture only shows more samples.
    EXPECT_GT(canvas.CountColour(RGB(0, 120, 200), {lane.left + 240, lane.top, lane.left + 260, lane.bottom}), 0)
        << dpi;
    const RECT strip{scale.left, scale.top, scale.right, scale.bottom};
    const int area = scale.Width() * scale.Height();
    EXPECT_GT(area - canvas.CountColour(RGB(255, 255, 255), strip), 20) << "ticks and labels in the strip";

    // A second paint with nothing dirty only composes the cached layers: the same picture.
    tracetest::Canvas again(w, h);
    pane.Paint(again.dc(), all, nullptr);
    EXPECT_EQ(again.CountColour(lvp->Colour(), {lane.left, lane.top, lane.right, lane.bottom}),
              canvas.CountColour(lvp->Colour(), {lane.left, lane.top, lane.right, lane.bottom}));
  }
}

// The time-format flags word the owner sets reaches the time scale's labels: a recording of two
// records, the second an hour after the first, whose clock starts at 13:00:00 universal time;
// the view shows the second record from 65 s on at 0.1 s a column (labels every 10 s; the
// label drawer's block begins half a label left of the view, at the label of 60 s).
TEST_F(DataPanePicture, EveryTimeFormatWordReachesTheTimeScalesLabels) {
  auto doc = quellmar::RecordingDocument::Create(&host_.framework(), L"Clock");
  doc->AddChannel({L"Pressure", L"mmHg"});
  doc->AppendRecord({0.001, 0.0, {std::vector<float>(10000, 1.0f)}});
  // The second record starts 3600 s in and its label is at 60 s, so the ways of counting give
  // different texts: 1:00 from the record's start, 1:01:00 from the data's start, and 14:01:00 on
  // a clock started at 13:00:00.
  doc->AppendRecord({0.001, 3600.0, {std::vector<float>(200000, 1.0f)}});
  // Whole days of 86400 seconds plus 13 hours, so the time of day is 13:00:00 whatever the date.
  doc->SetStartClock(20000.0 * 86400.0 + 13.0 * 3600.0);
  struct Case {
    DWORD word;
    const wchar_t* firstLabel;
  } cases[] = {
      {2, L"1:00"},              // since the record's start
      {1, L"1:01:00"},           // since the data's start
      {0x40000003, L"14:01:00"}, // clock time, universal
      {0x20000002, L"60000"},    // milliseconds
      {0x80000002, L"60"},       // plain seconds
      {0x10000002, L"1:00"},     // the bit every record drawn clears
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(tracetest::RecordingObject::Hex(c.word));
    TestPane pane(static_cast<IKymarDataDocument*>(doc.get()));
    std::vector<std::string> log;
    tracetest::AddRecordingObject(pane, 1, "o", &log);
    pane.SetLaneCount(1);
    pane.Scale()->EnsureLabelDrawer();
    pane.Resize(owl::TSize(302, 100));
    pane.SetRatio({100, 1}, nullptr, false);
    // Mode 2 puts the position at the left edge. Sample 65000 of record 1 is 65 s into it at 0.001
    // s a sample.
    pane.ScrollTo({65000, 1}, 2);
    // The calls made while the pane was set up are dropped, so that the log can be compared as a
    // whole with the one call expected from setting the flags.
    log.clear();
    pane.SetTimeFormatFlags(c.word);
    EXPECT_EQ(log, (std::vector<std::string>{"o:format(0," + tracetest::RecordingObject::Hex(c.word) + ")"}));
    tracetest::Canvas canvas(302, 100);
    pane.Paint(canvas.dc(), owl::TRect(0, 0, 302, 100), nullptr);
    // The object hears the word as it was set, with bit 0x10000000 still in it. Painting then
    // clears that bit, so these two checks have to come after Paint.
    EXPECT_EQ(pane.TimeFormatFlags(), c.word & ~0x10000000u);
    EXPECT_EQ(pane.Scale()->FormatWord, c.word & ~0x10000000u);
    // The cast is valid because EnsureLabelDrawer has put the label drawer first among the scale's
    // drawers.
    auto* label = static_cast<TimeLabelDrawer*>(pane.Scale()->DrawerAt(0));
    ASSERT_TRUE(label);
    // The text is worked out on a copy, using the drawer's format with the time of its first
    // label.
    TimeText first = label->Ticks().Text;
    first.SetSeconds(label->Ticks().FirstLabelTime);
    EXPECT_EQ(std::wstring(first.GetText().c_str()), c.firstLabel);
  }
  doc->Close();
}

// Scrolling, the ratio and the wheel over a recording of 20000 samples (2000 columns at the
// default ratio of 10 samples a column) in a pane 200 columns wide.
namespace {

// The pane is 202 pixels wide, which leaves a plot of 200 columns inside the two border columns.
// The 20000 samples at 10 a column give coordinates up to 2000, so Position can run from 200 to
// 2000.
class DataPaneScrolling : public testsupport::HostTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns only from that function. The macro stops this one
    // as well, before the host is used.
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    doc_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Long");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    std::vector<float> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100);
    doc_->AppendRecord({0.001, NAN, {samples}});
    pane_ = std::make_unique<ScrollingPane>(static_cast<IKymarDataDocument*>(doc_.get()));
    pane_->SetLaneCount(1);
    // The controls have to exist before Resize, which places them under the pane.
    pane_->InstallControls();
    pane_->Scale()->EnsureLabelDrawer();
    pane_->Resize(owl::TSize(202, 100));
    pane_->InvalidateLayers(kPendingAllLayers);
  }
  void TearDown() override {
    // The pane uses the document and the document was made on the host's framework, so they are
    // released in that order and before the host goes. Left to the members' destructors, both
    // would outlive the host's TearDown.
    pane_.reset();
    doc_.Reset();
    HostTest::TearDown();
  }
  quellmar::Ref<quellmar::RecordingDocument> doc_;
  std::unique_ptr<ScrollingPane> pane_;
};

}  // namespace

TEST(DataPaneRatio, RatioTextsAndMenuRatios) {
  // The text follows the quotient. 9999/10 is 999.9, which is below 1000 and so gets no k, and
  // three significant digits turn it into 1e+03. Quotients below 1 are shown as a magnification,
  // and a zero numerator has none to show.
  struct Case {
    KymarRatio ratio;
    const wchar_t* text;
  } cases[] = {
      {{10, 1}, L"10:1"},   {{5000, 1}, L"5k:1"}, {{1, 10}, L"x10"},   {{1, 2}, L"x2"},
      {{1, 1}, L"1:1"},     {{1000, 1}, L"1k:1"}, {{200000, 1}, L"200k:1"}, {{5, 2}, L"2.5:1"},
      {{9999, 10}, L"1e+03:1"}, {{0, 1}, L"x?"}, {{1, 5}, L"x5"},
  };
  for (const Case& c : cases) EXPECT_STREQ(RatioText(c.ratio).c_str(), c.text) << c.ratio.numerator << "/" << c.ratio.denominator;
  // Ids 1130 to 1150 are the 21 ratios from 1:10 to 500000:1. The id after the last gives a ratio
  // with a zero numerator.
  struct Id {
    UINT id;
    KymarRatio ratio;
  } ids[] = {{1130, {1, 10}}, {1133, {1, 1}}, {1136, {10, 1}}, {1144, {5000, 1}}, {1150, {500000, 1}}, {1151, {0, 1}}};
  for (const Id& i : ids) {
    const KymarRatio r = RatioFromIndex(i.id);
    EXPECT_EQ(r.numerator, i.ratio.numerator) << i.id;
    EXPECT_EQ(r.denominator, i.ratio.denominator) << i.id;
  }
}

TEST_F(DataPaneScrolling, TheViewStartsAtTheDataStartWithTheScrollBarOn) {
  ScrollingPane& pane = *pane_;
  EXPECT_EQ(pane.Position(), 200);
  EXPECT_TRUE(pane.Bar().enabled);
  // The range is the data's 2000 columns and the page is the plot's 200, so the bar's position is
  // Position less 200. A page step of 125 is shorter than the plot and keeps 75 columns in view.
  EXPECT_EQ(pane.Bar().info.nMax, 2000);
  EXPECT_EQ(pane.Bar().info.nPage, 200u);
  EXPECT_EQ(pane.Bar().info.nPos, 0);
  EXPECT_EQ(pane.Bar().page, 125);
  EXPECT_EQ(pane.Bar().line, 7);
  // The scroll bar and the zoom control sit under the pane, the zoom control at the right.
  EXPECT_EQ(pane.Bar().rect, owl::TRect(1, 101, 141, 117));
  // The zoom control takes its own size of 60 x 16 at the right, from 141 to 201, and the bar gets
  // the rest of the width at the same height.
  EXPECT_EQ(pane.Zoom().rect, owl::TRect(141, 101, 201, 117));
}

TEST_F(DataPaneScrolling, ScrollToModes) {
  ScrollingPane& pane = *pane_;
  const KymarRecordPosition sample5000{5000, 0};  // coordinate 500 at 10:1
  // The column is 202 - 1 - Position + 500. From position 200 it would be 501, outside the pane,
  // so mode 0 centres it. Mode 1 centres it even when it is in view, mode 2 puts it at the left
  // and mode 3 at the right, for which Position becomes 601, 701 and 501.
  struct Case {
    int mode;
    LONGLONG startPosition;
    LONGLONG column;  // where coordinate 500 ends up
  } cases[] = {
      {0, 600, 101},  // in view already: nothing moves (column 202 - 1 - 600 + 500)
      {0, 200, 100},  // outside: centred
      {1, 600, 100},
      {2, 600, 0},
      {3, 600, 200},
  };
  for (const Case& c : cases) {
    pane.SetPosition(c.startPosition);
    pane.ScrollTo(sample5000, c.mode);
    EXPECT_EQ(pane.ColumnOf(500), c.column) << "mode " << c.mode << " from " << c.startPosition;
  }
  // A position past the end is pulled back to the end.
  pane.ScrollTo({19999, 0}, 2);
  // Coordinate 1999 at the left edge would need position 2200, but the data ends at 2000.
  EXPECT_EQ(pane.Position(), 2000);
}

TEST_F(DataPaneScrolling, ScrollCodesMoveTheViewAndFollowAtTheEnd) {
  ScrollingPane& pane = *pane_;
  pane.SetSampling(true);
  pane.OnScroll(SB_LINERIGHT, 0);
  // The steps are those of the scroll bar: a line is 7 columns, so 200 becomes 207, and a page is
  // 125, so 207 becomes 332.
  EXPECT_EQ(pane.Position(), 207);
  pane.OnScroll(SB_PAGERIGHT, 0);
  EXPECT_EQ(pane.Position(), 332);
  pane.OnScroll(SB_BOTTOM, 0);
  EXPECT_EQ(pane.Position(), 2000);
  EXPECT_TRUE(pane.IsFollowingLatest()) << "the end of the data follows the latest data";
  pane.OnScroll(SB_LINELEFT, 0);
  EXPECT_EQ(pane.Position(), 1993);
  EXPECT_FALSE(pane.IsFollowingLatest()) << "scrolling back stops following";
  pane.OnScroll(SB_TOP, 0);
  EXPECT_EQ(pane.Position(), 200);
  pane.OnScroll(SB_PAGELEFT, 0);
  EXPECT_EQ(pane.Position(), 200) << "clamped at the start";
}

TEST_F(DataPaneScrolling, TwoWheelTicksInTheSameMillisecondScrollAtTheHighestRate) {
  ScrollingPane& pane = *pane_;
  pane.tick = ::GetTickCount() + 5000;  // slow: rate 1, a thirty-second of a line step
  pane.OnMouseWheel(0, -120, {0, 0});
  EXPECT_EQ(pane.Position(), 200) << "7 x 0.03125 columns truncate to nothing";
  pane.OnMouseWheel(0, -120, {0, 0});  // the same millisecond: rate 100
  EXPECT_EQ(pane.Position(), 200 + 21) << "7 x 3.125 line columns";
  pane.tick += 100;  // 10 a second
  pane.OnMouseWheel(0, 240, {0, 0});
  // 221 - 4.375 is 216.625, and dropping the fraction gives 216. The same truncation makes 221 of
  // 221.875 in the step before.
  EXPECT_EQ(pane.Position(), 221 - 5) << "back by 7 x 10 x 0.25 x 2 x 0.125 line columns, rounded up";
  pane.OnMouseWheel(0, 60, {0, 0});
  EXPECT_EQ(pane.Position(), 216) << "less than a notch does nothing";
}

TEST_F(DataPaneScrolling, CtrlWheelStepsAndMenuCommandsSetTheRatio) {
  ScrollingPane& pane = *pane_;
  // A turn towards the user puts more samples in a column, from 10 to 20. The 360 sent next is
  // three notches, which still count as a single step.
  pane.OnMouseWheel(MK_CONTROL, -120, {100, 50});
  EXPECT_EQ(pane.Ratio().numerator, 20);
  EXPECT_STREQ(pane.Zoom().text.c_str(), L"20:1");
  pane.OnMouseWheel(MK_CONTROL, 360, {100, 50});
  EXPECT_EQ(pane.Ratio().numerator, 10) << "one step a message";
  pane.StepRatio(false);
  EXPECT_EQ(pane.Ratio().numerator, 20);
  pane.DoRatioCommand(1, 1130);
  EXPECT_EQ(pane.Ratio().numerator, 1);
  EXPECT_EQ(pane.Ratio().denominator, 10);
  pane.StepRatio(true);
  EXPECT_EQ(pane.Ratio().denominator, 10) << "no expanding past 0.1";
  pane.DoRatioCommand(1, 1144);
  EXPECT_STREQ(pane.Zoom().text.c_str(), L"5k:1");
  pane.StepRatio(false);
  pane.StepRatio(false);
  pane.StepRatio(false);
  pane.StepRatio(false);
  pane.StepRatio(false);
  // Six steps lead from id 1144 to id 1150, through 10k, 20k, 50k, 100k and 200k to the last
  // ratio.
  pane.StepRatio(false);
  EXPECT_EQ(pane.Ratio().numerator, 500000) << "no compressing past 500000";

  pane.DoRatioCommand(1, 1136);
  HMENU menu = ::CreatePopupMenu();
  ::AppendMenuW(menu, MF_STRING, 1, L"old");
  // The menu already holds an item, and the count of 21 afterwards shows that filling replaces the
  // contents instead of adding to them.
  pane.FillRatioMenu(menu, kFirstRatioId, kEndRatioId);
  ASSERT_EQ(::GetMenuItemCount(menu), 21);
  int checked = 0;
  // GetMenuState answers -1 for an id that is not in the menu, which has the checked bit set as
  // well, so a missing entry would upset the count too.
  for (UINT id = kFirstRatioId; id < kEndRatioId; ++id)
    if (::GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) {
      ++checked;
      EXPECT_EQ(id, 1136u);
    }
  EXPECT_EQ(checked, 1);
  wchar_t text[32] = {};
  ::GetMenuStringW(menu, 1144, text, 32, MF_BYCOMMAND);
  EXPECT_STREQ(text, L"5k:1");
  ::DestroyMenu(menu);
}

// The view keeps its centre when the ratio changes. At position 1000 the centre is coordinate 1000
// - 100 = 900, sample 9000. At 1:1 a coordinate is a sample, so Position should be about 9100, and
// two columns are allowed for rounding.
TEST_F(DataPaneScrolling, AZeroNumeratorRatioIsOneToOne) {
  ScrollingPane& pane = *pane_;
  pane.SetPosition(1000);  // the anchor has a positive offset inside the record
  EXPECT_NO_THROW(pane.SetRatio({0, 1}, nullptr, true));
  EXPECT_EQ(pane.Ratio().numerator, 1);
  EXPECT_EQ(pane.Ratio().denominator, 1);
  EXPECT_STREQ(pane.Zoom().text.c_str(), L"1:1");
  // The centre sample stays at the centre: coordinate 900 at 10:1 is sample 9000.
  EXPECT_NEAR(static_cast<double>(pane.Position() - (200 + 1) / 2), 9000.0, 2.0);
}

TEST(DataPaneRatio, TheRatioMenuTemplateHoldsTheTwentyOneRatios) {
  HMENU menu = ::LoadMenuW(OwnModuleInstance(), L"XCOMPRESSEXPAND");
  ASSERT_TRUE(menu);
  ASSERT_EQ(::GetMenuItemCount(menu), 21);
  wchar_t text[32] = {};
  ::GetMenuStringW(menu, kFirstRatioId, text, 32, MF_BYCOMMAND);
  // The template's texts are padded with blanks, unlike those FillRatioMenu writes.
  EXPECT_STREQ(text, L"     x10");
  ::GetMenuStringW(menu, kEndRatioId - 1, text, 32, MF_BYCOMMAND);
  EXPECT_STREQ(text, L" 500k:1 ");
  ::DestroyMenu(menu);
}

// The owner's operations over the 20000-sample recording: comment marks, one layer drawn again,
// lane events through the pane's subject, the lanes' automatic scale and the view's source.
namespace {

// A comment mark in a channel the recording may lack.
class FakeMark final : public IKymarCommentMark {
 public:
  FakeMark(KymarRecordPosition at, LONG channel) : at_(at), channel_(channel) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IKymarCommentMark>::value) return E_NOINTERFACE;
    *out = static_cast<IKymarCommentMark*>(this);
    return S_OK;
  }
  // The count is fixed because the mark lives on the test's stack; a Release that deleted it would
  // free memory that was never allocated.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetPosition(KymarRecordPosition* p) noexcept override {
    *p = at_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetChannel(LONG* c) noexcept override {
    *c = channel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* f) noexcept override {
    *f = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Draw(HDC, HDC, const KymarCommentDrawInfo*, LONG) noexcept override { return S_OK; }

 private:
  KymarRecordPosition at_;
  LONG channel_;
};

// What a lane event carries.
struct LaneEvent {
  // Notify receives the event as an untyped pointer and casts it to this struct, so the order and
  // sizes of the fields have to match what the lane sends.
  LONG channel;
  LONG value;
  LONGLONG detail;
};

// Writes down the lane events the pane's subject tells it.
class Watcher final : public IObserver {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IObserver>::value) return E_NOINTERFACE;
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject*, LPARAM, LPARAM) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Notify(ISubject* source, DWORD value, LPARAM, const void* data) noexcept override {
    // The id is checked before the cast, since another kind of event may carry different data or
    // none. The event is copied because the pointer is good only during the call.
    if (value == MakeRegistryId(kAutoScaleNotifyGuid, 46)) heard.push_back({source, value, *static_cast<const LaneEvent*>(data)});
    return S_OK;
  }
  struct Heard {
    ISubject* source;
    DWORD id;
    LaneEvent event;
  };
  std::vector<Heard> heard;
};

}  // namespace

TEST_F(DataPaneScrolling, ACommentsMarkIsDrawnAgainInItsLane) {
  ScrollingPane& pane = *pane_;
  auto comments = ComRef<EventCommentDrawer>::Share(new EventCommentDrawer(0, 0));
  ASSERT_EQ(pane.AddDrawer(comments.get()), S_OK);
  tracetest::Canvas canvas(202, 100);
  // The column is the coordinate plus 1, and a mark reaches 17 columns to either side. Column 501
  // is too far away to touch the lane, whose right edge is 201. Column 216 starts its mark at 199
  // and does reach in; the right edge of 233 is kept as it is, not cut to the lane.
  struct Case {
    KymarRecordPosition at;
    LONG channel;
    int laneLeft;   // the lane's dirty columns (0, 0: none)
    int laneRight;
    bool scale;     // the time scale's too
  } cases[] = {
      {{1000, 0}, 0, 101 - 17, 201, false},  // column 101 (coordinate 100): from the mark's left to the edge
      {{1000, 0}, -1, 101 - 17, 201, true},  // a comment of all channels: every lane and the time scale
      {{1000, 0}, 3, 0, 0, false},           // no lane shows channel 3
      {{5000, 0}, 0, 0, 0, false},           // far right of the view
      {{2150, 0}, 0, 216 - 17, 216 + 17, false},  // column 216, past the edge: its mark reaches in
  };
  for (const Case& c : cases) {
    // Painting empties the dirty rectangles, so each case starts clean and sees only what its own
    // mark adds.
    pane.Paint(canvas.dc(), owl::TRect(0, 0, 202, 100), nullptr);
    ASSERT_TRUE(pane.Lane(0)->Layer(0).DirtyRect.IsEmpty());
    FakeMark mark(c.at, c.channel);
    pane.InvalidateComment(nullptr, &mark);
    const owl::TRect dirty = pane.Lane(0)->Layer(0).DirtyRect;
    EXPECT_EQ(dirty.left, c.laneLeft) << c.at.sample << " " << c.channel;
    EXPECT_EQ(dirty.right, c.laneRight) << c.at.sample << " " << c.channel;
    EXPECT_EQ(!pane.Scale()->Layer(0).DirtyRect.IsEmpty(), c.scale) << c.at.sample << " " << c.channel;
  }
}

TEST_F(DataPaneScrolling, RedrawLayerDrawsThatLayerOfTheVisibleRecordOnly) {
  ScrollingPane& pane = *pane_;
  // The layer is again the part of the word from bit 8: 0x001 draws into layer 0 and 0x201 into
  // layer 2.
  auto grid = ComRef<tracetest::PaintDrawer>::Share(new tracetest::PaintDrawer(0x001, RGB(0, 200, 0)));
  auto trace = ComRef<tracetest::PaintDrawer>::Share(new tracetest::PaintDrawer(0x201, RGB(0, 0, 200)));
  ASSERT_EQ(pane.AddDrawer(grid.get()), S_OK);
  ASSERT_EQ(pane.AddDrawer(trace.get()), S_OK);
  pane.Resize(owl::TSize(202, 100));
  tracetest::Canvas canvas(202, 100);
  pane.SetPosition(700);
  pane.Paint(canvas.dc(), owl::TRect(0, 0, 202, 100), nullptr);
  // The full paint has called both drawers, so their lists are emptied to leave only what
  // RedrawLayer causes.
  grid->calls.clear();
  trace->calls.clear();

  pane.RedrawLayer(2, true, 0, nullptr, 0, true);
  EXPECT_TRUE(grid->calls.empty()) << "layer 0 is left alone";
  ASSERT_FALSE(trace->calls.empty());
  // The layer may be drawn in several pieces, so the span is taken from the start of the first
  // call to the end of the last. At position 700 a plot of 200 columns begins at 500.
  LONGLONG first = trace->calls.front().first, end = trace->calls.back().end;
  EXPECT_EQ(first, 500) << "the plot's left edge";
  EXPECT_EQ(end, 700) << "to the right edge";
  for (const auto& call : trace->calls) EXPECT_TRUE(call.flags & kPaintCaching) << "into the cached layer";

  trace->calls.clear();
  pane.RedrawLayer(2, true, 0, nullptr, 4, true);
  EXPECT_TRUE(trace->calls.empty()) << "no such lane";
  pane.RedrawLayer(2, true, 0, nullptr, -1, true);
  EXPECT_FALSE(trace->calls.empty()) << "every lane";
}

TEST_F(DataPaneScrolling, ALanesEventReachesThePanesObservers) {
  ScrollingPane& pane = *pane_;
  Watcher watcher;
  ISubject& subject = pane;
  ASSERT_EQ(subject.Attach(&watcher), S_OK);
  pane.Lane(0)->OnEndDrag(1, 42, 0);
  ASSERT_NE(MakeRegistryId(kAutoScaleNotifyGuid, 46) >> 16, 0u) << "the registry gives the kind an id";
  ASSERT_EQ(watcher.heard.size(), 1u);
  EXPECT_EQ(watcher.heard[0].source, &subject);
  EXPECT_EQ(watcher.heard[0].event.channel, 0);
  EXPECT_EQ(watcher.heard[0].event.value, 1) << "the strip";
  EXPECT_EQ(watcher.heard[0].event.detail, 42);
  // The watcher is a local object whose reference count does not keep it alive, while the pane
  // lasts until TearDown. It has to be detached before it goes out of scope.
  subject.Detach(&watcher);
}

TEST_F(DataPaneScrolling, UpdateLaneScaleReadsTheChannelsScaling) {
  ScrollingPane& pane = *pane_;
  ComRef<IUnknown> source;
  ASSERT_EQ(pane.PositionMap()->GetDataSource(source.Out()), S_OK);
  auto accessor = QueryFace<IKymarRecordData>(source.get());
  ASSERT_TRUE(accessor);
  ChannelPane* lane = pane.Lane(0);
  EXPECT_FALSE(pane.UpdateLaneScale(accessor.get(), 0, 1)) << "no lane 1";
  lane->LeftChannelKey = MakeChannelKey(0, kChannelOfRecord);
  EXPECT_TRUE(pane.UpdateLaneScale(accessor.get(), 0, 0));
  EXPECT_FALSE(pane.UpdateLaneScale(accessor.get(), kNoRecord, 0)) << "no record: no scaling";
  EXPECT_FALSE(pane.UpdateLaneScale(nullptr, 0, 0));
  // Clearing this bit turns automatic scaling off. The call then succeeds before it needs an
  // accessor or a record, which is why null and kNoRecord are accepted here but refused above.
  lane->UnitsFlags &= ~0x40000000u;
  EXPECT_TRUE(pane.UpdateLaneScale(nullptr, kNoRecord, 0)) << "without automatic scaling the scale stays";
}

// A pane whose channel policy gives lane 1 a reference of kind 4.
class KindFourPane final : public DataPane {
 public:
  explicit KindFourPane(IUnknown* record) : DataPane(record) {}
  void InvalidateRect(const owl::TRect&, bool) override {}
  void ScrollWindow(const owl::TRect&, int) override {}
  void MoveWindow(int, int, int, int, bool) override {}
  // Lane 1 alone gets the special reference. Lane 0 goes to the base class, so one pane shows both
  // the usual number and the zero.
  LONGLONG LaneChannelReference(LONG lane) override {
    return lane == 1 ? static_cast<LONGLONG>(KymarMakeChannelRef(1, 4)) : DataPane::LaneChannelReference(lane);
  }
};

TEST_F(DataPaneScrolling, ALaneOfAReferenceOfKindFourHasChannelNumberZero) {
  KindFourPane pane(static_cast<IKymarDataDocument*>(doc_.get()));
  pane.SetLaneCount(2);
  ASSERT_EQ(pane.SetSource(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1), S_OK);
  LONG number = -1;
  ASSERT_EQ(pane.GetChannelNumber(0, &number), S_OK);
  EXPECT_EQ(number, 1) << "the source's number";
  ASSERT_EQ(pane.GetChannelNumber(1, &number), S_OK);
  EXPECT_EQ(number, 0);
}

// Host comments in a lane on the black background the view's settings give: their labels are
// drawn (the marks are told of the background), and one that would run into the label before
// is left out.
TEST_F(DataPaneScrolling, CommentsOnABlackBackgroundKeepTheirLabels) {
  ScrollingPane& pane = *pane_;
  host_.display_settings().SetBackground(RGB(0, 0, 0));
  auto comments = ComRef<EventCommentDrawer>::Share(new EventCommentDrawer(0, 0));
  ASSERT_EQ(pane.AddDrawer(comments.get()), S_OK);
  ASSERT_EQ(pane.SetSource(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1), S_OK);
  auto list = quellmar::QueryAs<IKymarCommentList>(static_cast<IKymarDataDocument*>(doc_.get()));
  ASSERT_TRUE(list);
  constexpr COLORREF kYellow = RGB(255, 255, 0);
  auto add = [&](LONG sample) {
    ASSERT_EQ(list->AddComment(0, 0, {sample, 0}, 7, 0, kYellow, ORV::String(L"Cycle 12 marked").Rep()), S_OK);
  };
  auto paint = [&](tracetest::Canvas& canvas) {
    // Without this the paint would compose the cached layers, and a comment added since then might
    // not appear.
    pane.InvalidateLayers(kPendingAllLayers);
    pane.Paint(canvas.dc(), owl::TRect(0, 0, 202, 100), nullptr);
  };
  // 10 samples a column from the data's start: sample 200 at column 21, 400 at column 41. The
  // first paint makes the layers' bitmaps, so that both pictures compared are composed alike.
  tracetest::Canvas first(202, 100), one(202, 100), two(202, 100);
  paint(first);
  add(200);
  paint(one);
  const owl::TRect lane = pane.Lane(0)->Rect;
  EXPECT_GT(one.CountColour(kYellow, {24, lane.top, 110, lane.top + 20}), 20) << "the label right of the mark";
  add(400);
  paint(two);
  two.Save("comments_on_black");
  // Row 50 is below the 20 rows that hold the labels, so the yellow found there belongs to the
  // mark's line.
  EXPECT_EQ(two.At(41, lane.top + 50), kYellow) << "the second comment's line";
  // Its label, which would run into the first one's, is left out: nothing is drawn right of
  // where the first label ends, where the second one's would reach.
  int lastInk = 0;
  for (int y = lane.top; y < lane.top + 20; ++y)
    for (int x = 24; x < lane.right; ++x)
      if (one.At(x, y) != RGB(0, 0, 0)) lastInk = std::max(lastInk, x);
  // The first label has to reach past column 60, well beyond the second mark at 41, or the two
  // labels would not collide. It also has to end 10 columns before the lane's edge, so that there
  // is an area left in which to look for the second.
  ASSERT_GT(lastInk, 60);
  ASSERT_LT(lastInk, lane.right - 10);
  const RECT after{lastInk + 1, lane.top, lane.right, lane.top + 20};
  EXPECT_EQ(two.CountColour(RGB(0, 0, 0), after), (after.right - after.left) * 20);
}

TEST_F(DataPaneScrolling, TheViewsSourceGivesTheBackgroundAndTheChannelNumbers) {
  ScrollingPane& pane = *pane_;
  host_.display_settings().SetBackground(RGB(0, 0, 0));
  pane.SetPosition(900);
  ASSERT_EQ(pane.SetSource(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1), S_OK);
  // An odd starting colour makes it certain that the black read back was written by the call.
  COLORREF colour = 0x123456;
  pane.GetBackgroundColour(&colour);
  EXPECT_EQ(colour, RGB(0, 0, 0));
  LONG number = 0;
  ASSERT_EQ(pane.GetChannelNumber(0, &number), S_OK);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(pane.GetChannelNumber(1, &number), E_INVALIDARG);
  // Setting the source may lay out and scale the view again, so a position away from both ends is
  // used to show that the view does not jump.
  EXPECT_EQ(pane.Position(), 900) << "the time at the centre stays there";
}
