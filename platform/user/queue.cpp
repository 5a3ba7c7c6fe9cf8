// Message queues, timers, injected input and the automation message loop.
//
// Retrieval order, as the system's: posted messages, the quit request, input, then WM_PAINT for
// a window that needs painting, then WM_TIMER for a due timer. Paint and timer messages are made
// when asked for and never sit in the queue, so a timer fires only when nothing else is waiting.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "pl/kernel.h"
#include "pl/regional.h"
#include "user_internal.h"

namespace pl::user {

// RunUntilIdle and RunLiveLoop offer each message to this filter ahead of the pre-dispatch hook. A
// true result means the message is used up: it is neither translated nor dispatched.
ModalFilter g_modalFilter = nullptr;

namespace {
thread_local int t_sendDepth = 0;
// Shared by all threads, so the loops load it once into a local and both test and call that copy;
// a swap in between can't make them call null.
std::atomic<pl::automation::PreDispatchHook> t_hook{nullptr};
// Set when RunUntilIdle removes a WM_QUIT and cleared by TakeQuit, which hands the code on to
// whoever ran the loop.
thread_local bool t_quitTaken = false;
thread_local int t_quitCode = 0;
// While set, RunUntilIdle asks Peek to stop after the input and AdvanceClock runs no timers.
// PeekMessageW ignores it and still returns paints and timers.
thread_local bool t_paintsHeld = false;

WPARAM MkFlags(const BYTE* keys) {
  WPARAM mk = 0;
  if (keys[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
  if (keys[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
  if (keys[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
  if (keys[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
  if (keys[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
  return mk;
}

int ButtonVk(int button) { return button == 0 ? VK_LBUTTON : button == 1 ? VK_RBUTTON : VK_MBUTTON; }

// Bit 0x80 is "down" and bit 0x01 is the toggle, which flips only when a key goes from up to down,
// so auto-repeat leaves it alone. From 0x00: press gives 0x81, a repeat 0x81, release 0x01, the
// next press 0x80.
void SetKey(BYTE* keys, int vk, bool down) {
  auto one = [&](int k) {
    if (down && !(keys[k] & 0x80)) keys[k] ^= 0x01;
    keys[k] = static_cast<BYTE>(down ? (keys[k] | 0x80) : (keys[k] & ~0x80));
  };
  one(vk);
  // Keeps sided and generic codes in step: a left or right key also sets the generic one, and a
  // generic key counts as the left one.
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: one(VK_SHIFT); break;
    case VK_LCONTROL: case VK_RCONTROL: one(VK_CONTROL); break;
    case VK_LMENU: case VK_RMENU: one(VK_MENU); break;
    case VK_SHIFT: one(VK_LSHIFT); break;
    case VK_CONTROL: one(VK_LCONTROL); break;
    case VK_MENU: one(VK_LMENU); break;
    default: break;
  }
}

// Key messages carry the generic code in wParam; the side shows only in the scan code and extended
// bit that KeyLParam makes from the sided code.
int GenericVk(int vk) {
  switch (vk) {
    case VK_LSHIFT: case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL: case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU: case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

// Scan codes of a US keyboard, used when the event brings none of its own. A key without an entry
// gives 0.
UINT ScanCode(int vk) {
  if (vk >= 'A' && vk <= 'Z') {
    static const UINT letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return letters[vk - 'A'];
  }
  // The digit row starts at 1, so '1' is 0x02 and '9' is 0x0A; '0' follows as 0x0B and needs its
  // own case.
  if (vk >= '1' && vk <= '9') return static_cast<UINT>(0x02 + (vk - '1'));
  switch (vk) {
    case '0': return 0x0B;
    case VK_ESCAPE: return 0x01;
    case VK_BACK: return 0x0E;
    case VK_TAB: return 0x0F;
    case VK_RETURN: return 0x1C;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: return 0x1D;
    case VK_SHIFT: case VK_LSHIFT: return 0x2A;
    case VK_RSHIFT: return 0x36;
    case VK_MENU: case VK_LMENU: case VK_RMENU: return 0x38;
    case VK_SPACE: return 0x39;
    case VK_HOME: return 0x47;
    case VK_UP: return 0x48;
    case VK_PRIOR: return 0x49;
    case VK_LEFT: return 0x4B;
    case VK_RIGHT: return 0x4D;
    case VK_END: return 0x4F;
    case VK_DOWN: return 0x50;
    case VK_NEXT: return 0x51;
    case VK_INSERT: return 0x52;
    case VK_DELETE: return 0x53;
    // F1 to F10 are consecutive, from 0x3B to 0x44.
    default: return (vk >= VK_F1 && vk <= VK_F10) ? static_cast<UINT>(0x3B + (vk - VK_F1)) : 0;
  }
}

// These keys share a scan code with another key, as right Ctrl does with left Ctrl, and the
// extended bit in lParam tells the two apart.
bool Extended(int vk) {
  switch (vk) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME: case VK_LEFT: case VK_UP: case VK_RIGHT:
    case VK_DOWN: case VK_INSERT: case VK_DELETE: case VK_RCONTROL: case VK_RMENU: case VK_DIVIDE:
      return true;
    default:
      return false;
  }
}

// The character a key gives on the US layout with the given key state; 0 for none.
wchar_t CharOf(int vk, const BYTE* keys) {
  bool shift = keys[VK_SHIFT] & 0x80;
  bool ctrl = keys[VK_CONTROL] & 0x80;
  bool caps = keys[VK_CAPITAL] & 0x01;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl with a letter gives a control character whatever Shift and Caps Lock say: Ctrl+C is 'C'
    // - 'A' + 1 = 3.
    if (ctrl) return static_cast<wchar_t>(vk - 'A' + 1);
    // Shift and Caps Lock cancel each other out, so both together give a lower-case letter.
    bool upper = shift != caps;
    return static_cast<wchar_t>(upper ? vk : vk + 32);
  }
  // With Ctrl held, keys other than letters type nothing, Enter and Space included.
  if (ctrl) return 0;
  if (vk >= '0' && vk <= '9') {
    // Indexed by the digit itself, which is why the string starts with the ')' of Shift+0; Shift+2
    // gives '@'.
    static const wchar_t shifted[] = L")!@#$%^&*(";
    return shift ? shifted[vk - '0'] : static_cast<wchar_t>(vk);
  }
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return static_cast<wchar_t>(L'0' + (vk - VK_NUMPAD0));
  switch (vk) {
    case VK_SPACE: return L' ';
    case VK_RETURN: return L'\r';
    case VK_BACK: return L'\b';
    case VK_TAB: return L'\t';
    case VK_ESCAPE: return 0x1B;
    case VK_OEM_1: return shift ? L':' : L';';
    case VK_OEM_PLUS: return shift ? L'+' : L'=';
    case VK_OEM_COMMA: return shift ? L'<' : L',';
    case VK_OEM_MINUS: return shift ? L'_' : L'-';
    case VK_OEM_PERIOD: return shift ? L'>' : L'.';
    case VK_OEM_2: return shift ? L'?' : L'/';
    case VK_OEM_3: return shift ? L'~' : L'`';
    case VK_OEM_4: return shift ? L'{' : L'[';
    case VK_OEM_5: return shift ? L'|' : L'\\';
    case VK_OEM_6: return shift ? L'}' : L']';
    case VK_OEM_7: return shift ? L'"' : L'\'';
    case VK_MULTIPLY: return L'*';
    case VK_ADD: return L'+';
    case VK_SUBTRACT: return L'-';
    case VK_DECIMAL: return L'.';
    case VK_DIVIDE: return L'/';
    default: return 0;
  }
}

// The key (and whether Shift is needed) that types a character on the US layout.
bool KeyFor(wchar_t ch, int* vk, bool* shift) {
  *shift = false;
  // Letters are settled without the search: virtual key codes equal the upper-case letters, so 'a'
  // (0x61) is key 0x41.
  if (ch >= L'a' && ch <= L'z') { *vk = ch - 32; return true; }
  if (ch >= L'A' && ch <= L'Z') { *vk = ch; *shift = true; return true; }
  BYTE none[256]{}, sh[256]{};
  sh[VK_SHIFT] = 0x80;
  // Inverts CharOf by trying each key, plain before shifted, so the lowest matching code wins. '@'
  // is found at key '2' with the shifted table.
  for (int k = 1; k < 256; ++k) {
    // Without this skip '+' would be found as the keypad's VK_ADD, which has a lower code than
    // VK_OEM_PLUS.
    if (k >= VK_NUMPAD0 && k <= VK_DIVIDE) continue;
    // These characters are reported as having no key, so TypeText sends them as plain WM_CHAR
    // input rather than as key presses.
    if (k == VK_ESCAPE || k == VK_BACK || k == VK_TAB) continue;
    if (CharOf(k, none) == ch) { *vk = k; return true; }
    if (CharOf(k, sh) == ch) { *vk = k; *shift = true; return true; }
  }
  return false;
}

// Stamps the time of injection, which becomes the message time, and a unique number by which
// TakeInput finds the event again after conversion.
void PushInput(RawInput ev) {
  ev.time = static_cast<DWORD>(Now());
  ev.seq = ++S().inputSeq;
  S().input.push_back(ev);
}

// Builds the lParam of a key message: repeat count 1, scan code in bits 16 to 23, extended in bit
// 24, Alt in 29, previously down in 30, release in 31. Releasing A (scan 0x1E) gives 0xC01E0001.
LPARAM KeyLParam(const RawInput& ev, bool up) {
  UINT scan = ev.scanGiven ? ev.scan : ScanCode(ev.vk);
  LPARAM l = 1 | (static_cast<LPARAM>(scan & 0xFF) << 16);
  if (ev.scanGiven ? ev.extended : Extended(ev.vk)) l |= (1 << 24);
  if (ev.alt) l |= (1 << 29);
  if (ev.wasDown || up) l |= (1 << 30);
  // The shift is done on an unsigned 1, so bit 31 isn't spread over the upper half where LPARAM
  // has 64 bits.
  if (up) l |= static_cast<LPARAM>(1u << 31);
  return static_cast<LPARAM>(static_cast<uint32_t>(l));
}

// Turns a raw input event into a window message, as it is taken from the queue: hit testing,
// WM_SETCURSOR, mouse activation, double clicks and mouse-leave tracking. False when the event
// gives no message.
bool Convert(RawInput& ev) {
  State& s = S();
  // TakeInput stores this flag back into the queue, so an event peeked several times is converted
  // once; otherwise each peek would repeat WM_SETCURSOR and WM_MOUSEACTIVATE and could turn one
  // press into a double click.
  ev.converted = true;
  MSG& m = ev.msg;
  m.time = ev.time;
  m.pt = ev.pt;
  if (ev.kind == RawKind::KeyDown || ev.kind == RawKind::KeyUp || ev.kind == RawKind::Char) {
    // The target is chosen when the event is taken, not when the key was pressed, so keys typed
    // ahead follow a focus change made by earlier messages.
    HWND target = s.focus ? s.focus : s.active;
    if (!target) return false;
    // With no focus window the active window gets the key in its WM_SYSKEY form, as it also does
    // for Alt combinations and F10.
    bool sys = !s.focus || ev.alt || ev.vk == VK_F10;
    if (ev.kind == RawKind::Char) {
      m = MSG{target, WM_CHAR, static_cast<WPARAM>(ev.ch), 1, ev.time, ev.pt};
      return true;
    }
    bool up = ev.kind == RawKind::KeyUp;
    UINT msg = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
    m = MSG{target, msg, static_cast<WPARAM>(GenericVk(ev.vk)), KeyLParam(ev, up), ev.time, ev.pt};
    return true;
  }
  // The wheel goes to the focus window, not the one under the pointer, and carries screen
  // coordinates with the delta in the high word of wParam.
  if (ev.kind == RawKind::Wheel) {
    HWND target = s.focus ? s.focus : s.active;
    if (!target) return false;
    m = MSG{target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(ev.mk), static_cast<WORD>(static_cast<short>(ev.wheel))),
            MAKELPARAM(static_cast<WORD>(ev.pt.x), static_cast<WORD>(ev.pt.y)), ev.time, ev.pt};
    return true;
  }
  static const UINT downMsgs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static const UINT upMsgs[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static const UINT dblMsgs[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
  // The client-area form of the message. It also serves as the button's identity for double clicks
  // and as the trigger reported in WM_SETCURSOR and WM_MOUSEACTIVATE.
  UINT clientMsg = ev.kind == RawKind::Move ? WM_MOUSEMOVE
                   : ev.kind == RawKind::Down ? downMsgs[ev.button]
                                              : upMsgs[ev.button];
  HWND target;
  // Stays HTCLIENT under capture: the capturing window gets client messages wherever the pointer
  // is, with no hit test and no WM_SETCURSOR.
  LRESULT hit = HTCLIENT;
  if (s.capture && Get(s.capture, false)) {
    target = s.capture;
  } else {
    target = HitTestScreen(ev.pt, &hit, true);
    if (!target) {
      // The pointer has left all windows. Clearing the tracked window after posting gives one
      // leave message per tracking request.
      if (s.tracked && ev.kind == RawKind::Move) {
        PostMessageW(s.tracked, (s.trackFlags & TME_NONCLIENT) ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
        s.tracked = nullptr;
      }
      if (ev.kind == RawKind::Move) s.hover.hwnd = nullptr;
      return false;
    }
    // Windows under a disabled root get no mouse input. The target is still told through
    // WM_SETCURSOR with HTERROR, then the event is dropped.
    Window* root = RootOf(Raw(target));
    if (root && (root->style & WS_DISABLED)) {
      Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
           MAKELPARAM(static_cast<WORD>(HTERROR), static_cast<WORD>(clientMsg)));
      return false;
    }
    Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
         MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(clientMsg)));
    // The WM_SETCURSOR handler may have destroyed the window.
    if (!Get(target, false)) return false;
  }
  bool client = hit == HTCLIENT;
  if (s.tracked && ev.kind == RawKind::Move) {
    bool ncTrack = s.trackFlags & TME_NONCLIENT;
    // Tracking covers either the client or the nonclient area, so crossing between them counts as
    // leaving too. Tracking the client area (ncTrack false) with the pointer on the caption
    // (client false) makes the two equal and posts WM_MOUSELEAVE.
    if (s.tracked != target || client == ncTrack) {
      PostMessageW(s.tracked, ncTrack ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
      s.tracked = nullptr;
    }
  }
  if (s.hover.hwnd && ev.kind == RawKind::Move) {
    // Leaving the hovered area ends the hover; moving out of the hover rectangle restarts it.
    if (s.hover.hwnd != target || client == s.hover.nc)
      s.hover.hwnd = nullptr;
    else if (!PtInRect(&s.hover.rect, ev.pt))
      RestartHover(ev.pt);
  }
  // Nonclient mouse messages run in the same order as the client ones, at a fixed distance:
  // WM_LBUTTONDOWN 0x201 - 0x200 + 0xA0 = 0xA1, WM_NCLBUTTONDOWN.
  UINT msg = client ? clientMsg : clientMsg - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
  if (ev.kind == RawKind::Down) {
    // A press in any window but the active one (so in every child window) asks it first; the
    // window's root is activated when it is not active yet.
    Window* root = RootOf(Raw(target));
    if (root && target != s.active && !(root->exStyle & WS_EX_NOACTIVATE)) {
      // Both values are taken before the send, because the handler may destroy the root or change
      // the active window.
      const HWND rootHwnd = root->hwnd;
      const bool inactive = rootHwnd != s.active;
      LRESULT ma = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(rootHwnd),
                        MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(clientMsg)));
      // An answer of 0 counts as MA_ACTIVATE. The root must still exist after the handler has run.
      if (inactive && (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) && Get(rootHwnd, false))
        Activate(rootHwnd, WA_CLICKACTIVE);
      // An "eat" answer drops the press after any activation. TakeInput still records the button
      // as down when it removes the event.
      if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
      if (!Get(target, false)) return false;
    }
    Window* tw = Raw(target);
    int half = Metric(SM_CXDOUBLECLK) / 2, halfY = Metric(SM_CYDOUBLECLK) / 2;
    // A double click needs a class with CS_DBLCLKS and the same window, button and time span as
    // the last press, with the pointer no further than half the system's double-click size away on
    // each axis.
    if (tw && (tw->cls->style & CS_DBLCLKS) && s.lastDownHwnd == target && s.lastDownMsg == clientMsg &&
        ev.time - s.lastDownTime <= GetDoubleClickTime() && std::abs(ev.pt.x - s.lastDownPt.x) <= half &&
        std::abs(ev.pt.y - s.lastDownPt.y) <= halfY) {
      msg = client ? dblMsgs[ev.button] : dblMsgs[ev.button] - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
      // Forgetting the press makes a quick third one an ordinary press again, not a second double
      // click.
      s.lastDownHwnd = nullptr;
    } else {
      s.lastDownHwnd = target;
      s.lastDownMsg = clientMsg;
      s.lastDownTime = ev.time;
      s.lastDownPt = ev.pt;
    }
  }
  LPARAM lp;
  WPARAM wp;
  if (client) {
    // Client messages carry client coordinates and the MK_ flags; nonclient ones carry screen
    // coordinates and the hit code.
    POINT c = ev.pt;
    ScreenToClient(target, &c);
    lp = MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y));
    wp = ev.mk;
  } else {
    lp = MAKELPARAM(static_cast<WORD>(ev.pt.x), static_cast<WORD>(ev.pt.y));
    wp = static_cast<WPARAM>(hit);
  }
  m = MSG{target, msg, wp, lp, ev.time, ev.pt};
  return true;
}

// Moves the synchronous key table on as input leaves the queue, so GetKeyState matches the message
// being handled. The asynchronous table has already changed at injection and may be far ahead.
void OnInputRemoved(const RawInput& ev) {
  State& s = S();
  switch (ev.kind) {
    case RawKind::Down: SetKey(s.syncKeys, ButtonVk(ev.button), true); break;
    case RawKind::Up: SetKey(s.syncKeys, ButtonVk(ev.button), false); break;
    case RawKind::KeyDown: SetKey(s.syncKeys, ev.vk, true); break;
    case RawKind::KeyUp: SetKey(s.syncKeys, ev.vk, false); break;
    default: break;
  }
}

}  // namespace

// A filter of -1 accepts only messages without a window, a window filter also accepts its
// descendants, and null accepts everything. A range of 0 to 0 means no limit on the message
// number.
bool Matches(const MSG& m, HWND filter, UINT fmin, UINT fmax) {
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (filter) {
    if (m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  }
  if (fmin == 0 && fmax == 0) return true;
  return m.message >= fmin && m.message <= fmax;
}

// The lock covers only the lookup. The quit and last-message fields are then used without it,
// which relies on a thread touching those of its own queue alone.
Queue& CurrentQueue() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.queueLock);
  return s.queues[ThreadId()];
}

// The lock is released before the wake, so the woken thread doesn't run straight into it.
void PostTo(DWORD thread, const MSG& m) {
  State& s = S();
  {
    std::lock_guard<std::mutex> lock(s.queueLock);
    s.queues[thread].posted.push_back(m);
  }
  // A real screen's loop may be blocked waiting for the display: a message from another thread
  // ends the wait.
  if (const LiveDisplay* live = Live(); live && thread == live->thread && ThreadId() != live->thread) live->wake();
}

namespace {
// Holds the caller's pointer, not a copy, so the object must stay alive until another one or null
// is set.
std::atomic<const LiveDisplay*> g_live{nullptr};
}

void SetLiveDisplay(const LiveDisplay* live) { g_live.store(live); }
const LiveDisplay* Live() { return g_live.load(); }

// Walks the input in order and returns the first event meant for this thread that passes the
// filter, converting events on the way. Events for other threads or outside the filter stay where
// they are.
bool TakeInput(DWORD thread, HWND filter, UINT fmin, UINT fmax, bool remove, MSG* out) {
  State& s = S();
  for (size_t i = 0; i < s.input.size(); ++i) {
    // Set while an outer call is inside Convert for this event. A handler that reads the queue
    // from there must pass over it or it would convert the event again.
    if (s.input[i].converting) continue;
    if (!s.input[i].converted) {
      // Conversion sends messages, and their handlers may read the queue again.
      s.input[i].converting = true;
      // Convert works on a copy because handlers may add or remove input, which would invalidate a
      // reference into the container. The sequence number then finds the original again.
      RawInput copy = s.input[i];
      bool ok = Convert(copy);
      auto it = std::find_if(s.input.begin(), s.input.end(), [&](const RawInput& e) { return e.seq == copy.seq; });
      // A nested read removed the event, so this call reports no input and leaves the rest for the
      // next one.
      if (it == s.input.end()) return false;
      copy.converting = false;
      if (!ok) copy.dropped = true;
      *it = copy;
      // The event may have moved, since earlier ones can have been erased during conversion.
      i = static_cast<size_t>(it - s.input.begin());
    }
    // A dropped event still updates the key table, or a press that gave no message would leave the
    // button shown as up.
    if (s.input[i].dropped) {
      OnInputRemoved(s.input[i]);
      s.input.erase(s.input.begin() + static_cast<ptrdiff_t>(i));
      // Steps back so that the element which moved into this place isn't skipped. At index 0 the
      // unsigned value wraps round and the loop's increment brings it back to 0.
      --i;
      continue;
    }
    const MSG& m = s.input[i].msg;
    Window* w = Raw(m.hwnd);
    if (!w || w->thread != thread) continue;
    if (!Matches(m, filter, fmin, fmax)) continue;
    if (CallKeyboardHooks(m, remove)) {
      // A keyboard hook swallowed it.
      OnInputRemoved(s.input[i]);
      s.input.erase(s.input.begin() + static_cast<ptrdiff_t>(i));
      --i;
      continue;
    }
    *out = m;
    // A peek without removal leaves the key table alone and the event converted, so the next call
    // returns the same message.
    if (remove) {
      OnInputRemoved(s.input[i]);
      s.input.erase(s.input.begin() + static_cast<ptrdiff_t>(i));
    }
    return true;
  }
  return false;
}

// Counts real timers only; a pending hover, which NextTimerDue includes, is not seen here.
bool HasTimers(DWORD thread) {
  for (const Timer& t : S().timers)
    if (t.thread == thread) return true;
  return false;
}

void RestartHover(POINT pt) {
  State& s = S();
  // The extra 1 makes the rectangle symmetric about the pointer, since PtInRect leaves out the
  // right and bottom edges.
  s.hover.rect = RECT{pt.x - kHoverSize / 2, pt.y - kHoverSize / 2, pt.x + kHoverSize / 2 + 1, pt.y + kHoverSize / 2 + 1};
  s.hover.due = Now() + s.hover.time;
}

// Posts the hover message once its time has come. Peek calls this before looking at the posted
// messages, so the same call can return it.
void PostDueHover(DWORD thread) {
  State& s = S();
  if (!s.hover.hwnd || s.hover.thread != thread || Now() < s.hover.due) return;
  HWND hwnd = s.hover.hwnd;
  // Cleared first, so one request gives at most one hover message, and none if the window has
  // gone.
  s.hover.hwnd = nullptr;
  if (!Get(hwnd, false)) return;
  POINT pt = s.cursor;
  if (s.hover.nc) {
    LRESULT hit = HTNOWHERE;
    HitTestScreen(pt, &hit, false);
    PostMessageW(hwnd, WM_NCMOUSEHOVER, static_cast<WPARAM>(hit), MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
  } else {
    ScreenToClient(hwnd, &pt);
    PostMessageW(hwnd, WM_MOUSEHOVER, MkFlags(s.asyncKeys), MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
  }
}

// Gives the earliest due time for the thread, which may already be past. With nothing pending it
// returns UINT64_MAX and sets *any to false.
uint64_t NextTimerDue(DWORD thread, bool* any) {
  uint64_t best = UINT64_MAX;
  *any = false;
  // A pending hover is due like a timer.
  if (S().hover.hwnd && S().hover.thread == thread) {
    best = S().hover.due;
    *any = true;
  }
  for (const Timer& t : S().timers)
    if (t.thread == thread && t.due < best) {
      best = t.due;
      *any = true;
    }
  return best;
}

// The window must not be null: thread timers carry a null window, and those of every thread would
// be removed.
void KillWindowTimers(HWND hwnd) {
  auto& v = S().timers;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Timer& t) { return t.hwnd == hwnd; }), v.end());
}

// Picks the timer that has been due longest; of two due at the same time, the one set first wins.
bool TakeTimer(DWORD thread, HWND filter, bool remove, MSG* out) {
  State& s = S();
  uint64_t now = Now();
  Timer* best = nullptr;
  for (Timer& t : s.timers) {
    if (t.thread != thread || t.due > now) continue;
    // Only the window is tested here, because Peek has already checked WM_TIMER against the
    // message range.
    MSG probe{t.hwnd, WM_TIMER, t.id, 0, 0, {}};
    if (!Matches(probe, filter, 0, 0)) continue;
    if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq)) best = &t;
  }
  if (!best) return false;
  *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), s.cursor};
  // The next tick counts from now, not from the missed due time, so late ticks merge into one.
  // With a period of 100, due at 1000 and taken at 1350, it gives one message and is next due at
  // 1450.
  if (remove) best->due = now + best->period;
  return true;
}

}  // namespace pl::user

using namespace pl::user;

// ---- Sending and posting ---------------------------------------------------------------------------

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  // The destructor lowers the depth again even if the window procedure throws.
  struct Depth {
    Depth() { ++t_sendDepth; }
    ~Depth() { --t_sendDepth; }
  } depth;
  return proc(hwnd, msg, wParam, lParam);
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // A copy of the list, since handlers may create or destroy top-level windows during the walk;
    // each one is checked again before its send.
    std::vector<HWND> tops = Raw(S().desktop)->children;
    for (HWND t : tops)
      if (Get(t, false)) Send(t, msg, wParam, lParam);
    return 0;
  }
  return Send(hwnd, msg, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  State& s = S();
  // A post without a window goes to the calling thread's own queue.
  if (!hwnd) return PostThreadMessageW(ThreadId(), msg, wParam, lParam);
  if (hwnd == HWND_BROADCAST) {
    std::vector<HWND> tops = Raw(s.desktop)->children;
    for (HWND t : tops)
      if (Window* w = Raw(t)) PostTo(w->thread, MSG{t, msg, wParam, lParam, static_cast<DWORD>(Now()), s.cursor});
    return TRUE;
  }
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  PostTo(w->thread, MSG{hwnd, msg, wParam, lParam, static_cast<DWORD>(Now()), s.cursor});
  return TRUE;
}

// The message has no window, so DispatchMessageW does nothing with it; the thread's loop, its
// filter or its hook has to act on it.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  PostTo(threadId, MSG{nullptr, msg, wParam, lParam, static_cast<DWORD>(Now()), S().cursor});
  return TRUE;
}

// Only sets a flag. Peek makes the WM_QUIT once no matching posted message is left, and a second
// call before then replaces the exit code.
void PostQuitMessage(int exitCode) {
  Queue& q = CurrentQueue();
  q.quit = true;
  q.quitCode = exitCode;
}

namespace pl::user {
namespace {
// PeekMessage; without `idleKinds` it stops after the input, before paints and timers.
BOOL Peek(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags, bool idleKinds) {
  State& s = S();
  if (!msg) return FALSE;
  DWORD tid = ThreadId();
  bool remove = removeFlags & PM_REMOVE;
  if (const LiveDisplay* live = Live(); live && live->thread == tid) live->pump();
  // This must come before queueLock is taken: it posts through PostTo, which locks the same mutex,
  // and a std::mutex can't be locked twice by one thread.
  PostDueHover(tid);
  Queue* q;
  {
    std::lock_guard<std::mutex> lock(s.queueLock);
    q = &s.queues[tid];
    // The first match in posting order is taken and those passed over keep their places. The
    // message is noted as the last one, for GetMessagePos and GetMessageTime, even when it isn't
    // removed.
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (!Matches(*it, hwnd, filterMin, filterMax)) continue;
      *msg = *it;
      if (remove) q->posted.erase(it);
      q->last = *msg;
      return TRUE;
    }
  }
  bool any = filterMin == 0 && filterMax == 0;
  auto inRange = [&](UINT m) { return any || (m >= filterMin && m <= filterMax); };
  // The quit request ignores the message range, but a filter on a particular window holds it back.
  // A peek without removal leaves it pending.
  if (q->quit && (!hwnd || hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)))) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, static_cast<DWORD>(Now()), s.cursor};
    if (remove) q->quit = false;
    q->last = *msg;
    return TRUE;
  }
  if (TakeInput(tid, hwnd, filterMin, filterMax, remove, msg)) {
    q->last = *msg;
    return TRUE;
  }
  if (!idleKinds) return FALSE;
  if (inRange(WM_PAINT)) {
    // PM_REMOVE has no effect on a paint: nothing is cleared here, so the message comes back for
    // as long as FindPaintWindow names the window.
    if (HWND p = FindPaintWindow(tid, hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1)) ? nullptr : hwnd)) {
      if (hwnd != reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
        *msg = MSG{p, WM_PAINT, 0, 0, static_cast<DWORD>(Now()), s.cursor};
        q->last = *msg;
        return TRUE;
      }
    }
  }
  if (inRange(WM_TIMER) && TakeTimer(tid, hwnd, remove, msg)) {
    q->last = *msg;
    return TRUE;
  }
  return FALSE;
}
}  // namespace

// Applies to the calling thread. The returned value lets nested holders put back what they found
// instead of just releasing.
bool HoldPaints(bool held) {
  const bool previous = t_paintsHeld;
  t_paintsHeld = held;
  return previous;
}
}  // namespace pl::user

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return Peek(msg, hwnd, filterMin, filterMax, removeFlags, true);
}

namespace {
// What a wait for a message does with nobody at the keyboard: time passes up to the next timer;
// with no timer at all nothing could ever arrive, which is a failure.
bool WaitForSomething() {
  bool any;
  uint64_t due = NextTimerDue(ThreadId(), &any);
  if (const LiveDisplay* live = Live(); live && live->thread == ThreadId()) {
    // On a real screen the wait blocks until input, a posting or the next timer.
    const uint64_t now = Now();
    // The wait is unbounded (-1) with no timer, zero when one is already due, and otherwise the
    // time left: due at 1500 and now 1200 gives 300.
    live->wait(!any ? -1 : due > now ? static_cast<int64_t>(due - now) : 0);
    return true;
  }
  if (!any) {
    FailText(L"the message loop waits for a message, but no message, input or timer is pending");
    return false;
  }
  uint64_t now = Now();
  // This path never sleeps: it can only move a virtual clock, so with a real one it fails rather
  // than spin.
  if (!pl::IsVirtualClock()) {
    FailText(L"the message loop waits for a timer while the clock is not virtual");
    return false;
  }
  // Jumps straight to the due time, so the caller's next peek finds the timer ready.
  if (due > now) pl::AdvanceClock(due - now);
  return true;
}
}  // namespace

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) return FALSE;
  for (;;) {
    if (PeekMessageW(msg, hwnd, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    if (!WaitForSomething()) {
      // Ends the caller's loop as a quit would: a -1 would keep most loops spinning.
      *msg = MSG{nullptr, WM_QUIT, 0, 0, static_cast<DWORD>(Now()), S().cursor};
      return FALSE;
    }
  }
}

// Looks without removing, so the message is still there for the caller. After a wait it returns
// TRUE without looking again.
BOOL WaitMessage() {
  MSG m;
  if (PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  return WaitForSomething() ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // The lParam is about to be called as a function, so it must belong to a timer that is still
  // set. A timer killed between retrieval and dispatch therefore doesn't fire.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool known = false;
    for (const Timer& t : S().timers)
      if (t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc) known = true;
    if (!known) return 0;
    proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(Now()));
    return 0;
  }
  if (!msg->hwnd) return 0;
  WindowPtr w = Get(msg->hwnd);
  if (!w) return 0;
  // A window procedure runs only on the thread that owns the window.
  if (w->thread != ThreadId()) {
    SetError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return CallWindowProcW(w->proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) {
    // A key release counts as translated although it gives no character.
    return (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP) ? TRUE : FALSE;
  }
  // Uses the synchronous table, so a Shift released later in input typed ahead doesn't change this
  // character.
  wchar_t ch = CharOf(static_cast<int>(msg->wParam), S().syncKeys);
  if (!ch) return TRUE;
  UINT m = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  // Posted messages are retrieved before input, so the character arrives ahead of the next key
  // event.
  PostMessageW(msg->hwnd, m, static_cast<WPARAM>(ch), msg->lParam);
  return TRUE;
}

DWORD GetMessagePos() {
  const MSG& m = CurrentQueue().last;
  return MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y));
}

LONG GetMessageTime() { return static_cast<LONG>(CurrentQueue().last.time); }

BOOL InSendMessage() { return FALSE; }

// ---- Timers --------------------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  State& s = S();
  DWORD tid = ThreadId();
  if (hwnd) {
    WindowPtr w = Get(hwnd);
    if (!w) return 0;
    if (w->thread != tid) {
      SetError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  elapse = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  uint64_t due = Now() + elapse;
  for (Timer& t : s.timers) {
    // Setting a timer that exists rearms it in place and moves it behind others due at the same
    // time. A thread timer can be rearmed only through a nonzero id.
    if (t.hwnd == hwnd && t.thread == tid && t.id == id && (hwnd || id != 0)) {
      t.period = elapse;
      t.due = due;
      t.proc = proc;
      t.seq = ++s.timerSeq;
      // Since 0 means failure, a window timer with id 0 reports 1. It is still stored as 0, and
      // KillTimer and WM_TIMER use that id.
      return hwnd ? (id ? id : 1) : id;
    }
  }
  if (!hwnd) {
    // A thread timer gets a new id of its own.
    id = 0x7FFF;
    // Searches downwards and starts the check again after each clash, as the next id may be taken
    // too: with 0x7FFF and 0x7FFE in use the result is 0x7FFD. Thread timers of all threads are
    // compared, and reaching 0 means failure.
    for (bool clash = true; clash;) {
      clash = false;
      for (const Timer& t : s.timers)
        if (!t.hwnd && t.id == id) {
          clash = true;
          --id;
          break;
        }
      if (id == 0) return 0;
    }
  }
  s.timers.push_back(Timer{hwnd, id, elapse, due, proc, tid, ++s.timerSeq});
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  State& s = S();
  DWORD tid = ThreadId();
  // Only the calling thread's own timers are found; another thread's timer with the same window
  // and id counts as unknown.
  for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
    if (it->hwnd == hwnd && it->id == id && it->thread == tid) {
      s.timers.erase(it);
      return TRUE;
    }
  SetError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// ---- Automation: loop, clock, input ------------------------------------------------------------------

namespace pl::automation {

// Returns the hook it replaces, so that a caller can restore it later.
PreDispatchHook SetPreDispatchHook(PreDispatchHook hook) {
  return t_hook.exchange(hook);
}

int RunUntilIdle(int maxMessages) {
  int count = 0;
  MSG m;
  // The hold is read again for each message, so a handler that changes it affects the very next
  // one.
  while (pl::user::Peek(&m, nullptr, 0, 0, PM_REMOVE, !t_paintsHeld)) {
    // The quit ends the run uncounted and is kept for TakeQuit, since removing it has cleared the
    // queue's request.
    if (m.message == WM_QUIT) {
      t_quitTaken = true;
      t_quitCode = static_cast<int>(m.wParam);
      break;
    }
    // Stops endless loops, such as a window that never finishes painting. The message over the
    // limit has been removed but is not dispatched, and the result is then maxMessages + 1.
    if (++count > maxMessages) {
      FailText(L"the message loop did not go idle after " + std::to_wstring(maxMessages) +
               L" messages (the last was message 0x" + [&] {
                 wchar_t b[16];
                 swprintf(b, 16, L"%04X", m.message);
                 return std::wstring(b);
               }() + L")");
      return count;
    }
    if (pl::user::g_modalFilter && pl::user::g_modalFilter(&m)) continue;
    if (PreDispatchHook hook = t_hook.load(); hook && hook(&m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return count;
}

bool TakeQuit(int* exitCode) {
  if (!t_quitTaken) return false;
  t_quitTaken = false;
  if (exitCode) *exitCode = t_quitCode;
  return true;
}

ULONGLONG Now() { return pl::ClockNowMs(); }

void AdvanceClock(ULONGLONG ms) {
  if (!pl::IsVirtualClock()) {
    FailText(L"AdvanceClock needs the virtual clock (pl::SetVirtualClock(true))");
    return;
  }
  // An absolute target, so time that handlers spend by waiting in a nested loop counts towards it.
  uint64_t target = pl::ClockNowMs() + ms;
  // Handles what is already waiting at the old time, before the clock moves.
  RunUntilIdle();
  for (;;) {
    bool any;
    uint64_t due = NextTimerDue(ThreadId(), &any);
    // While input typed ahead is being taken no timer message is made: the timers stay due
    // until it ends, and the clock only moves on.
    if (!any || due > target || t_paintsHeld) break;
    uint64_t now = pl::ClockNowMs();
    // Stops at each due time in turn, so handlers see the time at which their timer fires. From 0
    // with a period of 100, advancing by 250 stops at 100 and 200 and then ends at 250.
    if (due > now) pl::AdvanceClock(due - now);
    RunUntilIdle();
  }
  uint64_t now = pl::ClockNowMs();
  // Handlers may already have moved the clock to the target or beyond, and the subtraction is
  // unsigned.
  if (now < target) pl::AdvanceClock(target - now);
  RunUntilIdle();
}

int TimerCount() { return static_cast<int>(S().timers.size()); }

POINT ClientToScreenPoint(HWND hwnd, POINT client) {
  ::ClientToScreen(hwnd, &client);
  return client;
}

// Moves the cursor at once, but the message is only made when a loop reads the queue. The key
// flags are recorded now, so later presses don't alter them.
void MouseMove(POINT screen) {
  State& s = S();
  s.cursor = screen;
  RawInput ev{RawKind::Move};
  ev.pt = screen;
  ev.mk = MkFlags(s.asyncKeys);
  PushInput(ev);
}

void MouseDown(Button button, POINT screen) {
  State& s = S();
  s.cursor = screen;
  int b = static_cast<int>(button);
  // With swapped buttons left and right trade places (1 - 0 = 1); the middle button, 2, stays as
  // it is.
  if (GetSystemMetrics(SM_SWAPBUTTON) && b < 2) b = 1 - b;
  // Done before MkFlags so that the press message includes its own button.
  SetKey(s.asyncKeys, ButtonVk(b), true);
  RawInput ev{RawKind::Down};
  ev.button = b;
  ev.pt = screen;
  ev.mk = MkFlags(s.asyncKeys);
  PushInput(ev);
}

void MouseUp(Button button, POINT screen) {
  State& s = S();
  s.cursor = screen;
  int b = static_cast<int>(button);
  if (GetSystemMetrics(SM_SWAPBUTTON) && b < 2) b = 1 - b;
  // Done before MkFlags so that the release message no longer shows its own button.
  SetKey(s.asyncKeys, ButtonVk(b), false);
  RawInput ev{RawKind::Up};
  ev.button = b;
  ev.pt = screen;
  ev.mk = MkFlags(s.asyncKeys);
  PushInput(ev);
}

void MouseWheel(int delta, POINT screen) {
  State& s = S();
  s.cursor = screen;
  RawInput ev{RawKind::Wheel};
  ev.wheel = delta;
  ev.pt = screen;
  ev.mk = MkFlags(s.asyncKeys);
  PushInput(ev);
}

// Only queues a move, a press and a release; the window sees them when the message loop runs. The
// screen point is fixed now, even if the window moves before then.
void Click(HWND hwnd, POINT client, Button button) {
  POINT p = ClientToScreenPoint(hwnd, client);
  MouseMove(p);
  MouseDown(button, p);
  MouseUp(button, p);
}

void KeyDown(int vk) {
  State& s = S();
  RawInput ev{RawKind::KeyDown};
  ev.vk = vk;
  // Must be read before SetKey marks the key as down, or each press would look like a repeat.
  ev.wasDown = s.asyncKeys[vk & 0xFF] & 0x80;
  ev.pt = s.cursor;
  SetKey(s.asyncKeys, vk & 0xFF, true);
  ev.alt = s.asyncKeys[VK_MENU] & 0x80;  // as the key was pressed, however late it is taken
  PushInput(ev);
}

void KeyUp(int vk) {
  State& s = S();
  RawInput ev{RawKind::KeyUp};
  ev.vk = vk;
  ev.wasDown = true;
  ev.pt = s.cursor;
  SetKey(s.asyncKeys, vk & 0xFF, false);
  // Read after the release, so letting go of Alt itself counts as Alt up and gives WM_KEYUP when a
  // window has the focus.
  ev.alt = s.asyncKeys[VK_MENU] & 0x80;
  PushInput(ev);
}

void KeyPress(int vk) {
  KeyDown(vk);
  KeyUp(vk);
}

}  // namespace pl::automation

namespace pl::user {

void InjectKey(int vk, UINT scan, bool extended, bool down) {
  State& s = S();
  RawInput ev{down ? RawKind::KeyDown : RawKind::KeyUp};
  ev.vk = vk;
  ev.scan = scan;
  // Makes KeyLParam use the given scan code and extended flag, even when the scan code is 0,
  // instead of its own tables.
  ev.scanGiven = true;
  ev.extended = extended;
  ev.wasDown = down ? (s.asyncKeys[vk & 0xFF] & 0x80) != 0 : true;
  ev.pt = s.cursor;
  SetKey(s.asyncKeys, vk & 0xFF, down);
  ev.alt = s.asyncKeys[VK_MENU] & 0x80;
  PushInput(ev);
}

// The character becomes a WM_CHAR without key messages, and neither key table changes.
void InjectChar(wchar_t ch) {
  RawInput ev{RawKind::Char};
  ev.ch = ch;
  ev.pt = S().cursor;
  PushInput(ev);
}

bool RunLiveLoop(bool (*done)(void* context), void* context) {
  MSG m;
  // The condition is tested before each message, so if it already holds the loop returns without
  // reading anything.
  while (!done(context)) {
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // GetMessageW has used up the quit request, so it is raised again for the enclosing loop to
      // end as well.
      PostQuitMessage(static_cast<int>(m.wParam));
      return false;
    }
    if (g_modalFilter && g_modalFilter(&m)) continue;
    if (pl::automation::PreDispatchHook hook = t_hook.load(); hook && hook(&m)) continue;
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return true;
}

}  // namespace pl::user

namespace pl::automation {

void TypeText(const wchar_t* text) {
  if (!text) return;
  for (; *text; ++text) {
    int vk;
    bool shift;
    if (*text == L'\n' || *text == L'\r') {
      KeyPress(VK_RETURN);
    } else if (KeyFor(*text, &vk, &shift)) {
      // A Shift that the caller already holds is neither pressed again nor released. Otherwise 'A'
      // is queued as Shift down, A down, A up, Shift up.
      bool held = S().asyncKeys[VK_SHIFT] & 0x80;
      if (shift && !held) KeyDown(VK_SHIFT);
      KeyPress(vk);
      if (shift && !held) KeyUp(VK_SHIFT);
    } else {
      // A character with no key on the layout, and Tab among those KeyFor leaves out, is queued
      // directly as a character.
      RawInput ev{RawKind::Char};
      ev.ch = *text;
      ev.pt = S().cursor;
      PushInput(ev);
    }
  }
}

// Changes both tables at once and queues no message, so handlers see the new state even while
// older input is waiting.
void SetKeyState(int vk, bool down, bool toggled) {
  State& s = S();
  for (BYTE* keys : {s.asyncKeys, s.syncKeys}) {
    SetKey(keys, vk & 0xFF, down);
    // Overrides whatever SetKey did to the toggle bit, for the named key only.
    keys[vk & 0xFF] = static_cast<BYTE>((keys[vk & 0xFF] & 0x80) | (toggled ? 1 : 0));
  }
}

}  // namespace pl::automation

// The state as of the last input removed from the queue: the sign bit means down, bit 0 is the
// toggle.
SHORT GetKeyState(int vk) {
  BYTE k = S().syncKeys[vk & 0xFF];
  return static_cast<SHORT>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

// The state as of the last injected input, even if no loop has read it yet; the toggle is not
// reported.
SHORT GetAsyncKeyState(int vk) {
  BYTE k = S().asyncKeys[vk & 0xFF];
  return static_cast<SHORT>((k & 0x80) ? 0x8000 : 0);
}

// Copies the whole synchronous table, so the caller's buffer must have room for 256 bytes.
BOOL GetKeyboardState(BYTE* keyState) {
  if (!keyState) return FALSE;
  std::copy(std::begin(S().syncKeys), std::end(S().syncKeys), keyState);
  return TRUE;
}

// In milliseconds and fixed; Convert still accepts a second press exactly 500 ms after the first.
UINT GetDoubleClickTime() { return 500; }
