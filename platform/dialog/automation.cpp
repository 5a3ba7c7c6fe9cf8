// Automation of modal dialogs and of the controls in them.
#include <algorithm>
#include <cwctype>
#include <deque>
#include <mutex>

#include "../user/user_internal.h"
#include "dialog_internal.h"
#include "pl/automation_ahead.h"
#include "pl/controls.h"
#include "pl/kernel.h"

namespace pl::dialog {
namespace {

// One queued reply to a modal dialog. RunScriptedModal matches caption as a part of the dialog's
// caption, and only when hasCaption is set.
struct Answer {
  pl::automation::DialogScript script;
  std::wstring caption;
  bool hasCaption = false;
  bool ahead = false;  // typed ahead: acts before the dialog is drawn
};

// The lock guards both containers. It is not recursive, so scripts and message loops must run with
// it released: a script may itself queue answers or open another dialog.
struct Script {
  std::mutex lock;
  std::deque<Answer> answers;
  std::vector<pl::automation::DialogRecord> shown;
};

// Allocated once and not deleted, so the queue stays usable while other static objects are torn
// down at exit.
Script& Sc() {
  static auto* s = new Script();
  return *s;
}

// The buffer has one place more than the length for the terminator, and the resize drops it again:
// a length of 5 takes a buffer of 6 and gives back 5 characters.
std::wstring TextOf(HWND hwnd) {
  int n = GetWindowTextLengthW(hwnd);
  std::wstring t(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(hwnd, t.data(), n + 1);
  t.resize(static_cast<size_t>(std::max(n, 0)));
  return t;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t b[128];
  int n = GetClassNameW(hwnd, b, 128);
  return std::wstring(b, static_cast<size_t>(std::max(n, 0)));
}

// The size test comes first because the loop indexes b by a's length. Letters are compared one by
// one in lower case, so the result follows the C locale.
bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

// Brings a label to the form in which labels are compared: "&User name: " becomes "User name".
// FindControlByLabel puts both sides through this, so callers may write the marks or leave them
// out.
std::wstring LabelText(std::wstring t) {
  t.erase(std::remove(t.begin(), t.end(), L'&'), t.end());
  while (!t.empty() && (t.back() == L':' || t.back() == L' ')) t.pop_back();
  return t;
}

std::wstring Describe(HWND hwnd) {
  if (!hwnd || !IsWindow(hwnd)) return L"(no window)";
  return ClassOf(hwnd) + L" " + std::to_wstring(GetDlgCtrlID(hwnd)) + L" \"" + TextOf(hwnd) + L"\"";
}

// The gate that the acting functions pass first; it reports the reason itself, so callers just
// return false. IsWindowVisible also looks at the ancestors, so a control in a hidden dialog is
// refused even if its own style says visible.
bool Usable(HWND hwnd, const wchar_t* what) {
  if (!hwnd || !IsWindow(hwnd)) {
    pl::automation::Fail((std::wstring(what) + L": there is no such control").c_str());
    return false;
  }
  if (!IsWindowVisible(hwnd) || !IsWindowEnabled(hwnd)) {
    pl::automation::Fail((std::wstring(what) + L": the control " + Describe(hwnd) + L" is hidden or disabled").c_str());
    return false;
  }
  return true;
}

// Appends the descendants depth first, a parent before its children and siblings in z-order.
// FindControlByLabel depends on this order to find the control that follows a label.
void FindAll(HWND root, std::vector<HWND>& out) {
  for (HWND h = GetWindow(root, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    out.push_back(h);
    FindAll(h, out);
  }
}

enum class Kind { Other, Button, Edit, Combo, List, Static };
// Decides by the window class name alone, so a control whose class has a name of its own is Other,
// whatever it was built from. ComboLBox is the class of a combo box's drop-down list.
Kind KindOf(HWND hwnd) {
  std::wstring c = ClassOf(hwnd);
  if (SameText(c, L"Button")) return Kind::Button;
  if (SameText(c, L"Edit")) return Kind::Edit;
  if (SameText(c, L"ComboBox")) return Kind::Combo;
  if (SameText(c, L"ListBox") || SameText(c, L"ComboLBox")) return Kind::List;
  if (SameText(c, L"Static")) return Kind::Static;
  return Kind::Other;
}

void Idle() { pl::automation::RunUntilIdle(); }

}  // namespace

// Runs the dialog until it ends and leaves the outcome in its DialogData, where RunModal reads it.
// Messages handled on the way can destroy the dialog and erase that entry, so Find is repeated
// after each loop or script and an old pointer is not used again.
void RunScriptedModal(HWND dialog) {
  DialogData* d = Find(dialog);
  std::wstring caption = d ? d->caption : TextOf(dialog);
  bool scripted;
  {
    // Held just for the look at the queue; the loops below must run unlocked.
    std::lock_guard<std::mutex> g(Sc().lock);
    scripted = !Sc().answers.empty();
  }
  if (!scripted && pl::user::Live()) {
    // On a real screen the user answers: the dialog's loop runs until it ends; a quit on the
    // way cancels it.
    auto ended = [](void* h) {
      // A missing entry means the window has been destroyed, which ends the loop as well.
      DialogData* x = Find(static_cast<HWND>(h));
      return !x || x->ended;
    };
    if (!pl::user::RunLiveLoop(ended, dialog))
      if (DialogData* x = Find(dialog); x && !x->ended) {
        x->ended = true;
        x->result = IDCANCEL;
      }
    // The loop may have destroyed the dialog. It is then recorded with -1, as is one that has no
    // result.
    d = Find(dialog);
    std::lock_guard<std::mutex> g(Sc().lock);
    Sc().shown.push_back({caption, d && d->ended ? d->result : -1});
    return;
  }
  // An answer typed ahead is taken before anything paints, and a script that ends the dialog
  // leaves it undrawn; the previous hold comes back when this dialog's loop ends.
  bool ahead = false;
  {
    std::lock_guard<std::mutex> g(Sc().lock);
    // Only the front answer counts: one typed ahead that waits behind an ordinary answer does not
    // hold back the painting of this dialog.
    ahead = !Sc().answers.empty() && Sc().answers.front().ahead;
  }
  // Restores the earlier setting on each way out, the early return below included, so that nested
  // dialogs unwind in order.
  struct Hold {
    bool previous;
    ~Hold() { pl::user::HoldPaints(previous); }
  } hold{pl::user::HoldPaints(ahead)};
  // Lets messages left from the dialog's creation be handled first. If the dialog ends or
  // disappears here, the function returns without taking an answer or adding a record.
  Idle();
  d = Find(dialog);
  if (!d || d->ended) return;
  Answer a;
  bool have = false;
  {
    std::lock_guard<std::mutex> g(Sc().lock);
    // The answer leaves the queue before it runs, so a second dialog opened by its script takes
    // the next answer and not the same one again.
    if (!Sc().answers.empty()) {
      a = std::move(Sc().answers.front());
      Sc().answers.pop_front();
      have = true;
    }
  }
  std::wstring problem;
  // A caption that does not match still uses up the answer, but its script is not run. The match
  // is on a part and minds the case: "Save" accepts "Save As" but not "save as".
  if (!have) problem = L"unanswered dialog";
  else if (a.hasCaption && caption.find(a.caption) == std::wstring::npos)
    problem = L"the dialog does not have the expected caption \"" + a.caption + L"\"";
  if (problem.empty()) {
    a.script(dialog);
    Idle();
    d = Find(dialog);
    // A dialog that has been destroyed counts as closed here; its result is then -1.
    if (d && !d->ended) problem = L"the dialog's script left it open";
  }
  d = Find(dialog);
  INT_PTR result = d && d->ended ? d->result : -1;
  {
    std::lock_guard<std::mutex> g(Sc().lock);
    // Recorded after the script, so a dialog opened from within the script appears in the list
    // before the one that opened it.
    Sc().shown.push_back({caption, problem.empty() ? result : -1});
  }
  if (!problem.empty()) {
    // Marks the dialog ended with -1, which RunModal then returns to the code that opened it. This
    // and the record are settled before Fail is called.
    if (d) {
      d->ended = true;
      d->result = -1;
    }
    pl::automation::Fail((problem + L" (caption \"" + caption + L"\")").c_str());
  }
}

}  // namespace pl::dialog

namespace pl::automation {

using namespace pl::dialog;

// A null caption means that the dialog's caption is not checked. The answer must be queued before
// the dialog opens, since opening it blocks the caller until it is answered.
void PushDialogAnswer(DialogScript script, const wchar_t* expectedCaption) {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().answers.push_back(Answer{std::move(script), expectedCaption ? expectedCaption : L"", expectedCaption != nullptr});
}

void PushDialogAnswerAhead(DialogScript script, const wchar_t* expectedCaption) {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().answers.push_back(
      Answer{std::move(script), expectedCaption ? expectedCaption : L"", expectedCaption != nullptr, true});
}

// Answers with a button's id. The queued function looks the button up when the dialog is open, as
// it does not exist yet at this point.
void PushDialogAnswer(int buttonId, const wchar_t* expectedCaption) {
  PushDialogAnswer(
      [buttonId](HWND dlg) {
        HWND b = GetDlgItem(dlg, buttonId);
        if (b && IsWindowVisible(b) && IsWindowEnabled(b)) {
          PressButton(b);
        } else {
          // Without a button that can be clicked the command goes straight to the dialog. IDCANCEL
          // thus reaches a dialog that has no Cancel button, with a null handle in lParam.
          SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(buttonId), BN_CLICKED),
                       reinterpret_cast<LPARAM>(b));
          RunUntilIdle();
        }
      },
      expectedCaption);
}

// An answer whose script is running has already left the queue and is not counted.
int PendingDialogAnswers() {
  std::lock_guard<std::mutex> g(Sc().lock);
  return static_cast<int>(Sc().answers.size());
}

void ClearDialogAnswers() {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().answers.clear();
}

// Gives a copy taken under the lock, so the caller can walk it while further dialogs are recorded.
std::vector<DialogRecord> ShownDialogs() {
  std::lock_guard<std::mutex> g(Sc().lock);
  return Sc().shown;
}

void ClearShownDialogs() {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().shown.clear();
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> out;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        // The callback is a plain function pointer and cannot capture, so the vector travels in
        // the LPARAM.
        if (IsWindowVisible(h)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// Caption and class must both match where given; a null or empty caption accepts any window. The
// caption is matched in part and by case, the class name in full and without regard to case.
HWND FindTopLevel(const wchar_t* caption, const wchar_t* className) {
  for (HWND h : TopLevelWindows()) {
    if (caption && *caption && TextOf(h).find(caption) == std::wstring::npos) continue;
    if (className && !SameText(ClassOf(h), className)) {
      // A dialog may be built on a window class of its own. Asking for #32770 accepts such a
      // window too when the dialog manager has an entry for it.
      if (!(SameText(className, L"#32770") && Find(h))) continue;
    }
    return h;
  }
  return nullptr;
}

// Unlike GetDlgItem this searches all levels, so it finds a control inside an embedded child
// dialog. With duplicate ids the first in FindAll's order wins.
HWND FindControl(HWND root, int id) {
  std::vector<HWND> all;
  FindAll(root, all);
  for (HWND h : all)
    if (GetDlgCtrlID(h) == id) return h;
  return nullptr;
}

HWND FindControlByLabel(HWND root, const wchar_t* label) {
  if (!label) return nullptr;
  std::wstring want = LabelText(label);
  std::vector<HWND> all;
  FindAll(root, all);
  for (size_t i = 0; i < all.size(); ++i) {
    Kind k = KindOf(all[i]);
    if (k != Kind::Button && k != Kind::Static) continue;
    if (!SameText(LabelText(TextOf(all[i])), want)) continue;
    DWORD type = static_cast<DWORD>(GetWindowLongW(all[i], GWL_STYLE)) & BS_TYPEMASK;
    // A button other than a group box carries its own text, so it is the control that was asked
    // for.
    if (k == Kind::Button && type != BS_GROUPBOX) return all[i];
    // A label or group box stands for the next sibling that is not a static text: "Name:" followed
    // by an edit gives the edit. The parent test skips windows nested inside the siblings. If
    // nothing follows, the outer loop goes on to a later label with the same text.
    for (size_t j = i + 1; j < all.size(); ++j) {
      if (GetParent(all[j]) != GetParent(all[i])) continue;
      Kind kj = KindOf(all[j]);
      if (kj == Kind::Static) continue;
      return all[j];
    }
  }
  return nullptr;
}

std::wstring ControlText(HWND control) { return control ? TextOf(control) : std::wstring(); }

// Enters text the way a user does, by focus, selection and keys, so the control's own key handling
// and change notifications run.
bool SetEditText(HWND control, const wchar_t* text) {
  if (!Usable(control, L"SetEditText")) return false;
  HWND edit = control;
  if (KindOf(control) == Kind::Combo) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (!GetComboBoxInfo(control, &info) || !info.hwndItem) {
      Fail((L"SetEditText: the combo box " + Describe(control) + L" has no edit field").c_str());
      return false;
    }
    edit = info.hwndItem;
  } else if (KindOf(control) != Kind::Edit) {
    Fail((L"SetEditText: " + Describe(control) + L" is not an edit control").c_str());
    return false;
  }
  HWND dlg = GetParent(control);
  // A nonzero lParam says that wParam is the window to focus. Going through the dialog keeps its
  // default button in step with the focus, which a bare SetFocus would not do.
  if (dlg && Find(dlg)) SendMessageW(dlg, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
  else SetFocus(edit);
  Idle();
  // Keys go to the focused window, so typing on after a focus handler has moved the focus would
  // change another control.
  if (GetFocus() != edit) {
    Fail((L"SetEditText: " + Describe(control) + L" does not take the focus").c_str());
    return false;
  }
  // Selects the old text, so that the first key typed replaces it.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  if (text && *text) {
    // Typed a piece at a time with the loop run after each, as a user's keys arrive: a long
    // text's keys queued at once would be more messages than one run of the loop takes.
    constexpr size_t kPiece = 4096;
    const std::wstring all(text);
    // A text of 10000 characters goes in three pieces of 4096, 4096 and 1808.
    for (size_t at = 0; at < all.size(); at += kPiece) {
      TypeText(all.substr(at, kPiece).c_str());
      Idle();
    }
  } else {
    // With nothing to type, one Delete removes the selected old text.
    KeyPress(VK_DELETE);
    Idle();
  }
  return true;
}

// The click is sent, not posted. If it opens a modal dialog, this call returns only after that
// dialog has closed, so its answer must be queued beforehand.
bool PressButton(HWND button) {
  if (!Usable(button, L"PressButton")) return false;
  if (KindOf(button) != Kind::Button) {
    Fail((L"PressButton: " + Describe(button) + L" is not a button").c_str());
    return false;
  }
  SendMessageW(button, BM_CLICK, 0, 0);
  Idle();
  return true;
}

// Clicks instead of setting the state directly, so that the parent gets its notification as it
// does from a user.
bool SetChecked(HWND button, bool checked) {
  if (!Usable(button, L"SetChecked")) return false;
  DWORD type = static_cast<DWORD>(GetWindowLongW(button, GWL_STYLE)) & BS_TYPEMASK;
  bool checkable = KindOf(button) == Kind::Button &&
                   (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
                    type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON);
  if (!checkable) {
    Fail((L"SetChecked: " + Describe(button) + L" is not a check box or radio button").c_str());
    return false;
  }
  for (int i = 0; i < 3; ++i) {
    // The indeterminate state counts as not checked. A three-state box goes from unchecked to
    // checked to indeterminate and round again, so from indeterminate it takes two clicks to reach
    // checked.
    bool now = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (now == checked) return true;
    SendMessageW(button, BM_CLICK, 0, 0);
    Idle();
  }
  // The loop tests before each click, so the outcome of the third one is seen only here. Clicking
  // an automatic radio button that is already checked does not clear it, so asking for false there
  // ends in the failure below.
  if ((SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) == checked) return true;
  Fail((L"SetChecked: clicking " + Describe(button) + L" does not change its check").c_str());
  return false;
}

bool SelectItem(HWND control, int index) {
  if (!Usable(control, L"SelectItem")) return false;
  Kind k = KindOf(control);
  if (k != Kind::Combo && k != Kind::List) {
    Fail((L"SelectItem: " + Describe(control) + L" is not a list or combo box").c_str());
    return false;
  }
  UINT count = k == Kind::Combo ? CB_GETCOUNT : LB_GETCOUNT;
  LRESULT n = SendMessageW(control, count, 0, 0);
  // An error from the count message is negative, so it refuses each index as well.
  if (index < 0 || index >= n) {
    Fail((L"SelectItem: " + Describe(control) + L" has no item " + std::to_wstring(index)).c_str());
    return false;
  }
  HWND parent = GetParent(control);
  if (parent && Find(parent)) SendMessageW(parent, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  else SetFocus(control);
  WORD id = static_cast<WORD>(GetDlgCtrlID(control));
  if (k == Kind::Combo) {
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // CB_SETCURSEL does not notify the parent; without this message the dialog would not learn of
    // the choice.
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
  } else {
    DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    // LB_SETCURSEL is for single-selection lists. In a multiple-selection list LB_SETSEL adds this
    // item and leaves the others selected.
    if (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) SendMessageW(control, LB_SETSEL, TRUE, index);
    else SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    // A list without LBS_NOTIFY does not report a user's selection either.
    if (style & LBS_NOTIFY)
      SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
  }
  Idle();
  return true;
}

// Finds the first item whose whole text matches without regard to case, then leaves focus,
// selection and notification to SelectItem. A null text is treated as an empty one.
bool SelectItemText(HWND control, const wchar_t* text) {
  if (!Usable(control, L"SelectItemText")) return false;
  Kind k = KindOf(control);
  if (k != Kind::Combo && k != Kind::List) {
    Fail((L"SelectItemText: " + Describe(control) + L" is not a list or combo box").c_str());
    return false;
  }
  UINT getLen = k == Kind::Combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN;
  UINT getText = k == Kind::Combo ? CB_GETLBTEXT : LB_GETTEXT;
  LRESULT n = SendMessageW(control, k == Kind::Combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    LRESULT len = SendMessageW(control, getLen, static_cast<WPARAM>(i), 0);
    if (len < 0) continue;
    std::wstring t(static_cast<size_t>(len) + 1, L'\0');
    SendMessageW(control, getText, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<size_t>(len));
    if (SameText(t, text ? text : L"")) return SelectItem(control, static_cast<int>(i));
  }
  Fail((L"SelectItemText: " + Describe(control) + L" has no item \"" + (text ? text : L"") + L"\"").c_str());
  return false;
}

// In these overloads an unknown id gives a null handle, which Usable reports as a missing control.
bool SetEditText(HWND root, int id, const wchar_t* text) { return SetEditText(FindControl(root, id), text); }
bool PressButton(HWND root, int id) { return PressButton(FindControl(root, id)); }
bool SetChecked(HWND root, int id, bool checked) { return SetChecked(FindControl(root, id), checked); }
bool SelectItemText(HWND root, int id, const wchar_t* text) { return SelectItemText(FindControl(root, id), text); }

}  // namespace pl::automation
