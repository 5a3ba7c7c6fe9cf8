/*
 * Remembers the temporary folder that the test main sets, and looks up the source, build and data
 * folders in the environment on each call, with compiled-in defaults.
 */
#include "support/test_env.h"

#include <sys/stat.h>

#include <cstdlib>

namespace testenv {

namespace {
std::string g_temp;
std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // A variable set to nothing counts as unset.
  return v && *v ? v : fallback;
}
}  // namespace

void SetTempDir(const std::string& dir) { g_temp = dir; }
const std::string& TempDir() { return g_temp; }
std::string SourceDir() { return Env("PRESSORA_SOURCE_DIR", PRESSORA_DEFAULT_SOURCE_DIR); }
std::string BinaryDir() { return Env("PRESSORA_BINARY_DIR", PRESSORA_DEFAULT_BINARY_DIR); }
std::string DataDir() {
  std::string d = Env("PRESSORA_DATA_DIR", PRESSORA_DEFAULT_DATA_DIR);
  struct stat st {};
  // A path that is not a folder counts as absent too.
  if (d.empty() || stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
  return d;
}

}  // namespace testenv
