// Axes from the host's axis service as the graph library makes them: found once and cached,
// created windowless with the engine's kinds, placed with SetAxisRect and SetWindow, queried for
// their transform and ticks; and the grid drawn at their ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/axis/axis_service.h"
#include "graph/graticule/graticule.h"
#include "graph_support.h"
#include "host.h"

namespace {

using namespace MGraph1;

class AxisService : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
  }
  void TearDown() override {
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  // A windowless axis of `kind` placed in `band` showing {upper, lower}.
  IGraphAxis* Axis(DWORD kind, RECT band, double upper, double lower) {
    IGraphAxis* axis = nullptr;
    EXPECT_EQ(CreateAxisObject(&axis, 0, 0, kind), S_OK);
    if (!axis) return nullptr;
    EXPECT_EQ(axis->SetAxisRect(&band), S_OK);
    ZELAxisWindow window{upper, lower};
    EXPECT_EQ(axis->SetWindow(&window), S_OK);
    return axis;
  }

  quellmar::Host host_;
  std::vector<std::string> lines_;
};

TEST_F(AxisService, TheServiceIsFoundOnceAndCachedWithoutAReference) {
  IGraphAxisService* service = GetAxisService();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(GetAxisService(), service);
  // The pointer is the service the class registry hands out for (id << 16) + 9.
  WORD id = 0;
  ASSERT_EQ(static_cast<IZELIdRegistry&>(host_.framework()).GuidToId(&ZEL_AXIS_SERVICE_GUID, &id), S_OK);
  IGraphAxisService* direct = nullptr;
  ASSERT_EQ(static_cast<IZELClassRegistry&>(host_.framework())
                .GetService(ZELMakeId(id, ZEL_AXIS_SERVICE_SUBID), iid_of<IGraphAxisService>::value,
                            reinterpret_cast<void**>(&direct)),
            S_OK);
  EXPECT_EQ(direct, service);
  direct->Release();
  // The host's audit at the end finds neither a leak nor an over-release of the service.
}

TEST_F(AxisService, CreatedAxesKeepTheEngineKindsAsTheirStyle) {
  for (DWORD kind : {kXAxisKind, kYAxisKind}) {
    IGraphAxis* axis = nullptr;
    ASSERT_EQ(CreateAxisObject(&axis, 0, 7, kind), S_OK) << kind;
    ASSERT_NE(axis, nullptr);
    DWORD style = 0;
    EXPECT_EQ(axis->GetStyle(&style), S_OK);
    EXPECT_EQ(style, kind);
    IGraphAxisTicks* ticks = nullptr;
    EXPECT_EQ(axis->QueryInterface(iid_of<IGraphAxisTicks>::value, reinterpret_cast<void**>(&ticks)), S_OK);
    if (ticks) ticks->Release();
    axis->Release();
  }
  EXPECT_EQ(CreateAxisObject(nullptr, 0, 0, kXAxisKind), E_POINTER);
}

TEST_F(AxisService, PlacedAxesGiveTheDrawersMapping) {
  // The engine's layout of a whole rectangle (0, 0, 300, 200) with margins of 60: the plot is
  // (60, 0, 300, 140); the x band lies below it, the y band left of it.
  struct Case {
    DWORD kind;
    RECT band;
    double upper, lower;
    double edge;
    double value, pixel;  // a value and where the transform puts it
  };
  const Case cases[] = {
      {kXAxisKind, {60, 140, 300, 200}, 12.0, 0.0, 60, 0.0, 60.0},
      {kXAxisKind, {60, 140, 300, 200}, 12.0, 0.0, 60, 12.0, 300.0},
      {kXAxisKind, {60, 140, 300, 200}, 12.0, 0.0, 60, 3.0, 120.0},
      {kYAxisKind, {0, 0, 60, 140}, 70.0, 0.0, 0, 70.0, 0.0},     // upper at the top
      {kYAxisKind, {0, 0, 60, 140}, 70.0, 0.0, 0, 0.0, 140.0},
      {kYAxisKind, {0, 0, 60, 140}, 70.0, -70.0, 0, 0.0, 70.0},
  };
  for (const Case& c : cases) {
    IGraphAxis* axis = Axis(c.kind, c.band, c.upper, c.lower);
    ASSERT_NE(axis, nullptr);
    ZELTransformPair pair{1.0, 0.0};
    ASSERT_EQ(axis->GetTransform(nullptr, &pair), S_OK);
    TransformPair t{pair.Scale, pair.Offset};
    EXPECT_NEAR(t.ToPixel(c.value, c.edge), c.pixel, 1e-9) << c.kind << " " << c.value;
    EXPECT_NEAR(t.ToData(c.pixel, c.edge), c.value, 1e-9) << c.kind << " " << c.pixel;
    ZELAxisWindow visible{};
    ASSERT_EQ(axis->GetVisibleWindow(&visible), S_OK);
    EXPECT_DOUBLE_EQ(visible.upper, c.upper);
    EXPECT_DOUBLE_EQ(visible.lower, c.lower);
    // The tick spacing steps down from the last major tick to the band's edge.
    double spacing = 0, first = 0, step = 0;
    ASSERT_EQ(axis->GetTickSpacing(&spacing, &first, &step), S_OK);
    EXPECT_LT(step, 0.0);
    EXPECT_GE(first, 0.0);
    axis->Release();
  }
}

TEST_F(AxisService, TheGridFollowsTheAxesTicks) {
  const RECT plot{60, 0, 300, 140};
  IGraphAxis* x = Axis(kXAxisKind, {60, 140, 300, 200}, 12.0, 0.0);
  IGraphAxis* y = Axis(kYAxisKind, {0, 0, 60, 140}, 70.0, 0.0);
  ASSERT_TRUE(x && y);
  GraphGraticule grid;
  grid.SetAxes(x, y);
  x->Release();  // the grid holds its own references now
  y->Release();
  grid.Plot = plot;
  grid.DisplayInfo.Colour = 0x0000FF;

  graphtest::Canvas canvas(320, 220);
  grid.Draw(canvas.hdc(), canvas.hdc(), nullptr);
  EXPECT_TRUE(canvas.Save("grid_axes"));

  // Every tick of the x axis inside the plot has a dotted column; the columns between hold none.
  IGraphAxisTicks* face = nullptr;
  ASSERT_EQ(grid.XAxis->QueryInterface(iid_of<IGraphAxisTicks>::value, reinterpret_cast<void**>(&face)), S_OK);
  LONG count = 0;
  ASSERT_EQ(face->GetTickCount(&count), S_OK);
  ASSERT_GT(count, 1);
  std::vector<ZELAxisTick> ticks(static_cast<size_t>(count));
  LONG written = 0;
  ASSERT_EQ(face->GetTicks(count, ticks.data(), &written), S_OK);
  face->Release();
  std::vector<bool> column(320, false);
  for (LONG i = 0; i < written; ++i) {
    const int px = plot.left + ticks[static_cast<size_t>(i)].offset;
    if (px < plot.left || px >= plot.right) continue;
    column[static_cast<size_t>(px)] = true;
    EXPECT_GT(canvas.CountColour(0x0000FF, {px, 0, px + 1, 140}), 40) << "tick at " << px;
  }
  for (int px = plot.left; px < plot.right; ++px)
    if (!column[static_cast<size_t>(px)]) {
      EXPECT_LT(canvas.CountColour(0x0000FF, {px, 0, px + 1, 140}), 20) << "between ticks at " << px;
    }
  // Nothing outside the plot.
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {0, 140, 320, 220}), 0);
  EXPECT_EQ(canvas.CountNot(0xFFFFFF, {0, 0, 60, 220}), 0);
}

TEST_F(AxisService, ABandOfOnePixelDrawsNoGrid) {
  IGraphAxis* x = Axis(kXAxisKind, {60, 140, 61, 200}, 12.0, 0.0);
  IGraphAxis* y = Axis(kYAxisKind, {0, 0, 60, 140}, 70.0, 0.0);
  ASSERT_TRUE(x && y);
  GraphGraticule grid;
  grid.SetAxes(x, y);
  x->Release();
  y->Release();
  grid.Plot = {60, 0, 300, 140};
  graphtest::Canvas canvas(320, 220);
  grid.Draw(canvas.hdc(), canvas.hdc(), nullptr);
  EXPECT_EQ(canvas.CountNot(), 0);
}

}  // namespace
