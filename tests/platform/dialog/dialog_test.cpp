// The dialog manager: templates from resources, modal loops under a script, keyboard navigation,
// default buttons, dialog units, the dialog-item helpers and the notification order of typing
// and focus changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ids.h"
#include "pl/automation_ahead.h"
#include "pl/capture.h"
#include "pl/controls.h"
#include "pl/dialog.h"
#include "pl/kernel.h"
#include "pl/regional.h"
#include "pl/resource.h"
#include "support/test_env.h"

namespace {

using namespace pl::automation;

// One WM_COMMAND split into the two halves of its wParam, the control's id and the notification
// code, so that a test can compare the sequence it expects.
struct Command {
  int id;
  int code;
  bool operator==(const Command& o) const { return id == o.id && code == o.code; }
};

// What RecordingProc learns about one dialog. The test owns it and passes its address through Run;
// the control values are filled in only when OK or Cancel ends the dialog.
struct Seen {
  std::vector<Command> commands;
  std::wstring name, count;
  UINT enabled = 0;
  int radio = 0;
  // Both messages answer -1 when nothing is selected, so -2 tells a value that was never read from
  // an empty selection.
  LRESULT unit = -2, item = -2;
  bool initDialog = false;
  int initFocus = 0;  // the id of the control WM_INITDIALOG names
};
// Points at the record of the dialog now running, set in WM_INITDIALOG and cleared in TearDown.
// There is one such pointer, so these tests run one recorded dialog at a time.
Seen* g_seen = nullptr;

// Dialog procedure shared by most tests: it attaches the record, fills the two lists, logs each
// command and, on OK or Cancel, reads the controls before ending the dialog with that id.
INT_PTR CALLBACK RecordingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      g_seen = reinterpret_cast<Seen*>(lParam);
      g_seen->initDialog = true;
      // For WM_INITDIALOG wParam is the control that is about to get the focus, not one that
      // already has it.
      g_seen->initFocus = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
      // The procedure serves several templates, so a list that the template lacks is skipped. The
      // order of adding fixes the indexes that tests compare, such as 1 for kPa.
      if (HWND unit = GetDlgItem(dlg, IDC_UNIT))
        for (const wchar_t* u : {L"mmHg", L"kPa", L"cmH2O"}) SendMessageW(unit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u));
      if (HWND items = GetDlgItem(dlg, IDC_ITEMS))
        for (const wchar_t* u : {L"Systolic", L"Diastolic", L"Mean", L"Heart rate"})
          SendMessageW(items, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u));
      // TRUE lets the dialog manager give the focus to the control named in wParam.
      return TRUE;
    }
    case WM_COMMAND: {
      int id = LOWORD(wParam), code = HIWORD(wParam);
      if (g_seen) g_seen->commands.push_back({id, code});
      if (id == IDOK || id == IDCANCEL) {
        // The texts are read while the controls still exist. The buffer holds 63 characters and a
        // terminator, so longer texts arrive here cut.
        wchar_t b[64];
        GetDlgItemTextW(dlg, IDC_NAME, b, 64);
        g_seen->name = b;
        GetDlgItemTextW(dlg, IDC_COUNT, b, 64);
        g_seen->count = b;
        g_seen->enabled = IsDlgButtonChecked(dlg, IDC_ENABLED);
        // The loop relies on the three radio ids being consecutive; the value stays 0 when none is
        // checked.
        for (int r = IDC_FAST; r <= IDC_OFF; ++r)
          if (IsDlgButtonChecked(dlg, r)) g_seen->radio = r;
        g_seen->unit = SendDlgItemMessageW(dlg, IDC_UNIT, CB_GETCURSEL, 0, 0);
        g_seen->item = SendDlgItemMessageW(dlg, IDC_ITEMS, LB_GETCURSEL, 0, 0);
        EndDialog(dlg, id);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

// The failure handler is a lambda without captures and cannot reach the fixture, so the messages
// collect in this list, which outlives each test and is emptied in SetUp.
std::vector<std::wstring>& Failures() {
  static std::vector<std::wstring> f;
  return f;
}

// Gives each test an empty failure list, no waiting answers and no record of earlier dialogs.
// Answers left over from one test would otherwise be given to the next test's dialog.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Failures().clear();
    SetFailureHandler([](const wchar_t* m) { Failures().push_back(m); });
    ClearDialogAnswers();
    ClearShownDialogs();
  }
  void TearDown() override {
    SetFailureHandler(nullptr);
    g_seen = nullptr;
  }
  // Blocks until the dialog ends, so the answer has to be pushed before this call. It returns the
  // id given to EndDialog, or -1 when the dialog fails.
  INT_PTR Run(const wchar_t* name, Seen& seen, HWND owner = nullptr) {
    return DialogBoxParamW(nullptr, name, owner, RecordingProc, reinterpret_cast<LPARAM>(&seen));
  }
};

// Reads the focus at the moment of the call; scripts run the loop until idle after a key so that
// its effect has taken place.
int FocusId() { return GetDlgCtrlID(GetFocus()); }

TEST_F(DialogTest, ScriptSetsEveryControlKindAndTheModalCallReturnsThePressedButton) {
  Seen seen;
  // The script runs inside the modal loop, after WM_INITDIALOG has filled the lists. The caption
  // passed with it must match the dialog's, or the dialog fails.
  PushDialogAnswer(
      [](HWND dlg) {
        EXPECT_TRUE(SetEditText(FindControlByLabel(dlg, L"Name"), L"Left ventricle"));
        EXPECT_TRUE(SetEditText(dlg, IDC_COUNT, L"42"));
        EXPECT_TRUE(SetChecked(dlg, IDC_ENABLED, true));
        EXPECT_TRUE(SetChecked(FindControlByLabel(dlg, L"Slow"), true));
        EXPECT_TRUE(SelectItemText(FindControlByLabel(dlg, L"Unit:"), L"kPa"));
        EXPECT_TRUE(SelectItemText(dlg, IDC_ITEMS, L"Mean"));
        EXPECT_TRUE(PressButton(dlg, IDOK));
      },
      L"All controls");
  EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDOK);
  EXPECT_TRUE(Failures().empty()) << (Failures().empty() ? "" : testing::PrintToString(Failures()[0]));
  EXPECT_TRUE(seen.initDialog);
  EXPECT_EQ(seen.name, L"Left ventricle");
  EXPECT_EQ(seen.count, L"42");
  EXPECT_EQ(seen.enabled, BST_CHECKED);
  EXPECT_EQ(seen.radio, IDC_SLOW);
  EXPECT_EQ(seen.unit, 1);  // mmHg, kPa, cmH2O in the order added
  EXPECT_EQ(seen.item, 2);  // in the order added
  ASSERT_EQ(ShownDialogs().size(), 1u);
  EXPECT_EQ(ShownDialogs()[0].caption, L"All controls");
  EXPECT_EQ(ShownDialogs()[0].result, IDOK);
  // The answer was used up by its dialog, so none is left to be given to another one.
  EXPECT_EQ(PendingDialogAnswers(), 0);
}

// A text of any length is typed as a user types it, the loop going idle as the keys are taken:
// the field holds as much of it as its limit lets it, and no failure is reported.
TEST_F(DialogTest, ALongTextIsTypedWholeUpToTheFieldsLimit) {
  // The three cases are a text cut at the field's default of 32767, one that needs a raised limit
  // of 50000 to fit, and one well inside the default.
  struct Case {
    size_t length;
    WPARAM limit;  // 0: the field's own
    size_t held;
  } const cases[] = {{80000, 0, 32767}, {40000, 50000, 40000}, {5000, 0, 5000}};
  for (const Case& c : cases) {
    Seen seen;
    const std::wstring text(c.length, L'7');
    std::wstring held;
    PushDialogAnswer(
        [&](HWND dlg) {
          if (c.limit) SendDlgItemMessageW(dlg, IDC_NAME, EM_LIMITTEXT, c.limit, 0);
          EXPECT_TRUE(SetEditText(dlg, IDC_NAME, text.c_str()));
          // The text is read in the script because RecordingProc keeps no more than 63 characters
          // of it.
          held = ControlText(GetDlgItem(dlg, IDC_NAME));
          EXPECT_TRUE(PressButton(dlg, IDOK));
        },
        L"All controls");
    EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDOK) << c.length;
    EXPECT_TRUE(Failures().empty()) << (Failures().empty() ? "" : testing::PrintToString(Failures()[0]));
    EXPECT_EQ(held, text.substr(0, c.held)) << c.length;
  }
}

TEST_F(DialogTest, UnansweredOrMismatchedDialogFailsAtOnceQuotingItsCaption) {
  // The first case pushes no answer at all, the second an answer meant for a different caption;
  // both must end the dialog with -1 instead of waiting for a user.
  struct Case {
    bool push;
    const wchar_t* expected;
    const wchar_t* message;
  } cases[] = {
      {false, nullptr, L"unanswered dialog"},
      {true, L"Another caption", L"expected caption \"Another caption\""},
  };
  for (const Case& c : cases) {
    Failures().clear();
    if (c.push) PushDialogAnswer(IDOK, c.expected);
    Seen seen;
    EXPECT_EQ(Run(L"SMALL", seen), -1);
    ASSERT_EQ(Failures().size(), 1u);
    // The message has to carry both the reason and, in the next check, the caption of the dialog
    // that really opened.
    EXPECT_NE(Failures()[0].find(c.message), std::wstring::npos) << testing::PrintToString(Failures()[0]);
    EXPECT_NE(Failures()[0].find(L"Small question"), std::wstring::npos);
    // A dialog that fails must still take its windows down, or they would stay around for later
    // tests.
    EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
  }
}

TEST_F(DialogTest, ScriptThatLeavesTheDialogOpenFails) {
  // The script presses nothing. Its null caption asks for no particular dialog, so the one failure
  // reported is that the dialog was left open.
  PushDialogAnswer([](HWND) {}, nullptr);
  Seen seen;
  EXPECT_EQ(Run(L"SMALL", seen), -1);
  ASSERT_EQ(Failures().size(), 1u);
  EXPECT_NE(Failures()[0].find(L"left it open"), std::wstring::npos);
  EXPECT_NE(Failures()[0].find(L"Small question"), std::wstring::npos);
}

TEST_F(DialogTest, TabAndShiftTabFollowTheTabStopsAndEscapeCancels) {
  std::vector<int> forward, backward;
  PushDialogAnswer([&](HWND) {
    // The starting focus is noted first, so eight Tabs give nine entries and the last shows the
    // wrap from Cancel back to the name field.
    forward.push_back(FocusId());
    for (int i = 0; i < 8; ++i) {
      KeyPress(VK_TAB);
      RunUntilIdle();
      forward.push_back(FocusId());
    }
    // Shift stays down over both Tabs. The walk starts at the name field, so the first step back
    // wraps to Cancel and the second reaches OK.
    KeyDown(VK_SHIFT);
    for (int i = 0; i < 2; ++i) {
      KeyPress(VK_TAB);
      RunUntilIdle();
      backward.push_back(FocusId());
    }
    KeyUp(VK_SHIFT);
    // Shift is released before Escape is pressed, so the dialog gets a plain Escape and ends with
    // IDCANCEL.
    KeyPress(VK_ESCAPE);
  });
  Seen seen;
  EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDCANCEL);
  // The radio group is one stop (its checked button, or the first when none is checked).
  EXPECT_EQ(forward, (std::vector<int>{IDC_NAME, IDC_COUNT, IDC_ENABLED, IDC_FAST, IDC_UNIT, IDC_ITEMS, IDOK,
                                       IDCANCEL, IDC_NAME}));
  EXPECT_EQ(backward, (std::vector<int>{IDCANCEL, IDOK}));
  EXPECT_EQ(seen.initFocus, IDC_NAME);
}

TEST_F(DialogTest, MnemonicsMoveTheFocusOrPressTheirControl) {
  // Alt and a letter, or the letter alone where the focused control takes no characters: a
  // label's mnemonic goes to the control after it, a check box or radio button is focused and
  // clicked. In an edit the letter is text.
  struct Case {
    const char* what;
    int start;   // the control focused first
    bool alt;
    int vk;
    int focus;   // the control focused after
    UINT enabled;
    int radio;
    const wchar_t* name;
  } cases[] = {
      {"Alt+C: the Count label's edit", IDC_NAME, true, 'C', IDC_COUNT, BST_UNCHECKED, 0, L""},
      {"Alt+E: the check box", IDC_NAME, true, 'E', IDC_ENABLED, BST_CHECKED, 0, L""},
      {"Alt+S: a radio button", IDC_NAME, true, 'S', IDC_SLOW, BST_UNCHECKED, IDC_SLOW, L""},
      {"Alt+U: the Unit label's combo box", IDC_NAME, true, 'U', IDC_UNIT, BST_UNCHECKED, 0, L""},
      {"E on a push button", IDOK, false, 'E', IDC_ENABLED, BST_CHECKED, 0, L""},
      {"E in an edit is typed", IDC_NAME, false, 'E', IDC_NAME, BST_UNCHECKED, 0, L"e"},
      {"Alt+Q: no control has it", IDC_NAME, true, 'Q', IDC_NAME, BST_UNCHECKED, 0, L""},
  };
  for (const Case& c : cases) {
    int focus = 0;
    PushDialogAnswer([&](HWND dlg) {
      // With TRUE as the last argument the message takes a control handle. It also updates the
      // default button, which a bare SetFocus would not do.
      SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, c.start)), TRUE);
      RunUntilIdle();
      if (c.alt) KeyDown(VK_MENU);
      KeyPress(c.vk);
      if (c.alt) KeyUp(VK_MENU);
      RunUntilIdle();
      // The focus must be read before Escape ends the dialog; the check box, radio and text states
      // are read later, by RecordingProc on IDCANCEL.
      focus = FocusId();
      KeyPress(VK_ESCAPE);
    });
    Seen seen;
    EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDCANCEL) << c.what;
    EXPECT_EQ(focus, c.focus) << c.what;
    EXPECT_EQ(seen.enabled, c.enabled) << c.what;
    EXPECT_EQ(seen.radio, c.radio) << c.what;
    EXPECT_EQ(seen.name, c.name) << c.what;
  }
  EXPECT_TRUE(Failures().empty());
}

TEST_F(DialogTest, EnterPressesTheDefaultButtonOrTheFocusedPushButton) {
  struct Case {
    const char* what;
    // Puts the dialog into the state to be tested, just before Enter is pressed.
    std::function<void(HWND)> before;
    INT_PTR result;
  } cases[] = {
      {"from an edit: the template's default", [](HWND) {}, IDOK},
      {"focused push button", [](HWND dlg) { SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDCANCEL)), TRUE); }, IDCANCEL},
      {"DM_SETDEFID", [](HWND dlg) { SendMessageW(dlg, DM_SETDEFID, IDCANCEL, 0); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    PushDialogAnswer([&](HWND dlg) {
      c.before(dlg);
      RunUntilIdle();
      // The script presses no button itself, so the key alone must end the dialog, and the id
      // returned tells which button it reached.
      KeyPress(VK_RETURN);
    });
    Seen seen;
    EXPECT_EQ(Run(L"ALLCONTROLS", seen), c.result) << c.what;
  }
  EXPECT_TRUE(Failures().empty());
}

TEST_F(DialogTest, DefaultButtonLookFollowsTheFocus) {
  PushDialogAnswer([](HWND dlg) {
    HWND ok = GetDlgItem(dlg, IDOK), cancel = GetDlgItem(dlg, IDCANCEL);
    // The kind of button is held in the low bits of its style, so they are masked out before
    // comparing; the other style bits do not matter here.
    auto type = [](HWND b) { return static_cast<DWORD>(GetWindowLongW(b, GWL_STYLE)) & BS_TYPEMASK; };
    EXPECT_EQ(SendMessageW(dlg, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
    EXPECT_EQ(type(ok), BS_DEFPUSHBUTTON);
    // A focused push button takes over the default look, and OK must lose it so that only one
    // button shows it.
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
    EXPECT_EQ(type(cancel), BS_DEFPUSHBUTTON);
    EXPECT_EQ(type(ok), BS_PUSHBUTTON);
    // An edit is no push button, so the look returns to OK, the dialog's own default.
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_NAME)), TRUE);
    EXPECT_EQ(type(ok), BS_DEFPUSHBUTTON);
    EXPECT_EQ(type(cancel), BS_PUSHBUTTON);
    PressButton(cancel);
  });
  Seen seen;
  EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDCANCEL);
}

TEST_F(DialogTest, ArrowsMoveThroughARadioGroupAndCheckTheAutoButtons) {
  std::vector<std::pair<int, int>> steps;  // focus, checked
  PushDialogAnswer([&](HWND dlg) {
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_FAST)), TRUE);
    // Gives the first checked button of the group, or 0 when none is checked.
    auto checked = [&] {
      for (int r = IDC_FAST; r <= IDC_OFF; ++r)
        if (IsDlgButtonChecked(dlg, r)) return r;
      return 0;
    };
    // From Fast, three steps down visit Slow, Off and, by wrapping, Fast again; one step up from
    // there wraps back to Off. The check mark must follow the focus at each step.
    for (int vk : {VK_DOWN, VK_DOWN, VK_DOWN, VK_UP}) {
      KeyPress(vk);
      RunUntilIdle();
      steps.push_back({FocusId(), checked()});
    }
    PressButton(dlg, IDOK);
  });
  Seen seen;
  EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDOK);
  std::vector<std::pair<int, int>> want{{IDC_SLOW, IDC_SLOW}, {IDC_OFF, IDC_OFF}, {IDC_FAST, IDC_FAST}, {IDC_OFF, IDC_OFF}};
  EXPECT_EQ(steps, want);
  EXPECT_EQ(seen.radio, IDC_OFF);
}

TEST_F(DialogTest, TypingAndFocusChangesNotifyInThePlatformsOrder) {
  Seen seen;
  PushDialogAnswer([&](HWND dlg) {
    // Drops what was logged while the dialog opened, such as the name field getting the focus.
    // This is the same record that RecordingProc writes to.
    seen.commands.clear();
    // Two letters and a backspace change the text three times, and each change brings EN_UPDATE
    // before EN_CHANGE, hence the three pairs expected below.
    TypeText(L"ab");
    KeyPress(VK_BACK);
    RunUntilIdle();
    KeyPress(VK_TAB);
    RunUntilIdle();
    // An empty field reads as 0, also when no success flag is asked for.
    EXPECT_EQ(GetDlgItemInt(dlg, IDC_COUNT, nullptr, FALSE), 0u);
    // The press takes the focus from the count field first, so its EN_KILLFOCUS comes before
    // BN_CLICKED.
    PressButton(dlg, IDOK);
  });
  EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDOK);
  std::vector<Command> want{
      {IDC_NAME, EN_UPDATE},   {IDC_NAME, EN_CHANGE},    {IDC_NAME, EN_UPDATE}, {IDC_NAME, EN_CHANGE},
      {IDC_NAME, EN_UPDATE},   {IDC_NAME, EN_CHANGE},    {IDC_NAME, EN_KILLFOCUS}, {IDC_COUNT, EN_SETFOCUS},
      {IDC_COUNT, EN_KILLFOCUS}, {IDOK, BN_CLICKED}};
  // The sizes must agree before the loop, which indexes both lists by the expected length.
  ASSERT_EQ(seen.commands.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(seen.commands[i] == want[i]) << i << ": " << seen.commands[i].id << "/" << seen.commands[i].code;
  EXPECT_EQ(seen.name, L"a");
}

TEST_F(DialogTest, NumberEditRefusesOtherCharactersAndTheLimitCutsTyping) {
  Seen seen;
  PushDialogAnswer([&](HWND dlg) {
    HWND count = GetDlgItem(dlg, IDC_COUNT);
    SendMessageW(count, EM_LIMITTEXT, 3, 0);
    SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(count), TRUE);
    seen.commands.clear();
    // The minus sign and the x are refused because they are not digits, and do not count against
    // the limit. The digits 1, 2 and 3 fill the field, so 4 and 5 each bring EN_MAXTEXT.
    TypeText(L"1-2x345");
    RunUntilIdle();
    PressButton(dlg, IDOK);
  });
  EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDOK);
  EXPECT_EQ(seen.count, L"123");
  int maxText = 0;
  for (const Command& c : seen.commands)
    if (c.id == IDC_COUNT && c.code == EN_MAXTEXT) ++maxText;
  EXPECT_EQ(maxText, 2);  // the 4 and the 5 did not fit
}

TEST_F(DialogTest, EditSelectionMessages) {
  // In turn: an end of -1 selects to the end of the ten characters, a plain range is kept, a
  // reversed one is put in order, an end of 99 is cut to 10, and a start of -1 drops the selection
  // where it stands.
  struct Case {
    WPARAM start;
    LPARAM end;
    DWORD a, b;
  } cases[] = {{0, -1, 0, 10}, {2, 5, 2, 5}, {5, 2, 2, 5}, {3, 99, 3, 10}, {static_cast<WPARAM>(-1), 0, 7, 7}};
  HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 200, 50, nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, L"Edit", L"0123456789", WS_CHILD | WS_VISIBLE, 0, 0, 150, 20, parent, nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    // Each case starts from the same empty selection at 7, which is the position that the start of
    // -1 is expected to leave.
    SendMessageW(edit, EM_SETSEL, 7, 7);
    SendMessageW(edit, EM_SETSEL, c.start, c.end);
    DWORD a = 0, b = 0;
    LRESULT r = SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, c.a) << c.start << "," << c.end;
    EXPECT_EQ(b, c.b) << c.start << "," << c.end;
    // The return value packs the same two positions into its low and high words.
    EXPECT_EQ(r, MAKELONG(c.a, c.b));
  }
  SendMessageW(edit, EM_SETSEL, 2, 5);
  // Replaces the characters 2, 3 and 4 by two letters, so the text becomes one shorter and the
  // caret lands behind them, at 2 + 2 = 4.
  SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"ab"));
  wchar_t buf[32];
  GetWindowTextW(edit, buf, 32);
  EXPECT_STREQ(buf, L"01ab56789");
  DWORD a = 0, b = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 4u);
  EXPECT_EQ(b, 4u);
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
  // Typing into a read-only edit must change nothing, so the same text is expected again.
  SendMessageW(edit, WM_CHAR, L'z', 0);
  GetWindowTextW(edit, buf, 32);
  EXPECT_STREQ(buf, L"01ab56789");
  // Destroying the parent destroys the edit as well, since it is a child window.
  DestroyWindow(parent);
}

TEST_F(DialogTest, DialogItemIntegers) {
  // The cases cover both edges of the unsigned range, a value just above the signed maximum, a
  // minus sign with and without signed reading, surrounding blanks, trailing letters and an empty
  // text.
  struct Case {
    const wchar_t* text;
    BOOL isSigned;
    UINT value;
    BOOL ok;
  } cases[] = {
      {L"42", FALSE, 42, TRUE},   {L"-7", TRUE, static_cast<UINT>(-7), TRUE}, {L"-7", FALSE, 0, FALSE},
      {L"12a", TRUE, 0, FALSE},  {L" 5 ", FALSE, 5, TRUE},  {L"", TRUE, 0, FALSE},
      {L"4294967295", FALSE, 4294967295u, TRUE}, {L"4294967296", FALSE, 0, FALSE}, {L"2147483648", TRUE, 0, FALSE},
  };
  PushDialogAnswer([&](HWND dlg) {
    for (const Case& c : cases) {
      SetDlgItemTextW(dlg, IDC_NAME, c.text);
      // 7 is neither TRUE nor FALSE, so a call that forgot to write the flag would show up in
      // either kind of case.
      BOOL ok = 7;
      EXPECT_EQ(GetDlgItemInt(dlg, IDC_NAME, &ok, c.isSigned), c.value) << testing::PrintToString(c.text);
      EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.text);
    }
    SetDlgItemInt(dlg, IDC_NAME, static_cast<UINT>(-12), TRUE);
    wchar_t b[16];
    GetDlgItemTextW(dlg, IDC_NAME, b, 16);
    EXPECT_STREQ(b, L"-12");
    // Checks the last button and clears the others between the first and last ids given.
    CheckRadioButton(dlg, IDC_FAST, IDC_OFF, IDC_OFF);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_OFF), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_FAST), BST_UNCHECKED);
    CheckDlgButton(dlg, IDC_ENABLED, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, IDC_ENABLED), BST_CHECKED);
    PressButton(dlg, IDCANCEL);
  });
  Seen seen;
  EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDCANCEL);
}

TEST_F(DialogTest, ControlsSitWhereTheTemplatePutsThemInDialogUnitsOfItsFont) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    PushDialogAnswer([&](HWND dlg) {
      // A horizontal dialog unit is a quarter of the font's average character width and a vertical
      // one an eighth of its height, so 4 x 8 units map to one character cell in pixels.
      RECT unit{0, 0, 4, 8};
      MapDialogRect(dlg, &unit);
      // The template font is 8 points: its height in pixels grows with the DPI.
      EXPECT_GE(unit.bottom, MulDiv(8, dpi, 72));
      // Position and size are mapped each on its own (as MapDialogRect maps each field).
      RECT ok{126, 148, 50, 14};
      MapDialogRect(dlg, &ok);
      // The rectangle held width and height while it was mapped. Adding the corner only afterwards
      // keeps the separate rounding of each field; mapping the far edges could differ by a pixel.
      ok.right += ok.left;
      ok.bottom += ok.top;
      RECT got;
      GetWindowRect(GetDlgItem(dlg, IDOK), &got);
      POINT org{0, 0};
      ClientToScreen(dlg, &org);
      // The window rectangle is in screen coordinates, so the client origin is subtracted to
      // compare it with the template's position.
      OffsetRect(&got, -org.x, -org.y);
      EXPECT_TRUE(EqualRect(&got, &ok)) << dpi << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
      RECT client;
      GetClientRect(dlg, &client);
      RECT whole{0, 0, 240, 170};
      MapDialogRect(dlg, &whole);
      // The template's size is that of the client area; the frame and caption come on top of it.
      EXPECT_EQ(client.right, whole.right);
      EXPECT_EQ(client.bottom, whole.bottom);
      HFONT font = reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0));
      EXPECT_NE(font, nullptr);
      EXPECT_EQ(SendMessageW(GetDlgItem(dlg, IDOK), WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font));
      PressButton(dlg, IDOK);
    });
    Seen seen;
    EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDOK);
  }
  // The display DPI outlives the test, so it is put back for the tests that follow.
  pl::SetDisplayDpi(96, 96);
}

TEST_F(DialogTest, ModalDialogDisablesItsOwnerUntilItEnds) {
  HWND owner = CreateWindowExW(0, L"Static", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  bool disabledDuring = false;
  HWND ownerSeen = nullptr;
  PushDialogAnswer([&](HWND dlg) {
    // The owner's state has to be noted in the script, as it is enabled again by the time Run
    // returns.
    disabledDuring = !IsWindowEnabled(owner);
    ownerSeen = GetWindow(dlg, GW_OWNER);
    PressButton(dlg, IDOK);
  });
  Seen seen;
  EXPECT_EQ(Run(L"SMALL", seen, owner), IDOK);
  EXPECT_TRUE(disabledDuring);
  EXPECT_EQ(ownerSeen, owner);
  EXPECT_TRUE(IsWindowEnabled(owner));
  DestroyWindow(owner);
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
}

// What a dialog had done when its script began, and how often it painted.
struct PaintSeen {
  int paints = 0;
  bool posted = false;  // the message it posted to itself in WM_INITDIALOG came
  // Stays -1 if the script never ran, which is different from running before the first paint.
  int paintsAtScript = -1;
  bool postedAtScript = false;
  int timers = 0;  // WM_TIMER messages the dialog took
  int timersInScript = -1;
  std::wstring name;
};
// Set in WM_INITDIALOG and cleared after each dialog, because the record it points to lives only
// for one round of the test's loop.
PaintSeen* g_paint = nullptr;

INT_PTR CALLBACK PaintingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    g_paint = reinterpret_cast<PaintSeen*>(lParam);
    // A posted message arrives only through the message loop, so seeing it shows that the queue
    // was served before the script began.
    PostMessageW(dlg, WM_APP, 0, 0);
    return TRUE;
  }
  // Messages that arrive before WM_INITDIALOG have no record to write to and go to the default
  // handling.
  if (!g_paint) return FALSE;
  switch (msg) {
    case WM_PAINT:
      ++g_paint->paints;  // painted by the default handling
      // Returning FALSE lets the default handling validate the window; otherwise WM_PAINT would
      // keep coming and the queue would never go idle.
      return FALSE;
    case WM_APP:
      g_paint->posted = true;
      return TRUE;
    case WM_TIMER:
      ++g_paint->timers;
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) != IDOK) return FALSE;
      wchar_t b[64];
      GetDlgItemTextW(dlg, IDC_NAME, b, 64);
      g_paint->name = b;
      EndDialog(dlg, IDOK);
      return TRUE;
    default:
      return FALSE;
  }
}

TEST_F(DialogTest, AnAnswerTypedAheadIsTakenBeforeTheDialogPaintsAndLeavesItUndrawn) {
  pl::SetVirtualClock(true);
  // The destructor brings the real clock back on every way out, including an ASSERT that leaves
  // the test early.
  struct RealClockAfter {
    ~RealClockAfter() { pl::SetVirtualClock(false); }
  } realClockAfter;
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "typed ahead" : "after drawing");
    PaintSeen seen;
    auto script = [&](HWND dlg) {
      seen.paintsAtScript = seen.paints;
      seen.postedAtScript = seen.posted;
      // Time passing in the script: typed ahead, the timer stays due and the clock moves on.
      const ULONGLONG before = pl::automation::Now();
      SetTimer(dlg, 7, 100, nullptr);
      // 250 ms pass for a timer of 100 ms, so it comes due at 100 and at 200. The drawn dialog
      // takes both messages within the script; the one typed ahead takes none, though its clock
      // moves on as well.
      pl::automation::AdvanceClock(250);
      EXPECT_EQ(pl::automation::Now(), before + 250);
      seen.timersInScript = seen.timers;
      // Without this the pending timer could still reach the dialog after the count was taken.
      KillTimer(dlg, 7);
      EXPECT_TRUE(SetEditText(dlg, IDC_NAME, L"typed"));
      EXPECT_TRUE(PressButton(dlg, IDOK));
    };
    if (ahead)
      PushDialogAnswerAhead(script, L"Small question");
    else
      PushDialogAnswer(script, L"Small question");
    EXPECT_EQ(DialogBoxParamW(nullptr, L"SMALL", nullptr, PaintingProc, reinterpret_cast<LPARAM>(&seen)), IDOK);
    g_paint = nullptr;
    EXPECT_TRUE(Failures().empty()) << (Failures().empty() ? "" : testing::PrintToString(Failures()[0]));
    // Posted messages come before the script either way; only paints wait for an idle queue.
    EXPECT_TRUE(seen.postedAtScript);
    EXPECT_EQ(seen.name, L"typed");
    if (ahead) {
      EXPECT_EQ(seen.paints, 0);
      EXPECT_EQ(seen.timersInScript, 0);
    } else {
      EXPECT_GT(seen.paintsAtScript, 0);
      EXPECT_EQ(seen.timersInScript, 2);
    }
    EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
  }
  // The hold on painting ends with its dialog: a window shown afterwards paints once the loop
  // goes idle.
  static int shownPaints = 0;
  WNDCLASSW wc{};
  // A window procedure must be a plain function, so the lambda captures nothing and counts in a
  // static variable.
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_PAINT) ++shownPaints;
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = L"PaintCounter";
  RegisterClassW(&wc);
  HWND shown = CreateWindowExW(0, L"PaintCounter", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(shown, nullptr);
  RunUntilIdle();
  EXPECT_GT(shownPaints, 0);
  DestroyWindow(shown);
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
}

TEST_F(DialogTest, ModelessDialogFromAnInMemoryTemplate) {
  HRSRC r = FindResourceW(nullptr, L"SMALL", RT_DIALOG);
  ASSERT_NE(r, nullptr);
  // The template is used straight from the resource's memory, as CreateDialogIndirectParam needs
  // just a pointer to it.
  auto* t = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(nullptr, r)));
  Seen seen;
  // Returns as soon as the dialog is created and runs no loop of its own, so no answer is pushed
  // and the test has to destroy the window itself.
  HWND dlg = CreateDialogIndirectParamW(nullptr, t, nullptr, RecordingProc, reinterpret_cast<LPARAM>(&seen));
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(seen.initDialog);
  EXPECT_FALSE(IsWindowVisible(dlg));  // no WS_VISIBLE in the template
  wchar_t cls[16];
  GetClassNameW(dlg, cls, 16);
  EXPECT_STREQ(cls, L"#32770");
  ShowWindow(dlg, SW_SHOW);
  EXPECT_NE(GetDlgItem(dlg, IDC_NAME), nullptr);
  // Part of the caption is enough for the search: the full caption is Small question.
  EXPECT_EQ(FindTopLevel(L"Small", L"#32770"), dlg);
  // A modeless dialog's keys go through IsDialogMessage in the application's loop.
  SetFocus(GetDlgItem(dlg, IDC_NAME));
  // The message is built by hand since there is no application loop here. IsDialogMessage must
  // take the Tab itself and move the focus on to OK.
  MSG m{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
  EXPECT_TRUE(IsDialogMessageW(dlg, &m));
  EXPECT_EQ(FocusId(), IDOK);
  DestroyWindow(dlg);
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
}

TEST_F(DialogTest, CapturedDialogShowsEveryControl) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    PushDialogAnswer([&](HWND dlg) {
      SetEditText(dlg, IDC_NAME, L"Left ventricle");
      SetEditText(dlg, IDC_COUNT, L"12");
      SetChecked(dlg, IDC_ENABLED, true);
      SetChecked(dlg, IDC_SLOW, true);
      SelectItemText(dlg, IDC_UNIT, L"mmHg");
      SelectItemText(dlg, IDC_ITEMS, L"Mean");
      // A range of 0 to 99 with a page of 20 and the position at 30 puts the thumb inside the bar
      // instead of at its start.
      SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 20, 30, 0};
      SetScrollInfo(GetDlgItem(dlg, IDC_BAR), SB_CTL, &si, TRUE);
      // With the focus in an edit, OK keeps the default look whose frame is checked below.
      SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dlg, IDC_NAME)), TRUE);
      std::string dir = testenv::TempDir();
      if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
      std::string path = dir + "/dialog" + std::to_string(dpi) + ".png";
      std::wstring err;
      EXPECT_TRUE(pl::CaptureWindowPng(dlg, std::wstring(path.begin(), path.end()).c_str(), &err));
      pl::Surface s;
      // A failed ASSERT returns from this script only. The dialog would then be left open, and Run
      // would report that as -1.
      ASSERT_TRUE(pl::CaptureWindow(dlg, &s));
      POINT org{0, 0};
      ClientToScreen(dlg, &org);
      RECT wr;
      GetWindowRect(dlg, &wr);
      // Reads the colour at an offset from a control's corner. The picture starts at the dialog
      // window's corner, so that corner is subtracted, and each pixel takes three bytes in the
      // order red, green, blue.
      auto at = [&](HWND h, int dx, int dy) {
        RECT r;
        GetWindowRect(h, &r);
        int x = r.left - wr.left + dx, y = r.top - wr.top + dy;
        const uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3;
        return RGB(p[0], p[1], p[2]);
      };
      // The default button's black frame, the edit's white field, the dialog's face.
      EXPECT_EQ(at(GetDlgItem(dlg, IDOK), 0, 0), GetSysColor(COLOR_WINDOWFRAME));
      EXPECT_EQ(at(GetDlgItem(dlg, IDC_COUNT), 30, 6), GetSysColor(COLOR_WINDOW));
      EXPECT_EQ(at(GetDlgItem(dlg, IDC_NOTE), 1, 1), GetSysColor(COLOR_3DFACE));
      PressButton(dlg, IDOK);
    });
    Seen seen;
    EXPECT_EQ(Run(L"ALLCONTROLS", seen), IDOK);
  }
  // Puts the usual DPI back after the round at 144.
  pl::SetDisplayDpi(96, 96);
  EXPECT_TRUE(Failures().empty());
}

}  // namespace
