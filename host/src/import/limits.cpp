// The limits every imported recording keeps (import.h): what the host can analyse and save.
#include <charconv>
#include <cmath>
#include <string>

#include "import/import.h"
#include "import/text.h"

namespace quellmar::import {

namespace {

// UTF-8 bytes of a wide text, as the saved document encodes it (an unpaired surrogate takes
// three bytes).
std::size_t Utf8Size(const std::wstring& text) {
  // The limit compared with this counts bytes, not characters: 'A' adds one, U+00E9 two and U+20AC
  // three, so those three characters make six bytes.
  std::size_t n = 0;
  for (wchar_t c : text) {
    const auto u = static_cast<std::uint32_t>(c);
    n += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
  }
  return n;
}

// Accepts a text of exactly kMaxTextBytes. `what` opens the message, so it has to read as the
// subject of "is n bytes long".
void CheckText(const std::wstring& text, const std::string& what, const std::string& label, std::size_t line) {
  const std::size_t n = Utf8Size(text);
  if (n > kMaxTextBytes)
    throw ImportError(label, line, -1,
                      what + " is " + std::to_string(n) + " bytes long; a recording's texts are at most " +
                          std::to_string(kMaxTextBytes) + " bytes");
}

}  // namespace

void CheckSampleRate(double sample_interval_s, const std::string& label, std::size_t line, const std::string& which) {
  const double rate = 1.0 / sample_interval_s;
  // Both tests are written as negated "in range" conditions so that a NaN interval, for which
  // every comparison is false, is refused along with zero and negative ones. An interval of 0.002
  // s gives 500 Hz, and the two limits themselves pass.
  if (!(sample_interval_s > 0) || !(rate >= kMinSampleRateHz && rate <= kMaxSampleRateHz))
    throw ImportError(label, line, -1,
                      "the sampling rate of " + text::FormatNumber(rate) + " Hz" + which + " is outside " +
                          text::FormatNumber(kMinSampleRateHz) + " to " + text::FormatNumber(kMaxSampleRateHz) + " Hz");
}

void CheckChannelCount(std::size_t channels, const std::string& label, std::size_t header_line) {
  if (channels > kMaxChannels)
    throw ImportError(label, header_line, -1,
                      std::to_string(channels) + " signals are more than the " + std::to_string(kMaxChannels) +
                          " channels a recording can hold");
}

void CheckChannelTexts(const std::wstring& title, const std::wstring& unit, std::size_t index, const std::string& label,
                       std::size_t header_line) {
  CheckText(title, "the title of signal " + std::to_string(index + 1), label, header_line);
  CheckText(unit, "the unit of signal " + std::to_string(index + 1), label, header_line);
}

void CheckStorable(const Recording& recording, const std::string& label, std::size_t line, std::size_t header_line) {
  // A NaN time compares false here and so counts as not fitting.
  auto fits = [](double t) { return std::fabs(t) <= kMaxTimeSeconds; };
  const std::string beyond = " is beyond the " + text::FormatNumber(kMaxTimeSeconds) +
                             " s either side of 1970 that a recording's times may lie";
  if (recording.has_start_clock && !fits(recording.start_clock_s))
    throw ImportError(label, header_line, -1,
                      "the recording's start time of " + text::FormatNumber(recording.start_clock_s) + " s" + beyond);
  for (std::size_t r = 0; r < recording.records.size(); ++r) {
    const Record& rec = recording.records[r];
    const std::string which = recording.records.size() > 1 ? " of record " + std::to_string(r + 1) : std::string();
    // Comes before the end time is worked out, so that the product below uses an interval already
    // known to be positive and within the rate limits.
    CheckSampleRate(rec.sample_interval_s, label, line, which);
    // The end is one interval past the last sample: a start of 10 s with 500 samples of 0.002 s
    // gives 11 s. Checking both ends covers every sample between them, as the interval is
    // positive.
    const double end = rec.start_time_s + static_cast<double>(rec.sample_count()) * rec.sample_interval_s;
    if (!fits(rec.start_time_s) || !fits(end))
      throw ImportError(label, line, -1,
                        "the time " + text::FormatNumber(fits(rec.start_time_s) ? end : rec.start_time_s) + " s" +
                            which + beyond);
    // The count is checked first, so the loop over the texts runs at most kMaxChannels times for
    // each record.
    CheckChannelCount(rec.channels.size(), label, header_line);
    for (std::size_t c = 0; c < rec.channels.size(); ++c)
      CheckChannelTexts(rec.channels[c].title, rec.channels[c].unit, c, label, header_line);
  }
  // Comments carry no line number here; the 0 makes ImportError leave the line out of its message.
  for (std::size_t i = 0; i < recording.comments.size(); ++i)
    CheckText(recording.comments[i], "comment " + std::to_string(i + 1), label, 0);
}

}  // namespace quellmar::import
