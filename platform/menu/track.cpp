// Tracked pop-up menus under the automation script, the pop-up menu window, and accelerators.
#include <algorithm>
#include <cwctype>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "menu_internal.h"
#include "pl/automation_ui.h"
#include "pl/kernel.h"
#include "pl/resource.h"
#include "../user/user_internal.h"

namespace pl::menu {
namespace {

// Runs menus: it opens pop-up and bar menus in their own windows, sends the owner the usual menu
// messages and delivers the chosen command. The choice comes from a queue of scripted answers that
// tests push, or, on a live screen with that queue empty, from the user through LiveTrack. A
// scripted answer is turned into a path by FindPath and replayed by Walk. Both ways share a Loop,
// which remembers the windows and menus opened so that Close can undo them, and g_tracking, which
// marks that a menu is open. Accelerator tables are kept separately at the end.
struct Answer {
  enum Kind { Id, Text, Cancel } kind;
  UINT id = 0;
  std::wstring text;
};

// The lock guards both lists. It is taken only for a short list operation and not while messages
// are sent, so a message handler may push answers or read the record.
struct Script {
  std::mutex lock;
  std::deque<Answer> answers;
  std::vector<pl::automation::MenuRecord> shown;
};

Script& Sc() {
  static auto* s = new Script();
  return *s;
}

bool SameText(const std::wstring& a, const std::wstring& b) {
  // Comparing lengths first makes the indexing of b below valid. Case is ignored character by
  // character, so "OPEN" matches "open".
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}

UINT StateFlags2(const Item& i) {
  UINT f = i.state & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
  f |= i.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW);
  if (i.sub) f |= MF_POPUP;
  // The flags are for WM_MENUSELECT, which reports the item being selected, so the highlight bit
  // is set even when the item's own state does not have it.
  return f | MF_HILITE;
}

// MFS_GRAYED covers the grayed and the disabled bit, so either one makes an item unusable.
bool Usable(const Item& it) { return !(it.type & MFT_SEPARATOR) && !(it.state & MFS_GRAYED); }

// The path of positions to the item the answer names, searching submenus depth first.
bool FindPath(HMENU h, const Answer& a, std::vector<int>& path) {
  Menu* m = Get(h);
  if (!m) return false;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    path.push_back(static_cast<int>(i));
    if (it.sub) {
      if (a.kind == Answer::Text && SameText(PlainText(it.text), a.text)) return false;  // a submenu is no choice
      if (FindPath(it.sub, a, path)) return true;
    } else if (!(it.type & MFT_SEPARATOR)) {
      // Items are compared by the text a user reads, so an answer "Open" matches "&Open\tCtrl+O".
      // When several items match, the first in this order is taken.
      if ((a.kind == Answer::Id && it.id == a.id) || (a.kind == Answer::Text && SameText(PlainText(it.text), a.text)))
        return true;
    }
    path.pop_back();
  }
  return false;
}

std::vector<std::wstring> Texts(HMENU h) {
  std::vector<std::wstring> out;
  if (Menu* m = Get(h))
    for (const Item& it : m->items) out.push_back((it.type & MFT_SEPARATOR) ? L"-" : it.text);
  return out;
}

std::wstring Describe(HMENU h) {
  std::wstring s;
  // Items "&Open\tCtrl+O", a separator and "E&xit" read as ["Open", -, "Exit"]. Separators stay
  // unquoted.
  for (const std::wstring& t : Texts(h)) s += (s.empty() ? L"" : L", ") + (t == L"-" ? t : L"\"" + PlainText(t) + L"\"");
  return L"[" + s + L"]";
}

// ---- The pop-up menu window -----------------------------------------------------------------------

HFONT MenuFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

int ItemHeight(const Item& it, int textHeight) {
  // Measuring, painting and hit testing all take heights from here and must agree, or a click
  // would land on a different item than the one drawn. At 96 dpi a separator is 9 high and a text
  // of 16 gives 22.
  return (it.type & MFT_SEPARATOR) ? MulDiv(9, static_cast<int>(GetDpiForSystem()), 96) : textHeight + MulDiv(6, static_cast<int>(GetDpiForSystem()), 96);
}

SIZE MeasureMenu(HMENU h) {
  Menu* m = Get(h);
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int dpi = static_cast<int>(GetDpiForSystem());
  int width = 0, height = 0, accel = 0;
  // A handle that is no longer valid is measured as an empty menu.
  for (const Item& it : m ? m->items : std::vector<Item>{}) {
    height += ItemHeight(it, tm.tmHeight);
    std::wstring t = it.text;
    size_t tab = t.find(L'\t');
    // Only the label goes through PlainText, since its "&" is drawn as an underline and takes no
    // width. Without a tab the substr takes the whole text.
    std::wstring left = PlainText(t.substr(0, tab));
    SIZE sz{};
    GetTextExtentPoint32W(dc, left.c_str(), static_cast<int>(left.size()), &sz);
    width = std::max<int>(width, sz.cx);
    if (tab != std::wstring::npos) {
      std::wstring right = t.substr(tab + 1);
      GetTextExtentPoint32W(dc, right.c_str(), static_cast<int>(right.size()), &sz);
      // Shortcut texts form a column of their own, as wide as the widest one, so the two maxima
      // are kept apart.
      accel = std::max<int>(accel, sz.cx);
    }
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  int margin = MulDiv(22, dpi, 96);  // check-mark column and the right margin
  // At 96 dpi, with the widest label 80 and the widest shortcut 40, the width is 80 + 44 + (40 +
  // 16) + 6 = 186. Without shortcuts their column and its gap are left out.
  return SIZE{width + 2 * margin + (accel ? accel + MulDiv(16, dpi, 96) : 0) + 6, height + 6};
}

// Links a menu window to the menu it paints. ShowMenuWindow adds the entry and WM_NCDESTROY
// removes it, however the window comes to be destroyed.
std::unordered_map<HWND, HMENU>& Windows() {
  static auto* m = new std::unordered_map<HWND, HMENU>();
  return *m;
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCDESTROY:
      Windows().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_MOUSEACTIVATE:
      // A click must not activate the menu window, or the owner would lose activation while its
      // menu is open.
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      // WM_PAINT fills the whole client area itself, so erasing first would only flicker.
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT rc;
      GetClientRect(hwnd, &rc);
      HBRUSH face = GetSysColorBrush(COLOR_MENU);
      FillRect(dc, &rc, face);
      HGDIOBJ old = SelectObject(dc, MenuFont());
      TEXTMETRICW tm{};
      GetTextMetricsW(dc, &tm);
      SetBkMode(dc, TRANSPARENT);
      int dpi = static_cast<int>(GetDpiForSystem());
      int margin = MulDiv(22, dpi, 96);
      // The first item starts 2 pixels down. ItemAt and ItemScreenRect begin at the same value and
      // have to change with it.
      int y = 2;
      auto it = Windows().find(hwnd);
      // The menu is looked up by handle at each paint, so a menu destroyed while its window is
      // still up paints as an empty one.
      Menu* m = it == Windows().end() ? nullptr : Get(it->second);
      for (const Item& item : m ? m->items : std::vector<Item>{}) {
        int h = ItemHeight(item, tm.tmHeight);
        RECT r{2, y, rc.right - 2, y + h};
        if (item.type & MFT_SEPARATOR) {
          RECT line{r.left + 1, y + h / 2 - 1, r.right - 1, y + h / 2};
          FillRect(dc, &line, GetSysColorBrush(COLOR_3DSHADOW));
          // A light line right under the dark one makes the separator look engraved.
          OffsetRect(&line, 0, 1);
          FillRect(dc, &line, GetSysColorBrush(COLOR_3DHIGHLIGHT));
        } else {
          bool hilite = (item.state & MFS_HILITE) != 0;
          if (hilite) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
          SetTextColor(dc, GetSysColor((item.state & MFS_GRAYED) ? COLOR_GRAYTEXT
                                       : hilite                   ? COLOR_HIGHLIGHTTEXT
                                                                  : COLOR_MENUTEXT));
          std::wstring t = item.text;
          size_t tab = t.find(L'\t');
          RECT tr{r.left + margin, r.top, r.right - margin, r.bottom};
          std::wstring left = t.substr(0, tab);
          // Prefix processing stays on for the label, so the mnemonic is underlined. The shortcut
          // text further down turns it off, as an "&" there is meant literally.
          DrawTextW(dc, left.c_str(), static_cast<int>(left.size()), &tr, DT_LEFT | DT_SINGLELINE | DT_VCENTER);
          if (tab != std::wstring::npos) {
            std::wstring right = t.substr(tab + 1);
            DrawTextW(dc, right.c_str(), static_cast<int>(right.size()), &tr, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
          }
          if (item.state & MFS_CHECKED) {
            // The mark gets a square of 13 pixels at 96 dpi, centred in the item: in an item 22
            // high it starts (22 - 13) / 2 = 4 pixels down.
            RECT c{r.left + 2, r.top + (h - MulDiv(13, dpi, 96)) / 2, 0, 0};
            c.right = c.left + MulDiv(13, dpi, 96);
            c.bottom = c.top + MulDiv(13, dpi, 96);
            DrawTextW(dc, L"\u2713", 1, &c, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
          }
          if (item.sub) {
            RECT a{r.right - margin, r.top, r.right, r.bottom};
            DrawTextW(dc, L"\u25B8", 1, &a, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
          }
        }
        y += h;
      }
      SelectObject(dc, old);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

void EnsureClass() {
  static bool done = false;
  if (done) return;
  // Set before registering, so the class is registered at most once.
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_SAVEBITS | CS_DBLCLKS | CS_DROPSHADOW;
  wc.lpfnWndProc = MenuWindowProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"#32768";
  pl::user::AddSystemClass(wc, 0x8000);
}

// Where a menu of `size` opens for the point and flags, kept on the work area and off the
// exclusion rectangle.
POINT Place(SIZE size, int x, int y, UINT flags, const RECT* exclude) {
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  (void)work;
  int left = x, top = y;
  if (flags & TPM_CENTERALIGN) left = x - size.cx / 2;
  else if (flags & TPM_RIGHTALIGN) left = x - size.cx;
  if (flags & TPM_VCENTERALIGN) top = y - size.cy / 2;
  else if (flags & TPM_BOTTOMALIGN) top = y - size.cy;
  // Past the right edge the menu flips to the left of the point; if it does not fit there either,
  // it is pushed against the edge. On a screen 1920 wide, a menu of 200 at x 1900 moves to 1700.
  // The vertical case works alike.
  if (left + size.cx > screen.right) left = (x - size.cx >= screen.left) ? x - size.cx : screen.right - size.cx;
  if (top + size.cy > screen.bottom) top = (y - size.cy >= screen.top) ? y - size.cy : screen.bottom - size.cy;
  // The left and top limits come last, so a menu larger than the screen keeps its first items in
  // view.
  left = std::max(left, static_cast<int>(screen.left));
  top = std::max(top, static_cast<int>(screen.top));
  if (exclude) {
    RECT r{left, top, left + size.cx, top + size.cy}, i;
    if (IntersectRect(&i, &r, exclude)) {
      if (flags & TPM_VERTICAL) {
        // With TPM_VERTICAL the menu goes below the rectangle, or above it when there is no room.
        // On a screen 1080 high, a menu of 300 opened under a bar item at 1050 to 1070 is first
        // flipped to 770, which covers the item, and then moved to 1050 - 300 = 750.
        if (exclude->bottom + size.cy <= screen.bottom) top = exclude->bottom;
        else top = exclude->top - size.cy;
      } else {
        if (exclude->right + size.cx <= screen.right) left = exclude->right;
        else left = exclude->left - size.cx;
      }
    }
  }
  return POINT{left, top};
}

HWND ShowMenuWindow(HMENU h, POINT at, SIZE size, HWND owner) {
  EnsureClass();
  HWND w = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, L"#32768", L"", WS_POPUP | WS_BORDER,
                           at.x, at.y, size.cx, size.cy, owner, nullptr, nullptr, nullptr);
  if (!w) return nullptr;
  // The window is created hidden and entered here before it is shown, so that its first paint
  // finds the menu.
  Windows()[w] = h;
  SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  return w;
}

HWND g_tracking = nullptr;  // the owner of the menu being tracked

bool TakeAnswer(Answer* a) {
  std::lock_guard<std::mutex> g(Sc().lock);
  // An empty queue leaves the caller's Answer untouched. Testing and popping under one lock keeps
  // two callers from taking the same answer.
  if (Sc().answers.empty()) return false;
  *a = Sc().answers.front();
  Sc().answers.pop_front();
  return true;
}

std::wstring AnswerText(const Answer& a) {
  // Only used in failure messages: an id is written bare and a text in quotes.
  return a.kind == Answer::Id ? std::to_wstring(a.id) : L"\"" + a.text + L"\"";
}

// One opened menu loop: the menu windows shown and the pop-up menus initialised, in order.
struct Loop {
  HWND owner = nullptr;
  // False for TPM_NONOTIFY, and then the owner gets none of the menu messages.
  bool notify = true;
  UINT selectFlags = MF_MOUSESELECT;  // added to each WM_MENUSELECT
  // Windows in the order they opened; the last is the one a scripted submenu is placed next to.
  std::vector<HWND> shown;
  // A menu is added when it is initialised, even if its window then cannot be created, so that
  // WM_UNINITMENUPOPUP can be paired with WM_INITMENUPOPUP.
  std::vector<HMENU> opened;
};

void Show(Loop& loop, HMENU menu, POINT at, SIZE size) {
  if (HWND w = ShowMenuWindow(menu, at, size, loop.owner)) loop.shown.push_back(w);
}

// Walks from `menu` along the positions of `path` as the user would: each item is selected
// (WM_MENUSELECT), each submenu on the way initialised (WM_INITMENUPOPUP) and shown to the
// right of the last menu window. The command at the end, or 0 with `problem` set when an item on
// the way is disabled. `name` describes the menu for that message.
UINT Walk(Loop& loop, HMENU menu, const std::vector<int>& path, const std::wstring& name, std::wstring* problem) {
  HMENU cur = menu;
  UINT chosen = 0;
  for (int pos : path) {
    Menu* cm = Get(cur);
    // The path was computed before the messages went out, and a handler may have removed items or
    // destroyed the menu since, so each position is checked again.
    if (!cm || pos < 0 || static_cast<size_t>(pos) >= cm->items.size()) {
      *problem = L"the " + name + L" changed while it was open";
      return 0;
    }
    // A copy, because the messages below let the owner change the menu, which could move or delete
    // the original.
    Item it = cm->items[static_cast<size_t>(pos)];
    if (!Usable(it)) {
      *problem = L"the item \"" + PlainText(it.text) + L"\" of the " + name + L" is disabled";
      return 0;
    }
    if (loop.notify) {
      UINT f = StateFlags2(it) | loop.selectFlags;
      // A submenu is reported by its position and a command by its id, as WM_MENUSELECT defines;
      // the low word holds 16 bits of either.
      SendMessageW(loop.owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(it.sub ? pos : static_cast<int>(it.id)), static_cast<WORD>(f)),
                   reinterpret_cast<LPARAM>(cur));
    }
    if (!it.sub) {
      chosen = it.id;
      continue;
    }
    // Sent before the submenu is measured, since owners fill or gray their menus in response to
    // it.
    if (loop.notify) SendMessageW(loop.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(it.sub), MAKELPARAM(pos, 0));
    loop.opened.push_back(it.sub);
    RECT wr{};
    if (!loop.shown.empty()) GetWindowRect(loop.shown.back(), &wr);
    SIZE ss = MeasureMenu(it.sub);
    // The submenu opens at the right edge of the previous window, level with its top. If there is
    // no previous window, the rectangle is still zero and the menu opens at the screen's corner.
    Show(loop, it.sub, Place(ss, wr.right, wr.top, 0, nullptr), ss);
    cur = it.sub;
  }
  return chosen;
}

// Closes the loop: the menu windows go, then the closing WM_MENUSELECT, WM_UNINITMENUPOPUP for
// each opened menu innermost first and WM_EXITMENULOOP.
void Close(Loop& loop, bool popup) {
  // The windows go even when notifications are off or the owner is gone, innermost first.
  for (auto w = loop.shown.rbegin(); w != loop.shown.rend(); ++w) DestroyWindow(*w);
  loop.shown.clear();
  // A command handler or an earlier message may have destroyed the owner, so it is tested before
  // anything is sent.
  if (!loop.notify || !IsWindow(loop.owner)) return;
  // Flags of 0xFFFF with a null menu tell the owner that the menu was closed.
  SendMessageW(loop.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  for (auto o = loop.opened.rbegin(); o != loop.opened.rend(); ++o)
    SendMessageW(loop.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(*o), 0);
  SendMessageW(loop.owner, WM_EXITMENULOOP, popup ? TRUE : FALSE, 0);
}

void Record(HMENU menu, UINT chosen, POINT at) {
  std::lock_guard<std::mutex> g(Sc().lock);
  // Takes the texts as they are now, so the call belongs after the owner has had WM_INITMENUPOPUP
  // and before Close lets it change the menu again.
  Sc().shown.push_back({Texts(menu), chosen, at});
}

// ---- Menu bars -------------------------------------------------------------------------------------

// The item of each window's bar whose menu is open, drawn highlighted.
std::unordered_map<HWND, int>& HotItems() {
  static auto* m = new std::unordered_map<HWND, int>();
  return *m;
}

int Scaled(int v) { return MulDiv(v, static_cast<int>(GetDpiForSystem()), 96); }

// The rectangles of the bar's items in window coordinates: side by side from the left, the
// items from the first right-justified one on against the right end. Items past the bar's end
// are cut off (the bar keeps one row).
std::vector<RECT> BarItems(HMENU menu, const RECT& bar) {
  std::vector<RECT> out;
  Menu* m = Get(menu);
  if (!m) return out;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  int pad = Scaled(7);
  std::vector<int> widths;
  size_t right = m->items.size();
  for (size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    // The first right-justified item takes all items after it along, whatever their own flags.
    // With no such item, right stays at the item count and the second loop below does nothing.
    if ((it.type & MFT_RIGHTJUSTIFY) && right == m->items.size()) right = i;
    if (it.type & MFT_SEPARATOR) {
      // A separator gets a narrow blank place but keeps its entry, so that rectangles and items
      // share one index.
      widths.push_back(pad);
      continue;
    }
    std::wstring t = PlainText(it.text);
    SIZE sz{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    widths.push_back(sz.cx + 2 * pad);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  out.resize(m->items.size());
  int x = bar.left;
  for (size_t i = 0; i < right; ++i) {
    out[i] = RECT{x, bar.top, x + widths[i], bar.bottom};
    x += widths[i];
  }
  int rx = bar.right;
  // Runs backwards from the bar's right end. For a bar from 0 to 300 and widths 50, 60 and 40, the
  // last item right-justified, the rectangles are 0-50, 50-110 and 260-300.
  for (size_t i = m->items.size(); i-- > right;) {
    // The left limit keeps right-aligned items from reaching back over those laid out from the
    // left.
    out[i] = RECT{std::max(x, rx - widths[i]), bar.top, rx, bar.bottom};
    rx = out[i].left;
  }
  return out;
}

bool BarRect(HWND hwnd, RECT* bar) {
  pl::user::Window* w = pl::user::Raw(hwnd);
  return w && pl::user::MenuBarRect(*w, bar);
}

// The mnemonic of an item text: the character after a single "&", lower case; 0 when none.
wchar_t Mnemonic(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      // Skips both characters of a doubled ampersand: "Save && E&xit" gives "x", not "&". An "&"
      // at the very end has no character after it and gives 0.
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(text[i + 1])));
  }
  return 0;
}

void RedrawBar(HWND hwnd) {
  if (IsWindow(hwnd)) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
}


// ---- Menus on a real screen ---------------------------------------------------------------------

bool NoAnswers() {
  // Callers combine this with Live, so queued answers take precedence over the user even on a real
  // screen.
  std::lock_guard<std::mutex> g(Sc().lock);
  return Sc().answers.empty();
}

// One open menu of a live loop: its window and the item under the pointer or the keyboard.
struct Level {
  HMENU menu = nullptr;
  HWND window = nullptr;
  // -1 when no item is hot. SetHot keeps this index and the item's MFS_HILITE bit in step, so it
  // should not be assigned directly on an open level.
  int hot = -1;
};

// What a live loop ended with: a command, nothing, or (on a bar) another bar item to open.
struct LiveResult {
  UINT chosen = 0;
  // When this is 0 or more the bar loop opens that item next and ignores chosen.
  int switchTo = -1;
};

// The height of the menu font's text, which items are laid out by.
int MenuTextHeight() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return tm.tmHeight;
}

int ItemAt(const Level& level, POINT screen) {
  Menu* m = Get(level.menu);
  if (!m || !IsWindow(level.window)) return -1;
  RECT wr{};
  GetWindowRect(level.window, &wr);
  // The window rectangle includes the border, so a point can pass here and still fall on no item;
  // the result is then -1 as well.
  if (!PtInRect(&wr, screen)) return -1;
  POINT c = screen;
  ScreenToClient(level.window, &c);
  const int textHeight = MenuTextHeight();
  int y = 2;
  for (size_t i = 0; i < m->items.size(); ++i) {
    const int h = ItemHeight(m->items[i], textHeight);
    // At 96 dpi with a text height of 16, item 0 covers 2 to 23, a separator after it 24 to 32,
    // and the next item starts at 33. Separators are returned too, and it is for the caller to
    // refuse them.
    if (c.y >= y && c.y < y + h) return static_cast<int>(i);
    y += h;
  }
  return -1;
}

RECT ItemScreenRect(const Level& level, int index) {
  Menu* m = Get(level.menu);
  RECT out{};
  if (!m || index < 0) return out;
  const int textHeight = MenuTextHeight();
  RECT wr{};
  GetWindowRect(level.window, &wr);
  int y = 2;
  for (int i = 0; i < index && static_cast<size_t>(i) < m->items.size(); ++i) y += ItemHeight(m->items[static_cast<size_t>(i)], textHeight);
  POINT o{0, 0};
  ClientToScreen(level.window, &o);
  // The left and right edges come from the window, border included, so a submenu placed at them
  // sits against the window's edge; only the heights are counted from the client origin.
  out = RECT{wr.left, o.y + y, wr.right, o.y + y + ItemHeight(m->items[static_cast<size_t>(index)], textHeight)};
  return out;
}

void SetHot(Loop& loop, Level& level, int index) {
  // Moving the pointer within one item must not repeat WM_MENUSELECT or repaint the window.
  if (level.hot == index) return;
  Menu* m = Get(level.menu);
  if (!m) return;
  // The old index is checked again, as the owner may have removed items since it was set.
  if (level.hot >= 0 && static_cast<size_t>(level.hot) < m->items.size())
    m->items[static_cast<size_t>(level.hot)].state &= ~MFS_HILITE;
  level.hot = index;
  if (index >= 0 && static_cast<size_t>(index) < m->items.size()) {
    Item& it = m->items[static_cast<size_t>(index)];
    // A separator can be the hot item, but it is not marked and so is not drawn highlighted.
    if (!(it.type & MFT_SEPARATOR)) it.state |= MFS_HILITE;
    // Losing the highlight (index -1) sends nothing. After the message the item reference may be
    // stale, so only the window is used from there on.
    if (loop.notify)
      SendMessageW(loop.owner, WM_MENUSELECT,
                   MAKEWPARAM(static_cast<WORD>(it.sub ? index : static_cast<int>(it.id)), static_cast<WORD>(StateFlags2(it) | loop.selectFlags)),
                   reinterpret_cast<LPARAM>(level.menu));
  }
  InvalidateRect(level.window, nullptr, TRUE);
}

void CloseLevel(Loop& loop, std::vector<Level>& levels) {
  Level& l = levels.back();
  // The highlight is stored in the menu itself. If it were not cleared here, the item would still
  // be drawn highlighted when the menu is next opened.
  SetHot(loop, l, -1);
  if (IsWindow(l.window)) DestroyWindow(l.window);
  // Window and menu are taken out of the loop's lists so that Close does not destroy the one or
  // send WM_UNINITMENUPOPUP for the other a second time.
  loop.shown.erase(std::remove(loop.shown.begin(), loop.shown.end(), l.window), loop.shown.end());
  if (loop.notify && IsWindow(loop.owner)) SendMessageW(loop.owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(l.menu), 0);
  loop.opened.erase(std::remove(loop.opened.begin(), loop.opened.end(), l.menu), loop.opened.end());
  levels.pop_back();
}

// Opens the submenu of the hot item of the deepest level to its right.
void OpenSub(Loop& loop, std::vector<Level>& levels, bool selectFirst) {
  Level& l = levels.back();
  Menu* m = Get(l.menu);
  if (!m || l.hot < 0 || static_cast<size_t>(l.hot) >= m->items.size()) return;
  // Copied for the same reason as in Walk: the owner may rebuild the menu while it handles
  // WM_INITMENUPOPUP.
  const Item it = m->items[static_cast<size_t>(l.hot)];
  if (!it.sub || !Usable(it)) return;
  if (loop.notify) SendMessageW(loop.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(it.sub), MAKELPARAM(l.hot, 0));
  loop.opened.push_back(it.sub);
  RECT ir = ItemScreenRect(l, l.hot);
  SIZE ss = MeasureMenu(it.sub);
  const size_t before = loop.shown.size();
  // The item's rectangle is excluded so the submenu does not cover it. On a screen 1920 wide, with
  // the item at 1600 to 1800 and a submenu of 200, the flip gives 1600, which overlaps, so it ends
  // up at 1600 - 200 = 1400.
  Show(loop, it.sub, Place(ss, ir.right, ir.top, 0, &ir), ss);
  // No window was created, so no level is added. The menu stays in the opened list and gets its
  // closing message from there.
  if (loop.shown.size() == before) return;
  // Adding a level can move the vector, so the reference l must not be used after this line.
  levels.push_back(Level{it.sub, loop.shown.back(), -1});
  if (selectFirst) {
    Menu* sm = Get(it.sub);
    for (size_t i = 0; sm && i < sm->items.size(); ++i)
      if (!(sm->items[i].type & MFT_SEPARATOR)) {
        SetHot(loop, levels.back(), static_cast<int>(i));
        break;
      }
  }
}

// The next item up or down from the hot one that is not a separator.
int Step(const Level& level, int direction) {
  Menu* m = Get(level.menu);
  if (!m || m->items.empty()) return -1;
  const int n = static_cast<int>(m->items.size());
  int i = level.hot;
  for (int k = 0; k < n; ++k) {
    // Adding n keeps the remainder from going negative when moving up. In a menu of 3, down from 2
    // gives (2 + 1 + 3) % 3 = 0; with nothing hot, down starts at the first item and up at the
    // last.
    i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
    // Grayed items are stops too, so the keyboard can highlight them though not choose them. After
    // n tries without success the menu has only separators.
    if (!(m->items[static_cast<size_t>(i)].type & MFT_SEPARATOR)) return i;
  }
  return -1;
}

// The bar item under a screen point, or -1.
int BarItemAt(HWND owner, HMENU bar, POINT screen) {
  if (!bar) return -1;
  RECT barRect{}, wr{};
  if (!BarRect(owner, &barRect) || !GetWindowRect(owner, &wr)) return -1;
  // Bar rectangles are relative to the window's corner, not to its client area.
  POINT pt{screen.x - wr.left, screen.y - wr.top};
  std::vector<RECT> items = BarItems(bar, barRect);
  Menu* bm = Get(bar);
  for (size_t i = 0; bm && i < items.size(); ++i)
    if (!(bm->items[i].type & MFT_SEPARATOR) && PtInRect(&items[i], pt)) return static_cast<int>(i);
  return -1;
}

// The loop of menus shown on a real screen, from the menu whose window was shown last: the
// pointer highlights items and opens submenus, a release on an item chooses it, a press
// outside closes the menus; Up and Down move through a menu, Right and Left open and close
// submenus (on a bar they go on to the next or previous bar item), Enter chooses, Escape
// closes one menu, a mnemonic chooses its item. Other messages are dispatched as usual.
LiveResult LiveTrack(Loop& loop, HMENU first, HMENU bar, int barIndex, int hot) {
  // Level 0 is the menu whose window the caller has already shown, and the caller also destroys
  // it. Only deeper levels are opened and closed in here.
  std::vector<Level> levels{Level{first, loop.shown.empty() ? nullptr : loop.shown.back(), -1}};
  if (hot >= 0) SetHot(loop, levels.front(), hot);
  LiveResult result;
  const DWORD opened = static_cast<DWORD>(GetTickCount());
  // True means that a command was chosen and the loop can end. An item with a submenu opens it and
  // returns false, so that tracking goes on, and so does an unusable item.
  auto choose = [&](Level& l, int index) -> bool {
    Menu* m = Get(l.menu);
    if (!m || index < 0 || static_cast<size_t>(index) >= m->items.size()) return false;
    const Item& it = m->items[static_cast<size_t>(index)];
    if (!Usable(it)) return false;
    if (it.sub) {
      // OpenSub works on the hot item of the deepest level, so the item is made hot and deeper
      // levels are closed first.
      SetHot(loop, l, index);
      while (&levels.back() != &l) CloseLevel(loop, levels);
      OpenSub(loop, levels, true);
      return false;
    }
    result.chosen = it.id;
    return true;
  };
  MSG msg;
  for (;;) {
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT is posted again because this loop has consumed it; the program's own message loop
      // would otherwise never end.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    const UINT m = msg.message;
    if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK)) {
      // The point stored in the message is in screen coordinates, so it serves whichever window
      // the message was meant for.
      POINT pt = msg.pt;
      int depth = -1, index = -1;
      // Searched from the deepest level up, because a submenu may overlap its parent and is the
      // one seen on top.
      for (int d = static_cast<int>(levels.size()) - 1; d >= 0 && depth < 0; --d) {
        RECT wr{};
        if (IsWindow(levels[static_cast<size_t>(d)].window) && GetWindowRect(levels[static_cast<size_t>(d)].window, &wr) &&
            PtInRect(&wr, pt)) {
          depth = d;
          index = ItemAt(levels[static_cast<size_t>(d)], pt);
        }
      }
      const bool move = m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE;
      const bool down = m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_MBUTTONDOWN || m == WM_NCLBUTTONDOWN ||
                        m == WM_NCRBUTTONDOWN || m == WM_NCMBUTTONDOWN || m == WM_LBUTTONDBLCLK || m == WM_NCLBUTTONDBLCLK;
      const bool up = m == WM_LBUTTONUP || m == WM_RBUTTONUP || m == WM_NCLBUTTONUP || m == WM_NCRBUTTONUP;
      if (depth >= 0) {
        // Deeper menus close when the pointer is back in a shallower one, except while it moves
        // over the very item whose submenu is open; without that exception the submenu would close
        // as soon as it appeared.
        while (static_cast<int>(levels.size()) - 1 > depth &&
               !(move && levels[static_cast<size_t>(depth)].hot == index && index >= 0))
          CloseLevel(loop, levels);
        Level& l = levels[static_cast<size_t>(depth)];
        if (move) {
          if (index != l.hot) {
            while (static_cast<int>(levels.size()) - 1 > depth) CloseLevel(loop, levels);
            SetHot(loop, levels.back(), index);
            Menu* mm = Get(l.menu);
            // The pointer opens a submenu without selecting anything in it, unlike the keyboard
            // and a click.
            if (mm && index >= 0 && mm->items[static_cast<size_t>(index)].sub) OpenSub(loop, levels, false);
          }
        } else if (up && index >= 0) {
          if (choose(l, index)) break;
        }
        // Mouse messages are not dispatched while a menu is open, so the windows beneath do not
        // react to them.
        continue;
      }
      const int barItem = BarItemAt(loop.owner, bar, pt);
      if (bar && barItem >= 0) {
        // With one bar menu open, just moving to another bar item switches to it, without a press.
        if ((move || down) && barItem != barIndex) {
          result.switchTo = barItem;
          break;
        }
        if (down && barItem == barIndex) break;  // a second click on the open item closes it
        continue;
      }
      if (down) break;
      // A release outside soon after the menu opened belongs to the press that opened it.
      if (up && static_cast<DWORD>(GetTickCount()) - opened > GetDoubleClickTime()) break;
      continue;
    }
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
      // Keys go to the deepest open menu, wherever the pointer is.
      Level& l = levels.back();
      const int vk = static_cast<int>(msg.wParam);
      if (vk == VK_ESCAPE) {
        // With just one level left, Escape ends the loop with nothing chosen.
        if (levels.size() > 1) CloseLevel(loop, levels);
        else break;
      } else if (vk == VK_UP || vk == VK_DOWN) {
        SetHot(loop, l, Step(l, vk == VK_DOWN ? 1 : -1));
      } else if (vk == VK_RIGHT) {
        Menu* mm = Get(l.menu);
        if (mm && l.hot >= 0 && mm->items[static_cast<size_t>(l.hot)].sub) {
          OpenSub(loop, levels, true);
        } else if (bar) {
          Menu* bm = Get(bar);
          const int n = bm ? static_cast<int>(bm->items.size()) : 0;
          if (n > 0) {
            // Wraps round the bar: with 4 items, Right from 3 gives 0, and Left from 0 gives (0 +
            // 4 - 1) % 4 = 3.
            result.switchTo = (barIndex + 1) % n;
            break;
          }
        }
      } else if (vk == VK_LEFT) {
        if (levels.size() > 1) {
          CloseLevel(loop, levels);
        } else if (bar) {
          Menu* bm = Get(bar);
          const int n = bm ? static_cast<int>(bm->items.size()) : 0;
          if (n > 0) {
            result.switchTo = (barIndex + n - 1) % n;
            break;
          }
        }
      } else if (vk == VK_RETURN) {
        if (l.hot >= 0 && choose(l, l.hot)) break;
      } else if (vk == VK_MENU || vk == VK_F10) {
        break;
      } else {
        // Virtual key codes of letters are their capitals and those of digits the digits, while
        // Mnemonic returns lower case, so letters are converted. Other keys give 0 and match
        // nothing.
        wchar_t ch = (vk >= 'A' && vk <= 'Z') ? static_cast<wchar_t>(vk - 'A' + 'a') : (vk >= '0' && vk <= '9') ? static_cast<wchar_t>(vk) : 0;
        Menu* mm = Get(l.menu);
        bool done = false;
        for (size_t i = 0; ch && mm && i < mm->items.size(); ++i)
          if (Mnemonic(mm->items[i].text) == ch) {
            // Only the first item with the mnemonic is tried; if it is disabled, nothing happens.
            done = choose(l, static_cast<int>(i));
            break;
          }
        if (done) break;
      }
      continue;
    }
    // The key press has been handled already, so what follows from it is dropped and does not
    // reach the focused window.
    if (m == WM_KEYUP || m == WM_SYSKEYUP || m == WM_CHAR || m == WM_SYSCHAR) continue;
    TranslateMessage(&msg);
    // Painting, timers and the like keep running in the program's windows while the menu is open.
    DispatchMessageW(&msg);
  }
  while (levels.size() > 1) CloseLevel(loop, levels);
  // The first level stays for the caller to close, but its highlight is cleared here, while its
  // level is still known.
  SetHot(loop, levels.front(), -1);
  return result;
}

// The bar's menu loop on a real screen, from item `index` (-1: the first item, from the
// keyboard).
void LiveBarLoop(HWND owner, HMENU bar, int index, bool mouse) {
  Menu* bm = Get(bar);
  if (!bm || bm->items.empty()) return;
  Loop loop;
  loop.owner = owner;
  loop.selectFlags = mouse ? MF_MOUSESELECT : 0;
  g_tracking = owner;
  SendMessageW(owner, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageW(owner, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  if (index < 0) index = 0;
  UINT chosen = 0;
  // One round per opened bar item; the limit ends the loop if the switching never does.
  for (int rounds = 0; rounds < 1000; ++rounds) {
    // Fetched again in each round, because handlers run in the round before may have changed the
    // bar or destroyed it.
    bm = Get(bar);
    if (!bm || static_cast<size_t>(index) >= bm->items.size() || !IsWindow(owner)) break;
    const Item it = bm->items[static_cast<size_t>(index)];
    HotItems()[owner] = index;
    RedrawBar(owner);
    // Moving on to a disabled item or a separator ends the loop with nothing chosen.
    if (!Usable(it)) break;
    SendMessageW(owner, WM_MENUSELECT,
                 MAKEWPARAM(static_cast<WORD>(it.sub ? index : static_cast<int>(it.id)), static_cast<WORD>(StateFlags2(it) | loop.selectFlags)),
                 reinterpret_cast<LPARAM>(bar));
    if (!it.sub) {
      chosen = it.id;
      break;
    }
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(it.sub), MAKELPARAM(index, 0));
    loop.opened.push_back(it.sub);
    RECT barRect{}, wr{};
    if (!BarRect(owner, &barRect) || !GetWindowRect(owner, &wr)) break;
    std::vector<RECT> items = BarItems(bar, barRect);
    RECT ir = items[static_cast<size_t>(index)];
    OffsetRect(&ir, wr.left, wr.top);
    SIZE ss = MeasureMenu(it.sub);
    // Opens below the bar item, or above it when there is no room, because the item is the
    // excluded rectangle.
    Show(loop, it.sub, Place(ss, ir.left, ir.bottom, TPM_VERTICAL, &ir), ss);
    // From the keyboard the first item is selected at once.
    int hot = -1;
    if (!mouse) {
      Menu* sm = Get(it.sub);
      for (size_t i = 0; sm && i < sm->items.size() && hot < 0; ++i)
        if (!(sm->items[i].type & MFT_SEPARATOR)) hot = static_cast<int>(i);
    }
    const LiveResult r = LiveTrack(loop, it.sub, bar, index, hot);
    for (auto w = loop.shown.rbegin(); w != loop.shown.rend(); ++w) DestroyWindow(*w);
    loop.shown.clear();
    for (auto o = loop.opened.rbegin(); o != loop.opened.rend(); ++o)
      if (IsWindow(owner)) SendMessageW(owner, WM_UNINITMENUPOPUP, reinterpret_cast<WPARAM>(*o), 0);
    // Emptied after the messages above, or Close would send WM_UNINITMENUPOPUP for the same menus
    // once more.
    loop.opened.clear();
    if (r.switchTo < 0) {
      chosen = r.chosen;
      break;
    }
    index = r.switchTo;
  }
  // Both lists are usually empty by now, and then Close only sends the final WM_MENUSELECT and
  // WM_EXITMENULOOP.
  Close(loop, false);
  HotItems().erase(owner);
  RedrawBar(owner);
  g_tracking = nullptr;
  // Posted, not sent, so the command runs after the menu has been taken down and this call has
  // returned. The high word of 0 marks it as coming from a menu.
  if (chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
}

// The menu loop of a window's bar, opened at item `index` (by the mouse or a mnemonic), or
// with index -1 from the keyboard for the whole bar. A bar item with a submenu opens it below
// the item, and the next scripted answer picks the command in it; a bar item without one is the
// command itself. As with pop-up menus, a missing answer fails quoting the menu and chooses
// nothing; the chosen command is posted as WM_COMMAND.
void BarLoop(HWND owner, HMENU bar, int index, bool mouse) {
  Menu* bm = Get(bar);
  // Only one bar loop can run at a time; a request made while a menu is being tracked is dropped.
  if (!bm || g_tracking) return;
  if (pl::user::Live() && NoAnswers()) {
    LiveBarLoop(owner, bar, index, mouse);
    return;
  }
  // Starts as a cancel, so an answer that was never taken cannot be mistaken for a choice.
  Answer a{Answer::Cancel};
  bool have = false;
  std::vector<int> path;
  std::wstring problem;
  const std::wstring barName = L"menu bar " + Describe(bar);
  if (index < 0) {
    // From the keyboard the answer has to name the bar item as well, so it is taken before
    // anything opens and searched for from the bar.
    have = TakeAnswer(&a);
    if (!have) problem = L"unanswered " + barName;
    else if (a.kind != Answer::Cancel && !FindPath(bar, a, path))
      problem = L"the " + barName + L" has no item " + AnswerText(a);
    if (!path.empty()) {
      // The first position is the bar item and the rest leads on inside its submenu: the path 1,
      // 0, 2 opens item 1 and leaves 0, 2 for Walk.
      index = path.front();
      path.erase(path.begin());
    }
  }
  Loop loop;
  loop.owner = owner;
  loop.selectFlags = mouse ? MF_MOUSESELECT : 0;
  g_tracking = owner;
  SendMessageW(owner, WM_ENTERMENULOOP, FALSE, 0);
  SendMessageW(owner, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
  UINT chosen = 0;
  bm = Get(bar);
  // After a cancel from the keyboard index is still -1: nothing opens, but the owner still gets
  // the messages that begin and end a loop.
  if (index >= 0 && bm && static_cast<size_t>(index) < bm->items.size()) {
    Item it = bm->items[static_cast<size_t>(index)];
    HotItems()[owner] = index;
    RedrawBar(owner);
    if (!Usable(it)) {
      // A click on a disabled bar item opens nothing; an answer that needs it fails.
      if (have) problem = L"the item \"" + PlainText(it.text) + L"\" of the " + barName + L" is disabled";
    } else {
      SendMessageW(owner, WM_MENUSELECT,
                   MAKEWPARAM(static_cast<WORD>(it.sub ? index : static_cast<int>(it.id)), static_cast<WORD>(StateFlags2(it) | loop.selectFlags)),
                   reinterpret_cast<LPARAM>(bar));
      if (!it.sub) {
        chosen = it.id;
      } else {
        // The description is built before WM_INITMENUPOPUP and lists the items as they were before
        // the owner could change them.
        const std::wstring name = L"menu \"" + PlainText(it.text) + L"\" " + Describe(it.sub);
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(it.sub), MAKELPARAM(index, 0));
        loop.opened.push_back(it.sub);
        RECT barRect{}, wr{};
        POINT at{0, 0};
        if (BarRect(owner, &barRect) && GetWindowRect(owner, &wr)) {
          std::vector<RECT> items = BarItems(bar, barRect);
          RECT ir = items[static_cast<size_t>(index)];
          OffsetRect(&ir, wr.left, wr.top);
          SIZE ss = MeasureMenu(it.sub);
          at = Place(ss, ir.left, ir.bottom, TPM_VERTICAL, &ir);
          Show(loop, it.sub, at, ss);
        }
        // Opened by the mouse or a mnemonic, the bar item is known, so the answer is taken only
        // now and searched for in this submenu. That also lets it name items the owner has just
        // added.
        if (!have) {
          have = TakeAnswer(&a);
          if (!have) problem = L"unanswered " + name;
          else if (a.kind != Answer::Cancel && !FindPath(it.sub, a, path))
            problem = L"the " + name + L" has no item " + AnswerText(a);
        }
        if (problem.empty() && have && a.kind != Answer::Cancel) chosen = Walk(loop, it.sub, path, name, &problem);
        // Recorded even when nothing was chosen, with a command of 0.
        Record(it.sub, chosen, at);
      }
    }
  }
  Close(loop, false);
  HotItems().erase(owner);
  RedrawBar(owner);
  g_tracking = nullptr;
  if (!problem.empty()) {
    chosen = 0;
    // Reported only after the loop is closed and g_tracking is cleared, so a failure does not
    // leave a menu open.
    pl::automation::Fail(problem.c_str());
  }
  if (chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
}

}  // namespace

void PaintMenuBar(HWND hwnd, HDC dc, const RECT& bar) {
  FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
  HMENU menu = GetMenu(hwnd);
  Menu* m = Get(menu);
  if (!m) return;
  std::vector<RECT> items = BarItems(menu, bar);
  auto hot = HotItems().find(hwnd);
  int hotIndex = hot == HotItems().end() ? -1 : hot->second;
  // Saving the DC lets one restore undo the clip, font and background mode for the caller.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, bar.left, bar.top, bar.right, bar.bottom);
  SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  for (size_t i = 0; i < m->items.size() && i < items.size(); ++i) {
    const Item& it = m->items[i];
    if (it.type & MFT_SEPARATOR) continue;
    RECT r = items[i];
    bool lit = static_cast<int>(i) == hotIndex;
    if (lit) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor((it.state & MFS_GRAYED) ? COLOR_GRAYTEXT : lit ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
    // A shortcut after a tab is not shown on a bar. The "&" stays in for the underline; BarItems
    // measured the text without it.
    std::wstring t = it.text.substr(0, it.text.find(L'\t'));
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }
  RestoreDC(dc, saved);
}

void MenuBarSysCommand(HWND hwnd, WPARAM command, LPARAM lParam) {
  HMENU bar = GetMenu(hwnd);
  Menu* m = Get(bar);
  if (!m) return;
  // The system uses the low four bits of the command itself, so they are masked off before
  // comparing.
  if ((command & 0xFFF0) == SC_MOUSEMENU) {
    RECT barRect{}, wr{};
    if (!BarRect(hwnd, &barRect) || !GetWindowRect(hwnd, &wr)) return;
    // The message gives screen coordinates, while the bar's rectangles count from the window's
    // corner.
    POINT pt{GET_X_LPARAM(lParam) - wr.left, GET_Y_LPARAM(lParam) - wr.top};
    std::vector<RECT> items = BarItems(bar, barRect);
    for (size_t i = 0; i < items.size(); ++i)
      if (!(m->items[i].type & MFT_SEPARATOR) && PtInRect(&items[i], pt)) {
        BarLoop(hwnd, bar, static_cast<int>(i), true);
        return;
      }
    return;
  }
  auto ch = static_cast<wchar_t>(lParam);
  // No character means that the menu key was pressed by itself, and the loop starts for the whole
  // bar.
  if (!ch) {
    BarLoop(hwnd, bar, -1, false);
    return;
  }
  wchar_t want = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  for (size_t i = 0; i < m->items.size(); ++i)
    if (Mnemonic(m->items[i].text) == want) {
      BarLoop(hwnd, bar, static_cast<int>(i), false);
      return;
    }
  // The key matched no item, and the beep is the only response.
  MessageBeep(0);
}

}  // namespace pl::menu

using namespace pl::menu;

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
  Menu* m = Get(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (g_tracking && !(flags & TPM_RECURSE)) {
    SetLastError(ERROR_INVALID_PARAMETER);  // a menu is already being tracked
    return FALSE;
  }
  Loop loop;
  loop.owner = owner;
  loop.notify = !(flags & TPM_NONOTIFY);
  // The previous owner is kept so that a nested TPM_RECURSE menu hands tracking back to the outer
  // one when it ends.
  HWND outer = g_tracking;
  g_tracking = owner;
  if (loop.notify) {
    SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    SendMessageW(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    // The owner may fill the menu in response to this, so measuring and placing have to come after
    // it.
    SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(0, 0));
  }
  loop.opened.push_back(menu);
  SIZE size = MeasureMenu(menu);
  // The exclusion rectangle is used only if the structure is large enough to contain it.
  POINT at = Place(size, x, y, flags, params && params->cbSize >= sizeof(TPMPARAMS) ? &params->rcExclude : nullptr);
  Show(loop, menu, at, size);

  if (pl::user::Live() && NoAnswers()) {
    // On a real screen the user chooses.
    const LiveResult r = LiveTrack(loop, menu, nullptr, -1, -1);
    Record(menu, r.chosen, at);
    Close(loop, true);
    g_tracking = outer;
    // With TPM_RETURNCMD the id is the return value and no WM_COMMAND is posted, so the command is
    // not delivered twice.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(r.chosen);
    if (r.chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(r.chosen), 0), 0);
    return r.chosen ? TRUE : FALSE;
  }
  Answer a{Answer::Cancel};
  bool have = TakeAnswer(&a);
  std::wstring problem;
  UINT chosen = 0;
  std::vector<int> path;
  if (!have) {
    problem = L"unanswered pop-up menu " + Describe(menu);
  } else if (a.kind != Answer::Cancel) {
    if (!FindPath(menu, a, path))
      problem = L"the pop-up menu " + Describe(menu) + L" has no item " + AnswerText(a);
    else
      chosen = Walk(loop, menu, path, L"pop-up menu " + Describe(menu), &problem);
  }
  // Recorded before Close, whose WM_UNINITMENUPOPUP may lead the owner to empty the menu.
  Record(menu, chosen, at);
  Close(loop, true);
  g_tracking = outer;
  // A cancel leaves problem empty and so counts as a normal outcome; a missing or unusable answer
  // is what fails.
  if (!problem.empty()) pl::automation::Fail(problem.c_str());
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
  return chosen ? TRUE : FALSE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  // The reserved number and the rectangle have no effect, and no exclusion is passed on.
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu() { return TRUE; }

BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT item, LPRECT rect) {
  RECT bar{}, wr{};
  // Works only for the bar set on this window; any other menu gives FALSE.
  if (!rect || !menu || menu != GetMenu(hwnd) || !BarRect(hwnd, &bar) || !GetWindowRect(hwnd, &wr)) return FALSE;
  std::vector<RECT> items = BarItems(menu, bar);
  if (item >= items.size()) return FALSE;
  *rect = items[item];
  // Changes window coordinates into screen coordinates, which callers of this function expect.
  OffsetRect(rect, wr.left, wr.top);
  return TRUE;
}

// ---- Accelerators ----------------------------------------------------------------------------------

namespace {
std::unordered_map<uintptr_t, std::vector<ACCEL>>& Accels() {
  static auto* m = new std::unordered_map<uintptr_t, std::vector<ACCEL>>();
  return *m;
}
uintptr_t g_nextAccel = 0x20000;
}  // namespace

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uintptr_t h = (g_nextAccel += 4);
  // The entries are copied, so the caller may release its array at once.
  Accels()[h] = std::vector<ACCEL>(entries, entries + count);
  return reinterpret_cast<HACCEL>(h);
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  HRSRC r = FindResourceW(instance, name, RT_ACCELERATOR);
  if (!r) return nullptr;
  const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(instance, r)));
  DWORD size = SizeofResource(instance, r);
  std::vector<ACCEL> table;
  // Each resource entry takes 8 bytes: flags, key, id and two bytes of padding, low byte first. A
  // remainder shorter than 8 bytes is ignored.
  for (DWORD off = 0; p && off + 8 <= size; off += 8) {
    WORD flags = static_cast<WORD>(p[off] | (p[off + 1] << 8));
    WORD key = static_cast<WORD>(p[off + 2] | (p[off + 3] << 8));
    WORD id = static_cast<WORD>(p[off + 4] | (p[off + 5] << 8));
    // Bit 0x80 only marks the last entry and is not part of fVirt. The bytes 89 00 4F 00 65 00
    // give fVirt 0x09 (a virtual key with Ctrl), key 0x4F ("O") and command 101, and end the
    // table.
    table.push_back(ACCEL{static_cast<BYTE>(flags & 0x7F), key, id});
    if (flags & 0x80) break;
  }
  if (table.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return CreateAcceleratorTableW(table.data(), static_cast<int>(table.size()));
}

BOOL DestroyAcceleratorTable(HACCEL table) { return Accels().erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE; }

int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count) {
  auto it = Accels().find(reinterpret_cast<uintptr_t>(table));
  if (it == Accels().end()) return 0;
  // Without a buffer the result is the number of entries, so a caller can size one.
  if (!entries) return static_cast<int>(it->second.size());
  int n = std::min(count, static_cast<int>(it->second.size()));
  std::copy(it->second.begin(), it->second.begin() + n, entries);
  return n;
}

int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg) {
  auto it = Accels().find(reinterpret_cast<uintptr_t>(table));
  if (it == Accels().end() || !msg || !IsWindow(hwnd)) return 0;
  UINT m = msg->message;
  if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR) return 0;
  bool shift = GetKeyState(VK_SHIFT) & 0x8000, ctrl = GetKeyState(VK_CONTROL) & 0x8000;
  // A WM_SYS message counts as Alt being held, whatever the key state says.
  bool alt = (GetKeyState(VK_MENU) & 0x8000) || m == WM_SYSKEYDOWN || m == WM_SYSCHAR;
  for (const ACCEL& a : it->second) {
    bool virt = (a.fVirt & FVIRTKEY) != 0;
    if (virt) {
      if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) continue;
      if (a.key != msg->wParam) continue;
      // Shift and Ctrl must match exactly: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
      // Character entries skip this test, as Shift is already part of the character.
      if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl) continue;
    } else {
      if (m != WM_CHAR && m != WM_SYSCHAR) continue;
      if (a.key != msg->wParam) continue;
    }
    if (((a.fVirt & FALT) != 0) != alt) continue;
    // The high word of 1 tells the owner that the command came from an accelerator and not from a
    // menu. The handler may destroy the table, so the loop must not go on after this call.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

// ---- Automation --------------------------------------------------------------------------------------

namespace pl::automation {

void PushMenuAnswer(UINT commandId) {
  std::lock_guard<std::mutex> g(Sc().lock);
  // Answers are used in the order they were pushed, one for each menu opened.
  Sc().answers.push_back(Answer{Answer::Id, commandId, L""});
}

void PushMenuAnswerText(const wchar_t* text) {
  std::lock_guard<std::mutex> g(Sc().lock);
  // Reduced in the same way as the item texts it is compared with, so "&Open\tCtrl+O" and "Open"
  // are equal as answers. Null counts as empty text.
  Sc().answers.push_back(Answer{Answer::Text, 0, PlainText(text ? text : L"")});
}

void PushMenuCancel() {
  std::lock_guard<std::mutex> g(Sc().lock);
  // A cancel takes up a place in the queue like a choice: it closes one menu with nothing chosen
  // and without a failure.
  Sc().answers.push_back(Answer{Answer::Cancel, 0, L""});
}

int PendingMenuAnswers() {
  std::lock_guard<std::mutex> g(Sc().lock);
  // Anything above 0 after a scenario means that fewer menus opened than were scripted.
  return static_cast<int>(Sc().answers.size());
}

void ClearMenuAnswers() {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().answers.clear();
}

std::vector<MenuRecord> ShownMenus() {
  std::lock_guard<std::mutex> g(Sc().lock);
  // Returns a copy made under the lock, so later menus do not change what the caller holds.
  return Sc().shown;
}

void ClearShownMenus() {
  std::lock_guard<std::mutex> g(Sc().lock);
  Sc().shown.clear();
}

}  // namespace pl::automation
