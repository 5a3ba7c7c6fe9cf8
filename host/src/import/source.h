#pragma once
// Where an import reads its files from: a folder on disk, or (tests and fuzz targets) a set of
// named byte strings in memory. Names are plain file names; CheckPlainName refuses anything
// that could leave the folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "quellmar/export.h"

namespace quellmar::import {

// A file opened for reading samples.
class QMAPI DataFile {
 public:
  virtual ~DataFile() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to n bytes at offset; returns how many it read (fewer only at the end of the file).
  // Throws ImportError on a read fault.
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
};

class QMAPI FileSource {
 public:
  virtual ~FileSource() = default;
  // How a file is named in messages.
  virtual std::string Label(const std::string& name) const = 0;
  // The whole file as bytes; ImportError when it is missing, not a regular file or larger
  // than max_bytes.
  virtual std::string ReadText(const std::string& name, std::size_t max_bytes) = 0;
  virtual std::unique_ptr<DataFile> Open(const std::string& name) = 0;
};

// Files of one folder on disk.
class QMAPI FolderSource final : public FileSource {
 public:
  explicit FolderSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
  std::string Label(const std::string& name) const override;
  std::string ReadText(const std::string& name, std::size_t max_bytes) override;
  std::unique_ptr<DataFile> Open(const std::string& name) override;

 private:
  std::filesystem::path folder_;
};

// Named byte strings.
class QMAPI MemorySource final : public FileSource {
 public:
  void Add(std::string name, std::string bytes) { files_[std::move(name)] = std::move(bytes); }
  std::string Label(const std::string& name) const override { return name; }
  std::string ReadText(const std::string& name, std::size_t max_bytes) override;
  std::unique_ptr<DataFile> Open(const std::string& name) override;

 private:
  std::map<std::string, std::string> files_;
};

// True when `name` is a plain file name: not empty, not "." or "..", no '/', '\\', ':' or
// control characters.
QMAPI bool IsPlainName(std::string_view name);

// Reads a whole file from disk (regular files only), at most max_bytes.
std::string ReadFileBytes(const std::filesystem::path& path, std::size_t max_bytes);
// Reads the first (up to) max_bytes of a file from disk (regular files only).
std::string ReadFileHead(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace quellmar::import
