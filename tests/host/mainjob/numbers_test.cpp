// The times of the CSV files: exactly the standard fixed form with 6 decimals, also where the
// formatter takes its own shorter way (positive times below 2^20 s), at exact ties (rounded to
// even), next to them, at the edges of that way and outside it.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "mainjob/numbers.h"

namespace {

std::string Standard(double v) {
  char text[400];
  auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
  return std::string(text, r.ptr);
}

std::string Seconds(double v) {
  std::string out;
  quellmar::mainjob::AppendSeconds(out, v);
  return out;
}

TEST(Seconds, AreTheStandardFixedFormWithSixDecimals) {
  const double cases[] = {0.0,
                          -0.0,
                          0.0078125,  // 7812.5 microseconds exactly: a tie, to even
                          0.0234375,  // 23437.5: a tie, to even upwards
                          2.5e-6,
                          5e-7,
                          4.9999999999e-7,
                          5.0000000001e-7,
                          1e-300,
                          std::numeric_limits<double>::denorm_min(),
                          0.999999,
                          0.9999995,
                          0.99999949999,
                          86399.992,
                          1048575.9999995,
                          std::nextafter(1048576.0, 0.0),
                          1048576.0,
                          1048576.0078125,
                          4.0e9,
                          1e40,
                          -1.5,
                          -0.0078125,
                          -1e-9};
  for (double v : cases) EXPECT_EQ(Seconds(v), Standard(v)) << v;
  // Every sample's time at the usual rates over a day and more, and ties at many scales.
  for (double interval : {0.008, 0.001, 0.004, 0.002, 1.0 / 3.0, 0.0025, 1.0 / 1024}) {
    SCOPED_TRACE(interval);
    for (long s = 0; s < 11000000; s += s < 100000 ? 1 : 997) {
      const double v = static_cast<double>(s) * interval;
      ASSERT_EQ(Seconds(v), Standard(v)) << s;
    }
  }
  // The exact ties are the odd multiples of 1/128 s; their neighbours are not ties.
  for (long k = 1; k < (1L << 28); k += k < 100000 ? 2 : 2 * 1009) {
    const double v = static_cast<double>(k) / 128.0;
    for (double u : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) ASSERT_EQ(Seconds(u), Standard(u)) << u;
  }
  EXPECT_EQ(Seconds(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(Seconds(std::numeric_limits<double>::infinity()), "");
}

}  // namespace
