#pragma once
// A day's WFDB record for the benchmarks: one signal of a real recording repeated end to end for
// 24 hours, written as a format-16 record (a .hea header and a .dat file) with the source's gain
// and baseline, so that every imported sample is the source's value exactly.
//
//   MakeDayRecord(data / "arterial/03700181", "ABP", folder, "abp_day_125")   24 h at 125 Hz
//   MakeDayRecord(data / "ventricular/prime_lv", "AoP", folder, "aop_day_1k") 24 h at 1 kHz
//
// The record is made once: an existing header of the right length is kept.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/wfdb_header.h"

namespace pressora_bench {

inline constexpr double kDaySeconds = 24 * 3600.0;

inline std::filesystem::path MakeDayRecord(const std::filesystem::path& source, const std::string& signal,
                                           const std::filesystem::path& folder, const std::string& name) {
  namespace fs = std::filesystem;
  namespace imp = quellmar::import;
  std::ifstream headerIn(fs::path(source.string() + ".hea"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(headerIn)), std::istreambuf_iterator<char>());
  const imp::WfdbHeader header = imp::ParseWfdbHeader(text, source.string());
  const imp::WfdbSignalSpec* spec = nullptr;
  for (const auto& s : header.signals)
    if (s.description == signal) spec = &s;
  if (!spec) throw std::runtime_error(source.string() + " has no signal " + signal);
  const imp::Recording rec =
      imp::ImportWfdb(source, {imp::SignalSelector::ByTitle(std::wstring(signal.begin(), signal.end()))});
  const auto& samples = rec.records.at(0).channels.at(0).samples;
  const double interval = rec.records[0].sample_interval_s;
  const double rate = 1.0 / interval;
  const auto total = static_cast<std::uint64_t>(kDaySeconds * rate + 0.5);

  const fs::path hea = folder / (name + ".hea"), dat = folder / (name + ".dat");
  std::error_code ec;
  if (fs::is_regular_file(hea) && fs::file_size(dat, ec) == total * 2 && !ec) return hea;
  fs::create_directories(folder);

  // The ADC values of the source's samples, checked to read back exactly.
  std::vector<std::int16_t> adc(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const float v = samples[i];
    if (std::isnan(v)) {
      adc[i] = -32768;
      continue;
    }
    const long raw = std::lround(static_cast<double>(v) * spec->gain + static_cast<double>(spec->baseline));
    if (raw <= -32768 || raw > 32767 ||
        static_cast<float>((static_cast<double>(raw) - static_cast<double>(spec->baseline)) / spec->gain) != v)
      throw std::runtime_error("sample " + std::to_string(i) + " of " + signal + " does not fit format 16");
    adc[i] = static_cast<std::int16_t>(raw);
  }
  const fs::path tmpDat = folder / (name + ".dat.part");
  {
    std::ofstream out(tmpDat, std::ios::binary | std::ios::trunc);
    std::vector<unsigned char> chunk;
    chunk.reserve(adc.size() * 2);
    for (std::uint64_t at = 0; at < total; at += adc.size()) {
      const std::uint64_t n = std::min<std::uint64_t>(adc.size(), total - at);
      chunk.clear();
      for (std::uint64_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::uint16_t>(adc[i]);
        chunk.push_back(static_cast<unsigned char>(u & 0xFF));
        chunk.push_back(static_cast<unsigned char>(u >> 8));
      }
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()));
    }
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + tmpDat.string());
  }
  fs::rename(tmpDat, dat);
  char rateText[32];
  std::snprintf(rateText, sizeof rateText, "%.12g", rate);
  char gainText[32];
  std::snprintf(gainText, sizeof gainText, "%.17g", spec->gain);
  const fs::path tmpHea = folder / (name + ".hea.part");
  {
    std::ofstream out(tmpHea, std::ios::binary | std::ios::trunc);
    out << name << " 1 " << rateText << ' ' << total << '\n'
        << name << ".dat 16 " << gainText << '(' << spec->baseline << ")/" << spec->units << " 16 0 0 0 0 " << signal
        << '\n'
        << "# " << signal << " of " << source.filename().string() << " repeated for 24 hours\n";
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + tmpHea.string());
  }
  fs::rename(tmpHea, hea);
  return hea;
}

}  // namespace pressora_bench
