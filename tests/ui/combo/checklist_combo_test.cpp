// The bit-set combo box (channel lists typed and applied after 2 s, at drop-down or at once on
// leaving, the all-keyword, the 300-character limit, WM_GETTEXT answering what it copied), the
// check-list combo's items drawn with themed and classic check boxes, separators and command
// items, and the sectioned list; an open combo captured at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <owl/window.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/regional.h>
#include <pl/uxtheme.h>

#include "support/test_env.h"
#include "ui/combo/checklist_combo.h"

namespace {

using namespace pl::automation;
using ORVControls::BitsetComboBox;
using ORVControls::CheckListComboBox;
using ORVControls::SectionedOwnerDrawList;

// Runs real combo and list windows on a virtual clock. A test opens a Parent, types or sends
// messages, lets the queue run idle, then reads the item checks, the summary and the notification
// codes the Parent recorded. The drawing tests capture windows and probe single pixels, so their
// coordinates follow from the item height. DPI and theme are process-wide, which is why the
// Parent's destructor and the theme tests put them back.
constexpr int kCombo = 1100;
constexpr int kList = 1101;

// The combo's parent: records the combo's notifications.
struct Parent : owl::TWindow {
  // The DPI is set before the combo is constructed and before the window exists, so sizes taken
  // from it at either point already fit the wanted display.
  explicit Parent(int dpi = 96) : owl::TWindow(nullptr, L"Channels") {
    pl::SetDisplayDpi(dpi, dpi);
    Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    Attr.X = 200;
    Attr.Y = 150;
    Attr.W = 360;
    Attr.H = 300;
    // Passing this as parent makes the combo a child the framework creates and deletes along with
    // the window, so the raw pointer needs no delete.
    combo = new BitsetComboBox(this, kCombo, 10, 10, 200, 200);
  }
  ~Parent() override { pl::SetDisplayDpi(96, 96); }
  owl::TResult EvCommand(owl::uint id, HWND ctl, owl::uint code) override {
    // A null ctl means a menu or accelerator command, which is not recorded. The base class gets
    // the message either way, so the framework's own dispatch still takes place.
    if (ctl && id == kCombo) codes.push_back(code);
    return owl::TWindow::EvCommand(id, ctl, code);
  }
  void Open(int channels = 8) {
    pl::SetVirtualClock(true);
    // The strings below need the combo's window, so creation comes first. A failed ASSERT only
    // returns from Open, not from the test that called it.
    ASSERT_TRUE(Create());
    // Channel numbers start at 1 and item indexes at 0: "Channel 1" is item 0.
    for (int i = 1; i <= channels; ++i) combo->AddString((L"Channel " + std::to_wstring(i)).c_str());
    RunUntilIdle();
  }
  int Applied() const {
    int n = 0;
    // The comparison adds 1 for a match and 0 otherwise, so other notifications in the record do
    // not count.
    for (owl::uint c : codes) n += c == BitsetComboBox::kAppliedNotification;
    return n;
  }
  std::vector<bool> Checks() const {
    std::vector<bool> v;
    for (int i = 0; i < combo->GetCount(); ++i) v.push_back(combo->IsChecked(i));
    return v;
  }
  void Type(const wchar_t* text) {
    ::SetFocus(combo->EditField());
    // The keys go to the window with the focus, hence the SetFocus on the edit field first. Text
    // typed by a second call is added to what is already there.
    TypeText(text);
    RunUntilIdle();
  }
  BitsetComboBox* combo;
  // Stays null unless a test constructs a list, which has to happen before Open for it to be
  // created together with the window.
  SectionedOwnerDrawList* list = nullptr;
  std::vector<owl::uint> codes;
};

// Builds the expected checks from zero-based item indexes: Bits({0, 2}) is true at items 0 and 2
// of 8. Indexes must be below n, because operator[] does not check them.
std::vector<bool> Bits(std::initializer_list<int> on, int n = 8) {
  std::vector<bool> v(static_cast<size_t>(n), false);
  for (int b : on) v[static_cast<size_t>(b)] = true;
  return v;
}

void KeepCapture(HWND h, const std::string& name) {
  std::string dir = testenv::TempDir();
  // The variable redirects the pictures to a directory of the user's choice; otherwise they go to
  // the test's temporary directory. The path must be plain ASCII, because its bytes are widened
  // one by one.
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  const std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(pl::CaptureWindowPng(h, std::wstring(path.begin(), path.end()).c_str()));
}

TEST(BitsetComboBox, ATypedListIsAppliedTwoSecondsAfterTheLastKeystroke) {
  Parent p;
  p.Open();
  p.Type(L"1-3");
  EXPECT_TRUE(p.combo->Edited());
  EXPECT_EQ(p.combo->PendingTimer(), BitsetComboBox::kEditTimer);
  // One millisecond short of the two seconds nothing may have been applied; the single step below
  // completes the 2000.
  pl::automation::AdvanceClock(1999);
  EXPECT_EQ(p.Applied(), 0);
  EXPECT_EQ(p.Checks(), Bits({}));
  pl::automation::AdvanceClock(1);
  EXPECT_EQ(p.Checks(), Bits({0, 1, 2}));
  EXPECT_EQ(p.Applied(), 1);
  EXPECT_FALSE(p.combo->Edited());
  // -1 means that no timer is pending, so applying the text has also ended the wait.
  EXPECT_EQ(p.combo->PendingTimer(), -1);
  EXPECT_STREQ(p.combo->Summary().c_str(), L"1-3");
  // Typed numbers start at 1 and bits at 0, so "1-3" sets bits 0 to 2 and leaves bit 3 clear.
  EXPECT_TRUE(p.combo->GetBits().Test(2));
  EXPECT_FALSE(p.combo->GetBits().Test(3));
  p.Destroy();
}

TEST(BitsetComboBox, EveryKeystrokeRestartsTheWait) {
  Parent p;
  p.Open();
  p.Type(L"2");
  pl::automation::AdvanceClock(1500);
  // The second keystrokes come at 1500 ms and move the deadline from 2000 to 3500. At 3000 nothing
  // has been applied yet, and the last 500 ms reach it with the text "2,5".
  p.Type(L",5");
  pl::automation::AdvanceClock(1500);
  EXPECT_EQ(p.Applied(), 0);
  pl::automation::AdvanceClock(500);
  EXPECT_EQ(p.Checks(), Bits({1, 4}));
  EXPECT_EQ(p.Applied(), 1);
  p.Destroy();
}

TEST(BitsetComboBox, DroppingTheListOrLeavingAppliesAtOnceAndNoTimerFiresLater) {
  for (bool dropDown : {true, false}) {
    Parent p;
    p.Open();
    p.Type(L"4-6");
    if (dropDown) {
      p.combo->ShowList(true);
    } else {
      // The combo box's notification when the focus leaves it.
      SendMessageW(p.GetHandle(), WM_COMMAND, MAKEWPARAM(kCombo, CBN_KILLFOCUS),
                   reinterpret_cast<LPARAM>(p.combo->GetHandle()));
    }
    RunUntilIdle();
    EXPECT_EQ(p.Checks(), Bits({3, 4, 5})) << dropDown;
    EXPECT_EQ(p.Applied(), 1);
    // Far beyond the two seconds: a timer still running would apply the text again and raise the
    // count to 2.
    pl::automation::AdvanceClock(5000);
    EXPECT_EQ(p.Applied(), 1) << "the edit timer was stopped";
    p.combo->ShowList(false);
    p.Destroy();
  }
}

TEST(BitsetComboBox, TheAllKeywordTheLimitAndTheSet) {
  // The zero-padded texts probe the limit. 299 zeros and the "1" fill 300 characters, so ",2" is
  // cut off, while 297 zeros and "1,2" make exactly 300 and both channels count. Leading zeros do
  // not change the number.
  struct Case {
    std::wstring text;
    std::vector<bool> checks;
    const wchar_t* summary;
  } cases[] = {
      {L"all", Bits({0, 1, 2, 3, 4, 5, 6, 7}), L"All"},
      {L"1,3,8", Bits({0, 2, 7}), L"1,3,8"},
      {L"2-x", Bits({1}), L"2"},                                       // parsing stops at the bad character
      {std::wstring(299, L'0') + L"1,2", Bits({0}), L"1"},      // ",2" lies beyond the 300th character
      {std::wstring(297, L'0') + L"1,2", Bits({0, 1}), L"1-2"},  // exactly 300 characters
  };
  for (const Case& c : cases) {
    Parent p;
    p.Open();
    SetWindowTextW(p.combo->EditField(), c.text.c_str());
    // Applies the text directly, with no waiting, so only the parsing is tested.
    p.combo->ApplyText();
    EXPECT_EQ(p.Checks(), c.checks) << testing::PrintToString(c.text.substr(0, 20));
    EXPECT_STREQ(p.combo->Summary().c_str(), c.summary);
    p.Destroy();
  }
}

TEST(BitsetComboBox, SetBitsChecksTheItemsFromTheFirstBitItem) {
  Parent p;
  p.Open(6);
  // The three inserted items push the six channels to indexes 3 to 8. The indexes given to the
  // calls below are positions after the insertion.
  p.combo->InsertString(L"All channels", 0);
  p.combo->InsertString(L"None", 1);
  p.combo->InsertString(L"", 2);
  p.combo->SetCommandItems(0, 1);
  p.combo->AddSpecialId(2);
  p.combo->SetFirstBitItem(3);
  ORV::Bitset set;
  set.Set(0, true);
  set.Set(4, true);
  set.Set(5, true);
  // Bit n belongs to item n + 3, so bits 0, 4 and 5 check items 3, 7 and 8. The summary counts
  // bits from 1 and ignores the offset, giving "1,5-6".
  p.combo->SetBits(set);
  EXPECT_EQ(p.Checks(), (std::vector<bool>{false, false, false, true, false, false, false, true, true}));
  EXPECT_STREQ(p.combo->Summary().c_str(), L"1,5-6");
  p.Destroy();
}

TEST(CheckListComboBox, GetTextAnswersTheCharactersItCopied) {
  Parent p;
  p.Open();
  p.combo->SetChecked(0, true, true);
  p.combo->SetChecked(1, true, true);
  p.combo->SetChecked(2, true, true);
  EXPECT_EQ(SendMessageW(p.combo->GetHandle(), WM_GETTEXTLENGTH, 0, 0), 3);
  wchar_t full[16] = {};
  EXPECT_EQ(SendMessageW(p.combo->GetHandle(), WM_GETTEXT, 16, reinterpret_cast<LPARAM>(full)), 3);
  EXPECT_STREQ(full, L"1-3");
  // Room for three characters including the terminator. The answer must be the 2 characters
  // copied, not the full length 3 that WM_GETTEXTLENGTH reports.
  wchar_t cut[3] = {};
  EXPECT_EQ(SendMessageW(p.combo->GetHandle(), WM_GETTEXT, 3, reinterpret_cast<LPARAM>(cut)), 2)
      << "two characters and the terminator fit";
  EXPECT_STREQ(cut, L"1-");
  EXPECT_EQ(SendMessageW(p.combo->GetHandle(), WM_GETTEXT, 16, 0), 0) << "no buffer";
  p.Destroy();
}

// The dropped list's pixels.
pl::Surface DroppedList(HWND combo) {
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless cbSize is filled in beforehand. The dropped list is a window of
  // its own, so the capture needs hwndList and not the combo's handle.
  info.cbSize = sizeof(info);
  EXPECT_TRUE(GetComboBoxInfo(combo, &info));
  // Painting is forced here so that the capture does not depend on a pending WM_PAINT.
  PaintNow(info.hwndList, true);
  pl::Surface s;
  EXPECT_TRUE(pl::CaptureWindow(info.hwndList, &s));
  return s;
}

COLORREF At(const pl::Surface& s, int x, int y) {
  // Three bytes per pixel in the order red, green, blue, with no padding between rows: in a
  // surface 100 wide, pixel (2, 1) starts at byte 306.
  const uint8_t* px = &s.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3];
  return RGB(px[0], px[1], px[2]);
}

// A theme change closes the combo's "Button" theme and opens a new one: none while styles are
// off, a fresh handle once they are back; no handle is left open.
TEST(CheckListComboBox, AThemeChangeReopensItsTheme) {
  pl::SetThemeActive(true);
  // Taken before the Parent exists, so the last check shows that destroying the combo closed its
  // theme handle too.
  const int before = pl::LiveThemeHandleCount();
  {
    Parent p;
    p.Open(3);
    ASSERT_NE(p.combo->Theme(), nullptr);
    const int open = pl::LiveThemeHandleCount();
    pl::SetThemeActive(false);  // sends WM_THEMECHANGED to every window
    RunUntilIdle();
    EXPECT_EQ(p.combo->Theme(), nullptr);
    EXPECT_EQ(pl::LiveThemeHandleCount(), open - 1);
    pl::SetThemeActive(true);
    RunUntilIdle();
    EXPECT_NE(p.combo->Theme(), nullptr);
    EXPECT_EQ(pl::LiveThemeHandleCount(), open);
    p.Destroy();
    RunUntilIdle();
  }
  EXPECT_EQ(pl::LiveThemeHandleCount(), before);
}

TEST(CheckListComboBoxLook, AnOpenComboWithThemedAndClassicCheckBoxesAt96And144Dpi) {
  for (bool themed : {true, false}) {
    pl::SetThemeActive(themed);
    for (int dpi : {96, 144}) {
      Parent p(dpi);
      p.Open(5);
      p.combo->InsertString(L"All channels", 0);
      p.combo->InsertString(L"", 1);
      p.combo->SetCommandItems(0, -1);
      p.combo->AddSpecialId(1);
      p.combo->SetFirstBitItem(2);
      // Bits start at item 2 here, so bits 1 and 2 check items 3 and 4. Row 2 (channel 1) stays
      // unchecked and row 3 (channel 2) is checked, and the ink comparison below relies on that
      // pair.
      ORV::Bitset set;
      set.Set(1, true);
      set.Set(2, true);
      p.combo->SetBits(set);
      EXPECT_EQ(p.combo->Theme() != nullptr, themed);
      p.combo->ShowList(true);
      RunUntilIdle();
      const pl::Surface s = DroppedList(p.combo->GetHandle());
      const std::string name = std::string("combo_open_") + (themed ? "themed" : "classic") + std::to_string(dpi);
      COMBOBOXINFO info{};
      info.cbSize = sizeof(info);
      GetComboBoxInfo(p.combo->GetHandle(), &info);
      KeepCapture(info.hwndList, name);
      KeepCapture(p.GetHandle(), name + "_frame");
      // The item height: (text height + leading) x 1.25, rounded.
      const int item = static_cast<int>(SendMessageW(p.combo->GetHandle(), CB_GETITEMHEIGHT, 0, 0));
      // The lower bound grows with the display: 16 x 144 / 96 = 24.
      EXPECT_GE(item, dpi == 96 ? 16 : 24);
      // A check box's top and bottom edges are rows of frame pixels across the box at the left of
      // the bit items; the command item has none (its text starts after a blank).
      const int h = item;
      // Counts the pixel rows of one item in which at least two thirds of a square at the left are
      // darker than 200 in red; with h = 18 that is 12 pixels. The 1 skips the list's border, and
      // row * h assumes that the separator is as tall as the other items.
      auto edges = [&](int row) {
        int n = 0;
        for (int y = 1 + row * h; y < 1 + row * h + h; ++y) {
          int frame = 0;
          for (int x = 1; x < h; ++x) frame += GetRValue(At(s, x, y)) < 200;
          n += frame >= h * 2 / 3;
        }
        return n;
      };
      EXPECT_EQ(edges(0), 0) << name << ": no box beside the command item";
      EXPECT_GE(edges(2), 2) << name << ": a box beside channel 1";
      // Channel 2 is checked: its box holds the check mark's dark pixels.
      auto ink = [&](int row) {
        // Looks at a smaller area with the stricter limit of 128. The checked row is compared with
        // the unchecked one, so dark pixels common to both boxes cancel out, and the margin of 3
        // absorbs small differences.
        int n = 0;
        for (int y = 1 + row * h + 2; y < 1 + row * h + h - 2; ++y)
          for (int x = 4; x < h - 3; ++x) n += GetRValue(At(s, x, y)) < 128;
        return n;
      };
      EXPECT_GT(ink(3), ink(2) + 3) << name << ": the check mark";
      p.combo->ShowList(false);
      p.Destroy();
    }
  }
  // Both values of themed have been used, so the theme is switched back on for the tests that
  // follow.
  pl::SetThemeActive(true);
}

TEST(SectionedOwnerDrawList, TitlesSeparatorsAndIndentedItems) {
  Parent p;
  // Constructed before Open so that creating the parent creates the list as well. Open(0) leaves
  // the combo empty, since only the list matters here.
  p.list = new SectionedOwnerDrawList(&p, kList, 220, 10, 120, 200);
  p.Open(0);
  p.list->AddString(L"Pressures");
  p.list->AddString(L"Systolic");
  p.list->AddString(L"Diastolic");
  p.list->AddString(L"");
  p.list->AddString(L"Rates");
  p.list->AddString(L"Heart rate");
  p.list->AddTitleId(0);
  p.list->AddTitleId(3);
  // The separator at index 3, an empty string, is registered in the same way as the titles at 0
  // and 4.
  p.list->AddTitleId(4);
  p.list->SetSelIndex(1);
  PaintNow(p.list->GetHandle(), true);
  pl::Surface s;
  ASSERT_TRUE(pl::CaptureWindow(p.list->GetHandle(), &s));
  KeepCapture(p.list->GetHandle(), "sectioned_list96");
  const int h = static_cast<int>(SendMessageW(p.list->GetHandle(), LB_GETITEMHEIGHT, 0, 0));
  // Item 1 is selected: highlighted; the separator's middle row is light grey.
  EXPECT_EQ(At(s, s.width - 8, 1 + h + h / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(At(s, s.width / 2, 1 + 3 * h + h / 2), RGB(192, 192, 192));
  EXPECT_EQ(At(s, s.width - 8, 1 + h / 2), GetSysColor(COLOR_WINDOW)) << "a title is never highlighted";
  p.Destroy();
}

}  // namespace
