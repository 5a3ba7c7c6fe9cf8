// TGlyphButton (a self-painting push button with a glyph and a caption) and TBtnBitmap.
#include <algorithm>

#include "owl/glyphbtn.h"
#include "owl/uihelper.h"
#include "pl/dialog.h"
#include "pl/icon.h"

namespace owl {

// ---- TBtnBitmap -------------------------------------------------------------------------------------

TBtnBitmap::TBtnBitmap(HINSTANCE instance, TResId resId, const TColor& faceColor)
    : TBitmap(static_cast<HBITMAP>(::LoadImageW(instance, resId, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)), AutoDelete),
      FaceColor(faceColor),
      MappedTo(faceColor.GetValue()) {
  // LoadImageW returns null when the resource cannot be loaded. The check turns that into an
  // exception before UpdateFaceColor works on the pixels.
  CheckValid();
  UpdateFaceColor();
}

TBtnBitmap::TBtnBitmap(HBITMAP handle, const TColor& faceColor, TAutoDelete autoDelete)
    : TBitmap(handle, autoDelete), FaceColor(faceColor), MappedTo(faceColor.GetValue()) {
  CheckValid();
  UpdateFaceColor();
}

TBtnBitmap::~TBtnBitmap() = default;

// Repaints the pixels that show the face colour with the system's current one. MappedTo holds the
// colour now in the bitmap, not the one it was loaded with. If it is 0xC0C0C0 and the system
// colour is 0xF0F0F0, matching pixels turn 0xF0F0F0 and the next change searches for that value.
void TBtnBitmap::UpdateFaceColor() {
  COLORREF now = TColor::Sys3dFace.GetValue();
  if (FaceColor == TColor::Sys3dFace || FaceColor == TColor::SysBtnFace) return;  // nothing to map
  if (now == MappedTo) return;
  HDC mem = ::CreateCompatibleDC(nullptr);
  // The bitmap must not be selected into another DC at this point, or this selection fails.
  HGDIOBJ old = ::SelectObject(mem, GetHandle());
  int w = Width(), h = Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((::GetPixel(mem, x, y) & 0xFFFFFFu) == (MappedTo & 0xFFFFFFu)) ::SetPixel(mem, x, y, now);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  MappedTo = now;
}

// ---- TGlyphButton ------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TGlyphButton, TButton)
  EV_WM_PAINT,
  EV_WM_ERASEBKGND,
  EV_WM_SETFOCUS,
  EV_WM_KILLFOCUS,
  EV_WM_GETDLGCODE,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_LBUTTONUP,
  EV_WM_MOUSEMOVE,
  EV_WM_KEYDOWN,
  EV_WM_KEYUP,
  EV_WM_ENABLE,
  EV_WM_CANCELMODE,
  EV_WM_SETFONT,
  EV_WM_SYSCOLORCHANGE,
  EV_MESSAGE(WM_GETFONT, EvGetFont),
  EV_MESSAGE(WM_SETTEXT, EvSetText),
  EV_MESSAGE(BM_GETSTATE, BmGetState),
  EV_MESSAGE(BM_SETSTATE, BmSetState),
  EV_MESSAGE(BM_SETSTYLE, BmSetStyle),
  EV_MESSAGE(BM_CLICK, BmClick),
END_RESPONSE_TABLE;

TGlyphButton::TGlyphButton(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, int type, bool isDefault,
                           TModule* module)
    : TButton(parent, id, text, x, y, w, h, isDefault, module) {
  InitGlyphButton(type);
  if (isDefault) Set(biDefault);
}

// A button from a dialog resource has its style in the template, so the default state is picked up
// later, in SetupWindow.
TGlyphButton::TGlyphButton(TWindow* parent, int resourceId, int type, TModule* module)
    : TButton(parent, resourceId, module) {
  InitGlyphButton(type);
}

TGlyphButton::~TGlyphButton() {
  delete CelArray;
  FreeGlyph(UpBmp, OwnUp);
  FreeGlyph(DownBmp, OwnDown);
  FreeGlyph(DisabledBmp, OwnDisabled);
}

void TGlyphButton::InitGlyphButton(int type) {
  BtnType = type;
  Set(biShowText | biShowGlyph);
}

// Takes both variables by reference and resets them together, so a slot never keeps a pointer to a
// deleted bitmap. A bitmap that is not owned is just forgotten.
void TGlyphButton::FreeGlyph(TBitmap*& bitmap, bool& owned) {
  if (owned) delete bitmap;
  bitmap = nullptr;
  owned = false;
}

// A class name of its own goes with the altered window class below; the standard button class
// keeps its background brush.
LPCWSTR TGlyphButton::GetWindowClassName() { return L"OWL_GlyphBtn"; }

void TGlyphButton::GetWindowClass(WNDCLASSEXW& wndClass) {
  TButton::GetWindowClass(wndClass);
  wndClass.hbrBackground = nullptr;  // the button paints all of itself
}

// The messages report only later changes, so the state the window already has once it exists is
// read here into the flag bits.
void TGlyphButton::SetupWindow() {
  TButton::SetupWindow();
  if (IsDefPB || (GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) Set(biDefault);
  if (!IsWindowEnabled()) Set(biDisabled);
  if (::GetFocus() == GetHandle()) Set(biFocus);
}

// Replaces one of the three images and frees the previous one if the button owned it. A null
// bitmap empties the slot. The biGtDown and biGtDisabled bits tell PaintFace whether a separate
// image exists for that state.
void TGlyphButton::SetGlyph(TBitmap* bitmap, TGlyphType type, TAutoDelete autoDelete) {
  bool own = autoDelete == AutoDelete;
  switch (type) {
    case gtUp:
      FreeGlyph(UpBmp, OwnUp);
      UpBmp = bitmap;
      OwnUp = own && bitmap;
      break;
    case gtDown:
      FreeGlyph(DownBmp, OwnDown);
      DownBmp = bitmap;
      OwnDown = own && bitmap;
      if (bitmap) Set(biGtDown); else Clear(biGtDown);
      break;
    case gtDisabled:
      FreeGlyph(DisabledBmp, OwnDisabled);
      DisabledBmp = bitmap;
      OwnDisabled = own && bitmap;
      if (bitmap) Set(biGtDisabled); else Clear(biGtDisabled);
      break;
  }
  // The cel array is rebuilt at the next paint, so setting three glyphs in a row costs one
  // rebuild. Nothing is invalidated here; a visible button shows the new glyph when it is next
  // repainted.
  CelsDirty = true;
}

void TGlyphButton::SetGlyph(HBITMAP bitmap, TGlyphType type, TAutoDelete autoDelete) {
  // There are two owners to tell apart: the button always owns the new TBitmap wrapper, while
  // autoDelete decides whether that wrapper deletes the HBITMAP.
  SetGlyph(bitmap ? new TBitmap(bitmap, autoDelete) : nullptr, type, AutoDelete);
}

void TGlyphButton::SetGlyph(TResId resId, TModule* module, TGlyphType type) {
  TModule* m = module ? module : GetModule();
  SetGlyph(new TBtnBitmap(m ? m->GetHandle() : nullptr, resId), type, AutoDelete);
}

void TGlyphButton::BuildCelArray() {
  // Cleared before the early returns, so a button without an up glyph does not try again at each
  // paint.
  CelsDirty = false;
  delete CelArray;
  CelArray = nullptr;
  if (!UpBmp) return;
  TSize size = UpBmp->Size();
  if (size.cx <= 0 || size.cy <= 0) return;
  // The cel numbers are the ones PaintFace chooses from: 0 up, 1 down, 2 disabled. All cels have
  // the size of the up glyph, and a missing image is filled with the up glyph so that no cel stays
  // blank.
  CelArray = new TCelArray(size, 3);
  CelArray->SetCel(0, *UpBmp);
  CelArray->SetCel(1, DownBmp ? *DownBmp : *UpBmp);
  CelArray->SetCel(2, DisabledBmp ? *DisabledBmp : *UpBmp);
}

// A font set on the button wins over the parent's. The result can be null, with no parent or a
// parent that reports none, and PaintFace then makes a font itself.
HFONT TGlyphButton::GetButtonFont() const {
  if (BtnFont) return BtnFont;
  HWND parent = GetParentH();
  return parent ? reinterpret_cast<HFONT>(::SendMessageW(parent, WM_GETFONT, 0, 0)) : nullptr;
}

void TGlyphButton::SetPushed(bool pushed) {
  // Mouse moves and key repeat call this over and over; leaving when nothing changes avoids
  // needless repaints.
  if (pushed == IsSet(biPushed)) return;
  if (pushed)
    Set(biPushed);
  else
    Clear(biPushed);
  Invalidate(false);
}

// SendMessageW returns only after the parent has handled the click, and that handler may destroy
// the button. Callers therefore do this last and touch no member afterwards.
void TGlyphButton::ClickedNotify() {
  HWND parent = ::GetParent(GetHandle());
  if (!parent) return;
  int id = ::GetDlgCtrlID(GetHandle());
  ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetHandle()));
}

// ---- Painting -------------------------------------------------------------------------------------

void TGlyphButton::Paint(TDC& dc, bool, TRect&) {
  if (CelsDirty) BuildCelArray();
  PaintButton(dc);
}

// Paints from the outside in. PaintDefaultRect and PaintFrame each shrink rect by what they drew,
// so the order matters: a default button of 75 by 23 leaves 73 by 21 for the frame, and the face
// gets what lies inside that.
void TGlyphButton::PaintButton(TDC& dc) {
  TRect rect = GetClientRect();
  PaintDefaultRect(dc, rect);
  PaintFrame(dc, rect);
  PaintFace(dc, rect);
}

void TGlyphButton::PaintDefaultRect(TDC& dc, TRect& rect) {
  if (!IsSet(biDefault)) return;
  TBrush frame(TColor(::GetSysColor(COLOR_WINDOWFRAME)));
  dc.FrameRect(rect, frame);
  rect = rect.InflatedBy(-1, -1);
}

void TGlyphButton::PaintFrame(TDC& dc, TRect& rect) {
  TUIBorder border(rect, IsSet(biPushed) ? TUIBorder::ButtonDn : TUIBorder::ButtonUp);
  border.Paint(dc);
  rect = border.GetClientRect();
}

void TGlyphButton::PaintFace(TDC& dc, const TRect& rect) {
  TBrush face(TColor::Sys3dFace);
  // Nothing has erased the background, because the button answers WM_ERASEBKGND itself. This fill
  // removes the previous image.
  dc.FillRect(rect, face);

  TRect glyphRect, textRect;
  int cel = 0;
  // Pressed is tested before disabled. Without a separate image for the state, cel stays 0 and the
  // up glyph is used.
  if (IsSet(biShowGlyph) && CelArray) {
    if (IsSet(biPushed) && IsSet(biGtDown))
      cel = 1;
    else if (IsSet(biDisabled) && IsSet(biGtDisabled))
      cel = 2;
    glyphRect = TRect(TPoint(0, 0), CelArray->CelSize());
  }
  tstring text = IsSet(biShowText) ? GetWindowText() : tstring();
  HFONT font = GetButtonFont();
  TDefaultGUIFont2* guiFont = font ? nullptr : new TDefaultGUIFont2;
  // Selected directly, not through the TDC, so RestoreObjects knows nothing of it and oldFont has
  // to be put back by hand below.
  HGDIOBJ oldFont = ::SelectObject(dc, font ? font : guiFont->GetHandle());
  if (!text.empty()) {
    TRect measure(0, 0, std::max(0, rect.Width() - glyphRect.Width()), 0x7FFF);
    dc.DrawText(text, -1, measure, DT_CALCRECT | DT_SINGLELINE);
    // DT_CALCRECT sets the width to what the text needs, which can exceed the room beside the
    // glyph, so it is capped. On a face 60 wide with a glyph of 16, a text needing 70 gets 44.
    textRect = TRect(0, 0, std::min(measure.Width(), std::max(0, rect.Width() - glyphRect.Width())), measure.Height());
  }
  if (!textRect.IsEmpty() || !glyphRect.IsEmpty()) LayoutTextGlyph(rect, textRect, glyphRect);
  // Shifted after the layout, so the content moves down and right by one pixel while pressed and
  // keeps its spacing.
  if (IsSet(biPushed)) {
    textRect = textRect.OffsetBy(1, 1);
    glyphRect = glyphRect.OffsetBy(1, 1);
  }
  if (!glyphRect.IsEmpty()) {
    TMemoryDC mem(dc);
    mem.SelectObject(CelArray->GetBitmap());
    TPoint at = CelArray->CelOffset(cel);
    // The top left pixel of the cel defines the transparent colour, so a glyph needs background
    // there.
    TColor transparent = mem.GetPixel(at);
    if (IsSet(biDisabled) && cel != 2) {
      // No disabled image: the glyph's dark pixels as a highlight-over-shadow silhouette.
      TSize size = CelArray->CelSize();
      COLORREF hi = ::GetSysColor(COLOR_3DHIGHLIGHT), sh = ::GetSysColor(COLOR_3DSHADOW);
      // Pass 0 draws the highlight one pixel down and to the right, pass 1 the shadow at the true
      // position. The shadow must come second to cover the highlight where they overlap.
      for (int pass = 0; pass < 2; ++pass)
        for (int y = 0; y < size.cy; ++y)
          for (int x = 0; x < size.cx; ++x) {
            COLORREF c = ::GetPixel(mem, at.x + x, at.y + y);
            if (c == transparent.GetValue()) continue;
            // The weights add up to 100, so lum runs from 0 to 255. Pure red gives 255 * 30 / 100
            // = 76 and is drawn; light grey 192 gives 192 and is left out by the limit of 160.
            int lum = (GetRValue(c) * 30 + GetGValue(c) * 59 + GetBValue(c) * 11) / 100;
            if (lum >= 160) continue;
            int px = glyphRect.left + x + (pass == 0 ? 1 : 0), py = glyphRect.top + y + (pass == 0 ? 1 : 0);
            // The offset highlight could fall outside the face, so each point is checked to keep
            // it off the frame.
            if (rect.Contains(TPoint(px, py))) ::SetPixel(dc, px, py, pass == 0 ? hi : sh);
          }
    } else {
      dc.TransparentBlt(glyphRect, mem, CelArray->CelRect(cel), transparent);
    }
    mem.RestoreBitmap();
  }
  if (!textRect.IsEmpty()) {
    uint format = DT_SINGLELINE | DT_CENTER | DT_VCENTER;
    if (IsSet(biDisabled)) {
      TUIFace::DrawTextEtched(dc, textRect, text, format);
    } else {
      // The TDC restores only selected objects, not modes or colours, so both are saved and set
      // back here.
      int mode = dc.SetBkMode(TRANSPARENT);
      TColor old = dc.SetTextColor(TColor::SysBtnText);
      dc.DrawText(text, -1, textRect, format);
      dc.SetTextColor(old);
      dc.SetBkMode(mode);
    }
  }
  ::SelectObject(dc, oldFont);
  // Safe to delete only now that the old font is back in the DC. When the button or its parent
  // supplied the font, guiFont is null and this does nothing.
  delete guiFont;
  // DrawFocusRect inverts pixels, so it must run once, on a freshly painted face and after the
  // text.
  if (IsSet(biFocus)) PaintFocusRect(dc, rect);
}

void TGlyphButton::PaintFocusRect(TDC& dc, const TRect& faceRect) {
  TRect r = faceRect.InflatedBy(-2, -2);
  if (!r.IsEmpty()) dc.DrawFocusRect(r);
}

// Replaces both rectangles with their final places, taking only their sizes as input. Glyph and
// text are centred as one block. On a face from 0 to 100 with a glyph 16 wide, text 40 wide and a
// gap of 4, total is 60 and x is 50 - 30 = 20. The glyph then starts at 20 and the text at 20 + 16
// + 4 = 40; with the text first, the text starts at 20 and the glyph at 64.
void TGlyphButton::LayoutTextGlyph(const TRect& faceRect, TRect& textRect, TRect& glyphRect) {
  TSize t = textRect.Size(), g = glyphRect.Size();
  bool haveText = !textRect.IsEmpty(), haveGlyph = !glyphRect.IsEmpty();
  TScreenDC screen;
  // The gap scales with the screen, 4 pixels at 96 dpi and 6 at 144, and drops to 0 when there is
  // only one item, which then sits exactly in the centre.
  int gap = (haveText && haveGlyph) ? ::MulDiv(4, screen.GetDeviceCaps(LOGPIXELSX), 96) : 0;
  TPoint c(faceRect.left + faceRect.Width() / 2, faceRect.top + faceRect.Height() / 2);
  bool vertical = LayStyle == lsV_SGST || LayStyle == lsV_GSST;
  bool textFirst = LayStyle == lsH_SGST || LayStyle == lsV_SGST;
  // An empty rectangle can still have a width or a height; zeroing it keeps that from pushing the
  // other item off centre.
  if (!haveText) t = TSize(0, 0);
  if (!haveGlyph) g = TSize(0, 0);
  if (!vertical) {
    int total = t.cx + g.cx + gap;
    int x = c.x - total / 2;
    int gx = textFirst ? x + t.cx + gap : x;
    int tx = textFirst ? x : x + g.cx + gap;
    glyphRect = TRect(TPoint(gx, c.y - g.cy / 2), g);
    textRect = TRect(TPoint(tx, c.y - t.cy / 2), t);
  } else {
    int total = t.cy + g.cy + gap;
    int y = c.y - total / 2;
    int gy = textFirst ? y + t.cy + gap : y;
    int ty = textFirst ? y : y + g.cy + gap;
    glyphRect = TRect(TPoint(c.x - g.cx / 2, gy), g);
    textRect = TRect(TPoint(c.x - t.cx / 2, ty), t);
  }
}

// ---- Messages ---------------------------------------------------------------------------------------

bool TGlyphButton::EvEraseBkgnd(HDC) { return true; }

void TGlyphButton::EvSetFocus(HWND) {
  Set(biFocus);
  Invalidate(false);
}

// Losing the focus abandons a press without a click. Once the capture and biPushed are gone, a
// later button-up or space-up is ignored.
void TGlyphButton::EvKillFocus(HWND) {
  Clear(biFocus);
  if (IsSet(biPushed)) {
    if (::GetCapture() == GetHandle()) ::ReleaseCapture();
    Clear(biPushed);
  }
  Invalidate(false);
}

// The dialog manager reads this answer to find the default button, and moves that role between
// buttons with BM_SETSTYLE.
uint TGlyphButton::EvGetDlgCode(const MSG*) {
  return static_cast<uint>(DLGC_BUTTON | (IsSet(biDefault) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON));
}

void TGlyphButton::EvLButtonDown(uint, const TPoint&) {
  if (::GetFocus() != GetHandle()) ::SetFocus(GetHandle());
  ::SetCapture(GetHandle());
  // The capture taken above keeps mouse messages coming when the pointer leaves the button, which
  // EvMouseMove and EvLButtonUp rely on.
  SetPushed(true);
}

// Windows sends the second press of a quick pair as a double click. Treating it as a press makes
// each of the two count.
void TGlyphButton::EvLButtonDblClk(uint modKeys, const TPoint& point) { EvLButtonDown(modKeys, point); }

// While the mouse is held, the button pops up when the pointer leaves it and goes down again when
// it returns.
void TGlyphButton::EvMouseMove(uint, const TPoint& point) {
  if (::GetCapture() == GetHandle()) SetPushed(GetClientRect().Contains(point));
}

void TGlyphButton::EvLButtonUp(uint, const TPoint& point) {
  if (::GetCapture() != GetHandle()) return;
  // Must be worked out before the next two steps, since SetPushed(false) clears the bit it depends
  // on. Releasing outside the button is no click.
  bool click = IsSet(biPushed) && GetClientRect().Contains(point);
  ::ReleaseCapture();
  SetPushed(false);
  if (click) ClickedNotify();
}

void TGlyphButton::EvKeyDown(uint key, uint, uint) {
  // A space press is ignored while the mouse holds the button, so the two kinds of press do not
  // mix.
  if (key == VK_SPACE && ::GetCapture() != GetHandle()) SetPushed(true);
}

void TGlyphButton::EvKeyUp(uint key, uint, uint) {
  // biPushed must still be set from the key press. If the focus was lost in between, EvKillFocus
  // has cleared it and no click is sent.
  if (key != VK_SPACE || !IsSet(biPushed) || ::GetCapture() == GetHandle()) return;
  SetPushed(false);
  ClickedNotify();
}

void TGlyphButton::EvEnable(bool enabled) {
  if (enabled) {
    Clear(biDisabled);
  } else {
    // Disabling in the middle of a press cancels it, so no click follows and the button is not
    // drawn pressed.
    if (::GetCapture() == GetHandle()) ::ReleaseCapture();
    Clear(biPushed);
    Set(biDisabled);
  }
  Invalidate(false);
}

void TGlyphButton::EvCancelMode() {
  if (::GetCapture() == GetHandle()) ::ReleaseCapture();
  SetPushed(false);
}

// Only the handle is stored and the button never deletes it, so whoever sent it must keep the font
// alive while the button uses it.
void TGlyphButton::EvSetFont(HFONT font, bool redraw) {
  BtnFont = font;
  if (redraw) Invalidate(false);
}

// Reports the button's own font only; unlike GetButtonFont it does not ask the parent. A result of
// 0 stands for the system font.
TResult TGlyphButton::EvGetFont(TParam1, TParam2) {
  if (BtnFont) return reinterpret_cast<TResult>(BtnFont);
  return IsFlagSet(wfPredefinedClass) ? DefaultProcessing() : 0;
}

TResult TGlyphButton::EvSetText(TParam1, TParam2) {
  // Must come first: it stores the new caption, which PaintFace later reads through GetWindowText.
  TResult r = DefaultProcessing();
  Invalidate(false);
  return r;
}

TResult TGlyphButton::BmGetState(TParam1, TParam2) {
  return (IsSet(biPushed) ? BST_PUSHED : 0) | (IsSet(biFocus) ? BST_FOCUS : 0);
}

// Changes the pressed look only; no click is sent to the parent.
TResult TGlyphButton::BmSetState(TParam1 p1, TParam2) {
  SetPushed(p1 != 0);
  return 0;
}

TResult TGlyphButton::BmSetStyle(TParam1 p1, TParam2 p2) {
  bool wasDefault = IsSet(biDefault);
  if ((p1 & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
    Set(biDefault);
  else
    Clear(biDefault);
  // p2 is the sender's redraw flag. Only the default ring depends on the style here, so a change
  // that leaves it alone needs no repaint.
  if (p2 && wasDefault != IsSet(biDefault)) Invalidate(false);
  return 0;
}

// Runs through the ordinary mouse handlers: the press takes the capture that EvLButtonUp insists
// on, and the point (0, 0) lies inside the client area, so the release counts as a click.
TResult TGlyphButton::BmClick(TParam1, TParam2) {
  // As the system's buttons: a press and a release at the client origin.
  HWND h = GetHandle();
  ::SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  ::SendMessageW(h, WM_LBUTTONUP, 0, 0);
  return 0;
}

// Glyphs loaded as TBtnBitmap are remapped to the new face colour; plain bitmaps and empty slots
// fail the cast and are skipped. The cels still show the old colour, so they are marked for
// rebuilding before the repaint.
void TGlyphButton::EvSysColorChange() {
  for (TBitmap* b : {UpBmp, DownBmp, DisabledBmp})
    if (auto* btn = dynamic_cast<TBtnBitmap*>(b)) btn->UpdateFaceColor();
  CelsDirty = true;
  Invalidate(false);
}

}  // namespace owl
