// The basic annotation: lookups through its source's readout, hints, and its marker: a cross
// inside the plot, arrowheads above and below it, erased by a second R2_NOT drawing.
#include <gtest/gtest.h>

#include <string>

#include "graph/annotations/annotation.h"
#include "graph_support.h"

namespace {

using namespace MGraph1;

// Scatter data whose index the tests fill; every readout gets a text.
class Scatter : public XYCPlotData {
 public:
  bool GetSeries(int32_t, int32_t*, const float**, const float**, const COLORREF**, bool*, COLORREF*,
                 uint32_t*) override {
    return false;
  }
  bool GetReadout(int32_t series, ReadoutInfo* info) override {
    const bool found = XYCPlotData::GetReadout(series, info);
    if (found) info->Text = L"point";
    return found;
  }
};

// A plot of 200 x 100 pixels at (20, 10), x in [0, 100], y in [0, 50] upwards.
struct Scene {
  graphtest::Transforms t{200, 100, 0, 100, 0, 50};
  RECT plot{20, 10, 220, 110};
  Scatter* data = new Scatter;
  BasicAnnotation note;
  Scene() {
    t.Give(note);
    note.SetSource(data, 0, true);
    data->BeginMap(200, 100, nullptr);
  }
  // A point drawn at data (x, y).
  void Point(double x, double y, int index) {
    data->SetCell(static_cast<int>(t.x.Apply(x)), static_cast<int>(t.y.Apply(y)), x, y, index, 1, 0);
  }
  bool Move(int x, int y) { return note.OnMouseMove(x, y, plot, plot); }
  void Draw(owl::TDC& dc) {
    RECT p = plot, u = plot;
    note.OnDraw(dc, dc, p, u);
  }
};

TEST(BasicAnnotation, FindsThePointNearThePointerAndOffersItsHint) {
  Scene s;
  s.Point(40, 20, 3);  // pixel (80, 60) in the plot, client (100, 70)
  EXPECT_TRUE(s.Move(105, 74));
  EXPECT_TRUE(s.note.Found);
  EXPECT_TRUE(s.note.Valid);
  EXPECT_EQ(s.note.Position, (DataPoint{40, 20}));
  ORV::String hint;
  EXPECT_TRUE(s.note.GetHint(&hint));
  EXPECT_EQ(std::wstring(hint.c_str()), L"point");
}

TEST(BasicAnnotation, NoPointWithin20PixelsGivesNoHintAndNoMarker) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  s.Point(40, 20, 3);
  EXPECT_FALSE(s.Move(120, 70));  // 20 pixels right of the point
  EXPECT_FALSE(s.note.Found);
  ORV::String hint = L"old";
  EXPECT_FALSE(s.note.GetHint(&hint));
  EXPECT_EQ(std::wstring(hint.c_str()), L"old");
  // The queried position is kept in data units.
  EXPECT_DOUBLE_EQ(s.note.Position.x, 50.0);
  EXPECT_DOUBLE_EQ(s.note.Position.y, 20.0);
  s.Draw(canvas.dc());
  EXPECT_EQ(canvas.CountNot(), 0);
}

TEST(BasicAnnotation, WithoutTransformsOrSourceNothingIsFound) {
  BasicAnnotation bare;
  RECT plot{0, 0, 100, 100};
  EXPECT_FALSE(bare.OnMouseMove(10, 10, plot, plot));
  graphtest::Transforms t{100, 100, 0, 1, 0, 1};
  t.Give(bare);
  EXPECT_FALSE(bare.OnMouseMove(10, 10, plot, plot));  // no source
  EXPECT_TRUE(bare.SetPosition(0.5, 0.5, plot));
  EXPECT_FALSE(bare.Found);
}

TEST(BasicAnnotation, MarkerShapeByWhereThePointLies) {
  struct Case {
    const char* what;
    double y;                    // data y (the plot shows 0..50)
    std::vector<POINT> inked;    // pixels that must be black
    std::vector<POINT> blank;    // pixels that must stay white
  };
  // x = 40 is pixel 100 (client); arm length 3.
  const Case cases[] = {
      {"inside: a cross", 20, {{100, 67}, {100, 73}, {97, 70}, {103, 70}, {100, 70}}, {{101, 71}, {104, 70}}},
      {"above: the upward arrowhead at the top edge", 60, {{97, 13}, {100, 10}, {103, 13}}, {{100, 13}}},
      {"below: the arrowhead at the bottom edge", -10, {{97, 105}, {100, 108}, {103, 105}}, {{100, 105}}},
  };
  for (const Case& c : cases) {
    graphtest::Canvas canvas(240, 130);
    Scene s;
    s.note.RopMode = R2_COPYPEN;
    ASSERT_TRUE(s.note.SetPosition(40, c.y, s.plot));
    // SetPosition found nothing (no cell); put the found point in place as a readout would.
    s.note.Found = s.note.Valid = true;
    s.note.Position = {40, c.y};
    s.Draw(canvas.dc());
    for (POINT p : c.inked) EXPECT_EQ(canvas.At(p.x, p.y), 0u) << c.what << " at " << p.x << "," << p.y;
    for (POINT p : c.blank) EXPECT_EQ(canvas.At(p.x, p.y), 0xFFFFFFu) << c.what << " at " << p.x << "," << p.y;
    EXPECT_EQ(GetROP2(canvas.hdc()), R2_COPYPEN);
  }
}

TEST(BasicAnnotation, NothingIsDrawnLeftOfOrBeyondThePlot) {
  for (double x : {-0.5, 100.0, 150.0}) {
    graphtest::Canvas canvas(240, 130);
    Scene s;
    s.note.Found = s.note.Valid = true;
    s.note.Position = {x, 20};
    s.Draw(canvas.dc());
    EXPECT_EQ(canvas.CountNot(), 0) << x;
  }
}

TEST(BasicAnnotation, ReversibleMarkerIsErasedByTheNextDrawing) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  s.Point(40, 20, 1);
  s.Point(70, 30, 2);
  ASSERT_EQ(s.note.RopMode, R2_NOT);
  EXPECT_TRUE(s.note.DrawsReversibly());

  ASSERT_TRUE(s.Move(100, 70));
  s.note.OnPaintBegin();
  s.Draw(canvas.dc());
  const int firstInk = canvas.CountNot();
  EXPECT_GT(firstInk, 8);
  EXPECT_EQ(canvas.At(100, 67), 0u);
  EXPECT_TRUE(canvas.Save("marker_first"));

  // The pointer moves to the second point: drawing again inverts the old cross away first.
  ASSERT_TRUE(s.Move(160, 50));
  s.Draw(canvas.dc());
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {80, 50, 120, 90}), 0);
  EXPECT_EQ(canvas.CountNot(), firstInk);  // one cross on the canvas
  EXPECT_EQ(canvas.At(160, 47), 0u);
  EXPECT_TRUE(canvas.Save("marker_second"));

  // A paint begins over a fresh picture: nothing to erase, so the old cross stays inverted away.
  canvas.Clear();
  s.note.OnPaintBegin();
  s.Draw(canvas.dc());
  EXPECT_EQ(canvas.CountNot(), firstInk);
}

TEST(BasicAnnotation, CopyPenMarkersAreNotReversible) {
  graphtest::Canvas canvas(240, 130);
  Scene s;
  s.note.RopMode = R2_COPYPEN;
  EXPECT_FALSE(s.note.DrawsReversibly());
  s.Point(40, 20, 1);
  s.Point(70, 30, 2);
  ASSERT_TRUE(s.Move(100, 70));
  s.Draw(canvas.dc());
  ASSERT_TRUE(s.Move(160, 50));
  s.Draw(canvas.dc());
  // Both crosses are there: with R2_COPYPEN the engine repaints instead of erasing.
  EXPECT_EQ(canvas.At(100, 67), 0u);
  EXPECT_EQ(canvas.At(160, 47), 0u);
}

TEST(BasicAnnotation, OwnedSourceIsDeletedAndClicksAreNotHandled) {
  // Under the leak checker the owned sources (also a replaced one) must go.
  BasicAnnotation note;
  note.SetSource(new Scatter, 1, true);
  note.SetSource(new Scatter, 2, true);
  EXPECT_EQ(note.SourceSeries, 2);
  RECT r{0, 0, 10, 10};
  EXPECT_FALSE(note.OnClick(r, 0, {1, 1}, {1, 1}));
  EXPECT_FALSE(note.OnClickItem(0, r, 0, {1, 1}, {1, 1}));
}

}  // namespace
