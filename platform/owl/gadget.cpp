// Gadgets: TMargins, TGadget (bounds, borders, margins, border styles, flags), and the simple
// gadgets TSeparatorGadget, TTextGadget and TControlGadget.
#include "owl/gadget.h"

#include <algorithm>

#include "owl/controlg.h"
#include "owl/gadgetwi.h"
#include "owl/textgadg.h"

namespace owl {

// ---- TMargins ------------------------------------------------------------------------------------

void TMargins::GetPixels(int& left, int& right, int& top, int& bottom, int fontHeight) const {
  auto px = [&](int v) {
    switch (Units) {
      case Pixels: return v;
      case BorderUnits: return v * ::GetSystemMetrics(SM_CXBORDER);
      // Layout units are eighths of the font height, and adding 4 rounds to the nearest pixel: 4
      // units at height 13 give (52 + 4) / 8 = 7. A font height of 0 gives 0.
      case LayoutUnits: default: return (v * fontHeight + 4) / 8;
    }
  };
  left = px(Left);
  right = px(Right);
  top = px(Top);
  bottom = px(Bottom);
}

// ---- TGadget ---------------------------------------------------------------------------------------

namespace {

// Draws a one-pixel frame: top and left in `tl`, bottom and right in `br`.
void Frame(TDC& dc, const TRect& r, COLORREF tl, COLORREF br) {
  if (r.IsEmpty()) return;
  HBRUSH a = ::CreateSolidBrush(tl), b = ::CreateSolidBrush(br);
  // The top and left strips stop one pixel short, so the top-right and bottom-left corners take
  // the `br` color. In a 10 by 10 rectangle the top strip covers x 0 to 8, and the right strip
  // owns x 9.
  RECT top{r.left, r.top, r.right - 1, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom - 1};
  RECT bottom{r.left, r.bottom - 1, r.right, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
  ::FillRect(dc, &top, a);
  ::FillRect(dc, &left, a);
  ::FillRect(dc, &bottom, b);
  ::FillRect(dc, &right, b);
  ::DeleteObject(a);
  ::DeleteObject(b);
}

}  // namespace

TGadget::TGadget(int id, TBorderStyle borderStyle) : Id(id) { SetBorderStyle(borderStyle); }

TGadget::~TGadget() {
  // A gadget deleted while still in a window takes itself out, so the window does not keep a
  // pointer to it.
  if (Window) Window->Remove(*this);
}

void TGadget::SetEnabled(bool enabled) {
  if (GetEnabled() == enabled) return;
  Flags = enabled ? (Flags | Enabled) : (Flags & ~Enabled);
  Invalidate(true);
}

void TGadget::SetVisible(bool visible) {
  if (IsVisible() == visible) return;
  Flags = visible ? (Flags | Visible) : (Flags & ~Visible);
  // Visibility affects layout, so the window is told of a size change instead of just being
  // repainted.
  if (Window) Window->GadgetChangedSize(*this);
}

void TGadget::SetIgnoreCommandEnableSetCheck(bool ignore) {
  Flags = ignore ? (Flags | IgnoreCommandEnableSetCheck) : (Flags & ~IgnoreCommandEnableSetCheck);
}

void TGadget::SetIgnoreCommandEnableSetText(bool ignore) {
  Flags = ignore ? (Flags | IgnoreCommandEnableSetText) : (Flags & ~IgnoreCommandEnableSetText);
}

void TGadget::GetDesiredSize(TSize& size) {
  int l, r, t, b;
  GetOuterSizes(l, r, t, b);
  // A shrink-wrapped side reports only borders and margins, and derived classes add their content
  // to that. A fixed side reports its current size, which is how SetSize takes effect in layout.
  size.cx = ShrinkWrapWidth ? l + r : Bounds.Width();
  size.cy = ShrinkWrapHeight ? t + b : Bounds.Height();
}

void TGadget::SetBounds(const TRect& rect) {
  if (rect == Bounds) return;
  // The old area is invalidated before Bounds changes and the new one after, so both the vacated
  // and the newly covered parts are repainted.
  if (Window && Window->GetHandle()) Window->InvalidateRect(Bounds, true);
  Bounds = rect;
  if (Window && Window->GetHandle()) Window->InvalidateRect(Bounds, true);
  // Called once Bounds holds the new place, and skipped when nothing changed.
  Moved();
}

bool TGadget::IdleAction(long) { return false; }
void TGadget::CommandEnable() {}
void TGadget::SysColorChange() {}
void TGadget::Created() {}
void TGadget::Inserted() {}
void TGadget::Moved() {}
void TGadget::Removed() {}

bool TGadget::PtIn(const TPoint& point) {
  // The point is relative to the gadget's own corner, not the window's. The right and bottom edges
  // are outside: a width of 20 accepts x from 0 to 19.
  return IsVisible() && point.x >= 0 && point.y >= 0 && point.x < Bounds.Width() && point.y < Bounds.Height();
}

void TGadget::Paint(TDC& dc) { PaintBorder(dc); }

void TGadget::PaintBorder(TDC& dc) {
  // Drawing starts at 0,0, so the caller must have moved the DC origin to the gadget's corner.
  TRect r(0, 0, Bounds.Width(), Bounds.Height());
  COLORREF hi = ::GetSysColor(COLOR_3DHIGHLIGHT), sh = ::GetSysColor(COLOR_3DSHADOW);
  COLORREF dk = ::GetSysColor(COLOR_3DDKSHADOW), lt = ::GetSysColor(COLOR_3DLIGHT);
  switch (BorderStyle) {
    case None: break;
    case Plain: Frame(dc, r, ::GetSysColor(COLOR_WINDOWFRAME), ::GetSysColor(COLOR_WINDOWFRAME)); break;
    case Raised: Frame(dc, r, hi, sh); break;
    case Recessed: Frame(dc, r, sh, hi); break;
    case Embossed:
      // The two-line styles draw a second frame one pixel further in. Swapping light and shadow
      // between the frames makes a ridge here and a groove in Grooved.
      Frame(dc, r, hi, sh);
      Frame(dc, r.InflatedBy(-1, -1), sh, hi);
      break;
    case Grooved:
      Frame(dc, r, sh, hi);
      Frame(dc, r.InflatedBy(-1, -1), hi, sh);
      break;
    case ButtonUp:
    case WndRaised:
      Frame(dc, r, hi, dk);
      Frame(dc, r.InflatedBy(-1, -1), lt, sh);
      break;
    case ButtonDn:
    case WndRecessed:
    case WellSet:
      Frame(dc, r, sh, hi);
      Frame(dc, r.InflatedBy(-1, -1), dk, lt);
      break;
  }
}

void TGadget::MouseEnter(uint, const TPoint&) {}
void TGadget::MouseMove(uint, const TPoint&) {}
void TGadget::MouseLeave(uint, const TPoint&) {}

void TGadget::LButtonDown(uint, const TPoint&) {
  // Capture keeps mouse messages coming to this gadget after the pointer leaves it, until
  // LButtonUp releases it. Overrides that still want tracking must call the base versions of both.
  if (TrackMouse && Window) Window->GadgetSetCapture(*this);
}

void TGadget::RButtonDown(uint, const TPoint&) {}

void TGadget::LButtonUp(uint, const TPoint&) {
  if (TrackMouse && Window) Window->GadgetReleaseCapture(*this);
}

void TGadget::RButtonUp(uint, const TPoint&) {}

void TGadget::SetShrinkWrap(bool shrinkWrapWidth, bool shrinkWrapHeight) {
  // Only the flags change and no layout is requested, so the effect shows the next time the window
  // asks for the desired size.
  ShrinkWrapWidth = shrinkWrapWidth;
  ShrinkWrapHeight = shrinkWrapHeight;
}

void TGadget::SetSize(const TSize& size) {
  SetBounds(TRect(Bounds.TopLeft(), size));
  // Laying out again is needed because the neighbors may have to move. The window may then give
  // the gadget different bounds.
  if (Window) Window->GadgetChangedSize(*this);
}

void TGadget::SetBorders(const TBorders& borders) {
  Borders = borders;
  if (Window) Window->GadgetChangedSize(*this);
}

void TGadget::SetMargins(const TMargins& margins) {
  Margins = margins;
  if (Window) Window->GadgetChangedSize(*this);
}

void TGadget::SetBorderStyle(TBorderStyle style) {
  BorderStyle = style;
  uint w = 0;
  switch (style) {
    case None: w = 0; break;
    case Plain:
    case Raised:
    case Recessed: w = 1; break;
    default: w = 2; break;
  }
  // Widths are in border units that match the number of frames PaintBorder draws: 0, 1 or 2. This
  // replaces any widths set earlier through SetBorders.
  Borders.Left = Borders.Right = Borders.Top = Borders.Bottom = w;
}

void TGadget::GetOuterSizes(int& left, int& right, int& top, int& bottom) {
  int border = ::GetSystemMetrics(SM_CXBORDER);
  // Outside a window there is no font height, so margins in layout units count as 0 until the
  // gadget is inserted.
  int font = Window ? static_cast<int>(Window->GetFontHeight()) : 0;
  Margins.GetPixels(left, right, top, bottom, font);
  // A margin of 4 layout units at font height 16 is 8 pixels; with a border width of 2 and a
  // one-pixel system border, the side takes 10.
  left += static_cast<int>(Borders.Left) * border;
  right += static_cast<int>(Borders.Right) * border;
  top += static_cast<int>(Borders.Top) * border;
  bottom += static_cast<int>(Borders.Bottom) * border;
}

void TGadget::GetInnerRect(TRect& rect) {
  int l, r, t, b;
  GetOuterSizes(l, r, t, b);
  // The rectangle is relative to the gadget. The maximum keeps a gadget too small for its edges
  // from getting a negative size: width 6 with 4 on each side gives an empty strip at 4.
  rect = TRect(l, t, std::max(l, Bounds.Width() - r), std::max(t, Bounds.Height() - b));
}

void TGadget::Invalidate(bool erase) {
  if (Window && Window->GetHandle()) Window->InvalidateRect(Bounds, erase);
}

void TGadget::InvalidateRect(const TRect& rect, bool erase) {
  // The caller's rectangle is relative to the gadget, so it is shifted to window coordinates.
  // Bounds in Invalidate is already in them.
  if (Window && Window->GetHandle()) Window->InvalidateRect(rect.OffsetBy(Bounds.left, Bounds.top), erase);
}

void TGadget::Update() {
  if (Window && Window->GetHandle()) Window->UpdateWindow();
}

// ---- TSeparatorGadget ----------------------------------------------------------------------------

TSeparatorGadget::TSeparatorGadget(int size, bool showSeparator)
    : TGadget(0, None), Size(size > 0 ? size : 6), ShowSeparator(showSeparator) {
  SetEnabled(false);
  Bounds = TRect(0, 0, Size, Size);
}

TSeparatorGadget::~TSeparatorGadget() = default;

void TSeparatorGadget::Inserted() {
  // Fixed in the tiling direction, stretched across it by the window.
  Bounds = TRect(0, 0, Size, Size);
  // With shrink-wrapping on, GetDesiredSize would report only edges, which are 0 without a border.
  // Turning it off makes it report Bounds.
  ShrinkWrapWidth = ShrinkWrapHeight = false;
}

void TSeparatorGadget::Paint(TDC& dc) {
  if (!ShowSeparator) return;
  // Horizontal tiling needs a vertical line between neighbors, and the other direction a
  // horizontal one. Without a window, horizontal is assumed.
  bool horizontal = !Window || Window->GetDirection() == TGadgetWindow::Horizontal;
  HBRUSH sh = ::CreateSolidBrush(::GetSysColor(COLOR_3DSHADOW)), hi = ::CreateSolidBrush(::GetSysColor(COLOR_3DHIGHLIGHT));
  int w = Bounds.Width(), h = Bounds.Height();
  if (horizontal) {
    // The pair straddles the middle: at width 6 the shadow is column 2 and the highlight column 3.
    // Each line stops one pixel short of both ends.
    int x = w / 2 - 1;
    RECT a{x, 1, x + 1, h - 1}, b{x + 1, 1, x + 2, h - 1};
    ::FillRect(dc, &a, sh);
    ::FillRect(dc, &b, hi);
  } else {
    int y = h / 2 - 1;
    RECT a{1, y, w - 1, y + 1}, b{1, y + 1, w - 1, y + 2};
    ::FillRect(dc, &a, sh);
    ::FillRect(dc, &b, hi);
  }
  ::DeleteObject(sh);
  ::DeleteObject(hi);
}

// ---- TTextGadget -----------------------------------------------------------------------------------

TTextGadget::TTextGadget(int id, TBorderStyle style, TAlign align, uint numChars, LPCWSTR text, TFont* font)
    : TGadget(id, style), Text(text ? text : L""), Align(align), NumChars(numChars), Font(font) {
  SetShrinkWrap(true, true);
  Margins = TMargins(TMargins::Pixels, 2, 2, 0, 0);
}

// The gadget owns the font passed to its constructor, so that font must come from new and not be
// shared.
TTextGadget::~TTextGadget() { delete Font; }

void TTextGadget::SetText(LPCWSTR text) {
  tstring t = text ? text : L"";
  if (t == Text) return;
  Text = std::move(t);
  // A repaint is enough, with no new layout, because the width depends on NumChars and not on the
  // text.
  Invalidate(true);
}

void TTextGadget::SetAlign(TAlign align) {
  Align = align;
  Invalidate(true);
}

void TTextGadget::SetTextColor(const TColor& color) {
  TextColor = color;
  Invalidate(true);
}

void TTextGadget::SetBkgndColor(const TColor& color) {
  BkgndColor = color;
  Invalidate(true);
}

void TTextGadget::GetDesiredSize(TSize& size) {
  TGadget::GetDesiredSize(size);
  // The gadget's own font comes first, then the window's. With neither, only the edges can be
  // measured.
  const TFont* font = Font ? Font : (Window ? &Window->GetFont() : nullptr);
  if (!font) return;
  TEXTMETRICW tm = font->GetTextMetrics();
  // Room is kept for NumChars average characters: 10 at an average of 7 pixels add 70 to the
  // edges. Wider text is clipped when drawn.
  if (ShrinkWrapWidth) size.cx += static_cast<int>(NumChars) * tm.tmAveCharWidth;
  if (ShrinkWrapHeight) size.cy += tm.tmHeight + 2;
}

void TTextGadget::Paint(TDC& dc) {
  PaintBorder(dc);
  TRect inner;
  GetInnerRect(inner);
  TRect all(0, 0, Bounds.Width(), Bounds.Height());
  int border = ::GetSystemMetrics(SM_CXBORDER);
  // The background covers everything inside the borders, margins included, while the text stays
  // within `inner`, which leaves the margins out.
  TRect face(static_cast<int>(Borders.Left) * border, static_cast<int>(Borders.Top) * border,
             all.right - static_cast<int>(Borders.Right) * border, all.bottom - static_cast<int>(Borders.Bottom) * border);
  HBRUSH bk = ::CreateSolidBrush(BkgndColor.GetValue());
  ::FillRect(dc, &face, bk);
  ::DeleteObject(bk);
  const TFont* font = Font ? Font : (Window ? &Window->GetFont() : nullptr);
  HGDIOBJ old = font ? ::SelectObject(dc, font->GetHandle()) : nullptr;
  // Transparent mode keeps DrawTextW from filling behind the letters with the DC's own background
  // color.
  int mode = ::SetBkMode(dc, TRANSPARENT);
  COLORREF color = ::SetTextColor(dc, TextColor.GetValue());
  uint align = Align == Left ? DT_LEFT : Align == Center ? DT_CENTER : DT_RIGHT;
  ::DrawTextW(dc, Text.c_str(), static_cast<int>(Text.size()), &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
  ::SetTextColor(dc, color);
  ::SetBkMode(dc, mode);
  // The earlier font goes back into the DC, because a font still selected there cannot be deleted
  // properly.
  if (old) ::SelectObject(dc, old);
}

// ---- TControlGadget --------------------------------------------------------------------------------

TControlGadget::TControlGadget(TWindow& control, TBorderStyle style) : TGadget(control.Attr.Id, style), Control(&control) {
  SetShrinkWrap(true, true);
}

TControlGadget::~TControlGadget() {
  // Leave the window here, while Removed is still this class's; then the control window, which
  // belongs to the gadget, goes too.
  if (Window) Window->Remove(*this);
  // This comes after Remove, which may still call Removed, and that uses the control.
  delete Control;
}

void TControlGadget::GetDesiredSize(TSize& size) {
  TGadget::GetDesiredSize(size);
  // Before the control has a window, its creation size stands in for the real one.
  TRect r = Control->GetHandle() ? Control->GetWindowRect() : TRect(0, 0, Control->Attr.W, Control->Attr.H);
  if (ShrinkWrapWidth) size.cx += r.Width();
  if (ShrinkWrapHeight) size.cy += r.Height();
}

void TControlGadget::SetBounds(const TRect& rect) {
  TGadget::SetBounds(rect);
  TRect inner;
  GetInnerRect(inner);
  // The control is a child of the gadget window, so the gadget-relative rectangle is shifted: a
  // gadget at x 100 with a left edge of 4 puts the control at 104.
  inner.Offset(Bounds.left, Bounds.top);
  // The place is also stored in Attr, so a control without a window yet will be created where the
  // layout put it.
  Control->Attr.X = inner.left;
  Control->Attr.Y = inner.top;
  Control->Attr.W = inner.Width();
  Control->Attr.H = inner.Height();
  if (Control->GetHandle()) Control->SetWindowPos(nullptr, inner, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TControlGadget::Inserted() {
  Control->SetParent(Window);
  // If the gadget window does not exist yet, creation waits for Created. Testing the control's
  // handle in both places prevents a second window.
  if (Window && Window->GetHandle() && !Control->GetHandle()) Control->Create();
}

void TControlGadget::Created() {
  if (Window && Window->GetHandle() && !Control->GetHandle()) Control->Create();
}

void TControlGadget::Removed() {
  // The control's window is only hidden here; the control itself lives until the gadget is
  // destroyed.
  if (Control->GetHandle()) Control->ShowWindow(SW_HIDE);
}

void TControlGadget::Paint(TDC& dc) { PaintBorder(dc); }

}  // namespace owl
