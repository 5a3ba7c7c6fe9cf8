/*
 * Packs a colour into one 32-bit value whose top byte says how to read the rest. A top byte of
 * 0x80 marks a system colour with its index in the low 24 bits, two exact values stand for None
 * and Transparent, and anything else is taken as it is. GetValue and the channel getters resolve
 * system colours on each call, while comparisons and GetRawValue work on the stored value. The
 * named constants are built at compile time from the same encoding.
 */
#pragma once
// Colours: an RGB value, or a system colour that is looked up when the value is needed, or one
// of the special values None and Transparent.
#include "owl/defs.h"

namespace owl {

class TColor {
 public:
  // Zero is plain black, so a default colour equals Black and not None.
  constexpr TColor() : Value(0) {}
  // Stores the value untouched, top byte included, which is how the system and special constants
  // get their encoding.
  constexpr TColor(COLORREF value) : Value(value) {}
  // Red goes in the low byte, as in a COLORREF, so (255, 0, 0) becomes 0x000000FF. Each channel is
  // masked, not clamped: 256 becomes 0 and -1 becomes 255.
  constexpr TColor(int r, int g, int b)
      : Value(static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
              (static_cast<COLORREF>(b & 0xFF) << 16)) {}
  constexpr TColor(int r, int g, int b, int a)
      : Value(static_cast<COLORREF>(r & 0xFF) | (static_cast<COLORREF>(g & 0xFF) << 8) |
              (static_cast<COLORREF>(b & 0xFF) << 16) | (static_cast<COLORREF>(a & 0xFF) << 24)) {}

  // The colour's RGB value; a system colour is resolved through GetSysColor.
  COLORREF GetValue() const { return IsSysColor() ? ::GetSysColor(Index()) : Value; }
  // Lets a colour be passed where a COLORREF is expected, with system colours already resolved.
  // None and Transparent come through as their raw markers, so test IsSpecialColor before drawing
  // with the result.
  operator COLORREF() const { return GetValue(); }
  void SetValue(COLORREF value) { Value = value; }
  // The stored value as it is (system colours and special values unresolved).
  constexpr COLORREF GetRawValue() const { return Value; }

  // Looks at the top byte alone: 0x80000005 passes whatever its index, while None, with 0xFF
  // there, does not.
  constexpr bool IsSysColor() const { return (Value & 0xFF000000u) == 0x80000000u; }
  // Matches the whole value, so 0xFF000001 is not special although it shares None's top byte.
  constexpr bool IsSpecialColor() const { return Value == 0xFF000000u || Value == 0xFE000000u; }
  // Meaningful only when IsSysColor is true; for a plain colour the same bits are its blue, green
  // and red.
  constexpr int Index() const { return static_cast<int>(Value & 0x00FFFFFFu); }

  BYTE Red() const { return GetRValue(GetValue()); }
  BYTE Green() const { return GetGValue(GetValue()); }
  BYTE Blue() const { return GetBValue(GetValue()); }
  // Reads the resolved value, so a system colour does not report its 0x80 marker here. None gives
  // 255 and Transparent 254.
  BYTE Alpha() const { return static_cast<BYTE>(GetValue() >> 24); }
  // Dropping the top byte turns both None and Transparent into 0, the same as black.
  COLORREF Rgb() const { return GetValue() & 0x00FFFFFFu; }

  // Compares stored values, so a system colour differs from the plain RGB it currently resolves
  // to. Compare GetValue results to ask whether two colours look the same.
  constexpr bool operator==(const TColor& o) const { return Value == o.Value; }
  constexpr bool operator!=(const TColor& o) const { return Value != o.Value; }
  constexpr bool operator==(COLORREF v) const { return Value == v; }
  constexpr bool operator!=(COLORREF v) const { return Value != v; }

  // Only declared here because the class is still incomplete; the inline constexpr definitions
  // below supply the values and can be included in many source files.
  static const TColor None;
  static const TColor Transparent;
  static const TColor Black;
  static const TColor LtGray;
  static const TColor Gray;
  static const TColor LtRed;
  static const TColor LtGreen;
  static const TColor LtYellow;
  static const TColor LtBlue;
  static const TColor LtMagenta;
  static const TColor LtCyan;
  static const TColor White;

  static const TColor SysScrollbar;
  static const TColor SysDesktop;
  static const TColor SysActiveCaption;
  static const TColor SysInactiveCaption;
  static const TColor SysMenu;
  static const TColor SysWindow;
  static const TColor SysWindowFrame;
  static const TColor SysMenuText;
  static const TColor SysWindowText;
  static const TColor SysCaptionText;
  static const TColor SysActiveBorder;
  static const TColor SysInactiveBorder;
  static const TColor SysAppWorkspace;
  static const TColor SysHighlight;
  static const TColor SysHighlightText;
  static const TColor Sys3dFace;
  static const TColor SysBtnFace;
  static const TColor Sys3dShadow;
  static const TColor SysBtnShadow;
  static const TColor SysGrayText;
  static const TColor SysBtnText;
  static const TColor SysInactiveCaptionText;
  static const TColor Sys3dHilight;
  static const TColor SysBtnHighlight;
  static const TColor Sys3dDkShadow;
  static const TColor Sys3dLight;
  static const TColor SysInfoText;
  static const TColor SysInfoBk;
  static const TColor SysHotLight;
  static const TColor SysGradientActiveCaption;
  static const TColor SysGradientInactiveCaption;
  static const TColor SysMenuHilight;
  static const TColor SysMenuBar;

 private:
  COLORREF Value;
};

// Sets the marker that IsSysColor tests: COLOR_WINDOW, index 5, becomes 0x80000005, and Index
// gives 5 back.
constexpr COLORREF SysColorValue(int index) { return 0x80000000u | static_cast<COLORREF>(index); }

inline constexpr TColor TColor::None{0xFF000000u};
inline constexpr TColor TColor::Transparent{0xFE000000u};
inline constexpr TColor TColor::Black{0, 0, 0};
inline constexpr TColor TColor::LtGray{192, 192, 192};
inline constexpr TColor TColor::Gray{128, 128, 128};
inline constexpr TColor TColor::LtRed{255, 0, 0};
inline constexpr TColor TColor::LtGreen{0, 255, 0};
inline constexpr TColor TColor::LtYellow{255, 255, 0};
inline constexpr TColor TColor::LtBlue{0, 0, 255};
inline constexpr TColor TColor::LtMagenta{255, 0, 255};
inline constexpr TColor TColor::LtCyan{0, 255, 255};
inline constexpr TColor TColor::White{255, 255, 255};

// These hold an index and not an RGB value, so a later change of the user's system colours shows
// at the next GetValue.
inline constexpr TColor TColor::SysScrollbar{SysColorValue(COLOR_SCROLLBAR)};
inline constexpr TColor TColor::SysDesktop{SysColorValue(COLOR_DESKTOP)};
inline constexpr TColor TColor::SysActiveCaption{SysColorValue(COLOR_ACTIVECAPTION)};
inline constexpr TColor TColor::SysInactiveCaption{SysColorValue(COLOR_INACTIVECAPTION)};
inline constexpr TColor TColor::SysMenu{SysColorValue(COLOR_MENU)};
inline constexpr TColor TColor::SysWindow{SysColorValue(COLOR_WINDOW)};
inline constexpr TColor TColor::SysWindowFrame{SysColorValue(COLOR_WINDOWFRAME)};
inline constexpr TColor TColor::SysMenuText{SysColorValue(COLOR_MENUTEXT)};
inline constexpr TColor TColor::SysWindowText{SysColorValue(COLOR_WINDOWTEXT)};
inline constexpr TColor TColor::SysCaptionText{SysColorValue(COLOR_CAPTIONTEXT)};
inline constexpr TColor TColor::SysActiveBorder{SysColorValue(COLOR_ACTIVEBORDER)};
inline constexpr TColor TColor::SysInactiveBorder{SysColorValue(COLOR_INACTIVEBORDER)};
inline constexpr TColor TColor::SysAppWorkspace{SysColorValue(COLOR_APPWORKSPACE)};
inline constexpr TColor TColor::SysHighlight{SysColorValue(COLOR_HIGHLIGHT)};
inline constexpr TColor TColor::SysHighlightText{SysColorValue(COLOR_HIGHLIGHTTEXT)};
inline constexpr TColor TColor::Sys3dFace{SysColorValue(COLOR_3DFACE)};
// COLOR_BTNFACE and COLOR_3DFACE are the same index in Windows, so this constant compares equal to
// Sys3dFace.
inline constexpr TColor TColor::SysBtnFace{SysColorValue(COLOR_BTNFACE)};
inline constexpr TColor TColor::Sys3dShadow{SysColorValue(COLOR_3DSHADOW)};
inline constexpr TColor TColor::SysBtnShadow{SysColorValue(COLOR_BTNSHADOW)};
inline constexpr TColor TColor::SysGrayText{SysColorValue(COLOR_GRAYTEXT)};
inline constexpr TColor TColor::SysBtnText{SysColorValue(COLOR_BTNTEXT)};
inline constexpr TColor TColor::SysInactiveCaptionText{SysColorValue(COLOR_INACTIVECAPTIONTEXT)};
inline constexpr TColor TColor::Sys3dHilight{SysColorValue(COLOR_3DHILIGHT)};
inline constexpr TColor TColor::SysBtnHighlight{SysColorValue(COLOR_BTNHIGHLIGHT)};
inline constexpr TColor TColor::Sys3dDkShadow{SysColorValue(COLOR_3DDKSHADOW)};
inline constexpr TColor TColor::Sys3dLight{SysColorValue(COLOR_3DLIGHT)};
inline constexpr TColor TColor::SysInfoText{SysColorValue(COLOR_INFOTEXT)};
inline constexpr TColor TColor::SysInfoBk{SysColorValue(COLOR_INFOBK)};
inline constexpr TColor TColor::SysHotLight{SysColorValue(COLOR_HOTLIGHT)};
inline constexpr TColor TColor::SysGradientActiveCaption{SysColorValue(COLOR_GRADIENTACTIVECAPTION)};
inline constexpr TColor TColor::SysGradientInactiveCaption{SysColorValue(COLOR_GRADIENTINACTIVECAPTION)};
inline constexpr TColor TColor::SysMenuHilight{SysColorValue(COLOR_MENUHILIGHT)};
inline constexpr TColor TColor::SysMenuBar{SysColorValue(COLOR_MENUBAR)};

}  // namespace owl
