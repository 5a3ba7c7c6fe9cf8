// Dialog and menu templates read back as the structures the dialog and menu code consume.
#include <gtest/gtest.h>

#include <pl/restemplate.h>

#include "tests/platform/resource/test_util.h"

using restest::Bytes;
using restest::TestImage;

namespace {

// Loads the dialog and menu resources built into the test image, runs them through
// pl::ParseDialogTemplate and pl::ParseMenuTemplate, and compares the structures that come out
// with expected values field by field. Resource() finds a resource and copies its bytes, and the
// tests hand that copy to a parser whole, cut short or with one byte changed. The nesting test
// builds its menu bytes by hand instead. Expected styles are exact, so a bit too many in a parsed
// style fails as surely as a missing one.
constexpr DWORD WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000, WS_CAPTION = 0x00C00000,
                WS_BORDER = 0x00800000, WS_SYSMENU = 0x00080000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                WS_VSCROLL = 0x00200000, DS_MODALFRAME = 0x80, DS_SETFONT = 0x40, WS_EX_CONTEXTHELP = 0x400,
                WS_EX_CLIENTEDGE = 0x200;

// ASSERT_ macros need a function that returns void, so a resource that isn't found is recorded as
// a failure here and the helper still goes on to Bytes().
std::vector<uint8_t> Resource(LPCWSTR name, LPCWSTR type) {
  HRSRC r = FindResourceW(TestImage(), name, type);
  EXPECT_NE(r, nullptr);
  return Bytes(TestImage(), r);
}

TEST(DialogTemplate, ReadsBackTheScript) {
  auto bytes = Resource(MAKEINTRESOURCEW(102), RT_DIALOG);
  pl::DialogTemplate d;
  std::string error;
  // Stops the test on failure, because the checks below would read a structure that was never
  // filled; the parser's own message is printed as the reason.
  ASSERT_TRUE(pl::ParseDialogTemplate(bytes.data(), bytes.size(), d, &error)) << error;
  EXPECT_EQ(d.style, DS_MODALFRAME | WS_POPUP | WS_SYSMENU | WS_CAPTION | DS_SETFONT);
  EXPECT_EQ(d.exStyle, WS_EX_CONTEXTHELP);
  EXPECT_EQ(d.helpId, 77u);
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_EQ(d.cx, 200);
  EXPECT_EQ(d.cy, 120);
  // A dialog without a menu reads back as an empty name, not as an ordinal.
  EXPECT_FALSE(d.menu.isOrdinal);
  EXPECT_TRUE(d.menu.text.empty());
  EXPECT_TRUE(d.windowClass.text.empty());
  EXPECT_EQ(d.title, L"Settings");
  ASSERT_TRUE(d.hasFont);
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.weight, 400);
  EXPECT_EQ(d.italic, 0);
  EXPECT_EQ(d.charset, 1);
  EXPECT_EQ(d.typeface, L"MS Shell Dlg");

  // The expected side of one control. A nonzero atom means the class is compared as an ordinal and
  // cls is ignored; a null text means the title is compared as an ordinal, and ordinal is read in
  // that case alone.
  struct Item {
    DWORD id;
    WORD atom;               // 0: the class is a name
    const wchar_t* cls;
    const wchar_t* text;     // nullptr: an ordinal
    WORD ordinal;
    DWORD style;
    DWORD exStyle;
    SHORT x, y, cx, cy;
  };
  const DWORD base = WS_CHILD | WS_VISIBLE;
  // Rows stand in the order of the parsed items, since the loop pairs them by index. The first
  // row's style comes to 0x40000000 | 0x10000000 | 0x00020000 = 0x50020000. The bitmap row takes
  // WS_CHILD without base, so it must read back without WS_VISIBLE. An id of 0xFFFFFFFF is -1 kept
  // at the full 32 bits.
  const Item expected[] = {
      {1001, pl::kDialogClassStatic, nullptr, L"&Label:", 0, base | WS_GROUP, 0, 7, 9, 40, 8},
      {1002, pl::kDialogClassEdit, nullptr, L"", 0, base | WS_TABSTOP | 0x80 /*ES_AUTOHSCROLL*/, WS_EX_CLIENTEDGE, 50, 7, 60, 12},
      {1, pl::kDialogClassButton, nullptr, L"OK", 0, base | WS_TABSTOP | 0x1 /*BS_DEFPUSHBUTTON*/, 0, 90, 100, 50, 14},
      {2, pl::kDialogClassButton, nullptr, L"Cancel", 0, base, 0, 143, 100, 50, 14},
      {1004, 0, L"msctls_trackbar32", L"", 0, base | WS_TABSTOP | 0x1, 0, 7, 30, 100, 15},
      {0xFFFFFFFF, pl::kDialogClassStatic, nullptr, nullptr, 116, WS_CHILD | 0xE /*SS_BITMAP*/, 0, 150, 30, 20, 20},
      {0xFFFFFFFF, pl::kDialogClassButton, nullptr, L"Group", 0, base | 0x7 /*BS_GROUPBOX*/, 0, 5, 50, 190, 40},
      {1010, pl::kDialogClassButton, nullptr, L"Check", 0, base | WS_TABSTOP | 0x3, 0, 10, 60, 60, 10},
      {1011, pl::kDialogClassComboBox, nullptr, L"", 0, base | WS_TABSTOP | 0x3 | WS_VSCROLL, 0, 80, 60, 60, 50},
      {1012, pl::kDialogClassStatic, nullptr, nullptr, 1005, base | 0x3 /*SS_ICON*/, 0, 150, 60, 0, 0},
  };
  // The loop indexes expected by the parsed count, so unequal sizes must end the test before it
  // starts.
  ASSERT_EQ(d.items.size(), std::size(expected));
  for (size_t i = 0; i < d.items.size(); ++i) {
    const auto& it = d.items[i];
    const auto& e = expected[i];
    EXPECT_EQ(it.id, e.id) << i;
    if (e.atom) {
      EXPECT_TRUE(it.windowClass.isOrdinal) << i;
      EXPECT_EQ(it.windowClass.ordinal, e.atom) << i;
    } else {
      EXPECT_FALSE(it.windowClass.isOrdinal) << i;
      EXPECT_EQ(it.windowClass.text, e.cls) << i;
    }
    // An empty text such as the edit control's L"" is not null, so it takes this branch: an empty
    // title must come back as a name, not as ordinal 0.
    if (e.text) {
      EXPECT_FALSE(it.title.isOrdinal) << i;
      EXPECT_EQ(it.title.text, e.text) << i;
    } else {
      EXPECT_TRUE(it.title.isOrdinal) << i;
      EXPECT_EQ(it.title.ordinal, e.ordinal) << i;
    }
    EXPECT_EQ(it.style, e.style) << i;
    EXPECT_EQ(it.exStyle, e.exStyle) << i;
    EXPECT_EQ(it.x, e.x) << i;
    EXPECT_EQ(it.y, e.y) << i;
    EXPECT_EQ(it.cx, e.cx) << i;
    EXPECT_EQ(it.cy, e.cy) << i;
    EXPECT_EQ(it.helpId, 0u) << i;
    EXPECT_TRUE(it.creationData.empty()) << i;
  }
}

TEST(DialogTemplate, DefaultStyleWithoutStyleStatement) {
  auto bytes = Resource(L"PLAIN", RT_DIALOG);
  pl::DialogTemplate d;
  // Called without the error argument, which is therefore optional.
  ASSERT_TRUE(pl::ParseDialogTemplate(bytes.data(), bytes.size(), d));
  // With no style of its own the dialog gets 0x80000000 | 0x00800000 | 0x00080000 = 0x80880000.
  // DS_SETFONT is not among the bits, which agrees with hasFont being false.
  EXPECT_EQ(d.style, WS_POPUP | WS_BORDER | WS_SYSMENU);
  EXPECT_FALSE(d.hasFont);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].style, WS_CHILD | WS_VISIBLE | WS_GROUP | 0x1 /*SS_CENTER*/);
}

TEST(DialogTemplate, RejectsWhatIsNotATemplate) {
  auto good = Resource(MAKEINTRESOURCEW(102), RT_DIALOG);
  // One structure serves all calls of this test, so the emptiness check in the second loop also
  // demands that a refused template leaves no items behind.
  pl::DialogTemplate d;
  // Every cut short of the whole template fails (the last item's creation-data count is its
  // last field).
  for (size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(pl::ParseDialogTemplate(good.data(), n, d)) << n;

  // Names one byte to overwrite in a good template and a part of the message the parser must then
  // give.
  struct Case {
    size_t offset;
    uint8_t value;
    const char* message;
  };
  // The header's words are little-endian and the offsets hit their low bytes. The signature 0xFFFF
  // turns into 0xFF00, and the item count of 10 turns into 0x00FF, so 255 items are announced
  // where ten follow.
  const Case cases[] = {
      {0, 2, "not an extended dialog template"},            // version
      {2, 0, "not an extended dialog template"},            // signature
      {16, 0xFF, "more dialog items than the template can hold"},  // item count
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that exactly one byte differs from the good template.
    auto bad = good;
    bad[c.offset] = c.value;
    std::string error;
    EXPECT_FALSE(pl::ParseDialogTemplate(bad.data(), bad.size(), d, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_TRUE(d.items.empty());
  }
  // A null pointer is refused even though the size claims 100 bytes.
  EXPECT_FALSE(pl::ParseDialogTemplate(nullptr, 100, d));
}

TEST(MenuTemplate, ReadsBackTheScript) {
  auto bytes = Resource(L"ZOOMMENU", RT_MENU);
  pl::MenuTemplate m;
  std::string error;
  ASSERT_TRUE(pl::ParseMenuTemplate(bytes.data(), bytes.size(), m, &error)) << error;
  ASSERT_EQ(m.items.size(), 2u);
  const auto& zoom = m.items[0];
  EXPECT_TRUE(zoom.popup);
  EXPECT_EQ(zoom.text, L"Zoom");
  EXPECT_EQ(zoom.flags, 0x10);  // MF_POPUP
  // Must hold before the children at indexes 0 to 4 are read below.
  ASSERT_EQ(zoom.items.size(), 5u);

  struct Item {
    WORD id;
    const wchar_t* text;
    WORD flags;
    bool separator;
  };
  // The first four children of the pop-up; the fifth is a pop-up itself and is checked after the
  // loop. Leading blanks belong to the text. The separator has id 0, no text and no flags, so the
  // separator field is what marks it.
  const Item expected[] = {
      {1130, L"     x10", 0, false},
      {1131, L"     x5", 0x8 /*MF_CHECKED*/, false},
      {0, L"", 0, true},
      {1200, L"Off", 0x1 | 0x2 /*MF_GRAYED | MF_DISABLED*/, false},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(zoom.items[i].popup) << i;
    EXPECT_EQ(zoom.items[i].id, expected[i].id) << i;
    EXPECT_EQ(zoom.items[i].text, expected[i].text) << i;
    EXPECT_EQ(zoom.items[i].flags, expected[i].flags) << i;
    EXPECT_EQ(zoom.items[i].separator, expected[i].separator) << i;
  }
  const auto& more = zoom.items[4];
  EXPECT_TRUE(more.popup);
  EXPECT_EQ(more.text, L"More");
  ASSERT_EQ(more.items.size(), 1u);
  // The tab and the shortcut after it stay in the text; the parser does not split them off.
  EXPECT_EQ(more.items[0].text, L"Fit\tCtrl+F");
  EXPECT_EQ(more.items[0].id, 1201);

  const auto& help = m.items[1];
  EXPECT_FALSE(help.popup);
  EXPECT_EQ(help.id, 9);
  EXPECT_EQ(help.text, L"&Help");
  // This is the last entry of the top level, so its record in the template also carries the end
  // mark 0x80. Expecting exactly 0x4000 means that the mark must not show up in flags.
  EXPECT_EQ(help.flags, 0x4000);  // MF_HELP
}

TEST(MenuTemplate, RejectsWhatIsNotATemplate) {
  auto good = Resource(L"ZOOMMENU", RT_MENU);
  pl::MenuTemplate m;
  for (size_t n = 0; n < good.size(); ++n) {
    // The header is two words, a version and an offset, so 4 bytes are the shortest input that can
    // parse. Lengths 0 to 3 lack a header, and from 5 on an entry has begun that the data doesn't
    // complete.
    bool ok = pl::ParseMenuTemplate(good.data(), n, m);
    // Only the bare header is a (empty) menu; every other cut fails.
    EXPECT_EQ(ok, n == 4) << n;
  }
  auto ex = good;
  // Sets the low byte of the version word to 1, the version of the extended menu format, which
  // must be refused by name.
  ex[0] = 1;
  std::string error;
  EXPECT_FALSE(pl::ParseMenuTemplate(ex.data(), ex.size(), m, &error));
  EXPECT_NE(error.find("extended menu"), std::string::npos) << error;

  // A header offset beyond the data.
  auto off = good;
  // Byte 2 is the low byte of the header's offset word, which becomes 0x00FF: the entries would
  // start 255 bytes further on.
  off[2] = 0xFF;
  EXPECT_FALSE(pl::ParseMenuTemplate(off.data(), off.size(), m));
  EXPECT_TRUE(m.items.empty());
}

TEST(MenuTemplate, NestingIsBounded) {
  // 40 pop-ups inside each other, each with the end flag.
  std::vector<uint8_t> b = {0, 0, 0, 0};
  // One record is three words: flags 0x0090 (pop-up 0x10 and end mark 0x80), the letter p and its
  // terminator. Pop-up records carry no id, so the next record is at once the first child of this
  // one.
  for (int i = 0; i < 40; ++i) b.insert(b.end(), {0x90, 0x00, 'p', 0, 0, 0});
  pl::MenuTemplate m;
  std::string error;
  EXPECT_FALSE(pl::ParseMenuTemplate(b.data(), b.size(), m, &error));
  // The message matters here: the innermost pop-up has no entries, so the data also runs out, and
  // a bare failure would not show that the depth limit was what stopped the parser.
  EXPECT_NE(error.find("nest"), std::string::npos) << error;
}

}  // namespace
