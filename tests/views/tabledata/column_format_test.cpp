// The column-format map and its record: the round trip, the record's bytes, the clamping of
// stored significant figures and the rejection of damaged records.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "views/tabledata/column_format.h"

namespace {

using Pressora::ColumnFormat;
using Pressora::ColumnFormatMap;

// Four bytes per value, lowest first, whatever the host's byte order: 20 becomes 14 00 00 00. The
// unsigned copy gives negative values their two's complement bytes, so -1 becomes four FF bytes.
std::string Ints(const std::vector<int32_t>& values) {
  std::string bytes;
  for (int32_t v : values) {
    const auto u = static_cast<uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((u >> shift) & 0xFF));
  }
  return bytes;
}

std::string Written(const ColumnFormatMap& map) {
  std::stringbuf buf;
  ORV::BinOStream out(&buf);
  map.Write(out);
  EXPECT_EQ(out.status, ORV::BinStream::kStatusGood);
  return buf.str();
}

// Reads `bytes` into `map`; also reports how many bytes the reader consumed.
bool ReadInto(ColumnFormatMap& map, const std::string& bytes, size_t* consumed = nullptr) {
  std::stringbuf buf(bytes);
  ORV::BinIStream in(&buf);
  const bool ok = map.Read(in);
  // Moving by 0 from the current position only asks where the next read would start, which is the
  // number of bytes taken so far.
  if (consumed) *consumed = static_cast<size_t>(buf.pubseekoff(0, std::ios::cur, std::ios::in));
  return ok;
}

// Each row is the map's key, the figures and the format kind, in the order of Entries(), so that a
// whole map can be compared and printed at once.
std::vector<std::vector<int32_t>> Dump(const ColumnFormatMap& map) {
  std::vector<std::vector<int32_t>> rows;
  for (const auto& [kind, f] : map.Entries()) rows.push_back({kind, f.sigFigs, f.formatKind});
  return rows;
}

TEST(ColumnFormatMap, ANewKindGetsSixFiguresAndItsOwnKind) {
  ColumnFormatMap map;
  EXPECT_EQ(map.Find(4), nullptr);
  ColumnFormat& f = map.FindOrInsert(4);
  EXPECT_EQ(f.sigFigs, 6);
  EXPECT_EQ(f.formatKind, 4);
  // The change goes through the returned reference and must reach the stored entry, which the next
  // lookup shows.
  f.sigFigs = 3;
  EXPECT_EQ(map.FindOrInsert(4).sigFigs, 3);  // found, not made again
  EXPECT_EQ(map.Entries().size(), 1u);
}

TEST(ColumnFormatMap, TheRecordIsSixteenBytesPerEntryInKindOrderThenTwoTerminators) {
  ColumnFormatMap map;
  EXPECT_EQ(Written(map), Ints({20, 20}));
  map.FindOrInsert(18);
  map.FindOrInsert(1).sigFigs = 3;
  map.FindOrInsert(0);
  // An entry is four integers: the kind, a 1, the figures and the format kind. The kinds went in
  // as 18, 1, 0 and come out ascending. Three entries and the two terminators make 56 bytes.
  EXPECT_EQ(Written(map), Ints({0, 1, 6, 0, 1, 1, 3, 1, 18, 1, 6, 18, 20, 20}));
}

TEST(ColumnFormatMap, KindsTheRecordCannotHoldAreLeftOutSoThatItStaysReadable) {
  ColumnFormatMap map;
  map.FindOrInsert(-3);
  map.FindOrInsert(2).sigFigs = 5;
  // A 20 in the place of a kind ends the entries, so writing this one would cut the record short
  // for the reader.
  map.FindOrInsert(20);  // would read as the terminator
  map.FindOrInsert(25);
  const std::string record = Written(map);
  EXPECT_EQ(record, Ints({2, 1, 5, 2, 20, 20}));
  ColumnFormatMap back;
  ASSERT_TRUE(ReadInto(back, record));
  EXPECT_EQ(Dump(back), (std::vector<std::vector<int32_t>>{{2, 5, 2}}));
}

TEST(ColumnFormatMap, ARecordReadsBackIntoTheSameMapAndStopsAtItsEnd) {
  ColumnFormatMap map;
  map.FindOrInsert(0).sigFigs = 10;
  map.FindOrInsert(9).sigFigs = 1;
  map.FindOrInsert(16);
  const std::string record = Written(map);
  ColumnFormatMap back;
  size_t consumed = 0;
  // Two more integers follow the record. Read must leave them for whoever reads next, so it may
  // consume only the record's own 56 of the 64 bytes.
  ASSERT_TRUE(ReadInto(back, record + Ints({2, 1337}), &consumed));  // the column order follows
  EXPECT_EQ(consumed, record.size());
  EXPECT_EQ(Dump(back), Dump(map));
  EXPECT_EQ(Written(back), record);
}

TEST(ColumnFormatMap, ReadingReplacesTheKindsReadAndKeepsTheOthers) {
  ColumnFormatMap map;
  map.FindOrInsert(2).sigFigs = 4;
  map.FindOrInsert(5).sigFigs = 7;
  // Kind 5 is in both, and the record's 2 replaces the 7. Kind 2 is only in the map and keeps its
  // 4, so reading merges and does not clear first.
  ASSERT_TRUE(ReadInto(map, Ints({5, 1, 2, 5, 20, 20})));
  EXPECT_EQ(Dump(map), (std::vector<std::vector<int32_t>>{{2, 4, 2}, {5, 2, 5}}));
}

TEST(ColumnFormatMap, StoredSignificantFiguresAreClampedToTheDialogsRange) {
  // The lowest 32-bit value is written as a difference because 2147483648 does not fit an int
  // before the minus applies.
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {-2147483647 - 1, 1}, {-5, 1}, {0, 1}, {1, 1}, {6, 6}, {10, 10}, {11, 10}, {2147483647, 10}};
  for (auto [stored, expected] : cases) {
    ColumnFormatMap map;
    ASSERT_TRUE(ReadInto(map, Ints({3, 1, stored, 3, 20, 20}))) << stored;
    EXPECT_EQ(map.FindOrInsert(3).sigFigs, expected) << stored;
  }
}

TEST(ColumnFormatMap, ADamagedRecordIsRejectedAndChangesNothing) {
  const std::string whole = Ints({1, 1, 3, 1, 4, 1, 5, 4, 20, 20});
  std::vector<std::pair<std::string, std::string>> cases;
  // The record has 40 bytes, and steps of 3 give 14 prefixes from 0 to 39. Some end inside an
  // integer; others, such as 12, 24 and 36, end between two. At 36 only the second terminator is
  // missing.
  for (size_t cut = 0; cut < whole.size(); cut += 3) cases.push_back({"cut at " + std::to_string(cut), whole.substr(0, cut)});
  cases.push_back({"second terminator wrong", Ints({1, 1, 3, 1, 20, 21})});
  cases.push_back({"second terminator missing", Ints({1, 1, 3, 1, 20})});
  cases.push_back({"kind below 0", Ints({-1, 1, 3, -1, 20, 20})});
  cases.push_back({"kind 19", Ints({19, 1, 3, 19, 20, 20})});
  cases.push_back({"kind 21", Ints({1, 1, 3, 1, 21, 1, 3, 21, 20, 20})});
  cases.push_back({"empty stream", std::string()});
  for (const auto& [name, bytes] : cases) {
    ColumnFormatMap map;
    // Most of the records hold kind 1 with 3 figures. The 9 shows whether anything was applied
    // before the damage was found: a reader that stored entries as it went would leave 3 here.
    map.FindOrInsert(1).sigFigs = 9;
    EXPECT_FALSE(ReadInto(map, bytes)) << name;
    EXPECT_EQ(Dump(map), (std::vector<std::vector<int32_t>>{{1, 9, 1}})) << name;
  }
}

TEST(ColumnFormatMap, AWriteIntoAFailedStreamWritesNothingMore) {
  ColumnFormatMap map;
  map.FindOrInsert(1);
  std::stringbuf buf;
  ORV::BinOStream out(&buf);
  // The buffer itself would still accept bytes, so its staying empty shows that the stream's
  // status is what stops the write.
  out.status = ORV::BinStream::kStatusFailed;
  map.Write(out);
  EXPECT_TRUE(buf.str().empty());
}

}  // namespace
