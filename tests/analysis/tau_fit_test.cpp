// The tau fit: the solver pieces, the model fit on exact exponentials and the whole measurement
// on a result record with its failure cases.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "analysis/measure/no_value.h"
#include "analysis/tau/tau_fit.h"

namespace {

using namespace BPEnums;

std::vector<double> Exponential(double A, double tau, double B, int n, double rate) {
  std::vector<double> y(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) y[static_cast<std::size_t>(k)] = A * std::exp(-(k / rate) / tau) + B;
  return y;
}

TEST(LmGaussJordan, SolvesAndInvertsWithFullPivoting) {
  // A matrix whose first pivot is not on the diagonal.
  const double m[3][3] = {{1, 2, 3}, {0, 1, 4}, {5, 6, 0}};
  const double x[3] = {1, -2, 3};
  LmMatrix a(3, 3), b(1, 3);
  for (int i = 0; i < 3; ++i) {
    b[i][0] = 0;
    for (int j = 0; j < 3; ++j) {
      a[i][j] = m[i][j];
      b[i][0] += m[i][j] * x[j];
    }
  }
  ASSERT_FALSE(LmGaussJordan(a, 3, b, 1));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i][0], x[i], 1e-12);
  // a now holds the inverse: m * a = I.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += m[i][k] * a[k][j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << i << "," << j;
    }
}

TEST(LmGaussJordan, ReportsSingularAndThrowsWithoutAnyPivot) {
  LmMatrix a(3, 3), b(1, 3);
  const double rows[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) a[i][j] = rows[i][j];
  EXPECT_TRUE(LmGaussJordan(a, 3, b, 1));

  LmMatrix z(2, 2), zb(1, 2);  // all zero: a zero pivot
  EXPECT_TRUE(LmGaussJordan(z, 2, zb, 1));

  LmMatrix nan(2, 2), nb(1, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) nan[i][j] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(LmGaussJordan(nan, 2, nb, 1), ExtLib::TauMuntedException);

  // NaNs only from the second step on: the previous pivot place is taken again, so singular.
  LmMatrix half(2, 2), hb(1, 2);
  half[0][0] = 2;
  half[0][1] = std::numeric_limits<double>::quiet_NaN();
  half[1][0] = 1;
  half[1][1] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(LmGaussJordan(half, 2, hb, 1));
}

TEST(LmSortCovariance, SpreadsTheFreeBlockWithZerosForHeldParameters) {
  LmMatrix c(3, 3);
  c[0][0] = 1;
  c[0][1] = 2;
  c[1][0] = 3;
  c[1][1] = 4;
  c[2][2] = 9;  // outside the 2 x 2 block: must be cleared
  const int free[3] = {1, 0, 1};
  LmSortCovariance(c, 3, free);
  const double want[3][3] = {{1, 0, 2}, {0, 0, 0}, {3, 0, 4}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(c[i][j], want[i][j]) << i << "," << j;
}

TEST(FitTauModel, RecoversAnExactExponentialWithB) {
  const double rate = 1000.0;
  std::vector<double> y = Exponential(40, 0.05, 5, 120, rate);
  double A, tau, B;
  TauStartValues(y.data(), 120, 1 / rate, true, &A, &tau, &B);
  ASSERT_TRUE(FitTauModel(false, y.data(), 0, 119, rate, &A, &tau, &B));
  EXPECT_NEAR(A, 40.0, 1e-4);
  EXPECT_NEAR(tau, 0.05, 1e-7);
  EXPECT_NEAR(B, 5.0, 1e-4);
}

// The least-squares A and tau of y without B, found independently: for a given tau the best A
// is sum(y E) / sum(E^2); tau by a golden-section search of the remaining chi-square.
void BestWithoutB(const std::vector<double>& y, double rate, double* A, double* tau) {
  auto chi = [&](double t, double* a) {
    double se = 0, ee = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
      double e = std::exp(-(static_cast<double>(k) / rate) / t);
      se += y[k] * e;
      ee += e * e;
    }
    *a = se / ee;
    double c = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
      double r = y[k] - *a * std::exp(-(static_cast<double>(k) / rate) / t);
      c += r * r;
    }
    return c;
  };
  double lo = 0.01, hi = 1.0, a;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 200; ++i) {
    double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    if (chi(m1, &a) < chi(m2, &a)) hi = m2; else lo = m1;
  }
  *tau = (lo + hi) / 2;
  chi(*tau, A);
}

TEST(FitTauModel, WithBHeldFindsTheBestAAndTauWithoutB) {
  const double rate = 1000.0;
  std::vector<double> y = Exponential(40, 0.05, 5, 70, rate);
  double A, tau, B;
  TauStartValues(y.data(), 70, 1 / rate, false, &A, &tau, &B);
  EXPECT_EQ(B, 0.0);
  ASSERT_TRUE(FitTauModel(true, y.data(), 0, 69, rate, &A, &tau, &B));
  EXPECT_EQ(B, 0.0);
  double wantA, wantTau;
  BestWithoutB(y, rate, &wantA, &wantTau);
  EXPECT_NEAR(A, wantA, 1e-3);
  EXPECT_NEAR(tau, wantTau, 1e-5);
  EXPECT_GT(tau, 0.05);  // the constant 5 mmHg makes the fall look slower
}

TEST(TauStartValues, LevelCrossingOrTheTenthOfTheRange) {
  const double dt = 0.001;
  // Falling through the 36.788 % level at k = 3.
  const double falling[6] = {10, 8, 6, 4, 3, 2};
  double A, tau, B;
  TauStartValues(falling, 6, dt, true, &A, &tau, &B);
  EXPECT_EQ(B, 2.0);
  EXPECT_EQ(A, 8.0);
  EXPECT_DOUBLE_EQ(tau, 3 * dt);  // q = 8 x 0.36788 + 2 = 4.943
  // Never below the level (the level lies below the last point without B): (n - 2) dt / 10.
  const double flat[6] = {10, 9.5, 9, 8.5, 8, 7.5};
  TauStartValues(flat, 6, dt, false, &A, &tau, &B);
  EXPECT_DOUBLE_EQ(tau, 4 * dt / 10);
}

// A result record set up for FitTau over samples s with o = 0.
BPAnalysisResult Record(int minDpDtPos, float minDpDt, float edp) {
  BPAnalysisResult r = BPAnalysisResult::Zero();
  r.minDpDtPos = minDpDtPos;
  r.minDpDt = minDpDt;
  r.pointValue = edp;
  r.tauFitEndPos = -12345;  // a marker: not written when no range is found
  return r;
}

TEST(FitTau, FitsTheRelaxationDownToEdpPlusTauFitEnd) {
  // 20 samples before the steepest fall, then 40 exp(-t/0.05) + 5 at 1 kHz.
  std::vector<float> s(300, 80.0f);
  for (int k = 0; k < 280; ++k) s[static_cast<std::size_t>(20 + k)] = static_cast<float>(40 * std::exp(-k / 50.0) + 5);
  BPAnalysisResult r = Record(20, -800.0f, 10.0f);
  FitTau(s.data(), 300, 0, 0.001, true, 5.0f, r);
  // 40 exp(-k/50) + 5 < 15 first at k = 70.
  EXPECT_EQ(r.tauFitEndPos, 90);
  ASSERT_TRUE(r.fitOk);
  EXPECT_NEAR(r.tauA, 40.0f, 0.01f);
  EXPECT_NEAR(r.tau, 0.05f, 1e-5f);
  EXPECT_NEAR(r.tauB, 5.0f, 0.01f);
  // The IRP slope is the least-squares slope of the range: an exponential's mean slope.
  EXPECT_LT(r.irpAvgDpDt, -300.0f);
  EXPECT_GT(r.irpAvgDpDt, -800.0f);

  // Positions are relative: with o = -20 the same fit ends at relative 70.
  BPAnalysisResult rel = Record(0, -800.0f, 10.0f);
  FitTau(s.data(), 300, -20, 0.001, false, 5.0f, rel);
  EXPECT_EQ(rel.tauFitEndPos, 70);
  ASSERT_TRUE(rel.fitOk);
  EXPECT_EQ(rel.tauB, 0.0f);
  EXPECT_GT(rel.tau, 0.05f);
}

TEST(FitTau, FailureCasesGiveTheNoValueCode) {
  const float s[6] = {50, 30, 12, 11, 10, 9};
  struct Case {
    const char* name;
    int minDpDtPos;
    float minDpDt;
    float edp;
    bool useB;
  };
  const float nan = std::bit_cast<float>(kNoValueBits);
  const Case cases[] = {
      {"minimum dP/dt not finite", 0, nan, 10, true},
      {"minimum dP/dt past the waveform", 6, -10, 10, true},
      {"pressure never below EDP + TauFitEnd", 0, -10, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BPAnalysisResult r = Record(c.minDpDtPos, c.minDpDt, c.edp);
    FitTau(s, 6, 0, 0.001, c.useB, 5.0f, r);
    EXPECT_FALSE(r.fitOk);
    EXPECT_EQ(BitsOf(r.tau), kNoValueBits);
    EXPECT_EQ(BitsOf(r.tauA), kNoValueBits);
    EXPECT_EQ(BitsOf(r.tauB), kNoValueBits);
    EXPECT_EQ(r.tauFitEndPos, -12345);
    EXPECT_EQ(BitsOf(r.irpAvgDpDt), kNoValueBits);
  }
}

TEST(FitTau, TwoSampleRangeHasNoFitButItsSlope) {
  const float s[4] = {50, 30, 12, 11};
  BPAnalysisResult r = Record(0, -10, 30);  // 50 >= 35, then 30 < 35: the range is [0, 1]
  FitTau(s, 4, 0, 0.002, true, 5.0f, r);
  EXPECT_EQ(r.tauFitEndPos, 1);
  EXPECT_FALSE(r.fitOk);
  EXPECT_EQ(BitsOf(r.tau), kNoValueBits);
  EXPECT_FLOAT_EQ(r.irpAvgDpDt, (30.0f - 50.0f) / 0.002f);
}

TEST(FitTau, OneSampleRangeHasNeitherFitNorSlope) {
  // The first sample of the range already lies below EDP + TauFitEnd: a slope over one sample
  // would divide by zero.
  const float s[4] = {12, 11, 10, 9};
  BPAnalysisResult r = Record(0, -10, 10);
  FitTau(s, 4, 0, 0.001, false, 5.0f, r);
  EXPECT_EQ(r.tauFitEndPos, 0);
  EXPECT_FALSE(r.fitOk);
  EXPECT_EQ(BitsOf(r.irpAvgDpDt), kNoValueBits);
}

}  // namespace
