// The graticule over axes without a tick face: it draws by their tick spacing, and draws
// nothing when the spacing would give more than 10000 lines; axis references are kept and
// released.
#include <gtest/gtest.h>

#include "graph/graticule/graticule.h"
#include "graph_support.h"

namespace {

using namespace MGraph1;

// An axis that answers only IGraphAxis, with a fixed tick spacing.
class SpacingAxis final : public IGraphAxis {
 public:
  // first is the offset of the first line from the plot's left or top edge, and step is added to
  // reach the next one. A negative step therefore walks back towards offset 0.
  SpacingAxis(double first, double step) : first_(first), step_(step) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Refusing all other interfaces is what sends the graticule to GetTickSpacing. The output is
    // already null at this point, as COM requires of a failed query.
    if (iid != IID_IUnknown && iid != iid_of<IGraphAxis>::value) return E_NOINTERFACE;
    *out = static_cast<IGraphAxis*>(this);
    AddRef();
    return S_OK;
  }
  // The count starts at 0 and nothing is deleted when it returns there, because the axis lives on
  // the test's stack. It therefore equals the number of references the graticule holds.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  HRESULT STDMETHODCALLTYPE GetTickSpacing(double* spacing, double* first, double* step) noexcept override {
    *spacing = 1.0;
    *first = first_;
    *step = step_;
    // The outputs are filled in even on failure, so a graticule that ignored the result would
    // still draw and the test would notice.
    return fail ? E_FAIL : S_OK;
  }
  // From here on the methods just refuse and leave their outputs untouched, so drawing by spacing
  // has to manage without them.
  HRESULT STDMETHODCALLTYPE SetUnits(const ZELTransformPair*, IORVString*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetUnits(ZELTransformPair*, IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetWindow(const ZELAxisWindow*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVisibleWindow(ZELAxisWindow*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetAxisRect(const RECT*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTransform(void*, ZELTransformPair*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MeasureMargin(LONG, HDC, LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTitle(IORVString*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetVisible(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_15() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_16() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_17() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_18() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Draw(HDC, HDC, DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_20() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_21() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_22() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetExtent(const ZELAxisWindow*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_24() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Advise(IUnknown*, LPARAM) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(IUnknown*, LPARAM) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetLimits(double, double) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetMinSpan(double, double) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ApplyAutoScale(LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnableStrip(VARIANT_BOOL) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetLabelMask(DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetStyle(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetStyle(DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CloneAxis(LONG, IGraphAxis**) noexcept override { return E_NOTIMPL; }

  long refs = 0;
  bool fail = false;

 private:
  double first_, step_;
};

// The plot is 100 wide and 50 high, so the first offsets of 100 and 50 used below fall on its
// right and bottom edges.
const RECT kPlot{10, 10, 110, 60};

TEST(GraphGraticule, AxesWithoutTickFacesDrawBySpacingUpToTheCap) {
  struct Case {
    double xFirst, xStep, yFirst, yStep;
    bool drawn;
  };
  // The number of steps is first / -step: 100 / 0.01 = 10000 is still accepted, while 100 / 0.0099
  // is about 10101 and 50 / 0.0049 about 10204. One axis over the cap suppresses the lines of
  // both. A positive step would lead away from offset 0 and never reach it.
  const Case cases[] = {
      {100, -20, 50, -10, true},
      {100, -0.01, 50, -10, true},    // 10000 steps: still drawn
      {100, -0.0099, 50, -10, false}, // more than 10000 lines
      {100, -20, 50, -0.0049, false},
      {100, 20, 50, -10, false},      // a step that is not negative
  };
  for (const Case& c : cases) {
    SpacingAxis x(c.xFirst, c.xStep), y(c.yFirst, c.yStep);
    graphtest::Canvas canvas(130, 80);
    {
      // The inner block ends the grid's life before the counts are checked, while the axes still
      // exist.
      GraphGraticule grid;
      grid.Plot = kPlot;
      grid.SetAxes(&x, &y);
      // SetAxes keeps exactly one reference to the axis for as long as the grid holds it.
      EXPECT_EQ(x.refs, 1);
      grid.Draw(canvas.hdc(), canvas.hdc(), nullptr);
    }
    EXPECT_EQ(x.refs, 0);  // released with the grid
    EXPECT_EQ(y.refs, 0);
    EXPECT_EQ(canvas.CountNot() > 0, c.drawn) << c.xStep << " " << c.yStep;
  }
}

TEST(GraphGraticule, LinesBySpacingLandOnTheOffsetsAndAFailingAxisDrawsNothing) {
  // Offsets 100, 75, 50, 25, 0 from the left edge 10 and 40, 20, 0 from the top edge 10 give 5 x 3
  // crossings.
  SpacingAxis x(100, -25), y(40, -20);
  GraphGraticule grid;
  grid.Plot = kPlot;
  grid.DisplayInfo.DrawMode = 1;  // crossing pixels
  grid.DisplayInfo.Colour = 0x00FF00;
  grid.SetAxes(&x, &y);
  graphtest::Canvas canvas(130, 80);
  grid.Draw(canvas.hdc(), canvas.hdc(), nullptr);
  // x at 110 (the right edge is still allowed), 85, 60, 35, 10; y at 50, 30, 10.
  EXPECT_EQ(canvas.CountNot(), 15);
  for (int px : {110, 85, 60, 35, 10})
    for (int py : {50, 30, 10}) EXPECT_EQ(canvas.At(px, py), 0x00FF00u) << px << "," << py;

  canvas.Clear();
  // Just the y axis fails, yet the x lines must be missing too.
  y.fail = true;
  grid.Draw(canvas.hdc(), canvas.hdc(), nullptr);
  EXPECT_EQ(canvas.CountNot(), 0);

  // Replacing the axes by the same ones keeps them alive; clearing releases them.
  grid.SetAxes(&x, &y);
  // Neither 2, which would mean the old reference was not given back, nor 0, which would leave the
  // grid with an axis it does not hold.
  EXPECT_EQ(x.refs, 1);
  grid.SetAxes(nullptr, nullptr);
  EXPECT_EQ(x.refs, 0);
  grid.Draw(canvas.hdc(), canvas.hdc(), nullptr);  // no axes: nothing
  EXPECT_EQ(canvas.CountNot(), 0);
}

}  // namespace
