// Bit sets, their COM representation and the channel-list grammar.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "foundation/bitset/bitset.h"
#include "foundation/locale/localeinfo.h"
#include "pl/regional.h"
#include "support/own_process.h"

namespace {

using ORV::Bitset;

// Probes each index below limit through Test. The default limit, 131072, is twice the highest
// channel number the lists accept (65536), so a stray bit above that range shows up too. Meant for
// sets whose fill is 0: with a fill of all ones, every index past the stored words would be
// reported up to the limit.
std::set<int> Members(const Bitset& b, int limit = 1 << 17) {
  std::set<int> m;
  for (int i = 0; i < limit; ++i)
    if (b.Test(i)) m.insert(i);
  return m;
}

// A set implemented by someone else (GetKind 2): read through GetWordCount and GetWords.
class ForeignSet final : public IORVBitset {
 public:
  ForeignSet(std::vector<uint32_t> words, uint32_t fill) : words_(std::move(words)), fill_(fill) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) noexcept override {
    *ppv = nullptr;
    // COM requires the out pointer to be null when an interface is refused.
    return E_NOINTERFACE;
  }
  // The tests keep these objects on the stack, so the count is a constant and a Release can't
  // destroy anything.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  int32_t STDMETHODCALLTYPE GetKind() noexcept override { return 2; }
  HRESULT STDMETHODCALLTYPE DeleteIfUnshared() noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetWordCount(uint32_t* count) noexcept override {
    *count = static_cast<uint32_t>(words_.size());
    return S_OK;
  }
  // Copies as many words as both sides have room for, 4 bytes each. S_FALSE tells the caller that
  // words were left out; the fill is written in either case.
  HRESULT STDMETHODCALLTYPE GetWords(uint32_t maximum, uint32_t* words, uint32_t* fill) noexcept override {
    const uint32_t n = std::min<uint32_t>(maximum, static_cast<uint32_t>(words_.size()));
    std::memcpy(words, words_.data(), 4 * n);
    *fill = fill_;
    return n < words_.size() ? S_FALSE : S_OK;
  }
  // With no Clone to call, a Bitset built from this object has to get its contents from the words
  // and the fill.
  HRESULT STDMETHODCALLTYPE Clone(IORVBitset** out) noexcept override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  void STDMETHODCALLTYPE Destroy() noexcept override {}

 private:
  std::vector<uint32_t> words_;
  uint32_t fill_;
};

TEST(Bitset, ANewSetIsEmptyWithTwoWords) {
  Bitset b;
  EXPECT_EQ(b.WordCount(), 2u);
  EXPECT_EQ(b.Fill(), 0u);
  EXPECT_EQ(b.Rep()->RefCount(), 1);
  EXPECT_EQ(b.LowestBit(), -1);
  // HighestBit is one past the highest member: 0 for an empty set, 101 when bit 100 is the
  // highest, and -1 when the fill makes the set unbounded.
  EXPECT_EQ(b.HighestBit(), 0);
  EXPECT_FALSE(b.Test(0));
  EXPECT_FALSE(b.Test(1000));
}

TEST(Bitset, SetGrowsOnlyWhenTheFillDiffers) {
  Bitset b;
  // Bit 100 lies beyond the two stored words and already reads as the fill, 0, so clearing it
  // needs no storage.
  b.Set(100, false);
  EXPECT_EQ(b.WordCount(), 2u);
  // 63 is the last bit that two 32-bit words hold.
  b.Set(63, true);
  EXPECT_EQ(b.WordCount(), 2u);
  b.Set(100, true);
  // Bit 100 is in word 100 / 32 = 3, so four words are needed.
  EXPECT_EQ(b.WordCount(), 4u);
  EXPECT_EQ(Members(b), (std::set<int>{63, 100}));
  EXPECT_EQ(b.LowestBit(), 63);
  EXPECT_EQ(b.HighestBit(), 101);
  b.Set(63, false);
  EXPECT_EQ(b.LowestBit(), 100);
  // A negative index is ignored and leaves the set as it was.
  b.Set(-1, true);
  EXPECT_EQ(Members(b), (std::set<int>{100}));
  b.ClearAll();
  EXPECT_EQ(b.LowestBit(), -1);
  EXPECT_EQ(b.HighestBit(), 0);
}

TEST(Bitset, TheFillMakesAnUnboundedSet) {
  Bitset b = Bitset::ParseWithSeparator(L"all", ORV::String(L"All"), L",");
  EXPECT_EQ(b.Fill(), 0xFFFFFFFFu);
  EXPECT_TRUE(b.Test(5000));
  EXPECT_EQ(b.LowestBit(), 0);
  EXPECT_EQ(b.HighestBit(), -1);
  b.Set(1000, true);  // already a member: nothing grows
  EXPECT_EQ(b.WordCount(), 2u);
  // Bit 70 differs from the fill and is in word 70 / 32 = 2, so a third word is added. Its other
  // bits take the fill, which is why 71 remains a member.
  b.Set(70, false);
  EXPECT_EQ(b.WordCount(), 3u);
  EXPECT_FALSE(b.Test(70));
  EXPECT_TRUE(b.Test(71));
  EXPECT_TRUE(b.Test(96));  // beyond the stored words
  // Empties the three stored words, so LowestBit finds nothing in them and has to answer from the
  // fill: 3 * 32 = 96.
  for (int i = 0; i < 96; ++i)
    if (i != 70) b.Set(i, false);
  EXPECT_EQ(b.LowestBit(), 96);  // the first bit beyond the words
  EXPECT_EQ(b.HighestBit(), -1);
}

TEST(Bitset, CopiesShareUntilOneChanges) {
  Bitset a;
  a.Set(3, true);
  Bitset b = a;
  EXPECT_EQ(a.Rep(), b.Rep());
  EXPECT_EQ(a.Rep()->RefCount(), 2);
  // Writing to a shared representation first gives b its own copy; without that step bit 4 would
  // appear in a as well.
  b.Set(4, true);
  EXPECT_NE(a.Rep(), b.Rep());
  EXPECT_EQ(Members(a), (std::set<int>{3}));
  EXPECT_EQ(Members(b), (std::set<int>{3, 4}));
  a.MakeUnique();  // a copy whatever the count
  EXPECT_EQ(a.Rep()->RefCount(), 1);
  EXPECT_EQ(Members(a), (std::set<int>{3}));
  // A released set has no representation at all. The queries treat it as empty, and MakeUnique
  // gives it a new one with the usual two words.
  a.Release();
  EXPECT_EQ(a.Rep(), nullptr);
  EXPECT_EQ(a.LowestBit(), -1);
  EXPECT_EQ(a.HighestBit(), 0);
  a.MakeUnique();
  EXPECT_EQ(a.WordCount(), 2u);
}

TEST(Bitset, TheRepresentationKeepsItsBinaryLayout) {
  Bitset b;
  b.Set(33, true);
  b.Set(70, true);
  // The offsets below hold for 8-byte pointers: the virtual table pointer comes first, then the
  // reference count at 8, the word count at 16, the fill at 20 and the words themselves from 24
  // on.
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(b.Rep());
  int32_t refs;
  uint32_t count, fill, words[3];
  std::memcpy(&refs, raw + 8, 4);
  std::memcpy(&count, raw + 16, 4);
  std::memcpy(&fill, raw + 20, 4);
  std::memcpy(words, raw + 24, 12);
  EXPECT_EQ(refs, 1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(fill, 0u);
  EXPECT_EQ(words[0], 0u);
  // Bit 33 is bit 1 of word 1, value 2. Bit 70 is bit 6 of word 2, since 70 = 2 * 32 + 6.
  EXPECT_EQ(words[1], 2u);
  EXPECT_EQ(words[2], 1u << 6);
  EXPECT_EQ(static_cast<const void*>(static_cast<IORVBitset*>(b.Rep())), static_cast<const void*>(raw));
}

TEST(Bitset, TheInterface) {
  Bitset b;
  b.Set(1, true);
  // A borrowed pointer: b keeps the one reference, so set is valid while b holds this
  // representation.
  IORVBitset* set = b.Rep();
  EXPECT_EQ(set->GetKind(), 1);
  uint32_t count = 0;
  EXPECT_EQ(set->GetWordCount(&count), S_OK);
  EXPECT_EQ(count, 2u);
  // The nines are markers: words[1] must still be 9 after a call that may write one word.
  uint32_t words[2] = {9, 9}, fill = 9;
  EXPECT_EQ(set->GetWords(1, words, &fill), S_FALSE);
  EXPECT_EQ(words[0], 2u);
  EXPECT_EQ(words[1], 9u);
  EXPECT_EQ(fill, 0u);
  EXPECT_EQ(set->GetWords(2, words, &fill), S_OK);
  // Refused because b still refers to the representation.
  EXPECT_EQ(set->DeleteIfUnshared(), E_FAIL);

  IUnknown* unknown = nullptr;
  EXPECT_EQ(set->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(set));
  IORVBitset* again = nullptr;
  EXPECT_EQ(set->QueryInterface(IID_IORVBitset, reinterpret_cast<void**>(&again)), S_OK);
  // One reference belongs to b and one to each successful QueryInterface.
  EXPECT_EQ(b.Rep()->RefCount(), 3);
  unknown->Release();
  again->Release();
  void* none = &none;
  EXPECT_EQ(set->QueryInterface(IID_IStream, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  IORVBitset* clone = nullptr;
  ASSERT_EQ(set->Clone(&clone), S_OK);
  EXPECT_NE(clone, set);
  // This constructor copies the bits and takes no reference, so the clone's own Release below
  // reaches 0.
  Bitset copy(clone);
  EXPECT_EQ(Members(copy), (std::set<int>{1}));
  EXPECT_EQ(clone->Release(), 0u);  // the clone held one reference

  // CopyRep returns a representation with a count of 0 that nobody owns yet. DeleteIfUnshared
  // succeeds on it and frees it, so loose must not be used afterwards.
  ORV::BitsetRep* loose = Bitset::CopyRep(set);
  EXPECT_EQ(loose->RefCount(), 0);
  EXPECT_EQ(loose->DeleteIfUnshared(), S_OK);
}

TEST(Bitset, CopiesOfForeignSetsAndOfNone) {
  // The top bit of word 2 is bit 2 * 32 + 31 = 95.
  ForeignSet foreign({0x1, 0x0, 0x80000000u}, 0);
  Bitset b(&foreign);
  EXPECT_EQ(b.WordCount(), 3u);
  EXPECT_EQ(Members(b), (std::set<int>{0, 95}));
  // One word is less than the minimum of two, so the copy is widened. Bit 3 comes from the stored
  // word and is clear, while the fill makes the set unbounded.
  ForeignSet tiny({0x4}, 0xFFFFFFFFu);
  Bitset t(&tiny);
  EXPECT_EQ(t.WordCount(), 2u);
  EXPECT_TRUE(t.Test(2));
  EXPECT_FALSE(t.Test(3));
  EXPECT_EQ(t.HighestBit(), -1);
  Bitset none(nullptr);
  EXPECT_EQ(none.WordCount(), 2u);
  EXPECT_EQ(none.HighestBit(), 0);
}

// ---------------------------------------------------------------------------------------------
// The channel-list grammar

struct ListCase {
  const wchar_t* text;
  const wchar_t* separator;
  // Channels count from 1 and bits from 0, so channel 3 is bit 2.
  std::set<int> bits;
};

TEST(ChannelList, ValidAndInvalidLists) {
  // Reading stops at the first thing that doesn't fit, and what was read before it stays: "3,x,5"
  // keeps channel 3, and "5,1-70000,9" keeps 5 and the start of the bad range. Spaces aren't
  // skipped, and a separator of several characters must match in full. A falling range such as
  // "5-3" sets just its two ends. Numbers above 65536, however long, are refused and don't wrap.
  const ListCase cases[] = {
      {L"1,3-5", L",", {0, 2, 3, 4}},
      {L"5-3", L",", {4, 2}},
      {L"0", L",", {1}},
      {L"2", L",", {1}},
      {L"0-3", L",", {1, 2}},
      {L"3-3", L",", {2}},
      {L"1, 2", L",", {0}},
      {L"1;2", L",", {0}},
      {L"1;2;4-6", L";", {0, 1, 3, 4, 5}},
      {L"1, 2, 7", L", ", {0, 1, 6}},
      {L"1,,2", L",", {0}},
      {L"1,", L",", {0}},
      {L"1-3-5", L",", {0, 1, 2}},
      {L"2-", L",", {1}},
      {L"-2", L",", {}},
      {L" 1", L",", {}},
      {L"+1", L",", {}},
      {L"abc", L",", {}},
      {L"", L",", {}},
      {L"007", L",", {6}},
      {L"3,x,5", L",", {2}},
      {L"65536", L",", {65535}},
      {L"65537", L",", {}},
      {L"2,65537,4", L",", {1}},
      {L"4000000000", L",", {}},
      {L"99999999999999999999999", L",", {}},
      {L"1-2147483647", L",", {0}},
      {L"5,1-70000,9", L",", {4, 0}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "\"" << std::wstring(c.text) << "\"");
    Bitset b = Bitset::ParseWithSeparator(c.text, ORV::String(L"All"), c.separator);
    EXPECT_EQ(Members(b), c.bits);
    EXPECT_EQ(b.Fill(), 0u);
  }
}

TEST(ChannelList, SetSizes) {
  const ORV::String all(L"All");
  EXPECT_EQ(Bitset::ParseWithSeparator(L"40", all, L",").WordCount(), 2u);
  EXPECT_EQ(Bitset::ParseWithSeparator(L"70", all, L",").WordCount(), 3u);
  // 65536 / 32 = 2048, so the whole range fits with no spare word.
  Bitset wide = Bitset::ParseWithSeparator(L"1-65536", all, L",");
  EXPECT_EQ(wide.LowestBit(), 0);
  EXPECT_EQ(wide.HighestBit(), 65536);
  EXPECT_EQ(wide.WordCount(), 2048u);
  for (uint32_t i = 0; i < 2048; ++i) ASSERT_EQ(wide.Word(i), 0xFFFFFFFFu) << i;
  Bitset empty = Bitset::ParseWithSeparator(L"", all, L",");
  EXPECT_EQ(empty.LowestBit(), -1);
  EXPECT_EQ(empty.HighestBit(), 0);
}

TEST(ChannelList, ALongRisingListStaysSmallAndExact) {
  std::wstring text;
  std::set<int> expected;
  // Rising channels in steps of 7 make the set grow again and again, up to the 2048 words that
  // channel 65535 needs.
  for (int n = 1; n <= 65536; n += 7) {
    if (!text.empty()) text += L",";
    text += std::to_wstring(n);
    expected.insert(n - 1);
  }
  Bitset b = Bitset::ParseWithSeparator(text.c_str(), ORV::String(L"All"), L",");
  EXPECT_EQ(Members(b), expected);
  // Leaves room for growth by half of the size at a time, 3073 words at most.
  EXPECT_LE(b.WordCount(), 2048u * 3 / 2 + 1);
}

TEST(ChannelList, TheAllChannelsWordAnywhereInAnyCaseGivesTheFullSet) {
  // The word is searched for in the whole text before the list counts, so "1,3,alL" is the full
  // set and not channels 1 and 3.
  for (const wchar_t* text : {L"All", L"ALL", L"all channels", L"1,3,alL", L"Kanäle: all"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(text));
    Bitset b = Bitset::ParseWithSeparator(text, ORV::String(L"aLL"), L",");
    EXPECT_EQ(b.Fill(), 0xFFFFFFFFu);
    EXPECT_EQ(b.Word(0), 0xFFFFFFFFu);
    EXPECT_EQ(b.Word(1), 0xFFFFFFFFu);
    EXPECT_EQ(b.HighestBit(), -1);
    EXPECT_EQ(b.LowestBit(), 0);
  }
  // Case folding has to cover letters outside ASCII too.
  Bitset umlaut = Bitset::ParseWithSeparator(L"ALLE K\x00C4N\x00C4LE", ORV::String(L"alle k\x00E4n\x00E4le"), L",");
  EXPECT_EQ(umlaut.HighestBit(), -1);
  // Part of the word isn't enough. The text is then read as a list, which has no valid number and
  // stays empty.
  Bitset notWord = Bitset::ParseWithSeparator(L"al", ORV::String(L"All"), L",");
  EXPECT_EQ(notWord.HighestBit(), 0);
}

TEST(ChannelList, TheHostsWordAndTheUsersListSeparator) {
  RUN_IN_OWN_PROCESS();  // the locale record is built once, from the separator set first
  pl::RegionalSettings s = pl::DefaultRegionalSettings();
  s.decimalSeparator = L",";
  s.listSeparator = L";";
  pl::SetRegionalSettings(s);
  // This first call of Instance builds the record, so the settings must be in place before it.
  ASSERT_STREQ(LocaleInfo::Instance().listSeparator, L";");
  // An empty word stands for host string 22033 ("All" in this test's table).
  EXPECT_EQ(Members(Bitset::Parse(L"1;3-4", ORV::String())), (std::set<int>{0, 2, 3}));
  // The user's separator is the semicolon, so the comma ends the list after channel 1.
  EXPECT_EQ(Members(Bitset::Parse(L"1,3", ORV::String())), (std::set<int>{0}));
  EXPECT_EQ(Bitset::Parse(L"all", ORV::String()).HighestBit(), -1);
  // A word passed in replaces the host's, so "all" is just an invalid item and channel 1 remains,
  // giving 0 + 1.
  EXPECT_EQ(Bitset::Parse(L"1;all", ORV::String(L"every")).HighestBit(), 1);
}

}  // namespace
