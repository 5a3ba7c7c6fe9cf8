// Button gadgets: TButtonGadget (glyph, types, states, pressed tracking, activation, command
// enabling), TButtonTextGadget (text and glyph layouts) and their command enablers.
#include <algorithm>

#include "../gdiplus/gdiplus_internal.h"
#include "owl/btntextg.h"
#include "owl/gadgetwi.h"
#include "pl/resource.h"

namespace owl {

namespace {

// Glyph pixels of exactly this light grey count as background. TransparentBlt skips them for
// enabled buttons, and the disabled drawing tests for the same value pixel by pixel.
constexpr COLORREF kGlyphTransparent = RGB(192, 192, 192);
constexpr int kTextGap = 2;

// A GDI bitmap of the BITMAP resource, or null.
HBITMAP LoadGlyph(HINSTANCE instance, LPCWSTR name, TSize* size) {
  HRSRC res = ::FindResourceW(instance, name, RT_BITMAP);
  if (!res) return nullptr;
  // The pointer refers to the module's own resource data, so nothing here frees it. Only the
  // decoded bitmap is owned, and it is deleted below.
  const void* p = ::LockResource(::LoadResource(instance, res));
  DWORD bytes = ::SizeofResource(instance, res);
  if (!p || !bytes) return nullptr;
  Gdiplus::GpBitmap* bmp = nullptr;
  if (Gdiplus::detail::DecodePackedDib(static_cast<const uint8_t*>(p), bytes, &bmp) != Gdiplus::Ok) return nullptr;
  std::vector<uint8_t> bits(bmp->pixels.size() * 4);
  // Each pixel is packed with blue in the low byte, and a 32-bit GDI bitmap wants blue, green,
  // red, then an unused byte. For example, 0xFF112233 becomes the bytes 33 22 11 00.
  for (size_t i = 0; i < bmp->pixels.size(); ++i) {
    uint32_t v = bmp->pixels[i];
    bits[i * 4] = static_cast<uint8_t>(v);
    bits[i * 4 + 1] = static_cast<uint8_t>(v >> 8);
    bits[i * 4 + 2] = static_cast<uint8_t>(v >> 16);
    bits[i * 4 + 3] = 0;
  }
  HBITMAP h = ::CreateBitmap(bmp->width, bmp->height, 1, 32, bits.data());
  *size = TSize(bmp->width, bmp->height);
  delete bmp;
  return h;
}

// A null result makes FindResourceW search the executable itself, which is the fallback for a
// gadget that has no window or whose window has no module.
HINSTANCE ModuleOf(const TGadgetWindow* window) {
  if (window && window->GetModule()) return window->GetModule()->GetHandle();
  return nullptr;
}

}  // namespace

// ---- Enablers ----------------------------------------------------------------------------------

TButtonGadgetEnabler::TButtonGadgetEnabler(HWND hWndReceiver, TButtonGadget* gadget)
    : TCommandEnabler(static_cast<uint>(gadget->GetId()), hWndReceiver), Gadget(gadget) {}
TButtonGadgetEnabler::~TButtonGadgetEnabler() = default;

void TButtonGadgetEnabler::Enable(bool enable) {
  TCommandEnabler::Enable(enable);
  Gadget->SetEnabled(enable);
}

// A glyph button has no caption, so the text is dropped and Handled stays as it was. The text
// gadget's enabler overrides this.
void TButtonGadgetEnabler::SetText(LPCWSTR) {}

// Marks the command handled even when the gadget ignores checks. TGadgetWindow::EvCommandEnable
// stops at a handled enabler, so the request is not passed on to the parent window. States other
// than Checked and Indeterminate release the button.
void TButtonGadgetEnabler::SetCheck(int state) {
  Handled = true;
  if (Gadget->IsIgnoreCommandEnableSetCheck()) return;
  Gadget->SetButtonState(state == Checked ? TButtonGadget::Down
                         : state == Indeterminate ? TButtonGadget::Indeterminate
                                                  : TButtonGadget::Up);
}

TButtonTextGadgetEnabler::TButtonTextGadgetEnabler(HWND hWndReceiver, TButtonTextGadget* gadget)
    : TButtonGadgetEnabler(hWndReceiver, gadget) {}
TButtonTextGadgetEnabler::~TButtonTextGadgetEnabler() = default;

void TButtonTextGadgetEnabler::SetText(LPCWSTR text) {
  Handled = true;
  if (Gadget->IsIgnoreCommandEnableSetText()) return;
  // The cast holds because this enabler's constructor accepts only a TButtonTextGadget. Null text
  // becomes an empty caption.
  static_cast<TButtonTextGadget*>(Gadget)->SetText(text ? text : L"");
}

// ---- TButtonGadget -------------------------------------------------------------------------------

TButtonGadget::TButtonGadget(TResId glyphResIdOrIndex, int id, TType type, bool enabled, TState state,
                             bool sharedGlyph)
    : TGadget(id, ButtonUp), ResId(glyphResIdOrIndex), Type(type), State(state), SharedGlyph(sharedGlyph) {
  Flags = enabled ? (Flags | Enabled) : (Flags & ~Enabled);
  // Shrink-wrapping both ways is what lets GetDesiredSize add the glyph. An axis without it keeps
  // the size the base class reports.
  SetShrinkWrap(true, true);
  TrackMouse = true;
}

TButtonGadget::~TButtonGadget() {
  if (Glyph) ::DeleteObject(Glyph);
}

// Idle-time command enabling can arrive here again and again with an unchanged state. The early
// return keeps that from repainting the button each time.
void TButtonGadget::SetButtonState(TState state) {
  if (state == State) return;
  State = state;
  Invalidate(true);
}

// Loads the glyph on first use. Code that reads Glyph must call this first, as PaintImage does, or
// it may see a bitmap that has not been built yet.
TSize TButtonGadget::GetGlyphSize() {
  if (!GlyphBuilt) BuildCelArray();
  return GlyphSize;
}

// Can be called again at any time, since it frees the previous bitmap first. GlyphBuilt is set
// before loading, so a missing or undecodable resource is not looked up again on every paint; the
// size then stays 0 by 0. The resource module comes from whatever Window is set at that moment.
void TButtonGadget::BuildCelArray() {
  GlyphBuilt = true;
  if (Glyph) ::DeleteObject(Glyph);
  Glyph = nullptr;
  GlyphSize = TSize(0, 0);
  if (ResId == TResId()) return;
  Glyph = LoadGlyph(ModuleOf(Window), ResId, &GlyphSize);
}

TDib* TButtonGadget::GetGlyphDib() { return nullptr; }
void TButtonGadget::ReleaseGlyphDib(TDib*) {}

// Only marks the glyph stale. The next GetGlyphSize call, at the latest while painting, frees the
// old bitmap and loads it again.
void TButtonGadget::SysColorChange() {
  GlyphBuilt = false;
  Invalidate(true);
}

void TButtonGadget::GetDesiredSize(TSize& size) {
  TGadget::GetDesiredSize(size);
  TSize glyph = GetGlyphSize();
  if (ShrinkWrapWidth) size.cx += glyph.cx;
  if (ShrinkWrapHeight) size.cy += glyph.cy;
}

void TButtonGadget::SetBounds(const TRect& rect) {
  TGadget::SetBounds(rect);
  TRect inner;
  GetInnerRect(inner);
  TSize glyph = GetGlyphSize();
  // Centres the glyph in the inner rectangle. With inner.left 4, an inner width of 24 and a
  // 16-pixel glyph, x is 4 + (24 - 16) / 2 = 8. A glyph larger than the space gets an origin
  // outside it, and PaintImage clips the excess.
  BitmapOrigin = TPoint(inner.left + (inner.Width() - glyph.cx) / 2, inner.top + (inner.Height() - glyph.cy) / 2);
}

// Offers this button to the command-enabling chain. The enabler lives on the stack, which works
// because SendMessageW returns only after the handlers have finished with it. Without a window
// handle there is nobody to ask.
void TButtonGadget::CommandEnable() {
  if (!Window || !Window->GetHandle()) return;
  TButtonGadgetEnabler ge(Window->GetHandle(), this);
  ::SendMessageW(Window->GetHandle(), WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&ge));
}

// Swaps BorderStyle just for the base class call and puts it back, so the configured style
// survives. Being down wins over the flat style, so a pressed flat button still gets a border even
// when the mouse is elsewhere.
void TButtonGadget::PaintBorder(TDC& dc) {
  // Down (or pressed) buttons look sunken; in the flat style an up button shows no border.
  TBorderStyle saved = BorderStyle;
  bool down = Pressed || State == Down;
  if (down) {
    BorderStyle = ButtonDn;
  } else if ((TGadgetWindow::GetFlatStyle() & TGadgetWindow::FlatStandard) && Window && Window->GetGadgetAtMouse() != this) {
    BorderStyle = None;
  }
  TGadget::PaintBorder(dc);
  BorderStyle = saved;
}

// Draws in gadget coordinates, with 0,0 at the button's corner, because TGadgetWindow::Paint has
// already moved the viewport origin. The face is filled first, since the glyph's transparent
// pixels let it show through.
void TButtonGadget::Paint(TDC& dc) {
  TRect face(0, 0, Bounds.Width(), Bounds.Height());
  HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
  ::FillRect(dc, &face, brush);
  ::DeleteObject(brush);
  PaintBorder(dc);
  TRect inner;
  GetInnerRect(inner);
  PaintImage(dc, inner);
}

void TButtonGadget::PaintImage(TDC& dc, const TRect& rect) {
  if (State == Indeterminate) return;
  TSize glyph = GetGlyphSize();
  if (!Glyph || glyph.cx <= 0 || glyph.cy <= 0) return;
  TPoint at = BitmapOrigin;
  // The one-pixel shift matches the one PaintText gives the caption, so glyph and text move
  // together when the button goes down.
  if (Pressed || State == Down) at.Offset(1, 1);
  int saved = dc.SaveDC();
  dc.IntersectClipRect(rect);
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, Glyph);
  if (GetEnabled()) {
    ::TransparentBlt(dc, at.x, at.y, glyph.cx, glyph.cy, mem, 0, 0, glyph.cx, glyph.cy, kGlyphTransparent);
  } else {
    // Disabled: the glyph's dark pixels as a highlight-over-shadow silhouette.
    COLORREF hi = ::GetSysColor(COLOR_3DHIGHLIGHT), sh = ::GetSysColor(COLOR_3DSHADOW);
    // Pass 0 draws the highlight one pixel down and right, and pass 1 draws the shadow at the true
    // position, so the shadow wins where they overlap.
    for (int pass = 0; pass < 2; ++pass)
      for (int y = 0; y < glyph.cy; ++y)
        for (int x = 0; x < glyph.cx; ++x) {
          COLORREF c = ::GetPixel(mem, x, y);
          if (c == kGlyphTransparent) continue;
          // Weighted brightness from 0 to 255; only pixels below 160 belong to the silhouette. Mid
          // grey (128, 128, 128) gives 128 and is drawn, while yellow (255, 255, 0) gives 22695 /
          // 100 = 226 and is skipped.
          int lum = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
          if (lum >= 160) continue;
          if (pass == 0)
            ::SetPixel(dc, at.x + x + 1, at.y + y + 1, hi);
          else
            ::SetPixel(dc, at.x + x, at.y + y, sh);
        }
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  dc.RestoreDC(saved);
}

void TButtonGadget::BeginPressed(const TPoint&) {
  Pressed = true;
  Invalidate(true);
}

// Ends the pressed look without running the command. MouseMove uses it when the pointer slides
// off, and BeginPressed can turn the look on again if it comes back.
void TButtonGadget::CancelPressed(const TPoint&, bool) {
  Pressed = false;
  Invalidate(true);
}

// Completes a click: updates the state according to Type, then sends WM_COMMAND to the gadget's
// window. The message goes last so that a handler reading the button already sees its new state,
// and no member is touched after it.
void TButtonGadget::Activate(const TPoint&) {
  Pressed = false;
  switch (Type) {
    case Exclusive:
    case SemiExclusive: {
      // A click on an exclusive button that is already down leaves it down, while a semi-exclusive
      // one pops up, leaving its group with none selected.
      TState next = (Type == SemiExclusive && State == Down) ? Up : Down;
      if (next == Down && Window) {
        // Release the exclusive buttons of this one's group: its exclusive neighbours.
        TGadget* first = nullptr;
        bool inRun = false;
        // A group is an unbroken run of exclusive or semi-exclusive buttons in the gadget list;
        // any other gadget ends it. In the order A, B, separator, C, D with C clicked, the
        // separator resets first, C sets it again, and the loop below releases only D.
        for (TGadget* g = Window->FirstGadget(); g; g = g->NextGadget()) {
          auto* b = dynamic_cast<TButtonGadget*>(g);
          bool exclusive = b && (b->Type == Exclusive || b->Type == SemiExclusive);
          if (!exclusive) {
            if (inRun) break;
            first = nullptr;
            continue;
          }
          if (!first) first = g;
          if (g == this) inRun = true;
        }
        for (TGadget* g = first; g; g = g->NextGadget()) {
          auto* b = dynamic_cast<TButtonGadget*>(g);
          if (!b || (b->Type != Exclusive && b->Type != SemiExclusive)) break;
          if (b != this) b->SetButtonState(Up);
        }
      }
      SetButtonState(next);
      break;
    }
    case NonExclusive: SetButtonState(State == Down ? Up : Down); break;
    case Command:
    case RepeatCmd: break;
  }
  Invalidate(true);
  if (Window && Window->GetHandle())
    ::SendMessageW(Window->GetHandle(), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetId()), 0), 0);
}

void TButtonGadget::LButtonDown(uint modKeys, const TPoint& point) {
  if (!GetEnabled()) return;
  TGadget::LButtonDown(modKeys, point);
  BeginPressed(point);
}

// Only a button holding the gadget capture follows the pointer, so moving over a button with the
// mouse up never presses it. Leaving the button lifts the pressed look and returning restores it.
void TButtonGadget::MouseMove(uint modKeys, const TPoint& point) {
  TGadget::MouseMove(modKeys, point);
  if (!Window || Window->GetCapture() != this) return;
  bool inside = PtIn(point);
  if (inside && !Pressed)
    BeginPressed(point);
  else if (!inside && Pressed)
    CancelPressed(point, true);
}

// The click counts only if the button was still pressed and the release falls inside it. Pressed
// is read before the base handler runs, so the decision rests on the state at the moment of
// release.
void TButtonGadget::LButtonUp(uint modKeys, const TPoint& point) {
  bool wasPressed = Pressed;
  TGadget::LButtonUp(modKeys, point);
  if (wasPressed && PtIn(point)) {
    Activate(point);
  } else if (wasPressed) {
    CancelPressed(point);
  }
}

// ---- TButtonTextGadget ---------------------------------------------------------------------------

TButtonTextGadget::TButtonTextGadget(int id, TResId glyph, TStyle style, TType type, bool enabled, TState state,
                                     bool sharedGlyph, uint numChars)
    : TButtonGadget(glyph, id, type, enabled, state, sharedGlyph), Style(style), NumChars(numChars) {
  // Room between the text and the button's edges.
  if (style & sText) Margins = TMargins(TMargins::Pixels, 3, 3, 1, 1);
}

TButtonTextGadget::~TButtonTextGadget() { delete Font; }

// Changed text can change the width, so the window lays out all its gadgets again. A gadget that
// shows no text just stores the string.
void TButtonTextGadget::SetText(const tstring& text, bool repaint) {
  if (text == Text) return;
  Text = text;
  if (Window && (Style & sText)) {
    Window->GadgetChangedSize(*this);
    if (repaint) Invalidate(true);
  }
}

void TButtonTextGadget::SetStyle(TStyle style, bool repaint) {
  Style = style;
  if (Window) {
    Window->GadgetChangedSize(*this);
    if (repaint) Invalidate(true);
  }
}

void TButtonTextGadget::SetLayoutStyle(TLayoutStyle style, bool repaint) {
  LayoutStyle = style;
  if (Window) {
    Window->GadgetChangedSize(*this);
    if (repaint) Invalidate(true);
  }
}

// Alignment is applied only when the text is drawn and does not affect the measured size, so no
// new layout is needed, unlike the other setters.
void TButtonTextGadget::SetAlign(TAlign align, bool repaint) {
  Align = align;
  if (repaint) Invalidate(true);
}

// Takes ownership of the font and deletes the previous one. Null goes back to the window's font.
// The identity test matters: without it, passing the current font would delete it and keep the
// dangling pointer.
void TButtonTextGadget::SetFont(TFont* font, bool repaint) {
  if (font == Font) return;
  delete Font;
  Font = font;
  if (Window) {
    Window->GadgetChangedSize(*this);
    if (repaint) Invalidate(true);
  }
}

// The width never falls below NumChars average characters, so short captions can share one width:
// with NumChars 10 and an average of 6, a 45-pixel text still reports 60. Empty text keeps the
// full line height.
void TButtonTextGadget::GetTextSize(TSize& size) {
  const TFont* font = Font ? Font : (Window ? &Window->GetFont() : nullptr);
  if (!font) {
    size = TSize(0, 0);
    return;
  }
  TEXTMETRICW tm = font->GetTextMetrics();
  TSize extent = Text.empty() ? TSize(0, tm.tmHeight) : font->GetTextExtent(Text);
  size.cx = std::max(static_cast<int>(extent.cx), static_cast<int>(NumChars) * tm.tmAveCharWidth);
  size.cy = tm.tmHeight;
}

void TButtonTextGadget::GetDesiredSize(TSize& size) {
  if (Style & sBitmap)
    TButtonGadget::GetDesiredSize(size);
  else
    TGadget::GetDesiredSize(size);
  if (!(Style & sText)) return;
  TSize text;
  GetTextSize(text);
  bool both = (Style & sBitmap) && GetGlyphSize().cx > 0;
  int gap = both ? kTextGap : 0;
  // Side by side, widths add up and the height is the larger of the two. If the glyph part is 26
  // by 21, the text 40 by 13 and the vertical edges total 6, the result is 26 + 2 + 40 = 68 wide
  // and max(21, 19) = 21 high. Stacked layouts swap the roles.
  if (LayoutStyle == lTextLeft || LayoutStyle == lTextRight) {
    if (ShrinkWrapWidth) size.cx += gap + text.cx;
    if (ShrinkWrapHeight) {
      int l, r, t, b;
      GetOuterSizes(l, r, t, b);
      size.cy = std::max(static_cast<int>(size.cy), t + b + static_cast<int>(text.cy));
    }
  } else {
    if (ShrinkWrapWidth) {
      int l, r, t, b;
      GetOuterSizes(l, r, t, b);
      size.cx = std::max(static_cast<int>(size.cx), l + r + static_cast<int>(text.cx));
    }
    if (ShrinkWrapHeight) size.cy += gap + text.cy;
  }
}

// Splits the face between text and glyph. One part gets its measured size and the other takes what
// remains after the gap. For lTextLeft with a face from 0 to 60 and text 30 wide, the text gets 0
// to 30 and the glyph 32 to 60.
void TButtonTextGadget::Layout(TRect& face, TRect& textRect, TRect& btnRect) {
  textRect = btnRect = TRect();
  if (Style == sBitmap) {
    btnRect = face;
    return;
  }
  if (Style == sText) {
    textRect = face;
    return;
  }
  TSize text;
  GetTextSize(text);
  TSize glyph = GetGlyphSize();
  switch (LayoutStyle) {
    case lTextLeft:
      textRect = TRect(face.left, face.top, face.left + text.cx, face.bottom);
      btnRect = TRect(textRect.right + kTextGap, face.top, face.right, face.bottom);
      break;
    case lTextRight:
      btnRect = TRect(face.left, face.top, face.left + glyph.cx, face.bottom);
      textRect = TRect(btnRect.right + kTextGap, face.top, face.right, face.bottom);
      break;
    case lTextTop:
      textRect = TRect(face.left, face.top, face.right, face.top + text.cy);
      btnRect = TRect(face.left, textRect.bottom + kTextGap, face.right, face.bottom);
      break;
    case lTextBottom:
      textRect = TRect(face.left, face.bottom - text.cy, face.right, face.bottom);
      btnRect = TRect(face.left, face.top, face.right, textRect.top - kTextGap);
      break;
  }
}

void TButtonTextGadget::SetBounds(const TRect& rect) {
  TButtonGadget::SetBounds(rect);
  // The base class has already centred the glyph in the whole inner area, which suits a glyph-only
  // button. Only when text shares the space must the origin be worked out again, from the glyph's
  // part.
  if (!(Style & sBitmap) || Style == sBitmap) return;
  TRect inner, textRect, btnRect;
  GetInnerRect(inner);
  Layout(inner, textRect, btnRect);
  TSize glyph = GetGlyphSize();
  BitmapOrigin = TPoint(btnRect.left + (btnRect.Width() - glyph.cx) / 2, btnRect.top + (btnRect.Height() - glyph.cy) / 2);
}

void TButtonTextGadget::PaintText(TDC& dc, TRect& rect, const tstring& text) {
  if (State == Indeterminate || text.empty()) return;
  const TFont* font = Font ? Font : (Window ? &Window->GetFont() : nullptr);
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font->GetHandle()) : nullptr;
  int mode = ::SetBkMode(dc, TRANSPARENT);
  uint align = Align == aLeft ? DT_LEFT : Align == aCenter ? DT_CENTER : DT_RIGHT;
  uint format = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | align;
  TRect r = rect;
  // Works on a copy of the rectangle, so the shift for a pressed button does not reach the caller.
  if (Pressed || State == Down) r.Offset(1, 1);
  COLORREF old;
  if (GetEnabled()) {
    old = ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  } else {
    // Etched: highlight one pixel down and right, then the shadow.
    old = ::SetTextColor(dc, ::GetSysColor(COLOR_3DHIGHLIGHT));
    RECT shifted{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &shifted, format);
    ::SetTextColor(dc, ::GetSysColor(COLOR_3DSHADOW));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
  }
  ::SetTextColor(dc, old);
  ::SetBkMode(dc, mode);
  if (oldFont) ::SelectObject(dc, oldFont);
}

void TButtonTextGadget::Paint(TDC& dc) {
  TRect all(0, 0, Bounds.Width(), Bounds.Height());
  HBRUSH brush = ::CreateSolidBrush(::GetSysColor(COLOR_3DFACE));
  ::FillRect(dc, &all, brush);
  ::DeleteObject(brush);
  PaintBorder(dc);
  TRect inner, textRect, btnRect;
  GetInnerRect(inner);
  Layout(inner, textRect, btnRect);
  if (Style & sText) PaintText(dc, textRect, Text);
  // The rectangle passed here only clips. The glyph's position is the BitmapOrigin stored by
  // SetBounds, so a change of style or layout must go through GadgetChangedSize to move it.
  if (Style & sBitmap) PaintImage(dc, btnRect);
}

// Repeats the base method with the text enabler, through which a command handler can also change
// the caption.
void TButtonTextGadget::CommandEnable() {
  if (!Window || !Window->GetHandle()) return;
  TButtonTextGadgetEnabler ge(Window->GetHandle(), this);
  ::SendMessageW(Window->GetHandle(), WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&ge));
}

}  // namespace owl
