// Samples kept as runs of one value: they read back bit for bit (NaN payloads, -0), by sample,
// by range and whole; samples that change too often are kept one by one; and a document's
// channel kept as runs answers its readers, extremes and saved form as the same samples would.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fixture.h"
#include "docfile/docfile.h"
#include "recording/objects.h"
#include "recording/sample_runs.h"
#include "support/test_env.h"

namespace {

using namespace rectest;
using quellmar::SampleRuns;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> Steps(std::initializer_list<std::pair<float, int>> runs) {
  std::vector<float> v;
  for (auto [value, count] : runs) v.insert(v.end(), static_cast<size_t>(count), value);
  return v;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Appended in pieces of `piece` samples (runs cross the pieces).
SampleRuns Kept(const std::vector<float>& v, size_t piece) {
  SampleRuns runs;
  for (size_t at = 0; at < v.size(); at += piece) runs.Append(v.data() + at, std::min(piece, v.size() - at));
  return runs;
}

TEST(SampleRuns, ReadBackBitForBit) {
  std::vector<float> noisy(70000);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<float>(i % 7) * 0.5f;
  struct Case {
    const char* what;
    std::vector<float> samples;
    bool dense;  // kept one by one
  } cases[] = {
      {"nothing", {}, false},
      {"steps with no value first", Steps({{kNaN, 109}, {122.35661f, 62}, {118.0f, 80}, {kNaN, 1}}), false},
      {"zero and minus zero", Steps({{0.0f, 30}, {-0.0f, 30}, {0.0f, 3}}), false},
      {"NaNs of other bits", Steps({{kNaN, 4}, {-kNaN, 4}, {std::numeric_limits<float>::signaling_NaN(), 4}}), false},
      {"a day's worth of one value", Steps({{72.5f, 10'000'000}}), false},
      {"a value on every sample", noisy, true},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{7}, size_t{8192}}) {
      if (piece == 1 && c.samples.size() > 100000) continue;
      SampleRuns runs = Kept(c.samples, piece);
      EXPECT_EQ(runs.size(), static_cast<int64_t>(c.samples.size())) << c.what;
      EXPECT_EQ(runs.dense(), c.dense) << c.what;
      EXPECT_TRUE(SameBits(runs.Expand(), c.samples)) << c.what << ", pieces of " << piece;
      if (c.samples.empty()) continue;
      // By sample and by range, anywhere.
      for (size_t i : {size_t{0}, c.samples.size() / 3, c.samples.size() - 1}) {
        const float v = runs.At(static_cast<int64_t>(i));
        EXPECT_EQ(std::memcmp(&v, &c.samples[i], sizeof v), 0) << c.what << " at " << i;
      }
      const size_t first = c.samples.size() / 5, n = std::min<size_t>(c.samples.size() - first, 100);
      std::vector<float> part(n);
      runs.Read(static_cast<int64_t>(first), n, part.data());
      EXPECT_TRUE(SameBits(part, std::vector<float>(c.samples.begin() + first, c.samples.begin() + first + n)))
          << c.what;
    }
  }
  // Runs are worth it: a day of one value is one run.
  EXPECT_EQ(Kept(Steps({{72.5f, 10'000'000}}), 8192).run_count(), 1u);
}

// A record's length is a LONG; runs keep their ends past 2^31 samples (the whole unsigned 32-bit
// range) without turning dense.
TEST(SampleRuns, RunsEndBeyondTheSignedRange) {
  SampleRuns runs;
  runs.AppendRun(1.0f, 2'100'000'000);
  runs.AppendRun(kNaN, 100'000'000);
  runs.AppendRun(2.0f, 5);
  ASSERT_FALSE(runs.dense());
  EXPECT_EQ(runs.size(), int64_t{2'200'000'005});
  EXPECT_EQ(runs.run_count(), 3u);
  EXPECT_EQ(runs.At(2'099'999'999), 1.0f);
  EXPECT_TRUE(std::isnan(runs.At(2'100'000'000)));
  int64_t first = 0, end = 0;
  size_t hint = 0;
  EXPECT_EQ(runs.AtFrom(2'200'000'004, &hint, &first, &end), 2.0f);
  EXPECT_EQ(first, int64_t{2'200'000'000});
  EXPECT_EQ(end, int64_t{2'200'000'005});
  EXPECT_EQ(runs.RunEndFrom(5), int64_t{2'100'000'000});
  float part[3];
  runs.Read(2'199'999'999, 3, part);
  EXPECT_TRUE(std::isnan(part[0]));
  EXPECT_EQ(part[1], 2.0f);
  EXPECT_EQ(part[2], 2.0f);
}

// Values mapped where they lie come out as the runs of appending the mapped values run by run:
// runs that map to one value join (bit for bit: 0 and -0 stay apart), the rest keep their ends.
TEST(SampleRuns, MappedWhereTheyLieAsAppendedAnew) {
  const auto half = [](float v) { return v * 0.5f; };
  const auto floor = [](float v) { return std::floor(v); };
  const auto sign = [](float v) { return std::signbit(v) ? -0.0f : 0.0f; };
  struct Case {
    const char* what;
    std::vector<float> samples;
    float (*f)(float);
    size_t runs;  // after mapping
  } cases[] = {
      {"nothing", {}, +half, 0},
      {"each run its own value", Steps({{1.0f, 5}, {2.0f, 7}, {kNaN, 3}, {3.0f, 1}}), +half, 4},
      {"runs that map to one value join", Steps({{1.25f, 5}, {1.75f, 7}, {2.5f, 3}, {1.5f, 2}}), +floor, 3},
      {"all runs join", Steps({{4.0f, 5}, {5.0f, 7}, {6.0f, 3}}), +sign, 1},
      {"zero and minus zero stay apart", Steps({{1.0f, 5}, {-1.0f, 7}, {2.0f, 3}}), +sign, 3},
  };
  for (const Case& c : cases) {
    SampleRuns runs = Kept(c.samples, 7);
    SampleRuns anew;
    runs.ForEachRun([&](float v, size_t n) { anew.AppendRun(c.f(v), n); });
    ASSERT_TRUE(runs.MapRuns(c.f)) << c.what;
    EXPECT_EQ(runs.run_count(), c.runs) << c.what;
    EXPECT_EQ(runs.run_count(), anew.run_count()) << c.what;
    EXPECT_EQ(runs.size(), static_cast<int64_t>(c.samples.size())) << c.what;
    EXPECT_TRUE(SameBits(runs.Expand(), anew.Expand())) << c.what;
  }
  // Samples kept one by one are left as they are.
  std::vector<float> noisy(70000);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<float>(i % 7);
  SampleRuns dense = Kept(noisy, 8192);
  ASSERT_TRUE(dense.dense());
  EXPECT_FALSE(dense.MapRuns(half));
  EXPECT_TRUE(SameBits(dense.Expand(), noisy));
}

class RunsChannelTest : public RecordingTest {};

TEST_F(RunsChannelTest, AChannelKeptAsRunsAnswersAsItsSamples) {
  doc_ = MakeDocument();
  const std::vector<float> steps = Steps({{kNaN, 100}, {80.25f, 300}, {-0.0f, 100}, {95.5f, 500}});
  SampleRuns runs;
  runs.Append(steps.data(), steps.size());
  const LONG channel = doc_->AddChannel({L"Rate", L"BPM"});
  doc_->SetSampleRuns(0, channel, std::move(runs));
  const auto* record = doc_->RecordAt(0);
  ASSERT_NE(record->Runs(channel), nullptr);
  EXPECT_EQ(record->ChannelLength(channel), steps.size());

  // Extremes and the automatic scaling come from the runs without expanding them.
  Ref<IUnknown> object;
  ASSERT_EQ(doc_->GetRecordObject(0, object.Out()), S_OK);
  auto rec = object.As<IKymarRecordObject>();
  ASSERT_TRUE(rec);
  KymarValueRange range{};
  ASSERT_EQ(rec->GetChannelExtremes(0, channel, 0, &range), S_OK);
  EXPECT_EQ(range.first, 95.5);
  EXPECT_EQ(range.second, -0.0);
  EXPECT_TRUE(record->channels.size() <= static_cast<size_t>(channel) || !record->channels[static_cast<size_t>(channel)]);

  // A reader hands out the samples one by one.
  auto data = As<IKymarDataDocument>(Unk());
  Ref<IEnumFloatEx> reader;
  KymarDataPos start = 0;
  ASSERT_EQ(data->ToDataPosition({0, 0}, &start), S_OK);
  ASSERT_EQ(data->CreateReader(KYMAR_KIND_CHANNEL_VALUES, start, {-1, 0xFFFF}, channel, 0, reader.Out()), S_OK);
  std::vector<float> read(steps.size() + 10);
  ULONG got = 0;
  reader->Next(static_cast<ULONG>(read.size()), read.data(), &got);
  read.resize(got);
  EXPECT_TRUE(SameBits(read, steps));

  // Saved and opened again, the channel holds the same samples.
  const std::string path = testenv::TempDir() + "/runs.qmd";
  quellmar::docfile::Error error;
  ASSERT_TRUE(quellmar::docfile::Save(*doc_, path, &error)) << error.message;
  auto reopened = quellmar::docfile::Open(fw(), path, &error);
  ASSERT_TRUE(reopened) << error.message;
  EXPECT_TRUE(SameBits(reopened->Samples(0, channel), steps));
  reopened->Close();
}

}  // namespace
