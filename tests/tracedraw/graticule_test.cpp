// The lane grid: its horizontal lines at the axis ticks and its vertical lines at the time
// ticks blitted from column bitmaps with the brush-where-black raster operation (as pixels),
// the grid modes, the record backgrounds, level bands and lines, the record boundary mark, the
// pre-trigger stripes while sampling, the record gaps it sets on the position map, its copy for
// printing, and its level style read from the recording's settings store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/display_settings.h"
#include "pl/automation_gdi.h"
#include "pl/gdiprint.h"
#include "framework/services/host_services.h"
#include "quellmar/levelitems.h"
#include "quellmar/services.h"
#include "recording_fixture.h"
#include "tracedraw/graticule.h"
#include "tracedraw/time_ticks.h"
#include "tracedraw_support.h"
#include "ui/colour.h"

namespace {

using namespace KymarDraw;
using tracetest::Canvas;

constexpr COLORREF kWhite = RGB(255, 255, 255);
const LONGLONG kPressure = MakeChannelKey(0, kChannelOfRecord);

// An axis tick face with fixed ticks (rows from the lane's top).
class FakeTicks final : public IGraphAxisTicks {
 public:
  explicit FakeTicks(std::vector<ZELAxisTick> ticks) : ticks_(std::move(ticks)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IGraphAxisTicks>::value) return E_NOINTERFACE;
    *out = static_cast<IGraphAxisTicks*>(this);
    return S_OK;
  }
  // The count is fixed because the fixture owns this object as a plain member: no Release may
  // delete it, and QueryInterface has nothing to count.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTickCount(LONG* count) noexcept override {
    // Fails before writing the count. The background test sets this flag to get a lane without
    // ticks.
    if (fail) return E_FAIL;
    *count = static_cast<LONG>(ticks_.size());
    return S_OK;
  }
  // Copies no more than the caller has room for and reports the number copied: with four ticks and
  // a capacity of 3, the first three are written and the count is 3.
  HRESULT STDMETHODCALLTYPE GetTicks(LONG capacity, ZELAxisTick* ticks, LONG* count) noexcept override {
    *count = std::min<LONG>(capacity, static_cast<LONG>(ticks_.size()));
    for (LONG i = 0; i < *count; ++i) ticks[i] = ticks_[static_cast<size_t>(i)];
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRect(RECT*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetValueMapping(LONG, const ZELTransformPair*, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetValueRange(const double*, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetTickLabel(LONG, IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetShownUnits(IORVString**) noexcept override { return E_NOTIMPL; }
  bool fail = false;

 private:
  std::vector<ZELAxisTick> ticks_;
};

// Minor time ticks every 10 columns from column 0, a major one every second.
TimeTickInfo EveryTenColumns() {
  TimeTickInfo t;
  t.FirstTickColumn = 0;
  t.FirstMajorColumn = 0;
  t.MinorStepColumns = 10;
  // Two divisions of 10 columns make a major step of 20, so in a block of 60 columns 0, 20 and 40
  // are major and 10, 30 and 50 are minor.
  t.MinorDivisions = 2;
  return t;
}

class GraticuleTest : public tracetest::RecordingTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base set-up only returns from that function, so it has to be passed
    // on here before the grid is built on a half-made recording.
    ASSERT_NO_FATAL_FAILURE(RecordingTest::SetUp());
    grid_ = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, kPressure, 0, 0, kWhite));
    grid_->AttachDataPane(&pane_);
    grid_->SetPlacement(0, owl::TRect(0, 0, 60, 30));
  }
  void TearDown() override {
    // The grid goes first, while the pane, the ticks and the recording it was given still exist.
    // Left to the destructors, ticks_ would be destroyed before grid_, as it is declared after it.
    grid_.Reset();
    RecordingTest::TearDown();
  }
  // Gives the grid a base colour and mode through the host's display settings.
  void Settings(COLORREF colour, LONG mode) {
    host_.display_settings().SetGrid(true, colour, mode);
    // The grid takes up a changed setting through this call, so it has to follow every change to
    // the host's settings. The null second argument means that no settings store is read.
    grid_->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);
  }
  // Draws one block of 60 columns. The same column is passed as the block's start and as the
  // position within the record, so the record begins at block column 0: with column 5, the left
  // edge shows the record's column 5.
  void Draw(Canvas& canvas, LONG record = 0, LONGLONG column = 0, LONG x = 0, LONG flags = kPaintAlways) {
    const TimeTickInfo ticks = EveryTenColumns();
    ASSERT_EQ(grid_->Draw(&canvas.dc(), column, column + 60, {column, record}, x, owl::TRect(0, 0, 60, 30), flags,
                          &ticks, nullptr),
              S_OK);
  }

  tracetest::PaneStandIn pane_;
  ComRef<GraticuleDrawer> grid_;
  FakeTicks ticks_{{{5, ZEL_TICK_MINOR}, {10, ZEL_TICK_MAJOR}, {15, ZEL_TICK_MINOR}, {20, ZEL_TICK_MAJOR}}};
};

TEST_F(GraticuleTest, GridLinesArePaintedWhereTheColumnBitmapsAreBlack) {
  Settings(RGB(0, 100, 200), 0);
  const ZELTransformPair scaling{1.0, 0.0};
  ASSERT_EQ(grid_->SetScaling(1, 0, &scaling, &ticks_), S_OK);
  EXPECT_EQ(grid_->SetScaling(2, 0, &scaling, &ticks_), S_FALSE) << "another side";
  // The canvas starts in a colour that the grid does not use, so a white pixel proves that the
  // background was painted.
  Canvas canvas(60, 30, RGB(1, 2, 3));
  Draw(canvas);
  const COLORREF major = ShadeColor(owl::TColor(RGB(0, 100, 200)), 0.15).GetValue();
  // The minor colour is derived from the major one, not from the base. The shade grows with the
  // saturation and stops at 0.35, which is reached at a saturation of 0.56 (0.56 / 1.6 = 0.35).
  const COLORREF minor = ShadeColor(owl::TColor(major), std::min(HsvColor(owl::TColor(major)).s / 1.6, 0.35)).GetValue();
  // If both shades came out equal, the probes below could not tell a minor line from a major one.
  ASSERT_NE(major, minor);
  struct Probe {
    int x, y;
    COLORREF colour;
    const char* what;
  } probes[] = {
      {3, 3, kWhite, "the record's background"},
      {3, 5, minor, "a minor row"},
      {3, 10, major, "a major row"},
      {10, 2, minor, "a minor time line"},
      {10, 10, major, "the major row over the minor line"},
      {20, 2, major, "a major time line"},
      {40, 29, major, "a major time line to the bottom"},
      {30, 7, minor, "the minor line at column 30"},
      {31, 7, kWhite, "beside it"},
  };
  for (const Probe& p : probes) EXPECT_EQ(canvas.At(p.x, p.y), p.colour) << p.what;
  // A block of the record further on keeps its lines on the record's columns.
  canvas.Clear();
  // A line lies at its record column minus 5. Row 2 has no axis tick, so the colour found there
  // comes from the time lines alone.
  Draw(canvas, 0, 5, 0);
  EXPECT_EQ(canvas.At(5, 2), minor) << "column 10 at x 5";
  EXPECT_EQ(canvas.At(15, 2), major) << "column 20 at x 15";
}

TEST_F(GraticuleTest, GridModesLightenDarkenOrDotTheGrid) {
  const ZELTransformPair scaling{1.0, 0.0};
  grid_->SetScaling(1, 0, &scaling, &ticks_);
  const COLORREF base = RGB(120, 120, 120);
  Settings(base, 1);
  Canvas canvas(60, 30);
  Draw(canvas);
  // Modes other than 0 draw dots at the crossings with the minor rows; mode 1 darkens.
  EXPECT_EQ(canvas.At(20, 5), ShadeColor(owl::TColor(base), -0.3).GetValue()) << "mode 1 darkens";
  // Checks the direction without ShadeColor: the red part must fall below the base's 120, whatever
  // the helper computes.
  EXPECT_LT(GetRValue(canvas.At(20, 5)), 120);
  // Column 20 is a major time line, but row 2 is not a tick row: the line is reduced to its dots
  // and the background shows between them.
  EXPECT_EQ(canvas.At(20, 2), kWhite);
  // Mode 2: no rows, and the time lines become dots at the tick rows.
  Settings(base, 2);
  canvas.Clear();
  Draw(canvas);
  EXPECT_EQ(canvas.At(3, 10), kWhite) << "no horizontal lines";
  EXPECT_NE(canvas.At(20, 5), kWhite) << "a dot at a minor row";
  // Row 10 is a major tick, and in this mode the dots lie at the minor rows, here 5 and 15.
  EXPECT_EQ(canvas.At(20, 10), kWhite) << "the dots come from the minor column only";
  EXPECT_EQ(canvas.At(20, 7), kWhite);
  // Grid off: only the background.
  host_.display_settings().SetGrid(false, base, 0);
  grid_->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);
  // Starting from another colour shows that the background is still filled with the grid off; on a
  // white canvas the two checks would pass without any drawing.
  canvas.Clear(RGB(1, 2, 3));
  Draw(canvas);
  EXPECT_EQ(canvas.At(20, 2), kWhite);
  EXPECT_EQ(canvas.At(3, 10), kWhite) << "rows come with the time grid";
}

TEST_F(GraticuleTest, RecordBackgroundsTellLiveRecordsAndMissingTicksApart) {
  grid_->AttachPixMap(0, map_.get());
  pane_.background = RGB(250, 250, 240);
  Canvas canvas(60, 30);
  struct Case {
    const char* what;
    bool live;
    bool failTicks;
    LONG laneChannel;
    COLORREF colour;
  } cases[] = {
      {"a recorded record", false, false, 0, RGB(250, 250, 240)},
      {"the live record", true, false, 0, kLiveRecordBackground},
      {"no ticks", false, true, 0, GetSysColor(COLOR_3DLIGHT)},
      {"a channel without data in the record", false, false, 1, GetSysColor(COLOR_3DLIGHT)},
  };
  for (const Case& c : cases) {
    // A new grid for each case, so that the live state set by one case cannot reach the next. It
    // needs the map, the pane and the placement again.
    grid_ = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, kPressure, 0, 0, kWhite));
    grid_->AttachPixMap(0, map_.get());
    grid_->AttachDataPane(&pane_);
    grid_->SetPlacement(0, owl::TRect(0, 0, 60, 30));
    // The pane's channel changes while the grid keeps its own key, so the last case differs from
    // the first in the lane's channel alone.
    pane_.laneChannel = MakeChannelKey(c.laneChannel, kChannelOfRecord);
    ticks_.fail = c.failTicks;
    const ZELTransformPair scaling{1.0, 0.0};
    grid_->SetScaling(1, 0, &scaling, &ticks_);
    // The record started here has to be the one drawn below, record 1: the live background belongs
    // to that record and not to the whole lane.
    if (c.live) grid_->OnRecordStart(1, 0, 0);
    canvas.Clear(RGB(1, 2, 3));
    Draw(canvas, 1);
    EXPECT_EQ(canvas.At(3, 3), c.colour) << c.what;
  }
  pane_.laneChannel = MakeChannelKey(0, kChannelOfRecord);
  // A copy for printing fills no background.
  IKymarRecordDrawer* raw = nullptr;
  ASSERT_EQ(grid_->Clone(0x40000000, &raw), S_OK);
  // Clone hands over a reference, which Adopt takes without adding another. The raw pointer stays
  // valid as long as this holder lives.
  auto copy = ComRef<IKymarRecordDrawer>::Adopt(raw);
  EXPECT_TRUE(dynamic_cast<GraticuleDrawer*>(raw)->TickState() & kNoBackground);
  canvas.Clear(RGB(1, 2, 3));
  // Without time ticks there are no vertical lines either, and the probed pixel must keep the
  // canvas colour.
  raw->Draw(&canvas.dc(), 0, 60, {0, 0}, 0, owl::TRect(0, 0, 60, 30), kPaintAlways, nullptr, nullptr);
  EXPECT_EQ(canvas.At(3, 3), RGB(1, 2, 3));
}

TEST_F(GraticuleTest, LevelBandsAndLinesLieAtTheLevelRows) {
  // This points at the style the grid draws with, so the changes below show in the next Draw
  // without a further call.
  GraticuleStyle* style = grid_->GetStyle();
  ASSERT_NE(style, nullptr);
  EXPECT_TRUE(std::isnan(style->Level1)) << "no level at first";
  style->Level1 = 8000;
  style->Level1Units = L"mV";  // 8000 mV: row 8
  style->Level2 = 20;          // no units: row 20
  // The two levels split the lane into three bands, each with its own fill flag. A level needs its
  // On flag to count at all and its Line flag to be drawn as a row.
  style->StyleFlags = kLevel1On | kLevel2On | kLevel1Line | kLevel2Line | kFillAbove | kFillBelow | kFillBetween;
  style->Level1Colour = RGB(50, 50, 50);
  style->Level2Colour = RGB(60, 60, 60);
  Canvas canvas(60, 30);
  Draw(canvas);
  // With a positive axis scale rows grow with the value: below the levels at the top.
  struct Probe {
    int y;
    COLORREF colour;
  } probes[] = {{0, style->BelowColour}, {7, style->BelowColour}, {8, RGB(50, 50, 50)}, {9, style->BetweenColour},
                {19, style->BetweenColour}, {20, RGB(60, 60, 60)}, {21, style->AboveColour}, {29, style->AboveColour}};
  // Column 33 lies between the time lines at 30 and 40, and no axis ticks were set, so nothing of
  // the grid covers the bands here.
  for (const Probe& p : probes) EXPECT_EQ(canvas.At(33, p.y), p.colour) << "row " << p.y;
  // With only level 2 on, both rows are its row; beyond the lane a row clamps to 16000.
  style->StyleFlags = kLevel2On | kLevel2Line | kFillAbove;
  canvas.Clear();
  Draw(canvas);
  EXPECT_EQ(canvas.At(33, 20), RGB(60, 60, 60));
  EXPECT_EQ(canvas.At(33, 25), style->AboveColour);
  EXPECT_EQ(canvas.At(33, 19), kWhite);
  EXPECT_EQ(ClampRow(1e9), 16000);
  EXPECT_EQ(ClampRow(-20000.5), -16000);
  // The fraction is cut off toward zero: -7.9 gives -7, where rounding or a floor would give -8.
  EXPECT_EQ(ClampRow(-7.9), -7);
}

TEST_F(GraticuleTest, ALevelsUnitsScaleItOnlyWhenTheyCarryAnSIPrefix) {
  GraticuleStyle* style = grid_->GetStyle();
  ASSERT_NE(style, nullptr);
  style->Level1Colour = RGB(50, 50, 50);
  style->StyleFlags = kLevel1On | kLevel1Line;
  // The axis maps one base unit to one row: each level should lie on row 12.
  const struct {
    double level;
    const wchar_t* units;
  } cases[] = {{12, L"mmHg"}, {12000, L"mV"}, {12e6, L"\u00B5V"}, {12, L"NU"}, {12, L"V"}, {12, L""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::wstring(c.units));
    style->Level1 = c.level;
    style->Level1Units = c.units;
    Canvas canvas(60, 30);
    Draw(canvas);
    EXPECT_EQ(canvas.At(33, 12), RGB(50, 50, 50));
    // The rows on either side must differ too: the line is one pixel thick, and a level off by one
    // row would show here.
    EXPECT_NE(canvas.At(33, 11), RGB(50, 50, 50));
    EXPECT_NE(canvas.At(33, 13), RGB(50, 50, 50));
  }
}

TEST_F(GraticuleTest, ARecordStartingInsideTheBlockGetsABoundaryMark) {
  Canvas canvas(60, 30);
  // The record starts 20 columns into the block: its mark at x 20 - 3, two pixels wide.
  const TimeTickInfo ticks = EveryTenColumns();
  // A position of -20 says that the block begins 20 columns before the record does. The shared
  // Draw helper cannot express this, as it passes the block's own start as the position.
  grid_->Draw(&canvas.dc(), 0, 60, {-20, 1}, 0, owl::TRect(0, 0, 60, 30), kPaintAlways, &ticks, nullptr);
  const COLORREF mark = RGB(0, 0, 128);
  EXPECT_EQ(canvas.At(17, 15), mark);
  EXPECT_EQ(canvas.At(17, 0), kWhite) << "from about row 2";
  EXPECT_EQ(canvas.At(17, 29), kWhite) << "to about two rows above the bottom";
  // Two columns of 26 to 28 rows, so 52 to 56 pixels: the range leaves room for the exact ends of
  // the mark, about two rows from the top and the bottom.
  EXPECT_GE(canvas.CountColour(mark, {14, 0, 20, 30}), 2 * 26);
  EXPECT_LE(canvas.CountColour(mark, {14, 0, 20, 30}), 2 * 28);
  // One column inside: no mark.
  canvas.Clear();
  grid_->Draw(&canvas.dc(), 0, 60, {-1, 1}, 0, owl::TRect(0, 0, 60, 30), kPaintAlways, &ticks, nullptr);
  EXPECT_EQ(canvas.CountColour(mark, {0, 0, 60, 30}), 0);
}

TEST_F(GraticuleTest, TheLiveRecordsPreTriggerPartIsStriped) {
  // Sampling starts before the record does, and this call already makes the stripe pattern. Its
  // tile is 30 high, the height of the lane placed in SetUp.
  grid_->OnSamplingStart(0);
  ASSERT_NE(grid_->PreTrigger(), nullptr);
  EXPECT_EQ(grid_->PreTrigger()->TileHeight(), 30);
  grid_->OnRecordStart(-1, 0, 0);
  // Set by hand because the host samples nothing, and a record start alone leaves the state at -1.
  grid_->OnlineState = 0;
  Canvas canvas(60, 30);
  Draw(canvas);
  // A loose lower limit: 300 of the block's 1800 pixels is enough to show the pattern without
  // fixing how densely it is striped.
  EXPECT_GT(canvas.CountColour(kPreTriggerTint, {0, 0, 60, 30}), 300);
  // Ending the record is enough to drop the stripes; the online state set above is left as it is.
  grid_->OnRecordEnd(0, 0);
  canvas.Clear();
  Draw(canvas);
  EXPECT_EQ(canvas.CountColour(kPreTriggerTint, {0, 0, 60, 30}), 0);
}

TEST_F(GraticuleTest, RecordGapsFollowTheAxisValuesAndThePrintScale) {
  // Records of 6 and 4 samples, one a column: 6 + gap + 4.
  grid_->AttachPixMap(0, map_.get());
  LONGLONG length = 0;
  map_->GetLength(&length);
  EXPECT_EQ(length, 6 + 7 + 4);
  pane_.printScale = 2.0;
  // The pane does not announce its new print scale, so the gaps have to be worked out again by
  // this call. The gap grows from 7 to 7 * 2 = 14 columns, while the samples keep one column each.
  grid_->UpdateRecordGaps();
  map_->GetLength(&length);
  EXPECT_EQ(length, 6 + 14 + 4);
  EXPECT_EQ(grid_->AxisMargin(), 2) << "axis values are shown";
  host_.display_settings().SetShowAxisValues(false);
  // Hiding the axis values takes the margin from 2 down to 0, once the settings have been applied.
  grid_->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);
  EXPECT_FALSE(grid_->ShowAxisValues());
  EXPECT_EQ(grid_->AxisMargin(), 0);
}

TEST_F(GraticuleTest, ThePrintingCopyDrawsDottedLinesWithPens) {
  const ZELTransformPair scaling{1.0, 0.0};
  IKymarRecordDrawer* raw = nullptr;
  ASSERT_EQ(grid_->Clone(0x40000000, &raw), S_OK);
  auto copy = ComRef<IKymarRecordDrawer>::Adopt(raw);
  auto* printing = dynamic_cast<MetafileGraticuleDrawer*>(raw);
  ASSERT_NE(printing, nullptr);
  // The copy gets its pane and its tick source here, as the fixture's grid was never given a
  // scaling to copy.
  printing->AttachDataPane(&pane_);
  printing->SetScaling(1, 0, &scaling, &ticks_);
  Canvas canvas(60, 30);
  const TimeTickInfo ticks = EveryTenColumns();
  printing->Draw(&canvas.dc(), 0, 60, {0, 0}, 0, owl::TRect(0, 0, 60, 30), kPaintAlways, &ticks, nullptr);
  // A vertical line at column 20: dotted, every other pixel.
  int on = 0;
  for (int y = 0; y < 30; ++y) on += canvas.At(20, y) != kWhite;
  // Every other pixel of 30 rows is 15. The range of 12 to 18 allows for the phase of the dots and
  // for the tick rows that cross the column.
  EXPECT_GE(on, 12);
  EXPECT_LE(on, 18);
  int row = 0;
  for (int x = 0; x < 60; ++x) row += canvas.At(x, 10) != kWhite;
  // Half of 60 columns is 30; the upper limit is wider because the vertical lines crossing this
  // row add pixels of their own.
  EXPECT_GE(row, 25) << "the major row, dotted";
  EXPECT_LE(row, 40);
  EXPECT_EQ(raw->Clone(0, nullptr), S_OK) << "a grid asked for no copy makes none";
}

TEST_F(GraticuleTest, ALaneWithAValueShowsItsAxisWhereARecordStarts) {
  // The lane value brings in an axis with a measured width, where the gap test, which leaves this
  // field alone, gets a margin of 2.
  pane_.laneValue = 1;
  grid_->AttachPixMap(0, map_.get());
  EXPECT_GT(grid_->AxisMargin(), 5) << "measured by the host's axis";
  const ZELTransformPair scaling{1.0, 0.0};
  grid_->SetScaling(1, 0, &scaling, &ticks_);
  Canvas canvas(60, 30);
  const TimeTickInfo ticks = EveryTenColumns();
  // Record 1 starts 40 columns into the block: a black line at 38, the axis left of it.
  grid_->Draw(&canvas.dc(), 0, 60, {-40, 1}, 0, owl::TRect(0, 0, 60, 30), kPaintAlways, &ticks, nullptr);
  // The line fills all 30 rows of the lane, unlike the boundary mark, which stops short of both
  // ends.
  EXPECT_EQ(canvas.RowsOf(38, RGB(0, 0, 0)).size(), 30u);
  EXPECT_EQ(canvas.CountColour(RGB(0, 0, 128), {0, 0, 60, 30}), 0) << "no boundary mark beside the axis";
}

TEST_F(GraticuleTest, ThePrintingCopyRecordsItsLinesInAMetafile) {
  const ZELTransformPair scaling{1.0, 0.0};
  IKymarRecordDrawer* raw = nullptr;
  ASSERT_EQ(grid_->Clone(0x40000000, &raw), S_OK);
  auto copy = ComRef<IKymarRecordDrawer>::Adopt(raw);
  raw->AttachDataPane(&pane_);
  raw->SetScaling(1, 0, &scaling, &ticks_);
  // 60 x 30 pixels at 96 DPI, in hundredths of a millimetre.
  const RECT frame{0, 0, 1588, 794};
  HDC meta = CreateEnhMetaFileW(nullptr, nullptr, &frame, L"grid");
  ASSERT_NE(meta, nullptr);
  {
    // The inner block ends the life of this wrapper before CloseEnhMetaFile makes the device
    // context handle invalid.
    owl::TDC dc(meta);
    const TimeTickInfo ticks = EveryTenColumns();
    raw->Draw(&dc, 0, 60, {0, 0}, 0, owl::TRect(0, 0, 60, 30), kPaintAlways, &ticks, nullptr);
  }
  HENHMETAFILE picture = CloseEnhMetaFile(meta);
  ASSERT_NE(picture, nullptr);
  pl::Surface surface;
  ASSERT_TRUE(pl::automation::RenderMetaFile(picture, &surface));
  // The picture has been rendered into the surface, which the checks below read, so the handle can
  // be deleted now.
  DeleteEnhMetaFile(picture);
  // Rounding of the frame may cost a pixel or two. These limits also keep the loops below inside
  // the surface: they read up to column 25 and row 27.
  ASSERT_GE(surface.width, 58);
  ASSERT_GE(surface.height, 28);
  auto white = [&](int x, int y) {
    // Three bytes a pixel, row after row without padding: pixel (20, 2) of a surface 60 wide
    // starts at byte (2 * 60 + 20) * 3 = 420.
    const uint8_t* p = &surface.pixels[(static_cast<size_t>(y) * surface.width + x) * 3];
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  };
  int line = 0, elsewhere = 0;
  for (int y = 0; y < 28; ++y) {
    // Takes in one column on either side of 20, as scaling the picture may shift the line by a
    // pixel.
    for (int x = 19; x <= 21; ++x) line += !white(x, y);
    // Column 25 lies midway between two time lines, so outside the four tick rows anything not
    // white would be a background fill.
    elsewhere += !white(25, y) && y != 5 && y != 10 && y != 15 && y != 20;
  }
  EXPECT_GE(line, 10) << "the dotted major line at column 20";
  EXPECT_EQ(elsewhere, 0) << "no background fill between the lines";
}

// A settings item of the recording with fixed records.
class LevelItem final : public IKymarSettingsItem {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IKymarSettingsItem>::value) return E_NOINTERFACE;
    *out = static_cast<IKymarSettingsItem*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  // Counts without deleting, because the test keeps its items on the stack. The count starts at 0,
  // so it returns to 0 once the store has released what it took.
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  // The size of the record tells the kinds apart, as index 1 is used by both the line and the
  // value record. Other pairs are refused, among them a value record at index 2, which leaves the
  // second level without a number.
  HRESULT STDMETHODCALLTYPE GetRecord(LONG index, LONG size, void* record) noexcept override {
    if (size == sizeof(KymarLevelLineRecord) && (index == 1 || index == 2)) {
      *static_cast<KymarLevelLineRecord*>(record) = index == 1 ? line1 : line2;
      return S_OK;
    }
    if (size == sizeof(KymarLevelValueRecord) && index == 1) {
      *static_cast<KymarLevelValueRecord*>(record) = {7.5, text.Rep(), units.Rep()};
      return S_OK;
    }
    if (size == sizeof(KymarLevelFillRecord) && index == 0) {
      *static_cast<KymarLevelFillRecord*>(record) = {1, RGB(1, 1, 1), 0, RGB(2, 2, 2), 1, RGB(3, 3, 3)};
      return S_OK;
    }
    return E_INVALIDARG;
  }
  long refs = 0;
  KymarLevelLineRecord line1{1, 1, RGB(9, 9, 9)};
  // The second level is on but has no line, so that the style flags must keep the two settings
  // apart.
  KymarLevelLineRecord line2{1, 0, RGB(8, 8, 8)};
  ORV::String text{L"Target"};
  ORV::String units{L"kPa"};
};

TEST_F(GraticuleTest, TheLevelStyleIsReadFromTheRecordingsSettingsStore) {
  IZELObjectFactory* factory = GetObjectFactory();
  ASSERT_NE(factory, nullptr);
  quellmar::Ref<IUnknown> storeObject;
  ASSERT_EQ(doc_->GetSettingsStore(storeObject.Out()), S_OK);
  auto store = storeObject.As<IKymarSettingsStore>();
  LevelItem lines, values, fills;
  std::vector<quellmar::Ref<IUnknown>> keys;
  // Stores one item under a key made of an id and a channel. The key is kept so that the item can
  // be taken out again at the end. A failed assertion in here leaves this lambda only, not the
  // test.
  auto keep = [&](DWORD id, LONG channel, IUnknown* item) {
    quellmar::Ref<IUnknown> key;
    ASSERT_EQ(factory->CreateChannelKey(id, channel, nullptr, reinterpret_cast<void**>(key.Out())), S_OK);
    ASSERT_EQ(store->SetItem(key.get(), item), S_OK);
    keys.push_back(key);
  };
  keep(KYMAR_KEY_LEVEL_LINE, 0, &lines);
  keep(KYMAR_KEY_LEVEL_VALUE, 0, &values);
  keep(KYMAR_KEY_LEVEL_FILLS, 1, &fills);  // another channel's
  grid_->ApplySettings(nullptr, storeObject.get(), -1);
  const GraticuleStyle* s = grid_->GetStyle();
  // The first two flags come from line1 and the last from line2; no fill flag may appear, as the
  // fills are stored for channel 1.
  EXPECT_EQ(s->StyleFlags, kLevel1On | kLevel1Line | kLevel2On);
  EXPECT_EQ(s->Level1Colour, RGB(9, 9, 9));
  EXPECT_EQ(s->Level2Colour, RGB(8, 8, 8));
  EXPECT_EQ(s->Level1, 7.5);
  EXPECT_STREQ(s->Level1Text.c_str(), L"Target");
  EXPECT_STREQ(s->Level1Units.c_str(), L"kPa");
  EXPECT_TRUE(std::isnan(s->Level2)) << "no second value record";
  EXPECT_EQ(s->AboveColour, RGB(254, 194, 194)) << "the fills are another channel's";
  // The same items for channel 1 give its fills.
  auto other = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, MakeChannelKey(1, kChannelOfRecord), 0, 0, kWhite));
  // This grid has no map, pane or placement: the level style comes from the store and the grid's
  // own channel key alone.
  other->ApplySettings(nullptr, storeObject.get(), -1);
  EXPECT_EQ(other->GetStyle()->StyleFlags, kFillAbove | kFillBelow);
  EXPECT_EQ(other->GetStyle()->BelowColour, RGB(3, 3, 3));
  // The items live on this stack: the store lets go of them here.
  for (auto& key : keys) store->SetItem(key.get(), nullptr);
  EXPECT_EQ(lines.refs + values.refs + fills.refs, 0);
}

}  // namespace
