// The settings record: defaults, its persisted bytes, reading versions 1 to 3, damaged records
// and the fall-back message, and the channel information read from the host.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/settings/bpsettings.h"
#include "tests/analysis/fixture.h"

namespace anatest {
namespace {

// Checks the bytes a BPSettings record is stored as and what reading them back does to an existing
// record. Most tests write a record with Bytes, inspect or alter it at fixed offsets with At and
// Put, and load it through ReadInto, which also counts the fall-back messages. Changed and
// ExpectSamePersisted supply a record of unusual values and the comparison for these round trips,
// and OlderLayout cuts a current record down to the earlier form. The host tests at the end call
// Read and ReadChannelInfo directly on a fixture with a running host.
std::string Bytes(const BPSettings& s) {
  std::stringbuf buf;
  ORV::BinOStream out(&buf);
  s.Write(out);
  EXPECT_EQ(out.status, ORV::BinStream::kStatusGood);
  return buf.str();
}

// Reads `bytes` into `s`; the number of fall-back messages shown.
int g_messages = 0;
// The handler is a plain function with no argument, so the count has to live in a global, which
// ReadInto sets back to 0 before each read.
void CountMessage() { ++g_messages; }

int ReadInto(BPSettings& s, const std::string& bytes) {
  g_messages = 0;
  // The previous handler is put back after the read. Otherwise the later host test would reach
  // this counter instead of the host's message box.
  auto previous = BPSettingsMessages::SetLoadFailedHandler(&CountMessage);
  std::stringbuf buf(bytes);
  ORV::BinIStream in(&buf);
  s.Read(in);
  BPSettingsMessages::SetLoadFailedHandler(previous);
  return g_messages;
}

// Copies the bytes instead of casting a pointer, because fields may be unaligned: the first double
// sits at offset 44. A read beyond the end records a failure and returns zero, so that the test
// can go on.
template <class T>
T At(const std::string& b, size_t offset) {
  T v{};
  EXPECT_LE(offset + sizeof v, b.size());
  if (offset + sizeof v <= b.size()) std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

// Callers must keep offset plus the size of T within the string, as nothing is checked here. They
// name T explicitly, since it decides how many bytes are overwritten.
template <class T>
void Put(std::string& b, size_t offset, T v) {
  std::memcpy(b.data() + offset, &v, sizeof v);
}

// A record with every persisted field away from its default, each distinct.
BPSettings Changed() {
  BPSettings s;
  s.sourceChannel = 3;
  s.wholeChannel = false;
  // The four region numbers differ so that a swap shows. The stored order puts each record before
  // its sample, giving 11, 22, 33, 44 at offsets 8 to 20, unlike the order of the assignments
  // here.
  s.regionStartSample = 22;
  s.regionStartRecord = 11;
  s.regionEndSample = 44;
  s.regionEndRecord = 33;
  s.regionValid = true;
  s.showCycleMarkers = false;
  s.analyseWhileSampling = true;
  s.pressureType = 1;
  s.minPeakHeight = 12.5;
  s.minPeakPeriod = 0.25;
  s.smoothingSec = 0.02;
  s.edpFromEcg = true;
  s.ecgTriggerOnMax = false;
  s.ecgChannel = 2;
  s.classifyAllGood = false;
  s.minPeriod = 0.3;
  s.maxPeriod = 1.7;
  s.minHeight = 10.0;
  s.maxHeight = 90.0;
  s.classifierDurationMin = 0.1;
  s.classifierDurationMax = 2.1;
  s.classifierHeightMin = 5.5;
  s.classifierHeightMax = 95.5;
  s.numToAvg = 7;
  s.tauWithoutB = true;
  s.tauFitEnd = 3.5;
  s.dicroticNotch = 0.125;
  s.analysisXMin = -0.4;
  s.analysisXMax = 0.8;
  s.analysisYMin = 2.0;
  s.analysisYMax = 140.0;
  // Columns 0, 3, 6, 9 and 12 are off and the rest on, a pattern that shows when columns are
  // shifted by one or two places.
  for (int i = 0; i < BPSettings::kTableColumnCount; ++i) s.tableColumns[i] = (i % 3) != 0;
  s.followLatestRow = true;
  s.showSummary = false;
  return s;
}

// Every persisted field of two records.
void ExpectSamePersisted(const BPSettings& a, const BPSettings& b, bool withVersion3Rows = true) {
  EXPECT_EQ(a.sourceChannel, b.sourceChannel);
  EXPECT_EQ(a.wholeChannel, b.wholeChannel);
  EXPECT_EQ(a.regionStartSample, b.regionStartSample);
  EXPECT_EQ(a.regionStartRecord, b.regionStartRecord);
  EXPECT_EQ(a.regionEndSample, b.regionEndSample);
  EXPECT_EQ(a.regionEndRecord, b.regionEndRecord);
  EXPECT_EQ(a.regionValid, b.regionValid);
  EXPECT_EQ(a.showCycleMarkers, b.showCycleMarkers);
  EXPECT_EQ(a.analyseWhileSampling, b.analyseWhileSampling);
  EXPECT_EQ(a.pressureType, b.pressureType);
  EXPECT_EQ(a.minPeakHeight, b.minPeakHeight);
  EXPECT_EQ(a.minPeakPeriod, b.minPeakPeriod);
  EXPECT_EQ(a.smoothingSec, b.smoothingSec);
  EXPECT_EQ(a.edpFromEcg, b.edpFromEcg);
  EXPECT_EQ(a.ecgTriggerOnMax, b.ecgTriggerOnMax);
  EXPECT_EQ(a.ecgChannel, b.ecgChannel);
  EXPECT_EQ(a.classifyAllGood, b.classifyAllGood);
  EXPECT_EQ(a.minPeriod, b.minPeriod);
  EXPECT_EQ(a.maxPeriod, b.maxPeriod);
  EXPECT_EQ(a.minHeight, b.minHeight);
  EXPECT_EQ(a.maxHeight, b.maxHeight);
  EXPECT_EQ(a.numToAvg, b.numToAvg);
  EXPECT_EQ(a.tauWithoutB, b.tauWithoutB);
  EXPECT_EQ(a.tauFitEnd, b.tauFitEnd);
  for (int i = 0; i < BPSettings::kTableColumnCount; ++i) EXPECT_EQ(a.tableColumns[i], b.tableColumns[i]) << i;
  // The fields below are absent from versions 1 and 2, so after reading such a record they hold
  // whatever the target had before.
  if (!withVersion3Rows) return;
  EXPECT_EQ(a.classifierDurationMin, b.classifierDurationMin);
  EXPECT_EQ(a.classifierDurationMax, b.classifierDurationMax);
  EXPECT_EQ(a.classifierHeightMin, b.classifierHeightMin);
  EXPECT_EQ(a.classifierHeightMax, b.classifierHeightMax);
  EXPECT_EQ(a.analysisXMin, b.analysisXMin);
  EXPECT_EQ(a.analysisXMax, b.analysisXMax);
  EXPECT_EQ(a.analysisYMin, b.analysisYMin);
  EXPECT_EQ(a.analysisYMax, b.analysisYMax);
  EXPECT_EQ(a.dicroticNotch, b.dicroticNotch);
  EXPECT_EQ(a.followLatestRow, b.followLatestRow);
  EXPECT_EQ(a.showSummary, b.showSummary);
}

// The older layout (versions 1 and 2) of a version-3 record: without the classifier ranges,
// the analysis ranges, the notch threshold and the two table flags.
std::string OlderLayout(const std::string& v3, int32_t version) {
  // Keeps bytes 0 to 115, then numToAvg, tauWithoutB and tauFitEnd (148 to 163), the 15 columns
  // (204 to 263) and the closing marker (272 to 275). That makes 116 + 16 + 60 + 4 = 196 bytes, 80
  // fewer than the current 276.
  std::string b = v3.substr(0, 116) + v3.substr(148, 16) + v3.substr(204, 60) + v3.substr(272, 4);
  // The copied slice still begins with version 3, so the number is replaced last.
  Put<int32_t>(b, 0, version);
  return b;
}

TEST(BPSettingsRecord, Defaults) {
  BPSettings s;
  // Several fields are moved off their defaults first, so that the values checked below must come
  // from SetDefaults and not from the constructor.
  s.fullScaleRange = 123.0;
  s.sourceChannel = 5;
  s.currentRecord = 9;
  s.unitScale = 7.0;
  s.storedVersion = 3;
  s.tableColumns[4] = false;
  s.SetDefaults();
  EXPECT_EQ(s.sourceChannel, 0);
  EXPECT_TRUE(s.wholeChannel);
  EXPECT_EQ(s.regionStartSample, 0);
  EXPECT_EQ(s.regionEndRecord, 0);
  EXPECT_FALSE(s.regionValid);
  EXPECT_TRUE(s.showCycleMarkers);
  EXPECT_FALSE(s.analyseWhileSampling);
  EXPECT_EQ(s.pressureType, 0);
  EXPECT_EQ(s.minPeakHeight, 20.0);
  EXPECT_EQ(s.minPeakPeriod, 0.0);
  EXPECT_EQ(s.smoothingSec, 0.0);
  EXPECT_EQ(s.currentRecord, -1);
  EXPECT_EQ(s.unitFactor, 1.0);
  EXPECT_EQ(s.unitAttribute, 1);
  EXPECT_EQ(s.unitScale, 1.0);
  EXPECT_EQ(s.fullScaleRange, 123.0) << "the defaults leave the full-scale range alone";
  EXPECT_FALSE(s.edpFromEcg);
  EXPECT_TRUE(s.ecgTriggerOnMax);
  EXPECT_EQ(s.ecgChannel, 0);
  EXPECT_FALSE(s.ecgValid);
  EXPECT_TRUE(s.classifyAllGood);
  EXPECT_EQ(s.minPeriod, 0.0);
  EXPECT_EQ(s.maxPeriod, 1.0);
  EXPECT_EQ(s.minHeight, 0.0);
  EXPECT_EQ(s.maxHeight, 1.0);
  EXPECT_EQ(s.classifierDurationMin, -1.0);
  EXPECT_EQ(s.classifierDurationMax, 1.0);
  EXPECT_EQ(s.classifierHeightMin, -1.0);
  EXPECT_EQ(s.classifierHeightMax, 1.0);
  EXPECT_EQ(s.numToAvg, 1);
  EXPECT_FALSE(s.tauWithoutB);
  EXPECT_EQ(s.tauFitEnd, 5.0);
  EXPECT_EQ(s.dicroticNotch, 0.05);
  EXPECT_EQ(s.analysisXMin, -1.0);
  EXPECT_EQ(s.analysisXMax, 1.0);
  EXPECT_EQ(s.analysisYMin, -1.0);
  EXPECT_EQ(s.analysisYMax, 1.0);
  for (bool c : s.tableColumns) EXPECT_TRUE(c);
  EXPECT_FALSE(s.followLatestRow);
  EXPECT_TRUE(s.showSummary);
  // The version goes back to 1 although 3 was set above. It is no guide to what gets written,
  // since Write puts 3 at offset 0.
  EXPECT_EQ(s.storedVersion, 1);
}

TEST(BPSettingsRecord, DefaultRecordBytes) {
  const std::string b = Bytes(BPSettings());
  ASSERT_EQ(b.size(), BPSettings::kRecordBytes);
  // The literal pins the stored size itself: a changed constant alone would still satisfy the
  // check before it.
  ASSERT_EQ(b.size(), 276u);
  EXPECT_EQ(At<int32_t>(b, 0), 3);
  // The marker closes the record. A reader that loses its place, or runs out of bytes, will not
  // find this value at the end.
  EXPECT_EQ(At<int32_t>(b, 272), 29347);
  EXPECT_EQ(At<int32_t>(b, 28), 1);   // showCycleMarkers
  EXPECT_EQ(At<int32_t>(b, 40), 1);   // wholeChannel
  EXPECT_EQ(At<double>(b, 44), 20.0);  // minPeakHeight
  EXPECT_EQ(At<double>(b, 84), 1.0);   // maxPeriod
  EXPECT_EQ(At<double>(b, 116), -1.0);  // classifierDurationMin
  EXPECT_EQ(At<double>(b, 156), 5.0);  // tauFitEnd
  EXPECT_EQ(At<double>(b, 196), 0.05);  // dicroticNotch
  EXPECT_EQ(At<int32_t>(b, 264), 0);  // followLatestRow
  EXPECT_EQ(At<int32_t>(b, 268), 1);  // showSummary

  BPSettings back;
  // The target starts with a different height, so the comparison fails if Read leaves the record
  // untouched.
  back.minPeakHeight = 99;
  EXPECT_EQ(ReadInto(back, b), 0);
  ExpectSamePersisted(back, BPSettings());
  EXPECT_EQ(back.storedVersion, 3);
}

TEST(BPSettingsRecord, ChangedRecordBytes) {
  const BPSettings s = Changed();
  const std::string b = Bytes(s);
  ASSERT_EQ(b.size(), 276u);
  struct Long {
    size_t offset;
    int32_t value;
  };
  // Together with the doubles and columns below, these offsets cover the record without gaps: 20 *
  // 4 + 17 * 8 + 15 * 4 = 276 bytes.
  const Long longs[] = {{0, 3},   {4, 3},   {8, 11},  {12, 22}, {16, 33}, {20, 44}, {24, 1},  {28, 0},
                        {32, 1},  {36, 1},  {40, 0},  {68, 1},  {72, 0},  {76, 2},  {80, 0},  {148, 7},
                        {152, 1}, {264, 1}, {268, 0}, {272, 29347}};
  for (const Long& l : longs) EXPECT_EQ(At<int32_t>(b, l.offset), l.value) << "offset " << l.offset;
  struct Double {
    size_t offset;
    double value;
  };
  // The period and height limits are stored with the maximum first (84 and 100, with the minimums
  // at 92 and 108), while the classifier and analysis ranges put the minimum first.
  const Double doubles[] = {{44, 12.5},  {52, 0.25},  {60, 0.02},  {84, 1.7},   {92, 0.3},  {100, 90.0},
                            {108, 10.0}, {116, 0.1},  {124, 2.1},  {132, 5.5},  {140, 95.5}, {156, 3.5},
                            {164, -0.4}, {172, 0.8},  {180, 2.0},  {188, 140.0}, {196, 0.125}};
  for (const Double& d : doubles) EXPECT_EQ(At<double>(b, d.offset), d.value) << "offset " << d.offset;
  // Each column takes a full four bytes, so column 14, the last, lies at 204 + 56 = 260.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(At<int32_t>(b, 204 + 4 * i), (i % 3) != 0 ? 1 : 0) << "column " << i;

  BPSettings back;
  EXPECT_EQ(ReadInto(back, b), 0);
  ExpectSamePersisted(back, s);
  EXPECT_EQ(back.storedVersion, 3);
}

TEST(BPSettingsRecord, FlagsReadAsTrueWhenNotZero) {
  std::string b = Bytes(BPSettings());
  // Written flags are 0 or 1, but any other bit pattern has to read as true, here 7 and, for the
  // column, -1. The first two edits also reverse the defaults, so a flag that is not read at all
  // is noticed.
  Put<int32_t>(b, 24, 7);    // regionValid
  Put<int32_t>(b, 28, 0);    // showCycleMarkers
  Put<int32_t>(b, 204, -1);  // tableColumns[0]
  BPSettings s;
  EXPECT_EQ(ReadInto(s, b), 0);
  EXPECT_TRUE(s.regionValid);
  EXPECT_FALSE(s.showCycleMarkers);
  EXPECT_TRUE(s.tableColumns[0]);
}

TEST(BPSettingsRecord, OlderVersionsKeepTheFieldsTheyLack) {
  const BPSettings changed = Changed();
  const std::string v3 = Bytes(changed);
  for (int32_t version : {1, 2}) {
    SCOPED_TRACE(version);
    const std::string older = OlderLayout(v3, version);
    ASSERT_EQ(older.size(), BPSettings::kOlderRecordBytes);
    // A record that already holds other values of the fields the older layout lacks.
    BPSettings s;
    // The numbers set here differ both from the defaults and from those in Changed, so a field
    // that was reset or wrongly filled from the bytes can be told from one left alone.
    s.classifierDurationMin = -7;
    s.classifierHeightMax = 77;
    s.analysisXMax = 3.25;
    s.analysisYMin = -9;
    s.dicroticNotch = 0.3;
    s.followLatestRow = true;
    s.showSummary = false;
    EXPECT_EQ(ReadInto(s, older), 0) << "an older record reads without a message";
    ExpectSamePersisted(s, changed, false);
    EXPECT_EQ(s.storedVersion, version);
    EXPECT_EQ(s.classifierDurationMin, -7);
    // This field was not preset and keeps the default from its constructor, not the 2.1 in the
    // record the bytes were cut from.
    EXPECT_EQ(s.classifierDurationMax, 1.0);
    EXPECT_EQ(s.classifierHeightMax, 77);
    EXPECT_EQ(s.analysisXMax, 3.25);
    EXPECT_EQ(s.analysisYMin, -9);
    EXPECT_EQ(s.dicroticNotch, 0.3);
    EXPECT_TRUE(s.followLatestRow);
    EXPECT_FALSE(s.showSummary);
  }
}

TEST(BPSettingsRecord, NewerVersionReadsWithTheCurrentLayout) {
  std::string b = Bytes(Changed());
  // Only the version changes. A higher number than the current one is accepted as long as the
  // layout and marker fit, and the number itself is kept in storedVersion.
  Put<int32_t>(b, 0, 4);
  BPSettings s;
  EXPECT_EQ(ReadInto(s, b), 0);
  ExpectSamePersisted(s, Changed());
  EXPECT_EQ(s.storedVersion, 4);
  // A version below 3 that comes with the current layout: its marker is not where the older
  // layout expects it.
  Put<int32_t>(b, 0, 2);
  BPSettings t;
  // The older layout has its marker at offset 192. In this 276-byte record that is the second half
  // of analysisYMax (188 to 195), so the check fails and the defaults are used.
  EXPECT_EQ(ReadInto(t, b), 1);
  ExpectSamePersisted(t, BPSettings());
}

TEST(BPSettingsRecord, DamagedRecordsFallBackToTheDefaults) {
  const std::string good = Bytes(Changed());
  std::vector<std::string> damaged;
  std::string wrongMarker = good;
  // One below the right value, so the marker has to match exactly even when all other bytes are
  // intact.
  Put<int32_t>(wrongMarker, 272, 29346);
  damaged.push_back(wrongMarker);
  // Lengths 0, 5, 10 and so on cut the record between fields as well as inside them. Length 0
  // leaves not even a version to read.
  for (size_t n = 0; n < good.size(); n += 5) damaged.push_back(good.substr(0, n));
  damaged.push_back(good.substr(0, good.size() - 1));
  // One byte short of the 196 of the older layout, which cuts into its marker.
  damaged.push_back(OlderLayout(good, 2).substr(0, 195));
  for (const std::string& b : damaged) {
    SCOPED_TRACE(b.size());
    // Starting from changed values shows that a failed read resets the whole persisted record,
    // including fields that were read before the damage was met.
    BPSettings s = Changed();
    s.fullScaleRange = 42;
    EXPECT_EQ(ReadInto(s, b), 1) << "one message";
    ExpectSamePersisted(s, BPSettings());
    EXPECT_EQ(s.storedVersion, 1);
    EXPECT_EQ(s.fullScaleRange, 42);
  }
}

class BPSettingsHost : public HostTest {};

TEST_F(BPSettingsHost, DamagedRecordShowsTheHostMessageBox) {
  std::string b = Bytes(BPSettings());
  Put<int32_t>(b, 272, 1);
  std::stringbuf buf(b);
  ORV::BinIStream in(&buf);
  BPSettings s;
  // Read is called without ReadInto, so no counting handler is installed and the message goes
  // through to the host.
  s.Read(in);
  int boxes = 0;
  for (const std::string& line : lines_) {
    // Other output of the host is skipped; only the message box lines are counted and checked for
    // title and text.
    if (line.find("message box") == std::string::npos) continue;
    ++boxes;
    EXPECT_NE(line.find("[Pressora]"), std::string::npos) << line;
    EXPECT_NE(line.find("The Pressora settings could not be loaded. Default values have been used."), std::string::npos)
        << line;
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(s.storedVersion, 1);
}

TEST_F(BPSettingsHost, ChannelInformationFromTheHost) {
  auto doc = quellmar::RecordingDocument::Create(&fw(), L"Units");
  docs_.push_back(doc);
  quellmar::ChannelSpec scaled;
  scaled.title = L"Pressure";
  scaled.unit = L"mmHg";
  scaled.display_scale = 0.5;
  scaled.prefix = ZEL_PREFIX_MILLI;
  scaled.has_range = true;
  scaled.range_min = -100;
  scaled.range_max = 300;
  doc->AddChannel(scaled);
  quellmar::ChannelSpec plain;
  plain.title = L"Other";
  doc->AddChannel(plain);
  quellmar::RecordSpec r;
  // Record 0 has 100 samples in the first channel and none in the second, and it is the only
  // record of this recording.
  r.channels = {std::vector<float>(100, 1.0f), {}};
  doc->AppendRecord(std::move(r));
  auto data = quellmar::QueryAs<IKymarDataDocument>(Unk(doc.get()));
  ASSERT_TRUE(data);

  // The host maps raw -32000..32000 onto the channel's range.
  BPSettings s;
  s.currentRecord = 0;
  s.ReadChannelInfo(data.get());
  EXPECT_EQ(s.unitScale, 0.5);
  EXPECT_EQ(s.unitAttribute, ZEL_PREFIX_MILLI);
  // The range from -100 to 300 spans 400. The comparison allows a small error because the value is
  // worked out from the host's scaling.
  EXPECT_NEAR(s.fullScaleRange, 400.0, 1e-9);

  // A record the recording lacks: the recording's own setting (record -2).
  s = BPSettings();
  // Record 5 does not exist here, yet the scale and range of the channel still have to be found.
  s.currentRecord = 5;
  s.ReadChannelInfo(data.get());
  EXPECT_EQ(s.unitScale, 0.5);
  EXPECT_NEAR(s.fullScaleRange, 400.0, 1e-9);

  // A channel without a range has no scaling: 10.0.
  s = BPSettings();
  s.sourceChannel = 1;
  s.currentRecord = 0;
  s.ReadChannelInfo(data.get());
  EXPECT_EQ(s.unitScale, 1.0);
  EXPECT_EQ(s.unitAttribute, ZEL_PREFIX_NONE);
  EXPECT_EQ(s.fullScaleRange, 10.0);

  // A channel the recording lacks: every fall-back.
  s = BPSettings();
  s.sourceChannel = 9;
  // Set to 4 because the default is already 1: without this, a fall-back that writes nothing would
  // go unnoticed.
  s.unitAttribute = 4;
  s.ReadChannelInfo(data.get());
  EXPECT_EQ(s.unitScale, 1.0);
  EXPECT_EQ(s.unitAttribute, 1);
  EXPECT_EQ(s.fullScaleRange, 10.0);
}

}  // namespace
}  // namespace anatest
