// What the main job leaves in its output folder: its outputs replace the previous run's as a set
// or not at all (a full disk, a killed job, a refused save, a second job on the folder leave the
// folder as it was), standard output carries only the summary, and the command line takes plain
// decimal numbers in range or is a usage error.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kOutputs = {"comments.csv", "channels.csv", "document.qmd"};

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct JobRun {
  int status = -1;  // exit code; -1: killed or not started
  std::string out, err;
};

struct Launch {
  std::vector<std::string> args;
  long fileSizeLimit = -1;  // bytes any file may grow to (a full disk); -1: none
  double killAfter = -1;    // seconds after which the job is killed (SIGKILL); -1: never
  int killSignal = SIGKILL;
  int closed = -1;          // a standard stream (1 or 2) the job starts without; -1: none
  std::string stdoutPath;   // where standard output goes instead of the captured file
};

JobRun Quellmar(const Launch& l) {
  const std::string dir = testenv::TempDir();
  static int n = 0;
  const std::string outPath = dir + "/run" + std::to_string(++n) + ".out", errPath = outPath + ".err";
  std::vector<std::string> argv = {QUELLMAR_EXE, "--module", PRESSORA_MODULE};
  // The job's runs draw no bar (a command takes no job option).
  if (l.args.empty() || (l.args[0] != "open" && l.args[0] != "sample")) argv.push_back("--no-progress");
  argv.insert(argv.end(), l.args.begin(), l.args.end());
  pid_t pid = fork();
  if (pid == 0) {
    int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!l.stdoutPath.empty()) o = ::open(l.stdoutPath.c_str(), O_WRONLY);
    dup2(o, 1);
    dup2(e, 2);
    if (l.closed >= 0) ::close(l.closed);
    if (l.fileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit lim{static_cast<rlim_t>(l.fileSizeLimit), static_cast<rlim_t>(l.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  JobRun r;
  if (l.killAfter >= 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(l.killAfter));
    kill(pid, l.killSignal);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}

// The folder's outputs (name to bytes) and whether a temporary file is there.
std::map<std::string, std::string> Outputs(const fs::path& folder) {
  std::map<std::string, std::string> m;
  for (const auto& name : kOutputs)
    if (fs::exists(folder / name)) m[name] = Slurp(folder / name);
  return m;
}
bool HasTemporaries(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(".quellmar-tmp-", 0) == 0) return true;
  return false;
}

class JobOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testenv::TempDir()) / "out";
    JobRun r = Quellmar({{"--seconds", "10", "--output", folder_.string()}});
    ASSERT_EQ(r.status, 0) << r.err;
    before_ = Outputs(folder_);
    ASSERT_EQ(before_.size(), 3u);
  }
  fs::path folder_;
  std::map<std::string, std::string> before_;
};

TEST_F(JobOutputs, AFullDiskLeavesThePreviousRunsFiles) {
  // Big enough for the CSVs, too small for the document; and too small for anything.
  for (long limit : {long{200000}, long{100}}) {
    JobRun r = Quellmar({{"--seconds", "20", "--output", folder_.string()}, limit});
    EXPECT_EQ(r.status, 1) << limit << ": " << r.err;
    EXPECT_NE(r.err.find("quellmar: "), std::string::npos) << r.err;
    EXPECT_EQ(Outputs(folder_), before_) << limit;
    EXPECT_FALSE(HasTemporaries(folder_)) << limit;
  }
}

// The outputs are written at once: the one that fails is named (by its own name, not its
// temporary's), and the others, though complete, replace nothing either.
TEST_F(JobOutputs, OneOutputThatFailsIsNamedAndNoneIsReplaced) {
  struct Case {
    std::vector<std::string> args;
    long limit;
    const char* failed;
  };
  const Case cases[] = {
      // The sample-by-sample table (about 1.4 MB) is the only file over the limit.
      {{"--seconds", "20", "--channels-csv", "samples"}, 600000, "channels.csv"},
      // The document (two channels of 20 000 floats and its pages) is the only one.
      {{"--seconds", "20"}, 100000, "document.qmd"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", folder_.string()});
    JobRun r = Quellmar({args, c.limit});
    EXPECT_EQ(r.status, 1) << c.failed << ": " << r.err;
    EXPECT_NE(r.err.find((folder_ / c.failed).string()), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".quellmar-tmp-"), std::string::npos) << r.err;
    EXPECT_EQ(Outputs(folder_), before_) << c.failed;
    EXPECT_FALSE(HasTemporaries(folder_)) << c.failed;
  }
}

TEST_F(JobOutputs, ARefusedSaveLeavesThePreviousRunsFiles) {
  // A folder where the document belongs: nothing can replace it.
  const fs::path other = fs::path(testenv::TempDir()) / "other";
  ASSERT_EQ(Quellmar({{"--seconds", "10", "--output", other.string()}}).status, 0);
  fs::remove(other / "document.qmd");
  fs::create_directory(other / "document.qmd");
  const auto kept = Outputs(other);
  JobRun r = Quellmar({{"--seconds", "20", "--output", other.string()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("document.qmd: not a file"), std::string::npos) << r.err;
  EXPECT_EQ(Outputs(other), kept);
  EXPECT_FALSE(HasTemporaries(other));
}

TEST_F(JobOutputs, AKilledJobLeavesEitherThePreviousRunsFilesOrItsOwnWhole) {
  // What a whole 20 s run writes.
  const fs::path whole = fs::path(testenv::TempDir()) / "whole";
  ASSERT_EQ(Quellmar({{"--seconds", "20", "--output", whole.string()}}).status, 0);
  const auto after = Outputs(whole);
  ASSERT_NE(after.at("comments.csv"), before_.at("comments.csv"));
  const fs::path bad = fs::path(testenv::TempDir()) / "bad.csv";
  std::ofstream(bad) << "not a table\n";
  const std::pair<double, int> moments[] = {{0.0, SIGKILL}, {0.1, SIGTERM}, {0.2, SIGINT},
                                            {0.3, SIGKILL}, {0.5, SIGTERM}, {0.8, SIGKILL}};
  for (auto [at, sig] : moments) {
    {
      Quellmar({{"--seconds", "20", "--output", folder_.string()}, -1, at, sig});
      // The next job on the folder (here one whose recording does not import) first finishes
      // the renames of a job killed while it made them.
      ASSERT_EQ(Quellmar({{bad.string(), "--output", folder_.string()}}).status, 1);
      const auto now = Outputs(folder_);
      // The CSVs are compared whole; the document is the previous one or a complete new one.
      const bool previous = now.at("comments.csv") == before_.at("comments.csv");
      const auto& expected = previous ? before_ : after;
      EXPECT_EQ(now.at("comments.csv"), expected.at("comments.csv")) << at << " s, signal " << sig;
      EXPECT_EQ(now.at("channels.csv"), expected.at("channels.csv")) << at << " s, signal " << sig;
      if (previous) {
        EXPECT_EQ(now.at("document.qmd"), before_.at("document.qmd")) << at << " s, signal " << sig;
      }
      if (!previous) {
        // The outputs were in place before the signal came (it may have come while the job shut
        // down): put the previous files back for the next moment.
        ASSERT_EQ(Quellmar({{"--seconds", "10", "--output", folder_.string()}}).status, 0);
        ASSERT_EQ(Outputs(folder_).at("comments.csv"), before_.at("comments.csv"));
        before_ = Outputs(folder_);
      }
    }
  }
  // The next run clears what the killed ones left.
  ASSERT_EQ(Quellmar({{"--seconds", "10", "--output", folder_.string()}}).status, 0);
  EXPECT_FALSE(HasTemporaries(folder_));
}

// A commit a killed job left half done (some outputs renamed into place, the rest waiting) is
// finished by the next run that names the folder, also one that fails on its usage (before or
// after --output on the command line) or on its input and so never opens the folder for work.
TEST_F(JobOutputs, AnyRunNamingTheFolderFinishesAnInterruptedCommit) {
  struct Case {
    std::vector<std::string> args;  // the folder's --output is added at `outputAt`
    size_t outputAt;
    int status;
  };
  const std::string missing = (fs::path(testenv::TempDir()) / "missing.csv").string();
  const Case cases[] = {
      {{"--dpi", "100"}, 2, 2},                         // a usage error after the folder
      {{"--dpi", "100"}, 0, 2},                         // a usage error met before the folder is read
      {{"--group", "x", "--seconds", "10"}, 4, 2},
      {{missing}, 1, 1},                                // a recording that is not there
      {{"info"}, 1, 2},                                 // a command beside the job
      {{"--seconds", "10"}, 2, 0},                      // a run that works
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // The killed commit: comments.csv is in place, the other two still wait under their
    // temporary names.
    ++n;
    std::string list;
    for (const auto& name : kOutputs) {
      const std::string tmp = ".quellmar-tmp-k" + std::to_string(n) + "-" + name;
      std::ofstream(folder_ / tmp) << "new " << name << " " << n;
      list += tmp + "\t" + name + "\n";
    }
    fs::rename(folder_ / (".quellmar-tmp-k" + std::to_string(n) + "-comments.csv"), folder_ / "comments.csv");
    std::ofstream(folder_ / ".quellmar-commit") << list;
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + static_cast<long>(c.outputAt), {"--output", folder_.string()});
    JobRun r = Quellmar({args});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(fs::exists(folder_ / ".quellmar-commit"));
    if (c.status != 0) {
      for (const auto& name : kOutputs)
        EXPECT_EQ(Slurp(folder_ / name), "new " + name + " " + std::to_string(n)) << name << "\n" << r.err;
    } else {
      EXPECT_FALSE(HasTemporaries(folder_));
    }
  }
}

TEST_F(JobOutputs, ASecondJobOnTheFolderFailsAtOnce) {
  const int fd = ::open((folder_ / ".quellmar-job.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  auto t0 = std::chrono::steady_clock::now();
  JobRun r = Quellmar({{"--seconds", "20", "--output", folder_.string()}});
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is in use by another job"), std::string::npos) << r.err;
  EXPECT_EQ(Outputs(folder_), before_);
  ::close(fd);
  // The lock went with its holder.
  EXPECT_EQ(Quellmar({{"--seconds", "20", "--output", folder_.string()}}).status, 0);
}

TEST(JobOutput, StandardOutputIsTheSummaryAndDiagnosticsAskedForGoToStandardError) {
  const fs::path folder = fs::path(testenv::TempDir()) / "quiet";
  JobRun quiet = Quellmar({{"--seconds", "5", "--output", folder.string()}});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out.rfind("recording \"", 0), 0u) << quiet.out;
  for (const char* noise : {"module: ", "exports: ", "DllRegisterClassObjects", "progress: ", "module version"}) {
    EXPECT_EQ(quiet.out.find(noise), std::string::npos) << noise;
    EXPECT_EQ(quiet.err.find(noise), std::string::npos) << noise;
  }
  JobRun verbose = Quellmar({{"--verbose", "--seconds", "5", "--output", folder.string()}});
  ASSERT_EQ(verbose.status, 0) << verbose.err;
  // The same summary (but for the times it took).
  EXPECT_EQ(verbose.out.substr(0, verbose.out.find("time: ")), quiet.out.substr(0, quiet.out.find("time: ")));
  for (const char* said : {"module: ", "exports: DllMain DllRegisterClassObjects", "progress: Block 1"})
    EXPECT_NE(verbose.err.find(said), std::string::npos) << said << "\n" << verbose.err;
}

TEST(JobOutput, NumberOptionsArePlainDecimalsInTheirRange) {
  const std::string out = (fs::path(testenv::TempDir()) / "edges").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"--seconds", "0x10"}, 2, "bad value for --seconds: 0x10"},
      {{"--seconds", "inf"}, 2, "bad value for --seconds: inf"},
      {{"--seconds", "+5"}, 2, "bad value for --seconds: +5"},
      {{"--seconds", "1e12"}, 2, "--seconds at this rate must give between 1 and 2147483647 samples"},
      {{"--rate", "1e9"}, 2, "--rate must lie between 100 and 10000"},
      {{"--rate", "99.5"}, 2, "--rate must lie between 100 and 10000"},
      {{"--seed", "99999999999999999999"}, 2, "bad value for --seed: 99999999999999999999"},
      {{"--seed", "-1"}, 2, "bad value for --seed: -1"},
      {{"--seed", "18446744073709551615", "--seconds", "2"}, 0, "recording \""},
      {{"--min-peak-height", "0x8"}, 2, "bad value for --min-peak-height: 0x8"},
  };
  for (const Case& c : cases) {
    Launch l;
    l.args = c.args;
    l.args.insert(l.args.end(), {"--output", out});
    JobRun r = Quellmar(l);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos) << c.args[0] << "\n" << r.err;
  }
}

// A device run longer than the memory a recording may take (half the machine's) is refused before
// it samples, with what it asks for, instead of growing until the system ends it: the main job's
// longest run (2^31 - 1 samples of two channels) and the sample command's (of three).
TEST(JobOutput, ADeviceRunTooLargeForMemoryIsRefusedBeforeItSamples) {
  const double budget = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGE_SIZE)) / 2;
  if (budget >= 2147483647.0 * 3 * 4) GTEST_SKIP() << "the longest run fits this machine's memory";
  const std::string out = (fs::path(testenv::TempDir()) / "long").string();
  const std::vector<std::string> runs[] = {
      {"--seconds", "2147483.647", "--output", out},
      {"sample", "--seconds", "214748.3647", "--rate", "10000", "--kind", "all"},
  };
  for (const auto& args : runs) {
    if (args[0] != "sample" && budget >= 2147483647.0 * 2 * 4) continue;
    Launch l;
    l.args = args;
    const auto t0 = std::chrono::steady_clock::now();
    JobRun r = Quellmar(l);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)) << args[0];
    EXPECT_EQ(r.status, 1) << args[0] << "\n" << r.err << r.out;
    EXPECT_NE((r.err + r.out).find("the run asks for 2147483647 samples on each of"), std::string::npos)
        << r.err << r.out;
    EXPECT_NE((r.err + r.out).find("of memory a recording may take"), std::string::npos) << r.err << r.out;
  }
  EXPECT_FALSE(fs::exists(fs::path(out) / "document.qmd"));
}

// The standard streams as the caller leaves them: one that is closed takes nothing of what the
// job writes into its own files (the folder's lock, the outputs stay as a clean run writes
// them), and a summary that cannot be written (a full disk) fails the run once the outputs are
// in place.
TEST(JobOutput, ClosedOrFullStandardStreamsNeitherSpoilTheOutputsNorPassForSuccess) {
  const fs::path clean = fs::path(testenv::TempDir()) / "clean";
  ASSERT_EQ(Quellmar({{"--verbose", "--seconds", "5", "--views", "none", "--output", clean.string()}}).status, 0);
  const auto expected = Outputs(clean);
  struct Case {
    const char* what;
    int closed;
    const char* stdoutPath;
    int status;
    const char* says;
  };
  std::vector<Case> cases = {{"standard output closed", 1, "", 0, ""}, {"standard error closed", 2, "", 0, ""}};
  if (std::ofstream("/dev/full"))
    cases.push_back({"standard output full", -1, "/dev/full", 1, "cannot write to standard output: No space left"});
  for (const Case& c : cases) {
    const fs::path folder = fs::path(testenv::TempDir()) / "streams";
    fs::remove_all(folder);
    Launch l;
    l.args = {"--verbose", "--seconds", "5", "--views", "none", "--output", folder.string()};
    l.closed = c.closed;
    l.stdoutPath = c.stdoutPath;
    JobRun r = Quellmar(l);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(Outputs(folder), expected) << c.what;
    EXPECT_EQ(fs::file_size(folder / ".quellmar-job.lock"), 0u) << c.what << ": " << Slurp(folder / ".quellmar-job.lock");
  }
}

TEST(JobOutput, AModuleIsAPathNotANameForTheLibrarySearch) {
  // libm is on every library path; as a module path it names a file in the current folder.
  const std::string cmd = std::string(QUELLMAR_EXE) + " --module libm.so.6 info 2>&1";
  FILE* p = popen(("cd " + testenv::TempDir() + " && " + cmd).c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  const int st = pclose(p);
  EXPECT_EQ(WEXITSTATUS(st), 1) << out;
  EXPECT_NE(out.find("./libm.so.6"), std::string::npos) << out;
}

TEST(JobOutput, AFifoAsASignalFileIsRefusedWithinASecond) {
  const fs::path dir = fs::path(testenv::TempDir()) / "fifo";
  fs::create_directories(dir);
  std::ofstream(dir / "r.hea") << "r 1 125 100\nr.dat 16 200 16 0 0 0 0 ABP\n";
  ASSERT_EQ(::mkfifo((dir / "r.dat").c_str(), 0600), 0);
  auto t0 = std::chrono::steady_clock::now();
  Launch l;
  l.args = {(dir / "r.hea").string(), "--output", (dir / "out").string()};
  JobRun r = Quellmar(l);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

TEST(JobOutput, OpenAndTheJobTellMissingForeignAndDamagedDocumentsApart) {
  const fs::path dir = fs::path(testenv::TempDir()) / "docs";
  fs::create_directories(dir);
  std::ofstream(dir / "empty.qmd").close();
  std::ofstream(dir / "random.qmd", std::ios::binary) << std::string("\x01\x02random bytes, not a database", 30);
  std::string damaged("SQLite format 3\0", 16);
  damaged += std::string(4096, '\x5A');
  std::ofstream(dir / "damaged.qmd", std::ios::binary) << damaged;
  struct Case {
    const char* file;
    const char* says;
  };
  for (const Case& c : {Case{"missing.qmd", "No such file"}, Case{"empty.qmd", "is not a document file"},
                        Case{"random.qmd", "is not a document file"}, Case{"damaged.qmd", "damaged"}}) {
    const std::string path = (dir / c.file).string();
    Launch open;
    open.args = {"open", path};
    JobRun r = Quellmar(open);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.file << "\n" << r.out << r.err;
    EXPECT_EQ((r.out + r.err).find(".qmd.hea"), std::string::npos) << c.file;
    if (std::string(c.file) == "missing.qmd") continue;  // the command line looks for the file first
    Launch job;
    job.args = {path, "--output", (dir / "out").string()};
    r = Quellmar(job);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.file << "\n" << r.err;
  }
}

// --seed chooses the device's beats and noise: the same seed gives the same outputs byte for
// byte and the same summary figures, another seed other ones.
TEST(JobOutput, TheSeedChoosesTheDeviceRunAndTheSameSeedRepeatsIt) {
  const fs::path dir = fs::path(testenv::TempDir()) / "seeds";
  auto run = [&](const std::string& name, const char* seed) {
    JobRun r = Quellmar({{"--seconds", "10", "--seed", seed, "--output", (dir / name).string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    // The summary's figures: what comes before the lines naming the files and the times.
    return std::make_pair(Outputs(dir / name), r.out.substr(0, r.out.find("written: ")));
  };
  const auto seven = run("a", "7"), again = run("b", "7"), eight = run("c", "8");
  ASSERT_EQ(seven.first.size(), 3u);
  ASSERT_EQ(eight.first.size(), 3u);
  EXPECT_NE(seven.second.find("cycles: "), std::string::npos) << seven.second;
  for (const char* name : {"comments.csv", "channels.csv", "document.qmd"}) {
    EXPECT_EQ(again.first.at(name), seven.first.at(name)) << name;
    EXPECT_NE(eight.first.at(name), seven.first.at(name)) << name;
  }
  EXPECT_EQ(again.second, seven.second);
  EXPECT_NE(eight.second, seven.second);
}

}  // namespace
