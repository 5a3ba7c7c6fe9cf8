/*
 * Parses the text of a header into a WfdbHeader, or throws ImportError with the number of the line
 * at fault. The first line with content is the record line; it decides whether segment or signal
 * lines follow and how many. Run then reads one such line for each announced entry and refuses
 * both missing and extra ones. Lines come from NextContentLine, which skips blanks and collects
 * comments into the same result. Announced counts are held against the lines left before memory is
 * reserved for them.
 */
#include "import/wfdb_header.h"

#include <algorithm>
#include <cmath>

#include "import/import.h"
#include "import/text.h"

namespace quellmar::import {

namespace {

using text::Field;
using text::Quote;

constexpr double kMaxFrequency = 1e9;
constexpr std::size_t kMaxSignals = 1u << 20;

class Parser {
 public:
  // Only refers to the text and the label; both must outlive the parser.
  Parser(std::string_view text, const std::string& label) : label_(label), text_(text) {
    // As text::SplitLines: a byte order mark is skipped, a final line needs no line feed.
    if (text_.size() >= 3 && text_.substr(0, 3) == "\xEF\xBB\xBF") text_.remove_prefix(3);
    // Must agree with how NextLine numbers lines, because LinesLeftAfter subtracts one from the
    // other. "a\nb" has one line feed and an unfinished last line, which makes 2.
    line_count_ = static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n'));
    if (!text_.empty() && text_.back() != '\n') ++line_count_;
  }

  WfdbHeader Run() {
    text::Line line;
    // For an empty text line_count_ is 0, and the message then carries no line number.
    if (!NextContentLine(line)) Fail(line_count_, "no record line (the header is empty)");
    ParseRecordLine(line);
    std::size_t wanted = h_.multi_segment ? h_.segment_count : h_.signal_count;
    std::size_t found = 0;
    while (NextContentLine(line)) {
      // Tested before parsing, so a line too many is reported as such and not as a malformed
      // entry. When the record line announces 0 entries, the first further content line fails
      // here.
      if (found == wanted)
        Fail(line.number, std::string("unexpected line after the last ") + (h_.multi_segment ? "segment" : "signal") +
                              " line: " + Quote(line.text));
      if (h_.multi_segment)
        ParseSegmentLine(line);
      else
        ParseSignalLine(line);
      ++found;
    }
    // Still needed after the check in ParseRecordLine, which also counts blank and comment lines
    // as lines left.
    if (found < wanted)
      Fail(line_count_, "truncated header: the record line announces " + std::to_string(wanted) +
                            (h_.multi_segment ? " segment" : " signal") + " lines, the file has " + std::to_string(found));
    // Moves the result out, so Run can be called only once on a parser. By now the text has been
    // read to its end, so comments after the last entry are included.
    return std::move(h_);
  }

 private:
  [[noreturn]] void Fail(std::size_t line, const std::string& message) const {
    throw ImportError(label_, line, -1, message);
  }

  // The next line of the text (without its line end), checked for control characters.
  bool NextLine(text::Line& out) {
    if (pos_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', pos_);
    std::string_view l = text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    // The number is raised before the characters are checked, so that Fail names this line.
    // Comment lines pass through the same check.
    out = {l, ++number_};
    for (char c : l) {
      auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7F) Fail(number_, "control character " + std::to_string(u) + " in the header");
    }
    return true;
  }

  // The next line that is neither blank nor a comment; comments on the way are collected.
  bool NextContentLine(text::Line& out) {
    while (NextLine(out)) {
      std::string_view t = text::Trim(out.text);
      if (t.empty()) continue;
      if (t.front() == '#') {
        h_.comments.emplace_back(text::Trim(t.substr(1)));
        continue;
      }
      return true;
    }
    return false;
  }

  // `number` must be that of a line already read, which keeps it at or below line_count_ and the
  // unsigned difference from wrapping.
  std::size_t LinesLeftAfter(std::size_t number) const { return line_count_ - number; }

  // Fields are taken by position: name, signal count, frequency, sample count, base time, base
  // date. The first two are required; a later one can be present only if those before it are.
  // multi_segment has to be settled first, as the signal count is checked differently for it.
  void ParseRecordLine(const text::Line& line) {
    h_.record_line = line.number;
    auto f = text::SplitFields(line.text);
    if (f.size() < 2) Fail(line.number, "record line: expected a record name and a signal count");
    if (f.size() > 6) Fail(line.number, "record line: unexpected field " + Quote(f[6].text));

    std::string_view name = f[0].text;
    // A slash marks a record made of segments: "rec/3" gives the name "rec" and 3 segments.
    std::size_t slash = name.find('/');
    if (slash != std::string_view::npos) {
      auto n = text::ParseUnsigned(name.substr(slash + 1));
      if (!n || *n == 0) Fail(line.number, "record line: bad segment count " + Quote(name.substr(slash + 1)));
      // Every segment needs a line of its own.
      if (*n > LinesLeftAfter(line.number))
        Fail(line.number, "truncated header: the record line announces " + std::to_string(*n) +
                              " segments, the file has " + std::to_string(LinesLeftAfter(line.number)) +
                              " more lines");
      h_.multi_segment = true;
      h_.segment_count = static_cast<std::size_t>(*n);
      h_.segments.reserve(h_.segment_count);
      name = name.substr(0, slash);
    }
    if (name.empty()) Fail(line.number, "record line: empty record name");
    h_.record_name = std::string(name);

    auto nsig = text::ParseUnsigned(f[1].text);
    if (!nsig) Fail(line.number, "record line: bad signal count " + Quote(f[1].text));
    if (*nsig > kMaxSignals) Fail(line.number, "record line: too many signals (" + std::string(f[1].text) + ")");
    // Only a record without segments has a line for each signal. With segments the count is
    // bounded by kMaxSignals alone, and nothing is reserved for it.
    if (!h_.multi_segment && *nsig > LinesLeftAfter(line.number))
      Fail(line.number, "truncated header: the record line announces " + std::to_string(*nsig) +
                            " signals, the file has " + std::to_string(LinesLeftAfter(line.number)) + " more lines");
    h_.signal_count = static_cast<std::size_t>(*nsig);
    if (!h_.multi_segment) h_.signals.reserve(h_.signal_count);

    if (f.size() > 2) ParseFrequency(line.number, f[2].text);
    if (f.size() > 3) {
      auto n = text::ParseUnsigned(f[3].text);
      if (!n) Fail(line.number, "record line: bad sample count " + Quote(f[3].text));
      h_.frames = *n;
      // Tells a written count of 0 from a field that is absent.
      h_.frames_given = true;
    }
    if (f.size() > 4) {
      for (char c : f[4].text)
        if (!((c >= '0' && c <= '9') || c == ':' || c == '.'))
          Fail(line.number, "record line: bad base time " + Quote(f[4].text));
      // Only the characters are checked here; the time is handed on as text, and so is the date
      // below.
      h_.base_time = std::string(f[4].text);
    }
    if (f.size() > 5) {
      for (char c : f[5].text)
        if (!((c >= '0' && c <= '9') || c == '/'))
          Fail(line.number, "record line: bad base date " + Quote(f[5].text));
      h_.base_date = std::string(f[5].text);
    }
  }

  // frequency[/counter[(base)]]; only the sampling frequency is used.
  void ParseFrequency(std::size_t number, std::string_view s) {
    std::size_t slash = s.find('/');
    std::string_view fs = s.substr(0, slash);
    auto v = text::ParseReal(fs);
    if (!v || !(*v > 0) || *v > kMaxFrequency) Fail(number, "record line: bad sampling frequency " + Quote(fs));
    h_.frequency = *v;
    if (slash == std::string_view::npos) return;
    std::string_view rest = s.substr(slash + 1);
    std::size_t paren = rest.find('(');
    auto counter = text::ParseReal(rest.substr(0, paren));
    if (!counter || *counter < 0) Fail(number, "record line: bad counter frequency " + Quote(rest));
    if (paren != std::string_view::npos) {
      std::string_view base = rest.substr(paren + 1);
      if (base.empty() || base.back() != ')' || !text::ParseReal(base.substr(0, base.size() - 1)))
        Fail(number, "record line: bad base counter value " + Quote(rest));
    }
  }

  void ParseSegmentLine(const text::Line& line) {
    auto f = text::SplitFields(line.text);
    if (f.size() != 2) Fail(line.number, "segment line: expected a segment name and its sample count");
    auto n = text::ParseUnsigned(f[1].text);
    if (!n) Fail(line.number, "segment line: bad sample count " + Quote(f[1].text));
    // Keeps the line number with the segment, beside its name and sample count.
    h_.segments.push_back({line.number, std::string(f[0].text), *n});
  }

  // Both bounds must lie within int, since the value is narrowed after the check.
  int ParseSmallInt(std::size_t number, std::string_view s, const char* what, long min, long max) {
    auto v = text::ParseInt(s);
    if (!v || *v < min || *v > max) Fail(number, std::string("signal line: bad ") + what + " " + Quote(s));
    return static_cast<int>(*v);
  }

  std::int64_t ParseAdc(std::size_t number, std::string_view s, const char* what) {
    auto v = text::ParseInt(s);
    // ADC values of every format fit in 32 bits; a wider value is a damaged header.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) Fail(number, std::string("signal line: bad ") + what + " " + Quote(s));
    return *v;
  }

  // format[xspf][:skew][+offset]
  void ParseFormat(std::size_t number, std::string_view s, WfdbSignalSpec& sig) {
    std::size_t end = s.find_first_of("x:+");
    auto fmt = text::ParseUnsigned(s.substr(0, end));
    if (!fmt || *fmt > 100000) Fail(number, "signal line: bad storage format " + Quote(s));
    sig.format = static_cast<int>(*fmt);
    s = end == std::string_view::npos ? std::string_view() : s.substr(end);
    // Takes the value behind `mark` off the front of s, up to the next mark. An empty result can
    // only mean that the mark is not there, because an empty value fails.
    auto take = [&](char mark) -> std::string_view {
      if (s.empty() || s.front() != mark) return {};
      // The search starts at 1 to pass over the mark itself.
      std::size_t next = s.find_first_of("x:+", 1);
      std::string_view v = s.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
      s = next == std::string_view::npos ? std::string_view() : s.substr(next);
      if (v.empty()) Fail(number, std::string("signal line: empty value after '") + mark + "' in the format field");
      return v;
    };
    if (auto v = take('x'); !v.empty()) {
      auto n = text::ParseUnsigned(v);
      if (!n || *n == 0 || *n > kMaxSamplesPerFrame)
        Fail(number, "signal line: bad samples per frame " + Quote(v));
      sig.samples_per_frame = static_cast<std::uint32_t>(*n);
    }
    if (auto v = take(':'); !v.empty()) {
      auto n = text::ParseUnsigned(v);
      if (!n) Fail(number, "signal line: bad skew " + Quote(v));
      sig.skew = *n;
    }
    if (auto v = take('+'); !v.empty()) {
      auto n = text::ParseUnsigned(v);
      if (!n) Fail(number, "signal line: bad byte offset " + Quote(v));
      sig.byte_offset = *n;
    }
    // The marks are tried once each, in the order x, ':' and '+'. In "16+24x2" the offset 24 is
    // taken last and "x2" remains, which fails here.
    if (!s.empty()) Fail(number, "signal line: unexpected " + Quote(s) + " in the format field");
  }

  // gain[(baseline)][/units]; returns whether a baseline was given.
  bool ParseGain(std::size_t number, std::string_view s, WfdbSignalSpec& sig) {
    // Units are cut off first, so a parenthesis in them is not taken for a baseline.
    // "200(1024)/mV" gives units "mV", baseline 1024 and gain 200.
    std::size_t slash = s.find('/');
    std::string_view g = s.substr(0, slash);
    if (slash != std::string_view::npos) {
      std::string_view units = s.substr(slash + 1);
      if (units.empty()) Fail(number, "signal line: empty units after '/'");
      sig.units = std::string(units);
    }
    bool has_baseline = false;
    std::size_t paren = g.find('(');
    if (paren != std::string_view::npos) {
      std::string_view b = g.substr(paren + 1);
      if (b.empty() || b.back() != ')') Fail(number, "signal line: bad baseline in " + Quote(s));
      sig.baseline = ParseAdc(number, b.substr(0, b.size() - 1), "baseline");
      has_baseline = true;
      g = g.substr(0, paren);
    }
    auto gain = text::ParseReal(g);
    // The size is compared without the sign, so negative gains are accepted.
    if (!gain || std::fabs(*gain) > 1e15) Fail(number, "signal line: bad gain " + Quote(g));
    // Zero means uncalibrated: the customary 200 units per physical unit.
    sig.gain = *gain == 0 ? 200.0 : *gain;
    // Looks at the stored gain and not the parsed one, so that a written 0, already replaced by
    // 200, passes while 1e-20 is refused.
    if (std::fabs(sig.gain) < 1e-15) Fail(number, "signal line: bad gain " + Quote(g));
    return has_baseline;
  }

  // Fields after the second are optional, and each is read only if the line reaches that far. The
  // defaults depend on one another: the initial value and the baseline both fall back on the ADC
  // zero, so it has to be read before either is filled in.
  void ParseSignalLine(const text::Line& line) {
    auto f = text::SplitFields(line.text);
    if (f.size() < 2) Fail(line.number, "signal line: expected a file name and a storage format");
    WfdbSignalSpec sig;
    sig.line = line.number;
    sig.file_name = std::string(f[0].text);
    ParseFormat(line.number, f[1].text, sig);
    bool has_baseline = false;
    if (f.size() > 2) has_baseline = ParseGain(line.number, f[2].text, sig);
    if (f.size() > 3) sig.resolution = ParseSmallInt(line.number, f[3].text, "ADC resolution", 0, 64);
    if (f.size() > 4) sig.adc_zero = ParseAdc(line.number, f[4].text, "ADC zero");
    sig.initial_value = sig.adc_zero;
    if (f.size() > 5) sig.initial_value = ParseAdc(line.number, f[5].text, "initial value");
    if (f.size() > 6) {
      // The range admits a 16-bit checksum written as signed or as unsigned: -1 and 65535 are both
      // accepted, and stored as written.
      sig.checksum = ParseSmallInt(line.number, f[6].text, "checksum", -32768, 65535);
      sig.has_checksum = true;
    }
    // Checked for form and range, but the value is not kept.
    if (f.size() > 7) ParseSmallInt(line.number, f[7].text, "block size", 0, INT32_MAX);
    // The description is the rest of the line from the ninth field on, not that field alone, so
    // "MLII  lead" keeps its inner blanks.
    if (f.size() > 8) sig.description = std::string(text::Trim(line.text.substr(f[8].offset)));
    // Waits until the ADC zero is known; a baseline written in the gain field takes precedence,
    // even when it is 0.
    if (!has_baseline) sig.baseline = sig.adc_zero;
    h_.signals.push_back(std::move(sig));
  }

  const std::string& label_;
  std::string_view text_;
  std::size_t line_count_ = 0;
  std::size_t pos_ = 0;
  std::size_t number_ = 0;
  WfdbHeader h_;
};

}  // namespace

// The parser is a temporary that lives until Run has returned, and the header is moved out of it.
WfdbHeader ParseWfdbHeader(std::string_view text, const std::string& label) { return Parser(text, label).Run(); }

}  // namespace quellmar::import
