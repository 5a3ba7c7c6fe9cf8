// The clipboard: a round trip for each format, text conversions, ownership, and the busy case.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "pl/automation_gdi.h"
#include "pl/capture.h"
#include "pl/clipboard.h"
#include "pl/gdiprint.h"
#include "pl/kernel.h"

namespace {

// Puts data on the clipboard in several formats and checks what comes back, who owns the memory,
// and how calls fail when the clipboard is closed or busy. The helpers build movable global blocks
// and a small metafile, and the fixture compares live block and object counts around each test, so
// a leak fails the test that made it. The round trip is one body run over a table in which each
// case supplies its format, its data and its check. Data that SetClipboardData accepts belongs to
// the clipboard and is not freed by the tests; refused data is freed by hand.
HGLOBAL Block(const void* data, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(h), data, size);
  GlobalUnlock(h);
  return h;
}

// The length comes from GlobalSize, not from a search for NUL, so embedded and trailing NULs stay
// in the result: the five-byte "abc\xe9" block gives five characters, the last one NUL.
std::string Bytes(HANDLE h) {
  const char* p = static_cast<const char*>(GlobalLock(h));
  std::string s(p, GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

// The frame is in hundredths of a millimetre, so 500 means 5 mm, while the filled square runs from
// 2 up to but not including 8 in drawing units. The caller owns the returned metafile.
HENHMETAFILE RedSquare() {
  RECT frame{0, 0, 500, 500};
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{2, 2, 8, 8};
  FillRect(mdc, &r, red);
  DeleteObject(red);
  return CloseEnhMetaFile(mdc);
}

class Clipboard : public testing::Test {
 protected:
  void SetUp() override {
    pl::automation::ResetClipboard();
    // The baseline is taken after the reset, so anything an earlier test left on the clipboard is
    // not counted in it.
    blocks_ = pl::GetLiveGlobalBlockCount();
    objects_ = pl::GetLiveGdiObjectCount();
  }
  void TearDown() override {
    // Emptying the clipboard first matters: data a test left there on purpose would otherwise look
    // like a leak.
    pl::automation::ResetClipboard();
    EXPECT_EQ(pl::GetLiveGlobalBlockCount(), blocks_) << "the clipboard frees its blocks";
    EXPECT_EQ(pl::GetLiveGdiObjectCount(), objects_) << "and its metafiles";
  }
  size_t blocks_ = 0, objects_ = 0;
};

struct FormatCase {
  const char* name;
  // Format and data come from functions, not stored values, so nothing is registered or allocated
  // while the table is built. A block made that early would already be in the SetUp baseline, and
  // freeing it would leave the count one short.
  std::function<UINT()> format;
  std::function<HANDLE()> make;
  std::function<void(HANDLE)> check;
};
// GoogleTest finds this overload by argument lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
class RoundTrip : public Clipboard, public testing::WithParamInterface<FormatCase> {};

TEST_P(RoundTrip, WhatIsSetIsWhatIsGot) {
  const FormatCase& c = GetParam();
  UINT format = c.format();
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HANDLE data = c.make();
  // Success returns the same handle and passes ownership to the clipboard, which is why the test
  // never frees the data.
  EXPECT_EQ(SetClipboardData(format, data), data);
  ASSERT_TRUE(CloseClipboard());
  // Availability can be asked while the clipboard is closed, but the data itself cannot be fetched
  // until it is opened again.
  EXPECT_TRUE(IsClipboardFormatAvailable(format));
  EXPECT_EQ(GetClipboardData(format), nullptr) << "closed";
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE got = GetClipboardData(format);
  ASSERT_NE(got, nullptr);
  c.check(got);
  EXPECT_EQ(EnumClipboardFormats(0), format);
  CloseClipboard();
}

// Eleven characters and a NUL, which sizeof includes. The last letter lies outside ASCII, so a
// conversion to code page 1252 has something to get wrong.
const wchar_t kText[] = L"Pa 120/80 \u00e9";

INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTrip,
    testing::Values(
        FormatCase{"unicode_text", [] { return CF_UNICODETEXT; }, [] { return Block(kText, sizeof kText); },
                   [](HANDLE h) { EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(GlobalLock(h))), kText); GlobalUnlock(h); }},
        FormatCase{"ansi_text", [] { return CF_TEXT; }, [] { return Block("abc\xe9", 5); },
                   [](HANDLE h) { EXPECT_EQ(Bytes(h), std::string("abc\xe9", 5)); }},
        FormatCase{"registered", [] { return RegisterClipboardFormatW(L"Pressora Rows"); },
                   [] { return Block("\x01\x02\x00\x03", 4); },
                   [](HANDLE h) { EXPECT_EQ(Bytes(h), std::string("\x01\x02\x00\x03", 4)); }},
        FormatCase{"enhanced_metafile", [] { return CF_ENHMETAFILE; }, [] { return static_cast<HANDLE>(RedSquare()); },
                   [](HANDLE h) {
                     pl::Surface s;
                     ASSERT_TRUE(pl::automation::RenderMetaFile(h, &s));
                     // Pixels take four bytes and a row takes 4 * width, so (4 * width + 4) * 3 is
                     // row 3, column 3, a point inside the square that starts at 2.
                     const uint8_t* p = s.pixels.data() + (static_cast<size_t>(4) * s.width + 4) * 3;
                     EXPECT_EQ(RGB(p[0], p[1], p[2]), RGB(255, 0, 0));
                   }},
        FormatCase{"metafile_picture", [] { return CF_METAFILEPICT; },
                   [] {
                     HENHMETAFILE emf = RedSquare();
                     // The first call, with no buffer, returns only the size needed; the second
                     // fills the vector.
                     std::vector<BYTE> bits(GetWinMetaFileBits(emf, 0, nullptr, MM_ANISOTROPIC, nullptr));
                     GetWinMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data(), MM_ANISOTROPIC, nullptr);
                     DeleteEnhMetaFile(emf);
                     // The block holds just a handle to the metafile, so freeing the block alone
                     // would not free the picture.
                     METAFILEPICT pict{MM_ANISOTROPIC, 500, 500,
                                       SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data())};
                     return static_cast<HANDLE>(Block(&pict, sizeof pict));
                   },
                   [](HANDLE h) {
                     auto* pict = static_cast<METAFILEPICT*>(GlobalLock(h));
                     EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
                     EXPECT_EQ(pict->xExt, 500);
                     pl::Surface s;
                     EXPECT_TRUE(pl::automation::RenderMetaFile(pict->hMF, &s));
                     GlobalUnlock(h);
                   }}),
    [](const testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

TEST_F(Clipboard, TextConvertsBetweenUnicodeAndCodePage1252) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, Block(kText, sizeof kText));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // Only Unicode text was set, so this is converted on request: eleven one-byte characters and the
  // NUL make 12 bytes.
  EXPECT_EQ(Bytes(GetClipboardData(CF_TEXT)), std::string("Pa 120/80 \xe9", 12));
  CloseClipboard();
  std::wstring text;
  ASSERT_TRUE(pl::automation::ReadClipboardText(&text));
  EXPECT_EQ(text, kText);
  ASSERT_TRUE(pl::automation::WriteClipboardText(L"from a test"));
  ASSERT_TRUE(pl::automation::ReadClipboardText(&text));
  EXPECT_EQ(text, L"from a test");
  // Writing text replaces all earlier content, and the converted CF_TEXT is not listed as a format
  // of its own.
  EXPECT_EQ(pl::automation::ClipboardFormats(), (std::vector<UINT>{CF_UNICODETEXT}));
}

TEST_F(Clipboard, FormatsEnumerateInOrderAndReplacingFreesTheOldData) {
  UINT mine = RegisterClipboardFormatW(L"Pressora Table");
  EXPECT_EQ(RegisterClipboardFormatW(L"pressora table"), mine) << "names match without regard to case";
  EXPECT_GE(mine, 0xC000u);
  wchar_t name[32];
  EXPECT_EQ(GetClipboardFormatNameW(mine, name, 32), 14);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(mine, Block("a", 1));
  SetClipboardData(CF_ENHMETAFILE, RedSquare());
  SetClipboardData(mine, Block("b", 1));  // replaces (and frees) the first block
  // The replaced format keeps its first place although its new data was set after the metafile.
  EXPECT_EQ(EnumClipboardFormats(0), mine);
  EXPECT_EQ(EnumClipboardFormats(mine), CF_ENHMETAFILE);
  EXPECT_EQ(EnumClipboardFormats(CF_ENHMETAFILE), 0u);
  EXPECT_EQ(CountClipboardFormats(), 2);
  EXPECT_EQ(Bytes(GetClipboardData(mine)), "b");
  HGLOBAL notMeta = Block("x", 1);
  EXPECT_EQ(SetClipboardData(CF_ENHMETAFILE, notMeta), nullptr) << "not a metafile";
  GlobalFree(notMeta);  // refused data stays the caller's
  CloseClipboard();
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(Clipboard, BusyAndNotOpenFail) {
  HGLOBAL h = Block("z", 1);
  EXPECT_EQ(SetClipboardData(CF_TEXT, h), nullptr) << "not open";
  EXPECT_FALSE(EmptyClipboard());
  EXPECT_FALSE(CloseClipboard());
  GlobalFree(h);
  pl::automation::SetClipboardBusy(true);
  // Cleared so that a nonzero code afterwards can only come from the failed open.
  SetLastError(0);
  EXPECT_FALSE(OpenClipboard(nullptr));
  EXPECT_NE(GetLastError(), 0u);
  EXPECT_FALSE(pl::automation::WriteClipboardText(L"no"));
  pl::automation::SetClipboardBusy(false);
  EXPECT_TRUE(OpenClipboard(nullptr));
  EXPECT_TRUE(OpenClipboard(nullptr)) << "the same thread may open it again";
  EXPECT_TRUE(CloseClipboard());
}

}  // namespace
