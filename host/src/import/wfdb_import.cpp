// WFDB records into Recordings.
//
// Ordinary record: one Record. Its channels are the chosen signals; a signal stored with fewer
// samples per frame than the fastest chosen one is brought to that rate by linear
// interpolation (ResampleToFrameRate). A signal without a file ("~") is NaN throughout, as long
// as the signals with files; a record none of whose chosen signals has a file holds no samples.
//
// Everything is checked and counted from the headers and the files' sizes before a sample is
// decoded: the channels (count, titles, rates), each file's size, the memory the whole import
// will take (ImportLimits::max_total_bytes).
//
// Multi-segment record: the master header lists segments; each segment is an ordinary record
// with a header of its own (<name>.hea in the same folder) and becomes one Record, "~"
// segments are gaps (no Record; the next Record's start time accounts for them). When the first
// segment has length 0 it is the layout segment: its header lists every signal of the record
// (the choice is made from it), and each segment's signals are matched to it by description.
// Without a layout segment every segment holds the same signals in the same order, and the
// first segment with samples names them. A chosen signal a segment lacks is NaN there; a
// segment that holds none of the chosen signals (or only ones without a file) is left out like
// a gap. Each segment header is read once, however many segment lines name it.
#include "import/wfdb_import.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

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
  std::vector<bool> taken(c.entries.size(), false);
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
    if (taken[index]) Fail(label, 0, "signal " + text::Narrow(c.entries[index].title) + " is chosen twice");
    taken[index] = true;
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

// One signal file that holds a chosen signal, as its decoding needs it.
struct FilePlan {
  std::string file_name;
  const StorageFormat* format = nullptr;
  std::uint64_t byte_offset = 0;
  std::size_t line = 0;
  // The file's frame in order: each chosen signal, and each run of signals nobody chose as
  // one unwanted slot of their summed samples per frame (only their place in the frame counts).
  std::vector<GroupSignal> slots;
  std::uint64_t frame_samples = 0;
};

// Where a channel's samples come from: slot `slot` of file `file` of the plan, or (file kNone)
// nowhere, when the header lacks the signal or the signal has no file: NaN.
struct ChannelSource {
  std::size_t file = kNone;
  std::size_t slot = 0;
  std::uint32_t samples_per_frame = 1;
};

// What decoding one ordinary record (or segment) takes, worked out and checked from its header
// alone. `max_spf` 0: no chosen signal has a file, so the record holds none of them.
struct RecordPlan {
  std::uint32_t max_spf = 0;
  std::vector<FilePlan> files;
  std::vector<ChannelSource> channels;  // one per channel, in channel order
};

// A segment header as the import needs it, parsed once however many segment lines name it.
struct SegmentPlan {
  std::string label;
  std::size_t record_line = 0;
  double frequency = 0;
  bool frames_given = false;
  std::uint64_t frames = 0;
  RecordPlan record;
  std::uint64_t longest = 0;  // the most frames a segment line asks of it
  bool files_checked = false;
};

// Bytes a channel of `samples` samples costs, titles and bookkeeping included.
std::uint64_t ChannelBytes(std::uint64_t samples, const CatalogEntry& e) {
  return samples * sizeof(float) + sizeof(Channel) + (e.title.size() + e.unit.size()) * sizeof(wchar_t);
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
        // Kept for the segment's own plan, so that its header is read once.
        first_name_ = seg.name;
        first_header_ = ReadSegmentHeader(master, seg, label);
        layout.catalog = CatalogOf(*first_header_);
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
      CheckChosen(catalog, chosen, label, h.record_line);
      std::vector<Group> groups;
      RecordPlan plan = PlanRecord(h, label, chosen, &groups);
      if (plan.max_spf == 0)
        Fail(label, h.record_line, "the record holds no samples (none of the chosen signals has a signal file)");
      CheckSampleRate(1.0 / (h.frequency * plan.max_spf), label, h.record_line, std::string());

      // Frames of the record: given, or what the signal files hold.
      std::uint64_t n = h.frames;
      if (n == 0) {
        n = std::numeric_limits<std::uint64_t>::max();
        for (const Group& g : groups) {
          std::uint64_t spf = 0;
          for (std::size_t s : g.signals) spf += h.signals[s].samples_per_frame;
          n = std::min(n, FramesInFile(source_.Open(g.file_name)->Size(), g.byte_offset, *g.format, spf));
        }
        if (n == 0) Fail(label, h.record_line, "the record holds no samples");
      }
      std::uint64_t length = ChannelLength(n, plan.max_spf, label, h.record_line);
      std::uint64_t bytes = 0;
      for (std::size_t c : chosen) bytes += ChannelBytes(length, catalog.entries[c]);
      CheckBudget(bytes, static_cast<std::uint64_t>(chosen.size()) * length, label, h.record_line);
      CheckFiles(plan, n);

      rec.records.push_back(DecodeRecord(plan, n, h.frequency, catalog, chosen));
      for (auto& c : h.comments) rec.comments.push_back(text::Widen(c));
      CheckStorable(rec, label, h.record_line, h.record_line);
      return rec;
    }

    Layout layout = LayoutOf(h, label);
    if (layout.catalog.entries.empty()) Fail(label, h.record_line, "the record has no signals");
    std::vector<std::size_t> chosen = Resolve(layout.catalog, selection, label);
    CheckChosen(layout.catalog, chosen, label, h.record_line);
    CheckTotal(h, label);

    // Every segment header is read and checked, and what the import needs is counted, before
    // any sample is read.
    struct Planned {
      std::size_t segment;
      std::uint64_t begin;
      SegmentPlan* plan;
    };
    std::vector<Planned> planned;
    std::unordered_map<std::string, SegmentPlan> plans;
    std::uint64_t bytes = 0, samples = 0;
    std::uint64_t start_frame = 0;
    for (std::size_t si = 0; si < h.segments.size(); ++si) {
      const WfdbSegmentSpec& seg = h.segments[si];
      std::uint64_t begin = start_frame;
      start_frame += seg.frames;
      if (seg.name == "~" || seg.frames == 0) continue;
      auto it = plans.find(seg.name);
      if (it == plans.end()) it = plans.emplace(seg.name, PlanSegment(h, seg, label, layout, chosen)).first;
      SegmentPlan& sp = it->second;
      if (sp.frames_given && sp.frames != 0 && sp.frames != seg.frames)
        Fail(sp.label, sp.record_line,
             "the segment header gives " + std::to_string(sp.frames) + " samples, the record's segment line (" +
                 label + ":" + std::to_string(seg.line) + ") " + std::to_string(seg.frames));
      // A segment that holds none of the chosen signals is left out like a gap.
      if (sp.record.max_spf == 0) continue;
      std::uint64_t length = ChannelLength(seg.frames, sp.record.max_spf, sp.label, sp.record_line);
      for (std::size_t c : chosen) bytes = Add(bytes, ChannelBytes(length, layout.catalog.entries[c]));
      samples = Add(samples, static_cast<std::uint64_t>(chosen.size()) * length);
      sp.longest = std::max(sp.longest, seg.frames);
      planned.push_back({si, begin, &sp});
    }
    if (planned.empty()) Fail(label, h.record_line, "the record holds none of the chosen signals");
    CheckBudget(bytes, samples, label, h.record_line);
    for (const Planned& p : planned)
      if (!p.plan->files_checked) {
        CheckFiles(p.plan->record, p.plan->longest);
        p.plan->files_checked = true;
      }

    for (const Planned& p : planned) {
      Record r = DecodeRecord(p.plan->record, h.segments[p.segment].frames, h.frequency, layout.catalog, chosen);
      r.start_time_s = static_cast<double>(p.begin) / h.frequency;
      rec.records.push_back(std::move(r));
    }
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
  static std::uint64_t Add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t s = 0;
    return __builtin_add_overflow(a, b, &s) ? std::numeric_limits<std::uint64_t>::max() : s;
  }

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

  // The channels the choice makes, as a saved document can hold them (before any work).
  static void CheckChosen(const Catalog& catalog, const std::vector<std::size_t>& chosen, const std::string& label,
                          std::size_t line) {
    CheckChannelCount(chosen.size(), label, line);
    for (std::size_t k = 0; k < chosen.size(); ++k)
      CheckChannelTexts(catalog.entries[chosen[k]].title, catalog.entries[chosen[k]].unit, k, label, line);
  }

  // Samples of each channel of `frames` frames of `spf` samples.
  std::uint64_t ChannelLength(std::uint64_t frames, std::uint32_t spf, const std::string& label, std::size_t line) {
    std::uint64_t length = 0;
    if (__builtin_mul_overflow(frames, static_cast<std::uint64_t>(spf), &length) ||
        length > limits_.max_channel_samples)
      Fail(label, line,
           "the record is too long: " + std::to_string(frames) + " frames of " + std::to_string(spf) +
               " samples exceed " + std::to_string(limits_.max_channel_samples) + " samples per channel");
    return length;
  }

  void CheckBudget(std::uint64_t bytes, std::uint64_t samples, const std::string& label, std::size_t line) {
    if (bytes > limits_.max_total_bytes)
      Fail(label, line,
           "the recording asks for " + std::to_string(samples) + " samples, which would need " + SizeText(bytes) +
               " of samples, more than the " + SizeText(limits_.max_total_bytes) +
               " of memory an import may take");
  }

  // Every file the plan reads holds `frames` frames (before anything is allocated for them).
  void CheckFiles(const RecordPlan& plan, std::uint64_t frames) {
    for (const FilePlan& f : plan.files)
      CheckFileHolds(*source_.Open(f.file_name), source_.Label(f.file_name), f.line, *f.format, f.byte_offset, frames,
                     f.frame_samples);
  }

  WfdbHeader ReadSegmentHeader(const WfdbHeader& master, const WfdbSegmentSpec& seg, const std::string& label) {
    if (!IsPlainName(seg.name + ".hea"))
      Fail(label, seg.line, "segment " + text::Quote(seg.name) + " is not a plain file name");
    WfdbHeader h = ReadHeader(seg.name + ".hea");
    if (h.multi_segment)
      Fail(source_.Label(seg.name + ".hea"), h.record_line, "a segment of a multi-segment record is itself multi-segment");
    return h;
  }

  // Reads and checks the header of segment `seg` and plans its decoding: which of its signals
  // each chosen layout signal is (by description with a layout segment, by place without).
  SegmentPlan PlanSegment(const WfdbHeader& master, const WfdbSegmentSpec& seg, const std::string& label,
                          const Layout& layout, const std::vector<std::size_t>& chosen) {
    WfdbHeader sh;
    if (first_header_ && seg.name == first_name_) {
      sh = std::move(*first_header_);
      first_header_.reset();
    } else {
      sh = ReadSegmentHeader(master, seg, label);
    }
    SegmentPlan sp;
    sp.label = source_.Label(seg.name + ".hea");
    sp.record_line = sh.record_line;
    sp.frequency = sh.frequency;
    sp.frames_given = sh.frames_given;
    sp.frames = sh.frames;
    if (std::fabs(sh.frequency - master.frequency) > 1e-9 * master.frequency)
      Fail(sp.label, sh.record_line, "the segment's sampling frequency differs from the record's");
    // The segment's signal for each chosen layout signal.
    std::vector<std::size_t> map(chosen.size(), kNone);
    if (layout.variable) {
      // Chosen signals of one description take the segment's signals of that description in
      // their order.
      struct Wanted {
        std::vector<std::size_t> channels;
        std::size_t next = 0;
      };
      std::unordered_map<std::string_view, Wanted> by_description;
      for (std::size_t k = 0; k < chosen.size(); ++k)
        by_description[layout.catalog.entries[chosen[k]].description].channels.push_back(k);
      for (std::size_t i = 0; i < sh.signals.size(); ++i) {
        auto it = by_description.find(sh.signals[i].description);
        if (it == by_description.end() || it->second.next == it->second.channels.size()) continue;
        map[it->second.channels[it->second.next++]] = i;
      }
    } else {
      if (sh.signals.size() != layout.catalog.entries.size())
        Fail(sp.label, sh.record_line,
             "the segment has " + std::to_string(sh.signals.size()) + " signals, the record " +
                 std::to_string(layout.catalog.entries.size()) + " (and no layout segment)");
      map = chosen;
    }
    for (std::size_t k = 0; k < chosen.size(); ++k)
      if (map[k] != kNone && sh.signals[map[k]].units != layout.catalog.entries[chosen[k]].units)
        Fail(sp.label, sh.signals[map[k]].line,
             "the signal's units " + text::Quote(sh.signals[map[k]].units) + " differ from the record's " +
                 text::Quote(layout.catalog.entries[chosen[k]].units));
    sp.record = PlanRecord(sh, sp.label, map);
    if (sp.record.max_spf)
      CheckSampleRate(1.0 / (sh.frequency * sp.record.max_spf), sp.label, sh.record_line, std::string());
    return sp;
  }

  // Plans the decoding of an ordinary record (or segment) `h`: `map[k]` is the header's signal
  // for channel k (kNone: the segment lacks it). With `all`, every signal file's group.
  RecordPlan PlanRecord(const WfdbHeader& h, const std::string& label, const std::vector<std::size_t>& map,
                        std::vector<Group>* all = nullptr) {
    std::vector<Group> groups = GroupsOf(h, label);
    std::vector<std::size_t> group_of(h.signals.size(), kNone);
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (std::size_t s : groups[g].signals) group_of[s] = g;
    std::vector<bool> wanted(h.signals.size(), false);
    RecordPlan plan;
    // The fastest chosen signal with a file sets the record's rate; signals without a file
    // (NaN throughout) take the record's length.
    for (std::size_t m : map)
      if (m != kNone && group_of[m] != kNone) {
        wanted[m] = true;
        plan.max_spf = std::max(plan.max_spf, h.signals[m].samples_per_frame);
      }
    std::vector<std::size_t> file_of(groups.size(), kNone), slot_of(h.signals.size(), kNone);
    for (std::size_t m : map) {
      if (m == kNone || group_of[m] == kNone || file_of[group_of[m]] != kNone) continue;
      const Group& group = groups[group_of[m]];
      file_of[group_of[m]] = plan.files.size();
      FilePlan f;
      f.file_name = group.file_name;
      f.format = group.format;
      f.byte_offset = group.byte_offset;
      f.line = group.line;
      for (std::size_t s : group.signals) f.frame_samples += h.signals[s].samples_per_frame;
      if (f.frame_samples > kMaxFrameSamples)
        Fail(source_.Label(group.file_name), group.line,
             "a frame of " + std::to_string(f.frame_samples) + " samples is too large");
      bool merging = false;
      for (std::size_t s : group.signals) {
        const WfdbSignalSpec& spec = h.signals[s];
        if (!wanted[s] && merging) {
          f.slots.back().samples_per_frame += spec.samples_per_frame;
          continue;
        }
        GroupSignal x;
        x.samples_per_frame = spec.samples_per_frame;
        if (wanted[s]) {
          x.skew = spec.skew;
          x.gain = spec.gain;
          x.baseline = spec.baseline;
          x.initial_value = spec.initial_value;
          x.wanted = true;
          slot_of[s] = f.slots.size();
        }
        merging = !wanted[s];
        f.slots.push_back(x);
      }
      plan.files.push_back(std::move(f));
    }
    for (std::size_t m : map) {
      ChannelSource c;
      if (m != kNone && group_of[m] != kNone) {
        c.file = file_of[group_of[m]];
        c.slot = slot_of[m];
        c.samples_per_frame = h.signals[m].samples_per_frame;
      }
      plan.channels.push_back(c);
    }
    if (all) *all = std::move(groups);
    return plan;
  }

  // Decodes `frames` frames of a planned record; channel k is named by catalog entry chosen[k].
  Record DecodeRecord(const RecordPlan& plan, std::uint64_t frames, double frequency, const Catalog& catalog,
                      const std::vector<std::size_t>& chosen) {
    const std::uint64_t length = frames * plan.max_spf;
    std::vector<std::vector<std::vector<float>>> decoded(plan.files.size());
    std::vector<std::vector<FiniteRange>> ranges(plan.files.size());
    for (std::size_t f = 0; f < plan.files.size(); ++f) {
      const FilePlan& file = plan.files[f];
      auto data = source_.Open(file.file_name);
      decoded[f] = DecodeSignalFile(*data, source_.Label(file.file_name), file.line, *file.format, file.byte_offset,
                                    frames, file.slots, {}, &ranges[f]);
    }
    Record r;
    r.sample_interval_s = 1.0 / (frequency * plan.max_spf);
    for (std::size_t k = 0; k < plan.channels.size(); ++k) {
      const ChannelSource& src = plan.channels[k];
      Channel ch;
      const CatalogEntry& e = catalog.entries[chosen[k]];
      ch.title = e.title;
      ch.unit = e.unit;
      if (src.file == kNone) {
        ch.samples.assign(static_cast<std::size_t>(length), kNaN);
      } else {
        // Each slot is one channel's (a signal chosen twice is refused), so it moves out once.
        ch.samples = ResampleToFrameRate(std::move(decoded[src.file][src.slot]), frames, src.samples_per_frame,
                                         plan.max_spf);
        // Resampled values are new ones: their range is not the stored samples'.
        if (src.samples_per_frame == plan.max_spf) ch.range = ranges[src.file][src.slot];
      }
      r.channels.push_back(std::move(ch));
    }
    return r;
  }

  FileSource& source_;
  const ImportLimits& limits_;
  std::vector<std::string> layout_comments_;
  std::string first_name_;
  std::optional<WfdbHeader> first_header_;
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

std::string SizeText(std::uint64_t bytes) {
  const double mib = static_cast<double>(bytes) / static_cast<double>(1u << 20);
  const double gib = mib / 1024;
  char buf[64];
  if (gib >= 1)
    std::snprintf(buf, sizeof buf, gib < 10 ? "%.2f GiB" : "%.0f GiB", gib);
  else if (mib >= 1)
    std::snprintf(buf, sizeof buf, mib < 10 ? "%.2f MiB" : "%.0f MiB", mib);
  else
    std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
  return buf;
}

std::uint64_t DefaultImportBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  // (Linux always knows; 8 GiB when it would not say.)
  if (pages <= 0 || page <= 0) return std::uint64_t{8} << 30;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) / 2;
}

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
  const long long era = (yy >= 0 ? yy : yy - 399) / 400;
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
