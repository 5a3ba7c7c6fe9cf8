// Reads the channel-calculation settings line from arbitrary text (each byte one character) and
// checks what a reader may rely on: the answer is S_OK or E_FAIL, a refusal names its reason,
// the host's text accessor gives the same answer and fields, and whatever was read writes back
// as a line that reads again, without a refusal, into the same fields and the same line.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/chancalc/chancalc.h"
#include "foundation/orvstring.h"
#include "tests/support/text_accessor.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool SameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameFields(const Pressora::ChanCalcSettings& a, const Pressora::ChanCalcSettings& b) {
  return a.measurementType == b.measurementType && a.autoScale == b.autoScale &&
         SameNumber(a.outputMinimum, b.outputMinimum) && SameNumber(a.outputMaximum, b.outputMaximum) &&
         a.decimalPlaces == b.decimalPlaces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each byte one character; a NUL ends the text, as it ends the host's string.
  std::wstring text;
  for (size_t i = 0; i < size && data[i] != 0; ++i) text.push_back(static_cast<wchar_t>(data[i]));

  Pressora::ChanCalcSettings s;
  std::wstring reason;
  const HRESULT hr = s.FromText(text.c_str(), &reason);
  Check(hr == S_OK || hr == E_FAIL);
  Check((hr == S_OK) == reason.empty());

  testsupport::TextAccessor source(text);
  Pressora::ChanCalcSettings loaded;
  loaded.measurementType = 12345;
  Check(loaded.Load(&source) == hr);
  Check(SameFields(loaded, s));

  const ORV::String line = s.ToText();
  Pressora::ChanCalcSettings again;
  std::wstring none;
  Check(again.FromText(line.c_str(), &none) == S_OK);
  Check(none.empty());
  Check(SameFields(again, s));
  Check(std::wcscmp(again.ToText().c_str(), line.c_str()) == 0);
  return 0;
}
