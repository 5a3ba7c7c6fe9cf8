// Averaging and measuring real recordings: the arterial pressure of 041s01/041s02 and the
// left-ventricular pressure of prime_lv, with cycle peaks from the host's peak detector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "analysis/measure/measure.h"
#include "analysis/measure/no_value.h"
#include "builtins/peakcyc.h"
#include "import/import.h"
#include "support/test_env.h"
#include "tests/analysis/b1_support.h"

namespace {

using namespace BPEnums;
namespace imp = quellmar::import;

struct Signal {
  std::vector<float> x;
  std::vector<float> ecg;  // empty unless asked for
  double dt = 0;
};

Signal Load(const std::string& relative, const std::wstring& title, const std::wstring& ecgTitle = L"") {
  imp::Selection sel{imp::SignalSelector::ByTitle(title)};
  if (!ecgTitle.empty()) sel.push_back(imp::SignalSelector::ByTitle(ecgTitle));
  imp::Recording rec = imp::ImportWfdb(std::filesystem::path(testenv::DataDir()) / relative, sel);
  Signal s;
  s.dt = rec.records.at(0).sample_interval_s;
  s.x = std::move(rec.records[0].channels.at(0).samples);
  if (!ecgTitle.empty()) s.ecg = std::move(rec.records[0].channels.at(1).samples);
  return s;
}

std::vector<std::int32_t> PeakPositions(const Signal& s, double minHeight) {
  quellmar::builtins::PeakDetector detector(s.dt, {minHeight, 0.0});
  detector.Feed(s.x.data(), s.x.size());
  detector.Finish();
  std::vector<std::int32_t> out;
  for (const auto& p : detector.peaks()) out.push_back(static_cast<std::int32_t>(p.position));
  return out;
}

class VectorEcg final : public EcgReader {
 public:
  explicit VectorEcg(const std::vector<float>& x) : x_(x) {}
  bool Read(std::int32_t from, std::int32_t to, std::vector<float>& out) override {
    if (from < 0 || to > static_cast<std::int32_t>(x_.size()) || from > to) return false;
    out.assign(x_.begin() + from, x_.begin() + to);
    return true;
  }

 private:
  const std::vector<float>& x_;
};

float MaxOver(const std::vector<float>& x, std::int32_t from, std::int32_t to) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<std::int32_t>(x.size()));
  return *std::max_element(x.begin() + from, x.begin() + to);
}
float MinOver(const std::vector<float>& x, std::int32_t from, std::int32_t to) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<std::int32_t>(x.size()));
  return *std::min_element(x.begin() + from, x.begin() + to);
}

class ArterialRecording : public testing::TestWithParam<const char*> {};

TEST_P(ArterialRecording, SystolicDiastolicAndHeartRatePerBeat) {
  REQUIRE_RECORDINGS();
  Signal s = Load(std::string("arterial/") + GetParam(), L"ABP");
  std::vector<AlignEntry> align = b1::AlignRecords(s.x, PeakPositions(s, 20), false);
  ASSERT_GE(align.size(), 8u);
  AverageParams ap;  // one cycle per group
  b1::Averaged avg = b1::AverageRecord(s.x, align, ap, s.dt);
  ASSERT_GE(avg.events.size(), align.size() - 2);
  BPAnalysisParams p;
  p.arterial = 1;
  double worstSys = 0, worstDia = 0, worstRate = 0;
  double sysLo = 1e9, sysHi = -1e9, diaLo = 1e9, diaHi = -1e9, rateLo = 1e9, rateHi = -1e9;
  int notches = 0;
  for (const AverageEventRef& e : avg.events) {
    BPAnalysisResult r = AnalyzeCycle(e->View(), p, s.dt, nullptr);
    const AlignEntry& before = e->records[0];
    const AlignEntry& own = e->records[1];
    // The beat: its peak at its cycle start, its diastolic minimum before the upstroke.
    const float beatMax = MaxOver(s.x, own.cycleStart - 3, own.cycleStart + 4);
    const float beatMin = MinOver(s.x, before.cycleStart, own.cycleStart + 1);
    const double beatRate = 60.0 / ((own.cycleEnd - own.cycleStart) * s.dt);
    EXPECT_NEAR(r.maxValue, beatMax, 2.0) << "beat at " << own.cycleStart;
    EXPECT_NEAR(r.footValue, beatMin, 2.0) << "beat at " << own.cycleStart;
    EXPECT_NEAR(r.heartRate, beatRate, 2.0) << "beat at " << own.cycleStart;
    worstSys = std::max<double>(worstSys, std::fabs(r.maxValue - beatMax));
    worstDia = std::max<double>(worstDia, std::fabs(r.footValue - beatMin));
    worstRate = std::max(worstRate, std::fabs(r.heartRate - beatRate));
    sysLo = std::min<double>(sysLo, r.maxValue);
    sysHi = std::max<double>(sysHi, r.maxValue);
    diaLo = std::min<double>(diaLo, r.footValue);
    diaHi = std::max<double>(diaHi, r.footValue);
    rateLo = std::min<double>(rateLo, r.heartRate);
    rateHi = std::max<double>(rateHi, r.heartRate);
    if (r.notchFound()) ++notches;
  }
  std::printf("[measured] %s ABP: %zu groups, systolic %.1f-%.1f (worst %.2f from the beat maximum), "
              "diastolic %.1f-%.1f (worst %.2f from the beat minimum), heart rate %.1f-%.1f (worst %.2f), "
              "notch found in %d\n",
              GetParam(), avg.events.size(), sysLo, sysHi, worstSys, diaLo, diaHi, worstDia, rateLo, rateHi,
              worstRate, notches);
  // The recordings' known ranges.
  EXPECT_GE(sysLo, 78);
  EXPECT_LE(sysHi, 92);
  EXPECT_GE(diaLo, 38);
  EXPECT_LE(diaHi, 47);
}

INSTANTIATE_TEST_SUITE_P(Mimic041, ArterialRecording, testing::Values("041s01", "041s02"));

TEST(VentricularRecording, PrimeLvDpDtEdpAndTau) {
  REQUIRE_RECORDINGS();
  Signal s = Load("ventricular/prime_lv", L"LVP", L"ECG II");
  std::vector<AlignEntry> align = b1::AlignRecords(s.x, PeakPositions(s, 20), true);
  ASSERT_GE(align.size(), 40u);
  AverageParams ap;
  b1::Averaged avg = b1::AverageRecord(s.x, align, ap, s.dt);
  ASSERT_GE(avg.events.size(), 40u);
  const int groups = static_cast<int>(avg.events.size());

  // Tau of the model without B (the settings' "tau without B"), and with B free.
  for (int useB = 0; useB < 2; ++useB) {
    BPAnalysisParams p;
    p.useB = static_cast<std::uint8_t>(useB);
    int finite = 0, withTau = 0, inRange = 0;
    double tauLo = 1e9, tauHi = -1e9, tauSum = 0, edpLo = 1e9, edpHi = -1e9, dpLo = 1e9, dpHi = -1e9;
    for (const AverageEventRef& e : avg.events) {
      BPAnalysisResult r = AnalyzeCycle(e->View(), p, s.dt, nullptr);
      if (!IsFiniteBits(r.maxDpDt) || !IsFiniteBits(r.pointValue)) continue;
      ++finite;
      edpLo = std::min<double>(edpLo, r.pointValue);
      edpHi = std::max<double>(edpHi, r.pointValue);
      dpLo = std::min<double>(dpLo, r.maxDpDt);
      dpHi = std::max<double>(dpHi, r.maxDpDt);
      if (!r.fitOk) continue;
      ++withTau;
      tauLo = std::min<double>(tauLo, r.tau);
      tauHi = std::max<double>(tauHi, r.tau);
      tauSum += r.tau;
      if (r.tau > 0.020f && r.tau < 0.120f) ++inRange;
    }
    std::printf("[measured] prime_lv LVP, B %s: %d groups, max dP/dt and EDP finite in %d (EDP %.1f to %.1f mmHg, "
                "max dP/dt %.0f to %.0f mmHg/s); tau fitted in %d, in 20-120 ms in %d (tau %.1f to %.1f ms, mean %.1f)\n",
                useB ? "free" : "held at 0", groups, finite, edpLo, edpHi, dpLo, dpHi, withTau, inRange, tauLo * 1e3,
                tauHi * 1e3, withTau ? tauSum / withTau * 1e3 : 0.0);
    EXPECT_GE(finite, groups * 9 / 10);
    EXPECT_GT(dpLo, 200);
    EXPECT_LT(edpHi, 15);
    EXPECT_GT(edpLo, -15);
    // Without B, tau is physiological on most groups. With B free it is not: see
    // PrimeLvTauWithFreeBIsTheWindowsLeastSquaresOptimum for why, and what it gives instead.
    if (!useB) {
      EXPECT_GE(inRange, groups * 8 / 10);
    }
  }

  // The EDP from the ECG (lead II, R wave up) on the same groups: at the R wave, mostly close
  // to the knee of the upstroke that the pressure-based EDP finds (a larger T wave or a spike
  // in the diastole of some beats wins the maximum search instead).
  VectorEcg ecg(s.ecg);
  BPAnalysisParams fromPressure, fromEcg;
  fromEcg.ecgMode = 1;
  int close = 0;
  double worst = 0;
  for (const AverageEventRef& e : avg.events) {
    BPAnalysisResult a = AnalyzeCycle(e->View(), fromPressure, s.dt, nullptr);
    BPAnalysisResult b = AnalyzeCycle(e->View(), fromEcg, s.dt, &ecg);
    ASSERT_TRUE(IsFiniteBits(b.pointValue));
    const double d = std::fabs(static_cast<double>(b.pointValue) - a.pointValue);
    if (d < 3) ++close;
    worst = std::max(worst, d);
  }
  std::printf("[measured] prime_lv ECG-based EDP within 3 mmHg of the pressure-based EDP in %d of %d groups "
              "(largest difference %.1f mmHg)\n", close, groups, worst);
  EXPECT_GE(close, groups / 2);
}

// Chi-square of the best A exp(-t / tau) + B over y (t = k dt) at a given tau: for a fixed tau
// the model is linear in A and B, so they follow from the 2 x 2 normal equations.
double ChiSquareAtTau(const std::vector<double>& y, double tau, double dt) {
  const double n = static_cast<double>(y.size());
  double sE = 0, sEE = 0, sy = 0, sEy = 0;
  for (std::size_t k = 0; k < y.size(); ++k) {
    const double E = std::exp(-(static_cast<double>(k) * dt) / tau);
    sE += E;
    sEE += E * E;
    sy += y[k];
    sEy += E * y[k];
  }
  const double det = sEE * n - sE * sE;
  const double A = (sEy * n - sE * sy) / det, B = (sEE * sy - sE * sEy) / det;
  double c = 0;
  for (std::size_t k = 0; k < y.size(); ++k) {
    const double r = y[k] - (A * std::exp(-(static_cast<double>(k) * dt) / tau) + B);
    c += r * r;
  }
  return c;
}

// With B free, tau on prime_lv is the least-squares optimum of its fit window, and on most
// groups that window has none. Every beat of this recording has a shoulder of 5 to 15 ms a few
// milliseconds after the steepest fall (the pressure pauses around 15 to 25 mmHg, then falls
// steeply again), so the fall from the steepest point down to EDP + 5 mmHg (20 to 48 samples)
// is S-shaped rather than convex. Over such a window the chi-square of the best
// A exp(-t / tau) + B only falls as tau grows: the optimum is the straight line (tau, A and -B
// without bound), which the fit follows until its error test rejects it. Where a window does
// have an optimum, the fit finds it, and tau is then whatever decay the window holds: 3.5 to
// 44 ms, with B above the EDP when the window is mostly the late part of the shoulder. Neither
// a longer window (TauFitEnd 2, 0 or -2 mmHg: at most 8 groups fitted, at most 4 of them in 20 to
// 120 ms) nor averaging 3 to 10 cycles per group helps.
// Held at 0, B pins the asymptote and tau lies in 20 to 120 ms on most groups (test above).
TEST(VentricularRecording, PrimeLvTauWithFreeBIsTheWindowsLeastSquaresOptimum) {
  REQUIRE_RECORDINGS();
  Signal s = Load("ventricular/prime_lv", L"LVP");
  std::vector<AlignEntry> align = b1::AlignRecords(s.x, PeakPositions(s, 20), true);
  AverageParams ap;
  b1::Averaged avg = b1::AverageRecord(s.x, align, ap, s.dt);
  ASSERT_GE(avg.events.size(), 40u);
  BPAnalysisParams p;
  p.useB = 1;
  int windows = 0, noOptimum = 0, fitted = 0, inRange = 0;
  double tauLo = 1e9, tauHi = -1e9;
  for (std::size_t g = 0; g < avg.events.size(); ++g) {
    const AveragedCycle c = avg.events[g]->View();
    BPAnalysisResult r = AnalyzeCycle(c, p, s.dt, nullptr);
    const int e = r.minDpDtPos + c.pre, f = r.tauFitEndPos + c.pre;
    if (!IsFiniteBits(r.minDpDt) || f - e + 1 < 3) {
      EXPECT_FALSE(r.fitOk) << "group " << g;
      continue;
    }
    ++windows;
    const std::vector<double> y(c.samples + e, c.samples + f + 1);
    // The chi-square profile over tau from 1 to 200 ms (steps of 1 % of tau).
    bool falling = true;
    double best = INFINITY, previous = INFINITY;
    for (double lt = std::log(0.001); lt <= std::log(0.2); lt += 0.01) {
      const double chi = ChiSquareAtTau(y, std::exp(lt), s.dt);
      if (chi > previous) falling = false;
      previous = chi;
      best = std::min(best, chi);
    }
    if (falling) ++noOptimum;
    EXPECT_EQ(r.fitOk != 0, !falling) << "group " << g << ": a fit is accepted exactly where the window has an optimum";
    if (!r.fitOk) continue;
    ++fitted;
    double chi = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
      const double m = r.tauA * std::exp(-(static_cast<double>(k) * s.dt) / r.tau) + r.tauB;
      chi += (y[k] - m) * (y[k] - m);
    }
    EXPECT_LE(chi, best * 1.002) << "group " << g << ": the fit stopped short of the optimum";
    tauLo = std::min<double>(tauLo, r.tau);
    tauHi = std::max<double>(tauHi, r.tau);
    if (r.tau > 0.020f && r.tau < 0.120f) ++inRange;
  }
  std::printf("[measured] prime_lv LVP, B free: %zu groups, %d with a fit window, %d of them without a "
              "least-squares optimum (chi-square falls all the way to tau = 200 ms); tau fitted in %d "
              "(%.1f to %.1f ms), in 20-120 ms in %d\n",
              avg.events.size(), windows, noOptimum, fitted, tauLo * 1e3, tauHi * 1e3, inRange);
  EXPECT_GE(windows, static_cast<int>(avg.events.size()) * 9 / 10);
}

}  // namespace
