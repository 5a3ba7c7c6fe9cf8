// Channel streams over the document's own readers read the record's samples in place: the
// same values, positions and HasMore answers as any other source, also while the record is
// still being sampled (its samples move as they grow), and PeakCyc over such a record gives
// the events it gives over the finished one.
#include <gtest/gtest.h>

#include <vector>

#include "engine/value_stream.h"
#include "fixture.h"

namespace {

using namespace enginetest;

class InPlaceTest : public EngineTest {
 protected:
  // A stream over a record's channel the way the evaluator makes one, and its buffer.
  Ref<IEnumFloatEx> Over(LONG record, LONG channel, std::shared_ptr<quellmar::engine::SourceBuffer>* buffer) {
    auto data = quellmar::QueryAs<IKymarRecordData>(doc());
    Ref<IUnknown> object;
    EXPECT_EQ(data->GetChannelData(KYMAR_CHANNEL_DATA, record, channel, object.Out()), S_OK);
    *buffer = quellmar::engine::SourceBuffer::Over(object.As<IEnumFloatEx>());
    return Ref<IEnumFloatEx>::Adopt(new quellmar::engine::ValueStream(*buffer, (*buffer)->base()));
  }
  static bool More(IEnumFloatEx* s) {
    VARIANT_BOOL more = VARIANT_FALSE;
    EXPECT_EQ(s->HasMore(&more), S_OK);
    return more != VARIANT_FALSE;
  }
};

TEST_F(InPlaceTest, AStreamOverARecordBeingSampledReadsWhatHasComeAndWaitsAtItsEdge) {
  const LONG r = doc_->BeginOnlineRecord(0.001, {0});
  std::shared_ptr<quellmar::engine::SourceBuffer> buffer;
  auto s = Over(r, 0, &buffer);
  EXPECT_TRUE(buffer->in_place());
  EXPECT_TRUE(More(s.get())) << "nothing yet, but more to come";
  std::vector<float> all, expected;
  float buf[300];
  // Chunks that make the samples move as they grow; reads of other sizes in between.
  for (LONG k = 0; k < 40; ++k) {
    std::vector<float> chunk(997);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<float>(expected.size() + i);
    const float* data[] = {chunk.data()};
    doc_->AppendOnline(data, static_cast<int32_t>(chunk.size()));
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    for (;;) {
      ULONG n = 0;
      const HRESULT hr = s->Next(300, buf, &n);
      all.insert(all.end(), buf, buf + n);
      if (hr != S_OK) break;
    }
    ASSERT_EQ(all, expected);
    EXPECT_TRUE(More(s.get())) << "at the edge of a record that is still sampled";
    LONG skipped = 0;
    EXPECT_EQ(s->Skip(1, &skipped), S_FALSE);
    EXPECT_EQ(skipped, 0);
  }
  // Back over what has come, then to the end of the finished record.
  LONG skipped = 0;
  EXPECT_EQ(s->Skip(-5000, &skipped), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Next(3, buf, &n), S_OK);
  EXPECT_EQ(buf[0], expected[expected.size() - 5000]);
  doc_->EndOnlineRecord();
  EXPECT_EQ(s->Skip(4997, &skipped), S_OK);
  EXPECT_FALSE(More(s.get())) << "the record has ended";
}

TEST_F(InPlaceTest, PeakCycOverARecordBeingSampledFindsTheEventsOfTheFinishedRecord) {
  auto events = [&](LONG record, const std::vector<float>* grow) {
    auto e = NewEvaluator();
    EXPECT_EQ(Prepare(e.get(), L"PeakCyc(Ch1, 0.5)"), S_OK);
    EXPECT_EQ(Begin(e.get(), record), S_OK);
    e->Restart(0);
    auto ev = quellmar::QueryAs<IEnumEventEx>(e.get());
    std::vector<LONG> positions;
    CalcEvent buf[8];
    size_t given = 0;
    for (;;) {
      if (grow && given < grow->size()) {
        const int32_t count = static_cast<int32_t>(std::min<size_t>(700, grow->size() - given));
        const float* data[] = {grow->data() + given};
        doc_->AppendOnline(data, count);
        given += static_cast<size_t>(count);
        if (given == grow->size()) doc_->EndOnlineRecord();
      }
      for (;;) {
        ULONG n = 0;
        LONG reached = 0;
        const HRESULT hr = ev->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached);
        for (ULONG i = 0; i < n; ++i) positions.push_back(buf[i].position);
        if (hr == S_FALSE) {
          EXPECT_TRUE(!grow || given == grow->size()) << "the stream ended while the record grew";
          e->EndRecord();
          return positions;
        }
        if (n == 0) break;
      }
    }
  };
  const std::vector<LONG> expected = events(0, nullptr);
  ASSERT_GE(expected.size(), 40u);
  std::vector<float> sine(26123);
  for (LONG i = 0; i < 26123; ++i) sine[static_cast<size_t>(i)] = Sine(i);
  const LONG r = doc_->BeginOnlineRecord(0.001, {0});
  EXPECT_EQ(events(r, &sine), expected);
}

}  // namespace
