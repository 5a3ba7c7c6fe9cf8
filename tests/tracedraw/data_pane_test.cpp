// The data pane: lane layout above the time scale, hit tests, lane rectangles, colours over a
// black background, the view state, and a pane over a real recording painted through its
// lanes' cached layers (PRESSORA_TRACE_CAPTURES keeps the pictures).
#include "tracedraw/data_pane.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "foundation/binstream/binstream.h"
#include "foundation/xorv.h"
#include "import/import.h"
#include "recording_fixture.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "support/test_env.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/graticule.h"
#include "tracedraw/trace_drawer.h"
#include "tracedraw_support.h"

using namespace KymarDraw;

namespace {

// The data window's services, kept for the test to look at.
class TestPane final : public DataPane {
 public:
  explicit TestPane(IUnknown* record = nullptr) : DataPane(record) {}
  void InvalidateRect(const owl::TRect& rect, bool) override { invalidated.push_back(rect); }
  void ScrollWindow(const owl::TRect&, int) override {}
  void MoveWindow(int x, int y, int w, int h, bool) override { moved = owl::TRect(x, y, x + w, y + h); }
  std::vector<owl::TRect> invalidated;
  owl::TRect moved;
};

}  // namespace

TEST(DataPaneLayout, ThreeLanesAboveAFortyPixelTimeScale) {
  TestPane pane;
  pane.Scale()->Height = 40;
  ASSERT_EQ(pane.SetLaneCount(3), S_OK);
  pane.Resize(owl::TSize(200, 302));
  EXPECT_EQ(pane.Lane(0)->Rect, owl::TRect(1, 1, 199, 86));
  EXPECT_EQ(pane.Lane(1)->Rect, owl::TRect(1, 87, 199, 172));
  EXPECT_EQ(pane.Lane(2)->Rect, owl::TRect(1, 173, 199, 259));
  EXPECT_EQ(pane.Scale()->Rect, owl::TRect(1, 259, 199, 301));
  EXPECT_EQ(pane.Lane(0)->Position, static_cast<LONG>(0x80000000u)) << "the first lane is marked";
  EXPECT_EQ(pane.Lane(1)->Position, 0);
  EXPECT_TRUE(pane.PendingFlags() & kPendingFullRedraw);

  // Fewer lanes: the rest share the height.
  ASSERT_EQ(pane.SetLaneCount(1), S_OK);
  EXPECT_EQ(pane.GetLaneCount(), 1);
  EXPECT_EQ(pane.Lane(0)->Rect, owl::TRect(1, 1, 199, 259));
}

TEST(DataPaneLayout, HitTests) {
  TestPane pane;
  pane.Scale()->Height = 40;
  pane.SetLaneCount(3);
  pane.Resize(owl::TSize(200, 302));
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

TEST(DataPaneLayout, LaneRectsAndTheTallLaneRectangle) {
  TestPane pane;
  pane.Scale()->Height = 40;
  pane.SetLaneCount(3);
  pane.Resize(owl::TSize(200, 302));
  ASSERT_EQ(pane.SetLaneRects({1, 42, 55}, {40, 12, 8}), S_OK);
  EXPECT_EQ(pane.Lane(0)->Rect, owl::TRect(1, 1, 199, 41));
  EXPECT_EQ(pane.Lane(1)->Rect, owl::TRect(1, 42, 199, 54));
  EXPECT_EQ(pane.Lane(2)->Rect, owl::TRect(1, 55, 199, 302 - 42 - 1));
  RECT r{};
  ASSERT_EQ(pane.GetLaneRect(-1, &r), S_OK);
  EXPECT_EQ(owl::TRect(r), owl::TRect(1, 0, 199, 259)) << "the bottom of the lowest lane";
  ASSERT_EQ(pane.GetLaneRect(2, &r), S_OK);
  EXPECT_EQ(owl::TRect(r), owl::TRect(1, 0, 199, 302));
  // A later resize keeps the given rectangles.
  pane.Resize(owl::TSize(300, 302));
  EXPECT_EQ(pane.Lane(1)->Rect, owl::TRect(1, 42, 299, 54));

  // Lanes 40, 12 and 8 pixels high: the lowest lane taller than 12 pixels is the first.
  pane.Lane(1)->Rect = owl::TRect(1, 42, 199, 54);
  pane.Lane(2)->Rect = owl::TRect(1, 55, 199, 63);
  ASSERT_EQ(pane.GetLaneRect(-1, &r), S_OK);
  EXPECT_EQ(owl::TRect(r), owl::TRect(1, 0, 299, 41));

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
  EXPECT_EQ(pane.GetLaneChannel(2, &key), E_INVALIDARG);
  EXPECT_EQ(pane.GetLaneValue(-1, &value), E_INVALIDARG);
  EXPECT_EQ(pane.GetLaneAxis(0, 3, &axis), E_INVALIDARG);
  EXPECT_EQ(pane.GetLaneAxis(5, 1, &axis), E_INVALIDARG);
  EXPECT_EQ(pane.SetLayerAlpha(2, 0x100, 128), E_INVALIDARG);
  const RECT clip{0, 0, 5, 5};
  EXPECT_EQ(pane.SetLayerClip(0, 0x900, &clip), E_INVALIDARG) << "layer 9";
  ASSERT_EQ(pane.SetLayerClip(1, 0x700, &clip), S_OK);
  ASSERT_TRUE(pane.Lane(1)->Layer(7).OverlayRect);
  EXPECT_EQ(*pane.Lane(1)->Layer(7).OverlayRect, owl::TRect(clip));
  ASSERT_EQ(pane.SetLayerAlpha(0, 0x300, 128), S_OK);
  EXPECT_EQ(pane.Lane(0)->Layer(3).Alpha, 128);
  EXPECT_FALSE(pane.Lane(0)->Layer(3).Flags & kLayerTransparent);
  TestPane empty;
  EXPECT_EQ(empty.AddDrawer(nullptr), E_INVALIDARG);
  SHORT printing = 1;
  EXPECT_EQ(pane.IsPrintMode(&printing), S_OK);
  EXPECT_EQ(printing, 0);
  EXPECT_EQ(pane.IsPrintMode(nullptr), S_FALSE);
  EXPECT_EQ(pane.QuerySampling(), S_FALSE);
}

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
  EXPECT_EQ(buffer.str(), std::string("\x02\0\0\0\x02\0\0\0\x03\0\0\0\x03\0\0\0", 16));
  {
    TestPane pane;
    pane.SetLaneCount(2);
    ORV::BinIStream in(&buffer);
    EXPECT_NO_THROW(pane.LoadState(in));
    int32_t rest = 0;
    EXPECT_TRUE(FAILED(in.ReadLong(&rest))) << "every value was read";
  }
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
      try {
        pane.LoadState(stream);
        ADD_FAILURE() << "no throw for " << c.bytes.size() << " bytes";
      } catch (const XORV& e) {
        EXPECT_EQ(e.Code(), c.thrown);
      }
    }
  }
  std::stringbuf shortState(std::string("\x02\0", 2));
  ORV::BinIStream stream(&shortState);
  TestPane pane;
  EXPECT_THROW(pane.LoadState(stream), XORV) << "data cut short";
}

namespace {

class DataPanePicture : public testsupport::HostTest {
 protected:
  void TearDown() override {
    pl::SetDisplayDpi(96, 96);
    HostTest::TearDown();
  }
};

}  // namespace

TEST_F(DataPanePicture, PrimeLvInLaneZeroWithCommentsAndTheTimeScale) {
  REQUIRE_RECORDINGS();
  namespace imp = quellmar::import;
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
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
    const ZELTransformPair scaling{-laneHeight / 110.0, -100.0};
    pane.Lane(0)->OnScalingChanged(1, 0, &scaling);
    grid->SetScaling(1, 0, &scaling, nullptr);
    grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);

    tracetest::Canvas canvas(w, h);
    const owl::TRect all(0, 0, w, h);
    pane.Paint(canvas.dc(), all, nullptr);
    EXPECT_EQ(pane.Position(), pane.PlotWidth()) << "the view starts at the data's start";
    canvas.Save("data_pane_prime_lv_" + std::to_string(dpi));

    const owl::TRect lane = pane.Lane(0)->Rect, scale = pane.Scale()->Rect;
    EXPECT_GT(canvas.CountColour(lvp->Colour(), {lane.left, lane.top, lane.right, lane.bottom}), w / 2) << dpi;
    // 10 samples a column: the comments at samples 900 and 2500 sit near columns 91 and 251.
    EXPECT_GT(canvas.CountColour(RGB(200, 0, 120), {lane.left + 80, lane.top, lane.left + 100, lane.bottom}), 0)
        << dpi;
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
