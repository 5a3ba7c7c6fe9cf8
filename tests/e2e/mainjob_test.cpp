// The main job in process: a started host loads the built module, the job samples from the
// simulated device or imports a real recording, has the module analyse it, puts the module's
// channel calculations on it and writes its results. The figures are checked against what the
// device generated and against what a careful look at the recordings shows
// (../shared/data/README.md).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "device/sampler.h"
#include "docfile/docfile.h"
#include "host.h"
#include "report.h"
#include "mainjob/mainjob.h"
#include "e2e_support.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using quellmar::mainjob::Options;
using quellmar::mainjob::PressureType;
using quellmar::mainjob::Result;

class MainJob : public e2etest::HostWithModule {
 protected:
  Options Job(const std::string& name) {
    Options o;
    o.output = fs::path(testenv::TempDir()) / name;
    return o;
  }
  bool Run(const Options& o) {
    error_.clear();
    return quellmar::mainjob::Run(host_, o, &result_, &error_);
  }
  const quellmar::mainjob::Measurement& M(size_t i) const { return result_.measurements.at(i); }

  Result result_;
  std::string error_;
};

size_t LineCount(const fs::path& p) {
  std::ifstream in(p);
  size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

std::string FirstLine(const fs::path& p) {
  std::ifstream in(p);
  std::string line;
  std::getline(in, line);
  return line;
}

// The same samples, a missing value (NaN) matching a missing value.
bool SameSamples(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) {
    ADD_FAILURE() << "sizes " << a.size() << " and " << b.size();
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) {
      ADD_FAILURE() << "sample " << i << ": " << a[i] << " and " << b[i];
      return false;
    }
  return true;
}

// Beat intervals (seconds) between consecutive cycle comments of one record.
std::vector<double> Intervals(const Result& r) {
  std::vector<double> out;
  for (size_t i = 1; i < r.cycleRows.size(); ++i)
    if (r.cycleRows[i].record == r.cycleRows[i - 1].record) out.push_back(r.cycleRows[i].time - r.cycleRows[i - 1].time);
  return out;
}

// The median of a measurement's per-cycle values.
double Median(const Result& r, size_t k) {
  std::vector<double> v;
  for (size_t i = 0; i < r.cycleRows.size(); ++i)
    if (std::isfinite(r.Value(i, k))) v.push_back(r.Value(i, k));
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

TEST_F(MainJob, DefaultDeviceRunGivesTheDevicesBeatsAndWritesEveryOutput) {
  Options o = Job("device");
  o.channelsCsv = quellmar::mainjob::ChannelsCsvForm::kSamples;
  ASSERT_TRUE(Run(o)) << error_;
  // 60 s at about 75 per minute (the device's beats vary by some 3 %): about 75 beats, each with
  // its comment; every cycle but the record's first and last (no group: the detector marks them
  // unused) has values.
  EXPECT_EQ(result_.records, 1);
  EXPECT_EQ(result_.samples, 60000);
  EXPECT_GE(result_.cycles, 71u);
  EXPECT_LE(result_.cycles, 78u);
  EXPECT_EQ(result_.groups, result_.cycles - 2);
  // Each comment lies at one of the device's beats (just after its ventricular peak), the
  // comments at consecutive beats: none is missed and none found twice.
  const std::vector<quellmar::device::Beat>& beats = host_.sampling().sampler().device().beats();
  std::vector<const quellmar::device::Beat*> matched;
  for (const auto& c : result_.cycleRows) {
    const quellmar::device::Beat* nearest = nullptr;
    for (const auto& b : beats)
      if (!nearest || std::fabs(b.lvPeak.time - c.time) < std::fabs(nearest->lvPeak.time - c.time)) nearest = &b;
    ASSERT_NE(nearest, nullptr);
    EXPECT_NEAR(c.time, nearest->lvPeak.time + 0.01, 0.015) << "cycle at " << c.time;
    if (!matched.empty()) {
      EXPECT_EQ(nearest->index, matched.back()->index + 1) << "cycle at " << c.time;
    }
    matched.push_back(nearest);
  }
  ASSERT_EQ(matched.size(), result_.cycles);
  ASSERT_EQ(result_.measurements.size(), 5u);
  // Heart rate, max pressure, max dP/dt, EDP, tau against the device's truth over the cycles
  // with values: the rate from the beats' peaks, the peak and end-diastolic pressures (which vary
  // with the beats' level), tau 0.040.
  double rate = 0, peak = 0, edp = 0;
  for (size_t i = 1; i + 1 < matched.size(); ++i) {
    rate += 60.0 / (matched[i]->lvPeak.time - matched[i - 1]->lvPeak.time);
    peak += matched[i]->lvPeak.value;
    edp += matched[i]->lvOnset.value;
  }
  const double groups = static_cast<double>(result_.groups);
  EXPECT_NEAR(M(0).mean, rate / groups, 0.5);
  EXPECT_NEAR(M(1).mean, peak / groups, 0.5);
  EXPECT_GT(M(2).minimum, 500.0);
  EXPECT_NEAR(M(3).mean, edp / groups, 1.0);
  EXPECT_NEAR(M(4).mean, 0.040, 0.002);
  EXPECT_LT(M(0).minimum, M(0).maximum) << "the beats vary";
  for (auto& m : result_.measurements) {
    EXPECT_EQ(m.count, result_.groups) << quellmar::Narrow(m.name);
    EXPECT_LE(m.minimum, m.mean);
    EXPECT_GE(m.maximum, m.mean);
  }
  EXPECT_NE(M(0).name.find(L"Heart Rate"), std::wstring::npos);
  EXPECT_EQ(M(0).unit, L"BPM");
  EXPECT_EQ(M(4).unit, L"s");

  // comments.csv: a header and one row per cycle; channels.csv: a header and one row per sample.
  EXPECT_EQ(LineCount(result_.commentsCsv), result_.cycles + 1);
  EXPECT_EQ(LineCount(result_.channelsCsv), 60001u);
  EXPECT_EQ(FirstLine(result_.commentsCsv).rfind("cycle,record,sample,time_s,", 0), 0u);
  ASSERT_FALSE(result_.cycleRows.empty());
  EXPECT_EQ(result_.cycleRows[0].text.rfind("BP: Cycle 1; Cycle Height = ", 0), 0u) << result_.cycleRows[0].text;
  EXPECT_NE(FirstLine(result_.channelsCsv).find("Heart Rate (BPM)"), std::string::npos);

  // The saved document opens again with the module's settings, its analysis and its calculated
  // channels.
  auto documents = host_.workspace().Documents();
  ASSERT_FALSE(documents.empty());
  auto live = documents.back().host_object;
  ASSERT_TRUE(quellmar::RunOpen(host_, result_.document.string(), {}));
  documents = host_.workspace().Documents();
  ASSERT_GE(documents.size(), 2u);
  auto reopened = documents.back().host_object;
  ASSERT_NE(reopened.get(), live.get());
  EXPECT_EQ(reopened->channel_count(), 7);
  ASSERT_EQ(reopened->record_count(), 1);
  // The reopened document analyses its stored region again at its first update and re-sets
  // its channel calculations: they show the same values without another Analyze.
  for (auto& m : result_.measurements)
    EXPECT_TRUE(SameSamples(reopened->Samples(0, m.channel), live->Samples(0, m.channel))) << quellmar::Narrow(m.name);
  size_t comments = 0;
  for (auto& c : reopened->Comments()) comments += c.channel == 0;
  EXPECT_EQ(comments, result_.cycles);

  std::string summary = quellmar::mainjob::FormatSummary(result_);
  for (const char* want : {"cycles: ", "groups: ", "Heart Rate (BPM)", "Max Pressure (mmHg)", "Max dP/dt (mmHg/s)",
                           "EDP (mmHg)", "Tau (s)", "mean", "minimum", "maximum"})
    EXPECT_NE(summary.find(want), std::string::npos) << want << "\n" << summary;
}

TEST_F(MainJob, RunsTwiceIntoTheSameFolderReplacingItsFiles) {
  Options o = Job("again");
  o.seconds = 5;
  o.channelsCsv = quellmar::mainjob::ChannelsCsvForm::kSamples;
  ASSERT_TRUE(Run(o)) << error_;
  const size_t first = LineCount(result_.channelsCsv);
  ASSERT_TRUE(Run(o)) << error_;
  EXPECT_EQ(LineCount(result_.channelsCsv), first);
  EXPECT_EQ(first, 5001u);
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the module reports while it analyses, where nobody sees it: a box of the given kind
// shown each time the analysis moves on a block (as the module shows one when memory runs out
// part way), or the analysis' progress cancelled. An error or a cancel leaves the results
// incomplete: the job fails and the earlier run's outputs stay as they were; a warning does not.
TEST_F(MainJob, AnErrorOrACancelWhileTheModuleAnalysesFailsTheJob) {
  struct Case {
    const char* what;
    UINT box;             // the box's style, 0 for none
    bool cancel;          // the analysis' progress is cancelled
    const char* failure;  // in the job's error; nullptr: the job succeeds
  };
  const Case cases[] = {
      {"an error box", MB_OK | MB_ICONSTOP, false, "analysis: the module reported: Not enough memory"},
      {"a warning box", MB_OK | MB_ICONWARNING, false, nullptr},
      {"a cancelled analysis", 0, true, "analysis: \"Processing\" was cancelled"},
  };
  const char* outputs[] = {"comments.csv", "channels.csv", "document.qmd"};
  for (const Case& c : cases) {
    // An earlier run of another length, whose files the failed run must leave.
    Options o = Job("module-reports");
    o.seconds = 4;
    ASSERT_TRUE(Run(o)) << error_;
    std::vector<std::string> before;
    for (const char* name : outputs) before.push_back(Slurp(o.output / name));
    host_.SetOutput([&](const std::string& line) {
      lines_.push_back(line);
      if (c.box && line.rfind("progress: Block ", 0) == 0) {
        INT answer = 0;
        host_.app().MessageBox(nullptr, L"Not enough memory for the whole analysis.", L"Pressora", c.box, 0, &answer, 0,
                               0, S_OK);
      }
    });
    if (c.cancel) host_.progress().CancelAt(0);
    o.seconds = 5;
    const bool ok = Run(o);
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    host_.progress().CancelAt(-1);
    if (!c.failure) {
      EXPECT_TRUE(ok) << c.what << ": " << error_;
      EXPECT_NE(Slurp(o.output / "comments.csv"), before[0]) << c.what;
      continue;
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_NE(error_.find(c.failure), std::string::npos) << c.what << ": " << error_;
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(Slurp(o.output / outputs[i]), before[i]) << c.what << ": " << outputs[i];
    for (const auto& entry : fs::directory_iterator(o.output))
      EXPECT_EQ(entry.path().filename().string().rfind(".quellmar-tmp-", 0), std::string::npos)
          << c.what << ": " << entry.path();
  }
}

// A failure while the views are made replaces nothing of the earlier run: a view output that
// cannot be written (a full disk) is reported by the output's name, never by its temporary file;
// a stop box the module shows meanwhile (the worksheet's copy running out of memory, say) fails
// the job too, as the view outputs would be incomplete.
TEST_F(MainJob, AFailureWhileTheViewsAreMadeIsReportedAndReplacesNothing) {
  struct Case {
    const char* what;
    quellmar::mainjob::DataWindowWriter window;
    std::string failure;  // in the job's error
  };
  const Options earlier = Job("view-fails");
  const Case cases[] = {
      {"an unwritable picture",
       [](quellmar::Host&, quellmar::RecordingDocument&, const fs::path& png, std::string* error) {
         *error = "cannot write the PNG file " + png.string() + ": error while writing to output stream";
         return false;
       },
       "cannot write the PNG file " + (earlier.output / "data.png").string() + ": "},
      {"a stop box",
       [](quellmar::Host& host, quellmar::RecordingDocument&, const fs::path& png, std::string*) {
         INT answer = 0;
         host.app().MessageBox(nullptr, L"Not enough memory to copy the table.", L"Pressora", MB_OK | MB_ICONSTOP, 0,
                               &answer, 0, 0, S_OK);
         std::ofstream(png, std::ios::binary) << "picture";
         return true;
       },
       "views: the module reported: Not enough memory to copy the table."},
  };
  const char* outputs[] = {"comments.csv", "channels.csv", "document.qmd"};
  for (const Case& c : cases) {
    Options o = earlier;
    o.seconds = 4;
    ASSERT_TRUE(Run(o)) << c.what << ": " << error_;
    std::vector<std::string> before;
    for (const char* name : outputs) before.push_back(Slurp(o.output / name));
    o.seconds = 5;
    o.views = {quellmar::mainjob::JobView::kData};
    o.dataWindow = c.window;
    EXPECT_FALSE(Run(o)) << c.what;
    EXPECT_NE(error_.find(c.failure), std::string::npos) << c.what << ": " << error_;
    EXPECT_EQ(error_.find(".quellmar-tmp-"), std::string::npos) << c.what << ": " << error_;
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(Slurp(o.output / outputs[i]), before[i]) << c.what << ": " << outputs[i];
    EXPECT_FALSE(fs::exists(o.output / "data.png")) << c.what;
  }
}

// A CSV table (time column first, "Title (unit)" headers) imports and analyses like a WFDB
// record: 12 s of a pulse at 72 per minute, sampled at 500 Hz, with a second column that is not
// analysed.
TEST_F(MainJob, ACsvTableImportsAndAnalyses) {
  const fs::path csv = fs::path(testenv::TempDir()) / "pulse.csv";
  {
    std::ofstream out(csv);
    out << "Time (s),Pressure (mmHg),Other (V)\n";
    const double rate = 500, period = 60.0 / 72.0;
    for (int i = 0; i < 12 * 500; ++i) {
      const double t = i / rate, phase = std::fmod(t, period) / period;
      const double beat = phase < 0.4 ? std::sin(phase / 0.4 * M_PI) : 0.0;
      out << t << ',' << 8 + 100 * beat * beat << ',' << 0.5 << '\n';
    }
  }
  Options o = Job("csv");
  o.input = csv.string();
  o.signals = {L"Pressure", L"2"};
  ASSERT_TRUE(Run(o)) << error_;
  EXPECT_EQ(result_.samples, 6000);
  EXPECT_NEAR(result_.sampleRate, 500.0, 1e-6);
  EXPECT_GE(result_.cycles, 13u);
  EXPECT_LE(result_.cycles, 15u);
  EXPECT_NEAR(M(0).mean, 72.0, 0.5);
  EXPECT_NEAR(M(1).maximum, 108.0, 1.0);
}

struct RecordingCase {
  const char* file;     // under the data folder
  const char* signals;  // comma-separated
  PressureType pressure;
  double minPeakHeight;  // 0: the module's default
  size_t minCycles, maxCycles;
};

void PrintTo(const RecordingCase& c, std::ostream* os) { *os << c.file; }

class MainJobRecording : public MainJob, public ::testing::WithParamInterface<RecordingCase> {};

// Every recording imports, analyses and saves, with the beats the README counts.
TEST_P(MainJobRecording, ImportsAnalysesAndSaves) {
  REQUIRE_RECORDINGS();
  const RecordingCase& c = GetParam();
  Options o = Job("rec");
  o.input = testenv::DataDir() + "/" + c.file;
  std::string list = c.signals;
  for (size_t start = 0;;) {
    size_t comma = list.find(',', start);
    o.signals.push_back(quellmar::Widen(list.substr(start, comma == std::string::npos ? comma : comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  o.pressure = c.pressure;
  if (c.minPeakHeight > 0) o.minPeakHeight = c.minPeakHeight;
  o.channelsCsv = quellmar::mainjob::ChannelsCsvForm::kSamples;
  ASSERT_TRUE(Run(o)) << error_;
  EXPECT_GE(result_.cycles, c.minCycles);
  EXPECT_LE(result_.cycles, c.maxCycles);
  EXPECT_GE(result_.groups + 2, result_.cycles);
  EXPECT_EQ(result_.pressure, c.pressure);
  EXPECT_TRUE(fs::is_regular_file(result_.document));
  EXPECT_EQ(LineCount(result_.channelsCsv), static_cast<size_t>(result_.samples) + 1);
  quellmar::docfile::Error err;
  auto reopened = quellmar::docfile::Open(&host_.framework(), result_.document.string(), &err);
  ASSERT_TRUE(reopened) << err.message;
  EXPECT_EQ(reopened->channel_count(), static_cast<LONG>(o.signals.size() + 5));
  reopened->Close();
}

INSTANTIATE_TEST_SUITE_P(
    Data, MainJobRecording,
    ::testing::Values(RecordingCase{"ventricular/prime_lv.hea", "LVP,ECG II", PressureType::Ventricular, 0, 56, 56},
                      RecordingCase{"arterial/041s01.hea", "ABP", PressureType::Arterial, 0, 12, 13},
                      RecordingCase{"arterial/041s02.hea", "ABP", PressureType::Arterial, 0, 12, 13},
                      RecordingCase{"arterial/03700181.hea", "ABP", PressureType::Arterial, 8, 1200, 1240}),
    [](const auto& info) {
      std::string n = fs::path(info.param.file).stem().string();
      return "r" + n;
    });

TEST_F(MainJob, PrimeLvBeatsAndPressures) {
  REQUIRE_RECORDINGS();
  Options o = Job("prime_lv");
  o.input = testenv::DataDir() + "/ventricular/prime_lv.hea";
  o.signals = {L"LVP", L"ECG II"};
  ASSERT_TRUE(Run(o)) << error_;
  // 56 beats, beat intervals 0.66 to 1.25 s.
  EXPECT_EQ(result_.cycles, 56u);
  auto iv = Intervals(result_);
  ASSERT_FALSE(iv.empty());
  EXPECT_NEAR(*std::min_element(iv.begin(), iv.end()), 0.66, 0.02);
  EXPECT_NEAR(*std::max_element(iv.begin(), iv.end()), 1.25, 0.02);
  // Systolic 54 to 61 mmHg at the larger beats (the preload reduction in the middle of the
  // recording takes the smallest beats well below that).
  EXPECT_NEAR(M(1).maximum, 61.0, 1.0);
  EXPECT_GE(Median(result_, 1), 50.0);
  // Max dP/dt and EDP have a value in every complete cycle.
  EXPECT_EQ(M(2).count, result_.groups);
  EXPECT_EQ(M(3).count, result_.groups);
  EXPECT_GT(M(2).minimum, 0.0);
}

TEST_F(MainJob, ArterialRecordings041) {
  REQUIRE_RECORDINGS();
  for (const char* name : {"041s01", "041s02"}) {
    Options o = Job(name);
    o.input = testenv::DataDir() + "/arterial/" + name + ".hea";
    o.signals = {L"ABP"};
    o.pressure = PressureType::Arterial;
    ASSERT_TRUE(Run(o)) << name << ": " << error_;
    // Systolic 81 to 88, diastolic 41 to 44 mmHg.
    EXPECT_GE(M(1).minimum, 80.5) << name;
    EXPECT_LE(M(1).maximum, 88.5) << name;
    EXPECT_GE(M(2).minimum, 40.5) << name;
    EXPECT_LE(M(2).maximum, 44.5) << name;
    EXPECT_NE(M(1).name.find(L"Systolic"), std::wstring::npos);
  }
}

TEST_F(MainJob, HypotensiveRecording03700181) {
  REQUIRE_RECORDINGS();
  Options o = Job("037");
  o.input = testenv::DataDir() + "/arterial/03700181.hea";
  o.signals = {L"ABP"};
  o.pressure = PressureType::Arterial;
  o.minPeakHeight = 8;
  ASSERT_TRUE(Run(o)) << error_;
  // About 1220 beats in 10 min (heart rate about 120), systolic about 45, diastolic about 28,
  // pulse pressure mostly 13 to 21 mmHg.
  EXPECT_NEAR(static_cast<double>(result_.cycles), 1220.0, 15.0);
  EXPECT_NEAR(Median(result_, 0), 122.0, 6.0);
  EXPECT_NEAR(M(1).mean, 45.0, 3.0);
  EXPECT_NEAR(M(2).mean, 28.0, 2.0);
  const double pulse = Median(result_, 4);
  EXPECT_GE(pulse, 13.0);
  EXPECT_LE(pulse, 21.0);
}

TEST_F(MainJob, TheModulesDefaultMinimumPeakHeightMissesMostOf03700181) {
  REQUIRE_RECORDINGS();
  Options o = Job("037default");
  o.input = testenv::DataDir() + "/arterial/03700181.hea";
  o.signals = {L"ABP"};
  o.pressure = PressureType::Arterial;
  ASSERT_TRUE(Run(o)) << error_;
  // The option reached the module: without it far fewer beats are found.
  EXPECT_LT(result_.cycles, 1000u);
}

struct FailureCase {
  const char* what;
  std::function<void(Options&)> set;
  const char* message;
};

TEST_F(MainJob, FailuresSayWhatWentWrong) {
  const fs::path blocker = fs::path(testenv::TempDir()) / "a-file";
  std::ofstream(blocker) << "x";
  const std::string data = testenv::DataDir();
  std::vector<FailureCase> cases = {
      {"missing file", [](Options& o) { o.input = "/nonexistent/record.hea"; }, "import: "},
      {"output is a file", [&](Options& o) { o.output = blocker; }, "cannot make the output folder"},
      {"too few samples", [](Options& o) { o.seconds = 0.0001; }, "sample: "},
      {"bad sample rate", [](Options& o) { o.rate = 5; }, "sample: "},
  };
  if (!data.empty())
    cases.push_back({"no such signal",
                     [&](Options& o) {
                       o.input = data + "/ventricular/prime_lv.hea";
                       o.signals = {L"ECG"};
                     },
                     "no signal is titled \"ECG\""});
  for (auto& c : cases) {
    Options o = Job("fail");
    o.seconds = 2;
    c.set(o);
    EXPECT_FALSE(Run(o)) << c.what;
    EXPECT_NE(error_.find(c.message), std::string::npos) << c.what << ": " << error_;
  }
}


// The online job: the device's run analysed while it is sampled (blocks of 50 ms, "Analyze
// while sampling" on, the Analysis, Classifier and Table views open) writes what the offline job
// writes for the same samples, byte for byte: the comments, the channels and the Table view's
// exports. Each block is told to the caller as it comes.
TEST_F(MainJob, TheOnlineJobWritesWhatTheOfflineJobWritesForTheSameSamples) {
  struct Case {
    const char* what;
    double seconds, rate;
    uint64_t seed;
    std::optional<PressureType> pressure;
  };
  const Case cases[] = {
      {"ventricular, 40 s at 1 kHz", 40, 1000, 1, std::nullopt},
      {"arterial, 30 s at 500 Hz", 30, 500, 7, PressureType::Arterial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> files[2];
    int64_t blocks = 0, lastSamples = 0;
    for (bool online : {false, true}) {
      Options o = Job(online ? "online" : "offline");
      o.seconds = c.seconds;
      o.rate = c.rate;
      o.seed = c.seed;
      o.pressure = c.pressure;
      o.views = {quellmar::mainjob::JobView::kTable};
      o.online = online;
      o.onlineBlock = [&](int64_t samples) {
        ++blocks;
        EXPECT_GT(samples, lastSamples);
        lastSamples = samples;
      };
      ASSERT_TRUE(Run(o)) << error_;
      EXPECT_GT(result_.groups, 10u);
      for (const char* name : {"comments.csv", "channels.csv", "table.txt", "table.csv", "tabulon.csv"})
        files[online].push_back(Slurp(o.output / name));
    }
    // One block per 50 ms sampled.
    EXPECT_EQ(blocks, static_cast<int64_t>(c.seconds * 20));
    EXPECT_EQ(lastSamples, static_cast<int64_t>(c.seconds * c.rate));
    ASSERT_EQ(files[0].size(), files[1].size());
    for (size_t k = 0; k < files[0].size(); ++k) {
      EXPECT_FALSE(files[0][k].empty()) << k;
      EXPECT_TRUE(files[0][k] == files[1][k]) << "output " << k << " differs";
    }
  }
}

}  // namespace
