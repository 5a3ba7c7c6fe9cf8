#pragma once
// Writing small WFDB records and CSV tables into the test's temporary folder.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace importtest

// Skips the current test with a clear message when the real recordings are not there.
#define REQUIRE_IMPORT_RECORDINGS()                                              \
  do {                                                                           \
    if (importtest::DataDir().empty())                                           \
      GTEST_SKIP() << "real recordings folder (../shared/data) is absent";       \
  } while (0)
