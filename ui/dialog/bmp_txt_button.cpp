/*
 * Draws a push button with a glyph and a caption, in the themed or the classic look, and shows a
 * popup with hover text. SetupWindow picks the look and records it in unthemed_; the mouse, key
 * and focus handlers then change the button's state bits and flags such as hot_ and clicked_ and
 * mostly just invalidate, leaving the drawing to the paint methods that read them. PaintFace
 * chooses the look, and both looks meet in PaintGlyphAndCaption. For the popup, a mouse move arms
 * the leave tracking and a timer, the timer shows and later removes the popup, and leaving the
 * button resets the cycle.
 */
#include "ui/dialog/bmp_txt_button.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <owl/dialog.h>
#include <owl/system.h>
#include <owl/uihelper.h>
#include <pl/gdiplus.h>

#include "ui/bitmaps/bitmap_window.h"
#include "ui/bitmaps/resource_bitmaps.h"
#include "ui/module_instance.h"
#include "ui/popup/popup.h"
#include "ui/theme.h"
#include "ui/xptest.h"

namespace ORVControls {

namespace {

constexpr int kGlyphButtonType = 16;
constexpr uint32_t kSetupStyleBits = 0xE;
constexpr UINT kMeasureFormat = DT_CALCRECT | DT_WORDBREAK;                // 0x410
constexpr UINT kDrawFormat = DT_CENTER | DT_VCENTER | DT_WORDBREAK;        // 0x15
constexpr int kPartPushButton = BP_PUSHBUTTON;

// Drops each ampersand, doubled ones too: "&Open" becomes "Open", so DrawTextW finds no prefix to
// underline.
std::wstring WithoutAmpersands(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text)
    if (c != L'&') out += c;
  return out;
}

}  // namespace

DEFINE_RESPONSE_TABLE1(TBmpTxtButton, owl::TGlyphButton)
  EV_MESSAGE(WM_PAINT, EvPaintThroughPaint),
  EV_WM_MOUSEMOVE,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_KEYUP,
  EV_WM_KEYDOWN,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_MOUSELEAVE,
  EV_WM_TIMER,
  EV_WM_THEMECHANGED,
  EV_WM_RBUTTONDOWN,
  EV_WM_MBUTTONDOWN,
  EV_WM_CANCELMODE,
  EV_WM_KILLFOCUS,
  EV_WM_ENABLE,
END_RESPONSE_TABLE;

TBmpTxtButton::TBmpTxtButton(owl::TDialog* parentDialog, ORV::String hoverText)
    : owl::TGlyphButton(parentDialog, kHelpId, kGlyphButtonType, nullptr) {
  Init(std::move(hoverText));
}

TBmpTxtButton::TBmpTxtButton(owl::TWindow* parent, ORV::String hoverText)
    : owl::TGlyphButton(parent, kHelpId, L"", 0, 0, 0, 0, kGlyphButtonType, false, nullptr) {
  Init(std::move(hoverText));
}

// Shared by both constructors. The theme stays null here because opening it takes the window
// handle, which SetupWindow has.
void TBmpTxtButton::Init(ORV::String hoverText) {
  hoverText_ = std::move(hoverText);
  themeClass_ = L"BUTTON";
  popupTime_ = 5000;
  theme_ = nullptr;
  popup_ = nullptr;
}

TBmpTxtButton::~TBmpTxtButton() {
  DeletePopup();
  ORVLinkingUtils::CloseThemeOrIgnore(theme_);
  hoverText_ = ORV::String();
}

void TBmpTxtButton::SetHoverText(ORV::String text) { hoverText_ = std::move(text); }

// Looks for the resource in the button's own module first, then in the instance that created the
// window, and last in the toolkit's module.
void TBmpTxtButton::SetGlyphResource(UINT resId) {
  HINSTANCE instance = GetModule() ? GetModule()->GetHandle() : nullptr;
  if (!instance && GetHandle()) instance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(GetHandle(), GWLP_HINSTANCE));
  if (!instance) instance = ToolkitModuleInstance();
  SetGlyphResource(instance, resId);
}

void TBmpTxtButton::SetGlyphResource(HINSTANCE module, UINT resId) {
  // AutoDelete hands the new bitmap to the button, so it must not be deleted here.
  SetGlyph(new owl::TBtnBitmap(module, owl::TResId(static_cast<int>(resId))), gtUp, owl::AutoDelete);
  if (GetHandle()) Invalidate();
}

void TBmpTxtButton::SetupWindow() {
  if (PassesXpTest()) theme_ = ORVLinkingUtils::OpenThemeOrNull(GetHandle(), themeClass_);
  unthemed_ = theme_ == nullptr;
  hot_ = clicked_ = keyboardFocus_ = tracking_ = popupShown_ = false;
  elapsed_ = 0;
  ModifyStyle(0, kSetupStyleBits);
  owl::TGlyphButton::SetupWindow();
}

owl::TResult TBmpTxtButton::EvPaintThroughPaint(owl::TParam1, owl::TParam2) {
  PaintThroughPaint(*this);
  return 0;
}

// ---- Hover, mouse and keys --------------------------------------------------------------------

void TBmpTxtButton::DeletePopup() {
  // The member is cleared before the delete, so a handler that runs while the popup is being
  // destroyed finds null and cannot delete it twice.
  ORV::Popup* p = popup_;
  popup_ = nullptr;
  delete p;
}

// Leaves popupShown_ alone: a popup that has already been shown does not come back until the
// pointer leaves the button.
void TBmpTxtButton::StopHover() {
  if (hoverText_.IsEmpty()) return;
  KillTimer(kHoverTimer);
  DeletePopup();
}

// Ends a press without sending a click to the parent. The capture is given up only if this button
// holds it.
void TBmpTxtButton::ReleaseButton() {
  if (::GetCapture() == GetHandle()) ::ReleaseCapture();
  Clear(biPushed);
  Invalidate();
}

void TBmpTxtButton::LeaveHot() {
  hot_ = false;
  if (IsSet(biPushed)) SendMessage(BM_SETSTATE, 0);
  Clear(biFocus);
  // The bit is read again because the message above may already have cleared it; only a button
  // that is still pushed has to be released here.
  if (IsSet(biPushed)) ReleaseButton();
  else Invalidate();
  Invalidate();
}

void TBmpTxtButton::EvMouseMove(owl::uint modKeys, const owl::TPoint& point) {
  // Windows cancels the tracking once it has sent WM_MOUSELEAVE, so it is requested once per visit
  // and EvMouseLeave clears the flag for the next one.
  if (!tracking_) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetHandle();
    TrackMouseEvent(&track);
    tracking_ = true;
  }
  // Setting a timer that is already running restarts it, so each move postpones the popup until
  // the pointer has rested for one kTick. After a click no popup is started until the pointer has
  // left.
  if (!popupShown_ && !hoverText_.IsEmpty() && !clicked_) timerId_ = SetTimer(kHoverTimer, kTick);
  if (clicked_) {
    owl::TGlyphButton::EvMouseMove(modKeys, point);
    return;
  }
  const bool inside = GetClientRect().Contains(point);
  // The classic look has no hot drawing, so hot_ changes without a repaint.
  if (unthemed_) {
    if (inside) {
      hot_ = true;
    } else if (hot_) {
      hot_ = false;
      if (IsSet(biPushed)) SendMessage(BM_SETSTATE, 0);
    }
  } else if (inside) {
    if (!hot_) {
      hot_ = true;
      // PaintFace shows biFocus as the hot state, so entering runs the base class's focus handler
      // directly; the keyboard focus is not requested here. LeaveHot clears the bit again.
      owl::TGlyphButton::EvSetFocus(GetHandle());
      Invalidate();
    }
  } else if (hot_) {
    LeaveHot();
  }
}

void TBmpTxtButton::EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  owl::TGlyphButton::EvLButtonDown(modKeys, point);
  // ClickUp sends the click only while this capture is held.
  SetCapture();
  if (!hoverText_.IsEmpty() && popupShown_) {
    KillTimer(kHoverTimer);
    DeletePopup();
    popupShown_ = false;
  }
  hot_ = true;
  Invalidate();
}

// A click reaches the parent only if the button holds the capture and the pointer is still inside;
// dragging out before letting go cancels it. In either case clicked_ is set, which holds back the
// popup until EvMouseLeave.
void TBmpTxtButton::ClickUp(const owl::TPoint& point) {
  HWND h = GetHandle();
  if (::GetCapture() == h) {
    SendMessage(BM_SETSTATE, 0);
    if (GetClientRect().Contains(point)) {
      const int id = ::GetDlgCtrlID(h);
      ::SendMessageW(::GetParent(h), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(h));
    }
  }
  if (::GetCapture() == h) ::ReleaseCapture();
  clicked_ = true;
  Invalidate();
}

void TBmpTxtButton::EvLButtonUp(owl::uint, const owl::TPoint& point) { ClickUp(point); }
void TBmpTxtButton::EvLButtonDblClk(owl::uint, const owl::TPoint& point) { ClickUp(point); }

void TBmpTxtButton::EvKeyUp(owl::uint key, owl::uint repeatCount, owl::uint) {
  owl::TGlyphButton::EvKeyUp(key, repeatCount, 0);
  // The release of Tab goes to the window that has just received the focus, so it marks a focus
  // that came from the keyboard. The themed look draws its focus rectangle only then.
  if (key == VK_TAB) {
    keyboardFocus_ = true;
    Clear(biDefault);
  }
  Invalidate();
}

void TBmpTxtButton::EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint) {
  owl::TGlyphButton::EvKeyDown(key, repeatCount, 0);
  StopHover();
  Invalidate();
}

void TBmpTxtButton::EvMouseLeave() {
  if (!hoverText_.IsEmpty()) {
    KillTimer(kHoverTimer);
    DeletePopup();
    popupShown_ = false;
  }
  if (hot_) LeaveHot();
  tracking_ = false;
  clicked_ = false;
}

// Runs on each kTick: the first tick shows the popup and later ones add up its time. Once elapsed_
// passes popupTime_ (5000) the popup goes, and popupShown_ stays set so that it is not shown again
// during the same visit.
void TBmpTxtButton::EvTimer(owl::uint) {
  if (IsSet(biPushed) || clicked_) {
    KillTimer(kHoverTimer);
    DeletePopup();
    return;
  }
  if (!hoverText_.IsEmpty()) elapsed_ += kTick;
  if (elapsed_ > popupTime_) {
    KillTimer(kHoverTimer);
    elapsed_ = 0;
    DeletePopup();
  } else if (!popupShown_) {
    popupShown_ = true;
    POINT cursor{0, 0};
    ::GetCursorPos(&cursor);
    DeletePopup();
    popup_ = new ORV::Popup(this, owl::TPoint(cursor.x - 3, cursor.y + 19), hoverText_);
  }
}

void TBmpTxtButton::EvThemeChanged() {
  // Theme handles do not outlive a theme change, so the old one is closed before another is
  // opened.
  ORVLinkingUtils::CloseThemeOrIgnore(theme_);
  if (PassesXpTest()) {
    theme_ = ORVLinkingUtils::OpenThemeOrNull(GetHandle(), themeClass_);
    unthemed_ = false;
  } else {
    theme_ = nullptr;
    unthemed_ = true;
  }
}

void TBmpTxtButton::EvRButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  owl::TWindow::EvRButtonDown(modKeys, point);
  StopHover();
}

void TBmpTxtButton::EvMButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  owl::TWindow::EvMButtonDown(modKeys, point);
  StopHover();
}

void TBmpTxtButton::EvCancelMode() { ReleaseButton(); }

void TBmpTxtButton::EvKillFocus(HWND) {
  Clear(biFocus);
  if (IsSet(biPushed)) ReleaseButton();
  else Invalidate();
}

void TBmpTxtButton::EvEnable(bool enabled) {
  if (enabled) {
    Clear(biDisabled);
  } else {
    // The press is ended before the disabled bit is set, so a button disabled while held down does
    // not keep the capture.
    ReleaseButton();
    Set(biDisabled);
  }
  Invalidate();
}

// ---- Painting -------------------------------------------------------------------------------------

void TBmpTxtButton::DisabledColorMatrix(float m[5][5]) {
  const double a = 0.6632251157578453, q = 3.14159265358979323846 / 4;
  const auto L = static_cast<float>(0.4 * std::cos(a) * std::cos(q));
  const auto M = static_cast<float>(0.4 * std::cos(a) * std::sin(q));
  const auto N = static_cast<float>(0.4 * std::sin(a));
  const float rows[5][5] = {{L, M, N, 0, 0}, {L, M, N, 0, 0}, {L, M, N, 0, 0}, {0, 0, 0, 1, 0}, {0.4f, 0.4f, 0.4f, 0, 1}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) m[i][j] = rows[i][j];
}

// Shrinks rect to the inside of the border for the caller. The themed look leaves it whole, as the
// theme background brings its own edge.
void TBmpTxtButton::PaintFrame(owl::TDC& dc, owl::TRect& rect) {
  if (!unthemed_) return;
  owl::TUIBorder border(rect, IsSet(biPushed) ? owl::TUIBorder::ButtonDn : owl::TUIBorder::ButtonUp);
  border.Paint(dc);
  rect = border.GetClientRect();
}

void TBmpTxtButton::PaintDefaultRect(owl::TDC& dc, owl::TRect& rect) {
  if (unthemed_) owl::TGlyphButton::PaintDefaultRect(dc, rect);
}

void TBmpTxtButton::PaintFocusRect(owl::TDC& dc, const owl::TRect& faceRect) {
  const int inset = unthemed_ ? 2 : 3;
  RECT r = faceRect.InflatedBy(-inset, -inset);
  ::DrawFocusRect(dc, &r);
  // Makes the themed focus rectangle last for one paint after a Tab; the classic look goes by
  // biFocus alone.
  keyboardFocus_ = false;
}

void TBmpTxtButton::PaintFace(owl::TDC& dc, const owl::TRect& rect) {
  if (unthemed_) {
    PaintClassicFace(dc, rect);
    return;
  }
  // This handle belongs to the one paint and is closed at its end; theme_ is not used for drawing.
  // If it cannot be opened, unthemed_ keeps the button classic for later paints too, until the
  // theme changes.
  HTHEME theme = ORVLinkingUtils::OpenThemeOrNull(GetHandle(), themeClass_);
  if (!theme) {
    unthemed_ = true;
    PaintClassicFace(dc, rect);
    return;
  }
  // The order of the tests is the precedence: a disabled button looks disabled even when pushed,
  // and pushed wins over hot.
  int state = PBS_NORMAL;
  if (IsSet(biDisabled)) state = PBS_DISABLED;
  else if (IsSet(biPushed)) state = PBS_PRESSED;
  else if (IsSet(biFocus)) state = PBS_HOT;
  else if (IsSet(biDefault)) state = PBS_DEFAULTED;
  // The results of the themed calls are ignored.
  try {
    const RECT r = rect;
    // The parent's background goes first because the theme's button image can have transparent
    // parts, such as rounded corners.
    ORVLinkingUtils::UxThemeDLL::DrawThemeParentBackground(GetHandle(), dc, &r);
    ORVLinkingUtils::UxThemeDLL::DrawThemeBackground(theme, dc, kPartPushButton, state, &r);
  } catch (const owl::TXOwl&) {
  }
  PaintGlyphAndCaption(dc, rect, false);
  if (IsSet(biFocus) && keyboardFocus_) PaintFocusRect(dc, rect);
  ORVLinkingUtils::CloseThemeOrIgnore(theme);
}

void TBmpTxtButton::PaintClassicFace(owl::TDC& dc, const owl::TRect& rect) {
  dc.FillRect(rect, owl::TBrush(owl::TColor::Sys3dFace));
  PaintGlyphAndCaption(dc, rect, true);
  if (IsSet(biFocus)) PaintFocusRect(dc, rect);
}

void TBmpTxtButton::PaintGlyphAndCaption(owl::TDC& dc, const owl::TRect& face, bool classic) {
  // 2. The glyph's image and rectangle.
  owl::TCelArray* cels = GetCelArray();
  int image = 0;
  owl::TRect glyphRect(0, 0, 0, 0);
  if (IsSet(biShowGlyph) && cels) {
    // Image 1 or 2 is used only when the button has such a glyph; otherwise image 0 stands in for
    // every state.
    if (IsSet(biPushed) && IsSet(biGtDown)) image = 1;
    else if (IsSet(biDisabled) && IsSet(biGtDisabled)) image = 2;
    // The glyph is drawn for 96 DPI: it grows with the DPI of the button's monitor, as the
    // caption's font does.
    const owl::TSize cel = cels->CelSize();
    const MonitorDpi dpi = GetMonitorDpi(GetHandle());
    // A 16 x 16 image becomes 24 x 24 at 144 DPI (16 x 144 / 96); below 96 DPI it keeps its size.
    glyphRect = owl::TRect(owl::TPoint(0, 0), owl::TSize(::MulDiv(cel.cx, std::max(dpi.x, 96), 96),
                                                         ::MulDiv(cel.cy, std::max(dpi.y, 96), 96)));
  }

  // 3. The caption's font, text, size and colour.
  std::optional<owl::TFont> ownedFont;
  HFONT font = GetButtonFont();
  if (!font) {
    owl::TDefaultGUIFont2 gui;
    ownedFont.emplace(gui.GetObject());
    font = ownedFont->GetHandle();
  }
  std::wstring caption;
  owl::TRect textRect(0, 0, 0, 0);
  owl::TColor textColour = owl::TColor::SysBtnText;
  HGDIOBJ oldFont = nullptr;
  if (IsSet(biShowText) && GetWindowTextLength() > 0) {
    caption = WithoutAmpersands(GetWindowText());
    oldFont = ::SelectObject(dc, font);
    // The caption may wrap in the width the glyph leaves: a face of 100 and a glyph of 24 give 76.
    // DT_CALCRECT then replaces the height with the one needed.
    RECT measured{0, 0, face.Width() - glyphRect.Width(), 0x7FFF};
    ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, kMeasureFormat);
    textRect = owl::TRect(measured);
    if (IsSet(biDisabled)) textColour = owl::TSystem::Has3dUI() ? owl::TColor::Sys3dShadow : owl::TColor::SysGrayText;
  }

  // 4. Layout, and the pushed offset of the classic look.
  if (!textRect.IsEmpty() || !glyphRect.IsEmpty()) LayoutTextGlyph(face, textRect, glyphRect);
  if (classic && IsSet(biPushed)) {
    textRect.Offset(1, 1);
    // The pushed image is not moved, since it has its own pushed drawing.
    if (image != 1) glyphRect.Offset(1, 1);
  }

  // 5. The glyph.
  if (!glyphRect.IsEmpty() && cels) {
    const owl::TSize size = cels->CelSize();
    // The bitmap outlives the memory DC: a bitmap still selected into a DC cannot be deleted,
    // so the DC must put its own bitmap back first.
    owl::TBitmap copy(dc, size.cx, size.cy);
    owl::TMemoryDC memory(dc);
    memory.SelectObject(copy);
    cels->BitBlt(image, memory, 0, 0, SRCCOPY);
    if (IsSet(biDisabled)) {
      // GDI+ needs a bitmap that is not selected into a DC, so the memory DC lets go of it first.
      memory.RestoreBitmap();
      GdiplusStarter::Ensure();
      Gdiplus::Bitmap bitmap(copy.GetHandle(), nullptr);
      Gdiplus::ImageAttributes attributes;
      // Without premultiplied alpha, the opaque light grey C0C0C0 serves as the background colour
      // and is mapped to fully transparent.
      if (bitmap.GetPixelFormat() != Gdiplus::PixelFormat32bppPARGB) {
        Gdiplus::ColorMap map{Gdiplus::Color(0xFFC0C0C0u), Gdiplus::Color(0u)};
        attributes.SetRemapTable(1, &map);
      }
      Gdiplus::ColorMatrix matrix;
      DisabledColorMatrix(matrix.m);
      attributes.SetColorMatrix(&matrix);
      Gdiplus::Graphics graphics(dc.GetHDC());
      graphics.DrawImage(&bitmap, Gdiplus::Rect(glyphRect.left, glyphRect.top, glyphRect.Width(), glyphRect.Height()),
                         0, 0, size.cx, size.cy, Gdiplus::UnitPixel, &attributes);
    } else {
      // For an enabled button the top left pixel sets the transparent colour, so a glyph must have
      // background there.
      const owl::TColor transparent = memory.GetPixel(0, 0);
      dc.TransparentBlt(glyphRect.left, glyphRect.top, glyphRect.Width(), glyphRect.Height(), memory, 0, 0, size.cx,
                        size.cy, transparent);
    }
  }

  // 6. The caption.
  if (!caption.empty()) {
    // The 3D look draws its own disabled text; otherwise textColour already holds the grey for a
    // disabled button.
    if (IsSet(biDisabled) && owl::TSystem::Has3dUI()) {
      owl::TUIFace uiFace(textRect, caption, owl::TColor::None, kDrawFormat);
      uiFace.Paint(dc, textRect.TopLeft(), owl::TUIFace::Disabled, false, false);
    } else {
      const int oldMode = dc.SetBkMode(TRANSPARENT);
      const owl::TColor oldColour = dc.SetTextColor(textColour);
      ::DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &textRect, kDrawFormat);
      dc.SetTextColor(oldColour);
      dc.SetBkMode(oldMode);
    }
  }
  // 7. The font goes back (the one made for this paint goes with ownedFont).
  if (oldFont) ::SelectObject(dc, oldFont);
}

}  // namespace ORVControls
