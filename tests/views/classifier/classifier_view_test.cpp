// The Classifier view on 03700181 (arterial) and prime_lv through the host: the axis extents
// from the cycles and the limits, the zoom kept in the settings, a click choosing its cycle's
// group, the rules for a dropped limit line, the lines dragged with the mouse, the hint strip,
// copies, printing, and its picture at 96 and 144 DPI checked by probes: the cycles in their
// class colours inside the plot, the four limit lines, the strip above the graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <owl/window.h>
#include <pl/automation.h>
#include <pl/automation_gdi.h>
#include <pl/capture.h>
#include <pl/clipboard.h>
#include <pl/gdiprint.h>
#include <pl/regional.h>

#include "document/commands/doc_ids.h"
#include "graph/graph2d/graph2d_drawer.h"
#include "graph/messsys/graph_messages.h"
#include "support/module_host.h"
#include "viewframes.h"
#include "views/views_support.h"
#include "views/classifier/classifier_view.h"

namespace {

using Pressora::ClassifierPlot;
using Pressora::ClassifierView;
using quellmar::RecordingDocument;
using quellmar::Ref;
namespace automation = pl::automation;
using testsupport::Count;
using testsupport::Keep;
using testsupport::Pixel;

constexpr COLORREF kGood = Pressora::kCycleGood;
constexpr COLORREF kBad = Pressora::kCycleBad;
constexpr COLORREF kLine = 0x0000FF;  // the limit lines
constexpr COLORREF kWhite = 0xFFFFFF;

class ClassifierViewTest : public testsupport::ViewHost<ClassifierView> {
 protected:

  Ref<RecordingDocument> Arterial() { return Document(Import("arterial/03700181", {L"ABP"}), L"03700181"); }

  // Opens 03700181, analyses it (arterial, minimum peak height 8) and opens the view.
  ClassifierView* OpenArterial(bool classifyAll = true) {
    if (!Open(Arterial())) return nullptr;
    BPSettings& s = doc_->Settings();
    s.pressureType = 1;
    s.minPeakHeight = 8;
    s.classifyAllGood = classifyAll;
    doc_->RunAnalysis(false);
    return OpenView();
  }
  ClassifierView* OpenView() {
    if (OpenViewOf(GUID_ClassifierView)) plot_ = view_->Plot;
    return view_;
  }
  MGraph1::Graph2DWindow* Graph() const { return plot_->Graph; }
  // The plot rectangle in the graph window's client coordinates.
  RECT PlotInGraph() {
    RECT p;
    Graph()->GetPlotRect(&p, Graph()->WholeRect);
    return p;
  }
  // The plot rectangle in the view's client coordinates.
  RECT PlotInView() {
    RECT p = PlotInGraph();
    MapWindowPoints(Graph()->GetHandle(), view_->GetHandle(), reinterpret_cast<POINT*>(&p), 2);
    return p;
  }
  // A data point in the graph window's client pixels.
  POINT InGraph(double x, double y) {
    const RECT p = PlotInGraph();
    return {static_cast<LONG>(std::lround(p.left + Graph()->XTransform->Apply(x))),
            static_cast<LONG>(std::lround(p.top + Graph()->YTransform->Apply(y)))};
  }
  POINT ToScreen(POINT graphPoint) {
    ClientToScreen(Graph()->GetHandle(), &graphPoint);
    return graphPoint;
  }
  // Drags with the left button from `from` to `to` (graph client pixels) in `steps` moves.
  void Drag(POINT from, POINT to, int steps = 4) {
    automation::MouseMove(ToScreen(from));
    automation::MouseDown(automation::Button::Left, ToScreen(from));
    for (int i = 1; i <= steps; ++i)
      automation::MouseMove(ToScreen({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}));
    automation::MouseUp(automation::Button::Left, ToScreen(to));
    automation::RunUntilIdle();
  }
  void Click(POINT at) {
    automation::MouseMove(ToScreen(at));
    automation::MouseDown(automation::Button::Left, ToScreen(at));
    automation::MouseUp(automation::Button::Left, ToScreen(at));
    automation::RunUntilIdle();
  }
  pl::Surface Capture() {
    automation::RunUntilIdle();
    pl::Surface s;
    EXPECT_TRUE(pl::CaptureWindow(view_->GetHandle(), &s));
    return s;
  }
  // A dropped line with id `id` at (x, y).
  bool Drop(int32_t id, double x, double y) {
    const MGraph1::DataPoint at{x, y};
    MGraph1::MessageQueenTrackEnd message(id, at, at, at, at);
    return plot_->Receive(&message);
  }
  size_t CountColour(COLORREF colour) const {
    const auto& c = doc_->detector->classColours;
    return static_cast<size_t>(std::count(c.begin(), c.end(), colour));
  }
  void Extent(bool x, double* a, double* b) {
    if (x) Graph()->GetXExtent(a, b);
    else Graph()->GetYExtent(a, b);
  }

  ClassifierPlot* plot_ = nullptr;
};

TEST(ClassifierPlotRules, ExtentIsTwiceTheSpanAroundTheCentre) {
  struct Case {
    double lo, hi, scale, lower, upper;
  } cases[] = {
      {0.5, 1.0, 1.0, 0.25, 1.25},   // durations 0.6 ... 0.9 inside period limits 0.5 ... 1.0
      {0.0, 1.0, 1.0, -0.5, 1.5},    // no cycles, height limits 0 ... 1
      {2.0, 2.0, 1.0, 1.8, 2.2},     // no span: 0.1 x hi either side
      {0.5, 1.0, 10.0, 2.5, 12.5},   // the display scale multiplies both
  };
  for (const Case& c : cases) {
    double a = 0, b = 0;
    Pressora::ClassifierExtent(c.lo, c.hi, c.scale, &a, &b);
    EXPECT_DOUBLE_EQ(a, c.lower) << c.lo << " " << c.hi;
    EXPECT_DOUBLE_EQ(b, c.upper) << c.lo << " " << c.hi;
  }
}

TEST(ClassifierPlotRules, AClickedCycleChoosesTheFirstGroupThatReachesIt) {
  std::vector<Pressora::CycleGroup> groups(3);
  groups[0].firstCycle = 0;
  groups[1].firstCycle = 3;
  groups[2].firstCycle = 6;
  struct Case {
    uint64_t cycle, group;
  } cases[] = {{0, 0}, {2, 0}, {3, 1}, {4, 1}, {6, 2}, {8, 2}, {9, 0}, {10, 0}};
  for (const Case& c : cases) EXPECT_EQ(Pressora::ClassifierGroupOfCycle(groups, 3, c.cycle), c.group) << c.cycle;
  EXPECT_EQ(Pressora::ClassifierGroupOfCycle({}, 3, 4), 0u);
}

TEST(ClassifierPlotRules, TheHintNamesHeightUnitsAndDuration) {
  const ORV::String format(L"Height = %1 %2%3 Duration = %4 s");
  EXPECT_STREQ(Pressora::ClassifierHint(format, 92.5f, L"mmHg", L",", 0.81f).c_str(),
               L"Height = 92.5 mmHg, Duration = 0.81 s");
  EXPECT_STREQ(Pressora::ClassifierHint(format, -3.25, L"kPa", L";", 1.5).c_str(),
               L"Height = -3.25 kPa; Duration = 1.5 s");
}

TEST_F(ClassifierViewTest, ExtentsFollowTheCyclesAndTheLimitsAndTheZoomIsKept) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(Open(PrimeLv()), nullptr);
  BPSettings& s = doc_->Settings();
  s.minPeriod = 0.5;
  s.maxPeriod = 1.0;
  s.minHeight = 0.0;
  s.maxHeight = 1.0;
  ASSERT_NE(OpenView(), nullptr);
  EXPECT_EQ(doc_->views[Pressora::Doc::kClassifierView].window, view_) << "registered in its slot";
  double a = 0, b = 0;
  // No cycles: the limits alone, and the first paint fitted the never-stored windows.
  Extent(true, &a, &b);
  EXPECT_DOUBLE_EQ(a, 0.25);
  EXPECT_DOUBLE_EQ(b, 1.25);
  Extent(false, &a, &b);
  EXPECT_DOUBLE_EQ(a, -0.5);
  EXPECT_DOUBLE_EQ(b, 1.5);
  Graph()->GetDomain(&a, &b);
  EXPECT_DOUBLE_EQ(a, 0.25);
  EXPECT_EQ(s.classifierDurationMin, a) << "the window is in the settings";
  EXPECT_EQ(s.classifierDurationMax, b);

  // Cycles observed 0.6 ... 0.9 s and up to 2.0 high: x keeps (0.25, 1.25), y grows; the
  // zoomed-out window follows.
  Pressora::CycleDetector& d = *doc_->detector;
  d.extremesValid = true;
  d.minDuration = 0.6;
  d.maxDuration = 0.9;
  d.minHeight = 0.5;
  d.maxHeight = 2.0;
  view_->Refresh();
  Extent(true, &a, &b);
  EXPECT_DOUBLE_EQ(a, 0.25);
  EXPECT_DOUBLE_EQ(b, 1.25);
  Extent(false, &a, &b);
  EXPECT_DOUBLE_EQ(a, -1.0);
  EXPECT_DOUBLE_EQ(b, 3.0);
  Graph()->GetRange(&a, &b);
  EXPECT_DOUBLE_EQ(a, -1.0);
  EXPECT_DOUBLE_EQ(b, 3.0);

  // Zoomed in, a new extent leaves the window as it is.
  Graph()->SetRange(0.5, 1.0);
  EXPECT_EQ(s.classifierHeightMin, 0.5);
  EXPECT_EQ(s.classifierHeightMax, 1.0);
  d.maxHeight = 4.0;
  view_->Refresh();
  Extent(false, &a, &b);
  EXPECT_DOUBLE_EQ(b, 6.0);
  Graph()->GetRange(&a, &b);
  EXPECT_EQ(a, 0.5);
  EXPECT_EQ(b, 1.0);

  // Reopened, the stored windows are restored and not fitted again.
  ASSERT_EQ(host_.workspace().CloseView(docView_), S_OK);
  EXPECT_EQ(doc_->views[Pressora::Doc::kClassifierView].window, nullptr) << "the slot is cleared";
  ASSERT_NE(OpenView(), nullptr);
  Graph()->GetRange(&a, &b);
  EXPECT_EQ(a, 0.5);
  EXPECT_EQ(b, 1.0);
}

TEST_F(ClassifierViewTest, AClickOnAPointMakesItsGroupCurrentAndShowsItsComment) {
  REQUIRE_RECORDINGS();
  if (!Open(Arterial())) FAIL();
  BPSettings& s = doc_->Settings();
  s.pressureType = 1;
  s.minPeakHeight = 8;
  s.numToAvg = 3;
  doc_->RunAnalysis(false);
  ASSERT_NE(OpenView(), nullptr);
  const Pressora::CycleDetector& d = *doc_->detector;
  ASSERT_GT(d.groups.size(), 20u);
  Capture();  // painted: the points are in the hit-test index
  // A cycle of a later group whose point no other point covers.
  size_t cycle = d.groups[12].firstCycle + 1;
  POINT at{};
  for (; cycle < d.CycleCount(); ++cycle) {
    at = InGraph(d.durations[cycle], d.heights[cycle]);
    MGraph1::PointCell cell;
    const RECT p = PlotInGraph();
    if (plot_->FindNearest(at.x - p.left, at.y - p.top, 20, &cell) && cell.Index == static_cast<int32_t>(cycle)) {
      break;
    }
  }
  ASSERT_LT(cycle, d.CycleCount());
  const uint64_t expected = Pressora::ClassifierGroupOfCycle(d.groups, 3, cycle);
  ASSERT_NE(expected, 0u);
  const int shown = recording_->show_comment_count();
  Click(at);
  EXPECT_EQ(doc_->currentGroup, expected) << "cycle " << cycle;
  EXPECT_EQ(recording_->show_comment_count(), shown + 1) << "the cycle's comment is shown";

  // A click far from every point changes nothing.
  doc_->SetCurrentCycle(0, false);
  const RECT p = PlotInGraph();
  Click({p.left + 2, p.top + 2});
  EXPECT_EQ(doc_->currentGroup, 0u);
  EXPECT_EQ(recording_->show_comment_count(), shown + 1);
}

TEST_F(ClassifierViewTest, ADroppedLineSetsItsLimitSwitchesClassifyAllOffAndAnalysesAgain) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenArterial(true), nullptr);
  BPSettings& s = doc_->Settings();
  const Pressora::CycleDetector& d = *doc_->detector;
  ASSERT_GT(d.CycleCount(), 100u);
  ASSERT_EQ(CountColour(kBad), 0u) << "Classify all Cycles Good";
  const BPSettings before = s;

  // Dropped where it was: nothing changes.
  EXPECT_TRUE(Drop(ClassifierPlot::kMinPeriodId, s.minPeriod, 0));
  EXPECT_TRUE(s.classifyAllGood);
  EXPECT_EQ(CountColour(kBad), 0u);

  // Refused while sampling with analyse-while-sampling on.
  std::vector<float> durations = d.durations;
  std::sort(durations.begin(), durations.end());
  const double median = durations[durations.size() / 2];
  doc_->sampling = true;
  s.analyseWhileSampling = true;
  EXPECT_TRUE(Drop(ClassifierPlot::kMinPeriodId, median, 0));
  EXPECT_EQ(s.minPeriod, before.minPeriod);
  EXPECT_TRUE(s.classifyAllGood);
  doc_->sampling = false;
  s.analyseWhileSampling = false;

  // Not ours: other ids.
  EXPECT_FALSE(Drop(0, median, 0));
  EXPECT_FALSE(Drop(5, median, 0));
  EXPECT_EQ(s.minPeriod, before.minPeriod);

  // A new minimum period: the limit, Classify all off, and the cycles classified again (those
  // shorter than the median are rejected now).
  s.maxPeriod = 10.0;
  s.minHeight = -1000.0;
  s.maxHeight = 1000.0;
  EXPECT_TRUE(Drop(ClassifierPlot::kMinPeriodId, median, 0));
  EXPECT_EQ(s.minPeriod, median);
  EXPECT_FALSE(s.classifyAllGood);
  EXPECT_GT(CountColour(kBad), d.CycleCount() / 3);
  EXPECT_GT(CountColour(kGood), d.CycleCount() / 4);
  for (size_t i = 0; i < d.CycleCount(); ++i)
    if (d.classColours[i] == kGood) {
      EXPECT_GE(d.durations[i], median) << i;
    }

  // Each line its own limit.
  EXPECT_TRUE(Drop(ClassifierPlot::kMaxPeriodId, 5.0, 0));
  EXPECT_EQ(s.maxPeriod, 5.0);
  EXPECT_TRUE(Drop(ClassifierPlot::kMinHeightId, 0, -10.0));
  EXPECT_EQ(s.minHeight, -10.0);
  EXPECT_TRUE(Drop(ClassifierPlot::kMaxHeightId, 0, 500.0));
  EXPECT_EQ(s.maxHeight, 500.0);

  // The end of the drag refreshes the views: the lines sit on the limits.
  MGraph1::MessageQueenControllerTrackEnd end;
  EXPECT_TRUE(plot_->Receive(&end));
  EXPECT_EQ(plot_->MinPeriodLine->Committed.x, median);
  EXPECT_EQ(plot_->MaxPeriodLine->Committed.x, 5.0);
  EXPECT_EQ(plot_->MinHeightLine->Committed.y, -10.0);
  EXPECT_EQ(plot_->MaxHeightLine->Committed.y, 500.0);
}

TEST_F(ClassifierViewTest, LinesDraggedWithTheMouseStopAtTheirPartnerAndSetTheLimits) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenArterial(true), nullptr);
  BPSettings& s = doc_->Settings();
  // Each drag starts from the box 0.3 ... 0.7 s by 10 ... 25 mmHg.
  auto box = [&] {
    s.minPeriod = 0.3;
    s.maxPeriod = 0.7;
    s.minHeight = 10;
    s.maxHeight = 25;
    view_->Refresh();
    Capture();
  };
  box();
  const RECT p = PlotInGraph();

  // The minimum-period line dragged far right of the maximum-period line stops on it.
  const POINT minP = InGraph(0.3, 17.5);
  Drag(minP, {p.right - 2, minP.y});
  EXPECT_NEAR(s.minPeriod, 0.7, 1e-9);
  EXPECT_EQ(s.maxPeriod, 0.7);
  EXPECT_FALSE(s.classifyAllGood) << "switched off by the drop";
  EXPECT_EQ(CountColour(kGood), 0u) << "no cycle strictly inside an empty period range";
  EXPECT_GT(CountColour(kBad), 100u);
  EXPECT_EQ(plot_->MinPeriodLine->Committed.x, s.minPeriod) << "the line stays on its new limit";

  // The maximum-height line dragged down past the minimum-height line stops on it.
  box();
  const POINT maxH = InGraph(0.5, 25);
  Drag(maxH, {maxH.x, p.bottom - 2});
  EXPECT_NEAR(s.maxHeight, 10, 1e-9);
  EXPECT_EQ(s.minHeight, 10);
  EXPECT_EQ(s.maxPeriod, 0.7);

  // The maximum-period line dragged 30 pixels right: its limit is where it was let go.
  box();
  const POINT maxP = InGraph(0.7, 17.5);
  const double scale = Graph()->XTransform->Scale;
  ASSERT_GT(scale, 0);
  Drag(maxP, {maxP.x + 30, maxP.y});
  EXPECT_NEAR(s.maxPeriod, 0.7 + 30 / scale, 1.5 / scale);
  EXPECT_EQ(plot_->MaxPeriodLine->Committed.x, s.maxPeriod);
  EXPECT_EQ(s.minPeriod, 0.3);
}

TEST_F(ClassifierViewTest, TheHintStripShowsTheNearestPoint) {
  REQUIRE_RECORDINGS();
  if (!Open(Arterial())) FAIL();
  BPSettings& s = doc_->Settings();
  s.pressureType = 1;
  s.minPeriod = 0.5;
  s.maxPeriod = 1.0;
  s.minHeight = 50;
  s.maxHeight = 150;
  // One cycle of height 92.5 and 0.81 s.
  Pressora::CycleDetector& d = *doc_->detector;
  d.durations = {0.81f};
  d.heights = {92.5f};
  d.classColours = {kGood};
  d.positions = {0};
  ASSERT_NE(OpenView(), nullptr);
  EXPECT_EQ(Graph()->GetYUnits(), L"mmHg");
  Capture();
  const POINT at = InGraph(0.81, 92.5);
  automation::MouseMove(ToScreen({at.x + 3, at.y - 2}));
  automation::RunUntilIdle();
  EXPECT_STREQ(plot_->HintText.c_str(), L"Height = 92.5 mmHg, Duration = 0.81 s");
  // The strip above the graph shows it in black on white.
  const pl::Surface shown = Capture();
  RECT strip{0, 0, 0, ClassifierPlot::kStripHeight};
  MapWindowPoints(plot_->GetHandle(), view_->GetHandle(), reinterpret_cast<POINT*>(&strip), 2);
  strip.right = strip.left + plot_->GetClientRect().Width();
  const RECT text{strip.left, strip.top, strip.left + 200, strip.bottom};
  int dark = 0;
  for (int y = text.top; y < text.bottom; ++y)
    for (int x = text.left; x < text.right; ++x)
      if ((Pixel(shown, x, y) & 0xFF) < 0x60) ++dark;
  EXPECT_GT(dark, 40) << "the hint's text";
  EXPECT_GT(Count(shown, kWhite, strip, true), (strip.right - strip.left) * 15) << "the strip's white";
  Keep(shown, "classifier_hint");

  // Far from the point: no hint.
  const RECT p = PlotInGraph();
  automation::MouseMove(ToScreen({p.right - 3, p.top + 3}));
  automation::RunUntilIdle();
  EXPECT_STREQ(plot_->HintText.c_str(), L"");

  // Two overlays answering: their texts joined.
  MGraph1::HitList hits(2);
  hits[0].Hint = ORV::String(L"a");
  hits[1].Hint = ORV::String(L"b");
  MGraph1::MouseTrackHintMsg message(0, &hits);
  EXPECT_TRUE(plot_->Receive(&message));
  EXPECT_STREQ(plot_->HintText.c_str(), L"a, b");
}

TEST_F(ClassifierViewTest, TheHostsDisplaySettingsReachTheGraphOnItsNotification) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(Open(PrimeLv()), nullptr);
  ASSERT_NE(OpenView(), nullptr);
  EXPECT_EQ(Graph()->GetDisplayInfo().Colour, quellmar::HostApplication::TableColor(7)) << "at set-up";
  host_.graph_settings().Set(ZEL_KEY_GRAPH_GRID_COLOR, 3);
  host_.graph_settings().Set(ZEL_KEY_GRAPH_GRID_VISIBLE, 0);
  view_->DispatchNotify(Pressora::GetHostDocNotificationId(8), nullptr);
  EXPECT_EQ(Graph()->GetDisplayInfo().Colour, quellmar::HostApplication::TableColor(3));
  EXPECT_FALSE(Graph()->GetDisplayInfo().Visible);
}

TEST_F(ClassifierViewTest, CopiedAndPrintedWithPointsAndLines) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenArterial(false), nullptr);
  EXPECT_EQ(quellmar::SendViewMessage(host_.framework(), docView_, quellmar::ZEL_FRAMEWORK_MSG_COPY), S_FALSE);
  EXPECT_EQ(automation::ClipboardFormats(), (std::vector<UINT>{CF_ENHMETAFILE, CF_METAFILEPICT}));
  pl::Surface picture;
  ASSERT_TRUE(automation::ReadClipboardPicture(&picture));
  Keep(picture, "classifier_copy");
  const RECT all{0, 0, picture.width, picture.height};
  EXPECT_GT(Count(picture, kGood, all, true) + Count(picture, kBad, all, true), 50) << "the points";
  EXPECT_GT(Count(picture, kLine, all, true), 50) << "the limit lines";

  const std::wstring folder = quellmar::Widen(testenv::TempDir()) + L"/printed";
  std::filesystem::create_directories(folder);
  automation::SetPrintOutputFolder(folder);
  automation::TakePrintedFiles();
  automation::PushPrintDialogAnswer({});
  quellmar::SendViewMessage(host_.framework(), docView_, quellmar::ZEL_FRAMEWORK_MSG_PRINT);
  const std::vector<std::wstring> files = automation::TakePrintedFiles();
  ASSERT_EQ(files.size(), 1u) << AllPrinted();
  EXPECT_EQ(std::filesystem::path(files[0]).filename().wstring(), L"Pressora Classifier View.pdf");

  quellmar::SendViewMessage(host_.framework(), docView_, quellmar::ZEL_FRAMEWORK_MSG_PRINT_PREVIEW);
  const std::vector<pl::Surface> pages = host_.print_service().PreviewPages();
  ASSERT_EQ(pages.size(), 1u);
  const pl::Surface& page = pages[0];
  Keep(page, "classifier_preview");
  const RECT whole{0, 0, page.width, page.height};
  EXPECT_GT(Count(page, kGood, whole, true) + Count(page, kBad, whole, true), 50) << "the points";
  EXPECT_GT(Count(page, kLine, whole, true), 50) << "the limit lines";
}

// The view's picture of 03700181 at 96 and 144 DPI, classified against limits around the
// median cycle: accepted and rejected points inside the plot and none outside it, the four
// limit lines, the white strip above the graph.
class ClassifierPictures : public ClassifierViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(ClassifierPictures, ArterialShowsWhatMustBeWhere) {
  REQUIRE_RECORDINGS();
  const int dpi = GetParam();
  pl::SetDisplayDpi(dpi, dpi);
  if (!Open(Arterial())) FAIL();
  BPSettings& s = doc_->Settings();
  s.pressureType = 1;
  s.minPeakHeight = 8;
  s.classifyAllGood = false;
  doc_->RunAnalysis(false);
  const Pressora::CycleDetector& d = *doc_->detector;
  ASSERT_GT(d.CycleCount(), 100u);
  std::vector<float> durations = d.durations, heights = d.heights;
  std::sort(durations.begin(), durations.end());
  std::sort(heights.begin(), heights.end());
  const double median = durations[durations.size() / 2];
  s.minPeriod = median - 0.05;
  s.maxPeriod = median + 0.05;
  s.minHeight = heights[heights.size() / 5];
  s.maxHeight = heights[heights.size() * 4 / 5];
  doc_->RunAnalysis(true);
  ASSERT_GT(CountColour(kGood), 20u);
  ASSERT_GT(CountColour(kBad), 20u);
  // The record's last cycle is grey (no group) and drawn last, over the others.
  ASSERT_EQ(d.classColours.back(), Pressora::kCycleUnused);
  ASSERT_NE(OpenView(), nullptr);
  const pl::Surface pic = Capture();
  Keep(pic, "classifier_03700181_" + std::to_string(dpi));
  const RECT p = PlotInView();
  ASSERT_LT(p.left, p.right);
  EXPECT_GT(Count(pic, kGood, p, true), 50);
  EXPECT_GT(Count(pic, kBad, p, true), 50);
  EXPECT_EQ(Count(pic, kGood, p, false), 0);
  EXPECT_EQ(Count(pic, kBad, p, false), 0);
  const POINT last = InGraph(d.durations.back(), d.heights.back());
  const POINT lastInView{last.x + p.left - PlotInGraph().left, last.y + p.top - PlotInGraph().top};
  const int reach = 3 * dpi / 96;
  EXPECT_GT(Count(pic, Pressora::kCycleUnused,
                  {lastInView.x - reach, lastInView.y - reach, lastInView.x + reach + 1, lastInView.y + reach + 1}, true),
            2)
      << "the grey last cycle";
  // The four lines: each side of the box drawn across it, in the lines' red.
  RECT graph;
  ::GetClientRect(Graph()->GetHandle(), &graph);
  const POINT offset{p.left - PlotInGraph().left, p.top - PlotInGraph().top};
  auto column = [&](double x) {
    const POINT a = InGraph(x, s.maxHeight), b = InGraph(x, s.minHeight);
    int n = 0;
    for (int y = a.y + 2; y < b.y - 1; ++y)
      for (int dx = -1; dx <= 1; ++dx)
        if (Pixel(pic, a.x + offset.x + dx, y + offset.y) == kLine) {
          ++n;
          break;
        }
    return std::make_pair(n, b.y - a.y - 3);
  };
  auto row = [&](double y) {
    const POINT a = InGraph(s.minPeriod, y), b = InGraph(s.maxPeriod, y);
    int n = 0;
    for (int x = a.x + 2; x < b.x - 1; ++x)
      for (int dy = -1; dy <= 1; ++dy)
        if (Pixel(pic, x + offset.x, a.y + offset.y + dy) == kLine) {
          ++n;
          break;
        }
    return std::make_pair(n, b.x - a.x - 3);
  };
  for (double x : {s.minPeriod, s.maxPeriod}) {
    const auto [n, length] = column(x);
    EXPECT_GT(length, 10);
    EXPECT_GE(n, length * 8 / 10) << "vertical line at " << x;
  }
  for (double y : {s.minHeight, s.maxHeight}) {
    const auto [n, length] = row(y);
    EXPECT_GT(length, 10);
    EXPECT_GE(n, length * 8 / 10) << "horizontal line at " << y;
  }
  // The strip above the graph: white across the pane.
  RECT strip{0, 0, plot_->GetClientRect().Width(), ClassifierPlot::kStripHeight};
  MapWindowPoints(plot_->GetHandle(), view_->GetHandle(), reinterpret_cast<POINT*>(&strip), 2);
  EXPECT_EQ(Count(pic, kWhite, strip, true), (strip.right - strip.left) * (strip.bottom - strip.top))
      << "nothing in the strip before the mouse moves";
}

INSTANTIATE_TEST_SUITE_P(Dpi, ClassifierPictures, ::testing::Values(96, 144));

// A view open while the display's DPI changes is laid out again as one opened at the new DPI:
// the graph, its plot rectangle and the strip above it in the same places, its axes' labels
// in the same font, so that the two pictures are the same.
TEST_F(ClassifierViewTest, AViewOpenWhileTheDpiChangesIsLaidOutAsOneOpenedAtTheNewDpi) {
  REQUIRE_RECORDINGS();
  auto place = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, view_->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    return std::vector<long>{r.left, r.top, r.right, r.bottom};
  };
  auto measure = [&] {
    std::vector<long> all = place(plot_->GetHandle());
    const auto graph = place(Graph()->GetHandle());
    all.insert(all.end(), graph.begin(), graph.end());
    const RECT p = PlotInView();
    all.insert(all.end(), {p.left, p.top, p.right, p.bottom});
    return all;
  };
  pl::SetDisplayDpi(144, 144);
  ASSERT_NE(OpenArterial(), nullptr);
  const auto opened = measure();
  const pl::Surface fresh = Capture();
  host_.workspace().CloseView(docView_);
  view_ = nullptr;
  pl::SetDisplayDpi(96, 96);
  automation::RunUntilIdle();
  ASSERT_NE(OpenView(), nullptr);
  EXPECT_NE(measure(), opened);
  Keep(Capture(), "classifier_before_dpi_change_96");
  pl::SetDisplayDpi(144, 144);
  automation::RunUntilIdle();
  EXPECT_EQ(measure(), opened) << "after the change, and opened at 144 DPI";
  const pl::Surface changed = Capture();
  Keep(changed, "classifier_dpi_change_144");
  Keep(fresh, "classifier_opened_144");
  ASSERT_EQ(changed.width, fresh.width);
  ASSERT_EQ(changed.height, fresh.height);
  // Compared whole, the plot pane's sunken edge included: its every line is drawn again at the
  // new DPI's width, none is left from before the change.
  size_t differ = 0;
  RECT where{fresh.width, fresh.height, -1, -1};
  for (int y = 0; y < fresh.height; ++y)
    for (int x = 0; x < fresh.width; ++x)
      if (Pixel(changed, x, y) != Pixel(fresh, x, y)) {
        ++differ;
        where = RECT{std::min<LONG>(where.left, x), std::min<LONG>(where.top, y), std::max<LONG>(where.right, x),
                     std::max<LONG>(where.bottom, y)};
      }
  EXPECT_EQ(differ, 0u) << "pixels that differ from the view opened at 144 DPI, within (" << where.left << ", "
                        << where.top << ") - (" << where.right << ", " << where.bottom << ")";
}

}  // namespace
