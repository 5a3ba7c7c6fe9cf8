// Message boxes and the file picker as windows of their own, for a real screen: built as
// dialog templates in memory and run by the dialog manager's modal loop.
#include "pl/internal/live_dialogs.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "../user/user_internal.h"
#include "dialog_internal.h"
#include "pl/controls.h"
#include "pl/dialog.h"
#include "pl/kernel.h"
#include "pl/user.h"

namespace fs = std::filesystem;

namespace pl::dialog {
namespace {

// Starts a template without items; both dialogs add DS_CENTER and their controls afterwards. Sizes
// and positions are in dialog units, which follow the font set here, so another typeface or point
// size rescales the whole layout.
DialogTemplate BaseTemplate(const std::wstring& caption, SHORT cx, SHORT cy) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  t.cx = cx;
  t.cy = cy;
  t.title = caption;
  t.hasFont = true;
  t.pointSize = 8;
  t.weight = FW_NORMAL;
  t.typeface = L"MS Shell Dlg";
  return t;
}

// Appends one control whose class is given by ordinal. The order of calls matters, because it is
// the tab order and decides which control a label's mnemonic reaches.
void Add(DialogTemplate& t, WORD cls, const std::wstring& text, DWORD id, DWORD style, SHORT x, SHORT y, SHORT cx,
         SHORT cy) {
  DialogItemTemplate item;
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = id;
  item.windowClass.isOrdinal = true;
  item.windowClass.ordinal = cls;
  item.title.text = text;
  t.items.push_back(std::move(item));
}

// ---- Message boxes ----------------------------------------------------------------------------------

struct BoxButton {
  int id;
  const wchar_t* text;
};

// The order is both the left-to-right order on screen and the index that LiveMessageBox uses for
// the default button. An unknown type gets a single OK.
std::vector<BoxButton> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, L"&Abort"}, {IDRETRY, L"&Retry"}, {IDIGNORE, L"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, L"&Yes"}, {IDNO, L"&No"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO: return {{IDYES, L"&Yes"}, {IDNO, L"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, L"&Retry"}, {IDCANCEL, L"Cancel"}};
    case MB_CANCELTRYCONTINUE: return {{IDCANCEL, L"Cancel"}, {IDTRYAGAIN, L"&Try Again"}, {IDCONTINUE, L"&Continue"}};
    default: return {{IDOK, L"OK"}};
  }
}

// Lives on LiveMessageBox's stack for as long as the modal loop runs; BoxProc reaches it through
// DWLP_USER.
struct BoxState {
  std::vector<BoxButton> buttons;
  int defaultId;
};

INT_PTR CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      auto* st = reinterpret_cast<BoxState*>(lp);
      SendMessageW(dlg, DM_SETDEFID, static_cast<WPARAM>(st->defaultId), 0);
      SetFocus(GetDlgItem(dlg, st->defaultId));
      // FALSE keeps the focus set above; TRUE would let the dialog manager choose the control.
      return FALSE;
    }
    case WM_COMMAND: {
      auto* st = reinterpret_cast<BoxState*>(GetWindowLongPtrW(dlg, DWLP_USER));
      // Null until WM_INITDIALOG has stored the pointer, so an earlier command is ignored.
      if (!st) return FALSE;
      int id = LOWORD(wp);
      // With MB_OK, Escape becomes IDOK. With MB_YESNO, IDCANCEL matches neither of the two
      // buttons, so it goes unhandled and does not end the box.
      const bool known = std::any_of(st->buttons.begin(), st->buttons.end(), [&](const BoxButton& b) { return b.id == id; });
      // Escape (IDCANCEL) ends a box of one button with that button.
      if (!known && id == IDCANCEL && st->buttons.size() == 1) id = st->buttons.front().id;
      else if (!known) return FALSE;
      EndDialog(dlg, id);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

bool LiveScreen() { return pl::user::Live() != nullptr; }

int LiveMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  BoxState st{ButtonsOf(type), 0};
  // The default button's index sits in bits 8 to 11: MB_YESNO with MB_DEFBUTTON2 (0x100) gives 1,
  // so IDNO. An index past the last button falls back to the first.
  const size_t def = (type >> 8) & 0xF;
  st.defaultId = def < st.buttons.size() ? st.buttons[def].id : st.buttons.front().id;
  // The text's size in dialog units: about 4 per character, lines broken near 60 characters.
  int lines = 0;
  size_t longest = 0;
  size_t from = 0;
  // The test is <= so that empty text still counts as one line, and text ending in a line break
  // gets an empty last line.
  while (from <= text.size()) {
    size_t nl = text.find(L'\n', from);
    if (nl == std::wstring::npos) nl = text.size();
    const size_t n = nl - from;
    // Rounds up to lines of 60 characters: 61 characters take 2 lines, and an empty line still
    // takes 1.
    lines += static_cast<int>(std::max<size_t>(1, (n + 59) / 60));
    longest = std::max(longest, std::min<size_t>(n, 60));
    from = nl + 1;
  }
  // Each button is 50 wide with a gap of 4, and the last has no gap after it: three buttons take 3
  // * 54 - 4 = 158.
  const SHORT buttonsWidth = static_cast<SHORT>(st.buttons.size() * 54 - 4);
  const SHORT textWidth = static_cast<SHORT>(std::max<int>(static_cast<int>(longest) * 4 + 8, buttonsWidth));
  const SHORT textHeight = static_cast<SHORT>(lines * 10);
  const SHORT cx = static_cast<SHORT>(textWidth + 14);
  // The text starts at 7, then come a gap of 14, the buttons' 14 and a margin of 7. One line of
  // text gives 52, with the buttons at 31.
  const SHORT cy = static_cast<SHORT>(textHeight + 14 + 7 + 14 + 7);
  DialogTemplate t = BaseTemplate(caption, cx, cy);
  t.style |= DS_CENTER;
  // SS_NOPREFIX shows an ampersand in the message as it is instead of underlining the next letter.
  Add(t, kDialogClassStatic, text, 0xFFFF, SS_LEFT | SS_NOPREFIX, 7, 7, textWidth, textHeight);
  SHORT x = static_cast<SHORT>(cx - 7 - buttonsWidth);
  for (const BoxButton& b : st.buttons) {
    // The default style must go to the same button that BoxProc names with DM_SETDEFID.
    Add(t, kDialogClassButton, b.text, static_cast<DWORD>(b.id),
        WS_TABSTOP | (b.id == st.defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), x, static_cast<SHORT>(cy - 7 - 14), 50, 14);
    x = static_cast<SHORT>(x + 54);
  }
  const INT_PTR r = Modal(nullptr, t, owner, BoxProc, reinterpret_cast<LPARAM>(&st));
  // A result of zero or less names no button and is reported as IDCANCEL, even for types without a
  // Cancel button.
  return r > 0 ? static_cast<int>(r) : IDCANCEL;
}

// ---- The file picker ------------------------------------------------------------------------------

namespace {

// These ids tie the template in LivePickFile to PickProc and must differ from IDOK and IDCANCEL,
// which arrive through the same WM_COMMAND.
constexpr int kFolderText = 1091;
constexpr int kList = 1120;
constexpr int kName = 1152;

struct PickState {
  fs::path folder;
  std::vector<std::wstring> patterns;
  bool save = false;
  std::wstring name;  // the name field's first text
  // Stays empty until Take accepts a name.
  std::wstring result;
  // An index here is also the list box's row, so Fill must change both together.
  std::vector<std::wstring> entries;  // as listed: folders end in '/'
};

// Understands only a leading star; the rest is compared with the name's end, ignoring case.
// "*.txt" matches "A.TXT", while "*.*" also takes names without a dot.
bool Matches(const std::wstring& name, const std::vector<std::wstring>& patterns) {
  for (const std::wstring& p : patterns) {
    if (p == L"*" || p == L"*.*") return true;
    if (p.size() > 1 && p[0] == L'*' && name.size() >= p.size() - 1) {
      const std::wstring tail = p.substr(1);
      bool same = true;
      for (size_t i = 0; i < tail.size() && same; ++i)
        same = std::towlower(static_cast<wint_t>(name[name.size() - tail.size() + i])) ==
               std::towlower(static_cast<wint_t>(tail[i]));
      if (same) return true;
    }
  }
  return patterns.empty();
}

void Fill(HWND dlg, PickState& st) {
  std::vector<std::wstring> folders, files;
  std::error_code ec;
  // An error ends the walk but keeps what was read so far, so an unreadable folder can still offer
  // "../".
  for (fs::directory_iterator it(st.folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::wstring name = it->path().filename().wstring();
    if (name.empty() || name[0] == L'.') continue;
    // A separate error code, so that one entry that cannot be examined does not stop the walk; it
    // is then treated as a file.
    std::error_code e2;
    if (it->is_directory(e2)) folders.push_back(name + L"/");
    else if (Matches(name, st.patterns)) files.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  st.entries.clear();
  // The root gets no way up.
  if (st.folder.has_parent_path() && st.folder != st.folder.root_path()) st.entries.push_back(L"../");
  st.entries.insert(st.entries.end(), folders.begin(), folders.end());
  st.entries.insert(st.entries.end(), files.begin(), files.end());
  SendDlgItemMessageW(dlg, kList, LB_RESETCONTENT, 0, 0);
  for (const std::wstring& e : st.entries)
    SendDlgItemMessageW(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.c_str()));
  SetDlgItemTextW(dlg, kFolderText, st.folder.wstring().c_str());
}

std::wstring ItemText(HWND dlg, int id) {
  wchar_t buf[4096];
  UINT n = GetDlgItemTextW(dlg, id, buf, 4096);
  return std::wstring(buf, n);
}

// Goes into a folder, or takes a file name; true when the picker ends with a name.
bool Take(HWND dlg, PickState& st, const std::wstring& name) {
  if (name.empty()) return false;
  // An absolute name replaces the current folder instead of being appended to it.
  fs::path p = fs::path(name).is_absolute() ? fs::path(name) : st.folder / name;
  // Resolves ".." by text alone: from "/a/b" it gives "/a/", whose trailing slash is removed
  // below. Leaving a linked folder therefore returns to the link's own parent.
  p = p.lexically_normal();
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    std::wstring s = p.wstring();
    while (s.size() > 1 && s.back() == L'/') s.pop_back();
    st.folder = s;
    SetDlgItemTextW(dlg, kName, L"");
    Fill(dlg, st);
    return false;
  }
  // Anything that is not a folder ends here, including a path that does not exist.
  st.result = p.wstring();
  return true;
}

INT_PTR CALLBACK PickProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  // Still null during WM_INITDIALOG, which therefore works from lp.
  auto* st = reinterpret_cast<PickState*>(GetWindowLongPtrW(dlg, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dlg, DWLP_USER, lp);
      PickState& first = *reinterpret_cast<PickState*>(lp);
      Fill(dlg, first);
      SetDlgItemTextW(dlg, kName, first.name.c_str());
      SetFocus(GetDlgItem(dlg, kName));
      // Selects the whole proposed name, so typing replaces it.
      SendDlgItemMessageW(dlg, kName, EM_SETSEL, 0, -1);
      return FALSE;
    }
    case WM_COMMAND: {
      if (!st) return FALSE;
      const int id = LOWORD(wp);
      const int code = HIWORD(wp);
      if (id == kList && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
        const LRESULT sel = SendDlgItemMessageW(dlg, kList, LB_GETCURSEL, 0, 0);
        if (sel < 0 || static_cast<size_t>(sel) >= st->entries.size()) return TRUE;
        // Copied because Take may refill the entries.
        const std::wstring e = st->entries[static_cast<size_t>(sel)];
        const bool folder = !e.empty() && e.back() == L'/';
        // A single click only copies a file's name into the field; a double click opens the folder
        // or takes the file.
        if (code == LBN_SELCHANGE) {
          if (!folder) SetDlgItemTextW(dlg, kName, e.c_str());
        } else if (Take(dlg, *st, folder ? e.substr(0, e.size() - 1) : e)) {
          EndDialog(dlg, IDOK);
        }
        return TRUE;
      }
      if (id == IDOK) {
        std::wstring name = ItemText(dlg, kName);
        // A typed name wins over the list's selection. With an empty field, OK acts on the
        // selected row, so it can also enter a folder.
        if (name.empty()) {
          const LRESULT sel = SendDlgItemMessageW(dlg, kList, LB_GETCURSEL, 0, 0);
          if (sel >= 0 && static_cast<size_t>(sel) < st->entries.size()) name = st->entries[static_cast<size_t>(sel)];
          if (!name.empty() && name.back() == L'/') name.pop_back();
        }
        // Take returns false after entering a folder or for an empty name, and the picker stays
        // open.
        if (Take(dlg, *st, name)) EndDialog(dlg, IDOK);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

// Runs the picker modally over a PickState on the stack. Returns false on cancel and then leaves
// *path untouched.
bool LivePickFile(HWND owner, const std::wstring& title, const std::wstring& folder, const std::wstring& patterns,
                  const std::wstring& name, bool save, std::wstring* path) {
  PickState st;
  st.name = name;
  st.folder = folder.empty() ? fs::path(L"/") : fs::path(folder);
  st.save = save;
  // Splits at semicolons, drops spaces and skips empty pieces: "*.txt; *.log;" gives two patterns.
  for (size_t from = 0; from <= patterns.size();) {
    size_t semi = patterns.find(L';', from);
    if (semi == std::wstring::npos) semi = patterns.size();
    std::wstring p = patterns.substr(from, semi - from);
    p.erase(std::remove(p.begin(), p.end(), L' '), p.end());
    if (!p.empty()) st.patterns.push_back(p);
    from = semi + 1;
  }
  DialogTemplate t = BaseTemplate(title, 280, 200);
  t.style |= DS_CENTER;
  Add(t, kDialogClassStatic, L"Look in:", 0xFFFF, SS_LEFT, 7, 9, 40, 8);
  Add(t, kDialogClassStatic, L"", kFolderText, SS_LEFT | SS_NOPREFIX, 50, 9, 223, 8);
  // Without LBS_SORT the rows keep the order of entries, which PickProc's indexing relies on;
  // LBS_NOTIFY makes the list send its selection and double-click codes.
  Add(t, kDialogClassListBox, L"", kList, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 22, 266, 128);
  // Must come directly before the edit field, so that Alt+N moves the focus there.
  Add(t, kDialogClassStatic, L"File &name:", 0xFFFF, SS_LEFT, 7, 158, 40, 8);
  Add(t, kDialogClassEdit, L"", kName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 156, 223, 12);
  Add(t, kDialogClassButton, save ? L"&Save" : L"&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 169, 179, 50, 14);
  Add(t, kDialogClassButton, L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 223, 179, 50, 14);
  if (Modal(nullptr, t, owner, PickProc, reinterpret_cast<LPARAM>(&st)) != IDOK || st.result.empty()) return false;
  *path = st.result;
  return true;
}

}  // namespace pl::dialog
