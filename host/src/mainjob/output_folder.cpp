#include "mainjob/output_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace quellmar::mainjob {

namespace fs = std::filesystem;

namespace {

std::string Why(int e) { return std::strerror(e); }

bool SyncPath(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

OutputFolder::~OutputFolder() {
  RemoveTemporaries();
  if (!prepared_.empty()) ::unlink(CommitTemporary().c_str());
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void OutputFolder::RemoveTemporaries() {
  for (auto& [name, path] : temporary_) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(path.string() + "-journal", ec);
  }
  temporary_.clear();
}

bool OutputFolder::Open(const fs::path& folder, const std::vector<std::string>& outputs, std::string* error,
                        bool (*alsoOurs)(const std::string& name)) {
  folder_ = folder;
  outputs_ = outputs;
  also_ours_ = alsoOurs;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    *error = "cannot make the output folder " + folder.string() + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  if (!Lock(error)) return false;
  // A job killed while it renamed its outputs into place: its renames are finished first, so
  // that the folder holds one run's outputs.
  if (!FinishCommit(error)) return false;
  // What a job that was killed left behind (only a job holding the lock makes these): its
  // temporary files, and its scratch folders with what its writers left in them.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kTemporaryPrefix, 0) != 0) continue;
    if (entry.is_directory(ec) && !entry.is_symlink(ec)) fs::remove_all(entry.path(), ec);
    else fs::remove(entry.path(), ec);
  }
  // A final name taken by something other than a file (a folder, a link) cannot be replaced:
  // found now, before the work, rather than at the commit (which checks again).
  for (const std::string& output : outputs) {
    struct stat st {};
    const fs::path target = folder / output;
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      *error = "cannot replace " + target.string() + ": not a file";
      return false;
    }
  }
  for (const std::string& output : outputs) {
    // The output's name ends the temporary one: writers that choose a format by the extension
    // (the Table view's export, the worksheet's save) see the output's.
    const std::string suffix = "-" + output;
    std::string tmpl = (folder / (std::string(kTemporaryPrefix) + "XXXXXX" + suffix)).string();
    const int fd = ::mkstemps(tmpl.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
      *error = "cannot write in the output folder " + folder.string() + ": " + Why(errno);
      RemoveTemporaries();
      return false;
    }
    // The outputs get the permissions an ordinary new file gets (mkstemp makes them private).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
    temporary_[output] = tmpl;
  }
  return true;
}

bool OutputFolder::Lock(std::string* error, bool* inUse) {
  const fs::path lock = folder_ / kLockName;
  lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (lock_fd_ < 0) {
    *error = "cannot write in the output folder " + folder_.string() + ": " + Why(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(lock_fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "the output folder's lock " + lock.string() + " is not a file";
    return false;
  }
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    if (inUse) *inUse = e == EWOULDBLOCK;
    *error = e == EWOULDBLOCK ? "the output folder " + folder_.string() + " is in use by another job"
                              : "cannot lock the output folder " + folder_.string() + ": " + Why(e);
    ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  return true;
}

bool OutputFolder::FinishInterrupted(const fs::path& folder, const std::vector<std::string>& outputs,
                                     std::string* error, bool (*alsoOurs)(const std::string& name)) {
  // Nothing is made or locked where no commit was left: a run that goes no further than this
  // leaves a folder without one as it found it (or absent).
  struct stat st {};
  if (::lstat((folder / kCommitName).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return true;
  OutputFolder f;
  f.folder_ = folder;
  f.outputs_ = outputs;
  f.also_ours_ = alsoOurs;
  bool inUse = false;
  // A job that holds the folder finishes the commit itself (it did so before it began).
  if (!f.Lock(error, &inUse)) return inUse;
  return f.FinishCommit(error);
}

fs::path OutputFolder::Temporary(const std::string& output) const {
  auto it = temporary_.find(output);
  return it == temporary_.end() ? fs::path() : it->second;
}

bool OutputFolder::SyncAhead(const fs::path& temporary) {
  // The file's metadata too, so that Commit's sync of it finds nothing left.
  return SyncPath(temporary, O_RDONLY);
}

std::string OutputFolder::RenameList(const std::vector<std::string>& stale) const {
  // A removal is a line without a temporary name.
  std::string list;
  for (const std::string& output : outputs_) {
    auto it = temporary_.find(output);
    list += (it == temporary_.end() ? std::string() : it->second.filename().string()) + "\t" + output + "\n";
  }
  for (const std::string& name : stale) list += "\t" + name + "\n";
  return list;
}

fs::path OutputFolder::CommitTemporary() const { return folder_ / (std::string(kTemporaryPrefix) + "commit"); }

bool OutputFolder::WriteRenameList(const std::string& list) const {
  const fs::path path = CommitTemporary();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const bool ok =
      fd >= 0 && ::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size()) && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

void OutputFolder::PrepareCommit() {
  std::string list = RenameList({});
  if (WriteRenameList(list)) {
    prepared_ = std::move(list);
  } else {
    // Nothing of it is left behind (Commit tries again).
    ::unlink(CommitTemporary().c_str());
  }
}

bool OutputFolder::Commit(std::string* error) {
  // Every final name must be replaceable before the first one is replaced.
  for (const std::string& output : outputs_) {
    struct stat st {};
    const fs::path target = Final(output);
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      *error = "cannot replace " + target.string() + ": not a file";
      return false;
    }
    if (temporary_.count(output) == 0) {
      *error = "no file was written for " + target.string();
      return false;
    }
    if (!SyncPath(temporary_[output], O_RDONLY)) {
      *error = "cannot write " + target.string() + ": " + Why(errno);
      return false;
    }
  }
  // The outputs of ours an earlier run made that this one does not (fewer views): they go with
  // the commit, so that the folder holds this run's set and nothing of the one before it. Only
  // regular files of our names; anything else is not ours to remove.
  std::vector<std::string> stale;
  if (also_ours_) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
      const std::string name = entry.path().filename().string();
      if (std::find(outputs_.begin(), outputs_.end(), name) != outputs_.end() || !also_ours_(name)) continue;
      struct stat st {};
      if (::lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) stale.push_back(name);
    }
    if (ec) {
      *error = "cannot read the output folder " + folder_.string() + ": " + ec.message();
      return false;
    }
    std::sort(stale.begin(), stale.end());
  }
  // The renames and removals as one step: the list of them is made durable first (a job killed
  // in the middle has them finished by the next job on the folder), and no catchable signal
  // ends the process between them. A list PrepareCommit made durable already is used as it is.
  const std::string list = RenameList(stale);
  const fs::path commit = folder_ / kCommitName, commitTmp = CommitTemporary();
  // An empty prepared_ is nothing prepared, also when the list itself is empty.
  if ((prepared_.empty() || list != prepared_) && !WriteRenameList(list)) {
    *error = "cannot write in the output folder " + folder_.string() + ": " + Why(errno);
    return false;
  }
  prepared_.clear();
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  bool ok = ::rename(commitTmp.c_str(), commit.c_str()) == 0;
  if (ok) {
    SyncPath(folder_, O_RDONLY | O_DIRECTORY);
    size_t replaced = 0;
    for (const std::string& output : outputs_) {
      const fs::path target = Final(output);
      if (::rename(temporary_[output].c_str(), target.c_str()) != 0) {
        *error = "cannot replace " + target.string() + ": " + Why(errno);
        ok = false;
        break;
      }
      temporary_.erase(output);
      ++replaced;
    }
    // A rename that fails after others were done leaves part of the set in place: the durable
    // list and the temporary files not renamed yet stay, as a killed commit's do, so that the
    // next job on the folder finishes the set. When none was done the previous run's set is
    // whole, and the list goes with the temporary files.
    bool pending = !ok && replaced > 0;
    if (pending) {
      temporary_.clear();
      *error += "; " + std::to_string(replaced) + " of the " + std::to_string(outputs_.size()) +
                " outputs were replaced, the next job on the folder replaces the rest";
    }
    for (size_t i = 0; ok && i < stale.size(); ++i) {
      const fs::path target = Final(stale[i]);
      if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        *error = "every output was replaced, but the earlier run's " + target.string() +
                 " cannot be removed: " + Why(errno) + "; the next job on the folder removes it";
        ok = false;
        pending = true;
      }
    }
    if (!pending) ::unlink(commit.c_str());
  } else {
    *error = "cannot write in the output folder " + folder_.string() + ": " + Why(errno);
  }
  SyncPath(folder_, O_RDONLY | O_DIRECTORY);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

bool OutputFolder::FinishCommit(std::string* error) {
  const fs::path commit = folder_ / kCommitName;
  // Only a regular file is a list of ours; anything else of the name (a FIFO would hold the job
  // up for ever) is left, and the next commit's list replaces it.
  const std::string unfinished =
      "the output folder " + folder_.string() + " holds a commit an earlier job left unfinished, which cannot be finished: ";
  const int fd = ::open(commit.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // No list, or a link of the name; any other failure (no file handles left, an I/O error)
    // must not let the job go on and remove the temporaries the list still needs.
    if (errno == ENOENT || errno == ELOOP) return true;
    *error = unfinished + "cannot read " + commit.string() + ": " + Why(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = unfinished + "cannot read " + commit.string() + ": " + Why(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return true;
  }
  std::string list;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) list.append(buffer, static_cast<size_t>(n));
  const int readError = n < 0 ? errno : 0;
  ::close(fd);
  if (readError) {
    *error = unfinished + "cannot read " + commit.string() + ": " + Why(readError);
    return false;
  }
  // A rename or removal that fails leaves the list and what is left to do as they are: the
  // folder keeps the part of the set that is in place until a job can finish it.
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string from = line.substr(0, tab), to = line.substr(tab + 1);
    if (from.empty()) {
      // An earlier run's output the killed job's set did not have.
      struct stat old {};
      if (also_ours_ && to.find('/') == std::string::npos && also_ours_(to) &&
          ::lstat((folder_ / to).c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
          ::unlink((folder_ / to).c_str()) != 0 && errno != ENOENT) {
        *error = unfinished + "cannot remove the earlier run's " + (folder_ / to).string() + ": " + Why(errno);
        return false;
      }
      continue;
    }
    // Only the job's own names, in this folder.
    const bool ours = from.rfind(kTemporaryPrefix, 0) == 0 && from.find('/') == std::string::npos &&
                      (std::find(outputs_.begin(), outputs_.end(), to) != outputs_.end() ||
                       (also_ours_ && to.find('/') == std::string::npos && also_ours_(to)));
    struct stat file {};
    if (ours && ::lstat((folder_ / from).c_str(), &file) == 0 && S_ISREG(file.st_mode) &&
        ::rename((folder_ / from).c_str(), (folder_ / to).c_str()) != 0) {
      *error = unfinished + "cannot replace " + (folder_ / to).string() + ": " + Why(errno);
      return false;
    }
  }
  ::unlink(commit.c_str());
  SyncPath(folder_, O_RDONLY | O_DIRECTORY);
  return true;
}

}  // namespace quellmar::mainjob
