// The whole main job over a tiny generated recording: the input shapes a CSV table of pressure
// samples (a pulse train moved and bent by the input's bytes, at a sampling rate the input
// picks) and the job's options; the job imports it, has the module analyse it, puts the
// calculated channels on it and writes its three files. What must always hold: the job
// succeeds with all three files complete (every comments.csv row has the header's fields,
// channels.csv covers every sample exactly once, no temporary file is left), or it fails with a
// message and leaves no file under a final name; and no sanitizer speaks.
//
// Input: byte 0 picks the sampling interval, byte 1 the options (pressure type, minimum peak
// height, the form of channels.csv), the rest are samples' offsets (one byte each).
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/memory_folder.h"
#include "host.h"
#include "mainjob/mainjob.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

quellmar::Host& StartedHost() {
  static quellmar::Host* host = [] {
    auto* h = new quellmar::Host();
    h->SetOutput([](const std::string&) {});
    Check(h->Start() == S_OK);
    Check(h->LoadModule(PRESSORA_MODULE));
    return h;
  }();
  return *host;
}

// The process's own folder for the input table and the job's output, removed when it ends (each
// corpus replay and fuzzing run would otherwise leave one behind).
struct TempFolder {
  fs::path dir;
  TempFolder() {
    std::string tmpl = fuzzfiles::FolderBase() + "/mainjob-fuzz-XXXXXX";
    Check(mkdtemp(tmpl.data()) != nullptr);
    dir = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const fs::path& Folder() {
  static const TempFolder folder;
  return folder.dir;
}

std::vector<std::string> Lines(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Fields of a CSV line (quoted fields may hold commas).
size_t FieldCount(const std::string& line) {
  size_t n = 1;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  static constexpr double kIntervals[] = {0.008, 0.004, 0.001, 0.002, 0.01, 0.0005, 0.02, 1e-4};
  const double dt = kIntervals[data[0] % 8];
  const uint8_t flags = data[1];

  // The recording: a pulse of about 1.2 beats per second, each sample moved by its byte.
  std::ostringstream csv;
  csv.imbue(std::locale::classic());
  csv.precision(9);
  csv << "Time (s),ABP (mmHg)\n";
  const size_t n = size - 2;
  const size_t repeat = n ? std::max<size_t>(1, 2000 / n) : 0;
  size_t k = 0;
  for (size_t r = 0; r < repeat; ++r)
    for (size_t i = 0; i < n; ++i, ++k) {
      const double t = static_cast<double>(k) * dt;
      const double phase = std::fmod(t * 1.2, 1.0);
      const double pulse = phase < 0.3 ? std::sin(phase / 0.3 * 3.14159265) : 0.0;
      const double v = 70.0 + 45.0 * pulse + (static_cast<int>(data[2 + i]) - 128) * 0.25;
      csv << t << ',' << v << '\n';
    }
  const fs::path input = Folder() / "input.csv";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out << csv.str();
  }
  const fs::path output = Folder() / "out";
  std::error_code ec;
  fs::remove_all(output, ec);

  quellmar::mainjob::Options o;
  o.input = input.string();
  o.output = output;
  o.pressure = (flags & 1) ? quellmar::mainjob::PressureType::Arterial : quellmar::mainjob::PressureType::Ventricular;
  if (flags & 2) o.minPeakHeight = static_cast<double>((flags >> 4) * 3);
  o.channelsCsv = (flags & 4) ? quellmar::mainjob::ChannelsCsvForm::kSamples : quellmar::mainjob::ChannelsCsvForm::kRuns;

  quellmar::Host& host = StartedHost();
  quellmar::mainjob::Result result;
  std::string error;
  const bool ok = quellmar::mainjob::Run(host, o, &result, &error);
  host.workspace().CloseAll();

  const char* finals[] = {"comments.csv", "channels.csv", "document.qmd"};
  if (!ok) {
    Check(!error.empty());
    for (const char* f : finals) Check(!fs::exists(output / f));
  } else {
    for (const char* f : finals) Check(fs::is_regular_file(output / f));
    for (auto& e : fs::directory_iterator(output))
      Check(e.path().filename().string().rfind(".quellmar-tmp-", 0) != 0);
    const auto comments = Lines(output / "comments.csv");
    Check(comments.size() == result.cycles + 1);
    for (auto& line : comments) Check(FieldCount(line) == FieldCount(comments[0]));
    const auto channels = Lines(output / "channels.csv");
    Check(!channels.empty());
    // Every sample of the record exactly once, in order.
    long next = 0;
    for (size_t i = 1; i < channels.size(); ++i) {
      Check(FieldCount(channels[i]) == FieldCount(channels[0]));
      long first = 0, last = 0;
      if (o.channelsCsv == quellmar::mainjob::ChannelsCsvForm::kRuns) {
        Check(std::sscanf(channels[i].c_str(), "%*d,%ld,%ld,", &first, &last) == 2);
      } else {
        Check(std::sscanf(channels[i].c_str(), "%*d,%ld,", &first) == 1);
        last = first;
      }
      Check(first == next && last >= first);
      next = last + 1;
    }
    Check(next == result.samples);
  }
  fs::remove_all(output, ec);
  return 0;
}
