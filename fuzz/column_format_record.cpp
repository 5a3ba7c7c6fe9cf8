// Reads the table's column-format record from arbitrary bytes and checks what the document's
// loader relies on: a record is taken whole or not at all (a rejected one leaves the formats as
// they were); a record taken holds only kinds 0 to 18 with significant figures 1 to 10, ends
// on a 16-byte boundary plus the two terminators, and writes back as a record that reads again
// into the same formats and the same bytes.
#include <cstdint>
#include <sstream>
#include <string>

#include "views/tabledata/column_format.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Bytes(const Pressora::ColumnFormatMap& map) {
  std::stringbuf buf;
  ORV::BinOStream out(&buf);
  map.Write(out);
  Check(out.status == ORV::BinStream::kStatusGood);
  return buf.str();
}

bool Read(Pressora::ColumnFormatMap& map, const std::string& bytes, size_t* consumed) {
  std::stringbuf buf(bytes);
  ORV::BinIStream in(&buf);
  const bool ok = map.Read(in);
  *consumed = static_cast<size_t>(buf.pubseekoff(0, std::ios::cur, std::ios::in));
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  Pressora::ColumnFormatMap map;
  map.FindOrInsert(7).sigFigs = 4;  // a format the user set before the load
  const std::string before = Bytes(map);
  size_t consumed = 0;
  if (!Read(map, input, &consumed)) {
    Check(Bytes(map) == before);
    return 0;
  }
  Check(consumed <= size && consumed >= 8 && consumed % 16 == 8);
  Check(map.Entries().size() <= 19);
  for (const auto& [kind, format] : map.Entries()) {
    Check(kind >= 0 && kind <= 18);
    Check(format.sigFigs >= Pressora::ColumnFormatMap::kMinSigFigs &&
          format.sigFigs <= Pressora::ColumnFormatMap::kMaxSigFigs);
  }
  const std::string written = Bytes(map);
  Pressora::ColumnFormatMap again;
  size_t again_consumed = 0;
  Check(Read(again, written, &again_consumed));
  Check(again_consumed == written.size());
  Check(Bytes(again) == written);
  return 0;
}
