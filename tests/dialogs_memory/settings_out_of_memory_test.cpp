// The Settings dialog over the synthetic recording when memory runs out while it writes its units
// labels for a new source channel: the dialog marks the texts it sets itself so that their change
// notices are not taken for the user's edits, and the failure must not leave that mark behind.
// The allocation fails here on demand (support/failing_new.h), armed when the units label takes
// its text, so that the next allocation, the dialog's own, fails.
#include <new>

#include "dialogs/settings_dialog.h"
#include "dialogs/dialogs_support.h"
#include "support/failing_new.h"

namespace {

using Pressora::SettingsDialog;
namespace pa = pl::automation;
using D = SettingsDialog;

class SettingsOutOfMemory : public dialogstest::Fixture {
 protected:
  void SetUp() override {
    dialogstest::Fixture::SetUp();
    ASSERT_NE(OpenSynthetic(), nullptr);
    doc_->Settings().ReadChannelInfo(doc_->GetDataDocument());
  }
};

// The units label's own procedure, and whether its next text arms the failing allocation.
WNDPROC unitsProc = nullptr;
bool failAfterUnitsText = false;

LRESULT CALLBACK UnitsLabelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = CallWindowProcW(unitsProc, hwnd, msg, wParam, lParam);
  if (msg == WM_SETTEXT && failAfterUnitsText) {
    failAfterUnitsText = false;
    failing_new::countdown = 0;
  }
  return result;
}

int ItemIndex(HWND h, int id, const wchar_t* text) {
  return static_cast<int>(
      SendMessageW(GetDlgItem(h, id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text)));
}

// Picks item `index` of the source list as the user does; answers whether memory ran out.
bool ChooseSource(HWND h, int index) {
  HWND list = GetDlgItem(h, D::kSourceList);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  try {
    SendMessageW(h, WM_COMMAND, MAKEWPARAM(D::kSourceList, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  } catch (const std::bad_alloc&) {
    return true;
  }
  return false;
}

TEST_F(SettingsOutOfMemory, AFailedUnitsLabelLeavesTheDialogTakingItsEdits) {
  SettingsDialog dialog(nullptr);
  dialog.SetDocument(doc_);
  dialog.Settings() = doc_->Settings();
  pa::PushDialogAnswer(
      [&](HWND h) {
        const int lvp = ItemIndex(h, D::kSourceList, L"LVP");
        const int ecg = ItemIndex(h, D::kSourceList, L"ECG");
        ASSERT_GE(ecg, 0);
        ASSERT_EQ(dialog.Settings().sourceChannel, lvp);
        HWND units = GetDlgItem(h, D::kUnits);
        unitsProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(units, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&UnitsLabelProc)));
        ASSERT_NE(unitsProc, nullptr);

        failAfterUnitsText = true;
        const bool failed = ChooseSource(h, ecg);
        const bool armed = !failAfterUnitsText;
        failing_new::countdown = -1;
        failAfterUnitsText = false;
        ASSERT_TRUE(armed) << "the units label was not written";
        ASSERT_TRUE(failed) << "the allocation after the units label did not fail";
        pa::RunUntilIdle();

        // A height the user types is taken and checked (the stored 20 is beyond the ECG
        // channel's range and marked).
        ASSERT_TRUE(IsWindowVisible(GetDlgItem(h, 1054)));
        ASSERT_TRUE(pa::SetEditText(h, D::kPeakHeight, L"0.5"));
        EXPECT_DOUBLE_EQ(dialog.Settings().minPeakHeight, 0.5);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(h, 1054)));
        ASSERT_TRUE(pa::SetEditText(h, D::kPeakHeight, L"0"));
        EXPECT_EQ(dialog.Settings().minPeakHeight, 0.0);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(h, 1054)));
        // A channel the user picks is taken, its labels and height written anew.
        SetDlgItemTextW(h, D::kUnits, L"");
        EXPECT_FALSE(ChooseSource(h, lvp));
        EXPECT_EQ(dialog.Settings().sourceChannel, lvp);
        EXPECT_EQ(dialogstest::Text(h, D::kUnits), L"mmHg");
        EXPECT_EQ(dialogstest::Text(h, D::kFitUnits), L"mmHg change from EDP");

        SetWindowLongPtrW(units, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(unitsProc));
        pa::PressButton(h, IDCANCEL);
      },
      L"Pressora Settings");
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
}

}  // namespace
