// WFDB import: header syntax, every storage format, multiplexed and multi-frequency files,
// skew, byte offsets, the choice of signals, multi-segment records and bad input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "import/import.h"
#include "import/wfdb_header.h"
#include "import/wfdb_import.h"
#include "tests/host/import/import_support.h"

using namespace quellmar::import;
using importtest::Encode;
using importtest::Write;
using ::testing::HasSubstr;

namespace {

// The error an import throws (fails the test when there is none).
template <class F>
ImportError ErrorOf(F&& f) {
  // The error is returned as a copy, so callers can check its file, line, offset and detail after
  // the handler has ended.
  try {
    f();
  } catch (const ImportError& e) {
    return e;
  }
  ADD_FAILURE() << "no ImportError";
  return ImportError("", 0, -1, "");
}

// The division is done in double and narrowed to float once at the end. The checks compare with
// exact equality, so the import has to round the same way. Example: raw 12345 with gain 2.5 and
// baseline -3 gives 12348 / 2.5 = 4939.2.
float Phys(std::int32_t raw, double gain, double baseline) { return static_cast<float>((raw - baseline) / gain); }

TEST(WfdbHeader, ParsesEveryField) {
  const char* text =
      "# leading comment\n"
      "rec_1 3 125/1000(5) 9000 8:26:04 26/10/1994\r\n"
      "rec_1.dat 212x4:3+512 12.84(-1605)/mmHg 12 7 -943 -23651 0 ABP  radial line\n"
      "\n"
      "rec_1.dat 212 0 11 -4 10 5\n"
      "other.dat 16\n"
      "#  Age: 61  \n";
  WfdbHeader h = ParseWfdbHeader(text, "rec_1.hea");
  EXPECT_EQ(h.record_name, "rec_1");
  EXPECT_FALSE(h.multi_segment);
  EXPECT_EQ(h.record_line, 2u);
  // The counter frequency and the bracketed number after it do not change the sampling frequency.
  EXPECT_EQ(h.frequency, 125);
  EXPECT_TRUE(h.frames_given);
  EXPECT_EQ(h.frames, 9000u);
  EXPECT_EQ(h.base_time, "8:26:04");
  EXPECT_EQ(h.base_date, "26/10/1994");
  ASSERT_EQ(h.signals.size(), 3u);

  // The format field 212x4:3+512 packs four values: format 212, 4 samples per frame after the x, a
  // skew of 3 frames after the colon and byte offset 512 after the plus sign.
  const WfdbSignalSpec& a = h.signals[0];
  EXPECT_EQ(a.line, 3u);
  EXPECT_EQ(a.file_name, "rec_1.dat");
  EXPECT_EQ(a.format, 212);
  EXPECT_EQ(a.samples_per_frame, 4u);
  EXPECT_EQ(a.skew, 3u);
  EXPECT_EQ(a.byte_offset, 512u);
  EXPECT_DOUBLE_EQ(a.gain, 12.84);
  // The number in brackets after the gain is the baseline; it wins over the ADC zero of 7 given
  // later on the same line.
  EXPECT_EQ(a.baseline, -1605);
  EXPECT_EQ(a.units, "mmHg");
  EXPECT_EQ(a.resolution, 12);
  EXPECT_EQ(a.adc_zero, 7);
  EXPECT_EQ(a.initial_value, -943);
  EXPECT_TRUE(a.has_checksum);
  EXPECT_EQ(a.checksum, -23651);
  // The description is the rest of the line, with its inner double space kept.
  EXPECT_EQ(a.description, "ABP  radial line");

  // Gain 0 is the customary 200; baseline and initial value default to the ADC zero; units to mV.
  const WfdbSignalSpec& b = h.signals[1];
  // This line has no bracketed baseline, so the ADC zero of -4 becomes the baseline, while the
  // initial value is given as 10 and is not defaulted.
  EXPECT_EQ(b.line, 5u);
  EXPECT_EQ(b.samples_per_frame, 1u);
  EXPECT_EQ(b.gain, 200);
  EXPECT_EQ(b.baseline, -4);
  EXPECT_EQ(b.initial_value, 10);
  EXPECT_EQ(b.units, "mV");
  EXPECT_EQ(b.description, "");

  // The line stops after the format, so all the later fields take their defaults.
  const WfdbSignalSpec& c = h.signals[2];
  EXPECT_EQ(c.format, 16);
  EXPECT_EQ(c.gain, 200);
  EXPECT_EQ(c.baseline, 0);
  // A separate flag is needed because 0 is itself a possible checksum.
  EXPECT_FALSE(c.has_checksum);

  // The # and the spaces around the text are dropped. Comments before the record line and after
  // the signals go into one list, in file order.
  EXPECT_THAT(h.comments, ::testing::ElementsAre("leading comment", "Age: 61"));
}

TEST(WfdbHeader, ParsesSegmentLines) {
  // The number after the slash is the count of segments, and the lines that follow are segment
  // names with lengths instead of signals. A zero length and the name "~" are kept as written; the
  // import gives them their meaning as layout and gap.
  WfdbHeader h = ParseWfdbHeader("multi/3 2 250 1500\nm_layout 0\nm_0001 1000\n~ 500\n", "multi.hea");
  EXPECT_TRUE(h.multi_segment);
  EXPECT_EQ(h.signal_count, 2u);
  ASSERT_EQ(h.segments.size(), 3u);
  EXPECT_EQ(h.segments[0].name, "m_layout");
  EXPECT_EQ(h.segments[0].frames, 0u);
  EXPECT_EQ(h.segments[1].frames, 1000u);
  EXPECT_EQ(h.segments[2].name, "~");
  EXPECT_EQ(h.segments[2].line, 4u);
}

TEST(WfdbHeader, RejectsBadHeadersNamingTheLine) {
  struct Case {
    const char* text;
    std::size_t line;
    const char* message;
  } cases[] = {
      {"", 0, "no record line"},
      {"# only a comment\n", 1, "no record line"},
      {"rec\n", 1, "record name and a signal count"},
      {"rec x\n", 1, "bad signal count"},
      {"rec 2 250\nrec.dat 16\n", 1, "announces 2 signals"},
      {"rec 2 250\nrec.dat 16\n# c\n# d\n", 4, "truncated header"},
      {"rec 1 250\nrec.dat 16\nrec.dat 16\n", 3, "unexpected line"},
      {"rec 1 0\nrec.dat 16\n", 1, "bad sampling frequency"},
      {"rec 1 -5\nrec.dat 16\n", 1, "bad sampling frequency"},
      {"rec 1 nan\nrec.dat 16\n", 1, "bad sampling frequency"},
      {"rec 1 250/x\nrec.dat 16\n", 1, "bad counter frequency"},
      {"rec 1 250 -3\nrec.dat 16\n", 1, "bad sample count"},
      {"rec 1 250 10 8:00 1/1/2000 extra\nrec.dat 16\n", 1, "unexpected field"},
      {"rec 1\nrec.dat\n", 2, "file name and a storage format"},
      {"rec 1\nrec.dat abc\n", 2, "bad storage format"},
      {"rec 1\nrec.dat 16x0\n", 2, "bad samples per frame"},
      {"rec 1\nrec.dat 16x\n", 2, "empty value after 'x'"},
      {"rec 1\nrec.dat 16:-1\n", 2, "bad skew"},
      {"rec 1\nrec.dat 16+z\n", 2, "bad byte offset"},
      {"rec 1\nrec.dat 16y\n", 2, "bad storage format"},
      {"rec 1\nrec.dat 16 abc/mV\n", 2, "bad gain"},
      {"rec 1\nrec.dat 16 200(12/mV\n", 2, "bad baseline"},
      {"rec 1\nrec.dat 16 200(1.5)/mV\n", 2, "bad baseline"},
      {"rec 1\nrec.dat 16 200/\n", 2, "empty units"},
      {"rec 1\nrec.dat 16 200 12 0 99999999999\n", 2, "bad initial value"},
      {"rec 1\nrec.dat 16 200 12 0 0 70000\n", 2, "bad checksum"},
      {"rec 1\nrec.dat 16 200 x\n", 2, "bad ADC resolution"},
      {"rec 1\nrec.dat\x01 16\n", 2, "control character"},
      {"rec/0 1\n", 1, "bad segment count"},
      {"rec/3 1\nseg 10\n", 1, "announces 3 segments"},
      {"rec/1 1\nseg\n", 2, "segment name and its sample count"},
      {"rec/1 1\nseg ten\n", 2, "bad sample count"},
  };
  // The text goes straight to the parser, so the file name is just a label that must come back in
  // the error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ImportError e = ErrorOf([&] { ParseWfdbHeader(c.text, "bad.hea"); });
    EXPECT_EQ(e.file(), "bad.hea");
    EXPECT_EQ(e.line(), c.line);
    EXPECT_THAT(e.detail(), HasSubstr(c.message));
    EXPECT_THAT(e.what(), HasSubstr("bad.hea"));
  }
}

// Two multiplexed signals in each format, with the extremes and the invalid mark; five frames,
// so that format 212 ends in half a pair.
TEST(WfdbImport, DecodesEveryStorageFormat) {
  struct Case {
    int format;
    std::vector<std::int32_t> stream;  // a0 b0 a1 b1 ...
    // The lowest value each format can store; it means that the sample is missing and must come
    // out as NaN.
    std::int32_t invalid;
  } cases[] = {
      {16, {0, 1, -1, 32767, -32767, 12345, -32768, 7, 100, -100}, -32768},
      {61, {0, 1, -1, 32767, -32767, 12345, -32768, 7, 100, -100}, -32768},
      {160, {0, 1, -1, 32767, -32767, 12345, -32768, 7, 100, -100}, -32768},
      {80, {0, 1, -1, 127, -127, 55, -128, 7, 100, -100}, -128},
      {212, {0, 1, -1, 2047, -2047, 1234, -2048, 7, 100, -100}, -2048},
      {24, {0, 1, -1, 8388607, -8388607, 123456, -8388608, 7, 100, -100}, -8388608},
      {32, {0, 1, -1, 2147483647, -2147483647, 1234567, INT32_MIN, 7, 100, -100}, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    std::string f = std::to_string(c.format);
    Write("r.dat", Encode(c.format, c.stream));
    // Signal A has its baseline in brackets, while B gets its baseline of -3 from the ADC zero.
    // The checksum fields are 0 and do not match the data, so this also shows that the import does
    // not refuse a record over its checksum.
    Write("r.hea", "r 2 100 5\nr.dat " + f + " 50(10)/mmHg 0 0 0 0 0 A\nr.dat " + f + " 2.5/mV 0 -3 0 0 0 B\n");
    Recording rec = ImportWfdb(importtest::Dir() / "r.hea");
    ASSERT_EQ(rec.records.size(), 1u);
    const Record& r = rec.records[0];
    EXPECT_DOUBLE_EQ(r.sample_interval_s, 0.01);
    ASSERT_EQ(r.channels.size(), 2u);
    EXPECT_EQ(r.channels[0].unit, L"mmHg");
    EXPECT_EQ(r.channels[1].title, L"B");
    for (std::size_t i = 0; i < 10; ++i) {
      // The stream alternates between the signals, so i % 2 is the channel and i / 2 the frame.
      // The invalid mark at index 6 is sample 3 of the first channel.
      const auto& s = r.channels[i % 2].samples;
      ASSERT_EQ(s.size(), 5u);
      float v = s[i / 2];
      // NaN compares unequal even to itself, so the missing sample needs a check of its own.
      if (c.stream[i] == c.invalid)
        EXPECT_TRUE(std::isnan(v)) << i;
      else
        EXPECT_EQ(v, i % 2 ? Phys(c.stream[i], 2.5, -3) : Phys(c.stream[i], 50, 10)) << i;
    }
  }
}

TEST(WfdbImport, SumsFormat8DifferencesFromTheInitialValue) {
  // Two signals; initial values 100 and -5.
  Write("d.dat", Encode(8, {0, 0, 3, -1, -128, 127, 127, 2}));
  // The fifth field after the file name is the initial value. The record line gives no length, so
  // the 8 one-byte differences of two signals make 4 frames.
  Write("d.hea", "d 2 10\nd.dat 8 1 8 0 100\nd.dat 8 1 8 0 -5\n");
  Recording rec = ImportWfdb(importtest::Dir() / "d");  // the record's name works as well
  const Record& r = rec.records.at(0);
  // The first difference is added to the initial value as well: 100+0, +3, -128, +127 gives 100,
  // 103, -25, 102. Here -128 is an ordinary difference and not an invalid mark.
  EXPECT_THAT(r.channels[0].samples, ::testing::ElementsAre(100, 103, -25, 102));
  EXPECT_THAT(r.channels[1].samples, ::testing::ElementsAre(-5, -6, 121, 123));
}

TEST(WfdbImport, ResamplesSlowerSignalsByLinearInterpolation) {
  // Frame: fast (x4), slow (x1), mid (x2); 3 frames; format 16, gain 1.
  std::vector<std::int32_t> stream;
  const std::int32_t slow[3] = {0, 40, 20};
  const std::int32_t mid[6] = {0, 10, 20, 30, 40, 50};
  // Each frame holds 7 values in header order: four fast, one slow, two mid.
  for (int f = 0; f < 3; ++f) {
    for (int j = 0; j < 4; ++j) stream.push_back(f * 4 + j);
    stream.push_back(slow[f]);
    stream.push_back(mid[2 * f]);
    stream.push_back(mid[2 * f + 1]);
  }
  Write("m.dat", Encode(16, stream));
  // Frames come at 250 Hz, so the signals run at 1000, 250 and 500 Hz. The fastest chosen one sets
  // the record's rate, and 3 frames of 4 give 12 samples for every channel.
  Write("m.hea", "m 3 250 3\nm.dat 16x4 1 16 0 0 0 0 fast\nm.dat 16 1 16 0 0 0 0 slow\nm.dat 16x2 1 16 0 0 0 0 mid\n");
  Recording rec = ImportWfdb(importtest::Dir() / "m.hea");
  const Record& r = rec.records.at(0);
  EXPECT_DOUBLE_EQ(r.sample_interval_s, 1.0 / 1000);
  EXPECT_THAT(r.channels[0].samples, ::testing::ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
  // Between stored samples the values lie on the line; after the last one it is held.
  EXPECT_THAT(r.channels[1].samples, ::testing::ElementsAre(0, 10, 20, 30, 40, 35, 30, 25, 20, 20, 20, 20));
  // Each stored sample covers two output samples, so one midpoint lies between neighbours, and the
  // last value, 50, is repeated once.
  EXPECT_THAT(r.channels[2].samples, ::testing::ElementsAre(0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 50));

  // Chosen alone, a slow signal keeps its own rate.
  Recording slow_only = ImportWfdb(importtest::Dir() / "m.hea", {SignalSelector::ByTitle(L"slow")});
  // The rate comes from the chosen signals, not from the whole header: without the fast signal
  // nothing is resampled.
  EXPECT_DOUBLE_EQ(slow_only.records[0].sample_interval_s, 1.0 / 250);
  EXPECT_THAT(slow_only.records[0].channels[0].samples, ::testing::ElementsAre(0, 40, 20));
}

TEST(WfdbImport, AppliesSkewAndByteOffset) {
  // Signal B is stored two frames late; the file starts with a 5-byte prolog.
  std::string bytes = "PROLG" + Encode(16, {1, 100, 2, 101, 3, 102, 4, 103, 5, 104});
  Write("s.dat", bytes);
  // Both lines carry the same +5 because signals that share a file must agree on its byte offset;
  // a differing one is refused, as RejectsBadRecords checks.
  Write("s.hea", "s 2 10 5\ns.dat 16+5 1 16 0 0 0 0 A\ns.dat 16:2+5 1 16 0 0 0 0 B\n");
  Recording rec = ImportWfdb(importtest::Dir() / "s.hea");
  const Record& r = rec.records.at(0);
  EXPECT_THAT(r.channels[0].samples, ::testing::ElementsAre(1, 2, 3, 4, 5));
  // B's sample for frame 0 is stored in frame 2, so its values begin at 102. Frames 3 and 4 would
  // be stored past the end of the file; they become NaN instead of shortening the record.
  const auto& b = r.channels[1].samples;
  ASSERT_EQ(b.size(), 5u);
  EXPECT_EQ(b[0], 102);
  EXPECT_EQ(b[1], 103);
  EXPECT_EQ(b[2], 104);
  EXPECT_TRUE(std::isnan(b[3]) && std::isnan(b[4]));
}

TEST(WfdbImport, TakesTheLengthFromTheFileWhenTheHeaderHasNone) {
  // 7 samples of 212 in one signal: the half pair at the end still holds a sample.
  Write("n.dat", Encode(212, {1, 2, 3, 4, 5, 6, 7}));
  // A sample count of 0 is treated like a missing one: in both cases the length is worked out from
  // the size of the signal file.
  for (const char* line : {"n 1 360\n", "n 1 360 0\n"}) {
    Write("n.hea", std::string(line) + "n.dat 212 1\n");
    Recording rec = ImportWfdb(importtest::Dir() / "n.hea");
    EXPECT_THAT(rec.records.at(0).channels[0].samples, ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 7));
  }
}

TEST(WfdbImport, ImportsTheChosenSignalsInTheChosenOrder) {
  // Two frames of three signals: signal 3 holds 3 and 6, ECG holds 1 and 4.
  Write("c.dat", Encode(16, {1, 2, 3, 4, 5, 6}));
  Write("c.hea", "c 3 10 2\nc.dat 16 1 16 0 0 0 0 ECG\nc.dat 16 1/mmHg 16 0 0 0 0 ABP\nc.dat 16 1\n");
  // Choosing by number and by title can be mixed, and the channels follow the order of the choice,
  // not that of the header.
  Recording rec = ImportWfdb(importtest::Dir() / "c.hea",
                             {SignalSelector::ByNumber(3), SignalSelector::ByTitle(L"ECG"), SignalSelector::ByNumber(2)});
  const Record& r = rec.records.at(0);
  ASSERT_EQ(r.channels.size(), 3u);
  EXPECT_EQ(r.channels[0].title, L"Signal 3");  // no description
  EXPECT_THAT(r.channels[0].samples, ::testing::ElementsAre(3, 6));
  EXPECT_EQ(r.channels[1].title, L"ECG");
  EXPECT_THAT(r.channels[1].samples, ::testing::ElementsAre(1, 4));
  EXPECT_EQ(r.channels[2].unit, L"mmHg");

  std::vector<SignalInfo> list = ListWfdbSignals(importtest::Dir() / "c.hea");
  ASSERT_EQ(list.size(), 3u);
  // Signal numbers start at 1, so the entry at index 1 is number 2. These are the numbers ByNumber
  // takes.
  EXPECT_EQ(list[1].number, 2);
  EXPECT_EQ(list[1].title, L"ABP");
  EXPECT_EQ(list[1].sample_rate_hz, 10);

  // Number 0 is refused because counting starts at 1. The last case names one signal in two ways,
  // so duplicates have to be looked for after the selectors are resolved. The made-up title
  // "Signal 3" appears in the list of titles as well.
  struct Bad {
    Selection selection;
    const char* message;
  } bad[] = {
      {{SignalSelector::ByTitle(L"PAP")}, "no signal is titled \"PAP\" (the record has: ECG, ABP, Signal 3)"},
      {{SignalSelector::ByNumber(0)}, "no signal number 0"},
      {{SignalSelector::ByNumber(4)}, "no signal number 4"},
      {{SignalSelector::ByNumber(1), SignalSelector::ByTitle(L"ECG")}, "chosen twice"},
  };
  for (const auto& b : bad) {
    ImportError e = ErrorOf([&] { ImportWfdb(importtest::Dir() / "c.hea", b.selection); });
    EXPECT_THAT(e.detail(), HasSubstr(b.message));
  }
  // Two signals now share a title. Choosing by it is refused rather than settled in favour of the
  // first.
  Write("c.hea", "c 2 10 2\nc.dat 16 1 16 0 0 0 0 ECG\nc.dat 16 1 16 0 0 0 0 ECG\n");
  Write("c.dat", Encode(16, {1, 2, 3, 4}));
  EXPECT_THAT(ErrorOf([&] { ImportWfdb(importtest::Dir() / "c.hea", {SignalSelector::ByTitle(L"ECG")}); }).detail(),
              HasSubstr("more than one signal is titled"));
}

TEST(WfdbImport, ReadsSignalsFromSeveralFiles) {
  Write("g_a.dat", Encode(212, {10, 20, 11, 21, 12, 22}));
  Write("g_b.dat", Encode(61, {-7, -8, -9}));
  Write("g.hea", "g 3 50 3\ng_a.dat 212 1 12 0 0 0 0 a\ng_a.dat 212 1 12 0 0 0 0 b\ng_b.dat 61 1 16 0 0 0 0 c\n");
  // The two files differ in storage format. Signal a is not chosen but still takes up a place in
  // each frame of g_a.dat, so b has to be read from every second value.
  Recording rec = ImportWfdb(importtest::Dir() / "g.hea", {SignalSelector::ByTitle(L"c"), SignalSelector::ByTitle(L"b")});
  EXPECT_THAT(rec.records.at(0).channels[0].samples, ::testing::ElementsAre(-7, -8, -9));
  EXPECT_THAT(rec.records.at(0).channels[1].samples, ::testing::ElementsAre(20, 21, 22));
}

TEST(WfdbImport, MultiSegmentRecordWithFixedLayoutAndGap) {
  Write("p1.dat", Encode(16, {1, 10, 2, 20}));
  Write("p2.dat", Encode(16, {3, 30, 4, 40, 5, 50}));
  Write("p1.hea", "p1 2 100 2\np1.dat 16 1/mmHg 16 0 0 0 0 ABP\np1.dat 16 1 16 0 0 0 0 ECG\n");
  // This header gives no length; the 3 frames come from the segment line in p.hea. Its gain of 2
  // for ABP differs from the gain of 1 in p1.hea.
  Write("p2.hea", "p2 2 100\np2.dat 16 2/mmHg 16 0 0 0 0 ABP\np2.dat 16 1 16 0 0 0 0 ECG\n");
  // The segment lengths must add up to the total on the record line: 2 + 100 + 3 = 105.
  Write("p.hea", "p/3 2 100 105\np1 2\n~ 100\np2 3\n# master comment\n");
  Recording rec = ImportWfdb(importtest::Dir() / "p.hea", {SignalSelector::ByTitle(L"ECG"), SignalSelector::ByNumber(1)});
  // The gap makes no record of its own. It shows up only in the next start time: (2 + 100) frames
  // / 100 Hz = 1.02 s.
  ASSERT_EQ(rec.records.size(), 2u);
  EXPECT_EQ(rec.records[0].start_time_s, 0);
  EXPECT_DOUBLE_EQ(rec.records[1].start_time_s, 1.02);
  EXPECT_THAT(rec.records[0].channels[0].samples, ::testing::ElementsAre(10, 20));
  EXPECT_THAT(rec.records[1].channels[0].samples, ::testing::ElementsAre(30, 40, 50));
  // Each segment converts with its own gain.
  EXPECT_THAT(rec.records[1].channels[1].samples, ::testing::ElementsAre(1.5, 2, 2.5));
  EXPECT_EQ(rec.records[1].channels[1].unit, L"mmHg");
  EXPECT_THAT(rec.comments, ::testing::ElementsAre(L"master comment"));
}

TEST(WfdbImport, MultiSegmentRecordWithLayoutSegment) {
  // A first segment of length 0 is the layout: it lists the signals of the whole record, in the
  // order used for numbering and listing, and has no samples or signal files.
  Write("v_layout.hea", "v_layout 3 125 0\n~ 0 1/mmHg 12 0 0 0 0 ABP\n~ 0 1/mV 12 0 0 0 0 II\n~ 0 1/mmHg 12 0 0 0 0 PAP\n");
  // Segment 1 holds II and ABP (in another order), segment 2 only PAP.
  Write("v1.dat", Encode(212, {1, 100, 2, 200}));
  Write("v1.hea", "v1 2 125 2\nv1.dat 212 1/mV 12 0 0 0 0 II\nv1.dat 212 1/mmHg 12 0 0 0 0 ABP\n");
  Write("v2.dat", Encode(212, {7, 8, 9}));
  Write("v2.hea", "v2 1 125 3\nv2.dat 212 1/mmHg 12 0 0 0 0 PAP\n");
  // The layout counts as one of the 3 segments but adds nothing to the length: 0 + 2 + 3 = 5.
  Write("v.hea", "v/3 3 125 5\nv_layout 0\nv1 2\nv2 3\n");

  std::vector<SignalInfo> list = ListWfdbSignals(importtest::Dir() / "v.hea");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2].title, L"PAP");

  // Titles are looked up in each segment separately, so ABP is found in v1 although it stands
  // second there and first in the layout.
  Recording rec = ImportWfdb(importtest::Dir() / "v.hea", {SignalSelector::ByTitle(L"ABP"), SignalSelector::ByTitle(L"PAP")});
  ASSERT_EQ(rec.records.size(), 2u);
  EXPECT_THAT(rec.records[0].channels[0].samples, ::testing::ElementsAre(100, 200));
  // A chosen signal that a segment lacks keeps its channel and is filled with NaN to the segment's
  // length, so the records have the same channels.
  EXPECT_TRUE(std::isnan(rec.records[0].channels[1].samples[0]));
  EXPECT_EQ(rec.records[0].channels[1].samples.size(), 2u);
  EXPECT_EQ(rec.records[1].channels[0].samples.size(), 3u);
  EXPECT_TRUE(std::isnan(rec.records[1].channels[0].samples[2]));
  EXPECT_THAT(rec.records[1].channels[1].samples, ::testing::ElementsAre(7, 8, 9));
  // The layout takes no time, so the second record starts after the 2 frames of v1.
  EXPECT_DOUBLE_EQ(rec.records[1].start_time_s, 2.0 / 125);

  // A segment that holds none of the chosen signals is left out.
  Recording ii = ImportWfdb(importtest::Dir() / "v.hea", {SignalSelector::ByTitle(L"II")});
  ASSERT_EQ(ii.records.size(), 1u);
  EXPECT_THAT(ii.records[0].channels[0].samples, ::testing::ElementsAre(1, 2));
}

// Each bad record: the file and the line or byte offset named, and no Recording.
TEST(WfdbImport, RejectsBadRecords) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> files;
    const char* file;  // ending of the file the error names
    // 0 when the fault does not belong to a header line, as with a missing or short signal file.
    std::size_t line;
    // The first missing byte, counted from the start of the file and not from the byte offset:
    // with +4 and 11 bytes the error is at 11. It is -1 when no position applies. Four frames of
    // two format-212 signals are 8 samples, or 4 pairs of 3 bytes, hence the 12 bytes needed in
    // the first case.
    std::int64_t offset;
    const char* message;
  } cases[] = {
      {{{"b.hea", "b 2 100 4\nb.dat 212\nb.dat 212\n"}, {"b.dat", std::string(11, '\0')}},
       "b.dat", 0, 11, "the file ends early: 4 frames of 2 format-212 samples need 12 bytes"},
      {{{"b.hea", "b 1 100 4\nb.dat 16+4\n"}, {"b.dat", std::string(11, '\0')}},
       "b.dat", 0, 11, "need 8 bytes after byte offset 4, the file has 7"},
      {{{"b.hea", "b 1 100 4\nmissing.dat 16\n"}}, "missing.dat", 0, -1, "cannot open"},
      {{{"b.hea", "b 1 100 4\nb.dat 310\n"}}, "b.hea", 2, -1, "unknown storage format 310"},
      {{{"b.hea", "b 1 100 4\n../b.dat 16\n"}}, "b.hea", 2, -1, "not a plain file name"},
      {{{"b.hea", "b 1 100 4\nsub/b.dat 16\n"}}, "b.hea", 2, -1, "not a plain file name"},
      {{{"b.hea", "b 1 100 4\n.. 16\n"}}, "b.hea", 2, -1, "not a plain file name"},
      {{{"b.hea", "b 2 100 4\nb.dat 16\nb.dat 212\n"}}, "b.hea", 3, -1, "different storage formats"},
      {{{"b.hea", "b 2 100 4\nb.dat 16+2\nb.dat 16+4\n"}}, "b.hea", 3, -1, "different byte offsets"},
      {{{"b.hea", "b 3 100 4\nb.dat 16\nc.dat 16\nb.dat 16\n"}}, "b.hea", 4, -1, "not listed together"},
      {{{"b.hea", "b 0 100 4\n"}}, "b.hea", 1, -1, "no signals"},
      {{{"b.hea", "b 1 100\nb.dat 16\n"}, {"b.dat", "x"}}, "b.hea", 1, -1, "no samples"},
      {{{"b.hea", "b 1 100 4294967296\nb.dat 80\n"}, {"b.dat", ""}}, "b.hea", 1, -1, "too long"},
      // Multi-segment records.
      {{{"b.hea", "b/2 1 100 9\nb1 4\nb2 4\n"}, {"b1.hea", "b1 1 100 4\nb1.dat 80\n"}}, "b.hea", 1, -1,
       "segments add up to 8"},
      {{{"b.hea", "b/1 1 100\nb1 4\n"}, {"b1.hea", "b1 1 100 5\nb1.dat 80\n"}}, "b1.hea", 1, -1,
       "the segment header gives 5 samples"},
      {{{"b.hea", "b/1 1 100\nb1 4\n"}, {"b1.hea", "b1 1 200 4\nb1.dat 80\n"}}, "b1.hea", 1, -1,
       "sampling frequency differs"},
      {{{"b.hea", "b/1 1 100\nb1 4\n"}, {"b1.hea", "b1/1 1 100 4\nb2 4\n"}}, "b1.hea", 1, -1,
       "itself multi-segment"},
      {{{"b.hea", "b/1 1 100\n../b1 4\n"}}, "b.hea", 2, -1, "not a plain file name"},
      {{{"b.hea", "b/1 2 100\nb1 4\n"}, {"b1.hea", "b1 1 100 4\nb1.dat 80\n"}}, "b.hea", 1, -1,
       "announces 2 signals, the first segment has 1"},
      {{{"b.hea", "b/2 1 100\nb1 4\nb2 4\n"}, {"b1.hea", "b1 1 100 4\nb1.dat 80\n"}, {"b1.dat", "abcd"}},
       "b2.hea", 0, -1, "cannot open"},
      {{{"b.hea", "b/2 1 100\nb1 4\nb2 4\n"},
        {"b1.hea", "b1 1 100 4\nb1.dat 80 1/mmHg\n"},
        {"b1.dat", "abcd"},
        {"b2.hea", "b2 1 100 4\nb1.dat 80 1/kPa\n"}},
       "b2.hea", 2, -1, "units \"kPa\" differ"},
  };
  // Several cases leave out a signal file and still expect an error about a header. They hold only
  // as long as the headers are checked before the samples are read.
  for (const auto& c : cases) {
    // c refers to an element of the array, so the pointer difference is the index of the case.
    // Each case gets its own directory; otherwise files left by an earlier case could satisfy one
    // that needs them to be missing.
    std::filesystem::path dir = importtest::Dir() / ("case" + std::to_string(&c - cases));
    std::filesystem::create_directories(dir);
    // Binary mode keeps the bytes as given, and the temporary stream is closed at the end of the
    // statement, so the file is complete before the import opens it.
    for (const auto& [name, bytes] : c.files) std::ofstream(dir / name, std::ios::binary) << bytes;
    SCOPED_TRACE(c.message);
    ImportError e = ErrorOf([&] { ImportWfdb(dir / "b.hea"); });
    // Only the ending is compared, since the error may carry the directory as well.
    EXPECT_THAT(e.file(), ::testing::EndsWith(c.file));
    EXPECT_EQ(e.line(), c.line);
    EXPECT_EQ(e.byte_offset(), c.offset);
    EXPECT_THAT(e.detail(), HasSubstr(c.message));
  }
}

TEST(WfdbImport, RefusesAHeaderThatIsNotARegularFile) {
  std::filesystem::create_directories(importtest::Dir() / "dir.hea");
  EXPECT_THAT(ErrorOf([] { ImportWfdb(importtest::Dir() / "dir.hea"); }).detail(), HasSubstr("not a regular file"));
}

// A signal without a file has no samples: it is NaN over the length the signals with files
// give (and sets neither the record's length nor its rate); a choice of only such signals
// holds no samples, however long the header says the record is.
TEST(WfdbImport, SignalsWithoutAFileAreNaNOverTheLengthOfTheSignalsWithFiles) {
  importtest::CountingSource files;
  // B has no file (~) and would mean 2000 Hz with its 8 samples per frame if it counted for the
  // rate. C has storage format 0, which stores nothing; r0.dat is not in the source, so an attempt
  // to open it would show.
  files.Add("r.hea", "r 3 250 4\nr.dat 16 1 16 0 0 0 0 A\n~ 16x8 1 16 0 0 0 0 B\nr0.dat 0 1 16 0 0 0 0 C\n");
  files.Add("r.dat", Encode(16, {1, 2, 3, 4}));
  Recording rec = ImportWfdbFrom(files, "r.hea", {});
  const Record& r = rec.records.at(0);
  EXPECT_DOUBLE_EQ(r.sample_interval_s, 1.0 / 250);
  ASSERT_EQ(r.channels.size(), 3u);
  EXPECT_THAT(r.channels[0].samples, ::testing::ElementsAre(1, 2, 3, 4));
  for (int k : {1, 2}) {
    ASSERT_EQ(r.channels[k].samples.size(), 4u) << k;
    for (float v : r.channels[k].samples) EXPECT_TRUE(std::isnan(v)) << k;
  }

  struct Case {
    const char* header;
    Selection selection;
  } cases[] = {
      {"r 1 250 1000000\n~ 16\n", {}},
      {"r 3 250 1000000\n~ 16\n~ 16x4\nr.dat 0\n", {}},
      {"r 2 250 4\nr.dat 16\n~ 16 1 16 0 0 0 0 B\n", {SignalSelector::ByTitle(L"B")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    importtest::CountingSource only;
    only.Add("r.hea", c.header);
    only.Add("r.dat", Encode(16, {1, 2, 3, 4}));
    ImportError e = ErrorOf([&] { ImportWfdbFrom(only, "r.hea", c.selection); });
    EXPECT_EQ(e.line(), 1u);
    EXPECT_THAT(e.detail(), HasSubstr("none of the chosen signals has a signal file"));
    // The refusal must come from the header alone, before any signal file is opened and before a
    // million samples are set aside.
    EXPECT_EQ(only.opened, 0);
  }

  // In a multi-segment record such a segment is left out like a gap.
  importtest::CountingSource multi;
  // The lengths add up to 4 + 1000000 + 4. The middle segment has no signal file, so it gives no
  // record but still moves the third one to frame 1000004.
  multi.Add("m.hea", "m/3 1 250 1000008\ns1 4\ns2 1000000\ns3 4\n");
  multi.Add("s1.hea", "s1 1 250 4\ns.dat 16 1/mmHg 16 0 0 0 0 A\n");
  multi.Add("s2.hea", "s2 1 250\n~ 16 1/mmHg 16 0 0 0 0 A\n");
  // Both outer segments read the same s.dat; the gain of 2 here halves the values, which tells the
  // two records apart.
  multi.Add("s3.hea", "s3 1 250 4\ns.dat 16 2/mmHg 16 0 0 0 0 A\n");
  multi.Add("s.dat", Encode(16, {2, 4, 6, 8}));
  Recording m = ImportWfdbFrom(multi, "m.hea", {});
  ASSERT_EQ(m.records.size(), 2u);
  EXPECT_THAT(m.records[0].channels[0].samples, ::testing::ElementsAre(2, 4, 6, 8));
  EXPECT_THAT(m.records[1].channels[0].samples, ::testing::ElementsAre(1, 2, 3, 4));
  EXPECT_DOUBLE_EQ(m.records[1].start_time_s, 1000004.0 / 250);
}

// The chosen signals of a file that lists many others come out right, wherever they lie in
// the frame and whatever the others' samples per frame.
TEST(WfdbImport, ChosenSignalsAmongManyOthersOfTheirFileKeepTheirPlaceInTheFrame) {
  // Frame: u0 (x2), A (x1), u1, u2 (x3), B (x2, skew 1), u3.
  const std::uint32_t spf[] = {2, 1, 1, 3, 2, 1};
  // Each value spells out its origin: 100 times the signal's index, plus 10 times the frame, plus
  // the place within the frame. A wrong slot or frame can be read off the number.
  std::vector<std::int32_t> stream;
  for (int f = 0; f < 4; ++f)
    for (int s = 0; s < 6; ++s)
      for (std::uint32_t j = 0; j < spf[s]; ++j) stream.push_back(100 * s + 10 * f + static_cast<int>(j));
  importtest::CountingSource files;
  files.Add("w.dat", Encode(16, stream));
  files.Add("w.hea",
            "w 6 100 4\nw.dat 16x2 1 16 0 0 0 0 u0\nw.dat 16 1 16 0 0 0 0 A\nw.dat 16 1 16 0 0 0 0 u1\n"
            "w.dat 16x3 1 16 0 0 0 0 u2\nw.dat 16x2:1 1 16 0 0 0 0 B\nw.dat 16 1 16 0 0 0 0 u3\n");
  Recording rec = ImportWfdbFrom(files, "w.hea", {SignalSelector::ByTitle(L"B"), SignalSelector::ByTitle(L"A")});
  const Record& r = rec.records.at(0);
  // The rate comes from B's 2 samples per frame: 2 * 100 Hz. Signal u2 has 3 per frame but is not
  // chosen, so it must not count.
  EXPECT_DOUBLE_EQ(r.sample_interval_s, 1.0 / 200);
  const auto& b = r.channels.at(0).samples;
  ASSERT_EQ(b.size(), 8u);
  // B is signal index 4, and its skew of 1 drops stored frame 0, so the values start at 410. The
  // samples of the fourth frame would lie beyond the file.
  const float want_b[] = {410, 411, 420, 421, 430, 431};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b[i], want_b[i]) << i;
  EXPECT_TRUE(std::isnan(b[6]) && std::isnan(b[7]));
  // A, stored once a frame, is interpolated to B's rate.
  EXPECT_THAT(r.channels.at(1).samples, ::testing::ElementsAre(100, 105, 110, 115, 120, 125, 130, 130));
}

// What the choice makes is checked against the limits before any signal file is opened.
TEST(WfdbImport, ChoicesBeyondTheLimitsAreRefusedBeforeAnyFileIsOpened) {
  // 5000 signal lines on one file; the same header serves below for a choice that is within the
  // limits.
  std::string many = "r 5000 250 2\n";
  for (int i = 0; i < 5000; ++i) many += "r.dat 212\n";
  std::string huge = "r 4096 250 2147483647\n";
  for (int i = 0; i < 4096; ++i) huge += "r.dat 16\n";
  // The rate that counts is frames per second times samples per frame: 1e6 * 20 = 2e7 Hz, although
  // the record line's 1e6 alone would pass.
  struct Case {
    std::string header;
    Selection selection;
    const char* message;
  } cases[] = {
      {many, {}, "5000 signals are more than the 4096 channels"},
      {"r 1 250 2\nr.dat 16 200 16 0 0 0 0 " + std::string(kMaxTextBytes + 1, 'T') + "\n", {}, "the title of signal 1"},
      {"r 2 1e6 2\nr.dat 16 200 16 0 0 0 0 A\nr.dat 16x20 200 16 0 0 0 0 B\n", {}, "the sampling rate of 2e+07 Hz is outside"},
      // Default limits: 4096 channels of 2^31 - 1 samples would need 32 TiB.
      {huge, {}, "would need 32768 GiB of samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    importtest::CountingSource files;
    files.Add("r.hea", c.header);
    ImportError e = ErrorOf([&] { ImportWfdbFrom(files, "r.hea", c.selection); });
    EXPECT_EQ(e.file(), "r.hea");
    EXPECT_EQ(e.line(), 1u);
    EXPECT_THAT(e.detail(), HasSubstr(c.message));
    EXPECT_EQ(files.opened, 0);
  }
  // One signal chosen of the 5000 is fine.
  importtest::CountingSource files;
  files.Add("r.hea", many);
  // 5000 signals * 2 frames are 10000 samples, and format 212 packs two of them into 3 bytes:
  // 15000 bytes.
  files.Add("r.dat", std::string(15000, '\0'));
  Recording one = ImportWfdbFrom(files, "r.hea", {SignalSelector::ByNumber(4321)});
  EXPECT_THAT(one.records.at(0).channels.at(0).samples, ::testing::ElementsAre(0, 0));
}

// Segment lines that name one segment header again and again: the header is read once, and
// the memory all the segments would take is counted before any sample is read.
TEST(WfdbImport, ASegmentNamedManyTimesIsReadOnceAndCountedAgainstTheMemoryLimit) {
  // 200 segments of 2 frames make the 400 on the record line.
  std::string master = "m/200 1 100 400\n";
  for (int i = 0; i < 200; ++i) master += "s 2\n";
  for (bool layout : {false, true}) {
    SCOPED_TRACE(layout);
    importtest::CountingSource files;
    // The variant with a layout puts one segment line of length 0 in front, so the count rises to
    // 201 while the total stays 400. Both ways of setting up the signals must read and count
    // alike.
    files.Add("m.hea", layout ? "m/201 1 100 400\nl 0\n" + master.substr(master.find('\n') + 1) : master);
    files.Add("l.hea", "l 1 100 0\n~ 0 1/mmHg 8 0 0 0 0 ABP\n");
    files.Add("s.hea", "s 1 100\ns.dat 80 1/mmHg 8 0 0 0 0 ABP\n");
    // Format 80 stores a sample as an unsigned byte 128 above its value, so 0x85, 0x86, 0x87 are
    // 5, 6, 7. The file holds one sample more than a segment asks for, and the rest is ignored.
    files.Add("s.dat", std::string("\x85\x86\x87", 3));
    Recording rec = ImportWfdbFrom(files, "m.hea", {});
    ASSERT_EQ(rec.records.size(), 200u);
    EXPECT_THAT(rec.records[199].channels.at(0).samples, ::testing::ElementsAre(5, 6));
    // 199 segments of 2 frames lie before it: 398 / 100 Hz = 3.98 s.
    EXPECT_DOUBLE_EQ(rec.records[199].start_time_s, 3.98);
    EXPECT_EQ(files.texts["s.hea"], 1);

    ImportLimits limits;
    // Room for half of the 400 samples. One segment alone would fit easily, so the refusal depends
    // on adding up all of them.
    limits.max_total_bytes = 100 * 2 * sizeof(float);
    // The import above has already read samples, so the counter is cleared to show that the
    // refused one reads none.
    files.bytes_read = 0;
    ImportError e = ErrorOf([&] { ImportWfdbFrom(files, "m.hea", {}, limits); });
    EXPECT_EQ(e.file(), "m.hea");
    EXPECT_EQ(e.line(), 1u);
    EXPECT_THAT(e.detail(), HasSubstr("asks for 400 samples, which would need"));
    EXPECT_EQ(files.bytes_read.load(), 0u);
  }
  // A segment header without a length serves segment lines of different lengths.
  importtest::CountingSource files;
  files.Add("m.hea", "m/3 1 100\ns 2\ns 3\ns 1\n");
  files.Add("s.hea", "s 1 100\ns.dat 80 1/mmHg\n");
  files.Add("s.dat", std::string("\x85\x86\x87", 3));
  Recording rec = ImportWfdbFrom(files, "m.hea", {});
  // Each segment reads s.dat from its start, for the length on its own segment line.
  ASSERT_EQ(rec.records.size(), 3u);
  EXPECT_THAT(rec.records[1].channels.at(0).samples, ::testing::ElementsAre(5, 6, 7));
  EXPECT_THAT(rec.records[2].channels.at(0).samples, ::testing::ElementsAre(5));
  // The file has 3 samples. A length taken from a segment line is held against the file just like
  // one from a segment header.
  files.Add("m.hea", "m/2 1 100\ns 2\ns 4\n");
  EXPECT_THAT(ErrorOf([&] { ImportWfdbFrom(files, "m.hea", {}); }).detail(), HasSubstr("the file ends early"));
}

}  // namespace

// The header's base time and date give the recording's start clock (seconds since 1970 UTC).
TEST(WfdbImport, BaseTimeAndDateGiveTheStartClock) {
  struct Case {
    const char* time;
    const char* date;
    // Without a value the time or date is missing or not valid, and there is no clock. Dates are
    // day/month/year. A time of two parts is minutes and seconds: 12:30 is 12 * 60 + 30 = 750.
    std::optional<double> clock;
  } cases[] = {
      {"17:27:45", "15/08/1994", 776971665.0},
      {"8:26:04", "26/10/1994", 783159964.0},
      {"00:00:00", "01/01/1970", 0.0},
      {"23:59:59.5", "29/02/2000", 951868799.5},
      {"12:30", "01/01/1970", 750.0},       // MM:SS
      {"", "01/01/1970", std::nullopt},     // no time
      {"10:00:00", "", std::nullopt},       // no date: no clock
      {"24:00:00", "01/01/1970", std::nullopt},
      {"10:60:00", "01/01/1970", std::nullopt},
      {"10:00:60", "01/01/1970", std::nullopt},
      {"1:2:3:4", "01/01/1970", std::nullopt},
      {"10::00", "01/01/1970", std::nullopt},
      {"10:00:00", "29/02/1900", std::nullopt},  // not a leap year
      {"10:00:00", "31/04/2001", std::nullopt},
      {"10:00:00", "01/13/2001", std::nullopt},
      {"10:00:00", "01/01", std::nullopt},
      // Year 0 (a leap year) lies before the first 400-year era after it.
      {"00:00:00", "01/01/0000", -62167219200.0},
      {"00:00:00", "29/02/0000", -62162121600.0},
      {"00:00:00", "01/03/0000", -62162035200.0},
  };
  for (const auto& c : cases) {
    auto clock = WfdbBaseClock(c.time, c.date);
    // This must stop the test on a mismatch, since the expected value is dereferenced below
    // whenever the result has one.
    ASSERT_EQ(clock.has_value(), c.clock.has_value()) << c.time << " " << c.date;
    if (clock) {
      EXPECT_DOUBLE_EQ(*clock, *c.clock) << c.time << " " << c.date;
    }
  }
  Write("t.dat", Encode(16, {1, 2, 3}));
  // 2 January, not 1 February: one day (86400 s) plus ten hours (36000 s).
  Write("t.hea", "t 1 100 3 10:00:00 02/01/1970\nt.dat 16 1/mV 0 0 0 0 0 A\n");
  Recording rec = ImportWfdb(importtest::Dir() / "t.hea");
  EXPECT_TRUE(rec.has_start_clock);
  EXPECT_DOUBLE_EQ(rec.start_clock_s, 86400.0 + 36000.0);
  Write("u.hea", "u 1 100 3\nt.dat 16 1/mV 0 0 0 0 0 A\n");
  // A record without a base time and date is still imported; only the flag says that there is no
  // start clock.
  EXPECT_FALSE(ImportWfdb(importtest::Dir() / "u.hea").has_start_clock);
}
