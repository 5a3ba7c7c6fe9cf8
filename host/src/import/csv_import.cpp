#include "import/csv_import.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "import/source.h"
#include "import/text.h"

namespace quellmar::import {

namespace {

constexpr std::size_t kMaxRows = 0x7FFFFFFF;  // host sample positions are 32-bit

[[noreturn]] void Fail(const std::string& label, std::size_t line, const std::string& message) {
  throw ImportError(label, line, -1, message);
}

// Splits one line into fields (reusing `out`'s strings). Quoted fields lose their quotes.
// Returns an error text, or empty.
std::string SplitCsvLine(std::string_view line, std::vector<std::string>& out, std::size_t& count) {
  count = 0;
  std::size_t i = 0;
  for (;;) {
    if (count == out.size()) out.emplace_back();
    std::string& field = out[count++];
    field.clear();
    // Blanks before an opening quote do not count.
    std::size_t j = i;
    while (j < line.size() && text::IsBlank(line[j])) ++j;
    if (j < line.size() && line[j] == '"') {
      i = j + 1;
      for (;;) {
        if (i >= line.size()) return "field " + std::to_string(count) + ": unterminated quote";
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(line[i++]);
      }
      while (i < line.size() && text::IsBlank(line[i])) ++i;
      if (i < line.size() && line[i] != ',') return "field " + std::to_string(count) + ": text after the closing quote";
    } else {
      std::size_t end = line.find(',', i);
      std::string_view raw = line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
      if (raw.find('"') != std::string_view::npos) return "field " + std::to_string(count) + ": stray quote";
      field.assign(text::Trim(raw));
      i = end == std::string_view::npos ? line.size() : end;
    }
    if (i >= line.size()) return {};
    ++i;  // the comma
  }
}

double RoundSignificant(double x, int digits) {
  double scale = std::pow(10.0, digits - 1 - std::floor(std::log10(std::fabs(x))));
  if (!std::isfinite(scale) || !std::isfinite(x * scale)) return x;
  double r = std::round(x * scale) / scale;
  return r > 0 && std::isfinite(r) ? r : x;
}

struct Column {
  std::wstring title;
  std::wstring unit;
};

// "Title (unit)": the unit is the text in the last parentheses that end the field.
Column ColumnOf(std::string_view field) {
  field = text::Trim(field);
  Column c;
  if (!field.empty() && field.back() == ')') {
    std::size_t open = field.rfind('(');
    if (open != std::string_view::npos) {
      c.unit = text::Widen(text::Trim(field.substr(open + 1, field.size() - open - 2)));
      c.title = text::Widen(text::Trim(field.substr(0, open)));
      return c;
    }
  }
  c.title = text::Widen(field);
  return c;
}

struct Header {
  std::vector<Column> columns;  // the signal columns (after time)
  std::size_t line = 0;
};

Header ParseHeaderLine(const std::vector<text::Line>& lines, const std::string& label) {
  if (lines.empty()) Fail(label, 0, "the file is empty (expected a header row)");
  const text::Line& first = lines.front();
  for (char c : first.text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) Fail(label, first.number, "control character in the header row");
  std::vector<std::string> fields;
  std::size_t n = 0;
  std::string err = SplitCsvLine(first.text, fields, n);
  if (!err.empty()) Fail(label, first.number, "header row: " + err);
  if (n < 2)
    Fail(label, first.number,
         "the header row has " + std::to_string(n) +
             " column; expected a time column and at least one signal column, separated by commas");
  Column time = ColumnOf(fields[0]);
  if (!time.unit.empty() && time.unit != L"s")
    Fail(label, first.number,
         "the first column must be the time in seconds; its unit is " + text::Quote(text::Narrow(time.unit)));
  Header h;
  h.line = first.number;
  for (std::size_t i = 1; i < n; ++i) h.columns.push_back(ColumnOf(fields[i]));
  return h;
}

std::vector<std::size_t> Resolve(const Header& h, const Selection& selection, const std::string& label) {
  std::vector<std::size_t> chosen;
  if (selection.empty()) {
    for (std::size_t i = 0; i < h.columns.size(); ++i) chosen.push_back(i);
    return chosen;
  }
  std::vector<bool> taken(h.columns.size(), false);
  for (const auto& sel : selection) {
    std::size_t index = h.columns.size();
    if (!sel.title.empty()) {
      for (std::size_t i = 0; i < h.columns.size(); ++i) {
        if (h.columns[i].title != sel.title) continue;
        if (index != h.columns.size())
          Fail(label, h.line, "more than one column is titled " + text::Quote(text::Narrow(sel.title)) + "; choose it by number");
        index = i;
      }
      if (index == h.columns.size()) {
        std::string titles;
        for (const auto& c : h.columns) titles += (titles.empty() ? "" : ", ") + text::Narrow(c.title);
        Fail(label, h.line, "no column is titled " + text::Quote(text::Narrow(sel.title)) + " (the table has: " + titles + ")");
      }
    } else {
      if (sel.number < 1 || static_cast<std::size_t>(sel.number) > h.columns.size())
        Fail(label, h.line, "no signal column number " + std::to_string(sel.number) + " (the table has " +
                                std::to_string(h.columns.size()) + ")");
      index = static_cast<std::size_t>(sel.number - 1);
    }
    if (taken[index]) Fail(label, h.line, "column " + text::Narrow(h.columns[index].title) + " is chosen twice");
    taken[index] = true;
    chosen.push_back(index);
  }
  return chosen;
}

}  // namespace

std::vector<SignalInfo> ParseCsvHeader(std::string_view text, const std::string& label) {
  std::vector<text::Line> lines = text::SplitLines(text.substr(0, text.find('\n')));
  Header h = ParseHeaderLine(lines, label);
  std::vector<SignalInfo> list;
  for (std::size_t i = 0; i < h.columns.size(); ++i)
    list.push_back({static_cast<int>(i + 1), h.columns[i].title, h.columns[i].unit, 0.0});
  return list;
}

Recording ParseCsv(std::string_view input, const std::string& label, const Selection& selection) {
  // The header row.
  if (input.size() >= 3 && input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  std::size_t header_end = input.find('\n');
  std::vector<text::Line> first = text::SplitLines(input.substr(0, header_end));
  Header h = ParseHeaderLine(first, label);
  std::vector<std::size_t> chosen = Resolve(h, selection, label);
  // The channels the choice makes must fit a saved document: known from the header row, so
  // refused before any row is read.
  CheckChannelCount(chosen.size(), label, h.line);
  for (std::size_t k = 0; k < chosen.size(); ++k)
    CheckChannelTexts(h.columns[chosen[k]].title, h.columns[chosen[k]].unit, k, label, h.line);
  const std::size_t ncols = h.columns.size() + 1;

  // The rows, without the blank lines that end the table (a blank line before other rows is a
  // ragged row). Row i is line i + 2. Lines are read one at a time, never all kept.
  std::string_view body = header_end == std::string_view::npos ? std::string_view() : input.substr(header_end + 1);
  std::size_t last = body.find_last_not_of(" \t\r\n");
  body = last == std::string_view::npos ? std::string_view() : body.substr(0, last + 1);
  const std::size_t rows = body.empty() ? 0 : static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) + 1;
  if (rows > kMaxRows) Fail(label, kMaxRows + 2, "the table has too many rows");
  if (rows < 2) Fail(label, rows + 1, "the table needs at least two rows to give the sample interval");
  // A blank line inside the table is named where it is, before the interval is taken from the
  // first and the last row: counted as a row it skews the interval, and the time column would
  // look irregular rows before the blank line is reached.
  for (std::size_t pos = 0, line = 2;; ++line) {
    const std::size_t eol = body.find('\n', pos);
    const std::size_t end = eol == std::string_view::npos ? body.size() : eol;
    // (A row begins with its time: only a line that begins with a blank can be blank.)
    if (pos == end || text::IsBlank(body[pos]) || body[pos] == '\r') {
      std::string_view rest = body.substr(pos, end - pos);
      if (rest.find_first_not_of(" \t\r") == std::string_view::npos)
        Fail(label, line, "blank line inside the table (blank lines may only end it)");
    }
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }

  // Where each column's values go (npos: checked, not kept).
  std::vector<std::size_t> dest(ncols, static_cast<std::size_t>(-1));
  for (std::size_t k = 0; k < chosen.size(); ++k) dest[chosen[k] + 1] = k;
  std::vector<std::vector<float>> values(chosen.size());
  for (auto& v : values) v.reserve(rows);

  std::vector<std::string> fields;
  // Splits and checks one row; returns its time and the value of the time's last digit.
  auto parse_row = [&](std::string_view line, std::size_t number, bool keep) -> std::pair<double, double> {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t n = 0;
    std::string err = SplitCsvLine(line, fields, n);
    if (!err.empty()) Fail(label, number, err);
    if (n != ncols)
      Fail(label, number, "ragged row: " + std::to_string(n) + " fields, the header row has " + std::to_string(ncols));
    double time = 0;
    for (std::size_t c = 0; c < ncols; ++c) {
      auto v = text::ParseReal(fields[c]);
      if (!v) {
        std::string what = c == 0 ? std::string("time") : text::Narrow(h.columns[c - 1].title);
        Fail(label, number, "column " + std::to_string(c + 1) + " (" + what + "): not a number: " + text::Quote(fields[c]));
      }
      if (c == 0) {
        time = *v;
        continue;
      }
      if (std::fabs(*v) > FLT_MAX)
        Fail(label, number, "column " + std::to_string(c + 1) + ": " + text::Quote(fields[c]) + " is out of the range of samples");
      if (keep && dest[c] != static_cast<std::size_t>(-1)) values[dest[c]].push_back(static_cast<float>(*v));
    }
    return {time, text::LastDigitValue(fields[0])};
  };

  // The interval from the first and the last time.
  std::size_t first_end = body.find('\n');
  std::size_t last_begin = body.rfind('\n') + 1;
  const double t0 = parse_row(body.substr(0, first_end), 2, false).first;
  const double t_last = parse_row(body.substr(last_begin), rows + 1, false).first;
  double dt = (t_last - t0) / static_cast<double>(rows - 1);
  if (!(dt > 0) || !std::isfinite(dt)) Fail(label, 2, "the time column does not increase");
  dt = RoundSignificant(dt, 12);  // drops the binary noise of the subtraction (0.00399999999999956)
  if (!(1.0 / dt >= kMinSampleRateHz && 1.0 / dt <= kMaxSampleRateHz))
    Fail(label, 2, "the time column's step of " + text::FormatNumber(dt) + " s is outside the sampling rates from " +
                       text::FormatNumber(kMinSampleRateHz) + " to " + text::FormatNumber(kMaxSampleRateHz) + " Hz");

  // Every row. The time column must hold one regular interval: each step equals it within the
  // precision the two times are printed with, and is never half an interval off; no time lies
  // half an interval or more off the regular grid.
  double prev_time = 0, prev_digit = 0;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    std::size_t eol = body.find('\n', pos);
    std::string_view line = body.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? body.size() : eol + 1;
    auto [time, digit] = parse_row(line, i + 2, true);
    if (i > 0) {
      double step = time - prev_time;
      double tol = std::min(0.5 * dt, 0.5 * (digit + prev_digit) + 1e-4 * dt);
      double grid = time - (t0 + static_cast<double>(i) * dt);
      if (std::fabs(step - dt) > tol || std::fabs(grid) >= 0.5 * dt)
        Fail(label, i + 2,
             "irregular time column: the step from the previous row is " + std::to_string(step) +
                 " s, the interval is " + std::to_string(dt) + " s");
    }
    prev_time = time;
    prev_digit = digit;
  }

  Recording rec;
  Record r;
  r.sample_interval_s = dt;
  r.start_time_s = t0;
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    Channel ch;
    ch.title = h.columns[chosen[k]].title;
    ch.unit = h.columns[chosen[k]].unit;
    ch.samples = std::move(values[k]);
    r.channels.push_back(std::move(ch));
  }
  rec.records.push_back(std::move(r));
  CheckStorable(rec, label, 2, 1);
  return rec;
}

namespace {

template <class F>
auto Guard(const std::string& label, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw ImportError(label, 0, -1, "not enough memory to import the table");
  } catch (const std::length_error&) {
    throw ImportError(label, 0, -1, "the table is too large to import");
  }
}

}  // namespace

Recording ImportCsv(const std::filesystem::path& csv, const Selection& selection) {
  const std::string label = csv.string();
  return Guard(label, [&] {
    std::string bytes = ReadFileBytes(csv, SIZE_MAX);
    return ParseCsv(bytes, label, selection);
  });
}

std::vector<SignalInfo> ListCsvSignals(const std::filesystem::path& csv) {
  const std::string label = csv.string();
  return Guard(label, [&] {
    constexpr std::size_t kMaxHeader = std::size_t{1} << 20;
    std::string head = ReadFileHead(csv, kMaxHeader);
    if (head.size() == kMaxHeader && head.find('\n') == std::string::npos)
      throw ImportError(label, 1, -1, "the header row is longer than 1 MiB");
    return ParseCsvHeader(head, label);
  });
}

namespace {

bool IsCsvPath(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
  return ext == ".csv";
}

}  // namespace

Recording ImportFile(const std::filesystem::path& path, const Selection& selection) {
  return IsCsvPath(path) ? ImportCsv(path, selection) : ImportWfdb(path, selection);
}

std::vector<SignalInfo> ListSignals(const std::filesystem::path& path) {
  return IsCsvPath(path) ? ListCsvSignals(path) : ListWfdbSignals(path);
}

}  // namespace quellmar::import
