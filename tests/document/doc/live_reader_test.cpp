// Readers of the record being sampled (the host's recording stand-in): at the samples' end they
// answer that more may follow until the record ends, so that the module's online analysis does
// not take the live edge for the record's end.
#include <gtest/gtest.h>

#include <vector>

#include "doc_fixture.h"

namespace {

using doctest::Ref;

class LiveReaderTest : public doctest::WithDocHost {};

TEST_F(LiveReaderTest, HasMoreAtTheLiveEdgeUntilTheRecordEnds) {
  auto rec = MakeRecording(1, {});
  const LONG record = rec->BeginOnlineRecord(0.001, {0});
  const float first[] = {1, 2, 3};
  const float* data[] = {first};
  rec->AppendOnline(data, 3);

  KymarDataPos at = 0;
  ASSERT_EQ(rec->ToDataPosition(KymarRecordPosition{0, record}, &at), S_OK);
  Ref<IEnumFloatEx> reader;
  ASSERT_EQ(rec->CreateReader(KYMAR_KIND_CHANNEL_VALUES, at, KymarLimits{-1, 0xFFFF}, 0, 0, reader.Out()), S_OK);
  Ref<IUnknown> source;
  ASSERT_EQ(rec->CreateDataSource(KYMAR_KIND_CHANNEL_VALUES, 0, KymarRecordPosition{0, record}, 10, 0, source.Out()),
            S_OK);
  auto limited = quellmar::QueryAs<IEnumFloatEx>(source.get());
  ASSERT_TRUE(limited);

  float out[8] = {};
  ULONG count = 0;
  for (IEnumFloatEx* r : {reader.get(), limited.get()}) {
    r->Next(8, out, &count);  // fewer than asked: S_FALSE
    EXPECT_EQ(count, 3u);
    VARIANT_BOOL more = VARIANT_FALSE;
    r->HasMore(&more);
    EXPECT_EQ(more, VARIANT_TRUE) << "the record is still being sampled";
  }
  // The samples that follow reach the readers made before.
  const float second[] = {4, 5};
  const float* data2[] = {second};
  rec->AppendOnline(data2, 2);
  reader->Next(8, out, &count);
  EXPECT_EQ(count, 2u);

  rec->EndOnlineRecord();
  VARIANT_BOOL more = VARIANT_TRUE;
  reader->HasMore(&more);
  EXPECT_EQ(more, VARIANT_FALSE) << "the record ended";
  // A copy made while live follows the same record.
  Ref<IEnumFloatEx> copy;
  ASSERT_EQ(limited->Clone(copy.Out()), S_OK);
  limited->Next(8, out, &count);
  EXPECT_EQ(count, 2u);
  more = VARIANT_TRUE;
  limited->HasMore(&more);
  EXPECT_EQ(more, VARIANT_FALSE);
  more = VARIANT_TRUE;
  copy->HasMore(&more);
  EXPECT_EQ(more, VARIANT_TRUE) << "the copy has not read the samples yet";
}

}  // namespace
