#pragma once
// Automation of dialogs, controls, pop-up menus and file dialogs: what tests and quellmar use to
// answer them as a user would. Answers are queued in advance, like message-box answers
// (pl/automation.h); each modal dialog, tracked pop-up menu or file dialog takes the next answer
// of its kind when it opens. One that finds no answer (or one whose expected caption does not
// match) fails at once through the failure handler, quoting its caption, and returns as
// cancelled; nothing waits.
#include <functional>
#include <string>
#include <vector>

#include "pl/automation.h"
#include "pl/user.h"

namespace pl::automation {

// ---- Modal dialogs -------------------------------------------------------------------------------
// A script runs inside the dialog's modal loop once the dialog is shown and its pending messages
// are handled; it reads and sets controls (below) and must end the dialog (press a button, send
// Enter or Escape, call EndDialog). When expectedCaption is given, the dialog's caption must
// contain it.
using DialogScript = std::function<void(HWND dialog)>;
PLAPI void PushDialogAnswer(DialogScript script, const wchar_t* expectedCaption = nullptr);
// Presses the button with this id (or sends WM_COMMAND with it when there is no such button).
PLAPI void PushDialogAnswer(int buttonId, const wchar_t* expectedCaption = nullptr);
PLAPI int PendingDialogAnswers();
PLAPI void ClearDialogAnswers();
struct DialogRecord {
  std::wstring caption;
  INT_PTR result;  // what the modal call answered (-1 when it failed)
};
// Every modal dialog run so far, in order.
PLAPI std::vector<DialogRecord> ShownDialogs();
PLAPI void ClearShownDialogs();

// ---- Finding windows -----------------------------------------------------------------------------
// Visible top-level windows of this thread, topmost first.
PLAPI std::vector<HWND> TopLevelWindows();
// The first visible top-level window whose caption contains `caption` (empty or null: any) and
// whose class is `className` (null: any, compared without regard to case).
PLAPI HWND FindTopLevel(const wchar_t* caption, const wchar_t* className = nullptr);
// A control under `root` (at any depth) by its id.
PLAPI HWND FindControl(HWND root, int id);
// A control under `root` by its label: a button whose text matches, or the control that follows
// (in z-order) a static whose text matches. Texts are compared with every "&" and a trailing ":"
// removed, without regard to case.
PLAPI HWND FindControlByLabel(HWND root, const wchar_t* label);

// ---- Reading and setting controls ------------------------------------------------------------------
// Each action drives the control as a user would (focus, key strokes and clicks as messages),
// then runs the loop until idle. False (after calling Fail with a description) when the control
// is missing, hidden, disabled or of the wrong kind.
PLAPI std::wstring ControlText(HWND control);
// Focuses the edit (or the edit of a combo box), selects everything and types the text.
PLAPI bool SetEditText(HWND control, const wchar_t* text);
PLAPI bool PressButton(HWND button);
// Clicks a check box or radio button until its check state is `checked`.
PLAPI bool SetChecked(HWND button, bool checked);
// Selects an item of a list box or combo box by index or by its text (exact, without regard to
// case), with the notifications a user's pick gives.
PLAPI bool SelectItem(HWND control, int index);
PLAPI bool SelectItemText(HWND control, const wchar_t* text);
// The same by id or label within a dialog.
PLAPI bool SetEditText(HWND root, int id, const wchar_t* text);
PLAPI bool PressButton(HWND root, int id);
PLAPI bool SetChecked(HWND root, int id, bool checked);
PLAPI bool SelectItemText(HWND root, int id, const wchar_t* text);

// ---- Pop-up menus -----------------------------------------------------------------------------------
// The next TrackPopupMenu(Ex) chooses the item with this command id, or the item whose text
// (without "&" and without the accelerator after a tab) matches, searching submenus too; or
// closes without a choice. A choice that is not an enabled item of the menu fails.
PLAPI void PushMenuAnswer(UINT commandId);
PLAPI void PushMenuAnswerText(const wchar_t* text);
PLAPI void PushMenuCancel();
PLAPI int PendingMenuAnswers();
PLAPI void ClearMenuAnswers();
struct MenuRecord {
  std::vector<std::wstring> items;  // the texts of the menu's items as shown ("-" for separators)
  UINT chosen;                      // 0 when cancelled
  POINT at;
};
PLAPI std::vector<MenuRecord> ShownMenus();
PLAPI void ClearShownMenus();

// ---- File dialogs ----------------------------------------------------------------------------------
// The next GetOpenFileNameW/GetSaveFileNameW answers this path (as the user would type it in the
// dialog's name field), or is cancelled. When expectedTitle is given, the dialog's title must
// contain it.
PLAPI void PushFileDialogAnswer(const wchar_t* path, const wchar_t* expectedTitle = nullptr);
PLAPI void PushFileDialogCancel(const wchar_t* expectedTitle = nullptr);
PLAPI int PendingFileDialogAnswers();
PLAPI void ClearFileDialogAnswers();
struct FileDialogRecord {
  bool save;
  std::wstring title;
  std::wstring initialDir;
  std::wstring filter;  // the filter pairs, "|" between the texts
  std::wstring result;  // empty when cancelled
};
PLAPI std::vector<FileDialogRecord> ShownFileDialogs();
PLAPI void ClearShownFileDialogs();

}  // namespace pl::automation
