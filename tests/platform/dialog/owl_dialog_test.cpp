// The framework's dialog and control classes over the dialog manager: binding the template's
// controls, modal Execute under a script, CanClose with validators, data transfer, scroll-bar
// handlers, and pop-up menus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ids.h"
#include "owl/checkbox.h"
#include "owl/combobox.h"
#include "owl/dialog.h"
#include "owl/edit.h"
#include "owl/listbox.h"
#include "owl/menu.h"
#include "owl/scrollba.h"
#include "owl/static.h"
#include "owl/validate.h"
#include "pl/automation_ui.h"

namespace {

using namespace pl::automation;

// The list is a function-local static, so it outlives each test and SetUp has to empty it. A
// captureless lambda can still reach it through this function.
std::vector<std::wstring>& Failures() {
  static std::vector<std::wstring> f;
  return f;
}

// The two fields follow the order in which the dialog's constructor creates the controls it flags
// wfTransfer, and 32 matches the edit's limit. The dialog receives only a bare pointer, so change
// both sides together.
struct Transfer {
  WCHAR name[32];
  uint16_t enabled;
};

class SettingsDialog : public owl::TDialog {
 public:
  // The C++ objects exist before any window does; Execute later ties each one to the template
  // control with the same id. The dialog, as parent, owns them.
  explicit SettingsDialog(owl::TWindow* parent) : owl::TDialog(parent, owl::TResId(L"ALLCONTROLS")) {
    name = new owl::TEdit(this, IDC_NAME, 32);
    name->SetFlag(owl::wfTransfer);
    enabled = new owl::TCheckBox(this, IDC_ENABLED);
    enabled->SetFlag(owl::wfTransfer);
    count = new owl::TEdit(this, IDC_COUNT, 8);
    // Both ends count as valid: 1 and 10 pass, 0 and 11 do not.
    count->SetValidator(new owl::TRangeValidator(1, 10));
    unit = new owl::TComboBox(this, IDC_UNIT);
    bar = new Bar(this);
    note = new owl::TStatic(this, IDC_NOTE, 0);
  }
  struct Bar : owl::TScrollBar {
    explicit Bar(owl::TWindow* parent) : owl::TScrollBar(parent, IDC_BAR) {}
    void SBLineDown() override {
      // Counting shows that the message reached this override; the base call is still needed
      // because it moves the thumb.
      ++lineDowns;
      owl::TScrollBar::SBLineDown();
    }
    int lineDowns = 0;
  };
  void SetupWindow() override {
    // The base call comes first because the strings, selection and range below need the controls'
    // window handles.
    owl::TDialog::SetupWindow();
    for (const wchar_t* u : {L"mmHg", L"kPa"}) unit->AddString(u);
    unit->SetSelIndex(0);
    bar->SetRange(0, 50);
    setupRan = true;
  }
  owl::TEdit* name;
  owl::TCheckBox* enabled;
  owl::TEdit* count;
  owl::TComboBox* unit;
  Bar* bar;
  owl::TStatic* note;
  bool setupRan = false;
};

class OwlDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Failures().clear();
    // The handler stays installed beyond the test body, so TearDown removes it.
    SetFailureHandler([](const wchar_t* m) { Failures().push_back(m); });
    ClearDialogAnswers();
  }
  void TearDown() override { SetFailureHandler(nullptr); }
};

TEST_F(OwlDialogTest, ExecuteBindsTheControlsTransfersAndChecksTheValidatorsBeforeOk) {
  SettingsDialog dlg(nullptr);
  Transfer data{L"Aorta", 1};
  dlg.SetTransferBuffer(&data);
  bool rejected = false;
  // Execute is modal, so the script is queued first and runs while the dialog is open. Its
  // captured locals remain alive because Execute is called in the same scope.
  PushDialogAnswer([&](HWND h) {
    EXPECT_EQ(dlg.GetHandle(), h);
    EXPECT_EQ(dlg.count->GetHandle(), GetDlgItem(h, IDC_COUNT));
    EXPECT_EQ(ControlText(GetDlgItem(h, IDC_NAME)), L"Aorta");  // set by the transfer
    EXPECT_EQ(IsDlgButtonChecked(h, IDC_ENABLED), BST_CHECKED);
    EXPECT_EQ(dlg.unit->GetString(0), L"mmHg");
    SetEditText(h, IDC_NAME, L"Left ventricle");
    SetChecked(h, IDC_ENABLED, false);
    SetEditText(h, IDC_COUNT, L"42");
    // The answer must be waiting before OK is pressed, since the refusal opens a message box
    // inside that press.
    PushMessageBoxAnswer(IDOK, L"1 to 10");
    PressButton(h, IDOK);  // refused: the count is out of range
    // An open dialog and a used-up answer together prove the refusal. The flag starts false, so
    // the check after Execute also fails if the script never ran.
    rejected = IsWindowVisible(h) && PendingMessageBoxAnswers() == 0;
    EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_COUNT));
    SetEditText(h, IDC_COUNT, L"7");
    PressButton(h, IDOK);
  });
  EXPECT_EQ(dlg.Execute(), IDOK);
  EXPECT_TRUE(dlg.setupRan);
  EXPECT_TRUE(rejected);
  EXPECT_STREQ(data.name, L"Left ventricle");
  EXPECT_EQ(data.enabled, BST_UNCHECKED);
  EXPECT_TRUE(Failures().empty()) << (Failures().empty() ? "" : testing::PrintToString(Failures()[0]));
}

// 99 lies outside 1 to 10, so a validator run would keep the dialog from closing, and no message
// box answer is queued for it.
TEST_F(OwlDialogTest, CancelSkipsTheValidatorsAndTheTransfer) {
  SettingsDialog dlg(nullptr);
  Transfer data{L"Aorta", 1};
  dlg.SetTransferBuffer(&data);
  PushDialogAnswer([](HWND h) {
    SetEditText(h, IDC_COUNT, L"99");
    SetEditText(h, IDC_NAME, L"changed");
    KeyPress(VK_ESCAPE);
  });
  EXPECT_EQ(dlg.Execute(), IDCANCEL);
  EXPECT_STREQ(data.name, L"Aorta");
  EXPECT_TRUE(Failures().empty());
}

TEST_F(OwlDialogTest, ScrollMessagesReachTheScrollBarsHandlers) {
  SettingsDialog dlg(nullptr);
  PushDialogAnswer([&](HWND h) {
    HWND bar = GetDlgItem(h, IDC_BAR);
    RECT r;
    GetClientRect(bar, &r);
    // Three pixels in from the right edge, at half height, lands on the arrow.
    Click(bar, POINT{r.right - 3, r.bottom / 2});  // the right arrow
    RunUntilIdle();
    EXPECT_EQ(dlg.bar->lineDowns, 1);
    EXPECT_EQ(dlg.bar->GetPosition(), 1);  // moved by the line magnitude
    // This calls the handler directly, without a message; the bottom is the upper end of the
    // range, 50.
    dlg.bar->SBBottom();
    EXPECT_EQ(dlg.bar->GetPosition(), 50);
    PressButton(h, IDCANCEL);
  });
  EXPECT_EQ(dlg.Execute(), IDCANCEL);
}

TEST_F(OwlDialogTest, FilterAndRangeValidators) {
  owl::TFilterValidator filter(owl::TCharSet(L"0-9+-eE."));
  owl::TRangeValidator range(1, 10);
  owl::TRangeValidator signedRange(-5, 5);
  // The filter judges characters only, so empty text passes, while a range needs a number and
  // refuses it. The twenty-digit case exceeds 64 bits and must not wrap round into the range.
  struct Case {
    owl::TValidator* v;
    const wchar_t* text;
    bool valid;
  } cases[] = {
      {&filter, L"-1e4", true}, {&filter, L"1.5", true},  {&filter, L"1x", false}, {&filter, L"", true},
      {&range, L"1", true},     {&range, L"10", true},    {&range, L"0", false},   {&range, L"11", false},
      {&range, L"", false},     {&range, L"-3", false},   {&range, L"5a", false},  {&signedRange, L"-5", true},
      {&signedRange, L"-6", false}, {&range, L"99999999999999999999", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v->IsValid(c.text), c.valid) << testing::PrintToString(std::wstring(c.text));
  // The array is writable because IsValidInput takes a non-const pointer. The signed range accepts
  // "12-" although it is no finished number: input is judged while still being typed.
  wchar_t typed[] = L"12-";
  EXPECT_FALSE(range.IsValidInput(typed, false));  // a minus cannot be typed into a positive range
  EXPECT_TRUE(signedRange.IsValidInput(typed, false));
}

TEST_F(OwlDialogTest, EditRefusesTypingTheFilterDoesNotAllow) {
  SettingsDialog dlg(nullptr);
  dlg.name->SetValidator(new owl::TFilterValidator(owl::TCharSet(L"0-9eE.+-")));
  PushDialogAnswer([&](HWND h) {
    // Refused characters are dropped one by one and the rest go on: without a and x, "1a2.5x-e3"
    // becomes "12.5-e3".
    SetEditText(h, IDC_NAME, L"1a2.5x-e3");
    EXPECT_EQ(ControlText(GetDlgItem(h, IDC_NAME)), L"12.5-e3");
    PressButton(h, IDCANCEL);
  });
  EXPECT_EQ(dlg.Execute(), IDCANCEL);
}

TEST_F(OwlDialogTest, PopupMenuCopiesAndTracks) {
  HWND owner = CreateWindowExW(0, L"Static", L"o", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  owl::TMenu bar;
  // Once attached to the bar, the submenu is destroyed along with it, so this wrapper must not
  // destroy the handle too.
  owl::TPopupMenu sub(owl::NoAutoDelete);
  sub.AppendMenu(MF_STRING, 301, L"&First");
  sub.AppendMenu(MF_SEPARATOR);
  sub.AppendMenu(MF_STRING | MF_CHECKED, 302, L"Second");
  bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub.GetHandle()), L"Sub");
  // The temporary only borrows the bar's submenu and leaves it intact when it goes; the copy gets
  // a handle of its own.
  owl::TPopupMenu copy(owl::TMenu(bar.GetSubMenu(0), owl::NoAutoDelete));
  EXPECT_NE(copy.GetHandle(), sub.GetHandle());
  EXPECT_EQ(copy.GetMenuItemCount(), 3);
  EXPECT_EQ(copy.GetMenuString(0, MF_BYPOSITION), L"&First");
  // MF_STRING is zero, so the check mark is the only bit left in the state.
  EXPECT_EQ(copy.GetMenuState(302, MF_BYCOMMAND), static_cast<uint>(MF_CHECKED));
  PushMenuAnswerText(L"Second");
  // TPM_RETURNCMD makes the call return the chosen item's id, here 302, instead of a success flag.
  EXPECT_EQ(copy.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY, owl::TPoint(10, 10), 0, owner), 302);
  // The cast selects the constructor that takes a pointer; null yields a valid menu with no items.
  owl::TMenu empty(static_cast<const void*>(nullptr));
  EXPECT_TRUE(empty.IsOK());
  EXPECT_EQ(empty.GetMenuItemCount(), 0);
  DestroyWindow(owner);
  EXPECT_TRUE(Failures().empty());
}

}  // namespace
