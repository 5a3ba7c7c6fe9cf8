// PeakCyc on the real recordings (skipped when ../shared/data is absent).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "builtins/peakcyc.h"
#include "import/import.h"
#include "support/test_env.h"

namespace quellmar::builtins {
namespace {

// The real recordings: testenv::DataDir(), else the folder the build was configured with; ""
// when neither exists.
std::string DataDir() {
  std::string d = testenv::DataDir();
#ifdef BUILTINS_TEST_DATA_DIR
  if (d.empty()) {
    struct stat st {};
    if (stat(BUILTINS_TEST_DATA_DIR, &st) == 0 && S_ISDIR(st.st_mode)) d = BUILTINS_TEST_DATA_DIR;
  }
#endif
  return d;
}

#define REQUIRE_DATA()                                                                          \
  do {                                                                                          \
    if (DataDir().empty()) GTEST_SKIP() << "real recordings folder (../shared/data) is absent"; \
  } while (0)

struct Channel {
  std::vector<float> samples;
  double interval = 0;
};

Channel Load(const std::string& record, const wchar_t* title) {
  const auto recording =
      import::ImportWfdb(std::filesystem::path(DataDir()) / record, {import::SignalSelector::ByTitle(title)});
  Channel c;
  if (recording.records.size() != 1 || recording.records[0].channels.size() != 1) return c;
  c.samples = recording.records[0].channels[0].samples;
  c.interval = recording.records[0].sample_interval_s;
  return c;
}

struct Intervals {
  double shortest = 1e9, longest = 0;
};

Intervals Between(const std::vector<PeakEvent>& peaks, double dt) {
  Intervals r;
  for (std::size_t i = 1; i < peaks.size(); ++i) {
    const double d = (peaks[i].time() - peaks[i - 1].time()) * dt;
    r.shortest = std::min(r.shortest, d);
    r.longest = std::max(r.longest, d);
  }
  return r;
}

// Each peak's value is the top of the samples around it: never above the highest sample within
// 50 ms, and at most `below` under it (the location smooths the noise of the top).
void ExpectValuesAtTheTop(const Channel& c, const std::vector<PeakEvent>& peaks, double below) {
  const auto reach = static_cast<int64_t>(0.05 / c.interval + 0.5);
  for (const PeakEvent& p : peaks) {
    float highest = -1e30f;
    for (int64_t i = std::max<int64_t>(0, p.position - reach);
         i <= std::min<int64_t>(static_cast<int64_t>(c.samples.size()) - 1, p.position + reach); ++i)
      highest = std::max(highest, c.samples[static_cast<std::size_t>(i)]);
    EXPECT_LE(p.value, highest + 1e-6) << "peak at " << p.position;
    EXPECT_GE(p.value, highest - below) << "peak at " << p.position;
  }
}

std::vector<PeakEvent> Detect(const Channel& c, double height) {
  PeakCycParams params;
  params.minPeakHeight = height;
  return PeakDetector::Detect(c.samples.data(), c.samples.size(), c.interval, params);
}

TEST(PeakCycRecordings, HypotensiveArterialPressure) {
  REQUIRE_DATA();
  // 10 min at 125 Hz, about 1220 beats by a careful count (heart rate about 120 per minute,
  // pulse pressure 13 to 21 mmHg), with premature beats that fall only a few mmHg before the
  // next upstroke.
  const Channel abp = Load("arterial/03700181", L"ABP");
  ASSERT_EQ(abp.samples.size(), 75000u);
  const auto peaks = Detect(abp, 8.0);
  EXPECT_GE(peaks.size(), 1208u);
  EXPECT_LE(peaks.size(), 1232u);
  // No cycle is split in two on a dicrotic notch: at this rate a double detection would make an
  // interval far below 0.35 s.
  const Intervals iv = Between(peaks, abp.interval);
  EXPECT_GE(iv.shortest, 0.35);
  EXPECT_LE(iv.longest, 1.1);
  ExpectValuesAtTheTop(abp, peaks, 0.5);
}

TEST(PeakCycRecordings, ConsecutiveArterialSegments) {
  REQUIRE_DATA();
  // Two consecutive 8 s segments, 12 to 13 beats each (systolic 81 to 88 mmHg); both begin and
  // end close to a systolic peak.
  for (const char* record : {"arterial/041s01", "arterial/041s02"}) {
    SCOPED_TRACE(record);
    const Channel abp = Load(record, L"ABP");
    ASSERT_EQ(abp.samples.size(), 1000u);
    const auto peaks = Detect(abp, 20.0);
    EXPECT_EQ(peaks.size(), 13u);
    const Intervals iv = Between(peaks, abp.interval);
    EXPECT_GE(iv.shortest, 0.6);
    EXPECT_LE(iv.longest, 0.66);
    ExpectValuesAtTheTop(abp, peaks, 0.5);
    for (const PeakEvent& p : peaks) {
      EXPECT_GE(p.value, 80.0);
      EXPECT_LE(p.value, 89.0);
    }
  }
}

TEST(PeakCycRecordings, VentricularPressureDuringPreloadReduction) {
  REQUIRE_DATA();
  // 64.6 s at 1 kHz: 57 systolic peaks, 56 beat intervals of 0.66 (a premature beat) to 1.26 s.
  // Systolic pressure is 54 to 61 mmHg before and after the preload reduction and falls to about
  // 36 mmHg during it.
  const Channel lvp = Load("ventricular/prime_lv", L"LVP");
  ASSERT_EQ(lvp.samples.size(), 64600u);
  const auto peaks = Detect(lvp, 20.0);
  EXPECT_EQ(peaks.size(), 57u);
  const Intervals iv = Between(peaks, lvp.interval);
  EXPECT_GE(iv.shortest, 0.65);
  EXPECT_LE(iv.longest, 1.26);
  ExpectValuesAtTheTop(lvp, peaks, 1.0);
  EXPECT_GE(peaks.front().value, 54.0);
  EXPECT_LE(peaks.front().value, 61.0);
}

}  // namespace
}  // namespace quellmar::builtins
