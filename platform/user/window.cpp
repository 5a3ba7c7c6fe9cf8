// Window classes, window objects and handles, creation and destruction, relations, window data
// and geometry.
#include <algorithm>
#include <cstring>

#include "pl/capture.h"
#include "pl/kernel.h"
#include "pl/regional.h"
#include "user_internal.h"

namespace pl::user {

namespace {
// CreateWindowExW reports 1406 for WS_CHILD without a usable parent, UnregisterClassW reports 1412
// while a window still uses the class, and 1413 answers a bad extra-byte offset.
constexpr DWORD kErrorTlwWithWsChild = 1406;
constexpr DWORD kErrorClassHasWindows = 1412;
constexpr DWORD kErrorInvalidIndex = 1413;

// Runs inside the initialiser of the static in S(), so it has to work on the state passed in.
// Calling S(), Get or Raw from here would re-enter that initialisation.
void InitDesktop(State& s) {
  // Slot 0 stays empty for good and slot 1 is the desktop, so AllocHandle's first new slot is 2.
  s.slots.resize(2);
  s.gens.resize(2, 1);
  auto cls = std::make_unique<WndClass>();
  cls->name = L"#32769";
  cls->atom = 32769;
  cls->proc = DefWindowProcW;
  cls->system = true;
  auto w = std::make_shared<Window>();
  // The handle is 0x00010001: generation 1 in the high word, slot 1 in the low word. It has to
  // agree with gens[1] set above, or Get would reject the desktop.
  w->hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>((1u << 16) | 1u));
  // The raw pointer stays valid after the unique_ptr moves into the class list, because the
  // WndClass itself does not move.
  w->cls = cls.get();
  w->style = WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_POPUP;
  w->proc = DefWindowProcW;
  s.classes.push_back(std::move(cls));
  s.slots[1] = w;
  s.desktop = w->hwnd;
}

// Compares without regard to case for a to z only: "Button" equals "BUTTON", while accented
// letters have to match exactly. `b` must not be null.
bool NameEquals(const std::wstring& a, const wchar_t* b) {
  size_t n = std::wcslen(b);
  if (n != a.size()) return false;
  for (size_t i = 0; i < n; ++i) {
    wchar_t x = a[i], y = b[i];
    if (x >= L'a' && x <= L'z') x = static_cast<wchar_t>(x - 32);
    if (y >= L'a' && y <= L'z') y = static_cast<wchar_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// A class is named either by its string or by its atom carried in the pointer's low word, so the
// pointer must be tested before it is read as text.
bool ClassMatches(const WndClass& c, LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return NameEquals(c.name, name);
}

// Local classes of the instance first, then global classes, then system classes.
WndClass* FindClass(LPCWSTR name, HINSTANCE instance, bool exactOnly = false) {
  if (!name) return nullptr;
  // Has to come before the loops: registering the system classes appends to the vector they
  // iterate over.
  EnsureSystemClasses();
  State& s = S();
  for (auto& c : s.classes)
    if (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance == instance && ClassMatches(*c, name))
      return c.get();
  // UnregisterClassW asks for this mode: a global class must also belong to the given instance,
  // and the fallback to system classes below is skipped.
  if (exactOnly) {
    for (auto& c : s.classes)
      if ((c->style & CS_GLOBALCLASS) && c->instance == instance && ClassMatches(*c, name)) return c.get();
    return nullptr;
  }
  for (auto& c : s.classes)
    if ((c->style & CS_GLOBALCLASS) && ClassMatches(*c, name)) return c.get();
  // Searched last, so a program's own class with a built-in name hides the system one.
  for (auto& c : s.classes)
    if (c->system && ClassMatches(*c, name)) return c.get();
  return nullptr;
}

// The name pointers written here point into the WndClass, not to copies, so they are good only
// while the class stays registered.
void FillClassInfo(const WndClass& c, WNDCLASSEXW* out) {
  out->cbSize = sizeof(WNDCLASSEXW);
  out->style = c.style;
  out->lpfnWndProc = c.proc;
  out->cbClsExtra = c.clsExtra;
  out->cbWndExtra = c.wndExtra;
  out->hInstance = c.instance;
  out->hIcon = c.icon;
  out->hCursor = c.cursor;
  out->hbrBackground = c.background;
  out->lpszMenuName = c.menuId ? MAKEINTRESOURCEW(c.menuId) : (c.menuName.empty() ? nullptr : c.menuName.c_str());
  out->lpszClassName = c.name.c_str();
  out->hIconSm = c.iconSm;
}

// Builds a handle from a slot (low word) and that slot's generation (high word), and makes the
// slot table a shared owner of the window. A slot last used with generation 3 gets 4 next, so slot
// 5 gives 0x00040005 and the old 0x00030005 no longer resolves. Returns null when the slots run
// out.
HWND AllocHandle(const WindowPtr& w) {
  State& s = S();
  uint32_t slot;
  if (!s.freeSlots.empty()) {
    // Taken from the back while FreeHandle inserts at the front, so the slot that has been free
    // longest is used first.
    slot = s.freeSlots.back();
    s.freeSlots.pop_back();
  } else {
    slot = static_cast<uint32_t>(s.slots.size());
    // The slot number has to fit into the low 16 bits of the handle.
    if (slot > 0xFFFF) return nullptr;
    s.slots.emplace_back();
    s.gens.push_back(0);
  }
  uint16_t gen = static_cast<uint16_t>(s.gens[slot] + 1);
  // After 0xFFFF the generation wraps to 0, which is skipped so that the high word of a handle is
  // never zero.
  if (gen == 0) gen = 1;
  s.gens[slot] = gen;
  s.slots[slot] = w;
  w->hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>((static_cast<uint32_t>(gen) << 16) | slot));
  return w->hwnd;
}

// Empties the slot only if it still holds exactly this handle, so a stale handle cannot release
// the window that took the slot over. The generation is left alone until AllocHandle reuses the
// slot. The Window object lives on for as long as a caller holds a WindowPtr to it.
void FreeHandle(HWND hwnd) {
  State& s = S();
  uint32_t slot = reinterpret_cast<uintptr_t>(hwnd) & 0xFFFF;
  if (slot < s.slots.size() && s.slots[slot] && s.slots[slot]->hwnd == hwnd) {
    s.slots[slot].reset();
    s.freeSlots.insert(s.freeSlots.begin(), slot);  // reuse slots late
  }
}

// Changes the parent's list only. `w.parent` keeps its old value, so a caller that relinks the
// window has to set it.
void Unlink(Window& w) {
  if (Window* p = Raw(w.parent)) {
    auto& v = p->children;
    v.erase(std::remove(v.begin(), v.end(), w.hwnd), v.end());
  }
}

// Tells the whole chain of ancestors about a child's creation or destruction. Each level gets the
// same wParam (event in the low word, child id in the high word) and the handle of the original
// child. The climb ends before the desktop, or after a window that is not a child or has
// WS_EX_NOPARENTNOTIFY.
void ParentNotify(Window& w, WORD event) {
  if (!(w.style & WS_CHILD) || (w.exStyle & WS_EX_NOPARENTNOTIFY)) return;
  HWND child = w.hwnd;
  WPARAM wp = MAKEWPARAM(event, static_cast<WORD>(w.id));
  HWND p = w.parent;
  Window* cur = &w;
  while (cur && (cur->style & WS_CHILD) && !(cur->exStyle & WS_EX_NOPARENTNOTIFY)) {
    p = cur->parent;
    if (!Raw(p) || p == S().desktop) break;
    Send(p, WM_PARENTNOTIFY, wp, reinterpret_cast<LPARAM>(child));
    // Looked up again because the handler may have destroyed the window that just got the message.
    cur = Raw(p);
  }
}

// First pass of destruction: WM_DESTROY goes to a parent before its children, while their handles
// still resolve. FreeTree makes the second pass.
void SendDestroyTree(HWND hwnd) {
  WindowPtr w = Get(hwnd, false);
  if (!w) return;
  // Makes a nested DestroyWindow on this window, for instance from its own WM_DESTROY handler,
  // return FALSE instead of starting over.
  w->destroying = true;
  Send(hwnd, WM_DESTROY, 0, 0);
  w = Get(hwnd, false);
  if (!w) return;
  // Copied after WM_DESTROY, so it reflects children the handler added or removed, and copied at
  // all because the children's handlers can change the list during the loop.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) SendDestroyTree(c);
}

// Second pass of destruction, from the leaves up: children are freed before their parent gets
// WM_NCDESTROY, the last message sent here. Only then are the references, the parent link and the
// handle dropped.
void FreeTree(HWND hwnd) {
  WindowPtr w = Get(hwnd, false);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) FreeTree(c);
  Send(hwnd, WM_NCDESTROY, 0, 0);
  w = Get(hwnd, false);
  if (!w) return;
  // Comes before FreeHandle, so the handle still resolves while focus, capture, queues and timers
  // let go of it.
  ForgetWindow(hwnd);
  Unlink(*w);
  w->children.clear();
  FreeHandle(hwnd);
  // Balances the increment in CreateWindowExW. The desktop is not counted.
  --S().live;
}

// Offset for windows placed by CW_USEDEFAULT: 0, 26, 52 and so on up to 182, then 0 again with the
// ninth window.
int DefaultCascade() {
  int k = S().createCount++ % 8;
  return 26 * k;
}
}  // namespace

State& S() {
  // The state is allocated once and not deleted, so it can still be used while other static
  // objects are being destroyed at exit.
  static State* s = [] {
    auto* st = new State();
    InitDesktop(*st);
    return st;
  }();
  return *s;
}

DWORD ThreadId() { return ::GetCurrentThreadId(); }
void SetError(DWORD error) { ::SetLastError(error); }
uint64_t Now() { return pl::ClockNowMs(); }

// Resolves a handle, and gives null for one whose window is gone even if the slot is in use again:
// 0x00040005 needs slot 5 to be at generation 4. The returned pointer keeps the Window object
// alive but not its handle, so code that has sent a message must call Get again to learn whether
// the window still exists.
WindowPtr Get(HWND hwnd, bool setError) {
  State& s = S();
  uintptr_t v = reinterpret_cast<uintptr_t>(hwnd);
  uint32_t slot = static_cast<uint32_t>(v & 0xFFFF);
  uint32_t gen = static_cast<uint32_t>(v >> 16);
  // The final comparison also covers the bits above the low 32, which the split into slot and
  // generation drops.
  if (hwnd && slot < s.slots.size() && gen == s.gens[slot] && s.slots[slot] && s.slots[slot]->hwnd == hwnd)
    return s.slots[slot];
  if (setError) SetError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// Decided by the parent link, not by WS_CHILD. The desktop has no parent and so is not top-level
// itself.
bool IsTopLevel(const Window& w) { return w.parent == S().desktop; }

// Climbs to the top-level window. The desktop answers itself, and a chain that breaks on a dead
// parent gives null.
Window* RootOf(Window* w) {
  while (w && !IsTopLevel(*w) && w->hwnd != S().desktop) w = Raw(w->parent);
  return w;
}

// A window counts as visible only if it and its ancestors up to the top-level window have
// WS_VISIBLE. The style of the desktop is not consulted, and a broken chain counts as hidden.
bool IsVisibleTree(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (IsTopLevel(*w)) return true;
    w = Raw(w->parent);
  }
  return false;
}

RECT ScreenRect() {
  DisplayInfo d = pl::GetDisplayInfo();
  return RECT{0, 0, d.width, d.height};
}

RECT WorkRect() {
  RECT r = ScreenRect();
  // The task bar height is kept in 96-DPI units: 40 stays 40 at 96 DPI and becomes 60 at 144, so a
  // screen 1080 high leaves a work area of 1020.
  r.bottom -= MulDivInt(S().taskBar, static_cast<int>(GetDpiForSystem()), 96);
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Recurses up the parents together with ClientOrigin, since a child's rectangle is relative to its
// parent's client area. With a top-level window at (100,100) whose client area starts at (8,31), a
// child at (10,20) is at (118,151) on the screen.
POINT WindowOrigin(const Window& w) {
  if (w.hwnd == S().desktop) return POINT{0, 0};
  if (IsTopLevel(w)) return POINT{w.rect.left, w.rect.top};
  Window* p = Raw(w.parent);
  POINT o = p ? ClientOrigin(*p) : POINT{0, 0};
  return POINT{o.x + w.rect.left, o.y + w.rect.top};
}

POINT ClientOrigin(const Window& w) {
  POINT o = WindowOrigin(w);
  return POINT{o.x + w.client.left, o.y + w.client.top};
}

RECT ScreenWindowRect(const Window& w) {
  // The desktop's own rectangles are not filled in, so its size comes from the display.
  if (w.hwnd == S().desktop) return ScreenRect();
  POINT o = WindowOrigin(w);
  return RECT{o.x, o.y, o.x + (w.rect.right - w.rect.left), o.y + (w.rect.bottom - w.rect.top)};
}

RECT ScreenClientRect(const Window& w) {
  if (w.hwnd == S().desktop) return ScreenRect();
  POINT o = ClientOrigin(w);
  return RECT{o.x, o.y, o.x + (w.client.right - w.client.left), o.y + (w.client.bottom - w.client.top)};
}

// Sums the frame parts per side. The three border kinds exclude each other and the first match
// wins, while the caption, the menu and the edge styles add to whichever was chosen.
RECT NcInsets(DWORD style, DWORD exStyle, bool menu) {
  RECT r{0, 0, 0, 0};
  auto grow = [&](int n) {
    r.left += n;
    r.top += n;
    r.right += n;
    r.bottom += n;
  };
  if (style & WS_THICKFRAME)
    grow(Metric(SM_CXFRAME) + Metric(SM_CXPADDEDBORDER));
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    grow(Metric(SM_CXDLGFRAME));
  else if (style & WS_BORDER)
    grow(Metric(SM_CXBORDER));
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits have to be present. Testing for
  // a nonzero result would give a caption to a window with a plain border.
  if ((style & WS_CAPTION) == WS_CAPTION)
    r.top += (exStyle & WS_EX_TOOLWINDOW) ? Metric(SM_CYSMCAPTION) : Metric(SM_CYCAPTION);
  if (menu) r.top += Metric(SM_CYMENU);
  if (exStyle & WS_EX_CLIENTEDGE) grow(Metric(SM_CXEDGE));
  if (exStyle & WS_EX_STATICEDGE) grow(Metric(SM_CXBORDER));
  return r;
}

// The window rectangle goes out in rgrc[0] and comes back as the client rectangle, both in the
// parent's coordinates, and is stored relative to the window. For a window at (100,100,500,400),
// an answer of (108,131,492,392) is kept as (8,31,392,292).
void RecomputeClient(Window& w) {
  NCCALCSIZE_PARAMS p{};
  p.rgrc[0] = w.rect;
  WINDOWPOS wp{w.hwnd, nullptr, w.rect.left, w.rect.top, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top, 0};
  p.lppos = &wp;
  HWND h = w.hwnd;
  Send(h, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
  // The handler may destroy the window, so `w` is not touched after the message.
  Window* again = Raw(h);
  if (!again) return;
  RECT c = p.rgrc[0];
  // An answer with its edges crossed, as when the frame is larger than the window, becomes an
  // empty client area.
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  again->client = RECT{c.left - again->rect.left, c.top - again->rect.top, c.right - again->rect.left,
                       c.bottom - again->rect.top};
}

// Gives the surface the window's current size and keeps the pixels that fit, anchored at the
// top-left corner. Does nothing for a window without a surface.
void ResizeSurface(Window& w) {
  if (!w.surface) return;
  int nw = std::max(0, static_cast<int>(w.rect.right - w.rect.left));
  int nh = std::max(0, static_cast<int>(w.rect.bottom - w.rect.top));
  Surface& s = *w.surface;
  if (s.width == nw && s.height == nh) return;
  // Nothing has drawn on it yet: it stays white, and without pixels, at its new size.
  if (!s.PixelsMade()) {
    s.ResizeDeferred(nw, nh);
    return;
  }
  // The old pixels are moved aside before resizing, then copied row by row because the row length
  // changes. Going from 100 to 150 pixels wide at 3 bytes each, row 2 moves from byte 600 to byte
  // 900.
  Surface old;
  old.width = s.width;
  old.height = s.height;
  old.pixels.swap(s.pixels);
  s.Resize(nw, nh);
  int cw = std::min(nw, old.width), ch = std::min(nh, old.height);
  for (int y = 0; y < ch; ++y)
    std::memcpy(s.pixels.data() + static_cast<size_t>(y) * nw * 3, old.pixels.data() + static_cast<size_t>(y) * old.width * 3,
                static_cast<size_t>(cw) * 3);
}

// The difference of two screen positions, so it is (0,0) for the top-level window itself. The
// const_cast only satisfies RootOf's signature, and nothing is modified.
POINT SurfaceOffset(const Window& w) {
  Window* root = RootOf(const_cast<Window*>(&w));
  POINT a = WindowOrigin(w);
  POINT b = root ? WindowOrigin(*root) : POINT{0, 0};
  return POINT{a.x - b.x, a.y - b.y};
}

namespace {
// Cuts `r`, given in surface coordinates, by the client area of each ancestor up to the top-level
// window and then by the surface itself. Overlapping siblings are not subtracted. Returns false
// when nothing is left or there is no surface to draw on.
bool ClipByAncestors(const Window& w, RECT r, RECT* out) {
  Window* root = RootOf(const_cast<Window*>(&w));
  // `out` is not written on this path, which is why both callers set it to an empty rectangle
  // first.
  if (!root || !root->surface) return false;
  POINT rootOrigin = WindowOrigin(*root);
  const Window* cur = &w;
  while (cur && !IsTopLevel(*cur)) {
    Window* p = Raw(cur->parent);
    if (!p) break;
    RECT pc = ScreenClientRect(*p);
    // From screen to surface coordinates, the space that `r` is in.
    OffsetRect(&pc, -rootOrigin.x, -rootOrigin.y);
    IntersectRect(&r, &r, &pc);
    cur = p;
  }
  RECT bounds{0, 0, root->surface->width, root->surface->height};
  IntersectRect(&r, &r, &bounds);
  *out = r;
  return !IsRectEmpty(&r);
}
}  // namespace

bool VisibleClientInSurface(const Window& w, RECT* out) {
  *out = RECT{0, 0, 0, 0};
  if (!IsVisibleTree(&w)) return false;
  POINT off = SurfaceOffset(w);
  RECT r{off.x + w.client.left, off.y + w.client.top, off.x + w.client.right, off.y + w.client.bottom};
  return ClipByAncestors(w, r, out);
}

bool VisibleWindowInSurface(const Window& w, RECT* out) {
  *out = RECT{0, 0, 0, 0};
  if (!IsVisibleTree(&w)) return false;
  POINT off = SurfaceOffset(w);
  RECT r{off.x, off.y, off.x + (w.rect.right - w.rect.left), off.y + (w.rect.bottom - w.rect.top)};
  return ClipByAncestors(w, r, out);
}

// Calls the window procedure directly, without a queue. The local pointer keeps the Window object
// alive during the call even if the handler destroys the window. A dead handle gives 0 and sets
// the last error, so callers that must tell this from a handler's 0 check the handle themselves.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  WNDPROC proc = w->proc;
  return CallWindowProcW(proc, hwnd, msg, wParam, lParam);
}

// Computes a * b / c with a 64-bit product, rounding halves away from zero: 5 * 1 / 2 gives 3, and
// -5 * 1 / 2 gives -3. A zero divisor gives -1.
int MulDivInt(int a, int b, int c) {
  if (c == 0) return -1;
  long long v = static_cast<long long>(a) * b;
  long long half = (c > 0 ? c : -c) / 2;
  long long r = v >= 0 ? (v + half) / c : (v - half) / c;
  return static_cast<int>(r);
}

// Z-order insertion: topmost windows stay above the others.
void LinkAt(Window& parent, Window& w, HWND after) {
  auto& v = parent.children;
  // Removing the window first lets this serve for both insertion and reordering, and means the
  // positions below are counted without it.
  v.erase(std::remove(v.begin(), v.end(), w.hwnd), v.end());
  bool top = IsTopLevel(w);
  // Topmost windows form the front of the desktop's list, and this is the index just past them: 2
  // for two topmost windows followed by ordinary ones. For child windows it is 0.
  auto firstNonTopmost = [&]() {
    size_t i = 0;
    if (top)
      while (i < v.size() && Raw(v[i]) && (Raw(v[i])->exStyle & WS_EX_TOPMOST)) ++i;
    return i;
  };
  size_t pos;
  if (after == HWND_TOP || after == HWND_TOPMOST) {
    // The window's own WS_EX_TOPMOST decides, not which of the two constants was passed, so the
    // style must be up to date before the call.
    pos = (top && !(w.exStyle & WS_EX_TOPMOST)) ? firstNonTopmost() : 0;
  } else if (after == HWND_BOTTOM || after == HWND_NOTOPMOST) {
    pos = after == HWND_NOTOPMOST ? firstNonTopmost() : v.size();
  } else {
    // Goes directly below `after`. If that is not a sibling, the window goes to the front.
    auto it = std::find(v.begin(), v.end(), after);
    pos = it == v.end() ? 0 : static_cast<size_t>(it - v.begin()) + 1;
  }
  v.insert(v.begin() + static_cast<ptrdiff_t>(std::min(pos, v.size())), w.hwnd);
}

}  // namespace pl::user

using namespace pl::user;

// ---- Classes ---------------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  // cbSize must match exactly, and the extra bytes are limited to 40 for the class and 1064 for
  // each window.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || wc->cbClsExtra < 0 ||
      wc->cbWndExtra < 0 || wc->cbClsExtra > 40 || wc->cbWndExtra > 40 + 1024) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The name must be text here, since the atom is assigned below and not chosen by the caller.
  if (IS_INTRESOURCE(wc->lpszClassName)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = S();
  for (auto& c : s.classes) {
    // System classes do not count as duplicates, so a program may register its own class under a
    // built-in name.
    if (c->system || !ClassMatches(*c, wc->lpszClassName)) continue;
    // The same name may exist once per instance. Across instances it clashes only when both
    // classes are global.
    bool global = (c->style & CS_GLOBALCLASS) && (wc->style & CS_GLOBALCLASS);
    if (c->instance == wc->hInstance || global) {
      SetError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_unique<WndClass>();
  c->name = wc->lpszClassName;
  // Atoms come from one counter, shared with AddSystemClass, and are not handed out again after a
  // class is unregistered.
  c->atom = s.nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSm = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName) {
    if (IS_INTRESOURCE(wc->lpszMenuName))
      c->menuId = reinterpret_cast<uintptr_t>(wc->lpszMenuName);
    else
      c->menuName = wc->lpszMenuName;
  }
  c->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
  ATOM atom = c->atom;
  s.classes.push_back(std::move(c));
  return atom;
}

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The initialiser is positional and has to follow the field order of WNDCLASSEXW. The final null
  // is the small icon, which WNDCLASSW does not have.
  WNDCLASSEXW ex{sizeof(WNDCLASSEXW), wc->style,   wc->lpfnWndProc,   wc->cbClsExtra,  wc->cbWndExtra, wc->hInstance,
                 wc->hIcon,           wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassExW(&ex);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  WndClass* c = FindClass(className, instance, true);
  if (!c) {
    SetError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  State& s = S();
  // Windows hold a plain pointer to their class, so erasing one in use would leave that pointer
  // dangling.
  for (auto& w : s.slots)
    if (w && w->cls == c) {
      SetError(kErrorClassHasWindows);
      return FALSE;
    }
  s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(), [&](auto& p) { return p.get() == c; }),
                  s.classes.end());
  return TRUE;
}

BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out) {
  WndClass* c = FindClass(className, instance);
  if (!c || !out) {
    SetError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  FillClassInfo(*c, out);
  // The atom doubles as the TRUE result.
  return c->atom;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* out) {
  WNDCLASSEXW ex{};
  BOOL r = GetClassInfoExW(instance, className, &ex);
  if (r && out)
    *out = WNDCLASSW{ex.style,   ex.lpfnWndProc,   ex.cbClsExtra,   ex.cbWndExtra,   ex.hInstance,
                     ex.hIcon,   ex.hCursor,       ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return r;
}

int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
  WindowPtr w = Get(hwnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  const std::wstring& n = w->cls->name;
  // maxCount includes the terminator: "Button" with a maxCount of 4 is cut to "But" and returns 3.
  int len = std::min(static_cast<int>(n.size()), maxCount - 1);
  std::wmemcpy(buffer, n.data(), static_cast<size_t>(len));
  buffer[len] = 0;
  return len;
}

ULONG_PTR GetClassLongPtrW(HWND hwnd, int index) {
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  WndClass& c = *w->cls;
  switch (index) {
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCL_STYLE: return c.style;
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    default:
      // An index from 0 up is a byte offset into the class's extra bytes, and the whole value has
      // to fit. memcpy is used because the offset need not be aligned.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size()) {
        ULONG_PTR v;
        std::memcpy(&v, c.extra.data() + index, sizeof v);
        return v;
      }
      SetError(kErrorInvalidIndex);
      return 0;
  }
}

ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  WndClass& c = *w->cls;
  // Reads the old value through the getter, which also sets the last error when the index is out
  // of range.
  ULONG_PTR old = GetClassLongPtrW(hwnd, index);
  switch (index) {
    case GCLP_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(value); break;
    case GCL_STYLE: c.style = static_cast<UINT>(value); break;
    // Reaches only windows created afterwards, because each window copies the procedure when it is
    // made. The cursor, brush and style here are shared by the windows of the class.
    case GCLP_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(value); break;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(ULONG_PTR) <= c.extra.size())
        std::memcpy(c.extra.data() + index, &value, sizeof value);
      else
        return 0;
  }
  return old;
}

namespace pl::user {

// Registers without the checks or the duplicate search of RegisterClassExW, so callers must pass a
// valid text name and keep names and atoms distinct.
ATOM AddSystemClass(const WNDCLASSEXW& wc, ATOM atom) {
  State& s = S();
  auto c = std::make_unique<WndClass>();
  c->name = wc.lpszClassName;
  c->atom = atom ? atom : s.nextAtom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->clsExtra = wc.cbClsExtra;
  c->wndExtra = wc.cbWndExtra;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->extra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  c->system = true;
  ATOM result = c->atom;
  s.classes.push_back(std::move(c));
  return result;
}

void EnsureSystemClasses() {
  static bool done = false;
  if (done) return;
  // Set before registering, so a class lookup made during registration returns at once instead of
  // recursing.
  done = true;
  pl::dialog::RegisterSystemClasses();
  pl::controls::RegisterSystemClasses();
}

}  // namespace pl::user

// ---- Creation and destruction -------------------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The window gets its handle, rectangle and place in the z-order before the first message, so
  // handlers can already use it. After that, any message may destroy it, which is why the handle
  // is looked up again between the steps.
  State& s = S();
  WndClass* cls = FindClass(className, instance);
  if (!cls) {
    SetError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  HWND owner = nullptr;
  HWND parentHandle = s.desktop;
  // A message-only parent is treated as no parent, which gives an ordinary window under the
  // desktop.
  if (parent == HWND_MESSAGE) parent = nullptr;
  if (style & WS_CHILD) {
    if (!parent || parent == s.desktop) {
      SetError(kErrorTlwWithWsChild);
      return nullptr;
    }
    if (!Get(parent)) return nullptr;
    parentHandle = parent;
  } else if (parent) {
    WindowPtr o = Get(parent);
    if (!o) return nullptr;
    // An owner has to be a top-level window: passing a button as the parent makes the window that
    // contains it the owner. The desktop as parent means no owner.
    Window* r = RootOf(o.get());
    owner = r && r->hwnd != s.desktop ? r->hwnd : nullptr;
  }

  auto w = std::make_shared<Window>();
  if (!AllocHandle(w)) {
    SetError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HWND hwnd = w->hwnd;
  ++s.live;
  // Windows other than children are clipped against their siblings, and one that is neither child
  // nor popup gets a caption even if none was asked for.
  if (!(style & WS_CHILD)) {
    style |= WS_CLIPSIBLINGS;
    if (!(style & WS_POPUP)) style |= WS_CAPTION;
  }
  if ((style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) exStyle |= WS_EX_WINDOWEDGE;
  bool wantVisible = style & WS_VISIBLE;
  int showState = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINNOACTIVE : SW_SHOW;
  w->cls = cls;
  // Created hidden and restored, with the show state applied by ShowWindow at the end. The local
  // `style` keeps the original bits, and that is what the handlers see in CREATESTRUCT.
  w->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  w->exStyle = exStyle;
  w->proc = cls->proc;
  w->instance = instance;
  w->id = reinterpret_cast<LONG_PTR>(menu);
  w->parent = parentHandle;
  w->owner = owner;
  w->thread = ThreadId();
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);

  if (!(style & WS_CHILD)) {
    RECT work = WorkRect();
    // A default x replaces y as well, and a default width replaces the height. With a work area of
    // 1920 by 1040 the default size is 1440 by 780.
    if (x == CW_USEDEFAULT) {
      int c = DefaultCascade();
      x = work.left + c;
      y = work.top + c;
    }
    if (width == CW_USEDEFAULT) {
      width = (work.right - work.left) * 3 / 4;
      height = (work.bottom - work.top) * 3 / 4;
    }
  } else {
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
  }
  width = std::max(0, width);
  height = std::max(0, height);
  w->rect = RECT{x, y, x + width, y + height};
  // Provisional: the client area covers the whole window until RecomputeClient asks the window
  // procedure.
  w->client = RECT{0, 0, width, height};
  if (Window* p = Raw(parentHandle)) {
    if (style & WS_CHILD)
      p->children.push_back(hwnd);  // new children go to the bottom of the z-order
    else
      LinkAt(*p, *w, HWND_TOP);
  }
  if (!(style & WS_CHILD)) {
    // The pixels are made when something first draws on the window or reads it (GDI makes
    // them): a window that is never painted, such as a hidden main window or a popup that
    // never shows, costs no pixel memory.
    w->surface = std::make_unique<pl::Surface>();
    w->surface->ResizeDeferred(width, height);
  }

  if (!(style & WS_CHILD)) {
    // WM_GETMINMAXINFO arrives before WM_NCCREATE, so a procedure that sets up its state in
    // WM_NCCREATE must cope with this message while it has none.
    MINMAXINFO mmi{};
    RECT work = WorkRect();
    mmi.ptMaxSize = POINT{work.right - work.left, work.bottom - work.top};
    mmi.ptMaxPosition = POINT{0, 0};
    mmi.ptMinTrackSize = POINT{Metric(SM_CXMINTRACK), Metric(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = POINT{Metric(SM_CXMAXTRACK), Metric(SM_CYMAXTRACK)};
    Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    if (!Get(hwnd, false)) return nullptr;
  }

  // CREATESTRUCTW lists height before width and y before x. Position and size are the resolved
  // values, with no CW_USEDEFAULT left in them.
  CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className,
                   exStyle};
  if (!Send(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // A refusal here skips WM_DESTROY: the tree is freed directly and the procedure sees only
    // WM_NCDESTROY.
    if (Get(hwnd, false)) FreeTree(hwnd);
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (WindowPtr again = Get(hwnd, false)) {
    again->created = true;
    RecomputeClient(*again);
  } else {
    return nullptr;
  }
  // Only -1 cancels creation at this stage, and the window then goes through the full
  // DestroyWindow sequence.
  if (Send(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    if (Get(hwnd, false)) DestroyWindow(hwnd);
    return nullptr;
  }
  WindowPtr cur = Get(hwnd, false);
  if (!cur) return nullptr;
  Send(hwnd, WM_SIZE, SIZE_RESTORED,
       MAKELPARAM(static_cast<WORD>(cur->client.right - cur->client.left),
                  static_cast<WORD>(cur->client.bottom - cur->client.top)));
  if (!(cur = Get(hwnd, false))) return nullptr;
  // WM_MOVE carries the client area's corner in the parent's coordinates, hence the sum of both
  // offsets.
  Send(hwnd, WM_MOVE, 0,
       MAKELPARAM(static_cast<WORD>(cur->rect.left + cur->client.left), static_cast<WORD>(cur->rect.top + cur->client.top)));
  if (!(cur = Get(hwnd, false))) return nullptr;
  ParentNotify(*cur, WM_CREATE);
  if (!Get(hwnd, false)) return nullptr;
  if (wantVisible) ShowWindow(hwnd, showState);
  return Get(hwnd, false) ? hwnd : nullptr;
}

// Order matters: notify the parent, hide the window, destroy owned windows, give up activation,
// focus and capture, then send WM_DESTROY down the tree and free it. Only the thread that made the
// window may do this. TRUE is also returned if a handler finished the destruction on the way.
BOOL DestroyWindow(HWND hwnd) {
  State& s = S();
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  if (hwnd == s.desktop || w->thread != ThreadId()) {
    SetError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (w->destroying) return FALSE;
  w->destroying = true;
  ParentNotify(*w, WM_DESTROY);
  if (!Get(hwnd, false)) return TRUE;
  if (w->style & WS_VISIBLE)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (IsTopLevel(*w) ? 0 : SWP_NOACTIVATE));
  if (!Get(hwnd, false)) return TRUE;
  if (IsTopLevel(*w)) {
    // Collected first because each destruction changes the desktop's child list. The handles are
    // checked again below, since destroying one owned window can take others with it.
    std::vector<HWND> owned;
    if (Window* d = Raw(s.desktop))
      for (HWND h : d->children)
        if (Window* o = Raw(h); o && o->owner == hwnd) owned.push_back(h);
    for (HWND h : owned)
      if (Get(h, false)) DestroyWindow(h);
    if (s.active == hwnd) Activate(nullptr, WA_INACTIVE);
  }
  // Focus and capture leave the dying tree.
  for (HWND f = s.focus; f;) {
    // The walk climbs from the focus window, so reaching `hwnd` means the focus is the dying
    // window or lies inside it.
    if (f == hwnd) {
      HWND old = s.focus;
      // Cleared before the message, so the WM_KILLFOCUS handler no longer finds the dying window
      // as the focus.
      s.focus = nullptr;
      Send(old, WM_KILLFOCUS, 0, 0);
      break;
    }
    Window* fw = Raw(f);
    if (!fw || IsTopLevel(*fw)) break;
    f = fw->parent;
  }
  for (HWND c = s.capture; c;) {
    if (c == hwnd) {
      ReleaseCapture();
      break;
    }
    Window* cw = Raw(c);
    if (!cw || IsTopLevel(*cw)) break;
    c = cw->parent;
  }
  // Two passes, so that WM_DESTROY handlers can still reach their children before handles are
  // released.
  SendDestroyTree(hwnd);
  FreeTree(hwnd);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Get(hwnd, false) ? TRUE : FALSE; }

// ---- Relations ---------------------------------------------------------------------------------------

HWND GetParent(HWND hwnd) {
  WindowPtr w = Get(hwnd);
  if (!w) return nullptr;
  // The desktop is not reported as a parent. A popup answers with its owner instead, and other
  // top-level windows give null.
  if (w->style & WS_CHILD) return w->parent == S().desktop ? nullptr : w->parent;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  State& s = S();
  WindowPtr w = Get(child);
  if (!w || child == s.desktop) return nullptr;
  if (!newParent) newParent = s.desktop;
  WindowPtr p = Get(newParent);
  if (!p) return nullptr;
  // Walks up from the new parent. Meeting the window itself there would make it its own ancestor,
  // and climbs such as RootOf would then not end.
  for (Window* a = p.get(); a; a = a->hwnd == s.desktop ? nullptr : Raw(a->parent))
    if (a == w.get()) {
      SetError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  HWND old = w->parent;
  bool wasVisible = IsVisibleTree(w.get());
  if (wasVisible) {
    // The uncovered area is invalidated before relinking, while the rectangle still refers to the
    // old parent. The rectangle's numbers are kept and afterwards count from the new parent's
    // client area.
    if (Window* op = Raw(old); op && op->hwnd != s.desktop) {
      RECT r = w->rect;
      InvalidateTree(*op, &r, true, false);
    }
  }
  Unlink(*w);
  // Set before LinkAt, which looks at the parent to decide whether topmost ordering applies.
  w->parent = newParent;
  LinkAt(*p, *w, HWND_TOP);
  // Only top-level windows own a surface. One that becomes a child draws on its new root's surface
  // and drops its own pixels.
  if (IsTopLevel(*w)) {
    if (!w->surface) {
      w->surface = std::make_unique<pl::Surface>();
      w->surface->ResizeDeferred(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    }
  } else {
    w->surface.reset();
  }
  if (IsVisibleTree(w.get())) {
    w->ncPaint = true;
    InvalidateTree(*w, nullptr, true, true);
  }
  return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  State& s = S();
  WindowPtr w = Get(hwnd);
  if (!w || hwnd == s.desktop) return nullptr;
  switch (flags) {
    // Unlike GetParent, this gives the desktop for a top-level window.
    case GA_PARENT: return w->parent;
    case GA_ROOT: {
      Window* r = RootOf(w.get());
      return r ? r->hwnd : nullptr;
    }
    case GA_ROOTOWNER: {
      Window* r = RootOf(w.get());
      while (r && r->owner && Raw(r->owner)) r = Raw(r->owner);
      return r ? r->hwnd : nullptr;
    }
    default: return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT relation) {
  WindowPtr w = Get(hwnd);
  if (!w) return nullptr;
  // Children are stored topmost first, so the front one is the top child, GW_HWNDNEXT moves down
  // the z-order and GW_HWNDPREV moves up.
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  if (relation == GW_ENABLEDPOPUP) return nullptr;
  Window* p = Raw(w->parent);
  if (!p) return nullptr;
  auto& v = p->children;
  auto it = std::find(v.begin(), v.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST: return v.empty() ? nullptr : v.front();
    case GW_HWNDLAST: return v.empty() ? nullptr : v.back();
    case GW_HWNDNEXT: return (it == v.end() || it + 1 == v.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == v.end() || it == v.begin()) ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : S().desktop, GW_CHILD); }

// Climbs only through windows with WS_CHILD, so an owned popup is not a child of its owner, and a
// window is not a child of itself.
BOOL IsChild(HWND parent, HWND hwnd) {
  Window* w = Raw(hwnd);
  while (w && (w->style & WS_CHILD)) {
    if (w->parent == parent) return TRUE;
    w = Raw(w->parent);
  }
  return FALSE;
}

HWND GetDesktopWindow() { return S().desktop; }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  // A copy, because the callback may create or destroy windows. Those destroyed meanwhile are
  // skipped by the handle check.
  std::vector<HWND> list = Raw(S().desktop)->children;
  for (HWND h : list)
    if (Get(h, false) && !proc(h, param)) return FALSE;
  return TRUE;
}

namespace {
// Lists each child followed directly by its own descendants, in z-order. EnumChildWindows
// completes this list before it calls back.
void Descendants(HWND h, std::vector<HWND>& out) {
  Window* w = Raw(h);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    Descendants(c, out);
  }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  Descendants(parent ? parent : S().desktop, list);
  for (HWND h : list)
    if (Get(h, false) && !proc(h, param)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  if (!proc) return FALSE;
  std::vector<HWND> list = Raw(S().desktop)->children;
  for (HWND h : list) {
    Window* w = Raw(h);
    if (w && w->thread == threadId && !proc(h, param)) return FALSE;
  }
  return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  if (processId) *processId = ::GetCurrentProcessId();
  return w->thread;
}

HWND GetDlgItem(HWND parent, int id) {
  WindowPtr w = Get(parent);
  if (!w) return nullptr;
  // Looks at direct children only. If an id occurs twice, the child higher in the z-order wins.
  for (HWND c : w->children)
    if (Window* cw = Raw(c); cw && static_cast<int>(cw->id) == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  WindowPtr w = Get(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

// ---- Window data -----------------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  switch (index) {
    // The cast through LONG sign-extends: a style with the top bit set, such as WS_POPUP, comes
    // back negative.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_USERDATA: return w->userData;
    case GWLP_ID: return w->id;
    default:
      // The whole LONG_PTR has to fit: with 16 extra bytes and 8-byte values, offsets 0 to 8 are
      // valid.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetError(kErrorInvalidIndex);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  LONG_PTR old;
  switch (index) {
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      // Stores the bits only. The frame is not recomputed and nothing is repainted here.
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_HWNDPARENT:
      // For a child window this is a real reparenting, with relinking and invalidation. For other
      // windows only the owner field changes.
      if (w->style & WS_CHILD) return reinterpret_cast<LONG_PTR>(SetParent(hwnd, reinterpret_cast<HWND>(value)));
      old = reinterpret_cast<LONG_PTR>(w->owner);
      w->owner = reinterpret_cast<HWND>(value);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
      }
      SetError(kErrorInvalidIndex);
      return 0;
  }
}

LONG GetWindowLongW(HWND hwnd, int index) {
  if (index >= 0) {
    WindowPtr w = Get(hwnd);
    if (!w) return 0;
    // Checked against the 4 bytes of a LONG, so with 4 extra bytes offset 0 works here, though an
    // 8-byte GetWindowLongPtrW would refuse it.
    if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetError(kErrorInvalidIndex);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, sizeof v);
    return v;
  }
  // Negative indexes share the pointer-sized version, cut to 32 bits, so on a 64-bit build a
  // pointer keeps only its low half.
  return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
}

LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (index >= 0) {
    WindowPtr w = Get(hwnd);
    if (!w) return 0;
    if (static_cast<size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetError(kErrorInvalidIndex);
      return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  if (!Get(hwnd) || !buffer || maxCount <= 0) return 0;
  // Text is read, measured and set through messages, so the window procedure decides what the text
  // is.
  return static_cast<int>(Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND hwnd) {
  if (!Get(hwnd)) return 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  if (!Get(hwnd)) return FALSE;
  return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

// ---- Geometry ----------------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  WindowPtr w = Get(hwnd);
  if (!w || !rect) return FALSE;
  *rect = ScreenWindowRect(*w);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  WindowPtr w = Get(hwnd);
  if (!w || !rect) return FALSE;
  RECT c = ScreenClientRect(*w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  WindowPtr w = Get(hwnd);
  if (!w || !point) return FALSE;
  POINT o = hwnd == S().desktop ? POINT{0, 0} : ClientOrigin(*w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  WindowPtr w = Get(hwnd);
  if (!w || !point) return FALSE;
  POINT o = hwnd == S().desktop ? POINT{0, 0} : ClientOrigin(*w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// Shifts the points by the distance between the two client origins, with null meaning the screen.
// From an origin of (118,151) to one at (100,100), each point moves by (18,51).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && !ClientToScreen(from, &a)) return 0;
  if (to && !ClientToScreen(to, &b)) return 0;
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Two windows with the same origin give a return value of 0, as a failure does. Clearing the
  // last error lets the caller tell them apart.
  SetError(ERROR_SUCCESS);
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // The same adjustments CreateWindowExW makes to the styles, so the computed frame matches the
  // window created with them.
  if (!(style & WS_CHILD) && !(style & WS_POPUP)) style |= WS_CAPTION;
  if ((style & (WS_DLGFRAME | WS_THICKFRAME)) || (exStyle & WS_EX_DLGMODALFRAME)) exStyle |= WS_EX_WINDOWEDGE;
  RECT in = NcInsets(style, exStyle, menu);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL IsWindowVisible(HWND hwnd) {
  WindowPtr w = Get(hwnd, false);
  return w && IsVisibleTree(w.get()) ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  WindowPtr w = Get(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  WindowPtr w = Get(hwnd);
  return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  WindowPtr w = Get(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

namespace pl::automation {

int LiveWindowCount() { return S().live; }

// A child shares its top-level window's surface. The pointer is borrowed: the surface belongs to
// that window and goes away with it.
Surface* WindowSurface(HWND hwnd) {
  WindowPtr w = Get(hwnd, false);
  if (!w) return nullptr;
  Window* r = RootOf(w.get());
  if (!r || !r->surface) return nullptr;
  // The caller reads the pixels: a surface nothing has drawn on yet gets its white ones.
  r->surface->MakePixels();
  return r->surface.get();
}

// Asks without making the pixels, which WindowSurface would do.
bool WindowPixelsMade(HWND hwnd) {
  WindowPtr w = Get(hwnd, false);
  if (!w) return false;
  Window* r = RootOf(w.get());
  return r && r->surface && r->surface->PixelsMade();
}

// Locates a window within the surface that WindowSurface returns. The rectangle is not clipped to
// its ancestors.
RECT WindowRectInSurface(HWND hwnd) {
  WindowPtr w = Get(hwnd, false);
  if (!w) return RECT{0, 0, 0, 0};
  POINT o = SurfaceOffset(*w);
  return RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
}

// Taken as a height at 96 DPI, which WorkRect scales. Negative values become 0.
void SetTaskBarHeight(int pixels) { S().taskBar = std::max(0, pixels); }

}  // namespace pl::automation
