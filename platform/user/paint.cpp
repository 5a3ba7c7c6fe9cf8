// Update regions, WM_PAINT and the device contexts of windows.
//
// A window's update region is a short list of rectangles in client coordinates. Every top-level
// window owns one backing surface of its window size; a child draws into its root's surface
// through a DC whose clip is the child's visible area (clipped by every ancestor's client area).
// WS_CLIPCHILDREN and WS_CLIPSIBLINGS are honoured by saving the pixels of the protected windows
// when the DC is made and putting them back when it is released, so a single clip rectangle is
// enough for GDI.
#include <algorithm>
#include <cstring>

#include "pl/gdi.h"
#include "user_internal.h"

namespace pl::user {

namespace {

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

RECT ClientArea(const Window& w) { return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top}; }

void SaveRect(const Surface& s, const RECT& r, DcRecord& rec) {
  RECT b{0, 0, s.width, s.height};
  RECT c;
  if (!IntersectRect(&c, &r, &b)) return;
  DcRecord::Saved saved;
  saved.rect = c;
  // A surface without pixels is white: the saved part is white, kept as no pixels.
  if (!s.PixelsMade()) {
    rec.saved.push_back(std::move(saved));
    return;
  }
  // Appended row by row: the copy is the only write (no zeroing of the buffer first).
  const size_t row = static_cast<size_t>(c.right - c.left) * 3;
  saved.pixels.reserve(row * static_cast<size_t>(c.bottom - c.top));
  for (int y = c.top; y < c.bottom; ++y) {
    const uint8_t* from = s.pixels.data() + (static_cast<size_t>(y) * s.width + c.left) * 3;
    saved.pixels.insert(saved.pixels.end(), from, from + row);
  }
  rec.saved.push_back(std::move(saved));
}

void RestoreRects(DcRecord& rec) {
  if (!rec.surface) return;
  Surface& s = *rec.surface;
  // Nothing has drawn on the surface since: everything is as it was.
  if (!s.PixelsMade()) return;
  for (auto it = rec.saved.rbegin(); it != rec.saved.rend(); ++it) {
    const RECT& c = it->rect;
    if (c.right > s.width || c.bottom > s.height) continue;
    int w = c.right - c.left;
    if (it->pixels.empty()) {
      // Saved while the surface had no pixels: white.
      for (int y = c.top; y < c.bottom; ++y)
        std::memset(s.pixels.data() + (static_cast<size_t>(y) * s.width + c.left) * 3, 0xFF, static_cast<size_t>(w) * 3);
      continue;
    }
    for (int y = c.top; y < c.bottom; ++y)
      std::memcpy(s.pixels.data() + (static_cast<size_t>(y) * s.width + c.left) * 3,
                  it->pixels.data() + static_cast<size_t>(y - c.top) * w * 3, static_cast<size_t>(w) * 3);
  }
}

HBRUSH SysBrush(int index) { return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1)); }

void Frame(HDC dc, RECT r, int width, int colorTopLeft, int colorBottomRight) {
  for (int i = 0; i < width; ++i) {
    RECT t{r.left, r.top, r.right, r.top + 1}, l{r.left, r.top, r.left + 1, r.bottom};
    RECT b{r.left, r.bottom - 1, r.right, r.bottom}, rr{r.right - 1, r.top, r.right, r.bottom};
    FillRect(dc, &t, SysBrush(colorTopLeft));
    FillRect(dc, &l, SysBrush(colorTopLeft));
    FillRect(dc, &b, SysBrush(colorBottomRight));
    FillRect(dc, &rr, SysBrush(colorBottomRight));
    InflateRect(&r, -1, -1);
  }
}

}  // namespace

// The update region is kept as the rectangles of a GDI region (disjoint, band by band), so that
// it is exactly the union of what was invalidated less what was validated.
HRGN UpdateRegion(const Window& w) {
  HRGN r = CreateRectRgn(0, 0, 0, 0);
  for (const RECT& e : w.update) {
    HRGN one = CreateRectRgnIndirect(&e);
    CombineRgn(r, r, one, RGN_OR);
    DeleteObject(one);
  }
  return r;
}

void SetUpdateRegion(Window& w, HRGN r) {
  w.update = pl::GetRegionRects(r);
  if (w.update.empty()) w.erase = false;
}

void CombineUpdate(Window& w, HRGN other, int mode) {
  HRGN r = UpdateRegion(w);
  CombineRgn(r, r, other, mode);
  SetUpdateRegion(w, r);
  DeleteObject(r);
}

void AddUpdate(Window& w, const RECT& r, bool erase) {
  if (IsRectEmpty(&r)) return;
  if (erase) w.erase = true;
  for (const RECT& e : w.update)
    if (Inside(r, e)) return;
  HRGN add = CreateRectRgnIndirect(&r);
  CombineUpdate(w, add, RGN_OR);
  DeleteObject(add);
  if (erase) w.erase = true;
}

void InvalidateTree(Window& w, const RECT* clientRect, bool erase, bool children) {
  if (!IsVisibleTree(&w)) return;
  RECT area = ClientArea(w);
  RECT r = area;
  if (clientRect) IntersectRect(&r, clientRect, &area);
  if (IsRectEmpty(&r)) return;
  AddUpdate(w, r, erase);
  if (!children && (w.style & WS_CLIPCHILDREN)) return;
  std::vector<HWND> kids = w.children;
  for (HWND h : kids) {
    Window* c = Raw(h);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    RECT inter;
    if (!IntersectRect(&inter, &r, &c->rect)) continue;
    c->ncPaint = true;
    OffsetRect(&inter, -(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
    InvalidateTree(*c, &inter, erase, children);
  }
}

bool NeedsPaint(const Window& w) { return !w.update.empty() || w.internalPaint || w.ncPaint; }

RECT UpdateBounds(const Window& w) {
  RECT b{0, 0, 0, 0};
  for (const RECT& e : w.update) UnionRect(&b, &b, &e);
  RECT area = ClientArea(w);
  IntersectRect(&b, &b, &area);
  return b;
}

namespace {
HWND FindPaintIn(HWND h, DWORD thread, HWND filter, bool inFilter) {
  Window* w = Raw(h);
  if (!w || !(w->style & WS_VISIBLE)) return nullptr;
  inFilter = inFilter || !filter || filter == h;
  if (inFilter && w->thread == thread && NeedsPaint(*w)) return h;
  std::vector<HWND> kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it)
    if (HWND f = FindPaintIn(*it, thread, filter, inFilter)) return f;
  return nullptr;
}
}  // namespace

HWND FindPaintWindow(DWORD thread, HWND filter) {
  std::vector<HWND> tops = Raw(S().desktop)->children;
  for (HWND t : tops)
    if (HWND f = FindPaintIn(t, thread, filter, false)) return f;
  return nullptr;
}

HDC MakeDC(Window& w, bool wholeWindow, const RECT* clipClient, bool frameOnly) {
  Window* root = RootOf(&w);
  if (!root || !root->surface) return nullptr;
  POINT off = SurfaceOffset(w);
  POINT origin = wholeWindow ? off : POINT{off.x + w.client.left, off.y + w.client.top};
  RECT clip;
  bool visible = wholeWindow ? VisibleWindowInSurface(w, &clip) : VisibleClientInSurface(w, &clip);
  if (!visible) clip = RECT{0, 0, 0, 0};
  if (clipClient) {
    RECT c = *clipClient;
    OffsetRect(&c, origin.x, origin.y);
    IntersectRect(&clip, &clip, &c);
  }
  HDC dc = pl::CreateSurfaceDC(root->surface.get(), origin, clip, w.hwnd);
  if (!dc) return nullptr;
  DcRecord rec;
  rec.hwnd = w.hwnd;
  rec.root = root->hwnd;
  rec.clip = clip;
  rec.surface = root->surface.get();
  // The client area in surface coordinates, which a frame-only DC leaves out.
  const RECT client{off.x + w.client.left, off.y + w.client.top, off.x + w.client.right, off.y + w.client.bottom};
  frameOnly = frameOnly && wholeWindow && !IsRectEmpty(&client);
  if (!IsRectEmpty(&clip)) {
    auto protect = [&](const Window& other) {
      if (!(other.style & WS_VISIBLE)) return;
      POINT o = SurfaceOffset(other);
      RECT r{o.x, o.y, o.x + (other.rect.right - other.rect.left), o.y + (other.rect.bottom - other.rect.top)};
      RECT i;
      if (!IntersectRect(&i, &r, &clip)) return;
      if (!frameOnly) {
        SaveRect(*root->surface, i, rec);
        return;
      }
      // Only the parts outside the client area can be drawn on: above, below, left, right.
      const RECT parts[4] = {{i.left, i.top, i.right, std::min(i.bottom, client.top)},
                             {i.left, std::max(i.top, client.bottom), i.right, i.bottom},
                             {i.left, std::max(i.top, client.top), std::min(i.right, client.left),
                              std::min(i.bottom, client.bottom)},
                             {std::max(i.left, client.right), std::max(i.top, client.top), i.right,
                              std::min(i.bottom, client.bottom)}};
      for (const RECT& part : parts)
        if (part.left < part.right && part.top < part.bottom) SaveRect(*root->surface, part, rec);
    };
    if (w.style & WS_CLIPCHILDREN)
      for (HWND h : w.children)
        if (Window* c = Raw(h)) protect(*c);
    // Siblings above the window, and above each ancestor, that clip their siblings: a child of
    // a covered window does not draw over the windows that cover its parent.
    for (const Window* x = &w; x && !IsTopLevel(*x); x = Raw(x->parent)) {
      if (!(x->style & WS_CLIPSIBLINGS)) continue;
      if (Window* p = Raw(x->parent))
        for (HWND h : p->children) {
          if (h == x->hwnd) break;
          if (Window* c = Raw(h)) protect(*c);
        }
    }
  }
  S().dcs[dc] = std::move(rec);
  HRGN region = nullptr;
  if (!w.windowRgn.empty()) {
    // Only the window's region (window coordinates) is drawn on.
    region = CreateRectRgn(0, 0, 0, 0);
    for (const RECT& e : w.windowRgn) {
      HRGN one = CreateRectRgnIndirect(&e);
      CombineRgn(region, region, one, RGN_OR);
      DeleteObject(one);
    }
    OffsetRgn(region, off.x, off.y);
  }
  if (frameOnly) {
    if (!region) region = CreateRectRgn(off.x, off.y, off.x + (w.rect.right - w.rect.left), off.y + (w.rect.bottom - w.rect.top));
    HRGN inside = CreateRectRgnIndirect(&client);
    CombineRgn(region, region, inside, RGN_DIFF);
    DeleteObject(inside);
  }
  if (region) {
    pl::SetSurfaceDCRegion(dc, region);
    DeleteObject(region);
  }
  return dc;
}

void FreeDC(HDC hdc) {
  State& s = S();
  auto it = s.dcs.find(hdc);
  if (it == s.dcs.end()) return;
  RestoreRects(it->second);
  if (s.trackDamage && !IsRectEmpty(&it->second.clip)) s.damage.emplace_back(it->second.root, it->second.clip);
  s.dcs.erase(it);
  DeleteDC(hdc);
}

void ErasePending(Window& w, HDC hdc) {
  if (!w.erase) return;
  w.erase = false;
  Send(w.hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
}

void UpdateNow(HWND hwnd, bool children) {
  Window* w = Raw(hwnd);
  if (!w || !IsVisibleTree(w)) return;
  if (NeedsPaint(*w)) {
    Send(hwnd, WM_PAINT, 0, 0);
    if (!(w = Raw(hwnd))) return;
  }
  if (!children) return;
  std::vector<HWND> kids = w->children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) UpdateNow(*it, true);
}

bool MenuBarRect(const Window& w, RECT* bar) {
  if ((w.style & WS_CHILD) || !w.id) return false;
  int frame = 0;
  if (w.style & WS_THICKFRAME) frame = Metric(SM_CXFRAME) + Metric(SM_CXPADDEDBORDER);
  else if ((w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME)) frame = Metric(SM_CXDLGFRAME);
  else if (w.style & WS_BORDER) frame = 1;
  int top = frame;
  if ((w.style & WS_CAPTION) == WS_CAPTION)
    top += (w.exStyle & WS_EX_TOOLWINDOW) ? Metric(SM_CYSMCAPTION) : Metric(SM_CYCAPTION);
  *bar = RECT{frame, top, std::max(frame, static_cast<int>(w.rect.right - w.rect.left) - frame), top + Metric(SM_CYMENU)};
  return true;
}

int CaptionButtons(const Window& w, CaptionButton out[3]) {
  if ((w.style & WS_CAPTION) != WS_CAPTION || !(w.style & WS_SYSMENU)) return 0;
  // The caption lies inside the frame: its top is the frame's inset less its own height.
  const RECT in = NcInsets(w.style, w.exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false);
  const bool tool = (w.exStyle & WS_EX_TOOLWINDOW) != 0;
  const int ch = tool ? Metric(SM_CYSMCAPTION) : Metric(SM_CYCAPTION);
  const int width = tool ? Metric(SM_CXSMSIZE) : Metric(SM_CXSIZE);
  const int top = in.top - ch;
  int right = static_cast<int>(w.rect.right - w.rect.left) - in.right;
  int n = 0;
  auto add = [&](LRESULT hit, bool enabled) {
    const int left = std::max<int>(in.left, right - width);
    out[n++] = CaptionButton{hit, RECT{left, top, right, top + ch}, enabled};
    right = left;
  };
  add(HTCLOSE, true);
  if (!tool && (w.style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX))) {
    add(HTMAXBUTTON, (w.style & WS_MAXIMIZEBOX) != 0);
    add(HTMINBUTTON, (w.style & WS_MINIMIZEBOX) != 0);
  }
  return n;
}

namespace {

// The glyphs of the caption boxes.
enum class Glyph { Close, Maximise, Restore, Minimise };

// One caption box's glyph, centred in its box: a square of 10 pixels at 96 DPI, drawn with
// lines one pixel thick per 96 DPI. Close: a cross of the square's diagonals; maximise: the
// square's outline; restore: two overlapping smaller squares; minimise: a line across the
// middle.
void PaintCaptionGlyph(HDC dc, const RECT& box, Glyph glyph, COLORREF ink) {
  const int dpi = static_cast<int>(GetDpiForSystem());
  const int size = std::max(6, MulDivInt(10, dpi, 96));
  const int line = std::max(1, dpi / 96);
  const int x = box.left + (box.right - box.left - size) / 2;
  const int y = box.top + (box.bottom - box.top - size) / 2;
  HBRUSH brush = CreateSolidBrush(ink);
  auto fill = [&](int l, int t, int r, int btm) {
    RECT p{l, t, r, btm};
    FillRect(dc, &p, brush);
  };
  auto outline = [&](int l, int t, int r, int btm) {
    fill(l, t, r, t + line);
    fill(l, btm - line, r, btm);
    fill(l, t, l + line, btm);
    fill(r - line, t, r, btm);
  };
  switch (glyph) {
    case Glyph::Close:
      for (int i = 0; i + line <= size; ++i) {
        fill(x + i, y + i, x + i + line, y + i + line);
        fill(x + size - line - i, y + i, x + size - i, y + i + line);
      }
      break;
    case Glyph::Maximise:
      outline(x, y, x + size, y + size);
      break;
    case Glyph::Restore: {
      // The back square shows only its top and right edges beside the front one.
      const int step = std::max(2, MulDivInt(2, dpi, 96));
      fill(x + step, y, x + size, y + line);
      fill(x + size - line, y, x + size, y + size - step);
      outline(x, y + step, x + size - step, y + size);
      break;
    }
    case Glyph::Minimise:
      fill(x, y + size / 2, x + size, y + size / 2 + line);
      break;
  }
  DeleteObject(brush);
}

}  // namespace

// Draws the frame of a window: borders and edges, the caption bar with its title and boxes, the
// menu bar, and the backgrounds of scroll bars (scroll bar controls themselves are drawn by their
// owners).
void PaintNonClient(Window& w) {
  if (w.client.left == 0 && w.client.top == 0 && w.client.right == w.rect.right - w.rect.left &&
      w.client.bottom == w.rect.bottom - w.rect.top)
    return;
  // The frame lies outside the client area: the DC leaves the client area, and the children
  // inside it, alone.
  HDC dc = MakeDC(w, true, nullptr, true);
  if (!dc) return;
  RECT r{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  if (w.style & WS_THICKFRAME) {
    int n = Metric(SM_CXFRAME) + Metric(SM_CXPADDEDBORDER);
    Frame(dc, r, 1, COLOR_ACTIVEBORDER, COLOR_ACTIVEBORDER);
    InflateRect(&r, -1, -1);
    Frame(dc, r, n - 1, COLOR_WINDOW, COLOR_WINDOW);
    InflateRect(&r, -(n - 1), -(n - 1));
  } else if ((w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME)) {
    int n = Metric(SM_CXDLGFRAME);
    Frame(dc, r, 1, COLOR_ACTIVEBORDER, COLOR_ACTIVEBORDER);
    InflateRect(&r, -1, -1);
    Frame(dc, r, n - 1, COLOR_BTNFACE, COLOR_BTNFACE);
    InflateRect(&r, -(n - 1), -(n - 1));
  } else if (w.style & WS_BORDER) {
    Frame(dc, r, 1, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME);
    InflateRect(&r, -1, -1);
  }
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    int ch = (w.exStyle & WS_EX_TOOLWINDOW) ? Metric(SM_CYSMCAPTION) : Metric(SM_CYCAPTION);
    RECT cap{r.left, r.top, r.right, r.top + ch};
    bool active = RootOf(&w) && RootOf(&w)->hwnd == S().active;
    FillRect(dc, &cap, SysBrush(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION));
    CaptionButton boxes[3];
    const int count = CaptionButtons(w, boxes);
    const COLORREF ink = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    for (int i = 0; i < count; ++i) {
      // A maximised window's maximise box, and a minimised window's minimise box, restore it.
      Glyph glyph = Glyph::Close;
      if (boxes[i].hit == HTMAXBUTTON) glyph = (w.style & WS_MAXIMIZE) ? Glyph::Restore : Glyph::Maximise;
      if (boxes[i].hit == HTMINBUTTON) glyph = (w.style & WS_MINIMIZE) ? Glyph::Restore : Glyph::Minimise;
      PaintCaptionGlyph(dc, boxes[i].rect, glyph, boxes[i].enabled ? ink : GetSysColor(COLOR_GRAYTEXT));
    }
    if (!w.text.empty()) {
      RECT t = cap;
      t.left += 8;
      // The title stops before the boxes.
      if (count > 0) t.right = boxes[count - 1].rect.left;
      int oldMode = SetBkMode(dc, 1 /* TRANSPARENT */);
      COLORREF oldColor = SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
      DrawTextW(dc, w.text.c_str(), static_cast<int>(w.text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      SetTextColor(dc, oldColor);
      SetBkMode(dc, oldMode);
    }
    r.top += ch;
  }
  RECT bar;
  if (MenuBarRect(w, &bar)) {
    pl::menu::PaintMenuBar(w.hwnd, dc, bar);
    r.top += Metric(SM_CYMENU);
  }
  if (w.exStyle & WS_EX_CLIENTEDGE) {
    // The edge fills the whole inset the frame leaves for it (SM_CXEDGE at the DPI): one line
    // of shadow and highlight outside, the rest dark shadow and light. A row left unpainted would
    // keep what the surface held there before (pieces of an edge drawn elsewhere at another DPI
    // or size).
    const int n = Metric(SM_CXEDGE);
    RECT e = r;
    Frame(dc, e, 1, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    InflateRect(&e, -1, -1);
    Frame(dc, e, n - 1, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
    InflateRect(&r, -n, -n);
  }
  if (w.exStyle & WS_EX_STATICEDGE) {
    Frame(dc, r, 1, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    InflateRect(&r, -1, -1);
  }
  RECT c = w.client;
  if (w.style & WS_VSCROLL) {
    RECT sb{c.right, c.top, r.right, c.bottom};
    FillRect(dc, &sb, SysBrush(COLOR_SCROLLBAR));
  }
  if (w.style & WS_HSCROLL) {
    RECT sb{c.left, c.bottom, r.right, r.bottom};
    FillRect(dc, &sb, SysBrush(COLOR_SCROLLBAR));
  }
  if (w.style & (WS_HSCROLL | WS_VSCROLL)) pl::controls::PaintWindowScrollBars(w.hwnd, dc);
  FreeDC(dc);
}

}  // namespace pl::user

using namespace pl::user;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) {
    std::vector<HWND> tops = Raw(S().desktop)->children;
    for (HWND t : tops)
      if (Window* w = Raw(t)) {
        w->ncPaint = true;
        InvalidateTree(*w, nullptr, erase, true);
      }
    return TRUE;
  }
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  InvalidateTree(*w, rect, erase, false);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  if (!rect) {
    w->update.clear();
    w->erase = false;
    w->internalPaint = false;
    w->ncPaint = false;
    return TRUE;
  }
  HRGN cut = CreateRectRgnIndirect(rect);
  CombineUpdate(*w, cut, RGN_DIFF);
  DeleteObject(cut);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  for (const RECT& r : pl::GetRegionRects(rgn)) InvalidateTree(*w, &r, erase, false);
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
  if (!rgn) return ValidateRect(hwnd, nullptr);
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  CombineUpdate(*w, rgn, RGN_DIFF);
  return TRUE;
}

int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  WindowPtr w = Get(hwnd);
  if (!w) return ERROR;
  HRGN r = UpdateRegion(*w);
  RECT area = ClientArea(*w);
  HRGN clip = CreateRectRgnIndirect(&area);
  CombineRgn(r, r, clip, RGN_AND);
  DeleteObject(clip);
  int kind = CombineRgn(rgn, r, nullptr, RGN_COPY);
  DeleteObject(r);
  if (kind == ERROR) return ERROR;
  if (erase && w->erase && kind != NULLREGION) {
    RECT b = UpdateBounds(*w);
    HDC dc = MakeDC(*w, false, &b);
    ErasePending(*w, dc);
    if (dc) FreeDC(dc);
  }
  return kind;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  RECT b = UpdateBounds(*w);
  if (rect) *rect = b;
  if (erase && w->erase && !IsRectEmpty(&b)) {
    HDC dc = MakeDC(*w, false, &b);
    ErasePending(*w, dc);
    if (dc) FreeDC(dc);
  }
  return IsRectEmpty(&b) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  if (IsVisibleTree(w.get()) && NeedsPaint(*w)) Send(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
  if (region && (flags & (RDW_INVALIDATE | RDW_VALIDATE))) {
    // A region stands for its rectangles, one after the other.
    UINT each = flags & ~(RDW_ERASENOW | RDW_UPDATENOW);
    for (const RECT& r : pl::GetRegionRects(region)) RedrawWindow(hwnd, &r, nullptr, each);
    return RedrawWindow(hwnd, nullptr, nullptr, flags & ~(RDW_INVALIDATE | RDW_VALIDATE | RDW_FRAME | RDW_INTERNALPAINT));
  }
  if (!hwnd) hwnd = S().desktop;
  WindowPtr w = Get(hwnd);
  if (!w) return FALSE;
  bool all = flags & RDW_ALLCHILDREN;
  bool none = flags & RDW_NOCHILDREN;
  if (flags & RDW_INVALIDATE) {
    if (hwnd == S().desktop) {
      InvalidateRect(nullptr, nullptr, (flags & RDW_ERASE) ? TRUE : FALSE);
    } else if (none) {
      if (IsVisibleTree(w.get())) {
        RECT area = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
        RECT r = area;
        if (rect) IntersectRect(&r, rect, &area);
        AddUpdate(*w, r, flags & RDW_ERASE);
      }
    } else {
      InvalidateTree(*w, rect, flags & RDW_ERASE, all);
    }
    if ((flags & RDW_FRAME) && IsVisibleTree(w.get())) w->ncPaint = true;
    if ((flags & RDW_INTERNALPAINT) && IsVisibleTree(w.get())) w->internalPaint = true;
  }
  if (flags & RDW_VALIDATE) {
    ValidateRect(hwnd, rect);
    if (WindowPtr again = Get(hwnd, false)) {
      if (flags & RDW_NOERASE) again->erase = false;
      if (flags & RDW_NOFRAME) again->ncPaint = false;
      if (flags & RDW_NOINTERNALPAINT) again->internalPaint = false;
    }
  }
  if (flags & RDW_ERASENOW) {
    if (WindowPtr again = Get(hwnd, false); again && again->erase) {
      if (again->ncPaint) {
        again->ncPaint = false;
        Send(hwnd, WM_NCPAINT, 1, 0);
      }
      if ((again = Get(hwnd, false))) {
        RECT b = UpdateBounds(*again);
        HDC dc = MakeDC(*again, false, &b);
        ErasePending(*again, dc);
        if (dc) FreeDC(dc);
      }
    }
  }
  if (flags & RDW_UPDATENOW) UpdateNow(hwnd, !none);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  WindowPtr w = Get(hwnd);
  if (!w || !paint) return nullptr;
  if (w->ncPaint) {
    w->ncPaint = false;
    Send(hwnd, WM_NCPAINT, 1, 0);
    if (!(w = Get(hwnd, false))) return nullptr;
  }
  RECT bounds = UpdateBounds(*w);
  bool erase = w->erase;
  HRGN region = w->update.size() > 1 ? UpdateRegion(*w) : nullptr;
  w->update.clear();
  w->erase = false;
  w->internalPaint = false;
  HDC dc = MakeDC(*w, false, &bounds);
  if (dc && region) {
    // Painting (and erasing) reaches only the update region (and the window's region).
    POINT off = SurfaceOffset(*w);
    OffsetRgn(region, off.x + w->client.left, off.y + w->client.top);
    if (!w->windowRgn.empty()) {
      HRGN shape = CreateRectRgn(0, 0, 0, 0);
      for (const RECT& e : w->windowRgn) {
        HRGN one = CreateRectRgnIndirect(&e);
        CombineRgn(shape, shape, one, RGN_OR);
        DeleteObject(one);
      }
      OffsetRgn(shape, off.x, off.y);
      CombineRgn(region, region, shape, RGN_AND);
      DeleteObject(shape);
    }
    pl::SetSurfaceDCRegion(dc, region);
  }
  if (region) DeleteObject(region);
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = bounds;
  paint->fErase = FALSE;
  if (erase) {
    LRESULT r = Send(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    paint->fErase = r ? FALSE : TRUE;
  }
  return dc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  if (paint->hdc) FreeDC(paint->hdc);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  if (!hwnd || hwnd == S().desktop) {
    HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    if (dc) S().dcs[dc] = DcRecord{nullptr, nullptr, {}};
    return dc;
  }
  WindowPtr w = Get(hwnd);
  if (!w) return nullptr;
  return MakeDC(*w, false, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd || hwnd == S().desktop) return GetDC(nullptr);
  WindowPtr w = Get(hwnd);
  if (!w) return nullptr;
  return MakeDC(*w, true, nullptr);
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  State& s = S();
  if (!hdc || s.dcs.find(hdc) == s.dcs.end()) return 0;
  FreeDC(hdc);
  return 1;
}

namespace pl::automation {

void PaintNow(HWND hwnd, bool invalidateAll) {
  WindowPtr w = Get(hwnd, false);
  if (!w) return;
  Window* root = RootOf(w.get());
  if (!root) return;
  HWND r = root->hwnd;
  if (invalidateAll) RedrawWindow(r, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  UpdateNow(r, true);
}

}  // namespace pl::automation
