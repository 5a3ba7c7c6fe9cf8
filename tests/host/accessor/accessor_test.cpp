// The data accessor of a recording through the SDK: min/max column buffers at several ratios
// and scalings, the cursor, a record being sampled, channel information, Find across records,
// the record clock and the comment source with its drawable marks.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "host/app/host_fixture.h"
#include "quellmar/accessor.h"
#include "quellmar/recording.h"
#include "recording/recording_document.h"

using quellmar::Ref;
using quellmar::RecordingDocument;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Record in the high half, sample in the low half, so packed positions compare by record first:
// Pack(1, 2) is 0x100000002. The step through uint32_t keeps a negative sample from spreading its
// sign into the record.
LONGLONG Pack(LONG record, LONG sample) {
  return static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(record)) << 32) |
                               static_cast<uint32_t>(sample));
}

// Gives each test a fresh document. data_ is a second reference to the object behind doc_, so what
// a test changes through doc_ shows up in what it reads through data_.
class AccessorTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    doc_ = RecordingDocument::Create(&host_.framework(), L"Accessor");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    doc_->AddChannel({L"Flow", L""});
    // Record 0: both channels; record 1: pressure only.
    doc_->AppendRecord({0.001, NAN, {{0, 4, 2, 8, 6, 1}, {1, kNaN, kNaN, 3, 3, 3}}});
    doc_->AppendRecord({0.002, NAN, {{5, -3, 7, 2}}});
    data_ = Ref<IKymarRecordData>::Share(static_cast<IKymarRecordData*>(doc_.get()));
  }
  // The references go before the host that the document was created with is torn down.
  void TearDown() override {
    data_.Reset();
    doc_.Reset();
    HostTest::TearDown();
  }
  // For requests that must succeed. range.first samples share range.second columns, so {2, 1} puts
  // two samples in a column and {1, 2} spreads one over two. start and max count columns, not
  // samples.
  Ref<IColumnBuffer> Columns(LONG channel, LONG record, KymarRecordRange range, LONGLONG start, LONGLONG max,
                             KymarScaling scaling = {1.0, 0.0}) {
    Ref<IColumnBuffer> b;
    KymarColumnStart at{start, record};
    EXPECT_EQ(data_->GetColumns(0x42001000, channel, &range, &at, max, &scaling, 0, b.Out()), S_OK);
    return b;
  }
  // Every column left in the buffer as {low row, high row}.
  static std::vector<std::pair<LONG, LONG>> Drain(IColumnBuffer* b) {
    std::vector<std::pair<LONG, LONG>> rows;
    // A column takes two points, so one call returns at most 128 columns and a longer buffer needs
    // several.
    POINT pts[256];
    LONG n = 0, used = 0;
    // Reading moves the buffer's cursor, so a second Drain returns only columns added since the
    // first. The first x grows with the rows already read, which keeps x continuous over several
    // calls.
    while (b->GetPoints(10 + static_cast<LONG>(rows.size()), 1000, 256, pts, &n, &used) == S_OK) {
      EXPECT_EQ(n, 2 * used);
      for (LONG i = 0; i < used; ++i) {
        EXPECT_EQ(pts[2 * i].x, 10 + static_cast<LONG>(rows.size())) << "one column per x";
        EXPECT_EQ(pts[2 * i + 1].x, pts[2 * i].x);
        rows.emplace_back(pts[2 * i].y, pts[2 * i + 1].y);
      }
    }
    return rows;
  }
  Ref<RecordingDocument> doc_;
  Ref<IKymarRecordData> data_;
};

using Rows = std::vector<std::pair<LONG, LONG>>;

TEST_F(AccessorTest, ColumnsHoldTheMinimumAndMaximumOfTheirSamplesJoinedToTheColumnBefore) {
  // Pressure in record 0 is {0, 4, 2, 8, 6, 1}. A pair covers rows [low, high), as a line
  // without its last pixel does.
  struct Case {
    const char* what;
    // With {4, 3} column c takes the samples from c * 4 / 3 up to (c + 1) * 4 / 3, rounded down:
    // columns 0 and 1 hold samples 0 and 1, column 2 holds samples 2 and 3, and columns 3 and 4
    // hold samples 4 and 5.
    KymarRecordRange range;
    LONGLONG start, max;
    // Factor, then offset: row = (value + offset) * factor. With {-2, -10} value 0 lands on row 20
    // and value 4 on row 12, so the first pair is {12, 21}.
    KymarScaling scaling;
    // Two samples a column, traced: {0, 4} gives [0, 5); {2, 8} joined to the 4 before it gives
    // [2, 9); {6, 1} joined to the 8 before it gives [1, 9).
    Rows rows;
  } cases[] = {
      {"one sample a column", {1, 1}, 0, 100, {1, 0}, {{0, 1}, {0, 5}, {2, 5}, {2, 9}, {6, 9}, {1, 7}}},
      {"the callers' initial range", {0, 1}, 0, 100, {1, 0}, {{0, 1}, {0, 5}, {2, 5}, {2, 9}, {6, 9}, {1, 7}}},
      {"two samples a column", {2, 1}, 0, 100, {1, 0}, {{0, 5}, {2, 9}, {1, 9}}},
      {"four samples in three columns", {4, 3}, 0, 100, {1, 0}, {{0, 1}, {0, 5}, {2, 9}, {6, 9}, {1, 7}}},
      {"two columns a sample", {1, 2}, 0, 100, {1, 0},
       {{0, 1}, {0, 1}, {0, 5}, {0, 5}, {2, 5}, {2, 5}, {2, 9}, {2, 9}, {6, 9}, {6, 9}, {1, 7}, {1, 7}}},
      {"from column 1, three at most", {2, 1}, 1, 3, {1, 0}, {{2, 9}, {1, 9}}},
      {"values grow upward", {2, 1}, 0, 100, {-2, -10}, {{12, 21}, {4, 17}, {4, 19}}},
      {"a start past the end", {2, 1}, 7, 100, {1, 0}, {}},
  };
  for (auto& c : cases) {
    auto b = Columns(0, 0, c.range, c.start, c.max, c.scaling);
    // A start past the end still gives a buffer, one that reports that start and holds no columns.
    ASSERT_TRUE(b) << c.what;
    LONGLONG start = -1;
    b->GetStart(&start);
    EXPECT_EQ(start, c.start) << c.what;
    EXPECT_EQ(Drain(b.get()), c.rows) << c.what;
  }
}

TEST_F(AccessorTest, AColumnWithoutAFiniteSampleDrawsNothing) {
  // Flow in record 0 is {1, NaN, NaN, 3, 3, 3}: column 1 joins 1 and NaN, column 2 has only
  // NaNs (a pair that draws nothing), the flat columns are one pixel high.
  auto b = Columns(1, 0, {1, 1}, 0, 100);
  EXPECT_EQ(Drain(b.get()), (Rows{{1, 2}, {1, 2}, {0, 0}, {3, 4}, {3, 4}, {3, 4}}));
  b = Columns(1, 0, {1, 2}, 2, 1);
  EXPECT_EQ(Drain(b.get()), (Rows{{1, 2}})) << "column 2 lies on sample 1 and joins sample 0";
  KymarColumnStart at{0, 1};
  KymarRecordRange one{1, 1};
  Ref<IColumnBuffer> none;
  // Missing data is S_FALSE with no buffer; a record or channel that does not exist is
  // E_INVALIDARG. Callers can tell the two apart.
  EXPECT_EQ(data_->GetColumns(0, 1, &one, &at, 10, nullptr, 0, none.Out()), S_FALSE) << "no flow in record 1";
  EXPECT_FALSE(none);
  at.record = 2;
  EXPECT_EQ(data_->GetColumns(0, 0, &one, &at, 10, nullptr, 0, none.Out()), E_INVALIDARG);
  at.record = 0;
  EXPECT_EQ(data_->GetColumns(0, 2, &one, &at, 10, nullptr, 0, none.Out()), E_INVALIDARG);
}

// A channel kept as runs of one value (the calculated channels) gives the columns the same
// samples kept one by one give, without being expanded; its information and data the same.
TEST_F(AccessorTest, AChannelKeptAsRunsGivesTheColumnsOfItsSamplesUnexpanded) {
  const std::vector<float> samples = {2, 2, 2, 9, 9, kNaN, kNaN, kNaN, 4, 4, 4, 4, -1, 6, 6, 6, 6, 6, 6, 6};
  const LONG dense = doc_->AddChannel({L"Dense", L""}), runs = doc_->AddChannel({L"Runs", L""});
  doc_->SetSamples(0, dense, samples);
  quellmar::SampleRuns kept;
  kept.Append(samples.data(), samples.size());
  doc_->SetSampleRuns(0, runs, std::move(kept));
  // The ratios put a column inside one run, across several runs and over all 20 samples. For {20,
  // 1} there is a single column, so starts 2 and 5 must come out empty from both channels.
  for (KymarRecordRange range : {KymarRecordRange{1, 1}, KymarRecordRange{3, 1}, KymarRecordRange{7, 2},
                                 KymarRecordRange{1, 3}, KymarRecordRange{20, 1}}) {
    for (LONGLONG start : {0, 2, 5}) {
      // The negative factor turns the order round: the largest value, 9, gets row 2 and the
      // smallest, -1, gets row 22.
      auto a = Columns(dense, 0, range, start, 100, {-2, -10});
      auto b = Columns(runs, 0, range, start, 100, {-2, -10});
      ASSERT_TRUE(a && b);
      EXPECT_EQ(Drain(b.get()), Drain(a.get())) << range.first << "/" << range.second << " from " << start;
    }
  }
  for (LONG c : {dense, runs}) {
    Ref<IUnknown> info;
    ASSERT_EQ(data_->GetChannelInfo(0, 0, c, info.Out()), S_OK);
    auto face = info.As<IKymarChannelInfo>();
    ASSERT_TRUE(face);
    // Both forms must pass over the NaNs in the middle to arrive at 9 and -1.
    double largest = 0, smallest = 0;
    EXPECT_EQ(face->GetExtent(0, &largest, &smallest), S_OK) << c;
    EXPECT_EQ(largest, 9) << c;
    EXPECT_EQ(smallest, -1) << c;
    EXPECT_EQ(data_->HasChannelData(0, 0, c), S_OK) << c;
  }
  // Checked last, after the columns, extent and data queries, so that an expansion caused by one
  // of them would be seen. A slot that does not exist and an empty slot both count as unexpanded.
  const RecordingDocument::Record* rec = doc_->RecordAt(0);
  EXPECT_TRUE(rec->channels.size() <= static_cast<size_t>(runs) || !rec->channels[static_cast<size_t>(runs)])
      << "the runs were not expanded into samples";
}

TEST_F(AccessorTest, TheCursorAdvancesSeeksAndStopsAtTheBufferEnds) {
  // The record has six columns, but the limit of 4 ends the buffer at column 5, one past its last.
  // The cursor may stand there.
  auto b = Columns(0, 0, {1, 1}, 1, 4);  // columns 1 to 4
  LONGLONG moved = 0, at = 0;
  EXPECT_EQ(b->Advance(2, &moved), S_OK);
  EXPECT_EQ(moved, 2);
  // Starting from column 3 the cursor can move 2, to column 5. S_FALSE marks a move cut short, and
  // moved tells how far it went.
  EXPECT_EQ(b->Advance(5, &moved), S_FALSE) << "only two are left";
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(b->Advance(-9, &moved), S_FALSE);
  EXPECT_EQ(moved, -4) << "back to its first column";
  EXPECT_EQ(b->SeekTo(3, &at), S_OK);
  EXPECT_EQ(at, 3);
  // Seeking takes column numbers of the record, not offsets into the buffer, and stops at the end
  // position 5.
  EXPECT_EQ(b->SeekTo(9, &at), S_FALSE);
  EXPECT_EQ(at, 5);
  b->SeekTo(2, &at);
  POINT pts[4];
  LONG n = 0, used = 0;
  EXPECT_EQ(b->GetPoints(0, 10, 4, pts, &n, &used), S_OK) << "four points are two columns";
  EXPECT_EQ(used, 2);
  // Two columns were read from column 2, so the start now reported is 4.
  b->GetStart(&at);
  EXPECT_EQ(at, 4) << "past the columns used";
  LONGLONG column = 0;
  EXPECT_EQ(b->Locate(0, 4.5, 0, 0, &column), S_OK);
  EXPECT_EQ(column, 4);
}

TEST_F(AccessorTest, ABufferOfTheRecordBeingSampledGrowsByCompleteColumns) {
  const LONG record = doc_->BeginOnlineRecord(0.001, {0});
  // Made while the record is still empty; the same buffer has to pick up the samples appended
  // below.
  Ref<IColumnBuffer> b = Columns(0, record, {2, 1}, 0, 1000);
  ASSERT_TRUE(b);
  const float first[] = {1, 2, 3};
  // One pointer for each channel of the online record, here only channel 0; the count passed with
  // it is samples per channel.
  const float* rows[] = {first};
  doc_->AppendOnline(rows, 3);
  EXPECT_EQ(Drain(b.get()), (Rows{{1, 3}})) << "the half column waits for its second sample";
  const float more[] = {9, 0, 4};
  rows[0] = more;
  doc_->AppendOnline(rows, 3);
  // The samples are now 1, 2, 3, 9, 0, 4. Column 1 is {3, 9} joined to 2, giving [2, 10); column 2
  // is {0, 4} joined to 9, giving [0, 10).
  EXPECT_EQ(Drain(b.get()), (Rows{{2, 10}, {0, 10}}));
  const float last[] = {7};
  rows[0] = last;
  doc_->AppendOnline(rows, 1);
  EXPECT_EQ(Drain(b.get()), (Rows{})) << "sample 6 begins a column that is not complete";
  doc_->EndOnlineRecord();
  // The single sample 7 joined to the 4 before it gives [4, 8).
  EXPECT_EQ(Drain(b.get()), (Rows{{4, 8}})) << "the record ended: its last column counts";
}

TEST_F(AccessorTest, ChannelTextsValidityAndData) {
  struct Case {
    LONG record, channel;
    // Empty units are still readable text, hence S_OK for the text but S_FALSE for validity. Where
    // the record lacks the channel, the text is an error while validity stays S_FALSE.
    HRESULT units, valid;
    SHORT validFlag;
    HRESULT data;
  } cases[] = {
      {0, 0, S_OK, S_OK, VARIANT_TRUE, S_OK},
      {0, 1, S_OK, S_FALSE, VARIANT_FALSE, S_OK},                    // no units
      {1, 1, E_INVALIDARG, S_FALSE, VARIANT_FALSE, S_FALSE},         // no data there
      {2, 0, E_INVALIDARG, E_INVALIDARG, VARIANT_FALSE, E_INVALIDARG},  // no such record
      {0, 5, E_INVALIDARG, E_INVALIDARG, VARIANT_FALSE, E_INVALIDARG},  // no such channel
  };
  for (auto& c : cases) {
    Ref<IORVString> units;
    EXPECT_EQ(data_->GetUnitsText(0x40003000, c.record, c.channel, units.Out()), c.units) << c.record << c.channel;
    if (c.units == S_OK && c.channel == 0) {
      EXPECT_EQ(quellmar::ReadString(units.get()), L"mmHg");
    }
    // Starts at a value that is neither flag, which shows that the flag is written even when the
    // call returns an error.
    SHORT valid = 7;
    EXPECT_EQ(data_->IsUnitsValid(0x40003000, c.record, c.channel, &valid), c.valid) << c.record << c.channel;
    EXPECT_EQ(valid, c.validFlag) << c.record << c.channel;
    EXPECT_EQ(data_->HasChannelData(0, c.record, c.channel), c.data) << c.record << c.channel;
  }
  Ref<IORVString> title;
  ASSERT_EQ(data_->GetTitleText(0, 1, title.Out()), S_OK);
  EXPECT_EQ(quellmar::ReadString(title.get()), L"Flow");
  EXPECT_EQ(data_->GetTitleText(0, 2, title.Out()), E_INVALIDARG);
  LONG length = 0;
  EXPECT_EQ(data_->GetLength(0, 1, &length), S_OK);
  EXPECT_EQ(length, 4);
  LONG state = 0;
  // No record is being sampled here; the state is written as -1 all the same.
  EXPECT_EQ(data_->GetOnlineState(0, &state), S_FALSE);
  EXPECT_EQ(state, -1);
}

TEST_F(AccessorTest, ChannelInfoGivesTheRangeAndTheRecordsExtent) {
  Ref<IUnknown> object;
  ASSERT_EQ(data_->GetChannelInfo(0x40003000, 1, 0, object.Out()), S_OK);
  auto info = object.As<IKymarChannelInfo>();
  ASSERT_TRUE(info);
  double largest = 0, smallest = 0;
  // The extent belongs to the one record asked for: {5, -3, 7, 2} gives 7 and -3.
  EXPECT_EQ(info->GetExtent(0, &largest, &smallest), S_OK);
  EXPECT_EQ(largest, 7);
  EXPECT_EQ(smallest, -3);
  KymarScaling s{};
  ASSERT_EQ(data_->GetChannelScaling(0x40002000, 1, 0, &s), S_OK) << "the accessor's kind";
  KymarValueRange range{}, range2{};
  ASSERT_EQ(info->GetRange(&range), S_OK);
  // Undoes the scaling: a stored number n stands for (n + offset) * factor, and the range runs
  // between the values for 32000 and -32000.
  EXPECT_DOUBLE_EQ(range.first, (32000 + s.offset) * s.factor);
  EXPECT_DOUBLE_EQ(range.second, (s.offset - 32000) * s.factor);
  // The 8 comes from record 0 although the information was asked for record 1: unlike the extent,
  // the range has to cover the channel in both records.
  EXPECT_GE(range.first, 8.0 - 1e-9) << "the range holds every sample";
  EXPECT_LE(range.second, -3.0 + 1e-9);
  ASSERT_EQ(info->GetRangeFor(0x2000, &range2), S_OK);
  EXPECT_EQ(range2.first, range.first);
  ASSERT_EQ(data_->GetChannelInfo(0, 1, 1, object.Out()), S_OK);
  info = object.As<IKymarChannelInfo>();
  // A marker value: GetExtent must leave it alone when there is no data. The information object
  // itself is still given for such a channel.
  largest = 42;
  EXPECT_EQ(info->GetExtent(0, &largest, &smallest), S_FALSE) << "no flow in record 1";
  EXPECT_EQ(largest, 42);
  EXPECT_EQ(data_->GetChannelInfo(0, 3, 0, object.Out()), E_INVALIDARG);
}

TEST_F(AccessorTest, AReleasedColumnBufferOrChannelInfoKeepsNoSamplesAlive) {
  for (bool info : {false, true}) {
    SCOPED_TRACE(info ? "channel info" : "column buffer");
    // A weak pointer watches the samples without owning them. It is taken anew in each round,
    // because SetSamples has replaced the vector of the round before.
    std::weak_ptr<const std::vector<float>> samples = doc_->RecordAt(0)->Dense(0);
    ASSERT_FALSE(samples.expired());
    {
      // The inner block ends the last reference to the object before the document drops its
      // samples.
      Ref<IUnknown> object;
      if (info)
        ASSERT_EQ(data_->GetChannelInfo(0, 0, 0, object.Out()), S_OK);
      else
        object = Columns(0, 0, {2, 1}, 0, 1000).As<IUnknown>();
      ASSERT_TRUE(object);
    }
    // The document lets go of the old samples: nothing released may still hold them.
    doc_->SetSamples(0, 0, {9, 9, 9, 9, 9, 9});
    EXPECT_TRUE(samples.expired());
  }
}

TEST_F(AccessorTest, FindGivesTheExtremesBetweenTwoPositionsAcrossRecords) {
  struct Case {
    // The range is half open: from sample 0 to 2 covers {0, 4} and leaves out sample 2. A record
    // past the last one means the end of the recording, not an error.
    LONGLONG from, to;
    LONG channel;
    HRESULT result;
    double largest, smallest;
  } cases[] = {
      {Pack(0, 0), Pack(0, 2), 0, S_OK, 4, 0},
      {Pack(0, 2), Pack(0, 0), 0, S_OK, 4, 0},          // either order
      {Pack(0, 4), Pack(1, 2), 0, S_OK, 6, -3},         // samples 4, 5 of record 0 and 0, 1 of record 1
      {Pack(0, 0), Pack(9, 0), 0, S_OK, 8, -3},         // to the end
      {Pack(0, 0), Pack(0, 4), 1, S_OK, 3, 1},          // the NaNs are passed over
      {Pack(1, 0), Pack(1, 4), 1, S_FALSE, 0, 0},       // no flow in record 1
      {Pack(0, 3), Pack(0, 3), 0, S_FALSE, 0, 0},       // an empty range
  };
  for (auto& c : cases) {
    // Largest first, then smallest. Both start at 0 and must still read 0 where the result is
    // S_FALSE.
    double found[2] = {0, 0};
    EXPECT_EQ(data_->Find(0x82010100, c.channel, c.from, c.to, 0, 0, 0, found), c.result) << c.from << " " << c.to;
    EXPECT_EQ(found[0], c.largest) << c.from << " " << c.to;
    EXPECT_EQ(found[1], c.smallest) << c.from << " " << c.to;
  }
}

TEST_F(AccessorTest, TheRecordClockIsTheRecordingsStartPlusTheRecordsStart) {
  double clock = 0;
  EXPECT_EQ(data_->GetRecordClock(0, 1, &clock), S_FALSE) << "no start time";
  EXPECT_TRUE(std::isnan(clock));
  doc_->SetStartClock(1.7e9);
  EXPECT_EQ(data_->GetRecordClock(0, 0, &clock), S_OK);
  EXPECT_DOUBLE_EQ(clock, 1.7e9);
  EXPECT_EQ(data_->GetRecordClock(0, 1, &clock), S_OK);
  // Doubles near 1.7e9 are about 2.4e-7 apart, so the comparison still notices if the 6 ms are
  // missing.
  EXPECT_DOUBLE_EQ(clock, 1.7e9 + 0.006) << "record 1 follows six samples of 1 ms";
  EXPECT_EQ(data_->GetRecordClock(0, 2, &clock), E_INVALIDARG);
}

// Adds four comments out of order, so that the order of position differs from the order of
// creation. A position is {sample, record}, the reverse of Pack's arguments, and channel -1 stands
// for all channels.
class CommentSourceTest : public AccessorTest {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    ids_[0] = doc_->AddComment(0, {4, 0}, 7, RGB(255, 0, 0), L"late");
    ids_[1] = doc_->AddComment(-1, {1, 0}, 7, RGB(0, 0, 255), L"all");
    ids_[2] = doc_->AddComment(1, {2, 0}, 7, RGB(0, 128, 0), L"flow");
    ids_[3] = doc_->AddComment(0, {0, 1}, 7, RGB(0, 0, 0), L"next record");
    source_ = Ref<IKymarRecordData>::Share(data_.get()).As<ICommentSource>();
    ASSERT_TRUE(source_);
  }
  void TearDown() override {
    source_.Reset();
    AccessorTest::TearDown();
  }
  // Collects ids through calls of Next for chunk marks at a time. chunk may be at most 16, the
  // size of items.
  std::vector<LONG> Ids(LONG channel, KymarRecordPosition from, LONG end, LONG chunk) {
    Ref<IKymarCommentEnum> e;
    EXPECT_EQ(source_->CreateEnumerator(0xC0000000, channel, from, end, 0, e.Out()), S_OK);
    std::vector<LONG> ids;
    if (!e) return ids;
    IKymarCommentMark* items[16];
    LONG n = 0;
    for (;;) {
      // The marks are taken before the result is looked at, since a last call that finds fewer
      // than asked for can still return some.
      HRESULT hr = e->Next(chunk, 0, items, &n);
      for (LONG i = 0; i < n; ++i) {
        LONG id = -1;
        items[i]->GetId(&id);
        ids.push_back(id);
        // Each mark comes with a reference that the caller has to give back.
        items[i]->Release();
      }
      if (hr != S_OK) break;
    }
    return ids;
  }
  LONG ids_[4];
  Ref<ICommentSource> source_;
};

TEST_F(CommentSourceTest, EnumeratesOneRecordsCommentsOfAChannelInOrderOfPosition) {
  struct Case {
    LONG channel;
    KymarRecordPosition from;
    LONG end, chunk;
    // The document assigns the ids, so the table names comments by their place in ids_. Comment 3
    // lies in record 1 and appears only where the start is in that record, even with the largest
    // end.
    std::vector<int> which;  // indices into ids_
  } cases[] = {
      {0, {0, 0}, 0x7FFFFFFF, 16, {1, 0}},     // its own and those for all channels
      {-1, {0, 0}, 0x7FFFFFFF, 16, {1, 2, 0}},  // every comment
      {-1, {0, 0}, 0x7FFFFFFF, 1, {1, 2, 0}},   // one at a time
      {1, {2, 0}, 4, 16, {2}},                  // [2, 4)
      {-1, {0, 0}, 4, 2, {1, 2}},               // the end is not included
      {0, {0, 1}, 0x7FFFFFFF, 16, {3}},
  };
  for (auto& c : cases) {
    std::vector<LONG> expected;
    for (int w : c.which) expected.push_back(ids_[w]);
    EXPECT_EQ(Ids(c.channel, c.from, c.end, c.chunk), expected) << c.channel << " " << c.from.sample;
  }
  Ref<IKymarCommentEnum> e;
  EXPECT_EQ(source_->CreateEnumerator(0, 0, {0, 2}, 5, 0, e.Out()), E_INVALIDARG) << "no record 2";
  EXPECT_EQ(source_->CreateEnumerator(0, 2, {0, 0}, 5, 0, e.Out()), E_INVALIDARG) << "no channel 2";
}

TEST_F(CommentSourceTest, AMarkDrawsItsLineInItsColour) {
  Ref<IKymarCommentEnum> e;
  // Starting at sample 3 passes over the comment for all channels at sample 1, so the first mark
  // is the red one at sample 4.
  ASSERT_EQ(source_->CreateEnumerator(0, 0, {3, 0}, 5, 0, e.Out()), S_OK);
  IKymarCommentMark* mark = nullptr;
  LONG n = 0;
  ASSERT_EQ(e->Next(1, 0, &mark, &n), S_OK);
  // Takes over the reference that Next returned instead of adding one.
  Ref<IKymarCommentMark> held = Ref<IKymarCommentMark>::Adopt(mark);
  KymarRecordPosition at{};
  held->GetPosition(&at);
  EXPECT_EQ(at, (KymarRecordPosition{4, 0}));
  // Starts at -2 because -1 is a real answer, the one for all channels.
  LONG channel = -2;
  held->GetChannel(&channel);
  EXPECT_EQ(channel, 0);

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
  // compatible with it would lose the colours tested below.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 40);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 60, 40};
  // A new bitmap has no defined content, so it is painted white before pixels are compared.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  KymarCommentDrawInfo info{sizeof(KymarCommentDrawInfo), 20, 5, 30, KYMAR_MARK_NO_TEXT, 40, all};
  EXPECT_EQ(held->Draw(dc, nullptr, &info, 0), S_OK);
  EXPECT_EQ(GetPixel(dc, 20, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 20, 29), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 20, 30), RGB(255, 255, 255)) << "the line ends before its last pixel";
  EXPECT_EQ(GetPixel(dc, 20, 4), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 21, 10), RGB(255, 255, 255));
  info.flags = 0;
  info.x = 5;
  EXPECT_EQ(held->Draw(dc, nullptr, &info, 0), S_OK);
  int red = 0;
  for (int y = 5; y < 20; ++y)
    for (int x = 8; x < 40; ++x) red += GetPixel(dc, x, y) != RGB(255, 255, 255);
  EXPECT_GT(red, 10) << "its text beside the line";
  // The bitmap has to be out of the context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
