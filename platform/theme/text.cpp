// The theme's text: DrawTextW in the part's colour over a transparent background, in the font
// selected into the device context.
#include "pl/user.h"
#include "theme_internal.h"

namespace pl::theme {

// Expects the state that CheckedState returned, where 0 has already become the first state; a raw
// 0 would satisfy state % 4 == 0 below and grey a normal check box. Button and text-style parts
// without a colour of their own come out black.
COLORREF TextColour(ThemeClass cls, int part, int state) {
  switch (cls) {
    case ThemeClass::Button: {
      // Radio button and check box states run in groups of four (normal, hot, pressed, disabled),
      // so 4 and 8 are disabled states, and so is 12 for a mixed check box.
      bool disabled = (part == BP_PUSHBUTTON && state == PBS_DISABLED) ||
                      ((part == BP_RADIOBUTTON || part == BP_CHECKBOX) && state % 4 == 0) ||
                      (part == BP_GROUPBOX && state == GBS_DISABLED);
      return disabled ? kGrayedText : RGB(0, 0, 0);
    }
    case ThemeClass::Tooltip:
      if (state == TTSS_LINK && (part == TTP_STANDARD || part == TTP_BALLOON)) return RGB(0, 102, 204);
      return part == TTP_STANDARDTITLE || part == TTP_BALLOONTITLE ? RGB(0, 0, 0) : RGB(87, 87, 87);
    case ThemeClass::TextStyle:
      switch (part) {
        case TEXT_MAININSTRUCTION: return RGB(0, 51, 153);
        case TEXT_SECONDARYTEXT: return RGB(90, 90, 90);
        case TEXT_HYPERLINKTEXT:
          if (state == TS_HYPERLINK_HOT) return RGB(51, 153, 255);
          if (state == TS_HYPERLINK_DISABLED) return kGrayedText;
          return RGB(0, 102, 204);
        case TEXT_CONTROLLABEL: return state == TS_CONTROLLABEL_DISABLED ? kGrayedText : RGB(0, 0, 0);
        default: return RGB(0, 0, 0);
      }
  }
  return RGB(0, 0, 0);
}

}  // namespace pl::theme

using namespace pl::theme;

HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count, DWORD textFlags,
                      DWORD textFlags2, LPCRECT rect) {
  ThemeClass cls;
  HRESULT hr;
  if (!ResolveTheme(theme, &cls, &hr)) return hr;
  if (!text || !rect) return E_POINTER;
  if (!IsDrawableDC(dc)) return E_HANDLE;
  int s = CheckedState(cls, part, state);
  if (!s) return E_INVALIDARG;
  COLORREF colour = (textFlags2 & DTT_GRAYED) ? kGrayedText : TextColour(cls, part, s);
  COLORREF oldColour = SetTextColor(dc, colour);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  // DrawTextW takes a rectangle it may write to, so it gets a copy of the caller's const one.
  RECT r = *rect;
  // DT_CALCRECT would make the call measure instead of draw, so it is taken out.
  int height = DrawTextW(dc, text, count, &r, textFlags & ~DT_CALCRECT);
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColour);
  // A height of 0 is a failure only when there was something to draw. count is tested first, so
  // text is not read here when count is 0.
  return height == 0 && count != 0 && *text ? E_FAIL : S_OK;
}

HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count, DWORD textFlags,
                           LPCRECT bounds, LPRECT extent) {
  ThemeClass cls;
  HRESULT hr;
  if (!ResolveTheme(theme, &cls, &hr)) return hr;
  if (!text || !extent) return E_POINTER;
  if (!IsDrawableDC(dc)) return E_HANDLE;
  if (!CheckedState(cls, part, state)) return E_INVALIDARG;
  RECT r = bounds ? *bounds : RECT{0, 0, 0, 0};
  // Measuring works on the copy, so a failure leaves the caller's extent as it was.
  if (DrawTextW(dc, text, count, &r, textFlags | DT_CALCRECT) == 0 && count != 0 && *text) return E_FAIL;
  *extent = r;
  return S_OK;
}
