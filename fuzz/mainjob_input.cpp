// The main job's input step over arbitrary bytes, as the job takes its FILE and --signals: the
// file is a saved document or a recording to import (IsDocumentFile), and a recording is
// imported with the signals chosen as the job chooses them (SignalSelection). What must always
// hold: a document is told by its name or its first bytes; an import either fails with a
// message or gives records whose channels hold the same number of samples at a positive, finite
// interval, as many channels as were chosen. This is the part of the whole job's target
// (fuzz/mainjob_job) that reads what comes from outside, at the speed of a parser; documents
// are read by fuzz/docfile_load.
//
// Input: byte 0 picks the file's name (bit 0: a CSV table "input.csv" or a WFDB header
// "input.hea"; bit 1: "input.QMD" instead, a document by its name); the bytes up to the first
// newline are the --signals list (comma-separated, empty: every signal); the rest is the file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/memory_folder.h"
#include "mainjob/mainjob.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

struct Folder {
  std::string dir;
  Folder() {
    std::string tmpl = fuzzfiles::FolderBase() + "/mainjob-input-fuzz-XXXXXX";
    Check(mkdtemp(tmpl.data()) != nullptr);
    dir = tmpl;
  }
  ~Folder() {
    for (const char* name : {"/input.csv", "/input.hea", "/input.QMD"}) ::unlink((dir + name).c_str());
    ::rmdir(dir.c_str());
  }
};

const Folder& Files() {
  static const Folder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const uint8_t form = data[0];
  const char* rest = reinterpret_cast<const char*>(data) + 1;
  const size_t restSize = size - 1;
  const char* newline = static_cast<const char*>(std::memchr(rest, '\n', restSize));
  const std::string list(rest, newline ? static_cast<size_t>(newline - rest) : 0);
  const char* file = newline ? newline + 1 : rest;
  const size_t fileSize = restSize - static_cast<size_t>(file - rest);

  std::vector<std::wstring> signals;
  for (size_t start = 0; !list.empty();) {
    const size_t comma = list.find(',', start);
    std::wstring item;
    for (char c : list.substr(start, comma == std::string::npos ? std::string::npos : comma - start))
      item.push_back(static_cast<unsigned char>(c));
    signals.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }

  const bool byName = (form & 2) != 0;
  const std::string path = Files().dir + (byName ? "/input.QMD" : (form & 1) ? "/input.hea" : "/input.csv");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr);
  if (fileSize) std::fwrite(file, 1, fileSize, f);
  std::fclose(f);

  static constexpr char kMagic[] = "SQLite format 3";
  const bool sqlite = fileSize >= sizeof kMagic && std::memcmp(file, kMagic, sizeof kMagic) == 0;
  const bool document = quellmar::mainjob::IsDocumentFile(path);
  Check(document == (byName || sqlite));
  if (!document) {
    const quellmar::import::Selection selection = quellmar::mainjob::SignalSelection(signals);
    Check(selection.size() == signals.size());
    try {
      const quellmar::import::Recording rec = quellmar::import::ImportFile(path, selection);
      for (const auto& r : rec.records) {
        Check(r.sample_interval_s > 0 && std::isfinite(r.sample_interval_s));
        Check(!r.channels.empty());
        if (!selection.empty()) Check(r.channels.size() == selection.size());
        for (const auto& c : r.channels) Check(c.samples.size() == r.channels[0].samples.size());
      }
    } catch (const std::exception& e) {
      Check(e.what()[0] != '\0');
    }
  }
  ::unlink(path.c_str());
  return 0;
}
