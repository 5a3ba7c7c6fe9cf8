// The data faces of the recording document: positions, record information, readers, channel
// texts, units and scaling, the channel list, time texts, the selection and the view position.
#include <cmath>
#include <cstring>
#include <limits>

#include "fixture.h"
#include "import/import.h"
#include "recording/objects.h"

namespace {

using namespace rectest;
using quellmar::Ref;

// Checks the recording document through the interfaces it hands out, against a fixture recording
// of two records, 1000 and 500 samples long. The tests change the recording through doc_ and read
// the effect back through data_, info_ or another interface of the same object. Most of them turn
// a record index and sample into a data position first, because the readers, time texts and view
// take that form. Out parameters are often preset to values no right answer has, so a call that
// writes nothing, or writes on failure, shows up. The tests that edit records or samples depend on
// their statement order, as later expectations build on earlier edits.
class DataTest : public RecordingTest {
 protected:
  // The base runs first because MakeDocument needs what it sets up. A failed ASSERT in SetUp keeps
  // the test body from running, so the tests use both interfaces without checking them again.
  void SetUp() override {
    RecordingTest::SetUp();
    doc_ = MakeDocument();
    data_ = As<IKymarDataDocument>(Unk());
    info_ = As<IKymarRecordData>(Unk());
    ASSERT_TRUE(data_ && info_);
  }
  // The references are dropped before the base tears down. Left to the destructor, they would be
  // released only after RecordingTest::TearDown had run and would keep the document's object alive
  // through it.
  void TearDown() override {
    data_ = nullptr;
    info_ = nullptr;
    RecordingTest::TearDown();
  }
  Ref<IKymarDataDocument> data_;
  Ref<IKymarRecordData> info_;
};

TEST_F(DataTest, RecordPositionsRoundTripThroughDataPositionsAndAbsoluteSamples) {
  // The sample just past a record's end is a position of its own. {1000, 0} and {0, 1} share
  // absolute sample 1000 but must come back as the different pairs they were, while {250, 1} gives
  // 1000 + 250 = 1250.
  struct Case {
    KymarRecordPosition pos;
    LONGLONG absolute;
  } cases[] = {
      {{0, 0}, 0}, {{999, 0}, 999}, {{1000, 0}, 1000}, {{0, 1}, 1000}, {{250, 1}, 1250}, {{500, 1}, 1500},
  };
  for (auto& c : cases) {
    KymarDataPos dp = 0;
    ASSERT_EQ(data_->ToDataPosition(c.pos, &dp), S_OK) << c.pos.sample << "," << c.pos.record;
    EXPECT_EQ(data_->IsValidPosition(dp), S_OK);
    // No case holds -7, so a conversion that returned S_OK without writing its result would fail
    // the comparison.
    KymarRecordPosition back{-7, -7};
    ASSERT_EQ(data_->ToRecordPosition(dp, &back), S_OK);
    EXPECT_EQ(back, c.pos);
    LONGLONG abs = -1;
    ASSERT_EQ(data_->ToAbsoluteSample(dp, &abs), S_OK);
    EXPECT_EQ(abs, c.absolute);
  }
  // An absolute sample names the first record that holds it; the total names the data's end.
  KymarDataPos dp = 0;
  KymarRecordPosition back{};
  ASSERT_EQ(data_->AbsoluteToDataPosition(1000, &dp), S_OK);
  ASSERT_EQ(data_->ToRecordPosition(dp, &back), S_OK);
  EXPECT_EQ(back, (KymarRecordPosition{0, 1}));
  // The total is 1000 + 500 = 1500. It is accepted as a position, since the end of the data is
  // one, and 1501 is the first absolute sample refused.
  LONGLONG total = 0;
  ASSERT_EQ(data_->GetTotalSamples(0, &total), S_OK);
  EXPECT_EQ(total, 1500);
  ASSERT_EQ(data_->AbsoluteToDataPosition(total, &dp), S_OK);
  ASSERT_EQ(data_->ToRecordPosition(dp, &back), S_OK);
  EXPECT_EQ(back, (KymarRecordPosition{500, 1}));
  EXPECT_EQ(data_->AbsoluteToDataPosition(total + 1, &dp), E_INVALIDARG);
}

TEST_F(DataTest, ARecordsStreamStartsAtItsFirstSample) {
  // As a value enumerator finds where its record's stream starts: the record's start, then
  // that position as a stream position.
  for (LONG record : {0, 1}) {
    KymarDataPos start = 0;
    ASSERT_EQ(data_->GetRecordStart(record, &start), S_OK);
    KymarRecordPosition pos{};
    ASSERT_EQ(data_->ToRecordPosition(start, &pos), S_OK);
    EXPECT_EQ(pos, (KymarRecordPosition{0, record}));
    LONG sample = -1;
    // Stream positions count from the start of the record, not of the recording: the start of
    // record 1 gives 0 here, where ToAbsoluteSample would give 1000.
    ASSERT_EQ(data_->ToStreamPosition(start, KYMAR_CHANNEL_REF_DOCUMENT, &sample), S_OK);
    EXPECT_EQ(sample, 0);
  }
  KymarDataPos start = 77;
  EXPECT_EQ(data_->GetRecordStart(2, &start), E_INVALIDARG);
  LONG sample = 5;
  // No record has key 9, so the call is refused and the preset 5 stays.
  EXPECT_EQ(data_->ToStreamPosition(KymarMakeDataPos(9, 0), KYMAR_CHANNEL_REF_DOCUMENT, &sample), E_INVALIDARG);
  EXPECT_EQ(sample, 5);
}

TEST_F(DataTest, PositionsOutsideTheRecordingAreRefusedAndLeaveThePreset) {
  // The samples 1001 and 501 lie one past the end positions 1000 and 500, which are still valid.
  // The others fail on a negative sample, a negative record or a record index equal to the count.
  KymarRecordPosition bad[] = {{-1, 0}, {1001, 0}, {0, 2}, {0, -1}, {501, 1}};
  for (auto& p : bad) {
    KymarDataPos dp = 12345;
    EXPECT_EQ(data_->ToDataPosition(p, &dp), E_INVALIDARG) << p.sample << "," << p.record;
    EXPECT_EQ(dp, 12345);
  }
  // These are put together directly from a key and a sample, so they reach the checks without
  // ToDataPosition having refused them first.
  KymarDataPos junk[] = {KymarMakeDataPos(7, 0), KymarMakeDataPos(0, 1001), KymarMakeDataPos(1, -1)};
  for (auto dp : junk) {
    KymarRecordPosition preset{KYMAR_NO_INDEX, KYMAR_NO_INDEX};
    // Asking whether a position is valid is a question with a normal "no", hence S_FALSE.
    // Converting the same position is an error.
    EXPECT_EQ(data_->IsValidPosition(dp), S_FALSE);
    EXPECT_EQ(data_->ToRecordPosition(dp, &preset), E_INVALIDARG);
    EXPECT_EQ(preset, (KymarRecordPosition{KYMAR_NO_INDEX, KYMAR_NO_INDEX}));
  }
}

// A record reaches as far as its longest channel, whichever channel that is (here the second,
// with the first shorter and a calculated one empty): positions and comments are checked
// against that end.
TEST_F(DataTest, ARecordEndsWhereItsLongestChannelEnds) {
  quellmar::RecordSpec r2;
  r2.channels = {Ramp(300, 0.0f), Ramp(700, 0.0f)};
  doc_->AppendRecord(std::move(r2));
  doc_->AddChannel(quellmar::ChannelSpec{});
  Ref<IKymarCommentList> comments = As<IKymarCommentList>(Unk());
  ASSERT_TRUE(comments);
  KymarDataPos start = 0;
  ASSERT_EQ(data_->ToDataPosition({0, 2}, &start), S_OK);
  // A data position carries the record's key rather than its index. The key is taken from a valid
  // position so that the loop can build positions past the end, which ToDataPosition would not
  // give.
  const LONG key = KymarDataPosKey(start);
  // The samples lie on both sides of 300, where the shorter channel ends, and of 700, where the
  // record ends. 301 and 699 must pass although the first channel has nothing there, 700 passes as
  // the end position, and 701 is refused.
  for (LONG sample : {0, 1, 299, 300, 301, 699, 700, 701, 100000}) {
    const bool inside = sample <= 700;
    const HRESULT want = inside ? S_OK : E_INVALIDARG;
    KymarDataPos dp = 0;
    EXPECT_EQ(data_->ToDataPosition({sample, 2}, &dp), want) << sample;
    EXPECT_EQ(data_->IsValidPosition(KymarMakeDataPos(key, sample)), inside ? S_OK : S_FALSE)
        << sample;
    auto text = quellmar::HostString(L"c");
    // Comments take the record position itself, so this checks that AddComment applies the same
    // end as the two position calls above.
    EXPECT_EQ(comments->AddComment(0, 0, {sample, 2}, 1, 0, 0, text.get()), want) << sample;
  }
}

TEST_F(DataTest, DataPositionsStayWithTheirRecordWhenRecordsAreInsertedAndRemoved) {
  // The position is made once, before any change, and is never renewed. That it still resolves
  // after the edits shows it is tied to the record's key and not to its index.
  KymarDataPos dp = 0;
  ASSERT_EQ(data_->ToDataPosition({250, 1}, &dp), S_OK);
  quellmar::RecordSpec extra;
  extra.channels = {Ramp(10, 0)};
  doc_->InsertRecord(0, std::move(extra));
  KymarRecordPosition back{};
  ASSERT_EQ(data_->ToRecordPosition(dp, &back), S_OK);
  EXPECT_EQ(back, (KymarRecordPosition{250, 2}));
  // After the insertion the order is the extra record, old record 0, old record 1. Removing two
  // from index 0 leaves old record 1 alone, so the same position now reads {250, 0}.
  doc_->RemoveRecords(0, 2);
  ASSERT_EQ(data_->ToRecordPosition(dp, &back), S_OK);
  EXPECT_EQ(back, (KymarRecordPosition{250, 0}));
  // This takes away the record the position belongs to. The position then counts as invalid and
  // does not slip to another record.
  doc_->RemoveRecords(0, 1);
  EXPECT_EQ(data_->IsValidPosition(dp), S_FALSE);
}

TEST_F(DataTest, RecordInformationGivesCountsLengthsIntervalsAndTheEndOfData) {
  LONG count = 0, len = 0, key = -1, samples = -1;
  ASSERT_EQ(info_->GetRecordCount(0, &count), S_OK);
  EXPECT_EQ(count, 2);
  struct Case {
    DWORD flags;
    LONG record;
    HRESULT hr;
    LONG length;
  } lengths[] = {{0, 0, S_OK, 1000}, {KYMAR_END_OF_DATA, 1, S_OK, 500}, {0, 2, E_INVALIDARG, 0}, {0, -1, E_INVALIDARG, 0}};
  // len is shared by the cases, so after the 500 of the second case the expected 0 shows that a
  // refused query writes zero. The position conversions differ: they leave the caller's value
  // alone.
  for (auto& c : lengths) {
    EXPECT_EQ(info_->GetRecordLength(c.flags, c.record, &len), c.hr) << c.record;
    EXPECT_EQ(len, c.length);
  }
  KymarRecordPosition end{};
  ASSERT_EQ(info_->GetDataPosition(KYMAR_END_OF_DATA, &end), S_OK);
  EXPECT_EQ(end, (KymarRecordPosition{500, 1}));
  double interval = 0;
  ASSERT_EQ(info_->GetRecordValue(KYMAR_KIND_CHANNEL_VALUES, 1, &interval), S_OK);
  EXPECT_DOUBLE_EQ(interval, 0.002);
  ASSERT_EQ(data_->GetSampleInterval(KYMAR_RECORD_DEFAULT, &interval), S_OK);  // no sampling: the last record
  EXPECT_DOUBLE_EQ(interval, 0.002);
  // The ECG holds fewer samples in record 1 than the record's length.
  ASSERT_EQ(data_->GetRecordKey(1, &key), S_OK);
  // The sample count is asked by record key, not by index, so the key is fetched first. It counts
  // one channel's samples: 400 for channel 1, where the record's length is 500.
  ASSERT_EQ(data_->GetSampleCount(KYMAR_END_OF_DATA, key, 1, &samples), S_OK);
  EXPECT_EQ(samples, 400);
  // Online record queries fail while nothing is sampled.
  EXPECT_EQ(data_->GetOnlineRecordIndex(&count), E_FAIL);
  // With a record marked as being sampled, the online query answers with the same key that
  // GetRecordKey gave for index 1. The samples variable is only reused to hold it.
  doc_->SetOnlineRecord(1);
  ASSERT_EQ(data_->GetOnlineRecordKey(&samples, 0, 0), S_OK);
  EXPECT_EQ(samples, key);
}

// A plain TEST with its own host, because the fixture's document already has records. The inner
// block releases the document before Shutdown, whose result has to be empty.
TEST(EmptyRecording, EndOfDataIsTheStart) {
  quellmar::Host host;
  ASSERT_EQ(host.Start(false), S_OK);
  {
    auto doc = RecordingDocument::Create(&host.framework(), L"empty");
    KymarRecordPosition end{9, 9};
    EXPECT_EQ(doc->GetDataPosition(KYMAR_END_OF_DATA, &end), S_OK);
    EXPECT_EQ(end, (KymarRecordPosition{0, 0}));
    double interval = 0;
    // Without a given record the interval is taken from the last one. An empty recording has none
    // to fall back on, so the query fails.
    EXPECT_EQ(doc->GetSampleInterval(KYMAR_RECORD_DEFAULT, &interval), E_FAIL);
  }
  EXPECT_TRUE(host.Shutdown().empty());
}

TEST_F(DataTest, ReadersFillFloatSamplesToTheEndOfTheirRecord) {
  KymarDataPos dp = 0;
  // Starting at 990 leaves ten samples in the record. The first read of six is full and gives
  // S_OK; the second finds four, gives S_FALSE with the count 4, and does not run on into record
  // 1.
  ASSERT_EQ(data_->ToDataPosition({990, 0}, &dp), S_OK);
  Ref<IEnumFloatEx> reader;
  ASSERT_EQ(data_->CreateReader(KYMAR_KIND_CHANNEL_VALUES, dp, {-1, 0xFFFF}, 0, 0, reader.Out()), S_OK);
  std::vector<float> buf(6, -1.0f);
  ULONG copied = 0;
  // S_OK means the full number was delivered. S_FALSE still delivers samples, so a caller must go
  // by the copied count and not by the result alone.
  EXPECT_EQ(reader->Next(6, buf.data(), &copied), S_OK);
  EXPECT_EQ(copied, 6u);
  EXPECT_EQ(buf, (std::vector<float>{990, 991, 992, 993, 994, 995}));
  VARIANT_BOOL more = 0;
  EXPECT_EQ(reader->HasMore(&more), S_OK);
  EXPECT_EQ(more, VARIANT_TRUE);
  EXPECT_EQ(reader->Next(6, buf.data(), &copied), S_FALSE);  // past the record's end
  EXPECT_EQ(copied, 4u);
  EXPECT_EQ(buf[3], 999.0f);
  LONG at = 0;
  EXPECT_EQ(reader->GetPosition(&at), S_OK);
  EXPECT_EQ(at, 1000);
  EXPECT_EQ(reader->HasMore(&more), S_OK);
  EXPECT_EQ(more, VARIANT_FALSE);
  // Skipping back is clamped at the record's start; a clone goes on from the same place.
  LONG skipped = 0;
  // The reader stands at 1000, so going back 1005 can only move it 1000. The distance really moved
  // is reported with its sign, and S_FALSE tells that it fell short.
  EXPECT_EQ(reader->Skip(-1005, &skipped), S_FALSE);
  EXPECT_EQ(skipped, -1000);
  Ref<IEnumFloatEx> copy;
  ASSERT_EQ(reader->Clone(copy.Out()), S_OK);
  EXPECT_EQ(copy->Next(2, buf.data(), &copied), S_OK);
  EXPECT_EQ(buf[1], 1.0f);
  // Reading two samples through the clone moved only the clone; the original still stands at 0.
  EXPECT_EQ(reader->GetPosition(&at), S_OK);
  EXPECT_EQ(at, 0);

  // A data source stops after its count; a channel without data gives none.
  Ref<IUnknown> source;
  ASSERT_EQ(info_->CreateDataSource(KYMAR_KIND_CHANNEL_VALUES, 1, {398, 1}, 10, 0, source.Out()), S_OK);
  auto src = source.As<IEnumFloatEx>();
  ASSERT_TRUE(src);
  EXPECT_EQ(src->Next(10, buf.data(), &copied), S_FALSE);
  EXPECT_EQ(copied, 2u);  // the ECG has 400 samples in record 1
  // Here the count of three is the limit, not the record's end. Channel 0 starts at 1000 in record
  // 1, so the samples from 10 on are 1010, 1011 and 1012, and asking for five gives S_FALSE.
  ASSERT_EQ(info_->CreateDataSource(KYMAR_KIND_CHANNEL_VALUES, 0, {10, 1}, 3, 0, source.Out()), S_OK);
  src = source.As<IEnumFloatEx>();
  EXPECT_EQ(src->Next(5, buf.data(), &copied), S_FALSE);
  EXPECT_EQ(copied, 3u);
  EXPECT_EQ(buf[2], 1012.0f);
  doc_->SetSamples(1, 1, {});
  Ref<IUnknown> none;
  // Missing data is reported as S_FALSE with a null object. A caller that tests only for failure
  // would go on to use that null.
  EXPECT_EQ(info_->GetChannelData(KYMAR_CHANNEL_DATA, 1, 1, none.Out()), S_FALSE);
  EXPECT_FALSE(none);
  EXPECT_EQ(info_->GetChannelData(KYMAR_CHANNEL_DATA, 1, 0, none.Out()), S_OK);
  EXPECT_TRUE(none.As<IEnumFloatEx>());
}

TEST_F(DataTest, AReaderKeepsItsSamplesWhenTheRecordChanges) {
  KymarDataPos dp = 0;
  ASSERT_EQ(data_->ToDataPosition({0, 1}, &dp), S_OK);
  Ref<IEnumFloatEx> reader;
  ASSERT_EQ(data_->CreateReader(KYMAR_KIND_CHANNEL_VALUES, dp, {-1, 0xFFFF}, 0, 0, reader.Out()), S_OK);
  // The record goes before anything has been read, so the samples expected below can come only
  // from what the reader itself holds on to.
  doc_->RemoveRecords(1, 1);
  float v[2];
  ULONG copied = 0;
  EXPECT_EQ(reader->Next(2, v, &copied), S_OK);
  EXPECT_EQ(v[1], 1001.0f);
}

TEST_F(DataTest, ChannelTextsUnitsAndScalingFallBackToTheRecordingsSetting) {
  // KYMAR_RECORD_DEFAULT asks for the recording's own setting, without a record. A record or
  // channel index out of range is an error with an empty text; it does not fall back to that
  // setting.
  struct Case {
    DWORD property;
    LONG record;
    LONG channel;
    HRESULT hr;
    const wchar_t* text;
  } cases[] = {
      {KYMAR_TEXT_UNITS, 0, 0, S_OK, L"mmHg"},
      {KYMAR_TEXT_UNITS_AT, 0, 1, S_OK, L"mV"},
      {KYMAR_TEXT_TITLE, 1, 1, S_OK, L"ECG"},
      {KYMAR_TEXT_UNITS, KYMAR_RECORD_DEFAULT, 0, S_OK, L"mmHg"},
      {KYMAR_TEXT_UNITS, 5, 0, E_INVALIDARG, L""},
      {KYMAR_TEXT_UNITS, 0, 2, E_INVALIDARG, L""},
  };
  for (auto& c : cases) {
    IORVString* s = nullptr;
    EXPECT_EQ(data_->GetChannelText(c.property, c.record, c.channel, &s), c.hr) << c.record << " " << c.channel;
    EXPECT_EQ(quellmar::TakeString(s), c.text);
  }
  // Channel 1 has no data in record 1 any more: the record query fails, -2 answers.
  doc_->SetSamples(1, 1, {});
  IORVString* s = nullptr;
  EXPECT_EQ(data_->GetChannelText(KYMAR_TEXT_UNITS, 1, 1, &s), E_INVALIDARG);
  EXPECT_EQ(data_->GetChannelText(KYMAR_TEXT_UNITS, KYMAR_RECORD_DEFAULT, 1, &s), S_OK);
  EXPECT_EQ(quellmar::TakeString(s), L"mV");
  // Renamed units are what the texts give from then on.
  doc_->SetChannelUnit(0, L"kPa");
  EXPECT_EQ(data_->GetChannelText(KYMAR_TEXT_UNITS, 0, 0, &s), S_OK);
  EXPECT_EQ(quellmar::TakeString(s), L"kPa");
  // The document's building methods report bad arguments by throwing, while the interface calls
  // return an HRESULT.
  EXPECT_THROW(doc_->SetChannelUnit(9, L"V"), std::invalid_argument);
  // The unit is put back because the units object at the end of this test is expected to say mmHg.
  doc_->SetChannelUnit(0, L"mmHg");

  // Scaling: raw -32000 and +32000 stand for the channel's range (given, or its data's).
  struct Scale {
    LONG channel;
    double lo, hi;
  } scales[] = {{0, 0.0, 300.0}, {1, -1.0, 0.998}};
  // A raw step becomes a value as (raw + offset) * factor. For channel 0 the factor is 300 / 64000
  // = 0.0046875 and the offset 32000, so -32000 gives 0 and 32000 gives 64000 * 0.0046875 = 300.
  // Channel 1 spans its samples, -1 to 0.998, so its factor is 1.998 / 64000.
  for (auto& c : scales) {
    KymarScaling sc{1.0, 0.0};
    ASSERT_EQ(data_->GetChannelScaling(KYMAR_KIND_SCALING, 0, c.channel, &sc), S_OK);
    EXPECT_NEAR((-32000 + sc.offset) * sc.factor, c.lo, 1e-6);
    EXPECT_NEAR((32000 + sc.offset) * sc.factor, c.hi, 1e-6);
  }
  KymarScaling sc{1.0, 0.0};
  ASSERT_EQ(data_->GetChannelScaling(KYMAR_KIND_SCALING_UNITS, KYMAR_RECORD_DEFAULT, 0, &sc), S_OK);
  EXPECT_DOUBLE_EQ(sc.factor, 300.0 / 64000.0);
  EXPECT_DOUBLE_EQ(sc.offset, 32000.0);

  // The units object: display scale and prefix.
  Ref<IKymarChannelUnits> units;
  ASSERT_EQ(data_->GetChannelUnits(KYMAR_KIND_SCALING_UNITS, 0, 0, units.Out()), S_OK);
  double scale = 0;
  EXPECT_EQ(units->GetScale(&scale), S_OK);
  EXPECT_EQ(scale, 1.0);
  IORVString* text = nullptr;
  KymarUnitInfo ui{};
  EXPECT_EQ(units->GetUnitInfo(&text, &ui), S_OK);
  EXPECT_EQ(quellmar::TakeString(text), L"mmHg");
  EXPECT_TRUE(ui.valid);
  EXPECT_EQ(ui.prefix, ZEL_PREFIX_NONE);
}

TEST_F(DataTest, AChannelWithoutRangeOrFiniteSamplesHasNoScaling) {
  quellmar::ChannelSpec spec;
  spec.title = L"Empty";
  LONG c = doc_->AddChannel(spec);
  // With no range given, the scaling would come from the samples' finite extremes, and NaN samples
  // have none. The call fails and leaves the preset factor of 1.0.
  doc_->SetSamples(0, c, {NAN, NAN});
  KymarScaling sc{1.0, 0.0};
  EXPECT_EQ(data_->GetChannelScaling(KYMAR_KIND_SCALING, 0, c, &sc), E_FAIL);
  EXPECT_EQ(sc.factor, 1.0);
}

TEST_F(DataTest, TheChannelListGivesCountsTitlesChannelsAndDependencySets) {
  // Channel 2 is computed from 0, channel 3 from 2: both depend on 0.
  quellmar::ChannelSpec s;
  s.title = L"Calc A";
  LONG a = doc_->AddChannel(s);
  s.title = L"Calc B";
  LONG b = doc_->AddChannel(s);
  doc_->SetChannelSources(a, {0});
  doc_->SetChannelSources(b, {a});
  auto list = As<IKymarChannelList>(Unk());
  ASSERT_TRUE(list);
  LONG count = 0;
  EXPECT_EQ(list->GetChannelCount(KYMAR_CHANNEL_REF_DOCUMENT, &count), S_OK);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(doc_->GetChannelCount(0, &count), S_OK);
  EXPECT_EQ(count, 4);
  // Dependencies are followed through the whole chain. Channel 3 was given only channel 2 as its
  // source, yet its sources are {0, 2}, and channel 0 has both 2 and 3 as users.
  struct Dep {
    LONG channel;
    std::vector<LONG> users, sources;
  } deps[] = {{0, {2, 3}, {}}, {1, {}, {}}, {2, {3}, {0}}, {3, {}, {0, 2}}};
  for (auto& d : deps) {
    IORVBitset *users = nullptr, *sources = nullptr;
    ASSERT_EQ(list->GetDependencies(0, KymarMakeChannelRef(d.channel), 0xFFFF, &users, &sources), S_OK);
    EXPECT_EQ(quellmar::HostBitset::Members(users, 64), d.users) << d.channel;
    EXPECT_EQ(quellmar::HostBitset::Members(sources, 64), d.sources) << d.channel;
    // The sets come back as raw pointers that the caller owns, so both are released on every turn.
    users->Release();
    sources->Release();
  }
  // The preset is a non-null pointer that is only compared, never followed. It shows that a
  // refused call sets the result to null, so a caller cannot release a stale pointer.
  IORVBitset* none = reinterpret_cast<IORVBitset*>(1);
  EXPECT_EQ(list->GetDependencies(0, KymarMakeChannelRef(4), 0xFFFF, &none, nullptr), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);

  IORVString* title = nullptr;
  EXPECT_EQ(data_->GetChannelTitle(KYMAR_CHANNEL_REF_DOCUMENT, 3, KYMAR_CHANNEL_REF_DOCUMENT, &title), S_OK);
  EXPECT_EQ(quellmar::TakeString(title), L"Calc B");
  EXPECT_EQ(data_->GetChannelTitle(KYMAR_CHANNEL_REF_DOCUMENT, 4, KYMAR_CHANNEL_REF_DOCUMENT, &title), E_INVALIDARG);

  Ref<IKymarChannel> ch;
  ASSERT_EQ(list->GetChannel(KymarMakeChannelRef(0), ch.Out()), S_OK);
  LONG index = -1;
  EXPECT_EQ(ch->GetIndex(&index), S_OK);
  EXPECT_EQ(index, 0);
  IORVString* units = nullptr;
  EXPECT_EQ(ch->GetUnitsText(&units), S_OK);
  EXPECT_EQ(quellmar::TakeString(units), L"mmHg");
  Ref<IKymarDataDocument> owner;
  EXPECT_EQ(list->GetChannelDocument(1, owner.Out()), S_OK);
  EXPECT_EQ(owner.get(), data_.get());
  // A channel cannot be its own source.
  EXPECT_THROW(doc_->SetChannelSources(0, {0}), std::invalid_argument);
}

TEST_F(DataTest, TimeAndDateTextsOfAPosition) {
  // The clock counts seconds from the start of 1970, which had 365 days, so this is one hour into
  // 1971.
  doc_->SetStartClock(86400.0 * 365 + 3600);  // 1971-01-01 01:00:00
  // A time text is the clock plus the record's start plus sample times interval. For {250, 1} that
  // is 1:00:00 + 5 s + 250 * 0.002 s = 1:00:05.500, so gaps between records count.
  struct Case {
    KymarRecordPosition pos;
    DWORD flags;
    const wchar_t* text;
  } cases[] = {
      {{250, 0}, KYMAR_FORMAT_TIME, L"1:00:01.250"},
      {{250, 1}, KYMAR_FORMAT_TIME, L"1:00:05.500"},
      {{0, 0}, KYMAR_FORMAT_DATE, L"1971-01-01"},
  };
  for (auto& c : cases) {
    KymarDataPos dp = 0;
    ASSERT_EQ(data_->ToDataPosition(c.pos, &dp), S_OK);
    IORVString* s = nullptr;
    ASSERT_EQ(data_->FormatPosition(dp, c.flags, &s), S_OK);
    EXPECT_EQ(quellmar::TakeString(s), c.text);
  }
  doc_->SetStartClock(86400.0 * 365 - 1.5);  // the second record's times cross midnight
  KymarDataPos dp = 0;
  ASSERT_EQ(data_->ToDataPosition({0, 1}, &dp), S_OK);
  IORVString* s = nullptr;
  ASSERT_EQ(data_->FormatPosition(dp, KYMAR_FORMAT_DATE, &s), S_OK);
  EXPECT_EQ(quellmar::TakeString(s), L"1971-01-01");
  // Record 1 starts 5 s after the clock, which stands 1.5 s before midnight: 5 - 1.5 = 3.5 s into
  // the new day.
  ASSERT_EQ(data_->FormatPosition(dp, KYMAR_FORMAT_TIME, &s), S_OK);
  EXPECT_EQ(quellmar::TakeString(s), L"0:00:03.500");
  // Flags that ask for neither time nor date are refused, as is a position whose record does not
  // exist.
  EXPECT_EQ(data_->FormatPosition(dp, 0, &s), E_INVALIDARG);
  EXPECT_EQ(data_->FormatPosition(KymarMakeDataPos(9, 0), KYMAR_FORMAT_TIME, &s), E_INVALIDARG);
}

// A clock time whose milliseconds do not fit the counts it is shown in has no text (the
// document's readers keep times far within them); the last ones that fit still have one.
TEST_F(DataTest, ATimeTooFarFromNineteenSeventyHasNoText) {
  // The limits lie around what a signed 64-bit count of milliseconds holds, about 9.22e18. A clock
  // of 9.3e15 s is 9.3e18 ms and too large; 8.9e15 s is 8.9e18 ms and fits.
  struct Case {
    double clock;
    HRESULT result;
  } cases[] = {{1e308, E_FAIL}, {-1e308, E_FAIL}, {9.3e15, E_FAIL}, {-9.3e15, E_FAIL},
               {std::numeric_limits<double>::infinity(), E_FAIL}, {8.9e15, S_OK}, {-8.9e15, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    doc_->SetStartClock(c.clock);
    KymarDataPos dp = 0;
    // Positions do not depend on the clock, so this conversion succeeds even when the clock is
    // infinite.
    ASSERT_EQ(data_->ToDataPosition({250, 1}, &dp), S_OK);
    for (DWORD flags : {KYMAR_FORMAT_TIME, KYMAR_FORMAT_DATE}) {
      IORVString* s = nullptr;
      EXPECT_EQ(data_->FormatPosition(dp, flags, &s), c.result);
      // A text is handed out exactly when the call succeeds; on failure the pointer stays null.
      EXPECT_EQ(s != nullptr, c.result == S_OK);
      if (s) {
        EXPECT_FALSE(quellmar::TakeString(s).empty());
      }
    }
  }
}

TEST_F(DataTest, TheDateOptionIsReadThroughTheSettingsStoreWithAKey) {
  Ref<IUnknown> storeObject;
  ASSERT_EQ(doc_->GetSettingsStore(storeObject.Out()), S_OK);
  auto store = storeObject.As<IKymarSettingsStore>();
  ASSERT_TRUE(store);
  Ref<IZELObjectFactory> factory;
  ASSERT_EQ(host_.framework().GetService(ZEL_SERVICE_OBJECT_FACTORY, iid_of<IZELObjectFactory>::value,
                                         reinterpret_cast<void**>(factory.Out())),
            S_OK);
  Ref<IUnknown> key;
  ASSERT_EQ(factory->CreateKey(KYMAR_KEY_SHOW_DATES, 0, key.Out()), S_OK);
  LONG value = 7;
  // An option not yet set is no error: the store answers S_FALSE and writes 0 over the preset 7.
  EXPECT_EQ(store->GetInteger(key.get(), &value), S_FALSE);
  EXPECT_EQ(value, 0);
  doc_->SetShowDates(true);
  EXPECT_EQ(store->GetInteger(key.get(), &value), S_OK);
  EXPECT_EQ(value, 1);
  // The store and the document share one value. The setter's change was seen through the store
  // above, and this write through the store must be seen by ShowDates.
  EXPECT_EQ(store->SetInteger(key.get(), 0), S_OK);
  EXPECT_FALSE(doc_->ShowDates());
  // Items are objects kept under keys, per channel.
  Ref<IUnknown> chanKey;
  ASSERT_EQ(factory->CreateChannelKey(0x800C0084, 2, nullptr, reinterpret_cast<void**>(chanKey.Out())), S_OK);
  // The date key serves here merely as an object to store. Reading it back must give the same
  // pointer, and looking under the date key itself finds no item, so the two keys stay apart.
  EXPECT_EQ(store->SetItem(chanKey.get(), key.get()), S_OK);
  Ref<IUnknown> item;
  EXPECT_EQ(store->GetItem(chanKey.get(), item.Out()), S_OK);
  EXPECT_EQ(item.get(), key.get());
  EXPECT_EQ(store->GetItem(key.get(), item.Out()), S_FALSE);
  EXPECT_EQ(store->SetItem(storeObject.get(), key.get()), E_INVALIDARG);  // not a key
}

TEST_F(DataTest, TheSelectionHoldsARangeAndChannelsWithValueRanges) {
  auto sel = As<IKymarSelection>(Unk());
  VARIANT_BOOL has = VARIANT_TRUE;
  EXPECT_EQ(sel->HasSelection(&has), S_OK);
  EXPECT_EQ(has, VARIANT_FALSE);
  EXPECT_EQ(sel->SetSelection(0, {300, 1}, {100, 0}), S_OK);  // reversed: swapped
  KymarRecordPosition a{}, b{};
  EXPECT_EQ(sel->GetSelection(0, &a, &b), S_OK);
  EXPECT_EQ(a, (KymarRecordPosition{100, 0}));
  EXPECT_EQ(b, (KymarRecordPosition{300, 1}));
  EXPECT_EQ(sel->GetRange(&a, &b), S_OK);
  EXPECT_EQ(b, (KymarRecordPosition{300, 1}));
  EXPECT_EQ(sel->HasSelection(&has), S_OK);
  EXPECT_EQ(has, VARIANT_TRUE);
  // The end {501, 1} is one past the last valid position, so the whole range is refused.
  EXPECT_EQ(sel->SetSelection(0, {0, 0}, {501, 1}), E_INVALIDARG);
  EXPECT_EQ(sel->AddChannel(0, 0, {32000.0, -32000.0}), S_OK);
  EXPECT_EQ(sel->AddChannel(0, 0, {10.0, -10.0}), S_OK);  // replaces
  EXPECT_EQ(sel->AddChannel(0, 2, {1, 0}), E_INVALIDARG);
  // Adding channel 0 twice leaves one entry with the later range. The upper value comes first in a
  // range, hence 10 and not -10.
  ASSERT_EQ(doc_->selected_channels().size(), 1u);
  EXPECT_EQ(doc_->selected_channels()[0].second.first, 10.0);
  // Clearing also removes the selected channels. GetSelection still succeeds afterwards and gives
  // an empty range, with both ends equal.
  EXPECT_EQ(sel->Clear(), S_OK);
  EXPECT_TRUE(doc_->selected_channels().empty());
  EXPECT_EQ(sel->GetSelection(0, &a, &b), S_OK);
  EXPECT_EQ(a, b);
  // The recording document hands out this same selection (its slot 8).
  Ref<IKymarSelection> fromDoc;
  EXPECT_EQ(doc_->GetSelection(fromDoc.Out()), S_OK);
  EXPECT_EQ(fromDoc.get(), sel.get());
}

TEST_F(DataTest, TheViewPositionIsMadeByIdAndMovesToAPosition) {
  auto hostDoc = As<IZELHostDocument>(Unk());
  // The id is made by the running framework from a GUID and a sub-id, so it has to be asked for
  // and cannot be written as a constant.
  DWORD id = host_.framework().MakeId(ZEL_PROGRESS_SERVICE_GUID, KYMAR_VIEW_POSITION_SUBID);
  Ref<IUnknown> object;
  ASSERT_EQ(hostDoc->CreateHostObject(id, object.Out()), S_OK);
  auto view = object.As<IKymarViewPosition>();
  ASSERT_TRUE(view);
  // object still holds the view from the call above, so the null below shows that a failed
  // creation clears the result. The view lives on through its own reference.
  EXPECT_EQ(hostDoc->CreateHostObject(id + 1, object.Out()), E_INVALIDARG);
  EXPECT_FALSE(object);

  KymarDataPos s0 = 0, s1 = 0;
  ASSERT_EQ(data_->ToDataPosition({0, 0}, &s0), S_OK);
  ASSERT_EQ(data_->ToDataPosition({100, 0}, &s1), S_OK);
  doc_->SetViewRange(s0, s1, 2.0);
  KymarDataPos target = 0;
  ASSERT_EQ(data_->ToDataPosition({950, 0}, &target), S_OK);
  // The view covers 100 samples and is to start at 950 in record 0. Its end is absolute sample 950
  // + 100 = 1050, which is {50, 1}, so the length carries across the record boundary.
  EXPECT_EQ(view->ShowPosition(&target, 1), S_OK);
  KymarDataPos a = 0, b = 0;
  EXPECT_EQ(view->GetShownRange(&a, &b), S_OK);
  EXPECT_EQ(a, target);
  KymarRecordPosition endPos{};
  ASSERT_EQ(data_->ToRecordPosition(b, &endPos), S_OK);
  EXPECT_EQ(endPos, (KymarRecordPosition{50, 1}));  // the length of 100 samples is kept
  double compression = 0;
  EXPECT_EQ(view->GetCompression(&compression), S_OK);
  EXPECT_EQ(compression, 2.0);
  KymarDataPos bad = KymarMakeDataPos(5, 0);
  EXPECT_EQ(view->ShowPosition(&bad, 1), E_INVALIDARG);
  // The refused position has not moved the view.
  EXPECT_EQ(doc_->view_start(), target);
}

// A channel's finite extremes: exactly those of one look at each sample in order, keeping the
// first of equal candidates (0 and -0 are told apart bit for bit), and found again once the
// samples change.
TEST_F(DataTest, FiniteExtremesAreThoseOfAScanInOrderAndFollowAChange) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN(), kInf = std::numeric_limits<float>::infinity();
  // A plain scan gives the expected values. The extremes start as plus and minus infinity, so with
  // no finite sample a stays above b and the result is false. std::min and std::max return their
  // first argument on a tie, which keeps the earlier of two zeros.
  auto reference = [](const std::vector<float>& v, double* lo, double* hi) {
    double a = std::numeric_limits<double>::infinity(), b = -a;
    for (float x : v)
      if (std::isfinite(x)) a = std::min<double>(a, x), b = std::max<double>(b, x);
    *lo = a;
    *hi = b;
    return a <= b;
  };
  // The length of 8003 leaves three samples after the last full group of eight. The filling gives
  // -500 to 512, so the -600.5 at index 8001 is the smallest, and a scan that skipped the tail
  // would miss it.
  std::vector<float> long_(8 * 1000 + 3);
  for (size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<float>((i * 7919) % 1013) - 500.0f;
  long_[8 * 1000 + 1] = -600.5f;  // in the tail past the last eight
  long_[4097] = kInf;
  long_[13] = kNaN;
  // Zeros of both signs far enough in to be scanned many samples at a time, in different lanes.
  std::vector<float> zerosFirstMinus(40, 1.0f), zerosFirstPlus(40, -1.0f);
  zerosFirstMinus[5] = -0.0f;
  zerosFirstMinus[22] = 0.0f;
  zerosFirstPlus[9] = 0.0f;
  zerosFirstPlus[30] = -0.0f;
  // Long enough to be scanned in parts on several threads: extremes in the first and the last
  // part, gaps in others; and zeros of both signs in different parts.
  std::vector<float> shared(5 * 1000 * 1000 + 7);
  // The filling runs from 1 to 1013, so 2000.5 near the start and -3.25 near the end are the
  // extremes. The gaps alternate between minus infinity and NaN, and neither may count.
  for (size_t i = 0; i < shared.size(); ++i) shared[i] = static_cast<float>((i * 7919) % 1013) + 1.0f;
  shared[17] = 2000.5f;
  shared[shared.size() - 2] = -3.25f;
  for (size_t i = 1000; i < shared.size(); i += 999983) shared[i] = i % 2 ? kNaN : -kInf;
  // Among fives, both zeros tie for the smallest. When results of parts are joined, the minus zero
  // from the earlier position has to be kept, whichever part finishes first.
  std::vector<float> sharedZeros(shared.size(), 5.0f);
  sharedZeros[3 * 1000 * 1000] = -0.0f;
  sharedZeros[4 * 1000 * 1000 + 1] = 0.0f;
  struct Case {
    const char* what;
    std::vector<float> samples;
  } cases[] = {
      {"scanned in parts", shared},
      {"scanned in parts: minus zero first, both the smallest", sharedZeros},
      {"long: minus zero before zero, both the smallest", zerosFirstMinus},
      {"long: zero before minus zero, both the largest", zerosFirstPlus},
      {"one sample", {3.5f}},
      {"no finite sample", {kNaN, kInf, -kInf, kNaN}},
      {"infinities around", {-kInf, 2.0f, kInf, -1.0f, kNaN}},
      {"zero first, minus zero later in an earlier lane", {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -0.0f, 1.0f}},
      {"minus zero first", {-0.0f, 2.0f, 0.0f, 5.0f}},
      {"the largest zero of negative samples", {-3.0f, -1.0f, -0.0f, -2.0f, 0.0f, -5.0f, -1.0f, -1.0f, 0.0f}},
      {"only zeros", {0.0f, -0.0f, 0.0f}},
      {"long, with its extremes in the tail", long_},
  };
  for (const Case& c : cases) {
    // The same channel is refilled on each turn, so an answer kept from the previous case would be
    // wrong for this one.
    doc_->SetSamples(0, 1, c.samples);
    double lo = 0, hi = 0, wantLo = 0, wantHi = 0;
    const bool want = reference(c.samples, &wantLo, &wantHi);
    ASSERT_EQ(doc_->RecordAt(0)->FiniteExtremes(1, &lo, &hi), want) << c.what;
    if (!want) continue;
    // The bytes are compared because 0.0 == -0.0 holds, and an ordinary comparison would accept
    // the wrong zero.
    EXPECT_EQ(std::memcmp(&lo, &wantLo, sizeof lo), 0) << c.what << ": " << lo << " against " << wantLo;
    EXPECT_EQ(std::memcmp(&hi, &wantHi, sizeof hi), 0) << c.what << ": " << hi << " against " << wantHi;
    // Asked again without a change: the same answer.
    double lo2 = 0, hi2 = 0;
    ASSERT_TRUE(doc_->RecordAt(0)->FiniteExtremes(1, &lo2, &hi2));
    EXPECT_EQ(lo2, lo);
    EXPECT_EQ(hi2, hi);
  }
}

TEST_F(DataTest, RecordObjectsGiveLengthsAndChannelExtremes) {
  Ref<IUnknown> object;
  ASSERT_EQ(doc_->GetRecordObject(1, object.Out()), S_OK);
  auto rec = object.As<IKymarRecordObject>();
  ASSERT_TRUE(rec);
  KymarValueRange range{1.7976931348623157e308, -1.7976931348623157e308};
  EXPECT_EQ(rec->GetChannelExtremes(0, 0, 0, &range), S_OK);
  // In a value range the largest value comes first and the smallest second: channel 0 runs from
  // 1000 to 1499 in record 1.
  EXPECT_EQ(range.first, 1499.0);
  EXPECT_EQ(range.second, 1000.0);
  // In raw steps, the channel's scaling gives the values back.
  KymarValueRange raw{1.7976931348623157e308, -1.7976931348623157e308};
  // Raw steps are not limited to the scaling's ends. With the channel's range of 0 to 300, the
  // value 1499 is 1499 / 0.0046875 - 32000, about 287787 steps, far beyond 32000.
  EXPECT_EQ(rec->GetChannelExtremes(0, 0, KYMAR_EXTREMES_RAW, &raw), S_OK);
  KymarScaling scaling{};
  ASSERT_EQ(data_->GetChannelScaling(KYMAR_KIND_SCALING, 1, 0, &scaling), S_OK);
  EXPECT_NE(raw.first, range.first);
  EXPECT_NEAR((raw.first + scaling.offset) * scaling.factor, 1499.0, 1e-9);
  EXPECT_NEAR((raw.second + scaling.offset) * scaling.factor, 1000.0, 1e-9);
  LONG len = 0;
  EXPECT_EQ(rec->GetLength(&len), S_OK);
  EXPECT_EQ(len, 500);
  // A record that does not exist is answered with S_FALSE here, not with E_INVALIDARG as in the
  // position calls.
  EXPECT_EQ(doc_->GetRecordObject(2, object.Out()), S_FALSE);
  doc_->RemoveRecords(1, 1);
  // The object may outlive its record. It then fails with E_UNEXPECTED and does not speak for
  // another record.
  EXPECT_EQ(rec->GetLength(&len), E_UNEXPECTED);
}

TEST_F(DataTest, AnImportedRecordingBecomesADocumentWithoutCopyingItsSamples) {
  quellmar::import::Recording rec;
  quellmar::import::Record r;
  r.sample_interval_s = 0.004;
  r.start_time_s = 2.0;
  r.channels.push_back({L"ABP", L"mmHg", Ramp(100, 80)});
  r.channels.push_back({L"ECG", L"mV", Ramp(100, 0, 0.01f)});
  // The address is noted before the recording is moved. Moving a vector hands over its buffer, so
  // finding the same address in the document proves that the samples were not copied on the way.
  const float* abp = r.channels[0].samples.data();
  rec.records.push_back(std::move(r));
  quellmar::import::Record r2;
  r2.sample_interval_s = 0.004;
  r2.start_time_s = 10.0;
  r2.channels.push_back({L"ABP", L"mmHg", Ramp(50, 90)});
  r2.channels.push_back({L"ECG", L"mV", Ramp(50, 0)});
  // PAP exists only in the second record. The document still gets it as a third channel, with no
  // samples in record 0.
  r2.channels.push_back({L"PAP", L"mmHg", Ramp(50, 20)});
  rec.records.push_back(std::move(r2));
  rec.comments.push_back(L"age: 63");
  auto doc = quellmar::DocumentFromImport(fw(), L"imported", std::move(rec));
  EXPECT_EQ(doc->record_count(), 2);
  ASSERT_EQ(doc->channel_count(), 3);
  EXPECT_EQ(doc->channel(2).title, L"PAP");
  EXPECT_EQ(doc->channel(0).unit, L"mmHg");
  EXPECT_EQ(doc->Samples(0, 0).data(), abp);  // moved, not copied
  EXPECT_EQ(doc->Samples(0, 2).size(), 0u);
  EXPECT_EQ(doc->Samples(1, 2)[0], 20.0f);
  ASSERT_EQ(doc->notes().size(), 1u);
  double interval = 0;
  EXPECT_EQ(doc->GetRecordValue(KYMAR_KIND_CHANNEL_VALUES, 1, &interval), S_OK);
  EXPECT_EQ(interval, 0.004);
  KymarDataPos dp = 0;
  ASSERT_EQ(doc->ToDataPosition({0, 1}, &dp), S_OK);
  IORVString* text = nullptr;
  ASSERT_EQ(doc->FormatPosition(dp, KYMAR_FORMAT_TIME, &text), S_OK);
  // No start clock was set, so the text shows only the imported record's start time of 10 s.
  EXPECT_EQ(quellmar::TakeString(text), L"0:00:10.000");
  doc->Close();
}

TEST_F(DataTest, BadRecordsAreRefusedByTheBuilder) {
  quellmar::RecordSpec r;
  r.sample_interval_s = 0;
  EXPECT_THROW(doc_->AppendRecord(r), std::invalid_argument);
  r.sample_interval_s = NAN;
  EXPECT_THROW(doc_->AppendRecord(r), std::invalid_argument);
  // The interval is made valid again so that the index is the only thing wrong in the next call: 3
  // lies beyond the two records.
  r.sample_interval_s = 0.001;
  EXPECT_THROW(doc_->InsertRecord(3, r), std::invalid_argument);
  // One record from index 1 could be removed, but two would reach past the end. The call removes
  // nothing, and the count below is still 2.
  EXPECT_THROW(doc_->RemoveRecords(1, 2), std::invalid_argument);
  EXPECT_EQ(doc_->record_count(), 2);
}

}  // namespace
