// BSTR lengths, the length prefix, embedded NULs and null as the empty string.
#include <gtest/gtest.h>

#include <cstring>

#include "pl/oleauto.h"

namespace {

// Allocates BSTRs in different ways and checks their lengths, contents and terminators. This
// helper reads the four-byte count stored just before the text, so the length functions are
// checked against memory and not only against each other. A wide character takes four bytes here,
// which decides all the byte counts.
uint32_t Prefix(BSTR b) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(b) - 4, 4);
  return v;
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);  // allowed, does nothing
}

TEST(Bstr, PrefixCountsBytesOfWideCharacters) {
  struct Case {
    const wchar_t* text;
    UINT length;
  } cases[] = {{L"", 0}, {L"a", 1}, {L"Pressora", 8}, {L"\u00e9\U0001F600x", 3}};
  for (const Case& c : cases) {
    long before = pl::com::LiveBstrs();
    BSTR b = SysAllocString(c.text);
    ASSERT_NE(b, nullptr) << c.length;
    EXPECT_EQ(SysStringLen(b), c.length);
    // "Pressora" has 8 characters, so 32 bytes. The emoji case counts as one character because it
    // needs no surrogate pair at this width.
    EXPECT_EQ(SysStringByteLen(b), c.length * sizeof(WCHAR));
    EXPECT_EQ(Prefix(b), c.length * sizeof(WCHAR));
    EXPECT_EQ(b[c.length], L'\0');
    EXPECT_EQ(std::wmemcmp(b, c.text, c.length), 0);
    EXPECT_EQ(pl::com::LiveBstrs(), before + 1);
    SysFreeString(b);
    EXPECT_EQ(pl::com::LiveBstrs(), before);
  }
}

TEST(Bstr, EmbeddedNulsCountInTheLength) {
  const wchar_t text[] = {L'a', 0, L'b', 0, 0};
  BSTR b = SysAllocStringLen(text, 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  // wcslen stops at the first NUL, while SysStringLen reports the length given at allocation.
  EXPECT_EQ(std::wcslen(b), 1u);
  EXPECT_EQ(b[2], L'b');
  EXPECT_EQ(b[4], L'\0');
  SysFreeString(b);
}

TEST(Bstr, LengthWithoutTextGivesNulCharacters) {
  BSTR b = SysAllocStringLen(nullptr, 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 5u);
  // The loop runs to index 5 inclusive to cover the terminator after the five characters.
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(b[i], L'\0');
  SysFreeString(b);

  BSTR e = SysAllocStringLen(L"ignored", 0);
  ASSERT_NE(e, nullptr);  // a zero-length BSTR is not null
  EXPECT_EQ(SysStringLen(e), 0u);
  SysFreeString(e);
}

TEST(Bstr, ByteLengthNeedNotBeWholeCharacters) {
  const char bytes[] = {'A', 0, 0, 0, 'B', 0};
  BSTR b = SysAllocStringByteLen(bytes, 6);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  // Six bytes divided by four give one whole character and two bytes over.
  EXPECT_EQ(SysStringLen(b), 1u);  // whole characters only
  EXPECT_EQ(b[0], L'A');
  EXPECT_EQ(b[1], static_cast<wchar_t>('B'));  // the partial character, NUL-padded
  EXPECT_EQ(b[2], L'\0');
  SysFreeString(b);
}

TEST(Bstr, LengthsBeyondThePrefixFail) {
  // 0x40000000 * 4 is 2^32, one more than a 32-bit count can hold; a wrapped product would be zero
  // and the call would wrongly succeed.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);  // 4 GiB of bytes
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
}

}  // namespace
