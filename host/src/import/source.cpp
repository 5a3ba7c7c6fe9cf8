/*
 * Gives importers the bytes of a file, from disk or from memory, and turns failures into
 * ImportError with a label that names the file. Disk access goes through OpenRegular, which hands
 * over a descriptor and the size at opening, and then ReadFully, which gathers partial reads.
 * Whole-file reads hold the descriptor in a local Fd, while an opened DiskFile keeps it for as
 * long as the object lives. The in-memory source answers the same calls from its map, and its
 * opened files refer to the stored strings.
 */
#include "import/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "import/import.h"

namespace quellmar::import {

namespace {

std::string Compose(const std::string& file, std::size_t line, std::int64_t offset, const std::string& message) {
  std::string s = file;
  if (line > 0) {
    s += ':';
    s += std::to_string(line);
  }
  if (offset >= 0) {
    s += ": byte offset ";
    s += std::to_string(offset);
  }
  s += ": ";
  s += message;
  return s;
}

// An open file descriptor, closed on destruction.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable, since two owners would close the same descriptor twice.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens a regular file for reading and returns it with its size.
std::pair<int, std::uint64_t> OpenRegular(const std::filesystem::path& path, const std::string& label) {
  // Opened without waiting (a FIFO would block until a writer comes), checked to be a regular
  // file, and only then read as usual.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw ImportError(label, 0, -1, std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  // No Fd owns the descriptor yet, so it is closed by hand before the throw. On success the caller
  // becomes its owner.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw ImportError(label, 0, -1, "not a regular file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {fd, static_cast<std::uint64_t>(st.st_size)};
}

// Loops because pread may return fewer bytes than asked. It takes an explicit offset and leaves
// the descriptor's own position alone, so reads need no order. A result below n means the file
// ended.
std::size_t ReadFully(int fd, std::uint64_t offset, void* buffer, std::size_t n, const std::string& label) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      // A signal interrupted the call before anything was read; the same range is asked for again.
      if (errno == EINTR) continue;
      throw ImportError(label, 0, static_cast<std::int64_t>(offset + done),
                        std::string("read fault: ") + std::strerror(errno));
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

class DiskFile final : public DataFile {
 public:
  DiskFile(int fd, std::uint64_t size, std::string label) : fd_(fd), size_(size), label_(std::move(label)) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    return ReadFully(fd_.get(), offset, buffer, n, label_);
  }

 private:
  Fd fd_;
  // The size found at opening; it does not follow later changes of the file.
  std::uint64_t size_;
  std::string label_;
};

class MemoryFile final : public DataFile {
 public:
  explicit MemoryFile(const std::string& bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    // Also keeps the subtraction below from wrapping round. With 10 bytes stored, a read of 4 at
    // offset 8 returns 2.
    if (offset >= bytes_.size()) return 0;
    std::size_t k = std::min<std::uint64_t>(n, bytes_.size() - offset);
    std::memcpy(buffer, bytes_.data() + offset, k);
    return k;
  }

 private:
  // Borrowed, not copied: the string must outlive this object and stay unchanged while it is read.
  const std::string& bytes_;
};

}  // namespace

// The base class is initialised before the members, so Compose still sees `file` before it is
// moved into file_. detail_ keeps the bare message without file, line or offset.
ImportError::ImportError(std::string file, std::size_t line, std::int64_t byte_offset, const std::string& message)
    : std::runtime_error(Compose(file, line, byte_offset, message)),
      file_(std::move(file)),
      line_(line),
      byte_offset_(byte_offset),
      detail_(message) {}

ImportError::~ImportError() = default;

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    // Compared as unsigned, because a signed char would make the bytes of UTF-8 names negative and
    // so below 0x20.
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string ReadFileBytes(const std::filesystem::path& path, std::size_t max_bytes) {
  const std::string label = path.string();
  auto [fd, size] = OpenRegular(path, label);
  // Taken before the size check, so that the throw below closes the descriptor too.
  Fd guard(fd);
  if (size > max_bytes)
    throw ImportError(label, 0, -1,
                      "file is too large (" + std::to_string(size) + " bytes; at most " +
                          std::to_string(max_bytes) + ")");
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t got = ReadFully(fd, 0, bytes.data(), bytes.size(), label);
  // Cuts the zero filling if the file became shorter after its size was taken; bytes added since
  // then are not read.
  bytes.resize(got);
  return bytes;
}

std::string ReadFileHead(const std::filesystem::path& path, std::size_t max_bytes) {
  const std::string label = path.string();
  auto [fd, size] = OpenRegular(path, label);
  Fd guard(fd);
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, max_bytes)), '\0');
  bytes.resize(ReadFully(fd, 0, bytes.data(), bytes.size(), label));
  return bytes;
}

std::string FolderSource::Label(const std::string& name) const { return (folder_ / name).string(); }

std::string FolderSource::ReadText(const std::string& name, std::size_t max_bytes) {
  return ReadFileBytes(folder_ / name, max_bytes);
}

std::unique_ptr<DataFile> FolderSource::Open(const std::string& name) {
  std::string label = Label(name);
  auto [fd, size] = OpenRegular(folder_ / name, label);
  return std::make_unique<DiskFile>(fd, size, std::move(label));
}

std::string MemorySource::ReadText(const std::string& name, std::size_t max_bytes) {
  auto it = files_.find(name);
  if (it == files_.end()) throw ImportError(name, 0, -1, "cannot open: No such file or directory");
  if (it->second.size() > max_bytes) throw ImportError(name, 0, -1, "file is too large");
  return it->second;
}

std::unique_ptr<DataFile> MemorySource::Open(const std::string& name) {
  auto it = files_.find(name);
  if (it == files_.end()) throw ImportError(name, 0, -1, "cannot open: No such file or directory");
  // The file refers to the string inside the map. Adding other names leaves it in place, but
  // adding the same name again replaces its contents.
  return std::make_unique<MemoryFile>(it->second);
}

}  // namespace quellmar::import
