// Parses arbitrary channel-list texts and compares the set with a plain reading of the same
// grammar; checks that numbers above the maximum stop the parse and that the set stays within
// the bound they imply (no text can make it large).
//
// Input: byte 0 picks the list separator; every further byte becomes one character: mostly
// digits, "-", separators and the letters of the all-channels word, so that the grammar's
// paths are reached, and other characters now and then.
#include <cstdint>
#include <vector>
#include <string>

#include "foundation/bitset/bitset.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

constexpr uint32_t kMax = ORV::Bitset::kMaxListNumber;

// The grammar read directly: number := digits with a value of at most kMax (a longer run of
// digits, or a larger value, is no number); item := number "-" number | number;
// list := item (separator item)*.
struct Reference {
  const std::wstring& text;
  const std::wstring& sep;
  std::vector<uint32_t> words = std::vector<uint32_t>(kMax / 32 + 1, 0);

  void Add(uint32_t bit) { words[bit / 32] |= 1u << (bit % 32); }

  bool Number(size_t& pos, uint32_t& value) const {
    size_t p = pos;
    uint64_t v = 0;
    while (p < text.size() && text[p] >= L'0' && text[p] <= L'9') {
      if (v <= kMax) v = v * 10 + static_cast<uint64_t>(text[p] - L'0');
      ++p;
    }
    if (p == pos || v > kMax) return false;
    value = static_cast<uint32_t>(v);
    pos = p;
    return true;
  }
  static uint32_t Bit(uint32_t n) { return n == 0 ? 1 : n - 1; }
  bool Item(size_t& pos) {
    size_t p = pos;
    uint32_t a = 0, b = 0;
    if (!Number(p, a)) return false;
    size_t q = p;
    if (q < text.size() && text[q] == L'-' && (++q, Number(q, b))) {
      const uint32_t first = Bit(a), second = Bit(b);
      Add(first);
      Add(second);
      for (uint32_t i = first + 1; i < second; ++i) Add(i);
      pos = q;
      return true;
    }
    Add(Bit(a));
    pos = p;
    return true;
  }
  void List() {
    size_t pos = 0;
    if (!Item(pos)) return;
    for (;;) {
      if (text.compare(pos, sep.size(), sep) != 0) return;
      size_t p = pos + sep.size();
      if (!Item(p)) return;
      pos = p;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1024) return 0;
  static const wchar_t* const kSeparators[] = {L",", L";", L", ", L"-", L""};
  const std::wstring sep = kSeparators[data[0] % 5];
  static const wchar_t kAlphabet[] = L"0123456789012345----,,;; alLA";
  std::wstring text;
  for (size_t i = 1; i < size; ++i) {
    const uint8_t b = data[i];
    if (b < 0xF0)
      text.push_back(kAlphabet[b % (sizeof(kAlphabet) / sizeof(wchar_t) - 1)]);
    else
      text.push_back(static_cast<wchar_t>(b == 0xFF ? 0x00C4 : 0x6500 + b));
  }
  const ORV::Bitset b = ORV::Bitset::ParseWithSeparator(text.c_str(), ORV::String(L"ALL"), sep.c_str());

  std::wstring lower = text;
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  if (lower.find(L"all") != std::wstring::npos) {
    Check(b.Fill() == 0xFFFFFFFFu);
    Check(b.HighestBit() == -1 && b.LowestBit() == 0);
    return 0;
  }
  Check(b.Fill() == 0);
  Check(b.HighestBit() <= static_cast<int32_t>(kMax));
  Check(b.WordCount() <= (kMax / 32 + 1) * 3 / 2 + 1);

  Reference ref{text, sep};
  ref.List();
  for (uint32_t w = 0; w < ref.words.size() || w < b.WordCount(); ++w)
    Check(b.Word(w) == (w < ref.words.size() ? ref.words[w] : 0u));
  return 0;
}
