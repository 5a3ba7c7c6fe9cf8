#pragma once
// The main job's output folder: one job at a time, its files replaced as a set.
//
// Open makes the folder when it is missing, takes the folder's lock (an exclusive flock on
// `.quellmar-job.lock`, which goes away with the process, however it ends), removes the
// temporary files a killed job left there (`.quellmar-tmp-*`, only ever made by a job holding
// the lock) and makes one empty temporary file per output, so a folder the job cannot write in
// is found before the work starts. The outputs are written to their temporary files; Commit
// checks that every final name can be replaced (absent, or a regular file), makes the files
// durable and renames them into place in the order given, as one step: the list of renames is
// made durable first and catchable signals wait until they are done, and a job killed in the
// middle has its renames finished by the next job that opens the folder. Until then the previous
// run's files stay as they were. A rename that fails after others were done is treated as a
// killed commit (the list and the rest of the temporary files stay for the next job), and a job
// that cannot finish such a commit does not start. Temporary files not committed are removed
// when the object goes.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "quellmar/export.h"

namespace quellmar::mainjob {

class QMAPI OutputFolder {
 public:
  OutputFolder() = default;
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // False with `error` set when the folder cannot be made or written in, another job holds it,
  // an earlier job's unfinished commit cannot be finished, or an output's final name is taken by
  // something other than a file.
  // `alsoOurs` names outputs another run on the folder may have made besides these: a killed
  // job's renames of them are finished too.
  bool Open(const std::filesystem::path& folder, const std::vector<std::string>& outputs, std::string* error,
            bool (*alsoOurs)(const std::string& name) = nullptr);
  // Finishes the commit a killed job left in `folder`, as Open does first, for a run that names
  // the folder whatever it does next (one that then fails on its usage or its input included),
  // so that the folder holds one run's set. Makes and locks nothing when no commit was left;
  // true then, when another job holds the folder (it finished the commit as it took the
  // folder), and when the commit was finished; false with `error` when it cannot be finished.
  static bool FinishInterrupted(const std::filesystem::path& folder, const std::vector<std::string>& outputs,
                                std::string* error, bool (*alsoOurs)(const std::string& name) = nullptr);
  // The temporary file of an output Open was given: `.quellmar-tmp-XXXXXX-NAME`, so that it
  // ends as the output's name does.
  std::filesystem::path Temporary(const std::string& output) const;
  // The final path of an output.
  std::filesystem::path Final(const std::string& output) const { return folder_ / output; }
  // Renames every output's temporary file into place, in the order Open was given them.
  bool Commit(std::string* error);

  // Starts a finished temporary file's way to the disk and waits for it, so that Commit, which
  // makes it durable all the same, finds little left to do; a writer's thread calls it when its
  // output is complete. False when the file could not be synced (Commit then says why).
  static bool SyncAhead(const std::filesystem::path& temporary);
  // Makes the list of renames Commit needs durable ahead (Commit writes it again should the
  // folder hold an earlier run's outputs to remove), so that Commit has one sync less to wait
  // for. Any one thread may call it while the outputs are being written, as long as nothing
  // but Temporary and Final is asked of the object meanwhile; a failure leaves it to Commit.
  void PrepareCommit();

  static constexpr const char* kLockName = ".quellmar-job.lock";
  static constexpr const char* kTemporaryPrefix = ".quellmar-tmp-";
  // The list of renames of a commit in progress.
  static constexpr const char* kCommitName = ".quellmar-commit";

 private:
  // Takes the folder's lock; false with `error` (and `inUse` set when another job holds it).
  bool Lock(std::string* error, bool* inUse = nullptr);
  void RemoveTemporaries();
  // The list Commit makes durable: "temporary<TAB>output" per output, then "<TAB>name" per
  // earlier run's output to remove.
  std::string RenameList(const std::vector<std::string>& stale) const;
  std::filesystem::path CommitTemporary() const;
  bool WriteRenameList(const std::string& list) const;
  // Finishes the renames and removals a killed or failed job's commit left undone; false with
  // `error` set, leaving the rest undone, when one of them fails.
  bool FinishCommit(std::string* error);
  std::filesystem::path folder_;
  std::vector<std::string> outputs_;
  bool (*also_ours_)(const std::string& name) = nullptr;
  std::map<std::string, std::filesystem::path> temporary_;
  int lock_fd_ = -1;
  std::string prepared_;  // the list PrepareCommit wrote and synced, until Commit
};

}  // namespace quellmar::mainjob
