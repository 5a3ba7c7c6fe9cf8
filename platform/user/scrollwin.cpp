// Scrolling pixels: ScrollDC and ScrollWindowEx.
//
// Both copy the pixels of the scroll rectangle (intersected with the clip rectangle) by
// (dx, dy), keeping what lands outside the clip rectangle untouched, and report what was not
// covered by moved pixels: the source area less the moved area. ScrollWindowEx also moves the
// part of the update region inside the scroll rectangle with the pixels, invalidates the
// uncovered part with SW_INVALIDATE (erased with SW_ERASE), and with SW_SCROLLCHILDREN moves the
// child windows that intersect the scroll rectangle (all of them without one).
#include "pl/gdi.h"
#include "user_internal.h"

namespace pl::user {
namespace {

// The region uncovered by moving `src` by (dx, dy) inside `clip`; both in one coordinate space.
HRGN Uncovered(const RECT& src, const RECT& clip, int dx, int dy) {
  RECT from;
  if (!IntersectRect(&from, &src, &clip)) return CreateRectRgn(0, 0, 0, 0);
  RECT to = from;
  OffsetRect(&to, dx, dy);
  IntersectRect(&to, &to, &clip);
  HRGN a = CreateRectRgnIndirect(&from), b = CreateRectRgnIndirect(&to);
  CombineRgn(a, a, b, RGN_DIFF);
  DeleteObject(b);
  return a;
}

// Copies the pixels of src ∩ clip by (dx, dy) on a DC (logical coordinates), the copy clipped.
void MovePixels(HDC dc, const RECT& src, const RECT& clip, int dx, int dy) {
  RECT from;
  if (!IntersectRect(&from, &src, &clip)) return;
  int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  BitBlt(dc, from.left + dx, from.top + dy, from.right - from.left, from.bottom - from.top, dc, from.left, from.top,
         SRCCOPY);
  RestoreDC(dc, saved);
}

int Report(HRGN uncovered, HRGN out, LPRECT box) {
  RECT b{};
  int kind = GetRgnBox(uncovered, &b);
  if (out) CombineRgn(out, uncovered, nullptr, RGN_COPY);
  if (box) *box = b;
  return kind;
}

}  // namespace
}  // namespace pl::user

using namespace pl::user;

BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect) {
  RECT box{};
  if (GetClipBox(dc, &box) == ERROR) return FALSE;
  RECT src = scroll ? *scroll : box;
  RECT c = clip ? *clip : box;
  IntersectRect(&c, &c, &box);
  MovePixels(dc, src, c, dx, dy);
  HRGN uncovered = Uncovered(src, c, dx, dy);
  Report(uncovered, update, updateRect);
  DeleteObject(uncovered);
  return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags) {
  WindowPtr w = Get(hwnd);
  if (!w) return ERROR;
  RECT area{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  RECT src = scroll ? *scroll : area;
  RECT c = clip ? *clip : area;
  IntersectRect(&c, &c, &area);

  if (IsVisibleTree(w.get())) {
    if (HDC dc = MakeDC(*w, false, nullptr)) {
      MovePixels(dc, src, c, dx, dy);
      FreeDC(dc);
    }
  }
  // The update region inside the scrolled area moves with the pixels.
  RECT from;
  if (!w->update.empty() && IntersectRect(&from, &src, &c)) {
    std::vector<RECT> kept, moved;
    for (const RECT& e : w->update) {
      RECT i;
      if (!IntersectRect(&i, &e, &from)) {
        kept.push_back(e);
        continue;
      }
      // The part outside the scrolled area stays; the part inside moves.
      HRGN whole = CreateRectRgnIndirect(&e), inside = CreateRectRgnIndirect(&i);
      CombineRgn(whole, whole, inside, RGN_DIFF);
      for (const RECT& k : pl::GetRegionRects(whole)) kept.push_back(k);
      DeleteObject(whole);
      DeleteObject(inside);
      OffsetRect(&i, dx, dy);
      if (IntersectRect(&i, &i, &c)) moved.push_back(i);
    }
    bool erase = w->erase;
    w->update.clear();
    for (const RECT& r : kept) AddUpdate(*w, r, false);
    for (const RECT& r : moved) AddUpdate(*w, r, false);
    w->erase = erase && !w->update.empty();
  }

  HRGN uncovered = Uncovered(src, c, dx, dy);
  int kind = Report(uncovered, update, updateRect);
  if (flags & SW_INVALIDATE)
    for (const RECT& r : pl::GetRegionRects(uncovered)) AddUpdate(*w, r, (flags & SW_ERASE) != 0);
  DeleteObject(uncovered);

  if (flags & SW_SCROLLCHILDREN) {
    std::vector<HWND> kids = w->children;
    for (HWND h : kids) {
      Window* k = Raw(h);
      if (!k) continue;
      RECT i;
      if (scroll && !IntersectRect(&i, &k->rect, scroll)) continue;
      SetWindowPos(h, nullptr, k->rect.left + dx, k->rect.top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  return kind;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
  UINT flags = SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN);
  return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr, flags) != ERROR;
}

int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw) {
  WindowPtr w = Get(hwnd);
  if (!w) return 0;
  // The system owns the region from now on: its rectangles are kept and the handle freed.
  w->windowRgn = rgn ? pl::GetRegionRects(rgn) : std::vector<RECT>{};
  if (rgn && w->windowRgn.empty()) w->windowRgn.push_back(RECT{0, 0, 0, 0});
  if (rgn) DeleteObject(rgn);
  if (redraw) RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  return 1;
}

int GetWindowRgn(HWND hwnd, HRGN rgn) {
  WindowPtr w = Get(hwnd);
  if (!w || w->windowRgn.empty()) return ERROR;
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& e : w->windowRgn) {
    HRGN one = CreateRectRgnIndirect(&e);
    CombineRgn(r, r, one, RGN_OR);
    DeleteObject(one);
  }
  int kind = CombineRgn(rgn, r, nullptr, RGN_COPY);
  DeleteObject(r);
  return kind;
}
