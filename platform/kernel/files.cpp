// Files: CreateFileW with the platform's sharing rules and delete-on-close, reads and writes,
// byte-range locks, temporary files, full path names and directory searches.
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel_internal.h"

namespace pl::kernel {

namespace {

// Access and share bits share one encoding: read 1, write 2, delete 4.
constexpr DWORD kRead = FILE_SHARE_READ;
constexpr DWORD kWrite = FILE_SHARE_WRITE;
// Because rights and share modes use the same bits, ShareConflict can compare one handle's access
// with another's share mode by masking.
constexpr DWORD kDelete = FILE_SHARE_DELETE;

class FileObject;

// The owner serves only as an identity to compare. ~FileObject removes its ranges, so the pointer
// does not outlive the handle's object.
struct RangeLock {
  const FileObject* owner;
  uint64_t offset;
  uint64_t length;
};

// Everything this process has open on one file (device and inode).
struct FileNode {
  dev_t dev = 0;
  ino_t ino = 0;
  // Non-owning: CreateFileW adds a file object and its destructor takes it out. The one that
  // empties the list deletes the node.
  std::vector<FileObject*> opens;
  std::vector<RangeLock> locks;
  bool deletePending = false;   // a delete-on-close handle was closed: no new opens
  bool deleteOnClose = false;   // remove the file when the last handle goes
  // Absolute path given by the first delete-on-close open; later ones do not replace it.
  std::string deletePath;
};

// Guards the node map and each node's lists and flags. The mutex is not recursive, so a helper
// that takes it must not be called with it held. It is never freed, so handles closed during
// static destruction can still lock it.
std::mutex& FilesMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

// Keyed by device and inode rather than by path, so hard links and different spellings of one path
// meet in the same node and obey the same sharing rules. Use it only with FilesMutex held.
std::map<std::pair<dev_t, ino_t>, FileNode*>& Nodes() {
  static auto* nodes = new std::map<std::pair<dev_t, ino_t>, FileNode*>;
  return *nodes;
}

class FileObject final : public Object {
 public:
  FileObject() : Object(Kind::File) {}
  ~FileObject() override;

  int fd = -1;
  DWORD access = 0;  // kRead | kWrite | kDelete
  DWORD share = 0;
  bool deleteOnClose = false;
  // Can be true without kWrite in access: CREATE_ALWAYS with only GENERIC_READ needs a writable
  // descriptor to truncate. SetProcessLock picks its lock type from this.
  bool writableFd = false;
  // Null until CreateFileW has registered the object; for a refused open the destructor therefore
  // leaves the node lists alone.
  FileNode* node = nullptr;
  std::string path;  // absolute
};

FileObject::~FileObject() {
  if (node) {
    std::lock_guard<std::mutex> lock(FilesMutex());
    auto& locks = node->locks;
    locks.erase(std::remove_if(locks.begin(), locks.end(), [this](const RangeLock& l) { return l.owner == this; }),
                locks.end());
    auto& opens = node->opens;
    opens.erase(std::remove(opens.begin(), opens.end(), this), opens.end());
    // With other handles still open the file stays, but from now on CreateFileW refuses new opens.
    // Nothing resets the flag; it ends with the node.
    if (deleteOnClose) node->deletePending = true;
    if (opens.empty()) {
      if (node->deleteOnClose) {
        // Remove the name only while it still names this file, so that a file put in its place
        // meanwhile is not removed instead.
        struct stat st {};
        if (lstat(node->deletePath.c_str(), &st) == 0 && st.st_dev == node->dev && st.st_ino == node->ino)
          unlink(node->deletePath.c_str());
      }
      // The key is read from the node, so this must come before the delete.
      Nodes().erase({node->dev, node->ino});
      delete node;
    }
  }
  // Closed last: while the descriptor is open the system cannot reuse the inode number, so the
  // device and inode comparison above cannot match a newer file by chance.
  if (fd >= 0) close(fd);
}

// Ranges are half-open, so [0, 10) and [10, 15) do not overlap, and an empty range overlaps
// nothing.
bool Overlaps(uint64_t aOff, uint64_t aLen, uint64_t bOff, uint64_t bLen) {
  if (aLen == 0 || bLen == 0) return false;
  // An offset near 2^64 plus a length would wrap in 64 bits and make a high range look like a low
  // one.
  unsigned __int128 aEnd = static_cast<unsigned __int128>(aOff) + aLen;
  unsigned __int128 bEnd = static_cast<unsigned __int128>(bOff) + bLen;
  return aOff < bEnd && bOff < aEnd;
}

// True when [offset, offset + length) touches a range that another handle has locked.
bool LockedByOther(const FileObject& f, uint64_t offset, uint64_t length) {
  // Takes FilesMutex itself, so the caller must not hold it. A handle's own ranges do not stop its
  // reads and writes.
  std::lock_guard<std::mutex> lock(FilesMutex());
  for (const RangeLock& l : f.node->locks)
    if (l.owner != &f && Overlaps(offset, length, l.offset, l.length)) return true;
  return false;
}

// Sharing has to agree in both directions: each existing handle must allow what the new one wants,
// and the new one must allow what each existing handle already has. The caller holds FilesMutex.
bool ShareConflict(const FileNode& node, DWORD access, DWORD share) {
  // An open with none of the three rights conflicts with nothing, whatever its share mode.
  if ((access & (kRead | kWrite | kDelete)) == 0) return false;
  for (const FileObject* e : node.opens) {
    if ((e->access & (kRead | kWrite | kDelete)) == 0) continue;
    // If the existing handle shares only reading (1) and the new one wants read and write (3), 3 &
    // ~1 leaves 2, a conflict.
    if ((access & ~e->share & (kRead | kWrite | kDelete)) != 0) return true;
    if ((e->access & ~share & (kRead | kWrite | kDelete)) != 0) return true;
  }
  return false;
}

std::string CurrentDirectory() {
  std::string buf(256, '\0');
  for (;;) {
    if (getcwd(buf.data(), buf.size())) {
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    // ERANGE means the buffer was too small, so it doubles from 256 up to a limit of about 1 MiB.
    // Any other failure falls back to the root.
    if (errno != ERANGE || buf.size() > (1u << 20)) return "/";
    buf.resize(buf.size() * 2);
  }
}

// Lexical absolute form of a path ('/' separators).
template <class Str>
Str Normalize(const Str& path, const Str& cwd) {
  using Ch = typename Str::value_type;
  // Works on text alone and never looks at the disk, so ".." removes the preceding name even if
  // that is a symbolic link. With cwd "/home", "x/../y/" becomes "/home/y/".
  Str full = path;
  if (full.empty() || full[0] != Ch('/')) full = cwd + Str(1, Ch('/')) + full;
  std::vector<Str> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find(Ch('/'), i);
    if (j == Str::npos) j = full.size();
    Str part = full.substr(i, j - i);
    if (part.empty() || part == Str(1, Ch('.'))) {
    } else if (part == Str(2, Ch('.'))) {
      // A ".." at the root has nothing to remove and is dropped: "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  Str out;
  for (const Str& p : parts) out += Str(1, Ch('/')) + p;
  if (out.empty()) return Str(1, Ch('/'));
  // The trailing slash is kept because GetFullPathNameW reads it as "no file part".
  if (!path.empty() && path.back() == Ch('/')) out += Ch('/');
  return out;
}

bool ParentIsDirectory(const std::string& path) {
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  // "a" has the parent ".", "/a" has "/", and "/a/b" has "/a".
  size_t slash = parent.rfind('/');
  if (slash == std::string::npos) parent.assign(1, '.');
  else parent.resize(slash == 0 ? 1 : slash);
  struct stat st {};
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

DWORD OpenError(int err, const std::string& path) {
  // open reports ENOENT both for a missing file and for a missing folder on the way; looking at
  // the parent tells the two Win32 errors apart.
  if (err == ENOENT) return ParentIsDirectory(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  return ErrorFromErrno(err);
}

// Looks at path when it is given, otherwise at fd. On false, out is untouched and the callers use
// the modification time they already have.
bool CreationTime(int fd, const char* path, FILETIME& out) {
  struct statx sx {};
  int rc = path ? statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_MTIME, &sx)
                : statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &sx);
  if (rc != 0) return false;
  // Not every file system records a birth time; the mask says whether this one did.
  const statx_timestamp& t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime;
  // FILETIME counts units of 100 ns, so 1 s and 500 ns add 10,000,005 units to the epoch offset.
  out = ToFileTime(static_cast<uint64_t>(kUnixEpochAsFileTime + t.tv_sec * 10000000LL + t.tv_nsec / 100));
  return true;
}

FILETIME FromTimespec(const timespec& ts) {
  return ToFileTime(static_cast<uint64_t>(kUnixEpochAsFileTime + ts.tv_sec * 10000000LL + ts.tv_nsec / 100));
}

// Reduces the requested rights to the three bits used for sharing. A request of 0 stays 0: the
// file opens, but ReadFile and WriteFile refuse the handle.
DWORD NormalizeAccess(DWORD desired) {
  DWORD a = 0;
  if (desired & (GENERIC_READ | GENERIC_ALL)) a |= kRead;
  if (desired & (GENERIC_WRITE | GENERIC_ALL)) a |= kWrite;
  if (desired & (DELETE | GENERIC_ALL)) a |= kDelete;
  return a;
}

// The returned shared_ptr keeps the object and its descriptor alive for the whole call, even if
// another thread closes the handle meanwhile.
std::shared_ptr<FileObject> File(HANDLE h) { return Lookup<FileObject>(h, Kind::File); }

// ---- Directory searches ----------------------------------------------------------------------

struct FindEntry {
  std::wstring name;
  struct stat st;
  FILETIME creation;
};

// A snapshot of all matches, taken by FindFirstFileW. FindNextFileW only walks it, so later
// changes in the folder do not show.
class FindObject final : public Object {
 public:
  FindObject() : Object(Kind::Find) {}
  std::vector<FindEntry> entries;
  size_t next = 0;
};

bool HasWildcards(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The pattern p must cover the whole name s. '?' takes exactly one character, and '*' any number,
// including none.
bool Match(const wchar_t* p, const wchar_t* s) {
  // Iterative wildcard match with backtracking to the last '*'.
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*s) {
    if (*p == L'*') {
      star = p++;
      resume = s;
    } else if (*p == L'?' || (*p && AsciiLower(*p) == AsciiLower(*s))) {
      ++p, ++s;
    } else if (star) {
      // Let the last '*' swallow one more character and retry. For "*ab" on "aab", 'b' fails
      // against the second 'a', so the star takes the first 'a' and "ab" then matches. Earlier
      // stars need no second try.
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == L'*') ++p;
  return *p == 0;
}

void Fill(const FindEntry& e, WIN32_FIND_DATAW* data) {
  *data = WIN32_FIND_DATAW{};
  DWORD attrs = 0;
  if (S_ISDIR(e.st.st_mode)) attrs |= FILE_ATTRIBUTE_DIRECTORY;
  else attrs |= FILE_ATTRIBUTE_ARCHIVE;
  // Read-only means that nobody, neither owner, group nor others, has a write bit.
  if ((e.st.st_mode & 0222) == 0) attrs |= FILE_ATTRIBUTE_READONLY;
  data->dwFileAttributes = attrs;
  data->ftCreationTime = e.creation;
  data->ftLastAccessTime = FromTimespec(e.st.st_atim);
  data->ftLastWriteTime = FromTimespec(e.st.st_mtim);
  uint64_t size = S_ISDIR(e.st.st_mode) ? 0 : static_cast<uint64_t>(e.st.st_size);
  // A size of 0x100000005 is split into high 1 and low 5.
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  // Cannot cut the name short, since MakeEntry refuses names of MAX_PATH characters or more.
  lstrcpynW(data->cFileName, e.name.c_str(), MAX_PATH);
}

// On failure errno holds the cause, which FindFirstFileW turns into the last error. stat follows
// links, so a dangling link fails here.
bool MakeEntry(const std::string& full, const std::wstring& name, FindEntry& e) {
  if (name.size() >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (stat(full.c_str(), &e.st) != 0) return false;
  e.name = name;
  if (!CreationTime(-1, full.c_str(), e.creation)) e.creation = FromTimespec(e.st.st_mtim);
  return true;
}

}  // namespace

}  // namespace pl::kernel

using namespace pl::kernel;

// The order matters: check the arguments, open, check the file type, apply the sharing rules and
// register, and only then truncate. An open refused for sharing thus leaves the existing contents
// alone, which is why O_TRUNC is not used.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  auto fail = [](DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  };
  if (!fileName || !*fileName) return fail(ERROR_PATH_NOT_FOUND);
  if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) return fail(ERROR_INVALID_PARAMETER);
  if ((shareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) != 0) return fail(ERROR_INVALID_PARAMETER);
  if (flagsAndAttributes & FILE_FLAG_OVERLAPPED) return fail(ERROR_NOT_SUPPORTED);
  if (creationDisposition == TRUNCATE_EXISTING && !(desiredAccess & (GENERIC_WRITE | GENERIC_ALL)))
    return fail(ERROR_INVALID_PARAMETER);

  std::string path;
  if (!ToUtf8(fileName, path) || path.find('\0') != std::string::npos) return fail(ERROR_INVALID_NAME);
  // Made absolute now because deletePath is used at close time, when the current directory may
  // have changed.
  path = Normalize(path, CurrentDirectory());

  const bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  const bool temporary = deleteOnClose || (flagsAndAttributes & FILE_ATTRIBUTE_TEMPORARY) != 0;
  DWORD access = NormalizeAccess(desiredAccess);
  // Delete-on-close counts as delete access, so it conflicts with handles that do not share
  // deletion.
  if (deleteOnClose) access |= kDelete;

  const bool truncates = creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING;
  // Truncation needs a writable descriptor even if the caller did not ask to write. access stays
  // without kWrite, so WriteFile still refuses.
  const bool needWrite = (access & kWrite) || truncates;
  // O_NONBLOCK keeps the open from hanging on a FIFO before the type check below can refuse it.
  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= needWrite ? ((access & kRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  // If the last part of the path is a symbolic link, the open fails instead of reaching its
  // target.
  if (temporary || (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT)) flags |= O_NOFOLLOW;
  if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  mode_t mode = temporary ? 0600 : 0666;
  // 0666 becomes 0444 and 0600 becomes 0400. The mode applies only to a file created here and does
  // not limit the descriptor that creates it.
  if (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) mode &= 0444;

  int fd = -1;
  bool existed = false;
  switch (creationDisposition) {
    case CREATE_NEW:
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS:
      // Opening and creating are separate steps because a plain O_CREAT does not tell whether the
      // file was there. If another process creates it between the steps, EEXIST leads to a new
      // round; if it vanishes again, ENOENT does the same. The limit keeps this from going on
      // forever.
      for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        fd = open(path.c_str(), flags);
        if (fd >= 0) {
          existed = true;
        } else if (errno == ENOENT) {
          fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
          if (fd < 0 && errno != EEXIST) break;
        } else {
          break;
        }
      }
      break;
    default:  // OPEN_EXISTING, TRUNCATE_EXISTING
      fd = open(path.c_str(), flags);
      existed = fd >= 0;
      break;
  }
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST) return fail(ERROR_FILE_EXISTS);
    return fail(OpenError(err, path));
  }
  const bool created = !existed;

  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return fail(ErrorFromErrno(err));
  }
  // Folders need FILE_FLAG_BACKUP_SEMANTICS. Of the rest only regular files pass, so FIFOs,
  // sockets and devices are refused.
  if (S_ISDIR(st.st_mode) ? !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) : !S_ISREG(st.st_mode)) {
    close(fd);
    return fail(ERROR_ACCESS_DENIED);
  }
  // Later reads and writes expect a blocking descriptor.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  file->access = access;
  file->share = shareMode;
  file->deleteOnClose = deleteOnClose;
  file->writableFd = needWrite;
  file->path = path;
  {
    // Lookup, sharing check and registration happen under one lock; otherwise two exclusive opens
    // could both pass the check before either is listed.
    std::lock_guard<std::mutex> lock(FilesMutex());
    auto& nodes = Nodes();
    auto it = nodes.find({st.st_dev, st.st_ino});
    FileNode* node = it == nodes.end() ? nullptr : it->second;
    if (node && node->deletePending) {
      // Clear the field before closing, or the destructor would close the same number again, by
      // then perhaps another file's descriptor.
      file->fd = -1;
      close(fd);
      return fail(ERROR_ACCESS_DENIED);
    }
    if (node && ShareConflict(*node, access, shareMode)) {
      file->fd = -1;
      close(fd);
      return fail(ERROR_SHARING_VIOLATION);
    }
    if (!node) {
      node = new FileNode;
      node->dev = st.st_dev;
      node->ino = st.st_ino;
      nodes[{st.st_dev, st.st_ino}] = node;
    }
    node->opens.push_back(file.get());
    file->node = node;
    if (deleteOnClose && !node->deleteOnClose) {
      node->deleteOnClose = true;
      node->deletePath = path;
    }
  }
  // From here on the object owns the descriptor and its place in the node.
  if (existed && truncates && ftruncate(fd, 0) != 0) {
    // Read errno before the reset, because the destructor makes system calls that can change it.
    DWORD error = ErrorFromErrno(errno);
    file.reset();
    return fail(error);
  }
  if (flagsAndAttributes & FILE_FLAG_RANDOM_ACCESS) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  HANDLE h = AddHandle(file);
  // When no handle was made, the local shared_ptr is the one that cleans up the file on return.
  if (h == INVALID_HANDLE_VALUE) return h;
  // The last error is set on success too: it is how a caller of CREATE_ALWAYS or OPEN_ALWAYS
  // learns that the file already existed.
  SetLastError(!created && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return h;
}

// Reads from the descriptor's current position and repeats short reads until the buffer is full or
// the file ends.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  auto f = File(handle);
  if (!f) return FALSE;
  if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
  if (!(f->access & kRead)) return Fail(ERROR_ACCESS_DENIED);
  if (bytesToRead == 0) return TRUE;
  if (!buffer) return Fail(ERROR_NOACCESS);
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0) return FailErrno();
  // The whole requested range is tested, including any part beyond the end of the file.
  if (LockedByOther(*f, static_cast<uint64_t>(pos), bytesToRead)) return Fail(ERROR_LOCK_VIOLATION);
  auto* p = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < bytesToRead) {
    ssize_t n = read(f->fd, p + done, bytesToRead - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      // Bytes read before the error are reported along with the failure; the position has already
      // moved past them.
      if (bytesRead) *bytesRead = done;
      SetLastError(err == EIO ? ERROR_READ_FAULT : (err == EISDIR ? ERROR_INVALID_FUNCTION : ErrorFromErrno(err)));
      return FALSE;
    }
    // End of file is a success with a smaller count, 0 if the position was already there.
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  auto f = File(handle);
  if (!f) return FALSE;
  if (overlapped) return Fail(ERROR_INVALID_PARAMETER);
  if (!(f->access & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  if (bytesToWrite == 0) return TRUE;
  if (!buffer) return Fail(ERROR_NOACCESS);
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0) return FailErrno();
  if (LockedByOther(*f, static_cast<uint64_t>(pos), bytesToWrite)) return Fail(ERROR_LOCK_VIOLATION);
  const auto* p = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < bytesToWrite) {
    ssize_t n = write(f->fd, p + done, bytesToWrite - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      if (bytesWritten) *bytesWritten = done;
      SetLastError(err == EIO ? ERROR_WRITE_FAULT : ErrorFromErrno(err));
      return FALSE;
    }
    // A write that makes no progress would otherwise repeat forever.
    if (n == 0) {
      if (bytesWritten) *bytesWritten = done;
      return Fail(ERROR_DISK_FULL);
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return TRUE;
}

// Works out the target itself, so an overflow or a negative result is caught before anything moves
// and the old position stays. In a 100-byte file, FILE_END with -30 gives 70, and with -101
// ERROR_NEGATIVE_SEEK.
BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod) {
  auto f = File(handle);
  if (!f) return FALSE;
  int64_t base;
  switch (moveMethod) {
    case FILE_BEGIN: base = 0; break;
    case FILE_CURRENT: base = lseek(f->fd, 0, SEEK_CUR); break;
    case FILE_END: {
      struct stat st {};
      if (fstat(f->fd, &st) != 0) return FailErrno();
      base = st.st_size;
      break;
    }
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  // Only a failed lseek for FILE_CURRENT makes base negative, and errno still holds its cause.
  if (base < 0) return FailErrno();
  int64_t target;
  if (__builtin_add_overflow(base, distance.QuadPart, &target)) return Fail(ERROR_INVALID_PARAMETER);
  if (target < 0) return Fail(ERROR_NEGATIVE_SEEK);
  if (lseek(f->fd, static_cast<off_t>(target), SEEK_SET) < 0) return FailErrno();
  if (newPosition) newPosition->QuadPart = target;
  return TRUE;
}

// Cuts or extends the file to the current position, so callers move there first. Added space reads
// as zeros.
BOOL SetEndOfFile(HANDLE handle) {
  auto f = File(handle);
  if (!f) return FALSE;
  if (!(f->access & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0) return FailErrno();
  if (ftruncate(f->fd, pos) != 0) return FailErrno();
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto f = File(handle);
  if (!f) return FALSE;
  if (!(f->access & kWrite)) return Fail(ERROR_ACCESS_DENIED);
  // fsync gives EINVAL for a descriptor that does not support syncing; that counts as done.
  if (fsync(f->fd) != 0 && errno != EINVAL) return FailErrno();
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  auto f = File(handle);
  if (!f) return FALSE;
  if (!size) return Fail(ERROR_NOACCESS);
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return FailErrno();
  size->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  return TRUE;
}

BOOL GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  auto f = File(handle);
  if (!f) return FALSE;
  struct stat st {};
  if (fstat(f->fd, &st) != 0) return FailErrno();
  if (creation && !CreationTime(f->fd, nullptr, *creation)) *creation = FromTimespec(st.st_mtim);
  if (lastAccess) *lastAccess = FromTimespec(st.st_atim);
  if (lastWrite) *lastWrite = FromTimespec(st.st_mtim);
  return TRUE;
}

namespace {

// The record lock other processes see; false only when another process holds the range.
bool SetProcessLock(const FileObject& f, uint64_t offset, uint64_t length, bool lock) {
  // struct flock holds signed offsets and cannot express a start this high. Such a range is kept
  // only in the node's list, which covers this process.
  if (length == 0 || offset > static_cast<uint64_t>(INT64_MAX)) return true;
  struct flock fl {};
  // The system refuses a write lock on a descriptor that is not open for writing, so such a handle
  // takes a read lock.
  fl.l_type = static_cast<short>(!lock ? F_UNLCK : (f.writableFd ? F_WRLCK : F_RDLCK));
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  // A range that reaches beyond the largest offset is locked to the end (length 0).
  fl.l_len = length > static_cast<uint64_t>(INT64_MAX) - offset ? 0 : static_cast<off_t>(length);
  // An OFD lock belongs to this open file, not to the process, so closing another handle on the
  // same file does not drop it.
  if (fcntl(f.fd, F_OFD_SETLK, &fl) == 0) return true;
  // Other errors, such as a file system without locks, count as granted, and the node's list still
  // applies.
  return !(errno == EAGAIN || errno == EACCES);
}

}  // namespace

// Overlap with any existing range fails, even one held by this same handle, unlike the check for
// reads and writes. FilesMutex stays held throughout, so the list and the system lock change
// together.
BOOL LockFile(HANDLE handle, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh) {
  auto f = File(handle);
  if (!f) return FALSE;
  uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  uint64_t length = (static_cast<uint64_t>(bytesHigh) << 32) | bytesLow;
  std::lock_guard<std::mutex> lock(FilesMutex());
  for (const RangeLock& l : f->node->locks)
    if (Overlaps(offset, length, l.offset, l.length)) return Fail(ERROR_LOCK_VIOLATION);
  // Ask the system first, so that a refusal leaves no entry in the list.
  if (!SetProcessLock(*f, offset, length, true)) return Fail(ERROR_LOCK_VIOLATION);
  f->node->locks.push_back(RangeLock{f.get(), offset, length});
  return TRUE;
}

BOOL UnlockFile(HANDLE handle, DWORD offsetLow, DWORD offsetHigh, DWORD bytesLow, DWORD bytesHigh) {
  auto f = File(handle);
  if (!f) return FALSE;
  uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  uint64_t length = (static_cast<uint64_t>(bytesHigh) << 32) | bytesLow;
  std::lock_guard<std::mutex> lock(FilesMutex());
  auto& locks = f->node->locks;
  auto it = std::find_if(locks.begin(), locks.end(), [&](const RangeLock& l) {
    // Offset and length must match a locked range exactly; part of a range cannot be released.
    return l.owner == f.get() && l.offset == offset && l.length == length;
  });
  if (it == locks.end()) return Fail(ERROR_NOT_LOCKED);
  locks.erase(it);
  SetProcessLock(*f, offset, length, false);
  return TRUE;
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  const char* env = std::getenv("TMPDIR");
  // A relative or unset TMPDIR is ignored.
  std::string dir = env && env[0] == '/' ? env : "/tmp";
  if (dir.back() != '/') dir += '/';
  return CopyOut(FromUtf8(dir), buffer, bufferLength);
}

// With a nonzero unique this only builds a name, without creating or checking a file. With zero it
// creates an empty file under a random name.
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefix, UINT unique, LPWSTR tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring dir = pathName;
  if (dir.empty()) dir = L".";
  if (dir.back() != L'/') dir += L'/';
  std::wstring pre;
  for (int i = 0; prefix && i < 3 && prefix[i]; ++i) pre += prefix[i];

  auto hex = [](uint64_t v, int digits) {
    std::wstring s(static_cast<size_t>(digits), L'0');
    // Fills from the right, so the width is fixed: 0x2A with 4 digits gives "002A".
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<size_t>(i)] = L"0123456789ABCDEF"[v & 0xF];
    return s;
  };
  auto deliver = [&](const std::wstring& name) {
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return false;
    }
    lstrcpynW(tempFileName, name.c_str(), MAX_PATH);
    return true;
  };

  if (unique != 0) {
    // Only the low 16 bits enter the name: 0x12345 gives "2345", while the return value is the
    // full number.
    if (!deliver(dir + pre + hex(unique & 0xFFFF, 4) + L".TMP")) return 0;
    return unique;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint64_t r = 0;
    if (getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::wstring name = dir + pre + hex(r, 16) + L".TMP";
    // Checked before the file is created, so deliver cannot fail afterwards and leave a file the
    // caller knows nothing of.
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    std::string bytes;
    if (!ToUtf8(name, bytes) || bytes.find('\0') != std::string::npos) {
      SetLastError(ERROR_INVALID_NAME);
      return 0;
    }
    // O_EXCL makes the test for an existing name and the creation one step. On a collision the
    // loop draws another random name.
    int fd = open(bytes.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_DIRECTORY : ErrorFromErrno(errno));
      return 0;
    }
    close(fd);
    deliver(name);
    UINT number = static_cast<UINT>(r);
    // 0 would mean failure. The number is only the low half of the 64 random bits, so the name
    // cannot be rebuilt from it.
    return number != 0 ? number : 1;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::wstring full = Normalize(std::wstring(fileName), FromUtf8(CurrentDirectory()));
  DWORD n = CopyOut(full, buffer, bufferLength);
  // filePart is set only when the result fitted. In "/tmp/a.txt" the last slash is at 4, so it
  // points to index 5.
  if (buffer && n < bufferLength && filePart && full.back() != L'/') *filePart = buffer + full.rfind(L'/') + 1;
  return n;
}

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  auto fail = [](DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  };
  if (!fileName || !findData) return fail(ERROR_INVALID_PARAMETER);
  std::string path;
  if (!ToUtf8(fileName, path) || path.find('\0') != std::string::npos) return fail(ERROR_INVALID_NAME);
  if (path.empty() || path.back() == '/') return fail(ERROR_FILE_NOT_FOUND);
  size_t slash = path.rfind('/');
  // Wildcards count only in the last part: "a*" searches ".", "/a*" searches "/", and "d/a*"
  // searches "d".
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);

  auto find = std::make_shared<FindObject>();
  if (!HasWildcards(pattern)) {
    FindEntry e;
    if (!MakeEntry(path, FromUtf8(pattern), e)) return fail(OpenError(errno ? errno : ENOENT, path));
    find->entries.push_back(std::move(e));
  } else {
    DIR* d = opendir(dir.c_str());
    if (!d) return fail(ERROR_PATH_NOT_FOUND);
    // By platform convention "*.*" means every name, even one without a dot, which Match alone
    // would reject.
    std::wstring wpattern = FromUtf8(pattern == "*.*" ? std::string("*") : pattern);
    while (dirent* de = readdir(d)) {
      std::wstring name = FromUtf8(de->d_name);
      if (!Match(wpattern.c_str(), name.c_str())) continue;
      FindEntry e;
      // An entry that cannot be examined, for instance because it has just been removed, is left
      // out without failing the search.
      if (MakeEntry(dir + "/" + de->d_name, name, e)) find->entries.push_back(std::move(e));
    }
    closedir(d);
    std::sort(find->entries.begin(), find->entries.end(), [](const FindEntry& a, const FindEntry& b) {
      // readdir gives no fixed order, so the names are sorted, with "." and ".." in front.
      auto rank = [](const std::wstring& n) { return n == L"." ? 0 : (n == L".." ? 1 : 2); };
      if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
      return a.name < b.name;
    });
    if (find->entries.empty()) return fail(ERROR_FILE_NOT_FOUND);
  }
  Fill(find->entries[0], findData);
  // Entry 0 has just been delivered, so FindNextFileW starts with the second.
  find->next = 1;
  HANDLE h = AddHandle(find);
  if (h != INVALID_HANDLE_VALUE) SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW findData) {
  auto find = Lookup<FindObject>(handle, Kind::Find);
  if (!find) return FALSE;
  if (!findData) return Fail(ERROR_NOACCESS);
  // This error is how a caller tells the end of the list from a failure. The index stays put, so
  // further calls give the same answer.
  if (find->next >= find->entries.size()) return Fail(ERROR_NO_MORE_FILES);
  Fill(find->entries[find->next++], findData);
  return TRUE;
}

BOOL FindClose(HANDLE handle) { return RemoveHandle(handle, Kind::Find) ? TRUE : FALSE; }

// Removes a file by name. Folders are refused (ERROR_ACCESS_DENIED), as on the real platform.
BOOL DeleteFileW(LPCWSTR fileName) {
  if (!fileName || !*fileName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path;
  if (!ToUtf8(fileName, path)) return Fail(ERROR_INVALID_NAME);
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder is not refused, and unlink removes the
  // link and not its target.
  if (lstat(path.c_str(), &st) != 0) return FailErrno();
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(path.c_str()) != 0) return FailErrno();
  return TRUE;
}
