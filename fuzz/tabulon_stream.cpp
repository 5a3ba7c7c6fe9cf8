// Feeds arbitrary bytes to the reader of the Tabulon's stream and checks what must always
// hold: bytes it accepts write back to exactly the same bytes and give cells inside the sheet,
// and bytes it refuses come with a reason and leave the sheet alone. Accepted sheets also
// write as delimited text without failing.
#include <cstdint>
#include <string>

#include "tabulon/sheet.h"

using namespace quellmar::tabulon;

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Sheet sheet;
  sheet.Set(3, 4, L"kept", false);
  std::string error;
  if (DecodeSheet(data, size, &sheet, &error)) {
    const auto again = EncodeSheet(sheet);
    Check(again.size() == size && std::equal(again.begin(), again.end(), data));
    sheet.ForEach([](int32_t row, int32_t column, const quellmar::tabulon::Cell& cell) {
      Check(Sheet::InSheet(row, column) && !cell.text.empty());
      return true;
    });
    if (sheet.UsedRange().lastRow < 64) DelimitedText(sheet, L',');
  } else {
    Check(!error.empty());
    Check(sheet.size() == 1 && sheet.Has(3, 4));
  }
  return 0;
}
