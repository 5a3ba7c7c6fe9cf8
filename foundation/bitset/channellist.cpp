// The text form of channel sets: "1,3-5" with the user's list separator, or the all-channels
// word. The grammar is written with the classic Spirit parser over wide characters.

// The classic parser's match results hold optional values that gcc cannot prove set.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <boost/spirit/include/classic_assign_actor.hpp>
#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_directives.hpp>

#include <algorithm>
#include <cwchar>
#include <string>

#include "foundation/bitset/bitset.h"
#include "foundation/locale/localeinfo.h"
#include "foundation/resstring.h"

namespace ORV {

namespace {

constexpr UINT kAllChannelsStringId = 22033;

// Lower case for the all-channels comparison: ASCII and the Latin-1 letters, the repertoire
// of the host's words.
WCHAR LowerCase(WCHAR c) noexcept {
  const uint32_t u = static_cast<uint32_t>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) return static_cast<WCHAR>(u + 0x20);
  return c;
}

std::wstring Lowered(const WCHAR* text) {
  std::wstring s = text ? text : L"";
  std::transform(s.begin(), s.end(), s.begin(), LowerCase);
  return s;
}

// The host's all-channels word, loaded once per process and kept for good.
const String& HostAllChannelsWord() {
  static const String* word = new String(LoadResString(nullptr, kAllChannelsStringId, true));
  return *word;
}

}  // namespace

// Builds a set from the grammar's actions. Numbers are at most Bitset::kMaxListNumber, so the
// set stays below kMaxListNumber / 32 + 1 words; it grows by half again at least, so a long
// list of rising numbers copies it only a few times.
class BitsetParser {
 public:
  explicit BitsetParser(Bitset& set) : set_(set) {}

  static uint32_t BitOf(uint32_t number) noexcept { return number == 0 ? 1 : number - 1; }

  void AddBit(uint32_t bit) {
    BitsetRep* rep = set_.rep_;
    const uint32_t word = bit / 32;
    if (word >= rep->WordCount()) {
      if (rep->Fill() != 0) return;
      set_.GrowTo(std::max(word + 1, rep->WordCount() + rep->WordCount() / 2));
      rep = set_.rep_;
    }
    rep->Words()[word] |= 1u << (bit % 32);
  }

  void AddRange(uint32_t firstNumber, uint32_t secondNumber) {
    const uint32_t first = BitOf(firstNumber);
    const uint32_t second = BitOf(secondNumber);
    AddBit(first);
    AddBit(second);
    // Bits beyond the stored words are already members when the fill is set.
    if (first + 1 < second) set_.SetRangeInStoredWords(first + 1, second - 1);
  }

 private:
  Bitset& set_;
};

namespace {

struct NumberAction {
  BitsetParser* parser;
  void operator()(unsigned number) const { parser->AddBit(BitsetParser::BitOf(number)); }
};

struct RangeAction {
  BitsetParser* parser;
  const unsigned* first;
  const unsigned* second;
  void operator()(const wchar_t*, const wchar_t*) const { parser->AddRange(*first, *second); }
};

void ParseList(Bitset& set, const WCHAR* text, const WCHAR* separator) {
  namespace sc = boost::spirit::classic;
  BitsetParser parser(set);
  unsigned first = 0;
  unsigned second = 0;
  const auto number = sc::max_limit_d(static_cast<unsigned>(Bitset::kMaxListNumber))[sc::uint_p];
  const auto range =
      (number[sc::assign_a(first)] >> sc::ch_p(L'-') >> number[sc::assign_a(second)])[RangeAction{&parser, &first, &second}];
  const auto item = range | number[NumberAction{&parser}];
  const auto list = item % sc::str_p(separator);
  const WCHAR* end = text + std::wcslen(text);
  sc::parse(text, end, list);
}

}  // namespace

Bitset Bitset::Parse(const WCHAR* text, const String& allWords) {
  return ParseWithSeparator(text, allWords, LocaleInfo::Instance().listSeparator);
}

Bitset Bitset::ParseWithSeparator(const WCHAR* text, const String& allWords, const WCHAR* separator) {
  Bitset set;
  if (text == nullptr) return set;
  const std::wstring word = Lowered(allWords.IsEmpty() ? HostAllChannelsWord().c_str() : allWords.c_str());
  if (!word.empty() && Lowered(text).find(word) != std::wstring::npos) {
    std::fill_n(set.rep_->Words(), set.rep_->WordCount(), 0xFFFFFFFFu);
    set.rep_->SetFill(0xFFFFFFFFu);
    return set;
  }
  ParseList(set, text, separator ? separator : L"");
  return set;
}

}  // namespace ORV
