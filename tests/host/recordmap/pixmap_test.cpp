// The position map of a recording through the SDK: records of 10 and 20 samples at 2 samples a
// column (5 and 10 columns) behind a first gap of 3 and a between gap of 2 lie at [0, 8) and
// [8, 20); Locate, extents, samples at coordinates, appending while sampling and change flags.
#include <gtest/gtest.h>

#include <cmath>

#include "host/app/host_fixture.h"
#include "quellmar/recordmap.h"
#include "recording/recording_document.h"
#include "recordmap/pixmap.h"

using quellmar::Ref;
using quellmar::RecordingDocument;

namespace {

class PixMapTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    doc_ = RecordingDocument::Create(&host_.framework(), L"Map");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    doc_->AppendRecord({0.001, NAN, {std::vector<float>(10, 1.0f)}});
    doc_->AppendRecord({0.001, NAN, {std::vector<float>(20, 2.0f)}});
    auto maps = quellmar::QueryAs<IKymarRecordMaps>(static_cast<IKymarDataDocument*>(doc_.get()));
    ASSERT_TRUE(maps);
    ASSERT_EQ(maps->CreatePixMap(0, map_.Out()), S_OK);
    // Two samples to a column. The record widths and the coordinates below follow from this ratio
    // and the two gaps, so changing one means working them out again.
    KymarRatio two{2, 1};
    ASSERT_EQ(map_->SetRatio(&two), S_OK);
    ASSERT_EQ(map_->SetGap(KYMAR_GAP_FIRST, 3), S_OK);
    ASSERT_EQ(map_->SetGap(KYMAR_GAP_BETWEEN, 2), S_OK);
  }
  // The map reads the document, and the document was created with the host's framework, so they
  // are let go in that order, before the host is torn down.
  void TearDown() override {
    map_.Reset();
    doc_.Reset();
    HostTest::TearDown();
  }
  Ref<RecordingDocument> doc_;
  Ref<IRecordDataPixMap> map_;
};

TEST_F(PixMapTest, RecordsLieEndToEndBehindTheirGaps) {
  LONGLONG length = 0;
  LONG count = 0;
  ASSERT_EQ(map_->GetLength(&length), S_OK);
  ASSERT_EQ(map_->GetRecordCount(&count), S_OK);
  EXPECT_EQ(length, 20);
  EXPECT_EQ(count, 2);
  struct Case {
    LONGLONG position;
    LONG record;
    // offset counts columns from the record's first sample and is negative in the gap before it:
    // record 1 starts at 8 + 2 = 10, so position 8 has offset -2. end is a map coordinate, one
    // past the record's last column.
    LONGLONG offset, end;
    // S_FALSE marks a position outside [0, 20), yet the nearest record is still filled in: 20
    // gives record 1 with offset 10.
    HRESULT result;
  } cases[] = {
      {-1, 0, -4, 8, S_FALSE}, {0, 0, -3, 8, S_OK},   {3, 0, 0, 8, S_OK},     {7, 0, 4, 8, S_OK},
      {8, 1, -2, 20, S_OK},    {10, 1, 0, 20, S_OK},  {19, 1, 9, 20, S_OK},   {20, 1, 10, 20, S_FALSE},
  };
  for (auto& c : cases) {
    KymarMapPosition at{};
    LONGLONG end = 0;
    EXPECT_EQ(map_->Locate(c.position, &at, &end), c.result) << c.position;
    EXPECT_EQ(at.record, c.record) << c.position;
    EXPECT_EQ(at.offset, c.offset) << c.position;
    EXPECT_EQ(end, c.end) << c.position;
    // The round trip holds in the gaps as well, where the offset is negative: 10 - 2 gives 8
    // again.
    if (c.result == S_OK) {
      LONGLONG back = 0;
      ASSERT_EQ(map_->CoordinateOf(&at, &back), S_OK);
      EXPECT_EQ(back, c.position);
    }
  }
  // The two bounds have different origins: from is relative to the record's first column, so it is
  // minus the gap, while to is the record's end on the map.
  LONGLONG from = 0, to = 0;
  EXPECT_EQ(map_->GetRecordExtent(0, &from, &to), S_OK);
  EXPECT_EQ(from, -3);
  EXPECT_EQ(to, 8);
  EXPECT_EQ(map_->GetRecordExtent(1, &from, &to), S_OK);
  EXPECT_EQ(from, -2);
  EXPECT_EQ(to, 20);
  EXPECT_EQ(map_->GetRecordExtent(2, &from, &to), S_FALSE);
  EXPECT_EQ(from, KYMAR_NO_MAP_POSITION);
  EXPECT_EQ(to, KYMAR_NO_MAP_POSITION);
  EXPECT_EQ(map_->SetGap(3, 1), E_INVALIDARG);
  KymarRatio zero{0, 1};
  EXPECT_EQ(map_->SetRatio(&zero), E_INVALIDARG);
}

TEST_F(PixMapTest, SamplesAtCoordinatesAndCoordinatesOfSamples) {
  struct Case {
    LONG mode;
    LONGLONG position;
    // Inside a record the sample is the column offset times the ratio: position 19 is 9 columns
    // past record 1's start at 10, so sample 18.
    LONG record, sample;
  } cases[] = {
      {0, 5, 0, 4},  // two columns into record 0
      {0, 8, 0, 9},  // the first half of record 1's gap: the last sample of record 0
      {0, 9, 1, 0},  // its second half: the first sample of record 1
      {1, 9, 0, 9},  // mode 1: always the previous record's last sample
      {2, 9, 1, 0},  // other modes: sample 0
      {1, 1, 0, 0},  // the first record has no previous one
      {0, 19, 1, 18},
  };
  for (auto& c : cases) {
    LONGLONG offset = 0;
    KymarRecordPosition at{-1, -1};
    map_->LocateSample(c.mode, c.position, &offset, &at);
    EXPECT_EQ(at.record, c.record) << c.mode << " " << c.position;
    EXPECT_EQ(at.sample, c.sample) << c.mode << " " << c.position;
  }
  double x = 0;
  ASSERT_EQ(map_->CoordinateOfSample(0, 1, 4.0, &x), S_OK);
  // Sample 4 lies two columns after record 1's start at 10.
  EXPECT_DOUBLE_EQ(x, 12.0);
  EXPECT_EQ(map_->CoordinateOfSample(0, 2, 0, &x), E_INVALIDARG);
  LONGLONG packed = 0;
  EXPECT_EQ(map_->PositionAt(12, &packed), S_OK);
  // The record is in the upper 32 bits, the sample in the lower: position 12 is column 2 of record
  // 1, hence sample 4.
  EXPECT_EQ(packed, (LONGLONG(1) << 32) | 4);
  EXPECT_EQ(map_->PositionAt(8, &packed), S_FALSE) << "in the gap";
  LONGLONG start = 0;
  EXPECT_EQ(map_->GetRecordStart(0, 1, &start), S_OK);
  EXPECT_EQ(start, 10);
  // Column 4 of record 1. With 2 samples of 1 ms to a column that makes 0.002 s per column and
  // 0.008 s from the record's start.
  KymarMapPosition at{4, 1};
  double perColumn = 0, origin = 0;
  KymarRecordTiming timing{};
  EXPECT_EQ(map_->GetRecordTiming(0, &at, sizeof timing, &timing, &perColumn, &origin), S_OK);
  EXPECT_DOUBLE_EQ(perColumn, 0.002);
  EXPECT_DOUBLE_EQ(origin, 0.008);
  KymarRecordRange range{0, 1};
  EXPECT_EQ(map_->GetRecordRange(0, 1, &range), S_OK);
  EXPECT_EQ(range.first, 2) << "two samples";
  EXPECT_EQ(range.second, 1) << "in one column";
  EXPECT_EQ(map_->GetRecordRange(0, 2, &range), S_FALSE) << "no third record";
}

TEST_F(PixMapTest, AppendedDataGrowTheMapAndAreFlagged) {
  LONGLONG origin = 0;
  // S_FALSE says that no append is running, but the origin is still written: 20 + 2 = 22, where
  // the next record would start.
  EXPECT_EQ(map_->GetLiveOrigin(0, &origin), S_FALSE);
  EXPECT_EQ(origin, 22) << "after the last record and the next gap";
  DWORD flags = 0;
  map_->GetChangeFlags(&flags);
  map_->ClearChangeFlags(0, 0, flags);
  map_->GetChangeFlags(&flags);
  EXPECT_EQ(flags, 0u);

  // A record being sampled: it starts empty and grows.
  doc_->AppendRecord({0.001, NAN, {std::vector<float>()}});
  EXPECT_EQ(map_->BeginAppend(2, 2, 0, nullptr, 30, 0, VARIANT_TRUE), S_OK);
  EXPECT_EQ(map_->GetLiveOrigin(0, &origin), S_OK);
  EXPECT_EQ(origin, 22);
  // The document gets the samples first, then AppendData tells the map of them. 30 samples make 15
  // columns, so the length becomes 22 + 15 = 37.
  doc_->SetSamples(2, 0, std::vector<float>(30, 3.0f));
  LONGLONG length = 0;
  ASSERT_EQ(map_->AppendData(0, 30, &length), S_OK);
  EXPECT_EQ(length, 37);
  map_->GetChangeFlags(&flags);
  EXPECT_EQ(flags & (quellmar::recordmap::kChangedAppended | quellmar::recordmap::kChangedData),
            quellmar::recordmap::kChangedAppended | quellmar::recordmap::kChangedData);
  // Ending the append turns GetLiveOrigin back to S_FALSE and moves the origin past the finished
  // record and one more gap, 37 + 2 = 39.
  EXPECT_EQ(map_->EndAppend(2, 30, 2), S_OK);
  EXPECT_EQ(map_->GetLiveOrigin(0, &origin), S_FALSE);
  EXPECT_EQ(origin, 39);
  map_->ClearChangeFlags(0, 0, quellmar::recordmap::kChangedData);
  map_->GetChangeFlags(&flags);
  EXPECT_EQ(flags & quellmar::recordmap::kChangedData, 0u);

  // The data source it reads.
  Ref<IUnknown> source;
  ASSERT_EQ(map_->GetDataSource(source.Out()), S_OK);
  EXPECT_TRUE(source.As<IKymarRecordData>());
  EXPECT_EQ(map_->SetDataSource(KYMAR_PIXMAP_SOURCE_RECORD, static_cast<IZELSettingsStore*>(&host_.graph_settings())),
            E_NOINTERFACE);
}

}  // namespace

TEST_F(PixMapTest, RecordTimingGivesTheRecordsClockFromTheRecordingsStart) {
  KymarMapPosition at{0, 1};
  KymarRecordTiming timing{};
  double perColumn = 0, origin = 0;
  ASSERT_EQ(map_->GetRecordTiming(0, &at, sizeof timing, &timing, &perColumn, &origin), S_OK);
  EXPECT_TRUE(std::isnan(timing.startTime)) << "no start time";
  EXPECT_TRUE(std::isnan(timing.firstStartTime));
  // The clock is set on the document after the map was made and already asked once, and the same
  // map reports it, so the map must not keep the timing from earlier.
  doc_->SetStartClock(1000.0);
  ASSERT_EQ(map_->GetRecordTiming(0, &at, sizeof timing, &timing, &perColumn, &origin), S_OK);
  EXPECT_DOUBLE_EQ(timing.startTime, 1000.010) << "record 1 starts after record 0's 10 samples of 1 ms";
  EXPECT_DOUBLE_EQ(timing.firstStartTime, 1000.0);
  EXPECT_EQ(timing.startCorrection, 0.0);
  EXPECT_EQ(timing.zeroOffset, 0.0);
}
