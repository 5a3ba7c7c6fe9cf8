// channels.csv by runs: expanding every run into its samples gives the sample-by-sample file
// byte for byte, over channels that step, hold no value, end early, tell 0 from -0, and records
// of different sample intervals.
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <optional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "mainjob/outputs.h"
#include "recording/recording_document.h"
#include "support/test_env.h"

namespace {

using quellmar::Ref;
using quellmar::RecordingDocument;
using quellmar::mainjob::ChannelsCsvForm;
using quellmar::mainjob::Measurement;
using quellmar::mainjob::Result;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  std::string field;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      out.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  out.push_back(field);
  return out;
}

// The sample-by-sample text a file by runs stands for: each run's row once per sample, with the
// sample's own number and time.
std::string Expand(const std::string& runs, const std::vector<double>& intervals) {
  std::istringstream in(runs);
  std::string line, out;
  std::getline(in, line);
  const std::string prefix = "record,first_sample,last_sample,time_s";
  EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  out += "record,sample,time_s" + line.substr(prefix.size()) + "\n";
  long expectedFirst = 0, lastRecord = 1;
  while (std::getline(in, line)) {
    auto f = Split(line);
    const long record = std::stol(f[0]), first = std::stol(f[1]), last = std::stol(f[2]);
    if (record != lastRecord) expectedFirst = 0;
    EXPECT_EQ(first, expectedFirst) << "runs leave no gap: " << line;
    EXPECT_LE(first, last) << line;
    expectedFirst = last + 1;
    lastRecord = record;
    std::string values;
    for (size_t i = 4; i < f.size(); ++i) values += "," + f[i];
    for (long s = first; s <= last; ++s) {
      char t[64];
      auto r = std::to_chars(t, t + sizeof t, static_cast<double>(s) * intervals[static_cast<size_t>(record - 1)],
                             std::chars_format::fixed, 6);
      out += f[0] + "," + std::to_string(s) + "," + std::string(t, r.ptr) + values + "\n";
    }
  }
  return out;
}

struct Case {
  const char* what;
  std::vector<double> intervals;                     // per record
  std::vector<std::vector<std::vector<float>>> data;  // per record, per calculated channel
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ChannelsCsv : public ::testing::TestWithParam<Case> {};

TEST_P(ChannelsCsv, RunsExpandToExactlyTheSamples) {
  const Case& c = GetParam();
  auto doc = RecordingDocument::Create(nullptr, L"runs");
  doc->AddChannel({L"Source", L"mmHg"});
  Result result;
  for (size_t k = 0; k < c.data[0].size(); ++k) {
    Measurement m;
    m.name = L"Value, " + std::to_wstring(k);
    m.unit = k == 0 ? L"BPM" : L"";
    m.channel = doc->AddChannel({m.name, m.unit});
    result.measurements.push_back(m);
  }
  for (size_t r = 0; r < c.data.size(); ++r) {
    quellmar::RecordSpec spec;
    spec.sample_interval_s = c.intervals[r];
    size_t n = 0;
    for (auto& ch : c.data[r]) n = std::max(n, ch.size());
    spec.channels.push_back(std::vector<float>(n, 1.0f));
    for (auto& ch : c.data[r]) spec.channels.push_back(ch);
    result.samples += static_cast<int64_t>(n);
    doc->AppendRecord(std::move(spec));
  }
  const std::string runsPath = testenv::TempDir() + "/runs.csv", samplesPath = testenv::TempDir() + "/samples.csv";
  std::string error;
  ASSERT_TRUE(quellmar::mainjob::WriteChannelsCsv(*doc, result, runsPath, ChannelsCsvForm::kRuns, nullptr, &error))
      << error;
  ASSERT_TRUE(quellmar::mainjob::WriteChannelsCsv(*doc, result, samplesPath, ChannelsCsvForm::kSamples, nullptr, &error))
      << error;
  const std::string runs = Slurp(runsPath), samples = Slurp(samplesPath);
  EXPECT_EQ(Expand(runs, c.intervals), samples) << c.what;

  // The same channels kept as runs of one value (as the channel calculations keep them) give
  // the same two files.
  for (size_t r = 0; r < c.data.size(); ++r)
    for (size_t k = 0; k < c.data[r].size(); ++k) {
      quellmar::SampleRuns kept;
      kept.Append(c.data[r][k].data(), c.data[r][k].size());
      doc->SetSampleRuns(static_cast<LONG>(r), result.measurements[k].channel, std::move(kept));
    }
  ASSERT_TRUE(quellmar::mainjob::WriteChannelsCsv(*doc, result, runsPath, ChannelsCsvForm::kRuns, nullptr, &error))
      << error;
  ASSERT_TRUE(quellmar::mainjob::WriteChannelsCsv(*doc, result, samplesPath, ChannelsCsvForm::kSamples, nullptr, &error))
      << error;
  EXPECT_EQ(Slurp(runsPath), runs) << c.what;
  EXPECT_EQ(Slurp(samplesPath), samples) << c.what;
}

std::vector<float> Steps(std::initializer_list<std::pair<float, int>> runs) {
  std::vector<float> v;
  for (auto [value, count] : runs) v.insert(v.end(), static_cast<size_t>(count), value);
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ChannelsCsv,
    ::testing::Values(
        Case{"one channel of steps, no value first", {0.008},
             {{Steps({{kNaN, 109}, {122.35661f, 62}, {118.0f, 80}, {kNaN, 1}})}}},
        Case{"channels stepping at different samples", {0.001},
             {{Steps({{kNaN, 5}, {1.5f, 20}, {2.5f, 75}}), Steps({{kNaN, 10}, {7.0f, 40}, {-3.25f, 50}}),
               Steps({{0.1f, 100}})}}},
        Case{"zero and minus zero are different values", {0.002}, {{Steps({{0.0f, 30}, {-0.0f, 30}, {0.0f, 3}})}}},
        Case{"a channel that ends before the record", {0.004},
             {{Steps({{4.0f, 50}, {5.0f, 50}}), Steps({{9.0f, 40}})}}},
        Case{"a channel with no data in a record", {0.004},
             {{Steps({{4.0f, 50}}), std::vector<float>{}}}},
        Case{"two records of different intervals", {0.001, 0.0025},
             {{Steps({{1.0f, 300}, {2.0f, 700}}), Steps({{kNaN, 1000}})},
              {Steps({{3.0f, 1}, {kNaN, 2}, {3.0f, 397}}), Steps({{8.0f, 200}, {9.0f, 200}})}}},
        Case{"a value on every sample", {0.01}, {{std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}, Steps({{2.0f, 8}})}}},
        Case{"NaNs of different bits are all no value", {0.004},
             {{Steps({{kNaN, 10}, {-kNaN, 10}, {std::numeric_limits<float>::signaling_NaN(), 5}, {1.0f, 5}})}}}));

// comments.csv is formatted in blocks of rows, some on helper threads: for row counts around
// the blocks' edges and any number of helpers, the file is every row in order, as the job's one
// number formatter writes them one by one.
TEST(CommentsCsvFile, HoldsEveryRowInOrderWhateverTheNumberOfRows) {
  const std::vector<std::string> texts = {"BP: Cycle; Cycle Height = 21.9626 mmHg", "with, a comma",
                                          "\"quoted\" \xC3\xA9", "", "line\nbreak",
                                          "a text whose only comma comes late, here", "a quote at its very end\"",
                                          "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 plain \xC3\xA9", "carriage\rreturn"};
  for (size_t rows : {size_t{0}, size_t{1}, size_t{2047}, size_t{2048}, size_t{2049}, size_t{4095}, size_t{4096},
                      size_t{4097}, size_t{8192}, size_t{3 * 4096 + 123}, size_t{6 * 4096}}) {
    SCOPED_TRACE(rows);
    Result r;
    for (const wchar_t* name : {L"Heart Rate", L"Pressure, mean"}) {
      Measurement m;
      m.name = name;
      m.unit = L"u";
      r.measurements.push_back(m);
    }
    std::string expected = "cycle,record,sample,time_s,Heart Rate (u),\"Pressure, mean (u)\",text\n";
    for (size_t i = 0; i < rows; ++i) {
      quellmar::mainjob::Cycle c;
      c.record = static_cast<LONG>(i / 5000);
      c.sample = static_cast<LONG>(i * 61 % 100003);
      c.time = c.sample * 0.008;
      c.text = texts[i % texts.size()];
      r.cycleRows.push_back(c);
      // The second value's texts run from one character to the longest a float has.
      const float values[2] = {i % 11 == 0 ? kNaN : 60.0f + static_cast<float>(i % 97) * 0.37f,
                               i % 17 == 5 ? -1.1754944e-38f * static_cast<float>(i % 7 + 1)
                                           : -static_cast<float>(i % 13) / 3.0f};
      r.cycleValues.insert(r.cycleValues.end(), values, values + 2);
      std::string row;
      quellmar::mainjob::AppendCount(row, static_cast<long long>(i + 1));
      row += ',';
      quellmar::mainjob::AppendCount(row, c.record + 1);
      row += ',';
      quellmar::mainjob::AppendCount(row, c.sample);
      row += ',';
      quellmar::mainjob::AppendSeconds(row, c.time);
      for (float v : values) {
        row += ',';
        quellmar::mainjob::AppendValue(row, v);
      }
      expected += row + "," + quellmar::mainjob::CsvField(std::string(c.text)) + "\n";
    }
    const std::string path = testenv::TempDir() + "/comments.csv";
    for (std::optional<size_t> helpers : {std::optional<size_t>(), std::optional<size_t>(0), std::optional<size_t>(1),
                                          std::optional<size_t>(3)}) {
      SCOPED_TRACE(testing::Message() << "helpers " << (helpers ? int(*helpers) : -1));
      std::string error;
      ASSERT_TRUE(quellmar::mainjob::WriteCommentsCsv(r, path, &error, helpers)) << error;
      const std::string file = Slurp(path);
      EXPECT_EQ(file.size(), expected.size());
      EXPECT_TRUE(file == expected);
    }
  }
}

// channels.csv's rows are formatted in blocks on helper threads: for row counts around the
// blocks' edges, in records that end inside a block, the file is the same whatever the number of
// helpers (none: every row formatted in turn on the writing thread), by runs and sample by sample,
// and the runs still expand to the samples.
TEST(ChannelsCsvFile, IsTheSameOnAnyNumberOfThreads) {
  struct Rows {
    size_t runs;     // rows by runs in the first record
    LONG second;     // samples of a second record (0: none)
  };
  for (Rows c : {Rows{1, 0}, Rows{2047, 0}, Rows{2048, 0}, Rows{2049, 0}, Rows{4095, 0}, Rows{4096, 300},
                 Rows{4097, 0}, Rows{3 * 2048 + 5, 2049}, Rows{9 * 2048 + 1, 4096}}) {
    SCOPED_TRACE(testing::Message() << c.runs << " runs, then " << c.second << " samples");
    auto doc = RecordingDocument::Create(nullptr, L"threads");
    doc->AddChannel({L"Source", L"mmHg"});
    Result result;
    for (const wchar_t* name : {L"Heart Rate", L"Pressure, mean", L"Short"}) {
      Measurement m;
      m.name = name;
      m.channel = doc->AddChannel({m.name, L"u"});
      result.measurements.push_back(m);
    }
    // Record 1: the first channel steps every second sample, the second every fourth with
    // stretches of no value (NaNs of two kinds, which are one run), the third ends early; so
    // there is one row per two samples.
    const size_t n = 2 * c.runs;
    std::vector<float> a(n), b(n), s(n / 3 / 2 * 2);
    for (size_t i = 0; i < n; ++i) {
      a[i] = 60.0f + static_cast<float>((i / 2) % 1000) * 0.0625f;
      b[i] = (i / 4) % 9 == 0 ? ((i / 2) % 2 ? kNaN : -kNaN) : -static_cast<float>((i / 4) % 37) / 3.0f;
    }
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(i / 8);
    quellmar::RecordSpec first;
    first.sample_interval_s = 0.008;
    first.channels = {std::vector<float>(n, 1.0f), a, b, s};
    doc->AppendRecord(std::move(first));
    result.samples = static_cast<int64_t>(n);
    std::vector<double> intervals = {0.008};
    if (c.second > 0) {
      quellmar::RecordSpec second;
      second.sample_interval_s = 0.001;
      std::vector<float> step(static_cast<size_t>(c.second));
      for (size_t i = 0; i < step.size(); ++i) step[i] = static_cast<float>(i % 3);
      second.channels = {std::vector<float>(step.size(), 2.0f), step, std::vector<float>(step.size(), 7.5f), {}};
      doc->AppendRecord(std::move(second));
      result.samples += c.second;
      intervals.push_back(0.001);
    }
    // Kept as runs, as the calculations keep them.
    for (LONG r = 0; r < doc->record_count(); ++r)
      for (const Measurement& m : result.measurements) {
        const RecordingDocument::Record* rec = doc->RecordAt(r);
        if (!rec->HasData(m.channel)) continue;
        quellmar::SampleRuns kept;
        kept.Append(rec->Channel(m.channel)->data(), rec->Channel(m.channel)->size());
        doc->SetSampleRuns(r, m.channel, std::move(kept));
      }
    const std::string path = testenv::TempDir() + "/channels.csv";
    std::string one[2];
    for (int f = 0; f < 2; ++f) {
      const ChannelsCsvForm form = f == 0 ? ChannelsCsvForm::kRuns : ChannelsCsvForm::kSamples;
      for (std::optional<size_t> helpers : {std::optional<size_t>(0), std::optional<size_t>(1),
                                            std::optional<size_t>(2), std::optional<size_t>(3),
                                            std::optional<size_t>()}) {
        SCOPED_TRACE(testing::Message() << "form " << f << ", helpers " << (helpers ? int(*helpers) : -1));
        std::string error;
        ASSERT_TRUE(quellmar::mainjob::WriteChannelsCsv(*doc, result, path, form, nullptr, &error, helpers)) << error;
        const std::string file = Slurp(path);
        if (helpers == std::optional<size_t>(0)) {
          one[f] = file;
          continue;
        }
        EXPECT_EQ(file.size(), one[f].size());
        EXPECT_TRUE(file == one[f]);
      }
    }
    EXPECT_EQ(std::count(one[0].begin(), one[0].end(), '\n'),
              static_cast<long>(c.runs + 1 + static_cast<size_t>(c.second)));
    EXPECT_TRUE(Expand(one[0], intervals) == one[1]);
  }
}

// The cycle rows of a long list of comments are collected in pieces on helper threads: whatever
// their number, the rows are the owner's comments in order, each with its record, sample, time,
// text and the calculated channels' values there, and the statistics are the same bit for bit.
TEST(CollectCycles, TheRowsAreTheSameOnAnyNumberOfThreads) {
  auto doc = RecordingDocument::Create(nullptr, L"cycles");
  doc->AddChannel({L"Source", L"mmHg"});
  Result result;
  for (const wchar_t* name : {L"Heart Rate", L"Short"}) {
    Measurement m;
    m.name = name;
    m.channel = doc->AddChannel({m.name, L"u"});
    result.measurements.push_back(m);
  }
  // Two records; in each the first channel steps every 5 samples, the second ends early.
  const LONG lengths[2] = {300000, 120000};
  std::vector<std::vector<float>> values[2];
  for (int r = 0; r < 2; ++r) {
    const size_t n = static_cast<size_t>(lengths[r]);
    std::vector<float> a(n), b(n / 2);
    for (size_t i = 0; i < n; ++i) a[i] = (i / 5) % 7 == 3 ? kNaN : 50.0f + static_cast<float>((i / 5) % 301) * 0.25f;
    for (size_t i = 0; i < b.size(); ++i) b[i] = -static_cast<float>(i / 11 % 50);
    quellmar::RecordSpec spec;
    spec.sample_interval_s = r == 0 ? 0.008 : 0.001;
    spec.channels = {std::vector<float>(n, 1.0f), a, b};
    values[r] = {a, b};
    doc->AppendRecord(std::move(spec));
    for (size_t k = 0; k < 2; ++k) {
      quellmar::SampleRuns kept;
      kept.Append(values[r][k].data(), values[r][k].size());
      doc->SetSampleRuns(r, result.measurements[k].channel, std::move(kept));
    }
  }
  // The cycle comments (owner 7) every 7 samples, another owner's between them, a few texts
  // that are not ASCII.
  constexpr DWORD kOwner = 7;
  struct Want {
    LONG record, sample;
    std::string text;
  };
  std::vector<Want> want;
  for (LONG r = 0; r < 2; ++r)
    for (LONG sample = 3; sample < lengths[r]; sample += 7) {
      const bool wide = sample % 1000 == 3;
      const std::wstring text = wide ? L"Cycle \u00e9 " + std::to_wstring(sample) : L"Cycle " + std::to_wstring(sample);
      ASSERT_GE(doc->AddComment(0, {sample, r}, kOwner, 0, text), 0);
      if (sample % 3 == 0) {
        ASSERT_GE(doc->AddComment(0, {sample, r}, 9, 0, L"other"), 0);
      }
      want.push_back({r, sample, (wide ? "Cycle \xC3\xA9 " : "Cycle ") + std::to_string(sample)});
    }
  ASSERT_GT(doc->comment_store().size(), size_t{4 * 16384});
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  Result one;
  for (std::optional<size_t> helpers :
       {std::optional<size_t>(0), std::optional<size_t>(1), std::optional<size_t>(3), std::optional<size_t>()}) {
    SCOPED_TRACE(testing::Message() << "helpers " << (helpers ? int(*helpers) : -1));
    Result r;
    r.measurements = result.measurements;
    quellmar::mainjob::CollectCycles(*doc, kOwner, &r, helpers);
    ASSERT_EQ(r.cycleRows.size(), want.size());
    ASSERT_EQ(r.cycleValues.size(), 2 * want.size());
    size_t groups = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      const auto& c = r.cycleRows[i];
      const Want& w = want[i];
      ASSERT_EQ(c.record, w.record) << i;
      ASSERT_EQ(c.sample, w.sample) << i;
      ASSERT_EQ(c.time, w.sample * (w.record == 0 ? 0.008 : 0.001)) << i;
      ASSERT_EQ(c.text, w.text) << i;
      bool any = false;
      for (size_t k = 0; k < 2; ++k) {
        const auto& ch = values[w.record][k];
        const float v = static_cast<size_t>(w.sample) < ch.size() ? ch[static_cast<size_t>(w.sample)] : kNaN;
        const float got = r.cycleValues[2 * i + k];
        ASSERT_TRUE(std::memcmp(&v, &got, sizeof v) == 0 || (std::isnan(v) && std::isnan(got))) << i << " " << k;
        any = any || std::isfinite(v);
      }
      groups += any;
    }
    EXPECT_EQ(r.cycles, want.size());
    EXPECT_EQ(r.groups, groups);
    if (helpers == std::optional<size_t>(0)) {
      // Each measurement's statistics, summed in row order.
      for (size_t k = 0; k < 2; ++k) {
        size_t n = 0;
        double sum = 0, lo = 1e300, hi = -1e300;
        for (size_t i = 0; i < want.size(); ++i) {
          const double v = r.cycleValues[2 * i + k];
          if (!std::isfinite(v)) continue;
          ++n;
          sum += v;
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        EXPECT_EQ(r.measurements[k].count, n);
        EXPECT_TRUE(same(r.measurements[k].mean, sum / static_cast<double>(n)));
        EXPECT_EQ(r.measurements[k].minimum, lo);
        EXPECT_EQ(r.measurements[k].maximum, hi);
      }
      one = std::move(r);
      continue;
    }
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(r.measurements[k].count, one.measurements[k].count);
      EXPECT_TRUE(same(r.measurements[k].mean, one.measurements[k].mean));
      EXPECT_TRUE(same(r.measurements[k].minimum, one.measurements[k].minimum));
      EXPECT_TRUE(same(r.measurements[k].maximum, one.measurements[k].maximum));
    }
  }
}

TEST(ChannelsCsvFile, AFolderInsteadOfTheFileIsAnError) {
  auto doc = RecordingDocument::Create(nullptr, L"none");
  Result result;
  std::string error;
  EXPECT_FALSE(quellmar::mainjob::WriteChannelsCsv(*doc, result, testenv::TempDir(), ChannelsCsvForm::kRuns, nullptr,
                                                   &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// A file that cannot be written says why, as the system gave the reason: a full disk (the
// device that is always full) or a folder where the file should be.
TEST(CsvFiles, AFailedWriteSaysWhy) {
  auto doc = RecordingDocument::Create(nullptr, L"none");
  const Result result;
  struct Case {
    const char* what;
    std::string path;
    int reason;
  };
  std::vector<Case> cases = {{"a folder", testenv::TempDir(), EISDIR}};
  if (std::ofstream("/dev/full")) cases.push_back({"a full disk", "/dev/full", ENOSPC});
  for (const Case& c : cases) {
    const std::string expected = "cannot write " + c.path + ": " + std::strerror(c.reason);
    std::string error;
    EXPECT_FALSE(quellmar::mainjob::WriteCommentsCsv(result, c.path, &error)) << c.what;
    EXPECT_NE(error.find(expected), std::string::npos) << c.what << ": " << error;
    error.clear();
    EXPECT_FALSE(quellmar::mainjob::WriteChannelsCsv(*doc, result, c.path, ChannelsCsvForm::kRuns, nullptr, &error))
        << c.what;
    EXPECT_NE(error.find(expected), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
