#include "mainjob/outputs.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

namespace quellmar::mainjob {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double Interval(const RecordingDocument& rec, LONG record) {
  double s = 0;
  if (FAILED(const_cast<RecordingDocument&>(rec).GetSampleInterval(record, &s)) || !(s > 0)) return kNaN;
  return s;
}

// The shortest text that reads back to the same float (the channels hold floats), and times
// with 6 decimals; both independent of any locale. Empty: no value.
void AppendNumber(std::string& out, double v) {
  if (!std::isfinite(v)) return;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  out.append(buf, r.ptr);
}

std::string Number(double v) {
  std::string s;
  AppendNumber(s, v);
  return s;
}

void AppendTime(std::string& out, double v) {
  if (!std::isfinite(v)) return;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out.append(buf, r.ptr);
}

std::string Time(double v) {
  std::string s;
  AppendTime(s, v);
  return s;
}

std::string Header(const Measurement& m) {
  std::string h = Narrow(m.name);
  if (!m.unit.empty()) h += " (" + Narrow(m.unit) + ")";
  return CsvField(h);
}

bool Finish(std::ofstream& out, const std::filesystem::path& path, std::string* error) {
  out.flush();
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

}  // namespace

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

double ValueAtCycle(const std::vector<float>& samples, LONG at) {
  if (at < 0 || at >= static_cast<LONG>(samples.size())) return kNaN;
  return samples[static_cast<size_t>(at)];
}

void CollectCycles(const RecordingDocument& rec, const std::vector<RecordingDocument::CommentView>& comments,
                   Result* result) {
  Result& r = *result;
  r.cycleRows.clear();
  r.cycles = comments.size();
  r.groups = 0;
  for (size_t i = 0; i < comments.size(); ++i) {
    const auto& c = comments[i];
    Cycle row;
    row.record = c.position.record;
    row.sample = c.position.sample;
    row.time = c.position.sample * Interval(rec, c.position.record);
    row.text = c.text;
    bool any = false;
    for (const Measurement& m : r.measurements) {
      double v = ValueAtCycle(rec.Samples(c.position.record, m.channel), c.position.sample);
      row.values.push_back(v);
      any = any || std::isfinite(v);
    }
    if (any) ++r.groups;
    r.cycleRows.push_back(std::move(row));
  }
  for (size_t k = 0; k < r.measurements.size(); ++k) {
    Measurement& m = r.measurements[k];
    m.count = 0;
    double sum = 0, lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Cycle& row : r.cycleRows) {
      double v = row.values[k];
      if (!std::isfinite(v)) continue;
      ++m.count;
      sum += v;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    m.mean = m.count ? sum / static_cast<double>(m.count) : kNaN;
    m.minimum = m.count ? lo : kNaN;
    m.maximum = m.count ? hi : kNaN;
  }
}

bool WriteCommentsCsv(const Result& r, const std::filesystem::path& path, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  out << "cycle,record,sample,time_s";
  for (const Measurement& m : r.measurements) out << ',' << Header(m);
  out << ",text\n";
  for (size_t i = 0; i < r.cycleRows.size(); ++i) {
    const Cycle& c = r.cycleRows[i];
    out << (i + 1) << ',' << (c.record + 1) << ',' << c.sample << ',' << Time(c.time);
    for (double v : c.values) out << ',' << Number(v);
    out << ',' << CsvField(Narrow(c.text)) << '\n';
  }
  return Finish(out, path, error);
}

bool WriteChannelsCsv(const RecordingDocument& rec, const Result& r, const std::filesystem::path& path,
                      const std::function<void(double)>& progress, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = "cannot write " + path.string();
    return false;
  }
  out << "record,sample,time_s";
  for (const Measurement& m : r.measurements) out << ',' << Header(m);
  out << '\n';
  const double total = static_cast<double>(std::max<int64_t>(r.samples, 1));
  int64_t done = 0;
  std::string line;
  for (LONG record = 0; record < rec.record_count(); ++record) {
    const double dt = Interval(rec, record);
    const LONG n = rec.RecordLength(record);
    std::vector<const std::vector<float>*> columns;
    for (const Measurement& m : r.measurements) columns.push_back(&rec.Samples(record, m.channel));
    const std::string recordField = std::to_string(record + 1) + ',';
    for (LONG s = 0; s < n; ++s) {
      line += recordField;
      line += std::to_string(s);
      line += ',';
      AppendTime(line, s * dt);
      for (const auto* col : columns) {
        line += ',';
        if (static_cast<size_t>(s) < col->size()) AppendNumber(line, (*col)[static_cast<size_t>(s)]);
      }
      line += '\n';
      if (line.size() > (1u << 20)) {
        out << line;
        line.clear();
      }
      if (progress && (++done & 0xFFFF) == 0) progress(static_cast<double>(done) / total);
    }
  }
  out << line;
  if (progress) progress(1.0);
  return Finish(out, path, error);
}

}  // namespace quellmar::mainjob
