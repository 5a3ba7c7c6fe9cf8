// Transforms in both directions (scale 0 included), the drawer's transform ownership, its
// default drawing, chained drawing and the plotter's data ownership.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "graph/drawer/graph_drawer.h"
#include "graph/plotdata/plot_data.h"
#include "graph_support.h"

namespace {

using MGraph1::GraphDrawer;
using MGraph1::TransformPair;

TEST(TransformPair, MapsDataToPixelsAndBack) {
  struct Case {
    double scale, offset, edge, value, pixel;
  };
  const Case cases[] = {
      {2.0, 0.0, 10, 5.0, 20.0},     // 10 + 5 x 2
      {2.0, 1.0, 10, 5.0, 22.0},     // offset added before scaling
      {-4.0, -3.0, 0, 1.0, 8.0},     // upward y axis: negative scale
      {0.5, 100.0, 60, -100.0, 60.0},
  };
  for (const Case& c : cases) {
    TransformPair t{c.scale, c.offset};
    EXPECT_DOUBLE_EQ(t.ToPixel(c.value, c.edge), c.pixel) << c.scale << " " << c.offset;
    EXPECT_DOUBLE_EQ(t.ToData(c.pixel, c.edge), c.value) << c.scale << " " << c.offset;
  }
}

TEST(TransformPair, ScaleZeroMapsEveryPixelToZero) {
  TransformPair t{0.0, 7.0};
  for (double pixel : {0.0, 13.0, -40.0, 1e9}) EXPECT_EQ(t.ToData(pixel, 5.0), 0.0) << pixel;
  EXPECT_DOUBLE_EQ(t.ToPixel(3.0, 5.0), 5.0);  // every value sits on the edge
}

TEST(TransformPair, SaturatedIntKeepsHugeAndNanPixelsOutOfRange) {
  EXPECT_EQ(MGraph1::SaturatedInt(1e300), INT_MAX);
  EXPECT_EQ(MGraph1::SaturatedInt(-1e300), INT_MIN);
  EXPECT_EQ(MGraph1::SaturatedInt(std::nan("")), INT_MIN);
  EXPECT_EQ(MGraph1::SaturatedInt(-2.7), -2);
  EXPECT_EQ(MGraph1::SaturatedInt(41.9), 41);
}

// Counts its hooks and reports destruction of its cells.
class HookDrawer : public GraphDrawer {
 public:
  void OnXTransformChanged() override { log += "x"; }
  void OnYTransformChanged() override { log += "y"; }
  void OnXSecondaryChanged() override { log += "X"; }
  void OnYSecondaryChanged() override { log += "Y"; }
  void OnXWindowChanged() override { log += "w"; }
  void OnPlotSizeChanged() override { log += "s"; }
  std::string log;
};

TEST(GraphDrawer, DefaultsAndHooksInOrder) {
  HookDrawer d;
  EXPECT_EQ(d.XWindow.Lower, -DBL_MAX);
  EXPECT_EQ(d.YWindow.Upper, DBL_MAX);
  EXPECT_TRUE(d.Visible);
  EXPECT_EQ(d.Next, nullptr);
  TransformPair a, b, c, e;
  d.SetXWindow(0, 1);
  d.SetXTransform(&a);
  d.SetYTransform(&b);
  d.SetXSecondary(&c);
  d.SetYSecondary(&e);
  d.SetPlotSize(30, 40);
  EXPECT_EQ(d.log, "wxyXYs");
  EXPECT_EQ(d.PlotWidth, 30);
  EXPECT_EQ(d.PlotHeight, 40);
}

TEST(GraphDrawer, OnlyOwnedTransformCellsAreDeleted) {
  // Under the leak checker an owned cell that is not deleted fails the test, and a cell that
  // is not owned being deleted is a double free or a bad free of a stack object.
  TransformPair notOwned{3.0, 0.0};
  {
    GraphDrawer d;
    d.SetXTransform(new TransformPair{1.0, 0.0}, true);
    d.SetXTransform(&notOwned);              // the owned cell goes
    d.SetXTransform(new TransformPair{2.0, 0.0}, true);
    d.SetYTransform(&notOwned);
    d.SetYTransform(&notOwned);              // the same pointer again: kept
    d.SetYSecondary(new TransformPair, true);
    TransformPair* same = d.YSecondary;
    d.SetYSecondary(same, true);             // replacing a cell by itself keeps it
    EXPECT_EQ(d.YSecondary->Scale, 1.0);
  }                                          // the destructor deletes the two owned cells
  EXPECT_EQ(notOwned.Scale, 3.0);
}

TEST(GraphDrawer, WithoutOnDrawItWritesTheReminderCentred) {
  graphtest::Canvas canvas(400, 100);
  GraphDrawer d;
  RECT plot{0, 0, 400, 100}, update = plot;
  SetTextAlign(canvas.hdc(), TA_RIGHT);
  d.OnDraw(canvas.dc(), canvas.dc(), plot, update);
  EXPECT_EQ(GetTextAlign(canvas.hdc()), TA_RIGHT);  // the alignment is put back
  // The text is centred on x = 200: as much ink left of the centre as right of it (within a
  // few columns), and it starts at y = 50.
  int left = canvas.CountNot(0xFFFFFF, {0, 0, 200, 100});
  int right = canvas.CountNot(0xFFFFFF, {200, 0, 400, 100});
  EXPECT_GT(left, 50);
  EXPECT_NEAR(left, right, (left + right) / 8);
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {0, 0, 400, 50}), 0);
  EXPECT_TRUE(canvas.Save("default_ondraw"));
}

// Draws a column of its colour and logs the call order.
class ColumnDrawer : public GraphDrawer {
 public:
  ColumnDrawer(char name, int x, std::string* log) : name_(name), x_(x), log_(log) {}
  void OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT& update) override {
    *log_ += name_;
    RECT r{x_, plot.top, x_ + 1, plot.bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    plot.left = 1000;  // its own copy
    update.left = 1000;
  }
  void OnDrawAfter(owl::TDC&, owl::TDC&, RECT& plot, RECT&) override {
    *log_ += static_cast<char>(name_ - 'a' + 'A');
    EXPECT_EQ(plot.left, 0);
  }

 private:
  char name_;
  int x_;
  std::string* log_;
};

TEST(GraphDrawer, ChainDrawDrawsTheChainWhateverItsVisibleFlags) {
  graphtest::Canvas canvas(50, 20);
  std::string log;
  ColumnDrawer a('a', 1, &log), b('b', 2, &log), c('c', 3, &log);
  a.Next = &b;
  b.Next = &c;
  b.Visible = false;  // only the head's flag is the caller's business
  RECT plot{0, 0, 50, 20};
  a.ChainDraw(canvas.dc(), canvas.dc(), plot, plot);
  EXPECT_EQ(log, "abcCBA");
  for (int x : {1, 2, 3}) EXPECT_EQ(canvas.At(x, 10), 0u) << x;
}

class CountedData : public MGraph1::PlotData {
 public:
  explicit CountedData(int* deleted) : deleted_(deleted) {}
  ~CountedData() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(Plotter, OwnedDataIsDeletedOnlyWhenReplacedByAnotherPointer) {
  int deleted = 0;
  {
    MGraph1::Plotter p;
    EXPECT_EQ(p.StyleValue, 255);
    EXPECT_EQ(p.Colour, 0xFFFFu);
    EXPECT_EQ(p.LineWidth, 1.0f);
    EXPECT_TRUE(p.NeedsFullRedraw());
    EXPECT_TRUE(p.NeedsRedraw());
    p.Dirty = false;
    EXPECT_FALSE(p.NeedsRedraw());
    EXPECT_EQ(p.SetPenStyle(PS_DOT), PS_SOLID);
    auto* first = new CountedData(&deleted);
    p.SetPlotData(first, 2, true);
    p.SetPlotData(first, 3, true);  // the same pointer: kept
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(p.Series, 3);
    p.SetPlotData(new CountedData(&deleted), 0, true);
    EXPECT_EQ(deleted, 1);
  }
  EXPECT_EQ(deleted, 2);  // the destructor deletes owned data
}

TEST(Plotter, HintIsDummyTextAndFalseForNoText) {
  MGraph1::Plotter p;
  EXPECT_FALSE(p.GetHint(nullptr));
  ORV::String text;
  EXPECT_TRUE(p.GetHint(&text));
  EXPECT_EQ(std::wstring(text.c_str()), L"Dummy hint");
}

TEST(GraphDisplayInfo, DefaultsAndCopies) {
  MGraph1::GraphDisplayInfo info;
  EXPECT_EQ(info.UserValue1, 1);
  EXPECT_EQ(info.UserValue2, 175);
  EXPECT_EQ(info.Colour, 0xFFAFAFu);
  EXPECT_EQ(info.DrawMode, 0);
  EXPECT_EQ(info.Visible, 1);
  info.UserValue2 = 3;
  MGraph1::GraphDisplayInfo copy = info;
  EXPECT_EQ(copy.UserValue2, 3);
}

}  // namespace
