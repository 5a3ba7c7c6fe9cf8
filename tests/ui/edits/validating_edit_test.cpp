// DoubleEdit and IntEdit over a dialog: the whole-text range check over a table of inputs under
// a full stop and a comma as the user's decimal separator, the characters that can be typed,
// the transfer and the range messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <owl/applicat.h>
#include <owl/dialog.h>
#include <pl/automation.h>
#include <pl/regional.h>

#include "ui/edits/validating_edit.h"
#include "support/own_process.h"

namespace {

using pl::automation::MessageBoxAt;
using pl::automation::MessageBoxCount;
using pl::automation::PushMessageBoxAnswer;

constexpr int kDialog = 500;

// An IntEdit takes only its upper limit and starts at 1, while a DoubleEdit takes the lower and
// then the upper limit. The ids must match the edit controls of template 500, to which Create
// binds these objects.
struct NumbersDialog : owl::TDialog {
  NumbersDialog() : owl::TDialog(nullptr, owl::TResId(kDialog)) {
    cycles = new IntEdit(this, 1001, 1000);
    offset = new DoubleEdit(this, 1002, -10000, 10000);
    percent = new DoubleEdit(this, 1003, 0, 100);
    figures = new IntEdit(this, 1004, 10);
  }
  IntEdit* cycles;
  DoubleEdit* offset;
  DoubleEdit* percent;
  IntEdit* figures;
};

// The user's separators: a comma locale has a full stop for thousands and a semicolon for lists.
void UseSeparator(const std::wstring& decimal) {
  // Starting from the defaults keeps the other settings equal in both runs. The thousands
  // separator has to change along with the decimal one, or the comma would stand for both.
  pl::RegionalSettings r = pl::DefaultRegionalSettings();
  r.decimalSeparator = decimal;
  if (decimal == L",") {
    r.thousandsSeparator = L".";
    r.listSeparator = L";";
  }
  pl::SetRegionalSettings(r);
}

// Passing false asks for the verdict without a message box, so the tables can run through refused
// texts unattended. The dialog must have been created, as the text goes through the edit's window.
bool Valid(owl::TEdit* edit, const wchar_t* text) {
  edit->SetText(text);
  return edit->IsValid(false);
}

class Separators : public ::testing::TestWithParam<const wchar_t*> {
 protected:
  void SetUp() override { UseSeparator(GetParam()); }
  void TearDown() override { pl::ResetRegionalSettings(); }
};

TEST_P(Separators, OnlyAWholeNumberInTheRangeIsValid) {
  RUN_IN_OWN_PROCESS();  // the locale record is built once, from the separator set first
  const std::wstring sep = GetParam();
  const bool comma = sep == L",";
  NumbersDialog dlg;
  ASSERT_TRUE(dlg.Create());
  // Both limits belong to the range: 10000 passes and 10001 does not. The value counts, not the
  // spelling, so 1e4 passes as 10000 and 1e-2 as 0.01, while 1e999 exceeds a double and is
  // refused. A number with anything left before or after it, even a blank, is refused too.
  struct Case {
    const wchar_t* text;
    bool offset;   // -10000 to 10000
    bool percent;  // 0 to 100
  } common[] = {
      {L"-10000", true, false}, {L"10000", true, false}, {L"1e4", true, false}, {L"12500", false, false},
      {L"10001", false, false}, {L"0", true, true},      {L"100", true, true},  {L"-1", true, false},
      {L"+7", true, true},      {L"", false, false},     {L"1e", false, false}, {L"--5", false, false},
      {L"2-3", false, false},   {L"e5", false, false},   {L"-", false, false},  {L"1e999", false, false},
      {L"abc", false, false},   {L" 5", false, false},   {L"5 ", false, false}, {L"1e-2", true, true},
  };
  for (const Case& c : common) {
    EXPECT_EQ(Valid(dlg.offset, c.text), c.offset) << testing::PrintToString(std::wstring(c.text));
    EXPECT_EQ(Valid(dlg.percent, c.text), c.percent) << testing::PrintToString(std::wstring(c.text));
  }
  // No grouping is read. Under a comma "1,000" is 1 and so lies within 0 to 100, where a grouped
  // 1000 would not; "1.000" does the same under a full stop. The other locale's separator makes
  // the text invalid.
  struct Decimal {
    const wchar_t* text;
    bool dot;    // valid under a full stop
    bool comma;  // valid under a comma
  } decimals[] = {
      {L"99.5", true, false}, {L"99,5", false, true}, {L"100.5", false, false}, {L"100,5", false, false},
      {L".5", true, false},   {L",5", false, true},   {L"1.5e1", true, false},  {L"1,5e1", false, true},
      {L"1.2.3", false, false}, {L"1,2,3", false, false}, {L"1,000", false, true}, {L"1.000", true, false},
  };
  for (const Decimal& d : decimals)
    EXPECT_EQ(Valid(dlg.percent, d.text), comma ? d.comma : d.dot) << testing::PrintToString(std::wstring(d.text));

  // "1.0" is refused under both separators although its value is whole, since an integer edit
  // accepts digits alone. Leading zeros do no harm: "007" is 7.
  struct IntCase {
    const wchar_t* text;
    bool valid;  // 1 to 10
  } ints[] = {{L"0", false}, {L"1", true}, {L"10", true}, {L"11", false}, {L"", false},
              {L"5x", false}, {L"-3", false}, {L"1.0", false}, {L"1,0", false}, {L"007", true}};
  for (const IntCase& c : ints)
    EXPECT_EQ(Valid(dlg.figures, c.text), c.valid) << testing::PrintToString(std::wstring(c.text));
  EXPECT_TRUE(Valid(dlg.cycles, L"1000"));
  EXPECT_FALSE(Valid(dlg.cycles, L"1001"));
  dlg.Destroy();
}

TEST_P(Separators, TypingKeepsOnlyTheFiltersCharacters) {
  RUN_IN_OWN_PROCESS();  // the locale record is built once, from the separator set first
  const std::wstring sep = GetParam();
  NumbersDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  // The filter judges single characters, not the number they form. In the first case a and x drop
  // out and leave -12.5E3, which is -12500 and below the edit's lower limit, yet it stays in the
  // field until the range check. In the last, losing the e turns 4e2 into 42.
  struct Case {
    owl::TEdit* edit;
    std::wstring typed;
    std::wstring kept;
  } cases[] = {
      {dlg.offset, L"-12a" + sep + L"5xE3", L"-12" + sep + L"5E3"},
      {dlg.percent, L"q1e2", L"1e2"},
      {dlg.figures, L"-12", L"12"},   // numbers only: no minus sign
      {dlg.cycles, L"4e2", L"42"},
  };
  for (const Case& c : cases) {
    // The typed keys go to the control with the focus, so it is set before TypeText; RunUntilIdle
    // then lets the edit handle them before its text is read.
    c.edit->SetFocus();
    c.edit->SetText(L"");
    pl::automation::TypeText(c.typed.c_str());
    pl::automation::RunUntilIdle();
    EXPECT_EQ(c.edit->GetText(), c.kept) << testing::PrintToString(c.typed);
  }
  // The digits-only style does the filtering for integers. A DoubleEdit cannot carry it, because
  // it needs the sign, the separator and the exponent.
  EXPECT_NE(GetWindowLongPtrW(dlg.figures->GetHandle(), GWL_STYLE) & ES_NUMBER, 0);
  EXPECT_EQ(GetWindowLongPtrW(dlg.offset->GetHandle(), GWL_STYLE) & ES_NUMBER, 0);
  dlg.Destroy();
}

TEST_P(Separators, TransferWritesTheShortestFormAndReadsTheWholeText) {
  RUN_IN_OWN_PROCESS();  // the locale record is built once, from the separator set first
  const std::wstring sep = GetParam();
  // The upper limit comes first here, the reverse of DoubleEdit's order: this range is 0 to 100.
  FltRangeValidator v(100, 0);
  WCHAR text[64] = L"1";
  double value = 0.1;
  EXPECT_EQ(v.Transfer(text, &value, owl::tdSetData), 0u) << "without the transfer option nothing moves";
  EXPECT_STREQ(text, L"1");
  v.SetOption(owl::voTransfer);
  struct Case {
    double value;
    std::wstring text;
  } cases[] = {{0.1, L"0" + sep + L"1"}, {1e20, L"1e+20"}, {-2.5, L"-2" + sep + L"5"}, {100, L"100"}};
  // Transfer does not check the range: 1e20 and -2.5 lie outside 0 to 100 and still go both ways.
  // Reading the text back must give the same double, so the short form may lose nothing.
  for (const Case& c : cases) {
    double in = c.value;
    EXPECT_EQ(v.Transfer(text, &in, owl::tdSetData), sizeof(double));
    EXPECT_EQ(std::wstring(text), c.text);
    // No case has the value 0, so a read that left this untouched would fail the comparison.
    double out = 0;
    EXPECT_EQ(v.Transfer(text, &out, owl::tdGetData), sizeof(double));
    EXPECT_DOUBLE_EQ(out, c.value);
  }
  EXPECT_EQ(v.Transfer(text, &value, owl::tdSizeData), sizeof(double));
}

INSTANTIATE_TEST_SUITE_P(Decimal, Separators, ::testing::Values(L".", L","),
                         [](const testing::TestParamInfo<const wchar_t*>& i) {
                           // Test names may hold only letters, digits and underscores, so the
                           // separators themselves cannot serve.
                           return std::wstring(i.param) == L"." ? std::string("FullStop") : std::string("Comma");
                         });

TEST(DoubleEditError, WithoutAnApplicationTheBoxIsTaskModalOverTheActiveWindow) {
  NumbersDialog dlg;
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  SetActiveWindow(dlg.GetHandle());
  pl::automation::ClearMessageBoxes();
  dlg.offset->SetText(L"12500");
  // The answer is queued before the check, because the message box is modal and IsValid(true)
  // would wait for it.
  PushMessageBoxAnswer(IDOK, L"Please enter a number from -10000 to 10000.");
  EXPECT_FALSE(dlg.offset->IsValid(true));
  ASSERT_EQ(MessageBoxCount(), 1);
  // 0x2030 is MB_TASKMODAL (0x2000) with MB_ICONEXCLAMATION (0x30) and a lone OK button (0).
  EXPECT_EQ(MessageBoxAt(0).type, 0x2030u);
  EXPECT_EQ(MessageBoxAt(0).owner, dlg.GetHandle());
  EXPECT_STREQ(MessageBoxAt(0).text, L"Please enter a number from -10000 to 10000.");
  EXPECT_STREQ(MessageBoxAt(0).caption, L"");
  // 0 would be inside this range, so reading an empty text as 0 would let it pass.
  dlg.percent->SetText(L"");
  PushMessageBoxAnswer(IDOK, L"from 0 to 100.");
  EXPECT_FALSE(dlg.percent->IsValid(true)) << "an empty text is refused, not read as 0";
  EXPECT_EQ(MessageBoxCount(), 2);
  dlg.Destroy();
}

TEST(DoubleEditError, UnderAnApplicationTheBoxIsOwnedByItsLastActivePopup) {
  owl::TApplication app(L"Pressora Test");
  owl::TWindow main(nullptr, L"Main");
  main.Attr.Style = WS_OVERLAPPEDWINDOW;
  ASSERT_TRUE(main.Create());
  app.SetMainWindow(&main);
  pl::automation::ClearMessageBoxes();
  FltRangeValidator v(100, 0);
  PushMessageBoxAnswer(IDOK, L"from 0 to 100.");
  // No owner is handed over, so the window found below can only come from the application.
  v.Error(nullptr);
  ASSERT_EQ(MessageBoxCount(), 1);
  EXPECT_EQ(MessageBoxAt(0).owner, main.GetHandle());
  // The mask keeps the icon bits, so the buttons and the modality do not affect the comparison.
  EXPECT_EQ(MessageBoxAt(0).type & 0xF0u, MB_ICONEXCLAMATION);
  EXPECT_EQ(MessageBoxAt(0).type & MB_TASKMODAL, 0u);
  EXPECT_STREQ(MessageBoxAt(0).caption, L"Pressora Test");
  // Locals die in reverse order, main before app, so the application has to let go of the window
  // first.
  app.SetMainWindow(nullptr);
}

TEST(IntEditError, TheIntegerEditReportsTheFrameworksRangeMessage) {
  NumbersDialog dlg;
  ASSERT_TRUE(dlg.Create());
  // The count below is a total, so boxes from earlier tests are cleared away first.
  pl::automation::ClearMessageBoxes();
  dlg.figures->SetText(L"0");
  PushMessageBoxAnswer(IDOK, L"1 to 10");
  EXPECT_FALSE(dlg.figures->IsValid(true));
  EXPECT_EQ(MessageBoxCount(), 1);
  dlg.Destroy();
}

}  // namespace
