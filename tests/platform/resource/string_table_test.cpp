// String tables: blocks as Windows lays them out and LoadStringW over them.
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/resource/test_util.h"

using restest::Bytes;
using restest::TestImage;
using restest::ThreadLanguage;

namespace {

// The 16 entries of a block as UTF-16, read the way a caller of LockResource reads them:
// count, then that many units, never past the block's size.
std::vector<std::u16string> Entries(const std::vector<uint8_t>& b) {
  std::vector<std::u16string> out;
  size_t at = 0;
  while (at + 2 <= b.size()) {
    size_t n = b[at] | (b[at + 1] << 8);
    at += 2;
    EXPECT_LE(at + 2 * n, b.size());
    std::u16string s;
    for (size_t i = 0; i < n && at + 2 <= b.size(); ++i, at += 2) s.push_back(static_cast<char16_t>(b[at] | (b[at + 1] << 8)));
    out.push_back(s);
  }
  EXPECT_EQ(at, b.size());
  return out;
}

std::wstring Load(UINT id, HMODULE m = TestImage()) {
  WCHAR buf[256];
  int n = LoadStringW(m, id, buf, 256);
  EXPECT_EQ(std::wstring(buf).size(), static_cast<size_t>(n));
  return std::wstring(buf, static_cast<size_t>(n));
}

TEST(StringTable, BlocksHoldSixteenCountedStrings) {
  // Id 17 is entry 1 of block 2; ids 16 to 31 share the block and the rest are empty.
  auto block2 = Entries(Bytes(TestImage(), FindResourceW(TestImage(), MAKEINTRESOURCEW(2), RT_STRING)));
  ASSERT_EQ(block2.size(), 16u);
  EXPECT_EQ(block2[0], u"sixteen");
  EXPECT_EQ(block2[1], u"seventeen");
  for (size_t i = 2; i < 16; ++i) EXPECT_TRUE(block2[i].empty()) << i;

  auto block1 = Entries(Bytes(TestImage(), FindResourceW(TestImage(), MAKEINTRESOURCEW(1), RT_STRING)));
  ASSERT_EQ(block1.size(), 16u);
  EXPECT_TRUE(block1[0].empty());  // id 0 is not defined
  EXPECT_EQ(block1[1], u"Hello");
  EXPECT_EQ(block1[2], u"Second \"quoted\" text");
  EXPECT_EQ(block1[15], u"fifteen");
  // Blocks without any entry do not exist.
  EXPECT_EQ(FindResourceW(TestImage(), MAKEINTRESOURCEW(5), RT_STRING), nullptr);
}

TEST(StringTable, TextIsUtf16InsideAndWcharOutside) {
  // Block 7 holds ids 96 to 111.
  auto block = Entries(Bytes(TestImage(), FindResourceW(TestImage(), MAKEINTRESOURCEW(7), RT_STRING)));
  ASSERT_EQ(block.size(), 16u);
  EXPECT_EQ(block[4], u"Grüße \u263A \U0001F600 tab\tend");
  EXPECT_EQ(block[4].size(), 18u);  // the emoji takes two UTF-16 units
  EXPECT_EQ(block[5], std::u16string(u"lone ") + char16_t(0xD800) + u" surrogate");

  std::wstring unicode = Load(100);
  EXPECT_EQ(unicode, L"Grüße \u263A \U0001F600 tab\tend");
  EXPECT_EQ(unicode.size(), 17u);  // one WCHAR for the emoji
  EXPECT_EQ(Load(101), std::wstring(L"lone ") + wchar_t(0xD800) + L" surrogate");
  EXPECT_EQ(Load(200), L"joined from two literals");
}

TEST(StringTable, LoadStringCopiesTruncatesAndPoints) {
  WCHAR buf[8];
  EXPECT_EQ(LoadStringW(TestImage(), 17, buf, 8), 7);
  EXPECT_STREQ(buf, L"sevente");
  EXPECT_EQ(LoadStringW(TestImage(), 17, buf, 1), 0);
  EXPECT_STREQ(buf, L"");

  // Size 0: a read-only pointer to the text.
  LPCWSTR text = nullptr;
  EXPECT_EQ(LoadStringW(TestImage(), 17, reinterpret_cast<LPWSTR>(&text), 0), 9);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text, 9), L"seventeen");
}

TEST(StringTable, MissingAndEmptyEntriesGiveZero) {
  // 0 and 18 are empty entries of existing blocks, 300 lies in a block that does not exist.
  for (UINT id : {0u, 18u, 300u, 0x10000u}) {
    WCHAR buf[8] = L"xxxxxxx";
    EXPECT_EQ(LoadStringW(TestImage(), id, buf, 8), 0) << id;
    EXPECT_EQ(buf[0], 0) << id;
  }
  EXPECT_EQ(LoadStringW(reinterpret_cast<HMODULE>(uintptr_t{0x10000}), 1, nullptr, 0), 0);
}

TEST(StringTable, LanguagesFallBackAsWindowsDoes) {
  struct Case {
    LANGID thread;
    UINT id;
    const wchar_t* text;
  };
  const Case cases[] = {
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 1, L"Hello"},
      {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), 1, L"Hallo"},
      {MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT), 1, L"Bonjour"},      // the primary language
      {MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), 1, L"Hello"},     // English (United States)
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 40, L"English forty"},
      {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), 40, L"neutral forty"},  // neutral before English
      // The German block 1 is found for id 2, and it has no entry 2: Windows looks no further.
      {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), 2, L""},
      // Block 1 exists in English: its empty entry 3 hides the German one.
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 3, L""},
      {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), 3, L"nur deutsch"},
  };
  for (const auto& c : cases) {
    ThreadLanguage lang(c.thread);
    EXPECT_EQ(Load(c.id), c.text) << std::hex << c.thread << " " << std::dec << c.id;
  }
}

TEST(StringTable, EntryOnlyInAnotherLanguageIsFoundThroughTheBlock) {
  // The way the module's string loader reads: FindResourceExW in the application's language,
  // then FindResourceW in any language, then the entry by counts.
  auto block = Entries(Bytes(TestImage(), FindResourceExW(TestImage(), RT_STRING, MAKEINTRESOURCEW(1),
                                                         MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT))));
  ASSERT_EQ(block.size(), 16u);
  EXPECT_EQ(block[3], u"nur deutsch");
  EXPECT_EQ(block[1], u"Hallo");
}

}  // namespace
