// The output scaling of a channel calculation, the measurement types' units and their
// counterparts when the pressure type changes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "document/chancalc/chancalc.h"

namespace {

using Pressora::MakeOutputScaling;

// The raw sample a value becomes: the inverse of "a sample s means (s + offset) x scale".
double SampleOf(const KymarOutputScaling& s, double value) { return value / s.scale - s.offset; }

TEST(ChanCalcScaling, MinimumAndMaximumLieAtMinusAndPlus32000) {
  const KymarOutputScaling s = MakeOutputScaling(0.0, 500.0, 4);
  EXPECT_EQ(s.scale, 0.0078125);
  EXPECT_EQ(s.offset, 32000.0);
  EXPECT_EQ(SampleOf(s, 0.0), -32000.0);
  EXPECT_EQ(SampleOf(s, 500.0), 32000.0);
  EXPECT_EQ(s.upper, std::numeric_limits<float>::infinity());
  EXPECT_EQ(s.lower, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(s.decimals, 4);
  EXPECT_EQ(s.reserved1, 1);
  EXPECT_EQ(s.reserved2, 0);

  const KymarOutputScaling n = MakeOutputScaling(-40.0, 200.0, 2);
  EXPECT_NEAR(SampleOf(n, -40.0), -32000.0, 1e-9);
  EXPECT_NEAR(SampleOf(n, 200.0), 32000.0, 1e-9);
  EXPECT_NEAR(SampleOf(n, 80.0), 0.0, 1e-9);
}

TEST(ChanCalcScaling, LimitsBeyond1e24AreClamped) {
  const KymarOutputScaling s = MakeOutputScaling(-1e30, 1e30, 3);
  const double r = 2.0 * static_cast<double>(1e24f);
  EXPECT_DOUBLE_EQ(s.scale, r / 64000.0);
  EXPECT_NEAR(s.offset, 0.0, 1e-9);
  // A value that is not a number stands for the upper clamp.
  const KymarOutputScaling nan = MakeOutputScaling(-1e24, std::nan(""), 3);
  EXPECT_DOUBLE_EQ(nan.scale, s.scale);
  EXPECT_NEAR(nan.offset, 0.0, 1e-9);
}

// A range of zero width (auto scale over a constant measurement) keeps a finite scale, and the
// constant shows in the middle of the sample range.
TEST(ChanCalcScaling, ZeroRangeGetsAFiniteScale) {
  for (double v : {72.0, 0.0, -5.0, 0.001, 1e30, -1e30}) {
    const KymarOutputScaling s = MakeOutputScaling(v, v, 4);
    EXPECT_TRUE(std::isfinite(s.scale)) << v;
    EXPECT_TRUE(std::isfinite(s.offset)) << v;
    EXPECT_GT(s.scale, 0.0) << v;
    const double clamped = std::fmax(-1e24, std::fmin(1e24, static_cast<double>(static_cast<float>(v))));
    EXPECT_NEAR(SampleOf(s, static_cast<double>(static_cast<float>(clamped))), 0.0, 1e-3) << v;
  }
}

TEST(ChanCalcMeasurements, UnitsWithoutASourceText) {
  const struct {
    bool arterial;
    int32_t type;
    const wchar_t* units;
  } cases[] = {
      {true, 0, L""},     {true, 4, L"BPM"},   {true, 5, L"s"},     {true, 8, L"s"},   {true, 9, L""},
      {true, 10, L""},    {true, 11, L" "},    {true, 12, L"?"},    {true, 16, L"?"},  {true, -1, L"?"},
      {false, 3, L""},    {false, 4, L"BPM"},  {false, 5, L"/s"},   {false, 7, L""},   {false, 8, L"s"},
      {false, 11, L"s"},  {false, 12, L".s"},  {false, 13, L"1/s"}, {false, 14, L"/s"}, {false, 15, L"?"},
      {false, 16, L" "},  {false, 17, L"?"},   {false, -3, L"?"},
  };
  for (const auto& c : cases) {
    ORV::String units;
    Pressora::GetMeasurementUnits(nullptr, 0, c.arterial, c.type, units, 0);
    EXPECT_STREQ(units.c_str(), c.units) << c.arterial << " " << c.type;
  }
}

TEST(ChanCalcMeasurements, PressureDerivedTypes) {
  for (int32_t t = -1; t <= 17; ++t) {
    const bool arterial = (t >= 0 && t <= 3) || t == 9 || t == 10;
    const bool ventricular = (t >= 0 && t <= 3) || t == 5 || t == 6 || t == 7 || t == 12 || t == 14;
    EXPECT_EQ(Pressora::IsPressureDerived(true, t), arterial) << t;
    EXPECT_EQ(Pressora::IsPressureDerived(false, t), ventricular) << t;
  }
}

// The table is used in both directions; types without a counterpart answer -1.
TEST(ChanCalcMeasurements, CounterpartsAcrossPressureTypes) {
  const int32_t pairs[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 5}, {9, 6}, {10, 8}, {15, 12}, {16, 11}};
  for (const auto& p : pairs) {
    EXPECT_EQ(Pressora::RemapMeasurementType(p[0], true), p[1]) << p[0];
    EXPECT_EQ(Pressora::RemapMeasurementType(p[1], false), p[0]) << p[1];
  }
  for (int32_t t : {5, 6, 7, 11, 12, 13, 14, -1, 17}) EXPECT_EQ(Pressora::RemapMeasurementType(t, true), -1) << t;
  for (int32_t t : {7, 9, 10, 13, 14, 15, 16, -1}) EXPECT_EQ(Pressora::RemapMeasurementType(t, false), -1) << t;
}

}  // namespace
