// A job killed while it renamed its outputs into place has its renames finished by the next job
// on the folder, also for outputs the next job does not make itself (a run with other views):
// the view outputs' names are recognised, other names and names that leave the folder are not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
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

// A job killed while a writer of its own temporary files wrote into the job's scratch folder:
// the next job removes the folder with what is in it; a folder of another name stays.
TEST(OutputFolder, AKilledJobsScratchFolderIsRemovedWithWhatIsInIt) {
  const fs::path folder = fs::path(testenv::TempDir()) / "out";
  const fs::path scratch = folder / (std::string(OutputFolder::kTemporaryPrefix) + "a1B2c3");
  fs::create_directories(scratch / "deeper");
  fs::create_directories(folder / "mine");
  std::ofstream(scratch / "~exp0000abcd.tmp") << "half an export";
  std::ofstream(scratch / "deeper" / "x") << "x";
  std::ofstream(folder / "mine" / "~exp0000abcd.tmp") << "the user's";
  OutputFolder next;
  std::string error;
  ASSERT_TRUE(next.Open(folder, {"comments.csv"}, &error, &IsViewOutputName)) << error;
  EXPECT_FALSE(fs::exists(scratch));
  EXPECT_TRUE(fs::exists(folder / "mine" / "~exp0000abcd.tmp"));
}

// A run with fewer views than the one before: the earlier run's other view outputs go with the
// commit; files of other names, and entries of our names that are not regular files, stay.
TEST(OutputFolder, ACommitRemovesTheEarlierRunsViewOutputsItDoesNotWrite) {
  const fs::path folder = fs::path(testenv::TempDir()) / "out";
  fs::create_directories(folder / "table.png");
  for (const char* name : {"analysis.png", "analysis.svg", "analysis-group-4.png", "data.png", "report.pdf",
                           "notes.txt", "analysis.png.bak", "data.svg"})
    std::ofstream(folder / name) << "old " << name;
  fs::create_symlink("notes.txt", folder / "tabulon.csv");
  const std::vector<std::string> outputs = {"comments.csv", "classifier.png", "classifier.svg", "report.pdf"};
  {
    OutputFolder job;
    std::string error;
    ASSERT_TRUE(job.Open(folder, outputs, &error, &IsViewOutputName)) << error;
    for (const std::string& name : outputs) std::ofstream(job.Temporary(name)) << "new " << name;
    ASSERT_TRUE(job.Commit(&error)) << error;
  }
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
  EXPECT_EQ(found, (std::set<std::string>{".quellmar-job.lock", "comments.csv", "classifier.png", "classifier.svg",
                                          "report.pdf", "notes.txt", "analysis.png.bak", "data.svg", "table.png",
                                          "tabulon.csv"}));
  EXPECT_EQ(Slurp(folder / "report.pdf"), "new report.pdf");
  EXPECT_TRUE(fs::is_symlink(folder / "tabulon.csv"));
}

// An output's final name taken by a folder or a link is found when the folder is opened, before
// any work: nothing of the job is left, and what holds the name is untouched.
TEST(OutputFolder, AFinalNameThatIsNoFileIsRefusedAtOpen) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& target);
  };
  const Case cases[] = {
      {"a folder", [](const fs::path& target) { fs::create_directory(target); }},
      {"a link", [](const fs::path& target) { fs::create_symlink("elsewhere.csv", target); }},
  };
  for (const Case& c : cases) {
    const fs::path folder = fs::path(testenv::TempDir()) / "refused";
    fs::remove_all(folder);
    fs::create_directories(folder);
    c.make(folder / "channels.csv");
    std::string error;
    {
      OutputFolder job;
      EXPECT_FALSE(job.Open(folder, {"comments.csv", "channels.csv", "document.qmd"}, &error)) << c.what;
    }
    EXPECT_NE(error.find("cannot replace " + (folder / "channels.csv").string() + ": not a file"), std::string::npos)
        << c.what << ": " << error;
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
    EXPECT_EQ(found, (std::set<std::string>{".quellmar-job.lock", "channels.csv"})) << c.what;
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(folder / "channels.csv"))) << c.what;
  }
}

// A file the system will neither replace nor remove (its immutable flag: root, on a file system
// that has the flag) for as long as the object lives.
class Immutable {
 public:
  explicit Immutable(const fs::path& path) : path_(path) { set_ = Set(true); }
  ~Immutable() { Clear(); }
  bool set() const { return set_; }
  void Clear() {
    if (set_) Set(false);
    set_ = false;
  }

 private:
  bool Set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }
  fs::path path_;
  bool set_ = false;
};

// A commit whose rename or removal fails part way: when part of the set is in place, the list
// and the temporary files not renamed yet stay, the error says so, a job that cannot finish it
// does not start, and the first job that can finishes the set; when nothing was replaced, the
// previous run's set is whole and nothing of the failed job is left.
TEST(OutputFolder, ACommitThatFailsPartWayIsFinishedByTheNextJobThatCan) {
  struct Case {
    const char* stuck;      // the file of the previous run that cannot be replaced or removed
    const char* says;       // in the commit's error
    bool pending;           // part of the set is in place
  };
  const Case cases[] = {
      {"document.qmd", "document.qmd: Operation not permitted; 2 of the 3 outputs were replaced, the next job", true},
      {"comments.csv", "comments.csv: Operation not permitted", false},
      {"data.png", "every output was replaced, but the earlier run's", true},
  };
  const std::vector<std::string> outputs = {"comments.csv", "channels.csv", "document.qmd"};
  for (const Case& c : cases) {
    const fs::path folder = fs::path(testenv::TempDir()) / "stuck";
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : {"comments.csv", "channels.csv", "document.qmd", "data.png"})
      std::ofstream(folder / name) << "old " << name;
    Immutable stuck(folder / c.stuck);
    if (!stuck.set()) GTEST_SKIP() << "no immutable files here (needs root and a file system with the flag)";
    std::string error;
    {
      OutputFolder job;
      ASSERT_TRUE(job.Open(folder, outputs, &error, &IsViewOutputName)) << error;
      for (const std::string& name : outputs) std::ofstream(job.Temporary(name)) << "new " << name;
      EXPECT_FALSE(job.Commit(&error)) << c.stuck;
    }
    EXPECT_NE(error.find(c.says), std::string::npos) << c.stuck << ": " << error;
    EXPECT_EQ(fs::exists(folder / OutputFolder::kCommitName), c.pending) << c.stuck;
    if (!c.pending) {
      for (const std::string& name : outputs) EXPECT_EQ(Slurp(folder / name), "old " + name) << c.stuck;
      std::set<std::string> found;
      for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
      EXPECT_EQ(found, (std::set<std::string>{".quellmar-job.lock", "comments.csv", "channels.csv", "document.qmd",
                                              "data.png"}))
          << c.stuck;
      continue;
    }
    {
      OutputFolder next;
      error.clear();
      EXPECT_FALSE(next.Open(folder, outputs, &error, &IsViewOutputName)) << c.stuck;
      EXPECT_NE(error.find("holds a commit an earlier job left unfinished"), std::string::npos) << c.stuck << ": "
                                                                                                 << error;
    }
    EXPECT_TRUE(fs::exists(folder / OutputFolder::kCommitName)) << c.stuck;
    stuck.Clear();
    {
      OutputFolder next;
      ASSERT_TRUE(next.Open(folder, outputs, &error, &IsViewOutputName)) << c.stuck << ": " << error;
    }
    for (const std::string& name : outputs) EXPECT_EQ(Slurp(folder / name), "new " + name) << c.stuck;
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
    EXPECT_EQ(found, (std::set<std::string>{".quellmar-job.lock", "comments.csv", "channels.csv", "document.qmd"}))
        << c.stuck;
  }
}

// Something other than a file where the list of renames belongs is no list of ours: a FIFO
// does not hold the next job up, and its commit replaces it.
TEST(OutputFolder, ACommitListThatIsNoFileIsLeftToTheNextCommit) {
  const fs::path folder = fs::path(testenv::TempDir()) / "fifo";
  fs::create_directories(folder);
  ASSERT_EQ(::mkfifo((folder / OutputFolder::kCommitName).c_str(), 0600), 0);
  OutputFolder job;
  std::string error;
  ASSERT_TRUE(job.Open(folder, {"comments.csv"}, &error)) << error;
  std::ofstream(job.Temporary("comments.csv")) << "new";
  ASSERT_TRUE(job.Commit(&error)) << error;
  EXPECT_EQ(Slurp(folder / "comments.csv"), "new");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / OutputFolder::kCommitName)));
}

// A job with nothing to write and nothing to remove still commits, and leaves nothing of its own.
TEST(OutputFolder, ACommitOfNoOutputsSucceeds) {
  const fs::path folder = fs::path(testenv::TempDir()) / "out";
  OutputFolder job;
  std::string error;
  ASSERT_TRUE(job.Open(folder, {}, &error, &IsViewOutputName)) << error;
  ASSERT_TRUE(job.Commit(&error)) << error;
  std::set<std::string> found;
  for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
  EXPECT_EQ(found, (std::set<std::string>{".quellmar-job.lock"}));
}

// The list of renames made durable ahead, while the outputs are written: the commit is the one
// without it, also when an earlier run left outputs to remove, and a job that ends without a
// commit leaves the earlier run's outputs and nothing of its own.
TEST(OutputFolder, ARenameListMadeAheadCommitsTheSameSet) {
  struct Case {
    const char* what;
    bool earlier_view;  // an earlier run's view output this run does not make
    bool commit;
    std::set<std::string> left;
  };
  const Case cases[] = {
      {"committed", false, true, {".quellmar-job.lock", "comments.csv", "document.qmd"}},
      {"committed over an earlier run's view", true, true, {".quellmar-job.lock", "comments.csv", "document.qmd"}},
      {"not committed", true, false, {".quellmar-job.lock", "comments.csv", "analysis.png"}},
  };
  const std::vector<std::string> outputs = {"comments.csv", "document.qmd"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = fs::path(testenv::TempDir()) / "ahead";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::ofstream(folder / "comments.csv") << "old";
    if (c.earlier_view) std::ofstream(folder / "analysis.png") << "old";
    {
      OutputFolder job;
      std::string error;
      ASSERT_TRUE(job.Open(folder, outputs, &error, &IsViewOutputName)) << error;
      job.PrepareCommit();
      for (const std::string& name : outputs) {
        std::ofstream(job.Temporary(name)) << "new " << name;
        EXPECT_TRUE(OutputFolder::SyncAhead(job.Temporary(name)));
      }
      if (c.commit) {
        ASSERT_TRUE(job.Commit(&error)) << error;
      }
    }
    std::set<std::string> found;
    for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
    EXPECT_EQ(found, c.left);
    EXPECT_EQ(Slurp(folder / "comments.csv"), c.commit ? "new comments.csv" : "old");
    if (c.commit) {
      EXPECT_EQ(Slurp(folder / "document.qmd"), "new document.qmd");
    }
  }
}

// A job killed after it listed its removals: the next job on the folder makes them, for our
// names in the folder only.
TEST(OutputFolder, AKilledCommitsRemovalsAreFinishedByTheNextJob) {
  const fs::path folder = fs::path(testenv::TempDir()) / "out";
  fs::create_directories(folder / "sub");
  for (const char* name : {"analysis.svg", "data.png", "notes.txt", "sub/analysis.png"})
    std::ofstream(folder / name) << "old";
  std::ofstream(fs::path(testenv::TempDir()) / "classifier.png") << "outside";
  std::ofstream(folder / OutputFolder::kCommitName)
      << "\tanalysis.svg\n\tdata.png\n\tnotes.txt\n\tsub/analysis.png\n\t../classifier.png\n";
  {
    OutputFolder next;
    std::string error;
    ASSERT_TRUE(next.Open(folder, {"comments.csv"}, &error, &IsViewOutputName)) << error;
  }
  EXPECT_FALSE(fs::exists(folder / "analysis.svg"));
  EXPECT_FALSE(fs::exists(folder / "data.png"));
  EXPECT_TRUE(fs::exists(folder / "notes.txt"));
  EXPECT_TRUE(fs::exists(folder / "sub/analysis.png"));
  EXPECT_TRUE(fs::exists(fs::path(testenv::TempDir()) / "classifier.png"));
  EXPECT_FALSE(fs::exists(folder / OutputFolder::kCommitName));
}

TEST(ViewOutputNames, FollowTheViewsAndTheGroup) {
  using quellmar::mainjob::JobView;
  using quellmar::mainjob::ViewOutputNames;
  EXPECT_TRUE(ViewOutputNames({}, 5).empty());
  EXPECT_EQ(ViewOutputNames({JobView::kClassifier, JobView::kAnalysis}, -1),
            (std::vector<std::string>{"analysis.png", "analysis.svg", "classifier.png", "classifier.svg", "report.pdf"}));
  EXPECT_EQ(ViewOutputNames({JobView::kAnalysis}, 7),
            (std::vector<std::string>{"analysis.png", "analysis.svg", "analysis-group-7.png", "analysis-group-7.svg",
                                      "report.pdf"}));
  // Groups count from 0: group 0 is the first one, written under its number as any other.
  EXPECT_EQ(ViewOutputNames({JobView::kAnalysis}, 0),
            (std::vector<std::string>{"analysis.png", "analysis.svg", "analysis-group-0.png", "analysis-group-0.svg",
                                      "report.pdf"}));
  EXPECT_EQ(ViewOutputNames({JobView::kClassifier}, 7),
            (std::vector<std::string>{"classifier.png", "classifier.svg", "report.pdf"}));
  // The data window writes its picture only: it prints nothing into the report.
  EXPECT_EQ(ViewOutputNames({JobView::kData}, 0), (std::vector<std::string>{"data.png"}));
  EXPECT_EQ(ViewOutputNames({JobView::kClassifier, JobView::kData}, -1),
            (std::vector<std::string>{"data.png", "classifier.png", "classifier.svg", "report.pdf"}));
  for (const auto& name :
       ViewOutputNames({JobView::kAnalysis, JobView::kClassifier, JobView::kTable, JobView::kData}, 2147483647))
    EXPECT_TRUE(IsViewOutputName(name)) << name;
  EXPECT_FALSE(IsViewOutputName("data.svg"));
}

}  // namespace
