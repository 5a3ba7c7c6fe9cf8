// WFDB records into Recordings.
//
// Ordinary record: one Record. Its channels are the chosen signals; a signal stored with fewer
// samples per frame than the fastest chosen one is brought to that rate by linear
// interpolation (ResampleToFrameRate).
//
// Multi-segment record: the master header lists segments; each segment is an ordinary record
// with a header of its own (<name>.hea in the same folder) and becomes one Record, "~"
// segments are gaps (no Record; the next Record's start time accounts for them). When the first
// segment has length 0 it is the layout segment: its header lists every signal of the record
// (the choice is made from it), and each segment's signals are matched to it by description.
// Without a layout segment every segment holds the same signals in the same order, and the
// first segment with samples names them. A chosen signal a segment lacks is NaN there; a
// segment that holds none of the chosen signals is left out like a gap.
#include "import/wfdb_import.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <set>

#include "import/text.h"
#include "import/wfdb_header.h"
#include "import/wfdb_samples.h"

namespace quellmar::import {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// A signal as the user sees it.
struct CatalogEntry {
  std::wstring title;
  std::wstring unit;
  std::string description;  // as in the header, for matching segments to the layout
  std::string units;
  std::uint32_t samples_per_frame = 1;
};

struct Catalog {
  std::vector<CatalogEntry> entries;
  double frequency = 0;
};

[[noreturn]] void Fail(const std::string& label, std::size_t line, const std::string& message) {
  throw ImportError(label, line, -1, message);
}

CatalogEntry EntryOf(const WfdbSignalSpec& s, std::size_t index) {
  CatalogEntry e;
  e.description = s.description;
  e.units = s.units;
  e.title = s.description.empty() ? L"Signal " + std::to_wstring(index + 1) : text::Widen(s.description);
  e.unit = text::Widen(s.units);
  e.samples_per_frame = s.samples_per_frame;
  return e;
}

Catalog CatalogOf(const WfdbHeader& h) {
  Catalog c;
  c.frequency = h.frequency;
  for (std::size_t i = 0; i < h.signals.size(); ++i) c.entries.push_back(EntryOf(h.signals[i], i));
  return c;
}

// The catalog indices of the chosen signals, in the order chosen.
std::vector<std::size_t> Resolve(const Catalog& c, const Selection& selection, const std::string& label) {
  std::vector<std::size_t> chosen;
  if (selection.empty()) {
    for (std::size_t i = 0; i < c.entries.size(); ++i) chosen.push_back(i);
    return chosen;
  }
  for (const auto& sel : selection) {
    std::size_t index = kNone;
    if (!sel.title.empty()) {
      for (std::size_t i = 0; i < c.entries.size(); ++i) {
        if (c.entries[i].title != sel.title) continue;
        if (index != kNone)
          Fail(label, 0, "more than one signal is titled " + text::Quote(text::Narrow(sel.title)) +
                             "; choose it by number");
        index = i;
      }
      if (index == kNone) {
        std::string titles;
        for (const auto& e : c.entries) titles += (titles.empty() ? "" : ", ") + text::Narrow(e.title);
        Fail(label, 0, "no signal is titled " + text::Quote(text::Narrow(sel.title)) + " (the record has: " + titles + ")");
      }
    } else {
      if (sel.number < 1 || static_cast<std::size_t>(sel.number) > c.entries.size())
        Fail(label, 0, "no signal number " + std::to_string(sel.number) + " (the record has " +
                           std::to_string(c.entries.size()) + " signals)");
      index = static_cast<std::size_t>(sel.number - 1);
    }
    if (std::find(chosen.begin(), chosen.end(), index) != chosen.end())
      Fail(label, 0, "signal " + text::Narrow(c.entries[index].title) + " is chosen twice");
    chosen.push_back(index);
  }
  if (chosen.empty()) Fail(label, 0, "no signal is chosen");
  return chosen;
}

bool IsNullSignal(const WfdbSignalSpec& s) { return s.file_name == "~" || s.format == 0; }

// Signals that share a signal file (consecutive header lines naming the same file).
struct Group {
  std::string file_name;
  const StorageFormat* format = nullptr;
  std::uint64_t byte_offset = 0;
  std::size_t line = 0;
  std::vector<std::size_t> signals;  // indices into the header's signals
};

std::vector<Group> GroupsOf(const WfdbHeader& h, const std::string& label) {
  std::vector<Group> groups;
  std::set<std::string> finished;
  for (std::size_t i = 0; i < h.signals.size(); ++i) {
    const WfdbSignalSpec& s = h.signals[i];
    if (IsNullSignal(s)) continue;
    if (!IsPlainName(s.file_name))
      Fail(label, s.line, "signal file " + text::Quote(s.file_name) +
                              " is not a plain file name (signal files must lie in the header's folder)");
    const StorageFormat* f = FindStorageFormat(s.format);
    if (!f)
      Fail(label, s.line, "unknown storage format " + std::to_string(s.format) + " (this importer reads " +
                              SupportedFormatList() + ")");
    if (!groups.empty() && groups.back().file_name == s.file_name) {
      Group& g = groups.back();
      if (g.format != f)
        Fail(label, s.line, "signals of file " + text::Quote(s.file_name) + " have different storage formats");
      if (s.byte_offset != 0 && s.byte_offset != g.byte_offset)
        Fail(label, s.line, "signals of file " + text::Quote(s.file_name) + " have different byte offsets");
      g.signals.push_back(i);
      continue;
    }
    if (!groups.empty()) finished.insert(groups.back().file_name);
    if (finished.count(s.file_name))
      Fail(label, s.line, "the signals of file " + text::Quote(s.file_name) + " are not listed together");
    groups.push_back({s.file_name, f, s.byte_offset, s.line, {i}});
  }
  return groups;
}

class Importer {
 public:
  Importer(FileSource& source, const ImportLimits& limits) : source_(source), limits_(limits) {}

  WfdbHeader ReadHeader(const std::string& name) {
    std::string label = source_.Label(name);
    std::string bytes = source_.ReadText(name, limits_.max_header_bytes);
    return ParseWfdbHeader(bytes, label);
  }

  // The layout of a multi-segment record: the catalog, and whether the layout segment gave it.
  struct Layout {
    Catalog catalog;
    bool variable = false;
  };

  Layout LayoutOf(const WfdbHeader& master, const std::string& label) {
    CheckSegmentNames(master, label);
    Layout layout;
    if (!master.segments.empty() && master.segments.front().frames == 0 && master.segments.front().name != "~") {
      const WfdbSegmentSpec& seg = master.segments.front();
      WfdbHeader h = ReadSegmentHeader(master, seg, label);
      layout.catalog = CatalogOf(h);
      layout.variable = true;
      layout_comments_ = h.comments;
    } else {
      for (const auto& seg : master.segments) {
        if (seg.name == "~" || seg.frames == 0) continue;
        layout.catalog = CatalogOf(ReadSegmentHeader(master, seg, label));
        break;
      }
      if (layout.catalog.entries.empty() && master.signal_count > 0)
        Fail(label, master.record_line, "the record holds no samples (every segment is a gap)");
    }
    layout.catalog.frequency = master.frequency;
    if (layout.catalog.entries.size() != master.signal_count)
      Fail(label, master.record_line,
           "the record line announces " + std::to_string(master.signal_count) + " signals, the " +
               (layout.variable ? "layout segment" : "first segment") + " has " +
               std::to_string(layout.catalog.entries.size()));
    return layout;
  }

  Recording Import(const std::string& header_name, const Selection& selection) {
    std::string label = source_.Label(header_name);
    WfdbHeader h = ReadHeader(header_name);
    Recording rec;
    if (auto clock = WfdbBaseClock(h.base_time, h.base_date)) {
      rec.has_start_clock = true;
      rec.start_clock_s = *clock;
    }
    if (!h.multi_segment) {
      Catalog catalog = CatalogOf(h);
      if (catalog.entries.empty()) Fail(label, h.record_line, "the record has no signals");
      std::vector<std::size_t> chosen = Resolve(catalog, selection, label);
      std::optional<Record> r = DecodeRecord(h, label, chosen, catalog, std::nullopt);
      if (!r) Fail(label, h.record_line, "the record holds no samples");
      rec.records.push_back(std::move(*r));
      for (auto& c : h.comments) rec.comments.push_back(text::Widen(c));
      CheckStorable(rec, label, h.record_line, h.record_line);
      return rec;
    }

    Layout layout = LayoutOf(h, label);
    if (layout.catalog.entries.empty()) Fail(label, h.record_line, "the record has no signals");
    std::vector<std::size_t> chosen = Resolve(layout.catalog, selection, label);
    CheckTotal(h, label);

    std::uint64_t start_frame = 0;
    for (std::size_t si = 0; si < h.segments.size(); ++si) {
      const WfdbSegmentSpec& seg = h.segments[si];
      std::uint64_t begin = start_frame;
      start_frame += seg.frames;
      if (seg.name == "~" || seg.frames == 0) continue;
      std::string seg_label = source_.Label(seg.name + ".hea");
      WfdbHeader sh = ReadSegmentHeader(h, seg, label);
      if (std::fabs(sh.frequency - h.frequency) > 1e-9 * h.frequency)
        Fail(seg_label, sh.record_line, "the segment's sampling frequency differs from the record's");
      // The segment's signal for each chosen layout signal.
      std::vector<std::size_t> map;
      if (layout.variable) {
        std::vector<bool> used(sh.signals.size(), false);
        for (std::size_t c : chosen) {
          std::size_t found = kNone;
          for (std::size_t i = 0; i < sh.signals.size(); ++i)
            if (!used[i] && sh.signals[i].description == layout.catalog.entries[c].description) {
              found = i;
              break;
            }
          if (found != kNone) used[found] = true;
          map.push_back(found);
        }
      } else {
        if (sh.signals.size() != layout.catalog.entries.size())
          Fail(seg_label, sh.record_line,
               "the segment has " + std::to_string(sh.signals.size()) + " signals, the record " +
                   std::to_string(layout.catalog.entries.size()) + " (and no layout segment)");
        map = chosen;
      }
      for (std::size_t k = 0; k < chosen.size(); ++k)
        if (map[k] != kNone && sh.signals[map[k]].units != layout.catalog.entries[chosen[k]].units)
          Fail(seg_label, sh.signals[map[k]].line,
               "the signal's units " + text::Quote(sh.signals[map[k]].units) + " differ from the record's " +
                   text::Quote(layout.catalog.entries[chosen[k]].units));
      if (sh.frames_given && sh.frames != 0 && sh.frames != seg.frames)
        Fail(seg_label, sh.record_line,
             "the segment header gives " + std::to_string(sh.frames) + " samples, the record's segment line (" +
                 label + ":" + std::to_string(seg.line) + ") " + std::to_string(seg.frames));
      std::optional<Record> r = DecodeRecord(sh, seg_label, map, layout.catalog, seg.frames, &chosen);
      if (!r) continue;
      r->start_time_s = static_cast<double>(begin) / h.frequency;
      rec.records.push_back(std::move(*r));
    }
    if (rec.records.empty()) Fail(label, h.record_line, "the record holds none of the chosen signals");
    for (auto& c : h.comments) rec.comments.push_back(text::Widen(c));
    for (auto& c : layout_comments_) rec.comments.push_back(text::Widen(c));
    CheckStorable(rec, label, h.record_line, h.record_line);
    return rec;
  }

  std::vector<SignalInfo> List(const std::string& header_name) {
    std::string label = source_.Label(header_name);
    WfdbHeader h = ReadHeader(header_name);
    Catalog catalog = h.multi_segment ? LayoutOf(h, label).catalog : CatalogOf(h);
    std::vector<SignalInfo> list;
    for (std::size_t i = 0; i < catalog.entries.size(); ++i) {
      const CatalogEntry& e = catalog.entries[i];
      list.push_back({static_cast<int>(i + 1), e.title, e.unit, catalog.frequency * e.samples_per_frame});
    }
    return list;
  }

 private:
  void CheckSegmentNames(const WfdbHeader& master, const std::string& label) {
    for (const auto& seg : master.segments)
      if (seg.name != "~" && !IsPlainName(seg.name + ".hea"))
        Fail(label, seg.line, "segment " + text::Quote(seg.name) +
                                  " is not a plain file name (segment headers must lie in the record's folder)");
  }

  void CheckTotal(const WfdbHeader& master, const std::string& label) {
    std::uint64_t total = 0;
    for (const auto& seg : master.segments)
      if (__builtin_add_overflow(total, seg.frames, &total))
        Fail(label, master.record_line, "the segments' sample counts overflow");
    if (master.frames_given && master.frames != 0 && master.frames != total)
      Fail(label, master.record_line,
           "the record line gives " + std::to_string(master.frames) + " samples, its segments add up to " +
               std::to_string(total));
  }

  WfdbHeader ReadSegmentHeader(const WfdbHeader& master, const WfdbSegmentSpec& seg, const std::string& label) {
    if (!IsPlainName(seg.name + ".hea"))
      Fail(label, seg.line, "segment " + text::Quote(seg.name) + " is not a plain file name");
    WfdbHeader h = ReadHeader(seg.name + ".hea");
    if (h.multi_segment)
      Fail(source_.Label(seg.name + ".hea"), h.record_line, "a segment of a multi-segment record is itself multi-segment");
    return h;
  }

  // Decodes one ordinary record (or segment). `map[k]` is the header's signal for channel k
  // (kNone: the segment lacks it); channel k is named by catalog entry chosen[k] (or map[k]
  // itself for an ordinary record). `frames` is the segment line's length, when there is one.
  // Nothing when the header holds none of the channels.
  std::optional<Record> DecodeRecord(const WfdbHeader& h, const std::string& label, const std::vector<std::size_t>& map,
                                     const Catalog& catalog, std::optional<std::uint64_t> frames,
                                     const std::vector<std::size_t>* chosen = nullptr) {
    std::vector<Group> groups = GroupsOf(h, label);
    // The fastest chosen signal sets the record's rate.
    std::uint32_t max_spf = 0;
    for (std::size_t m : map)
      if (m != kNone) max_spf = std::max(max_spf, h.signals[m].samples_per_frame);
    if (max_spf == 0) return std::nullopt;

    // Frames of the record: given, or what the signal files hold.
    std::uint64_t n = frames ? *frames : h.frames;
    std::vector<std::unique_ptr<DataFile>> files(groups.size());
    if (n == 0) {
      bool any = false;
      n = std::numeric_limits<std::uint64_t>::max();
      for (std::size_t g = 0; g < groups.size(); ++g) {
        files[g] = source_.Open(groups[g].file_name);
        std::uint64_t spf = 0;
        for (std::size_t s : groups[g].signals) spf += h.signals[s].samples_per_frame;
        n = std::min(n, FramesInFile(files[g]->Size(), groups[g].byte_offset, *groups[g].format, spf));
        any = true;
      }
      if (!any || n == 0) Fail(label, h.record_line, "the record holds no samples");
    }

    std::uint64_t length = 0;
    if (__builtin_mul_overflow(n, static_cast<std::uint64_t>(max_spf), &length) || length > limits_.max_channel_samples)
      Fail(label, h.record_line,
           "the record is too long: " + std::to_string(n) + " frames of " + std::to_string(max_spf) +
               " samples exceed " + std::to_string(limits_.max_channel_samples) + " samples per channel");
    std::uint64_t add = 0;
    if (__builtin_mul_overflow(length, static_cast<std::uint64_t>(map.size()), &add) ||
        __builtin_add_overflow(total_samples_, add, &total_samples_) || total_samples_ > limits_.max_total_samples)
      Fail(label, h.record_line, "the recording is too large to import");

    // Decode each file that holds a chosen signal.
    std::vector<std::vector<float>> native(h.signals.size());
    std::vector<FiniteRange> native_range(h.signals.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const Group& group = groups[g];
      std::vector<GroupSignal> gs;
      bool wanted = false;
      for (std::size_t s : group.signals) {
        const WfdbSignalSpec& spec = h.signals[s];
        GroupSignal x;
        x.samples_per_frame = spec.samples_per_frame;
        x.skew = spec.skew;
        x.gain = spec.gain;
        x.baseline = spec.baseline;
        x.initial_value = spec.initial_value;
        x.wanted = std::find(map.begin(), map.end(), s) != map.end();
        wanted = wanted || x.wanted;
        gs.push_back(x);
      }
      if (!wanted) continue;
      if (!files[g]) files[g] = source_.Open(group.file_name);
      std::vector<FiniteRange> ranges;
      auto decoded = DecodeSignalFile(*files[g], source_.Label(group.file_name), group.line, *group.format,
                                      group.byte_offset, n, gs, {}, &ranges);
      for (std::size_t k = 0; k < group.signals.size(); ++k) {
        native[group.signals[k]] = std::move(decoded[k]);
        native_range[group.signals[k]] = ranges[k];
      }
    }

    Record r;
    r.sample_interval_s = 1.0 / (h.frequency * max_spf);
    for (std::size_t k = 0; k < map.size(); ++k) {
      Channel ch;
      const CatalogEntry& e = catalog.entries[chosen ? (*chosen)[k] : map[k]];
      ch.title = e.title;
      ch.unit = e.unit;
      std::size_t m = map[k];
      if (m == kNone || IsNullSignal(h.signals[m])) {
        ch.samples.assign(static_cast<std::size_t>(length), kNaN);
      } else {
        // A signal chosen twice in a segment cannot happen (Resolve refuses it), so each
        // decoded vector moves out once.
        ch.samples = ResampleToFrameRate(std::move(native[m]), n, h.signals[m].samples_per_frame, max_spf);
        // Resampled values are new ones: their range is not the stored samples'.
        if (h.signals[m].samples_per_frame == max_spf) ch.range = native_range[m];
      }
      r.channels.push_back(std::move(ch));
    }
    return r;
  }

  FileSource& source_;
  const ImportLimits& limits_;
  std::uint64_t total_samples_ = 0;
  std::vector<std::string> layout_comments_;
};

template <class F>
auto Guard(const std::string& label, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw ImportError(label, 0, -1, "not enough memory to import the recording");
  } catch (const std::length_error&) {
    throw ImportError(label, 0, -1, "the recording is too large to import");
  }
}

}  // namespace

std::vector<float> ResampleToFrameRate(std::vector<float>&& in, std::uint64_t frames, std::uint32_t from,
                                       std::uint32_t to) {
  if (from == to) return std::move(in);
  const std::size_t n_in = in.size();
  const std::size_t n_out = static_cast<std::size_t>(frames) * to;
  std::vector<float> out = AllocateSamples(n_out);
  if (n_in == 0) return out;
  // Output sample t lies at input position t * from / to = k + r / to.
  std::size_t k = 0;
  std::uint32_t r = 0;
  const double inv = 1.0 / to;
  for (std::size_t t = 0; t < n_out; ++t) {
    if (r == 0 || k + 1 >= n_in) {
      out[t] = in[std::min(k, n_in - 1)];
    } else {
      double a = in[k], b = in[k + 1];
      out[t] = static_cast<float>(a + (b - a) * (r * inv));
    }
    r += from;
    while (r >= to) {
      r -= to;
      ++k;
    }
  }
  return out;
}

std::optional<double> WfdbBaseClock(std::string_view time, std::string_view date) {
  if (time.empty() || date.empty()) return std::nullopt;
  // Time: up to three fields separated by ':', the last with an optional fraction.
  double fields[3] = {0, 0, 0};
  int n = 0;
  for (std::size_t at = 0; at <= time.size();) {
    std::size_t colon = time.find(':', at);
    std::string_view part = time.substr(at, colon == std::string_view::npos ? std::string_view::npos : colon - at);
    if (n == 3 || part.empty()) return std::nullopt;
    const bool last = colon == std::string_view::npos;
    std::optional<double> v;
    if (last) {
      v = text::ParseReal(part);
    } else if (auto u = text::ParseUnsigned(part); u && *u < 100) {
      v = static_cast<double>(*u);
    }
    if (!v || !std::isfinite(*v) || *v < 0) return std::nullopt;
    fields[n++] = *v;
    if (last) break;
    at = colon + 1;
  }
  double h = 0, m = 0, sec = 0;
  if (n == 3) h = fields[0], m = fields[1], sec = fields[2];
  if (n == 2) m = fields[0], sec = fields[1];
  if (n == 1) sec = fields[0];
  if (h > 23 || m > 59 || sec >= 60) return std::nullopt;
  // Date: DD/MM/YYYY.
  unsigned dmy[3];
  int k = 0;
  for (std::size_t at = 0; at <= date.size();) {
    std::size_t slash = date.find('/', at);
    std::string_view part = date.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    auto v = text::ParseUnsigned(part);
    if (k == 3 || !v || *v > 99999) return std::nullopt;
    dmy[k++] = static_cast<unsigned>(*v);
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  if (k != 3) return std::nullopt;
  const unsigned d = dmy[0], mo = dmy[1];
  const long long y = dmy[2];
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && leap ? 1u : 0u)) return std::nullopt;
  // Days from 1970-01-01 (the civil calendar, proleptic Gregorian).
  const long long yy = y - (mo <= 2 ? 1 : 0);
  const long long era = yy / 400;
  const long long yoe = yy - era * 400;
  const long long doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097 + doe - 719468;
  return static_cast<double>(days) * 86400.0 + h * 3600.0 + m * 60.0 + sec;
}

Recording ImportWfdbFrom(FileSource& source, const std::string& header_name, const Selection& selection,
                         const ImportLimits& limits) {
  return Guard(source.Label(header_name), [&] { return Importer(source, limits).Import(header_name, selection); });
}

std::vector<SignalInfo> ListWfdbSignalsFrom(FileSource& source, const std::string& header_name,
                                            const ImportLimits& limits) {
  return Guard(source.Label(header_name), [&] { return Importer(source, limits).List(header_name); });
}

namespace {

// The folder and file name of a header path; a path without ".hea" names the record.
std::pair<std::filesystem::path, std::string> SplitHeaderPath(const std::filesystem::path& header) {
  std::filesystem::path p = header;
  if (p.extension() != ".hea") p += ".hea";
  std::filesystem::path folder = p.parent_path();
  if (folder.empty()) folder = ".";
  return {folder, p.filename().string()};
}

}  // namespace

Recording ImportWfdb(const std::filesystem::path& header, const Selection& selection) {
  auto [folder, name] = SplitHeaderPath(header);
  FolderSource source(folder);
  return ImportWfdbFrom(source, name, selection);
}

std::vector<SignalInfo> ListWfdbSignals(const std::filesystem::path& header) {
  auto [folder, name] = SplitHeaderPath(header);
  FolderSource source(folder);
  return ListWfdbSignalsFrom(source, name);
}

}  // namespace quellmar::import
