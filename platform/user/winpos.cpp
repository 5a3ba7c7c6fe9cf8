// Position, size, visibility and enabled state; focus, activation and capture.
#include <algorithm>

#include "pl/kernel.h"
#include "user_internal.h"

namespace pl::user {

namespace {

// Climbs from h through its parents, counting h itself as a match. The climb ends at a top-level
// window, so a popup is not found inside its owner, and a handle with no window gives false.
bool Contains(HWND ancestor, HWND h) {
  for (Window* w = Raw(h); w;) {
    if (w->hwnd == ancestor) return true;
    if (IsTopLevel(*w) || w->hwnd == S().desktop) return false;
    w = Raw(w->parent);
  }
  return false;
}

// The window to activate when `leaving` stops being the active one.
HWND NextToActivate(Window& leaving) {
  // A candidate must belong to the same thread, be visible and enabled, accept activation and not
  // be in the middle of destruction. The window being left is excluded, since it may still be
  // listed and visible.
  auto ok = [&](Window* c) {
    return c && c != &leaving && c->thread == leaving.thread && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED) &&
           !(c->exStyle & WS_EX_NOACTIVATE) && !c->destroying;
  };
  // The owner comes before stacking order, so closing a dialog returns to the window that opened
  // it. Otherwise the first acceptable top-level window from the front of the desktop's list wins.
  if (Window* o = Raw(leaving.owner); ok(o)) return o->hwnd;
  if (Window* d = Raw(S().desktop))
    for (HWND h : d->children)
      if (Window* c = Raw(h); ok(c)) return h;
  // With no candidate the caller passes null to Activate, which leaves no window active.
  return nullptr;
}

// Invalidates what a size change exposes, as the class styles ask.
void InvalidateAfterSize(Window& w, int oldW, int oldH) {
  // oldW and oldH are the client size before the change. Growing from 100x50 to 120x60 without the
  // redraw styles invalidates {100,0,120,60} and {0,50,120,60}; shrinking invalidates nothing.
  // With CS_HREDRAW a changed width in either direction invalidates the whole client area.
  int nw = w.client.right - w.client.left, nh = w.client.bottom - w.client.top;
  bool h = (w.cls->style & CS_HREDRAW) && nw != oldW;
  bool v = (w.cls->style & CS_VREDRAW) && nh != oldH;
  if (h || v) {
    InvalidateTree(w, nullptr, true, false);
    return;
  }
  if (nw > oldW) {
    RECT r{oldW, 0, nw, nh};
    InvalidateTree(w, &r, true, false);
  }
  if (nh > oldH) {
    RECT r{0, oldH, nw, nh};
    InvalidateTree(w, &r, true, false);
  }
}

}  // namespace

// Removes what the shared state still holds about hwnd, so later input, timers and drawing do not
// reach for it. Focus, activation and capture are cleared silently: no WM_KILLFOCUS or
// WM_CAPTURECHANGED goes out from here.
void ForgetWindow(HWND hwnd) {
  State& s = S();
  if (s.focus == hwnd) s.focus = nullptr;
  if (s.active == hwnd) s.active = nullptr;
  if (s.capture == hwnd) s.capture = nullptr;
  if (s.tracked == hwnd) s.tracked = nullptr;
  if (s.hover.hwnd == hwnd) s.hover.hwnd = nullptr;
  if (s.lastDownHwnd == hwnd) s.lastDownHwnd = nullptr;
  KillWindowTimers(hwnd);
  {
    // The posted queues of all threads are searched, not just the caller's, so the queue lock is
    // held for the whole sweep.
    std::lock_guard<std::mutex> lock(s.queueLock);
    for (auto& [tid, q] : s.queues)
      q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                     q.posted.end());
  }
  // Input already turned into a message for this window is marked as dropped and left in place;
  // input not yet converted has no target and stays untouched.
  for (auto& ev : s.input)
    if (ev.converted && ev.msg.hwnd == hwnd) ev.dropped = true;
  // The DC entries stay in the table and lose only their surface, so a handle still held by a
  // caller remains findable.
  for (auto it = s.dcs.begin(); it != s.dcs.end(); ++it)
    if (it->second.hwnd == hwnd) it->second.surface = nullptr;
}

// Called by SetWindowPos once WS_VISIBLE is off. A hidden child offers the focus to its parent; a
// hidden top-level window drops it and then passes activation on.
void FocusAfterHide(Window& w) {
  State& s = S();
  if (s.focus && Contains(w.hwnd, s.focus)) {
    if (!IsTopLevel(w))
      SetFocus(w.parent);
    else if (s.focus) {
      HWND old = s.focus;
      // The focus is cleared before the message, so a handler that calls GetFocus no longer sees
      // the hidden window.
      s.focus = nullptr;
      Send(old, WM_KILLFOCUS, 0, 0);
    }
  }
  if (IsTopLevel(w) && s.active == w.hwnd) Activate(NextToActivate(w), WA_ACTIVE);
}

// Makes hwnd the active window, or none for null, and raises it to the top. The old window is told
// first, then s.active changes, then the new window is told. It does not give the focus to
// anything; it only takes it from windows outside the new active one. Each Send can run code that
// destroys windows or activates another, hence the repeated lookups.
void Activate(HWND hwnd, WORD how) {
  State& s = S();
  HWND old = s.active;
  if (hwnd == old) return;
  WindowPtr nw = Get(hwnd, false);
  if (hwnd && !nw) return;
  if (nw) {
    if (Window* d = Raw(s.desktop)) LinkAt(*d, *nw, HWND_TOP);
  }
  if (Get(old, false)) {
    Send(old, WM_NCACTIVATE, FALSE, 0);
    Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(hwnd));
  }
  // True when exactly one of the two windows is missing, so the application as a whole gains or
  // loses activation. From null to a window it is true; between two live windows it is false and
  // WM_ACTIVATEAPP is not sent.
  bool appChange = (Get(old, false) == nullptr) != (hwnd == nullptr);
  s.active = hwnd;
  if (appChange) {
    // Iterates over a copy, because a handler may create, destroy or restack top-level windows
    // while the messages go out.
    std::vector<HWND> tops = Raw(s.desktop)->children;
    for (HWND t : tops)
      if (Window* tw = Raw(t); tw && tw->thread == ThreadId()) Send(t, WM_ACTIVATEAPP, hwnd ? TRUE : FALSE, 0);
  }
  if (!hwnd) {
    if (s.focus) {
      HWND f = s.focus;
      s.focus = nullptr;
      Send(f, WM_KILLFOCUS, 0, 0);
    }
    return;
  }
  if (nw->owner) {
    // Every owner up the chain records this window; GetLastActivePopup reads that record.
    for (Window* o = Raw(nw->owner); o; o = Raw(o->owner)) o->lastActivePopup = hwnd;
  }
  Send(hwnd, WM_NCACTIVATE, TRUE, 0);
  // A handler may already have activated a different window, and hwnd must then not be told that
  // it is active.
  if (s.active != hwnd) return;
  Send(hwnd, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(hwnd) ? 1 : 0), reinterpret_cast<LPARAM>(Get(old, false) ? old : nullptr));
  // Focus that the WM_ACTIVATE handler placed inside hwnd is kept; focus left in the previous
  // window is taken away.
  if (s.active == hwnd && s.focus && !Contains(hwnd, s.focus)) {
    HWND f = s.focus;
    s.focus = nullptr;
    Send(f, WM_KILLFOCUS, 0, 0);
  }
}

void ReleaseCaptureOf(HWND hwnd) {
  if (S().capture == hwnd) ReleaseCapture();
}

}  // namespace pl::user

using namespace pl::user;

// Central path for moving, sizing, restacking, showing and hiding. The window may first adjust the
// request, then the new state is stored, then areas are invalidated, then focus and activation
// follow, and WM_WINDOWPOSCHANGED reports the result.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  State& s = S();
  WindowPtr w = Get(hwnd);
  if (!w || hwnd == s.desktop) return FALSE;
  bool visible = w->style & WS_VISIBLE;
  // Asking to show a visible window or hide a hidden one is dropped here, so the repaint, focus
  // and activation steps below run only for a real change.
  if ((flags & SWP_SHOWWINDOW) && visible) flags &= ~SWP_SHOWWINDOW;
  if ((flags & SWP_HIDEWINDOW) && !visible) flags &= ~SWP_HIDEWINDOW;
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  // Fills in the current values, so the WM_WINDOWPOSCHANGING handler sees real numbers and the new
  // rectangle can be built from wp without checking the flags.
  if (flags & SWP_NOMOVE) {
    wp.x = w->rect.left;
    wp.y = w->rect.top;
  }
  if (flags & SWP_NOSIZE) {
    wp.cx = w->rect.right - w->rect.left;
    wp.cy = w->rect.bottom - w->rect.top;
  }
  if (!(flags & SWP_NOSENDCHANGING)) {
    Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!(w = Get(hwnd, false))) return FALSE;
  }
  // Position, size and flags are read back because the handler may have edited them. Negative
  // sizes become 0, so the rectangle cannot be inverted.
  flags = wp.flags;
  wp.cx = std::max(0, wp.cx);
  wp.cy = std::max(0, wp.cy);
  RECT oldRect = w->rect;
  // Taken before RecomputeClient overwrites the client rectangle; InvalidateAfterSize needs the
  // old size.
  int oldCW = w->client.right - w->client.left, oldCH = w->client.bottom - w->client.top;
  RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
  bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
               (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
  // Must be read before the style changes: once WS_VISIBLE is off, nothing else tells whether the
  // window had been on screen.
  bool wasShownTree = IsVisibleTree(w.get());
  w->rect = newRect;
  if (sized || (flags & SWP_FRAMECHANGED)) {
    RecomputeClient(*w);
    if (!(w = Get(hwnd, false))) return FALSE;
    ResizeSurface(*w);
  }
  // A child window whose place among its siblings changed: where it now covers a sibling, or
  // a sibling now covers it, is drawn again (siblings share their parent's pixels).
  std::vector<HWND> restacked;
  if (!(flags & SWP_NOZORDER)) {
    if (Window* p = Raw(w->parent)) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      // A lower index is nearer the front. If A moves from 0 to 2 in [A,B,C], the list becomes
      // [B,C,A] and indexes 0 and 1, B and C, are redrawn because they may now cover A. Moving
      // forward needs only the moved window redrawn.
      const auto before = std::find(p->children.begin(), p->children.end(), hwnd) - p->children.begin();
      if (insertAfter != hwnd) LinkAt(*p, *w, insertAfter);
      const auto after = std::find(p->children.begin(), p->children.end(), hwnd) - p->children.begin();
      if (after < before && !IsTopLevel(*w)) {
        restacked.push_back(hwnd);
      } else if (after > before && !IsTopLevel(*w)) {
        for (auto i = before; i < after; ++i) restacked.push_back(p->children[static_cast<size_t>(i)]);
      }
    }
  }
  bool shown = false, hidden = false;
  if (flags & SWP_SHOWWINDOW) {
    w->style |= WS_VISIBLE;
    shown = true;
  }
  if (flags & SWP_HIDEWINDOW) {
    w->style &= ~WS_VISIBLE;
    hidden = true;
  }
  // The flags sent with WM_WINDOWPOSCHANGED then describe what really changed, even if the caller
  // asked for a move to the same place.
  if (!sized) flags |= SWP_NOSIZE;
  if (!moved) flags |= SWP_NOMOVE;

  if (!(flags & SWP_NOREDRAW)) {
    Window* parent = IsTopLevel(*w) ? nullptr : Raw(w->parent);
    if (shown && IsVisibleTree(w.get())) {
      w->ncPaint = true;
      InvalidateTree(*w, nullptr, true, true);
    } else if (hidden && wasShownTree && parent) {
      // oldRect is in the parent's client coordinates, so it can be invalidated there directly to
      // repaint what the child covered.
      InvalidateTree(*parent, &oldRect, true, false);
    } else if (IsVisibleTree(w.get()) && (moved || sized)) {
      if (parent) {
        InvalidateTree(*parent, &oldRect, true, false);
        w->ncPaint = true;
        InvalidateTree(*w, nullptr, true, true);
      } else if (sized) {
        // A top-level window that only moves needs no repaint here; one that changes size repaints
        // its frame and the exposed client area.
        w->ncPaint = true;
        InvalidateAfterSize(*w, oldCW, oldCH);
      }
    }
    if ((flags & SWP_FRAMECHANGED) && IsVisibleTree(w.get())) w->ncPaint = true;
    for (HWND h : restacked) {
      Window* r = Raw(h);
      RECT overlap;
      if (!r || !IsVisibleTree(r) || !IntersectRect(&overlap, &r->rect, &w->rect)) continue;
      r->ncPaint = true;
      InvalidateTree(*r, nullptr, true, true);
    }
  }
  if (hidden) {
    FocusAfterHide(*w);
    // The handlers run by the hide may destroy the window. The result is still TRUE, since the
    // change itself was made.
    if (!(w = Get(hwnd, false))) return TRUE;
  }
  if (shown && IsTopLevel(*w) && !(flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE) &&
      !(w->style & WS_DISABLED)) {
    Activate(hwnd, WA_ACTIVE);
    if (!(w = Get(hwnd, false))) return TRUE;
  }
  wp.flags = flags;
  // Read again from the window, because activation handlers may have moved or sized it in a nested
  // call.
  wp.x = w->rect.left;
  wp.y = w->rect.top;
  wp.cx = w->rect.right - w->rect.left;
  wp.cy = w->rect.bottom - w->rect.top;
  Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Raises without activating: SetWindowPos activates only when a hidden window becomes shown.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Returns whether the window was visible before, not whether the command succeeded. The switch
// chooses a target rectangle and updates the style bits, and SetWindowPos then applies them.
BOOL ShowWindow(HWND hwnd, int cmd) {
  WindowPtr w = Get(hwnd);
  if (!w || hwnd == S().desktop) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  if (cmd == SW_HIDE) {
    if (!wasVisible) return FALSE;
    Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
    if (!Get(hwnd, false)) return TRUE;
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
  }
  bool activate = cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_SHOWMAXIMIZED || cmd == SW_RESTORE ||
                  cmd == SW_SHOWDEFAULT || cmd == SW_SHOWMINIMIZED;
  UINT flags = SWP_NOZORDER | (activate ? 0 : SWP_NOACTIVATE) | SWP_SHOWWINDOW;
  RECT target = w->rect;
  bool geometry = false;
  // Saves only from the normal state. Going from maximized to minimized therefore keeps the
  // original rectangle instead of overwriting it with the maximized one.
  auto saveNormal = [&] {
    if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE))) {
      w->normalRect = w->rect;
      w->hasNormalRect = true;
    }
  };
  switch (cmd) {
    case SW_SHOWMAXIMIZED:
      if (!(w->style & WS_MAXIMIZE)) {
        saveNormal();
        RECT area;
        if (IsTopLevel(*w)) {
          area = WorkRect();
        } else {
          Window* p = Raw(w->parent);
          area = RECT{0, 0, p ? p->client.right - p->client.left : 0, p ? p->client.bottom - p->client.top : 0};
        }
        // Only the frame goes past the area's edges: at the top that is the frame's width
        // (in.left), not in.top, which also counts the caption and the menu bar.
        RECT in = NcInsets(w->style, w->exStyle, !(w->style & WS_CHILD) && w->id != 0);
        // With insets of 8 at left, right and bottom and an area of {0,0,1920,1040}, the target is
        // {-8,-8,1928,1048}.
        target = RECT{area.left - in.left, area.top - in.left, area.right + in.right, area.bottom + in.bottom};
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        geometry = true;
      }
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      if (!(w->style & WS_MINIMIZE)) {
        saveNormal();
        int cw = Metric(SM_CXMINIMIZED), ch = Metric(SM_CYMINIMIZED);
        // A minimized top-level window is parked far off screen, while a minimized child sits at
        // its parent's client origin.
        target = IsTopLevel(*w) ? RECT{-32000, -32000, -32000 + cw, -32000 + ch} : RECT{0, 0, cw, ch};
        w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
        geometry = true;
      }
      if (cmd == SW_MINIMIZE) flags |= SWP_NOACTIVATE;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
    case SW_SHOWNOACTIVATE:
      // Minimizing clears WS_MAXIMIZE, so restoring a window that was maximized and then minimized
      // gives the normal rectangle. Without a saved one the current rectangle stays.
      if (w->style & (WS_MAXIMIZE | WS_MINIMIZE)) {
        w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        if (w->hasNormalRect) target = w->normalRect;
        geometry = true;
      }
      break;
    default:
      break;
  }
  if (wasVisible && !geometry) {
    // Already shown as asked: only the activation the command asks for remains.
    if (!(flags & SWP_NOACTIVATE) && IsTopLevel(*w) && !(w->exStyle & WS_EX_NOACTIVATE) && !(w->style & WS_DISABLED))
      Activate(hwnd, WA_ACTIVE);
    return wasVisible;
  }
  if (!wasVisible) {
    Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
    if (!(w = Get(hwnd, false))) return FALSE;
  }
  // A changed state alters the style bits, so the client area is recomputed even if the size
  // happens to match. Otherwise the target is ignored.
  if (geometry) flags |= SWP_FRAMECHANGED;
  else flags |= SWP_NOMOVE | SWP_NOSIZE;
  SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top, flags);
  // SW_MINIMIZE hands activation to another window; the other minimize commands leave it where it
  // is.
  if ((cmd == SW_MINIMIZE) && S().active == hwnd) {
    if (WindowPtr again = Get(hwnd, false)) Activate(NextToActivate(*again), WA_ACTIVE);
  }
  return wasVisible;
}

// Returns whether the window was disabled before the call.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  State& s = S();
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // Nothing to do when the state already matches: enabling an enabled window compares false with
  // false and returns without sending messages.
  if (!enable == static_cast<bool>(wasDisabled)) return wasDisabled;
  if (!enable) {
    // Sent while the window is still enabled, so it can end a drag or menu before WS_DISABLED is
    // set.
    Send(hwnd, WM_CANCELMODE, 0, 0);
    if (!(w = Get(hwnd, false))) return wasDisabled;
    w->style |= WS_DISABLED;
    // A disabled window must not keep keyboard or mouse input, and neither may its children. The
    // focus goes to no window rather than to the parent.
    if (s.focus && (s.focus == hwnd || IsChild(hwnd, s.focus))) SetFocus(nullptr);
    if (s.capture && (s.capture == hwnd || IsChild(hwnd, s.capture))) ReleaseCapture();
  } else {
    w->style &= ~WS_DISABLED;
  }
  Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// ---- Hit testing -------------------------------------------------------------------------------------

namespace pl::user {
// The deepest visible window under a screen point (disabled children give way to their parent),
// asking WM_NCHITTEST and skipping windows that answer HTTRANSPARENT. *hit receives the answer.
HWND HitTestScreen(POINT pt, LRESULT* hit, bool sendHitTest) {
  State& s = S();
  std::vector<HWND> skip;
  // Each pass searches again from the desktop, leaving out the windows that answered HTTRANSPARENT
  // so far. The limit ends the search after 64 such answers, with HTNOWHERE.
  for (int guard = 0; guard < 64; ++guard) {
    HWND found = nullptr;
    std::vector<HWND> level = Raw(s.desktop)->children;
    Window* parent = nullptr;
    for (;;) {
      HWND next = nullptr;
      for (HWND h : level) {
        Window* c = Raw(h);
        if (!c || !(c->style & WS_VISIBLE) || std::find(skip.begin(), skip.end(), h) != skip.end()) continue;
        RECT r = ScreenWindowRect(*c);
        if (!PtInRect(&r, pt)) continue;
        // Only children are passed over for being disabled; parent is null on the first level, so
        // a disabled top-level window is still found and blocks those behind it.
        if (parent && (c->style & WS_DISABLED)) continue;
        next = h;
        break;
      }
      if (!next) break;
      found = next;
      Window* fw = Raw(found);
      RECT cr = ScreenClientRect(*fw);
      // A point on the frame belongs to this window itself, so its children are not searched.
      if (!PtInRect(&cr, pt)) break;
      parent = fw;
      level = fw->children;
    }
    if (!found) {
      *hit = HTNOWHERE;
      return nullptr;
    }
    // A window of another thread is not sent the message; its answer is estimated from the client
    // rectangle alone.
    if (!sendHitTest || Raw(found)->thread != ThreadId()) {
      Window* fw = Raw(found);
      RECT cr = ScreenClientRect(*fw);
      *hit = PtInRect(&cr, pt) ? HTCLIENT : HTBORDER;
      return found;
    }
    // Coordinates are packed into 16 bits, so -5 travels as 0xFFFB and the receiver must
    // sign-extend it.
    LRESULT h = Send(found, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    if (h == HTTRANSPARENT) {
      skip.push_back(found);
      continue;
    }
    *hit = h;
    return found;
  }
  *hit = HTNOWHERE;
  return nullptr;
}
}  // namespace pl::user

HWND WindowFromPoint(POINT point) {
  LRESULT hit;
  return HitTestScreen(point, &hit, true);
}

// The point is in the parent's client coordinates. Only direct children are tested, hidden and
// disabled ones included; with no match inside the client area the parent itself is returned.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  WindowPtr p = Get(parent);
  if (!p) return nullptr;
  RECT c{0, 0, p->client.right - p->client.left, p->client.bottom - p->client.top};
  if (parent != S().desktop && !PtInRect(&c, point)) return nullptr;
  for (HWND h : p->children) {
    Window* w = Raw(h);
    if (w && PtInRect(&w->rect, point)) return h;
  }
  return parent;
}

// ---- Focus, activation, capture --------------------------------------------------------------------

HWND SetFocus(HWND hwnd) {
  State& s = S();
  HWND old = s.focus;
  if (!hwnd) {
    if (old) {
      s.focus = nullptr;
      Send(old, WM_KILLFOCUS, 0, 0);
    }
    return old;
  }
  WindowPtr w = Get(hwnd);
  if (!w || hwnd == s.desktop) return nullptr;
  if (w->thread != ThreadId()) {
    SetError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A disabled or minimized window anywhere from hwnd up to its top-level window refuses the
  // focus, leaving the current focus unchanged.
  for (Window* a = w.get(); a; a = IsTopLevel(*a) ? nullptr : Raw(a->parent))
    if (a->style & (WS_DISABLED | WS_MINIMIZE)) return nullptr;
  if (hwnd == old) return old;
  Window* root = RootOf(w.get());
  // The top-level window is activated first. Its handlers may destroy hwnd, or set the focus to it
  // themselves, in which case the work is done. Activate may also clear the focus, so the previous
  // holder is read again afterwards.
  if (root && root->hwnd != s.active) {
    Activate(root->hwnd, WA_ACTIVE);
    if (!Get(hwnd, false)) return nullptr;
    if (s.focus == hwnd) return old;
  }
  // The focus moves first: while the old window handles WM_KILLFOCUS, GetFocus already answers
  // the window that receives it.
  HWND prev = s.focus;
  s.focus = hwnd;
  if (prev && Get(prev, false)) Send(prev, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  // The WM_KILLFOCUS handler may have destroyed hwnd, and the focus must not stay on a dead
  // handle.
  if (!Get(hwnd, false)) {
    if (s.focus == hwnd) s.focus = nullptr;
    return nullptr;
  }
  // The old window may have sent the focus elsewhere while losing it.
  if (s.focus != hwnd) return old;
  Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(Get(prev, false) ? prev : nullptr), 0);
  return old;
}

HWND GetFocus() { return S().focus; }

// A child is resolved to its top-level window, and a disabled one is refused. Returns the
// previously active window, which is null if there was none.
HWND SetActiveWindow(HWND hwnd) {
  State& s = S();
  HWND old = s.active;
  if (!hwnd) {
    Activate(nullptr, WA_INACTIVE);
    return old;
  }
  WindowPtr w = Get(hwnd);
  if (!w || hwnd == s.desktop) return nullptr;
  Window* root = RootOf(w.get());
  if (!root || (root->style & WS_DISABLED)) return nullptr;
  Activate(root->hwnd, WA_ACTIVE);
  return old;
}

HWND GetActiveWindow() { return S().active; }
HWND GetForegroundWindow() { return S().active; }
// A null result from SetActiveWindow can also mean that nothing was active before, so the second
// test recognises success in that case.
BOOL SetForegroundWindow(HWND hwnd) { return SetActiveWindow(hwnd) || GetActiveWindow() == hwnd ? TRUE : FALSE; }

HWND GetLastActivePopup(HWND hwnd) {
  WindowPtr w = Get(hwnd);
  if (!w) return nullptr;
  Window* p = Raw(w->lastActivePopup);
  if (p && (p->style & WS_VISIBLE) && !p->destroying) {
    // The recorded popup counts only if its owner chain still leads to this window; otherwise the
    // window itself is the answer.
    for (Window* o = Raw(p->owner); o; o = Raw(o->owner))
      if (o == w.get()) return p->hwnd;
  }
  return hwnd;
}

HWND SetCapture(HWND hwnd) {
  State& s = S();
  WindowPtr w = Get(hwnd);
  if (!w) return nullptr;
  HWND old = s.capture;
  if (old == hwnd) return old;
  // Capture changes hands before the old holder is told, so GetCapture in its handler already
  // answers the new window.
  s.capture = hwnd;
  if (old && Get(old, false)) Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

// Cleared before the message for the same reason as in SetCapture. Returns TRUE even when nothing
// was captured.
BOOL ReleaseCapture() {
  State& s = S();
  HWND old = s.capture;
  s.capture = nullptr;
  if (old && Get(old, false)) Send(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() { return S().capture; }
