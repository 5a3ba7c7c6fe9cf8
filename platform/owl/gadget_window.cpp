// TGadgetWindow and its fonts: gadget list, tiling layout, shrink-wrap, painting, mouse
// routing with gadget capture, idle command enabling, and command routing to the parent.
#include <algorithm>
#include <atomic>

#include "owl/gadgetwi.h"

namespace owl {

namespace {

// Shared by all gadget windows in the process. Buttons read it each time they draw their border.
std::atomic<uint> g_flatStyle{TGadgetWindow::NonFlatNormal};

// Starts from the default GUI font and changes only what is asked for. A point size of 0 keeps the
// default height, and bold false keeps the default weight, but italic is set either way.
LOGFONTW GadgetLogFont(int pointSize, bool bold, bool italic) {
  LOGFONTW lf = TDefaultGUIFont2().GetObject();
  if (pointSize > 0) {
    HDC screen = ::GetDC(nullptr);
    int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // Converts points to pixels, with 36 added to round to nearest. At 96 dpi, 8 points give (768
    // + 36) / 72 = 11. The minus sign tells GDI that this is the character height, not the cell
    // height.
    lf.lfHeight = -((pointSize * dpi + 36) / 72);
  }
  if (bold) lf.lfWeight = FW_BOLD;
  lf.lfItalic = italic ? 1 : 0;
  return lf;
}

}  // namespace

// ---- Fonts ---------------------------------------------------------------------------------------

TGadgetWindowFont::TGadgetWindowFont() : TFont(GadgetLogFont(0, false, false)) {}
TGadgetWindowFont::TGadgetWindowFont(int pointSize, bool bold, bool italic)
    : TFont(GadgetLogFont(pointSize, bold, italic)) {}
TGadgetWindowFont::TGadgetWindowFont(const TFont& font) : TFont(font) {}
TGadgetWindowFont::~TGadgetWindowFont() = default;

TGadgetWindowFont2::TGadgetWindowFont2() = default;
TGadgetWindowFont2::~TGadgetWindowFont2() = default;

// ---- TGadgetWindow ----------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TGadgetWindow, TWindow)
  EV_WM_MOUSEMOVE,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_RBUTTONDOWN,
  EV_WM_RBUTTONUP,
  EV_WM_SIZE,
  EV_WM_SYSCOLORCHANGE,
END_RESPONSE_TABLE;

// Owns the font it is given, or makes its own, so Font is not null after construction. By default
// the window fits its gadgets across the tiling direction and leaves its length to the owner.
TGadgetWindow::TGadgetWindow(TWindow* parent, TTileDirection direction, TFont* font, TModule* module)
    : TWindow(parent, nullptr, module),
      Font(font ? font : new TGadgetWindowFont),
      Direction(direction),
      ShrinkWrapWidth(direction == Vertical),
      ShrinkWrapHeight(direction == Horizontal) {
  Attr.Style |= WS_BORDER | WS_CLIPCHILDREN;
  SetBkgndColor(TColor::Sys3dFace);
}

TGadgetWindow::~TGadgetWindow() {
  InLayout = true;  // no layouts while the gadgets go
  while (Gadgets) delete Gadgets;  // each gadget removes itself
  delete Font;
}

LPCWSTR TGadgetWindow::GetWindowClassName() { return L"TGadgetWindow"; }

// Puts the gadget into the list and takes it out of its former window first, so inserting one that
// is already here moves it. Without a sibling, After appends and other placements go to the front.
// A sibling that is not in the list also means append.
void TGadgetWindow::Insert(TGadget& gadget, TPlacement placement, TGadget* sibling) {
  if (gadget.Window) gadget.Window->Remove(gadget);
  gadget.Window = this;
  TGadget** link = &Gadgets;
  if (sibling) {
    while (*link && *link != sibling) link = &(*link)->Next;
    if (*link && placement == After) link = &(*link)->Next;
  } else if (placement == After) {
    while (*link) link = &(*link)->Next;
  }
  // link points at the pointer to be changed, either the list head or some gadget's Next, so the
  // front, middle and end need no separate cases.
  gadget.Next = *link;
  *link = &gadget;
  gadget.Inserted();
  if (GetHandle()) {
    // During set-up (a gadget inserted by SetupWindow) the window's own set-up calls Created.
    if (IsFlagSet(wfFullyCreated)) gadget.Created();
    LayoutSession();
  }
}

// Unlinks the gadget and hands it back without deleting it, so the caller owns it from then on.
// Returns null if it belongs to another window or to none.
TGadget* TGadgetWindow::Remove(TGadget& gadget) {
  if (gadget.Window != this) return nullptr;
  for (TGadget** link = &Gadgets; *link; link = &(*link)->Next) {
    if (*link != &gadget) continue;
    *link = gadget.Next;
    gadget.Next = nullptr;
    // The window must not keep pointers to a gadget that is about to leave, since the mouse
    // handlers would call through them.
    if (Capture == &gadget) GadgetReleaseCapture(gadget);
    if (AtMouse == &gadget) AtMouse = nullptr;
    // Removed runs while gadget.Window is still set, so the gadget can still reach the window it
    // is leaving.
    gadget.Removed();
    gadget.Window = nullptr;
    if (GetHandle()) {
      InvalidateRect(gadget.Bounds, true);
      LayoutSession();
    }
    return &gadget;
  }
  return nullptr;
}

TGadget* TGadgetWindow::LastGadget() const {
  TGadget* g = Gadgets;
  while (g && g->Next) g = g->Next;
  return g;
}

uint TGadgetWindow::GadgetCount() const {
  uint n = 0;
  for (TGadget* g = Gadgets; g; g = g->Next) ++n;
  return n;
}

TGadget* TGadgetWindow::GadgetWithId(int id) const {
  for (TGadget* g = Gadgets; g; g = g->Next)
    if (g->GetId() == id) return g;
  return nullptr;
}

// PtIn expects coordinates relative to the gadget, hence the subtraction. Disabled gadgets are
// found too; GadgetForMouse filters them out.
TGadget* TGadgetWindow::GadgetFromPoint(const TPoint& point) const {
  for (TGadget* g = Gadgets; g; g = g->Next)
    if (g->IsVisible() && g->PtIn(point - g->Bounds.TopLeft())) return g;
  return nullptr;
}

void TGadgetWindow::SetDirection(TTileDirection direction) {
  if (direction == Direction) return;
  Direction = direction;
  // The shrink-wrap follows the direction: across the tiling direction the window fits.
  std::swap(ShrinkWrapWidth, ShrinkWrapHeight);
  if (GetHandle()) LayoutSession();
}

void TGadgetWindow::SetMargins(const TMargins& margins) {
  Margins = margins;
  if (GetHandle()) LayoutSession();
}

// Only stores the flags. They take effect at the next layout or when the window is created.
void TGadgetWindow::SetShrinkWrap(bool shrinkWrapWidth, bool shrinkWrapHeight) {
  ShrinkWrapWidth = shrinkWrapWidth;
  ShrinkWrapHeight = shrinkWrapHeight;
}

uint TGadgetWindow::GetFontHeight() const { return static_cast<uint>(std::max(0, Font->GetHeight())); }

// A layout unit is one eighth of the font height, rounded to nearest by the added 4. With a font
// 13 high, 6 units give (78 + 4) / 8 = 10 pixels.
int TGadgetWindow::LayoutUnitsToPixels(int units) const {
  return (units * static_cast<int>(GetFontHeight()) + 4) / 8;
}

// Takes ownership and deletes the old font. Null is ignored because the window must have a font
// for measuring. The size and margins depend on it, so a layout follows.
void TGadgetWindow::SetFont(TFont* font, bool repaint) {
  if (!font || font == Font) return;
  delete Font;
  Font = font;
  if (GetHandle()) {
    LayoutSession();
    if (repaint) Invalidate(true);
  }
}

namespace {

// The non-client frame: the window's size minus its client size, from the styles.
TSize FrameSize(const TWindow& w) {
  // An existing window is measured directly. Before creation only WS_BORDER is taken into account,
  // so a border width of 1 gives a frame of 2 by 2.
  if (w.GetHandle()) {
    TRect wr = w.GetWindowRect(), cr = w.GetClientRect();
    return TSize(wr.Width() - cr.Width(), wr.Height() - cr.Height());
  }
  int b = (w.Attr.Style & WS_BORDER) ? ::GetSystemMetrics(SM_CXBORDER) : 0;
  return TSize(2 * b, 2 * b);
}

}  // namespace

// Adds the visible gadgets up along the tiling direction and takes the largest across it.
// Horizontal gadgets of 24 by 22 and 30 by 20 need 54 by 22, plus margins and frame. An axis that
// is not shrink-wrapped reports the window's current size.
void TGadgetWindow::GetDesiredSize(TSize& size) {
  int l, r, t, b;
  Margins.GetPixels(l, r, t, b, static_cast<int>(GetFontHeight()));
  int along = 0, across = 0;
  for (TGadget* g = Gadgets; g; g = g->Next) {
    if (!g->IsVisible()) continue;
    TSize d;
    g->GetDesiredSize(d);
    if (Direction == Horizontal) {
      along += d.cx;
      across = std::max(across, static_cast<int>(d.cy));
    } else {
      along += d.cy;
      across = std::max(across, static_cast<int>(d.cx));
    }
  }
  TSize frame = FrameSize(*this);
  TRect current = GetHandle() ? GetWindowRect() : TRect(0, 0, Attr.W, Attr.H);
  int wantW = Direction == Horizontal ? along : across;
  int wantH = Direction == Horizontal ? across : along;
  size.cx = ShrinkWrapWidth ? wantW + l + r + frame.cx : current.Width();
  size.cy = ShrinkWrapHeight ? wantH + t + b + frame.cy : current.Height();
}

void TGadgetWindow::LayoutSession() {
  if (InLayout) return;
  // SetWindowPos below sends WM_SIZE before it returns. The flag makes EvSize skip its own layout
  // then, so the gadgets are placed once, by the explicit call at the end. It also stops a gadget
  // that reports a size change meanwhile from starting a nested layout.
  InLayout = true;
  if (GetHandle() && (ShrinkWrapWidth || ShrinkWrapHeight)) {
    TSize want;
    GetDesiredSize(want);
    TRect wr = GetWindowRect();
    if (want != wr.Size()) {
      Attr.W = want.cx;
      Attr.H = want.cy;
      SetWindowPos(nullptr, 0, 0, want.cx, want.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  } else if (!GetHandle() && (ShrinkWrapWidth || ShrinkWrapHeight)) {
    TSize want;
    GetDesiredSize(want);
    Attr.W = want.cx;
    Attr.H = want.cy;
  }
  LayoutGadgets();
  InLayout = false;
}

// Places the gadgets in two passes: the first measures them and counts those that want spare room,
// the second assigns bounds. Both ask for the desired size, so a gadget must give the same answer
// twice in a row.
void TGadgetWindow::LayoutGadgets() {
  int l, r, t, b;
  Margins.GetPixels(l, r, t, b, static_cast<int>(GetFontHeight()));
  TRect client;
  if (GetHandle()) {
    client = GetClientRect();
  } else {
    TSize frame = FrameSize(*this);
    client = TRect(0, 0, std::max(0, Attr.W - frame.cx), std::max(0, Attr.H - frame.cy));
  }
  bool horizontal = Direction == Horizontal;
  bool shrinkAcross = horizontal ? ShrinkWrapHeight : ShrinkWrapWidth;
  int start = horizontal ? l : t;
  int avail = horizontal ? client.Width() - l - r : client.Height() - t - b;
  int across = horizontal ? client.Height() - t - b : client.Width() - l - r;
  // Measure.
  int total = 0, maxAcross = 0, wide = 0;
  for (TGadget* g = Gadgets; g; g = g->Next) {
    if (!g->IsVisible()) continue;
    TSize d;
    g->GetDesiredSize(d);
    total += horizontal ? d.cx : d.cy;
    maxAcross = std::max(maxAcross, static_cast<int>(horizontal ? d.cy : d.cx));
    if (g->GetWideAsPossible()) ++wide;
  }
  // When the window fits its gadgets across, the largest gadget sets the thickness, not the client
  // area, and every visible gadget gets that same thickness.
  if (shrinkAcross) across = maxAcross;
  int extra = wide ? std::max(0, avail - total) : 0;
  int pos = start;
  for (TGadget* g = Gadgets; g; g = g->Next) {
    if (!g->IsVisible()) continue;
    TSize d;
    g->GetDesiredSize(d);
    int len = horizontal ? d.cx : d.cy;
    if (g->GetWideAsPossible()) {
      // Dividing what is left by the number of takers left hands out each spare pixel. With 10
      // spare pixels and three gadgets the shares are 3, 3 and 4. The divisor is never 0, since
      // wide counted these same gadgets.
      int share = extra / wide;
      len += share;
      extra -= share;
      --wide;
    }
    TRect bounds = horizontal ? TRect(pos, t, pos + len, t + across) : TRect(l, pos, l + across, pos + len);
    g->SetBounds(bounds);
    pos += len;
  }
  // Tooltip areas are copies of the gadget bounds, so they must be rebuilt whenever the bounds
  // change.
  SyncTools();
  if (GetHandle()) Invalidate(true);
}

void TGadgetWindow::GadgetChangedSize(TGadget&) {
  if (GetHandle()) LayoutSession();
}

// The first gadget to ask keeps the capture, and others are refused until it lets go. The window
// also takes the system capture, so mouse messages keep coming when the pointer leaves it.
bool TGadgetWindow::GadgetSetCapture(TGadget& gadget) {
  if (Capture) return false;
  Capture = &gadget;
  if (GetHandle()) ::SetCapture(GetHandle());
  return true;
}

void TGadgetWindow::GadgetReleaseCapture(TGadget& gadget) {
  if (Capture != &gadget) return;
  // Cleared before ReleaseCapture, which sends a message at once, so that handling it no longer
  // finds a captured gadget. The system capture is given up only if this window still holds it.
  Capture = nullptr;
  if (GetHandle() && ::GetCapture() == GetHandle()) ::ReleaseCapture();
}

void TGadgetWindow::SetHintCommand(int id) { HintCommand = id; }

// Before the window exists only the wish is recorded, and SetupWindow acts on it.
void TGadgetWindow::EnableTooltip(bool enable) {
  WantTooltip = enable;
  if (!GetHandle()) return;  // made in SetupWindow
  if (enable && !Tooltip) {
    MakeTooltip();
  } else if (!enable && Tooltip) {
    delete Tooltip;  // destroys its window and leaves the child list
    Tooltip = nullptr;
  }
}

void TGadgetWindow::MakeTooltip() {
  Tooltip = new TTooltip(this);
  if (!Tooltip->Create()) {
    delete Tooltip;
    Tooltip = nullptr;
    return;
  }
  SyncTools();
}

void TGadgetWindow::SyncTools() {
  if (!Tooltip || !Tooltip->GetHandle() || !GetHandle()) return;
  // Counts down because deleting a tool shifts the ones after it to lower indexes.
  for (uint i = Tooltip->GetToolCount(); i-- > 0;) {
    TToolInfo info;
    if (Tooltip->EnumTools(i, info)) Tooltip->DeleteTool(info);
  }
  for (TGadget* g = Gadgets; g; g = g->Next) {
    // The gadget id serves as the tool id and comes back in EvNotify as the command whose hint is
    // wanted. Gadgets with id 0 have no command to ask about.
    if (!g->IsVisible() || g->GetId() == 0 || g->Bounds.IsEmpty()) continue;
    Tooltip->AddTool(TToolInfo(GetHandle(), g->Bounds, static_cast<uint>(g->GetId())));
  }
}

void TGadgetWindow::RelayToTooltip(UINT msg, uint modKeys, const TPoint& point) {
  if (!Tooltip || !Tooltip->GetHandle()) return;
  MSG m{GetHandle(), msg, modKeys, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)), 0, {}};
  Tooltip->RelayEvent(m);
}

// Gets the hint text by sending an enabler through the normal command-enabling chain, so the code
// that handles a command also supplies its tooltip. No text leaves the pointer null.
TResult TGadgetWindow::EvNotify(uint id, TNotify& info) {
  if (Tooltip && info.hwndFrom == Tooltip->GetHandle() && info.code == TTN_GETDISPINFOW) {
    auto& di = reinterpret_cast<NMTTDISPINFOW&>(info);
    TooltipText.clear();
    TTooltipEnabler te(static_cast<uint>(info.idFrom), GetHandle(), TooltipText);
    EvCommandEnable(te);
    di.hinst = nullptr;
    // The tooltip control reads the string after this method has returned, so the text must live
    // in a member and not in a local.
    di.lpszText = TooltipText.empty() ? nullptr : TooltipText.data();
    return 0;
  }
  return TWindow::EvNotify(id, info);
}

uint TGadgetWindow::GetFlatStyle() { return g_flatStyle.load(); }
void TGadgetWindow::EnableFlatStyle(uint style) { g_flatStyle = style; }

bool TGadgetWindow::Create() {
  // A shrink-wrapped window is made at the size its gadgets want.
  if (ShrinkWrapWidth || ShrinkWrapHeight) {
    TSize want;
    GetDesiredSize(want);
    if (ShrinkWrapWidth) Attr.W = want.cx;
    if (ShrinkWrapHeight) Attr.H = want.cy;
  }
  return TWindow::Create();
}

void TGadgetWindow::SetupWindow() {
  TWindow::SetupWindow();
  // Covers the gadgets inserted before the window existed as well as those added during the base
  // set-up, for which Insert does not call Created.
  for (TGadget* g = Gadgets; g; g = g->Next) g->Created();
  if (WantTooltip && !Tooltip) MakeTooltip();
  LayoutSession();
}

void TGadgetWindow::CleanupWindow() {
  // Must happen while the handle still exists, because the system capture is released only for a
  // live window.
  if (Capture) GadgetReleaseCapture(*Capture);
  AtMouse = nullptr;
  TWindow::CleanupWindow();
}

bool TGadgetWindow::IdleAction(long idleCount) {
  bool more = false;
  if (idleCount == 0 && GetHandle())
    for (TGadget* g = Gadgets; g; g = g->Next) g->CommandEnable();
  // The gadget's call stands left of the ||, so it runs even when more is already true. The other
  // way round, one busy gadget would keep those after it from getting idle time. The return line
  // follows the same rule.
  for (TGadget* g = Gadgets; g; g = g->Next) more = g->IdleAction(idleCount) || more;
  return TWindow::IdleAction(idleCount) || more;
}

// A command without a control handle is treated as coming from a gadget, since
// TButtonGadget::Activate sends it with a zero lParam. This window's own response table has the
// first chance, and only an unmatched id goes on to the parent.
TResult TGadgetWindow::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
  if (!hWndCtl) {
    TEventInfo info(TEntryKind::Command, WM_COMMAND, id);
    if (Find(info)) return Dispatch(info, id, 0);
    // A gadget's command goes on to the parent.
    if (HWND parent = GetParentH()) return ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, notifyCode), 0);
    return 0;
  }
  return TWindow::EvCommand(id, hWndCtl, notifyCode);
}

void TGadgetWindow::EvCommandEnable(TCommandEnabler& ce) {
  TWindow::EvCommandEnable(ce);
  if (ce.GetHandled()) return;
  // A parent with a window object is called directly. The message serves a parent known only by
  // its handle.
  if (TWindow* parent = GetParentO()) {
    parent->EvCommandEnable(ce);
  } else if (HWND parentH = GetParentH()) {
    ::SendMessageW(parentH, WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&ce));
  }
}

void TGadgetWindow::Paint(TDC& dc, bool, TRect& rect) {
  for (TGadget* g = Gadgets; g; g = g->Next) {
    if (!g->IsVisible() || g->Bounds.IsEmpty()) continue;
    if (!rect.IsEmpty() && !rect.Touches(g->Bounds)) continue;
    int saved = dc.SaveDC();
    // Moves the origin to the gadget's corner, so gadgets draw from 0,0 wherever they are. The
    // present origin is added in case the DC is already shifted: origin 5 with a gadget at 40
    // gives 45. The clip below uses gadget coordinates and so must come after this.
    TPoint org = dc.GetViewportOrg();
    dc.SetViewportOrg(TPoint(org.x + g->Bounds.left, org.y + g->Bounds.top));
    if (g->Clip) dc.IntersectClipRect(TRect(0, 0, g->Bounds.Width(), g->Bounds.Height()));
    g->Paint(dc);
    dc.RestoreDC(saved);
  }
}

TGadget* TGadgetWindow::GadgetForMouse(const TPoint& point) const {
  TGadget* g = GadgetFromPoint(point);
  return g && g->GetEnabled() ? g : nullptr;
}

// While a gadget holds the capture it gets the moves alone, even outside its bounds, and AtMouse
// stays as it was. Otherwise a change of gadget sends leave to the old one and then enter to the
// new one.
void TGadgetWindow::EvMouseMove(uint modKeys, const TPoint& point) {
  RelayToTooltip(WM_MOUSEMOVE, modKeys, point);
  if (Capture) {
    Capture->MouseMove(modKeys, point - Capture->Bounds.TopLeft());
    return;
  }
  TGadget* g = GadgetForMouse(point);
  if (g != AtMouse) {
    if (AtMouse) AtMouse->MouseLeave(modKeys, point - AtMouse->Bounds.TopLeft());
    // Set before MouseEnter, so the entered gadget already finds itself under the mouse when it
    // asks; flat buttons use that to decide on their border.
    AtMouse = g;
    if (g) g->MouseEnter(modKeys, point - g->Bounds.TopLeft());
    if (HintMode == EnterHints) SetHintCommand(g ? g->GetId() : -1);
  }
  if (g) g->MouseMove(modKeys, point - g->Bounds.TopLeft());
}

void TGadgetWindow::EvLButtonDown(uint modKeys, const TPoint& point) {
  RelayToTooltip(WM_LBUTTONDOWN, modKeys, point);
  TGadget* g = Capture ? Capture : GadgetForMouse(point);
  if (!g) return;
  if (HintMode == PressHints) SetHintCommand(g->GetId());
  g->LButtonDown(modKeys, point - g->Bounds.TopLeft());
}

// The gadget is called last, since a button sends its command from there and the handler may
// change the gadget list. Nothing here uses the pointer afterwards.
void TGadgetWindow::EvLButtonUp(uint modKeys, const TPoint& point) {
  RelayToTooltip(WM_LBUTTONUP, modKeys, point);
  TGadget* g = Capture ? Capture : GadgetForMouse(point);
  if (HintMode == PressHints) SetHintCommand(-1);
  if (g) g->LButtonUp(modKeys, point - g->Bounds.TopLeft());
}

// Windows reports the second press of a fast pair as a double click. Treating it as a press keeps
// quick repeated clicks on a button from being lost.
void TGadgetWindow::EvLButtonDblClk(uint modKeys, const TPoint& point) { EvLButtonDown(modKeys, point); }

void TGadgetWindow::EvRButtonDown(uint modKeys, const TPoint& point) {
  RelayToTooltip(WM_RBUTTONDOWN, modKeys, point);
  TGadget* g = Capture ? Capture : GadgetForMouse(point);
  if (g) g->RButtonDown(modKeys, point - g->Bounds.TopLeft());
}

void TGadgetWindow::EvRButtonUp(uint modKeys, const TPoint& point) {
  TGadget* g = Capture ? Capture : GadgetForMouse(point);
  if (g) g->RButtonUp(modKeys, point - g->Bounds.TopLeft());
}

void TGadgetWindow::EvSize(uint, const TSize&) {
  // A resize made by LayoutSession is followed by its own layout call, so only size changes from
  // elsewhere are handled here.
  if (!InLayout) LayoutGadgets();
}

void TGadgetWindow::EvSysColorChange() {
  // Gives each gadget the chance to drop what it built from the old colours; buttons mark their
  // glyph for reloading.
  for (TGadget* g = Gadgets; g; g = g->Next) g->SysColorChange();
  Invalidate(true);
}

}  // namespace owl
