// The main job over a document it saved: the saved document holds the recorded samples and the
// calculations (not their samples), opens as the open command opens it, computes its calculated
// channels again, and the job's results over it are the results over the recording.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "mainjob/mainjob.h"
#include "recording/recording_document.h"
#include "report.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using quellmar::mainjob::ChannelsCsvForm;
using quellmar::mainjob::Options;
using quellmar::mainjob::PressureType;
using quellmar::mainjob::Result;

// Two channels' samples are the same, bit for bit (NaN: no value, equal to no value).
bool SameSamples(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class MainJobDocument : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([](const std::string&) {});
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
    ASSERT_TRUE(host_.LoadModule(PRESSORA_MODULE)) << host_.error();
  }
  void TearDown() override {
    if (host_.shut_down()) return;
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  Options Job(const std::string& input, const std::string& output) {
    Options o;
    o.input = input;
    o.output = fs::path(testenv::TempDir()) / output;
    o.pressure = PressureType::Arterial;
    o.minPeakHeight = 8;
    o.channelsCsv = ChannelsCsvForm::kSamples;
    return o;
  }
  quellmar::Host host_;
};

TEST_F(MainJobDocument, ItsSavedDocumentGivesTheSameResultsAndTheSameCalculatedValues) {
  REQUIRE_RECORDINGS();
  Options first = Job(testenv::DataDir() + "/arterial/03700181.hea", "first");
  first.signals = {L"ABP"};
  Result a, b;
  std::string error;
  ASSERT_TRUE(quellmar::mainjob::Run(host_, first, &a, &error)) << error;
  // The document holds the one recorded channel's samples and little else.
  EXPECT_LT(fs::file_size(a.document), static_cast<uintmax_t>(a.samples) * 4 * 2 + (512u << 10));

  Options again = Job(a.document.string(), "again");
  ASSERT_TRUE(quellmar::mainjob::Run(host_, again, &b, &error)) << error;
  EXPECT_EQ(b.cycles, a.cycles);
  EXPECT_EQ(b.groups, a.groups);
  EXPECT_EQ(Slurp(b.commentsCsv), Slurp(a.commentsCsv));
  EXPECT_EQ(Slurp(b.channelsCsv), Slurp(a.channelsCsv));

  // The reopened document's own calculated channels (computed again when it opened) hold the
  // values of the channels the second job put on it.
  auto documents = host_.workspace().Documents();
  ASSERT_FALSE(documents.empty());
  quellmar::RecordingDocument& doc = *documents.back().host_object;
  ASSERT_EQ(doc.channel_count(), 1 + 5 + 5);
  for (size_t k = 0; k < a.measurements.size(); ++k) {
    const LONG saved = a.measurements[k].channel, made = b.measurements[k].channel;
    EXPECT_EQ(doc.channel(saved).title, doc.channel(made).title);
    EXPECT_FALSE(doc.Samples(0, saved).empty()) << quellmar::Narrow(doc.channel(saved).title);
    EXPECT_TRUE(SameSamples(doc.Samples(0, saved), doc.Samples(0, made))) << quellmar::Narrow(doc.channel(saved).title);
  }
}

TEST_F(MainJobDocument, SignalsCannotBeChosenFromASavedDocument) {
  REQUIRE_RECORDINGS();
  Options first = Job(testenv::DataDir() + "/arterial/041s01.hea", "first");
  first.signals = {L"ABP"};
  Result a;
  std::string error;
  ASSERT_TRUE(quellmar::mainjob::Run(host_, first, &a, &error)) << error;
  Options again = Job(a.document.string(), "again");
  again.signals = {L"ABP"};
  EXPECT_FALSE(quellmar::mainjob::Run(host_, again, nullptr, &error));
  EXPECT_NE(error.find("--signals"), std::string::npos) << error;
}

}  // namespace
