// The real recordings of PRESSORA_DATA_DIR: lengths, rates, titles and units from the headers,
// every stored sample against the header's checksum, and values read by hand from the files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "import/import.h"
#include "tests/host/import/import_support.h"

using namespace quellmar::import;

namespace {

std::filesystem::path Data(const char* rel) { return std::filesystem::path(importtest::DataDir()) / rel; }

float Phys(std::int32_t raw, double gain, double baseline) { return static_cast<float>((raw - baseline) / gain); }

struct Expect {
  const wchar_t* title;
  const wchar_t* unit;
  double gain;
  double baseline;
  int stride;  // output samples per stored sample (resampling)
  int checksum;
  std::uint64_t skew;
};

// The stored ADC values behind a channel (every stride-th sample), summed as the header's
// 16-bit checksum. A skewed signal lacks its first `skew` stored samples; those are given.
int ChecksumOf(const std::vector<float>& s, const Expect& e, long lost) {
  long long sum = lost;
  for (std::size_t i = 0; i < s.size(); i += e.stride) {
    if (std::isnan(s[i])) continue;
    sum += std::llround(static_cast<double>(s[i]) * e.gain + e.baseline);
  }
  return static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint16_t>(sum & 0xFFFF)));
}

void CheckRecord(const Record& r, double interval, std::size_t samples, const std::vector<Expect>& expect) {
  EXPECT_DOUBLE_EQ(r.sample_interval_s, interval);
  ASSERT_EQ(r.channels.size(), expect.size());
  for (std::size_t k = 0; k < expect.size(); ++k) {
    SCOPED_TRACE(k);
    const Channel& c = r.channels[k];
    EXPECT_EQ(c.title, expect[k].title);
    EXPECT_EQ(c.unit, expect[k].unit);
    EXPECT_EQ(c.samples.size(), samples);
  }
}

TEST(Recordings, Mimic03700181IsMultiFrequency212) {
  REQUIRE_IMPORT_RECORDINGS();
  Recording rec = ImportWfdb(Data("arterial/03700181.hea"));
  ASSERT_EQ(rec.records.size(), 1u);
  const Record& r = rec.records[0];
  // 75000 frames at 125 Hz; the ECG has 4 samples per frame: 10 minutes at 500 Hz.
  std::vector<Expect> e = {{L"MCL1", L"mV", 2963.77, 0, 1, -11266, 0},
                           {L"ABP", L"mmHg", 12.84, -1605, 4, -23651, 0},
                           {L"RESP", L"mV", 2000, 0, 4, 6310, 4}};
  CheckRecord(r, 0.002, 300000, e);
  EXPECT_EQ(ChecksumOf(r.channels[0].samples, e[0], 0), e[0].checksum);
  EXPECT_EQ(ChecksumOf(r.channels[1].samples, e[1], 0), e[1].checksum);
  // RESP is stored 4 frames late: its first 4 stored values (-304 -279 ...) are not samples,
  // and its last 4 samples lie beyond the file.
  const auto& resp = r.channels[2].samples;

  // Frames 0, 1, 4 and 1000 as read from the file by hand: ECG x4, ABP, RESP.
  EXPECT_EQ(r.channels[0].samples[0], Phys(67, 2963.77, 0));
  EXPECT_EQ(r.channels[0].samples[3], Phys(23, 2963.77, 0));
  EXPECT_EQ(r.channels[0].samples[4000], Phys(-1227, 2963.77, 0));
  EXPECT_EQ(r.channels[0].samples[4003], Phys(-1095, 2963.77, 0));
  EXPECT_EQ(r.channels[1].samples[0], Phys(-943, 12.84, -1605));  // 51.6 mmHg
  EXPECT_EQ(r.channels[1].samples[4], Phys(-946, 12.84, -1605));
  EXPECT_EQ(r.channels[1].samples[4000], Phys(-1206, 12.84, -1605));
  // Between stored ABP samples the values are interpolated.
  EXPECT_FLOAT_EQ(r.channels[1].samples[2], (Phys(-943, 12.84, -1605) + Phys(-946, 12.84, -1605)) / 2);
  EXPECT_EQ(resp[0], Phys(-208, 2000, 0));
  EXPECT_EQ(resp[4 * 996], Phys(-127, 2000, 0));
  for (std::size_t i = 0; i < resp.size(); ++i)
    ASSERT_EQ(std::isnan(resp[i]), i > 4 * (75000 - 5)) << i;
  EXPECT_NEAR(r.channels[1].samples[0], 51.56, 0.01);
}

TEST(Recordings, Mimic041SegmentsHaveSevenSignals) {
  REQUIRE_IMPORT_RECORDINGS();
  for (const char* name : {"arterial/041s01.hea", "arterial/041s02.hea"}) {
    SCOPED_TRACE(name);
    Recording rec = ImportWfdb(Data(name));
    ASSERT_EQ(rec.records.size(), 1u);
    bool first = std::string(name).find("s01") != std::string::npos;
    std::vector<Expect> e = {
        {L"III", L"mV", 2000, 0, 1, first ? -2716 : -862, 0},
        {L"I", L"mV", 2000, 0, 1, first ? -25019 : 14967, 0},
        {L"V", L"mV", 2000, 0, 1, first ? -12467 : 13162, 0},
        {L"ABP", L"mmHg", 20, -1600, 4, first ? -18875 : -21117, 0},
        {L"PAP", L"mmHg", 80, -1600, 4, first ? -5338 : -31770, 0},
        {L"PLETH", L"mV", 2000, 0, 4, first ? 30145 : -31041, 0},
        {L"RESP", L"mV", 2000, 0, 4, first ? 3712 : -31272, 0},
    };
    // 1000 frames at 125 Hz = 8 s; ECGs at 500 Hz set the rate.
    CheckRecord(rec.records[0], 0.002, 4000, e);
    for (std::size_t k = 0; k < e.size(); ++k) {
      // 041s02's lead I holds one -2048 (the invalid mark) at its sample 178.
      long lost = (!first && k == 1) ? -2048 : 0;
      EXPECT_EQ(ChecksumOf(rec.records[0].channels[k].samples, e[k], lost), e[k].checksum) << k;
    }
    if (!first) {
      const Record& r = rec.records[0];
      EXPECT_TRUE(std::isnan(r.channels[1].samples[178]));
      // Frame 500 by hand: III x4, I x4, V x4, ABP, PAP, PLETH, RESP.
      EXPECT_EQ(r.channels[0].samples[2000], Phys(-42, 2000, 0));
      EXPECT_EQ(r.channels[1].samples[2003], Phys(-152, 2000, 0));
      EXPECT_EQ(r.channels[3].samples[2000], Phys(-11, 20, -1600));  // 79.45 mmHg
      EXPECT_EQ(r.channels[4].samples[2000], Phys(546, 80, -1600));
      EXPECT_EQ(r.channels[6].samples[3996], Phys(-1126, 2000, 0));
      EXPECT_EQ(r.channels[6].samples[3999], Phys(-1126, 2000, 0));  // held after the last
    }
  }
}

TEST(Recordings, PrimeLvIsFormat16At1kHz) {
  REQUIRE_IMPORT_RECORDINGS();
  Recording rec = ImportWfdb(Data("ventricular/prime_lv.hea"));
  ASSERT_EQ(rec.records.size(), 1u);
  const Record& r = rec.records[0];
  std::vector<Expect> e = {{L"ECG II", L"NU", 1, 0, 1, 1516, 0},
                           {L"LVP", L"mmHg", 100, 0, 1, 8746, 0},
                           {L"AoP", L"mmHg", 100, 0, 1, -31832, 0}};
  CheckRecord(r, 0.001, 64600, e);
  for (std::size_t k = 0; k < e.size(); ++k) EXPECT_EQ(ChecksumOf(r.channels[k].samples, e[k], 0), e[k].checksum);
  EXPECT_EQ(r.channels[0].samples[0], 234);
  EXPECT_EQ(r.channels[1].samples[30000], Phys(3054, 100, 0));
  EXPECT_EQ(r.channels[2].samples[64599], Phys(4502, 100, 0));
  ASSERT_EQ(rec.comments.size(), 2u);
  EXPECT_THAT(rec.comments[1], ::testing::StartsWith(L"catheterisation"));
}

TEST(Recordings, TheChoiceOfSignalsCarriesTitlesAndUnits) {
  REQUIRE_IMPORT_RECORDINGS();
  Recording rec = ImportWfdb(Data("arterial/041s01"), {SignalSelector::ByTitle(L"PAP"), SignalSelector::ByNumber(4)});
  const Record& r = rec.records.at(0);
  ASSERT_EQ(r.channels.size(), 2u);
  // Only 125 Hz signals chosen: no resampling.
  EXPECT_DOUBLE_EQ(r.sample_interval_s, 0.008);
  EXPECT_EQ(r.channels[0].title, L"PAP");
  EXPECT_EQ(r.channels[1].title, L"ABP");
  EXPECT_EQ(r.channels[1].unit, L"mmHg");
  EXPECT_EQ(r.channels[1].samples.size(), 1000u);
  EXPECT_EQ(r.channels[1].samples[0], Phys(-242, 20, -1600));

  std::vector<SignalInfo> list = ListSignals(Data("arterial/03700181.hea"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].sample_rate_hz, 500);
  EXPECT_EQ(list[1].sample_rate_hz, 125);
  EXPECT_EQ(list[2].title, L"RESP");
}

}  // namespace
