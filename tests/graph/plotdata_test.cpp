// Plot data: the change flags, the hit-test index (opening, cells, the nearest point at the
// 20-pixel boundary and on ties) and the readouts of scatter and uniformly sampled data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph/plotdata/plot_data.h"

namespace {

using MGraph1::PointCell;
using MGraph1::ReadoutInfo;

// Scatter data without series of its own: the tests fill the index directly.
class Scatter : public MGraph1::XYCPlotData {
 public:
  bool GetSeries(int32_t, int32_t*, const float**, const float**, const COLORREF**, bool*, COLORREF*,
                 uint32_t*) override {
    // With no series to offer, the only cells in the index are those a test puts there.
    return false;
  }
};

TEST(PlotData, SetChangedRaisesRebuildAndStaleReadoutClearChangedOnlyChanged) {
  Scatter d;
  EXPECT_FALSE(d.IsChanged());
  d.SetChanged(true);
  EXPECT_TRUE(d.Changed && d.NeedsRebuild && d.ReadoutStale);
  d.ClearChanged();
  EXPECT_FALSE(d.Changed);
  EXPECT_TRUE(d.NeedsRebuild && d.ReadoutStale);
  // Lowered by hand, because ClearChanged leaves it raised and the next check must show that
  // SetChanged(false) does not raise it.
  d.NeedsRebuild = false;
  d.SetChanged(false);
  EXPECT_FALSE(d.NeedsRebuild);
}

TEST(PlotData, TakeWindowsCopiesOnlyValidDifferentWindows) {
  Scatter d;
  MGraph1::DataWindow none;  // (-DBL_MAX, DBL_MAX) is valid too; use an inverted one for "invalid"
  MGraph1::DataWindow inverted{5, 1};
  // One accepted window is enough for true: the first and third are copied, while the inverted
  // second leaves AuxWindow at its default.
  EXPECT_TRUE(d.TakeWindows({0, 10}, inverted, {-1, 1}));
  EXPECT_TRUE(d.Changed);
  EXPECT_EQ(d.XWindow, (MGraph1::DataWindow{0, 10}));
  EXPECT_EQ(d.AuxWindow, none);
  d.ClearChanged();
  EXPECT_FALSE(d.TakeWindows({0, 10}, inverted, {-1, 1}));  // the same windows again
  EXPECT_FALSE(d.Changed);
  // Equal ends count as empty, so {3, 3} is refused just like the inverted {2, -2}.
  EXPECT_FALSE(d.TakeWindows({3, 3}, inverted, {2, -2}));   // empty and inverted: ignored
}

TEST(HitIndex, BeginMapRefusesEmptySizesAndASecondOpening) {
  struct Case {
    int w, h;
    bool ok;
  };
  const Case cases[] = {{0, 10, false}, {10, 0, false}, {-3, 4, false}, {1, 1, true}, {640, 480, true}};
  for (const Case& c : cases) {
    Scatter d;
    // Starting from 5 shows that the out value is written as 0 even when the size is refused.
    int32_t zero = 5;
    EXPECT_EQ(d.BeginMap(c.w, c.h, &zero), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(zero, 0);
    if (c.ok) {
      // Opening and closing must pair up: until EndMap the same size is refused, and afterwards it
      // is accepted again. The out pointer may be null.
      EXPECT_FALSE(d.BeginMap(c.w, c.h, nullptr)) << "second opening before EndMap";
      d.EndMap();
      EXPECT_TRUE(d.BeginMap(c.w, c.h, nullptr));
    }
  }
}

TEST(HitIndex, ANewSizeEmptiesTheIndexTheSameSizeKeepsIt) {
  Scatter d;
  ASSERT_TRUE(d.BeginMap(100, 50, nullptr));
  // The arguments are the pixel, the data point, its index, the drawing pass and the colour.
  d.SetCell(3, 4, 1.0, 2.0, 7, 1, 0xFF);
  d.EndMap();
  ASSERT_TRUE(d.BeginMap(100, 50, nullptr));
  EXPECT_EQ(d.CellCount(), 1u);
  d.EndMap();
  // One more pixel of width is already a new size, since stored cells are keyed to pixels of the
  // old map.
  ASSERT_TRUE(d.BeginMap(101, 50, nullptr));
  EXPECT_EQ(d.CellCount(), 0u);
  EXPECT_EQ(d.MapWidth, 101);
}

TEST(HitIndex, CellsOutsideTheMapAreNeitherStoredNorFound) {
  Scatter d;
  ASSERT_TRUE(d.BeginMap(10, 10, nullptr));
  PointCell c;
  c.Index = 3;
  // Valid pixels run from 0 to 9 on both axes, so these four each miss by one on a single side.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {10, 0}, {0, 10}}) {
    d.AddCell(x, y, c);
    d.PutCell(x, y, c);
    d.SetCell(x, y, 0, 0, 1, 1, 0);
    EXPECT_FALSE(d.GetCell(x, y, &c)) << x << "," << y;
  }
  EXPECT_EQ(d.CellCount(), 0u);
  // Inside: AddCell keeps an existing cell, SetCell overwrites it.
  d.SetCell(9, 9, 1.0, 2.0, 4, 1, 0x10);
  c.Index = 99;
  // The pixel is taken, so index 99 is dropped and the 4 stored by SetCell stays.
  d.AddCell(9, 9, c);
  PointCell out;
  ASSERT_TRUE(d.GetCell(9, 9, &out));
  EXPECT_EQ(out.Index, 4);
  // SetCell takes no tag, and the cell it stores carries -1.
  EXPECT_EQ(out.Tag, -1);
  d.SetCell(9, 9, 5.0, 6.0, 8, 2, 0x20);
  ASSERT_TRUE(d.GetCell(9, 9, &out));
  EXPECT_EQ(out.Index, 8);
  EXPECT_EQ(out.Pass, 2);
  EXPECT_EQ(out.Colour, 0x20u);
  EXPECT_DOUBLE_EQ(out.X, 5.0);
}

// The reach is exclusive and the distance is Euclidean: offset (12, 16) gives 144 + 256 = 400 = 20
// * 20 and is refused, while (12, 15) gives 369 and is found.
TEST(HitIndex, FindNearestAtTheReachBoundaryAndOnTies) {
  // Each case: cells (x, y, index), the query and the index found (-1: none). Reach 20.
  struct Cell {
    int x, y, index;
  };
  struct Case {
    const char* what;
    std::vector<Cell> cells;
    int qx, qy;
    int found;
  };
  // Equal distances are settled by position, not by the order of insertion: first the smaller y,
  // then the smaller x. In the three-way tie all offsets square to 10, and (51, 47) wins by its
  // row although (47, 51) lies further left. The query itself may lie off the map: from (-10, -10)
  // the cell at (0, 0) is about 14.1 pixels away.
  const Case cases[] = {
      {"empty index", {}, 50, 50, -1},
      {"exactly 20 pixels right", {{70, 50, 1}}, 50, 50, -1},
      {"exactly 20 pixels up", {{50, 30, 1}}, 50, 50, -1},
      {"19 pixels right", {{69, 50, 1}}, 50, 50, 1},
      {"12,16 is 20 away", {{62, 66, 1}}, 50, 50, -1},
      {"12,15 is inside", {{62, 65, 1}}, 50, 50, 1},
      {"on the query pixel", {{50, 50, 4}}, 50, 50, 4},
      {"nearer wins", {{55, 50, 1}, {52, 51, 2}}, 50, 50, 2},
      {"tie: upper row wins", {{50, 53, 1}, {50, 47, 2}}, 50, 50, 2},
      {"tie: left one wins in a row", {{53, 50, 1}, {47, 50, 2}}, 50, 50, 2},
      {"tie: upper row before left", {{47, 51, 1}, {51, 47, 2}, {53, 49, 3}}, 50, 50, 2},
      {"near the map corner", {{0, 0, 6}}, 3, 4, 6},
      {"query outside the map", {{0, 0, 6}}, -10, -10, 6},
  };
  for (const Case& c : cases) {
    Scatter d;
    ASSERT_TRUE(d.BeginMap(200, 100, nullptr));
    for (const Cell& cell : c.cells) d.SetCell(cell.x, cell.y, cell.x * 0.5, cell.y * 0.5, cell.index, 1, 0);
    d.EndMap();
    PointCell out;
    const bool found = d.FindNearest(c.qx, c.qy, 20, &out);
    EXPECT_EQ(found, c.found >= 0) << c.what;
    if (found) {
      EXPECT_EQ(out.Index, c.found) << c.what;
    }
  }
}

// The query is a pixel here, not a data value: (45, 38) is off the cell by (5, 8), which is 25 +
// 64 = 89 against a limit of 400.
TEST(Readout, ScatterReadoutFindsThePointWithin20Pixels) {
  Scatter d;
  ASSERT_TRUE(d.BeginMap(200, 100, nullptr));
  d.SetCell(40, 30, 1.25, -3.5, 17, 1, 0);
  d.EndMap();
  // Raised by hand so that the check below shows a successful readout lowering it.
  d.ReadoutStale = true;
  ReadoutInfo info;
  info.Dx = 45;
  info.Dy = 38;
  ASSERT_TRUE(d.GetReadout(5, &info));  // the series argument plays no part
  EXPECT_TRUE(info.Valid);
  EXPECT_DOUBLE_EQ(info.FoundX, 1.25);
  EXPECT_DOUBLE_EQ(info.FoundY, -3.5);
  EXPECT_EQ(info.Index, 17);
  EXPECT_FALSE(d.ReadoutStale);

  ReadoutInfo far;
  far.Dx = 60;  // 20 pixels right of the point
  far.Dy = 30;
  // Preset to true, so the check proves that a failed search clears it instead of leaving it
  // untouched.
  far.Valid = true;
  EXPECT_FALSE(d.GetReadout(0, &far));
  EXPECT_FALSE(far.Valid);
}

// Ten samples from x = 2 in steps of 0.5: y[i] = 10 i.
class Samples : public MGraph1::YCPlotDataEx {
 public:
  Samples() {
    for (int i = 0; i < 10; ++i) y_.push_back(10.0f * i);
  }
  bool GetUniformSeries(int32_t, int32_t* count, double* first, double* step, const float** y, const COLORREF**,
                        COLORREF*) override {
    // Lets a test make the series unavailable, which GetReadout must answer with false.
    if (!available) return false;
    *count = static_cast<int32_t>(y_.size());
    *first = first_;
    *step = step_;
    *y = y_.data();
    return true;
  }
  bool GetSamples(int32_t, int32_t*, double*, double*, const float**, const COLORREF**, COLORREF*,
                  uint32_t*) override {
    return false;
  }
  bool available = true;
  double first_ = 2.0, step_ = 0.5;

 private:
  std::vector<float> y_;
};

// The sample position is t = (q - 2) / 0.5, rounded to the nearest index. For 2.2, t = 0.4 gives
// sample 0; for 2.26, t = 0.52 gives sample 1, at x = 2.5 and y = 10; for 6.3, t = 8.6 gives the
// last sample, 9. Without snapping only x keeps the queried value: y is still that of the nearest
// sample, not interpolated.
TEST(Readout, UniformReadoutTable) {
  struct Case {
    double q;
    bool snap;
    bool valid;
    double x, y;
  };
  // Window (2, 6.5): the lower end is the first sample.
  const Case cases[] = {
      {2.0, true, true, 2.0, 0.0},     // lower end with snapping: t = 0
      {2.0, false, true, 2.0, 0.0},
      {2.2, true, true, 2.0, 0.0},     // rounds to the nearest sample
      {2.26, true, true, 2.5, 10.0},   // past the half step
      {2.26, false, true, 2.26, 10.0}, // without snapping the queried x stays
      {6.5, true, true, 6.5, 90.0},    // the last sample
      {6.5 - 0.2, true, true, 6.5, 90.0},
  };
  for (const Case& c : cases) {
    Samples d;
    d.XWindow = {2.0, 6.5};
    d.Snap = c.snap;
    d.ReadoutStale = true;
    ReadoutInfo info;
    info.QueryX = c.q;
    ASSERT_TRUE(d.GetReadout(0, &info)) << c.q;
    EXPECT_EQ(info.Valid, c.valid) << c.q;
    EXPECT_DOUBLE_EQ(info.FoundX, c.x) << c.q;
    EXPECT_DOUBLE_EQ(info.FoundY, c.y) << c.q;
    EXPECT_FALSE(d.ReadoutStale);
  }
}

// Inside the window but off the samples the call still succeeds, with Valid false and FoundY 0.
// For 1.7, t = -0.6 rounds to -1, and for 6.75, t = 9.5 rounds to 10, each one step outside the
// indices 0 to 9.
TEST(Readout, UniformReadoutPastTheSamplesIsNotValid) {
  Samples d;
  d.XWindow = {0.0, 20.0};  // wider than the samples
  d.Snap = true;
  for (double q : {0.0, 1.7, 6.75, 19.0}) {
    ReadoutInfo info;
    info.QueryX = q;
    ASSERT_TRUE(d.GetReadout(0, &info));
    EXPECT_FALSE(info.Valid) << q;
    EXPECT_EQ(info.FoundY, 0.0) << q;
  }
}

// Out of the window the call also returns true, so a caller must look at Valid; the text, with its
// leading space, names the series as passed in.
TEST(Readout, UniformReadoutOutsideTheWindowNamesTheSeries) {
  for (int series : {0, 2, 13}) {
    Samples d;
    d.XWindow = {2.0, 6.5};
    ReadoutInfo info;
    info.QueryX = 7.0;
    info.Valid = true;
    ASSERT_TRUE(d.GetReadout(series, &info));
    EXPECT_FALSE(info.Valid);
    EXPECT_EQ(std::wstring(info.Text.c_str()), L" Series " + std::to_wstring(series) + L" out of range");
  }
}

TEST(Readout, UniformReadoutRefusals) {
  Samples d;
  EXPECT_FALSE(d.GetReadout(0, nullptr));
  ReadoutInfo info;
  // Data still marked as changed is refused; ClearChanged below lifts that, so the next refusal
  // can only come from the missing series.
  d.SetChanged(true);  // not drawn since it changed
  EXPECT_FALSE(d.GetReadout(0, &info));
  d.ClearChanged();
  d.available = false;
  EXPECT_FALSE(d.GetReadout(0, &info));
  d.available = true;
  d.step_ = 0.0;  // a degenerate series: no sample is valid, nothing breaks
  // The default window takes in every finite x, so 3.0 gets as far as the sample position, where a
  // step of 0 would be the divisor.
  info.QueryX = 3.0;
  ASSERT_TRUE(d.GetReadout(0, &info));
  EXPECT_FALSE(info.Valid);
}

// For the range 10 to 30 the events lie 5, 9, 10 and 20 after its start, the last exactly on its
// end. As COLORREF keeps red in the low byte, the colours are red, green, blue and magenta.
TEST(EventPlotData, TheBaseFillsFourSampleEvents) {
  MGraph1::EventPlotData d;
  int32_t count = 0;
  const MGraph1::EventItem* events = nullptr;
  ASSERT_TRUE(d.GetEvents(10.0, 30.0, 0, &count, &events));
  ASSERT_EQ(count, 4);
  const double at[] = {15.0, 19.0, 20.0, 30.0};
  const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(events[i].Time, at[i]) << i;
    EXPECT_EQ(events[i].Colour, colours[i]) << i;
  }
}

}  // namespace
