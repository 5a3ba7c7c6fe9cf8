#pragma once
// Helpers of the resource tests.
#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

#include "support/test_env.h"

namespace restest {

// The HMODULE of the test executable: its load base, as the resources are keyed.
inline HMODULE TestImage() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&TestImage), &info);
  return static_cast<HMODULE>(info.dli_fbase);
}

inline std::vector<uint8_t> Bytes(HMODULE module, HRSRC r) {
  const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, r)));
  return p ? std::vector<uint8_t>(p, p + SizeofResource(module, r)) : std::vector<uint8_t>{};
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string DataFile(const std::string& name) {
  return testenv::SourceDir() + "/tests/platform/resource/data/files/" + name;
}

// Restores the thread's user-interface language when a test ends.
struct ThreadLanguage {
  explicit ThreadLanguage(LANGID l) { SetThreadUILanguage(l); }
  ~ThreadLanguage() { SetThreadUILanguage(0); }
};

}  // namespace restest
