#include "mainjob/dialog_driver.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cwctype>

#include <pl/automation.h>
#include <pl/automation_ahead.h>
#include <pl/controls.h>

#include "comutil.h"

namespace quellmar::mainjob {

namespace {

namespace pa = pl::automation;

// Texts compared as the automation compares labels: "&" and a trailing ":" removed, no case.
std::wstring Plain(std::wstring text) {
  std::wstring out;
  for (wchar_t c : text)
    if (c != L'&') out += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  while (!out.empty() && (out.back() == L':' || out.back() == L' ')) out.pop_back();
  return out;
}

std::wstring ClassOf(HWND h) {
  WCHAR name[64] = {};
  GetClassNameW(h, name, 64);
  return Plain(name);
}

LONG_PTR StyleOf(HWND h) { return GetWindowLongPtrW(h, GWL_STYLE); }

bool IsButtonKind(HWND h, LONG_PTR kind) { return ClassOf(h) == L"button" && (StyleOf(h) & 0xF) == kind; }
bool IsRadio(HWND h) { return IsButtonKind(h, BS_AUTORADIOBUTTON) || IsButtonKind(h, BS_RADIOBUTTON); }
bool IsCheckBox(HWND h) { return IsButtonKind(h, BS_AUTOCHECKBOX) || IsButtonKind(h, BS_CHECKBOX); }
bool IsGroupBox(HWND h) { return IsButtonKind(h, BS_GROUPBOX); }

bool On(const std::wstring& v) {
  const std::wstring p = Plain(v);
  return p == L"on" || p == L"yes" || p == L"true" || p == L"1" || p == L"checked";
}
bool Off(const std::wstring& v) {
  const std::wstring p = Plain(v);
  return p == L"off" || p == L"no" || p == L"false" || p == L"0" || p == L"unchecked";
}

// What the automation reported while a control was driven (a hidden or disabled control).
std::wstring gFailure;
void RecordFailure(const wchar_t* message) {
  if (gFailure.empty()) gFailure = message ? message : L"";
}

bool Visible(HWND h) { return (StyleOf(h) & WS_VISIBLE) != 0; }

// The label of the field an error mark stands beside: the static before the edit before it.
std::wstring FieldOfMark(HWND mark) {
  HWND edit = nullptr;
  for (HWND h = GetWindow(mark, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
    if (ClassOf(h) == L"edit") {
      edit = h;
      break;
    }
  if (!edit) return L"";
  for (HWND h = GetWindow(edit, GW_HWNDPREV); h; h = GetWindow(h, GW_HWNDPREV))
    if (ClassOf(h) == L"static") {
      std::wstring t = pa::ControlText(h), out;
      for (wchar_t c : t)
        if (c != L'&') out += c;
      while (!out.empty() && (out.back() == L':' || out.back() == L' ')) out.pop_back();
      return out;
    }
  return L"";
}

// The messages of the error marks shown: visible notifying statics that carry a text.
std::vector<std::string> ErrorMarks(HWND dialog) {
  std::vector<std::string> out;
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    if (ClassOf(h) != L"static" || !Visible(h) || !(StyleOf(h) & SS_NOTIFY)) continue;
    const std::wstring text = pa::ControlText(h);
    if (text.empty()) continue;
    const std::wstring field = FieldOfMark(h);
    out.push_back(Narrow(field.empty() ? text : field + L": " + text));
  }
  return out;
}

// A text in quotes for a message, a long one cut to its ends with its length given.
std::string Quoted(const std::wstring& text) {
  constexpr size_t kShown = 40;
  if (text.size() <= 2 * kShown) return "\"" + Narrow(text) + "\"";
  return "\"" + Narrow(text.substr(0, kShown)) + "..." + Narrow(text.substr(text.size() - kShown)) + "\" (" +
         std::to_string(text.size()) + " characters)";
}

// A field's text read as a number and the word of letters after it ("20 ms", "1e-3", "121"):
// false when the text is anything else.
bool NumberAndUnit(const std::wstring& text, double* value, double* step, std::wstring* unit) {
  const std::string t = Narrow(text);
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  const size_t start = i;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  int decimals = -1, digits = 0;
  for (; i < t.size() && (std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == '.'); ++i) {
    if (t[i] == '.') {
      if (decimals >= 0) return false;
      decimals = 0;
    } else {
      ++digits;
      if (decimals >= 0) ++decimals;
    }
  }
  if (digits == 0) return false;
  long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E') && i + 1 < t.size() &&
      (std::isdigit(static_cast<unsigned char>(t[i + 1])) ||
       ((t[i + 1] == '-' || t[i + 1] == '+') && i + 2 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 2]))))) {
    char* end = nullptr;
    exponent = std::strtol(t.c_str() + i + 1, &end, 10);
    i = static_cast<size_t>(end - t.c_str());
  }
  *value = std::strtod(t.substr(start, i - start).c_str(), nullptr);
  *step = std::pow(10.0, static_cast<double>(exponent - std::max(decimals, 0)));
  while (i < t.size() && t[i] == ' ') ++i;
  unit->clear();
  for (; i < t.size() && std::isalpha(static_cast<unsigned char>(t[i])); ++i)
    unit->push_back(static_cast<wchar_t>(std::tolower(static_cast<unsigned char>(t[i]))));
  while (i < t.size() && t[i] == ' ') ++i;
  return i == t.size() && std::isfinite(*value);
}

// Whether a field that shows `shown` once it is left holds the value `asked` gave it: the same
// text, or the same number as the field writes it (to the digits it shows, in seconds or
// milliseconds when it writes a time in other units than were typed). A text the field's filter
// cut or read only in part ("121abc", "0x79", "121,5" shown as 121) is not.
bool HoldsAsked(const std::wstring& asked, const std::wstring& shown) {
  if (asked == shown) return true;
  double a = 0, s = 0, aStep = 0, sStep = 0;
  std::wstring aUnit, sUnit;
  if (!NumberAndUnit(asked, &a, &aStep, &aUnit) || !NumberAndUnit(shown, &s, &sStep, &sUnit)) return false;
  auto near = [&](double x) { return std::fabs(x - s) <= sStep / 2 * (1 + 1e-9) + std::fabs(s) * 1e-12; };
  if (aUnit == sUnit) return near(a);
  auto time = [](const std::wstring& u) { return u.empty() || u == L"s" || u == L"ms"; };
  if (!time(aUnit) || !time(sUnit)) return false;
  // A time typed without a unit is read in either; the field's text says which it took.
  const double inShown = sUnit == L"ms" ? 1000.0 : 1.0;
  if (aUnit.empty()) return near(a) || near(a / 1000.0 * inShown) || near(a * inShown);
  return near((aUnit == L"ms" ? a / 1000.0 : a) * inShown);
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : "; ") + p;
  return out;
}

// Chooses `value` in a combo box's list.
std::string SetEntry(HWND list, const std::wstring& value, const std::string& what) {
  if (pa::SelectItemText(list, value.c_str())) return "";
  std::string choices;
  const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    const LRESULT len = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    std::wstring t(static_cast<size_t>(len > 0 ? len : 0) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    t.resize(static_cast<size_t>(len > 0 ? len : 0));
    choices += (choices.empty() ? "" : ", ") + Narrow(t);
  }
  return what + ": no choice " + Quoted(value) + " (choices: " + choices + ")";
}

// Sets one entry; an empty answer when it was taken, else why not.
std::string SetEntry(HWND dialog, const DialogEntry& e) {
  // The label in quotes, built by appending (a quote put before a temporary string made GCC 12
  // warn of an overlapping copy in Release builds).
  std::string what(1, '"');
  what += Narrow(e.label);
  what += '"';
  HWND control = pa::FindControlByLabel(dialog, e.label.c_str());
  if (!control) return "the dialog has no control labelled " + what;
  gFailure.clear();
  auto failed = [&](const std::string& fallback) {
    return what + ": " + (gFailure.empty() ? fallback : Narrow(gFailure));
  };
  if (!Visible(control) || !IsWindowEnabled(control)) return what + ": the control is not available here";
  if (IsGroupBox(control) || (IsRadio(control) && Plain(pa::ControlText(control)) != Plain(e.label))) {
    // A group of radio buttons under its title: the value names the button.
    HWND h = IsGroupBox(control) ? GetWindow(control, GW_HWNDNEXT) : control;
    std::vector<std::wstring> choices;
    for (; h && IsRadio(h); h = GetWindow(h, GW_HWNDNEXT)) {
      if (Plain(pa::ControlText(h)) == Plain(e.value)) {
        if (!pa::SetChecked(h, true)) return failed("the choice cannot be made");
        return "";
      }
      std::wstring shown = pa::ControlText(h);
      std::erase(shown, L'&');
      choices.push_back(shown);
      if (h != control && (StyleOf(GetWindow(h, GW_HWNDNEXT)) & WS_GROUP)) break;
    }
    std::string list;
    for (auto& c : choices) list += (list.empty() ? "" : ", ") + Narrow(c);
    return what + ": no choice " + Quoted(e.value) + " (choices: " + list + ")";
  }
  if (IsRadio(control)) {
    // A radio button followed by its list ("Find from ECG signal on channel:"): the value is
    // the list's choice.
    HWND next = GetWindow(control, GW_HWNDNEXT);
    if (!On(e.value) && next && ClassOf(next) == L"combobox") {
      if (!pa::SetChecked(control, true)) return failed("the choice cannot be made");
      return SetEntry(next, e.value, what);
    }
    if (!On(e.value)) return what + ": a radio button is chosen with \"on\", not " + Quoted(e.value);
    return pa::SetChecked(control, true) ? "" : failed("the choice cannot be made");
  }
  if (IsCheckBox(control)) {
    if (!On(e.value) && !Off(e.value)) return what + ": a check box takes \"on\" or \"off\", not " + Quoted(e.value);
    return pa::SetChecked(control, On(e.value)) ? "" : failed("the box cannot be set");
  }
  const std::wstring cls = ClassOf(control);
  if (cls == L"combobox") return SetEntry(control, e.value, what);
  if (cls == L"edit") {
    if (!pa::SetEditText(control, e.value.c_str())) return failed("the field cannot be typed in");
    // The field as it is once left, as OK leaves it: its filter and the dialog's own reading of
    // it have run then, and what it shows is what the dialog takes.
    if (HWND ok = GetDlgItem(dialog, IDOK); ok && IsWindowEnabled(ok)) {
      SetFocus(ok);
      pa::RunUntilIdle();
    }
    const std::wstring shown = pa::ControlText(control);
    if (!HoldsAsked(e.value, shown)) {
      std::string why = what + ": the field does not take " + Quoted(e.value) + " (it shows " + Quoted(shown) + ")";
      for (const std::string& mark : ErrorMarks(dialog)) why += "; " + mark;
      return why;
    }
    return "";
  }
  return what + ": the control cannot be set";
}

}  // namespace

bool ParseDialogEntry(const std::string& text, DialogEntry* entry) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  entry->label = Widen(text.substr(0, eq));
  entry->value = Widen(text.substr(eq + 1));
  return true;
}

void FillAndConfirm(HWND dialog, const std::vector<DialogEntry>& entries,
                    std::vector<std::wstring> (*newBoxes)(void*), void* context, DialogOutcome* outcome) {
  outcome->opened = true;
  const pa::FailureHandler previous = pa::SetFailureHandler(&RecordFailure);
  auto refuse = [&](const std::string& why) {
    outcome->refused = true;
    outcome->message = why;
    pa::SetFailureHandler(previous);
    pa::PressButton(dialog, IDCANCEL);
  };
  for (const DialogEntry& e : entries) {
    std::string why = SetEntry(dialog, e);
    if (why.empty()) {
      // A value the dialog marks as invalid at once.
      std::vector<std::string> marks = ErrorMarks(dialog);
      if (!marks.empty()) why = Join(marks);
    }
    if (!why.empty()) return refuse(why);
  }
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if ((IsRadio(h) || IsCheckBox(h)) && IsDlgButtonChecked(dialog, GetDlgCtrlID(h)) == BST_CHECKED)
      outcome->checked.push_back(pa::ControlText(h));
  // OK. A warning the dialog opens over itself is read and closed.
  std::vector<std::string> warning;
  const int pending = pa::PendingDialogAnswers();
  pa::PushDialogAnswerAhead([&](HWND note) {
    for (HWND h = GetWindow(note, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
      const std::wstring t = pa::ControlText(h);
      if (ClassOf(h) == L"static" && !t.empty()) warning.push_back(Narrow(t));
    }
    pa::PressButton(note, IDOK);
  });
  pa::PressButton(dialog, IDOK);
  if (pa::PendingDialogAnswers() > pending) pa::ClearDialogAnswers();
  if (!IsWindow(dialog) || !IsWindowVisible(dialog)) {
    pa::SetFailureHandler(previous);
    outcome->accepted = true;
    return;
  }
  std::vector<std::string> parts;
  if (newBoxes)
    for (const std::wstring& t : newBoxes(context)) parts.push_back(Narrow(t));
  if (!warning.empty()) parts.push_back(Join(warning));
  for (auto& m : ErrorMarks(dialog)) parts.push_back(m);
  if (parts.empty()) parts.push_back("the dialog did not accept OK");
  refuse(Join(parts));
}

}  // namespace quellmar::mainjob
