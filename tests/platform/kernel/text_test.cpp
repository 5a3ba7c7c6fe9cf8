// Code pages (1252 and UTF-8, including invalid input) and the UTF-16 codec.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl/kernel.h"
#include "pl/utf16.h"

namespace {

// Checks code page conversion and the UTF-16 codec against tables of input and expected output,
// invalid input included. The two helpers ToWide and ToBytes wrap the kernel calls: each clears
// the last error, measures with a null buffer, keeps the error of that measuring call, then
// converts into a buffer of the measured size and expects the same count again. A zero count comes
// back as the text "<fail>", so the tables can compare a failure like any other result. The UTF-16
// tests build their input from numbers through U16 and Wc, because lone surrogates cannot be
// written as character escapes.
std::wstring ToWide(UINT cp, DWORD flags, const std::string& bytes, DWORD* error = nullptr) {
  SetLastError(0);
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (error) *error = GetLastError();
  if (n == 0) return L"<fail>";
  std::wstring w(static_cast<size_t>(n), L'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), w.data(), n), n);
  return w;
}

// The byte-side twin of ToWide. The default character and the used flag go to both calls, so the
// measured length already allows for replacements, and the flag a caller sees was last open to
// change in the converting call.
std::string ToBytes(UINT cp, DWORD flags, const std::wstring& text, const char* defaultChar = nullptr,
                    BOOL* used = nullptr, DWORD* error = nullptr) {
  SetLastError(0);
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, defaultChar, used);
  // Read before the second conversion, so the caller gets the error of the measuring call and not
  // whatever a later call leaves behind.
  if (error) *error = GetLastError();
  if (n == 0) return "<fail>";
  std::string s(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), s.data(), n, defaultChar, used), n);
  return s;
}

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no printable character in this code page; they are
// expected to map to the control character of the same number, not to fail.
TEST(KernelCodePages, Windows1252Table) {
  struct Case {
    unsigned char byte;
    wchar_t ch;
  };
  const Case cases[] = {
      {0x41, L'A'},      {0x80, 0x20AC}, {0x81, 0x0081}, {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D},
      {0x8F, 0x008F},    {0x90, 0x0090}, {0x92, 0x2019}, {0x99, 0x2122}, {0x9D, 0x009D}, {0x9F, 0x0178},
      {0xA0, 0x00A0},    {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x00, 0x0000},
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number, where an unsigned char would print as a raw
    // character.
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(ToWide(CP_ACP, 0, std::string(1, static_cast<char>(c.byte))), std::wstring(1, c.ch));
  }
  // Every byte goes to a character and back, even under the strict flags.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // The three identifiers must all lead to the same 1252 table.
  for (UINT cp : {CP_ACP, CP_THREAD_ACP, 1252u}) {
    std::wstring wide = ToWide(cp, MB_ERR_INVALID_CHARS, all);
    ASSERT_EQ(wide.size(), 256u);
    // Starts as TRUE so that the FALSE expected below must have been written by the conversion.
    BOOL used = TRUE;
    // Best fit is switched off, so each character must be an exact table entry. U+0081 passes
    // because byte 0x81 decodes to it, while U+0080 is absent here since byte 0x80 decodes to
    // U+20AC.
    EXPECT_EQ(ToBytes(cp, WC_NO_BEST_FIT_CHARS, wide, nullptr, &used), all);
    EXPECT_FALSE(used);
  }
}

TEST(KernelCodePages, Windows1252DefaultCharAndBestFit) {
  struct Case {
    std::wstring text;
    DWORD flags;
    const char* defaultChar;
    std::string bytes;
    bool usedDefault;
  };
  const Case cases[] = {
      {L"a\u4E2Db", 0, nullptr, "a?b", true},
      {L"a\u4E2Db", 0, "#", "a#b", true},
      {L"\u20AC\u0152", 0, nullptr, "\x80\x8C", false},
      {L"\u0100\u017A\uFF21", 0, nullptr, "AzA", false},          // best fit
      {L"\u0100\u017A\uFF21", WC_NO_BEST_FIT_CHARS, nullptr, "???", true},
      {L"\u0080", 0, nullptr, "\x80", false},                      // a C1 control keeps its byte
      {L"\u0080", WC_NO_BEST_FIT_CHARS, nullptr, "?", true},
      {std::wstring(1, static_cast<wchar_t>(0xD800)), 0, nullptr, "?", true},  // a lone surrogate has no byte
      {std::wstring(1, static_cast<wchar_t>(0x1F600)), 0, nullptr, "?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Neither TRUE nor FALSE. If the call left it alone it would read as "used", so the rows that
    // expect false also prove that the flag is written.
    BOOL used = 2;
    EXPECT_EQ(ToBytes(CP_ACP, c.flags, c.text, c.defaultChar, &used), c.bytes);
    EXPECT_EQ(used != FALSE, c.usedDefault);
  }
  DWORD error = 0;
  // The text itself is convertible, so the failure can come from the flag alone: 1252 does not
  // take WC_ERR_INVALID_CHARS.
  EXPECT_EQ(ToBytes(CP_ACP, WC_ERR_INVALID_CHARS, L"a", nullptr, nullptr, &error), "<fail>");
  EXPECT_EQ(error, ERROR_INVALID_FLAGS);
}

// Fixes how many U+FFFD a bad sequence yields, which callers see as the length of the text. A
// correct but unfinished prefix counts once: E2 82 gives one. A lead followed by a byte it cannot
// take is replaced alone, and decoding resumes at the next byte: E0 80 80 gives three, and C3 C3
// A9 gives one replacement followed by U+00E9.
TEST(KernelCodePages, Utf8Decoding) {
  struct Case {
    const char* what;
    std::string bytes;
    std::wstring lenient;  // without MB_ERR_INVALID_CHARS
    bool valid;
  };
  const std::wstring R(1, L'\uFFFD');
  // The embedded nul rows pass an explicit length, because a plain literal would end at the nul.
  // The literal "a\x80" "b" is split so that the b is not read as another hex digit of the escape.
  const Case cases[] = {
      {"ascii", "abc", L"abc", true},
      {"two bytes", "\xC3\xA9", L"\u00E9", true},
      {"three bytes", "\xE2\x82\xAC", L"\u20AC", true},
      {"four bytes", "\xF0\x9F\x98\x80", std::wstring(1, static_cast<wchar_t>(0x1F600)), true},
      {"highest", "\xF4\x8F\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x10FFFF)), true},
      {"embedded nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3), true},
      {"overlong two", "\xC0\x80", R + R, false},
      {"overlong three", "\xE0\x80\x80", R + R + R, false},
      {"overlong four", "\xF0\x8F\xBF\xBF", R + R + R + R, false},
      {"encoded surrogate", "\xED\xA0\x80", R + R + R, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R, false},
      {"never a lead", "\xF5\x80", R + R, false},
      {"stray continuation", "a\x80" "b", L"a" + R + L"b", false},
      {"truncated three", "\xE2\x82", R, false},
      {"truncated four then ascii", "\xF0\x9F\x98x", R + L"x", false},
      {"lead then lead", "\xC3\xC3\xA9", R + L"\u00E9", false},
      {"ff", "\xFF", R, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ToWide(CP_UTF8, 0, c.bytes), c.lenient);
    DWORD error = 0;
    // Under the strict flag one bad sequence fails the whole conversion, even when valid text
    // surrounds it, as in the stray continuation row.
    std::wstring strict = ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, c.bytes, &error);
    if (c.valid) {
      EXPECT_EQ(strict, c.lenient);
    } else {
      EXPECT_EQ(strict, L"<fail>");
      EXPECT_EQ(error, ERROR_NO_UNICODE_TRANSLATION);
    }
  }
}

// A WCHAR may hold a whole code point or half of a surrogate pair, and both spellings must give
// the same bytes: D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, then F0 9F 98 80.
// Each value that cannot be encoded becomes EF BF BD, so a swapped pair gives it twice.
TEST(KernelCodePages, Utf8Encoding) {
  const std::string R = "\xEF\xBF\xBD";
  struct Case {
    const char* what;
    std::wstring text;
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"ascii", L"abc", "abc", true},
      {"euro", L"\u20AC", "\xE2\x82\xAC", true},
      {"code point above the BMP", std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80", true},
      {"surrogate pair in WCHARs", std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)},
       "\xF0\x9F\x98\x80", true},
      {"lone high", std::wstring{static_cast<wchar_t>(0xD800), L'x'}, R + "x", false},
      {"lone low", std::wstring{static_cast<wchar_t>(0xDC00)}, R, false},
      {"swapped pair", std::wstring{static_cast<wchar_t>(0xDE00), static_cast<wchar_t>(0xD83D)}, R + R, false},
      {"above U+10FFFF", std::wstring{static_cast<wchar_t>(0x110000)}, R, false},
      {"negative", std::wstring{static_cast<wchar_t>(-1)}, R, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ToBytes(CP_UTF8, 0, c.text), c.bytes);
    DWORD error = 0;
    std::string strict = ToBytes(CP_UTF8, WC_ERR_INVALID_CHARS, c.text, nullptr, nullptr, &error);
    if (c.valid) {
      EXPECT_EQ(strict, c.bytes);
    } else {
      EXPECT_EQ(strict, "<fail>");
      EXPECT_EQ(error, ERROR_NO_UNICODE_TRANSLATION);
    }
  }
  // UTF-8 takes neither a default character nor its report.
  BOOL used;
  // The last error is not cleared between these calls, so each GetLastError check must directly
  // follow the call it belongs to.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", 1, nullptr, 0, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_NO_BEST_FIT_CHARS, L"a", 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

// Covers the rules around the calls that the helpers hide: terminated input, exact and short
// buffers, and which error each bad argument sets.
TEST(KernelCodePages, LengthsBuffersAndArguments) {
  // -1: the terminator is converted and counted.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, nullptr, 0), 3);
  WCHAR wide[3];
  // Three elements are just enough: h, U+00E9 and the terminator. The terminator is what lets the
  // next line build a string from the bare array.
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "h\xC3\xA9", -1, wide, 3), 3);
  EXPECT_EQ(std::wstring(wide), L"h\u00E9");
  // One byte for h, two for U+00E9 and one for the terminator. In 1252 the same text takes three,
  // as the ACP call below shows.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"h\u00E9", -1, nullptr, 0, nullptr, nullptr), 4);
  char narrow[4];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"h\u00E9", -1, narrow, 4, nullptr, nullptr), 3);
  EXPECT_STREQ(narrow, "h\xE9");

  // Too small an output.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The euro sign needs three bytes. The array has four, but the size argument of 2 is what
  // counts, and no part of a character is accepted as a result.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"\u20AC", 1, narrow, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // Bad arguments.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The value -1 stands for terminated text; another negative length is not read that way.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -2, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  // An unsupported code page is reported as a bad parameter, not as bad flags, and IsValidCodePage
  // below must agree with this answer for 932.
  EXPECT_EQ(MultiByteToWideChar(932, 0, "abc", 3, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_OEMCP, 0, L"abc", 3, narrow, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  EXPECT_FALSE(IsValidCodePage(932));
}

std::u16string U16(std::initializer_list<char16_t> units) { return std::u16string(units); }
// Puts one wchar_t per number and joins nothing, so a surrogate pair given as two numbers stays
// two elements.
std::wstring Wc(std::initializer_list<uint32_t> units) {
  std::wstring s;
  for (uint32_t u : units) s += static_cast<wchar_t>(u);
  return s;
}

// Surrogates without a partner pass through unchanged in both directions. In the last row the
// decoder sees D83D D83D DE00 and must keep the first high alone, then pair the second with the
// low.
TEST(KernelUtf16, EncodeAndDecode) {
  struct Case {
    const char* what;
    std::wstring text;
    std::u16string units;
  };
  const Case cases[] = {
      {"empty", L"", U16({})},
      {"ascii", L"Ab", U16({0x41, 0x62})},
      {"BMP", L"\u20AC\uFFFF", U16({0x20AC, 0xFFFF})},
      {"above the BMP", Wc({0x1F600, 0x10FFFF}), U16({0xD83D, 0xDE00, 0xDBFF, 0xDFFF})},
      {"lone high", Wc({0xD800, 0x41}), U16({0xD800, 0x41})},
      {"lone low", Wc({0xDC00}), U16({0xDC00})},
      {"low then high", Wc({0xDC00, 0xD800}), U16({0xDC00, 0xD800})},
      {"high at the end", Wc({0x41, 0xDBFF}), U16({0x41, 0xDBFF})},
      {"two highs then a low", Wc({0xD83D, 0x1F600}), U16({0xD83D, 0xD83D, 0xDE00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pl::utf16::Encode(c.text), c.units);
    // The length is counted in 16-bit units: the two characters above the BMP need four.
    EXPECT_EQ(pl::utf16::EncodedLength(c.text), c.units.size());
    EXPECT_EQ(pl::utf16::Decode(c.units), c.text);
  }
  // No UTF-16 form above U+10FFFF: the one lossy case.
  EXPECT_EQ(pl::utf16::Encode(Wc({0x110000})), U16({0xFFFD}));
  // An adjacent high + low pair of WCHARs is what UTF-16 reads as one code point.
  EXPECT_EQ(pl::utf16::Decode(pl::utf16::Encode(Wc({0xD83D, 0xDE00}))), Wc({0x1F600}));
}

// Runs all 9 x 9 x 9 = 729 triples and requires that decoding loses nothing, even for malformed
// UTF-16. D800 DC00 0041 decodes to two characters, yet must encode to the same three units again.
TEST(KernelUtf16, EveryUnitSequenceRoundTrips) {
  // The values sit on both sides of each surrogate range border, where a wrong comparison would
  // show: D7FF and E000 are ordinary units, D800 to DBFF are highs and DC00 to DFFF lows.
  const char16_t interesting[] = {0x0000, 0x0041, 0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFF};
  const size_t k = sizeof interesting / sizeof interesting[0];
  for (size_t a = 0; a < k; ++a)
    for (size_t b = 0; b < k; ++b)
      for (size_t c = 0; c < k; ++c) {
        std::u16string u = {interesting[a], interesting[b], interesting[c]};
        std::wstring decoded = pl::utf16::Decode(u);
        ASSERT_EQ(pl::utf16::Encode(decoded), u);
        ASSERT_EQ(pl::utf16::EncodedLength(decoded), 3u);
      }
}

TEST(KernelUtf16, LittleEndianBytes) {
  std::vector<uint8_t> bytes = pl::utf16::EncodeLE(Wc({0x41, 0x1F600, 0xDC00}));
  // U+1F600 becomes D83D DE00, and each unit is stored low byte first: 3D D8 00 DE. The lone DC00
  // is written as it stands.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xDC}));
  std::wstring text;
  ASSERT_TRUE(pl::utf16::DecodeLE(bytes.data(), bytes.size(), text));
  EXPECT_EQ(text, Wc({0x41, 0x1F600, 0xDC00}));
  // The string still holds the text decoded above, so the emptiness check that follows proves that
  // a failed decode clears its output.
  EXPECT_FALSE(pl::utf16::DecodeLE(bytes.data(), 3, text)) << "an odd byte count is not UTF-16";
  EXPECT_TRUE(text.empty());
  // No bytes at all is valid input, even with a null pointer, and gives empty text.
  EXPECT_TRUE(pl::utf16::DecodeLE(nullptr, 0, text));
  EXPECT_TRUE(text.empty());
}

}  // namespace
