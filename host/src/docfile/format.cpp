// The format's value rules (Validate), its text conversion and the stream keys.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "format.h"

namespace quellmar::docfile {

// The record is as long as its longest channel: channels of 3 and 5 samples give 5. A record
// without channel data has length 0.
int64_t RecordImage::Length() const {
  size_t n = 0;
  for (auto& c : channels) n = std::max(n, c.size());
  return static_cast<int64_t>(n);
}

// Each character is written with the fewest bytes that hold it: U+20AC becomes E2 82 AC. What
// `out` held before is overwritten.
bool EncodeText(std::wstring_view text, std::string* out) {
  // Written into room for the longest form, then cut to what was written (a reused buffer
  // keeps its room).
  out->resize(text.size() * 4);
  char* p = out->data();
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Surrogates included: a lone one comes back as itself.
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
      *p++ = static_cast<char>(0xF0 | (c >> 18));
      *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // A failed conversion leaves an empty string, not the characters converted so far.
      out->clear();
      return false;
    }
  }
  out->resize(static_cast<size_t>(p - out->data()));
  return true;
}

// The ranges must stay in step with those of EncodeText, or TextFits would pass a text by the
// wrong length. `bytes` is left untouched on failure.
bool EncodedLength(std::wstring_view text, size_t* bytes) {
  size_t n = 0;
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      n += 1;
    } else if (c < 0x800) {
      n += 2;
    } else if (c < 0x10000) {
      n += 3;
    } else if (c <= 0x10FFFF) {
      n += 4;
    } else {
      return false;
    }
  }
  *bytes = n;
  return true;
}

// A set comment_source wins: `comments` is then not looked at, even if it holds rows.
void ForEachComment(const DocumentImage& d, const CommentVisitor& visit) {
  if (d.comment_source) {
    d.comment_source(visit);
    return;
  }
  // The view borrows the comment's wide text, so a visitor that needs it later has to copy it.
  // is_ascii stays false here, which tells the visitor to read `text`.
  for (auto& c : d.comments) visit({c.channel, c.position, c.owner, c.color, c.text});
}

// On failure `out` keeps the characters decoded up to the bad byte, so callers must go by the
// result. No character comes from less than one byte, so the reserve covers the longest outcome.
bool DecodeText(std::string_view s, std::wstring* out) {
  out->clear();
  out->reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    uint32_t c;
    size_t len;
    uint32_t min;
    if (b < 0x80) {
      out->push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      // `min` is the smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80,
      // and is refused further down, so that one text has one stored form.
      len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4, c = b & 0x07, min = 0x10000;
    } else {
      // A continuation byte (80 to BF) where a character should start, or a byte from F8 up, ends
      // here.
      return false;
    }
    // The sequence must lie wholly within the text before its following bytes are read.
    if (s.size() - i < len) return false;
    for (size_t k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) return false;
      c = (c << 6) | (cb & 0x3F);
    }
    // Only the shortest form, and nothing beyond Unicode.
    if (c < min || c > 0x10FFFF) return false;
    // Surrogate values pass: ED A0 80 gives 0xD800 back, as EncodeText wrote it. Two of them in a
    // row stay two characters and are not joined.
    out->push_back(static_cast<wchar_t>(c));
    i += len;
  }
  return true;
}

// Hex digits of either case are accepted, and the length test first keeps both strings indexable
// by the same `i`.
bool ValidStreamKey(std::string_view key) {
  static constexpr std::string_view kShape = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
  if (key.size() != kShape.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (kShape[i] == 'x') {
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
    } else if (c != kShape[i]) {
      return false;
    }
  }
  return true;
}

namespace {
bool TextFits(std::wstring_view text) {
  // No character takes more than 4 bytes: a text this short always fits.
  if (text.size() <= kMaxTextBytes / 4) {
    // Length alone is not enough: a value beyond Unicode would make EncodeText fail, however short
    // the text.
    for (wchar_t wc : text)
      if (static_cast<uint32_t>(wc) > 0x10FFFF) return false;
    return true;
  }
  // Only longer texts are measured. 300,000 ASCII characters fit, while 400,000 characters of
  // three bytes make 1,200,000 bytes, above the 1,048,576 allowed.
  size_t bytes = 0;
  return EncodedLength(text, &bytes) && bytes <= kMaxTextBytes;
}

// Times (seconds) within the document's limit, and how a message writes them.
bool TimeFits(double t) { return std::fabs(t) <= kMaxTimeSeconds; }
std::string TimeText(double t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g s", t);
  return buf;
}
std::string TimeLimitText() {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%g s", kMaxTimeSeconds);
  return std::string("beyond the ") + buf + " either side of 1970 that a document's times may lie";
}

// A sample equal to the record's length is valid: it is the place just after the last sample.
// Without records no position is valid, not even {0, 0}.
bool ValidPosition(const DocumentImage& d, const Position& p) {
  if (p.record < 0 || static_cast<size_t>(p.record) >= d.records.size()) return false;
  return p.sample >= 0 && p.sample <= d.records[static_cast<size_t>(p.record)].Length();
}

// The record decides first, so record 1 sample 0 comes after record 0 sample 500. Equal positions
// are not before each other.
bool Before(const Position& a, const Position& b) {
  return a.record != b.record ? a.record < b.record : a.sample < b.sample;
}
}  // namespace

// Gives the first problem found, with records counted from 1 in the message. Validate relies on
// this having passed before it compares positions with record lengths.
std::string ValidateRecords(const DocumentImage& d) {
  if (static_cast<int64_t>(d.records.size()) > kMaxRecords) return "too many records";
  for (size_t i = 0; i < d.records.size(); ++i) {
    const RecordImage& r = d.records[i];
    const std::string which = "record " + std::to_string(i + 1) + " of " + std::to_string(d.records.size());
    // Written as a negated comparison so that NaN fails as well; the second test catches infinity.
    if (!(r.interval > 0) || !std::isfinite(r.interval)) return which + ": its sample interval is not positive";
    if (!std::isfinite(r.start_s)) return which + ": its start time is not a time";
    if (r.channels.size() > d.channels.size()) return which + ": it holds data of a channel that is not there";
    for (auto& s : r.channels)
      if (static_cast<int64_t>(s.size()) > kMaxSamples) return which + ": a channel of it is too long";
    // Every position of the record stands for a time the document can represent.
    const double end = r.start_s + static_cast<double>(r.Length()) * r.interval;
    // The start is tested before the end, so that a bad start is not reported as a bad end. An end
    // that overflowed to infinity fails the limit too.
    if (!TimeFits(r.start_s)) return which + ": its start time of " + TimeText(r.start_s) + " is " + TimeLimitText();
    if (!TimeFits(end)) return which + ": it ends at " + TimeText(end) + ", " + TimeLimitText();
  }
  return {};
}

// Stops at the first problem. The order matters: sources are range-checked before the loop search
// indexes with them, and records are checked before anything that points into them.
std::string Validate(const DocumentImage& d) {
  if (!TextFits(d.title)) return "the title cannot be stored";
  if (d.has_start_clock && !std::isfinite(d.start_clock)) return "the recording's start time is not a time";
  if (d.has_start_clock && !TimeFits(d.start_clock))
    return "the recording's start time of " + TimeText(d.start_clock) + " is " + TimeLimitText();
  for (auto& n : d.notes)
    if (!TextFits(n)) return "a note cannot be stored";

  // Tested before the count is narrowed to 32 bits. The message spells out kMaxChannels and has to
  // change with it.
  if (d.channels.size() > static_cast<size_t>(kMaxChannels)) return "more than 4096 channels";
  const auto nch = static_cast<int32_t>(d.channels.size());
  for (int32_t c = 0; c < nch; ++c) {
    const ChannelImage& ch = d.channels[static_cast<size_t>(c)];
    if (!TextFits(ch.title) || !TextFits(ch.unit)) return "a channel's title or unit cannot be stored";
    // Fresh for each channel: two channels may share a source, but one may not list it twice.
    std::vector<bool> seen(d.channels.size(), false);
    for (int32_t s : ch.sources) {
      if (s < 0 || s >= nch || s == c) return "a channel is computed from a channel that is not there";
      if (seen[static_cast<size_t>(s)]) return "a channel names one source twice";
      seen[static_cast<size_t>(s)] = true;
    }
  }

  // The sources form no loop: a channel is never computed, directly or through others, from
  // itself (depth-first, without recursion: 0 unvisited, 1 on the path, 2 done).
  {
    std::vector<uint8_t> state(d.channels.size(), 0);
    // Each entry is a channel and the index of its next source to follow. The path lives on the
    // heap, so a chain of thousands of channels does not deepen the call stack.
    std::vector<std::pair<int32_t, size_t>> path;
    for (int32_t start = 0; start < nch; ++start) {
      if (state[static_cast<size_t>(start)]) continue;
      path.push_back({start, 0});
      state[static_cast<size_t>(start)] = 1;
      while (!path.empty()) {
        // These references point into `path` and die with the push_back below; `next` is therefore
        // advanced and the source copied out before it.
        auto& [c, next] = path.back();
        const auto& sources = d.channels[static_cast<size_t>(c)].sources;
        if (next == sources.size()) {
          state[static_cast<size_t>(c)] = 2;
          path.pop_back();
          continue;
        }
        const int32_t s = sources[next++];
        // With 0 computed from 1, 1 from 2 and 2 from 0, the path is 0, 1, 2 when 0 turns up again
        // in state 1. A source shared by two branches is in state 2 the second time and passes.
        if (state[static_cast<size_t>(s)] == 1) return "the channels' sources form a loop";
        if (state[static_cast<size_t>(s)] == 0) {
          state[static_cast<size_t>(s)] = 1;
          path.push_back({s, 0});
        }
      }
    }
  }

  if (std::string problem = ValidateRecords(d); !problem.empty()) return problem;

  {
    // The record lengths once, not per comment.
    std::vector<int64_t> lengths;
    lengths.reserve(d.records.size());
    for (auto& r : d.records) lengths.push_back(r.Length());
    const char* problem = nullptr;
    bool first = true;
    Position prev;
    ForEachComment(d, [&](const CommentView& c) {
      // The walk cannot be broken off from here, so the remaining comments are passed over and the
      // first problem is kept.
      if (problem) return;
      const bool inside = c.position.record >= 0 && static_cast<size_t>(c.position.record) < lengths.size() &&
                          c.position.sample >= 0 && c.position.sample <= lengths[static_cast<size_t>(c.position.record)];
      if (c.channel < -1 || c.channel >= nch) {
        problem = "a comment is on a channel that is not there";
      } else if (!inside) {
        problem = "a comment is outside the recording";
      } else if (!first && Before(c.position, prev)) {
        // Comments at the same position are in order.
        problem = "the comments are not in position order";
      } else if (c.is_ascii ? c.ascii.size() > kMaxTextBytes : !TextFits(c.text)) {
        problem = "a comment's text cannot be stored";
      }
      prev = c.position;
      first = false;
    });
    if (problem) return problem;
  }

  // Both ends at {0, 0} stand for no selection. That must pass before ValidPosition is asked,
  // which would refuse it in a document without records.
  Position none{0, 0};
  if (!(d.selection_start == none && d.selection_end == none)) {
    if (!ValidPosition(d, d.selection_start) || !ValidPosition(d, d.selection_end) ||
        Before(d.selection_end, d.selection_start))
      return "the selection is outside the recording";
  }
  std::vector<bool> selected(d.channels.size(), false);
  for (auto& s : d.selected_channels) {
    // The range test has to come before the channel is used as an index.
    if (s.channel < 0 || s.channel >= nch) return "a selected channel is not there";
    if (selected[static_cast<size_t>(s.channel)]) return "a channel is selected twice";
    selected[static_cast<size_t>(s.channel)] = true;
  }
  if ((d.has_view_start && !ValidPosition(d, d.view_start)) || (d.has_view_end && !ValidPosition(d, d.view_end)))
    return "the shown range is outside the recording";

  for (auto& s : d.streams)
    if (!ValidStreamKey(s.key)) return "a module stream has no valid class id";
  return "";
}

}  // namespace quellmar::docfile
