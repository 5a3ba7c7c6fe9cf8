// The markers and the tau curve of one measured group, over hand-made measurement records:
// the points of each pressure type in their order, the notch and tau-fit notes, and the tau
// curve's ten points per sample.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/run/analysis_markers.h"

namespace {

using Pressora::AnalysisMarkers::Build;
using Pressora::AnalysisMarkers::Texts;
using Marker = Pressora::Doc::Marker;

// The initializer is positional, so it must follow the member order of Texts: a swapped pair would
// still compile and only show up as wrong labels. The strings differ from the real ones checked in
// the last test, so a label here can only come from the argument passed to Build.
const Texts& TestTexts() {
  static const Texts texts{L"edp",  L"max dpdt", L"max p",     L"min dpdt",  L"notch",
                           L"min p", L"sys",     L"dia",       L"no notch", L"no tau"};
  return texts;
}

// The positions all differ, so a marker built from the wrong field lands at a visibly wrong time.
BPEnums::BPAnalysisResult Record(bool arterial, bool second) {
  auto r = BPEnums::BPAnalysisResult::Zero();
  r.maxPos = 100, r.maxValue = 60.0f, r.maxFrac = 0.25f;
  // A negative fraction moves the point back in time: 400 - 0.5 gives sample 399.5.
  r.minPos = 400, r.minValue = -3.0f, r.minFrac = -0.5f;
  r.footPos = 20, r.footValue = 40.0f, r.footFrac = 0.5f;
  r.maxDpDtPos = 60, r.maxDpDt = 900.0f;
  r.minDpDtPos = 200, r.minDpDt = -700.0f;
  r.arterial = arterial ? 1 : 0;
  r.used = 3;
  // Shared by both pressure types: the ventricular case expects EDP at sample 250.5, the arterial
  // case the notch at the same place.
  r.pointPos = 250, r.pointValue = 8.0f, r.pointFrac = 0.5f;
  // The curve is tauA * exp(-t / tau) + tauB with t in seconds from the minimum dP/dt, so it
  // starts at 50 - 2 = 48.
  r.tauA = 50.0f, r.tauB = -2.0f, r.tau = 0.04f;
  // One flag with two meanings: tau fit succeeded for ventricular records, notch found for
  // arterial ones.
  r.fitOk = second ? 1 : 0;
  r.tauFitEndPos = 230;
  return r;
}

struct Built {
  std::vector<Marker> markers;
  std::vector<float> tauX, tauY;
  // Starts non-empty so that a case expecting an empty note proves Build overwrites it.
  std::wstring note = L"old";
};

Built Make(const BPEnums::BPAnalysisResult& r, double interval = 0.002) {
  Built b;
  Build(r, interval, TestTexts(), b.markers, b.tauX, b.tauY, b.note);
  return b;
}

std::vector<std::wstring> Labels(const std::vector<Marker>& markers) {
  std::vector<std::wstring> out;
  for (const auto& m : markers) out.push_back(m.label);
  return out;
}

TEST(AnalysisMarkers, EachPressureTypeGivesItsPointsInOrderWithItsNote) {
  // The labels are in output order, not time order: min dP/dt at sample 200 comes before max
  // pressure at 100. An arterial record gives no tau curve even with its flag set.
  struct Case {
    bool arterial, second;
    std::vector<std::wstring> labels;
    std::wstring note;
    bool tau;
  } cases[] = {
      {false, true, {L"edp", L"max dpdt", L"min dpdt", L"max p", L"min p"}, L"", true},
      {false, false, {L"edp", L"max dpdt", L"min dpdt", L"max p", L"min p"}, L"no tau", false},
      {true, true, {L"notch", L"sys", L"dia"}, L"", false},
      {true, false, {L"sys", L"dia"}, L"no notch", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.arterial) + std::to_string(c.second));
    Built b = Make(Record(c.arterial, c.second));
    EXPECT_EQ(Labels(b.markers), c.labels);
    EXPECT_EQ(b.note, c.note);
    EXPECT_EQ(!b.tauX.empty(), c.tau);
    EXPECT_EQ(b.tauX.size(), b.tauY.size());
    for (const auto& m : b.markers) EXPECT_EQ(m.colour, 0x808080u);
  }
}

TEST(AnalysisMarkers, PointsAreAtTheirSubSampleTimes) {
  const double dt = 0.002;
  Built v = Make(Record(false, true), dt);
  ASSERT_EQ(v.markers.size(), 5u);
  EXPECT_DOUBLE_EQ(v.markers[0].x, 250.5 * dt);  // EDP with its fraction
  EXPECT_DOUBLE_EQ(v.markers[0].y, 8.0);
  EXPECT_DOUBLE_EQ(v.markers[1].x, 60 * dt);  // dP/dt points without a fraction
  EXPECT_DOUBLE_EQ(v.markers[1].y, 900.0);
  EXPECT_DOUBLE_EQ(v.markers[2].x, 200 * dt);
  EXPECT_DOUBLE_EQ(v.markers[2].y, -700.0);
  EXPECT_DOUBLE_EQ(v.markers[3].x, 100.25 * dt);
  EXPECT_DOUBLE_EQ(v.markers[3].y, 60.0);
  EXPECT_DOUBLE_EQ(v.markers[4].x, 399.5 * dt);
  EXPECT_DOUBLE_EQ(v.markers[4].y, -3.0);

  Built a = Make(Record(true, true), dt);
  ASSERT_EQ(a.markers.size(), 3u);
  EXPECT_DOUBLE_EQ(a.markers[0].x, 250.5 * dt);  // the notch
  EXPECT_DOUBLE_EQ(a.markers[2].x, 20.5 * dt);   // the diastolic point
  EXPECT_DOUBLE_EQ(a.markers[2].y, 40.0);
}

TEST(AnalysisMarkers, TheTauCurveHasTenPointsPerSampleBothEndsIncluded) {
  const double dt = 0.002;
  Built b = Make(Record(false, true), dt);
  // From the minimum dP/dt (sample 200) to the end of the fit (230): 30 samples, 301 points.
  ASSERT_EQ(b.tauX.size(), 301u);
  EXPECT_FLOAT_EQ(b.tauX.front(), static_cast<float>(200 * dt));
  EXPECT_NEAR(b.tauX.back(), 230 * dt, 1e-6);
  EXPECT_FLOAT_EQ(b.tauY.front(), 50.0f - 2.0f);
  const double t = 30 * dt;
  // t is 0.06 s, so the last value is 50 * exp(-1.5) - 2, about 9.16.
  EXPECT_NEAR(b.tauY.back(), 50.0 * std::exp(-t / 0.04) - 2.0, 1e-4);
  for (size_t i = 1; i < b.tauX.size(); ++i) {
    // The tolerance absorbs float rounding; the step itself is 0.0002 s.
    EXPECT_NEAR(b.tauX[i] - b.tauX[i - 1], dt / 10, 1e-6);
    // With tauA and tau positive the curve must fall at each step.
    EXPECT_LT(b.tauY[i], b.tauY[i - 1]);
  }
}

TEST(AnalysisMarkers, AGroupWithoutCyclesUsedGivesNothing) {
  for (int used : {0, -1}) {
    // With cycles used, this record would give five markers and the "no tau" note, so the empty
    // results below come from the count alone.
    auto r = Record(false, false);
    r.used = used;
    Built b = Make(r);
    EXPECT_TRUE(b.markers.empty());
    EXPECT_TRUE(b.tauX.empty());
    EXPECT_EQ(b.note, L"");
  }
}

TEST(AnalysisMarkers, TheTextsComeFromTheStringTable) {
  const Texts& t = Pressora::AnalysisMarkers::LoadedTexts();
  EXPECT_EQ(t.edp, L"EDP");
  EXPECT_EQ(t.maxDpDt, L"Max dP/dt");
  EXPECT_EQ(t.maxPressure, L"Max pressure");
  EXPECT_EQ(t.minDpDt, L"Min dP/dt");
  EXPECT_EQ(t.notch, L"Dicrotic notch");
  EXPECT_EQ(t.minPressure, L"Min pressure");
  EXPECT_EQ(t.systolic, L"Systolic pressure");
  EXPECT_EQ(t.diastolic, L"Diastolic pressure");
  EXPECT_EQ(t.notchNotFound, L"Dicrotic notch not found.");
  EXPECT_EQ(t.tauFitFailed, L"Tau curve fit failed.");
}

}  // namespace
