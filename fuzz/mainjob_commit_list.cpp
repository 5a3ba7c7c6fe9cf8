// Feeds arbitrary bytes as the list of renames a killed job left in its output folder
// (`.quellmar-commit`) to the next run's recovery of it, over a folder in memory that holds a
// killed job's temporaries, an earlier run's outputs, a file of another name, a folder of an
// output's name and a file beside the folder. What must always hold: only a temporary of the
// job's own prefix is renamed, only to one of the job's output names in the folder; only an
// earlier run's regular file of such a name is removed; nothing outside the folder changes; a
// recovery that succeeds leaves no list, and one that fails says why.
//
// Input: the list's bytes.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "fuzz/memory_folder.h"
#include "mainjob/mainjob.h"
#include "mainjob/output_folder.h"
#include "mainjob/view_outputs.h"

namespace {

namespace fs = std::filesystem;
using quellmar::mainjob::OutputFolder;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// The process's own folder, in memory where there is one.
struct Place {
  fs::path root;
  Place() {
    std::string tmpl = fuzzfiles::FolderBase() + "/commit-fuzz-XXXXXX";
    Check(mkdtemp(tmpl.data()) != nullptr);
    root = tmpl;
  }
  ~Place() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

const fs::path& Root() {
  static const Place place;
  return place.root;
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every regular file under `dir` (relative name to bytes).
std::map<std::string, std::string> Files(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  const size_t prefix = dir.string().size() + 1;
  for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) out[it->path().string().substr(prefix)] = Slurp(it->path());
  return out;
}

bool Ours(const std::string& name) {
  return name == "comments.csv" || name == "channels.csv" || name == "document.qmd" ||
         quellmar::mainjob::IsViewOutputName(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const fs::path& root = Root();
  const fs::path folder = root / "out";
  std::error_code ec;
  fs::remove_all(root / "out", ec);
  fs::remove(root / "classifier.png", ec);
  fs::create_directories(folder / "sub");
  fs::create_directories(folder / "table.csv");  // an output's name taken by a folder
  const char* const made[][2] = {
      {".quellmar-tmp-a-comments.csv", "new comments"}, {".quellmar-tmp-b-analysis.png", "new picture"},
      {".quellmar-tmp-c-notes.txt", "new notes"},       {"comments.csv", "old comments"},
      {"data.png", "old data"},                         {"notes.txt", "mine"},
      {"sub/analysis.png", "mine too"},                 {".quellmar-tmp-d-table.csv", "new table"},
  };
  for (auto& [name, text] : made) std::ofstream(folder / name, std::ios::binary) << text;
  std::ofstream(root / "classifier.png", std::ios::binary) << "outside";
  std::ofstream(folder / OutputFolder::kCommitName, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const auto before = Files(folder);

  std::string error;
  const bool ok = quellmar::mainjob::FinishInterruptedCommit(folder, &error);
  Check(ok || !error.empty());
  if (ok) Check(!fs::exists(folder / OutputFolder::kCommitName));
  Check(Slurp(root / "classifier.png") == "outside");
  Check(fs::is_directory(folder / "table.csv") && fs::is_directory(folder / "sub"));

  auto after = Files(folder);
  after.erase(OutputFolder::kLockName);
  after.erase(OutputFolder::kCommitName);
  std::map<std::string, std::string> moved;  // temporaries gone from their names
  for (auto& [name, bytes] : before) {
    if (name == OutputFolder::kCommitName) continue;
    auto now = after.find(name);
    if (now != after.end() && now->second == bytes) continue;
    if (name.rfind(OutputFolder::kTemporaryPrefix, 0) == 0) {
      Check(now == after.end());
      moved[name] = bytes;
      continue;
    }
    // An earlier output replaced or removed: only ours, and only in the folder itself.
    Check(name.find('/') == std::string::npos && Ours(name));
  }
  for (auto& [name, bytes] : after) {
    auto was = before.find(name);
    if (was != before.end() && was->second == bytes) continue;
    // A new content under a name: one of ours, holding a temporary's bytes.
    Check(name.find('/') == std::string::npos && Ours(name));
    bool fromTemporary = false;
    for (auto& [from, text] : moved) fromTemporary = fromTemporary || text == bytes;
    Check(fromTemporary);
  }
  Check(Slurp(folder / "notes.txt") == "mine" && Slurp(folder / "sub/analysis.png") == "mine too");
  return 0;
}
