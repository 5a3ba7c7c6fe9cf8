// Writes arbitrary bytes to a file and opens it as a document file. What must always hold: the
// reader either throws FileError with a message, or gives an image that passes Validate and
// that the writer saves and the reader reads back the same.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/memory_folder.h"
#include <sqlite3.h>

#include "docfile/format.h"

using namespace quellmar::docfile;

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Folder {
  std::string dir;
  Folder() {
    std::string tmpl = fuzzfiles::FolderBase() + "/docfile-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data())) __builtin_trap();
    dir = tmpl;
  }
  ~Folder() {
    for (const char* name : {"/input", "/input-journal", "/input-wal", "/input-shm", "/again", "/again-journal"})
      ::unlink((dir + name).c_str());
    ::rmdir(dir.c_str());
  }
  // Leaves nothing of an earlier input beside the file.
  void Clear() {
    for (const char* name : {"/input-journal", "/input-wal", "/input-shm", "/again", "/again-journal"})
      ::unlink((dir + name).c_str());
  }
};

bool SameSamples(const SampleData& a, const SampleData& b) {
  const auto &x = a.get(), &y = b.get();
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * 4) == 0);
}

bool Same(const DocumentImage& a, const DocumentImage& b) {
  if (a.title != b.title || a.notes != b.notes || a.channels.size() != b.channels.size() ||
      a.records.size() != b.records.size() || a.comments.size() != b.comments.size() ||
      a.streams.size() != b.streams.size() || !(a.selection_start == b.selection_start) ||
      !(a.selection_end == b.selection_end) || a.selected_channels.size() != b.selected_channels.size())
    return false;
  for (size_t i = 0; i < a.channels.size(); ++i)
    if (a.channels[i].title != b.channels[i].title || a.channels[i].sources != b.channels[i].sources) return false;
  for (size_t i = 0; i < a.records.size(); ++i) {
    if (a.records[i].Length() != b.records[i].Length()) return false;
    size_t n = std::max(a.records[i].channels.size(), b.records[i].channels.size());
    for (size_t c = 0; c < n; ++c) {
      SampleData none;
      const SampleData& x = c < a.records[i].channels.size() ? a.records[i].channels[c] : none;
      const SampleData& y = c < b.records[i].channels.size() ? b.records[i].channels[c] : none;
      if (!SameSamples(x, y)) return false;
    }
  }
  for (size_t i = 0; i < a.comments.size(); ++i)
    if (a.comments[i].text != b.comments[i].text || !(a.comments[i].position == b.comments[i].position)) return false;
  for (size_t i = 0; i < a.streams.size(); ++i)
    if (a.streams[i].key != b.streams[i].key || a.streams[i].bytes != b.streams[i].bytes) return false;
  return true;
}

}  // namespace

// SQLite's memory set up once for the process, before its first connection: pages from one
// buffer made here, no per-connection lookaside buffer, no memory statistics. Each connection's
// own allocations (three connections per input) otherwise cost more than most inputs' reading;
// what is read and checked is the same.
static bool QuickAllocator() {
  int header = 0;
  sqlite3_config(SQLITE_CONFIG_PCACHE_HDRSZ, &header);
  constexpr int kPages = 256, kPageSize = 4096;
  const int slot = kPageSize + header;
  static std::vector<unsigned char> pages(static_cast<size_t>(slot) * kPages);
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, pages.data(), slot, kPages);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
  return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool configured = QuickAllocator();
  (void)configured;
  static Folder folder;
  folder.Clear();
  const std::string path = folder.dir + "/input";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  DocumentImage image;
  try {
    image = ReadImage(path);
  } catch (const FileError& e) {
    Check(e.what()[0] != '\0');
    return 0;
  }
  Check(Validate(image).empty());
  // Whatever opens saves, and reads back the same.
  const std::string again = folder.dir + "/again";
  const std::vector<StreamImage> streams = image.streams;
  WriteImage(again, image, [&](DocumentImage& d) { d.streams = streams; });
  DocumentImage back = ReadImage(again);
  Check(Same(image, back));
  return 0;
}
