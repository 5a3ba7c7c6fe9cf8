// The display back end over SDL2: one native window shows the platform's desktop.
//
// Presenting: every window DC released on a top-level window's surface reports what it could
// draw on (the windows layer's damage list); top-level windows that moved, changed size or
// z-order, appeared or went report their old and new rectangles. Those rectangles of the screen
// are composed from the windows' surfaces, bottom to top, into the desktop's buffer and only
// they are copied to the native window's surface.
//
// Input: SDL's events become the automation's input events (mouse, wheel) or keys with the
// scan code SDL reports (the virtual key is the US layout's key at that position); characters
// the US layout cannot type come as WM_CHAR from SDL's text input. Time: the platform's clock is
// the monotonic clock, and the loop's waits block in SDL_WaitEventTimeout until an event, a
// wake-up (a message posted from another thread) or the next timer.
#include "pl/display.h"

#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "../user/user_internal.h"
#include "pl/automation.h"
#include "pl/capture.h"
#include "pl/internal/clipboard_bridge.h"
#include "pl/kernel.h"
#include "pl/regional.h"

// Xlib's handler of a lost connection (its header's macros clash with the platform's names).
extern "C" {
struct _XDisplay;
typedef int (*XIOErrorHandler)(_XDisplay*);
XIOErrorHandler XSetIOErrorHandler(XIOErrorHandler handler);
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
char* XResourceManagerString(_XDisplay* display);
int XDefaultScreen(_XDisplay* display);
int XDisplayWidth(_XDisplay* display, int screen);
int XDisplayWidthMM(_XDisplay* display, int screen);
}

namespace pl::display {
namespace {

uint64_t MonoNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

struct Placed {
  HWND hwnd;
  RECT rect;  // screen
  bool operator==(const Placed& o) const { return hwnd == o.hwnd && EqualRect(&rect, &o.rect); }
};

struct Display {
  SDL_Window* window = nullptr;
  Uint32 wakeEvent = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> desktop;  // RGB24, the screen's size
  std::vector<RECT> damage;      // screen rectangles still to present
  std::vector<Placed> placed;    // the visible top-level windows at the last present, bottom first
  HWND mainWindow = nullptr;
  uint64_t lastPump = 0;
  bool captured = false;
  HCURSOR shownCursor = reinterpret_cast<HCURSOR>(-1);
  std::unordered_map<int, SDL_Cursor*> cursors;
  std::wstring offered;  // the text last offered to the desktop's clipboard
  bool offeredAny = false;
  Stats stats;
  pl::user::LiveDisplay live{};
  pl::clipboard::Bridge bridge{};
};

Display* g_display = nullptr;

const uint8_t kDesktopColor[3] = {0x3A, 0x5A, 0x78};

void AddDamage(RECT r) {
  Display& d = *g_display;
  RECT screen{0, 0, d.width, d.height};
  if (!IntersectRect(&r, &r, &screen)) return;
  d.damage.push_back(r);
}

// The visible top-level windows, bottom first.
std::vector<Placed> TopLevels() {
  std::vector<Placed> out;
  pl::user::State& s = pl::user::S();
  pl::user::Window* desk = pl::user::Raw(s.desktop);
  if (!desk) return out;
  for (auto it = desk->children.rbegin(); it != desk->children.rend(); ++it) {
    pl::user::Window* w = pl::user::Raw(*it);
    if (!w || !(w->style & WS_VISIBLE) || !w->surface) continue;
    out.push_back(Placed{w->hwnd, w->rect});
  }
  return out;
}

void TakeDamage() {
  Display& d = *g_display;
  pl::user::State& s = pl::user::S();
  for (const auto& [hwnd, r] : s.damage) {
    pl::user::Window* w = pl::user::Raw(hwnd);
    if (!w || !(w->style & WS_VISIBLE)) continue;
    RECT sr = r;
    OffsetRect(&sr, w->rect.left, w->rect.top);
    AddDamage(sr);
  }
  s.damage.clear();
  std::vector<Placed> now = TopLevels();
  if (now != d.placed) {
    // What changed place, size or order shows again where it was and where it is.
    for (const Placed& p : d.placed)
      if (std::find(now.begin(), now.end(), p) == now.end()) AddDamage(p.rect);
    for (size_t i = 0; i < now.size(); ++i) {
      auto it = std::find(d.placed.begin(), d.placed.end(), now[i]);
      bool same = it != d.placed.end() && (it - d.placed.begin()) == static_cast<ptrdiff_t>(i) && d.placed.size() == now.size();
      if (!same) AddDamage(now[i].rect);
    }
    d.placed = std::move(now);
  }
}

// Merges overlapping rectangles; many small ones become their bounding box.
std::vector<RECT> Merged(std::vector<RECT> rects) {
  bool again = true;
  while (again) {
    again = false;
    for (size_t i = 0; i < rects.size() && !again; ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        RECT x;
        RECT a = rects[i], b = rects[j];
        InflateRect(&a, 1, 1);
        if (IntersectRect(&x, &a, &b)) {
          UnionRect(&rects[i], &rects[i], &rects[j]);
          rects.erase(rects.begin() + static_cast<ptrdiff_t>(j));
          again = true;
          break;
        }
      }
  }
  if (rects.size() > 32) {
    RECT u = rects.front();
    for (const RECT& r : rects) UnionRect(&u, &u, &r);
    rects.assign(1, u);
  }
  return rects;
}

void Compose(const RECT& r) {
  Display& d = *g_display;
  const size_t stride = static_cast<size_t>(d.width) * 3;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* row = d.desktop.data() + static_cast<size_t>(y) * stride;
    for (int x = r.left; x < r.right; ++x) std::memcpy(row + static_cast<size_t>(x) * 3, kDesktopColor, 3);
  }
  for (const Placed& p : d.placed) {
    pl::user::Window* w = pl::user::Raw(p.hwnd);
    if (!w || !w->surface) continue;
    RECT i;
    if (!IntersectRect(&i, &r, &p.rect)) continue;
    pl::Surface& sf = *w->surface;
    sf.MakePixels();
    for (int y = i.top; y < i.bottom; ++y) {
      const int sy = y - p.rect.top, sx = i.left - p.rect.left;
      if (sy < 0 || sy >= sf.height || sx < 0) continue;
      const int n = std::min<int>(i.right - i.left, sf.width - sx);
      if (n <= 0) continue;
      std::memcpy(d.desktop.data() + static_cast<size_t>(y) * stride + static_cast<size_t>(i.left) * 3,
                  sf.pixels.data() + (static_cast<size_t>(sy) * static_cast<size_t>(sf.width) + static_cast<size_t>(sx)) * 3,
                  static_cast<size_t>(n) * 3);
    }
  }
}

void PresentNow() {
  Display& d = *g_display;
  TakeDamage();
  if (d.damage.empty()) return;
  const uint64_t start = MonoNs();
  std::vector<RECT> rects = Merged(std::move(d.damage));
  d.damage.clear();
  SDL_Surface* ws = SDL_GetWindowSurface(d.window);
  if (!ws) return;
  const bool lock = SDL_MUSTLOCK(ws);
  if (lock) SDL_LockSurface(ws);
  std::vector<SDL_Rect> out;
  uint64_t pixels = 0;
  for (const RECT& r : rects) {
    Compose(r);
    RECT c = r;
    c.right = std::min<LONG>(c.right, ws->w);
    c.bottom = std::min<LONG>(c.bottom, ws->h);
    if (c.right <= c.left || c.bottom <= c.top) continue;
    const int w = c.right - c.left, h = c.bottom - c.top;
    const size_t stride = static_cast<size_t>(d.width) * 3;
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB24, d.desktop.data() + static_cast<size_t>(c.top) * stride + static_cast<size_t>(c.left) * 3,
                      static_cast<int>(stride), ws->format->format,
                      static_cast<uint8_t*>(ws->pixels) + static_cast<size_t>(c.top) * static_cast<size_t>(ws->pitch) +
                          static_cast<size_t>(c.left) * ws->format->BytesPerPixel,
                      ws->pitch);
    out.push_back(SDL_Rect{c.left, c.top, w, h});
    pixels += static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  }
  if (lock) SDL_UnlockSurface(ws);
  if (out.empty()) return;
  SDL_UpdateWindowSurfaceRects(d.window, out.data(), static_cast<int>(out.size()));
  const uint64_t end = MonoNs();
  ++d.stats.frames;
  d.stats.pixels += pixels;
  d.stats.lastFrameNs = end;
  d.stats.presentNs += end - start;
}

// ---- Screen size ---------------------------------------------------------------------------------

void Resized(int width, int height) {
  Display& d = *g_display;
  if (width <= 0 || height <= 0 || (width == d.width && height == d.height)) return;
  d.width = width;
  d.height = height;
  d.desktop.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
  pl::SetDisplaySize(width, height);
  // Maximised top-level windows fill the new work area (only their frame goes past its edges).
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  for (const Placed& p : TopLevels()) {
    pl::user::Window* w = pl::user::Raw(p.hwnd);
    if (!w || !(w->style & WS_MAXIMIZE)) continue;
    RECT in = pl::user::NcInsets(w->style, w->exStyle, w->id != 0);
    SetWindowPos(p.hwnd, nullptr, work.left - in.left, work.top - in.left, (work.right + in.right) - (work.left - in.left),
                 (work.bottom + in.bottom) - (work.top - in.left), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  d.placed.clear();
  AddDamage(RECT{0, 0, width, height});
}

// ---- Input ---------------------------------------------------------------------------------------

struct KeyMap {
  SDL_Scancode sc;
  int vk;
  UINT scan;
  bool extended;
};

const KeyMap kKeys[] = {
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},   {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},              {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},              {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},              {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},              {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},              {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false}, {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},         {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},              {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},              {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},              {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},              {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},              {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false}, {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL, 0x1D, false},  {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},              {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},              {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},              {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},              {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false}, {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},     {SDL_SCANCODE_LSHIFT, VK_LSHIFT, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false}, {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},              {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},              {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},              {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},     {SDL_SCANCODE_RSHIFT, VK_RSHIFT, 0x36, false},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false}, {SDL_SCANCODE_LALT, VK_LMENU, 0x38, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},     {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false},           {SDL_SCANCODE_F2, VK_F1 + 1, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0x3D, false},       {SDL_SCANCODE_F4, VK_F1 + 3, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0x3F, false},       {SDL_SCANCODE_F6, VK_F1 + 5, 0x40, false},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0x41, false},       {SDL_SCANCODE_F8, VK_F1 + 7, 0x42, false},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0x43, false},       {SDL_SCANCODE_F10, VK_F10, 0x44, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, false}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47, false}, {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49, false}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B, false}, {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F, false}, {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51, false}, {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false}, {SDL_SCANCODE_F11, VK_F1 + 10, 0x57, false},
    {SDL_SCANCODE_F12, VK_F1 + 11, 0x58, false},     {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL, 0x1D, true},   {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true},
    {SDL_SCANCODE_RALT, VK_RMENU, 0x38, true},       {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true},            {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},        {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_END, VK_END, 0x4F, true},          {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true}, {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
};

const KeyMap* KeyOf(SDL_Scancode sc) {
  for (const KeyMap& k : kKeys)
    if (k.sc == sc) return &k;
  return nullptr;
}

POINT MousePoint(int x, int y) {
  // The native window's pixels are the screen's: a window whose drawable differs in size (a
  // scaled desktop) maps its points onto them.
  Display& d = *g_display;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(d.window, &ww, &wh);
  if (ww > 0 && wh > 0 && (ww != d.width || wh != d.height)) {
    x = static_cast<int>(static_cast<int64_t>(x) * d.width / ww);
    y = static_cast<int>(static_cast<int64_t>(y) * d.height / wh);
  }
  return POINT{x, y};
}

void ReleaseHeldKeys() {
  // Keys held when the native window loses the keyboard are let go: their release goes to
  // another window.
  pl::user::State& s = pl::user::S();
  for (const KeyMap& k : kKeys)
    if (s.asyncKeys[k.vk & 0xFF] & 0x80) pl::user::InjectKey(k.vk, k.scan, k.extended, false);
}

void CloseRequested() {
  Display& d = *g_display;
  if (d.mainWindow && IsWindow(d.mainWindow)) PostMessageW(d.mainWindow, WM_CLOSE, 0, 0);
  else PostQuitMessage(0);
}

void Handle(const SDL_Event& ev) {
  Display& d = *g_display;
  using pl::automation::Button;
  switch (ev.type) {
    case SDL_QUIT:
      CloseRequested();
      break;
    case SDL_WINDOWEVENT:
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: {
          int w = 0, h = 0;
          SDL_GetWindowSize(d.window, &w, &h);
          Resized(w, h);
          break;
        }
        case SDL_WINDOWEVENT_EXPOSED:
          AddDamage(RECT{0, 0, d.width, d.height});
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ReleaseHeldKeys();
          break;
        case SDL_WINDOWEVENT_CLOSE:
          CloseRequested();
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION:
      pl::automation::MouseMove(MousePoint(ev.motion.x, ev.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      Button b;
      if (ev.button.button == SDL_BUTTON_LEFT) b = Button::Left;
      else if (ev.button.button == SDL_BUTTON_RIGHT) b = Button::Right;
      else if (ev.button.button == SDL_BUTTON_MIDDLE) b = Button::Middle;
      else break;
      const POINT pt = MousePoint(ev.button.x, ev.button.y);
      if (ev.type == SDL_MOUSEBUTTONDOWN) pl::automation::MouseDown(b, pt);
      else pl::automation::MouseUp(b, pt);
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = ev.wheel.y;
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y) pl::automation::MouseWheel(y * WHEEL_DELTA, pl::user::S().cursor);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (const KeyMap* k = KeyOf(ev.key.keysym.scancode)) pl::user::InjectKey(k->vk, k->scan, k->extended, ev.type == SDL_KEYDOWN);
      break;
    case SDL_TEXTINPUT: {
      // What the keys give on the US layout comes from the key messages; anything else comes
      // here as characters.
      const auto* p = reinterpret_cast<const unsigned char*>(ev.text.text);
      while (*p) {
        uint32_t cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        cp = extra == 3 ? cp & 0x07 : extra == 2 ? cp & 0x0F : extra == 1 ? cp & 0x1F : cp;
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
        if (cp >= 0x80) pl::user::InjectChar(static_cast<wchar_t>(cp));
      }
      break;
    }
    default:
      break;
  }
}

SDL_SystemCursor SystemCursorOf(UINT_PTR id) {
  switch (id) {
    case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
    case 32514: return SDL_SYSTEM_CURSOR_WAIT;
    case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
    case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
    case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
    case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
    case 32648: return SDL_SYSTEM_CURSOR_NO;
    case 32649: return SDL_SYSTEM_CURSOR_HAND;
    case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
    default: return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// The native window follows the platform's cursor and capture.
void FollowState() {
  Display& d = *g_display;
  pl::user::State& s = pl::user::S();
  if (s.cursorHandle != d.shownCursor) {
    d.shownCursor = s.cursorHandle;
    const pl::automation::CursorInfo c = pl::automation::CurrentCursor();
    if (c.isNull) {
      SDL_ShowCursor(SDL_DISABLE);
    } else {
      const SDL_SystemCursor which = c.instance ? SDL_SYSTEM_CURSOR_ARROW : SystemCursorOf(c.id);
      SDL_Cursor*& cur = d.cursors[static_cast<int>(which)];
      if (!cur) cur = SDL_CreateSystemCursor(which);
      if (cur) SDL_SetCursor(cur);
      SDL_ShowCursor(SDL_ENABLE);
    }
  }
  const bool capture = GetCapture() != nullptr;
  if (capture != d.captured) {
    d.captured = capture;
    SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
  }
}

void Drain() {
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) Handle(ev);
  FollowState();
  g_display->lastPump = MonoNs();
}

void Wait(int64_t timeoutMs) {
  PresentNow();
  FollowState();
  SDL_Event ev;
  const int ms = timeoutMs < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeoutMs, 1 << 30));
  if (ms < 0 ? SDL_WaitEvent(&ev) : SDL_WaitEventTimeout(&ev, ms)) Handle(ev);
  Drain();
}

void Pump() {
  // The queue is looked at very often while the loop is busy: the display at most every 2 ms.
  if (MonoNs() - g_display->lastPump < 2000000ull) return;
  Drain();
}

void Wake() {
  SDL_Event ev{};
  ev.type = g_display->wakeEvent;
  SDL_PushEvent(&ev);
}

// ---- Clipboard -------------------------------------------------------------------------------------

std::string Utf8(const std::wstring& text) {
  std::string out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Wide(const char* s) {
  std::wstring out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, static_cast<int>(std::strlen(s)), nullptr, 0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, s, static_cast<int>(std::strlen(s)), out.data(), n);
  return out;
}

bool OnUiThread() { return g_display && GetCurrentThreadId() == g_display->live.thread; }

void Offer(const std::wstring& text) {
  if (!OnUiThread()) return;
  // The desktop's clipboard takes text lines as the desktop writes them.
  std::wstring lf;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')) lf += text[i];
  if (SDL_SetClipboardText(Utf8(lf).c_str()) == 0) {
    g_display->offered = lf;
    g_display->offeredAny = true;
  }
}

bool Take(std::wstring* text) {
  if (!OnUiThread() || !SDL_HasClipboardText()) return false;
  char* s = SDL_GetClipboardText();
  if (!s) return false;
  std::wstring w = Wide(s);
  SDL_free(s);
  if (g_display->offeredAny && w == g_display->offered) return false;
  g_display->offered = w;
  g_display->offeredAny = true;
  // Lines end with CR LF on the platform's clipboard.
  std::wstring crlf;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == L'\n' && (i == 0 || w[i - 1] != L'\r')) crlf += L'\r';
    crlf += w[i];
  }
  *text = crlf;
  return true;
}

// ---- A lost display ---------------------------------------------------------------------------------

XIOErrorHandler g_previousIoHandler = nullptr;

int LostConnection(_XDisplay*) {
  // Xlib ends the process after this handler whatever it does; the end is told and clean.
  static const char kText[] = "quellmar: the connection to the display was lost; the program ends\n";
  ssize_t ignored = write(STDERR_FILENO, kText, sizeof kText - 1);
  (void)ignored;
  _exit(1);
}

// The X desktop's scale as DPI: the Xft.dpi resource the desktop sets for its scale, else the
// screen's size in pixels over its size in millimetres; 0 when neither is known.
double X11Dpi(const char* name) {
  _XDisplay* dpy = XOpenDisplay(name);
  if (!dpy) return 0;
  double dpi = 0;
  if (const char* res = XResourceManagerString(dpy)) {
    const char* at = std::strstr(res, "Xft.dpi:");
    if (at && (at == res || at[-1] == '\n')) dpi = std::atof(at + 8);
  }
  if (!(dpi > 0)) {
    const int screen = XDefaultScreen(dpy);
    const int mm = XDisplayWidthMM(dpy, screen);
    if (mm > 0) dpi = XDisplayWidth(dpy, screen) * 25.4 / mm;
  }
  XCloseDisplay(dpy);
  return dpi;
}

}  // namespace

int DpiOfScale(double scale) {
  if (!(scale > 0)) return 96;
  const int choices[3] = {96, 144, 192};
  int best = 96;
  double gap = 1e9;
  for (int c : choices) {
    const double g = std::abs(scale * 96.0 - c);
    if (g < gap) {
      gap = g;
      best = c;
    }
  }
  return best;
}

bool Open(const Options& options, std::string* error) {
  if (g_display) return true;
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!wl || !*wl)) {
    if (error) *error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  // The desktop the environment names: X11 when DISPLAY is set, else Wayland (a driver the
  // user chose stays).
  const char* chosenDriver = std::getenv("SDL_VIDEODRIVER");
  if (!(chosenDriver && *chosenDriver)) SDL_SetHint(SDL_HINT_VIDEODRIVER, x && *x ? "x11" : "wayland");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own framebuffer (X11: shared-memory images of the damaged rectangles), not a
  // texture of a renderer that copies the whole window on every present.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("cannot open the display: ") + SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing (offscreen, dummy): only a
  // desktop's will do, unless the user chose a driver.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (!driver || (!(chosen && *chosen) && std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0)) {
    if (error) *error = std::string("cannot open the display ") + (x && *x ? x : wl ? wl : "") + " (no X11 or Wayland connection)";
    SDL_Quit();
    return false;
  }
  int dpi = options.dpi;
  if (dpi == 0) {
    // SDL 2 has no content scale under X11: there the desktop's own setting (Xft.dpi, else
    // the screen's pixels per inch); elsewhere, or without one, SDL's DPI of the display.
    double found = std::strcmp(driver, "x11") == 0 ? X11Dpi(x) : 0;
    float ddpi = 0;
    if (!(found > 0) && SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0) found = ddpi;
    dpi = DpiOfScale(found / 96.0);
  }
  const std::string title = Utf8(options.title);
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, options.width,
                                   options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (!w) {
    if (error) *error = std::string("cannot open a window on the display: ") + SDL_GetError();
    SDL_Quit();
    return false;
  }
  SDL_SetWindowMinimumSize(w, 320, 240);
  if (std::strcmp(driver, "x11") == 0) g_previousIoHandler = XSetIOErrorHandler(LostConnection);
  auto* d = new Display;
  g_display = d;
  d->window = w;
  d->wakeEvent = SDL_RegisterEvents(1);
  int ww = options.width, wh = options.height;
  SDL_GetWindowSize(w, &ww, &wh);
  d->width = ww;
  d->height = wh;
  d->desktop.assign(static_cast<size_t>(ww) * static_cast<size_t>(wh) * 3, 0);
  pl::SetVirtualClock(false);
  pl::SetDisplaySize(ww, wh);
  pl::SetDisplayDpi(dpi, dpi);
  // The native window is the whole screen: no task bar takes part of it.
  pl::automation::SetTaskBarHeight(0);
  pl::user::S().trackDamage = true;
  AddDamage(RECT{0, 0, ww, wh});
  d->live = pl::user::LiveDisplay{&Wait, &Pump, &Wake, GetCurrentThreadId()};
  pl::user::SetLiveDisplay(&d->live);
  d->bridge = pl::clipboard::Bridge{&Offer, &Take};
  pl::clipboard::SetBridge(&d->bridge);
  SDL_StartTextInput();
  return true;
}

void Close() {
  if (!g_display) return;
  PresentNow();
  pl::clipboard::SetBridge(nullptr);
  pl::user::SetLiveDisplay(nullptr);
  pl::user::S().trackDamage = false;
  pl::user::S().damage.clear();
  SDL_StopTextInput();
  for (auto& [k, c] : g_display->cursors) SDL_FreeCursor(c);
  if (g_previousIoHandler) XSetIOErrorHandler(g_previousIoHandler);
  g_previousIoHandler = nullptr;
  SDL_DestroyWindow(g_display->window);
  // SDL's video stays initialised, its libraries loaded, until the process ends: what they keep
  // is theirs, and unloading them would hide where it came from.
  delete g_display;
  g_display = nullptr;
}

bool IsOpen() { return g_display != nullptr; }

void SetMainWindow(HWND window) {
  if (g_display) g_display->mainWindow = window;
}

void Present() {
  if (g_display) PresentNow();
}

int RunMessageLoop() {
  pl::user::RunLiveLoop([](void*) { return false; }, nullptr);
  // The loop put the quit back for an outer loop: this is the outermost.
  MSG m{};
  return PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) ? static_cast<int>(m.wParam) : 0;
}

Stats GetStats() { return g_display ? g_display->stats : Stats{}; }

}  // namespace pl::display
