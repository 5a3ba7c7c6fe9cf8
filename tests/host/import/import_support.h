#pragma once
// Writing small WFDB records and CSV tables into the test's temporary folder.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "import/source.h"
#include "support/test_env.h"

namespace importtest {

inline std::filesystem::path Dir() { return testenv::TempDir(); }

// The real recordings: testenv::DataDir(), else the folder the build was configured with; ""
// when neither is there.
inline std::string DataDir() {
  std::string d = testenv::DataDir();
#ifdef IMPORT_TEST_DATA_DIR
  struct stat st {};
  if (d.empty() && stat(IMPORT_TEST_DATA_DIR, &st) == 0 && S_ISDIR(st.st_mode)) d = IMPORT_TEST_DATA_DIR;
#endif
  return d;
}

inline std::filesystem::path Write(const std::string& name, const std::string& bytes) {
  std::filesystem::path p = Dir() / name;
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

// Packs an interleaved stream of raw values in a storage format (8: the values themselves are
// the stored differences).
inline std::string Encode(int format, const std::vector<std::int32_t>& v) {
  std::string b;
  auto put = [&](std::uint32_t x) { b.push_back(static_cast<char>(x & 0xFF)); };
  switch (format) {
    case 8:
    case 80:
      for (auto x : v) put(format == 80 ? static_cast<std::uint32_t>(x + 128) : static_cast<std::uint32_t>(x));
      break;
    case 16:
    case 160:
      for (auto x : v) {
        auto u = static_cast<std::uint32_t>(format == 160 ? x + 32768 : x);
        put(u), put(u >> 8);
      }
      break;
    case 61:
      for (auto x : v) {
        auto u = static_cast<std::uint32_t>(x);
        put(u >> 8), put(u);
      }
      break;
    case 24:
      for (auto x : v) {
        auto u = static_cast<std::uint32_t>(x);
        put(u), put(u >> 8), put(u >> 16);
      }
      break;
    case 32:
      for (auto x : v) {
        auto u = static_cast<std::uint32_t>(x);
        put(u), put(u >> 8), put(u >> 16), put(u >> 24);
      }
      break;
    case 212:
      for (std::size_t i = 0; i < v.size(); i += 2) {
        auto a = static_cast<std::uint32_t>(v[i]) & 0xFFF;
        auto c = i + 1 < v.size() ? static_cast<std::uint32_t>(v[i + 1]) & 0xFFF : 0;
        put(a);
        put(((a >> 8) & 0x0F) | ((c >> 4) & 0xF0));
        if (i + 1 < v.size()) put(c);
      }
      break;
  }
  return b;
}

// Files in memory that count what an import reads of them: each name's whole-file reads
// (headers), the files opened for samples and the bytes read from those.
class CountingSource final : public quellmar::import::FileSource {
 public:
  void Add(std::string name, std::string bytes) { files_.Add(std::move(name), std::move(bytes)); }
  std::string Label(const std::string& name) const override { return name; }
  std::string ReadText(const std::string& name, std::size_t max_bytes) override {
    ++texts[name];
    return files_.ReadText(name, max_bytes);
  }
  std::unique_ptr<quellmar::import::DataFile> Open(const std::string& name) override {
    ++opened;
    return std::make_unique<Counted>(files_.Open(name), bytes_read);
  }

  std::map<std::string, int> texts;
  int opened = 0;
  std::atomic<std::uint64_t> bytes_read{0};

 private:
  class Counted final : public quellmar::import::DataFile {
   public:
    Counted(std::unique_ptr<quellmar::import::DataFile> f, std::atomic<std::uint64_t>& n) : f_(std::move(f)), n_(n) {}
    std::uint64_t Size() const override { return f_->Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
      std::size_t got = f_->ReadAt(offset, buffer, n);
      n_ += got;
      return got;
    }

   private:
    std::unique_ptr<quellmar::import::DataFile> f_;
    std::atomic<std::uint64_t>& n_;
  };
  quellmar::import::MemorySource files_;
};

}  // namespace importtest

// Skips the current test with a clear message when the real recordings are not there.
#define REQUIRE_IMPORT_RECORDINGS()                                              \
  do {                                                                           \
    if (importtest::DataDir().empty())                                           \
      GTEST_SKIP() << "real recordings folder (../shared/data) is absent";       \
  } while (0)
