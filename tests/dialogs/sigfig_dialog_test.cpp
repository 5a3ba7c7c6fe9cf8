// The Format Column dialog: the figures it opens with, the spin's range, a refused 12, and the
// apply-to-all box.
#include "dialogs/sigfig_dialog.h"
#include "dialogs_support.h"

namespace dialogstest {
namespace {

using TableView::SigFigDialog;
namespace pa = pl::automation;

class SigFigTest : public Fixture {};

TEST_F(SigFigTest, OpensWithTheColumnsFiguresAndSpinsWithinOneToTen) {
  SigFigDialog d(nullptr);
  d.significantFigures = 6;
  // Execute does not return until the dialog closes, so the answer is queued first and has to end
  // by pressing a button.
  pa::PushDialogAnswer([](HWND h) {
    EXPECT_EQ(Text(h, 1001), L"6");
    HWND spin = GetDlgItem(h, 1003);
    const LRESULT range = SendMessageW(spin, UDM_GETRANGE, 0, 0);
    // UDM_GETRANGE packs the upper limit in the low word and the lower limit in the high word.
    EXPECT_EQ(LOWORD(range), 10);
    EXPECT_EQ(HIWORD(range), 1);
    EXPECT_FALSE(Checked(h, 1002));
    pa::PressButton(h, IDCANCEL);
  }, L"Format Column");
  EXPECT_EQ(d.Execute(), IDCANCEL);
}

TEST_F(SigFigTest, TwelveKeepsTheDialogOpenAndApplyToAllIsReturned) {
  SigFigDialog d(nullptr);
  pa::PushDialogAnswer([&](HWND h) {
    pa::SetEditText(h, 1001, L"12");
    // Queued before OK is pressed because the message box comes up during that press; a pending
    // count of 0 afterwards shows it was used.
    pa::PushMessageBoxAnswer(IDOK, L"Value is not in the range 1 to 10.");
    pa::PressButton(h, IDOK);
    EXPECT_EQ(pa::PendingMessageBoxAnswers(), 0) << "the edit's validator told the user";
    EXPECT_TRUE(IsWindow(h)) << "refused by the edit's range";
    // The refused 12 still reaches the field, so its value counts only once Execute has returned
    // IDOK.
    EXPECT_EQ(d.significantFigures, 12);
    pa::SetEditText(h, 1001, L"3");
    pa::SetChecked(h, 1002, true);
    pa::PressButton(h, IDOK);
  });
  ASSERT_EQ(d.Execute(), IDOK);
  EXPECT_EQ(d.significantFigures, 3);
  EXPECT_TRUE(d.applyToAll);
}

// WithParamInterface adds the parameter alone, since SigFigTest already brings in the gtest base
// class.
class SigFigCapture : public SigFigTest, public ::testing::WithParamInterface<int> {};

TEST_P(SigFigCapture, Dialog) {
  const int dpi = GetParam();
  // Set before the dialog is shown; 96 is 100% scaling and 144 is 150%.
  pl::SetDisplayDpi(dpi, dpi);
  SigFigDialog d(nullptr);
  d.applyToAll = true;
  pa::PushDialogAnswer([&](HWND h) {
    // The DPI suffix keeps the names apart: format_column96 and format_column144.
    Keep(h, "format_column" + std::to_string(dpi));
    pa::PressButton(h, IDCANCEL);
  });
  d.Execute();
}

INSTANTIATE_TEST_SUITE_P(Dpi, SigFigCapture, ::testing::Values(96, 144));

}  // namespace
}  // namespace dialogstest
