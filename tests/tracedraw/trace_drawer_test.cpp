// Min/max traces over a host recording: one vertical segment per pixel column from the
// column's minimum to its maximum, at the scaling and ratio given; the columns before a
// record's start cut off; the live record's kept buffer drawing only new columns; colours from
// the palette and the host's display settings; units; copies; and the drawer that draws nothing.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "quellmar/display.h"
#include "recording_fixture.h"
#include "tracedraw/palette.h"
#include "tracedraw/trace_drawer.h"
#include "tracedraw_support.h"
#include "display/display_settings.h"

namespace {

using namespace KymarDraw;
using tracetest::Canvas;

// The expected rows count pixels whose colour equals this exactly, so it has to differ from the
// white that a Canvas is cleared to.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// Channel 0 varies from sample to sample, which gives the segments different lengths. Channel 1 is
// flat at 3, so any extra row or width in its picture comes from the pen and not from the data.
const LONGLONG kPressure = MakeChannelKey(0, kChannelOfRecord);
const LONGLONG kFlow = MakeChannelKey(1, kChannelOfRecord);

using Rows = std::vector<std::pair<int, int>>;

// Builds drawers over the recording's map and reads their pixels back as row ranges, so a test can
// state a whole trace as a short list.
class TraceDrawerTest : public tracetest::RecordingTest {
 protected:
  // D needs a constructor taking (0, key, side, colour). The default side of 1 matters to callers:
  // SetScaling, GetUnits and FindData below address the drawer by that side.
  template <class D = PolyLineTraceDrawer>
  ComRef<D> Make(LONGLONG key = kPressure, COLORREF colour = kRed, LONG side = 1) {
    // Share takes a reference on the newly made object. Clone's result already carries one and is
    // therefore adopted in the copy test.
    auto d = ComRef<D>::Share(new D(0, key, side, colour));
    d->AttachPixMap(0, map_.get());
    d->AttachDataPane(&pane_);
    // The copy test compares this rectangle with the clone's Placement, so a change here must be
    // made there too.
    d->SetPlacement(0, owl::TRect(0, 0, 40, 20));
    return d;
  }
  // For each column x0, x0 + 1, ..., the first and one past the last row in `colour` ({0, 0} for none).
  static Rows Segments(const Canvas& canvas, int x0, int count, COLORREF colour = kRed) {
    Rows rows;
    for (int x = x0; x < x0 + count; ++x) {
      auto r = canvas.RowsOf(x, colour);
      // The end is exclusive: rows 2, 3 and 4 become {2, 5}. A drawn segment ends at 1 or more, so
      // {0, 0} can't be mistaken for a pixel on row 0, which gives {0, 1}.
      rows.emplace_back(r.empty() ? 0 : r.front(), r.empty() ? 0 : r.back() + 1);
      if (!r.empty()) {
        // The row count equals the span only when there are no holes. Rows 2 and 4 alone would
        // count 2 against a span of 3 and fail.
        EXPECT_EQ(static_cast<int>(r.size()), r.back() + 1 - r.front()) << "one segment at x " << x;
      }
    }
    return rows;
  }

  // Its AddRef and Release count nothing, so a drawer's reference doesn't keep it alive. As a
  // fixture member it outlives the drawers, which are locals of the test bodies.
  tracetest::PaneStandIn pane_;
};

// A segment also reaches back to the last value of the column before it, which keeps the trace
// connected. The rows fit samples 0, 4, 2, 8, 6, 1: at one sample a column, column 1 runs from the
// earlier 0 to its own 4, giving {0, 5}. At two a column, column 2 holds 6 and 1 but starts from
// the earlier 8, giving {1, 9} rather than {1, 7}.
TEST_F(TraceDrawerTest, EachColumnIsOneSegmentFromItsMinimumToItsMaximum) {
  struct Case {
    const char* what;
    KymarRatio ratio;
    // A row is (value + second) * first. With {-2, -10}, value 0 lands on row 20 and value 4 on
    // row 12, so column 0 covers {12, 21}; a negative factor makes larger values sit higher.
    ZELTransformPair scaling;
    Rows rows;
  } cases[] = {
      {"one sample a column", {1, 1}, {1.0, 0.0}, {{0, 1}, {0, 5}, {2, 5}, {2, 9}, {6, 9}, {1, 7}}},
      {"two samples a column", {2, 1}, {1.0, 0.0}, {{0, 5}, {2, 9}, {1, 9}, {0, 0}, {0, 0}, {0, 0}}},
      {"values grow upward", {2, 1}, {-2.0, -10.0}, {{12, 21}, {4, 17}, {4, 19}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    // The map is shared by all the cases, so each one sets its ratio before making its drawer.
    ASSERT_EQ(map_->SetRatio(&c.ratio), S_OK);
    auto d = Make();
    d->SetScaling(1, 0, &c.scaling, nullptr);
    Canvas canvas(20, 24);
    ASSERT_EQ(d->Draw(&canvas.dc(), 0, 6, {0, 0}, 3, owl::TRect(0, 0, 20, 24), kPaintAlways, nullptr, nullptr), S_OK);
    EXPECT_EQ(Segments(canvas, 3, 6), c.rows) << c.what;
    // Pixel column 2 lies just left of the starting x of 3 and must stay blank.
    EXPECT_EQ(canvas.RowsOf(2, kRed).size(), 0u) << c.what;
    EXPECT_FALSE(d->Columns()) << "not the live record: the columns are let go";
  }
  const KymarRatio one{1, 1};
  // The loop leaves the map at two samples a column, where the six samples fill only three
  // columns. Back at one a column, six columns from x 3 end at 9.
  map_->SetRatio(&one);
  auto d = Make();
  Canvas canvas(20, 12);
  d->Draw(&canvas.dc(), 0, 6, {0, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintAlways, nullptr, nullptr);
  EXPECT_EQ(d->TraceEnd(), 9);
}

TEST_F(TraceDrawerTest, ColumnsBeforeTheRecordsStartAreCutOff) {
  auto d = Make();
  Canvas canvas(20, 12);
  // The block starts two columns inside the gap before the record.
  d->Draw(&canvas.dc(), 10, 16, {-2, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintAlways, nullptr, nullptr);
  // Record column -2 falls on x 3 and -1 on x 4, both blank. Column 0 then lands on x 5, and the
  // four columns left of the block show the same rows as a paint from the start.
  EXPECT_EQ(Segments(canvas, 3, 6), (Rows{{0, 0}, {0, 0}, {0, 1}, {0, 5}, {2, 5}, {2, 9}}));
  // A block wholly in the gap draws nothing.
  canvas.Clear();
  // The two columns asked for are record columns -5 and -4, both before the record's start at 0.
  d->Draw(&canvas.dc(), 10, 12, {-5, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintAlways, nullptr, nullptr);
  EXPECT_EQ(canvas.CountColour(kRed, {0, 0, 20, 12}), 0);
}

// The paints build on one another: the first leaves a kept buffer, the second continues from it,
// and the third discards it. Reordering them changes what each one has to draw.
TEST_F(TraceDrawerTest, TheLiveRecordKeepsItsColumnsAndDrawsOnlyWhatIsNew) {
  auto d = Make();
  Canvas canvas(20, 12);
  d->Draw(&canvas.dc(), 0, 3, {0, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintLiveRecord | kPaintAlways, nullptr, nullptr);
  // The live-record flag is what keeps the columns; without it the first test sees them let go
  // after the paint.
  ASSERT_TRUE(d->Columns());
  LONGLONG end = 0;
  EXPECT_EQ(d->GetValidEnd(0, 0, &end), S_OK);
  EXPECT_EQ(end, 3) << "the kept buffer starts at the next column";
  // The next paint asks from column 2; the buffer is one column ahead, so drawing starts one
  // pixel right of x with column 3.
  canvas.Clear();
  d->Draw(&canvas.dc(), 2, 6, {2, 0}, 5, owl::TRect(0, 0, 20, 12), kPaintLiveRecord | kPaintAlways, nullptr, nullptr);
  // Column 2 belongs at x 5 and stays blank because it isn't drawn again. Column 3 at x 6 still
  // starts from column 2's value, giving {2, 9} and not just row 8, so the join survives between
  // paints.
  EXPECT_EQ(Segments(canvas, 5, 4), (Rows{{0, 0}, {2, 9}, {6, 9}, {1, 7}}));
  EXPECT_EQ(d->TraceEnd(), 9);
  // A paint that must fetch again drops the buffer first.
  canvas.Clear();
  d->Draw(&canvas.dc(), 0, 6, {0, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintRefetch | kPaintAlways, nullptr, nullptr);
  // Columns 0 to 2 appear again although the buffer had moved past them, which only a fresh fetch
  // can give.
  EXPECT_EQ(Segments(canvas, 3, 6), (Rows{{0, 1}, {0, 5}, {2, 5}, {2, 9}, {6, 9}, {1, 7}}));
  d->ReleasePaintCache();
  // S_FALSE tells the caller that there is no kept buffer to continue from.
  EXPECT_EQ(d->GetValidEnd(0, 0, &end), S_FALSE);
}

TEST_F(TraceDrawerTest, ColoursComeFromThePaletteAndTheHostsDisplaySettings) {
  // The palette is selected at most once and outlives this test, so a selection already made is
  // left as it is.
  if (!TracePaletteSelected()) SelectTraceColorPalette(false);
  struct Case {
    LONG channel;
    int paletteChannel;
  } cases[] = {{0, 0}, {1, 1}, {19, 1}, {-1, 17}, {-19, 17}};
  for (const Case& c : cases) {
    // No colour is passed here, unlike in Make, so the drawer has to take its own from the
    // palette.
    auto d = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(c.channel, kChannelOfRecord), 1));
    EXPECT_EQ(d->Colour(), DefaultTraceColor(c.paletteChannel).GetValue()) << "channel " << c.channel;
  }
  auto& settings = host_.display_settings();
  settings.SetTraceColour(1, RGB(0, 0, 200));
  settings.SetLineWidth(1, 3);
  auto d = Make(kFlow, kRed);
  auto* face = static_cast<ILaneDisplaySettings*>(&settings);
  // The last argument names the channel whose settings changed. The drawer shows channel 1, so a
  // call for channel 0 must leave the red it was made with.
  d->ApplySettings(face, nullptr, 0);
  EXPECT_EQ(d->Colour(), kRed) << "settings for another channel";
  d->ApplySettings(face, nullptr, 1);
  EXPECT_EQ(d->Colour(), RGB(0, 0, 200));
  EXPECT_EQ(d->LineWidth(), 3);
  Canvas canvas(20, 12);
  d->Draw(&canvas.dc(), 0, 6, {0, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintAlways, nullptr, nullptr);
  // The drawer reports a width of 3, yet the screen picture has one pixel: the stored width is not
  // applied to a screen pen.
  EXPECT_EQ(canvas.RowsOf(4, RGB(0, 0, 200)), (std::vector<int>{3})) << "flat flow: one pixel on row 3";
  EXPECT_EQ(canvas.RowsOf(4, RGB(0, 0, 200)).size(), 1u) << "a screen pen is one pixel wide";
}

TEST_F(TraceDrawerTest, PrintedTracesAreWidenedAndLengthenedByThePrintScale) {
  auto d = Make(kFlow, kRed);
  Canvas screen(20, 12), printed(20, 12);
  d->Draw(&screen.dc(), 0, 6, {0, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintAlways, nullptr, nullptr);
  pane_.style = kPanePrinting;
  pane_.printScale = 3.0;
  d->Draw(&printed.dc(), 0, 6, {0, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintAlways, nullptr, nullptr);
  // The flat flow is one pixel a column on screen; printed, each segment is 3 wide and 2 longer.
  EXPECT_EQ(screen.CountColour(kRed, {0, 0, 20, 12}), 6);
  const int inked = printed.CountColour(kRed, {0, 0, 20, 12});
  // Each segment grows from 1 row to 1 + (3 - 1) = 3 rows, so six columns give at least 18 pixels.
  // Neighbouring wide pens overlap, which is why this is a lower bound and not 6 * 3 * 3.
  EXPECT_GE(inked, 6 * 3);
  EXPECT_FALSE(printed.RowsOf(5, kRed).empty());
  EXPECT_GE(printed.RowsOf(5, kRed).size(), 2u) << "lengthened by the scale less one";
}

TEST_F(TraceDrawerTest, UnitsAreAnsweredForTheDrawersOwnSideOnly) {
  auto d = Make();
  ORV::String units;
  SHORT valid = 0;
  EXPECT_EQ(d->GetUnits(1, 0, &units, &valid), S_OK);
  EXPECT_STREQ(units.c_str(), L"mmHg");
  EXPECT_NE(valid, 0);
  EXPECT_EQ(d->GetUnits(2, 0, &units, &valid), S_FALSE);
  // The string still held mmHg from the call before, so this shows that a refusal also clears the
  // caller's text.
  EXPECT_TRUE(units.IsEmpty());
  KymarValueRange range{0, 0}, extent{0, 0};
  double scale = 0;
  EXPECT_EQ(d->GetUnitsAndRange(1, 0, &units, &valid, &range, &extent, &scale), S_OK);
  EXPECT_STREQ(units.c_str(), L"mmHg");
  // The extent puts the largest value first and the smallest second; FindData below fills its
  // array in the same order.
  EXPECT_EQ(extent.first, 8.0);
  EXPECT_EQ(extent.second, 0.0);
  auto quiet = Make<IgnoreUnitsPolyLineTraceDrawer>();
  // Side 1 is this drawer's own, so the refusal comes from its type. It still reports its axis
  // side.
  EXPECT_EQ(quiet->GetUnits(1, 0, &units, &valid), S_FALSE);
  LONG side = 0;
  EXPECT_EQ(quiet->GetAxisSide(&side), S_OK);
  EXPECT_EQ(side, 1);
  double found[2] = {0, 0};
  EXPECT_EQ(d->FindData(0x10000, 1, 0, 6, found), S_OK);
  EXPECT_EQ(found[0], 8.0);
  EXPECT_EQ(found[1], 0.0);
  EXPECT_EQ(d->FindData(0x10000, 2, 0, 6, found), S_FALSE);
}

TEST_F(TraceDrawerTest, ACopyIsAPlainTraceWithTheSettingsAndNoData) {
  auto d = Make<IgnoreUnitsPolyLineTraceDrawer>(kFlow, RGB(1, 2, 3), 2);
  EXPECT_EQ(d->Clone(0, nullptr), E_INVALIDARG);
  IKymarRecordDrawer* raw = nullptr;
  ASSERT_EQ(d->Clone(0x40000000, &raw), S_OK);
  // Clone hands over a reference that the caller owns. Adopting it without adding another is what
  // makes the count of 1 below hold; raw stays usable only while copy lives.
  auto copy = ComRef<IKymarRecordDrawer>::Adopt(raw);
  auto* trace = dynamic_cast<PolyLineTraceDrawer*>(raw);
  ASSERT_NE(trace, nullptr);
  // The source ignores units but its clone does not: the derived type is lost on purpose of the
  // comparison, and only the settings carry over.
  EXPECT_EQ(dynamic_cast<IgnoreUnitsPolyLineTraceDrawer*>(raw), nullptr);
  EXPECT_EQ(trace->RefCount(), 1);
  EXPECT_EQ(trace->Colour(), RGB(1, 2, 3));
  EXPECT_EQ(trace->Placement, owl::TRect(0, 0, 40, 20));
  // Neither the map nor the pane is carried over, so a clone has to be attached again before it
  // can show data.
  EXPECT_EQ(trace->Accessor(), nullptr);
  EXPECT_EQ(trace->Pane(), nullptr);
  LONG side = 0, key = 0;
  trace->GetAxisSide(&side);
  trace->GetZOrder(&key);
  EXPECT_EQ(side, 2);
  EXPECT_EQ(key, 0x201);
}

TEST_F(TraceDrawerTest, TheNullDrawerWalksTheColumnsDrawsNothingAndLagsBehind) {
  auto d = Make<NullTraceDrawer>(kPressure, kRed, 0);
  d->Lag = 3;
  Canvas canvas(20, 12);
  d->Draw(&canvas.dc(), 0, 6, {0, 0}, 3, owl::TRect(0, 0, 20, 12), kPaintLiveRecord | kPaintAlways, nullptr, nullptr);
  // The canvas has 20 * 12 = 240 pixels, so every one of them is still white.
  EXPECT_EQ(canvas.CountColour(kWhite, {0, 0, 20, 12}), 240);
  LONGLONG end = 0;
  EXPECT_EQ(d->GetValidEnd(0, 0, &end), S_OK);
  // The columns were walked up to 6, and Lag holds the reported end back by 3.
  EXPECT_EQ(end, 6 - 3) << "the pane redraws the last three columns";
  LONG flags = 0, l = -1, r = -1;
  d->GetExtent(0, &flags, &l, &r, nullptr);
  EXPECT_EQ(flags, 0x60000000);
  EXPECT_EQ(l, 0);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A lane as the user sees it: the grid and two pressure traces of a real recording in a child
// pane with cached layers, at 96 and 144 DPI (the lane one and a half times as large, showing
// the same time).

#include "graph/axis/axis_service.h"
#include "import/import.h"
#include "support/test_env.h"
#include "tracedraw/child_pane.h"
#include "tracedraw/graticule.h"
#include "tracedraw/time_ticks.h"

namespace {

using namespace KymarDraw;

class LanePictureTest : public testsupport::HostTest {
 protected:
  void TearDown() override {
    // The DPI is set for the whole process, so it goes back to 96 even when an assertion ends the
    // test early.
    pl::SetDisplayDpi(96, 96);
    HostTest::TearDown();
  }
};

TEST_F(LanePictureTest, PressureTracesOverTheGridOfARealRecording) {
  REQUIRE_RECORDINGS();
  namespace imp = quellmar::import;
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    // The lane is 400 by 120 pixels at 96 DPI and 600 by 180 at 144.
    const int w = 400 * dpi / 96, h = 120 * dpi / 96;
    auto doc = quellmar::DocumentFromImport(
        &host_.framework(), L"prime_lv",
        imp::ImportWfdb(std::filesystem::path(testenv::DataDir()) / "ventricular/prime_lv.hea",
                        {imp::SignalSelector::ByTitle(L"LVP"), imp::SignalSelector::ByTitle(L"AoP")}));
    ASSERT_TRUE(doc);
    auto maps = quellmar::QueryAs<IKymarRecordMaps>(static_cast<IKymarDataDocument*>(doc.get()));
    quellmar::Ref<IRecordDataPixMap> map;
    ASSERT_EQ(maps->CreatePixMap(0, map.Out()), S_OK);
    // At 144 DPI this is 768 / 144 = 5.33 samples a column. Both lanes then cover the same 3200
    // samples: 400 * 8 and 600 * 5.33.
    const KymarRatio ratio{8 * 96, dpi};  // 8 samples a column at 96 DPI
    map->SetRatio(&ratio);

    // Declared before the pane so that it is destroyed after it; the pane is given only its
    // address.
    tracetest::PaneStandIn owner;
    auto pane = ComRef<ChildPaneBase>::Share(new ChildPaneBase(0, &owner));
    const owl::TRect rect(1, 1, w + 1, h + 1);
    ASSERT_EQ(pane->SetLayout(0, {0, 0}, rect), S_OK);

    // -10 to 100 mmHg over the lane, values upward.
    const ZELTransformPair scaling{-static_cast<double>(h) / 110.0, -100.0};
    ComRef<IGraphAxis> axis;
    ASSERT_EQ(MGraph1::CreateAxisObject(axis.Out(), 0, 0, MGraph1::kYAxisKind), S_OK);
    const RECT band{0, 0, 30, h};
    axis->SetAxisRect(&band);
    // The axis needs the same limits and height as the scaling above, or the grid's rows would not
    // match the traces' values.
    const ZELAxisWindow window{100.0, -10.0};
    axis->SetWindow(&window);

    auto grid = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0,
                                                                    RGB(255, 255, 255)));
    auto lvp = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
    auto aop = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(1, kChannelOfRecord), 1));
    for (IKymarRecordDrawer* d : {static_cast<IKymarRecordDrawer*>(grid.get()), static_cast<IKymarRecordDrawer*>(lvp.get()),
                                  static_cast<IKymarRecordDrawer*>(aop.get())}) {
      d->AttachPixMap(0, map.get());
      pane->AddDrawer(0, d, 255);
      d->SetScaling(1, 0, &scaling, axis.get());
    }
    grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);
    ASSERT_FALSE(grid->Ticks().empty()) << "the host's axis gives the rows";

    TimeTickInfo ticks;
    // With 1000 samples a second this is 125 columns at 96 DPI and 187.5 at 144, so the minor step
    // is 25 or 37.5 columns and must stay a fraction.
    const double columnsPerSecond = 1000.0 * dpi / (8 * 96);
    ticks.MinorStepColumns = columnsPerSecond / 5;  // 0.2 s
    ticks.MinorDivisions = 5;                       // major every second

    // One pixel more on each side than the lane, which leaves room for the frame around it.
    tracetest::Canvas canvas(w + 2, h + 2);
    pane->DrawFrame(canvas.dc());
    int left = 0, right = 0;
    const LONG flags = kPaintCaching | kPaintAlways;
    // The order matters: the columns are updated before the block is drawn, the paint is ended,
    // and the cached layers are then copied to the canvas, where the pixels are read.
    pane->UpdateColumns(nullptr, flags, left, right, &canvas.dc());
    pane->DrawBlock(&canvas.dc(), 0, w, {0, 0}, rect.left, rect, flags, &ticks, nullptr, tracetest::AllLayers());
    pane->EndPaint(0x80000000u);
    pane->BlitCachedLayers(canvas.dc(), 0, false);
    canvas.Save("lane_prime_lv_" + std::to_string(dpi));

    // What must be where: both traces in their colours; this recording's aortic pressure (about
    // 25 to 60 mmHg) in the middle of the lane and never in its top quarter, the left
    // ventricle's from its peaks (about 60 mmHg) down to the bottom tenth; a major time line at
    // one second.
    const RECT all{1, 1, w + 1, h + 1};
    EXPECT_GT(canvas.CountColour(lvp->Colour(), all), w) << dpi;
    EXPECT_GT(canvas.CountColour(aop->Colour(), all), w / 2) << dpi;
    // At 96 DPI the top quarter ends 30 rows down, at about 72 mmHg, well above this trace's peak
    // of about 60.
    EXPECT_EQ(canvas.CountColour(aop->Colour(), {1, 1, w + 1, 1 + h / 4}), 0) << dpi;
    // The bottom tenth starts 108 rows down, at about 1 mmHg, so the ventricle's pressure must
    // fall that low.
    EXPECT_GT(canvas.CountColour(lvp->Colour(), {1, 1 + h * 9 / 10, w + 1, h + 1}), 0) << dpi;
    EXPECT_GT(canvas.CountColour(lvp->Colour(), {1, 1, w + 1, 1 + h / 2}), 0) << dpi;
    // The leading 1 is the lane's left edge. The line is expected at x 126 at 96 DPI, and at 189
    // at 144, where 187.5 rounds up to 188.
    const int second = 1 + static_cast<int>(std::floor(columnsPerSecond + 0.5));
    EXPECT_NE(canvas.At(second, 2), RGB(255, 255, 255)) << dpi;
    EXPECT_EQ(canvas.At(0, 0), RGB(195, 195, 195)) << "the frame";
  }
}

}  // namespace
