#include "mainjob/output_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

bool OutputFolder::Open(const fs::path& folder, const std::vector<std::string>& outputs, std::string* error) {
  folder_ = folder;
  outputs_ = outputs;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder)) {
    *error = "cannot make the output folder " + folder.string() + (ec ? ": " + ec.message() : std::string());
    return false;
  }
  const fs::path lock = folder / kLockName;
  lock_fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (lock_fd_ < 0) {
    *error = "cannot write in the output folder " + folder.string() + ": " + Why(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(lock_fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "the output folder's lock " + lock.string() + " is not a file";
    return false;
  }
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    *error = errno == EWOULDBLOCK ? "the output folder " + folder.string() + " is in use by another job"
                                  : "cannot lock the output folder " + folder.string() + ": " + Why(errno);
    ::close(lock_fd_);
    lock_fd_ = -1;
    return false;
  }
  // What a job that was killed left behind (only a job holding the lock makes these).
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(kTemporaryPrefix, 0) == 0) fs::remove(entry.path(), ec);
  }
  for (const std::string& output : outputs) {
    std::string tmpl = (folder / (std::string(kTemporaryPrefix) + output + "-XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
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

fs::path OutputFolder::Temporary(const std::string& output) const {
  auto it = temporary_.find(output);
  return it == temporary_.end() ? fs::path() : it->second;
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
  for (const std::string& output : outputs_) {
    const fs::path target = Final(output);
    if (::rename(temporary_[output].c_str(), target.c_str()) != 0) {
      *error = "cannot replace " + target.string() + ": " + Why(errno);
      return false;
    }
    temporary_.erase(output);
  }
  SyncPath(folder_, O_RDONLY | O_DIRECTORY);
  return true;
}

}  // namespace quellmar::mainjob
