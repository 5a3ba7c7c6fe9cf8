// The EDIT class, single-line: typing, selection, caret, text limit, read-only and number-only
// styles, and the notifications in the platform's order (EN_UPDATE before EN_CHANGE).
#include <algorithm>
#include <cwctype>
#include <unordered_map>

#include "controls_internal.h"
#include "pl/clipboard.h"
#include "pl/kernel.h"

namespace pl::controls {
namespace {

// Implements a single-line text field as a window procedure over one Edit record per window, kept
// in a map keyed by window handle. The record is made at WM_NCCREATE and erased at WM_NCDESTROY.
// Typing, pasting, cutting and EM_REPLACESEL meet in Replace, which edits the text, scrolls to the
// caret and notifies the parent through Changed; WM_SETTEXT has its own path. Caret moves go
// mostly through MoveCaret. Handlers only invalidate the window, and Paint later draws from the
// record. Anchor and caret are character indices in either order, equal when nothing is selected.
struct Edit {
  std::wstring text;
  int anchor = 0;  // where the selection started
  int caret = 0;   // the other end of the selection, where the caret is
  int scroll = 0;  // first character shown
  size_t limit = 32767;
  bool modified = false;
  bool focus = false;
  bool selecting = false;  // the mouse is selecting
  HFONT font = nullptr;
};

std::unordered_map<HWND, Edit>& Edits() {
  // The map is allocated once and never deleted, so no static destructor can remove it while
  // windows still receive messages at exit.
  static auto* m = new std::unordered_map<HWND, Edit>();
  return *m;
}

// operator[] inserts a default record for an unknown handle, so calling this after WM_NCDESTROY
// would bring an entry back. References stay valid while other edits are added, since
// unordered_map does not move its elements, but end when their own entry is erased.
Edit& E(HWND h) { return Edits()[h]; }
int Len(const Edit& e) { return static_cast<int>(e.text.size()); }
int SelStart(const Edit& e) { return std::min(e.anchor, e.caret); }
int SelEnd(const Edit& e) { return std::max(e.anchor, e.caret); }

int TextWidth(HWND hwnd, const std::wstring& s, int from, int to) {
  if (to <= from) return 0;
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, FontOr(E(hwnd).font));
  // The old font must go back into the DC before it is released.
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.c_str() + from, to - from, &sz);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return sz.cx;
}

int Margin() { return Scale(1); }

// Keeps the caret in view (ES_AUTOHSCROLL scrolls; without it the text simply runs out).
void ScrollToCaret(HWND hwnd) {
  Edit& e = E(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  int width = std::max<int>(1, rc.right - rc.left - 2 * Margin());
  // A caret left of the view pulls the view straight to it; one too far right advances the view a
  // character at a time. With 10-pixel characters, width 50, scroll 0 and caret 7, the widths 70
  // and 60 are too wide and 50 fits, so scroll ends at 2.
  if (e.caret < e.scroll) e.scroll = e.caret;
  while (e.scroll < e.caret && TextWidth(hwnd, e.text, e.scroll, e.caret) > width) ++e.scroll;
  e.scroll = std::clamp(e.scroll, 0, Len(e));
}

// Finds the character boundary nearest to x by comparing it with the middle of each character.
// With margin 1 and 10-pixel characters, x below 6 gives the first shown index and 6 to 15 the
// next. Past the text it gives the length, and it never goes below scroll.
int CharFromX(HWND hwnd, int x) {
  Edit& e = E(hwnd);
  int base = Margin();
  int best = e.scroll;
  int prev = 0;
  for (int i = e.scroll + 1; i <= Len(e); ++i) {
    int w = TextWidth(hwnd, e.text, e.scroll, i);
    if (base + (prev + w) / 2 > x) return i - 1;
    prev = w;
    best = i;
  }
  return std::max(best, e.scroll);
}

void Redraw(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE); }

void Changed(HWND hwnd) {
  // Set before the notifications, so a parent that asks EM_GETMODIFY while handling them already
  // sees the change.
  E(hwnd).modified = true;
  NotifyParent(hwnd, EN_UPDATE);
  Redraw(hwnd);
  NotifyParent(hwnd, EN_CHANGE);
}

// Replaces the selection by `s` as typing does: cut to the text limit; false when nothing fits.
bool Replace(HWND hwnd, std::wstring s, bool byUser) {
  Edit& e = E(hwnd);
  DWORD style = Style(hwnd);
  if (style & ES_UPPERCASE) for (auto& c : s) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  if (style & ES_LOWERCASE) for (auto& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  // Line breaks go before the room is worked out, so they do not use up the limit.
  s.erase(std::remove_if(s.begin(), s.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }), s.end());
  int a = SelStart(e), b = SelEnd(e);
  // The selected characters are about to leave, so they count as free: limit 5, text length 5 and
  // 2 selected give room 2. Text may already exceed the limit, for instance after EM_LIMITTEXT
  // lowers it; the comparison then gives 0 instead of letting the unsigned subtraction wrap.
  size_t room = e.limit > e.text.size() - static_cast<size_t>(b - a) ? e.limit - (e.text.size() - static_cast<size_t>(b - a)) : 0;
  bool cut = false;
  if (s.size() > room) {
    s.resize(room);
    cut = true;
  }
  if (s.empty() && a == b) {
    if (cut) NotifyParent(hwnd, EN_MAXTEXT);
    return false;
  }
  e.text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), s);
  // The caret lands after the inserted text with no selection. This must precede ScrollToCaret,
  // which measures up to the caret.
  e.anchor = e.caret = a + static_cast<int>(s.size());
  ScrollToCaret(hwnd);
  Changed(hwnd);
  if (cut && byUser) NotifyParent(hwnd, EN_MAXTEXT);
  return true;
}

void MoveCaret(HWND hwnd, int to, bool extend) {
  Edit& e = E(hwnd);
  // Clamping here lets callers pass caret - 1 or caret + 1 without checking the ends of the text.
  e.caret = std::clamp(to, 0, Len(e));
  if (!extend) e.anchor = e.caret;
  ScrollToCaret(hwnd);
  Redraw(hwnd);
}

// Skips spaces, then the word before them: in "ab cd", 5 goes to 3 and 3 goes to 0. Only the space
// character separates words.
int WordLeft(const std::wstring& t, int i) {
  while (i > 0 && t[static_cast<size_t>(i - 1)] == L' ') --i;
  while (i > 0 && t[static_cast<size_t>(i - 1)] != L' ') --i;
  return i;
}

// Passes the rest of the word and then the spaces after it, so in "ab cd" 0 goes to 3, the start
// of the next word.
int WordRight(const std::wstring& t, int i) {
  int n = static_cast<int>(t.size());
  while (i < n && t[static_cast<size_t>(i)] != L' ') ++i;
  while (i < n && t[static_cast<size_t>(i)] == L' ') ++i;
  return i;
}

void Paint(HWND hwnd, HDC dc) {
  Edit& e = E(hwnd);
  DWORD style = Style(hwnd);
  bool disabled = !IsWindowEnabled(hwnd);
  RECT rc;
  GetClientRect(hwnd, &rc);
  HGDIOBJ oldFont = SelectObject(dc, FontOr(e.font));
  HBRUSH br = ParentBrush(hwnd, dc, (disabled || (style & ES_READONLY)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  // The whole client area is filled because WM_ERASEBKGND leaves the background untouched.
  FillRect(dc, &rc, br);
  if (disabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  // Read after ParentBrush, since the parent may set the DC's text colour while answering; run
  // needs it again after drawing selected text.
  COLORREF textColor = GetTextColor(dc);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int y = std::max<int>(0, (rc.bottom - rc.top - tm.tmHeight) / 2);
  int x = Margin();
  std::wstring shown = (style & ES_PASSWORD) ? std::wstring(e.text.size(), L'*') : e.text;
  if (style & (ES_CENTER | ES_RIGHT)) {
    int w = TextWidth(hwnd, shown, 0, Len(e));
    int room = rc.right - rc.left - 2 * Margin();
    // Alignment applies only while the text is narrower than the room: 40 in 100 shifts it by 60
    // for right and 30 for centre. Wider text starts at the margin.
    if (w < room) x += (style & ES_RIGHT) ? room - w : (room - w) / 2;
  }
  SetBkMode(dc, TRANSPARENT);
  int a = SelStart(e), b = SelEnd(e);
  // Without focus the selection stays in the record but is not highlighted, unless ES_NOHIDESEL
  // asks for it.
  bool showSel = a != b && (e.focus || (style & ES_NOHIDESEL));
  auto run = [&](int from, int to, bool selected) {
    if (to <= from) return;
    int x0 = x + TextWidth(hwnd, shown, e.scroll, from);
    int x1 = x + TextWidth(hwnd, shown, e.scroll, to);
    if (selected) {
      FillSolid(dc, RECT{x0, y, x1, y + tm.tmHeight}, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, textColor);
    }
    TextOutW(dc, x0, y, shown.c_str() + from, to - from);
  };
  int from = e.scroll, to = Len(e);
  if (showSel) {
    // Each bound is raised to the first shown character, so hidden parts become empty runs. With
    // scroll 3, selection 1 to 5 and length 8, the runs are 3-3, 3-5 and 5-8.
    run(from, std::max(from, a), false);
    run(std::max(from, a), std::max(from, b), true);
    run(std::max(from, b), to, false);
  } else {
    run(from, to, false);
  }
  // The caret is a one-pixel bar painted with the text, so moving it requires a redraw.
  if (e.focus && !showSel) {
    int cx = x + TextWidth(hwnd, shown, e.scroll, e.caret);
    FillSolid(dc, RECT{cx, y, cx + 1, y + tm.tmHeight}, GetSysColor(COLOR_WINDOWTEXT));
  }
  SelectObject(dc, oldFont);
}

// The selection onto the clipboard as CF_UNICODETEXT; false when there is none or the
// clipboard cannot be opened.
bool Copy(HWND hwnd) {
  Edit& e = E(hwnd);
  // A password field refuses to copy, and because cutting depends on this result, it refuses to
  // cut as well.
  if (e.anchor == e.caret || (Style(hwnd) & ES_PASSWORD)) return false;
  std::wstring sel = e.text.substr(static_cast<size_t>(SelStart(e)), static_cast<size_t>(SelEnd(e) - SelStart(e)));
  if (!OpenClipboard(hwnd)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (sel.size() + 1) * sizeof(WCHAR));
  if (auto* p = block ? static_cast<WCHAR*>(GlobalLock(block)) : nullptr) {
    std::copy(sel.begin(), sel.end(), p);
    p[sel.size()] = 0;
    GlobalUnlock(block);
    // On success the system owns the block, so it is not freed here. It has to be unlocked before
    // being handed over.
    SetClipboardData(CF_UNICODETEXT, block);
  } else if (block) {
    GlobalFree(block);
  }
  CloseClipboard();
  return true;
}

// Replaces the selection by the clipboard's text (up to its first line break, as a single-line
// edit takes it).
void Paste(HWND hwnd) {
  if (Style(hwnd) & ES_READONLY) return;
  if (!OpenClipboard(hwnd)) return;
  std::wstring text;
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const WCHAR*>(GlobalLock(h))) {
      // The handle belongs to the clipboard, so the text is copied out before CloseClipboard.
      text = p;
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  size_t br = text.find_first_of(L"\r\n");
  if (br != std::wstring::npos) text.resize(br);
  // One non-digit rejects the whole paste: "12a" beeps and inserts nothing, not even "12".
  if ((Style(hwnd) & ES_NUMBER) && text.find_first_not_of(L"0123456789") != std::wstring::npos) {
    MessageBeep(0);
    return;
  }
  // Empty text, including a clipboard that begins with a line break, leaves the selection in place
  // rather than deleting it.
  if (!text.empty()) Replace(hwnd, text, true);
}

LRESULT KeyDown(HWND hwnd, WPARAM vk) {
  Edit& e = E(hwnd);
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  switch (static_cast<int>(vk)) {
    case VK_LEFT:
      // Without Shift, an arrow key first collapses a selection to the end on its side and moves
      // no further.
      if (!shift && e.anchor != e.caret) MoveCaret(hwnd, SelStart(e), false);
      else MoveCaret(hwnd, ctrl ? WordLeft(e.text, e.caret) : e.caret - 1, shift);
      return 0;
    case VK_RIGHT:
      if (!shift && e.anchor != e.caret) MoveCaret(hwnd, SelEnd(e), false);
      else MoveCaret(hwnd, ctrl ? WordRight(e.text, e.caret) : e.caret + 1, shift);
      return 0;
    case VK_HOME: MoveCaret(hwnd, 0, shift); return 0;
    case VK_END: MoveCaret(hwnd, Len(e), shift); return 0;
    case VK_DELETE:
      if (Style(hwnd) & ES_READONLY) return 0;
      if (e.anchor == e.caret) {
        if (e.caret >= Len(e)) return 0;
        // Selects the one character after the caret, so that Replace with an empty string deletes
        // it.
        e.anchor = e.caret + 1;
      }
      Replace(hwnd, L"", true);
      return 0;
    default:
      return 0;
  }
}

LRESULT Char(HWND hwnd, wchar_t ch) {
  Edit& e = E(hwnd);
  DWORD style = Style(hwnd);
  // Copy and select-all come before the read-only test because they leave the text unchanged;
  // everything below that test can edit.
  if (ch == 0x03) {  // Ctrl+C
    Copy(hwnd);
    return 0;
  }
  if (ch == 0x01) {  // Ctrl+A
    e.anchor = 0;
    e.caret = Len(e);
    Redraw(hwnd);
    return 0;
  }
  if (style & ES_READONLY) return 0;
  if (ch == 0x18) {  // Ctrl+X
    if (Copy(hwnd)) Replace(hwnd, L"", true);
    return 0;
  }
  if (ch == 0x16) {  // Ctrl+V
    Paste(hwnd);
    return 0;
  }
  if (ch == L'\b') {
    if (e.anchor == e.caret) {
      if (e.caret == 0) return 0;
      // Backspace selects the character before the caret and lets Replace remove it.
      e.anchor = e.caret - 1;
    }
    Replace(hwnd, L"", true);
    return 0;
  }
  // Other control characters, such as Enter, Tab and Escape, are dropped without a beep.
  if (ch < 0x20 || ch == 0x7F) return 0;
  if ((style & ES_NUMBER) && !(ch >= L'0' && ch <= L'9')) {
    MessageBeep(0);
    return 0;
  }
  Replace(hwnd, std::wstring(1, ch), true);
  return 0;
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      // Assigning a fresh record also clears anything left under a handle value that is being used
      // again.
      Edits()[hwnd] = Edit{};
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // The name can be a resource ordinal instead of a pointer; it must not be read as a string
      // then, and the text stays empty.
      if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) E(hwnd).text = cs->lpszName;
      // A border style draws the sunken client edge.
      if (cs->style & WS_BORDER) {
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(cs->style & ~WS_BORDER));
        SetWindowLongW(hwnd, GWL_EXSTYLE, static_cast<LONG>(cs->dwExStyle | WS_EX_CLIENTEDGE));
      }
      return TRUE;
    }
    case WM_NCDESTROY:
      Edits().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
      // Tells the dialog manager to pass characters and arrow keys here, and that the control
      // understands EM_SETSEL.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_ERASEBKGND:
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_SETTEXT: {
      Edit& e = E(hwnd);
      auto* t = reinterpret_cast<LPCWSTR>(lParam);
      std::wstring s = t ? t : L"";
      if (s.size() > e.limit) s.resize(e.limit);
      e.text = s;
      e.anchor = e.caret = 0;
      e.scroll = 0;
      e.modified = false;
      // Changed is not used because it would set the modified flag, which new text from the
      // program has just cleared.
      NotifyParent(hwnd, EN_UPDATE);
      Redraw(hwnd);
      NotifyParent(hwnd, EN_CHANGE);
      return TRUE;
    }
    case WM_GETTEXT: {
      Edit& e = E(hwnd);
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!buf || wParam == 0) return 0;
      // wParam counts the terminator: size 4 with "hello" copies "hel" and returns 3. The zero
      // test above keeps wParam - 1 from wrapping.
      size_t n = std::min(e.text.size(), static_cast<size_t>(wParam - 1));
      e.text.copy(buf, n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(E(hwnd).text.size());
    case WM_SETFONT:
      E(hwnd).font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) Redraw(hwnd);
      return 0;
    case WM_GETFONT:
      // Null here means no font was set and drawing uses the default GUI font.
      return reinterpret_cast<LRESULT>(E(hwnd).font);
    case WM_SETFOCUS:
      E(hwnd).focus = true;
      Redraw(hwnd);
      NotifyParent(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      E(hwnd).focus = false;
      E(hwnd).selecting = false;
      Redraw(hwnd);
      NotifyParent(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE:
      Redraw(hwnd);
      return 0;
    case WM_KEYDOWN:
      return KeyDown(hwnd, wParam);
    case WM_CHAR:
      return Char(hwnd, static_cast<wchar_t>(wParam));
    case WM_LBUTTONDOWN: {
      if (GetFocus() != hwnd) SetFocus(hwnd);
      bool shift = (wParam & MK_SHIFT) != 0;
      // A plain click drops the old selection, while Shift keeps its anchor and extends to the
      // clicked place.
      MoveCaret(hwnd, CharFromX(hwnd, GET_X_LPARAM(lParam)), shift);
      E(hwnd).selecting = true;
      // Capture keeps mouse moves coming when the pointer leaves the window during a drag.
      SetCapture(hwnd);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      Edit& e = E(hwnd);
      int at = CharFromX(hwnd, GET_X_LPARAM(lParam));
      // The + 1 keeps a click at a word's start on that word: in "one two" at index 4, WordLeft
      // from 5 gives 4, but from 4 it would give 0. WordRight also takes the spaces after the
      // word.
      e.anchor = WordLeft(e.text, std::min(at + 1, Len(e)));
      e.caret = WordRight(e.text, at);
      Redraw(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (E(hwnd).selecting && GetCapture() == hwnd) MoveCaret(hwnd, CharFromX(hwnd, GET_X_LPARAM(lParam)), true);
      return 0;
    case WM_LBUTTONUP:
      if (E(hwnd).selecting) {
        // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED back to this procedure.
        E(hwnd).selecting = false;
        if (GetCapture() == hwnd) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      E(hwnd).selecting = false;
      return 0;
    case WM_COPY:
      Copy(hwnd);
      return 0;
    case WM_CUT:
      if (!(Style(hwnd) & ES_READONLY) && Copy(hwnd)) Replace(hwnd, L"", false);
      return 0;
    case WM_PASTE:
      Paste(hwnd);
      return 0;
    case WM_CLEAR:
      if (!(Style(hwnd) & ES_READONLY)) Replace(hwnd, L"", false);
      return 0;
    case EM_GETSEL: {
      Edit& e = E(hwnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(SelStart(e));
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(SelEnd(e));
      // The packed result has 16 bits for each end, so a larger selection returns -1; the full
      // values still reach the caller through the pointers.
      if (SelEnd(e) > 0xFFFF) return -1;
      return MAKELONG(static_cast<WORD>(SelStart(e)), static_cast<WORD>(SelEnd(e)));
    }
    case EM_SETSEL: {
      Edit& e = E(hwnd);
      int a = static_cast<int>(static_cast<intptr_t>(wParam)), b = static_cast<int>(lParam);
      if (a == -1) {
        e.anchor = e.caret;
      } else {
        // A negative end means the end of the text, so 0 and -1 select everything. The start may
        // exceed the end; SelStart and SelEnd put them in order.
        if (b < 0 || b > Len(e)) b = Len(e);
        a = std::clamp(a, 0, Len(e));
        e.anchor = a;
        e.caret = b;
      }
      ScrollToCaret(hwnd);
      Redraw(hwnd);
      return 0;
    }
    case EM_REPLACESEL:
      // A null string counts as empty and deletes the selection. This works on a read-only field
      // too.
      Replace(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : L"", false);
      return 0;
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Existing text is not shortened; the limit applies to
      // later changes.
      E(hwnd).limit = wParam ? static_cast<size_t>(wParam) : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(E(hwnd).limit);
    case EM_SETREADONLY: {
      DWORD style = Style(hwnd);
      // Only the style bit changes, which is enough because the editing paths read the style
      // afresh each time.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      Redraw(hwnd);
      return TRUE;
    }
    case EM_GETMODIFY:
      return E(hwnd).modified;
    case EM_SETMODIFY:
      E(hwnd).modified = wParam != 0;
      return 0;
    case EM_GETLINECOUNT:
      return 1;
    case EM_LINEINDEX:
      return (static_cast<intptr_t>(wParam) <= 0) ? 0 : -1;
    case EM_LINELENGTH:
      return static_cast<LRESULT>(E(hwnd).text.size());
    case EM_LINEFROMCHAR:
      return 0;
    case EM_GETLINE: {
      Edit& e = E(hwnd);
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!buf || wParam != 0) return 0;
      // The caller puts the buffer's capacity in its first WORD, so it must be read before the
      // copy overwrites it. No terminator is written; the caller relies on the returned count.
      size_t room = static_cast<WORD>(buf[0]);
      size_t n = std::min(room, e.text.size());
      e.text.copy(buf, n);
      return static_cast<LRESULT>(n);
    }
    case EM_POSFROMCHAR: {
      Edit& e = E(hwnd);
      int i = static_cast<int>(wParam);
      if (i < 0 || i > Len(e)) return -1;
      // Positions scrolled off to the left come out negative, so the caller must read the low word
      // as signed. An index equal to the length gives the place after the last character.
      int x = Margin() + (i >= e.scroll ? TextWidth(hwnd, e.text, e.scroll, i) : -TextWidth(hwnd, e.text, i, e.scroll));
      return MAKELONG(static_cast<WORD>(x), 0);
    }
    case EM_CHARFROMPOS:
      return MAKELONG(static_cast<WORD>(CharFromX(hwnd, GET_X_LPARAM(lParam))), 0);
    case EM_SCROLLCARET:
      ScrollToCaret(hwnd);
      Redraw(hwnd);
      return TRUE;
    case EM_CANUNDO:
      return FALSE;
    case EM_UNDO:
      return FALSE;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// CS_DBLCLKS is needed for the window to receive WM_LBUTTONDBLCLK, on which word selection
// depends.
void RegisterEdit() { RegisterClass(WC_EDITW, EditProc, CS_DBLCLKS, IDC_IBEAM); }

}  // namespace pl::controls
