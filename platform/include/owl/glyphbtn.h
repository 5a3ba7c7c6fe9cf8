#pragma once
// TGlyphButton: a push button that paints itself (a glyph and its caption over a 3D face) and
// keeps its state in a word of bits; derived buttons change the look through the painting
// virtuals. TBtnBitmap: a bitmap whose face colour follows the system's 3D face colour.
//
// Painting (Paint -> PaintButton) runs, on the client rectangle:
//   PaintDefaultRect(dc, rect)  default button: a one-pixel frame of the window-frame colour,
//                                the rectangle shrinks by 1
//   PaintFrame(dc, rect)        a TUIBorder ButtonDn when pushed, else ButtonUp; the rectangle
//                                becomes the border's inside
//   PaintFace(dc, rect)         the 3D face, the glyph and the caption laid out by
//                                LayoutTextGlyph, both moved by (1, 1) when pushed, and the focus
//                                rectangle (PaintFocusRect) when the button has the focus.
// Mouse and keys behave as a push button's: pressed by the left button (with the capture) or
// the space bar, BN_CLICKED to the parent when released over the button; BM_SETSTATE,
// BM_GETSTATE, BM_SETSTYLE (BS_DEFPUSHBUTTON sets the default bit), BM_CLICK, WM_GETDLGCODE.
#include "owl/button.h"
#include "owl/celarray.h"
#include "owl/gdiobjec.h"

namespace owl {

class PLAPI TBtnBitmap : public TBitmap {
 public:
  // Loads BITMAP resource `resId` of `instance` (TXGdi when there is none). Pixels of
  // `faceColor` are drawn in the system's current 3D face colour; the default (Sys3dFace)
  // keeps the bitmap's pixels as they are.
  TBtnBitmap(HINSTANCE instance, TResId resId, const TColor& faceColor = TColor::Sys3dFace);
  TBtnBitmap(HBITMAP handle, const TColor& faceColor = TColor::Sys3dFace, TAutoDelete autoDelete = NoAutoDelete);
  ~TBtnBitmap() override;
  // Maps the face colour again after a change of the system colours.
  void UpdateFaceColor();

 private:
  TColor FaceColor;
  COLORREF MappedTo;  // the colour the face pixels have now
};

class PLAPI TGlyphButton : public TButton {
 public:
  // Button types. No type brings a stock glyph of its own: every button shows the glyph given
  // with SetGlyph.
  enum TGlyphButtonType : int {
    btCustom = 0,
  };
  // Which image a glyph stands for: the normal one (cel 0), the pushed one (cel 1), the
  // disabled one (cel 2).
  enum TGlyphType { gtUp = 0, gtDown = 1, gtDisabled = 2 };
  // Bits of the state word (IsSet, Set, Clear).
  enum TStateBits : uint {
    biPushed = 0x0001,     // pressed
    biFocus = 0x0002,      // has the focus (derived buttons use it for the hot look)
    biDefault = 0x0004,    // the dialog's default button
    biDisabled = 0x0008,   // disabled
    biShowText = 0x0010,   // the caption is shown
    biShowGlyph = 0x0020,  // the glyph is shown
    biGtDown = 0x0100,     // a pushed glyph is set
    biGtDisabled = 0x0200, // a disabled glyph is set
  };
  enum TLayoutStyle { lsNone, lsH_SGST, lsH_GSST, lsV_SGST, lsV_GSST };

  // A new child window (WS_CHILD | WS_VISIBLE | WS_TABSTOP, BS_PUSHBUTTON or BS_DEFPUSHBUTTON).
  TGlyphButton(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, int type = btCustom,
               bool isDefault = false, TModule* module = nullptr);
  // The dialog's control `resourceId`.
  TGlyphButton(TWindow* parent, int resourceId, int type = btCustom, TModule* module = nullptr);
  ~TGlyphButton() override;

  // A glyph for one image: a bitmap (owned with AutoDelete), a bitmap handle, or a BITMAP
  // resource of `module` (the button's module when null).
  void SetGlyph(TBitmap* bitmap, TGlyphType type = gtUp, TAutoDelete autoDelete = AutoDelete);
  void SetGlyph(HBITMAP bitmap, TGlyphType type = gtUp, TAutoDelete autoDelete = NoAutoDelete);
  void SetGlyph(TResId resId, TModule* module = nullptr, TGlyphType type = gtUp);
  TCelArray* GetCelArray() { return CelArray; }
  // Caption and glyph placement (LayoutTextGlyph).
  void SetLayoutStyle(TLayoutStyle style) { LayStyle = style; }
  TLayoutStyle GetLayoutStyle() const { return LayStyle; }

  bool IsSet(uint bits) const { return (ButtonFlags & bits) != 0; }
  uint Set(uint bits) { return ButtonFlags |= bits; }
  uint Clear(uint bits) { return ButtonFlags &= ~bits; }
  uint GetButtonFlags() const { return ButtonFlags; }

  // Message handlers (public so that derived buttons can call them).
  bool EvEraseBkgnd(HDC dc);
  void EvSetFocus(HWND hWndLostFocus);
  void EvKillFocus(HWND hWndGetFocus);
  uint EvGetDlgCode(const MSG* msg);
  void EvLButtonDown(uint modKeys, const TPoint& point);
  void EvLButtonDblClk(uint modKeys, const TPoint& point);
  void EvLButtonUp(uint modKeys, const TPoint& point);
  void EvMouseMove(uint modKeys, const TPoint& point);
  void EvKeyDown(uint key, uint repeatCount, uint flags);
  void EvKeyUp(uint key, uint repeatCount, uint flags);
  void EvEnable(bool enabled);
  void EvCancelMode();
  void EvSetFont(HFONT font, bool redraw);
  TResult EvGetFont(TParam1, TParam2);
  TResult EvSetText(TParam1, TParam2);
  TResult BmGetState(TParam1, TParam2);
  TResult BmSetState(TParam1, TParam2);
  TResult BmSetStyle(TParam1, TParam2);
  TResult BmClick(TParam1, TParam2);
  void EvSysColorChange();

 protected:
  LPCWSTR GetWindowClassName() override;
  void GetWindowClass(WNDCLASSEXW& wndClass) override;
  void SetupWindow() override;
  void Paint(TDC& dc, bool erase, TRect& rect) override;

  virtual void PaintButton(TDC& dc);
  virtual void PaintFrame(TDC& dc, TRect& rect);
  virtual void PaintDefaultRect(TDC& dc, TRect& rect);
  virtual void PaintFace(TDC& dc, const TRect& rect);
  virtual void PaintFocusRect(TDC& dc, const TRect& faceRect);
  // Places a text rectangle and a glyph rectangle (given with their sizes) in the face
  // rectangle: side by side, glyph first (lsH_GSST) or text first (lsH_SGST), or stacked
  // (lsV_*), with a gap of 4 pixels at 96 DPI between them, the pair centred; one alone is
  // centred.
  virtual void LayoutTextGlyph(const TRect& faceRect, TRect& textRect, TRect& glyphRect);
  // Makes the cel array (normal, pushed and disabled cels, the normal glyph standing in for a
  // missing one) from the glyphs; no glyph gives no cel array.
  virtual void BuildCelArray();

  // Presses or releases the button (biPushed) and repaints when that changes.
  void SetPushed(bool pushed);
  // The font for the caption: the button's own, the parent's (WM_GETFONT) or null.
  HFONT GetButtonFont() const;
  void ClickedNotify();

  TCelArray* CelArray = nullptr;
  TBitmap* UpBmp = nullptr;
  TBitmap* DownBmp = nullptr;
  TBitmap* DisabledBmp = nullptr;
  HFONT BtnFont = nullptr;
  TLayoutStyle LayStyle = lsH_GSST;
  int BtnType = btCustom;

 private:
  void InitGlyphButton(int type);
  void FreeGlyph(TBitmap*& bitmap, bool& owned);
  uint ButtonFlags = 0;
  bool OwnUp = false;
  bool OwnDown = false;
  bool OwnDisabled = false;
  bool CelsDirty = true;
  DECLARE_RESPONSE_TABLE(TGlyphButton);
};

}  // namespace owl
