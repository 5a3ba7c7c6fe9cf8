// A job killed while it renamed its outputs into place has its renames finished by the next job
// on the folder, also for outputs the next job does not make itself (a run with other views):
// the view outputs' names are recognised, other names and names that leave the folder are not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mainjob/output_folder.h"
#include "mainjob/view_outputs.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;
using quellmar::mainjob::IsViewOutputName;
using quellmar::mainjob::OutputFolder;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OutputFolder, AKilledCommitOfViewOutputsIsFinishedByAJobWithOtherOutputs) {
  struct Case {
    std::string target;
    bool finished;
  };
  const Case cases[] = {
      {"analysis.png", true},          {"classifier.svg", true},       {"analysis-group-12.svg", true},
      {"report.pdf", true},            {"analysis-group-.png", false}, {"analysis-group-1x.png", false},
      {"table.exe", false},            {"notes.txt", false},           {"../analysis.png", false},
      {"sub/analysis.png", false},
  };
  const fs::path folder = fs::path(testenv::TempDir()) / "out";
  fs::create_directories(folder / "sub");
  std::string list;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string from = std::string(OutputFolder::kTemporaryPrefix) + "view" + std::to_string(i);
    std::ofstream(folder / from) << "new " << i;
    list += from + "\t" + cases[i].target + "\n";
  }
  std::ofstream(folder / OutputFolder::kCommitName) << list;
  {
    OutputFolder next;
    std::string error;
    ASSERT_TRUE(next.Open(folder, {"comments.csv", "document.qmd"}, &error, &IsViewOutputName)) << error;
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const fs::path target = folder / cases[i].target;
    if (cases[i].finished) {
      EXPECT_EQ(Slurp(target), "new " + std::to_string(i)) << cases[i].target;
    } else {
      EXPECT_FALSE(fs::exists(target)) << cases[i].target;
    }
  }
  EXPECT_FALSE(fs::exists(folder / OutputFolder::kCommitName));
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_NE(e.path().filename().string().rfind(OutputFolder::kTemporaryPrefix, 0), 0u)
        << e.path() << ": temporaries the killed job left are removed";
}

TEST(ViewOutputNames, FollowTheViewsAndTheGroup) {
  using quellmar::mainjob::JobView;
  using quellmar::mainjob::ViewOutputNames;
  EXPECT_TRUE(ViewOutputNames({}, 5).empty());
  EXPECT_EQ(ViewOutputNames({JobView::kClassifier, JobView::kAnalysis}, 0),
            (std::vector<std::string>{"analysis.png", "analysis.svg", "classifier.png", "classifier.svg", "report.pdf"}));
  EXPECT_EQ(ViewOutputNames({JobView::kAnalysis}, 7),
            (std::vector<std::string>{"analysis.png", "analysis.svg", "analysis-group-7.png", "analysis-group-7.svg",
                                      "report.pdf"}));
  EXPECT_EQ(ViewOutputNames({JobView::kClassifier}, 7),
            (std::vector<std::string>{"classifier.png", "classifier.svg", "report.pdf"}));
  for (const auto& name : ViewOutputNames({JobView::kAnalysis, JobView::kClassifier}, 2147483647))
    EXPECT_TRUE(IsViewOutputName(name)) << name;
}

}  // namespace
